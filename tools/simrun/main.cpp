// korvela-simrun GAME_FOLDER MISSION CYCLES [--seed N] [--computer P,P,...] [--counts] [--build P,TYPE]
//                [--events] [--goals] [--army] [--groups] [--sites P] [--level N] [--save-at N FILE]... [--load FILE] [--every N] [--local P]
//
// Runs a game without drawing and prints one line per game cycle: the frame counter and the
// checksum of the simulation state. The same folder, mission, seed and computer slots give the
// same trail in every process and on every machine; the real program writes the same trail with
// KORVELA_TEST_HASH. With --counts it prints, instead of the trail, one line per player at the end
// with what the player put up and produced since the start (see PrintCounts), then one line per
// player with the most of it the player held at once (see TMostGains). With --build the
// player's workers are selected and a building of the type is placed by order (the placement
// command) at the buildable cell nearest to its first worker before the first cycle; the counts
// then end with a line telling how far that building came. With --events it prints, instead of
// the trail, the first fight between players and every defeat as they happen, and at the end one
// line that folds the trail (see TEventWatch); the run ends early once a fight and a defeat were
// seen. With --save-at the game is saved after cycle N through the game's own save, and the line
// "saved" with the checksum of that moment follows the cycle's line; with --load the game starts
// from a save instead of the mission (give MISSION as -) and the line "loaded" with the checksum
// of the loaded game comes before the first cycle; --save-at may be given more than once, one save
// each. With --every N the trail holds only the cycles whose frame is a multiple of N (the checksum
// costs more than a cycle; a game that went astray stays astray). With --goals it prints, instead of the trail,
// the game's result with the frame on which the mission's goals decided it (or "undecided"), and
// per player its stage and how many of its goals are done. With --army it prints, instead of the
// trail, one line per player at the end: its workers, soldiers and buildings, the groups it formed
// to attack and on an alarm, and the cycle of its defeat (see TArmyWatch). --local P makes slot P the machine's own
// player once the game is set up (0 by default). Save paths are relative to the game folder, as
// the game writes them. With --sites P it prints, beside the rest, a trace of player P's building sites and
// workers (see TSiteTrace). A test and benchmark tool, not a part of the game.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/random_table.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "game/mission.h"
#include "game/save_game.h"
#include "game/test_hooks.h"
#include "game/wiring.h"
#include "platform/paths.h"
#include "scene/map_view.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/mission_goals.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/movement/path_search.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/placement.h"
#include "world/players/selection.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/upgrades.h"
#include "world/world_events.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: korvela-simrun GAME_FOLDER MISSION CYCLES [--seed N] [--computer P,P,...] "
                         "[--counts] [--build P,TYPE] [--events] [--goals] [--army] [--groups] [--sites P] [--level N]\n"
                         "                      [--save-at N FILE]... [--load FILE] [--every N] [--local P] [--check-checksum N]\n");
    return 2;
}

bool ParseNumber(const char* text, unsigned long long limit, unsigned long long& out)
{
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return end != text && *end == 0 && out <= limit;
}

bool ParseSlots(const char* text, std::vector<int>& slots)
{
    std::string list = text;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        unsigned long long slot = 0;
        if (!ParseNumber(list.substr(at, comma - at).c_str(), 7, slot))
            return false;
        slots.push_back(static_cast<int>(slot));
        at = comma + 1;
    }
    return true;
}

// The head of player p's unit list, none for a player without a record.
const TUnit* FirstUnitOf(std::uint8_t p)
{
    return g_Strateg[p] != nullptr ? g_Strateg[p]->FirstUnit : nullptr;
}

// What one player has: standing buildings by type (building sites included), living units and
// units waiting in the production queues by type, research started or done.
struct TPlayerCounts {
    int houses[25] = {};
    // Every record of the type, destroyed ones included (placed), and the finished standing ones.
    int placed[25] = {};
    int finished[25] = {};
    int units[40] = {};
    int research = 0;
    int researchDone = 0;
    int finishedBarracks = 0;
    int finishedHouses = 0;
    double food = 0.0;
    // Living units now: warships, troop transports (type 17), aircraft, and workers fetching food:
    // on their way to a field or working it (work 10) or carrying the crop home (work 11). A worker
    // spends most of its round at the field, so the carriers alone miss a player whose few workers
    // all stand in the field at the moment of counting.
    int ships = 0;
    int transports = 0;
    int aircraft = 0;
    int gathering = 0;
};

TPlayerCounts CountPlayer(std::uint8_t p)
{
    TPlayerCounts c;
    for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i) {
        const THouse& h = g_pHouse[p][i];
        if (h.TypeRecord == nullptr || h.HouseType >= 25)
            continue;
        ++c.placed[h.HouseType];
        // A barracks that trained soldiers and then fell in battle still counts as finished.
        if (h.HouseType == HOUSE_BARRACKS && h.IsFinished())
            ++c.finishedBarracks;
        if (h.Destroyed != 0)
            continue;
        ++c.houses[h.HouseType];
        if (h.IsFinished()) {
            ++c.finishedHouses;
            ++c.finished[h.HouseType];
        }
        const int queued = h.QueueCount == HOUSE_QUEUE_ENDLESS ? 1 : h.QueueCount;
        for (int k = 0; k < queued && h.Queue != nullptr; ++k)
            if (h.Queue[k] < 40)
                ++c.units[h.Queue[k]];
    }
    for (int t = 0; t < 40; ++t)
        c.units[t] += g_UnitTypeCount[p][t];
    for (int i = 0; i < SCIENCE_UPGRADES; ++i)
    {
        c.research += ScienceTaken(p, i) || ScienceDone(p, i) ? 1 : 0;
        c.researchDone += ScienceDone(p, i) ? 1 : 0;
    }
    for (int i = 0; i < WAR_UPGRADES; ++i)
    {
        c.research += g_WarTaken[p][i] || g_WarDone[p][i] ? 1 : 0;
        c.researchDone += g_WarDone[p][i] ? 1 : 0;
    }
    if (g_Strateg[p] != nullptr) {
        c.food = g_Strateg[p]->Res[RESOURCE_FOOD].recorded;
        for (const TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr; u = u->m_pNext) {
            if (u->Dead != 0 || u->Basic == nullptr)
                continue;
            if (u->Type == 17)
                ++c.transports;
            else if (u->Basic->IsShipUnit())
                ++c.ships;
            else if (u->Basic->m_bAir != 0)
                ++c.aircraft;
            else if (u->Basic->m_Kind == UNIT_KIND_WORKER && (u->Work == WORK_OWN_WAY || u->Work == WORK_WORKER_BUSY))
                ++c.gathering;
        }
    }
    return c;
}

