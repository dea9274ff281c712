// The real game load on the sample game folder: a mission builds the world, the teardown frees
// all of it so that the next load works, a load that stops at any step is freed cleanly, and a
// random map starts from the setup screen's players; a save of a running game comes back as it was
// saved, and a damaged one is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "game/game_keys.h"
#include "game/game_load.h"
#include "game/game_main.h"
#include "game/mission.h"
#include "game/sample_world_fixture.h"
#include "game/save_game.h"
#include "game/test_hooks.h"
#include "missions.h"
#include "platform/bytes.h"
#include "platform/events.h"
#include "sample_data.h"
#include "scene/building_graphics.h"
#include "scene/fog.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "scene/particles.h"
#include "ui/setup_screen.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/trenches.h"
#include "world/map/water.h"
#include "world/players/market.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace game_world_test {

namespace {

// Drives whole game loads through LoadGame and ReplaceGameFromSave and then reads the game's
// global state to see what was built, refused or freed. The fixture keeps a copy of the load's
// service table, so a test may swap single steps for failing ones, and frees whatever game is left
// at the end. The save tests unpack a save into its raw chunks, damage or compare those bytes, and
// pack them again before loading. Players, buildings, maps, log and settings are process-wide, so
// the order of load, save, free and reset inside a test matters.
class GameWorldTest : public SampleWorldTest {
protected:
    // The service table is copied only after the base set-up, so that anything put into it there
    // is part of what gets restored. The log is emptied last, so that a test's searches of it find
    // nothing from the set-up.
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        saved = GameLoadServices();
        MyPlayer = 0;
        ClearLog();
    }
    // The game is freed first, while the sample folder and devices of the fixture still stand.
    // Tests that have already freed their game come through here too, so FreeGame has to accept a
    // second call. The loader thread is given time to go idle before the base teardown.
    void TearDown() override
    {
        FreeGame();
        GameLoadServices() = saved;
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }
    // Holds for a freed game and equally for a load that stopped half-way and was then freed. It
    // walks all the building slots and player slots, not just those the last mission used, so a
    // leftover in a high slot shows as well. The checks are EXPECTs, so one run reports everything
    // left behind.
    void ExpectNoWorld()
    {
        EXPECT_EQ(g_pWater, nullptr);
        EXPECT_EQ(g_pParticleSystems, nullptr) << "the session's particle systems go with its water";
        EXPECT_EQ(g_pHeightMap, nullptr);
        EXPECT_EQ(g_wNumPlayer, 0);
        for (int p = 0; p < kHouseSlots; ++p)
            EXPECT_EQ(g_pHouse[p], nullptr) << p;
        for (TStrateg* player : g_Strateg)
            EXPECT_EQ(player, nullptr);
        for (int side = 0; side < PARAM_SIDES; ++side)
            EXPECT_EQ(g_NationUnitTypeCount[side], 0) << side;
        EXPECT_TRUE(g_VisibleHouses.empty()) << "the drawn buildings of a freed game";
    }

    // Gives the path for the test's own file access, with forward slashes. The game is handed the
    // same files relative to its folder with backslashes: Game("Save/bad.svg") and "Save\\bad.svg"
    // name one file.
    std::string Game(const std::string& name) const { return folder->Path() + "/" + name; }

    TGameLoadServices saved;
};

} // namespace

TEST_F(GameWorldTest, SampleMissionBuildsTheWorldAndTeardownFreesIt)
{
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr)) << Log();
    EXPECT_EQ(g_MapWidth, 160);
    EXPECT_EQ(g_MapHeight, 480);
    // This must stop the test on failure, because the loop below follows g_Strateg and g_pHouse
    // for eight players.
    ASSERT_EQ(g_wNumPlayer, 8);
    for (int p = 0; p < 8; ++p) {
        ASSERT_NE(g_Strateg[p], nullptr);
        EXPECT_EQ(NumHouse[p], 1) << p;
        // Together with the count of one building above, this says that the player's single
        // starting building is of type 6.
        EXPECT_EQ(g_HouseTypeCount[p][6], 1) << p;
        EXPECT_EQ(g_pHouse[p][0].PhaseState, 0) << "a finished building";
        EXPECT_DOUBLE_EQ(g_Strateg[p]->Res[0].spendable, 40000.0) << p; // gold
        // The map's units stand before the pass maps are built from the loaded map.
        EXPECT_EQ(NumUnits[p], 5) << p;
    }
    EXPECT_EQ(g_Strateg[0]->ConditionCount, 2);
    EXPECT_EQ(g_MissionTitle, u"Eight flags on the coast");
    ASSERT_NE(g_pWater, nullptr);
    EXPECT_GT(g_pWater->Grid().size(), 0u);
    ASSERT_NE(g_pParticleSystems, nullptr) << "a sinking ship's foam has a list to go to";
    EXPECT_NE(g_FogMiniSurface, nullptr) << "the fog is ready";
    EXPECT_NE(g_UnitProducer[0][0], 0) << "built from the parameter files";
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();

    // A frame drawn before the teardown left the buildings it showed in the renderer's list.
    g_VisibleHouses.push_back({&g_pHouse[0][0], 1});
    // The entry just pushed points into player 0's building array, which this call frees. The list
    // therefore has to be emptied with the array, or the next drawing would follow a dangling
    // pointer; ExpectNoWorld checks that it is.
    ASSERT_TRUE(FreeGame());
    ExpectNoWorld();
    EXPECT_EQ(g_FogMiniSurface, nullptr);

    // A second load on the freed state works as the first.
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Test.mis", false, nullptr)) << Log();
    // Two players after a game of eight: a player count or building table kept from the first load
    // would show here.
    EXPECT_EQ(g_wNumPlayer, 2);
    EXPECT_EQ(NumHouse[1], 1);
}

