// Today's wave searches against the search as it stood before its rework (path_search_reference):
// the same paths, step for step, on the sample maps and on generated mazes, for the formation
// search (with the land penalty), the trench search (with a forbidden direction) and a vehicle's
// whole-map search. A cross-map search on a 600 x 1200 map, which the old label limit lost, is
// found. A table of pairs on the sample maps keeps the paths the searches give today, and on the
// Coast map and mazes every label below the goal's equals the reference's.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "maps.h"
#include "path_search_reference.h"
#include "path_world.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "test_support.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_cache.h"
#include "world/movement/path_search.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace path_equality_test {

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

// Open ground whose penalty rises and falls in waves, as the slopes of rolling land give it: the
// labels of one value step spread over many later steps, so that most steps find their entries in
// several runs; over low ground the broad front of an open field brings steps of many dozens of
// entries. The goals lie near enough, or the ground is low enough, that the reference's label limit
// does not cut the search.
TEST(PathEquality, FormationSearchesOverRollingLandGiveTheSamePathsAsBefore)
{
    struct Field {
        std::uint16_t width, height;
        std::uint32_t seed;
        std::uint32_t crest;              // the highest penalty, noise aside
        std::int32_t reachX, reachY;      // how far the goal lies from the start at most
    };
    const Field fields[] = {
        {200, 400, 3, 2, 200, 400},
        {160, 320, 9, 40, 20, 60},
        {120, 240, 41, 160, 10, 24},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(testing::Message() << f.width << " x " << f.height << ", penalty up to " << f.crest);
        PathWorld w(f.width, f.height);
        Lcg rng{f.seed};
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x) {
                const auto across = static_cast<std::uint32_t>(x * 7 + y * 3) % 23;
                const auto along = static_cast<std::uint32_t>(y * 5 + x) % 37;
                const std::uint32_t rise = (across < 12 ? across : 23 - across) + (along < 19 ? along : 37 - along);
                g_pLandPenalty[CellIndex(x, y)] = static_cast<std::uint8_t>(rise * f.crest / 29 + rng.Next(3));
            }
        // Short walls, as trees and rocks stand, so that fronts split and meet again behind them.
        for (int i = 0; i < g_MapWidth * g_MapHeight / 50; ++i) {
            const auto x = static_cast<std::int32_t>(rng.Next(static_cast<std::uint32_t>(g_MapWidth)));
            const auto y = static_cast<std::int32_t>(rng.Next(static_cast<std::uint32_t>(g_MapHeight - 8)));
            for (std::int32_t k = 0, length = 1 + static_cast<std::int32_t>(rng.Next(8)); k < length; ++k)
                PathWorld::Block(x, y + k);
        }
        const std::vector<plat::Point> open = OpenCells(g_pLandPassMap);
        ASSERT_GT(open.size(), 100u);
        std::vector<std::uint8_t> mine, theirs;
        int compared = 0, found = 0;
        for (int i = 0; i < 12; ++i) {
            const plat::Point s = open[rng.Next(static_cast<std::uint32_t>(open.size()))];
            const auto off = [&](std::int32_t reach) {
                return static_cast<std::int32_t>(rng.Next(static_cast<std::uint32_t>(2 * reach + 1))) - reach;
            };
            const std::int32_t dx = off(f.reachX);
            const plat::Point g{s.x + dx, s.y + off(f.reachY)};
            if (!IsCellInPlayableArea(g.x, g.y) || g_pLandPassMap[CellIndex(g.x, g.y)] != 0 || (s.x == g.x && s.y == g.y))
                continue;
            SCOPED_TRACE(testing::Message() << "from (" << s.x << ", " << s.y << ") to (" << g.x << ", " << g.y << ")");
            const plat::Point a = PixelIn(s), b = PixelIn(g);
            const std::int8_t r1 = FindPathFromPointToPoint(g_pLandPassMap, a.x, a.y, b.x, b.y, mine);
            const std::int8_t r0 = pathref::SearchCells(g_pLandPassMap, s, g, g_DirWaveCost, g_pLandPenalty, false, theirs);
            EXPECT_EQ(r1, r0);
            EXPECT_EQ(mine, theirs);
            ++compared;
            found += r0 == 1;
        }
        EXPECT_GT(found, compared / 2) << "most pairs are joined";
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

// The paths the searches give, recorded for a table of pairs on the sample maps, so that work on
// the cost of a cell cannot move a step: across the map, some sixty to a hundred steps, a dozen, a
// few cells (the round around the start first) and pairs picked at random, each for a vehicle's
// own search, the formation search (with the land penalty) and the trench search (a forbidden
// direction). A step count and a digest of the steps stand for each path.
namespace {

constexpr std::uint16_t kRecordType = 3;

enum class Search { Vehicle, Formation, Trench };

struct RecordedPath {
    const char* map;
    Search search;
    plat::Point start, goal;
    int result;          // what the search returned
    std::size_t steps;   // the path's length
    std::uint64_t digest; // FNV-1a of its direction codes
};

std::uint64_t PathDigest(const std::uint8_t* path, std::size_t length)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < length; ++i) {
        h ^= path[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The path a search gives now, from a fresh cache.
RecordedPath SearchNow(const char* map, Search search, const plat::Point& s, const plat::Point& g, TUnit& vehicle)
{
    static constexpr std::uint8_t kTrenchCosts[9] = {30, 9, 9, 255, 9, 9, 9, 16, 16};
    g_PathHelper.Clear();
    std::vector<std::uint8_t> path;
    int result = 0;
    switch (search) {
    case Search::Vehicle:
        vehicle.MapX = static_cast<std::uint16_t>(s.x);
        vehicle.MapY = static_cast<std::uint16_t>(s.y);
        result = FindPath(&vehicle, g.x, g.y);
        if (result == 1)
            path.assign(vehicle.Path, vehicle.Path + vehicle.PathLength);
        break;
    case Search::Formation: {
        const plat::Point a = PixelIn(s), b = PixelIn(g);
        result = FindPathFromPointToPoint(g_pLandPassMap, a.x, a.y, b.x, b.y, path);
        break;
    }
    case Search::Trench:
        result = FindPathFromPointToPointEx(g_pLandPassMap, s.x, s.y, g.x, g.y, kTrenchCosts, path);
        break;
    }
    return {map, search, s, g, result, path.size(), PathDigest(path.data(), path.size())};
}

// The pairs of one map: from the first open cell near the top left to the cells a breadth-first
// fill of the vehicle pass map reaches last, 10,000th and 400th, a few cells off, and at random.
std::vector<std::pair<plat::Point, plat::Point>> PairsOf(const std::uint16_t* pass)
{
    std::vector<std::pair<plat::Point, plat::Point>> pairs;
    plat::Point s{-1, -1};
    for (std::int32_t y = PASS_BORDER_TOP + 2; y < g_MapHeight / 2 && s.x < 0; ++y)
        for (std::int32_t x = PASS_BORDER_LEFT + 2; x < g_MapWidth / 2 && s.x < 0; ++x)
            if (pass[CellIndex(x, y)] == 0)
                s = {x, y};
    if (s.x < 0)
        return pairs;
    std::vector<std::uint8_t> seen(g_MapCellCount, 0);
    std::vector<plat::Point> order{s};
    seen[CellIndex(s.x, s.y)] = 1;
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
            const plat::Point n = GetNeighbourPoint(order[i], k);
            if (!IsCellInPlayableArea(n.x, n.y) || pass[CellIndex(n.x, n.y)] != 0 || seen[CellIndex(n.x, n.y)] != 0)
                continue;
            seen[CellIndex(n.x, n.y)] = 1;
            order.push_back(n);
        }
    pairs.push_back({s, order.back()});
    pairs.push_back({s, order[std::min<std::size_t>(order.size() - 1, 10000)]});
    pairs.push_back({s, order[std::min<std::size_t>(order.size() - 1, 400)]});
    pairs.push_back({s, order[std::min<std::size_t>(order.size() - 1, 12)]});
    Lcg rng{77};
    for (int i = 0; i < 6; ++i)
        pairs.push_back({order[rng.Next(static_cast<std::uint32_t>(order.size()))],
                         order[rng.Next(static_cast<std::uint32_t>(order.size()))]});
    return pairs;
}

const RecordedPath kRecordedPaths[] = {
    {"Coast.dat", Search::Vehicle, {6, 12}, {156, 470}, 1, 379, 0xf8d36ccbc14b9af1ull},
    {"Coast.dat", Search::Formation, {6, 12}, {156, 470}, 1, 379, 0xcf75bcc3e8e4a2d1ull},
    {"Coast.dat", Search::Trench, {6, 12}, {156, 470}, 1, 379, 0xcd0a837e070739c1ull},
    {"Coast.dat", Search::Vehicle, {6, 12}, {86, 45}, 1, 97, 0x6ded9198ca0b0aa5ull},
    {"Coast.dat", Search::Formation, {6, 12}, {86, 45}, 1, 97, 0x330b25f62e4e1285ull},
    {"Coast.dat", Search::Trench, {6, 12}, {86, 45}, 1, 97, 0x330b25f62e4e1285ull},
    {"Coast.dat", Search::Vehicle, {6, 12}, {10, 37}, 1, 17, 0x348615e3e879aba5ull},
    {"Coast.dat", Search::Formation, {6, 12}, {10, 37}, 1, 17, 0x348615e3e879aba5ull},
    {"Coast.dat", Search::Trench, {6, 12}, {10, 37}, 1, 17, 0x348615e3e879aba5ull},
    {"Coast.dat", Search::Vehicle, {6, 12}, {6, 15}, 1, 2, 0x082bbe07b4e5ad01ull},
    {"Coast.dat", Search::Formation, {6, 12}, {6, 15}, 1, 2, 0x082bbe07b4e5ad01ull},
    {"Coast.dat", Search::Trench, {6, 12}, {6, 15}, 1, 2, 0x082bbe07b4e5ad01ull},
    {"Coast.dat", Search::Vehicle, {142, 439}, {19, 218}, 1, 234, 0x36a3e4ed481c74a9ull},
    {"Coast.dat", Search::Formation, {142, 439}, {19, 218}, 1, 234, 0x738b428c331f1221ull},
    {"Coast.dat", Search::Trench, {142, 439}, {19, 218}, 1, 234, 0xa4c7ee2824e7a153ull},
    {"Coast.dat", Search::Vehicle, {36, 139}, {51, 13}, 1, 78, 0x5f6cf570c50f3b33ull},
    {"Coast.dat", Search::Formation, {36, 139}, {51, 13}, 1, 78, 0x5f6cf570c50f3b33ull},
    {"Coast.dat", Search::Trench, {36, 139}, {51, 13}, 1, 78, 0x5f6cf570c50f3b33ull},
    {"Coast.dat", Search::Vehicle, {150, 222}, {54, 272}, 1, 121, 0xb8df6eb88861af09ull},
    {"Coast.dat", Search::Formation, {150, 222}, {54, 272}, 1, 121, 0xc6017087c0e6f121ull},
    {"Coast.dat", Search::Trench, {150, 222}, {54, 272}, 1, 121, 0x0042b1f0109539b9ull},
    {"Coast.dat", Search::Vehicle, {130, 32}, {101, 386}, 1, 206, 0xdace04d922af2739ull},
    {"Coast.dat", Search::Formation, {130, 32}, {101, 386}, 1, 206, 0x1d2f185f3b6bd619ull},
    {"Coast.dat", Search::Trench, {130, 32}, {101, 386}, 1, 206, 0x77683e09f6253713ull},
    {"Coast.dat", Search::Vehicle, {36, 338}, {156, 227}, 1, 176, 0xbbaa926f79ae58c7ull},
    {"Coast.dat", Search::Formation, {36, 338}, {156, 227}, 1, 176, 0x14f82ca75ab43925ull},
    {"Coast.dat", Search::Trench, {36, 338}, {156, 227}, 1, 176, 0xaaf0abd934e0da8dull},
    {"Coast.dat", Search::Vehicle, {49, 406}, {133, 47}, 1, 264, 0x8bcefdea4ff7f069ull},
    {"Coast.dat", Search::Formation, {49, 406}, {133, 47}, 1, 264, 0xb5c0c1fc8a0c2189ull},
    {"Coast.dat", Search::Trench, {49, 406}, {133, 47}, 1, 264, 0x62629d5c09de3001ull},
    {"Hills.dat", Search::Vehicle, {9, 12}, {92, 277}, 1, 216, 0xfad30e604c4c18a3ull},
    {"Hills.dat", Search::Formation, {9, 12}, {92, 277}, 1, 216, 0xededdb29d41aec09ull},
    {"Hills.dat", Search::Trench, {9, 12}, {92, 277}, 1, 216, 0xf2836faa8083ef61ull},
    {"Hills.dat", Search::Vehicle, {9, 12}, {89, 62}, 1, 105, 0xd7adc42c43286345ull},
    {"Hills.dat", Search::Formation, {9, 12}, {89, 62}, 1, 105, 0x6f1fd8603dabe8daull},
    {"Hills.dat", Search::Trench, {9, 12}, {89, 62}, 1, 105, 0x6568c0f9fcde3e08ull},
    {"Hills.dat", Search::Vehicle, {9, 12}, {18, 27}, 1, 17, 0x3e2c992b26cb9449ull},
    {"Hills.dat", Search::Formation, {9, 12}, {18, 27}, 1, 17, 0x80b10e54e9726b93ull},
    {"Hills.dat", Search::Trench, {9, 12}, {18, 27}, 1, 17, 0x80b10e54e9726b93ull},
    {"Hills.dat", Search::Vehicle, {9, 12}, {8, 14}, 1, 2, 0x0835ed07b4ee5163ull},
    {"Hills.dat", Search::Formation, {9, 12}, {8, 14}, 1, 2, 0x0835ed07b4ee5163ull},
    {"Hills.dat", Search::Trench, {9, 12}, {8, 14}, 1, 2, 0x082bb407b4e59c03ull},
    {"Hills.dat", Search::Vehicle, {84, 16}, {58, 110}, 1, 73, 0x64de40ddf58342d3ull},
    {"Hills.dat", Search::Formation, {84, 16}, {58, 110}, 1, 73, 0x85054ab1815972d3ull},
    {"Hills.dat", Search::Trench, {84, 16}, {58, 110}, 1, 73, 0x788c372eee964939ull},
    {"Hills.dat", Search::Vehicle, {60, 40}, {8, 117}, 1, 95, 0x527cf2e55fcdba05ull},
    {"Hills.dat", Search::Formation, {60, 40}, {8, 117}, 1, 90, 0x5bdb7fd2918cfb74ull},
    {"Hills.dat", Search::Trench, {60, 40}, {8, 117}, 1, 91, 0xd2a64b3cf5e432a5ull},
    {"Hills.dat", Search::Vehicle, {82, 201}, {40, 244}, 1, 65, 0x0bc6da0b8da6fe05ull},
    {"Hills.dat", Search::Formation, {82, 201}, {40, 244}, 1, 64, 0x672ed3b593cd2c64ull},
    {"Hills.dat", Search::Trench, {82, 201}, {40, 244}, 1, 65, 0x0345bbc36c9b6433ull},
    {"Hills.dat", Search::Vehicle, {6, 248}, {29, 160}, 1, 67, 0x3c9f1fc09462cc8eull},
    {"Hills.dat", Search::Formation, {6, 248}, {29, 160}, 1, 67, 0xc47c0f9f4e2e95feull},
    {"Hills.dat", Search::Trench, {6, 248}, {29, 160}, 1, 67, 0x23c840cc159dc956ull},
    {"Hills.dat", Search::Vehicle, {70, 164}, {64, 124}, 1, 26, 0x2edc4de33a09a8bbull},
    {"Hills.dat", Search::Formation, {70, 164}, {64, 124}, 1, 26, 0x7a470cd81882aa61ull},
    {"Hills.dat", Search::Trench, {70, 164}, {64, 124}, 1, 26, 0x93f7e1ebf033cb63ull},
    {"Hills.dat", Search::Vehicle, {44, 42}, {25, 15}, 1, 32, 0x30f90ae687aafd7cull},
    {"Hills.dat", Search::Formation, {44, 42}, {25, 15}, 1, 32, 0x102123ccfac9e463ull},
    {"Hills.dat", Search::Trench, {44, 42}, {25, 15}, 1, 32, 0x087474f4aff4f0a1ull},
    {"Battle.dat", Search::Vehicle, {6, 12}, {32, 110}, 1, 75, 0xc05b3c24e03bf0e1ull},
    {"Battle.dat", Search::Formation, {6, 12}, {32, 110}, 1, 75, 0x862ce929914b8b11ull},
    {"Battle.dat", Search::Trench, {6, 12}, {32, 110}, 1, 75, 0x862ce929914b8b11ull},
    {"Battle.dat", Search::Vehicle, {6, 12}, {32, 110}, 1, 75, 0xc05b3c24e03bf0e1ull},
    {"Battle.dat", Search::Formation, {6, 12}, {32, 110}, 1, 75, 0x862ce929914b8b11ull},
    {"Battle.dat", Search::Trench, {6, 12}, {32, 110}, 1, 75, 0x862ce929914b8b11ull},
    {"Battle.dat", Search::Vehicle, {6, 12}, {7, 43}, 1, 17, 0x0d06a2ab95dc120dull},
    {"Battle.dat", Search::Formation, {6, 12}, {7, 43}, 1, 17, 0x6a3f6e3fd24f5b35ull},
    {"Battle.dat", Search::Trench, {6, 12}, {7, 43}, 1, 17, 0x6a3f6e3fd24f5b35ull},
    {"Battle.dat", Search::Vehicle, {6, 12}, {6, 15}, 1, 2, 0x082bbe07b4e5ad01ull},
    {"Battle.dat", Search::Formation, {6, 12}, {6, 15}, 1, 2, 0x082bbe07b4e5ad01ull},
    {"Battle.dat", Search::Trench, {6, 12}, {6, 15}, 1, 2, 0x082bbe07b4e5ad01ull},
    {"Battle.dat", Search::Vehicle, {31, 37}, {12, 27}, 1, 25, 0xbe50d24cb65fa536ull},
    {"Battle.dat", Search::Formation, {31, 37}, {12, 27}, 1, 24, 0x1858ae77813a28edull},
    {"Battle.dat", Search::Trench, {31, 37}, {12, 27}, 1, 24, 0x1858ae77813a28edull},
    {"Battle.dat", Search::Vehicle, {9, 72}, {21, 55}, 1, 28, 0x7be4001512fd289aull},
    {"Battle.dat", Search::Formation, {9, 72}, {21, 55}, 1, 21, 0x3d1cd3c1d7478f38ull},
    {"Battle.dat", Search::Trench, {9, 72}, {21, 55}, 1, 21, 0x3d1cd3c1d7478f38ull},
    {"Battle.dat", Search::Vehicle, {9, 45}, {32, 34}, 1, 28, 0x701e995db1db2ff7ull},
    {"Battle.dat", Search::Formation, {9, 45}, {32, 34}, 1, 28, 0x701e995db1db2ff7ull},
    {"Battle.dat", Search::Trench, {9, 45}, {32, 34}, 1, 28, 0x701e995db1db2ff7ull},
    {"Battle.dat", Search::Vehicle, {16, 78}, {17, 34}, 1, 23, 0x63145b99b080efc2ull},
    {"Battle.dat", Search::Formation, {16, 78}, {17, 34}, 1, 23, 0x63145b99b080efc2ull},
    {"Battle.dat", Search::Trench, {16, 78}, {17, 34}, 1, 23, 0x63145b99b080efc2ull},
    {"Battle.dat", Search::Vehicle, {28, 50}, {12, 96}, 1, 39, 0x1c4a24feb2bc6ec1ull},
    {"Battle.dat", Search::Formation, {28, 50}, {12, 96}, 1, 39, 0x1c4a24feb2bc6ec1ull},
    {"Battle.dat", Search::Trench, {28, 50}, {12, 96}, 1, 39, 0xe68cbd232dab2761ull},
    {"Battle.dat", Search::Vehicle, {5, 21}, {17, 72}, 1, 37, 0x5f3b103ee04a838dull},
    {"Battle.dat", Search::Formation, {5, 21}, {17, 72}, 1, 37, 0x5f3b103ee04a838dull},
    {"Battle.dat", Search::Trench, {5, 21}, {17, 72}, 1, 37, 0x5f3b103ee04a838dull},
};

} // namespace

TEST(PathEquality, TheSampleMapsKeepTheirRecordedPaths)
{
    struct Named {
        const char* file;
        sampledata::SampleMap (*make)();
    };
    const Named maps[] = {{"Coast.dat", &sampledata::MakeCoastMap},
                          {"Hills.dat", &sampledata::MakeHillsMap},
                          {"Battle.dat", &sampledata::MakeBattleMap}};
    testsupport::TempDir dir;
    std::vector<RecordedPath> now;
    for (const Named& named : maps) {
        const char* const name = named.file;
        const sampledata::SampleMap map = named.make();
        const auto file = sampledata::BuildMapFile(map.data, map.tail, true);
        ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), std::string("Maps/") + name, file.data(), file.size()));
        plat::SetGameRoot(dir.Path());
        const bool loaded = LoadMapFile(name, nullptr);
        plat::SetGameRoot(".");
        ASSERT_TRUE(loaded);
        MakeBasicMap();
        ASSERT_NE(g_pVehiclePassMap, nullptr);
        TBasicUnit type;
        type.ClosePath = 1;
        TBasicUnit* const saved = g_UnitTypes[kRecordType];
        g_UnitTypes[kRecordType] = &type;
        {
            TUnit vehicle(kRecordType, 0);
            for (const auto& [s, g] : PairsOf(g_pVehiclePassMap))
                for (Search search : {Search::Vehicle, Search::Formation, Search::Trench})
                    now.push_back(SearchNow(name, search, s, g, vehicle));
        }
        g_UnitTypes[kRecordType] = saved;
        g_PathHelper.Clear();
        DestroyMap();
    }
    ASSERT_EQ(now.size(), std::size(kRecordedPaths));
    int found = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const RecordedPath& r = kRecordedPaths[i];
        const RecordedPath& n = now[i];
        SCOPED_TRACE(testing::Message() << r.map << " search " << static_cast<int>(r.search) << " from (" << r.start.x
                                        << ", " << r.start.y << ") to (" << r.goal.x << ", " << r.goal.y << ")");
        ASSERT_STREQ(n.map, r.map);
        ASSERT_EQ(n.search, r.search);
        ASSERT_TRUE(n.start.x == r.start.x && n.start.y == r.start.y && n.goal.x == r.goal.x && n.goal.y == r.goal.y);
        EXPECT_EQ(n.result, r.result);
        EXPECT_EQ(n.steps, r.steps);
        EXPECT_EQ(n.digest, r.digest);
        found += r.result == 1;
    }
    EXPECT_GT(found, static_cast<int>(now.size()) / 2) << "most pairs are joined";
}

