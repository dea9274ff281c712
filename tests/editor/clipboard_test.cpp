#include "editor/clipboard.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/memory_stream.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "map/map_fixture.h"
#include "platform/bytes.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "support/test_world.h"
#include "test_support.h"
#include "world/map/map_grid.h"

namespace clipboard_test {

namespace {

constexpr std::uint16_t kW = 20;
constexpr std::uint16_t kH = 40;
constexpr std::uint16_t kStone = 9510;

std::uint8_t SourceHeight(int x, int y)
{
    return static_cast<std::uint8_t>(60 + x * 3 + y);
}

// A 20 x 40 map whose every cell tells where it came from: its height, base texture and first
// overlay name its column and row, its spare byte is 7, its shade 9 and its object a stone.
class EditorClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldRoot = plat::GetGameRoot();
        plat::SetGameRoot(dir.Path());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int i = y * kW + x;
                g_pHeightMap[i] = SourceHeight(x, y);
                TMapCell& c = g_pCellInfo[i];
                c = TMapCell{};
                c.base = static_cast<std::uint16_t>(100 + x);
                c.overlay[0] = static_cast<std::uint16_t>(200 + y);
                c.overlay[8] = 5;
                c.shade = 9;
                c.reserved = 7;
                g_pObjectMap[i] = kStone;
            }
        for (auto& r : g_EditorClipRect)
            r = 0;
        g_EditorCursorCell = {0, 0};
        g_ShiftDown[MyPlayer] = g_CtrlDown[MyPlayer] = 0;
    }
    void TearDown() override
    {
        g_ShiftDown[MyPlayer] = g_CtrlDown[MyPlayer] = 0;
        plat::SetGameRoot(oldRoot);
    }

    static std::vector<std::uint8_t> Clip(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        const std::int32_t rect[4] = {l, t, r, b};
        TOfStreamMemory out;
        EXPECT_TRUE(WriteClipboard(out, rect));
        return {out.Data(), out.Data() + out.Size()};
    }
    static bool Paste(const std::vector<std::uint8_t>& bytes, int cx, int cy)
    {
        TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return PasteClipboard(in, {cx, cy});
    }
    static std::vector<std::uint8_t> Heights() { return {g_pHeightMap, g_pHeightMap + g_MapCellCount}; }
    static void Key(std::uint32_t message, std::uint32_t key) { EditorHandleMessage(message, key, 0); }

    testworld::TestWorld world{kW, kH};
    testsupport::TempDir dir;
    std::string oldRoot;
};

TEST_F(EditorClipboard, CopyWritesTheRectangleThenItsCellsColumnByColumn)
{
    const std::vector<std::uint8_t> bytes = Clip(4, 6, 7, 9);
    ASSERT_EQ(bytes.size(), 16u + 16u * 25u + 2u);
    EXPECT_EQ(plat::ReadU32LE(&bytes[0]), 4u);
    EXPECT_EQ(plat::ReadU32LE(&bytes[4]), 6u);
    EXPECT_EQ(plat::ReadU32LE(&bytes[8]), 7u);
    EXPECT_EQ(plat::ReadU32LE(&bytes[12]), 9u);
    // Cell n of the file is column 4 + n / 4, row 6 + n % 4.
    for (int n : {0, 1, 4, 15}) {
        const int x = 4 + n / 4, y = 6 + n % 4;
        const std::uint8_t* c = &bytes[16 + 25 * n];
        EXPECT_EQ(c[0], SourceHeight(x, y)) << n;
        EXPECT_EQ(plat::ReadU16LE(c + 1), 100 + x) << n;
        EXPECT_EQ(c[3], 9) << n;
        EXPECT_EQ(c[4], 7) << n;
        EXPECT_EQ(plat::ReadU16LE(c + 5), 200 + y) << n;
        EXPECT_EQ(plat::ReadU16LE(c + 23), kStone) << n;
    }
    // No ground pictures.
    EXPECT_EQ(plat::ReadU16LE(&bytes[16 + 16 * 25]), 0u);
}