TEST_F(GameWorldTest, ALoadStoppedAtAnyStepIsFreedCleanly)
{
    // Each fallible step fails in turn; the teardown after it must release exactly what was made.
    const struct {
        const char* name;
        // Overwrites one entry of the service table with a function that reports failure and
        // leaves the other steps real.
        std::function<void(TGameLoadServices&)> fail;
    } steps[] = {
        {"LoadObjects", [](TGameLoadServices& s) { s.LoadObjects = [] { return false; }; }},
        {"LoadBasicParametrs", [](TGameLoadServices& s) { s.LoadBasicParametrs = [] { return false; }; }},
        {"InitPathFinding", [](TGameLoadServices& s) { s.InitPathFinding = [] { return false; }; }},
        {"CreateWater", [](TGameLoadServices& s) { s.CreateWater = [] { return false; }; }},
        {"LoadMission", [](TGameLoadServices& s) { s.LoadMission = [](const char*, TGameSetup*) { return false; }; }},
        {"MiniMapInit", [](TGameLoadServices& s) { s.MiniMapInit = [] { return false; }; }},
        {"InitSuperFog", [](TGameLoadServices& s) { s.InitSuperFog = [] { return false; }; }},
        {"LoadMinimapFrame", [](TGameLoadServices& s) { s.LoadMinimapFrame = [] { return false; }; }},
        {"WaitLoaderIdle", [](TGameLoadServices& s) { s.WaitLoaderIdle = [](std::uint32_t) { return false; }; }},
    };
    for (const auto& step : steps) {
        // Starts from the full table each time, so that exactly one step fails per round and the
        // failure of the round before does not linger.
        GameLoadServices() = saved;
        step.fail(GameLoadServices());
        EXPECT_FALSE(LoadGame("Data\\Campaigns\\Sample\\Hills.mis", false, nullptr)) << step.name;
        // The real services go back before the teardown, so that FreeGame is tested on a
        // half-built game and not on the stub that stopped the load.
        GameLoadServices() = saved;
        EXPECT_TRUE(FreeGame()) << step.name;
        ExpectNoWorld();
    }
    // After nine broken loads and teardowns the same mission must still load completely, which
    // catches leftover state that ExpectNoWorld does not look at.
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Hills.mis", false, nullptr)) << Log();
    EXPECT_EQ(g_wNumPlayer, 2);
}

TEST_F(GameWorldTest, BadMissionFilesAreRefusedWithoutAWorld)
{
    const std::vector<std::uint8_t> good = testsupport::ReadAll(Game("Data/Campaigns/Sample/Hills.mis"));
    ASSERT_GT(good.size(), MISSION_CONDITIONS_OFFSET);
    // Keeps only the first 3000 bytes. The expected log line shows that the cut falls inside the
    // player block, so the mission is refused before its map is loaded and the height map stays
    // null.
    testsupport::WriteText(Game("Data/Campaigns/Sample/Cut.mis"), std::string(good.begin(), good.begin() + 3000));
    EXPECT_FALSE(LoadGame("Data\\Campaigns\\Sample\\Cut.mis", false, nullptr));
    EXPECT_TRUE(Logged("cut short in its player block")) << Log();
    EXPECT_TRUE(Logged("Load mission FAILED"));
    EXPECT_EQ(g_pHeightMap, nullptr);

    // A mission naming a map that does not exist.
    sampledata::MissionRecord m;
    // All other fields keep the record's defaults, so the mission file itself reads well and the
    // load gets as far as opening the map.
    m.mapName = "Nowhere.dat";
    const std::vector<std::uint8_t> bytes = sampledata::BuildMissionFile(m);
    testsupport::WriteText(Game("Data/Campaigns/Sample/Nowhere.mis"), std::string(bytes.begin(), bytes.end()));
    ClearLog();
    EXPECT_FALSE(LoadGame("Data\\Campaigns\\Sample\\Nowhere.mis", false, nullptr));
    EXPECT_TRUE(Logged("MapInit() FAILED")) << Log();
    EXPECT_TRUE(FreeGame());
    ExpectNoWorld();
}