// Every label a search writes, not only the path read back from them: a cell takes the label of
// the first entry of the least label to reach it, so the order of the front decides the labels
// (and, through them, later paths) wherever two entries of one label reach the same cell.
namespace {

enum class Labels { NotHeld, Same, Differ };

// Today's labels, left in the shared search store, against the reference's work map. Both label
// every cell below the goal's label before they stop, so every open cell of the playable area
// (the goal aside) that either labelled below it carries the same label in both. NotHeld when no
// wave of this pair wrote to the store since it stood at baseBefore (a kept wave answered it).
Labels CompareLabels(const std::uint16_t* pass, plat::Point s, plat::Point g, std::uint32_t baseBefore,
                     std::string& first)
{
    const TCellStore& store = PathBuffers().store;
    if (store.cells.size() != g_MapCellCount || store.base == baseBefore)
        return Labels::NotHeld;
    const auto mine = [&](std::size_t i) -> std::uint32_t {
        return store.cells[i] > store.base ? store.cells[i] - store.base : 0;
    };
    const std::size_t goal = CellIndex(g.x, g.y);
    const std::uint32_t top = mine(goal);
    if (mine(CellIndex(s.x, s.y)) != 1 || top == 0)
        return Labels::NotHeld;
    const std::vector<std::uint16_t>& theirs = pathref::LastWorkMap();
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x) {
            const std::size_t i = CellIndex(x, y);
            if (!IsCellInPlayableArea(x, y) || pass[i] != 0 || i == goal)
                continue;
            const std::uint32_t m = mine(i) == 0 ? ~0u : mine(i);
            const std::uint32_t r = theirs[i] == 0 ? ~0u : theirs[i];
            if (std::min(m, r) < top && m != r) {
                first = "cell (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(mine(i))
                    + " against " + std::to_string(theirs[i]) + ", the goal's label " + std::to_string(top);
                return Labels::Differ;
            }
        }
    return Labels::Same;
}

