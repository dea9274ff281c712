#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "game/wiring_world.h"
#include "map/map_fixture.h"
#include "path_world.h"
#include "world/map/trench_pieces.h"
#include "world/movement/directions.h"
#include "world/movement/movement_state.h"
#include "world/players/game_cycle.h"
#include "world/units/unit_lists.h"

namespace path_search_test {

using pathtest::Kind;
using pathtest::PathWorld;
using pathtest::Walk;

namespace {

const std::uint16_t* PassOf(Kind kind)
{
    return kind == Kind::Vehicle ? g_pVehiclePassMap : g_pLandPassMap;
}

struct SearchCase {
    const char* name;
    Kind kind;
    plat::Point start;
    plat::Point goal;
    int painted; // which picture: 0 none, 1 a wall with one gap, 2 a land-only wall, 3 a closed box
    std::int8_t result;
};

// Walls are two rows thick: a step north or south passes over one row.
void PaintPicture(int picture)
{
    switch (picture) {
    case 1: // across the map, with one gap at column 20
        for (std::int32_t y : {30, 31})
            for (std::int32_t x = 4; x < g_MapWidth - 3; ++x)
                if (x != 20)
                    PathWorld::Block(x, y);
        break;
    case 2:
        PathWorld::Paint(4, 30, {"llllllllllllllllllllllllllllllllll", "llllllllllllllllllllllllllllllllll"});
        break;
    case 3:
        // A ring of cells around (20, 50) and its neighbours, two cells thick.
        for (std::int32_t y = 44; y <= 56; ++y)
            for (std::int32_t x = 16; x <= 24; ++x)
                if (y <= 45 || y >= 55 || x <= 17 || x >= 23)
                    PathWorld::Block(x, y);
        break;
    default:
        break;
    }
}

// A formation search between two cells, asked as a group asks it: from and to the cells' centres.
std::int8_t AskFormation(plat::Point from, plat::Point to, std::vector<std::uint8_t>& path)
{
    const testworld::TPixel a = testworld::CellCentre(from.x, from.y);
    const testworld::TPixel b = testworld::CellCentre(to.x, to.y);
    return FindPathFromPointToPoint(g_pLandPassMap, static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y),
                                    static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), path);
}

} // namespace

TEST(PathSearch, PathsOnHandMadeMapsReachTheGoalOverOpenCells)
{
    const SearchCase cases[] = {
        {"open, far", Kind::Land, {8, 14}, {30, 66}, 0, 1},
        {"open, far, vehicle", Kind::Vehicle, {30, 66}, {8, 14}, 0, 1},
        {"wall with one gap", Kind::Land, {8, 20}, {32, 40}, 1, 1},
        {"wall with one gap, vehicle", Kind::Vehicle, {32, 40}, {8, 20}, 1, 1},
        {"land-only wall stops a soldier", Kind::Land, {10, 20}, {10, 40}, 2, 0},
        {"land-only wall lets a tank pass", Kind::Vehicle, {10, 20}, {10, 40}, 2, 1},
        {"goal inside a closed box", Kind::Land, {8, 14}, {20, 50}, 3, 0},
        {"start inside a closed box", Kind::Land, {20, 50}, {8, 14}, 3, 0},
        {"neighbour goal, walked straight", Kind::Land, {20, 40}, {21, 40}, 0, -1},
        {"neighbour goal, vehicle", Kind::Vehicle, {20, 40}, {21, 40}, 0, 1},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathWorld w;
        PaintPicture(c.painted);
        TUnit* u = w.Place(c.kind, c.start.x, c.start.y);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(PathWorld::Send(u, c.goal.x, c.goal.y), c.result);
        if (c.result != 1) {
            EXPECT_EQ(u->Path, nullptr);
            EXPECT_EQ(u->m_PathRetries, c.result == 0 ? 1 : 0);
            continue;
        }
        ASSERT_NE(u->Path, nullptr);
        EXPECT_EQ(u->PathIndex, 0);
        const plat::Point end = Walk(c.start, u->Path, u->PathLength, PassOf(c.kind));
        EXPECT_EQ(end.x, c.goal.x);
        EXPECT_EQ(end.y, c.goal.y);
    }
}

TEST(PathSearch, ShortMovesOnOpenGroundWalkStraightAndAWallForcesTheWave)
{
    PathWorld w;
    TUnit* u = w.Place(Kind::Land, 20, 40);
    // Four rows down is 96 pixels away.
    EXPECT_EQ(PathWorld::Send(u, 20, 44), -1);
    EXPECT_EQ(u->Path, nullptr);
    EXPECT_EQ(g_PathWorkCounter, 0);

    PathWorld::Block(20, 42);
    EXPECT_EQ(PathWorld::Send(u, 20, 44), 1);
    ASSERT_NE(u->Path, nullptr);
    const plat::Point end = Walk({20, 40}, u->Path, u->PathLength, g_pLandPassMap);
    EXPECT_EQ(end.x, 20);
    EXPECT_EQ(end.y, 44);
}

TEST(PathSearch, AVehicleNeverWalksStraightAndFindsANeighbourGoalWithoutWork)
{
    struct Case {
        plat::Point goal;
        std::uint8_t step;
    };
    for (const Case& c : {Case{{20, 42}, 6}, Case{{20, 39}, 1}, Case{{19, 41}, 3}}) {
        PathWorld w;
        TUnit* u = w.Place(Kind::Vehicle, 20, 40);
        ASSERT_EQ(PathWorld::Send(u, c.goal.x, c.goal.y), 1);
        ASSERT_EQ(u->PathLength, 1);
        EXPECT_EQ(u->Path[0], c.step);
        EXPECT_EQ(g_PathWorkCounter, 0);
    }
}

TEST(PathSearch, WorkCounterGrowsByTheDistanceForWholeMapRoundsAndByTheBudgetForFormations)
{
    struct Case {
        plat::Point goal;
        std::int32_t growth; // |dx| + |dy| / 2
    };
    // The map is 40 wide, so the window round serves distances below 2; it finds a neighbour goal
    // without work and gives up on any other.
    const Case cases[] = {{{21, 40}, 0}, {{20, 43}, 1}, {{20, 45}, 2}, {{25, 40}, 5}, {{8, 70}, 27}, {{30, 12}, 24}};
    PathWorld w;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.goal.x) + "," + std::to_string(c.goal.y));
        TUnit* u = w.Place(Kind::Vehicle, 20, 40);
        g_PathWorkCounter = 0;
        ASSERT_EQ(PathWorld::Send(u, c.goal.x, c.goal.y), 1);
        EXPECT_EQ(g_PathWorkCounter, c.growth);
    }
    g_PathWorkCounter = 0;
    std::vector<std::uint8_t> path;
    const testworld::TPixel a = testworld::CellCentre(10, 20);
    const testworld::TPixel b = testworld::CellCentre(30, 60);
    ASSERT_EQ(FindPathFromPointToPoint(g_pLandPassMap, static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y),
                                       static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), path),
              1);
    EXPECT_EQ(g_PathWorkCounter, g_PathBudget);
}