TEST_F(GameWorldTest, RandomMapStartsTheSetupScreensPlayers)
{
    // With a null path, LoadGame takes its game from these settings: the game type, the map name
    // and the rows of the setup screen.
    g_GameType = GAME_TYPE_RANDOM_MAP;
    std::snprintf(g_RandomMapName, sizeof g_RandomMapName, "Coast.dat");
    g_SetupPlayerCount = 3;
    for (int i = 0; i < 8; ++i) {
        g_SetupPlayers[i] = {};
        // All eight rows are filled although only the first three play. Their nations 0, 1 and 2
        // differ, which lets the checks below recognise a row after it has been moved. Row 1 gets
        // colour 9 to exercise the replacement of a colour out of range, and row 0 alone has level
        // 4.
        g_SetupPlayers[i].nation = static_cast<std::uint8_t>(i % 5);
        g_SetupPlayers[i].colour = static_cast<std::uint8_t>(i == 1 ? 9 : 7 - i);
        g_SetupPlayers[i].team = static_cast<std::uint8_t>(i + 1);
        g_SetupPlayers[i].level = static_cast<std::uint8_t>(i == 0 ? 4 : 2);
    }
    ASSERT_TRUE(LoadGame(nullptr, false, nullptr)) << Log();
    ASSERT_EQ(g_wNumPlayer, 8) << "every slot of the map exists";
    for (int p = 0; p < 8; ++p) {
        // Places 3 to 7 exist because the map has eight slots, but they are marked as not playing
        // and lose the building the map gave them.
        EXPECT_EQ(g_Strateg[p]->NotPlaying, p >= 3 ? 1 : 0) << p;
        EXPECT_EQ(NumHouse[p], p >= 3 ? 0 : 1) << p;
    }
    // The three rows were dealt to the three places by the shared table; each place holds its
    // row's nation and team, and the rows are written back in their new places.
    auto placeOfNation = [](std::uint8_t nation) {
        // Searches the rows as the load wrote them back. Only the three playing places count,
        // since a row further down could repeat a nation: row 5 has nation 0 again.
        for (int p = 0; p < 3; ++p)
            if (g_SetupPlayers[p].nation == nation)
                return p;
        return -1;
    };
    for (std::uint8_t row = 0; row < 3; ++row) {
        const int p = placeOfNation(row);
        ASSERT_GE(p, 0) << "row " << int(row) << " has a place";
        EXPECT_EQ(g_Strateg[p]->Nation, row);
        // The setup row counts teams from 1 and the player from 0: row 2 was given team 3 and its
        // player must hold team 2.
        EXPECT_EQ(g_Strateg[p]->Team, row) << "the 1-based team of the row";
    }
    // The place is used as an index without a check, which holds because the loop above has
    // already asserted that row 1 has one.
    EXPECT_EQ(g_SetupPlayers[placeOfNation(1)].colour, 0) << "colour 9 becomes 0 and is written back";
    EXPECT_EQ(g_Strateg[MyPlayer]->Nation, 0) << "the local player follows its row";
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    // TearDown restores only the service table and the game, so the game type is put back here for
    // the tests that follow in the same process.
    g_GameType = 0;
}

TEST_F(GameWorldTest, RandomMapOfTheExtraOilModeStartsWithItsOil)
{
    g_GameType = GAME_TYPE_RANDOM_MAP;
    g_GameMode = GAME_MODE_EXTRA_OIL;
    g_StartResources = 1;
    std::snprintf(g_RandomMapName, sizeof g_RandomMapName, "Hills.dat");
    g_SetupPlayerCount = 2;
    for (int i = 0; i < 8; ++i) {
        g_SetupPlayers[i] = {};
        g_SetupPlayers[i].level = static_cast<std::uint8_t>(i == 0 ? 4 : 2);
    }
    ASSERT_TRUE(LoadGame(nullptr, false, nullptr)) << Log();
    for (int p = 0; p < 2; ++p) {
        // The mode changes the stock of resource 4 only for the two players who take part.
        // Resource 0 is checked beside it to show that it still holds the 10000 of the chosen
        // start resources.
        EXPECT_DOUBLE_EQ(g_Strateg[p]->Res[4].spendable, 60000.0) << p;
        EXPECT_DOUBLE_EQ(g_Strateg[p]->Res[0].spendable, 10000.0) << p;
    }
    g_GameType = 0;
    g_GameMode = 0;
}