struct LabelCounts {
    int vehicle = 0;   // the units' two costs, whole map or the round around the start
    int forbidden = 0; // a forbidden direction, and three costs
    int penalty = 0;   // the land penalty on top, when the shared store held the wave
};

// The searches of each pair, the reference first (a failed search may block an enclosed goal).
void CompareLabelsOfPairs(const std::vector<std::pair<plat::Point, plat::Point>>& pairs, TUnit& vehicle,
                          LabelCounts& counts)
{
    static constexpr std::uint8_t kTrenchCosts[9] = {30, 9, 9, 255, 9, 9, 9, 16, 16};
    static constexpr std::uint8_t kMixedCosts[9] = {30, 16, 16, 9, 16, 255, 16, 9, 12};
    std::vector<std::uint8_t> mine, theirs;
    std::string first;
    for (const auto& [s, g] : pairs) {
        if (s.x == g.x && s.y == g.y)
            continue;
        SCOPED_TRACE(testing::Message() << "from (" << s.x << ", " << s.y << ") to (" << g.x << ", " << g.y << ")");
        if (pathref::SearchCells(g_pVehiclePassMap, s, g, g_DirWaveCost, nullptr, false, theirs) == 1) {
            vehicle.MapX = static_cast<std::uint16_t>(s.x);
            vehicle.MapY = static_cast<std::uint16_t>(s.y);
            const std::uint32_t before = PathBuffers().store.base;
            if (FindPath(&vehicle, g.x, g.y) == 1) {
                const Labels same = CompareLabels(g_pVehiclePassMap, s, g, before, first);
                EXPECT_NE(same, Labels::Differ) << "vehicle: " << first;
                counts.vehicle += same == Labels::Same;
            }
        }
        for (const std::uint8_t* costs : {kTrenchCosts, kMixedCosts}) {
            const std::uint32_t before = PathBuffers().store.base;
            if (pathref::SearchCells(g_pLandPassMap, s, g, costs, nullptr, true, theirs) == 1
                && FindPathFromPointToPointEx(g_pLandPassMap, s.x, s.y, g.x, g.y, costs, mine) == 1) {
                const Labels same = CompareLabels(g_pLandPassMap, s, g, before, first);
                EXPECT_NE(same, Labels::Differ) << "forbidden direction, costs " << int{costs[1]} << "..: " << first;
                counts.forbidden += same == Labels::Same;
            }
        }
        const plat::Point a = PixelIn(s), b = PixelIn(g);
        const std::uint32_t before = PathBuffers().store.base;
        if (pathref::SearchCells(g_pLandPassMap, s, g, g_DirWaveCost, g_pLandPenalty, false, theirs) == 1
            && FindPathFromPointToPoint(g_pLandPassMap, a.x, a.y, b.x, b.y, mine) == 1) {
            const Labels same = CompareLabels(g_pLandPassMap, s, g, before, first);
            EXPECT_NE(same, Labels::Differ) << "penalty: " << first;
            counts.penalty += same == Labels::Same;
        }
    }
}

} // namespace

