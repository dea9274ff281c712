// Building placement of the computer players: the site search, the worker threshold, the base
// point moves, the enemy score and the shore points.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/settings.h"
#include "support/test_world.h"
#include "world/combat/house_events.h"
#include "world/combat/transport_ai.h"
#include "world/combat/unit_events.h"
#include "world/combat/work_states.h"
#include "world/map/layer_marks.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/water.h"
#include "world/movement/movement_services.h"
#include "world/movement/passability.h"
#include "world/players/group_manager.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace placement_test {

namespace {

using testworld::TestWorld;

// A player 0 with a planner based at a cell, plenty of every resource and its advisor on.
TStrategAI& Plan(TestWorld& w, std::int32_t x, std::int32_t y)
{
    TStrateg* s = w.Player(0);
    s->Planner = std::make_unique<TComputerStrategAI>();
    s->Planner->TargetX = s->Planner->HomeX = x;
    s->Planner->TargetY = s->Planner->HomeY = y;
    for (auto& r : s->Res)
        r = {1e9, 1e9};
    g_AdvisorOptions[0][0] = 1;
    return *s->Planner;
}

// Puts back the frame counter and the special points, and lets the power plant of nation 0 be
// built without a required building while it lives.
struct FrameGuard {
    std::uint32_t saved = g_FrameCounter;
    std::uint8_t points = g_SpecialPointCount;
    THouseType plant = HouseType(0, HOUSE_POWER_PLANT);
    FrameGuard()
    {
        std::fill(std::begin(HouseType(0, HOUSE_POWER_PLANT).m_RequiredHouses),
                  std::end(HouseType(0, HOUSE_POWER_PLANT).m_RequiredHouses), HOUSE_LIST_END);
    }
    ~FrameGuard()
    {
        g_FrameCounter = saved;
        g_SpecialPointCount = points;
        HouseType(0, HOUSE_POWER_PLANT) = plant;
    }
};

// Puts every building type back as it was when it dies, for the tests that change footprints.
struct HouseTypesGuard {
    std::vector<THouseType> saved{std::begin(g_HouseTypes), std::end(g_HouseTypes)};
    ~HouseTypesGuard() { std::copy(saved.begin(), saved.end(), std::begin(g_HouseTypes)); }
};

// Player 0's nation's footprint of a type: rows of cells each.
void SetFootprint(std::uint16_t type, std::uint8_t rows, std::uint8_t cells)
{
    HouseType(0, type).m_FootprintRows = rows;
    HouseType(0, type).m_FootprintCells = cells;
}

// Sets the map's land flag while it lives.
struct WaterMapGuard {
    std::uint32_t saved = g_bLandMap;
    explicit WaterMapGuard(std::uint32_t landMap) { g_bLandMap = landMap; }
    ~WaterMapGuard() { g_bLandMap = saved; }
};

TEST(Placement, SearchSquareSlidesInsideAtTheCornersAndKeepsItsSize)
{
    TestWorld w(100, 200);
    const struct {
        std::int32_t x, y;
        TSiteSquare want;
    } cases[] = {
        {50, 100, {20, 40, 80, 160}},
        {5, 12, {4, 10, 64, 130}},    // top left: slid right and down
        {99, 199, {36, 70, 96, 190}}, // bottom right: slid left and up
    };
    for (const auto& c : cases) {
        const TSiteSquare s = SiteSearchSquare(c.x, c.y, 30);
        EXPECT_EQ(s.x0, c.want.x0);
        EXPECT_EQ(s.y0, c.want.y0);
        EXPECT_EQ(s.x1, c.want.x1);
        EXPECT_EQ(s.y1, c.want.y1);
    }
    // A map smaller than the square: the square is the whole building area.
    TestWorld small(40, 60);
    const TSiteSquare s = SiteSearchSquare(20, 30, 30);
    EXPECT_EQ(s.x0, 4);
    EXPECT_EQ(s.x1, 36);
    EXPECT_EQ(s.y0, 10);
    EXPECT_EQ(s.y1, 50);
}

TEST(Placement, ANearWorkerBuildsAtOnceAFarOneIsSentTowardsTheSite)
{
    FrameGuard guard;
    for (const std::int32_t dx : {11, 12}) {
        SCOPED_TRACE(dx);
        TestWorld w(80, 160);
        w.BuildPassMaps();
        Plan(w, 40, 80);
        plat::Point site{};
        ASSERT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
        ASSERT_TRUE(CanBuildHouse(0, site.x, site.y, HOUSE_POWER_PLANT, 0));
        TUnit* worker = w.AddUnit(0, testworld::kWorker, site.x - dx, site.y);
        ASSERT_NE(worker, nullptr);
        worker->Work = UNIT_NO_WORK;
        ASSERT_EQ(FindNearestWorker(site.x, site.y, 0), worker);
        const std::uint16_t before = NumHouse[0];
        const bool built = BuildHouse(0, HOUSE_POWER_PLANT);
        EXPECT_EQ(built, dx == 11);
        EXPECT_EQ(NumHouse[0], before + (dx == 11 ? 1 : 0));
        EXPECT_EQ(w.Player(0)->Planner->FarWorkers, dx == 11 ? 0u : 1u);
        if (built) {
            const THouse* h = HouseAt(g_pHouse[0], NumHouse[0] - 1);
            EXPECT_EQ(h->X, site.x);
            EXPECT_EQ(h->Y, site.y);
        }
    }
}

// The nearest idle worker may stand where no way leads out (water all round it): the nearest
// that can get to the site is chosen instead, idle before busy. When none can, the nearest is
// chosen all the same (the site then waits, as for a worker sent from far away).
TEST(Placement, TheNearestWorkerAWayLeadsFromIsChosen)
{
    FrameGuard guard;
    const struct {
        const char* label;
        bool idleFree, busyFree;
        int want; // 0 the shut-in worker, 1 the free idle one, 2 the free busy one
    } cases[] = {{"a free idle worker farther off", true, false, 1},
                 {"only a free worker fetching food", false, true, 2},
                 {"no worker can get there", false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        Plan(w, 40, 80);
        const plat::Point shutIn{37, 80};
        for (std::uint8_t k = 1; k < 9; ++k) {
            const plat::Point n = GetNeighbourPoint(shutIn, k);
            w.SetWater(n.x, n.y);
        }
        w.BuildPassMaps();
        TUnit* near = w.AddUnit(0, testworld::kWorker, shutIn.x, shutIn.y);
        TUnit* idle = c.idleFree ? w.AddUnit(0, testworld::kWorker, 46, 80) : nullptr;
        TUnit* busy = c.busyFree ? w.AddUnit(0, testworld::kWorker, 44, 84) : nullptr;
        ASSERT_NE(near, nullptr);
        near->Work = UNIT_NO_WORK;
        if (idle)
            idle->Work = UNIT_NO_WORK;
        if (busy)
            busy->Work = WORK_WORKER_BUSY;
        const TUnit* want = c.want == 0 ? near : c.want == 1 ? idle : busy;
        EXPECT_EQ(FindNearestWorker(40, 80, 0), want);
    }
}

// Dozens of the player's workers round a site, idle, busy and at other work, at distances many of
// them share, some shut in by water, listed in no order of their distance: the search chooses
// what ranking them all does (by distance, the earlier listed on a tie, idle before busy, the
// first a way leads from, else the nearest), again and again as the chosen one is taken away.
TEST(Placement, TheWorkerChosenIsTheFirstOfAllRankedThatAWayLeadsFrom)
{
    FrameGuard guard;
    const plat::Point site{40, 80};
    TestWorld w(80, 160);
    Plan(w, site.x, site.y);
    struct TPlaced {
        plat::Point cell;
        std::uint8_t work;
        bool shutIn;
        TUnit* unit = nullptr;
    };
    std::vector<TPlaced> placed;
    // Three columns and four rows apart, so that the rings of water never touch another worker's
    // cell; mirrored round the site, so that most distances are shared by two to four workers.
    const std::uint8_t works[] = {UNIT_NO_WORK, WORK_WORKER_BUSY, UNIT_NO_WORK, 2, UNIT_NO_WORK, 10, 7};
    int n = 0;
    for (const std::int32_t dy : {8, -12, 0, 16, -4, 24, -20})
        for (const std::int32_t dx : {6, -9, -6, 12, 3, -3, 9}) {
            const plat::Point cell{site.x + dx, site.y + dy};
            placed.push_back({cell, works[n % 7], n % 5 == 1 || n % 11 == 3});
            ++n;
        }
    for (const TPlaced& p : placed)
        if (p.shutIn)
            for (std::uint8_t k = 1; k < 9; ++k) {
                const plat::Point c = GetNeighbourPoint(p.cell, k);
                w.SetWater(c.x, c.y);
            }
    w.BuildPassMaps();
    for (TPlaced& p : placed) {
        p.unit = w.AddUnit(0, testworld::kWorker, p.cell.x, p.cell.y);
        ASSERT_NE(p.unit, nullptr);
        p.unit->Work = p.work;
    }
    const auto shutIn = [&](const TUnit* u) {
        for (const TPlaced& p : placed)
            if (p.unit == u)
                return p.shutIn;
        return false;
    };
    // The long way: every worker ranked in the unit list's order, by the cell of its point.
    const auto ranked = [&]() -> TUnit* {
        std::vector<std::pair<std::int32_t, TUnit*>> idle, busy;
        for (TUnit* u = w.Player(0)->FirstUnit; u; u = u->m_pNext) {
            if (u->Dead || (u->Work != UNIT_NO_WORK && u->Work != WORK_WORKER_BUSY && u->Work != 10 && u->Work != 7))
                continue;
            const plat::Point c = PixelToFlatCell(u->X, u->Y);
            (u->Work == UNIT_NO_WORK ? idle : busy).push_back({std::abs(c.y - site.y) + 2 * std::abs(c.x - site.x), u});
        }
        const auto nearer = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(idle.begin(), idle.end(), nearer);
        std::stable_sort(busy.begin(), busy.end(), nearer);
        for (const auto* list : {&idle, &busy})
            for (const auto& [d, u] : *list)
                if (!shutIn(u))
                    return u;
        return !idle.empty() ? idle.front().second : !busy.empty() ? busy.front().second : nullptr;
    };
    int rounds = 0;
    for (;;) {
        TUnit* want = ranked();
        SCOPED_TRACE(rounds);
        ASSERT_EQ(FindNearestWorker(site.x, site.y, 0), want);
        if (want == nullptr)
            break;
        want->Dead = 1;
        ++rounds;
    }
    EXPECT_GT(rounds, 30);
}

// What the walks to a site found is kept for the next search on it, and a pass map written in
// between (by the pass rules of a square or a cleared cell) is walked afresh: a worker whose way
// was cut is passed over, one whose way was opened is chosen again.
TEST(Placement, AWayCutOrOpenedBetweenTwoSearchesOnASiteIsSeen)
{
    FrameGuard guard;
    enum TChange : std::uint8_t { kWallUp, kWallDown, kCellCleared };
    const struct {
        const char* label;
        bool walled; // the water ring round the near worker at the first search
        TChange change;
        bool nearFirst, nearThen; // whether the near worker is chosen before the change and after
    } cases[] = {{"a ring of water raised round the near worker", false, kWallUp, true, false},
                 {"the ring drained", true, kWallDown, false, true},
                 {"one cell of the ring cleared", true, kCellCleared, false, true}};
    const plat::Point site{40, 80};
    const plat::Point shutIn{37, 80};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        Plan(w, site.x, site.y);
        const auto ring = [&](bool water) {
            for (std::uint8_t k = 1; k < 9; ++k) {
                const plat::Point n = GetNeighbourPoint(shutIn, k);
                w.SetWater(n.x, n.y, water);
            }
        };
        ring(c.walled);
        w.BuildPassMaps();
        TUnit* near = w.AddUnit(0, testworld::kWorker, shutIn.x, shutIn.y);
        TUnit* far = w.AddUnit(0, testworld::kWorker, 46, 80);
        ASSERT_NE(near, nullptr);
        ASSERT_NE(far, nullptr);
        near->Work = far->Work = UNIT_NO_WORK;
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), c.nearFirst ? near : far);
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), c.nearFirst ? near : far) << "asked again unchanged";
        switch (c.change) {
        case kWallUp:
        case kWallDown:
            ring(c.change == kWallUp);
            RecalcPassabilityAround(shutIn.x, shutIn.y, 4);
            break;
        case kCellCleared: {
            const plat::Point n = GetNeighbourPoint(shutIn, 3);
            ClearCellPassability(n.x, n.y);
            break;
        }
        }
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), c.nearThen ? near : far);
    }
}

