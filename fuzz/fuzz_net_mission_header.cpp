// The network mission header, the preview path made from it, and the prepared chat messages and
// chat codes: any bytes give a header or a refusal, never a crash or a read past the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/net_chat.h"
#include "net/net_missions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    TNetMissionHeader header;
    if (ParseNetMissionHeader(bytes, header))
        (void)MissionPreviewPath(header);
    // The same bytes as a header cut or padded to its size.
    std::vector<std::uint8_t> whole(NET_MISSION_HEADER_SIZE, 0);
    std::copy_n(data, std::min(size, whole.size()), whole.begin());
    if (ParseNetMissionHeader(whole, header))
        (void)MissionPreviewPath(header);
    std::u16string text;
    for (unsigned n = 0; n <= NET_PREPARED_MESSAGES; ++n)
        ParseNetMessage(bytes, n, text);
    // The bytes as a chat text (UTF-16) and as a session name.
    std::u16string chat;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        chat.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::u16string out;
    GetShowChatModeAndMakeTrueString(chat, out, size % 200 + 1);
    (void)NetMissionPath(chat);
    return 0;
}
