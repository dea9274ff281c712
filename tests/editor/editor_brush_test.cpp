/*
 * Checks the editor's brush from its geometry up to the changed map. BuildBrushOutline fills the
 * global outline for a size, CollectHeightsBrushCells turns it and a drawn point into the global
 * cell list and rectangle, and the height tools then work on those two, so the calls must come in
 * that order. The texture brush does its own collecting from the cursor point. The last test
 * covers the window's slider, preset and tool choice, which set the strength and height the tools
 * read.
 */
#include "editor/editor_brush.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "map/map_fixture.h"
#include "scene/land_textures.h"
#include "scene/map_view.h"
#include "world/map/map_grid.h"

namespace editor_brush_test {

namespace {

TEST(EditorBrushSideCode, EachSubAreaOfTheTileHasItsCode)
{
    // Offsets count from the tile's left corner, with dy 0 on its middle line, so (48, 0) is the
    // centre, code 5. Many rows lie on either side of an edge: dx 71 gives 6 and 72 gives 9, dy 10
    // gives 5 and 11 gives 7. In the side columns dy 0 still belongs to the upper area, as (40, 0)
    // gives 2 and (25, 1) gives 4. Code 0 means that the point is in no sub-area.
    const struct {
        std::int32_t dx, dy;
        std::uint8_t code;
    } cases[] = {
        {72, 0, 9},   {95, -10, 9},  {80, 11, 0},   {56, -16, 6}, {71, 0, 6},    {56, 1, 8},  {71, 15, 8},
        {60, -17, 0}, {60, 16, 0},   {41, -10, 3},  {55, -24, 3}, {48, -9, 5},   {48, 0, 5},  {48, 10, 5},
        {48, 11, 7},  {55, 24, 7},   {25, -16, 2},  {40, 0, 2},   {25, 1, 4},    {40, 15, 4}, {30, 16, 0},
        {24, 0, 1},   {0, -10, 1},   {10, 10, 1},   {10, 11, 0},  {-5, -11, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrushSideCode(c.dx, c.dy), c.code) << c.dx << ", " << c.dy;
}

TEST(EditorBrushOutline, StartsOnTheXRadiusAndGoesRoundTheEllipse)
{
    // One full turn in steps of 10 degrees takes 36 steps, hence 37 points with the first repeated
    // at the end. Size 5 has 47, ten steps more than a turn.
    const struct {
        std::uint8_t size;
        float rx, ry;
        int points, steps;
    } cases[] = {{1, 16, 12, 37, 1},   {2, 32, 16, 37, 4},    {3, 64, 32, 37, 8},    {4, 96, 48, 37, 12},
                 {5, 160, 80, 47, 16}, {6, 256, 128, 61, 24}, {7, 384, 192, 81, 32}};
    for (const auto& c : cases) {
        EXPECT_TRUE(BuildBrushOutline(c.size));
        const TBrushOutline& o = g_BrushOutline;
        EXPECT_EQ(o.pointCount, c.points);
        EXPECT_EQ(o.raySteps, c.steps);
        EXPECT_FLOAT_EQ(o.x[0], c.rx);
        EXPECT_FLOAT_EQ(o.y[0], 0.0f);
        // A quarter turn (9 steps of 10 degrees) reaches the y radius, half a turn the far side.
        EXPECT_NEAR(o.x[9], 0.0f, 0.01f * c.rx);
        EXPECT_NEAR(o.y[9], c.ry, 0.01f * c.ry);
        EXPECT_NEAR(o.x[18], -c.rx, 0.01f * c.rx);
        // Every point lies on the ellipse; points beyond the 37th go round again.
        for (int i = 0; i < o.pointCount; ++i)
            EXPECT_NEAR(std::pow(o.x[i] / c.rx, 2.0f) + std::pow(o.y[i] / c.ry, 2.0f), 1.0f, 0.01f) << i;
        if (c.points > 37)
            EXPECT_NEAR(o.x[36], o.x[0], 0.01f * c.rx);
    }
    // A size without its own outline keeps the last radii with 37 points.
    ASSERT_TRUE(BuildBrushOutline(5));
    // False tells the caller that the size is unknown, but the outline stays usable: radius 160
    // and 16 ray steps remain from size 5, while the point count drops from 47 to 37.
    EXPECT_FALSE(BuildBrushOutline(9));
    EXPECT_FLOAT_EQ(g_BrushOutline.radiusX, 160.0f);
    EXPECT_EQ(g_BrushOutline.raySteps, 16);
    EXPECT_EQ(g_BrushOutline.pointCount, 37);
}

TEST(EditorBrushCells, HoldAtMost500AndListACellOnce)
{
    TBrushCells cells;
    EXPECT_TRUE(cells.Add(3, 4, 60, false));
    // True means the cell is in the list, not that it was added: the count stays at 1.
    EXPECT_TRUE(cells.Add(3, 4, 61, false));
    EXPECT_EQ(cells.count, 1);
    // The texture brush lists each sub-area of a cell.
    EXPECT_TRUE(cells.Add(3, 4, 5, true));
    EXPECT_EQ(cells.count, 2);
    // Each x is new, so every call adds an entry; repeated cells would leave the count where it is
    // and the loop would not end.
    for (int i = 0; cells.count < BRUSH_MAX_CELLS; ++i)
        cells.Add(static_cast<std::uint16_t>(10 + i), 1, 0, false);
    EXPECT_FALSE(cells.Add(999, 999, 0, false));
    EXPECT_EQ(cells.count, BRUSH_MAX_CELLS);
}

// Gives each test a flat map of height 50, a raising brush at full strength and the outline of
// size 4, with radii 96 and 48. Tests that need another outline build it themselves.
class EditorBrushMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(map.ok);
        map.FillHeights(std::vector<std::uint8_t>(g_MapCellCount, 50));
        g_HeightsStrength = 250;
        g_HeightsSetValue = 50;
        g_HeightsDirection = 0;
        g_HeightsPreset = 0;
        g_HeightsTool = HEIGHTS_TOOL_RAISE;
        g_bTextureBrushOn = g_bHeightsBrushOn = 0;
        g_ViewPixelX = g_ViewPixelY = 0;
        ASSERT_TRUE(BuildBrushOutline(4));
    }
    // The cell list is global, so it is emptied here to keep the cells of this map from reaching
    // the next test.
    void TearDown() override { g_BrushCells.count = 0; }
    // The drawn point of a cell's centre (its left corner plus half a tile, lifted by its height).
    static plat::Point CentreOf(std::int32_t x, std::int32_t y)
    {
        const plat::Point p = GetCoordsUseTile({x, y});
        return {p.x + 48, p.y};
    }
    static int Height(std::int32_t x, std::int32_t y) { return g_pHeightMap[y * g_MapWidth + x]; }