// Water on the cells beside a cell: a worker standing on it can go nowhere.
void RingWithWater(TestWorld& w, const plat::Point& middle)
{
    for (std::uint8_t k = 1; k < 9; ++k) {
        const plat::Point n = GetNeighbourPoint(middle, k);
        w.SetWater(n.x, n.y);
    }
}

// Two idle workers of player 0, one at `near` and one forty rows south of the site; false when
// either could not be added.
bool AddNearAndFarWorkers(TestWorld& w, const plat::Point& near, const plat::Point& site, TUnit*& nearer, TUnit*& far)
{
    nearer = w.AddUnit(0, testworld::kWorker, near.x, near.y);
    far = w.AddUnit(0, testworld::kWorker, site.x, site.y + 40);
    if (nearer == nullptr || far == nullptr)
        return false;
    nearer->Work = far->Work = UNIT_NO_WORK;
    return true;
}

// A pass-map write between two searches on a site is seen wherever it touches what the walks
// found. A worker shut in a pocket of water near the site is walked first and gets nowhere; the far
// one gets there over open ground. Then one cell is written: a cell of the pocket's ring in the
// pocket's block of the map's write blocks or in the block north of it (its cells beside the
// pocket's, though no walk marked a cell of that block), a cell far from both, or, with the site's
// cells all water and so nothing marked at all, a site cell. The workers may move or die in between
// too. Each answer is what a search without the kept walks chooses.
TEST(Placement, AWriteBetweenTwoSearchesIsSeenWhereverItTouchesTheWalks)
{
    FrameGuard guard;
    enum TWrite : std::uint8_t { kRingSouth, kRingNorth, kFarWalled, kSiteOpened };
    enum TMove : std::uint8_t { kStay, kFarDies, kNearWalksOut };
    const struct {
        const char* label;
        TWrite write;
        TMove move;
        bool nearFirst, nearThen; // whether the shut-in worker is chosen before the write and after
    } cases[] = {{"the ring opened in the pocket's block", kRingSouth, kStay, false, true},
                 {"the ring opened in the block north of the pocket's", kRingNorth, kStay, false, true},
                 {"a far cell walled", kFarWalled, kStay, false, false},
                 {"a far cell walled and the far worker dead", kFarWalled, kFarDies, false, true},
                 {"a far cell walled and the shut-in worker out of its pocket", kFarWalled, kNearWalksOut, false, true},
                 {"a cell of the walled site opened", kSiteOpened, kStay, true, false}};
    const plat::Point site{40, 80};
    // The first cell of a block's row: the ring's northern cell lies in the block above.
    const plat::Point shutIn{40, 64};
    const auto neighbour = [](const plat::Point& c, std::int32_t dy) {
        for (std::uint8_t k = 1; k < 9; ++k) {
            const plat::Point n = GetNeighbourPoint(c, k);
            if (n.x == c.x && n.y == c.y + dy)
                return n;
        }
        ADD_FAILURE() << "no neighbour " << dy << " rows off";
        return c;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        Plan(w, site.x, site.y);
        RingWithWater(w, shutIn);
        if (c.write == kSiteOpened) {
            RingWithWater(w, site);
            w.SetWater(site.x, site.y);
        }
        w.BuildPassMaps();
        TUnit* near = nullptr;
        TUnit* far = nullptr;
        ASSERT_TRUE(AddNearAndFarWorkers(w, shutIn, site, near, far));
        ASSERT_EQ(FindNearestWorker(site.x, site.y, 0), c.nearFirst ? near : far);
        switch (c.write) {
        case kRingSouth:
        case kRingNorth: {
            const plat::Point n = neighbour(shutIn, c.write == kRingSouth ? 2 : -2);
            w.SetWater(n.x, n.y, false);
            ClearCellPassability(n.x, n.y);
            break;
        }
        case kFarWalled:
            w.SetWater(70, 140);
            RecalcPassabilityAround(70, 140, 1);
            break;
        case kSiteOpened: {
            const plat::Point n = neighbour(site, 2);
            w.SetWater(n.x, n.y, false);
            ClearCellPassability(n.x, n.y);
            break;
        }
        }
        switch (c.move) {
        case kStay:
            break;
        case kFarDies:
            far->Dead = 1;
            break;
        case kNearWalksOut: {
            const plat::Point out{shutIn.x, shutIn.y + 6};
            const testworld::TPixel at = testworld::CellCentre(out.x, out.y);
            near->X = at.x;
            near->Y = at.y;
            MoveUnitToCell(out.x, out.y, near);
            break;
        }
        }
        const TUnit* kept = FindNearestWorker(site.x, site.y, 0);
        EXPECT_EQ(kept, c.nearThen ? near : far);
        ForgetSiteWalks();
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), kept) << "without the kept walks";
    }
}

// The walks kept belong to the game: its end forgets them with the map's write counts, which
// then start again from nothing. A game on a map of the same size after one whose near worker was
// shut in chooses the near worker, now free.
TEST(Placement, TheWalksKeptEndWithTheGame)
{
    FrameGuard guard;
    const plat::Point site{40, 80};
    const plat::Point near{40, 64};
    for (const bool shutIn : {true, false}) {
        SCOPED_TRACE(shutIn ? "the first game" : "the next game");
        TestWorld w(80, 160);
        Plan(w, site.x, site.y);
        if (shutIn)
            RingWithWater(w, near);
        w.BuildPassMaps();
        TUnit* nearer = nullptr;
        TUnit* far = nullptr;
        ASSERT_TRUE(AddNearAndFarWorkers(w, near, site, nearer, far));
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), shutIn ? far : nearer);
        ForgetSiteWalks();
        ForgetBlockWrites();
        EXPECT_EQ(KeptSiteWalkCells(), 0u);
    }
}

// What the walks to one site found serves a search on another only where the ground of both is
// one: a search on each site after one on a site north of a wall of water chooses what a search
// without the first one's marks chooses, with a worker on the wall (whose walk got nowhere) and
// one south of it (asked before the northern one, and got nowhere either).
TEST(Placement, TheWalksToOneSiteServeAnotherOnlyOnTheSameGround)
{
    FrameGuard guard;
    const plat::Point first{40, 50};
    const struct {
        const char* label;
        plat::Point site;
    } cases[] = {{"near the first on its ground", {40, 40}},
                 {"south of the wall", {40, 100}},
                 {"on the wall, cells on both sides of it", {40, 61}},
                 {"on the wall, the worker on it beside the site", {38, 60}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        Plan(w, first.x, first.y);
        // Three rows across the whole map: a step crosses two.
        for (std::int32_t y = 60; y < 63; ++y)
            for (std::int32_t x = 0; x < 80; ++x)
                w.SetWater(x, y);
        w.BuildPassMaps();
        // The worker on the wall is asked first, and walks the southern ground till the
        // northern one is flooded.
        TUnit* onWall = w.AddUnit(0, testworld::kWorker, 38, 62);
        TUnit* south = w.AddUnit(0, testworld::kWorker, 40, 70);
        TUnit* north = w.AddUnit(0, testworld::kWorker, 40, 26);
        ASSERT_NE(onWall, nullptr);
        ASSERT_NE(south, nullptr);
        ASSERT_NE(north, nullptr);
        onWall->Work = south->Work = north->Work = UNIT_NO_WORK;
        ASSERT_EQ(FindNearestWorker(first.x, first.y, 0), north);
        const TUnit* kept = FindNearestWorker(c.site.x, c.site.y, 0);
        ForgetSiteWalks();
        EXPECT_EQ(kept, FindNearestWorker(c.site.x, c.site.y, 0));
    }
}

// Steps from a cell to every cell of the map, whatever stands on them.
std::vector<int> StepsFrom(const plat::Point& from)
{
    std::vector<int> steps(g_MapCellCount, -1);
    std::vector<plat::Point> front{from};
    steps[CellIndex(from.x, from.y)] = 0;
    for (std::size_t i = 0; i < front.size(); ++i)
        for (std::uint8_t k = 1; k < 9; ++k) {
            const plat::Point n = GetNeighbourPoint(front[i], k);
            if (!CellPointInMap(n) || steps[CellIndex(n.x, n.y)] >= 0)
                continue;
            steps[CellIndex(n.x, n.y)] = steps[CellIndex(front[i].x, front[i].y)] + 1;
            front.push_back(n);
        }
    return steps;
}

// A site on a wall of water has open cells on both sides of it, and the ground found to reach it
// lies on both: a site north of it next, its cells all on that ground, is reached from the north
// alone. A worker in a pocket of water asked first lets the first site's flood spread on both
// sides before the southern worker gets there.
TEST(Placement, TheWalksToASiteOnAWallServeNoSiteBesideIt)
{
    FrameGuard guard;
    const plat::Point first{40, 61};
    const plat::Point then{40, 57};
    const plat::Point pocket{48, 70};
    TestWorld w(80, 160);
    Plan(w, first.x, first.y);
    for (std::int32_t y = 60; y < 63; ++y)
        for (std::int32_t x = 0; x < 80; ++x)
            w.SetWater(x, y);
    const std::vector<int> steps = StepsFrom(pocket);
    for (std::size_t cell = 0; cell < steps.size(); ++cell)
        if (steps[cell] == 4 || steps[cell] == 5)
            w.SetWater(static_cast<std::int32_t>(cell % 80), static_cast<std::int32_t>(cell / 80));
    w.BuildPassMaps();
    TUnit* pocketed = w.AddUnit(0, testworld::kWorker, pocket.x, pocket.y);
    TUnit* south = w.AddUnit(0, testworld::kWorker, 40, 90);
    TUnit* north = w.AddUnit(0, testworld::kWorker, 40, 16);
    ASSERT_NE(pocketed, nullptr);
    ASSERT_NE(south, nullptr);
    ASSERT_NE(north, nullptr);
    pocketed->Work = south->Work = north->Work = UNIT_NO_WORK;
    ASSERT_EQ(FindNearestWorker(first.x, first.y, 0), south);
    EXPECT_EQ(FindNearestWorker(then.x, then.y, 0), north);
}

// A pocket walled in by water around the site: every cell so many steps from a cell east of the
// site is water, and the site lies inside, by the west wall. The pocket holds the only ground a
// way to the site starts from (a worker on the wall steps into it), however near the site a
// worker outside the wall stands. The workers are picked by their steps from the pocket's middle,
// the nearest to the site of those cells or the farthest, and listed as the placement ranks them.
TEST(Placement, AWayToAWalledSiteStartsInsideItsWallOrOnIt)
{
    FrameGuard guard;
    enum TPick : std::uint8_t { kNearest, kFarthest };
    struct TWorker {
        int steps; // from the pocket's middle
        TPick pick;
    };
    const struct {
        const char* label;
        std::int32_t middle;          // columns east of the site
        int wall;                     // the steps of the water ring from the middle; 0 none
        bool gap;                     // the ring's easternmost cell left dry
        std::vector<TWorker> workers; // ranked nearest first
        int want;                     // the index of the chosen worker
    } cases[] = {
        {"a worker in the pocket, a nearer one outside", 6, 7, false, {{8, kNearest}, {5, kFarthest}}, 1},
        {"a worker on the wall, a nearer one outside", 6, 7, false, {{8, kNearest}, {7, kFarthest}}, 1},
        {"the wall open at its far end: the nearest comes round", 6, 7, true, {{8, kNearest}, {5, kFarthest}}, 0},
        {"nobody in the pocket: the nearest all the same", 6, 7, false, {{8, kNearest}, {10, kFarthest}}, 0},
        {"the cells beside the site under water: a worker on one of them", 0, 1, false, {{2, kNearest}, {1, kFarthest}}, 1},
        {"open ground: the nearest", 0, 0, false, {{3, kNearest}, {5, kFarthest}}, 0},
    };
    const plat::Point site{40, 80};
    const auto distance = [&](const plat::Point& c) { return std::abs(c.y - site.y) + 2 * std::abs(c.x - site.x); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        Plan(w, site.x, site.y);
        const std::vector<int> steps = StepsFrom({site.x + c.middle, site.y});
        plat::Point gap{-1, -1};
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x)
                if (c.wall != 0 && steps[CellIndex(x, y)] == c.wall && c.gap && x > gap.x)
                    gap = {x, y};
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x)
                if (c.wall != 0 && steps[CellIndex(x, y)] == c.wall && !(x == gap.x && y == gap.y))
                    w.SetWater(x, y);
        w.BuildPassMaps();
        std::vector<TUnit*> workers;
        int last = -1;
        for (const TWorker& wanted : c.workers) {
            plat::Point at{-1, -1};
            for (std::int32_t y = 0; y < g_MapHeight; ++y)
                for (std::int32_t x = 0; x < g_MapWidth; ++x) {
                    if (steps[CellIndex(x, y)] != wanted.steps || !IsCellInPlayableArea(x, y))
                        continue;
                    const int d = distance({x, y});
                    if (at.x < 0 || (wanted.pick == kNearest ? d < distance(at) : d > distance(at)))
                        at = {x, y};
                }
            ASSERT_GE(at.x, 0);
            ASSERT_GE(distance(at), last) << "the workers are listed nearest first";
            last = distance(at);
            TUnit* u = w.AddUnit(0, testworld::kWorker, at.x, at.y);
            ASSERT_NE(u, nullptr);
            u->Work = UNIT_NO_WORK;
            workers.push_back(u);
        }
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), workers[static_cast<std::size_t>(c.want)]);
    }
}

