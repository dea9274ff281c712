// Objects freed under whoever still holds them. Each case frees the object the way the game does
// and then runs what reads the holder; under AddressSanitizer a read of freed memory stops the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "orders_world.h"
#include "scene/anim_slots.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "world/players/player_saves.h"
#include "world/units/house.h"
#include "world/units/house_links.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace freed_holders_test {

namespace {

using orderstest::OrdersWorld;

// Every cell water: no ship finds a shore place to put a rider down.
void Flood(OrdersWorld& w)
{
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x)
            w.SetWater(x, y);
    w.BuildPassMaps();
}

void Free(TUnit* u)
{
    u->WorkObject = UNIT_DELETE_PARAM;
    DeleteUnit(&u);
}

// A unit freed while a transport or a building still lists it: its way out failed, or its work no
// longer says where it is. The ship moves its riders every few cycles and the save writes both
// lists, so the list must let go of it; a unit that stays keeps its place.
TEST(FreedHolders, AUnitFreedWhileACarrierListsItLeavesTheList)
{
    struct Case {
        const char* what;
        bool aboard; // on a troop ship, else inside a building
        std::uint8_t work;
        bool linked; // the unit's own link to its ship or building
    };
    for (const Case c : {Case{"a rider with no shore beside its ship", true, WORK_UNIT_TRANSPORTED, true},
                         Case{"a rider whose work no longer says it is aboard", true, UNIT_NO_WORK, true},
                         Case{"a rider that lost its link to the ship", true, WORK_UNIT_TRANSPORTED, false},
                         Case{"a garrison member whose work no longer says it is inside", false, UNIT_NO_WORK, true},
                         Case{"a garrison member that lost its link to the building", false, STAY_IN_HOUSE, false}}) {
        SCOPED_TRACE(c.what);
        OrdersWorld w;
        Flood(w);
        TUnit* ship = w.AddUnit(0, testworld::kTransportShip, 20, 40);
        THouse* house = w.AddHouse(0, 10, 20);
        ASSERT_NE(ship->m_pPassengers, nullptr);
        TUnit* gone = w.AddUnit(0, testworld::kRifleman, 20, 40);
        TUnit* stays = w.AddUnit(0, testworld::kRifleman, 20, 40);
        for (TUnit* u : {gone, stays})
            RemoveUnitFromCell(u);
        if (c.aboard) {
            ship->m_pPassengers[0] = gone;
            ship->m_pPassengers[1] = stays;
            ship->m_PassengerCount = 2;
            stays->Work = WORK_UNIT_TRANSPORTED;
            stays->m_MyTransporter = ship;
            gone->m_MyTransporter = c.linked ? ship : nullptr;
        } else {
            house->Inside = new TUnit*[2]{gone, stays};
            house->InsideCount = 2;
            stays->Work = STAY_IN_HOUSE;
            stays->House = house;
            gone->House = c.linked ? house : nullptr;
        }
        gone->Work = c.work;

        Free(gone);
        // What reads the lists: the save's links of every unit and of the building.
        TOfStreamMemory out;
        WriteUnitLinkEntries(0, out);
        WriteHouseLinks(*house, out);
        const std::vector<TUnit*> listed = c.aboard ? std::vector<TUnit*>(ship->m_pPassengers, ship->m_pPassengers + 2)
                                                    : std::vector<TUnit*>(house->Inside, house->Inside + house->InsideCount);
        EXPECT_EQ(c.aboard ? ship->m_PassengerCount : house->InsideCount, 1);
        EXPECT_EQ(listed.front(), stays);
        if (c.aboard)
            EXPECT_EQ(listed.back(), nullptr);
    }
}

// The view's bars and animation nodes name the buildings they were made for and are drawn every
// frame until the view is rebuilt: a building array freed in between (a defeated player's) leaves
// them.
TEST(FreedHolders, AFreedBuildingArrayLeavesTheViewsBarsAndAnimations)
{
    OrdersWorld w;
    THouse* theirs = w.AddHouse(1, 10, 20);
    THouse* ours = w.AddHouse(0, 20, 20);
    g_HouseBarSegments = {};
    g_HouseBarSegments.rects = {{100, 100, 140, 110}, {300, 100, 340, 110}};
    g_HouseBarSegments.houses = {theirs, ours};
    // Each building's animation, stepped by the frame through the view's node.
    std::vector<TMapAnimNode*> nodes;
    for (THouse* h : {theirs, ours}) {
        h->Animations = new THouseAnimation[1];
        h->AnimationCount = 1;
        auto* node = new TMapAnimNode;
        node->ownSource.slot = &g_Animations[0];
        node->source = &node->ownSource;
        node->houseSlot = &h->Animations[0];
        InsertMapAnimNode(g_MapAnimList, node);
        nodes.push_back(node);
    }
    TMapViewServices& s = MapViewServices();
    const TMapViewServices saved = s;
    s.DrawQuad = [](const TScreenQuad&, plat::Texture*) { return true; };

    FreePlayerHouses(1);
    // The frame's drawing reads every building its bars name and steps every animation node.
    DrawHouseBars();
    for (TMapAnimNode* node : nodes)
        AdvanceMapAnimFrame(*node);
    EXPECT_EQ(nodes[0]->houseSlot, nullptr);
    EXPECT_EQ(nodes[1]->houseSlot, &ours->Animations[0]);
    EXPECT_EQ(g_HouseBarSegments.houses, std::vector<THouse*>{ours});
    ASSERT_EQ(g_HouseBarSegments.rects.size(), 1u);
    EXPECT_EQ(g_HouseBarSegments.rects[0].x1, 300);
    s = saved;
    g_HouseBarSegments = {};
    FreeMapAnimList(g_MapAnimList);
}

} // namespace

} // namespace freed_holders_test