    maptest::TestMap map{30, 60};
};

TEST_F(EditorBrushMap, SmoothingAPeakAndAPitFollowsTheMeanRule)
{
    map.SetHeight(10, 20, 250);
    // Half the mean of nine cells plus half the old height, in whole numbers: (250 + 8 * 50) / 9 =
    // 72, and 72 / 2 + 250 / 2 = 161.
    EXPECT_EQ(SmoothedHeightAt(10, 20), 161);
    map.FillHeights(std::vector<std::uint8_t>(g_MapCellCount, 250));
    map.SetHeight(10, 20, 50);
    // A pit does not follow the peak's sum, which would give 227 / 2 + 50 / 2 = 138.
    EXPECT_EQ(SmoothedHeightAt(10, 20), 90);
    // A flat ground stays as it is, and heights stay within 1..250.
    map.FillHeights(std::vector<std::uint8_t>(g_MapCellCount, 1));
    EXPECT_EQ(SmoothedHeightAt(10, 20), 1);
}

TEST_F(EditorBrushMap, RaisingTopsTheCentreAt250AndNeverLowers)
{
    CollectHeightsBrushCells(CentreOf(12, 30));
    ASSERT_GT(g_BrushCells.count, 0);
    ASSERT_LE(g_BrushRect.left, 12);
    ASSERT_GE(g_BrushRect.right, 12);
    // Ground already higher than its surroundings next to the centre: the raised slope must not
    // pull it down.
    map.SetHeight(12, 31, 200);
    std::vector<std::uint8_t> before(g_pHeightMap, g_pHeightMap + g_MapCellCount);
    RaiseLowerHeights({12, 30});
    EXPECT_EQ(Height(12, 30), 250);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        EXPECT_GE(g_pHeightMap[i], before[i]) << i;
    // Ground at 50 comes up to at least 51 over the whole brush rectangle.
    for (std::int32_t y = g_BrushRect.top; y <= g_BrushRect.bottom; ++y)
        for (std::int32_t x = g_BrushRect.left; x <= g_BrushRect.right; ++x)
            EXPECT_GE(Height(x, y), 51) << x << ", " << y;

    // Lowers the ground just raised, with the cells and rectangle collected before. The mirrored
    // rule holds: nothing goes up, and the centre ends at 1, the lowest height.
    g_HeightsDirection = 1;
    before.assign(g_pHeightMap, g_pHeightMap + g_MapCellCount);
    RaiseLowerHeights({12, 30});
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        EXPECT_LE(g_pHeightMap[i], before[i]) << i;
    EXPECT_EQ(Height(12, 30), 1);
}

TEST_F(EditorBrushMap, TheOutlineCellsStayInsideTheBorderAndTheRefreshRectIsClamped)
{
    // A brush at the map's first column and row.
    CollectHeightsBrushCells(CentreOf(1, 2));
    ASSERT_GT(g_BrushCells.count, 0);
    for (int i = 0; i < g_BrushCells.count; ++i) {
        EXPECT_GT(g_BrushCells.cells[i].x, 0);
        EXPECT_GT(g_BrushCells.cells[i].y, 0);
    }
    // The map is 30 x 60 with indexes 0..29 and 0..59. The outermost cells are left out, which
    // limits the refresh to columns 1..28 and rows 1..58.
    TBrushRect r = BrushRefreshRect();
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    // And at the far corner.
    CollectHeightsBrushCells(CentreOf(28, 57));
    ASSERT_GT(g_BrushCells.count, 0);
    for (int i = 0; i < g_BrushCells.count; ++i) {
        EXPECT_LT(g_BrushCells.cells[i].x, 29);
        EXPECT_LT(g_BrushCells.cells[i].y, 59);
    }
    r = BrushRefreshRect();
    EXPECT_EQ(r.right, 28);
    EXPECT_EQ(r.bottom, 58);
    // Off the map there are no cells and nothing to refresh.
    CollectHeightsBrushCells({-5000, -5000});
    EXPECT_EQ(g_BrushCells.count, 0);
    // Left greater than right marks an empty rectangle, so a loop from left to right does not run
    // even once.
    EXPECT_EQ(g_BrushRect.left, 9999);
    EXPECT_EQ(g_BrushRect.right, 0);
}

TEST_F(EditorBrushMap, SetHeightWritesTheWholeRectangleAndSmoothTakesTheOldHeights)
{
    CollectHeightsBrushCells(CentreOf(12, 30));
    const TBrushRect rect = g_BrushRect;
    g_HeightsSetValue = 120;
    SetBrushCellHeights(HEIGHTS_TOOL_SET);
    for (std::int32_t y = rect.top; y <= rect.bottom; ++y)
        for (std::int32_t x = rect.left; x <= rect.right; ++x)
            EXPECT_EQ(Height(x, y), 120);
    EXPECT_EQ(Height(rect.left - 1, rect.top), 50);

    map.FillHeights(std::vector<std::uint8_t>(g_MapCellCount, 50));
    CollectHeightsBrushCells(CentreOf(12, 30));
    // The peak is set after collecting, because a cell's drawn point moves with its height; this
    // way the brush covers the same cells as on flat ground.
    map.SetHeight(12, 30, 250);
    SetBrushCellHeights(HEIGHTS_TOOL_SMOOTH);
    EXPECT_EQ(Height(12, 30), 161);
    // The neighbours took their smoothed heights from the peak before it came down.
    EXPECT_EQ(Height(12, 28), (250 + 8 * 50) / 9 / 2 + 25);
}

TEST_F(EditorBrushMap, TheTextureBrushPaintsListedSubAreasOnly)
{
    const std::uint16_t savedCount = g_LandTextureCount;
    // Makes textures 0..9 valid. An overlay holds the texture's number plus one, with 0 for none,
    // so painting texture 3 writes 4.
    g_LandTextureCount = 10;
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pCellInfo[i] = TMapCell{1, 0, 0, {}};
    ASSERT_TRUE(BuildBrushOutline(2));
    // PaintTextureBrush gets only the texture; the place comes from this global, which must be set
    // first.
    g_EditorCursorPoint = CentreOf(12, 30);
    PaintTextureBrush(3);
    ASSERT_GT(g_BrushCells.count, 0);
    int painted = 0;
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x) {
            const TMapCell& c = g_pCellInfo[y * g_MapWidth + x];
            for (std::uint8_t slot = 0; slot < 9; ++slot) {
                const bool listed = IsEditorMarkAt(x, y, static_cast<std::uint8_t>(slot + 1));
                EXPECT_EQ(c.overlay[slot] == 4, listed) << x << ", " << y << " slot " << int(slot);
                // Slots 0..8 answer to sub-areas 1..9, and 10 is the answer for a sub-area that is
                // not listed.
                EXPECT_EQ(BrushSubAreaAt(x, y, static_cast<std::uint8_t>(slot + 1)), listed ? slot + 1 : 10);
                painted += listed ? 1 : 0;
            }
            // The bit in the base texture must agree with the overlays: set when at least one slot
            // is filled, clear when all nine are 0.
            EXPECT_EQ((c.base & LAND_OVERLAYS_BIT) != 0, c.overlay[0] + c.overlay[1] + c.overlay[2] + c.overlay[3] +
                                                                 c.overlay[4] + c.overlay[5] + c.overlay[6] +
                                                                 c.overlay[7] + c.overlay[8] != 0);
        }
    EXPECT_EQ(painted, g_BrushCells.count);
    // The centre's own middle is painted.
    EXPECT_EQ(g_pCellInfo[30 * g_MapWidth + 12].overlay[4], 4);
    // A texture the map does not have paints nothing.
    const TMapCell before = g_pCellInfo[30 * g_MapWidth + 12];
    // 10 is the first number past the valid 0..9.
    PaintTextureBrush(10);
    PaintTextureBrush(EDITOR_NO_TEXTURE);
    EXPECT_EQ(std::memcmp(&before, &g_pCellInfo[30 * g_MapWidth + 12], sizeof before), 0);
    g_LandTextureCount = savedCount;
}