// A walk heads for the site, and turns away from it where the way does: a water wall across the
// map lies between the nearer worker and the site, open at its west end or closed. The farther
// worker stands on the site's side. The border band is no way: a wall that leaves only the band
// dry is closed.
TEST(Placement, AWalkGoesRoundAWallThatLiesBetweenItsWorkerAndTheSite)
{
    FrameGuard guard;
    constexpr std::uint16_t kWidth = 40;
    const plat::Point site{30, 60};
    const struct {
        const char* label;
        std::int32_t x0, x1; // the wall's columns
        bool gap;
    } cases[] = {{"open at the west end", 8, kWidth - 1, true},
                 {"closed", 0, kWidth - 1, false},
                 {"dry in the west border band only", PASS_BORDER_LEFT, kWidth - 1, false},
                 {"dry in the east border band only", 0, kWidth - 1 - PASS_BORDER_RIGHT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const bool gap = c.gap;
        TestWorld w(kWidth, 160);
        Plan(w, site.x, site.y);
        // Four rows: a step crosses two.
        for (std::int32_t y = site.y + 20; y < site.y + 24; ++y)
            for (std::int32_t x = c.x0; x <= c.x1; ++x)
                w.SetWater(x, y);
        w.BuildPassMaps();
        TUnit* near = w.AddUnit(0, testworld::kWorker, site.x, site.y + 30);
        TUnit* far = w.AddUnit(0, testworld::kWorker, site.x, site.y - 40);
        ASSERT_NE(near, nullptr);
        ASSERT_NE(far, nullptr);
        near->Work = far->Work = UNIT_NO_WORK;
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), gap ? near : far);
    }
}

// A worker in a niche of water open by one cell, towards the site or away from it: the way out
// is its whole walk's first step either way, and the worker is chosen before a farther one.
TEST(Placement, AWorkerInANicheOpenByOneCellGetsOutTowardsTheSiteOrAwayFromIt)
{
    FrameGuard guard;
    const plat::Point site{40, 80};
    const plat::Point niche{40, 100};
    const struct {
        const char* label;
        std::uint8_t open; // the direction of the one dry neighbour
    } cases[] = {{"open towards the site", 5}, {"open away from the site", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        Plan(w, site.x, site.y);
        for (std::uint8_t k = 1; k < 9; ++k)
            if (k != c.open) {
                const plat::Point n = GetNeighbourPoint(niche, k);
                w.SetWater(n.x, n.y);
            }
        w.BuildPassMaps();
        TUnit* near = w.AddUnit(0, testworld::kWorker, niche.x, niche.y);
        TUnit* far = w.AddUnit(0, testworld::kWorker, site.x + 20, site.y);
        ASSERT_NE(near, nullptr);
        ASSERT_NE(far, nullptr);
        near->Work = far->Work = UNIT_NO_WORK;
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), near);
    }
}

// What the walks found on one map tells nothing on the next: a search on a map of another size
// walks afresh on marks sized for it, whatever the last map's walks left (the shut-in worker of
// the first map stands free on the second, and a map larger than the last is walked to its far
// corner).
TEST(Placement, TheWalksOfAMapOfAnotherSizeAreNotTakenUp)
{
    FrameGuard guard;
    struct TMap {
        std::uint16_t width, height;
        bool ring; // water round the near worker
    };
    const struct {
        const char* label;
        TMap first, then;
    } cases[] = {{"a larger map", {80, 160, true}, {120, 320, false}},
                 {"a smaller map", {120, 320, true}, {80, 160, false}},
                 {"a larger map, walled in its turn", {80, 160, false}, {120, 320, true}}};
    const plat::Point site{40, 80};
    const plat::Point shutIn{37, 80};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const TMap& m : {c.first, c.then}) {
            TestWorld w(m.width, m.height);
            Plan(w, site.x, site.y);
            if (m.ring)
                for (std::uint8_t k = 1; k < 9; ++k) {
                    const plat::Point n = GetNeighbourPoint(shutIn, k);
                    w.SetWater(n.x, n.y);
                }
            w.BuildPassMaps();
            TUnit* near = w.AddUnit(0, testworld::kWorker, shutIn.x, shutIn.y);
            // In the far corner the walk from it crosses the whole map on the larger one.
            TUnit* far = w.AddUnit(0, testworld::kWorker, m.width - 5, m.height - 11);
            ASSERT_NE(near, nullptr);
            ASSERT_NE(far, nullptr);
            near->Work = far->Work = UNIT_NO_WORK;
            EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), m.ring ? far : near) << m.width << " x " << m.height;
        }
    }
}

// The walks and searches are numbered in the marks they leave, and the numbers run out after some
// thousands of searches. Searches in turn on two sites a wall of water parts, each asking about
// dozens of workers shut in by water (a different few left out each time) before the one free
// worker, answer alike before, across and after the marks are cleared: a mark left from before
// would lead the free worker to the site across the wall.
TEST(Placement, TheWorkerChosenStaysRightWhenTheWalksRunOutOfNumbers)
{
    FrameGuard guard;
    TestWorld w(80, 160);
    const plat::Point north{40, 20};
    const plat::Point south{40, 100};
    Plan(w, north.x, north.y);
    // Four rows across the whole map: a step crosses two.
    for (std::int32_t y = 60; y < 64; ++y)
        for (std::int32_t x = 0; x < 80; ++x)
            w.SetWater(x, y);
    std::vector<plat::Point> pens;
    for (const std::int32_t y : {40, 48, 76, 84, 92})
        for (std::int32_t x = 16; x <= 64; x += 6)
            pens.push_back({x, y});
    for (const plat::Point& p : pens)
        for (std::uint8_t k = 1; k < 9; ++k) {
            const plat::Point n = GetNeighbourPoint(p, k);
            w.SetWater(n.x, n.y);
        }
    w.BuildPassMaps();
    std::vector<TUnit*> shutIn;
    for (const plat::Point& p : pens) {
        shutIn.push_back(w.AddUnit(0, testworld::kWorker, p.x, p.y));
        ASSERT_NE(shutIn.back(), nullptr);
    }
    // North of the wall, asked after every shut-in worker; the southern one after it.
    TUnit* northern = w.AddUnit(0, testworld::kWorker, 10, 56);
    TUnit* southern = w.AddUnit(0, testworld::kWorker, 70, 150);
    ASSERT_NE(northern, nullptr);
    ASSERT_NE(southern, nullptr);
    northern->Work = southern->Work = UNIT_NO_WORK;
    // Each search on a new site numbers a few dozen walks: this many cross the last number more
    // than once.
    for (int search = 0; search < 8000; ++search) {
        for (std::size_t j = 0; j < shutIn.size(); ++j)
            shutIn[j]->Work = (static_cast<std::size_t>(search) + j) % 5 == 0 ? WORK_WORKER_BUSY : UNIT_NO_WORK;
        // Two searches on a site, then two on the other: the second takes the first's marks up.
        const bool toNorth = search / 2 % 2 == 0;
        const plat::Point site = toNorth ? north : south;
        ASSERT_EQ(FindNearestWorker(site.x, site.y, 0), toNorth ? northern : southern) << "search " << search;
    }
}

// A builder that an enemy attacked fights back with its errand kept, and gives the fight up when
// its target is out of reach: it takes the errand up as a builder. A target kept with it ended the
// errand at the next shot the worker could not fire, and the site waited for good.
TEST(Placement, ABuilderThatGaveUpAFightTakesItsSiteUpAgain)
{
    FrameGuard guard;
    TestWorld w(80, 160);
    w.BuildPassMaps();
    Plan(w, 40, 80);
    const std::uint16_t index = PlaceHouse(0, 40, 80, HOUSE_POWER_PLANT);
    ASSERT_NE(index, 65535);
    HouseAt(g_pHouse[0], index)->BuildWork = 100;
    TUnit* worker = w.AddUnit(0, testworld::kWorker, 38, 84);
    TUnit* enemy = w.AddUnit(1, testworld::kWorker, 50, 100);
    ASSERT_NE(worker, nullptr);
    ASSERT_NE(enemy, nullptr);
    OrderWorkerToBuild(worker, index);
    ASSERT_EQ(worker->Work, WORK_GO_TO_OBJECT);
    // The attack keeps the errand and takes the attacker as its target.
    worker->KeepOrder();
    worker->Work = WORK_ATTACK_UNIT;
    worker->AttackUnit = enemy;
    CancelOrderAndStop(worker);
    EXPECT_EQ(worker->Work, WORK_GO_TO_OBJECT);
    EXPECT_EQ(worker->AttackUnit, nullptr);
}

