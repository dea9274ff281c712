// The profile file's reader: any bytes give profiles or a refusal, never a crash; what is read is
// written back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/frontend/net_profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<TNetProfile> profiles;
    std::uint32_t selected = 0;
    if (!ParseNetProfiles({data, size}, profiles, selected))
        return 0;
    if (selected >= profiles.size())
        std::abort();
    const std::vector<std::uint8_t> bytes = SerializeNetProfiles(profiles, selected);
    std::vector<TNetProfile> again;
    std::uint32_t selectedAgain = 0;
    if (!ParseNetProfiles(bytes, again, selectedAgain) || selectedAgain != selected ||
        SerializeNetProfiles(again, selectedAgain) != bytes)
        std::abort();
    return 0;
}