TEST_F(EditorClipboard, CtrlShiftAAndDRoundTheCornersUpToEvenSwapThemAndCopy)
{
    Key(plat::MSG_KEYDOWN, 16);
    Key(plat::MSG_KEYDOWN, 17);
    g_EditorCursorCell = {9, 13};
    Key(plat::MSG_KEYDOWN, 'A');
    EXPECT_EQ(g_EditorClipRect[0], 10);
    EXPECT_EQ(g_EditorClipRect[1], 14);
    // The second corner lies left of and above the first.
    g_EditorCursorCell = {3, 5};
    Key(plat::MSG_KEYDOWN, 'D');
    EXPECT_EQ((std::array<std::int32_t, 4>{g_EditorClipRect[0], g_EditorClipRect[1], g_EditorClipRect[2],
                                           g_EditorClipRect[3]}),
              (std::array<std::int32_t, 4>{4, 6, 10, 14}));
    const std::vector<std::uint8_t> file = testsupport::ReadAll(dir.Path() + "/temp_land.tmp");
    ASSERT_EQ(file.size(), 16u + 7u * 9u * 25u + 2u);
    EXPECT_EQ(plat::ReadU32LE(&file[0]), 4u);
    EXPECT_EQ(plat::ReadU32LE(&file[4]), 6u);
    EXPECT_EQ(plat::ReadU32LE(&file[8]), 10u);
    EXPECT_EQ(plat::ReadU32LE(&file[12]), 14u);
}

TEST_F(EditorClipboard, CopyAtTheMapsLastCellKeepsTheRectangleOnTheMap)
{
    // Rounding the last column and row up to even steps past the map.
    g_EditorClipRect[0] = 16;
    g_EditorClipRect[1] = 36;
    g_EditorClipRect[2] = 20;
    g_EditorClipRect[3] = 40;
    ASSERT_EQ(CopyMapRect(), 1u);
    EXPECT_EQ(g_EditorClipRect[2], kW - 1);
    EXPECT_EQ(g_EditorClipRect[3], kH - 1);
}

TEST_F(EditorClipboard, PasteLandsOnEvenColumnsAndRowsAroundTheCursor)
{
    const std::vector<std::uint8_t> clip = Clip(2, 10, 5, 13); // 4 x 4 cells
    // Centre (9, 21): the first column 8 is even, the first row 20 even: no shift.
    // Centre (10, 20): first column 9 moves right to 10, first row 19 moves up to 18.
    const struct {
        int cx, cy, x0, y0;
    } cases[] = {{9, 21, 8, 20}, {10, 20, 10, 18}};
    for (const auto& c : cases) {
        SetUp();
        ASSERT_TRUE(Paste(clip, c.cx, c.cy));
        for (int dx = 0; dx < 4; ++dx)
            for (int dy = 0; dy < 4; ++dy) {
                const int i = (c.y0 + dy) * kW + c.x0 + dx;
                EXPECT_EQ(g_pHeightMap[i], SourceHeight(2 + dx, 10 + dy)) << c.cx << "," << dx << "," << dy;
                EXPECT_EQ(g_pCellInfo[i].base, 100 + 2 + dx);
                EXPECT_EQ(g_pCellInfo[i].overlay[0], 200 + 10 + dy);
                EXPECT_EQ(g_pCellInfo[i].shade, 0);
            }
        // Just outside: untouched.
        EXPECT_EQ(g_pHeightMap[(c.y0 - 1) * kW + c.x0], SourceHeight(c.x0, c.y0 - 1));
        EXPECT_EQ(g_pHeightMap[c.y0 * kW + c.x0 + 4], SourceHeight(c.x0 + 4, c.y0));
        EXPECT_EQ(g_EditorClipRect[0], 2);
        EXPECT_EQ(g_EditorClipRect[3], 13);
    }
}

TEST_F(EditorClipboard, PasteDropsTheLastTwoColumnsAndWhatLiesBeyondTheMap)
{
    const std::vector<std::uint8_t> clip = Clip(2, 10, 5, 13);
    // Columns 16..19 and rows 36..39 (centre 16, 38 -> first row 37 odd -> 36).
    ASSERT_TRUE(Paste(clip, 16, 38));
    EXPECT_EQ(g_pHeightMap[36 * kW + 16], SourceHeight(2, 10));
    EXPECT_EQ(g_pHeightMap[36 * kW + 17], SourceHeight(3, 10));
    for (int x : {18, 19})
        EXPECT_EQ(g_pHeightMap[36 * kW + x], SourceHeight(x, 36)) << x;
    // Far beyond the corner nothing is written at all.
    const std::vector<std::uint8_t> before = Heights();
    ASSERT_TRUE(Paste(clip, 30, 60));
    EXPECT_EQ(Heights(), before);
}

TEST_F(EditorClipboard, PasteKeepsTheHeightsOfTheTopFourRowsInsideTheOuterColumns)
{
    const std::vector<std::uint8_t> clip = Clip(2, 10, 5, 13);
    // Columns 2..5, rows 0..3 (centre 2, 2 -> column 1 odd -> 2; row 1 odd -> 0).
    ASSERT_TRUE(Paste(clip, 2, 2));
    for (int y = 0; y < 4; ++y) {
        // Column 2 is an outer column: it takes the height.
        EXPECT_EQ(g_pHeightMap[y * kW + 2], SourceHeight(2, 10 + y)) << y;
        for (int x = 3; x <= 5; ++x) {
            EXPECT_EQ(g_pHeightMap[y * kW + x], SourceHeight(x, y)) << x << "," << y;
            // The landscape is pasted all the same.
            EXPECT_EQ(g_pCellInfo[y * kW + x].base, 100 + 2 + (x - 2));
        }
    }
}

