// A troop ship on the sample coast: soldiers called to it board on one shore, the ship sails to
// another, and the transport state machine's unloading step puts them all ashore there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "game/test_hooks.h"
#include "world/combat/transport_ai.h"
#include "world/combat/transports.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/map/site_queries.h"
#include "world/map/water.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace transport_crossing_test {

namespace {

constexpr std::uint16_t kTroopShip = 17;
constexpr std::uint16_t kRifleman = 2;
// Both the number of soldiers placed on the shore and the passenger count that ends boarding and
// is checked after landing.
constexpr int kSoldiers = 50;

class TransportCrossingTest : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        saved = GameLoadServices();
        MyPlayer = 0;
        ::setenv("KORVELA_TEST_MISSION", "Data\\Campaigns\\Sample\\Coast.mis", 1);
        ::setenv("KORVELA_TEST_SEED", "5", 1);
        // The two variables exist just around this call, so tests that run later in the same
        // process do not inherit the mission or the seed.
        StartTestGame();
        ::unsetenv("KORVELA_TEST_MISSION");
        ::unsetenv("KORVELA_TEST_SEED");
        ASSERT_NE(g_Strateg[0], nullptr);
        ASSERT_NE(g_pWater, nullptr);
        grid = g_pWater->m_pShipGrid.get();
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override
    {
        // Same order as loading in reverse: the game is freed while its services are still in
        // place, then the saved ones return and the loader is given time to finish.
        FreeGame();
        GameLoadServices() = saved;
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // Open sea around a ship cell, two cells every way.
    bool OpenSea(int c, int r) const
    {
        // Tested before the scan, so that the block two cells around stays inside the grid.
        if (c < 6 || r < 6 || c >= static_cast<int>(grid->m_Width) - 6 || r >= static_cast<int>(grid->m_Height) - 6)
            return false;
        for (int j = r - 2; j <= r + 2; ++j)
            for (int i = c - 2; i <= c + 2; ++i)
                if (grid->CellValue(i, j) != SHIP_CELL_FREE)
                    return false;
        return true;
    }

    // A berth: a point of open sea where the ship, heading so, finds a shore place beside it.
    struct TBerth {
        float x = 0.0f, y = 0.0f, heading = 0.0f;
        TFloatPoint shore;
    };
    // The live ship serves as the probe: FindUnloadPlace works from a unit, so the ship is put at
    // each candidate in turn and returned to its old pose at the end. Call this before the ship
    // has orders, with no game cycle running in between.
    std::vector<TBerth> Berths(TUnit* ship) const
    {
        std::vector<TBerth> out;
        const float kept[3] = {ship->X, ship->Y, ship->Heading};
        for (int r = 6; r < static_cast<int>(grid->m_Height) - 6; r += 2)
            for (int c = 6; c < static_cast<int>(grid->m_Width) - 6; c += 2) {
                if (!OpenSea(c, r))
                    continue;
                ship->X = 96.0f * c + 48.0f;
                ship->Y = 48.0f * r + 24.0f;
                // Eight headings, 45 degrees apart; h = 2 is a quarter turn, 1.57 radians. The
                // first one that works is kept, so a cell yields at most one berth.
                for (int h = 0; h < 8; ++h) {
                    ship->Heading = 0.7853982f * h;
                    TFloatPoint at;
                    // A place found farther than 350 pixels off does not count as lying beside the
                    // ship.
                    if (FindUnloadPlace(ship, at) && std::hypot(at.x - ship->X, at.y - ship->Y) < 350.0f) {
                        out.push_back({ship->X, ship->Y, ship->Heading, at});
                        break;
                    }
                }
            }
        ship->X = kept[0];
        ship->Y = kept[1];
        ship->Heading = kept[2];
        return out;
    }

    // Returns null when no unit could be made; the index is checked before it is used for the
    // lookup.
    TUnit* Created(float x, float y, std::uint16_t type)
    {
        const std::uint16_t index = CreateUnitAt(x, y, 0, type, 1);
        return index == UNIT_NO_INDEX ? nullptr : g_Strateg[0]->GetUnit(index);
    }

    static bool Stopped(const TUnit* ship) { return ship->VX == 0.0f && ship->VY == 0.0f; }

    TGameLoadServices saved;
    TShipGrid* grid = nullptr;
};

} // namespace