TEST(PathSearch, TheTraceTakesTheLowerDirectionBetweenEqualLabels)
{
    // The cell two rows below the start is blocked; the goal four rows below is reached from the
    // cells north-east and north-west of it, both labelled alike: the trace takes north-east.
    PathWorld w;
    PathWorld::Block(20, 42);
    TUnit* u = w.Place(Kind::Vehicle, 20, 40);
    ASSERT_EQ(PathWorld::Send(u, 20, 44), 1);
    ASSERT_EQ(u->PathLength, 3);
    EXPECT_EQ(u->Path[0], 2);
    EXPECT_EQ(u->Path[1], 6);
    EXPECT_EQ(u->Path[2], 3);
}

TEST(PathSearch, AnEnclosedGoalIsBlockedAndNotSearchedAgain)
{
    PathWorld w;
    for (std::uint8_t k = 1; k <= 8; ++k) {
        const plat::Point n = GetNeighbourPoint({20, 50}, k);
        PathWorld::Block(n.x, n.y);
    }
    TUnit* u = w.Place(Kind::Land, 10, 20);
    ASSERT_EQ(PathWorld::Send(u, 20, 50), 0);
    EXPECT_EQ(g_pLandPassMap[CellIndex(20, 50)], PASS_BLOCKED);
    EXPECT_EQ(g_pVehiclePassMap[CellIndex(20, 50)], 0) << "only the unit's own map";
    EXPECT_EQ(u->m_PathRetries, 1);

    const std::int32_t work = g_PathWorkCounter;
    EXPECT_EQ(PathWorld::Send(u, 20, 50), 0);
    EXPECT_EQ(g_PathWorkCounter, work) << "refused before any search";
    EXPECT_EQ(u->m_PathRetries, 2);
}

TEST(PathSearch, AnUnreachableGoalWithAnOpenNeighbourStaysOpen)
{
    PathWorld w;
    PaintPicture(3);
    TUnit* u = w.Place(Kind::Land, 10, 20);
    ASSERT_EQ(PathWorld::Send(u, 20, 50), 0);
    EXPECT_EQ(g_pLandPassMap[CellIndex(20, 50)], 0);
}

// Land searches toward goals walled off from their starts, from starts in and outside the walls
// and from a blocked cell, as the walls open and close: each answer (path, retries, work, the pass
// map after it) is the one a search that knows nothing of earlier ones gives. A goal known to be
// out of reach of the start's cells is answered without a wave while the cells around them stand.
TEST(PathSearch, UnreachableGoalsAnsweredAsAFreshSearchWould)
{
    PathWorld w(64, 160);
    // Rings two cells thick around open pockets.
    const auto box = [](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        for (std::int32_t y = y0; y <= y1; ++y)
            for (std::int32_t x = x0; x <= x1; ++x)
                if (y <= y0 + 1 || y >= y1 - 1 || x <= x0 + 1 || x >= x1 - 1)
                    PathWorld::Block(x, y);
    };
    box(16, 44, 24, 56);
    box(36, 100, 44, 112);
    PathWorld::Block(30, 20);
    const auto open = [](std::int32_t x, std::int32_t y) { PathWorld::SetLand(x, y, 0); };
    const auto enclose = [](plat::Point c) {
        for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
            const plat::Point n = GetNeighbourPoint(c, k);
            PathWorld::Block(n.x, n.y);
        }
    };
    struct TQuestion {
        const char* name;
        plat::Point start;
        plat::Point goal;
        std::function<void()> change; // made before the question
        bool withoutWave;
    };
    const std::vector<TQuestion> questions = {
        {"into a walled pocket", {10, 20}, {20, 50}, [] {}, false},
        {"into it again from elsewhere outside", {12, 30}, {20, 50}, [] {}, true},
        {"into another walled pocket", {50, 30}, {40, 106}, [] {}, true},
        {"to a cell outside beside a pocket's wall", {10, 20}, {15, 50}, [] {}, false},
        {"into a pocket from a blocked cell outside", {30, 20}, {20, 50}, [] {}, true},
        {"out of a pocket", {20, 50}, {10, 20}, [] {}, false},
        {"out of it again from another cell of it", {21, 52}, {12, 30}, [] {}, true},
        {"across the pocket", {19, 47}, {21, 54}, [] {}, false},
        {"into the pocket once its wall has a gap", {10, 20}, {20, 50}, [&] {
             open(16, 50);
             open(17, 50);
         }, false},
        {"into the pocket once the gap is closed", {10, 20}, {20, 50}, [] {
             PathWorld::Block(16, 50);
             PathWorld::Block(17, 50);
         }, false},
        {"into the pocket after another pocket's wall opened inward", {10, 20}, {20, 50}, [&] { open(37, 106); },
         true},
        {"out of the other pocket through its opened wall cell", {37, 106}, {50, 30}, [] {}, false},
        {"to a goal walled in on its own", {10, 20}, {50, 140}, [&] { enclose({50, 140}); }, false},
        {"into the pocket after the walled-in goal was blocked", {12, 24}, {20, 50}, [] {}, true},
        {"into the pocket after a cell outside is blocked", {12, 24}, {20, 50}, [] { PathWorld::Block(30, 30); },
         false},
    };
    struct TOutcome {
        std::int8_t result = 0;
        std::vector<std::uint8_t> path;
        int retries = 0;
        std::int32_t work = 0;
        std::vector<std::uint16_t> pass;
    };
    const auto send = [&](const TQuestion& q) {
        g_PathHelper.Clear();
        TUnit* u = w.Place(Kind::Land, q.start.x, q.start.y);
        TOutcome o;
        if (u == nullptr)
            return o;
        const std::int32_t work = g_PathWorkCounter;
        o.result = PathWorld::Send(u, q.goal.x, q.goal.y);
        if (u->Path != nullptr)
            o.path.assign(u->Path, u->Path + u->PathLength);
        o.retries = u->m_PathRetries;
        o.work = g_PathWorkCounter - work;
        o.pass.assign(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
        return o;
    };
    for (const TQuestion& q : questions) {
        SCOPED_TRACE(q.name);
        q.change();
        const std::vector<std::uint16_t> before(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
        TUnreachableMemo known = PathBuffers().unreachable;
        PathBuffers().unreachable = TUnreachableMemo{};
        const TOutcome fresh = send(q);
        PathWorld::RestoreLand(before);
        PathBuffers().unreachable = std::move(known);
        PathBuffers().frontPeak = 0;
        const TOutcome kept = send(q);
        EXPECT_EQ(kept.result, fresh.result);
        EXPECT_EQ(kept.path, fresh.path);
        EXPECT_EQ(kept.retries, fresh.retries);
        EXPECT_EQ(kept.work, fresh.work);
        EXPECT_TRUE(kept.pass == fresh.pass) << "the pass map after the search";
        EXPECT_EQ(PathBuffers().frontPeak == 0, q.withoutWave) << "answered without a wave";
    }
}

// A land wave from a blocked start notes its component only when the component is small enough
// that no search from it could reach the label limit. The wave counts the cells it labelled as it
// goes; the count here is the long way's, the cells a fill from the start reaches. Around the
// bound the component shrinks a cell at a time: noted, a second search for a goal beyond the wall
// is answered without a wave.
TEST(PathSearch, AComponentIsNotedForUnreachableGoalsExactlyUpToItsSizeBound)
{
    PathWorld w(64, 160);
    for (const std::int32_t y : {100, 101})
        for (std::int32_t x = 0; x < g_MapWidth; ++x)
            PathWorld::Block(x, y);
    const plat::Point start{30, 50};
    const plat::Point goal{30, 130};
    PathWorld::Block(start.x, start.y);
    const std::uint32_t dearest = *std::max_element(g_DirWaveCost + 1, g_DirWaveCost + kDirectionCount);
    const std::uint64_t limit = std::max<std::uint64_t>(8000, std::uint64_t{kMaxPathSteps + 1} * dearest);
    std::vector<std::uint8_t> reached;
    const auto reach = [&] {
        MarkReachableCells(g_pLandPassMap, start.x, start.y, reached);
        return static_cast<std::uint64_t>(std::count(reached.begin(), reached.end(), std::uint8_t{1}));
    };
    // Single blocked cells apart from each other, away from the start: each takes one cell off.
    std::vector<plat::Point> spots;
    for (std::int32_t y = 8; y < 96; y += 4)
        for (std::int32_t x = 6; x < 58; x += 2)
            if (std::abs(y - start.y) > 4)
                spots.push_back({x, y});
    // The component's size at the bound: below it the component is noted.
    std::uint64_t bound = 0;
    while ((bound + 2) * dearest < limit)
        ++bound;
    std::uint64_t size = reach();
    std::size_t next = 0;
    // Blocks the next spot the component holds.
    const auto shrink = [&] {
        while (next < spots.size() && reached[CellIndex(spots[next].x, spots[next].y)] == 0)
            ++next;
        ASSERT_LT(next, spots.size());
        PathWorld::Block(spots[next].x, spots[next].y);
        ++next;
        --size;
        ASSERT_EQ(reach(), size) << "a blocked spot split the component";
    };
    ASSERT_GT(size, bound + 2);
    while (size > bound + 2)
        ASSERT_NO_FATAL_FAILURE(shrink());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "component of " << size << " cells");
        const bool noted = (size + 2) * dearest < limit;
        g_PathHelper.Clear();
        TUnit* u = w.Place(Kind::Land, start.x, start.y);
        ASSERT_NE(u, nullptr);
        PathBuffers().frontPeak = 0;
        EXPECT_EQ(PathWorld::Send(u, goal.x, goal.y), 0);
        EXPECT_NE(PathBuffers().frontPeak, 0u) << "the first search runs a wave";
        PathBuffers().frontPeak = 0;
        EXPECT_EQ(PathWorld::Send(u, goal.x, goal.y), 0);
        EXPECT_EQ(PathBuffers().frontPeak == 0, noted) << "answered without a wave";
        ASSERT_NO_FATAL_FAILURE(shrink());
    }
}

