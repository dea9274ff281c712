/*
 * Reads the kept identifier from the user's values and, when it is absent or misshapen, draws a
 * new one and writes it back. FreshSeed mixes several clocks into a seed, InstallIdFromSeed turns
 * a seed into the dashed text, and MakeInstallId strips the dashes for its caller. The same seed
 * gives the same text, so new identifiers differ only through their seeds.
 */
#include "net/listing/install_id.h"

#include <ctime>

#include "core/error_log.h"
#include "platform/clock.h"
#include "platform/user_values.h"

namespace {

constexpr const char* kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The minimal standard generator: seed x 16807 modulo 2^31 - 1.
std::uint32_t NextSeed(std::uint32_t seed)
{
    // The product can need 46 bits, so it is formed in 64 before the remainder is taken.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * 16807u) % 0x7FFFFFFFu);
}

std::uint32_t FreshSeed()
{
    const auto counter = static_cast<std::uint64_t>(plat::QueryPerfCounter());
    std::uint32_t seed = static_cast<std::uint32_t>(counter) ^ static_cast<std::uint32_t>(counter >> 32);
    seed ^= static_cast<std::uint32_t>(std::time(nullptr));
    seed ^= static_cast<std::uint32_t>(std::clock());
    seed ^= plat::GetTickCountMs();
    return seed & 0x7FFFFFFFu;
}

bool IsWellFormed(const std::string& value)
{
    if (value.size() != 19)
        return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool dash = i == 4 || i == 9 || i == 14;
        // Fails both for a missing dash and for a dash elsewhere; other characters are not
        // checked.
        if (dash != (value[i] == '-'))
            return false;
    }
    return true;
}

} // namespace

std::string InstallIdFromSeed(std::uint32_t seed)
{
    seed &= 0x7FFFFFFFu;
    // 0 and 2^31 - 1 are the generator's fixed points.
    if (seed == 0 || seed == 0x7FFFFFFFu)
        seed = 1;
    std::string value(19, '-');
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i == 4 || i == 9 || i == 14)
            continue;
        // Seed 1 becomes 16807, and 16807 % 62 = 5 picks '5'; the next seed, 282475249, gives 25
        // and 'p'.
        seed = NextSeed(seed);
        value[i] = kAlphabet[seed % 62];
    }
    return value;
}

std::string MakeInstallId()
{
    std::string value;
    // A value the user's file holds in any other shape is made again; the dashes must stand where
    // they are cut out below.
    if (!plat::ReadUserValue(kInstallIdKey, kInstallIdName, value) || !IsWellFormed(value)) {
        value = InstallIdFromSeed(FreshSeed());
        // A failed write is only logged: the caller still gets this identifier for now.
        if (!plat::WriteUserValue(kInstallIdKey, kInstallIdName, value))
            ReportError("MakeInstallId: the installation's identifier could not be kept");
    }
    std::string id;
    for (char c : value)
        if (c != '-')
            id += c;
    return id;
}
