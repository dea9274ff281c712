#pragma once
// The game listing as the network screens run it: while this machine hosts over one of the
// Internet connection kinds and Data\GameList.inf names a master, one reporter makes the hosted
// game known to that master; the join screen of those kinds fetches the master's list over and
// over and shows its games beside those the session search hears. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct SrvList;

// A game of the master's list that answered its status query.
struct TListedGame {
    std::u16string address;     // dotted IPv4
    std::uint16_t hostPort = 0; // the session's port, from the game's info answer
    std::u16string sessionName; // the mission file name
    std::int32_t numPlayers = 0;
    std::int32_t maxPlayers = 0;
    std::uint16_t ping = 0;
    // The game has begun: the join screen shows it as running and does not offer to join it.
    bool running = false;
};

// The games of a finished list that can be joined: those that answered with a session port and a
// mission name; the rest are left out.
std::vector<TListedGame> ListedGamesOf(SrvList* list);

// True when the connection kind (0 local network, 1 Internet, 2 the command line's host) is one
// the listing serves and Data\GameList.inf names a master.
bool ListingServes(std::uint8_t connectionKind);

// The host's side. Starts the reporter over the running host when ListingServes; false when none
// runs (nothing to report, or a failure that is logged). The host a game creates starts it, and so
// does a host elected in a hand-over: the game it resumes stays listed, as running.
bool StartListingReport();
// The game began: the master hears the change at once.
void ListingGameStarted();
// Ends the reporter (its goodbye takes the game off the list); nothing when none runs.
void StopListingReport();
bool ListingReportRunning();

// The join screen's side: starts fetching the master's list over and over (when ListingServes);
// each finished pass replaces the listed games and calls onChange.
void StartListingBrowse(void (*onChange)());
void StopListingBrowse();
const std::vector<TListedGame>& ListedGames();

// Per frame: the reporter's heartbeats and answers, the browser's steps.
void ListingFrameTurn(std::uint32_t now);

// Pause between two passes of the browser; after a pass whose master could not be reached, the
// longer pause: the request connects and reads the master's greeting on the main thread, so an
// unreachable master must not hold the screen every two seconds.
constexpr std::uint32_t LISTING_BROWSE_PAUSE_MS = 2000;
constexpr std::uint32_t LISTING_BROWSE_RETRY_MS = 30000;