// The search reads the player's workers from a list it keeps while no unit list is written, and
// what each worker is at and where it stands afresh. Through a run of changes, each on top of the
// last, with soldiers nearer the site than any worker and workers sharing distances, every answer
// is what ranking the player's whole unit list afresh chooses (idle before busy, by distance, the
// earlier listed on a tie), asked once and again.
TEST(Placement, TheWorkerChosenFollowsEveryChangeOfTheWorkersAndOfTheUnitList)
{
    FrameGuard guard;
    const plat::Point site{40, 80};
    TestWorld w(80, 160);
    Plan(w, site.x, site.y);
    w.BuildPassMaps();
    const auto place = [](TUnit* u, std::int32_t x, std::int32_t y) {
        const testworld::TPixel at = testworld::CellCentre(x, y);
        u->X = at.x;
        u->Y = at.y;
        MoveUnitToCell(x, y, u);
    };
    for (const std::int32_t dx : {1, -1})
        ASSERT_NE(w.AddUnit(0, testworld::kRifleman, site.x + dx, site.y), nullptr);
    // Six columns or twelve rows off: all at one distance, listed from the last added on.
    std::vector<TUnit*> workers;
    for (const plat::Point d : {plat::Point{6, 0}, plat::Point{-6, 0}, plat::Point{0, 12}, plat::Point{0, -12},
                                plat::Point{9, 4}, plat::Point{-9, -4}}) {
        workers.push_back(w.AddUnit(0, testworld::kWorker, site.x + d.x, site.y + d.y));
        ASSERT_NE(workers.back(), nullptr);
        workers.back()->Work = UNIT_NO_WORK;
    }
    for (const std::int32_t dx : {2, -2})
        ASSERT_NE(w.AddUnit(0, testworld::kRifleman, site.x + dx, site.y + 2), nullptr);
    const auto ranked = [&]() -> TUnit* {
        const TUnit* best[2] = {};
        std::int32_t bestDistance[2] = {};
        for (TUnit* u = w.Player(0)->FirstUnit; u; u = u->m_pNext) {
            if (u->Dead || u->Type != testworld::kWorker ||
                (u->Work != UNIT_NO_WORK && u->Work != WORK_WORKER_BUSY && u->Work != 10 && u->Work != 7))
                continue;
            const plat::Point c = PixelToFlatCell(u->X, u->Y);
            const std::int32_t d = std::abs(c.y - site.y) + 2 * std::abs(c.x - site.x);
            const int kind = u->Work == UNIT_NO_WORK ? 0 : 1;
            if (best[kind] == nullptr || d < bestDistance[kind]) {
                best[kind] = u;
                bestDistance[kind] = d;
            }
        }
        return const_cast<TUnit*>(best[0] ? best[0] : best[1]);
    };
    TUnit* handed = nullptr;
    const struct {
        const char* label;
        std::function<void()> change;
    } steps[] = {
        {"as placed", [] {}},
        {"the chosen worker fetches food", [&] { ranked()->Work = WORK_WORKER_BUSY; }},
        {"the chosen worker walks away", [&] { place(ranked(), site.x - 20, site.y + 40); }},
        {"a worker listed later moves to the list's head",
         [&] {
             TUnit* last = nullptr;
             for (TUnit* u = w.Player(0)->FirstUnit; u; u = u->m_pNext)
                 if (u->Type == testworld::kWorker && u->Work == UNIT_NO_WORK && u->Dead == 0)
                     last = u;
             MoveUnitToFirstUnit(last);
         }},
        {"a new worker at the same distance", [&] { w.AddUnit(0, testworld::kWorker, site.x, site.y - 12)->Work = UNIT_NO_WORK; }},
        {"the chosen worker dies where it stands", [&] { ranked()->Dead = 1; }},
        {"the chosen worker is taken off the map",
         [&] {
             TUnit* u = ranked();
             u->WorkObject = UNIT_DELETE_PARAM;
             DeleteUnit(&u);
         }},
        {"the chosen worker goes over to the other player",
         [&] {
             handed = ranked();
             MoveUnitToPlayer(handed, 1);
         }},
        {"it comes back", [&] { MoveUnitToPlayer(handed, 0); }},
        {"a worker that stood farther walks nearer than any", [&] { place(workers[4], site.x + 1, site.y + 2); }},
        {"every idle worker goes to fetch food",
         [&] {
             for (TUnit* u = w.Player(0)->FirstUnit; u; u = u->m_pNext)
                 if (u->Work == UNIT_NO_WORK)
                     u->Work = WORK_WORKER_BUSY;
         }},
        {"the farthest busy worker is free again", [&] { workers[1]->Work = UNIT_NO_WORK; }},
        {"the free worker goes into a building", [&] { workers[1]->Work = 2; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        TUnit* want = ranked();
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), want);
        EXPECT_EQ(FindNearestWorker(site.x, site.y, 0), want) << "asked again unchanged";
    }
}

