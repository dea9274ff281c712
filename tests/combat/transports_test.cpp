/*
 * Drives boarding, landing and the ship's transport states against a small test world. A ride is
 * held at both ends, by the rider's m_MyTransporter and by the carrier's packed m_pPassengers with
 * its m_PassengerCount, so the checks read both after a success and after a refusal. Terrain
 * changes come as water cells first and rebuilt pass maps second, before any search for a place.
 * The later tests set a ship's state, load and retry counter by hand, call TransportAiExecute once
 * for each step and read the new state back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "map/map_fixture.h"
#include "orders_world.h"
#include "support/test_world.h"
#include "world/combat/house_events.h"
#include "world/combat/transport_ai.h"
#include "world/combat/transports.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/players/computer_player.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace transports_test {

namespace {

using orderstest::OrdersWorld;
// Type number of the carrier tested beside the transport ship. Its limit is
// UNIT_CARRIER_PASSENGERS, and its passenger array must exist as soon as AddUnit returns.
constexpr std::uint16_t kCarrier = 24;

// Gives an idle rifleman of player 0. The default cell is the one the ships and carriers are
// placed on, so distance plays no part in the boarding checks.
TUnit* Rider(OrdersWorld& w, std::int32_t x = 20, std::int32_t y = 40)
{
    TUnit* u = w.AddUnit(0, testworld::kRifleman, x, y);
    u->Work = UNIT_NO_WORK;
    return u;
}

// Every cell water: no ship finds a shore place.
void Flood(OrdersWorld& w)
{
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x)
            w.SetWater(x, y);
    // The pass maps are built from the cells, so they are rebuilt once after the last change;
    // until then the flood would not show in them.
    w.BuildPassMaps();
}

TEST(Transports, CapacityOfCarriersAndShips)
{
    OrdersWorld w;
    struct Case {
        std::uint16_t type;
        int capacity;
    };
    for (const Case c : {Case{kCarrier, UNIT_CARRIER_PASSENGERS}, Case{testworld::kTransportShip, UNIT_SHIP_PASSENGERS}}) {
        TUnit* carrier = w.AddUnit(0, c.type, 20, 40);
        ASSERT_NE(carrier->m_pPassengers, nullptr);
        // Fills the carrier to its exact limit, so that the next rider is the first one too many.
        for (int i = 0; i < c.capacity; ++i)
            ASSERT_TRUE(Rider(w)->PutMeInTransport(carrier)) << c.type << " passenger " << i + 1;
        EXPECT_EQ(carrier->m_PassengerCount, c.capacity);
        // Started after the filling, so the watch covers only the refused boarding.
        maptest::LogWatch log;
        TUnit* extra = Rider(w);
        EXPECT_FALSE(extra->PutMeInTransport(carrier));
        EXPECT_EQ(extra->m_MyTransporter, nullptr);
        EXPECT_NE(extra->Work, WORK_UNIT_TRANSPORTED);
        EXPECT_EQ(carrier->m_PassengerCount, c.capacity);
        EXPECT_EQ(log.Added(), ""); // a full carrier refuses without a message
    }
}

TEST(Transports, BoardingRefusals)
{
    OrdersWorld w;
    TUnit* tank = w.AddUnit(0, testworld::kTank, 20, 40);
    TUnit* ship = w.AddUnit(0, testworld::kTransportShip, 20, 40);
    TUnit* u = Rider(w);
    maptest::LogWatch log;
    // A tank is no transport, so the request is refused and logged, and the rider stays free to
    // board the ship next.
    EXPECT_FALSE(u->PutMeInTransport(tank));
    EXPECT_EQ(log.Count("Transport->Type error"), 1);
    ASSERT_TRUE(u->PutMeInTransport(ship));
    EXPECT_EQ(u->Work, WORK_UNIT_TRANSPORTED);
    EXPECT_EQ(u->m_MyTransporter, ship);
    // Boarding again while aboard is refused even for the same ship. Otherwise the rider would
    // fill two slots and the count would read 2.
    EXPECT_FALSE(u->PutMeInTransport(ship));
    EXPECT_EQ(log.Count("m_MyTransporter!=NULL in TUnit::PutMeInTransport"), 1);
    EXPECT_EQ(ship->m_PassengerCount, 1);
}

TEST(Transports, LeavingKeepsTheArrayPacked)
{
    OrdersWorld w;
    TUnit* ship = w.AddUnit(0, testworld::kTransportShip, 20, 40);
    TUnit* riders[5];
    for (TUnit*& r : riders) {
        r = Rider(w);
        ASSERT_TRUE(r->PutMeInTransport(ship));
    }
    // Five aboard as 0 1 2 3 4: taking out 1 leaves 0 2 3 4, and taking out 3 then leaves 0 2 4.
    // The order of the others is kept and the count is 3.
    ASSERT_TRUE(riders[1]->GetMeFromTransport());
    ASSERT_TRUE(riders[3]->GetMeFromTransport());
    ASSERT_EQ(ship->m_PassengerCount, 3);
    EXPECT_EQ(ship->m_pPassengers[0], riders[0]);
    EXPECT_EQ(ship->m_pPassengers[1], riders[2]);
    EXPECT_EQ(ship->m_pPassengers[2], riders[4]);
    // Slots from the count upward must be null, so no pointer to a landed rider stays behind.
    for (int i = 3; i < UNIT_SHIP_PASSENGERS; ++i)
        ASSERT_EQ(ship->m_pPassengers[i], nullptr) << i;
    for (TUnit* r : {riders[1], riders[3]}) {
        EXPECT_EQ(r->m_MyTransporter, nullptr);
        EXPECT_NE(r->Work, WORK_UNIT_TRANSPORTED);
        // Put ashore beside the ship, beyond the first probe and the push.
        const float d = std::hypot(r->X - ship->X, r->Y - ship->Y);
        EXPECT_GE(d, 100.0f);
        // Landing also starts a search delay of 20 for the unit.
        EXPECT_EQ(r->m_SearchDelay, 20);
    }
    // Not transported: refused with its message.
    maptest::LogWatch log;
    EXPECT_FALSE(riders[1]->GetMeFromTransport());
    EXPECT_EQ(log.Count("m_MyTransporter==NULL || Work!=WORK_UNIT_TRANSPORTED"), 1);
}

TEST(Transports, UnloadWithNoPlaceKeepsTheUnitAboard)
{
    OrdersWorld w;
    TUnit* ship = w.AddUnit(0, testworld::kTransportShip, 20, 40);
    TUnit* r = Rider(w);
    ASSERT_TRUE(r->PutMeInTransport(ship));
    Flood(w);
    // Taken after boarding and the flood, so a refused landing that moved the rider even slightly
    // would show below.
    const float x = r->X;
    const float y = r->Y;
    EXPECT_FALSE(r->CanUnload(ship));
    EXPECT_FALSE(r->GetMeFromTransport());
    EXPECT_EQ(r->Work, WORK_UNIT_TRANSPORTED);
    EXPECT_EQ(r->m_MyTransporter, ship);
    EXPECT_EQ(ship->m_PassengerCount, 1);
    EXPECT_EQ(ship->m_pPassengers[0], r);
    EXPECT_EQ(r->X, x);
    EXPECT_EQ(r->Y, y);
}

// A ship sunk far from any shore takes its riders down where it sank: each is dead at the ship's
// point and listed in that cell, not left at the point it boarded from in no list at all.
TEST(Transports, ASunkShipsRidersDieWhereItSankInItsCell)
{
    OrdersWorld w;
    TUnit* ship = w.AddUnit(0, testworld::kTransportShip, 20, 40);
    std::vector<TUnit*> riders = {Rider(w, 10, 30), Rider(w, 12, 30)};
    for (TUnit* r : riders)
        ASSERT_TRUE(r->PutMeInTransport(ship));
    Flood(w);
    // The ship is moved after boarding, so its point differs from the cells the riders came from.
    // UpdateUnitCell has to follow, because writing X and Y does not by itself move the ship to
    // another cell's list.
    ship->X += 300.0f;
    ship->Y += 150.0f;
    UpdateUnitCell(ship);
    RemoveUnitFromGame(ship, 1);
    EXPECT_EQ(ship->m_PassengerCount, 0);
    const plat::Point cell = PixelToFlatCell(ship->X, ship->Y);
    // Read after the removal, since the riders are listed only then. The entry may be null for a
    // cell without units, hence the check before the search.
    TUnit** list = g_pUnitsMap[CellIndex(cell.x, cell.y)];
    for (TUnit* r : riders) {
        EXPECT_EQ(r->Dead, 1);
        EXPECT_EQ(r->m_MyTransporter, nullptr);
        EXPECT_EQ(r->X, ship->X);
        EXPECT_EQ(r->Y, ship->Y);
        ASSERT_NE(list, nullptr);
        EXPECT_NE(std::find(list, list + 40, r), list + 40) << "listed in the ship's cell";
    }
}

TEST(Transports, UnloadPlaceProbesBesideTheShip)
{
    OrdersWorld w;
    TUnit* ship = w.AddUnit(0, testworld::kTransportShip, 20, 40);
    ship->Heading = 0.0f; // the side is straight up the screen
    TFloatPoint at;
    ASSERT_TRUE(FindUnloadPlace(ship, at));
    EXPECT_NEAR(at.x, ship->X, 0.01f);
    // Screen y grows downward, so a place 55 pixels above the ship has the smaller y.
    EXPECT_NEAR(ship->Y - at.y, 55.0f, 0.01f);
    TUnit* carrier = w.AddUnit(0, kCarrier, 20, 40);
    EXPECT_TRUE(Rider(w)->CanUnload(carrier));
}

TEST(Transports, BoardingPlaceOrderAndFallback)
{
    OrdersWorld w;
    TUnit* carrier = w.AddUnit(0, kCarrier, 20, 40);
    TFloatPoint at;
    // From the carrier itself all four places are 2 cells off; the tie goes to direction 4 (NW).
    ASSERT_TRUE(FindBoardingPlace(carrier, at));
    // North-west on the screen means both coordinates are smaller than the carrier's.
    EXPECT_LT(at.x, carrier->X);
    EXPECT_LT(at.y, carrier->Y);
    // A unit to the south-east is given the south-east place.
    TUnit* u = Rider(w);
    // Moving the unit off the carrier breaks the tie: the place on its own side is now the
    // nearest.
    u->X = carrier->X + 200.0f;
    u->Y = carrier->Y + 100.0f;
    ASSERT_TRUE(FindBoardingPlace(carrier, at, u));
    EXPECT_GT(at.x, carrier->X);
    EXPECT_GT(at.y, carrier->Y);
    // All four blocked: the place comes from the free-cell search, never the far marker.
    const plat::Point home = PixelToFlatCell(carrier->X, carrier->Y);
    for (std::uint8_t d : {1, 2, 3, 4}) {
        // Two steps in the same direction reach the cell 2 away, which is the boarding place for
        // that direction; the cell between stays as it was.
        const plat::Point c = GetNeighbourPoint(GetNeighbourPoint(home, d), d);
        w.SetWater(c.x, c.y);
    }
    w.BuildPassMaps();
    ASSERT_TRUE(FindBoardingPlace(carrier, at, u));
    EXPECT_LT(at.x, 90000.0f);
    // The fallback must also lie close to the carrier, not just anywhere free on the map.
    EXPECT_LT(std::hypot(at.x - carrier->X, at.y - carrier->Y), 300.0f);
}

// ---- transport AI ----

class TransportAi : public ::testing::Test {
protected:
    OrdersWorld w;
    TUnit* ship = nullptr;
    void SetUp() override
    {
        ship = w.AddUnit(0, testworld::kTransportShip, 20, 40);
        // A goal equal to the position means the ship has arrived.
        ship->GoalX = ship->X;
        ship->GoalY = ship->Y;
        ship->m_ShipGoalX = ship->X;
        ship->m_ShipGoalY = ship->Y;
        // True when the ship was not yet in g_ShipUnits and is added here, so TearDown takes out
        // only what the fixture put in.
        m_Listed = std::find(g_ShipUnits.begin(), g_ShipUnits.end(), ship) == g_ShipUnits.end();
        if (m_Listed)
            g_ShipUnits.push_back(ship);
    }
    // Fills the first n slots and sets the count; n must not exceed UNIT_SHIP_PASSENGERS. Slots
    // above n are not cleared, so call Unload first when loading again.
    void Load(int n)
    {
        for (int i = 0; i < n; ++i)
            ship->m_pPassengers[i] = ship; // stand-ins: only the count is read while loading
        ship->m_PassengerCount = static_cast<std::uint16_t>(n);
    }
    // Empties the array directly, without landing anybody or touching a rider's own fields.
    void Unload()
    {
        for (int i = 0; i < UNIT_SHIP_PASSENGERS; ++i)
            ship->m_pPassengers[i] = nullptr;
        ship->m_PassengerCount = 0;
    }
    // Runs before w is destroyed, so the world is not torn down with a ship listed as its own
    // passenger.
    void TearDown() override
    {
        Unload();
        if (m_Listed)
            g_ShipUnits.erase(std::find(g_ShipUnits.begin(), g_ShipUnits.end(), ship));
    }
    bool m_Listed = false;
};

TEST_F(TransportAi, TargetMinusOneChangesNothing)
{
    ship->m_TransportState = TRANSPORT_LOADING;
    // With 500 aboard, a load too small cannot be the reason the ship stays.
    Load(500);
    TransportAiExecute(0, -1);
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_LOADING);
}

TEST_F(TransportAi, LoadingNeedsHalfALoad)
{
    struct Case {
        // 249 stays even after a retry; 250 waits at counter 0 and sails at counter 1; 500 sails
        // at once.
        int passengers;
        std::uint8_t retries;
        bool sails;
    };
    // The landing point needs the target player's planner; without one even a full ship would
    // stay.
    w.Player(1)->Planner = MakeStrategAI(1);
    for (const Case c : {Case{249, 1, false}, Case{250, 0, false}, Case{250, 1, true}, Case{500, 0, true}}) {
        Unload();
        Load(c.passengers);
        // An earlier case that sailed may have left a new goal, so the ship is marked as arrived
        // again.
        ship->GoalX = ship->X;
        ship->GoalY = ship->Y;
        ship->m_TransportState = TRANSPORT_LOADING;
        ship->m_TransportCounter = c.retries;
        TransportAiExecute(0, 1);
        EXPECT_EQ(ship->m_TransportState, c.sails ? TRANSPORT_TO_LANDING : TRANSPORT_LOADING) << c.passengers;
        if (c.sails) {
            // The tag takes the target player passed to the call, and the counter starts afresh
            // for the next state.
            EXPECT_EQ(ship->m_TransportTag, 1);
            EXPECT_EQ(ship->m_TransportCounter, 0);
        }
    }
}

TEST_F(TransportAi, NoPlannerNoLandingPoint)
{
    w.Player(1)->Planner.reset();
    Load(500);
    ship->m_TransportState = TRANSPORT_LOADING;
    // Each failed call adds one to the counter. The call that would bring it to TRANSPORT_RETRIES
    // gives up instead: the ship goes idle and the counter returns to 0.
    for (int i = 1; i < TRANSPORT_RETRIES; ++i) {
        TransportAiExecute(0, 1);
        ASSERT_EQ(ship->m_TransportState, TRANSPORT_LOADING);
        ASSERT_EQ(ship->m_TransportCounter, i);
    }
    TransportAiExecute(0, 1);
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_IDLE);
    EXPECT_EQ(ship->m_TransportCounter, 0);
    // An idle ship of a player without a planner stays idle.
    w.Player(0)->Planner.reset();
    TransportAiExecute(0, 1);
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_IDLE);
}

TEST_F(TransportAi, NoShorePlaceRetriesThenGoesIdle)
{
    Flood(w);
    ship->m_TransportState = TRANSPORT_TO_LOADING;
    ship->m_TransportCounter = 0;
    for (int i = 1; i < TRANSPORT_RETRIES; ++i) {
        TransportAiExecute(0, 1);
        ship->GoalX = ship->X; // arrived again
        ship->GoalY = ship->Y;
        ASSERT_EQ(ship->m_TransportState, TRANSPORT_TO_LOADING) << i;
        ASSERT_EQ(ship->m_TransportCounter, i);
    }
    TransportAiExecute(0, 1);
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_IDLE);
}

TEST_F(TransportAi, UnknownStateIsLoggedAndKept)
{
    // A value the state machine does not handle: it is reported once and left unchanged, not reset
    // to idle.
    ship->m_TransportState = 9;
    maptest::LogWatch log;
    TransportAiExecute(0, 1);
    EXPECT_EQ(ship->m_TransportState, 9u);
    EXPECT_EQ(log.Count(" TransportAiExecute unknown"), 1);
}

TEST_F(TransportAi, UnloadingStopsAtAPassengerWithNoPlace)
{
    TUnit* riders[3];
    for (TUnit*& r : riders) {
        r = Rider(w);
        ASSERT_TRUE(r->PutMeInTransport(ship));
    }
    ship->m_TransportState = TRANSPORT_UNLOADING;
    // One call lands all three riders, and the empty ship goes idle.
    TransportAiExecute(0, 1);
    EXPECT_EQ(ship->m_PassengerCount, 0);
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_IDLE);
    for (TUnit* r : riders)
        EXPECT_EQ(r->m_MyTransporter, nullptr);

    // The same riders can board again only because landing cleared their m_MyTransporter.
    for (TUnit*& r : riders)
        ASSERT_TRUE(r->PutMeInTransport(ship));
    Flood(w);
    ship->m_TransportState = TRANSPORT_UNLOADING;
    TransportAiExecute(0, 1); // cannot unload: seeks a place and keeps everybody
    EXPECT_EQ(ship->m_PassengerCount, 3);
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_UNLOADING);
}

TEST_F(TransportAi, FiftySoldiersCrossTheStrait)
{
    // A strait of water across the map; the ship lies in it, a shore on either side.
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 18; x <= 22; ++x)
            w.SetWater(x, y);
    w.BuildPassMaps();
    // Columns 18 to 22 are water, so 17 and 23 are the nearest land columns on the two sides.
    const float westShore = testworld::CellCentre(17, 40).x;
    const float eastShore = testworld::CellCentre(23, 40).x;
    // Heading 0 has the unloading side straight up and angles grow to the left, so a quarter turn
    // points it west.
    ship->Heading = 1.5707964f; // the west side faces the loading shore
    std::vector<TUnit*> soldiers;
    for (int i = 0; i < 50; ++i) {
        // Columns 14 to 16 and rows 30 to 46, all on the western land, so a soldier later found in
        // the east must have been carried there.
        TUnit* s = Rider(w, 14 + i % 3, 30 + i / 3);
        ASSERT_TRUE(s->PutMeInTransport(ship));
        soldiers.push_back(s);
    }
    TFloatPoint at;
    ASSERT_TRUE(FindUnloadPlace(ship, at));
    EXPECT_LE(at.x, westShore + 48.0f);

    // Three quarters of a turn, the opposite of the heading before, so the same ship at the same
    // point now unloads to the east.
    ship->Heading = 4.712389f; // across the strait: the landing side faces east
    ship->m_TransportState = TRANSPORT_UNLOADING;
    TransportAiExecute(0, 1);
    EXPECT_EQ(ship->m_PassengerCount, 0);
    EXPECT_EQ(ship->m_TransportState, TRANSPORT_IDLE);
    for (TUnit* s : soldiers) {
        EXPECT_EQ(s->m_MyTransporter, nullptr);
        EXPECT_NE(s->Work, WORK_UNIT_TRANSPORTED);
        EXPECT_GE(s->X, eastShore - 48.0f); // on the far shore
        EXPECT_EQ(FirstPlayerUnit(0) != nullptr, true);
    }
    // The last one to land heads its player's list.
    EXPECT_EQ(FirstPlayerUnit(0), soldiers.back());
}

} // namespace

} // namespace transports_test
