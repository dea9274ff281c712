// Ships on the sample coast: a voyage that has to round land, and two ships whose courses cross.
#include <gtest/gtest.h>

#include <cmath>

#include "core/error_log.h"
#include "core/loader_thread.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "scene/ship_graphics.h"
#include "world/combat/ship_geometry.h"
#include "world/combat/ship_movement.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_orders.h"
#include "world/map/ship_grid.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace ship_voyage_test {

namespace {

constexpr std::uint16_t kDestroyer = 18;

// Both tests run on the loaded coast mission. The ship grid belongs to g_pWater, so it may be used
// from the end of SetUp until FreeGame.
class ShipVoyageTest : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        // Taken before LoadGame, so that TearDown can put the same services back for later tests.
        saved = GameLoadServices();
        MyPlayer = 0;
        ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
        ASSERT_NE(g_pWater, nullptr);
        grid = g_pWater->m_pShipGrid.get();
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override
    {
        // The game goes first, then the services come back, and the loader gets time to fall idle
        // before the base teardown. MapDeviceTest's version is named directly, so the one a plain
        // SampleWorldTest call would find is bypassed.
        FreeGame();
        GameLoadServices() = saved;
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }
    // Centre of a ship cell in pixels: column 10 gives 1008, row 10 gives 504.
    static float CellX(int c) { return 96.0f * c + 48.0f; }
    static float CellY(int r) { return 48.0f * r + 24.0f; }

    // Whether the cell and its neighbours within two cells are open sea.
    bool OpenSea(int c, int r) const
    {
        for (int j = r - 2; j <= r + 2; ++j)
            for (int i = c - 2; i <= c + 2; ++i)
                if (grid->CellValue(i, j) != SHIP_CELL_FREE)
                    return false;
        // The margin keeps chosen cells off the edge: in a grid 100 wide, columns 5 to 94 pass.
        return c > 4 && r > 4 && c < static_cast<int>(grid->m_Width) - 5 && r < static_cast<int>(grid->m_Height) - 5;
    }

    // A null result is recorded by EXPECT, since ASSERT cannot be used in a function that returns
    // a value; callers assert on the pointer themselves.
    TUnit* Launch(int c, int r)
    {
        const std::uint16_t index = CreateUnitAt(CellX(c), CellY(r), 0, kDestroyer, 1);
        TUnit* ship = g_Strateg[0]->GetUnit(index);
        EXPECT_NE(ship, nullptr);
        if (ship != nullptr) {
            ship->m_bShown = 1;
            ship->Work = UNIT_NO_WORK;
        }
        return ship;
    }

    // One cycle of the ships: the grid's tags first, as the game cycle has them.
    static void Cycle(const std::vector<TUnit*>& ships)
    {
        // One refresh serves the whole cycle. The ships then move in list order, so in the
        // crossing test a moves before b.
        RefreshShipTags();
        for (TUnit* s : ships)
            MakeMoveShip(s);
    }

    TGameLoadServices saved;
    TShipGrid* grid = nullptr;
};

} // namespace

