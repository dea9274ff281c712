// Feeds arbitrary bytes to the session layer's readers: as a received stream cut into pieces the
// input itself chooses (every frame must lie inside what was fed and be written back to the same
// bytes), and as a greeting, a search query and a search answer (what is read must be written back
// to the same bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/session/session_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (size > 0) {
        TFrameReader reader;
        std::vector<std::uint8_t> fed;
        std::vector<std::uint8_t> rewritten;
        const std::size_t piece = 1 + data[0] % 61;
        bool bad = false;
        for (std::size_t at = 1; at < size && !bad; at += piece) {
            const auto chunk = bytes.subspan(at, std::min(piece, size - at));
            reader.Feed(chunk);
            fed.insert(fed.end(), chunk.begin(), chunk.end());
            TFrame frame;
            for (;;) {
                const auto result = reader.Next(frame);
                if (result == TFrameReader::TResult::NeedMore)
                    break;
                if (result == TFrameReader::TResult::Bad) {
                    if (reader.Error() == nullptr || reader.Next(frame) != TFrameReader::TResult::Bad)
                        __builtin_trap();
                    bad = true;
                    break;
                }
                if (frame.payload.size() > SESSION_MAX_PAYLOAD || !AppendFrame(rewritten, frame.kind, frame.payload))
                    __builtin_trap();
            }
        }
        // The frames read are exactly the stream's first bytes.
        if (rewritten.size() > fed.size() || !std::equal(rewritten.begin(), rewritten.end(), fed.begin()))
            __builtin_trap();
        if (!bad && reader.Buffered() != fed.size() - rewritten.size())
            __builtin_trap();
    }

    THello hello;
    std::uint16_t version = 0;
    if (ReadHello(bytes, hello, version)) {
        std::vector<std::uint8_t> again;
        WriteHello(hello, again);
        if (version == SESSION_PROTOCOL_VERSION && !std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
            __builtin_trap();
    }
    TEnumQuery query;
    if (ReadEnumQuery(bytes, query)) {
        std::vector<std::uint8_t> again;
        WriteEnumQuery(query, again);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
            __builtin_trap();
    }
    TEnumAnswer answer;
    if (ReadEnumAnswer(bytes, answer)) {
        std::vector<std::uint8_t> again;
        WriteEnumAnswer(answer, again);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
            __builtin_trap();
    }
    return 0;
}
