#pragma once
// The game's side of the game listing: the reporter that makes a hosted game known to the master
// with the game's own answers, the browser that fetches the status of the listed games, and the
// settings file "Data\GameList.inf" both read.
//
// Where the game runs them (docs/architecture.md, "Game listing"): while this machine hosts over
// one of the Internet connection kinds and the settings file names a master, the host screen
// applies the settings, creates one TListingReporter and calls ListingReporterPoll every frame;
// the join screen of those kinds offers the master's list through a TListingBrowser. Both run on
// the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "net/listing/server_list.h"

class TInfFile;

inline constexpr const char* kGameListFile = "Data\\GameList.inf";
inline constexpr const char* kDefaultGameName = "gmtest";
inline constexpr const char* kDefaultSecretKey = "Wq3vNd";

// Data\GameList.inf: the game name, the secret key, then (the project's own lines) the master's
// address, its heartbeat port and its list port. With fewer than two lines both names take their
// defaults; without a third line no master is named.
struct TGameListSettings {
    bool valid = true; // false: a name or key that no record can carry (logged)
    std::string gameName = kDefaultGameName;
    std::string secretKey = kDefaultSecretKey;
    std::string masterName; // empty: no master named
    std::uint16_t heartbeatPort = 27900;
    std::uint16_t listPort = 28900;
};

// Longest game name (the server list's field) and secret key (the reporter's field).
constexpr std::size_t kGameListMaxName = 31;
constexpr std::size_t kGameListMaxKey = 89;

TGameListSettings ReadGameListSettings(const char* path = kGameListFile);
// The same from the file's lines.
TGameListSettings GameListSettingsFrom(const TInfFile& file);
// Points the listing at the settings' master (when one is named). Called on the main thread while
// no reporter or list runs.
void ApplyGameListSettings(const TGameListSettings& settings);

// One listed player of the hosted game.
struct TListingPlayer {
    std::u16string name;
    std::uint32_t lagMs = 0;
    std::uint8_t team = 0; // 0 = none
};

// What the reporter tells of the hosted game; the host's side answers from its own records.
class TListingHost {
public:
    virtual ~TListingHost() = default;
    // The player name of this machine's network profile.
    virtual std::u16string ProfileName() const = 0;
    virtual std::int32_t Port() const = 0;
    // The session name: the mission's file name.
    virtual std::u16string SessionName() const = 0;
    // Players in the game, computer players included.
    virtual std::int32_t NumPlayers() const = 0;
    virtual std::int32_t MaxPlayers() const = 0;
    // The host's player list from its head.
    virtual std::vector<TListingPlayer> Players() const = 0;
    // True once the game has begun (from its start on, and for a host that took a running game
    // over in a hand-over): a player who finds it in the list can no longer join it.
    virtual bool Running() const = 0;
};

// The info answer's key that tells whether a listed game can still be joined, and its two values.
// A game that does not tell counts as open (its host still refuses a join once it runs); any
// other value counts as running.
inline constexpr const char* kListingModeKey = "gamemode";
inline constexpr const char* kListingModeOpen = "open";
inline constexpr const char* kListingModeRunning = "running";

// Results of the reporter beyond RptInit's.
constexpr int kListingNoHost = 5;
constexpr int kListingReporterRunning = 6;

// Reports the hosted game through the library's static record, so one reporter exists at a time
// (a second one is refused).
class TListingReporter {
public:
    explicit TListingReporter(const TListingHost* host, const char* settingsPath = kGameListFile);
    virtual ~TListingReporter();
    TListingReporter(const TListingReporter&) = delete;
    TListingReporter& operator=(const TListingReporter&) = delete;

    char secretKey[90] = {};
    char gameName[102] = {};
    const TListingHost* host = nullptr;
    int initResult = 0; // non-zero: the reporter is not running
};

// Heartbeats and query answers of the running reporter; the owner calls it regularly.
void ListingReporterPoll();

// The game's query answers (the reporter's callbacks), for their tests.
void ListingBasicAnswer(char* buffer, std::int32_t bufferSize, void* reporter);
void ListingInfoAnswer(char* buffer, std::int32_t bufferSize, void* reporter);
void ListingRulesAnswer(char* buffer, std::int32_t bufferSize, void* reporter);
void ListingPlayersAnswer(char* buffer, std::int32_t bufferSize, void* reporter);

// Fetches the status of every game listed under the settings' game name. Blocking, the
// constructor returns when the listing and all queries are done; started with async, the owner
// calls Poll until Busy is false.
class TListingBrowser {
public:
    explicit TListingBrowser(bool async = false, const char* settingsPath = kGameListFile);
    ~TListingBrowser();
    TListingBrowser(const TListingBrowser&) = delete;
    TListingBrowser& operator=(const TListingBrowser&) = delete;

    void Poll();
    bool Busy() const;
    // The request's result (SrvListErrorText gives its text; -1 for refused settings).
    int RequestResult() const { return m_RequestResult; }
    SrvList* List() const { return m_List; }

private:
    SrvList* m_List = nullptr;
    int m_RequestResult = 0;
};
