#include "editor/map_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/loader_thread.h"
#include "core/memory_stream.h"
#include "editor/editor.h"
#include "game/game_load.h"
#include "game/mission.h"
#include "game/sample_world_fixture.h"
#include "map/map_fixture.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "scene/minimap.h"
#include "support/test_world.h"
#include "test_support.h"
#include "ui/setup_screen.h"
#include "world/map/map_grid.h"
#include "world/map/trenches.h"
#include "world/map/water.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace map_writer_test {

namespace {

using testworld::TestWorld;

// Little-endian bytes laid out by hand, to hold the writer's output against.
struct Bytes {
    std::vector<std::uint8_t> v;
    Bytes& U8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    Bytes& U16(std::uint16_t x)
    {
        std::uint8_t b[2];
        plat::WriteU16LE(b, x);
        v.insert(v.end(), b, b + 2);
        return *this;
    }
    Bytes& U32(std::uint32_t x)
    {
        std::uint8_t b[4];
        plat::WriteU32LE(b, x);
        v.insert(v.end(), b, b + 4);
        return *this;
    }
    Bytes& F32(float x)
    {
        std::uint8_t b[4];
        plat::WriteF32LE(b, x);
        v.insert(v.end(), b, b + 4);
        return *this;
    }
    Bytes& Zeros(std::size_t n)
    {
        v.insert(v.end(), n, 0);
        return *this;
    }
    Bytes& Text(const char* s)
    {
        v.insert(v.end(), s, s + std::strlen(s));
        return *this;
    }
    Bytes& Name(std::u16string_view name) // 20 UTF-16 units, the last the terminator
    {
        for (std::size_t i = 0; i < 20; ++i)
            U16(i < name.size() && i < 19 ? name[i] : 0);
        return *this;
    }
    Bytes& House(std::int32_t x, std::int32_t y, std::uint8_t type, std::uint16_t state, float strength,
                 std::uint32_t portSide)
    {
        U32(static_cast<std::uint32_t>(x)).U32(static_cast<std::uint32_t>(y)).U8(type).U8(0).U16(state).F32(strength);
        return Zeros(16).U32(portSide).Zeros(96);
    }
    Bytes& Unit(float x, float y, std::uint16_t type, std::uint8_t orient)
    {
        return F32(x).F32(y).U16(type).U8(orient).Zeros(101);
    }
};

std::vector<std::uint8_t> RawContent(const char* path)
{
    std::uint32_t size = 0;
    std::uint8_t* bytes = LoadCompressedFile(path, &size);
    std::vector<std::uint8_t> raw(bytes, bytes + (bytes ? size : 0));
    FreeCompressedFile(bytes);
    return raw;
}

// Where two byte strings first differ, for a readable failure.
std::size_t FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

TEST(MapFileObjectCode, KeepsObjectsAndFirstTrenchEntryWithTheBlockedMark)
{
    const struct {
        std::uint16_t code;
        std::uint8_t flag;
        std::uint16_t written;
    } cases[] = {
        {0, 0, 0},          {0, 1, 0x8000},        {9000, 0, 9000},       {9499, 0, 9499},
        {9500, 1, 0x8000 | 9500}, {9603, 0, 9603}, {9699, 0, 9699},       {9700, 0, 9700},
        {9701, 0, 0},       {10999, 1, 0x8000},    {11000, 0, 0},         {24999, 0, 0},
        {1000, 0, 0},       {8999, 1, 0x8000},     {150, 0, 0},           {99, 0, 0},
        {100, 0, 0},        {8999, 0, 0},          {9001, 2, 9001},       {8999, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapFileObjectCode(c.code, c.flag), c.written) << c.code << " flag " << int(c.flag);
}

// A small edited map: two players with buildings (one destroyed, one a port) and units, the map's
// own buildings and a unit, objects and blocked cells, a trench and two berths, saved into a
// scratch game folder.
class EditorMapWriter : public ::testing::Test {
protected:
    static constexpr std::uint16_t kW = 12;
    static constexpr std::uint16_t kH = 24;

    void SetUp() override
    {
        std::filesystem::create_directories(dir / "Maps");
        plat::SetGameRoot(dir.Path());
        world.emplace(kW, kH);
        for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
            g_pCellInfo[i] = TMapCell{3, 9, 0, {}};
            g_pCellFlags[i] = 0;
        }
        TMapCell& painted = g_pCellInfo[Cell(2, 3)];
        painted = TMapCell{0x8000 | 5, 140, 4, {7, 0, 0, 0, 0, 0, 0, 0, 12}};
        world->SetHeight(1, 1, 77);
        world->SetObject(0, 0, 9004);  // a tree
        world->SetObject(1, 0, 9500);  // a stone on a blocked cell
        g_pCellFlags[Cell(1, 0)] = 1;
        g_pCellFlags[Cell(2, 0)] = 1;  // blocked without an object
        world->SetObject(3, 0, 9699);  // a crop
        world->SetObject(5, 0, 9601);  // an oil seep
        world->SetObject(0, 1, 11000); // a piece of the second trench system
        world->SetObject(1, 1, kObjectInfantryBlock);
        world->SetObject(2, 1, 9001);
        g_pCellFlags[Cell(2, 1)] = 2; // special, not blocked
        world->AddTrench(4, 2, true);

        TStrateg& anna = *g_Strateg[0];
        anna.Name = u"Anna";
        TStrateg& max = *g_Strateg[1];
        max.Name = u"Maximilian Alexander von Habsburg";
        max.SetupByte = 5;
        max.WarTemplate = 3;

        THouse* a = world->AddPlayerHouse(0, 2, 5, &type);
        a->HouseType = 6;
        a->HitPoints = 480.5f;
        THouse* ruin = world->AddPlayerHouse(0, 3, 5, &type);
        ruin->HouseType = 3;
        ruin->Destroyed = 1;
        THouse* port = world->AddPlayerHouse(0, 4, 6, &type);
        port->HouseType = HOUSE_PORT;
        port->BuildWork = 40;
        port->HitPoints = 10.0f;
        port->m_ShipSideForPort = PORT_SIDE_LAST_ROW;
        THouse* farm = world->AddPlayerHouse(1, 1, 8, &type);
        farm->HouseType = 15;
        farm->HitPoints = 300.0f;
        farm->m_ShipSideForPort = PORT_SIDE_LAST_CELL; // not a port: the file keeps no side for it

        const std::uint16_t inn = world->AddNeutralHouse(0, 8, 1);
        g_pHouse[kNeutralHouseSlot][inn].BuildWork = 5;
        g_pHouse[kNeutralHouseSlot][inn].HitPoints = 70.0f;
        g_pHouse[kNeutralHouseSlot][inn].m_ShipSideForPort = PORT_SIDE_FIRST_CELL;
        const std::uint16_t burnt = world->AddNeutralHouse(5, 8, 2);
        g_pHouse[kNeutralHouseSlot][burnt].Destroyed = 1;

        const struct {
            std::uint8_t player;
            std::uint16_t type;
            std::int32_t x, y;
            std::int8_t orient;
        } units[] = {{0, testworld::kWorker, 4, 9, 0},
                     {0, testworld::kRifleman, 5, 9, 5},
                     {0, testworld::kFieldGun, 6, 9, 7},
                     {1, testworld::kRifleman, 7, 14, 2}};
        for (const auto& u : units) {
            TUnit* unit = world->AddUnit(u.player, u.type, u.x, u.y);
            ASSERT_NE(unit, nullptr);
            unit->Orient = u.orient;
        }
        const testworld::TPixel at = testworld::CellCentre(8, 12);
        neutralUnit = CreateUnit(at.x, at.y, testworld::kRifleman, 0);
        ASSERT_NE(AddNeutralUnit(neutralUnit), UNIT_NO_INDEX);
        neutralUnit->Orient = 4;

        g_PortPoints = {{2, 5}, {300, 7}};
    }
    void TearDown() override
    {
        ClearNeutralObjects();
        world.reset();
        g_PortPoints.clear();
        plat::SetGameRoot(".");
    }

    static std::uint32_t Cell(std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(y) * kW + x; }

    // The file the map above must give, laid out by hand.
    Bytes Expected() const
    {
        Bytes b;
        b.Text("~AMp").U16(kW).U16(kH);
        for (std::int32_t y = 0; y < kH; ++y)
            for (std::int32_t x = 0; x < kW; ++x) {
                const TMapCell& c = g_pCellInfo[Cell(x, y)];
                b.U8(x == 1 && y == 1 ? 77 : 50).U16(c.base).U8(c.shade).U8(c.reserved);
                for (std::uint16_t o : c.overlay)
                    b.U16(o);
                std::uint16_t object = 0;
                if (y == 0 && x == 0)
                    object = 9004;
                else if (y == 0 && x == 1)
                    object = 0x8000 | 9500;
                else if (y == 0 && x == 2)
                    object = 0x8000;
                else if (y == 0 && x == 3)
                    object = 9699;
                else if (y == 0 && x == 5)
                    object = 9601;
                else if (y == 1 && x == 2)
                    object = 9001;
                else if (y == 2 && x == 4)
                    object = 9700;
                b.U16(object);
            }
        b.U16(2);
        b.Name(u"Anna").U8(0).U8(1).U8(2).U8(0);
        b.Name(u"Maximilian Alexande").U8(1).U8(5).U8(3).U8(0);
        b.U16(2).U16(1).Zeros(12);
        b.House(2, 5, 6, 0, 480.5f, 0).House(4, 6, HOUSE_PORT, 40, 10.0f, PORT_SIDE_LAST_ROW);
        b.House(1, 8, 15, 0, 300.0f, 0);
        b.U16(3).U16(1).Zeros(12);
        // Oldest first, each facing plus one.
        const auto pixel = [](std::int32_t x, std::int32_t y) { return testworld::CellCentre(x, y); };
        b.Unit(pixel(4, 9).x, pixel(4, 9).y, testworld::kWorker, 1);
        b.Unit(pixel(5, 9).x, pixel(5, 9).y, testworld::kRifleman, 6);
        b.Unit(pixel(6, 9).x, pixel(6, 9).y, testworld::kFieldGun, 8);
        b.Unit(pixel(7, 14).x, pixel(7, 14).y, testworld::kRifleman, 3);
        b.U16(0);                          // no ground pictures
        b.Zeros(2u * 2 * kW * kH).U16(0); // a dry map: blank grid, no coast zones
        NeutralBlock(b);
        b.U16(kTrenchListGrowth).U16(1).U8(0).U16(4).U16(2).F32(-1.0f).F32(kTrenchNewStrength).U8(1);
        b.U16(2).U16(2).U16(5).U16(300).U16(7);
        return b;
    }
    // The standing neutral house without a port side, the neutral unit without a facing.
    static void NeutralBlock(Bytes& b)
    {
        const testworld::TPixel at = testworld::CellCentre(8, 12);
        b.U16(1).House(0, 8, 1, 5, 70.0f, 0).U16(1).Unit(at.x, at.y, testworld::kRifleman, 0);
    }

    testsupport::TempDir dir;
    std::optional<TestWorld> world;
    THouseType type;
    TUnit* neutralUnit = nullptr;
};

TEST_F(EditorMapWriter, WritesTheEditedMapAsTheLoaderReadsIt)
{
    ASSERT_TRUE(SaveEditorMap("Maps\\Small.dat"));
    const std::vector<std::uint8_t> content = RawContent("Maps\\Small.dat");
    const std::vector<std::uint8_t> expected = Expected().v;
    EXPECT_EQ(content.size(), expected.size());
    EXPECT_EQ(FirstDifference(content, expected), expected.size()) << "the first byte that differs";

    // The destroyed building's cell is cleared in the live map too; the standing one keeps its code.
    EXPECT_EQ(g_pObjectMap[Cell(3, 5)], kObjectFree);
    EXPECT_EQ(g_pObjectMap[Cell(2, 5)], PlayerHouseCode(0, 0));

    // The preview beside it is the minimap picture.
    EXPECT_EQ(RawContent("Maps\\Small_m.min").size(), static_cast<std::size_t>(MINIMAP_IMAGE_BYTES));

    // The loader reads back what was written.
    TIfStreamMemory in(content.data(), static_cast<std::int32_t>(content.size()));
    TMapFileData read;
    ASSERT_TRUE(ParseMapHead(in, true, read));
    EXPECT_EQ(std::u16string(read.players[1].name), u"Maximilian Alexande");
    ASSERT_EQ(read.houses[0].size(), 2u);
    EXPECT_EQ(read.houses[0][1].portSide, PORT_SIDE_LAST_ROW);
    ASSERT_EQ(read.units[0].size(), 3u);
    EXPECT_EQ(read.units[0][1].orient, 6);
}

TEST_F(EditorMapWriter, SaveGameBlockIsTheMapFilesNeutralBlock)
{
    TOfStreamMemory out;
    EXPECT_EQ(SaveEditorHouses(out), 1u);
    Bytes expected;
    NeutralBlock(expected);
    EXPECT_EQ(std::vector<std::uint8_t>(out.Data(), out.Data() + out.Size()), expected.v);

    // Without neutral objects the block is two zero counts.
    ClearNeutralObjects();
    g_NeutralHouseCount = 0;
    TOfStreamMemory empty;
    EXPECT_EQ(SaveEditorHouses(empty), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(empty.Data(), empty.Data() + empty.Size()), std::vector<std::uint8_t>(4, 0));
}

TEST_F(EditorMapWriter, FailedWritesAreReportedAndKeepTheOldFiles)
{
    ASSERT_TRUE(SaveEditorMap("Maps\\Small.dat"));
    const std::vector<std::uint8_t> oldMap = testsupport::ReadAll(dir / "Maps/Small.dat");
    const std::vector<std::uint8_t> oldPreview = testsupport::ReadAll(dir / "Maps/Small_m.min");
    world->SetHeight(4, 4, 120);

    // A map file that cannot be written: neither file changes.
    const std::string pid = std::to_string(getpid());
    const std::string blockMap = dir / ("Maps/Small.dat.tmp" + pid);
    std::filesystem::create_directories(blockMap);
    {
        maptest::LogWatch log;
        EXPECT_FALSE(SaveEditorMap("Maps\\Small.dat"));
        EXPECT_EQ(log.Count("Map not saved: Maps\\Small.dat"), 1) << log.Added();
    }
    EXPECT_EQ(testsupport::ReadAll(dir / "Maps/Small.dat"), oldMap);
    EXPECT_EQ(testsupport::ReadAll(dir / "Maps/Small_m.min"), oldPreview);
    std::filesystem::remove(blockMap);

    // A preview that cannot be written: the map is saved, the old preview stays whole.
    const std::string blockPreview = dir / ("Maps/Small_m.min.tmp" + pid);
    std::filesystem::create_directories(blockPreview);
    {
        maptest::LogWatch log;
        EXPECT_FALSE(SaveEditorMap("Maps\\Small.dat"));
        EXPECT_EQ(log.Count("Minimap preview not written"), 1) << log.Added();
    }
    EXPECT_NE(testsupport::ReadAll(dir / "Maps/Small.dat"), oldMap);
    EXPECT_EQ(testsupport::ReadAll(dir / "Maps/Small_m.min"), oldPreview);
    std::filesystem::remove(blockPreview);

    // A name without an extension would put the preview over part of the map's own name.
    for (const char* name : {"Maps\\Small", "Maps\\dat", ".dat", "", static_cast<const char*>(nullptr)}) {
        maptest::LogWatch log;
        EXPECT_FALSE(SaveEditorMap(name)) << (name ? name : "null");
        EXPECT_EQ(log.Count("Map not saved: the name needs a four-character extension"), 1);
    }
}

TEST(MapWriterSerialiser, RefusesWhatCannotBeAMapFile)
{
    TMapFileData map;
    map.width = 3;
    map.height = 2;
    map.cells.resize(5);
    TMapFileTail tail;
    TOfStreamMemory out;
    maptest::LogWatch log;
    EXPECT_FALSE(WriteMapImage(out, map, tail));
    EXPECT_EQ(log.Count("the cells are not width x height"), 1);

    map.cells.resize(6);
    map.players.resize(1);
    map.units[0].resize(65536);
    EXPECT_FALSE(WriteMapImage(out, map, tail));
    map.units[0].resize(65535);
    tail.portPoints.resize(65536);
    EXPECT_FALSE(WriteMapImage(out, map, tail));
    EXPECT_EQ(log.Count("Map file not written: too many"), 2);
    tail.portPoints.resize(3);
    TOfStreamMemory written;
    EXPECT_TRUE(WriteMapImage(written, map, tail));
    const std::int32_t size = 8 + 6 * MAP_CELL_RECORD_SIZE + 2 + MAP_PLAYER_RECORD_SIZE + 16 + 16 +
                              65535 * MAP_UNIT_RECORD_SIZE + 2 + 4 + 4 + 2 + 4 * 3;
    EXPECT_EQ(written.Size(), size);
}

} // namespace