// What a player gained since the start: farms (15), extractors (10..13), barracks (4), other
// military buildings (1, 3, 5, 7, 16, 19..21, 23, 24), workers (unit type 0) and soldiers (every
// other type).
struct TGains {
    int farms = 0, extractors = 0, barracks = 0, military = 0, workers = 0, soldiers = 0;
};

TGains GainsOf(const TPlayerCounts& start, const TPlayerCounts& now)
{
    auto gained = [&](std::initializer_list<int> types) {
        int n = 0;
        for (int t : types)
            n += now.houses[t] - start.houses[t];
        return n;
    };
    TGains g;
    g.farms = gained({15});
    g.extractors = gained({10, 11, 12, 13});
    g.barracks = gained({HOUSE_BARRACKS});
    g.military = gained({1, 3, 5, 7, 16, 19, 20, 21, 23, 24});
    g.workers = std::max(0, now.units[0] - start.units[0]);
    for (int t = 2; t < 40; ++t)
        g.soldiers += std::max(0, now.units[t] - start.units[t]);
    return g;
}

// The most each player held at once of what it gained, looked at every 250 cycles: a player the
// war took farms, workers or its life from still shows what it had built.
class TMostGains {
public:
    void Step(std::uint32_t cycle, const TPlayerCounts (&start)[8])
    {
        if (cycle % 250 != 0)
            return;
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            const TGains g = GainsOf(start[p], CountPlayer(p));
            TGains& m = m_Most[p];
            m.farms = std::max(m.farms, g.farms);
            m.extractors = std::max(m.extractors, g.extractors);
            m.barracks = std::max(m.barracks, g.barracks);
            m.military = std::max(m.military, g.military);
            m.workers = std::max(m.workers, g.workers);
            m.soldiers = std::max(m.soldiers, g.soldiers);
        }
    }

    void Print(const TPlayerCounts (&start)[8])
    {
        Step(0, start); // the end counts as well
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            const TGains& m = m_Most[p];
            std::printf("player %d most: farms %d extractors %d barracks %d military %d workers %d soldiers %d\n", p,
                        m.farms, m.extractors, m.barracks, m.military, m.workers, m.soldiers);
        }
    }

private:
    TGains m_Most[8];
};

// One line per player: what it gained since the start (see TGains), research started, the
// barracks finished (standing or fallen: soldiers need one), the finished
// buildings gained since the start, the food the player was credited at the start and now, and
// its living warships, troop transports and aircraft and its workers fetching food at the end,
// then by type the standing buildings gained ("buildings"), the records placed, destroyed ones
// included ("placed"), the finished standing ones ("finished"), the player's count of each type
// (which rises when a building is finished: "counted") and the units gained, as type:count.
void PrintCounts(const TPlayerCounts (&start)[8])
{
    for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        const TPlayerCounts now = CountPlayer(p);
        const TGains g = GainsOf(start[p], now);
        std::printf("player %d: farms %d extractors %d barracks %d military %d workers %d soldiers %d research %d finished-barracks %d"
                    " finished-houses %d food %.0f %.0f ships %d transports %d aircraft %d gathering %d research-done %d population %d/%d",
                    p, g.farms, g.extractors, g.barracks, g.military, g.workers, g.soldiers, now.research, now.finishedBarracks,
                    now.finishedHouses - start[p].finishedHouses, start[p].food, now.food, now.ships, now.transports,
                    now.aircraft, now.gathering, now.researchDone, GetPopulation(p), GetPopulationCap(p));
        // Each list names the types whose count changed since the start, as type:change.
        auto changes = [](const char* label, const int* before, const int* after, int types) {
            std::printf(" %s", label);
            for (int t = 0; t < types; ++t)
                if (after[t] != before[t])
                    std::printf(" %d:%d", t, after[t] - before[t]);
        };
        int counted[25] = {};
        std::copy(std::begin(g_HouseTypeCount[p]), std::end(g_HouseTypeCount[p]), counted);
        const int none[25] = {};
        changes("buildings", start[p].houses, now.houses, 25);
        changes("placed", start[p].placed, now.placed, 25);
        changes("finished", start[p].finished, now.finished, 25);
        changes("counted", none, counted, 25);
        changes("units", start[p].units, now.units, 40);
        std::printf("\n");
    }
}

// The building placed by the --build order: its player and index, none yet.
struct TBuildOrder {
    int player = -1;
    std::uint16_t type = 0;
    std::uint16_t index = 0xFFFF;
    std::uint16_t housesBefore = 0;
};

bool ParseBuild(const char* text, TBuildOrder& order)
{
    const std::string list = text;
    const std::size_t comma = list.find(',');
    unsigned long long player = 0;
    unsigned long long type = 0;
    if (comma == std::string::npos || !ParseNumber(list.substr(0, comma).c_str(), 7, player) ||
        !ParseNumber(list.substr(comma + 1).c_str(), 64999, type))
        return false;
    order.player = static_cast<int>(player);
    order.type = static_cast<std::uint16_t>(type);
    return true;
}