TEST(PathSearch, AVehicleLeavesItsReservedCellsUnlessAnotherVehicleStandsBesideThem)
{
    for (bool crowded : {false, true}) {
        SCOPED_TRACE(crowded ? "crowded" : "alone");
        PathWorld w;
        for (std::uint8_t k = 0; k <= 8; ++k) {
            const plat::Point n = GetNeighbourPoint({20, 40}, k);
            w.SetAdvancedPath(n.x, n.y, ADVANCED_PATH_UNIT_BIT);
        }
        w.BuildPassMaps();
        ASSERT_EQ(g_pVehiclePassMap[CellIndex(20, 39)], PASS_BLOCKED);
        TUnit* u = w.Place(Kind::Vehicle, 20, 40);
        if (crowded)
            w.Place(Kind::Vehicle, 20, 40);
        const std::int8_t r = PathWorld::Send(u, 20, 60);
        if (crowded) {
            EXPECT_EQ(r, 0);
            continue;
        }
        ASSERT_EQ(r, 1);
        // The first step goes onto a reserved cell, the rest over open ones.
        const plat::Point first = GetNeighbourPoint({20, 40}, u->Path[0]);
        EXPECT_EQ(g_pCellFlags[CellIndex(first.x, first.y)], ADVANCED_PATH_UNIT_BIT);
        plat::Point at = first;
        for (std::uint8_t k : std::vector<std::uint8_t>(u->Path + 1, u->Path + u->PathLength)) {
            at = GetNeighbourPoint(at, k);
            const std::size_t poz = CellIndex(at.x, at.y);
            EXPECT_TRUE(g_pVehiclePassMap[poz] == 0 || g_pCellFlags[poz] == ADVANCED_PATH_UNIT_BIT);
        }
        EXPECT_EQ(at.x, 20);
        EXPECT_EQ(at.y, 60);
    }
}

TEST(PathSearch, TheCheckedEntryRefusesBadGoalsAndDropsThePathForItsOwnCell)
{
    PathWorld w;
    TUnit* u = w.Place(Kind::Land, 20, 40);
    u->Path = new std::uint8_t[3]{1, 2, 3};
    u->PathLength = 3;
    u->PathIndex = 2;
    u->VX = 1.0f;
    EXPECT_EQ(FindPathChecked(u, 20, 40), -1);
    EXPECT_EQ(u->Path, nullptr);
    EXPECT_EQ(u->PathLength, 0);
    EXPECT_EQ(u->VX, 0.0f);

    maptest::LogWatch log;
    EXPECT_EQ(FindPathChecked(u, 20, 5000), 0);
    EXPECT_EQ(log.Count("FindPath"), 1);
    struct Bad {
        plat::Point goal;
    };
    // Outside the playable area, and a blocked cell.
    PathWorld::Block(25, 40);
    const std::uint8_t before = u->m_PathRetries;
    for (const Bad& b : {Bad{{3, 40}}, Bad{{20, 9}}, Bad{{g_MapWidth - 3, 40}}, Bad{{20, g_MapHeight - 9}}, Bad{{25, 40}}})
        EXPECT_EQ(FindPathChecked(u, b.goal.x, b.goal.y), 0);
    EXPECT_EQ(u->m_PathRetries, before + 5);
}

