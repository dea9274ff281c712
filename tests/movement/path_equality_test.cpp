// Today's wave searches against the search as it stood before its rework (path_search_reference):
// the same paths, step for step, on the sample maps and on generated mazes, for the formation
// search (with the land penalty), the trench search (with a forbidden direction) and a vehicle's
// whole-map search. A cross-map search on a 600 x 1200 map, which the old label limit lost, is
// found.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map/map_file.h"
#include "map/map_grid.h"
#include "maps.h"
#include "movement/directions.h"
#include "movement/passability.h"
#include "movement/path_cache.h"
#include "movement/path_search.h"
#include "path_search_reference.h"
#include "path_world.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "test_support.h"

using pathtest::Kind;
using pathtest::PathWorld;

namespace {

struct Lcg {
    std::uint32_t state;
    std::uint32_t Next(std::uint32_t bound)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// The open cells of the playable area.
std::vector<plat::Point> OpenCells(const std::uint16_t* pass)
{
    std::vector<plat::Point> open;
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x)
            if (IsCellInPlayableArea(x, y) && pass[CellIndex(x, y)] == 0)
                open.push_back({x, y});
    return open;
}

// The blocked cells of the playable area: goals a search enters whatever the map holds there.
std::vector<plat::Point> BlockedCells(const std::uint16_t* pass)
{
    std::vector<plat::Point> blocked;
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x)
            if (IsCellInPlayableArea(x, y) && pass[CellIndex(x, y)] != 0)
                blocked.push_back({x, y});
    return blocked;
}

// A pixel inside the cell: its left corner lies on its edge, so 10 pixels to the right.
plat::Point PixelIn(const plat::Point& cell)
{
    const plat::Point p = TileToPixel(cell);
    return {p.x + 10, p.y};
}

struct Counts {
    int compared = 0;
    int found = 0;
};

// The formation and trench searches between pairs of open cells, against the reference.
void ComparePointSearches(const std::uint16_t* pass, std::uint32_t seed, int pairs, Counts& counts)
{
    const std::vector<plat::Point> open = OpenCells(pass);
    ASSERT_GT(open.size(), 100u);
    const std::vector<plat::Point> blocked = BlockedCells(pass);
    Lcg rng{seed};
    static constexpr std::uint8_t kTrenchCosts[9] = {30, 9, 9, 255, 9, 9, 9, 16, 16};
    static constexpr std::uint8_t kMixedCosts[9] = {30, 16, 16, 9, 16, 255, 16, 9, 12};
    std::vector<std::uint8_t> mine, theirs;
    for (int i = 0; i < pairs; ++i) {
        const plat::Point s = open[rng.Next(static_cast<std::uint32_t>(open.size()))];
        plat::Point g = open[rng.Next(static_cast<std::uint32_t>(open.size()))];
        // Every fifth pair a goal on a blocked cell (a building's): the wave enters it all the
        // same, while the blocked cells around it are written as it looks at them.
        if (i % 5 == 1 && !blocked.empty())
            g = blocked[rng.Next(static_cast<std::uint32_t>(blocked.size()))];
        if (s.x == g.x && s.y == g.y)
            continue;
        const plat::Point a = PixelIn(s), b = PixelIn(g);
        const plat::Point sc = PixelToFlatCell(static_cast<float>(a.x), static_cast<float>(a.y));
        const plat::Point gc = PixelToFlatCell(static_cast<float>(b.x), static_cast<float>(b.y));
        ASSERT_TRUE(sc.x == s.x && sc.y == s.y && gc.x == g.x && gc.y == g.y);
        SCOPED_TRACE(testing::Message() << "from (" << s.x << ", " << s.y << ") to (" << g.x << ", " << g.y << ")");

        const std::int8_t r1 = FindPathFromPointToPoint(pass, a.x, a.y, b.x, b.y, mine);
        const std::int8_t r0 = pathref::SearchCells(pass, s, g, g_DirWaveCost, g_pLandPenalty, false, theirs);
        EXPECT_EQ(r1, r0) << "formation search";
        EXPECT_EQ(mine, theirs) << "formation search";

        const std::int8_t e1 = FindPathFromPointToPointEx(pass, s.x, s.y, g.x, g.y, kTrenchCosts, mine);
        const std::int8_t e0 = pathref::SearchCells(pass, s, g, kTrenchCosts, nullptr, true, theirs);
        EXPECT_EQ(e1, e0) << "trench search";
        EXPECT_EQ(mine, theirs) << "trench search";
        counts.compared += 2;
        counts.found += (r0 == 1) + (e0 == 1);
        // Every few pairs, costs that do not fall into two groups in direction order: the cells
        // an entry reaches go to three buckets, one direction at a time.
        if (i % 4 == 0) {
            const std::int8_t m1 = FindPathFromPointToPointEx(pass, s.x, s.y, g.x, g.y, kMixedCosts, mine);
            const std::int8_t m0 = pathref::SearchCells(pass, s, g, kMixedCosts, nullptr, true, theirs);
            EXPECT_EQ(m1, m0) << "trench search, mixed costs";
            EXPECT_EQ(mine, theirs) << "trench search, mixed costs";
            ++counts.compared;
            counts.found += m0 == 1;
        }
    }
}