// Selects the player's workers and queues the placement command at the buildable cell nearest to
// the first of them, as a press of the mouse with the building on the cursor would.
bool OrderBuilding(TBuildOrder& order)
{
    const auto p = static_cast<std::uint8_t>(order.player);
    if (p >= g_wNumPlayer || g_Strateg[p] == nullptr)
        return false;
    ClearSelection(p);
    const TUnit* first = nullptr;
    for (TUnit* u = FirstPlayerUnit(p); u != nullptr; u = u->m_pNext)
        if (u->Dead == 0 && u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER) {
            AddUnitToSelection(p, u);
            if (first == nullptr)
                first = u;
        }
    if (first == nullptr)
        return false;
    const std::int32_t cx = first->MapX;
    const std::int32_t cy = first->MapY;
    for (std::int32_t ring = 2; ring < 40; ++ring)
        for (std::int32_t dy = -2 * ring; dy <= 2 * ring; ++dy)
            for (std::int32_t dx = -ring; dx <= ring; ++dx) {
                if (std::abs(dx) != ring && std::abs(dy) < 2 * ring - 1)
                    continue;
                const plat::Point cell{cx + dx, cy + dy};
                if (!IsTileInMap(cell) || !CanBuildHouse(p, cell.x, cell.y, order.type, g_Strateg[p]->Nation))
                    continue;
                const float x = static_cast<float>((2 * cell.x - (cell.y % 2 == 0 ? 1 : 0)) * 48);
                const float y = static_cast<float>(cell.y * 24) - static_cast<float>(GetHeightFromMap(cell));
                THeapItem* record = NewCommand(COMMAND_CLASS_OBJECTS, ORDER_ID_PLACE_HOUSE, x, y);
                record->params[0] = order.type;
                order.housesBefore = NumHouse[p];
                g_Strateg[p]->AddCommand(record);
                return true;
            }
    return false;
}

// How far the ordered building came: the steps of construction left, 0 when finished.
void PrintBuildOrder(const TBuildOrder& order)
{
    const auto p = static_cast<std::uint8_t>(order.player);
    for (std::uint16_t i = order.housesBefore; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i) {
        const THouse& h = g_pHouse[p][i];
        if (h.HouseType != order.type)
            continue;
        std::printf("order %d: house %u type %u %s steps-left %u\n", order.player, i, order.type,
                    h.Destroyed != 0 ? "destroyed" : h.IsFinished() ? "finished" : "building", h.BuildWork);
        return;
    }
    std::printf("order %d: house none type %u\n", order.player, order.type);
}

// Watches the game cycle by cycle for the first fight between two players (a unit or building
// that one player's unit is aiming at lost hit points since the cycle before) and for players
// leaving the game. Pointers held by units are only compared with the living units and the
// building tables, never followed blindly: a target may have died in the cycle.
class TEventWatch {
public:
    void Start()
    {
        for (std::uint8_t p = 0; p < 8; ++p)
            m_Dead[p] = p >= g_wNumPlayer || g_Strateg[p] == nullptr || g_Strateg[p]->Dead != 0;
        Remember();
    }

    // After one game cycle; prints what happened in it. The trail folds the checksum of every
    // kTrailStep-th cycle: a run that went astray stays astray.
    void Step(std::uint32_t cycle)
    {
        ++m_Cycles;
        if (cycle % kTrailStep == 0)
            m_Trail = (m_Trail ^ CycleChecksum()) * 1099511628211ull;
        if (!m_Attacked || m_CountFights)
            FindFirstAttack(cycle);
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            const bool dead = g_Strateg[p] == nullptr || g_Strateg[p]->Dead != 0;
            if (dead && !m_Dead[p]) {
                std::printf("player %d defeated at cycle %u\n", p, cycle);
                m_Defeated = true;
            }
            m_Dead[p] = dead;
        }
        Remember();
    }

    bool Done() const { return m_Attacked && m_Defeated; }

    // Beside the other reports the watch runs to the end and counts, per player, the cycles in
    // which its units hurt another player's unit or building.
    void CountFights() { m_CountFights = true; }

    void Finish() const
    {
        if (m_CountFights)
            for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p)
                std::printf("player %d: fight-cycles %u first-fight %u\n", p, m_FightCycles[p], m_FirstFight[p]);
        std::printf("trail %llu cycles %016llx\n", static_cast<unsigned long long>(m_Cycles),
                    static_cast<unsigned long long>(m_Trail));
    }

private:
    // The living units and the standing buildings with their hit points now.
    void Remember()
    {
        m_Hp.clear();
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
                if (u->Dead == 0)
                    m_Hp[u] = u->HitPoints;
            for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i)
                if (g_pHouse[p][i].TypeRecord != nullptr && g_pHouse[p][i].Destroyed == 0)
                    m_Hp[&g_pHouse[p][i]] = g_pHouse[p][i].HitPoints;
        }
    }

    // The owner of a building of the tables, or -1 for a pointer that is none of them.
    static int HouseOwner(const THouse* h)
    {
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p)
            if (g_pHouse[p] != nullptr && h >= g_pHouse[p] && h < g_pHouse[p] + NumHouse[p])
                return p;
        return -1;
    }

    // Whether the target (a unit or building that stood in the cycle before) lost hit points.
    bool Hurt(const void* target, float now) const
    {
        const auto was = m_Hp.find(target);
        return was != m_Hp.end() && now < was->second;
    }

    void FindFirstAttack(std::uint32_t cycle)
    {
        std::unordered_map<const void*, int> owner;
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p)
            for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
                owner[u] = p;
        for (std::uint8_t a = 0; a < g_wNumPlayer && a < 8 && (!m_Attacked || m_CountFights); ++a) {
            bool fought = false;
            for (const TUnit* u = FirstUnitOf(a);
                 u != nullptr && (m_CountFights ? !fought : !m_Attacked); u = u->m_pNext) {
                if (u->Dead != 0)
                    continue;
                int victim = -1;
                if (u->AttackUnit != nullptr) {
                    const auto o = owner.find(u->AttackUnit);
                    if (o != owner.end() && o->second != a && Hurt(u->AttackUnit, u->AttackUnit->HitPoints))
                        victim = o->second;
                }
                if (victim < 0 && u->HouseAttack != nullptr) {
                    const int o = HouseOwner(u->HouseAttack);
                    if (o >= 0 && o != a && Hurt(u->HouseAttack, u->HouseAttack->HitPoints))
                        victim = o;
                }
                if (victim >= 0) {
                    if (!m_Attacked)
                        std::printf("first attack at cycle %u: player %d on player %d\n", cycle, a, victim);
                    m_Attacked = true;
                    fought = true;
                }
            }
            if (fought) {
                ++m_FightCycles[a];
                if (m_FirstFight[a] == 0)
                    m_FirstFight[a] = cycle;
            }
        }
    }

    static constexpr std::uint32_t kTrailStep = 100;
    std::unordered_map<const void*, float> m_Hp;
    bool m_Dead[8] = {};
    bool m_Attacked = false;
    bool m_Defeated = false;
    bool m_CountFights = false;
    std::uint32_t m_FightCycles[8] = {};
    std::uint32_t m_FirstFight[8] = {};
    std::uint64_t m_Cycles = 0;
    std::uint64_t m_Trail = 14695981039346656037ull;
};