namespace {

// Returns the unpacked bytes of a save, or an empty vector when the file cannot be read: the null
// pointer then makes an empty range, whatever the size says. The bytes are copied out before the
// loader's buffer is released.
std::vector<std::uint8_t> ReadSaveImage(const char* path)
{
    std::uint32_t size = 0;
    std::uint8_t* bytes = LoadCompressedFile(path, &size);
    std::vector<std::uint8_t> raw(bytes, bytes + (bytes ? size : 0));
    FreeCompressedFile(bytes);
    return raw;
}

// Packs an edited image like a real save, so that a refusal comes from the damaged chunk contents
// and not from the compression round them.
bool WriteSaveImage(const char* path, const std::vector<std::uint8_t>& raw)
{
    return SaveCompressedFile(path, raw.data(), static_cast<std::int32_t>(raw.size()));
}

// (offset of the chunk header, id, length) of each chunk of a raw save.
struct TChunkAt {
    // Points at the header, not the data. The data starts 6 bytes further on, which is why offsets
    // into a block are written as at + 6 + n.
    std::size_t at;
    std::uint16_t id;
    std::uint32_t length;
};
// Walks the headers of 6 bytes: a 16-bit id and a 32-bit length, both little-endian, then the
// data. A chunk at 0 with 100 bytes of data puts the next header at 106. The walk ends when fewer
// than 6 bytes remain. Lengths are taken as they stand, so it is meant for images the game itself
// saved.
std::vector<TChunkAt> ChunksOf(const std::vector<std::uint8_t>& raw)
{
    std::vector<TChunkAt> chunks;
    for (std::size_t at = 0; at + 6 <= raw.size();) {
        const TChunkAt c{at, plat::ReadU16LE(&raw[at]), plat::ReadU32LE(&raw[at + 2])};
        chunks.push_back(c);
        at += 6 + c.length;
    }
    return chunks;
}
// Returns the first chunk with the id. The result refers into the given vector, which must outlive
// it. For an absent id it is a static entry with id 0xFFFF and length 0, so the reference stays
// valid in that case too.
const TChunkAt& ChunkOf(const std::vector<TChunkAt>& chunks, std::uint16_t id)
{
    static const TChunkAt none{0, 0xFFFF, 0};
    for (const TChunkAt& c : chunks)
        if (c.id == id)
            return c;
    return none;
}

// Where two saves first differ: the chunk and the offset inside it.
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    // An empty string means the images are equal. Reaching the end of the shorter one is not
    // enough, because an image with extra bytes at its end is a difference too.
    if (i == n && a.size() == b.size())
        return "";
    // The chunks of the first image name the place: with a header at 100, a difference at byte 110
    // is offset 4 of that chunk's data. When the second image merely goes on longer, no chunk of
    // the first contains the position, and the plain byte number with both sizes is given instead.
    for (const TChunkAt& c : ChunksOf(a))
        if (i >= c.at && i < c.at + 6 + c.length)
            return "chunk " + std::to_string(c.id) + " at " + std::to_string(i - c.at - 6);
    return "byte " + std::to_string(i) + " (sizes " + std::to_string(a.size()) + ", " + std::to_string(b.size()) + ")";
}

// A finished building of player 0 that produces units, with two units queued.
THouse* PlaceFinishedFactory()
{
    const THouse& home = g_pHouse[0][0];
    const std::uint8_t nation = g_Strateg[0]->Nation;
    for (std::uint16_t type = 0; type < HOUSE_TYPES_PER_SIDE; ++type) {
        const THouseType& t = HouseType(nation, type);
        // Passes over building types that produce nothing and those whose first unit the nation
        // does not have, since the unit is queued below.
        if (t.m_Units[0] == HOUSE_LIST_END || GetUnitType(nation, t.m_Units[0]) == nullptr)
            continue;
        // Sets the new building in the same column as the player's starting building, 24 rows
        // further down, to keep the two apart.
        const TFloatPoint at = HouseReferencePixel(home.X, home.Y + 24);
        const std::uint16_t index = AddHouseFromMapData(0, at.x, at.y, type);
        if (index == HOUSE_NONE)
            return nullptr;
        THouse& h = g_pHouse[0][index];
        // With no building work left the phase chosen below is the finished one, which the round
        // trip later expects to find again.
        h.BuildWork = 0;
        if (SelectMapHousePhase(h))
            TakeHousePhase(h, h.PhaseState, h.PhaseVariant);
        // The same unit goes in twice, so the queue has a second entry whose survival can be
        // checked after the load.
        if (!AddUnitToHouseQueue(0, index, t.m_Units[0], 0) || !AddUnitToHouseQueue(0, index, t.m_Units[0], 0))
            return nullptr;
        // Gives each animation its own state that is not zero, 3 for the first, 4 for the second
        // and so on, so that a state lost, reset or swapped by the save shows.
        for (std::uint8_t i = 0; i < h.AnimationCount; ++i)
            h.Animations[i].frameState = 3 + i;
        return &h;
    }
    return nullptr;
}