// A vehicle's own search against the reference: goals far from the start (the whole-map round)
// and a few cells off (the round around the start first).
void CompareVehicleSearches(PathWorld& w, std::uint32_t seed, int pairs, Counts& counts)
{
    TUnit* u = w.Place(Kind::Vehicle, g_MapWidth / 2, g_MapHeight / 2);
    ASSERT_NE(u, nullptr);
    // The unit's own reserved cells are left out of the comparison: the reference knows nothing of them.
    if (g_pCellFlags != nullptr)
        std::fill_n(g_pCellFlags, g_MapCellCount, std::uint8_t{0});
    std::vector<plat::Point> open = OpenCells(g_pVehiclePassMap);
    ASSERT_GT(open.size(), 100u);
    Lcg rng{seed};
    std::vector<std::uint8_t> theirs;
    for (int i = 0; i < pairs; ++i) {
        const plat::Point s = open[rng.Next(static_cast<std::uint32_t>(open.size()))];
        plat::Point g = open[rng.Next(static_cast<std::uint32_t>(open.size()))];
        // Every third pair a goal a few cells off: the round around the start comes first.
        if (i % 3 == 2) {
            g = {s.x + static_cast<std::int32_t>(rng.Next(5)) - 2, s.y + static_cast<std::int32_t>(rng.Next(9)) - 4};
            if (!IsCellInPlayableArea(g.x, g.y) || g_pVehiclePassMap[CellIndex(g.x, g.y)] != 0 || (g.x == s.x && g.y == s.y))
                continue;
        }
        SCOPED_TRACE(testing::Message() << "vehicle from (" << s.x << ", " << s.y << ") to (" << g.x << ", " << g.y << ")");
        // A failed search may block an enclosed goal in the pass map: the reference runs first.
        const std::int8_t r0 = pathref::SearchCells(g_pVehiclePassMap, s, g, g_DirWaveCost, nullptr, false, theirs);
        u->MapX = static_cast<std::uint16_t>(s.x);
        u->MapY = static_cast<std::uint16_t>(s.y);
        const std::int8_t r1 = FindPath(u, g.x, g.y);
        EXPECT_EQ(r1, r0);
        if (r1 == 1 && r0 == 1)
            EXPECT_EQ(std::vector<std::uint8_t>(u->Path, u->Path + u->PathLength), theirs);
        ++counts.compared;
        counts.found += r0 == 1;
    }
}