TEST(EditorHeightsWindowState, TheSliderAndThePresetSetStrengthAndHeight)
{
    g_HeightsPreset = 0;
    // The position is multiplied by 250 and kept within 1..250: 0.5 gives 125, 0.0 gives 1 and 2.0
    // gives 250.
    OnHeightsSlider(0.5f);
    EXPECT_EQ(g_HeightsStrength, 125);
    EXPECT_EQ(g_HeightsSetValue, 125);
    OnHeightsSlider(0.0f);
    EXPECT_EQ(g_HeightsStrength, 1);
    OnHeightsSlider(2.0f);
    EXPECT_EQ(g_HeightsStrength, 250);
    OnHeightsSlider(0.4f);
    OnHeightsPresetToggle(true);
    EXPECT_EQ(g_HeightsStrength, 250);
    EXPECT_EQ(g_HeightsSetValue, 50);
    // With the preset on, the slider is ignored, not remembered: switching the preset off brings
    // back 0.4 * 250 = 100, not 225.
    OnHeightsSlider(0.9f);
    EXPECT_EQ(g_HeightsStrength, 250);
    OnHeightsPresetToggle(false);
    EXPECT_EQ(g_HeightsStrength, 100);
    EXPECT_EQ(g_HeightsSetValue, 100);
    OnHeightsToolChosen(2);
    EXPECT_EQ(g_HeightsTool, HEIGHTS_TOOL_SET);
    // An index without a tool leaves the current choice as it is.
    OnHeightsToolChosen(7);
    EXPECT_EQ(g_HeightsTool, HEIGHTS_TOOL_SET);
    OnHeightsToolChosen(0);
    g_HeightsDirection = 0;
    OnHeightsDirectionToggle();
    EXPECT_EQ(g_HeightsDirection, 1);
    OnHeightsDirectionToggle();
    EXPECT_EQ(g_HeightsDirection, 0);
}

} // namespace

} // namespace editor_brush_test