TEST_F(EditorClipboard, PasteTakesTreesStonesAndObjectsButNoHousesTrenchesOrEmptyCells)
{
    const struct {
        std::uint16_t copied;
        std::uint16_t expected;
    } cases[] = {
        {9010, 9010},   // a tree
        {9550, 9550},   // a stone
        {9699, 9699},   // an animated object
        {0, kStone},    // an empty cell clears nothing
        {1001, kStone}, // a player's building
        {150, kStone},  // a neutral building
        {9700, kStone}, // a trench list entry belongs to the copied cell's trench
        {11000, kStone},
    };
    for (const auto& c : cases) {
        SetUp();
        g_pObjectMap[10 * kW + 2] = c.copied;
        const std::vector<std::uint8_t> clip = Clip(2, 10, 3, 11);
        ASSERT_TRUE(Paste(clip, 10, 20));
        // Centre (10, 20), 2 x 2 cells: the first column and row are the centre's.
        EXPECT_EQ(g_pObjectMap[20 * kW + 10], c.expected) << c.copied;
    }
}

TEST_F(EditorClipboard, DamagedClipboardChangesNothing)
{
    const std::vector<std::uint8_t> good = Clip(2, 10, 5, 13);
    const auto withRect = [&](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        std::vector<std::uint8_t> v = good;
        plat::WriteU32LE(&v[0], static_cast<std::uint32_t>(l));
        plat::WriteU32LE(&v[4], static_cast<std::uint32_t>(t));
        plat::WriteU32LE(&v[8], static_cast<std::uint32_t>(r));
        plat::WriteU32LE(&v[12], static_cast<std::uint32_t>(b));
        return v;
    };
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {},
        {1, 2, 3},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 16 + 25 * 15), // one cell short
        withRect(5, 10, 2, 13),                                              // right left of left
        withRect(2, 13, 5, 10),                                              // bottom above top
        withRect(INT32_MIN, 0, INT32_MAX, 0),                                // a span beyond any map
        withRect(0, 0, 1000, 1000),                                          // more cells than the file
    };
    const std::vector<std::uint8_t> before = Heights();
    for (std::size_t k = 0; k < damaged.size(); ++k) {
        const maptest::LogWatch log;
        EXPECT_FALSE(Paste(damaged[k], 10, 20)) << k;
        EXPECT_EQ(Heights(), before) << k;
        EXPECT_EQ(g_EditorClipRect[2], 0) << k;
        EXPECT_NE(log.Added().find("PasteMapRect"), std::string::npos) << k;
    }
}

TEST_F(EditorClipboard, PasteShadesTheAreaAroundItWithinTheMapsInnerCells)
{
    g_EditorClipRect[0] = 2;
    g_EditorClipRect[1] = 10;
    g_EditorClipRect[2] = 5;
    g_EditorClipRect[3] = 13;
    ASSERT_EQ(CopyMapRect(), 1u);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pCellInfo[i].shade = 77;
    g_EditorCursorCell = {10, 20};
    ASSERT_EQ(PasteMapRect(), 1u);
    // Columns 10 - 1 - 10 < 2 -> from 1, up to 10 + 1 + 10 capped at W - 2 (not included); rows 20 -
    // 1 - 20 < 2 -> from 1, up to 20 + 1 + 20 capped at H - 2.
    const auto shaded = [](int x, int y) { return g_pCellInfo[y * kW + x].shade != 77; };
    EXPECT_TRUE(shaded(1, 1));
    EXPECT_TRUE(shaded(17, 37));
    EXPECT_TRUE(shaded(11, 19)); // a pasted cell
    for (const auto& [x, y] : {std::pair{0, 5}, std::pair{18, 5}, std::pair{19, 5}, std::pair{5, 0},
                               std::pair{5, 38}, std::pair{5, 39}})
        EXPECT_FALSE(shaded(x, y)) << x << "," << y;
}

TEST_F(EditorClipboard, PasteWithoutAClipboardFileChangesNothingButReshades)
{
    const std::vector<std::uint8_t> before = Heights();
    g_EditorCursorCell = {10, 20};
    const maptest::LogWatch log;
    EXPECT_EQ(PasteMapRect(), 0u);
    EXPECT_EQ(Heights(), before);
    EXPECT_NE(log.Added().find("temp_land.tmp"), std::string::npos);
}

} // namespace

} // namespace clipboard_test