// The nearest worker too far from the site to start on it: it and the next a search would choose
// with the first taken are sent towards the site, nobody else, and the first keeps its work.
TEST(Placement, AFarWorkerAndTheNextASearchWouldChooseAreSentTowardsTheSite)
{
    FrameGuard guard;
    constexpr std::uint8_t kFetchFood = 11;
    constexpr std::uint8_t kEnterHouse = 2;
    // Workers west of the site, the columns off and the work each is at.
    struct TWorker {
        std::int32_t dx;
        std::uint8_t work;
    };
    const struct {
        const char* name;
        std::vector<TWorker> workers;
        int first, second; // indices into workers; -1: none
    } cases[] = {
        {"three idle: the nearest two", {{30, UNIT_NO_WORK}, {14, UNIT_NO_WORK}, {20, UNIT_NO_WORK}}, 1, 2},
        {"an idle one before nearer food carriers", {{14, kFetchFood}, {30, UNIT_NO_WORK}, {16, kFetchFood}}, 1, 0},
        {"food carriers when none is idle", {{25, kFetchFood}, {14, kFetchFood}, {18, kFetchFood}}, 1, 2},
        {"one worker alone", {{14, UNIT_NO_WORK}}, 0, -1},
        {"a worker entering a building is passed over", {{14, UNIT_NO_WORK}, {15, kEnterHouse}, {20, UNIT_NO_WORK}}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w(80, 160);
        w.BuildPassMaps();
        Plan(w, 40, 80);
        plat::Point site{};
        ASSERT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
        std::vector<TUnit*> units;
        for (std::size_t i = 0; i < c.workers.size(); ++i) {
            TUnit* u = w.AddUnit(0, testworld::kWorker, site.x - c.workers[i].dx, site.y);
            ASSERT_NE(u, nullptr);
            u->Work = c.workers[i].work;
            units.push_back(u);
        }
        // What searches made afresh answer: the nearest, then the next with the first taken.
        TUnit* first = FindNearestWorker(site.x, site.y, 0);
        ASSERT_EQ(first, units[static_cast<std::size_t>(c.first)]);
        const std::uint8_t firstWork = first->Work;
        first->Work = kEnterHouse;
        TUnit* second = FindNearestWorker(site.x, site.y, 0);
        first->Work = firstWork;
        ASSERT_EQ(second, c.second < 0 ? nullptr : units[static_cast<std::size_t>(c.second)]);

        std::vector<std::uint8_t> before;
        for (const TUnit* u : units)
            before.push_back(u->Work);
        EXPECT_FALSE(BuildHouse(0, HOUSE_POWER_PLANT));
        for (std::size_t i = 0; i < units.size(); ++i) {
            const TUnit* u = units[i];
            const bool sent = u->PathLength > 0 || u->PendingMove != 0;
            EXPECT_EQ(sent, u == first || u == second) << "worker " << i;
            if (!sent)
                EXPECT_EQ(u->Work, before[i]) << "worker " << i;
        }
        EXPECT_EQ(first->Work, UNIT_NO_WORK) << "the first is on its way, not taken";
    }
}

TEST(Placement, FortyOneFarPlacementsMoveTheBase)
{
    FrameGuard guard;
    TestWorld w(120, 240);
    w.BuildPassMaps();
    TStrategAI& ai = Plan(w, 60, 120);
    g_FrameCounter = 10000;
    TUnit* worker = w.AddUnit(0, testworld::kWorker, 10, 20);
    ASSERT_NE(worker, nullptr);
    for (int i = 0; i < 40; ++i) {
        worker->Work = UNIT_NO_WORK;
        worker->X = CellPixel(10, 20).x;
        worker->Y = CellPixel(10, 20).y;
        ASSERT_FALSE(BuildHouse(0, HOUSE_POWER_PLANT));
    }
    EXPECT_EQ(ai.FarWorkers, 40u);
    EXPECT_EQ(ai.TargetX, 60);
    EXPECT_EQ(ai.TargetY, 120);
    worker->Work = UNIT_NO_WORK;
    worker->X = CellPixel(10, 20).x;
    worker->Y = CellPixel(10, 20).y;
    EXPECT_FALSE(BuildHouse(0, HOUSE_POWER_PLANT));
    EXPECT_EQ(ai.FarWorkers, 0u);
    EXPECT_TRUE(ai.TargetX != 60 || ai.TargetY != 120);
    EXPECT_EQ(ai.WantedHouses[6], 2);
}

TEST(Placement, TheBaseStaysBeforeFrameTenThousand)
{
    FrameGuard guard;
    TestWorld w(100, 200);
    TStrategAI& ai = Plan(w, 50, 100);
    g_FrameCounter = 9999;
    EXPECT_FALSE(ChooseNewBase(0, 0));
    EXPECT_FALSE(ChooseNewBase(0, 1));
    EXPECT_EQ(ai.TargetX, 50);
    EXPECT_EQ(ai.TargetY, 100);
    g_FrameCounter = 10000;
    EXPECT_TRUE(ChooseNewBase(0, 1));
    EXPECT_GE(ai.TargetX, 20);
    EXPECT_LT(ai.TargetX, 80);
    EXPECT_GE(ai.TargetY, 20);
    EXPECT_LT(ai.TargetY, 180);
}

// Mode 1 scores the 20 of its 100 random cells nearest to the base (the earlier drawn on a tie)
// and moves the base to the one its enemies hold least, the nearer on a tie.
TEST(Placement, ModeOneMovesTheBaseToTheQuietestOfTheNearestCells)
{
    FrameGuard guard;
    TestWorld w(120, 240);
    // Enemies thick in the west and thinning out eastwards, a friend here and there.
    for (std::int32_t y = 2; y < 238; y += 3)
        for (std::int32_t x = (y * 7) % 5; x < 120; x += 2 + x / 12 + (x + y) % 3)
            ASSERT_NE(w.AddUnit(static_cast<std::uint8_t>((x + y) % 7 == 0 ? 0 : 1), testworld::kRifleman, x, y),
                      nullptr);
    const plat::Point base{60, 120};
    TStrategAI& ai = Plan(w, base.x, base.y);
    g_FrameCounter = 10000;
    std::vector<std::uint16_t> draws(8, 0);
    std::vector<plat::Point> cells;
    for (std::uint16_t i = 0; i < 100; ++i) {
        const plat::Point c{20 + (i * 37) % 80, 20 + (i * 53) % 200};
        cells.push_back(c);
        draws.push_back(static_cast<std::uint16_t>(c.x - 20));
        draws.push_back(static_cast<std::uint16_t>(c.y - 20));
    }
    w.SetNextRandomValues(draws);
    const auto distance = [&](const plat::Point& c) { return std::abs(c.x - base.x) + std::abs(c.y - base.y); };
    std::stable_sort(cells.begin(), cells.end(),
                     [&](const plat::Point& a, const plat::Point& b) { return distance(a) < distance(b); });
    plat::Point want = cells[0];
    std::int32_t least = EnemyPresence(0, want, base, 0);
    for (std::size_t i = 1; i < 20; ++i)
        if (const std::int32_t score = EnemyPresence(0, cells[i], base, 0); score < least) {
            least = score;
            want = cells[i];
        }
    ASSERT_TRUE(want.x != cells[0].x || want.y != cells[0].y) << "the scores choose, not the distance";
    ASSERT_TRUE(ChooseNewBase(0, 1));
    EXPECT_EQ(ai.TargetX, want.x);
    EXPECT_EQ(ai.TargetY, want.y);
    EXPECT_EQ(ai.WantedHouses[6], 2);
}

// A choice: the random cells of mode 1 lie in [20, W - 20) x [20, H - 20); a map of 40 cells or
// fewer either way has no such cell, and mode 1 gives no new base there. One cell more is enough.
TEST(Placement, ChoiceModeOneNeedsMoreThanFortyCellsEachWay)
{
    FrameGuard guard;
    // The eight candidate steps are drawn so that they stay on the map (straight up on a narrow
    // map, up and to the right on a low one): the size alone decides.
    const struct {
        std::uint16_t w, h;
        std::uint16_t draw;
        bool moves;
    } cases[] = {{40, 100, 4, false}, {100, 40, 0, false}, {41, 100, 4, true}, {100, 41, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        TestWorld w(c.w, c.h);
        TStrategAI& ai = Plan(w, c.w / 2, c.h / 2);
        g_FrameCounter = 10000;
        w.SetNextRandomValues(std::vector<std::uint16_t>(8, c.draw));
        EXPECT_EQ(ChooseNewBase(0, 1), c.moves);
        if (c.moves) {
            EXPECT_GE(ai.TargetX, 20);
            EXPECT_LT(ai.TargetX, c.w - 20);
            EXPECT_GE(ai.TargetY, 20);
            EXPECT_LT(ai.TargetY, c.h - 20);
        } else {
            EXPECT_EQ(ai.TargetX, c.w / 2);
            EXPECT_EQ(ai.TargetY, c.h / 2);
        }
    }
}

TEST(Placement, WithoutSpecialPointsNoExtractorIsSited)
{
    FrameGuard guard;
    TestWorld w(80, 160);
    w.BuildPassMaps();
    Plan(w, 40, 80);
    g_SpecialPointCount = 0;
    w.AddUnit(0, testworld::kWorker, 40, 80);
    for (std::uint16_t type : {10, 11, 13}) {
        plat::Point site{};
        EXPECT_FALSE(ChooseSite(site, 0, type));
        EXPECT_FALSE(BuildHouse(0, type));
    }
    EXPECT_EQ(NumHouse[0], 0);
}

TEST(Placement, EnemyPresenceCountsEnemyUnitsAndBuildings)
{
    TestWorld w(40, 80);
    const plat::Point base{20, 40};
    EXPECT_EQ(EnemyPresence(0, base, base, 0), 0);
    w.AddUnit(1, testworld::kRifleman, 22, 44); // an enemy
    w.AddUnit(0, testworld::kRifleman, 21, 44); // our own
    // Depth 0 adds the midpoint at depth 1, which adds its own at depth 2: the same area thrice.
    EXPECT_EQ(EnemyPresence(0, base, base, 2), 1);
    EXPECT_EQ(EnemyPresence(0, base, base, 0), 3);
    THouseType pillbox = HouseType(1, HOUSE_PILLBOX);
    THouseType market = HouseType(1, 8);
    w.AddPlayerHouse(1, 18, 38, &pillbox)->HouseType = HOUSE_PILLBOX;
    w.AddPlayerHouse(1, 24, 36, &market)->HouseType = 8;
    EXPECT_EQ(EnemyPresence(0, base, base, 2), 1 + 100 + 10);
    // Far away (more than 20 columns) nothing counts.
    EXPECT_EQ(EnemyPresence(0, {30, 40}, {30, 40}, 2) , 1 + 100 + 10);
    w.SetAllies(0, 1, true);
    EXPECT_EQ(EnemyPresence(0, base, base, 0), 0);
}

// The score's box is 20 columns and 40 rows either side of the cell, cut to the building area: an
// enemy on its edge counts, one a cell beyond does not.
TEST(Placement, EnemyPresenceCountsToTheEdgesOfItsBox)
{
    const struct {
        const char* label;
        plat::Point cell;
        plat::Point enemy;
        std::int32_t score;
    } cases[] = {{"the west edge", {50, 100}, {30, 100}, 1},      {"beyond the west edge", {50, 100}, {29, 100}, 0},
                 {"the east edge", {50, 100}, {70, 100}, 1},      {"beyond the east edge", {50, 100}, {71, 100}, 0},
                 {"the north edge", {50, 100}, {50, 60}, 1},      {"beyond the north edge", {50, 100}, {50, 59}, 0},
                 {"the south edge", {50, 100}, {50, 140}, 1},     {"beyond the south edge", {50, 100}, {50, 141}, 0},
                 {"the area's corner", {5, 12}, {4, 10}, 1},      {"outside the area", {5, 12}, {3, 10}, 0},
                 {"the area's far corner", {96, 188}, {96, 190}, 1}, {"past the area", {96, 188}, {96, 191}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(100, 200);
        ASSERT_NE(w.AddUnit(1, testworld::kRifleman, c.enemy.x, c.enemy.y), nullptr);
        EXPECT_EQ(EnemyPresence(0, c.cell, c.cell, 2), c.score);
    }
    // A map smaller than the building area's margins has no box at all.
    TestWorld tiny(6, 16);
    ASSERT_NE(tiny.AddUnit(1, testworld::kRifleman, 3, 8), nullptr);
    EXPECT_EQ(EnemyPresence(0, {3, 8}, {3, 8}, 0), 0);
}

// Points scored together, and the base their midpoints lead to.
struct TScoredPoints {
    const char* label;
    plat::Point base;
    std::vector<plat::Point> cells;
};

// Points scored together get the scores each gets alone, whether their boxes overlap, lie apart,
// meet the map's edges or fall off the building area.
TEST(Placement, PointsScoredTogetherScoreAsEachAlone)
{
    TestWorld w(120, 240);
    // Enemies and friends strewn over the map, a few to a cell, and buildings of both weights.
    for (std::int32_t y = 2; y < 238; y += 3)
        for (std::int32_t x = (y * 7) % 5; x < 120; x += 5 + (x + y) % 4)
            ASSERT_NE(w.AddUnit(static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 1), testworld::kRifleman, x, y),
                      nullptr);
    THouseType pillbox = HouseType(1, HOUSE_PILLBOX);
    THouseType market = HouseType(1, 8);
    w.AddPlayerHouse(1, 30, 60, &pillbox)->HouseType = HOUSE_PILLBOX;
    w.AddPlayerHouse(1, 62, 118, &market)->HouseType = 8;
    w.AddPlayerHouse(1, 100, 200, &pillbox)->HouseType = HOUSE_PILLBOX;
    const TScoredPoints cases[] = {
        {"a ring of points round a target", {20, 40}, {{60, 100}, {70, 110}, {50, 90}, {62, 140}, {58, 60}, {66, 120}}},
        {"points far apart", {60, 120}, {{10, 20}, {110, 220}, {10, 220}, {110, 20}}},
        {"points at the map's corners", {5, 12}, {{4, 10}, {115, 230}, {4, 230}, {115, 10}}},
        {"more points than are scored at once",
         {20, 40},
         {{60, 100}, {70, 110}, {50, 90}, {62, 140}, {58, 60}, {66, 120}, {64, 104}, {56, 96}, {68, 116}, {52, 88},
          {61, 101}, {71, 111}, {59, 99}}},
        {"one point", {90, 30}, {{40, 200}}},
        {"a base off the building area", {0, 0}, {{60, 120}, {61, 121}}},
        {"no point", {60, 120}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::int32_t> scores(c.cells.size(), -1);
        EnemyPresences(0, c.cells.data(), c.cells.size(), c.base, scores.data());
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(scores[i], EnemyPresence(0, c.cells[i], c.base, 0)) << "point " << i;
    }
}

// The enemy score of a point as its rule reads the layers, every cell of the box and every unit of
// its list: the box 20 columns and 40 rows either side of the cell cut to the building area, an
// enemy building's cell 100 for the defences and 10 for the rest, a living listed unit of a player
// at war 1; to depth 1 the midpoint toward the base adds its own.
std::int32_t FreshPresence(std::uint8_t player, const plat::Point& cell, const plat::Point& base, int depth)
{
    std::int32_t score = 0;
    for (std::int32_t y = std::max(cell.y - 40, 10); y <= std::min(cell.y + 40, g_MapHeight - 10); ++y)
        for (std::int32_t x = std::max(cell.x - 20, 4); x <= std::min(cell.x + 20, g_MapWidth - 4); ++x) {
            const std::uint16_t code = g_pObjectMap[CellIndex(x, y)];
            if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) {
                const std::uint32_t owner = HouseCodePlayer(code);
                const std::uint32_t index = HouseCodeIndex(code);
                if (owner < 8 && index < NumHouse[owner] && IsEnemy(player, static_cast<std::uint8_t>(owner)) &&
                    g_pHouse[owner][index].Destroyed == 0) {
                    const std::uint16_t type = g_pHouse[owner][index].HouseType;
                    score += type == 1 || type == 4 || type == 7 || type == 16 || type == 19 || type == 21 || type == 23
                                 ? 100
                                 : 10;
                }
            }
            for (const TUnit* u : TestWorld::UnitsIn(x, y))
                if (u->Dead == 0 && IsEnemy(player, u->Player))
                    ++score;
        }
    if (depth <= 1)
        score += FreshPresence(player, {(cell.x + base.x) / 2, (cell.y + base.y) / 2}, base, depth + 1);
    return score;
}

// The scores read only the cells the unit marks name, and only the rows' stretches inside some
// box: whatever the units do between two scorings, they stay those of a fresh reading of every
// cell, whether the points are scored together or alone.
TEST(Placement, PresenceScoresFollowUnitsThatMoveDieAndChangeSides)
{
    TestWorld w(120, 240, {{0, 0}, {1, 0}, {2, 0}});
    std::vector<TUnit*> units;
    for (std::int32_t y = 12; y < 228; y += 3)
        for (std::int32_t x = 5 + (y * 7) % 5; x < 115; x += 4 + (x + y) % 5)
            for (std::int32_t k = 0; k < 1 + (x * y) % 3; ++k)
                if (TUnit* u = w.AddUnit(static_cast<std::uint8_t>((x + y + k) % 3), testworld::kRifleman, x, y))
                    units.push_back(u);
    ASSERT_GT(units.size(), 1000u);
    THouseType pillbox = HouseType(1, HOUSE_PILLBOX);
    THouseType market = HouseType(2, 8);
    THouse* fort = w.AddPlayerHouse(1, 60, 110, &pillbox);
    fort->HouseType = HOUSE_PILLBOX;
    w.AddPlayerHouse(2, 64, 118, &market)->HouseType = 8;
    w.AddPlayerHouse(2, 20, 40, &pillbox)->HouseType = HOUSE_PILLBOX;
    const TScoredPoints points[] = {
        {"a ring of points round a target",
         {20, 40},
         {{60, 100}, {70, 110}, {50, 90}, {62, 140}, {58, 60}, {66, 120}, {64, 104}, {56, 96}, {68, 116}, {52, 88}}},
        {"points far apart", {60, 120}, {{10, 20}, {110, 220}, {10, 220}, {110, 20}}},
        {"points at the building area's edges", {5, 12}, {{4, 10}, {116, 230}, {4, 230}, {116, 10}, {60, 10}}},
        // A point beside the map has no box of its own, nor its first midpoint; the second's is
        // on the map, in rows the others' boxes do not reach.
        {"a point beside the map", {60, 20}, {{-100, 200}, {60, 30}, {62, 34}, {58, 26}}},
    };
    const auto every = [&](std::size_t step, std::size_t from, auto&& change) {
        for (std::size_t i = from; i < units.size(); i += step)
            change(units[i]);
    };
    const struct {
        const char* label;
        std::function<void()> change;
    } steps[] = {
        {"as placed", [] {}},
        {"units walk into other cells, some into empty ones and out of others",
         [&] { every(3, 0, [](TUnit* u) { MoveUnitToCell(u->MapX + 2 - u->MapY % 5, u->MapY + u->MapX % 7 - 3, u); }); }},
        {"units die and lie in their cells", [&] { every(5, 1, [](TUnit* u) { RemoveUnitFromGame(u, 0); }); }},
        {"the dead leave their cells",
         [&] {
             for (TUnit* u : units)
                 if (u->Dead != 0)
                     RemoveUnitFromCell(u);
         }},
        {"units change sides",
         [&] {
             every(4, 2, [](TUnit* u) {
                 if (u->Dead == 0)
                     MoveUnitToPlayer(u, static_cast<std::uint8_t>((u->Player + 1) % 3));
             });
         }},
        {"a fort falls and two players make peace",
         [&] {
             fort->Destroyed = 1;
             w.SetAllies(0, 2, true);
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        std::int32_t total = 0;
        for (const auto& p : points) {
            SCOPED_TRACE(p.label);
            std::vector<std::int32_t> scores(p.cells.size(), -1);
            EnemyPresences(0, p.cells.data(), p.cells.size(), p.base, scores.data());
            for (std::size_t i = 0; i < p.cells.size(); ++i) {
                const std::int32_t fresh = FreshPresence(0, p.cells[i], p.base, 0);
                EXPECT_EQ(scores[i], fresh) << "point " << i << " scored together";
                EXPECT_EQ(EnemyPresence(0, p.cells[i], p.base, 0), fresh) << "point " << i << " scored alone";
                total += fresh;
            }
        }
        EXPECT_GT(total, 0);
    }
}

TEST(Placement, ShorePointsLieOnTheWaterAroundTheBase)
{
    TestWorld w(60, 120);
    for (std::int32_t y = 0; y < 120; ++y)
        for (std::int32_t x = 35; x < 60; ++x)
            w.SetWater(x, y);
    TStrategAI& ai = Plan(w, 20, 60);
    const WaterMapGuard flag(0); // mostly open water: every war template lands troops
    ComputeShorePoints(0);
    ASSERT_FALSE(ai.ShoreX.empty());
    EXPECT_LE(ai.ShoreX.size(), 20u);
    EXPECT_EQ(ai.ShoreX.size(), ai.ShoreY.size());
    for (std::size_t i = 0; i < ai.ShoreX.size(); ++i) {
        const plat::Point c = PixelToFlatCell(static_cast<float>(ai.ShoreX[i]), static_cast<float>(ai.ShoreY[i]));
        EXPECT_GE(c.x, 35);
        EXPECT_GT(ai.ShoreX[i], CellPixel(20, 60).x); // only the eastern directions reach it
    }
    plat::Point p{};
    NearShorePoint(0, p, ai.ShoreX[0], ai.ShoreY[0], 1);
    EXPECT_EQ(p.x, ai.ShoreX[0]);
    EXPECT_EQ(p.y, ai.ShoreY[0]);

    // Dry land: no points, and the base point stands in.
    TestWorld dry(60, 120);
    TStrategAI& ai2 = Plan(dry, 20, 60);
    ComputeShorePoints(0);
    EXPECT_TRUE(ai2.ShoreX.empty());
    NearShorePoint(0, p, 0, 0, 3);
    EXPECT_EQ(p.x, CellPixel(20, 60).x);
    EXPECT_EQ(p.y, CellPixel(20, 60).y);
}

// Shore points by the map's land flag and the player's war template: on a mostly-land map only the
// sea-going template 5 gets them, on a map of open water every template does.
TEST(Placement, ShorePointsFollowTheLandFlagAndTheWarTemplate)
{
    const struct {
        std::uint32_t landMap;
        std::uint8_t war;
        bool points;
    } cases[] = {{1, 2, false}, {1, 4, false}, {1, 5, true}, {0, 2, true}, {0, 4, true}, {0, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "land " << c.landMap << " template " << int(c.war));
        TestWorld w(60, 120);
        for (std::int32_t y = 0; y < 120; ++y)
            for (std::int32_t x = 35; x < 60; ++x)
                w.SetWater(x, y);
        TStrategAI& ai = Plan(w, 20, 60);
        const WaterMapGuard flag(c.landMap);
        TStrateg* s = w.Player(0);
        s->WarTemplate = c.war;
        if (s->GroupManager)
            s->GroupManager->WarTemplate = c.war;
        ComputeShorePoints(0);
        EXPECT_EQ(!ai.ShoreX.empty(), c.points);
        EXPECT_EQ(ai.ShoreX.size(), ai.ShoreY.size());
    }
}

// The transports run for war template 5 everywhere, and for every template on a map of mostly
// open water.
TEST(Placement, TransportsRunForTemplateFiveOrOnOpenWater)
{
    const struct {
        std::uint32_t landMap;
        std::uint8_t war;
        bool runs;
    } cases[] = {{1, 0, false}, {1, 2, false}, {1, 3, false}, {1, 4, false}, {1, 5, true},
                 {0, 0, true},  {0, 2, true},  {0, 4, true},  {0, 5, true}};
    for (const auto& c : cases) {
        const WaterMapGuard flag(c.landMap);
        EXPECT_EQ(TransportAiRuns(c.war), c.runs) << "land " << c.landMap << " template " << int(c.war);
    }
}

// The site search takes the nearest cell of the square that the build-site rules accept, whatever
// lies between it and the base: water round the base does not keep a site from the land beyond.
TEST(Placement, TheNearestBuildableCellIsTheSiteWhateverLiesBetween)
{
    FrameGuard guard;
    const struct {
        const char* label;
        bool ford;
    } cases[] = {{"an island base", false}, {"a base with a strip of land to the west", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        for (std::int32_t y = 60; y <= 100; ++y)
            for (std::int32_t x = 30; x <= 50; ++x) {
                const bool island = x >= 39 && x <= 41 && y >= 78 && y <= 82;
                const bool strip = c.ford && y >= 79 && y <= 81 && x < 39;
                if (island)
                    w.SetAdvancedPath(x, y, 1); // no room to build
                else if (!strip)
                    w.SetWater(x, y);
            }
        w.BuildPassMaps();
        Plan(w, 40, 80);
        // The nearest accepted cell by |dx| + |dy|, the first in x-then-y order on a tie.
        std::int32_t best = -1;
        plat::Point want{};
        const TSiteSquare sq = SiteSearchSquare(40, 80, 30);
        for (std::int32_t x = sq.x0; x <= sq.x1; ++x)
            for (std::int32_t y = sq.y0; y <= sq.y1; ++y) {
                const std::int32_t d = std::abs(x - 40) + std::abs(y - 80);
                if ((best < 0 || d < best) && CanBuildHouse(0, x, y, HOUSE_POWER_PLANT, 0)) {
                    best = d;
                    want = {x, y};
                }
            }
        ASSERT_GE(best, 0);
        plat::Point site{};
        ASSERT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
        EXPECT_EQ(site.x, want.x);
        EXPECT_EQ(site.y, want.y);
    }
}

// The nearest cell of the square round the base (of half size h) that the build-site rules accept
// for player 0's building type (its power plant unless told), the first in x-then-y order on a
// tie; {-1, -1} when none is.
plat::Point NearestAccepted(std::int32_t bx, std::int32_t by, std::int32_t h = 30, std::uint16_t type = HOUSE_POWER_PLANT)
{
    std::int32_t best = -1;
    plat::Point want{-1, -1};
    const TSiteSquare sq = SiteSearchSquare(bx, by, h);
    for (std::int32_t x = sq.x0; x <= sq.x1; ++x)
        for (std::int32_t y = sq.y0; y <= sq.y1; ++y) {
            const std::int32_t d = std::abs(x - bx) + std::abs(y - by);
            if ((best < 0 || d < best) && CanBuildHouse(0, x, y, type, 0)) {
                best = d;
                want = {x, y};
            }
        }
    return want;
}

// While this lives the building rules read the object classes of the test world's map; the
// services are put back as they were afterwards.
struct TMapObjectClasses {
    THouseServices saved = HouseServices();
    TMapObjectClasses() { HouseServices().mapObjectClass = GetMapObjectClass; }
    ~TMapObjectClasses() { HouseServices() = saved; }
    TMapObjectClasses(const TMapObjectClasses&) = delete;
    TMapObjectClasses& operator=(const TMapObjectClasses&) = delete;
};

// A player searches the same square turn after turn. Whatever refused the cells round the base at
// one search and is gone at the next (an object, a flag, water, a slope, a wood, a unit there, a
// ridge that only the far end of the footprints round the base stands on), the next search finds the nearest cell the rules accept now, as a search of a fresh game would;
// a building put on the first site is seen at once, and a base moved a few cells finds what the
// rules accept round it beside a building that stays.
TEST(Placement, WhatRefusedASiteAndIsGoneByTheNextSearchIsSeen)
{
    FrameGuard guard;
    enum TInput : std::uint8_t { kHouse, kResource, kFlag, kWater, kSlope, kWood, kUnit, kNewHouse, kBaseMoved, kRidge };
    const struct {
        const char* label;
        TInput input;
    } cases[] = {{"a building's cells cleared", kHouse},
                 {"a gold point worked out", kResource},
                 {"an advanced-path flag lifted", kFlag},
                 {"water drained", kWater},
                 {"a slope levelled", kSlope},
                 {"a wood cut down", kWood},
                 {"an enemy standing there fallen", kUnit},
                 {"a building put on the site chosen first", kNewHouse},
                 {"the base moved beside a building that stays", kBaseMoved},
                 {"a ridge levelled a few rows north of the base", kRidge}};
    const plat::Point base{40, 80};
    const plat::Point movedBase{43, 85};
    const auto block = [&](const auto& each) {
        for (std::int32_t y = base.y - 4; y <= base.y + 4; ++y)
            for (std::int32_t x = base.x - 2; x <= base.x + 2; ++x)
                each(x, y);
    };
    const TMapObjectClasses services;
    // A plant of three rows of three cells: a wood of six trees fits under its footprint.
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintRows = 3;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintCells = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        HouseServices().isWater = MovementMapServices().isWater;
        w.SetObjectClass(kObjectTreeFirst, 1);
        std::vector<TUnit*> enemies;
        block([&](std::int32_t x, std::int32_t y) {
            switch (c.input) {
            case kHouse:
            case kBaseMoved: w.SetObject(x, y, kObjectPlayerHouseFirst + 5); break;
            case kResource: w.SetObject(x, y, OBJECT_GOLD_POINT); break;
            case kFlag: w.SetAdvancedPath(x, y, 1); break;
            case kWater: w.SetWater(x, y); break;
            case kSlope: w.SetHeight(x, y, (x + y) % 2 == 0 ? 90 : 50); break;
            case kWood: w.SetObject(x, y, kObjectTreeFirst); break;
            case kUnit: enemies.push_back(w.AddUnit(1, testworld::kWorker, x, y)); break;
            case kNewHouse:
            case kRidge: break;
            }
        });
        // A few rows north of the base, where only the far ends of the footprints of the sites
        // round the base lie.
        const auto ridge = [&](const auto& each) {
            for (std::int32_t y = base.y - 6; y <= base.y - 2; ++y)
                for (std::int32_t x = base.x - 4; x <= base.x + 4; ++x)
                    each(x, y);
        };
        const std::uint16_t ground = GetHeightFromMap(std::uint16_t{0}, std::uint16_t{0});
        if (c.input == kRidge)
            ridge([&](std::int32_t x, std::int32_t y) { w.SetHeight(x, y, static_cast<std::uint8_t>(ground + 60)); });
        w.BuildPassMaps();
        TStrategAI& ai = Plan(w, base.x, base.y);
        const plat::Point before = NearestAccepted(base.x, base.y);
        plat::Point site{};
        ASSERT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
        EXPECT_EQ(site.x, before.x);
        EXPECT_EQ(site.y, before.y);
        // The change, through the writers a game changes the map with.
        block([&](std::int32_t x, std::int32_t y) {
            switch (c.input) {
            case kHouse:
            case kResource:
            case kWood: SetObjectMap(plat::Point{x, y}, kObjectFree); break;
            case kFlag: w.SetAdvancedPath(x, y, 0); break;
            case kWater: w.SetWater(x, y, false); break;
            case kSlope: SetHeightMap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 50); break;
            case kUnit:
            case kNewHouse:
            case kBaseMoved:
            case kRidge: break;
            }
        });
        if (c.input == kRidge)
            ridge([&](std::int32_t x, std::int32_t y) {
                SetHeightMap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), ground);
            });
        if (c.input == kBaseMoved) {
            ai.TargetX = movedBase.x;
            ai.TargetY = movedBase.y;
        }
        for (TUnit* u : enemies) {
            ASSERT_NE(u, nullptr);
            u->Dead = 1;
        }
        if (c.input == kNewHouse)
            ASSERT_NE(PlaceHouse(0, site.x, site.y, HOUSE_POWER_PLANT), 65535);
        const plat::Point after = c.input == kBaseMoved ? NearestAccepted(movedBase.x, movedBase.y)
                                                        : NearestAccepted(base.x, base.y);
        ASSERT_GE(after.x, 0);
        EXPECT_NE(after.y * 1000 + after.x, before.y * 1000 + before.x) << "the change moves the site";
        ASSERT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
        EXPECT_EQ(site.x, after.x);
        EXPECT_EQ(site.y, after.y);
    }
}

// Puts on a cell, or takes away, what refuses a footprint over it for what stands there: kind 0
// water, 1 a building's cell, 2 a gold point, 3 a flag.
void PutRefusingCell(TestWorld& w, const plat::Point& p, int kind, bool on)
{
    switch (kind) {
    case 0: w.SetWater(p.x, p.y, on); break;
    case 1: w.SetObject(p.x, p.y, on ? kObjectPlayerHouseFirst + 5 : kObjectFree); break;
    case 2: w.SetObject(p.x, p.y, on ? OBJECT_GOLD_POINT : kObjectFree); break;
    default: w.SetAdvancedPath(p.x, p.y, on ? 1 : 0); break;
    }
}

// Cells refused for what stands on them, thick round the middle of an 80 x 160 map: thousands of
// them, of every kind PutRefusingCell puts and on rows of both parities, each put on the map.
std::vector<std::pair<plat::Point, int>> PutThickRefusals(TestWorld& w)
{
    std::vector<std::pair<plat::Point, int>> refused;
    for (std::int32_t y = 12; y < 148; ++y)
        for (std::int32_t x = 5; x < 75; ++x)
            if ((x * 5 + y * 3) % 7 < 3)
                refused.push_back({{x, y}, static_cast<int>((x + 2 * y) % 4)});
    for (const auto& [p, kind] : refused)
        PutRefusingCell(w, p, kind, true);
    return refused;
}

// Single cells refused for what stands on them (water, a building's cell, a gold point, a flag),
// scattered over the rows of both parities round the base: each refuses the sites whose
// footprints hold it and no other, search after search, as the base moves a little and as half
// of them go. Every search finds what a fresh test of every cell finds.
TEST(Placement, ACellRefusedForWhatStandsOnItRefusesTheSitesOverItAndNoOther)
{
    FrameGuard guard;
    const TMapObjectClasses services;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintRows = 3;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintCells = 2;
    TestWorld w(80, 160);
    HouseServices().isWater = MovementMapServices().isWater;
    const plat::Point base{40, 80};
    std::vector<std::pair<plat::Point, int>> refused;
    for (std::int32_t y = base.y - 30; y <= base.y + 30; ++y)
        for (std::int32_t x = base.x - 15; x <= base.x + 15; ++x)
            if ((x * 7 + y * 13) % 37 == 0)
                refused.push_back({{x, y}, static_cast<int>(refused.size() % 4)});
    const auto put = [&](const plat::Point& p, int kind, bool on) { PutRefusingCell(w, p, kind, on); };
    for (const auto& [p, kind] : refused)
        put(p, kind, true);
    w.BuildPassMaps();
    TStrategAI& ai = Plan(w, base.x, base.y);
    const auto search = [&](const plat::Point& at, const char* when) {
        SCOPED_TRACE(when);
        ai.TargetX = at.x;
        ai.TargetY = at.y;
        const plat::Point want = NearestAccepted(at.x, at.y);
        ASSERT_GE(want.x, 0);
        plat::Point site{};
        ASSERT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
        EXPECT_EQ(site.x, want.x);
        EXPECT_EQ(site.y, want.y);
    };
    const plat::Point bases[] = {base, {base.x + 1, base.y + 1}, {base.x - 2, base.y + 3}, {base.x, base.y - 5}};
    for (const plat::Point& at : bases)
        search(at, "all standing");
    for (std::size_t i = 0; i < refused.size(); i += 2)
        put(refused[i].first, refused[i].second, false);
    for (const plat::Point& at : bases)
        search(at, "half of them gone");
}

// Cells refused for what stands on them lie thick round the base, thousands of them, of every kind
// and on rows of both parities, so that nearly every site of the square is refused for a cell of its
// own: a search asks whether each still refuses more often than it can keep the answers. Every
// search, as cells come and go between them, finds what a fresh test of every cell finds.
TEST(Placement, ASearchOverThousandsOfRefusedCellsFindsWhatAFreshTestFinds)
{
    FrameGuard guard;
    const TMapObjectClasses services;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintRows = 3;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintCells = 2;
    TestWorld w(80, 160);
    HouseServices().isWater = MovementMapServices().isWater;
    const plat::Point base{40, 80};
    const std::vector<std::pair<plat::Point, int>> refused = PutThickRefusals(w);
    ASSERT_GT(refused.size(), 4000u);
    const auto put = [&](const plat::Point& p, int kind, bool on) { PutRefusingCell(w, p, kind, on); };
    w.BuildPassMaps();
    TStrategAI& ai = Plan(w, base.x, base.y);
    ai.TargetX = base.x;
    ai.TargetY = base.y;
    const auto search = [&](const char* when) {
        SCOPED_TRACE(when);
        const plat::Point want = NearestAccepted(base.x, base.y);
        plat::Point site{-1, -1};
        EXPECT_EQ(ChooseSite(site, 0, HOUSE_POWER_PLANT), want.x >= 0);
        if (want.x >= 0) {
            EXPECT_EQ(site.x, want.x);
            EXPECT_EQ(site.y, want.y);
        }
    };
    search("all standing");
    search("all standing, asked again");
    // Cells cleared far from the base first, then nearer: each clearing lets a nearer site in.
    for (const std::int32_t reach : {40, 20, 8, 2}) {
        for (const auto& [p, kind] : refused)
            if (std::abs(p.x - base.x) + std::abs(p.y - base.y) >= reach && (p.x + p.y) % 3 == 0)
                put(p, kind, false);
        search("a share of them gone");
    }
}

// A player that waits for a worker or for money searches the same square round the same base turn
// after turn, over cells refused for what stands on them thick round it. Between its searches
// refusing cells nearer the base go, the ground of the site found is raised, then levelled as an
// enemy steps onto it, the enemy falls, the square shrinks to a few cells all refused and they are
// cleared: each search, and the same search asked again at once, finds what a fresh test of every
// cell finds.
TEST(Placement, TheSameSquareSearchedTurnAfterTurnFindsWhatAFreshTestFinds)
{
    FrameGuard guard;
    const TMapObjectClasses services;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintRows = 3;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintCells = 2;
    TestWorld w(80, 160);
    HouseServices().isWater = MovementMapServices().isWater;
    const plat::Point base{40, 80};
    const std::vector<std::pair<plat::Point, int>> refused = PutThickRefusals(w);
    const auto put = [&](const plat::Point& p, int kind, bool on) { PutRefusingCell(w, p, kind, on); };
    w.BuildPassMaps();
    TStrategAI& ai = Plan(w, base.x, base.y);
    plat::Point found{-1, -1};
    const auto search = [&](const char* when) {
        for (const char* asked : {"searched", "asked again"}) {
            SCOPED_TRACE(std::string(when) + ", " + asked);
            const plat::Point want = NearestAccepted(base.x, base.y, static_cast<std::int32_t>(ai.SiteHalfSize));
            plat::Point site{-1, -1};
            EXPECT_EQ(ChooseSite(site, 0, HOUSE_POWER_PLANT), want.x >= 0);
            if (want.x >= 0) {
                EXPECT_EQ(site.x, want.x);
                EXPECT_EQ(site.y, want.y);
            }
            found = want;
        }
    };
    const std::uint16_t ground = GetHeightFromMap(std::uint16_t{0}, std::uint16_t{0});
    const auto raise = [&](const plat::Point& p, std::uint16_t h) {
        SetHeightMap(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y), h);
    };
    search("at first");
    // Cells cleared far from the base first, then nearer: each clearing lets a nearer site in.
    int rounds = 0;
    for (const std::int32_t reach : {40, 30, 20, 8, 2}) {
        for (const auto& [p, kind] : refused)
            if (std::abs(p.x - base.x) + std::abs(p.y - base.y) >= reach)
                put(p, kind, false);
        search("refusing cells nearer the base gone");
        if (found.x < 0)
            continue;
        ++rounds;
        const plat::Point site = found;
        raise(site, static_cast<std::uint16_t>(ground + 60));
        search("the ground of the site raised");
        raise(site, ground);
        TUnit* enemy = w.AddUnit(1, testworld::kWorker, site.x, site.y);
        ASSERT_NE(enemy, nullptr);
        search("levelled again, an enemy on the site");
        enemy->Dead = 1;
        search("the enemy fallen");
    }
    ASSERT_GE(rounds, 3) << "a site is found once the refusing cells are gone from most of the square";
    // A square of a few cells round the base, every site in it refused for water.
    ai.SiteHalfSize = 1;
    const TSiteSquare small = SiteSearchSquare(base.x, base.y, 1);
    for (std::int32_t y = small.y0 - 4; y <= small.y1 + 4; ++y)
        for (std::int32_t x = small.x0 - 2; x <= small.x1 + 2; ++x)
            put({x, y}, 0, true);
    search("a small square all under water");
    ASSERT_LT(found.x, 0);
    for (std::int32_t y = small.y0 - 4; y <= small.y1 + 4; ++y)
        for (std::int32_t x = small.x0 - 2; x <= small.x1 + 2; ++x)
            put({x, y}, 0, false);
    for (const auto& [p, kind] : refused)
        put(p, kind, false);
    search("the water drained, the last refusing cells gone");
    ASSERT_GE(found.x, 0);
}

