/*
 * Connects the running session to the game list: on a host a reporter reads the server through a
 * small adapter, and on the join screen a browser fetches one list per pass. Both sit in s_Run,
 * and both start only after the connection kind and the settings file have been accepted and the
 * settings applied. ListingFrameTurn drives them from then on. When a pass ends, its entries are
 * copied into plain TListedGame values, the browser is destroyed and the screen's callback runs,
 * so a screen reads only the copies.
 */
#include "net/net_listing.h"

#include <memory>

#include "core/error_log.h"
#include "net/listing/listing_config.h"
#include "net/listing/listing_glue.h"
#include "net/listing/report.h"
#include "net/listing/server_list.h"
#include "net/net_server.h"
#include "net/net_session.h"
#include "platform/text.h"

namespace {

// The hosted game as the reporter tells it: the running host's records and the network profile.
class TSessionListingHost : public TListingHost {
public:
    std::u16string ProfileName() const override { return g_NetGame.profile.name; }
    std::int32_t Port() const override
    {
        // g_pServer is loaded once into a local, so the null test and the use see the same
        // pointer. Without a server the profile's port stands in.
        const TServer* server = g_pServer.load();
        return server != nullptr ? server->Port() : g_NetGame.profile.port;
    }
    std::u16string SessionName() const override { return g_NetGame.sessionName; }
    std::int32_t NumPlayers() const override
    {
        const TServer* server = g_pServer.load();
        return server != nullptr ? server->PlayerCount() : 0;
    }
    std::int32_t MaxPlayers() const override { return g_NetGame.maxPlayers; }
    std::vector<TListingPlayer> Players() const override
    {
        std::vector<TListingPlayer> out;
        const TServer* server = g_pServer.load();
        if (server == nullptr)
            return out;
        for (const TServerPlayer& p : server->Players())
            out.push_back({p.name, p.lag, p.team});
        return out;
    }
    // The host refuses a join from the start request on; a host resumed after a hand-over takes
    // back only the players of its game.
    bool Running() const override
    {
        const TServer* server = g_pServer.load();
        return server != nullptr && (server->Phase() != NET_PHASE_LOBBY || server->State() >= NET_HOST_STARTING);
    }
};

// The listing's state on the main thread: the reporter while hosting, the browser while the join
// screen shows.
struct TListingRun {
    // Declared before the reporter, which holds a pointer to it: members are destroyed in reverse
    // order, so the reporter goes first.
    TSessionListingHost host;
    std::unique_ptr<TListingReporter> reporter;
    std::unique_ptr<TListingBrowser> browser;
    // Stays true between passes, while browser is null; a non-null browser means a pass is under
    // way.
    bool browsing = false;
    bool pauseSet = false;
    // Holds a due time only while pauseSet is true.
    std::uint32_t nextPass = 0;
    void (*onChange)() = nullptr;
    std::vector<TListedGame> games;
    int lastResult = kSrvOk; // a failure is logged when it first comes, not on every pass

};
TListingRun s_Run;

// The settings of Data\GameList.inf, applied to the listing when they name a master.
bool ApplyNamedMaster()
{
    const TGameListSettings settings = ReadGameListSettings();
    if (!settings.valid || settings.masterName.empty())
        return false;
    // Has to come before a reporter or browser is made; both callers keep that order.
    ApplyGameListSettings(settings);
    return true;
}

// Closes the current pass, whether it succeeded or failed, and leaves the next one to
// ListingFrameTurn.
void FinishPass()
{
    if (s_Run.browser == nullptr)
        return;
    const int result = s_Run.browser->RequestResult();
    // Logs a failure only when it differs from the last result: the same failure twice gives one
    // line, but failure, success, failure gives two.
    if (result != kSrvOk && result != s_Run.lastResult)
        ReportError2("Game list: ", result < 0 ? "Data\\GameList.inf refused" : SrvListErrorText(result));
    s_Run.lastResult = result;
    // The games are copied out while the browser that supplies the list still exists; the reset
    // comes after.
    s_Run.games = ListedGamesOf(s_Run.browser->List());
    s_Run.browser.reset();
    s_Run.pauseSet = false;
    // Runs last, so the callback finds the new games in place.
    if (s_Run.onChange != nullptr)
        s_Run.onChange();
}

} // namespace

