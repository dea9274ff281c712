/*
 * Checks the map loader from file to world: a sample map is built in memory, altered as a test
 * needs, written below the fixture's directory and loaded, and then the grids, lists and log are
 * compared with what went in. The loader's calls for players, houses, units and water go to
 * recorders in the fixture, so no real player or building is made. Grids and lists are globals
 * that outlive a load, so some tests plant stale values first and demand that the next load
 * replaces them. The last two tests also run the graphics step, which follows the map load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "land_textures.h"
#include "map_device_fixture.h"
#include "maps.h"
#include "objects.h"
#include "sample_data.h"
#include "game/mission.h"
#include "game/wiring_interface.h"
#include "scene/craters.h"
#include "scene/land_textures.h"
#include "scene/landscape.h"
#include "scene/minimap.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/trenches.h"
#include "world/players/strateg.h"

namespace map_load_test {

namespace {

// The loader's services replaced by recorders; the table is put back after each test.
class MapLoadTest : public MapDeviceTest {
protected:
    // The whole table is copied before any entry is replaced, so a test may swap further entries
    // later and TearDown still restores them all.
    void SetUp() override
    {
        MapDeviceTest::SetUp();
        saved = MapServices();
        TMapServices& s = MapServices();
        s.CreateMapPlayer = [this](const TMapPlayerRecord& r, std::uint8_t kind) {
            players.push_back({std::u16string(r.name), r.nation, kind});
            ++g_wNumPlayer;
            return true;
        };
        s.SetNotPlaying = [this](int p) { notPlaying.push_back(p); };
        s.SetTeam = [this](int p, int team) { teams.push_back({p, team}); };
        s.AddMapHouse = [this](int p, std::int32_t x, std::int32_t y, const TMapHouseRecord& r) {
            houses.push_back({p, x, y, r.type});
            return true;
        };
        s.CreateMapUnit = [this](int p, const TMapUnitRecord&) {
            unitsOf.push_back(p);
            return true;
        };
        s.CanReceiveUnits = [](int) { return true; };
        s.AddNeutralHouse = [this](const TMapHouseRecord&) {
            ++neutralHouses;
            return true;
        };
        // The water is skipped, not stored, but its bytes must be consumed, because the blocks
        // behind it are read from the same stream where this stops. The length depends on the map
        // size, so the globals must already hold this map's width and height.
        s.LoadWater = [this](TIfStreamMemory& in) {
            waterRead = true;
            return SkipWaterBlock(in, g_MapWidth, g_MapHeight);
        };
        MyPlayer = 0;
    }
    // Graphics and resources go first, while the recorders and the base fixture still stand. This
    // also runs after tests that loaded no graphics or have released them already.
    void TearDown() override
    {
        FreeMapGraphics();
        FreeMapResources();
        MapServices() = saved;
        MapDeviceTest::TearDown();
    }
    void WriteMap(const std::string& name, const sampledata::SampleMap& m, bool compressed = true)
    {
        const auto file = sampledata::BuildMapFile(m.data, m.tail, compressed);
        ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), "Maps/" + name, file.data(), file.size()));
    }
    // Uses the width of the map loaded last: on a map 40 wide, cell (5, 15) is entry 15 * 40 + 5 =
    // 605.
    std::uint16_t Object(int x, int y) const { return g_pObjectMap[y * g_MapWidth + x]; }

    struct Player {
        std::u16string name;
        std::uint8_t nation;
        std::uint8_t kind;
    };
    struct House {
        int player, x, y, type;
    };
    TMapServices saved;
    std::vector<Player> players;
    std::vector<int> notPlaying;
    std::vector<std::pair<int, int>> teams;
    std::vector<House> houses;
    std::vector<int> unitsOf;
    int neutralHouses = 0;
    bool waterRead = false;
};

TEST_F(MapLoadTest, SampleMapBuildsTheWorld)
{
    sampledata::SampleMap m = sampledata::MakeTestMap();
    m.tail.neutralHouses.resize(2);
    WriteMap("Test.dat", m);
    ASSERT_TRUE(LoadMapFile("Test.dat", nullptr));
    EXPECT_EQ(g_MapWidth, m.data.width);
    EXPECT_EQ(g_MapHeight, m.data.height);
    EXPECT_EQ(g_MapKind, 1u);
    EXPECT_STREQ(g_MapName, "Test.dat");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].kind, 4); // the local player
    EXPECT_EQ(players[1].kind, 3);
    ASSERT_EQ(houses.size(), 2u);
    // Houses stand on the lifted reference point of their cell.
    const TMapHouseRecord& hq = m.data.houses[1][0];
    const std::uint8_t h = m.data.cells[hq.y * m.data.width + hq.x].height;
    // Odd rows sit half a cell, 48 pixels, to the right of even ones: column 10 gives (20 - 1) *
    // 48 = 912 in row 20 and 20 * 48 = 960 in row 21. The height is subtracted from y, so higher
    // ground moves the house up.
    EXPECT_EQ(houses[1].x, (2 * hq.x - ((hq.y & 1) ? 0 : 1)) * 48);
    EXPECT_EQ(houses[1].y, 24 * hq.y - h);
    EXPECT_EQ(unitsOf.size(), m.data.units[0].size() + m.data.units[1].size());
    EXPECT_TRUE(waterRead);
    EXPECT_EQ(neutralHouses, 2);
    EXPECT_EQ(g_PortPoints.size(), m.tail.portPoints.size());
    FitMiniMapToMap();
    EXPECT_FLOAT_EQ(g_MiniMapScaleX, m.data.width * 0.005f);
    EXPECT_FLOAT_EQ(g_MiniMapPixelScaleY, 200.0f / (static_cast<float>(m.data.height) * 24.0f));
    // Cells: texture words as stored, blocked stones flagged, their code kept without the bit.
    int blocked = 0;
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        ASSERT_EQ(g_pCellInfo[i].base, m.data.cells[i].base);
        ASSERT_EQ(g_pObjectMap[i], m.data.cells[i].object & 0x7FFF);
        // Summed so that the check after the loop can demand at least one flag; with no blocked
        // stone in the sample, the flag check below would never run.
        blocked += g_pCellFlags[i];
        if (m.data.cells[i].object & 0x8000)
            ASSERT_EQ(g_pCellFlags[i], 1);
    }
    EXPECT_GT(blocked, 0);
}

// A file may end between two tail blocks and the load still succeeds. An end before the animation
// or the water is logged, while an end right after the water is normal and logs nothing. A null
// message in the table means that no such line may appear.
TEST_F(MapLoadTest, MissingTailsEndTheLoadWithTheirMessages)
{
    const struct {
        int blocks;
        const char* logged;
        bool water;
    } cases[] = {{0, "end of file before animation", false},
                 {1, "end of file before water", false},
                 {2, nullptr, true},
                 {5, nullptr, true}};
    for (const auto& c : cases) {
        sampledata::SampleMap m = sampledata::MakeTestMap();
        m.tail.blocks = c.blocks;
        WriteMap("t.dat", m);
        ClearLog();
        waterRead = false;
        g_PortPoints = {{1, 1}};
        ASSERT_TRUE(LoadMapFile("t.dat", nullptr)) << c.blocks;
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged)) << c.blocks;
        else
            EXPECT_FALSE(Logged("end of file before")) << c.blocks;
        EXPECT_EQ(waterRead, c.water) << c.blocks;
        // A map without the block has no port points: the previous map's are not kept.
        EXPECT_EQ(g_PortPoints.size(), c.blocks == 5 ? m.tail.portPoints.size() : 0u) << c.blocks;
    }
}

// Whatever ends the tail before the trench block, the list holds this map's pieces only.
TEST_F(MapLoadTest, TrenchesOfThePreviousMapAreGoneAfterAMapWithoutThem)
{
    std::vector<std::uint8_t> oneEntry;
    // Each value is stored low byte first, so 300 becomes 44, 1. With the 14 zero bytes added
    // below, the block is 18 bytes long.
    for (std::uint16_t v : {std::uint16_t{300}, std::uint16_t{1}})
        oneEntry.insert(oneEntry.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    oneEntry.resize(oneEntry.size() + 14, 0);
    oneEntry[4] = 20; // a pontoon piece
    const struct {
        const char* name;
        int blocks;
        bool craters;
    } cases[] = {{"no tail", 0, false}, {"craters only", 1, false}, {"up to water", 2, false},
                 {"neutral objects last", 3, false}, {"with craters", 5, true}};
    for (const auto& c : cases) {
        TIfStreamMemory in(oneEntry.data(), static_cast<std::int32_t>(oneEntry.size()));
        // Filled anew for each case and checked to hold one entry; otherwise the list emptied by
        // the case before would let the final check pass whatever this load did.
        ASSERT_TRUE(g_TrenchList.LoadTrenchList(in)) << c.name;
        ASSERT_EQ(g_TrenchList.Count(), 1) << c.name;
        sampledata::SampleMap m = sampledata::MakeTestMap();
        m.tail.blocks = c.blocks;
        if (c.craters) {
            TOfStreamMemory block;
            // A crater block is a 16-bit count followed by that many saved pictures, so the count
            // must match the number of Save calls.
            block.WriteU16(1);
            TGroundPicture crater;
            crater.m_X = 400.0f;
            crater.m_Y = 300.0f;
            ASSERT_TRUE(crater.Save(block));
            m.tail.craters.assign(block.Data(), block.Data() + block.Size());
        }
        WriteMap("t.dat", m);
        ASSERT_TRUE(LoadMapFile("t.dat", nullptr)) << c.name;
        EXPECT_EQ(g_TrenchList.Count(), 0) << c.name;
    }
}

// The map's name gives its kind, and the kind its season: winter (3) for the "w" maps.
TEST_F(MapLoadTest, TheSeasonFollowsTheMapKind)
{
    const struct {
        const char* name;
        std::uint32_t season;
    } cases[] = {{"Winter.dat", 3}, {"t.dat", 1}, {"wood.dat", 3}, {"random2R.dat", 1}};
    for (const auto& c : cases) {
        WriteMap(c.name, sampledata::MakeTestMap());
        // Zero is none of the expected seasons, so a load that leaves the value alone cannot pass
        // on the previous case's result.
        g_MapSeason = 0;
        ASSERT_TRUE(LoadMapFile(c.name, nullptr)) << c.name;
        EXPECT_EQ(g_MapSeason, c.season) << c.name;
        EXPECT_EQ(g_MapKind, c.season) << c.name;
    }
}

// The crater block is read whole, so the blocks behind it are found.
TEST_F(MapLoadTest, AMapWithCratersKeepsItsWaterNeutralBuildingsTrenchesAndPorts)
{
    sampledata::SampleMap m = sampledata::MakeTestMap();
    m.tail.neutralHouses.resize(2);
    TOfStreamMemory craters;
    craters.WriteU16(3);
    // One picture of each type 0, 1 and 2, at x 400, 450 and 500, to match the count of 3. A
    // picture read too short or too long would make the water block start at the wrong byte.
    for (std::uint8_t set : {0, 1, 2}) {
        TGroundPicture p;
        p.m_Type = set;
        p.m_X = 400.0f + 50.0f * set;
        p.m_Y = 300.0f;
        ASSERT_TRUE(p.Save(craters));
    }
    m.tail.craters.assign(craters.Data(), craters.Data() + craters.Size());
    m.tail.trenchList = {1, 0, 1, 0, 20, 5, 0, 6, 0, 0, 0, 128, 191, 0, 0, 200, 66, 1};
    // The test map has no berth of its own (it has no sea); the block is read all the same.
    m.tail.portPoints = {{20, 30}, {40, 50}};
    WriteMap("c.dat", m);
    g_PortPoints.clear();
    ASSERT_TRUE(LoadMapFile("c.dat", nullptr));
    EXPECT_FALSE(Logged("Map craters unreadable"));
    EXPECT_TRUE(waterRead);
    EXPECT_EQ(neutralHouses, 2);
    EXPECT_NE(g_TrenchList.Entry(0), nullptr);
    EXPECT_EQ(g_PortPoints.size(), m.tail.portPoints.size());
}

// Water that is present but cannot be read ends the load with failure, unlike a tail that stops
// before its water, which still loads.
TEST_F(MapLoadTest, UnreadableWaterFailsTheLoad)
{
    WriteMap("t.dat", sampledata::MakeTestMap());
    MapServices().LoadWater = [](TIfStreamMemory&) { return false; };
    ClearLog();
    EXPECT_FALSE(LoadMapFile("t.dat", nullptr));
    EXPECT_TRUE(Logged("LoadMap() FAILED"));
}

// Points count from column 6 to W - 6 and from row 15 on; codes in the margins are wiped. The list
// takes 199 points, and what comes after them stays in the object map untouched.
TEST_F(MapLoadTest, SpecialPointsInsideTheMarginsAreCountedUpTo199)
{
    sampledata::SampleMap m = sampledata::MakeTestMap();
    m.data.width = 40;
    m.data.height = 60;
    m.data.cells.assign(40 * 60, TMapFileCell{});
    auto at = [&](int x, int y) -> TMapFileCell& { return m.data.cells[y * 40 + x]; };
    // The grid is made smaller by hand, so the units are dropped and the houses move to (10, 20),
    // a cell it surely has.
    for (auto& units : m.data.units)
        units.clear();
    for (auto& h : m.data.houses)
        for (auto& r : h)
            r.x = 10, r.y = 20;
    at(5, 15).object = 9601;  // left margin: removed, not counted
    at(34, 15).object = 9602; // x = W - 6: kept
    at(20, 14).object = 9603; // top margin
    // Counting starts at 1 for the point at (34, 15). Each row takes eight codes, at x 6, 10 and
    // so on to 34, so rows 16 to 39 give 192 and row 40 the last six: 1 + 192 + 6 = 199.
    int placed = 1;
    for (int y = 16; y <= 45 && placed < 199; ++y)
        for (int x = 6; x <= 34 && placed < 199; x += 4, ++placed)
            at(x, y).object = 9601;
    at(20, 45).object = 9602; // the 200th: neither recorded nor removed
    m.tail.water.assign(2 * 40 * 60 * 2 + 2, 0);
    WriteMap("sp.dat", m);
    ASSERT_TRUE(LoadMapFile("sp.dat", nullptr));
    EXPECT_EQ(g_SpecialPointCount, 199);
    EXPECT_EQ(Object(5, 15), 0);
    EXPECT_EQ(Object(20, 14), 0);
    EXPECT_EQ(Object(34, 15), 9602);
    // Points are recorded row by row, so the one in row 15 comes first; the wiped code at (5, 15)
    // takes no entry.
    EXPECT_EQ(g_SpecialPoints[0].x, 34);
    EXPECT_EQ(g_SpecialPoints[0].y, 15);
    EXPECT_EQ(Object(20, 45), 9602);
}

// Nine codes lie side by side in row 50, columns 10 to 18, each compared with the same place in
// the expected list. A refused code becomes 0. The last one keeps 9000 but loses bit 15, which
// turns up as the flag of column 18.
TEST_F(MapLoadTest, ObjectCodesAMapCannotHoldAreCleared)
{
    sampledata::SampleMap m = sampledata::MakeTestMap();
    auto at = [&](int x, int y) -> TMapFileCell& { return m.data.cells[y * m.data.width + x]; };
    const std::uint16_t codes[] = {1500, 150, 11000, 9700, 9701, 99, 100, 9694, 0x8000 | 9000};
    for (int i = 0; i < 9; ++i)
        at(10 + i, 50).object = codes[i];
    WriteMap("c.dat", m);
    MapServices().TrenchEntryExists = [](std::uint16_t slot) { return slot == 1; };
    ClearLog();
    ASSERT_TRUE(LoadMapFile("c.dat", nullptr));
    const std::uint16_t expected[] = {0, 0, 0, 0, 9701, 99, 100, 9694, 9000};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Object(10 + i, 50), expected[i]) << codes[i];
    EXPECT_EQ(g_pCellFlags[50 * g_MapWidth + 18], 1);
    // 11000 is a trench piece of kind 0, which the map tools without the piece system leave out.
    EXPECT_TRUE(Logged("object codes a map cannot hold, cleared: 2"));
    EXPECT_TRUE(Logged("trench entries that do not exist, cleared: 1"));
}

// A slot of kind 0 still gets a player, so player indices stay in step with the slots, but it is
// created with kind 1, reported as not playing and owns nothing.
TEST_F(MapLoadTest, StartRecordSlotLeftEmptyGetsNoHousesOrUnits)
{
    WriteMap("w1.dat", sampledata::MakeTestMap());
    TMapStartRecord start;
    std::u16string name = u"Chosen";
    std::copy(name.begin(), name.end(), start.slots[0].name);
    start.slots[0].nation = 3;
    start.slots[0].team = 2;
    start.slots[0].kind = 2;
    start.slots[1].kind = 0;
    start.slots[1].team = 1;
    ASSERT_TRUE(LoadMapFile("w1.dat", &start));
    EXPECT_EQ(g_MapKind, 3u);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].name, u"Chosen");
    EXPECT_EQ(players[0].nation, 3);
    EXPECT_EQ(players[0].kind, 4); // the local player's slot
    EXPECT_EQ(players[1].kind, 1);
    EXPECT_EQ(notPlaying, std::vector<int>{1});
    // Teams count from 1 in the start record and from 0 in the call: 2 becomes 1, and 1 becomes 0.
    EXPECT_EQ(teams, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}));
    for (const House& h : houses)
        EXPECT_EQ(h.player, 0);
    EXPECT_EQ(houses.size(), 1u);
    for (int p : unitsOf)
        EXPECT_EQ(p, 0);
}

TEST_F(MapLoadTest, WaterAndCoastCellsGetHeight30)
{
    sampledata::SampleMap m = sampledata::MakeTestMap();
    for (TMapFileCell& c : m.data.cells)
        c.height = 80;
    WriteMap("h.dat", m);
    // Columns 0 to 2 are water, of kind 1 in even rows and kind 2 in odd ones. The loop below
    // steps by 7, so rows 0, 7, 14 alternate between the two kinds, and column 3 shows that dry
    // cells keep their 80.
    MapServices().GetWaterKind = [](int x, int y) -> std::uint8_t { return x < 3 ? 1 + (y & 1) : 0; };
    ASSERT_TRUE(LoadMapFile("h.dat", nullptr));
    for (int y = 0; y < g_MapHeight; y += 7) {
        EXPECT_EQ(g_pHeightMap[y * g_MapWidth + 1], 30);
        EXPECT_EQ(g_pHeightMap[y * g_MapWidth + 2], 30);
        EXPECT_EQ(g_pHeightMap[y * g_MapWidth + 3], 80);
    }
}

// A good map is loaded first so that there is something to keep. A file with nine players must be
// refused before it replaces the map globals.
TEST_F(MapLoadTest, RefusedFilesKeepThePreviousMap)
{
    WriteMap("good.dat", sampledata::MakeTestMap());
    ASSERT_TRUE(LoadMapFile("good.dat", nullptr));
    const std::uint16_t width = g_MapWidth;
    sampledata::SampleMap bad = sampledata::MakeTestMap();
    bad.data.players.resize(9);
    WriteMap("bad.dat", bad);
    ClearLog();
    EXPECT_FALSE(LoadMapFile("bad.dat", nullptr));
    EXPECT_EQ(g_MapWidth, width);
    EXPECT_FALSE(LoadMapFile("none.dat", nullptr));
    EXPECT_TRUE(Logged("none.dat Load failed!!!"));
}

// The texture and resource files must be on disk before the load. Each pointer checked after the
// release must be null, as one left behind would outlive its texture, and TearDown's second
// release must find nothing to do.
TEST_F(MapLoadTest, LoadMapMakesAndFreeMapResourcesReleasesTheResources)
{
    ASSERT_TRUE(sampledata::WriteLandTextures(dir.Path()));
    ASSERT_TRUE(sampledata::WriteMapResources(dir.Path()));
    WriteMap("Test.dat", sampledata::MakeTestMap());
    ASSERT_TRUE(LoadMap("Test.dat", true, nullptr));
    ASSERT_TRUE(LoadMapGraphics());
    EXPECT_NE(g_pSelectTexture, nullptr);
    EXPECT_NE(g_pFilterTexture, nullptr);
    EXPECT_NE(g_pUnitFlashTexture, nullptr);
    EXPECT_NE(g_pWhiteTexture, nullptr);
    EXPECT_NE(g_pTintTexture, nullptr);
    for (plat::Texture* t : g_pBurntStains)
        EXPECT_NE(t, nullptr);
    EXPECT_EQ(g_MapQuadBuffers[1].size(), 18000u);
    EXPECT_NE(g_LandTex128[51], nullptr);
    EXPECT_NE(g_LandTex128[135], nullptr);
    // Only grounds the map uses are made: the test map has no snow.
    EXPECT_EQ(g_LandTex64[sampledata::LandTextureNumber(sampledata::Terrain::Snow, 0) - 1], nullptr);
    FreeMapGraphics();
    FreeMapResources();
    EXPECT_EQ(g_pSelectTexture, nullptr);
    EXPECT_EQ(g_pFilterTexture, nullptr);
    EXPECT_EQ(g_pBurntStains[0], nullptr);
    EXPECT_EQ(g_LandTex128[51], nullptr);
    EXPECT_EQ(g_pHeightMap, nullptr);
}

// The first load stops at the missing land textures; once those are written, the second gets as
// far as the burnt stains; the third has no map file at all. The log is cleared before each, so no
// message can come from an earlier load.
TEST_F(MapLoadTest, MissingResourcesFailTheLoadWithTheirMessages)
{
    WriteMap("Test.dat", sampledata::MakeTestMap());
    // The game's load: the world's map, then its pictures.
    const auto load = WiredMissionServices().LoadMap;
    ClearLog();
    EXPECT_FALSE(load("Test.dat", nullptr));
    EXPECT_TRUE(Logged("LandTextures.dat opening ERROR"));
    EXPECT_TRUE(Logged("CreateLandscapeTextures() FAILED"));
    ASSERT_TRUE(sampledata::WriteLandTextures(dir.Path()));
    ClearLog();
    EXPECT_FALSE(load("Test.dat", nullptr));
    EXPECT_TRUE(Logged("FAILED: Data\\Misc\\BurntStains.les"));
    ClearLog();
    EXPECT_FALSE(load("none.dat", nullptr));
    EXPECT_TRUE(Logged("LoadMap () FAILED"));
}

} // namespace

} // namespace map_load_test