// ---- every sample map through the editor's writer and back --------------------------------------

namespace {

class EditorMapRoundTrip : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        saved = GameLoadServices();
        savedMission = MissionServices();
        // A random map seeds the shared table from the calendar: both loads must draw alike.
        MissionServices().CalendarSeconds = [] { return 17u; };
        MyPlayer = 0;
        ClearLog();
    }
    void TearDown() override
    {
        FreeGame();
        GameLoadServices() = saved;
        MissionServices() = savedMission;
        g_GameType = 0;
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // The map started as a random map with every slot of the map played, from a fixed seed.
    static bool StartMap(const char* name)
    {
        g_GameType = GAME_TYPE_RANDOM_MAP;
        std::snprintf(g_RandomMapName, sizeof g_RandomMapName, "%s", name);
        g_SetupPlayerCount = GetMapPlayerCount(name);
        // The building counters are statistics of the process's games; each load here starts
        // them from zero, as the first game of a run does.
        for (THouseCounters& c : g_HouseCounters)
            c = {};
        for (int i = 0; i < 8; ++i) {
            g_SetupPlayers[i] = {};
            g_SetupPlayers[i].nation = static_cast<std::uint8_t>(i % 5);
            g_SetupPlayers[i].colour = static_cast<std::uint8_t>(i);
            g_SetupPlayers[i].team = static_cast<std::uint8_t>(i + 1);
            g_SetupPlayers[i].level = static_cast<std::uint8_t>(i == 0 ? 4 : 2);
        }
        return LoadGame(nullptr, false, nullptr);
    }

    // What a loaded map consists of: the simulation's checksum (players, units, buildings, the
    // object map, the random index) and the layers and blocks it does not cover.
    struct TLoadedWorld {
        std::uint64_t checksum = 0;
        std::vector<std::uint8_t> heights, cells, flags, water, trenches;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> ports;
    };
    static TLoadedWorld Loaded()
    {
        TLoadedWorld w;
        w.checksum = SimulationChecksum();
        w.heights.assign(g_pHeightMap, g_pHeightMap + g_MapCellCount);
        // The loader shades every cell from the heights it reads, before the buildings level their
        // ground: the shade is the loader's own, never what the file holds.
        for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
            TMapCell c = g_pCellInfo[i];
            c.shade = 0;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&c);
            w.cells.insert(w.cells.end(), bytes, bytes + sizeof c);
        }
        w.flags.assign(g_pCellFlags, g_pCellFlags + g_MapCellCount);
        TOfStreamMemory water;
        if (g_pWater != nullptr)
            g_pWater->SaveWater(water);
        w.water.assign(water.Data(), water.Data() + water.Size());
        TOfStreamMemory trenches;
        g_TrenchList.SaveTrenchList(trenches);
        w.trenches.assign(trenches.Data(), trenches.Data() + trenches.Size());
        for (const TPortPoint& p : g_PortPoints)
            w.ports.emplace_back(p.x, p.y);
        return w;
    }

    // A map file's content with the cells' shade bytes cleared (see Loaded).
    static std::vector<std::uint8_t> WithoutShades(std::vector<std::uint8_t> content)
    {
        if (content.size() < 8)
            return content;
        const std::size_t cells = std::size_t{plat::ReadU16LE(&content[4])} * plat::ReadU16LE(&content[6]);
        for (std::size_t i = 0; i < cells && 8 + MAP_CELL_RECORD_SIZE * (i + 1) <= content.size(); ++i)
            content[8 + MAP_CELL_RECORD_SIZE * i + 3] = 0;
        return content;
    }

    TGameLoadServices saved;
    TMissionServices savedMission;
};

} // namespace