std::vector<TListedGame> ListedGamesOf(SrvList* list)
{
    std::vector<TListedGame> out;
    const std::int32_t count = SrvListCount(list);
    for (std::int32_t i = 0; i < count; ++i) {
        SrvEntry* e = SrvListServerAt(list, i);
        if (e == nullptr)
            continue;
        // A missing port reads as 0 and a missing mission name as empty, so an entry without them
        // drops out at the next test.
        const std::int32_t port = SrvEntryInt(e, "hostport", 0);
        const std::string map = SrvEntryString(e, "mapname", "");
        // The range is tested before the cast to 16 bits, where 70000 would turn into 4464.
        if (port < 1 || port > 65535 || map.empty())
            continue;
        TListedGame g;
        const char* address = SrvEntryAddressText(e);
        g.address = plat::Cp1251ToUtf16(address != nullptr ? address : "");
        g.hostPort = static_cast<std::uint16_t>(port);
        g.sessionName = plat::Cp1251ToUtf16(map);
        g.numPlayers = SrvEntryInt(e, "numplayers", 0);
        g.maxPlayers = SrvEntryInt(e, "maxplayers", 0);
        g.ping = SrvEntryPing(e);
        // The list keeps one spelling of a text whatever its case, so the case is not compared.
        g.running = plat::CompareNoCase(SrvEntryString(e, kListingModeKey, kListingModeOpen), kListingModeOpen) != 0;
        if (g.address.empty())
            continue;
        out.push_back(std::move(g));
    }
    return out;
}

bool ListingServes(std::uint8_t connectionKind)
{
    if (connectionKind != 1 && connectionKind != 2)
        return false;
    const TGameListSettings settings = ReadGameListSettings();
    return settings.valid && !settings.masterName.empty();
}

bool StartListingReport()
{
    // The old reporter ends before the checks, so a refused start leaves none running.
    StopListingReport();
    if (g_pServer.load() == nullptr || !ListingServes(g_NetGame.profile.connectionKind) || !ApplyNamedMaster())
        return false;
    auto reporter = std::make_unique<TListingReporter>(&s_Run.host);
    // On failure the local reporter is destroyed on return and s_Run.reporter stays null.
    if (reporter->initResult != 0) {
        ReportErrorInt("Game list: the hosted game is not reported, ", reporter->initResult);
        return false;
    }
    s_Run.reporter = std::move(reporter);
    return true;
}

void ListingGameStarted()
{
    if (s_Run.reporter != nullptr)
        RptSendStateChanged(nullptr);
}

void StopListingReport()
{
    s_Run.reporter.reset();
}

bool ListingReportRunning()
{
    return s_Run.reporter != nullptr;
}

void StartListingBrowse(void (*onChange)())
{
    StopListingBrowse();
    if (!ListingServes(g_NetGame.profile.connectionKind) || !ApplyNamedMaster())
        return;
    // The flag and the callback are set before the browser is made, because the pass may already
    // be over and FinishPass then calls back at once.
    s_Run.browsing = true;
    s_Run.onChange = onChange;
    s_Run.browser = std::make_unique<TListingBrowser>(true);
    if (!s_Run.browser->Busy())
        FinishPass();
}

void StopListingBrowse()
{
    // A pass under way is dropped without a call to onChange.
    s_Run.browser.reset();
    s_Run.browsing = false;
    s_Run.pauseSet = false;
    s_Run.onChange = nullptr;
    s_Run.games.clear();
    s_Run.lastResult = kSrvOk;
}

// The reference stays valid, but a finished pass replaces the contents and StopListingBrowse
// clears them.
const std::vector<TListedGame>& ListedGames()
{
    return s_Run.games;
}

void ListingFrameTurn(std::uint32_t now)
{
    if (s_Run.reporter != nullptr)
        ListingReporterPoll();
    if (!s_Run.browsing)
        return;
    if (s_Run.browser != nullptr) {
        s_Run.browser->Poll();
        if (!s_Run.browser->Busy())
            FinishPass();
        return;
    }
    // The pause is counted from the first frame after the pass: at 10000 the next one is due at
    // 12000 after a success, at 40000 after a failure.
    if (!s_Run.pauseSet) {
        s_Run.nextPass = now + (s_Run.lastResult == kSrvOk ? LISTING_BROWSE_PAUSE_MS : LISTING_BROWSE_RETRY_MS);
        s_Run.pauseSet = true;
        return;
    }
    // The signed difference survives the counter's wrap: now 5 against a due time of 0xFFFFFFF0
    // gives 21, which is due.
    if (static_cast<std::int32_t>(now - s_Run.nextPass) < 0)
        return;
    s_Run.browser = std::make_unique<TListingBrowser>(true);
    if (!s_Run.browser->Busy())
        FinishPass();
}