// A trench piece at the first cell that takes one (by the water); false when the map has none.
bool AddAnyTrench()
{
    // Tries the cells row by row and stops at the first success, so at most one entry is added for
    // player 0. A null answer just means that this cell takes no trench.
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x)
            if (g_TrenchList.AddTrenchEntry(0, x, y) != nullptr)
                return true;
    return false;
}

} // namespace

TEST_F(GameWorldTest, EverySampleMissionSavedLoadedAndSavedAgainGivesTheSameFile)
{
    std::filesystem::create_directories(Game("Save"));
    // Some maps may take no trench. The count makes sure at the end that at least one did, as the
    // trench comparison would otherwise prove nothing.
    int withTrenches = 0;
    for (const std::string& mission : sampledata::SampleMissionPaths()) {
        SCOPED_TRACE(mission);
        ClearLog();
        ASSERT_TRUE(LoadGame(mission.c_str(), false, nullptr)) << Log();
        THouse* factory = PlaceFinishedFactory();
        ASSERT_NE(factory, nullptr) << Log();
        // The index and the queued unit are copied now because the load replaces the building
        // arrays and leaves the factory pointer dangling.
        const std::uint16_t factoryIndex = factory->Index;
        const std::uint16_t queued = factory->Queue[0];
        withTrenches += AddAnyTrench() ? 1 : 0;
        const std::uint16_t trenches = g_TrenchList.Count();
        ASSERT_TRUE(SaveGameData("Save\\round.svg")) << Log();
        // The frame a load draws moves the buildings' animations on by one picture; they are put
        // back where the save had them, so that the two saves compare.
        std::vector<std::uint32_t> frames;
        // Records the states in the order player, building, animation. The loop after the load
        // must walk in exactly this order, since the list holds no keys.
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
            for (std::uint16_t i = 0; i < NumHouse[p]; ++i)
                for (std::uint8_t k = 0; g_pHouse[p][i].Animations != nullptr && k < g_pHouse[p][i].AnimationCount; ++k)
                    frames.push_back(g_pHouse[p][i].Animations[k].frameState);

        ASSERT_TRUE(ReplaceGameFromSave("Save\\round.svg")) << Log();
        const THouse& back = g_pHouse[0][factoryIndex];
        EXPECT_EQ(back.PhaseState, HOUSE_STATE_FINISHED) << "a finished building stays finished";
        EXPECT_EQ(back.FinishedHeld, 1);
        ASSERT_EQ(back.QueueCount, 2);
        EXPECT_EQ(back.Queue[1], queued);
        ASSERT_EQ(back.AnimationCount, back.Type().m_AnimationCount);
        for (std::uint8_t i = 0; i < back.AnimationCount; ++i)
            EXPECT_EQ(back.Animations[i].frameState, 3u + i);
        EXPECT_EQ(g_TrenchList.Count(), trenches);
        EXPECT_EQ(g_MissionTitle.empty(), false);
        std::size_t f = 0;
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
            for (std::uint16_t i = 0; i < NumHouse[p]; ++i)
                for (std::uint8_t k = 0; g_pHouse[p][i].Animations != nullptr && k < g_pHouse[p][i].AnimationCount; ++k)
                    if (f < frames.size())
                        g_pHouse[p][i].Animations[k].frameState = frames[f++];
        // A loaded game with fewer animations leaves the position short of the end and fails here.
        // One with more is kept from reading past the list by the test inside the loop.
        EXPECT_EQ(f, frames.size());
        ASSERT_TRUE(SaveGameData("Save\\again.svg")) << Log();

        const std::vector<std::uint8_t> first = ReadSaveImage("Save\\round.svg");
        const std::vector<std::uint8_t> second = ReadSaveImage("Save\\again.svg");
        ASSERT_FALSE(first.empty());
        // Compares the unpacked images, so a failure names the chunk and the offset in it where
        // the two saves part.
        EXPECT_EQ(FirstDifference(first, second), "");
        ASSERT_TRUE(FreeGame());
    }
    EXPECT_GT(withTrenches, 0);
}

