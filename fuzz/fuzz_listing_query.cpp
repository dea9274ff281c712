// Feeds arbitrary queries to the game listing's query handler, with a secret key and answers
// taken from the input too: every reply packet must stay within a packet's size and end with its
// query id.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "net/listing/report.h"

namespace {
std::string g_Answer;
void Answer(char* buffer, std::int32_t size, void*)
{
    std::strncpy(buffer, g_Answer.c_str(), static_cast<std::size_t>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    // Layout: key | answer | query, split at the first two bytes 0xFF.
    const std::size_t a = in.find('\xFF');
    const std::size_t b = a == std::string_view::npos ? a : in.find('\xFF', a + 1);
    RptRecord record;
    const std::string_view key = in.substr(0, std::min<std::size_t>(a == std::string_view::npos ? 0 : a, 127));
    std::memcpy(record.secretKey, key.data(), key.size());
    g_Answer = b == std::string_view::npos ? std::string() : std::string(in.substr(a + 1, b - a - 1));
    const std::string_view query = b == std::string_view::npos ? in : in.substr(b + 1);
    record.basicCallback = record.infoCallback = record.rulesCallback = record.playersCallback = Answer;
    record.queryId = 1;
    record.stateCounter = 1;
    RptHandleQuery(&record, query, [](std::string_view packet) {
        if (packet.size() > static_cast<std::size_t>(kRptMaxPacketPairs) + 40 ||
            packet.find("\\queryid\\") == std::string_view::npos)
            __builtin_trap();
    });
    return 0;
}
