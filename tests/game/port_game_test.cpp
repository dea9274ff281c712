// Ports on the sample coasts: every berth of a sample map with a sea takes the sample port, and a
// computer player's port stands on a berth and launches the ships its planner orders there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/loader_thread.h"
#include "game/game_load.h"
#include "game/mission.h"
#include "game/sample_world_fixture.h"
#include "game/save_game.h"
#include "game/test_hooks.h"
#include "scene/building_graphics.h"
#include "world/combat/unit_walk.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/map/site_queries.h"
#include "world/map/water.h"
#include "world/players/computer_player.h"
#include "world/players/group_manager.h"
#include "world/players/placement.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"

namespace port_game_test {

namespace {

constexpr std::uint16_t kTransport = 17;

class PortGame : public SampleWorldTest {
protected:
    void TearDown() override
    {
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }
    // A computer player of the loaded game with a planner based at its first building, rich enough
    // for anything.
    static std::uint8_t RichComputerPlayer()
    {
        for (std::uint8_t p = 1; p < 8; ++p) {
            TStrateg* s = g_Strateg[p];
            if (s == nullptr || s->Dead != 0 || NumHouse[p] == 0)
                continue;
            if (!s->Planner)
                s->Planner = std::make_unique<TComputerStrategAI>();
            const THouse* first = HouseAt(g_pHouse[p], 0);
            s->Planner->TargetX = s->Planner->HomeX = first->X;
            s->Planner->TargetY = s->Planner->HomeY = first->Y;
            for (auto& r : s->Res)
                r = {1e9, 1e9};
            return p;
        }
        return 255;
    }
    static int UnitsOfType(std::uint8_t p, std::uint16_t type)
    {
        int n = 0;
        for (TUnit* u = FirstPlayerUnit(p); u != nullptr; u = u->m_pNext)
            n += u->Type == type && u->Dead == 0 ? 1 : 0;
        return n;
    }
};

// The maps with a sea give every player a berth at least, and the site rule takes a port on each:
// enough water and dry ground round the footprint, a side on open water.
TEST_F(PortGame, EveryBerthOfTheSampleSeaMapsTakesAPort)
{
    for (const char* mission : {"Data\\Campaigns\\Sample\\Coast.mis", "Data\\Campaigns\\multiplay\\Bay.mis"}) {
        SCOPED_TRACE(mission);
        ASSERT_TRUE(LoadGame(mission, false, nullptr));
        int players = 0;
        for (std::uint8_t p = 0; p < 8; ++p)
            players += g_Strateg[p] != nullptr ? 1 : 0;
        EXPECT_GE(static_cast<int>(g_PortPoints.size()), players);
        for (const TPortPoint& b : g_PortPoints) {
            SCOPED_TRACE(testing::Message() << "berth " << b.x << "," << b.y);
            EXPECT_TRUE(CanBuildHouse(1, b.x, b.y, HOUSE_PORT, g_Strateg[1]->Nation));
            EXPECT_NE(GetPortWaterSide({b.x, b.y}, HouseType(g_Strateg[1]->Nation, HOUSE_PORT)), PORT_SIDE_NONE);
        }
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
    }
}

TEST_F(PortGame, AComputerPlayersPortStandsOnABerthAndLaunchesATransport)
{
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
    const std::uint8_t p = RichComputerPlayer();
    ASSERT_LT(p, 8);
    plat::Point site{};
    ASSERT_TRUE(ChooseSite(site, p, HOUSE_PORT)) << "no berth takes the port";
    EXPECT_TRUE(std::any_of(g_PortPoints.begin(), g_PortPoints.end(),
                            [&](const TPortPoint& b) { return b.x == site.x && b.y == site.y; }));
    const std::uint16_t index = PlaceHouse(p, site.x, site.y, HOUSE_PORT);
    ASSERT_NE(index, 65535);
    THouse* port = HouseAt(g_pHouse[p], index);
    // Its workers have finished it.
    port->BuildWork = 0;
    AcquireHousePhase(*port, HOUSE_STATE_FINISHED, 0);
    HouseArrives(port);
    ASSERT_TRUE(port->IsFinished());
    EXPECT_NE(port->m_ShipSideForPort, PORT_SIDE_NONE);

    // The planner orders a transport in its port, and the yard launches it on the water.
    const int before = UnitsOfType(p, kTransport);
    ASSERT_TRUE(g_Strateg[p]->Planner->OrderUnit(kTransport, 1));
    ASSERT_GE(port->QueueCount, 1);
    EXPECT_EQ(port->Queue[0], kTransport);
    for (int cycle = 0; cycle < 4000 && UnitsOfType(p, kTransport) == before; ++cycle)
        WalkPlayerHouses(g_Strateg[p]);
    ASSERT_EQ(UnitsOfType(p, kTransport), before + 1) << "the port launched no transport";
    for (TUnit* u = FirstPlayerUnit(p); u != nullptr; u = u->m_pNext)
        if (u->Type == kTransport && u->Dead == 0) {
            const plat::Point cell = PixelToFlatCell(u->X, u->Y);
            EXPECT_TRUE(IsTileOnWater(cell.x, cell.y)) << cell.x << "," << cell.y;
        }
}

// A port closes the water round it in the ships' grid, and the water stays closed when the port is
// gone (a rebuild never frees a blocked cell). A loaded game has the saving game's grid, not one
// rebuilt from the map without the port, and the checksum tells the two apart; the ships' tags are
// not in it.
TEST_F(PortGame, WaterALostPortClosedStaysClosedThroughASave)
{
    std::filesystem::create_directories(std::filesystem::path(folder->Path()) / "Save");
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
    ASSERT_NE(g_pWater, nullptr);
    TShipGrid& grid = *g_pWater->m_pShipGrid;
    std::vector<std::uint8_t> before;
    grid.BaseCells(before);
    const std::uint64_t open = SimulationChecksum();
    const std::uint8_t p = RichComputerPlayer();
    ASSERT_LT(p, 8);
    // As rich as it was: the riches only let the site search run.
    const auto resources = std::to_array(g_Strateg[p]->Res);
    plat::Point site{};
    ASSERT_TRUE(ChooseSite(site, p, HOUSE_PORT));
    const std::uint16_t index = PlaceHouse(p, site.x, site.y, HOUSE_PORT);
    ASSERT_NE(index, 65535);
    THouse* port = HouseAt(g_pHouse[p], index);
    port->Destroyed = 1;
    port->HitPoints = HOUSE_HP_REMOVE;
    DestroyHouse(port, HOUSE_NO_DESTROYER);
    ASSERT_NE(port->OffMap, 0) << "the port is off the map";
    std::copy(resources.begin(), resources.end(), std::begin(g_Strateg[p]->Res));
    std::vector<std::uint8_t> closed;
    grid.BaseCells(closed);
    ASSERT_NE(closed, before) << "the port closed no water";
    EXPECT_NE(SimulationChecksum(), open);

    // A ship's tag is no part of what is compared.
    const std::uint64_t sum = SimulationChecksum();
    const auto freeCell = std::find(grid.m_Cells.begin(), grid.m_Cells.end(), SHIP_CELL_FREE);
    ASSERT_NE(freeCell, grid.m_Cells.end());
    *freeCell = SHIP_CELL_TAKEN;
    EXPECT_EQ(SimulationChecksum(), sum);
    *freeCell = SHIP_CELL_FREE;

    ASSERT_TRUE(SaveGameData("Save\\port.svg"));
    ASSERT_TRUE(ReplaceGameFromSave("Save\\port.svg"));
    ASSERT_NE(g_pWater, nullptr);
    std::vector<std::uint8_t> loaded;
    g_pWater->m_pShipGrid->BaseCells(loaded);
    EXPECT_EQ(loaded, closed);
}

} // namespace

namespace {

// A random map's computer players take the way of war the random-map screen gives them: the
// sea-going one on a land map with berths, the air-minded one on a land map without, and an open
// sea map keeps the loaded one.
TEST_F(PortGame, ARandomMapsWayOfWarFollowsItsBerths)
{
    struct Case {
        const char* map;
        bool berths;
        bool landMap;
        std::uint8_t warTemplate;
    };
    for (const Case& c : {Case{"Maps\\Bay.dat", true, true, 5}, Case{"Maps\\Hills.dat", false, true, 4},
                          Case{"Maps\\Coast.dat", true, false, 2}}) {
        SCOPED_TRACE(c.map);
        PrepareTestGame(c.map);
        ASSERT_TRUE(LoadGame(c.map, false, nullptr));
        EXPECT_EQ(!g_PortPoints.empty(), c.berths);
        EXPECT_EQ(g_bLandMap != 0, c.landMap);
        SetRandomMapWarTemplates();
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p)
            if (g_Strateg[p] != nullptr) {
                EXPECT_EQ(g_Strateg[p]->WarTemplate, c.warTemplate) << int(p);
                ASSERT_NE(g_Strateg[p]->GroupManager, nullptr);
                EXPECT_EQ(g_Strateg[p]->GroupManager->WarTemplate, c.warTemplate) << int(p);
            }
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
    }
}

} // namespace

} // namespace port_game_test