// A save's load reads no map file and names no random map: a game loaded from a save after a random
// map keeps nothing of that game's map name, player count, random map or building refusal, as a
// fresh program's load of the same save has none.
TEST_F(GameWorldTest, ASaveLoadedAfterARandomMapKeepsNoNameOrRefusalOfIt)
{
    // Looks at every element of the buffer and not just up to the terminator, so the tail of a
    // longer old name behind a cleared first character is found too.
    const auto allZero = [](const auto& text) {
        return std::all_of(std::begin(text), std::end(text), [](auto c) { return c == 0; });
    };
    std::filesystem::create_directories(Game("Save"));
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Test.mis", false, nullptr)) << Log();
    // The save is made before the random map is played, so nothing of that map can be in it:
    // whatever is found after the load was left over in memory.
    ASSERT_TRUE(SaveGameData("Save\\mission.svg")) << Log();
    ASSERT_TRUE(FreeGame());

    g_GameType = GAME_TYPE_RANDOM_MAP;
    SetRandomMapName("Coast.dat");
    g_SetupPlayerCount = 2;
    for (int i = 0; i < 8; ++i) {
        g_SetupPlayers[i] = {};
        g_SetupPlayers[i].nation = static_cast<std::uint8_t>(i % 2);
        g_SetupPlayers[i].colour = static_cast<std::uint8_t>(i);
        g_SetupPlayers[i].team = static_cast<std::uint8_t>(i + 1);
        g_SetupPlayers[i].level = static_cast<std::uint8_t>(i == 0 ? 4 : 2);
    }
    ASSERT_TRUE(LoadGame(nullptr, false, nullptr)) << Log();
    // Proves that the leftovers are really there before the save is loaded; without this the
    // checks for zero could pass on fields that were never set. The refusal text is filled by hand
    // for the same reason.
    ASSERT_STREQ(g_MapName, "Coast.dat");
    ASSERT_GT(g_MapPlayerCount, 0);
    std::fill_n(g_CantBuildReason, 20, u'x');
    g_GameType = 0;

    ASSERT_TRUE(ReplaceGameFromSave("Save\\mission.svg")) << Log();
    EXPECT_TRUE(allZero(g_MapName)) << g_MapName;
    EXPECT_EQ(g_MapPlayerCount, 0);
    EXPECT_EQ(g_bRandomMapGame, 0);
    EXPECT_TRUE(allZero(g_RandomMapName)) << "the save of a mission names no random map, and no tail of one";
    EXPECT_TRUE(allZero(g_CantBuildReason));
}

