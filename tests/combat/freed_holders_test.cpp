// Objects freed under whoever still holds them. Each case frees the object the way the game does
// and then runs what reads the holder; under AddressSanitizer a read of freed memory stops the test.
#include <gtest/gtest.h>

#include <vector>

#include "map/map_view.h"
#include "orders_world.h"
#include "units/house.h"

namespace {

using orderstest::OrdersWorld;

// The view's bars name the buildings they were drawn for and are drawn every frame until the view
// is rebuilt: a building array freed in between (a defeated player's) leaves them.
TEST(FreedHolders, AFreedBuildingArrayLeavesTheViewsBars)
{
    OrdersWorld w;
    THouse* theirs = w.AddHouse(1, 10, 20);
    THouse* ours = w.AddHouse(0, 20, 20);
    g_HouseBarSegments = {};
    g_HouseBarSegments.rects = {{100, 100, 140, 110}, {300, 100, 340, 110}};
    g_HouseBarSegments.houses = {theirs, ours};
    TMapViewServices& s = MapViewServices();
    const TMapViewServices saved = s;
    s.DrawQuad = [](const TScreenQuad&, plat::Texture*) { return true; };

    FreePlayerHouses(1);
    // The frame's drawing reads every building its bars name.
    DrawHouseBars();
    EXPECT_EQ(g_HouseBarSegments.houses, std::vector<THouse*>{ours});
    ASSERT_EQ(g_HouseBarSegments.rects.size(), 1u);
    EXPECT_EQ(g_HouseBarSegments.rects[0].x1, 300);
    s = saved;
    g_HouseBarSegments = {};
}

} // namespace