// Walls of random lengths, north-south and east-west, with random penalties: corridors and dead
// ends of every shape.
void PaintMaze(std::uint32_t seed)
{
    Lcg rng{seed};
    const int walls = g_MapWidth * g_MapHeight / 40;
    for (int i = 0; i < walls; ++i) {
        std::int32_t x = static_cast<std::int32_t>(rng.Next(static_cast<std::uint32_t>(g_MapWidth)));
        std::int32_t y = static_cast<std::int32_t>(rng.Next(static_cast<std::uint32_t>(g_MapHeight)));
        const int length = 2 + static_cast<int>(rng.Next(10));
        const bool across = rng.Next(2) == 0;
        for (int k = 0; k < length && x < g_MapWidth && y < g_MapHeight - 1; ++k) {
            PathWorld::Block(x, y);
            PathWorld::Block(x, y + 1);
            if (across)
                ++x;
            else
                y += 2;
        }
    }
    for (std::size_t c = 0; c < g_MapCellCount; ++c)
        g_pLandPenalty[c] = static_cast<std::uint8_t>(rng.Next(4) == 0 ? rng.Next(120) : 0);
}

} // namespace

TEST(PathEquality, GeneratedMazesGiveTheSamePathsAsBefore)
{
    struct Maze {
        std::uint16_t width, height;
        std::uint32_t seed;
    };
    for (const Maze& m : {Maze{40, 80, 1}, Maze{60, 160, 7}, Maze{100, 200, 23}}) {
        SCOPED_TRACE(testing::Message() << m.width << " x " << m.height);
        PathWorld w(m.width, m.height);
        PaintMaze(m.seed);
        Counts counts;
        ComparePointSearches(g_pLandPassMap, m.seed * 31u + 5u, 40, counts);
        CompareVehicleSearches(w, m.seed * 17u + 3u, 30, counts);
        EXPECT_GT(counts.found, counts.compared / 4) << "most pairs are joined";
    }
}

TEST(PathEquality, TheSampleMapsGiveTheSamePathsAsBefore)
{
    struct Named {
        const char* file;
        sampledata::SampleMap (*make)();
    };
    const Named maps[] = {{"Coast.dat", &sampledata::MakeCoastMap},
                          {"Hills.dat", &sampledata::MakeHillsMap},
                          {"Battle.dat", &sampledata::MakeBattleMap}};
    testsupport::TempDir dir;
    for (const Named& named : maps) {
        SCOPED_TRACE(named.file);
        const sampledata::SampleMap map = named.make();
        const auto file = sampledata::BuildMapFile(map.data, map.tail, true);
        ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), std::string("Maps/") + named.file, file.data(), file.size()));
        plat::SetGameRoot(dir.Path());
        const bool loaded = LoadMapFile(named.file, nullptr);
        plat::SetGameRoot(".");
        ASSERT_TRUE(loaded);
        MakeBasicMap();
        ASSERT_NE(g_pLandPassMap, nullptr);
        Counts counts;
        ComparePointSearches(g_pLandPassMap, 11, 30, counts);
        ComparePointSearches(g_pVehiclePassMap, 13, 20, counts);
        EXPECT_GT(counts.found, counts.compared / 4);
        g_PathHelper.Clear();
        DestroyMap();
    }
}

TEST(PathEquality, ACrossMapSearchOnTheLargestMapIsFound)
{
    // 600 x 1200 cells: the path from corner to corner runs past 8,000 label values, where the
    // search used to give up.
    PathWorld w(600, 1200);
    std::vector<std::uint8_t> path;
    const plat::Point s{10, 20}, g{590, 1180};
    const plat::Point a = PixelIn(s), b = PixelIn(g);
    ASSERT_EQ(FindPathFromPointToPoint(g_pLandPassMap, a.x, a.y, b.x, b.y, path), 1);
    std::vector<std::uint8_t> old;
    EXPECT_EQ(pathref::SearchCells(g_pLandPassMap, s, g, g_DirWaveCost, g_pLandPenalty, false, old), 0)
        << "the old search gave up";
    const plat::Point end = pathtest::Walk(s, path, g_pLandPassMap);
    EXPECT_TRUE(end.x == g.x && end.y == g.y) << end.x << ", " << end.y;
}