TEST(PathSearch, AStartOutsideThePlayableAreaIsRefused)
{
    PathWorld w;
    TUnit* u = w.Place(Kind::Vehicle, 20, 40);
    u->MapX = 2; // the border band
    maptest::LogWatch log;
    EXPECT_EQ(PathWorld::Send(u, 20, 60), 0);
    EXPECT_EQ(log.Count("outside the playable area"), 1);
    u->MapX = 20;

    std::vector<std::uint8_t> path;
    const std::uint8_t costs[9] = {30, 9, 9, 9, 9, 9, 9, 16, 16};
    EXPECT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, 1, 1, 20, 40, costs, path), 0);
    EXPECT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, 20, 40, 20, g_MapHeight - 1, costs, path), 0);
    EXPECT_TRUE(path.empty());
}

TEST(PathSearch, TheTrenchSearchNeverUsesAForbiddenDirection)
{
    // The trench tool's table: diagonals only.
    const std::uint8_t diagonals[9] = {30, 9, 9, 9, 9, 255, 255, 255, 255};
    // East and west only cost less, but are forbidden: they must not appear.
    const std::uint8_t cheapForbidden[9] = {1, 20, 20, 20, 20, 1, 255, 255, 1};
    struct Case {
        const std::uint8_t* cost;
        plat::Point start, goal;
    };
    const Case cases[] = {
        {diagonals, {10, 20}, {11, 20}},  {diagonals, {10, 20}, {30, 60}}, {diagonals, {30, 60}, {10, 21}},
        {diagonals, {20, 40}, {20, 46}},  {cheapForbidden, {10, 20}, {30, 60}}, {cheapForbidden, {30, 60}, {10, 20}},
    };
    PathWorld w;
    PathWorld::Paint(10, 30, {"####################"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.goal.x) + "," + std::to_string(c.goal.y));
        std::vector<std::uint8_t> path;
        ASSERT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, c.start.x, c.start.y, c.goal.x, c.goal.y, c.cost, path), 1);
        for (std::uint8_t k : path)
            EXPECT_LT(c.cost[k], 255) << "direction " << int(k);
        const plat::Point end = Walk(c.start, path, g_pLandPassMap);
        EXPECT_EQ(end.x, c.goal.x);
        EXPECT_EQ(end.y, c.goal.y);
    }
    // A goal reachable only over forbidden directions: west only, and the start's other sides shut.
    const std::uint8_t westOnly[9] = {1, 255, 255, 255, 255, 255, 255, 255, 9};
    std::vector<std::uint8_t> path;
    EXPECT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, 20, 40, 18, 40, westOnly, path), 1);
    EXPECT_EQ(path, (std::vector<std::uint8_t>{8, 8}));
    EXPECT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, 20, 40, 22, 40, westOnly, path), 0);
    EXPECT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, 20, 40, 20, 40, westOnly, path), -1);
    const std::uint8_t zero[9] = {0, 9, 9, 9, 0, 9, 9, 9, 9};
    maptest::LogWatch log;
    EXPECT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, 20, 40, 22, 40, zero, path), 0);
    EXPECT_EQ(log.Count("costs 0"), 1);
}

TEST(PathSearch, TheTrenchToolLaysItsLineThroughTheRealSearch)
{
    PathWorld w;
    const std::uint8_t diagonals[9] = {30, 9, 9, 9, 9, 255, 255, 255, 255};
    std::vector<std::uint8_t> path;
    ASSERT_TRUE(WiredTrenchPieceServices().FindPath({10, 20}, {14, 28}, diagonals, path));
    const plat::Point end = Walk({10, 20}, path, g_pLandPassMap);
    EXPECT_EQ(end.x, 14);
    EXPECT_EQ(end.y, 28);
}