TEST_F(TransportCrossingTest, FiftySoldiersBoardOnOneShoreAndLandOnAnother)
{
    TUnit* ship = nullptr;
    // A failed creation leaves ship null, so the search simply goes on to the next open cell.
    for (int r = 6; r < static_cast<int>(grid->m_Height) - 6 && ship == nullptr; ++r)
        for (int c = 6; c < static_cast<int>(grid->m_Width) - 6 && ship == nullptr; ++c)
            if (OpenSea(c, r))
                ship = Created(96.0f * c + 48.0f, 48.0f * r + 24.0f, kTroopShip);
    ASSERT_NE(ship, nullptr) << "no open sea for the ship";
    // from and to will point into this vector, so it has to stay alive and unchanged until the end
    // of the test.
    const std::vector<TBerth> berths = Berths(ship);
    ASSERT_GE(berths.size(), 2u) << "the coast map has no shore a ship can lie beside";
    // Two berths whose shores lie well apart, but not so far that the voyage takes long.
    const TBerth* from = nullptr;
    const TBerth* to = nullptr;
    for (const TBerth& a : berths) {
        for (const TBerth& b : berths) {
            const float d = std::hypot(a.shore.x - b.shore.x, a.shore.y - b.shore.y);
            // Measured between shore points, not ships. A berth paired with itself gives 0 and so
            // drops out.
            if (d > 1500.0f && d < 3000.0f) {
                from = &a;
                to = &b;
                break;
            }
        }
        if (from != nullptr)
            break;
    }
    ASSERT_NE(from, nullptr) << "no two shores 1500 to 3000 pixels apart";
    // Position, step and goal are set together, so that the ship does not set off for the place
    // where it was created. UpdateUnitCell follows because the coordinates were written directly.
    ship->X = ship->StepX = ship->GoalX = from->x;
    ship->Y = ship->StepY = ship->GoalY = from->y;
    ship->Heading = from->heading;
    ship->Work = UNIT_NO_WORK;
    ship->m_bShown = 1;
    UpdateUnitCell(ship);

    // The soldiers stand on the loading shore, called as the transport's gathering calls them.
    const plat::Point landing = PixelToFlatCell(from->shore.x, from->shore.y);
    std::vector<TUnit*> soldiers;
    // Rings grow outward from the landing cell, so the soldiers stand as near to it as the free
    // land allows. Rows reach twice as far as columns.
    for (int ring = 0; ring < 12 && static_cast<int>(soldiers.size()) < kSoldiers; ++ring)
        for (int dy = -2 * ring; dy <= 2 * ring && static_cast<int>(soldiers.size()) < kSoldiers; ++dy)
            for (int dx = -ring; dx <= ring && static_cast<int>(soldiers.size()) < kSoldiers; ++dx) {
                // Skips cells that smaller rings have covered. Ring 2 spans 5 by 9 cells and
                // leaves out the inner 3 by 5, giving 30 new ones. Rings 0 to 2 hold 45 cells, so
                // fifty soldiers need at least ring 3.
                if (std::abs(dx) != ring && std::abs(dy) < 2 * ring - 1)
                    continue;
                const plat::Point c{landing.x + dx, landing.y + dy};
                // The limits come first, so a cell off the map is never turned into an index.
                if (c.x < 4 || c.y < 10 || c.x >= g_MapWidth - 4 || c.y >= g_MapHeight - 10 ||
                    !IsLandCellFree(static_cast<std::uint32_t>(CellIndex(c.x, c.y))))
                    continue;
                float x = 0.0f;
                float y = 0.0f;
                CellCentrePixel(c, x, y);
                if (TUnit* s = Created(x, y, kRifleman))
                    soldiers.push_back(s);
            }
    ASSERT_EQ(static_cast<int>(soldiers.size()), kSoldiers) << "no room for the soldiers on the shore";
    int cycles = 0;
    for (; cycles < 4000 && ship->m_PassengerCount < kSoldiers; ++cycles) {
        // The call goes out at cycle 0 and again every 50 cycles, for soldiers who have not
        // boarded yet.
        if (cycles % 50 == 0)
            GatherPassengers(ship);
        NetworkFrame();
    }
    // Runs just before the assertion fails, to show what the soldiers left ashore were doing.
    if (ship->m_PassengerCount < kSoldiers) {
        TFloatPoint at;
        FindUnloadPlace(ship, at);
        for (const TUnit* s : soldiers)
            if (s->m_MyTransporter == nullptr)
                std::printf("ashore: work %d numwork %d halted %d at %.0f,%.0f, %.0f from the boarding point\n", s->Work,
                            s->NumWork, s->Halted, s->X, s->Y, std::hypot(s->X - at.x, s->Y - at.y));
    }
    ASSERT_EQ(ship->m_PassengerCount, kSoldiers) << "aboard after " << cycles << " cycles";
    std::printf("boarded: %d soldiers in %d cycles\n", kSoldiers, cycles);
    // Boarding is recorded on both sides: the count on the ship and a pointer to it in each
    // soldier.
    for (const TUnit* s : soldiers)
        EXPECT_EQ(s->m_MyTransporter, ship);

    GoToPoint(ship, to->x, to->y, 1);
    int voyage = 0;
    for (; voyage < 15000; ++voyage) {
        NetworkFrame();
        // Standing still is not enough, as the ship also does so before it leaves. The start
        // cannot pass for the goal: the shores are over 1500 pixels apart and each berth is within
        // 350 of its own, which leaves at least 800 between the berths.
        if (Stopped(ship) && std::hypot(ship->X - to->x, ship->Y - to->y) < 150.0f)
            break;
    }
    ASSERT_LT(voyage, 15000) << "the ship never reached the far shore; at " << ship->X << "," << ship->Y;

    std::printf("voyage: %d cycles to %.0f,%.0f (berth %.0f,%.0f heading %.2f, shore %.0f,%.0f)\n", voyage, ship->X, ship->Y, to->x,
                to->y, to->heading, to->shore.x, to->shore.y);
    // The ship lies to side-on to the shore, as at its berth: the search for an unload place turns
    // only the probe, never the hull, so a ship that arrives bow-on finds no place from where it
    // stops.
    ship->Heading = to->heading;
    // The state machine's unloading step, repeated while the ship seeks a place beside the shore.
    ship->m_TransportState = TRANSPORT_UNLOADING;
    // Each step may send the ship to a new goal, so the next one waits until it lies still within
    // 50 pixels of that goal, or until 2000 cycles are up.
    for (int step = 0; step < 20 && ship->m_PassengerCount > 0; ++step) {
        for (int c = 0; c < 2000 && !(Stopped(ship) && PointDistance(ship->X, ship->Y, ship->GoalX, ship->GoalY) <= 50.0);
             ++c)
            NetworkFrame();
        // Cleared by hand, so that a delay left from the previous step does not carry over into
        // this one.
        ship->m_SearchDelay = 0;
        TransportAiExecute(0, 1);
        NetworkFrame();
    }
    ASSERT_EQ(ship->m_PassengerCount, 0) << "ship at " << ship->X << "," << ship->Y << " goal " << ship->GoalX << ","
                                         << ship->GoalY << " v " << ship->VX << "," << ship->VY << " state "
                                         << ship->m_TransportState << " count " << int(g_UnitTypeCount[0][kTroopShip])
                                         << " hold " << int(ship->m_bHold) << " can unload " << ship->CanUnload(ship);
    // With the hold empty, the state machine must have left the unloading state by itself.
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_IDLE);
    int ashore = 0;
    for (const TUnit* s : soldiers) {
        EXPECT_EQ(s->m_MyTransporter, nullptr);
        EXPECT_NE(s->Work, WORK_UNIT_TRANSPORTED);
        const float far = std::hypot(s->X - from->shore.x, s->Y - from->shore.y);
        const float near = std::hypot(s->X - to->shore.x, s->Y - to->shore.y);
        // Both distances are needed. With shores 1500 pixels apart, a soldier 600 from the new one
        // could be just 900 from the old, which is too close to count as carried across.
        if (near < 700.0f && far > 1000.0f && !IsTileOnWater(s->MapX, s->MapY))
            ++ashore;
    }
    EXPECT_EQ(ashore, kSoldiers);
    std::printf("landed: %d of %d beside %.0f,%.0f\n", ashore, kSoldiers, to->shore.x, to->shore.y);
}

} // namespace transport_crossing_test
