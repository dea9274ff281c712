/*
 * Checks how a map view becomes draw lists: which cells a scroll step redraws, where each ground
 * tile's corners land, and which objects, houses and overlays get collected. Most cases follow one
 * path: build a small map, set the view globals, write a few cells, call PrepareLandscape with a
 * direction, then read g_Landscape, g_VisibleHouses or g_MapAnimList. The view, the map layers and
 * those lists are process-wide, so the fixture saves the view and empties the lists afterwards,
 * and tests that swap other globals put them back themselves. The remaining tests call the region,
 * animation, explosion and house phase helpers directly, without a map.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/device_fixture.h"
#include "map_fixture.h"
#include "scene/anim_slots.h"
#include "scene/building_graphics.h"
#include "scene/land_textures.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "scene/placement_preview.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace landscape_test {

namespace {

// Rectangles are inclusive at both ends, and the second one of a diagonal step starts beside the
// first so that no cell is walked twice: direction 5 gives columns 9..12 and then 13..21. The
// lower limit runs 20 rows past the view, 54 + 20 = 74, and the left one begins a column early at
// 9. Direction 9 yields a count of 0, and then the loop compares nothing.
TEST(LandscapeRegion, RedrawRegionByDirection)
{
    // View at (10, 20), 11 x 34 cells: R = 21, B = 54.
    const struct {
        std::uint8_t direction;
        int count;
        TCellRect a, b;
    } cases[] = {
        {0, 1, {9, 20, 21, 74}, {}},
        {1, 1, {9, 20, 12, 74}, {}},
        {2, 1, {19, 20, 21, 74}, {}},
        {3, 1, {10, 20, 21, 44}, {}},
        {4, 1, {10, 49, 21, 74}, {}},
        {5, 2, {9, 20, 12, 74}, {13, 20, 21, 35}},
        {6, 2, {9, 20, 12, 74}, {13, 49, 21, 74}},
        {7, 2, {19, 20, 21, 74}, {10, 20, 18, 40}},
        {8, 2, {19, 20, 21, 74}, {10, 49, 18, 74}},
        {9, 0, {}, {}},
    };
    for (const auto& c : cases) {
        TCellRect out[2]{};
        ASSERT_EQ(LandscapeRedrawRegion(c.direction, 10, 20, 11, 34, out), c.count) << int(c.direction);
        // Pointers let the loop index the two named rectangles; only the first count of them are
        // compared, so unused ones can stay empty in the table.
        const TCellRect* expected[2] = {&c.a, &c.b};
        for (int r = 0; r < c.count; ++r) {
            EXPECT_EQ(out[r].x0, expected[r]->x0) << int(c.direction) << " " << r;
            EXPECT_EQ(out[r].y0, expected[r]->y0) << int(c.direction) << " " << r;
            EXPECT_EQ(out[r].x1, expected[r]->x1) << int(c.direction) << " " << r;
            EXPECT_EQ(out[r].y1, expected[r]->y1) << int(c.direction) << " " << r;
        }
    }
}

// A small map on the display (1024 x 768) with the view at a chosen origin and size.
class LandscapeTest : public DeviceTest {
protected:
    // The base class goes first because the cases need its device set-up. The depth base, the
    // placed house type and the pass overlays are reset since they change the depths and colours
    // that the tests compare.
    void SetUp() override
    {
        DeviceTest::SetUp();
        saved[0] = g_ViewX, saved[1] = g_ViewY, saved[2] = g_ViewCols, saved[3] = g_ViewRows;
        g_ViewDepthBase = 0;
        g_PlacingHouseType = -1;
        g_bShowLandPass = g_bShowShipPass = 0;
        FillLandscapeTemplates();
    }
    // The lists are emptied while the map still exists, then the map is released, and the base
    // class tears down last, in reverse of set-up.
    void TearDown() override
    {
        FreeMapAnimList(g_MapAnimList);
        g_VisibleHouses.clear();
        map.reset();
        g_ViewX = saved[0], g_ViewY = saved[1], g_ViewCols = saved[2], g_ViewRows = saved[3];
        DeviceTest::TearDown();
    }
    // Every cell starts from a cleared record with the same base and a shade of 200, so a test
    // sets only what it checks. Call it once per test, before writing to any layer: a second call
    // would run the first TestMap's DestroyMap after the new layers had been made.
    void MakeMap(std::uint16_t w, std::uint16_t h, std::uint16_t base = 1)
    {
        map = std::make_unique<maptest::TestMap>(w, h);
        ASSERT_TRUE(map->ok);
        for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
            g_pCellInfo[i] = TMapCell{};
            g_pCellInfo[i].base = base;
            g_pCellInfo[i].shade = 200;
        }
    }
    void View(std::uint16_t x, std::uint16_t y, std::uint16_t cols, std::uint16_t rows)
    {
        g_ViewX = x, g_ViewY = y, g_ViewCols = cols, g_ViewRows = rows;
    }
    // Row-major index into the layers; it reads g_MapWidth, so it is valid only after MakeMap.
    std::uint32_t Index(int x, int y) const { return static_cast<std::uint32_t>(y) * g_MapWidth + x; }

    std::unique_ptr<maptest::TestMap> map;
    std::uint16_t saved[4]{};
};

// Each corner takes height, shade and depth from a different cell, and the four distinct values
// show which cell fed which corner. The quad's order is left, top, bottom, right. Height is
// subtracted from the screen y and added to the depth value.
TEST_F(LandscapeTest, TileCornersTakeNeighbourHeightsShadesAndDepths)
{
    MakeMap(10, 30);
    View(1, 2, 4, 4);
    g_ViewDepthBase = 48;
    // Cell (0, 2) is the first walked: even row, so its left corner lies 48 further left.
    g_pHeightMap[Index(0, 2)] = 10;
    g_pCellInfo[Index(0, 2)].shade = 100;
    g_pHeightMap[Index(0, 1)] = 20; // top: i - W (even row)
    g_pCellInfo[Index(0, 1)].shade = 110;
    g_pHeightMap[Index(0, 3)] = 30; // bottom: i + W
    g_pCellInfo[Index(0, 3)].shade = 120;
    g_pHeightMap[Index(1, 2)] = 40; // right: i + 1
    g_pCellInfo[Index(1, 2)].shade = 130;
    PrepareLandscape(0);
    ASSERT_GT(g_Landscape.tileCount, 0);
    const TScreenQuad& q = g_Landscape.tileQuads[0];
    // The cell's left corner is at 0 * 96 - 48 = -48, less the view's 1 * 96, which gives -144.
    // Its row equals the view's first row, so the top corner lies at 0 - 24 = -24. For the left
    // corner with height 10 this makes y = -24 + 24 - 10 = -10 and a depth input of 10 + 0 + 48 +
    // 1024 = 1082.
    const float x0 = -144.0f, y0 = -24.0f;
    const struct {
        float x, y, depthValue;
        std::uint32_t colour;
    } expected[4] = {
        {x0, y0 + 24 - 10, 10 + y0 + 24, 0xFF646464u},
        {x0 + 48, y0 - 20, 20 + y0, 0xFF6E6E6Eu},
        {x0 + 48, y0 + 48 - 30, 30 + y0 + 48, 0xFF787878u},
        {x0 + 96, y0 + 24 - 40, 40 + y0 + 24, 0xFF828282u},
    };
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(q[k].x, expected[k].x) << k;
        EXPECT_FLOAT_EQ(q[k].y, expected[k].y) << k;
        EXPECT_FLOAT_EQ(q[k].z, ClampedDepth(expected[k].depthValue + 48 + 1024)) << k;
        EXPECT_EQ(q[k].diffuse, expected[k].colour) << k;
    }
    EXPECT_EQ(g_Landscape.tiles[0].base, 1);
}

// Both tints apply to the same view: the pass map holds 1 for every cell, while the placement
// service accepts just cell (0, 2). That cell must come out green although it is blocked too, and
// its right neighbour shows the red.
TEST_F(LandscapeTest, PlacementGreenWinsOverBlockedRed)
{
    MakeMap(10, 30);
    View(1, 2, 4, 4);
    std::vector<std::uint16_t> pass(g_MapCellCount, 1);
    std::uint16_t* savedPass = g_pLandPassMap;
    g_pLandPassMap = pass.data();
    g_bShowLandPass = 1;
    TStrateg me;
    me.Nation = 0;
    TStrateg* savedMe = MyStrateg;
    MyStrateg = &me;
    // A copy of the whole service table is kept, because the assignment below replaces a callback
    // in the shared instance.
    TPlacementServices savedPlacement = PlacementServices();
    PlacementServices().CanBuildHouseAt = [](int, TCellXY c, int, int) { return c.x == 0 && c.y == 2; };
    g_PlacingHouseType = 3;
    PrepareLandscape(0);
    // The globals are restored before the first assertion. A failing ASSERT returns at once, and
    // g_pLandPassMap and MyStrateg would then still point at the locals pass and me.
    g_PlacingHouseType = -1;
    PlacementServices() = savedPlacement;
    MyStrateg = savedMe;
    g_pLandPassMap = savedPass;
    g_bShowLandPass = 0;
    ASSERT_GT(g_Landscape.tileCount, 1);
    EXPECT_EQ(g_Landscape.tileQuads[0][0].diffuse, 0xFF33CC33u); // cell (0, 2): buildable
    EXPECT_EQ(g_Landscape.tileQuads[1][0].diffuse, 0xFFFF0000u); // cell (1, 2): blocked
}

TEST_F(LandscapeTest, TheLastRowIsNeverDrawn)
{
    MakeMap(6, 12);
    View(0, 0, 5, 4); // walks columns -1..5 and rows 0..24: the whole map
    PrepareLandscape(0);
    // Columns -1..5 are clipped to the map's 0..5 and rows 0..24 to 0..11; without row 11 that
    // leaves 6 * 11 = 66 tiles.
    EXPECT_EQ(g_Landscape.tileCount, 6 * 11);
}

TEST_F(LandscapeTest, TilesAboveOrBelowTheScreenAreDropped)
{
    MakeMap(6, 60);
    View(0, 0, 5, 34); // rows 0..54; rows from 33 on lie below 768 pixels
    PrepareLandscape(0);
    // Row y's tile spans y0 = 24y - 24 .. y0 + 48; it is kept while its top corner is above 768.
    int expected = 0;
    // The condition holds up to row 32, whose top is at 744; row 33 starts at exactly 768 and is
    // out. That makes 33 rows of 6 tiles, 198 in all. Row 0 begins at -24 but reaches down to 24,
    // so it still counts.
    for (int y = 0; y <= 54; ++y)
        if (24 * y - 24 < 768)
            expected += 6;
    EXPECT_EQ(g_Landscape.tileCount, expected);
}

TEST_F(LandscapeTest, ListsDropTheEntryPastTheirCapacity)
{
    MakeMap(100, 40);
    View(0, 0, 90, 10);
    // The map is 100 cells wide, so index parity equals column parity: odd columns hold trees and
    // even ones stones. Columns 0..90 over 31 rows give 45 * 31 = 1395 trees and 46 * 31 = 1426
    // stones, enough to overflow both lists in one walk.
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pObjectMap[i] = i % 2 ? 9000 : 9500;
    PrepareLandscape(0);
    // 91 columns x 31 rows of cells are walked, more than 1000 tiles and trees and 300 stones.
    EXPECT_EQ(g_Landscape.tileCount, LANDSCAPE_MAX_TILES);
    EXPECT_EQ(g_Landscape.trees.count, LANDSCAPE_MAX_TREES);
    EXPECT_EQ(g_Landscape.stones.count, LANDSCAPE_MAX_STONES);
}

TEST_F(LandscapeTest, ObjectIndexesKeepSixteenBits)
{
    MakeMap(10, 30);
    View(1, 2, 4, 4);
    // The list stores the code less its range's start, here 9300 - 9000 = 300. Eight bits would
    // cut that to 44, which is why the value is above 255.
    g_pObjectMap[Index(2, 4)] = 9000 + 300;
    g_pObjectMap[Index(3, 4)] = 9600 + 3; // the flat iron point
    PrepareLandscape(0);
    ASSERT_EQ(g_Landscape.trees.count, 1);
    EXPECT_EQ(g_Landscape.trees.index[0], 300);
    ASSERT_EQ(g_Landscape.misc.count, 1);
    EXPECT_EQ(g_Landscape.misc.index[0], 3);
}

// For the view at (2, 4) the lower limit is 4 + 34 = 38, so direction 4 covers rows 38 - 5 = 33 to
// 38 + 20 = 58. Of the two trees only the one in row 50 is listed. The animated objects in rows 10
// and 12 lie outside the region, yet they still get nodes, and the crop field still gets its
// block.
TEST_F(LandscapeTest, IncrementalWalkCollectsObjectsOnlyInTheRegionButEveryAnimatedNode)
{
    MakeMap(20, 80);
    View(2, 4, 11, 34);
    g_pObjectMap[Index(5, 10)] = 9000;  // kept part of the screen
    g_pObjectMap[Index(6, 50)] = 9001;  // inside the bottom region of a step down (rows 33..58)
    g_pObjectMap[Index(7, 10)] = 9601;  // animated, kept part
    g_pObjectMap[Index(8, 12)] = 9694;  // animated crop field with a raised block
    PrepareLandscape(4);
    ASSERT_EQ(g_Landscape.trees.count, 1);
    EXPECT_EQ(g_Landscape.blockCount, 1);
    int nodes = 0;
    for (TMapAnimNode* n = g_MapAnimList; n; n = n->next) {
        ++nodes;
        EXPECT_EQ(n->layer, 0);
        EXPECT_EQ(n->key, MAP_ANIM_NO_KEY);
        // The top of an animated object takes its bottom depth.
        EXPECT_EQ(n->quad[0].z, n->quad[3].z);
    }
    EXPECT_EQ(nodes, 2);
}

// Being in the list and being flagged for redraw are separate decisions with different limits. The
// house at x 26 shows it: it is listed, but its redraw flag stays 0.
TEST_F(LandscapeTest, VisibleHousesSortByCellAndFlagTheWidenedRegion)
{
    MakeMap(40, 120);
    View(10, 40, 11, 34); // walk x 9..21, y 40..94
    THouseType type;
    THouse* houses = g_pHouse[kNeutralHouseSlot];
    ASSERT_NE(houses, nullptr);
    g_NeutralHouseCount = 6;
    const struct {
        int x, y;
        float hp;
    } placed[6] = {
        {20, 60, 100.0f},     // in
        {15, 50, 100.0f},     // in, earlier key
        {26, 45, 100.0f},     // x = 21 + 5: in the list, outside the widened rectangle
        {25, 45, 100.0f},     // x = 21 + 4: inside it
        {12, 42, -150001.0f}, // off the map
        {40, 42, 100.0f},     // beyond the view
    };
    for (int i = 0; i < 6; ++i) {
        // The houses live in the shared neutral slot, while the type record is a local of this
        // test.
        houses[i].TypeRecord = &type;
        houses[i].X = placed[i].x;
        houses[i].Y = placed[i].y;
        houses[i].HitPoints = placed[i].hp;
    }
    PrepareLandscape(0);
    ASSERT_EQ(g_VisibleHouses.size(), 4u);
    // The sums beside these lines are x + 100 * y, though the map is 40 wide. Upper rows come
    // first, and within row 45 the smaller x does.
    EXPECT_EQ(g_VisibleHouses[0].house, &houses[3]); // 25 + 4500
    EXPECT_EQ(g_VisibleHouses[1].house, &houses[2]); // 26 + 4500
    EXPECT_EQ(g_VisibleHouses[2].house, &houses[1]); // 15 + 5000
    EXPECT_EQ(g_VisibleHouses[3].house, &houses[0]); // 20 + 6000
    // The right limit 21 + 5 = 26 is exclusive, so x 25 is flagged and x 26 is not.
    EXPECT_EQ(g_VisibleHouses[0].redraw, 1);
    EXPECT_EQ(g_VisibleHouses[1].redraw, 0);
    EXPECT_EQ(g_VisibleHouses[2].redraw, 1);
    // A step right redraws only the right edge (x 19..21 widened to 14..26, rows 40..94 to -10..99).
    PrepareLandscape(2);
    ASSERT_EQ(g_VisibleHouses.size(), 4u);
    EXPECT_EQ(g_VisibleHouses[0].redraw, 1); // x 25
    EXPECT_EQ(g_VisibleHouses[2].redraw, 1); // x 15
    // The local type dies before TearDown runs, so the list is emptied and the shared houses drop
    // their pointers to it here.
    g_VisibleHouses.clear();
    for (int i = 0; i < 6; ++i)
        houses[i].TypeRecord = nullptr;
}

// Insertion goes a, b, then c, d. b lands behind a despite its smaller y and key, as both are in
// layer 1. c, in layer 0, goes in front of a, and d goes behind c but still before a, giving c, d,
// a, b. The nodes are allocated with new and handed to the list, and FreeMapAnimList releases them
// and clears the head.
TEST(MapAnimList, NodesOfOneLayerKeepTheirOrderAndObjectsGoFirst)
{
    TAnimationSlot& slot = g_Animations[0];
    slot.m_bLoaded = 1; // nothing to load
    TMapAnimSource source{&slot, 0.0f};
    auto node = [&](float x, float y, std::uint8_t layer, std::int16_t key) {
        auto* n = new TMapAnimNode;
        n->source = &source;
        n->x = x, n->y = y, n->layer = layer, n->key = key;
        return n;
    };
    TMapAnimNode* head = nullptr;
    TMapAnimNode* a;
    TMapAnimNode* b;
    TMapAnimNode* c;
    TMapAnimNode* d;
    a = node(50, 100, 1, 20);
    b = node(10, 10, 1, 10);
    c = node(60, 90, 0, 5);
    d = node(70, 20, 0, 5);
    for (TMapAnimNode* n : {a, b, c, d})
        InsertMapAnimNode(head, n);
    std::vector<TMapAnimNode*> order;
    for (TMapAnimNode* n = head; n; n = n->next) {
        // The back links are checked along with the order, since an insertion in the middle has to
        // mend both directions.
        if (n->next)
            EXPECT_EQ(n->next->prev, n);
        order.push_back(n);
    }
    // c precedes a (y 90 < 100, key 5 <= 20); d precedes b (y 20 > 10 fails, so d goes before a).
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], c);
    EXPECT_EQ(order[1], d);
    EXPECT_EQ(order[2], a);
    EXPECT_EQ(order[3], b);
    FreeMapAnimList(head);
    EXPECT_EQ(head, nullptr);
    slot.m_bLoaded = 0;
}

TEST(MapAnimList, FrameAdvancesBySpeedAndWrapsIntoTheHouseSlot)
{
    TAnimationSlot slot;
    slot.m_FrameStep = 1.5f;
    slot.m_FrameCount = 3;
    THouseAnimation houseSlot;
    TMapAnimNode n;
    n.ownSource = {&slot, 1.0f};
    // The node points into itself here, so a copy of it would still refer to this node's
    // ownSource.
    n.source = &n.ownSource;
    n.houseSlot = &houseSlot;
    AdvanceMapAnimFrame(n);
    EXPECT_FLOAT_EQ(n.source->currentFrame, 2.5f);
    AdvanceMapAnimFrame(n);
    EXPECT_FLOAT_EQ(n.source->currentFrame, 0.0f);
    EXPECT_EQ(houseSlot.frameState, 0u);
}

TEST(ExplosionSprite, OnlyCompleteFramesMakeAQuad)
{
    // A made-up address is enough, because the test only checks that the same pointer comes back.
    plat::Texture* texture = reinterpret_cast<plat::Texture*>(0x10);
    TExplosionSet set;
    set.frameCount = 2;
    set.hotX = 10;
    set.hotY = 20;
    set.frames = {{texture, {4, 6, 32, 40, 64, 64}}, {texture, {0, 0, 0, 40, 64, 64}}};
    const std::int16_t savedBase = g_ViewDepthBase;
    g_ViewDepthBase = 0;
    TExplosionSprite e{300, 200, 16, &set, 0};
    TScreenQuad q;
    plat::Texture* t = nullptr;
    ASSERT_TRUE(MakeExplosionQuad(e, q, t));
    EXPECT_EQ(t, texture);
    // With offset 4, 6 and size 32 x 40 the quad spans x 294..326 and y 170..210. The depth value
    // at the bottom is 32 + 1024 + 368 - 210 = 1214, and the top's is 20 higher.
    EXPECT_FLOAT_EQ(q[0].x, 300 - 10 + 4);
    EXPECT_FLOAT_EQ(q[0].y, (200 - 16) - 20 + 6);
    EXPECT_FLOAT_EQ(q[3].x, 300 - 10 + 4 + 32);
    EXPECT_FLOAT_EQ(q[3].y, (200 - 16) - 20 + 6 + 40);
    const float bottom = q[3].y;
    const float value = 2 * 16 + 1024 + 2 * (200 - 16) - bottom;
    EXPECT_FLOAT_EQ(q[3].z, ClampedDepth(value));
    EXPECT_FLOAT_EQ(q[0].z, ClampedDepth(value + 20));
    e.frame = 1; // width 0
    EXPECT_FALSE(MakeExplosionQuad(e, q, t));
    e.frame = 2; // beyond the count
    EXPECT_FALSE(MakeExplosionQuad(e, q, t));
    e.frame = 0;
    set.frames[0].rect[5] = 65535;
    EXPECT_FALSE(MakeExplosionQuad(e, q, t));
    g_ViewDepthBase = savedBase;
}

// A house is held back only when the graphic it holds belongs to its type and is still loading.
// Holding none, or one that the type doesn't list, counts as ready, so such a house isn't kept
// waiting.
TEST(HousePhaseReady, OnlyAHeldPhaseThatIsNotLoadedHoldsTheHouseBack)
{
    THouseType type;
    CHousePhaseGraphic finished, stage, other;
    type.m_pFinishedPhase = &finished;
    type.m_pConstructionPhases[2] = &stage;
    THouse house;
    EXPECT_TRUE(IsHousePhaseReady(house, type)); // holds none
    house.DrawBuffers[HOUSE_DRAW_GRAPHIC] = &stage;
    stage.m_State = PHASE_LOADING;
    EXPECT_FALSE(IsHousePhaseReady(house, type));
    stage.m_State = PHASE_LOADED;
    EXPECT_TRUE(IsHousePhaseReady(house, type));
    house.DrawBuffers[HOUSE_DRAW_GRAPHIC] = &other; // not one of the type's
    EXPECT_TRUE(IsHousePhaseReady(house, type));
    // Locals are destroyed in reverse order, so the phase graphics go before type; clearing the
    // pointers keeps it from referring to them by then.
    house.DrawBuffers[HOUSE_DRAW_GRAPHIC] = nullptr;
    type.m_pFinishedPhase = nullptr;
    type.m_pConstructionPhases[2] = nullptr;
}

// Each cell has one overlay in slot 4, so there must be exactly one fan per tile. Vertex 0 is the
// centre, at (-96, 8) for the first tile, and vertices 1 to 6 are the hexagon's corners. Vertex 7
// repeats vertex 1 to close the fan.
TEST_F(LandscapeTest, OverlayFansUseTheSubTileHexagon)
{
    MakeMap(10, 30, static_cast<std::uint16_t>(1 | LAND_OVERLAYS_BIT));
    View(1, 2, 4, 4);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pCellInfo[i].overlay[4] = 2;
    // The file need not exist: the call is made for the lattice, which the anchor positions below
    // depend on, so it must come before PrepareLandscape.
    LoadMaska("missing.bmp"); // sets the lattice
    PrepareLandscape(0);
    ASSERT_GT(g_Landscape.fanCount, 0);
    EXPECT_EQ(g_Landscape.fanCount, g_Landscape.tileCount);
    const TOverlayFan& fan = g_Landscape.fans[0];
    // Slot 4 is anchored at lattice point 11 (48, 32) of the tile at (-144, -24), flat ground.
    EXPECT_FLOAT_EQ(fan[0].x, -144.0f + 48.0f);
    EXPECT_FLOAT_EQ(fan[0].y, -24.0f + 32.0f);
    EXPECT_FLOAT_EQ(fan[1].x, fan[7].x);
    EXPECT_FLOAT_EQ(fan[1].y, fan[7].y);
    for (const TScreenVertex& v : fan)
        EXPECT_EQ(v.rhw, 1.0f);
}

} // namespace

} // namespace landscape_test