TEST_F(EditorMapRoundTrip, EverySampleMapLoadsAgainAsTheWorldItWasSavedFrom)
{
    for (const char* name : {"Test.dat", "Hills.dat", "Coast.dat", "Battle.map", "NewMap.dat"}) {
        SCOPED_TRACE(name);
        ClearLog();
        ASSERT_TRUE(StartMap(name)) << Log();
        const TLoadedWorld before = Loaded();
        const std::string path = std::string("Maps\\") + name;
        ASSERT_TRUE(SaveEditorMap(path.c_str())) << Log();
        const std::vector<std::uint8_t> written = WithoutShades(RawContent(path.c_str()));
        ASSERT_FALSE(written.empty());
        ASSERT_TRUE(FreeGame());

        ASSERT_TRUE(StartMap(name)) << Log();
        const TLoadedWorld after = Loaded();
        EXPECT_EQ(after.checksum, before.checksum);
        // Layers compare by their first differing byte: a whole layer would flood the output.
        for (const auto& [got, want, layer] : {std::tuple{&after.heights, &before.heights, "heights"},
                                               std::tuple{&after.cells, &before.cells, "cells"},
                                               std::tuple{&after.flags, &before.flags, "flags"},
                                               std::tuple{&after.water, &before.water, "water"},
                                               std::tuple{&after.trenches, &before.trenches, "trenches"}}) {
            EXPECT_EQ(got->size(), want->size()) << layer;
            EXPECT_EQ(FirstDifference(*got, *want), want->size()) << layer;
        }
        EXPECT_EQ(after.ports, before.ports);
        // Written again from the loaded copy: the same file.
        ASSERT_TRUE(SaveEditorMap(path.c_str())) << Log();
        const std::vector<std::uint8_t> again = WithoutShades(RawContent(path.c_str()));
        EXPECT_EQ(FirstDifference(again, written), written.size());
        EXPECT_EQ(again.size(), written.size());
        ASSERT_TRUE(FreeGame());
    }
}

} // namespace map_writer_test