TEST(PathEquality, EveryLabelBelowTheGoalIsTheReferencesOnTheCoastMapAndMazes)
{
    // The Coast sample map, then mazes of walls with random penalties.
    struct Case {
        const char* name;
        std::uint16_t width, height; // 0: the Coast sample map
        std::uint32_t seed;
    };
    const Case cases[] = {{"Coast", 0, 0, 0}, {"maze 60 x 160", 60, 160, 7}, {"maze 100 x 200", 100, 200, 23}};
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PathWorld> world;
        if (c.width == 0) {
            const sampledata::SampleMap map = sampledata::MakeCoastMap();
            const auto file = sampledata::BuildMapFile(map.data, map.tail, true);
            ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), "Maps/Coast.dat", file.data(), file.size()));
            plat::SetGameRoot(dir.Path());
            const bool loaded = LoadMapFile("Coast.dat", nullptr);
            plat::SetGameRoot(".");
            ASSERT_TRUE(loaded);
            MakeBasicMap();
        } else {
            world = std::make_unique<PathWorld>(c.width, c.height);
            PaintMaze(c.seed);
        }
        ASSERT_NE(g_pVehiclePassMap, nullptr);
        // The vehicle's reserved cells are left out: the reference knows nothing of them.
        if (g_pCellFlags != nullptr)
            std::fill_n(g_pCellFlags, g_MapCellCount, std::uint8_t{0});
        TBasicUnit type;
        type.ClosePath = 1;
        TBasicUnit* const saved = g_UnitTypes[kRecordType];
        g_UnitTypes[kRecordType] = &type;
        LabelCounts counts;
        {
            TUnit vehicle(kRecordType, 0);
            std::vector<std::pair<plat::Point, plat::Point>> pairs = PairsOf(g_pVehiclePassMap);
            // A goal a few cells off in a few directions: the round around the start alone.
            const plat::Point s = pairs.front().first;
            for (const plat::Point d : {plat::Point{1, 3}, plat::Point{-1, 2}, plat::Point{0, -4}})
                if (IsCellInPlayableArea(s.x + d.x, s.y + d.y) && g_pVehiclePassMap[CellIndex(s.x + d.x, s.y + d.y)] == 0)
                    pairs.push_back({s, {s.x + d.x, s.y + d.y}});
            CompareLabelsOfPairs(pairs, vehicle, counts);
        }
        g_UnitTypes[kRecordType] = saved;
        EXPECT_GT(counts.vehicle, 4);
        EXPECT_GT(counts.forbidden, 4);
        EXPECT_GT(counts.penalty, 2);
        g_PathHelper.Clear();
        if (c.width == 0)
            DestroyMap();
    }
}

} // namespace path_equality_test