TEST_F(GameWorldTest, DamagedSavesAreRefusedWithTheirReasonAndTheRunningGameStays)
{
    std::filesystem::create_directories(Game("Save"));
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Test.mis", false, nullptr)) << Log();
    ASSERT_TRUE(SaveGameData("Save\\good.svg"));
    const std::vector<std::uint8_t> good = ReadSaveImage("Save\\good.svg");
    const std::vector<TChunkAt> chunks = ChunksOf(good);
    // Rebuilds the image from its chunks, header and data together, and leaves out each one with
    // the given id. The rest stays well formed, so the missing block is the only thing wrong.
    auto without = [&](std::uint16_t id) {
        std::vector<std::uint8_t> raw;
        for (const TChunkAt& c : chunks)
            if (c.id != id)
                raw.insert(raw.end(), good.begin() + c.at, good.begin() + c.at + 6 + c.length);
        return raw;
    };
    const TChunkAt& stat = ChunkOf(chunks, SAVE_CHUNK_GAME_STAT);
    const TChunkAt& map = ChunkOf(chunks, SAVE_CHUNK_GAME_MAP);
    const struct {
        const char* name;
        std::vector<std::uint8_t> raw;
        const char* logged;
    } cases[] = {
        {"no map chunk", without(SAVE_CHUNK_GAME_MAP), "the save holds no map"},
        {"no statistics chunk", without(SAVE_CHUNK_GAME_STAT), "the save holds no game statistics"},
        {"local player 5 of 2",
         [&] {
             // The save has two players, so the valid local players are 0 and 1.
             std::vector<std::uint8_t> raw = good;
             // MyPlayer, the byte before the market's block at the block's end.
             raw[stat.at + 6 + stat.length - MARKET_STATE_BYTES - 1] = 5;
             return raw;
         }(),
         "the local player is not among the players, player 5"},
        {"unknown chunk",
         [&] {
             std::vector<std::uint8_t> raw = good;
             // A complete chunk: id 12, length 1 in four bytes, and one byte of data. Only its id
             // is wrong, so the refusal cannot come from its length.
             raw.insert(raw.end(), {12, 0, 1, 0, 0, 0, 0});
             return raw;
         }(),
         "unknown chunk 12"},
        {"chunk longer than the file",
         [&] {
             std::vector<std::uint8_t> raw = good;
             // Overwrites the length field, 2 bytes into the last header, with a value far beyond
             // what the file holds.
             plat::WriteU32LE(&raw[chunks.back().at + 2], 0x7FFFFFF0u);
             return raw;
         }(),
         "a chunk is longer than the file"},
        {"map tag", [&] {
             std::vector<std::uint8_t> raw = good;
             // Changes the first byte of the block's tag, directly behind the chunk header.
             raw[map.at + 6] = 'X';
             return raw;
         }(),
         "GameMap: the block tag does not match"},
        {"map layers beyond the chunk",
         [&] {
             std::vector<std::uint8_t> raw = good;
             // Changes a 16-bit value 12 bytes into the block's data to 4000, so that the map
             // layers need more bytes than the chunk holds.
             plat::WriteU16LE(&raw[map.at + 6 + 8 + 4], 4000);
             return raw;
         }(),
         "GameMap: the map layers are cut short"},
        {"statistics cut short",
         [&] {
             std::vector<std::uint8_t> raw = good;
             // The length and the data shrink together to 500 bytes, so the next header still
             // follows directly and the walk over the chunks succeeds. Only the reader of the
             // block itself can notice that it ends too early.
             plat::WriteU32LE(&raw[stat.at + 2], 500);
             raw.erase(raw.begin() + stat.at + 6 + 500, raw.begin() + stat.at + 6 + stat.length);
             return raw;
         }(),
         "GameStat: the block is cut short"},
    };
    // The address is compared, not the contents: if it is the same after a refusal, the running
    // game's map was not freed and built anew.
    const std::uint8_t* heights = g_pHeightMap;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        ASSERT_TRUE(WriteSaveImage("Save\\bad.svg", c.raw));
        EXPECT_FALSE(ReplaceGameFromSave("Save\\bad.svg"));
        EXPECT_TRUE(Logged(c.logged)) << Log();
        EXPECT_TRUE(Logged("the running game stays")) << Log();
        EXPECT_EQ(g_pHeightMap, heights);
        EXPECT_EQ(g_wNumPlayer, 2);
        EXPECT_EQ(NumHouse[1], 1);
    }
    ClearLog();
    testsupport::WriteText(Game("Save/bad.svg"), "not a save");
    EXPECT_FALSE(ReplaceGameFromSave("Save\\bad.svg"));
    EXPECT_TRUE(Logged("Load game: cannot read")) << Log();
    EXPECT_EQ(g_pHeightMap, heights);
}