// Watches the armies cycle by cycle: each group a player forms is an attack, or an alarm when one
// of the player's buildings had its alarm set (its countdown rose; hits only count it down) in the
// same cycle;
// and when each player leaves the game. At the end one line a player: workers (unit type 0) and
// soldiers (every other type; of them the guns and vehicles, which march in no formation) living,
// standing buildings, attacks and alarms, and the cycle of its defeat (0: none).
class TArmyWatch {
public:
    void Start()
    {
        for (std::uint8_t p = 0; p < 8; ++p) {
            for (const TGroup* g : p < g_wNumPlayer ? PlayerGroups(p) : std::vector<TGroup*>{})
                m_LastId[p] = std::max(m_LastId[p], g->Id + 1);
            m_Defeated[p] = 0;
        }
        RememberAlarms(nullptr);
    }

    void Step(std::uint32_t cycle)
    {
        bool alarm[8] = {};
        RememberAlarms(alarm);
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            for (const TGroup* g : PlayerGroups(p)) {
                if (g->Id < m_LastId[p])
                    continue;
                m_LastId[p] = g->Id + 1;
                ++(alarm[p] ? m_Alarms[p] : m_Attacks[p]);
            }
            if (m_Defeated[p] == 0 && (g_Strateg[p] == nullptr || g_Strateg[p]->Dead != 0))
                m_Defeated[p] = cycle;
        }
    }

    void Finish() const
    {
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            int workers = 0, soldiers = 0, vehicles = 0, houses = 0;
            for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
                if (u->Dead == 0) {
                    ++(u->Type == 0 ? workers : soldiers);
                    vehicles += u->Type != 0 && u->Basic != nullptr && u->Basic->ClosePath != 0 ? 1 : 0;
                }
            for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i)
                houses += g_pHouse[p][i].TypeRecord != nullptr && g_pHouse[p][i].Destroyed == 0 ? 1 : 0;
            std::printf("player %d: workers %d soldiers %d (guns and vehicles %d) buildings %d attacks %d alarms %d"
                        " defeated-at %u\n",
                        p, workers, soldiers, vehicles, houses, m_Attacks[p], m_Alarms[p], m_Defeated[p]);
        }
    }

private:
    // Each building's alarm countdown now; with `set`, marks the players of which a building's
    // countdown rose since the cycle before.
    void RememberAlarms(bool* set)
    {
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            std::vector<std::int32_t>& was = m_Alarm[p];
            const std::uint16_t n = g_pHouse[p] != nullptr ? NumHouse[p] : 0;
            was.resize(std::max<std::size_t>(was.size(), n), 0);
            for (std::uint16_t i = 0; i < n; ++i) {
                const std::int32_t now = g_pHouse[p][i].AlarmCountdown;
                if (set != nullptr && now > was[i])
                    set[p] = true;
                was[i] = now;
            }
        }
    }

    std::uint32_t m_LastId[8] = {};
    int m_Attacks[8] = {};
    int m_Alarms[8] = {};
    std::uint32_t m_Defeated[8] = {};
    std::vector<std::int32_t> m_Alarm[8];
};

// With --sites P: player P's economy as its planner builds it. Each building the player gets is a
// line (its type, cell, the base point, the workers walking to it or labouring on it and the nearest idle worker
// with how many cells it can walk to); every 2,000 cycles a line with the spendable resources,
// the template level, the base point and the placement counters, the farm sites of the search
// square (a farm's level field is the scarcest site), each unfinished site with the work left and
// its walkers, the men inside each finished maker and lumber mill, and the workers by work code
// with, for each idle one, its cell and the cells it can reach; and a line ("left") whenever a
// worker of the player that was walking to a site or labouring on it stops doing so, with what it
// does now or that it died, and the units of any player it fights or that aim at it. A trace for
// finding why an economy stalls.
class TSiteTrace {
public:
    explicit TSiteTrace(int player) : m_Player(player) {}

    void Start()
    {
        const auto p = static_cast<std::uint8_t>(m_Player);
        m_Seen = p < g_wNumPlayer && g_pHouse[p] != nullptr ? NumHouse[p] : 0;
    }