// Two types of one test (the same footprint, no rule of their own) and a third of a larger
// footprint are searched for in turn round one base, over single cells refused for what stands on
// them scattered round it, as a share of those cells goes and a building's cell is put on each
// site found: every search, for whichever type, finds what a fresh test of every cell finds for
// that type, and the larger footprint finds sites of its own.
TEST(Placement, TypesOfOneTestSearchedInTurnEachFindWhatAFreshTestFinds)
{
    FrameGuard guard;
    const TMapObjectClasses services;
    const HouseTypesGuard types;
    SetFootprint(HOUSE_POWER_PLANT, 3, 2);
    SetFootprint(HOUSE_BARRACKS, 3, 2);
    SetFootprint(HOUSE_MARKET, 5, 5);
    ASSERT_EQ(SiteTestTwin(HOUSE_BARRACKS, 0), HOUSE_POWER_PLANT);
    ASSERT_NE(SiteTestTwin(HOUSE_MARKET, 0), HOUSE_POWER_PLANT);
    TestWorld w(80, 160);
    HouseServices().isWater = MovementMapServices().isWater;
    const plat::Point base{40, 80};
    std::vector<std::pair<plat::Point, int>> refused;
    for (std::int32_t y = 12; y < 148; ++y)
        for (std::int32_t x = 5; x < 75; ++x)
            if ((x * 7 + y * 13) % 19 == 0)
                refused.push_back({{x, y}, static_cast<int>(refused.size() % 4)});
    for (const auto& [p, kind] : refused)
        PutRefusingCell(w, p, kind, true);
    w.BuildPassMaps();
    Plan(w, base.x, base.y);
    int apart = 0;
    const auto search = [&](std::uint16_t type, const char* when) {
        SCOPED_TRACE(std::string(when) + ", type " + std::to_string(type));
        const plat::Point want = NearestAccepted(base.x, base.y, 30, type);
        plat::Point site{-1, -1};
        EXPECT_EQ(ChooseSite(site, 0, type), want.x >= 0);
        if (want.x >= 0) {
            EXPECT_EQ(site.x, want.x);
            EXPECT_EQ(site.y, want.y);
        }
        return want;
    };
    for (std::size_t round = 0; round < 4; ++round) {
        const plat::Point plant = search(HOUSE_POWER_PLANT, "a share of the refusing cells gone");
        search(HOUSE_BARRACKS, "the twin after it");
        const plat::Point market = search(HOUSE_MARKET, "a larger footprint");
        apart += market.x != plant.x || market.y != plant.y ? 1 : 0;
        const plat::Point site = search(HOUSE_BARRACKS, "the twin again");
        if (site.x >= 0)
            PutRefusingCell(w, site, 1, true);
        search(HOUSE_POWER_PLANT, "a building's cell on the site found");
        search(HOUSE_BARRACKS, "the twin after that");
        for (std::size_t i = round; i < refused.size(); i += 4)
            PutRefusingCell(w, refused[i].first, refused[i].second, false);
    }
    EXPECT_GE(apart, 2) << "the larger footprint is refused where the smaller is not";
}