TEST_F(GameWorldTest, SavesRefusedOnlyWhileLoadingLeaveNoGameAndNoCrash)
{
    std::filesystem::create_directories(Game("Save"));
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Test.mis", false, nullptr)) << Log();
    ASSERT_TRUE(SaveGameData("Save\\good.svg"));
    const std::vector<std::uint8_t> good = ReadSaveImage("Save\\good.svg");
    const std::vector<TChunkAt> chunks = ChunksOf(good);
    const TChunkAt& map = ChunkOf(chunks, SAVE_CHUNK_GAME_MAP);
    // The building records and the unit counts lie behind the players' blocks: the map chunk
    // ends with the unit-type values, the unit counts, the units blocks (empty) and the map's own
    // buildings.
    std::uint8_t record[HOUSE_RECORD_SIZE];
    // Writes player 1's building in its saved form and searches the map chunk for those bytes,
    // which finds its place without working out the size of everything before it.
    WriteHouseRecord(g_pHouse[1][0], record);
    const auto found = std::search(good.begin() + map.at, good.begin() + map.at + 6 + map.length, record,
                                   record + HOUSE_RECORD_SIZE);
    ASSERT_NE(found, good.begin() + map.at + 6 + map.length);
    const std::size_t lastRecord = found - good.begin();
    std::size_t unitTypes = 0;
    // Counts the unit types that exist. This has to happen before FreeGame below, because the
    // types are known only while a game is loaded.
    for (int nation = 0; nation < 5; ++nation)
        for (int type = 0; type < UNIT_TYPES_PER_NATION; ++type)
            unitTypes += GetUnitType(nation, type) != nullptr ? 1 : 0;
    // Behind the last building record each known unit type takes 720 bytes, and the unit counts
    // follow. With 10 types they would start 7200 bytes after the record. Each count takes two
    // bytes, so player 1's is at + 2.
    const std::size_t unitCounts = lastRecord + HOUSE_RECORD_SIZE + unitTypes * 720;
    ASSERT_TRUE(FreeGame());

    // Without a running game the check cannot read the units blocks (the unit types are unknown):
    // what only they tell is found while loading. A building's cell is told by its record, which
    // the check reads as the load does.
    const struct {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        int bytes;
        const char* logged;
        // Tells which of two refusals is due: by the check made before loading, or by the load
        // itself after it has begun.
        bool refusedByTheCheck;
    } cases[] = {
        {"building off the map", lastRecord + 8, 30000, 4, "a building whose cell lies outside the map", true},
        {"unit count 65290", unitCounts + 2, 65290, 2, "more units than a player's table holds, player 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> raw = good;
        if (c.bytes == 4)
            plat::WriteU32LE(&raw[c.at], c.value);
        else
            plat::WriteU16LE(&raw[c.at], static_cast<std::uint16_t>(c.value));
        ASSERT_TRUE(WriteSaveImage("Save\\bad.svg", raw));
        ClearLog();
        EXPECT_FALSE(ReplaceGameFromSave("Save\\bad.svg"));
        EXPECT_TRUE(Logged(c.logged)) << Log();
        // Exactly one of the two messages may appear, so a case caught at the wrong stage fails
        // even though the save was refused.
        EXPECT_EQ(Logged("LoadGame FAILED"), !c.refusedByTheCheck) << Log();
        EXPECT_EQ(Logged("the save is refused and the running game stays"), c.refusedByTheCheck) << Log();
        EXPECT_TRUE(FreeGame());
    }

    // A save without a usable map chunk, after an earlier game: the trench list, which writes into
    // the object map, is not applied without the map's layers.
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Hills.mis", false, nullptr)) << Log();
    ASSERT_TRUE(FreeGame());
    std::vector<std::uint8_t> raw = good;
    raw[map.at + 6] = 'X';
    ASSERT_TRUE(WriteSaveImage("Save\\bad.svg", raw));
    ClearLog();
    // Calls the load directly, because ReplaceGameFromSave would already turn away the wrong map
    // tag in its check and the trench list would never be reached.
    EXPECT_FALSE(LoadGame("Save\\bad.svg", true, nullptr));
    EXPECT_TRUE(Logged("the trench list comes without a map")) << Log();
    EXPECT_TRUE(Logged("Load game FAILED")) << Log();
    EXPECT_TRUE(FreeGame());
}

// The developer keys of a sample game started the way KORVELA_TEST_MISSION starts one: Ctrl+Shift+H
// through the window procedure turns them on (the held keys reach the player through its hot-key
// commands), then F alone switches the fog.
TEST_F(GameWorldTest, DeveloperKeysOfATestMissionGameSwitchTheFog)
{
    ::setenv("KORVELA_TEST_MISSION", "Data\\Campaigns\\Sample\\Coast.mis", 1);
    // The variable is set just for this call and removed right after it, so no later test starts
    // from it.
    StartTestGame();
    ::unsetenv("KORVELA_TEST_MISSION");
    ASSERT_EQ(g_wNumPlayer, 8) << Log();
    const std::uint8_t me = MyPlayer;
    g_bDeveloperKeys = 0;
    g_ShiftDown[me] = g_CtrlDown[me] = 0;
    const std::uint8_t fog = g_bFogOfWar;
    // Sends the message through the same window procedure as real input, so the whole path from
    // key to command is covered.
    auto key = [](std::uint32_t message, std::uint32_t code) { WindowProc(message, code, 0); };
    key(plat::MSG_KEYDOWN, plat::VK_CONTROL);
    key(plat::MSG_KEYDOWN, plat::VK_SHIFT);
    EXPECT_EQ(g_CtrlDown[me], 1);
    EXPECT_EQ(g_ShiftDown[me], 1);
    key(plat::MSG_KEYDOWN, 'H');
    EXPECT_EQ(g_bDeveloperKeys, 1);
    // Both keys are let go before F is pressed, since the fog switch is expected for F alone.
    key(plat::MSG_KEYUP, plat::VK_SHIFT);
    key(plat::MSG_KEYUP, plat::VK_CONTROL);
    EXPECT_EQ(g_CtrlDown[me], 0);
    EXPECT_EQ(g_ShiftDown[me], 0);
    key(plat::MSG_KEYDOWN, 'F');
    EXPECT_NE(g_bFogOfWar, fog);
    // A second press switches the fog back, which shows a toggle and not a one-way change.
    key(plat::MSG_KEYDOWN, 'F');
    EXPECT_EQ(g_bFogOfWar, fog);
    g_bDeveloperKeys = 0;
}

} // namespace game_world_test
