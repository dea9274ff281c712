// Feeds arbitrary bytes to the game listing's server list as a master's stream (address records
// or a field listing, in pieces of varying size) and as server replies, then sorts and reads the
// servers, and takes the games the join screen would list from them: nothing may be read or
// written out of bounds, and the feed must always move on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/listing/server_list.h"
#include "net/net_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    SrvList* list = SrvListCreate("gmtest", "gmtest", "Wq3vNd", 4, nullptr, 1, nullptr);
    SrvListBeginStream(list, data[0] % 8);
    const std::uint8_t pieceSeed = data[1];
    std::size_t at = 2;
    int turn = 0;
    while (at < size && list->state == kSrvListing) {
        const std::size_t piece = 1 + static_cast<std::size_t>((pieceSeed + turn++ * 37) % 97);
        const std::size_t n = std::min(piece, size - at);
        const std::int32_t took = SrvListFeedStream(list, data + at, static_cast<std::int32_t>(n));
        if (took <= 0)
            __builtin_trap(); // a list that reads stops taking bytes only by ending the listing
        at += static_cast<std::size_t>(took);
    }
    list->state = kSrvIdle;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (SrvEntry* e = SrvListAddServer(list, 0x0100007F, 1, 5)) {
        SrvEntryParseReply(e, text);
        SrvEntryString(e, "hostname", "");
        SrvEntryPlayerInt(e, "ping", 0, 0);
        SrvEntryBool(e, "password", false);
    }
    for (const TListedGame& g : ListedGamesOf(list))
        if (g.hostPort == 0 || g.sessionName.empty())
            __builtin_trap(); // only a game that told its port and mission can be joined
    for (int mode = 0; mode < 4; ++mode)
        SrvListSort(list, mode % 2 == 0, mode < 2 ? "numplayers" : "hostname", mode);
    for (std::int32_t i = 0; i < SrvListCount(list); ++i) {
        SrvEntry* e = SrvListServerAt(list, i);
        SrvEntryAddressText(e);
        SrvEntryFloat(e, "mapname", 0);
    }
    SrvListDestroy(list);
    return 0;
}