// The bases of two types of different footprints wander over a large map strewn with single
// refusing cells, now a few cells on, now far off, now back: the notes of each are laid out
// afresh for box after box, in storage another layout left. Every search finds what a fresh test
// of every cell finds.
TEST(Placement, BasesWanderingNearAndFarFindWhatAFreshTestFinds)
{
    FrameGuard guard;
    const TMapObjectClasses services;
    const HouseTypesGuard types;
    SetFootprint(HOUSE_POWER_PLANT, 3, 2);
    SetFootprint(HOUSE_MARKET, 4, 4);
    TestWorld w(200, 400);
    HouseServices().isWater = MovementMapServices().isWater;
    std::size_t count = 0;
    for (std::int32_t y = 12; y < 388; ++y)
        for (std::int32_t x = 5; x < 195; ++x)
            if ((x * 7 + y * 13) % 23 == 0)
                PutRefusingCell(w, {x, y}, static_cast<int>(count++ % 4), true);
    w.BuildPassMaps();
    TStrategAI& ai = Plan(w, 40, 80);
    const plat::Point bases[] = {{40, 80}, {43, 85}, {90, 120}, {41, 82}, {150, 300}, {147, 296}, {90, 120}, {40, 80}};
    for (const plat::Point& base : bases)
        for (const std::uint16_t type : {HOUSE_POWER_PLANT, HOUSE_MARKET}) {
            SCOPED_TRACE(std::to_string(base.x) + "," + std::to_string(base.y) + ", type " + std::to_string(type));
            ai.TargetX = base.x;
            ai.TargetY = base.y;
            const plat::Point want = NearestAccepted(base.x, base.y, 30, type);
            ASSERT_GE(want.x, 0);
            plat::Point site{-1, -1};
            EXPECT_TRUE(ChooseSite(site, 0, type));
            EXPECT_EQ(site.x, want.x);
            EXPECT_EQ(site.y, want.y);
        }
}

