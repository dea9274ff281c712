/*
 * Connects the hosted game to the listing library. Settings lines are checked and copied into the
 * shared listing configuration; a reporter then registers four answer callbacks with the library,
 * which fill a caller's buffer with backslash-separated pairs taken from the host object.
 * ApplyGameListSettings has to come before a reporter or browser is created for its master to be
 * used, since neither constructor applies the settings itself. The browser takes the opposite
 * direction and requests the list of games under the same game name.
 */
#include "net/listing/listing_glue.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/error_log.h"
#include "core/inf_file.h"
#include "net/listing/listing_config.h"
#include "net/listing/report.h"
#include "platform/text.h"

namespace {

// The running reporter; created, polled and destroyed on the main thread only.
TListingReporter* g_RunningReporter = nullptr;

// Characters that would end a key or value (or a packet) inside a text a player chose.
std::string WireText(std::u16string_view text)
{
    // The text is converted first, so the loop sees the single bytes that go on the wire: "A\B"
    // leaves as "A/B", and a line break becomes a space. The cast to unsigned char keeps Cyrillic
    // letters, which lie above 0x7F, from comparing as negative and being blanked.
    std::string s = plat::Utf16ToCp1251(text);
    for (char& c : s)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = c == '\\' ? '/' : ' ';
    return s;
}

bool FitsWire(const std::string& text, std::size_t limit, const char* what)
{
    // Settings are refused rather than altered as WireText does, because a changed name or key
    // would no longer be the one the file gives.
    if (text.empty() || text.size() > limit || text.find('\\') != std::string::npos) {
        ReportError2("Data\\GameList.inf: refused, empty, too long or holding a backslash: ", what);
        return false;
    }
    return true;
}

bool ParsePort(const std::string& text, std::uint16_t& port)
{
    // At most five digits reach strtol, so it cannot overflow and signs or spaces never get
    // through. "00080" gives 80; "0" and "65536" are refused, and a refused text leaves the port
    // as it was.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < 1 || v > 65535)
        return false;
    port = static_cast<std::uint16_t>(v);
    return true;
}

// Appends whole pieces only: a piece that does not fit the buffer ends the answer there, so no
// pair is ever cut.
class TAnswer {
public:
    // A zero or negative size becomes 0, which makes the first Add refuse its piece, so the buffer
    // is never touched.
    TAnswer(char* buffer, std::int32_t size) : m_Buffer(buffer), m_Size(size > 0 ? static_cast<std::size_t>(size) : 0)
    {
        if (m_Size > 0)
            m_Buffer[0] = 0;
    }
    void Add(const std::string& piece)
    {
        // The extra 1 is room for the closing NUL: with 10 bytes and 6 used, a piece of 3 fits and
        // a piece of 4 does not. Once a piece is refused, m_Full also keeps out later, shorter
        // ones, so the answer is an unbroken run from the start.
        if (m_Full || m_Length + piece.size() + 1 > m_Size) {
            m_Full = true;
            return;
        }
        std::memcpy(m_Buffer + m_Length, piece.data(), piece.size());
        m_Length += piece.size();
        m_Buffer[m_Length] = 0;
    }

private:
    char* m_Buffer;
    std::size_t m_Size;
    std::size_t m_Length = 0;
    bool m_Full = false;
};

void NoProgress(SrvList*, int, void*, SrvEntry*, int) {}

} // namespace

TGameListSettings ReadGameListSettings(const char* path)
{
    return GameListSettingsFrom(TInfFile(path));
}

TGameListSettings GameListSettingsFrom(const TInfFile& file)
{
    TGameListSettings settings;
    // The defaults are a valid result, so a file with one line is not an error, but that line is
    // ignored.
    if (file.Count() < 2)
        return settings;
    settings.gameName = file.GetEntry(0);
    settings.secretKey = file.GetEntry(1);
    settings.valid = FitsWire(settings.gameName, kGameListMaxName, "the game name") &&
                     FitsWire(settings.secretKey, kGameListMaxKey, "the secret key");
    if (file.Count() >= 3) {
        settings.masterName = file.GetEntry(2);
        if (settings.masterName.size() > 255) {
            ReportError("Data\\GameList.inf: the master's address is too long");
            settings.valid = false;
        }
    }
    // A bad port leaves the default in the field but clears valid, which stops the whole set from
    // being applied.
    if (file.Count() >= 4 && !ParsePort(file.GetEntry(3), settings.heartbeatPort)) {
        ReportError2("Data\\GameList.inf: not a port: ", file.GetEntry(3));
        settings.valid = false;
    }
    if (file.Count() >= 5 && !ParsePort(file.GetEntry(4), settings.listPort)) {
        ReportError2("Data\\GameList.inf: not a port: ", file.GetEntry(4));
        settings.valid = false;
    }
    return settings;
}

void ApplyGameListSettings(const TGameListSettings& settings)
{
    // Without a named master the ports are ignored too, and the configuration keeps what it had.
    if (!settings.valid || settings.masterName.empty())
        return;
    TListingConfig& config = ListingConfig();
    config.masterName = settings.masterName;
    config.heartbeatPort = settings.heartbeatPort;
    config.listPort = settings.listPort;
}

void ListingBasicAnswer(char* buffer, std::int32_t bufferSize, void* reporter)
{
    const auto* self = static_cast<const TListingReporter*>(reporter);
    TAnswer answer(buffer, bufferSize);
    // One piece, so the game name and version go out together or not at all.
    answer.Add(std::string("\\gamename\\") + self->gameName + "\\gamever\\v 1.3");
    NetDebugTrace("Basic callback, sent: ", buffer);
}