TEST(PathSearch, TheFormationSearchAvoidsCostlyGroundAndChangesNoMap)
{
    PathWorld w;
    const auto px = [](plat::Point c) {
        const testworld::TPixel p = testworld::CellCentre(c.x, c.y);
        return std::pair{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
    };
    std::vector<std::uint8_t> path;
    // A band of costly ground across the straight way.
    for (std::int32_t y = 36; y <= 44; ++y)
        for (std::int32_t x = 4; x < 30; ++x)
            PathWorld::SetPenalty(x, y, 250);
    const auto [x0, y0] = px({10, 30});
    const auto [x1, y1] = px({10, 50});
    ASSERT_EQ(FindPathFromPointToPoint(g_pLandPassMap, x0, y0, x1, y1, path), 1);
    plat::Point at{10, 30};
    bool detoured = false;
    for (std::uint8_t k : path) {
        at = GetNeighbourPoint(at, k);
        detoured = detoured || at.x >= 30;
    }
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 50);
    EXPECT_TRUE(detoured);
    EXPECT_EQ(FindPathFromPointToPoint(g_pLandPassMap, x0, y0, x0 + 5, y0, path), -1);
    // An unreachable goal: nothing of the real map changes.
    for (std::uint8_t k = 1; k <= 8; ++k) {
        const plat::Point n = GetNeighbourPoint({20, 60}, k);
        PathWorld::Block(n.x, n.y);
    }
    const std::vector<std::uint16_t> walled(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
    const auto [x2, y2] = px({20, 60});
    EXPECT_EQ(FindPathFromPointToPoint(g_pLandPassMap, x0, y0, x2, y2, path), 0);
    EXPECT_EQ(std::vector<std::uint16_t>(g_pLandPassMap, g_pLandPassMap + g_MapCellCount), walled);
}

// A formation search asked again answers for the maps as they are now: a wall or costly ground
// laid across the way since, or the other pass map asked, gives the path a search on a fresh
// buffer gives, and maps left as they were give the first answer.
TEST(PathSearch, AFormationSearchAskedAgainAnswersForTheMapsAsTheyAreNow)
{
    struct TCase {
        const char* name;
        std::function<void()> change;
        bool vehicle;
        bool moves;
    };
    const std::vector<TCase> cases = {
        {"nothing changed", [] {}, false, false},
        {"a wall across the way", [] { PathWorld::Paint(2, 40, {"########################"}); }, false, true},
        {"costly ground across the way",
         [] {
             for (std::int32_t y = 36; y <= 44; ++y)
                 for (std::int32_t x = 4; x < 30; ++x)
                     PathWorld::SetPenalty(x, y, 250);
         },
         false, true},
        {"the vehicle map, walled where the land map is open",
         [] { PathWorld::Paint(2, 40, {"vvvvvvvvvvvvvvvvvvvvvvvv"}); }, true, true},
        {"a wall across the way brought by a load",
         [] {
             // The saved maps hold the wall; the load alone writes it into the maps searched.
             const std::vector<std::uint16_t> open(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
             std::fill_n(g_pLandPassMap + CellIndex(2, 40), 24, PASS_BLOCKED);
             TOfStreamMemory out;
             SaveMovementState(out);
             std::copy(open.begin(), open.end(), g_pLandPassMap);
             TIfStreamMemory in(out.Data(), out.Pos());
             TMovementImage image;
             ASSERT_TRUE(ReadMovementState(in, static_cast<std::uint32_t>(g_MapWidth),
                                           static_cast<std::uint32_t>(g_MapHeight), image));
             ASSERT_TRUE(RestoreMovementState(image));
             out.Free();
         },
         false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathWorld w;
        const testworld::TPixel a = testworld::CellCentre(10, 30);
        const testworld::TPixel b = testworld::CellCentre(10, 50);
        const auto search = [&](const std::uint16_t* pass, std::vector<std::uint8_t>& path) {
            return FindPathFromPointToPoint(pass, static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y),
                                            static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), path);
        };
        std::vector<std::uint8_t> first;
        ASSERT_EQ(search(g_pLandPassMap, first), 1);
        c.change();
        const std::uint16_t* pass = c.vehicle ? g_pVehiclePassMap : g_pLandPassMap;
        std::vector<std::uint8_t> again;
        ASSERT_EQ(search(pass, again), 1);
        for (TPointPathMemo& memo : PathBuffers().pointPaths)
            memo = TPointPathMemo{};
        std::vector<std::uint8_t> fresh;
        ASSERT_EQ(search(pass, fresh), 1);
        EXPECT_EQ(again, fresh);
        EXPECT_EQ(again != first, c.moves);
        const plat::Point end = Walk({10, 30}, again, pass);
        EXPECT_EQ(end.x, 10);
        EXPECT_EQ(end.y, 50);
    }
}

// The answers kept across changes of the maps: after each change, every question asked again
// gets the path a search with nothing kept gets, whether the change lay beside the way, at the
// edge of where the wave went or far from it; and a question whose wave never came near a change
// keeps its answer.
TEST(PathSearch, FormationAnswersKeptAcrossChangesAreThoseOfAFreshSearch)
{
    PathWorld w(64, 160);
    const auto pixel = [](plat::Point c) {
        const testworld::TPixel p = testworld::CellCentre(c.x, c.y);
        return std::pair{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
    };
    const std::pair<plat::Point, plat::Point> questions[] = {
        {{10, 20}, {12, 44}}, {{40, 30}, {50, 60}}, {{12, 120}, {30, 140}}, {{50, 100}, {20, 130}}};
    const auto ask = [&](const std::pair<plat::Point, plat::Point>& q, std::vector<std::uint8_t>& path) {
        const auto [x0, y0] = pixel(q.first);
        const auto [x1, y1] = pixel(q.second);
        return FindPathFromPointToPoint(g_pLandPassMap, x0, y0, x1, y1, path);
    };
    const auto forget = [] {
        for (TPointPathMemo& memo : PathBuffers().pointPaths)
            memo = TPointPathMemo{};
    };
    // Cells stepped on by the first question's way, the cells beside its goal, and cells further
    // off in every direction, each changed in turn (blocked, then its ground made costly).
    std::vector<plat::Point> changes;
    {
        std::vector<std::uint8_t> path;
        ASSERT_EQ(ask(questions[0], path), 1);
        plat::Point at = questions[0].first;
        for (std::size_t i = 0; i < path.size(); ++i) {
            at = GetNeighbourPoint(at, path[i]);
            if (i % 5 == 2)
                changes.push_back(at);
        }
    }
    for (std::uint8_t k = 1; k < kDirectionCount; ++k)
        changes.push_back(GetNeighbourPoint(questions[0].second, k));
    for (std::int32_t d = 1; d <= 24; d += 3)
        for (const plat::Point& c : {plat::Point{10 + d, 20}, plat::Point{12, 44 + 2 * d}, plat::Point{10, 20 + 4 * d}})
            changes.push_back(c);
    forget();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const plat::Point c = changes[i];
        if (!IsCellInPlayableArea(c.x, c.y))
            continue;
        SCOPED_TRACE(testing::Message() << "change " << i << " at " << c.x << "," << c.y);
        if (i % 2 == 0)
            PathWorld::Block(c.x, c.y);
        else
            PathWorld::SetPenalty(c.x, c.y, 200);
        std::vector<std::vector<std::uint8_t>> kept;
        std::vector<std::int8_t> keptFound;
        for (const auto& q : questions) {
            kept.emplace_back();
            keptFound.push_back(ask(q, kept.back()));
        }
        const TPointPathMemo saved = PathBuffers().pointPaths[0];
        forget();
        for (std::size_t q = 0; q < std::size(questions); ++q) {
            std::vector<std::uint8_t> fresh;
            EXPECT_EQ(ask(questions[q], fresh), keptFound[q]) << "question " << q;
            EXPECT_EQ(kept[q], fresh) << "question " << q;
        }
        PathBuffers().pointPaths[0] = saved;
    }
    // A change far from where the first question's wave went leaves its answer kept (given
    // without a wave); one on its way does not.
    std::vector<std::uint8_t> path;
    const std::pair<plat::Point, plat::Point> open = {{30, 60}, {34, 80}};
    ASSERT_EQ(ask(open, path), 1);
    PathWorld::Block(58, 150);
    PathBuffers().frontPeak = 0;
    ASSERT_EQ(ask(open, path), 1);
    EXPECT_EQ(PathBuffers().frontPeak, 0u) << "answered by a wave after a far change";
    plat::Point on = open.first;
    for (std::size_t i = 0; i < path.size() / 2; ++i)
        on = GetNeighbourPoint(on, path[i]);
    PathWorld::Block(on.x, on.y);
    ASSERT_EQ(ask(open, path), 1);
    EXPECT_GT(PathBuffers().frontPeak, 0u) << "answered without a wave after a change on the way";
}

// Groups setting out from one place to goals of their own, the maps changing between some of
// the questions: every answer is the path a search with nothing kept gives, for goals near and
// far, a goal on a blocked cell, a goal walled off (and then opened) and one beyond where the
// first wave went; and a later goal nearer than an earlier one, or one walled off as an earlier
// one was, is answered without a wave while the maps stand.
TEST(PathSearch, FormationSearchesFromOneStartGiveTheFreshSearchesPaths)
{
    PathWorld w(64, 160);
    // Costly ground in patches, so that the labels are not those of open ground.
    for (std::int32_t y = 4; y < 156; ++y)
        for (std::int32_t x = 3; x < 61; ++x)
            if ((x * 7 + y * 3) % 11 < 3)
                PathWorld::SetPenalty(x, y, static_cast<std::uint8_t>(40 + (x * y) % 200));
    PathWorld::Paint(20, 100, {"##########################"});
    for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
        const plat::Point n = GetNeighbourPoint({50, 140}, k);
        PathWorld::Block(n.x, n.y);
    }
    PathWorld::Block(36, 70);
    const auto pixel = [](plat::Point c) {
        const testworld::TPixel p = testworld::CellCentre(c.x, c.y);
        return std::pair{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
    };
    const plat::Point start{30, 60};
    const auto ask = [&](plat::Point goal, std::vector<std::uint8_t>& path) {
        const auto [x0, y0] = pixel(start);
        const auto [x1, y1] = pixel(goal);
        return FindPathFromPointToPoint(g_pLandPassMap, x0, y0, x1, y1, path);
    };
    struct TQuestion {
        const char* name;
        plat::Point goal;
        std::function<void()> change; // made before the question
    };
    const std::vector<TQuestion> questions = {
        {"a goal at middle distance", {40, 90}, [] {}},
        {"a nearer goal", {34, 76}, [] {}},
        {"a goal on a blocked cell", {36, 70}, [] {}},
        {"a goal beside the start", {30, 62}, [] {}},
        {"a nearer goal after a far change", {26, 48}, [] { PathWorld::Block(55, 150); }},
        {"a goal past the wall", {30, 130}, [] {}},
        {"a goal walled off", {50, 140}, [] {}},
        {"a goal walled off once its wall opens", {50, 140}, [] {
             const plat::Point gap = GetNeighbourPoint({50, 140}, 1);
             PathWorld::SetLand(gap.x, gap.y, 0);
         }},
        {"the first goal after costly ground beside the start",
         {40, 90}, [] { PathWorld::SetPenalty(31, 64, 250); }},
        {"a goal after a wall on the way", {38, 84}, [] { PathWorld::Paint(30, 72, {"########"}); }},
        {"a goal beyond the first wave's reach", {12, 10}, [] {}},
        {"a goal at the edge of the last wave", {20, 20}, [] {}},
        {"a goal near the start after the ground under a wall changes",
         {34, 78}, [] { PathWorld::SetPenalty(33, 72, 250); }},
        {"a goal near the start after costly ground beside it is made cheap again",
         {31, 67}, [] { PathWorld::SetPenalty(31, 64, 0); }},
        {"a goal near the start after a cell of the wall opens on costly ground", {33, 76}, [] {
             PathWorld::SetLand(32, 72, 0);
             PathWorld::SetPenalty(32, 72, 120);
         }},
        {"the same goal once that cell is blocked again with its ground unchanged",
         {33, 76}, [] { PathWorld::Block(32, 72); }},
        {"a goal behind the long wall", {33, 112}, [] {}},
        {"the same goal once a gap opens in the wall before it",
         {33, 112}, [] { PathWorld::SetLand(33, 100, 0); }},
        {"a goal further behind the wall, the maps standing", {36, 124}, [] {}},
        {"a goal behind the wall after costly ground in its gap",
         {34, 118}, [] { PathWorld::SetPenalty(33, 100, 90); }},
        // A wall across the map on the first rows of a band of regions that no wave steps into.
        {"a goal before a wall across the map", {30, 141}, [] {
             PathWorld::Paint(4, 144, {"#########################################################",
                                       "#########################################################"});
         }},
        {"a goal past a gap opened in that wall", {30, 149}, [] {
             for (const std::int32_t y : {144, 145})
                 PathWorld::SetLand(30, y, 0);
         }},
    };
    for (const TQuestion& q : questions) {
        SCOPED_TRACE(q.name);
        q.change();
        std::vector<std::uint8_t> kept;
        const std::int8_t keptFound = ask(q.goal, kept);
        const TPointPathMemo saved = PathBuffers().pointPaths[0];
        PathBuffers().pointPaths[0] = TPointPathMemo{};
        std::vector<std::uint8_t> fresh;
        EXPECT_EQ(ask(q.goal, fresh), keptFound);
        EXPECT_EQ(kept, fresh);
        PathBuffers().pointPaths[0] = saved;
        // A goal on a blocked cell is the one cell of the way not walkable.
        if (keptFound == 1 && g_pLandPassMap[CellIndex(q.goal.x, q.goal.y)] == 0) {
            const plat::Point end = Walk(start, kept, g_pLandPassMap);
            EXPECT_EQ(end.x, q.goal.x);
            EXPECT_EQ(end.y, q.goal.y);
        }
    }
    // The wave kept for the first goal holds a nearer one: no wave runs for it.
    PathBuffers().pointPaths[0] = TPointPathMemo{};
    std::vector<std::uint8_t> path;
    ASSERT_EQ(ask({40, 90}, path), 1);
    ASSERT_EQ(ask({40, 92}, path), 1);
    PathBuffers().frontPeak = 0;
    ASSERT_EQ(ask({36, 80}, path), 1);
    EXPECT_EQ(PathBuffers().frontPeak, 0u) << "a nearer goal from the same start answered by a wave";
    // A wave that ran out beside a walled-off goal answers it again, and another walled off, without
    // a wave.
    for (const plat::Point walled : {plat::Point{20, 140}, plat::Point{10, 150}})
        for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
            const plat::Point n = GetNeighbourPoint(walled, k);
            PathWorld::Block(n.x, n.y);
        }
    PathBuffers().pointPaths[0] = TPointPathMemo{};
    ASSERT_EQ(ask({40, 90}, path), 1);
    ASSERT_EQ(ask({20, 140}, path), 0);
    PathBuffers().frontPeak = 0;
    EXPECT_EQ(ask({20, 140}, path), 0);
    EXPECT_EQ(ask({10, 150}, path), 0);
    EXPECT_EQ(PathBuffers().frontPeak, 0u) << "a walled-off goal searched for again";
}