    void Step(std::uint32_t cycle)
    {
        const auto p = static_cast<std::uint8_t>(m_Player);
        if (p >= g_wNumPlayer || g_Strateg[p] == nullptr)
            return;
        const TStrategAI* ai = g_Strateg[p]->Planner.get();
        for (; g_pHouse[p] != nullptr && m_Seen < NumHouse[p]; ++m_Seen) {
            const THouse& h = g_pHouse[p][m_Seen];
            std::printf("site %u: player %d index %u type %u at (%d,%d) base (%d,%d)", cycle, m_Player, m_Seen,
                        h.HouseType, h.X, h.Y, ai != nullptr ? ai->TargetX : -1, ai != nullptr ? ai->TargetY : -1);
            PrintWalkers(p, m_Seen);
            std::printf("\n");
        }
        WatchBuilders(cycle, p);
        if (cycle % 2000 != 0)
            return;
        const TStrateg& s = *g_Strateg[p];
        std::printf("economy %u: player %d gold %.0f wood %.0f iron %.0f oil %.0f food %.0f pop %d/%d", cycle, m_Player,
                    s.Res[RESOURCE_GOLD].spendable, s.Res[RESOURCE_WOOD].spendable, s.Res[RESOURCE_IRON].spendable,
                    s.Res[RESOURCE_OIL].spendable, s.Res[RESOURCE_FOOD].spendable, GetPopulation(p), GetPopulationCap(p));
        if (ai != nullptr)
            std::printf(" level %u/%u base (%d,%d) failed %u far %u", ai->Template.CurrentLevel, ai->Template.LevelCount,
                        ai->TargetX, ai->TargetY, ai->FailedSites, ai->FarWorkers);
        std::printf("\n");
        if (ai != nullptr && ai->TargetX != STRATEG_AI_UNSET)
            PrintFarmSites(p, *ai);
        for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i) {
            const THouse& h = g_pHouse[p][i];
            if (h.TypeRecord == nullptr || h.Destroyed != 0 || h.IsFinished())
                continue;
            std::printf("  unfinished %u type %u at (%d,%d) work-left %u", i, h.HouseType, h.X, h.Y, h.BuildWork);
            PrintWalkers(p, i);
            std::printf("\n");
        }
        // The finished gold, iron, oil makers and lumber mills with the men inside each.
        std::printf("  makers");
        for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i) {
            const THouse& h = g_pHouse[p][i];
            if (h.TypeRecord != nullptr && h.Destroyed == 0 && h.IsFinished() && h.HouseType >= 10 && h.HouseType <= 13)
                std::printf(" %u:%u/%u", h.HouseType, h.InsideCount, h.Capacity);
        }
        std::printf("\n");
        int byWork[256] = {};
        std::printf("  workers");
        for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
            if (u->Dead == 0 && u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER)
                ++byWork[u->Work];
        for (int w = 0; w < 256; ++w)
            if (byWork[w] != 0)
                std::printf(" work%d:%d", w, byWork[w]);
        std::printf("\n");
        for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
            if (u->Dead == 0 && u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER && u->Work == UNIT_NO_WORK)
                std::printf("  idle worker %d at (%u,%u) reach %d\n", u->m_UniqueId, u->MapX, u->MapY, Reach(u));
    }

private:
    struct TBuilder {
        std::uint8_t work, numWork;
        std::uint16_t object;
        std::uint16_t x, y;
    };

    // Every worker that was on its way to a site or labouring on it and is no longer: what it does
    // now (its work, animation, object, target and group), or that it died or left the list.
    void WatchBuilders(std::uint32_t cycle, std::uint8_t p)
    {
        std::unordered_map<std::int32_t, TBuilder> now;
        for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext) {
            if (u->Basic == nullptr || u->Basic->m_Kind != UNIT_KIND_WORKER)
                continue;
            const auto was = m_Builders.find(u->m_UniqueId);
            const bool left = was != m_Builders.end() && was->second.work == WORK_GO_TO_OBJECT &&
                              (u->Dead != 0 || u->Work != WORK_GO_TO_OBJECT);
            if (left)
                std::printf("left %u: worker %d from object %u at (%u,%u) %s work %u numwork %u object %u attack %s "
                            "house-attack %s group %s saved %u/%d/%u hp %.0f\n",
                            cycle, u->m_UniqueId, was->second.object, was->second.x, was->second.y,
                            u->Dead != 0 ? "dead" : "alive", u->Work, u->NumWork, u->WorkObject,
                            u->AttackUnit != nullptr ? "yes" : "no", u->HouseAttack != nullptr ? "yes" : "no",
                            u->m_pGroup != nullptr ? "yes" : "no", u->HasSavedOrder, u->SavedWork, u->SavedWorkObject,
                            u->HitPoints);
            if (left)
                for (std::uint8_t q = 0; q < g_wNumPlayer && q < 8; ++q)
                    for (const TUnit* e = FirstUnitOf(q); e != nullptr; e = e->m_pNext)
                        if (e->Dead == 0 && (e->AttackUnit == u || u->AttackUnit == e))
                            std::printf("  fight: player %u type %u work %u group %s at (%u,%u)\n", q, e->Type, e->Work,
                                        e->m_pGroup != nullptr ? "yes" : "no", e->MapX, e->MapY);
            if (u->Dead == 0)
                now[u->m_UniqueId] = {u->Work, u->NumWork, u->WorkObject, u->MapX, u->MapY};
        }
        for (const auto& [id, b] : m_Builders)
            if (b.work == WORK_GO_TO_OBJECT && now.find(id) == now.end()) {
                bool listed = false;
                for (const TUnit* u = FirstUnitOf(p); u != nullptr && !listed; u = u->m_pNext)
                    listed = u->m_UniqueId == id;
                if (!listed)
                    std::printf("left %u: worker %d from object %u at (%u,%u) gone\n", cycle, id, b.object, b.x, b.y);
            }
        m_Builders = std::move(now);
    }

    std::unordered_map<std::int32_t, TBuilder> m_Builders;

    // How the farm site search fares around the base: the cells of the search square the build-site
    // rule takes for a farm, and for the rest how many it refuses with each reason.
    static void PrintFarmSites(std::uint8_t p, const TStrategAI& ai)
    {
        const TSiteSquare s = SiteSearchSquare(ai.TargetX, ai.TargetY, static_cast<std::int32_t>(ai.SiteHalfSize));
        std::map<std::string, int> refused;
        int taken = 0;
        int nearest = -1;
        for (std::int32_t x = s.x0; x <= s.x1; ++x)
            for (std::int32_t y = s.y0; y <= s.y1; ++y) {
                if (CanBuildHouse(p, x, y, HOUSE_BARN, g_Strateg[p]->Nation)) {
                    const int d = std::abs(x - ai.TargetX) + std::abs(y - ai.TargetY);
                    nearest = taken++ == 0 ? d : std::min(nearest, d);
                    continue;
                }
                std::string reason;
                for (const char16_t* c = CantBuildReason(); *c != 0; ++c)
                    reason += *c < 128 ? static_cast<char>(*c) : '?';
                ++refused[reason.empty() ? "(no text)" : reason];
            }
        std::printf("  farm sites %d (nearest %d) in (%d,%d)-(%d,%d)", taken, nearest, s.x0, s.y0, s.x1, s.y1);
        for (const auto& [reason, n] : refused)
            std::printf(" [%s: %d]", reason.c_str(), n);
        std::printf("\n");
    }

    // The workers walking to the building or labouring on it, and the nearest idle worker to it.
    static void PrintWalkers(std::uint8_t p, std::uint16_t index)
    {
        const THouse& h = g_pHouse[p][index];
        const std::uint16_t code = PlayerHouseCode(p, index);
        std::printf(" walkers");
        for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
            // On its way a worker names the site by its map code, labouring by its index.
            if (u->Dead == 0 && u->Work == WORK_GO_TO_OBJECT && (u->WorkObject == code || u->WorkObject == index) && u->Basic != nullptr &&
                u->Basic->m_Kind == UNIT_KIND_WORKER)
                std::printf(" %d(w%u at %u,%u)", u->m_UniqueId, u->Work, u->MapX, u->MapY);
        const TUnit* idle = nullptr;
        int best = 0;
        for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
            if (u->Dead == 0 && u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER && u->Work == UNIT_NO_WORK) {
                const int d = std::abs(u->MapY - h.Y) + 2 * std::abs(u->MapX - h.X);
                if (idle == nullptr || d < best) {
                    idle = u;
                    best = d;
                }
            }
        if (idle != nullptr)
            std::printf(" nearest-idle %d at (%u,%u) reach %d", idle->m_UniqueId, idle->MapX, idle->MapY, Reach(idle));
    }

    static int Reach(const TUnit* u)
    {
        std::vector<std::uint8_t> reached;
        MarkReachableCells(PassMapForUnit(u), u->MapX, u->MapY, reached);
        return static_cast<int>(std::count(reached.begin(), reached.end(), 1));
    }

    int m_Player;
    std::uint16_t m_Seen = 0;
};