void ListingInfoAnswer(char* buffer, std::int32_t bufferSize, void* reporter)
{
    const auto* self = static_cast<const TListingReporter*>(reporter);
    TAnswer answer(buffer, bufferSize);
    // The host is asked anew for each answer, so it must outlive the reporter, which keeps only
    // the pointer.
    const TListingHost* host = self->host;
    answer.Add("\\hostname\\" + WireText(host->ProfileName()));
    answer.Add("\\hostport\\" + std::to_string(host->Port()));
    answer.Add("\\mapname\\" + WireText(host->SessionName()));
    answer.Add("\\numplayers\\" + std::to_string(host->NumPlayers()));
    answer.Add("\\maxplayers\\" + std::to_string(host->MaxPlayers()));
    answer.Add(std::string("\\") + kListingModeKey + "\\" + (host->Running() ? kListingModeRunning : kListingModeOpen));
    NetDebugTrace("Info callback, sent: ", buffer);
}

void ListingRulesAnswer(char* buffer, std::int32_t bufferSize, void*)
{
    // No rules are told; the empty string is still written so that the library does not read old
    // buffer contents.
    if (bufferSize > 0)
        buffer[0] = 0;
}

void ListingPlayersAnswer(char* buffer, std::int32_t bufferSize, void* reporter)
{
    const auto* self = static_cast<const TListingReporter*>(reporter);
    TAnswer answer(buffer, bufferSize);
    // Players are taken as a copy, so the names stay valid while the answer is built.
    const std::vector<TListingPlayer> players = self->host->Players();
    // The count and the list come from the host separately: the walk ends with the shorter.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, self->host->NumPlayers())),
                                                    players.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TListingPlayer& p = players[i];
        const std::string n = std::to_string(i);
        // One piece per player, for example \player_0\Ann\ping_0\40\team_0\none for a player
        // without a team. When the buffer fills, the players at the end are left out whole.
        answer.Add("\\player_" + n + "\\" + WireText(p.name) + "\\ping_" + n + "\\" + std::to_string(p.lagMs) +
                   "\\team_" + n + "\\" + (p.team == 0 ? std::string("none") : std::to_string(p.team)));
    }
    NetDebugTrace("Players callback, sent: ", buffer);
}

TListingReporter::TListingReporter(const TListingHost* hostObject, const char* settingsPath) : host(hostObject)
{
    // This check must come before RptInit, which would otherwise set up the static record that the
    // running reporter is using.
    if (g_RunningReporter) {
        ReportError("TListingReporter: a reporter is already running");
        initResult = kListingReporterRunning;
        return;
    }
    if (!host) {
        ReportError("TListingReporter: no host to report");
        initResult = kListingNoHost;
        return;
    }
    const TGameListSettings settings = ReadGameListSettings(settingsPath);
    if (!settings.valid) {
        initResult = kRptBadName;
        return;
    }
    // The limits checked by FitsWire leave room for the NUL in both fields: a key of 89 characters
    // fills secretKey's 90 bytes exactly, so nothing is cut here.
    std::snprintf(gameName, sizeof gameName, "%s", settings.gameName.c_str());
    std::snprintf(secretKey, sizeof secretKey, "%s", settings.secretKey.c_str());
    // The callbacks get this object back as their last argument and cast it to TListingReporter,
    // so the pointer passed here must be of exactly that type. The names are filled in beforehand
    // because RptInit receives them.
    initResult = RptInit(nullptr, "", ListingConfig().reporterBasePort, gameName, secretKey, ListingBasicAnswer,
                         ListingInfoAnswer, ListingRulesAnswer, ListingPlayersAnswer, this);
    if (initResult == kRptOk)
        g_RunningReporter = this;
    else
        ReportErrorInt("TListingReporter: RptInit failed with ", initResult);
}

TListingReporter::~TListingReporter()
{
    // Only the reporter that runs owns the static record; a refused one leaves it alone.
    if (g_RunningReporter != this)
        return;
    // The goodbye goes first, while the record it is sent through is still set up.
    RptSendGoodbye(nullptr);
    RptShutdown(nullptr);
    g_RunningReporter = nullptr;
}

void ListingReporterPoll()
{
    if (g_RunningReporter)
        RptProcess(nullptr);
}

TListingBrowser::TListingBrowser(bool async, const char* settingsPath)
{
    // The list asks for the game the reporter reports, under the same names.
    const TGameListSettings settings = ReadGameListSettings(settingsPath);
    // The list is created even for refused settings, before they are tested, so that Poll, Busy
    // and the destructor work on the same member in both cases.
    m_List = SrvListCreate(settings.gameName.c_str(), settings.gameName.c_str(), settings.secretKey.c_str(), 10,
                           NoProgress, 1, nullptr);
    if (!settings.valid) {
        m_RequestResult = -1;
        return;
    }
    m_RequestResult = SrvListRequest(m_List, async, nullptr, kSrvQueryStatus);
}

TListingBrowser::~TListingBrowser()
{
    SrvListDestroy(m_List);
}

void TListingBrowser::Poll()
{
    SrvListPoll(m_List);
}

bool TListingBrowser::Busy() const
{
    // A blocking request has already run its course in the constructor; with async this stays true
    // until polling brings the list back to idle.
    return m_List && m_List->state != kSrvIdle;
}