// A kept wave runs an eighth past the least label beside its goal as it stood at the first value
// step that labelled a neighbour of the goal; the neighbours are read only after the steps that
// expanded a cell near them. However late that step came, the wave stops between an eighth past
// the least and an eighth past the greatest label beside the goal (and a step's dearest further),
// not at the label limit or when it runs out.
TEST(PathSearch, AKeptFormationWaveStopsAnEighthPastItsGoal)
{
    PathWorld w(64, 160);
    for (std::int32_t y = 4; y < 156; ++y)
        for (std::int32_t x = 3; x < 61; ++x)
            if ((x * 5 + y * 7) % 13 < 4)
                PathWorld::SetPenalty(x, y, static_cast<std::uint8_t>(30 + (x * y) % 220));
    PathWorld::Paint(10, 100, {"###################################", "###################################"});
    const auto pixel = [](plat::Point c) {
        const testworld::TPixel p = testworld::CellCentre(c.x, c.y);
        return std::pair{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
    };
    const std::uint32_t dearest = *std::max_element(g_DirWaveCost + 1, g_DirWaveCost + kDirectionCount) + 255u;
    const plat::Point start{30, 60};
    const plat::Point goals[] = {{40, 90}, {30, 20}, {12, 140}, {31, 63}, {55, 10}};
    for (const plat::Point goal : goals) {
        SCOPED_TRACE(testing::Message() << "goal " << goal.x << ", " << goal.y);
        PathBuffers().pointPaths[0] = TPointPathMemo{};
        std::vector<std::uint8_t> path;
        const auto [x0, y0] = pixel(start);
        // The start asked from once, then the goal: its wave is kept.
        const auto [fx, fy] = pixel({start.x, start.y + 2});
        ASSERT_EQ(FindPathFromPointToPoint(g_pLandPassMap, x0, y0, fx, fy, path), 1);
        const auto [x1, y1] = pixel(goal);
        ASSERT_EQ(FindPathFromPointToPoint(g_pLandPassMap, x0, y0, x1, y1, path), 1);
        const TPointPathMemo& memo = PathBuffers().pointPaths[0];
        ASSERT_EQ(memo.waves.size(), 1u);
        const TKeptWave& kept = memo.waves.front();
        ASSERT_FALSE(kept.ranOut);
        std::uint32_t least = ~0u;
        std::uint32_t most = 0;
        for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
            const plat::Point n = GetNeighbourPoint(goal, k);
            const std::uint32_t v = kept.store.cells[CellIndex(n.x, n.y)];
            if (v > kept.store.base && v - kept.store.base < kept.blockedSpan) {
                least = std::min(least, v - kept.store.base);
                most = std::max(most, v - kept.store.base);
            }
        }
        ASSERT_NE(least, ~0u);
        EXPECT_GE(kept.ranThrough, least + least / 8);
        EXPECT_LE(kept.ranThrough, most + most / 8 + dearest);
    }
}