// With --groups: every group a player forms (its size, order and distance to the order point, the
// queued orders), and every 2,000 cycles a line a player: its groups, their members, how many
// members hold a target, the groups by order kind and the mean distance of their slot 0 from the
// order point; soldiers outside any group and idle. A trace for finding why an army stalls.
class TGroupTrace {
public:
    void Start()
    {
        for (std::uint8_t p = 0; p < 8; ++p)
            for (const TGroup* g : p < g_wNumPlayer ? PlayerGroups(p) : std::vector<TGroup*>{})
                m_LastId[p] = std::max(m_LastId[p], g->Id + 1);
    }

    void Step(std::uint32_t cycle)
    {
        CountLosses();
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            for (const TGroup* g : PlayerGroups(p)) {
                if (g->Id < m_LastId[p])
                    continue;
                m_LastId[p] = g->Id + 1;
                const TUnit* first = nullptr;
                int vehicles = 0;
                for (const TUnit* u : g->Slots)
                    if (u != nullptr) {
                        first = first != nullptr ? first : u;
                        vehicles += u->Basic != nullptr && u->Basic->ClosePath != 0 ? 1 : 0;
                    }
                const double d = first != nullptr ? std::hypot(first->X - g->OrderX, first->Y - g->OrderY) : -1.0;
                std::printf("group %u: player %d id %u live %u vehicles %d busy %u order %u (%d,%d) a %u b %u dist %.0f queued %zu",
                            cycle, p, g->Id, g->LiveCount, vehicles, g->BusyFlag(), g->OrderKind, g->OrderX, g->OrderY,
                            g->OrderA, g->OrderB, d, g->Orders().size());
                for (const TGroupOrderNode& n : g->Orders())
                    std::printf(" [%u (%d,%d) %u %u]", n.kind, n.x, n.y, n.a, n.b);
                std::printf("\n");
            }
            if (cycle % 2000 != 0)
                continue;
            int members = 0, targets = 0, byKind[8] = {}, pathless = 0;
            double dist = 0.0;
            for (const TGroup* g : PlayerGroups(p)) {
                ++byKind[g->OrderKind & 7];
                pathless += g->PathX.empty() ? 1 : 0;
                if (!g->SlotX.empty())
                    dist += std::hypot(static_cast<double>(g->SlotX[0] - g->OrderX), static_cast<double>(g->SlotY[0] - g->OrderY));
                for (const TUnit* u : g->Slots)
                    if (u != nullptr) {
                        ++members;
                        targets += u->AttackUnit != nullptr || u->HouseAttack != nullptr ? 1 : 0;
                    }
            }
            int loose = 0, idle = 0, inside = 0, workers = 0, workersInside = 0;
            for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext) {
                if (u->Dead != 0)
                    continue;
                if (u->Type == 0) {
                    ++workers;
                    workersInside += u->Work == STAY_IN_HOUSE ? 1 : 0;
                    continue;
                }
                inside += u->Work == STAY_IN_HOUSE ? 1 : 0;
                if (u->m_pGroup == nullptr) {
                    ++loose;
                    idle += u->Work == UNIT_NO_WORK && u->AttackUnit == nullptr && u->HouseAttack == nullptr ? 1 : 0;
                }
            }
            const std::size_t n = PlayerGroups(p).size();
            std::printf("groups %u: player %d groups %zu members %d with-target %d kinds 0:%d 1:%d 2:%d 3:%d pathless %d"
                        " mean-dist %.0f loose %d idle %d inside %d workers %d workers-inside %d\n",
                        cycle, p, n, members, targets, byKind[0], byKind[1], byKind[2], byKind[3], pathless,
                        n != 0 ? dist / static_cast<double>(n) : 0.0, loose, idle, inside, workers, workersInside);
            // The guns (kinds 4 and 10): what each is doing and how far the nearest enemy building is.
            for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext) {
                if (u->Dead != 0 || u->Basic == nullptr || (u->Basic->m_Kind != 4 && u->Basic->m_Kind != 10))
                    continue;
                double nearest = 1e9;
                for (std::uint8_t q = 0; q < g_wNumPlayer && q < 8; ++q)
                    for (std::uint16_t i = 0; q != p && g_pHouse[q] != nullptr && i < NumHouse[q]; ++i) {
                        const THouse& h = g_pHouse[q][i];
                        if (h.TypeRecord == nullptr || h.Destroyed != 0)
                            continue;
                        const plat::Point c = CellPixel(h.X, h.Y);
                        nearest = std::min(nearest, std::hypot(static_cast<double>(u->X - static_cast<float>(c.x)), static_cast<double>(u->Y - static_cast<float>(c.y))));
                    }
                std::printf("gun %u: player %d type %u work %u numwork %u group %s unit-target %s house-target %s search %u delay %u"
                            " hold %u ammo %.1f enemy-building %.0f\n",
                            cycle, p, u->Type, u->Work, u->NumWork, u->m_pGroup != nullptr ? "yes" : "no",
                            u->AttackUnit != nullptr ? "yes" : "no", u->HouseAttack != nullptr ? "yes" : "no", u->m_bMaySearch,
                            u->m_SearchDelay, u->m_bHold, u->Ammo, nearest);
            }
            int towers = 0, manned = 0, aiming = 0;
            for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i) {
                const THouse& h = g_pHouse[p][i];
                if (h.TypeRecord == nullptr || h.Destroyed != 0 || (h.HouseType != 1 && h.HouseType != 7 && h.HouseType != 21))
                    continue;
                ++towers;
                manned += h.InsideCount > 0 ? 1 : 0;
                aiming += h.TargetUnit != nullptr ? 1 : 0;
            }
            std::printf("towers %u: player %d towers %d manned %d aiming %d\n", cycle, p, towers, manned, aiming);
            std::printf("losses %u: player %d workers %d soldiers %d guns-and-vehicles %d buildings %d units-to-towers %d\n",
                        cycle, p, m_Lost[p][0], m_Lost[p][1], m_Lost[p][2], m_Lost[p][3], m_ByTowers[p]);
        }
    }

