/*
 * Checks the drawing of the map's static layer, a picture that is kept and shifted when the view
 * scrolls, so that only the exposed strips are drawn anew. The tests go from the shift arithmetic,
 * through RenderMapView moving the picture and the depth buffer, to RenderHouses drawing one house
 * with its depths, animations and bar. Direction 0 draws the whole view and 1 to 8 are scroll
 * steps; a full rebuild shows itself by setting g_ViewDepthBase back to 0. Much of the state is
 * global, so the fixtures reset it around each test and unhook their own objects before the map
 * goes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "devices/d3d_device.h"
#include "devices/device_fixture.h"
#include "devices/span_image.h"
#include "map_fixture.h"
#include "scene/anim_slots.h"
#include "scene/building_graphics.h"
#include "scene/land_textures.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "scene/static_layer.h"
#include "span_images.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/map/trench_pieces.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace static_layer_test {

namespace {

// Copies a 16-bit surface row by row, leaving out any padding between rows, so two results can be
// compared directly.
std::vector<std::uint16_t> Pixels(plat::Surface* s)
{
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(s->Width()) * s->Height());
    for (int y = 0; y < s->Height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(s->Pixels().Row(y));
        out.insert(out.end(), row, row + s->Width());
    }
    return out;
}

// Serves colour and depth surfaces alike, as both hold 16 bits a pixel. The caller must keep x and
// y inside the surface.
std::uint16_t PixelAt(plat::Surface* s, int x, int y)
{
    return reinterpret_cast<const std::uint16_t*>(s->Pixels().Row(y))[x];
}

TEST(StaticLayerShift, ZShiftAndStripRectangles)
{
    const int W = 1024, H = 768;
    using R = plat::Rect;
    // A step moves the picture by 96 pixels across or 48 down. The source is the part that is
    // kept, x and y say where it lands, and the strips are what it leaves uncovered. A diagonal
    // step has two strips: the side one takes the full height and the other is 96 shorter, so the
    // corner is not drawn twice. For direction 5 the kept 928 x 720, the 96 x 768 and the 928 x 48
    // pieces fill 1024 x 768 exactly.
    const struct {
        std::uint8_t direction;
        R source;
        int x, y;
        std::vector<R> strips;
    } cases[] = {
        {1, {0, 0, W - 96, H}, 96, 0, {{0, 0, 96, H}}},
        {2, {96, 0, W, H}, 0, 0, {{W - 96, 0, W, H}}},
        {3, {0, 0, W, H - 48}, 0, 48, {{0, 0, W, 48}}},
        {4, {0, 48, W, H}, 0, 0, {{0, H - 48, W, H}}},
        {5, {0, 0, W - 96, H - 48}, 96, 48, {{0, 0, 96, H}, {96, 0, W, 48}}},
        {6, {0, 48, W - 96, H}, 96, 0, {{0, 0, 96, H}, {96, H - 48, W, H}}},
        {7, {96, 0, W, H - 48}, 0, 48, {{W - 96, 0, W, H}, {0, 0, W - 96, 48}}},
        {8, {96, 48, W, H}, 0, 0, {{W - 96, 0, W, H}, {0, H - 48, W - 96, H}}},
    };
    auto same = [](const R& a, const R& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (const auto& c : cases) {
        TLayerShift s;
        ASSERT_TRUE(StaticLayerShift(c.direction, W, H, s)) << int(c.direction);
        EXPECT_TRUE(same(s.source, c.source)) << int(c.direction);
        EXPECT_EQ(s.x, c.x) << int(c.direction);
        EXPECT_EQ(s.y, c.y) << int(c.direction);
        ASSERT_EQ(s.stripCount, static_cast<int>(c.strips.size())) << int(c.direction);
        for (int i = 0; i < s.stripCount; ++i)
            EXPECT_TRUE(same(s.strips[i], c.strips[i])) << int(c.direction) << " " << i;
    }
    TLayerShift s;
    // Only 1 to 8 are steps; the numbers on either side are refused.
    EXPECT_FALSE(StaticLayerShift(0, W, H, s));
    EXPECT_FALSE(StaticLayerShift(9, W, H, s));
}

class StaticLayerTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_ViewDepthBase = 0;
        g_bStaticLayerFresh = 0;
        g_bRadeon = g_bZBufClear = 0;
    }
    void TearDown() override
    {
        // The list and the visible houses are emptied before the device goes, so no node or house
        // pointer is carried into the next test.
        FreeMapAnimList(g_MapAnimList);
        g_VisibleHouses.clear();
        g_bRadeon = g_bZBufClear = 0;
        g_ViewDepthBase = 0;
        DeviceTest::TearDown();
    }
};

TEST_F(StaticLayerTest, TwentyTwoStepsDownEndInAFullRebuild)
{
    for (int step = 1; step <= 22; ++step) {
        // The test raises the depth base itself, as a scroll step down would, before it asks for
        // the drawing.
        g_ViewDepthBase = static_cast<std::int16_t>(g_ViewDepthBase + 48);
        RenderMapView(4);
        // Step 21 leaves 21 * 48 = 1008 standing. Step 22 would make 1056, and there the picture
        // is rebuilt in full and the base starts again at 0.
        EXPECT_EQ(g_ViewDepthBase, step < 22 ? 48 * step : 0) << step;
        EXPECT_EQ(g_bStaticLayerFresh, 1);
    }
    // With radeon set every step is full.
    g_bRadeon = 1;
    // An ordinary first step would keep 48, so a base of 0 afterwards proves a full rebuild.
    g_ViewDepthBase = 48;
    RenderMapView(4);
    EXPECT_EQ(g_ViewDepthBase, 0);
    // Direction 9 does nothing at all.
    g_bRadeon = 0;
    // Both values differ from what a rebuild would leave behind, so any work done for direction 9
    // would show.
    g_ViewDepthBase = 96;
    g_bStaticLayerFresh = 0;
    RenderMapView(9);
    EXPECT_EQ(g_ViewDepthBase, 96);
    EXPECT_EQ(g_bStaticLayerFresh, 0);
}

TEST_F(StaticLayerTest, ZBufferMovesOntoItselfAndTheStripsAreCleared)
{
    // The strips can be cleared in two ways, chosen by g_bZBufClear, and both must give the same
    // buffer.
    for (std::uint8_t clearWithDevice : {0, 1}) {
        g_bZBufClear = clearWithDevice;
        plat::LockedArea z;
        ASSERT_TRUE(g_pZBuffer->Lock(nullptr, z));
        // The values stay below 6393, so none of them can pass for the cleared value 0xFFFF. A
        // move by 96 and 48 changes a value by 48 * 7 + 96 = 432, so a pixel that was not moved is
        // noticed.
        for (int y = 0; y < z.height; ++y)
            for (int x = 0; x < z.width; ++x)
                reinterpret_cast<std::uint16_t*>(z.bits + y * z.pitch)[x] = static_cast<std::uint16_t>(y * 7 + x);
        g_pZBuffer->Unlock();
        RenderMapView(8); // right and down: picture moves 96 left and 48 up
        // Rows up to 719 and columns up to 927 are the kept part, including its last row and
        // column. Source and target overlap in the one buffer, so a copy in the wrong order would
        // spoil these values.
        for (int y : {0, 300, 719})
            for (int x : {0, 500, 927})
                EXPECT_EQ(PixelAt(g_pZBuffer, x, y), static_cast<std::uint16_t>((y + 48) * 7 + x + 96))
                    << int(clearWithDevice) << " " << x << "," << y;
        // One point in the right strip, one in the bottom strip, and the bottom strip's last pixel
        // before the corner.
        for (auto [x, y] : {std::pair{1000, 10}, std::pair{10, 740}, std::pair{927, 767}})
            EXPECT_EQ(PixelAt(g_pZBuffer, x, y), 0xFFFF) << int(clearWithDevice) << " " << x << "," << y;
    }
}

// One neutral house with a raw depth array on an empty map, drawn in software.
class RenderHousesTest : public StaticLayerTest {
protected:
    void SetUp() override
    {
        StaticLayerTest::SetUp();
        map = std::make_unique<maptest::TestMap>(30, 90);
        ASSERT_TRUE(map->ok);
        for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
            g_pCellInfo[i] = TMapCell{0xFFFF, 200, 0, {}};
        // The view starts at cell (2, 4), which is pixel (192, 96); Place subtracts this to get
        // screen positions.
        g_ViewX = 2, g_ViewY = 4;
        g_ViewPixelX = g_ViewX * 96, g_ViewPixelY = g_ViewY * 24;
        SetViewSizeByScreen();
        const sampledata::SpanPicture picture = sampledata::MakeBlockPicture(kW, kH, 200, 40, 40);
        const std::vector<std::uint8_t> bytes = sampledata::EncodeIMg(picture);
        phase.m_pPicture = new cIMg;
        ASSERT_TRUE(phase.m_pPicture->LoadFromMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()), 2));
        // The depths run 0 to 4 and repeat. As the width of 40 is a multiple of 5, each row holds
        // the same pattern, apart from the very first entry, which is set to 0x7FFF.
        phase.m_pDepth = new std::uint16_t[kW * kH];
        for (int i = 0; i < kW * kH; ++i)
            phase.m_pDepth[i] = static_cast<std::uint16_t>(i % 5);
        phase.m_pDepth[0] = 0x7FFF;
        phase.m_State = PHASE_LOADED;
        type.m_SpriteWidth = kW;
        type.m_SpriteHeight = kH;
        type.m_AnchorX = 48;
        type.m_AnchorY = 48;
        // The house reaches its picture through its type record and that record's finished phase,
        // so both links are needed before it can be drawn.
        type.m_pFinishedPhase = &phase;
        house = &g_pHouse[kNeutralHouseSlot][0];
        house->TypeRecord = &type;
        house->HouseType = 5;
        house->Owner = HOUSE_NO_OWNER;
        house->HitPoints = 100.0f;
        house->PhaseState = HOUSE_STATE_FINISHED;
        g_NeutralHouseCount = 1;
    }
    void TearDown() override
    {
        // The type and the phase belong to the fixture and not to the map, so the links to them
        // are cut before the map is torn down.
        house->TypeRecord = nullptr;
        house->FinishedHeld = 0;
        type.m_pFinishedPhase = nullptr;
        g_VisibleHouses.clear();
        map.reset();
        StaticLayerTest::TearDown();
    }
    // The picture's top-left corner on screen for the house at its cell.
    void Place(int x, int y, int& left, int& top)
    {
        house->X = x;
        house->Y = y;
        // Odd rows lie half a cell, 48 pixels, to the right of even ones. Cell (6, 20) gives left
        // = 11 * 48 - 192 = 336 and top = 480 - 96 - 25 = 359.
        left = (2 * x - ((y & 1) ? 0 : 1)) * 48 - g_ViewPixelX;
        top = y * 24 - g_ViewPixelY - 24 - 1; // anchor 48 and offset o = height 0 + 1
    }
    static constexpr int kW = 40, kH = 30;
    THouseType type;
    CHousePhaseGraphic phase;
    THouse* house = nullptr;
    std::unique_ptr<maptest::TestMap> map;
};

TEST_F(RenderHousesTest, EachPixelTakesItsOwnDepthOnlyInsideTheStrips)
{
    int left = 0, top = 0;
    Place(6, 4 + 31, left, top); // near the bottom: rows 720.. lie in the strip of a step down
    // For cell (6, 35) the top is 719, so just the first picture row lies above the strip and the
    // other 29 lie inside it.
    ASSERT_LT(top, 768 - 48);
    ASSERT_GT(top + kH, 768 - 48);
    // The depth buffer starts at its farthest value and the picture at black, so whatever the
    // house writes stands out.
    DepthFillSurface(g_pZBuffer, nullptr, 0xFFFFFFFFu);
    FillSurface(g_pDDSBack, 0);
    g_VisibleHouses = {{house, 1}};
    RenderHouses(4);
    // The height of 1 in the visible list counts twice, which gives a base of 0 + 2 + 1024 = 1026.
    const int base = g_ViewDepthBase + 2 * 1 + 1024;
    int written = 0, coloured = 0;
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            const int sx = left + c, sy = top + r;
            const std::uint16_t v = phase.m_pDepth[r * kW + c];
            std::uint16_t expected = 0xFFFF;
            if (sy >= 768 - 48 && v < 0x7FFF)
                expected = static_cast<std::uint16_t>(65535 - static_cast<int>((v + base + sy) * 15.9998));
            ASSERT_EQ(PixelAt(g_pZBuffer, sx, sy), expected) << c << "," << r;
            written += expected != 0xFFFF;
            if (sy < 768 - 48)
                ASSERT_EQ(PixelAt(g_pDDSBack, sx, sy), 0) << c << "," << r;
            else
                coloured += PixelAt(g_pDDSBack, sx, sy) != 0 ? 1 : 0;
        }
    // Guards against a run in which nothing was written and each comparison held for that reason
    // alone.
    EXPECT_GT(written, 0);
    // The part of the picture inside the strip is drawn, though the picture begins above it.
    EXPECT_GT(coloured, kW * (top + kH - (768 - 48)) / 2);
}

TEST_F(RenderHousesTest, AnimationDepthReadsStayInsideThePicture)
{
    int left = 0, top = 0;
    Place(6, 20, left, top);
    // Any slot will do; it is marked as loaded by hand and only its frame size matters here.
    TAnimationSlot& slot = g_Animations[3];
    slot.m_bLoaded = 1;
    slot.m_FrameWidth = 16;
    slot.m_FrameHeight = 12;
    type.m_AnimationCount = 2;
    house->BuildWork = 0;
    house->AnimationCount = 2;
    house->Animations = new THouseAnimation[2];
    house->Animations[0] = {&slot, 0, 12, 3};    // inside: depth value 3 * 40 + 12 = 132 -> 132 % 5 = 2
    // An offset of (900, 900) would index far past the 40 x 30 depth array, so the drawing has to
    // check it before reading.
    house->Animations[1] = {&slot, 0, 900, 900}; // far outside the picture
    g_VisibleHouses = {{house, 1}};
    RenderHouses(0);
    std::vector<std::int16_t> keys;
    for (TMapAnimNode* n = g_MapAnimList; n; n = n->next) {
        EXPECT_EQ(n->layer, MAP_ANIM_LAYER_HOUSE);
        keys.push_back(n->key);
    }
    ASSERT_EQ(keys.size(), 2u);
    // A key is the depth under the animation's corner plus twice the house's height: 2 + 2 for the
    // first. The second has no depth to read and takes 0, which gives 0 + 2.
    EXPECT_EQ(keys[0], 2 + 2);
    EXPECT_EQ(keys[1], 0 + 2);
    const TMapAnimNode& n = *g_MapAnimList;
    EXPECT_FLOAT_EQ(n.quad[0].x, static_cast<float>(left + 12));
    // The quad's lower edge is the picture's top, plus the offset of 3, plus the frame height of
    // 12.
    EXPECT_FLOAT_EQ(n.quad[3].y, static_cast<float>(top + 3 + 12));
    FreeMapAnimList(g_MapAnimList);
    // The slot is global, so it is marked as not loaded again for later tests.
    slot.m_bLoaded = 0;
    type.m_AnimationCount = 0;
}

TEST_F(RenderHousesTest, AHouseWhosePhaseIsStillLoadingIsSkipped)
{
    int left = 0, top = 0;
    Place(6, 20, left, top);
    phase.m_State = PHASE_LOADING;
    FillSurface(g_pDDSBack, 0);
    g_VisibleHouses = {{house, 1}};
    RenderHouses(0);
    // The sample point is the middle of the picture, two rows above its lower end, where the block
    // is solid.
    EXPECT_EQ(PixelAt(g_pDDSBack, left + kW / 2, top + kH - 2), 0);
    phase.m_State = PHASE_LOADED;
    RenderHouses(0);
    EXPECT_NE(PixelAt(g_pDDSBack, left + kW / 2, top + kH - 2), 0);
    // Loading again: the pictures it holds from the loaded phase are not taken while it loads.
    phase.m_State = PHASE_LOADING;
    // The house was drawn a moment ago, so the picture is blacked out first; otherwise the old
    // pixels would hide the result.
    FillSurface(g_pDDSBack, 0);
    RenderHouses(0);
    EXPECT_EQ(PixelAt(g_pDDSBack, left + kW / 2, top + kH - 2), 0);
    phase.m_State = PHASE_LOADED;
}

// A house left out because its pictures were still loading asks for a rebuild the moment they are
// ready -- and a scroll step taken then becomes a full rebuild, since the house may lie anywhere in
// the kept picture -- so it never stays missing while its ground is drawn.
TEST_F(RenderHousesTest, AHouseWhosePicturesCameLateIsDrawnByTheNextRebuild)
{
    int left = 0, top = 0;
    Place(6, 20, left, top);
    // The house must hold no pictures at the start, or it would not count as left out.
    std::fill(std::begin(house->DrawBuffers), std::end(house->DrawBuffers), nullptr);
    phase.m_State = PHASE_LOADING;
    FillSurface(g_pDDSBack, 0);
    g_VisibleHouses = {{house, 1}};
    RenderHouses(0);
    EXPECT_EQ(PixelAt(g_pDDSBack, left + kW / 2, top + kH - 2), 0);
    EXPECT_FALSE(HousePicturesOutdated()) << "nothing to draw yet";
    phase.m_State = PHASE_LOADED;
    EXPECT_TRUE(HousePicturesOutdated());
    // Drawing the house is what answers the request: the state turns from outdated to up to date
    // without any other call.
    RenderHouses(0);
    EXPECT_NE(PixelAt(g_pDDSBack, left + kW / 2, top + kH - 2), 0);
    EXPECT_FALSE(HousePicturesOutdated()) << "drawn with its phase";

    // Pictures that came while the view stood still: the next scroll step rebuilds everything.
    g_NeutralHouseCount = 1;
    phase.m_State = PHASE_LOADING;
    // Lets go of the pictures taken earlier in this test, so the house is again one that was
    // skipped while loading.
    house->DrawBuffers[HOUSE_DRAW_GRAPHIC] = nullptr;
    house->DrawBuffers[HOUSE_DRAW_PICTURE] = nullptr;
    RenderMapView(0);
    phase.m_State = PHASE_LOADED;
    ASSERT_TRUE(HousePicturesOutdated());
    // An ordinary step down would leave 48 standing, as the first step of the scrolling test does,
    // so 0 can only come from a full rebuild.
    g_ViewDepthBase = 48;
    RenderMapView(4);
    EXPECT_EQ(g_ViewDepthBase, 0) << "the step was taken as a full rebuild";
    EXPECT_FALSE(HousePicturesOutdated());
}

// The bar of a building lies along the top of what is drawn of it, over the middle half of the drawn
// building: a picture's clear margins neither lift it above the roof nor stretch it past the walls.
TEST_F(RenderHousesTest, TheBarLiesOnTheDrawnRoof)
{
    constexpr int kMarginX = 8, kMarginTop = 12;
    sampledata::SpanPicture picture = sampledata::MakeBlockPicture(kW, kH, 200, 40, 40);
    // What stays opaque is columns 8..31 and rows 12..29, a block 24 pixels wide.
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            if (r < kMarginTop || c < kMarginX || c >= kW - kMarginX)
                picture.opaque[static_cast<std::size_t>(r) * kW + c] = 0;
    const std::vector<std::uint8_t> bytes = sampledata::EncodeIMg(picture);
    ASSERT_TRUE(phase.m_pPicture->LoadFromMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()), 2));
    plat::Texture* white = CreateTexture(8, 8, g_TexFormat4444);
    ASSERT_NE(white, nullptr);
    white->Fill(0xFFFF);
    // Both globals are kept and put back at the end, because the texture that replaces the real
    // one is released here.
    plat::Texture* savedWhite = g_pWhiteTexture;
    const std::uint8_t savedBars = g_bShowHouseBars;
    g_pWhiteTexture = white;
    g_bShowHouseBars = 1;
    house->Owner = 0;
    house->MaxHitPoints = 200;
    house->HitPoints = 0.0f; // the bar all grey: the player colours are not loaded here
    int left = 0, top = 0;
    Place(6, 20, left, top);
    g_HouseBarSegments = {};
    g_VisibleHouses = {{house, 1}};
    RenderHouses(0);
    ASSERT_EQ(g_HouseBarSegments.rects.size(), 1u);
    const TBarRect& r = g_HouseBarSegments.rects[0];
    constexpr int kDrawn = kW - 2 * kMarginX;
    // With the picture at left = 336 the bar runs from 336 + 8 + 6 = 350 to 336 + 40 - 8 - 6 =
    // 362, half of the 24 drawn pixels.
    const int barLeft = left + kMarginX + kDrawn / 4, barRight = left + kW - kMarginX - kDrawn / 4;
    // The rectangle is kept in map pixels and not in screen pixels, so the view's position is
    // added: 192 + 350 = 542.
    EXPECT_EQ(r.x1, g_ViewPixelX + barLeft);
    EXPECT_EQ(r.x2, g_ViewPixelX + barRight);
    EXPECT_EQ(r.y1, g_ViewPixelY + top + kMarginTop);

    // Drawn: three rows just above the roof, over the middle half of the building.
    FillSurface(g_pDDSBack, 0);
    // Without this the depths the house has just written could hide the bar.
    g_pD3DDevice->SetRenderState(D3DState::ZEnable, 0);
    DrawHouseBars();
    const int roof = top + kMarginTop;
    for (int y = roof - 3; y < roof; ++y) {
        EXPECT_NE(PixelAt(g_pDDSBack, barLeft + 1, y), 0) << y;
        EXPECT_NE(PixelAt(g_pDDSBack, barRight - 2, y), 0) << y;
        EXPECT_EQ(PixelAt(g_pDDSBack, barLeft - 2, y), 0) << y;
        EXPECT_EQ(PixelAt(g_pDDSBack, barRight + 1, y), 0) << y;
    }
    EXPECT_EQ(PixelAt(g_pDDSBack, left + kW / 2, roof - 5), 0) << "nothing floats above";
    // A bar laid on the picture's top edge, margin included, would cover this row.
    EXPECT_EQ(PixelAt(g_pDDSBack, left + kW / 2, top - 2), 0);

    g_HouseBarSegments = {};
    g_pWhiteTexture = savedWhite;
    g_bShowHouseBars = savedBars;
    white->Release();
}

TEST_F(StaticLayerTest, QuadsNeverFilledFromTheTemplateDrawNothing)
{
    maptest::TestMap map(20, 60);
    ASSERT_TRUE(map.ok);
    // Each cell names a texture, so only the quads that were never filled can keep the ground from
    // showing.
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pCellInfo[i] = TMapCell{1, 200, 0, {}};
    g_ViewX = 1, g_ViewY = 2;
    SetViewSizeByScreen();
    g_Landscape = TLandscapeLists{};
    FillSurface(g_pDDSBuffer, 0);
    FillSurface(g_pDDSBack, 0);
    RenderMapView(0);
    for (std::uint16_t p : Pixels(g_pDDSBack))
        ASSERT_EQ(p, 0);
    FillLandscapeTemplates();
    RenderMapView(0);
    int lit = 0;
    for (std::uint16_t p : Pixels(g_pDDSBack))
        lit += p != 0;
    // That is over nine tenths of the 1024 x 768 picture.
    EXPECT_GT(lit, 1024 * 700);
    // The kept picture and the one shown must match pixel for pixel after a full drawing.
    EXPECT_EQ(Pixels(g_pDDSBuffer), Pixels(g_pDDSBack));
}


// An object or shadow whose texture is 255 or past its kind's textures leaves the view untouched:
// drawn without a texture it would be an opaque grey block.
TEST_F(StaticLayerTest, ObjectsAndShadowsWithoutATextureAreLeftOut)
{
    maptest::TestMap map(20, 60);
    ASSERT_TRUE(map.ok);
    // Ground without a texture draws nothing, so each lit pixel in this test comes from the object
    // or its shadow.
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pCellInfo[i] = TMapCell{LAND_NO_TEXTURE, 200, 0, {}};
    g_pObjectMap[20 * g_MapWidth + 5] = kObjectTreeFirst;
    g_ViewX = 1, g_ViewY = 2;
    SetViewSizeByScreen();
    g_Landscape = TLandscapeLists{};
    FillLandscapeTemplates();
    const struct {
        const char* name;
        std::uint8_t texture, shadow;
    } cases[] = {{"no picture, no shadow", MAP_OBJECT_NO_PICTURE, MAP_OBJECT_NO_PICTURE},
                 {"picture past the textures", 0, MAP_OBJECT_NO_PICTURE},
                 {"shadow past the textures", MAP_OBJECT_NO_PICTURE, 3}};
    for (const auto& c : cases) {
        TMapObjectRecord rec;
        rec.width = rec.height = 64;
        rec.u1 = rec.v1 = 0.25f;
        rec.texture = c.texture;
        rec.shadowTexture = c.shadow;
        rec.shadowWidth = rec.shadowHeight = 40;
        g_ObjRecords[OBJ_TREES].assign(1, rec);
        g_ObjCount[OBJ_TREES] = 1;
        FillSurface(g_pDDSBuffer, 0);
        FillSurface(g_pDDSBack, 0);
        RenderMapView(0);
        int drawn = 0;
        for (std::uint16_t p : Pixels(g_pDDSBack))
            drawn += p != 0;
        EXPECT_EQ(drawn, 0) << c.name;
    }
    // The same object with a texture of its own is drawn.
    plat::Texture* white = CreateTexture(MAP_OBJECT_TEXTURE_SIDE, MAP_OBJECT_TEXTURE_SIDE, g_TexFormat4444);
    ASSERT_NE(white, nullptr);
    white->Fill(0xFFFF);
    g_ObjTextures[OBJ_TREES].assign(1, white);
    // The record is still that of the last case, so its shadow index remains past the textures and
    // the lit pixels come from the object itself.
    g_ObjRecords[OBJ_TREES][0].texture = 0;
    RenderMapView(0);
    int drawn = 0;
    for (std::uint16_t p : Pixels(g_pDDSBack))
        drawn += p != 0;
    EXPECT_GT(drawn, 100);
    white->Release();
    // These lists are global, and the texture released above must not stay in them for the next
    // test.
    g_ObjTextures[OBJ_TREES].clear();
    g_ObjRecords[OBJ_TREES].clear();
    g_ObjCount[OBJ_TREES] = 0;
}

} // namespace

} // namespace static_layer_test