// A base moves back and forth between points a few dozen cells apart. What changed round the first
// point while the base searched round the other (a building's cells cleared, water drained, a
// slope or a ridge levelled, a building put up) is seen when it comes back, as a fresh game sees it.
TEST(Placement, ABaseBackFromAnotherPointSeesWhatChangedRoundItWhileAway)
{
    FrameGuard guard;
    enum TInput : std::uint8_t { kHouse, kWater, kSlope, kRidge, kNewHouse };
    const struct {
        const char* label;
        TInput input;
    } cases[] = {{"a building's cells cleared", kHouse},
                 {"water drained", kWater},
                 {"a slope levelled", kSlope},
                 {"a ridge levelled a few rows north of the base", kRidge},
                 {"a building put on the first site", kNewHouse}};
    const plat::Point home{40, 80};
    const plat::Point away{90, 120};
    // The cells round the first point the change is made on: off the search square of the other.
    const auto changed = [&](TInput input, const auto& each) {
        const bool ridge = input == kRidge;
        for (std::int32_t y = home.y - (ridge ? 6 : 4); y <= home.y + (ridge ? -2 : 4); ++y)
            for (std::int32_t x = home.x - (ridge ? 4 : 2); x <= home.x + (ridge ? 4 : 2); ++x)
                each(x, y);
    };
    const TMapObjectClasses services;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintRows = 3;
    HouseType(0, HOUSE_POWER_PLANT).m_FootprintCells = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(200, 400);
        HouseServices().isWater = MovementMapServices().isWater;
        const std::uint16_t ground = GetHeightFromMap(std::uint16_t{0}, std::uint16_t{0});
        changed(c.input, [&](std::int32_t x, std::int32_t y) {
            switch (c.input) {
            case kHouse: w.SetObject(x, y, kObjectPlayerHouseFirst + 5); break;
            case kWater: w.SetWater(x, y); break;
            case kSlope: w.SetHeight(x, y, (x + y) % 2 == 0 ? 90 : 50); break;
            case kRidge: w.SetHeight(x, y, static_cast<std::uint8_t>(ground + 60)); break;
            case kNewHouse: break;
            }
        });
        w.BuildPassMaps();
        TStrategAI& ai = Plan(w, home.x, home.y);
        const auto searchAt = [&](const plat::Point& base) {
            ai.TargetX = base.x;
            ai.TargetY = base.y;
            const plat::Point want = NearestAccepted(base.x, base.y);
            plat::Point site{-1, -1};
            EXPECT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
            EXPECT_EQ(site.x, want.x);
            EXPECT_EQ(site.y, want.y);
            return site;
        };
        const plat::Point before = searchAt(home);
        searchAt(away);
        // The change, through the writers a game changes the map with, while the base is away; a
        // search there comes after it.
        if (c.input == kNewHouse)
            ASSERT_NE(PlaceHouse(0, before.x, before.y, HOUSE_POWER_PLANT), 65535);
        changed(c.input, [&](std::int32_t x, std::int32_t y) {
            switch (c.input) {
            case kHouse: SetObjectMap(plat::Point{x, y}, kObjectFree); break;
            case kWater: w.SetWater(x, y, false); break;
            case kSlope:
            case kRidge: SetHeightMap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), ground); break;
            case kNewHouse: break;
            }
        });
        searchAt(away);
        const plat::Point after = searchAt(home);
        EXPECT_NE(after.y * 1000 + after.x, before.y * 1000 + before.x) << "the change moves the site";
    }
}

// A lumber mill needs fifteen trees round it, and a base far from the woods searches its square
// over thousands of sites refused for their trees alone. Between its searches a wood is planted
// nearer the base, a mill put on the site found, half the wood felled and then the rest: each
// search finds what a fresh test of every cell finds.
TEST(Placement, ALumberMillsSiteFollowsTheWoodsPlantedAndFelled)
{
    FrameGuard guard;
    const HouseTypesGuard types;
    std::fill(std::begin(HouseType(0, HOUSE_LUMBER_MILL).m_RequiredHouses),
              std::end(HouseType(0, HOUSE_LUMBER_MILL).m_RequiredHouses), HOUSE_LIST_END);
    const TMapObjectClasses services;
    const plat::Point base{40, 80};
    TestWorld w(80, 160);
    HouseServices().isWater = MovementMapServices().isWater;
    w.SetObjectClass(kObjectTreeFirst, 1);
    for (std::int32_t y = 100; y < 124; ++y)
        for (std::int32_t x = 60; x < 68; ++x)
            w.SetObject(x, y, kObjectTreeFirst);
    w.BuildPassMaps();
    Plan(w, base.x, base.y);
    const auto search = [&](const char* label) {
        SCOPED_TRACE(label);
        const plat::Point want = NearestAccepted(base.x, base.y, 30, HOUSE_LUMBER_MILL);
        EXPECT_GE(want.x, 0);
        plat::Point site{-1, -1};
        EXPECT_EQ(ChooseSite(site, 0, HOUSE_LUMBER_MILL), want.x >= 0);
        EXPECT_EQ(site.x, want.x);
        EXPECT_EQ(site.y, want.y);
        return site;
    };
    const auto wood = [](std::int32_t rowStep, std::uint16_t code) {
        for (std::int32_t y = 62; y < 74; y += rowStep)
            for (std::int32_t x = 44; x < 50; ++x)
                SetObjectMap(plat::Point{x, y}, code);
    };
    const plat::Point far = search("the far wood");
    wood(1, kObjectTreeFirst);
    const plat::Point near = search("a wood planted nearer");
    EXPECT_LT(std::abs(near.x - base.x) + std::abs(near.y - base.y), std::abs(far.x - base.x) + std::abs(far.y - base.y));
    ASSERT_NE(PlaceHouse(0, near.x, near.y, HOUSE_LUMBER_MILL), 65535);
    search("a mill put on the site");
    wood(2, kObjectFree);
    search("half the wood felled");
    wood(1, kObjectFree);
    search("the rest felled");
}

// Ports stand on the map's berths only: the nearest to the base the build-site rules accept; a map
// whose berths are missing or all refused has no port site, however much coast lies round the base.
TEST(Placement, PortsStandOnlyOnTheMapsBerths)
{
    FrameGuard guard;
    TestWorld w(80, 160);
    // A sea east of x = 38 with short piers of land running out into it every few rows.
    for (std::int32_t y = 0; y < 160; ++y)
        for (std::int32_t x = 38; x < 80; ++x)
            if (!(y % 6 == 0 && x < 38 + (y / 6) % 4))
                w.SetWater(x, y);
    w.BuildPassMaps();
    const auto savedWater = HouseServices().isWater;
    HouseServices().isWater = MovementMapServices().isWater;
    // A port large enough to hold the water and the land its rules ask for round its site.
    const THouseType savedPort = HouseType(0, HOUSE_PORT);
    HouseType(0, HOUSE_PORT).m_FootprintRows = 7;
    HouseType(0, HOUSE_PORT).m_FootprintCells = 7;
    const std::vector<TPortPoint> savedBerths = g_PortPoints;
    // Every cell the port rules accept near the coast; the base stands on the first of them.
    std::vector<plat::Point> legal;
    for (std::int32_t y = 40; y < 120; ++y)
        for (std::int32_t x = 30; x < 50; ++x)
            if (CanBuildHouse(0, x, y, HOUSE_PORT, 0))
                legal.push_back({x, y});
    if (legal.size() < 2u) {
        HouseServices().isWater = savedWater;
        HouseType(0, HOUSE_PORT) = savedPort;
        FAIL() << "the coast takes a port";
    }
    // The base on a legal cell of dry land beside the water where there is one: the coast round
    // the base then holds a site, and only the berths may give it.
    plat::Point base = legal.front();
    for (const plat::Point& p : legal)
        if (!MovementMapServices().isWater(p.x, p.y) &&
            (MovementMapServices().isWater(p.x + 1, p.y) || MovementMapServices().isWater(p.x, p.y - 1))) {
            base = p;
            break;
        }
    Plan(w, base.x, base.y);
    const plat::Point refused{20, 80}; // dry land: no port
    ASSERT_FALSE(CanBuildHouse(0, refused.x, refused.y, HOUSE_PORT, 0));
    const plat::Point nearOne = base;
    plat::Point farOne = base;
    for (const plat::Point& p : legal)
        if (std::abs(p.x - base.x) + std::abs(p.y - base.y) > std::abs(farOne.x - base.x) + std::abs(farOne.y - base.y))
            farOne = p;
    ASSERT_NE(farOne.y * 1000 + farOne.x, nearOne.y * 1000 + nearOne.x);
    const auto berth = [](plat::Point p) { return TPortPoint{static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y)}; };
    const struct {
        const char* label;
        std::vector<TPortPoint> berths;
        bool found;
        plat::Point want;
    } cases[] = {
        {"no berths", {}, false, {}},
        {"only a refused berth", {berth(refused)}, false, {}},
        {"the nearest accepted berth", {berth(farOne), berth(refused), berth(nearOne)}, true, nearOne},
        {"a far berth", {berth(refused), berth(farOne)}, true, farOne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g_PortPoints = c.berths;
        plat::Point site{};
        EXPECT_EQ(ChooseSite(site, 0, HOUSE_PORT), c.found);
        if (c.found) {
            EXPECT_EQ(site.x, c.want.x);
            EXPECT_EQ(site.y, c.want.y);
        }
    }
    g_PortPoints = savedBerths;
    HouseServices().isWater = savedWater;
    HouseType(0, HOUSE_PORT) = savedPort;
}

// A building site waits for the worker it was given: the planner's step sends no other worker to
// it, however near an idle one stands. A site nobody comes to (its builder was drawn into a fight
// and never took the errand up again, or fell, or the map gave the site) gets the nearest idle
// worker: the template counts it as standing and would never order it again.
TEST(Placement, TheStepSendsAWorkerOnlyToASiteNobodyComesTo)
{
    FrameGuard guard;
    const struct {
        const char* label;
        std::int32_t dx;
        bool builder; // a worker was given the site
    } cases[] = {{"a worker beside a site being built", 3, true},
                 {"a worker a little way off a site being built", 8, true},
                 {"a worker beside a site nobody comes to", 3, false},
                 {"a worker a little way off a site nobody comes to", 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(80, 160);
        w.BuildPassMaps();
        TStrategAI& ai = Plan(w, 40, 80);
        ai.Player = 0;
        w.Player(0)->GroupManager.reset(); // the economy alone
        plat::Point site{};
        ASSERT_TRUE(ChooseSite(site, 0, HOUSE_POWER_PLANT));
        const std::uint16_t index = PlaceHouse(0, site.x, site.y, HOUSE_POWER_PLANT);
        ASSERT_NE(index, 65535);
        HouseAt(g_pHouse[0], index)->BuildWork = 100; // a site with work left
        if (c.builder) {
            TUnit* builder = w.AddUnit(0, testworld::kWorker, site.x, site.y + 12);
            ASSERT_NE(builder, nullptr);
            OrderWorkerToBuild(builder, index);
            ASSERT_EQ(builder->Work, WORK_GO_TO_OBJECT);
        }
        TUnit* worker = w.AddUnit(0, testworld::kWorker, site.x - c.dx, site.y);
        ASSERT_NE(worker, nullptr);
        worker->Work = UNIT_NO_WORK;
        for (int step = 0; step < 3; ++step)
            ai.AIStep();
        if (c.builder) {
            EXPECT_EQ(worker->Work, UNIT_NO_WORK);
            EXPECT_NE(worker->WorkObject, PlayerHouseCode(0, index));
        } else {
            EXPECT_EQ(worker->Work, WORK_GO_TO_OBJECT);
            EXPECT_TRUE(worker->WorkObject == PlayerHouseCode(0, index) || worker->WorkObject == index);
        }
    }
}

} // namespace

} // namespace placement_test