// The groups of a war set out from cells side by side at one gathering place, to goals near, at
// middle distance and far round the end of a long wall, while the ground changes between the
// questions as a war changes it: cells where the kept waves went early, at the edge of where they
// stopped and where none went are blocked, opened, made costly and cheap again, and some changes
// are undone before the next question. More starts are asked from than waves are kept. Every
// answer is the path (or the failure) a search with nothing kept gives.
TEST(PathSearch, FormationAnswersFollowTheGroundChangingInsideAtTheEdgeOfAndOutsideTheKeptWaves)
{
    PathWorld w(64, 280);
    for (std::int32_t y = 4; y < 276; ++y)
        for (std::int32_t x = 3; x < 61; ++x)
            if ((x * 5 + y * 3) % 13 < 4)
                PathWorld::SetPenalty(x, y, static_cast<std::uint8_t>(20 + (x * y) % 180));
    PathWorld::Paint(3, 120, {"###################################################",
                              "###################################################"});
    const std::vector<std::uint16_t> land(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
    const std::vector<std::uint8_t> penalty(g_pLandPenalty, g_pLandPenalty + g_MapCellCount);
    const plat::Point starts[] = {{30, 40}, {31, 40}, {30, 41}, {31, 42}, {29, 41},
                                  {30, 39}, {32, 41}, {29, 39}, {31, 38}, {30, 43}};
    const plat::Point goals[] = {{34, 60}, {26, 58}, {38, 56}, {20, 100}, {44, 104},
                                 {30, 110}, {20, 150}, {40, 170}, {10, 160}};
    const auto fixed = [&](plat::Point c) {
        const auto at = [c](plat::Point p) { return p.x == c.x && p.y == c.y; };
        return !IsCellInPlayableArea(c.x, c.y) || std::any_of(std::begin(starts), std::end(starts), at)
               || std::any_of(std::begin(goals), std::end(goals), at);
    };
    // Per cell, where the kept waves stand: the least label any of them wrote on the cell or beside
    // it (0: none), and the furthest step any of them ran through.
    const auto nearestLabel = [](const TPointPathMemo& memo, plat::Point c) {
        std::uint32_t least = 0;
        for (const TKeptWave& kept : memo.waves) {
            if (kept.ranThrough == 0 || kept.store.cells.size() != g_MapCellCount)
                continue;
            for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
                const plat::Point n = GetNeighbourPoint(c, k);
                if (!CellPointInMap(n))
                    continue;
                const std::uint32_t v = kept.store.cells[CellIndex(n.x, n.y)];
                if (v > kept.store.base && v - kept.store.base < kept.blockedSpan
                    && (least == 0 || v - kept.store.base < least))
                    least = v - kept.store.base;
            }
        }
        return least;
    };
    const auto furthest = [](const TPointPathMemo& memo) {
        std::uint32_t most = 0;
        for (const TKeptWave& kept : memo.waves)
            if (kept.ranThrough != 0 && !kept.ranOut)
                most = std::max(most, kept.ranThrough);
        return most;
    };
    std::mt19937 random(31);
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<plat::Point> changed;
    int where[3] = {}; // changes made inside, at the edge of and outside the kept waves
    for (int round = 0; round < 600; ++round) {
        const TPointPathMemo& memo = PathBuffers().pointPaths[0];
        const int kind = round % 4;
        if (kind == 3 && !changed.empty()) {
            // A change undone: the ground as it was before any change.
            const std::size_t i = below(changed.size());
            const plat::Point c = changed[i];
            PathWorld::SetLand(c.x, c.y, land[CellIndex(c.x, c.y)]);
            PathWorld::SetPenalty(c.x, c.y, penalty[CellIndex(c.x, c.y)]);
            changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (kind < 3) {
            // A cell of the wanted kind, looked for at random: labelled early, near the furthest
            // step a kept wave stopped at, or with no label on it or beside it.
            const std::uint32_t edge = furthest(memo);
            for (int tries = 0; tries < 400; ++tries) {
                const plat::Point c{static_cast<std::int32_t>(3 + below(58)),
                                    static_cast<std::int32_t>(4 + below(272))};
                if (fixed(c))
                    continue;
                const std::uint32_t label = nearestLabel(memo, c);
                const bool wanted = kind == 0   ? label != 0 && label < 400
                                    : kind == 1 ? label != 0 && edge != 0 && label + 60 > edge && label < edge + 60
                                                : label == 0;
                if (!wanted)
                    continue;
                ++where[kind];
                const std::size_t poz = CellIndex(c.x, c.y);
                const std::uint8_t was = g_pLandPenalty[poz];
                if (round % 3 == 0)
                    PathWorld::SetLand(c.x, c.y, g_pLandPassMap[poz] == 0 ? PASS_BLOCKED : 0);
                else if (round % 3 == 1)
                    PathWorld::SetPenalty(c.x, c.y, static_cast<std::uint8_t>(was > 100 ? below(3) : 150 + below(100)));
                else // a step of one, as the ground smoothed round a moving vehicle takes
                    PathWorld::SetPenalty(
                        c.x, c.y, static_cast<std::uint8_t>(was == 0 || (was < 250 && below(2) == 0) ? was + 1 : was - 1));
                changed.push_back(c);
                break;
            }
        }
        for (int question = 0; question < 2; ++question) {
            const plat::Point from = starts[below(std::size(starts))];
            const plat::Point to = goals[below(std::size(goals))];
            SCOPED_TRACE(testing::Message() << "round " << round << " from (" << from.x << ", " << from.y << ") to ("
                                            << to.x << ", " << to.y << ")");
            std::vector<std::uint8_t> kept;
            const std::int8_t keptFound = AskFormation(from, to, kept);
            const TPointPathMemo saved = PathBuffers().pointPaths[0];
            PathBuffers().pointPaths[0] = TPointPathMemo{};
            std::vector<std::uint8_t> fresh;
            ASSERT_EQ(AskFormation(from, to, fresh), keptFound);
            ASSERT_EQ(kept, fresh);
            PathBuffers().pointPaths[0] = saved;
        }
    }
    // Each kind of change was made; had one never been, the fixture would not show its faults.
    EXPECT_GT(where[0], 10);
    EXPECT_GT(where[1], 10);
    EXPECT_GT(where[2], 10);
}

TEST(PathSearch, TheReachableCellsAgreeWithTheFormationSearch)
{
    struct ReachCase {
        const char* name;
        int picture; // as PaintPicture; 4 the wall of 1 with its gap closed
        plat::Point goal;
        bool reached;
    };
    const ReachCase cases[] = {
        {"open ground", 0, {12, 60}, true},
        {"through the wall's gap", 1, {12, 60}, true},
        {"behind a closed wall", 4, {12, 60}, false},
        {"inside a closed ring", 3, {20, 50}, false},
        {"a blocked goal beside open ground, as a building's cell", 0, {14, 40}, true},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathWorld w;
        PaintPicture(c.picture == 4 ? 1 : c.picture);
        if (c.picture == 4)
            for (std::int32_t y : {30, 31})
                PathWorld::Block(20, y);
        if (c.goal.x == 14)
            PathWorld::Block(14, 40);
        std::vector<std::uint8_t> reached;
        MarkReachableCells(g_pLandPassMap, 10, 20, reached);
        ASSERT_EQ(reached.size(), static_cast<std::size_t>(g_MapCellCount));
        EXPECT_EQ(reached[CellIndex(10, 20)], 1) << "the start";
        EXPECT_EQ(IsGoalReached(reached, c.goal.x, c.goal.y), c.reached);
        const testworld::TPixel from = testworld::CellCentre(10, 20);
        const testworld::TPixel to = testworld::CellCentre(c.goal.x, c.goal.y);
        std::vector<std::uint8_t> path;
        EXPECT_EQ(FindPathFromPointToPoint(g_pLandPassMap, static_cast<std::int32_t>(from.x),
                                           static_cast<std::int32_t>(from.y), static_cast<std::int32_t>(to.x),
                                           static_cast<std::int32_t>(to.y), path),
                  c.reached ? 1 : 0);
    }
    // Outside the playable area nothing is reached, and a goal off the map never is.
    PathWorld w;
    std::vector<std::uint8_t> reached;
    MarkReachableCells(g_pLandPassMap, 0, 0, reached);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), 1), 0);
    MarkReachableCells(g_pLandPassMap, 10, 20, reached);
    EXPECT_FALSE(IsGoalReached(reached, -1, 20));
    EXPECT_FALSE(IsGoalReached(reached, 10, g_MapHeight));
}