private:
    // The units that died and the buildings that fell since the start, by kind: a unit or building
    // standing in the cycle before and gone or dead now.
    void CountLosses()
    {
        std::unordered_map<const void*, int> now;
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            for (const TUnit* u = FirstUnitOf(p); u != nullptr; u = u->m_pNext)
                if (u->Dead == 0)
                    now[u] = p * 4 + (u->Type == 0 ? 0 : u->Basic != nullptr && u->Basic->ClosePath != 0 ? 2 : 1);
            for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i)
                if (g_pHouse[p][i].TypeRecord != nullptr && g_pHouse[p][i].Destroyed == 0)
                    now[&g_pHouse[p][i]] = p * 4 + 3;
        }
        for (const auto& [what, code] : m_Was)
            if (now.find(what) == now.end()) {
                ++m_Lost[code / 4][code % 4];
                if (code % 4 != 3 && m_TowerTargets.count(what) != 0)
                    ++m_ByTowers[code / 4];
            }
        m_Was.swap(now);
        m_TowerTargets.clear();
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p)
            for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i)
                if (g_pHouse[p][i].TypeRecord != nullptr && g_pHouse[p][i].Destroyed == 0 && g_pHouse[p][i].TargetUnit != nullptr)
                    m_TowerTargets.insert(g_pHouse[p][i].TargetUnit);
    }

    std::uint32_t m_LastId[8] = {};
    std::unordered_map<const void*, int> m_Was;
    std::unordered_set<const void*> m_TowerTargets;
    int m_Lost[8][4] = {};
    int m_ByTowers[8] = {};
};

} // namespace

// The mission's outcome: the result and when it came, and each player's goals.
void PrintGoals(std::uint32_t decidedAt)
{
    if (g_GameResult == GAME_RESULT_UNDECIDED)
        std::printf("result undecided\n");
    else
        std::printf("result %u at frame %u\n", g_GameResult, decidedAt);
    for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        TStrateg* s = g_Strateg[p];
        if (s == nullptr)
            continue;
        std::size_t done = 0;
        for (std::size_t i = 0; i < PlayerGoalCount(*s); ++i)
            done += PlayerGoal(*s, i)[GOAL_DONE] != 0 ? 1 : 0;
        std::printf("player %u stage %u goals %zu done %zu\n", p, s->MissionStage, PlayerGoalCount(*s), done);
    }
}