TEST_F(ShipVoyageTest, AShipSailsRoundLandToItsGoal)
{
    // Two stretches of open sea that land hides from each other, one reachable from the other.
    TShipPlanGrid plan;
    ASSERT_TRUE(MakeShipPlanGrid(nullptr, plan));
    int fc = -1, fr = -1, tc = -1, tr = -1;
    // The value -1 in fc means no pair yet, and setting it ends the outer loops.
    for (int r = 6; r < plan.height - 6 && fc < 0; r += 3)
        for (int c = 6; c < plan.width - 6 && fc < 0; c += 3) {
            if (!OpenSea(c, r))
                continue;
            // Starting at row r avoids trying most pairs a second time with the ends swapped.
            for (int r2 = r; r2 < plan.height - 6 && fc < 0; r2 += 3)
                for (int c2 = 6; c2 < plan.width - 6; c2 += 3) {
                    // The ends must be at least 12 cells apart, columns and rows added: 9 across
                    // and 3 down is enough, 6 and 3 is not. A clear straight line also rules the
                    // pair out, as the ship would have nothing to round.
                    if (std::abs(c2 - c) + std::abs(r2 - r) < 12 || !OpenSea(c2, r2) || ShipLineClear(plan, c, r, c2, r2))
                        continue;
                    int oc = 0, orow = 0;
                    // A plan that hands back the starting cell gives no way onward, so such a pair
                    // is passed over.
                    if (ShipPlan(plan, c, r, c2, r2, oc, orow) && (oc != c || orow != r)) {
                        fc = c, fr = r, tc = c2, tr = r2;
                        break;
                    }
                }
        }
    ASSERT_GE(fc, 0) << "the coast map has no sea with land between two of its parts";
    TUnit* ship = Launch(fc, fr);
    ASSERT_NE(ship, nullptr);
    GoToPoint(ship, CellX(tc), CellY(tr), 1);
    float firstHeading = ship->Heading;
    int turns = 0;
    float last = ship->Heading;
    bool arrived = false;
    // The limit turns a ship that never arrives into a failed expectation instead of an endless
    // loop.
    for (int cycle = 0; cycle < 20000 && !arrived; ++cycle) {
        Cycle({ship});
        // Counts cycles in which the heading changed, so one long turn adds many.
        if (std::fabs(ship->Heading - last) > 1e-4f)
            ++turns;
        last = ship->Heading;
        ASSERT_NE(grid->GetPixelCellForShip(ship->X, ship->Y), SHIP_CELL_BLOCKED) << "on land at cycle " << cycle;
        // Passing near the goal is not enough; the ship must also lie still. An offset of 60 by 70
        // pixels is about 92 and counts as near.
        arrived = std::hypot(ship->X - CellX(tc), ship->Y - CellY(tr)) < 100.0f && ship->VX == 0.0f && ship->VY == 0.0f;
    }
    EXPECT_TRUE(arrived) << "at " << ship->X << "," << ship->Y << " for " << CellX(tc) << "," << CellY(tr);
    EXPECT_GT(turns, 0);
    (void)firstHeading;
}

TEST_F(ShipVoyageTest, TwoShipsWhoseCoursesCrossDoNotOverlap)
{
    // A stretch of open sea about 800 pixels across (cells are 96 x 48 pixels).
    int cc = -1, cr = -1;
    // The margins of 14 rows and 8 columns exceed the reach of the scan, 8 and 4, so it stays
    // inside the grid.
    for (int r = 14; r < static_cast<int>(grid->m_Height) - 14 && cc < 0; ++r)
        for (int c = 8; c < static_cast<int>(grid->m_Width) - 8; ++c) {
            bool open = true;
            for (int j = -8; j <= 8 && open; ++j)
                for (int i = -4; i <= 4 && open; ++i)
                    open = grid->CellValue(c + i, r + j) == SHIP_CELL_FREE;
            if (open) {
                cc = c, cr = r;
                break;
            }
        }
    ASSERT_GE(cc, 0) << "no open sea on the coast map";
    // Both ships start 288 pixels from the centre, 3 columns of 96 or 6 rows of 48, and aim as far
    // beyond it. Being of one type, they tend to meet at the crossing.
    TUnit* a = Launch(cc - 3, cr);
    TUnit* b = Launch(cc, cr - 6);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    GoToPoint(a, CellX(cc + 3), CellY(cr), 1);
    GoToPoint(b, CellX(cc), CellY(cr + 6), 1);
    float closest = 1e9f;
    // There is no early exit, so the check also covers the ships after they have passed each
    // other.
    for (int cycle = 0; cycle < 3000; ++cycle) {
        Cycle({a, b});
        closest = std::min(closest, std::hypot(a->X - b->X, a->Y - b->Y));
        // Hull outlines are compared because the distance between centres says nothing about how
        // the long hulls lie.
        ASSERT_FALSE(ShipQuadsIntersect(ShipHullOutline(ShipShapeOf(a), a), ShipHullOutline(ShipShapeOf(b), b)))
            << "hulls overlap at cycle " << cycle << ": " << a->X << "," << a->Y << " h" << a->Heading << " v" << a->VX << "," << a->VY << " w" << int(a->Work) << " / " << b->X << "," << b->Y << " h" << b->Heading << " v" << b->VX << "," << b->VY << " w" << int(b->Work) << " wait " << a->WaitCount << "," << b->WaitCount;
    }
    EXPECT_GT(closest, 60.0f);
    // Neither holds the other for ever: both end their voyages.
    EXPECT_LT(std::hypot(a->X - CellX(cc + 3), a->Y - CellY(cr)), 150.0f);
    EXPECT_LT(std::hypot(b->X - CellX(cc), b->Y - CellY(cr + 6)), 150.0f);
}

} // namespace ship_voyage_test