TEST(PathSearch, WaveFrontsGrowPastTenThousandCells)
{
    // Costly odd rows beside cheap even ones: the wave runs ahead over the even rows while every
    // odd cell it touches waits in the front for 259 value steps.
    PathWorld w(400, 800);
    for (std::int32_t y = 1; y < g_MapHeight; y += 2)
        std::fill_n(g_pLandPenalty + CellIndex(0, y), g_MapWidth, std::uint8_t{250});
    const testworld::TPixel a = testworld::CellCentre(150, 300);
    const testworld::TPixel b = testworld::CellCentre(290, 590);
    std::vector<std::uint8_t> path;
    ASSERT_EQ(FindPathFromPointToPoint(g_pLandPassMap, static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y),
                                       static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), path),
              1);
    const plat::Point end = Walk({150, 300}, path, g_pLandPassMap);
    EXPECT_EQ(end.x, 290);
    EXPECT_EQ(end.y, 590);
    EXPECT_GT(PathBuffers().frontPeak, 10000u) << "the most entries waiting in the front at once";
}

TEST(PathSearch, SearchesWithoutPassMapsFailCleanly)
{
    maptest::TestMap map(40, 80);
    FreePathBuffers();
    std::vector<std::uint8_t> path;
    const std::uint8_t costs[9] = {30, 9, 9, 9, 9, 9, 9, 16, 16};
    EXPECT_EQ(FindPathFromPointToPointEx(g_pLandPassMap, 10, 20, 12, 20, costs, path), 0);
    EXPECT_EQ(FindPathFromPointToPoint(g_pLandPassMap, 100, 500, 900, 900, path), 0);
    std::vector<std::uint8_t> reached{1, 1};
    MarkReachableCells(g_pLandPassMap, 10, 20, reached);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), 1), 0);
    EXPECT_FALSE(IsGoalReached(reached, 10, 20));
}

} // namespace path_search_test