int main(int argc, char** argv)
{
    // The runner stands on the game's modules as the program does.
    WireServices();
    if (argc < 4)
        return Usage();
    unsigned long long cycles = 0;
    unsigned long long seed = 1;
    std::vector<int> computers;
    bool counts = false;
    TBuildOrder build;
    bool events = false;
    bool goals = false;
    bool army = false;
    bool groups = false;
    bool sites = false;
    unsigned long long sitesPlayer = 0;
    // Each --save-at: the cycle after which the game is saved, and the file.
    std::vector<std::pair<unsigned long long, const char*>> saves;
    const char* loadPath = nullptr;
    unsigned long long local = 0;
    // The difficulty of the listed computer slots, as a game setup gives it (the mission's own
    // otherwise).
    unsigned long long level = 0;
    bool levelGiven = false;
    // Every that many cycles the kept checksum is compared with a full recomputation: a writer
    // that changes a map layer without marking its row shows as a difference.
    unsigned long long checkEvery = 0;
    unsigned long long every = 1;
    if (!ParseNumber(argv[3], 100000000ull, cycles))
        return Usage();
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 0xFFFFFFFFull, seed))
                return Usage();
        } else if (std::strcmp(argv[i], "--computer") == 0 && i + 1 < argc) {
            if (!ParseSlots(argv[++i], computers))
                return Usage();
        } else if (std::strcmp(argv[i], "--build") == 0 && i + 1 < argc) {
            if (!ParseBuild(argv[++i], build))
                return Usage();
        } else if (std::strcmp(argv[i], "--counts") == 0) {
            counts = true;
        } else if (std::strcmp(argv[i], "--events") == 0) {
            events = true;
        } else if (std::strcmp(argv[i], "--goals") == 0) {
            goals = true;
        } else if (std::strcmp(argv[i], "--army") == 0) {
            army = true;
        } else if (std::strcmp(argv[i], "--groups") == 0) {
            groups = true;
        } else if (std::strcmp(argv[i], "--sites") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 7ull, sitesPlayer))
                return Usage();
            sites = true;
        } else if (std::strcmp(argv[i], "--save-at") == 0 && i + 2 < argc) {
            unsigned long long saveCycle = 0;
            if (!ParseNumber(argv[++i], 100000000ull, saveCycle))
                return Usage();
            saves.emplace_back(saveCycle, argv[++i]);
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 100000000ull, every) || every == 0)
                return Usage();
        } else if (std::strcmp(argv[i], "--check-checksum") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 100000000ull, checkEvery) || checkEvery == 0)
                return Usage();
        } else if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc) {
            loadPath = argv[++i];
        } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 3ull, level))
                return Usage();
            levelGiven = true;
        } else if (std::strcmp(argv[i], "--local") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 7ull, local))
                return Usage();
        } else {
            return Usage();
        }
    }

    plat::SetGameRoot(argv[1]);
    // The runner does not draw: its cycles draw nothing, and the one frame a load would draw moves the
    // buildings' animations on a picture, so a loaded game saved again would not be the saved one.
    GameLoadServices().RenderFrame = [] {};
    if (!DirectDrawInit(nullptr, 0) || !Direct3DInit()) {
        std::fprintf(stderr, "korvela-simrun: no display device\n");
        return 1;
    }
    SetViewSizeByScreen();
    g_RandSeed = static_cast<std::uint32_t>(seed);
    int status = 0;
    char line[40];
    // The game starts as the program's test start starts it (a map as the random-map screen does).
    const bool loaded = loadPath != nullptr ? LoadGame(loadPath, true, nullptr) : LoadTestGame(argv[2]);
    if (!loaded) {
        std::fprintf(stderr, "korvela-simrun: the game did not load, see ReportError.log\n");
        status = 1;
    } else {
        for (int slot : computers)
            if (slot < g_wNumPlayer && g_Strateg[slot] != nullptr) {
                g_Strateg[slot]->Kind = PLAYER_KIND_COMPUTER;
                if (levelGiven && g_Strateg[slot]->GroupManager)
                    g_Strateg[slot]->GroupManager->HardLevel = static_cast<std::uint8_t>(level);
            }
        // The machine's own player: every machine of a network game has another one in the same
        // game, set up alike (which slots are people is the game's, not the machine's), and each
        // must play that game.
        if (local < g_wNumPlayer && g_Strateg[local] != nullptr) {
            std::lock_guard lock(g_InputLock);
            MyPlayer = static_cast<std::uint8_t>(local);
            MyStrateg = g_Strateg[local];
        }
        TPlayerCounts start[8];
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p)
            start[p] = CountPlayer(p);
        if (build.player >= 0 && !OrderBuilding(build))
            std::fprintf(stderr, "korvela-simrun: no worker or no site for the ordered building\n");
        TEventWatch watch;
        // Given with --counts or --army, the events run to the end beside them.
        const bool eventsBeside = events && (counts || army);
        if (eventsBeside)
            watch.CountFights();
        if (events)
            watch.Start();
        TArmyWatch armyWatch;
        if (army)
            armyWatch.Start();
        TGroupTrace groupTrace;
        if (groups)
            groupTrace.Start();
        TSiteTrace siteTrace(static_cast<int>(sitesPlayer));
        if (sites)
            siteTrace.Start();
        if (loadPath != nullptr && !counts && !events) {
            FormatChecksumLine(line, g_FrameCounter, SimulationChecksum());
            std::printf("loaded %s", line);
        }
        // A save before the first cycle is a save of the game as loaded.
        auto save = [&](const char* savePath) {
            if (!SaveGameData(savePath)) {
                std::fprintf(stderr, "korvela-simrun: the save failed, see ReportError.log\n");
                status = 1;
                return;
            }
            FormatChecksumLine(line, g_FrameCounter, SimulationChecksum());
            std::printf("saved %s", line);
        };
        for (const auto& [at, path] : saves)
            if (at == 0)
                save(path);
        std::uint32_t decidedAt = 0;
        TMostGains most;
        std::uint32_t ran = 0;
        for (unsigned long long c = 0; c < cycles; ++c) {
            NetworkFrame();
            WriteTestProgress(++ran);
            // The runner draws nothing and has no interface: the world's news has no reader.
            TakeWorldEvents();
            if (counts)
                most.Step(g_FrameCounter, start);
            if (eventsBeside)
                watch.Step(g_FrameCounter);
            if (groups)
                groupTrace.Step(g_FrameCounter);
            if (sites)
                siteTrace.Step(g_FrameCounter);
            if (army) {
                armyWatch.Step(g_FrameCounter);
            } else if (goals) {
                if (decidedAt == 0 && g_GameResult != GAME_RESULT_UNDECIDED)
                    decidedAt = g_FrameCounter;
            } else if (events && !eventsBeside) {
                watch.Step(g_FrameCounter);
                if (watch.Done())
                    break;
            } else if (!counts && g_FrameCounter % every == 0) {
                FormatChecksumLine(line, g_FrameCounter, CycleChecksum());
                std::fputs(line, stdout);
            }
            if (checkEvery != 0 && g_FrameCounter % checkEvery == 0 && CycleChecksum() != SimulationChecksum()) {
                std::fprintf(stderr, "korvela-simrun: the kept checksum differs from the full one at cycle %u\n",
                             g_FrameCounter);
                status = 1;
                break;
            }
            for (const auto& [at, path] : saves)
                if (c + 1 == at)
                    save(path);
        }
        WriteTestProgress(ran, true);
        if (counts) {
            PrintCounts(start);
            most.Print(start);
        }
        if (counts && build.player >= 0)
            PrintBuildOrder(build);
        if (events)
            watch.Finish();
        if (goals)
            PrintGoals(decidedAt);
        if (army)
            armyWatch.Finish();
    }
    FreeGame();
    Direct3DFree();
    DirectDrawFree();
    return status;
}
