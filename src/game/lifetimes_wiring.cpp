/*
 * Registers the program's resettable state, module by module, each with a name, a lifetime, a
 * function that puts its globals back to their starting values and, for nearly all, one that
 * writes them out as text lines. JoinLifetimes runs the group functions, which hand these pairs
 * over through Join; nothing is reset or listed at that point, as the lambdas only run when they
 * are called later. The listing functions read the same globals that the resets write, so a reset
 * and its listing have to be changed together. Long tables go through TFingerprint, which makes
 * one short text of them.
 */
#include "game/lifetimes_wiring.h"
#include "game/lifetimes_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/lifetimes.h"
#include "core/settings.h"
#include "devices/cursor_state.h"
#include "devices/music.h"
#include "editor/editor_shell.h"
#include "game/game_load.h"
#include "scene/craters.h"
#include "scene/fog.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "ui/frontend/campaign_file.h"
#include "ui/frontend/campaign_screens.h"
#include "ui/frontend/net_profiles.h"
#include "ui/ingame/mission_goals.h"
#include "ui/setup_screen.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/trench_pieces.h"
#include "world/map/trenches.h"
#include "world/map/water.h"

namespace {

using namespace lifetimes_listing;

// A short fingerprint of a run of values, so that a listing of thousands of cells stays one line.
struct TFingerprint {
    // This is also the result for an empty run, so a listing with nothing to add still shows a
    // fixed text rather than zeros.
    std::uint64_t hash = 1469598103934665603ull;
    // Takes the value as eight bytes, lowest first, by shifting, so the result does not depend on
    // the machine's byte order. Zeros count as well, because the multiplication runs for each
    // byte, and the order of the calls matters. The product wraps at 64 bits, which is well
    // defined for unsigned values.
    void Add(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    std::string Text() const
    {
        char text[20];
        // Sixteen digits with leading zeros and the terminator take 17 of the 20 bytes, and every
        // fingerprint has the same width.
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
        return text;
    }
};

// ---- the program ----------------------------------------------------------------------------

void JoinProgram()
{
    // The playlist, its device and the failures already logged go on from game to game and from
    // menu to menu; only the run's end and a new run start them afresh. Their values follow the
    // clock and the mixer, so the listing names the module alone.
    Join("music", TLifetime::Program, ResetMusic, nullptr);
}

// ---- the front end ---------------------------------------------------------------------------

void JoinFrontEnd()
{
    // What the menus chose to play: kept over a restart, set again by every start and load.
    Join(
        "chosen game", TLifetime::FrontEnd,
        [] {
            g_GameType = 0;
            g_MissionPath.clear();
            g_CampaignMode = 0;
            g_CampaignName.clear();
            g_GameMode = 0;
        },
        [](TLines& lines) {
            lines.push_back("kind " + Num(g_GameType) + " campaign mode " + Num(g_CampaignMode) + " mode " +
                            Num(g_GameMode));
            lines.push_back("mission " + g_MissionPath);
            lines.push_back("campaign " + g_CampaignName);
        });
    Join(
        "random map setup", TLifetime::FrontEnd,
        [] {
            ClearRandomMapSetup();
            // Set after the clear, so the value 1 stands whatever the clear leaves here.
            g_StartResources = 1;
        },
        [](TLines& lines) {
            // The bytes after the name count too: a save's load writes a shorter name over a longer one.
            lines.push_back("map " + FixedText(g_RandomMapName) + " resources " + Num(g_StartResources) +
                            " players " + Num(g_SetupPlayerCount));
            // Goes through the whole table and not just the first g_SetupPlayerCount rows, so
            // values left in an unused row show up too.
            for (const TSetupPlayer& row : g_SetupPlayers) {
                std::string name;
                for (const char16_t* c = row.name; *c != 0 && c < row.name + 42; ++c)
                    name += static_cast<char>(*c);
                lines.push_back("row " + name + " " + Num(row.nation) + " " + Num(row.colour) + " " + Num(row.team) +
                                " " + Num(row.level));
            }
        });
    Join("campaign screens", TLifetime::FrontEnd, ResetCampaignScreens, [](TLines& lines) {
        lines.push_back("chosen " + CurrentCampaignName());
        lines.push_back("missions " + Num(static_cast<long long>(g_CampaignHeader.missions.size())) + " done " +
                        Num(static_cast<long long>(g_CampaignMissionDone.size())));
    });
    // A refusal of the profile file outlives no front end: the next one reads the file again.
    Join("profile store", TLifetime::FrontEnd, ResetNetProfiles, [](TLines& lines) {
        lines.push_back("profiles " + Num(static_cast<long long>(g_NetProfiles.size())) + " selected " +
                        Num(g_NetProfileSelected) + " refused " + Num(NetProfilesRefused() ? 1 : 0));
    });
}

// ---- a game (or the editor's session) ---------------------------------------------------------

void JoinGame()
{
    Join(
        "game", TLifetime::Game,
        [] {
            g_GameResult = GAME_RESULT_UNDECIDED;
            g_MissionTime = 0;
            g_FrameCounter = 0;
            g_bPaused = 0;
            g_bRandomMapGame = 0;
            // Clears the table in all its rows through sizeof, which needs g_UnitProducer to stay
            // a true array; with a pointer it would clear only a few bytes.
            std::memset(g_UnitProducer, 0, sizeof g_UnitProducer);
        },
        [](TLines& lines) {
            lines.push_back("result " + Num(g_GameResult) + " mission time " + Num(g_MissionTime) + " cycle " +
                            Num(g_FrameCounter) + " paused " + Num(g_bPaused.load()));
            lines.push_back("random map " + Num(g_bRandomMapGame));
            // The table goes in nation by nation, so the same producer under another nation counts
            // as a different state.
            TFingerprint producers;
            for (const auto& nation : g_UnitProducer)
                for (std::uint8_t p : nation)
                    producers.Add(p);
            lines.push_back("unit producers " + producers.Text());
        });
    // Row 0 is the local player's, a setting of the program; the other rows are the game's, and
    // a game starts with every option of them on.
    Join(
        "advisor rows", TLifetime::Game,
        [] {
            // Starts at row 1 to leave the local player's row alone. The memset length is in
            // bytes, so it fills a row with ones only while an option is one byte wide; a wider
            // type would need another way to set it.
            for (auto* table : {&g_AdvisorOptions, &g_WarAdvisorOptions})
                for (int row = 1; row < ADVISOR_PLAYERS; ++row)
                    std::memset((*table)[row], 1, ADVISOR_OPTIONS);
        },
        [](TLines& lines) {
            for (auto* table : {&g_AdvisorOptions, &g_WarAdvisorOptions}) {
                std::string line = table == &g_AdvisorOptions ? "economy" : "war";
                // Row 0 is listed although the reset passes over it, so what the local player has
                // set is still visible after a reset.
                for (int row = 0; row < ADVISOR_PLAYERS; ++row) {
                    line += ' ';
                    // One digit per option keeps the columns aligned: a 1 shows as '1', and a
                    // value of 12 would show as '2'.
                    for (int i = 0; i < ADVISOR_OPTIONS; ++i)
                        line += static_cast<char>('0' + (*table)[row][i] % 10);
                }
                lines.push_back(line);
            }
        });
    Join(
        "view", TLifetime::Game,
        [] {
            {
                // Both coordinates change under the lock, so a thread that takes it cannot see a
                // new x beside an old y. The list of houses is cleared after the lock is released.
                std::lock_guard lock(g_InputLock);
                g_ViewX = 0;
                g_ViewY = 0;
            }
            // The renderer's list points into the houses of the game that had it.
            g_VisibleHouses.clear();
        },
        [](TLines& lines) {
            lines.push_back("origin " + Num(g_ViewX) + " " + Num(g_ViewY));
            lines.push_back("visible buildings " + Num(static_cast<long long>(g_VisibleHouses.size())));
        });
    Join(
        "fog", TLifetime::Game,
        [] {
            g_bFogOfWar = 1;
            ClearFogRecord(g_FogRevealPoints);
        },
        [](TLines& lines) {
            std::string line = "on " + Num(g_bFogOfWar) + " reveal";
            for (int i = 0; i < FOG_REVEAL_SLOTS; ++i)
                if (g_FogRevealPoints.radius[i] != 0)
                    line += " " + Num(g_FogRevealPoints.point[i].x) + "," + Num(g_FogRevealPoints.point[i].y) + ":" +
                            Num(g_FogRevealPoints.radius[i]);
            lines.push_back(line);
        });
    Join(
        "minimap", TLifetime::Game, [] { g_bMiniMapShown = 1; },
        [](TLines& lines) { lines.push_back("shown " + Num(g_bMiniMapShown)); });
    // The editor joins twice: this part has the lifetime of a game, while its clip rectangle has
    // that of a map and is joined at the end of JoinMap.
    Join("editor", TLifetime::Game, ResetEditorSession, ListEditorSession);
}

// ---- a map (the game's or the editor's) -------------------------------------------------------

void JoinMap()
{
    Join(
        "port points", TLifetime::Map, [] { g_PortPoints.clear(); },
        [](TLines& lines) {
            std::string line = "ports";
            for (const TPortPoint& p : g_PortPoints)
                line += " " + Num(p.x) + "," + Num(p.y);
            lines.push_back(line);
        });
    // Only the count goes back to 0. The points themselves stay in memory, so code that reads them
    // must go by the count.
    Join(
        "resource points", TLifetime::Map, [] { g_SpecialPointCount = 0; },
        [](TLines& lines) { lines.push_back("points " + Num(g_SpecialPointCount)); });
    Join(
        "building bars", TLifetime::Map,
        [] {
            // Both lists are emptied in one step, and their sizes are listed side by side so that
            // a difference between them can be seen.
            g_HouseBarSegments.rects.clear();
            g_HouseBarSegments.houses.clear();
        },
        [](TLines& lines) {
            lines.push_back("segments " + Num(static_cast<long long>(g_HouseBarSegments.rects.size())) + " " +
                            Num(static_cast<long long>(g_HouseBarSegments.houses.size())));
        });
    Join(
        "ground pictures", TLifetime::Map,
        [] {
            // The reset may run while no crater object exists. When there is one it is kept, and
            // only its pictures go.
            if (g_pCraters != nullptr)
                g_pCraters->ClearPictures();
        },
        [](TLines& lines) {
            // "none" tells an absent object from one that exists and holds 0 pictures.
            if (g_pCraters == nullptr) {
                lines.push_back("none");
                return;
            }
            TFingerprint pictures;
            for (int i = 0; i < g_pCraters->PictureCount(); ++i) {
                const TGroundPicture* p = g_pCraters->Picture(i);
                // Widened as a signed value first, so a coordinate of -1 goes in as eight bytes of
                // 0xFF and stays distinct from every positive one.
                pictures.Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(p->m_X)));
                pictures.Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(p->m_Y)));
                pictures.Add(p->set);
            }
            lines.push_back("pictures " + Num(g_pCraters->PictureCount()) + " " + pictures.Text());
        });
    Join(
        "trench list", TLifetime::Map, [] { g_TrenchList.Clear(); },
        [](TLines& lines) {
            // The capacity stands beside the count so that a change in the list's storage shows
            // even when the number of entries is the same.
            lines.push_back("entries " + Num(g_TrenchList.Count()) + " of " + Num(g_TrenchList.Capacity()));
        });
    Join(
        "trench pieces", TLifetime::Map, [] { ClearTrenchPieces(g_pTrenchPieces); },
        [](TLines& lines) {
            if (g_pTrenchPieces == nullptr) {
                lines.push_back("off");
                return;
            }
            TFingerprint pieces;
            long long count = 0;
            // Empty slots are skipped without leaving a mark in the fingerprint. A piece is told
            // by its kind and position and by its order among the others, not by its slot number.
            for (const auto& piece : g_pTrenchPieces->pieces)
                if (piece) {
                    ++count;
                    pieces.Add(piece->kind);
                    pieces.Add(piece->x);
                    pieces.Add(piece->y);
                }
            lines.push_back("pieces " + Num(count) + " " + pieces.Text());
        });
    Join(
        "water grid", TLifetime::Map,
        [] {
            if (g_pWater != nullptr)
                g_pWater->ClearWaterGrid();
        },
        [](TLines& lines) {
            if (g_pWater == nullptr) {
                lines.push_back("none");
                return;
            }
            TFingerprint kinds;
            long long water = 0;
            // Dry tiles are added too, row by row, so each tile's place counts: moving one water
            // tile leaves the total as it was but alters the fingerprint. The map size is read
            // when the listing is made, so it has to belong to the grid that g_pWater holds.
            for (int y = 0; y < g_MapHeight; ++y)
                for (int x = 0; x < g_MapWidth; ++x) {
                    const std::uint8_t kind = g_pWater->GetWaterKind(x, y);
                    kinds.Add(kind);
                    water += kind != 0 ? 1 : 0;
                }
            lines.push_back("water tiles " + Num(water) + " " + kinds.Text());
        });
    Join("editor map", TLifetime::Map, ResetEditorClipRect, ListEditorMap);
}

} // namespace

// Meant to run once, before anything is reset or listed by lifetime: nothing here stops a second
// call from handing over each module again under the same name.
void JoinLifetimes()
{
    JoinProgram();
    JoinWorldLifetimes();
    JoinFrontEnd();
    JoinGame();
    JoinInterfaceLifetimes();
    JoinMap();
}
