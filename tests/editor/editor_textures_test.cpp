/*
 * Covers the editor's texture work: the palette's grid and paging, the tool cycle, replacing one
 * texture over the map, and the random fill read from a text file. The palette and parser tests
 * only compare return values. The map tests share a fixture with a small map, a temporary game
 * root and a random table built from a fixed seed, so fills can be repeated and their draws
 * counted. A fill goes from Fill.txt through the parser into g_pCellInfo. Textures count from 0 in
 * the file and in calls, but cells store them plus one, with 0 for an empty overlay.
 */
#include "editor/editor_textures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/random_table.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "map/map_fixture.h"
#include "platform/paths.h"
#include "scene/land_textures.h"
#include "test_support.h"
#include "world/map/map_grid.h"

namespace editor_textures_test {

namespace {

TEST(EditorTexturePalette, IconsRunDownTheColumnsAndStopAtTheLastTexture)
{
    // Columns start at x = 8 + 68 * column and the two rows at y = 8 and 76; an icon is 64 pixels
    // wide, so 71 hits and 72 falls in the gap. The texture is first + 2 * column + row. Column 7,
    // row 1 gives 15 from first 0, but 47 from first 32, which is past the 40 textures and so -1.
    // Column 3 of the same page gives 39, the last one.
    const struct {
        std::int32_t x, y;
        std::uint32_t first, count;
        std::int32_t texture;
    } cases[] = {
        {8, 8, 0, 40, 0},        {71, 71, 0, 40, 0},      {72, 8, 0, 40, -1},  {8, 76, 0, 40, 1},
        {76, 8, 0, 40, 2},       {8 + 68 * 7, 76, 0, 40, 15}, {8, 8, 16, 40, 16}, {8 + 68 * 7, 76, 32, 40, -1},
        {8 + 68 * 3, 76, 32, 40, 39}, {7, 8, 0, 40, -1},  {8, 144, 0, 40, -1}, {8 + 68 * 8, 8, 0, 40, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TexturePaletteIconAt(c.x, c.y, c.first, c.count), c.texture) << c.x << ", " << c.y;
}

TEST(EditorTexturePalette, PagingStopsAtZeroAndBeforeTheLastPage)
{
    // A page is 16 textures. Paging on moves only if the next page would hold at least one
    // texture: from 32 the next start is 48, beyond 40, so it stays, and 17 textures allow a
    // second page where 16 do not.
    EXPECT_EQ(TexturePalettePageBack(0), 0u);
    EXPECT_EQ(TexturePalettePageBack(16), 0u);
    EXPECT_EQ(TexturePalettePageBack(32), 16u);
    EXPECT_EQ(TexturePalettePageOn(0, 40), 16u);
    EXPECT_EQ(TexturePalettePageOn(16, 40), 32u);
    EXPECT_EQ(TexturePalettePageOn(32, 40), 32u);
    EXPECT_EQ(TexturePalettePageOn(0, 16), 0u);
    EXPECT_EQ(TexturePalettePageOn(0, 17), 16u);
}

TEST(EditorTextureTool, CyclesRoundFourTools)
{
    g_EditorTextureTool = 0;
    // The fourth step wraps from 3 to 0, and the fifth shows that the cycle goes on from there.
    const std::uint8_t expected[] = {1, 2, 3, 0, 1};
    for (std::uint8_t e : expected) {
        CycleTextureTool();
        EXPECT_EQ(g_EditorTextureTool, e);
    }
    g_EditorTextureTool = 0;
}

class EditorTextureMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(map.ok);
        savedCount = g_LandTextureCount;
        // The fill accepts texture numbers below this count, so with 60 the numbers 70 and 99 in
        // the bad files are refused.
        g_LandTextureCount = 60;
        for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
            g_pCellInfo[i] = TMapCell{1, 0, 0, {}};
        // Moving the game root makes the fill's fixed relative path lead to the temporary folder,
        // so the tests do not read or overwrite the game's own Fill.txt.
        oldRoot = plat::GetGameRoot();
        plat::SetGameRoot(dir.Path());
        plat::InvalidatePathCache();
        // InitRandomTable rewrites the shared table, so the index, the seed and the whole table
        // are kept and put back for other tests.
        savedIndex = g_RandIndex;
        savedSeed = g_RandSeed;
        savedTable.assign(std::begin(g_RandTable), std::end(g_RandTable));
        g_RandSeed = 1918;
        InitRandomTable();
    }
    void TearDown() override
    {
        g_LandTextureCount = savedCount;
        plat::SetGameRoot(oldRoot);
        plat::InvalidatePathCache();
        std::copy(savedTable.begin(), savedTable.end(), std::begin(g_RandTable));
        g_RandSeed = savedSeed;
        g_RandIndex = savedIndex;
    }
    void WriteFill(const std::string& text)
    {
        testsupport::WriteText(dir.Path() + "/Maps/Fill.txt", text);
        // The file appeared behind the path cache's back, and an earlier failed lookup could
        // otherwise hide it.
        plat::InvalidatePathCache();
    }
    std::vector<TMapCell> Cells() const { return {g_pCellInfo, g_pCellInfo + g_MapCellCount}; }

    maptest::TestMap map{10, 20};
    testsupport::TempDir dir;
    std::string oldRoot;
    std::uint16_t savedCount = 0;
    std::uint16_t savedIndex = 0;
    std::uint32_t savedSeed = 0;
    std::vector<std::uint16_t> savedTable;
};

TEST_F(EditorTextureMap, ReplacingSwapsBasesAndOverlaysOfOneTextureOnly)
{
    // Texture 4 is stored as 5 and texture 9 as 10. The four cells cover a plain base, a base with
    // overlays, overlays without the bit, and an overlay match above a base that does not match.
    g_pCellInfo[0] = TMapCell{5, 0, 0, {}};
    g_pCellInfo[1] = TMapCell{static_cast<std::uint16_t>(5 | LAND_OVERLAYS_BIT), 0, 0, {5, 0, 6, 5, 0, 0, 0, 0, 5}};
    g_pCellInfo[2] = TMapCell{6, 0, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5}};
    g_pCellInfo[3] = TMapCell{static_cast<std::uint16_t>(7 | LAND_OVERLAYS_BIT), 0, 0, {5, 0, 0, 0, 0, 0, 0, 0, 0}};
    ReplaceTextureOnMap(4, 9);
    EXPECT_EQ(g_pCellInfo[0].base, 10);
    EXPECT_EQ(g_pCellInfo[1].base, 10 | LAND_OVERLAYS_BIT);
    const std::uint16_t overlays1[9] = {10, 0, 6, 10, 0, 0, 0, 0, 10};
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(g_pCellInfo[1].overlay[s], overlays1[s]) << s;
    // Without the overlay bit only the base is read.
    EXPECT_EQ(g_pCellInfo[2].base, 6);
    EXPECT_EQ(g_pCellInfo[2].overlay[0], 5);
    EXPECT_EQ(g_pCellInfo[3].base, 7 | LAND_OVERLAYS_BIT);
    EXPECT_EQ(g_pCellInfo[3].overlay[0], 10);
    EXPECT_EQ(g_pCellInfo[4].base, 1);
    // A texture on itself changes nothing.
    const std::vector<TMapCell> before = Cells();
    ReplaceTextureOnMap(9, 9);
    EXPECT_EQ(std::memcmp(before.data(), g_pCellInfo, before.size() * sizeof(TMapCell)), 0);
}

TEST(EditorFillParser, ReadsBothListsAndTheRunLength)
{
    // After FIRST come pairs of texture and weight. Weights are held between 0.0000001 and 1, so 2
    // becomes 1.0 and -4 the minimum; the unreadable x also ends at the minimum. The number after
    // SECOND is the run length, where 12 is cut to the 9 overlay positions of a cell.
    const TFillDescription d = ParseFillDescription("FIRST\n3 0.5 7 2\n\t1 -4 SECOND 12 4 x 5 0.25", 10);
    ASSERT_EQ(d.error, TFillError::None);
    ASSERT_EQ(d.base.size(), 3u);
    EXPECT_EQ(d.base[0], (std::pair<std::uint16_t, double>{3, 0.5}));
    EXPECT_EQ(d.base[1], (std::pair<std::uint16_t, double>{7, 1.0}));
    EXPECT_EQ(d.base[2].first, 1);
    EXPECT_DOUBLE_EQ(d.base[2].second, 0.0000001);
    EXPECT_EQ(d.run, 9u);
    ASSERT_EQ(d.overlay.size(), 2u);
    EXPECT_EQ(d.overlay[0].first, 4);
    EXPECT_DOUBLE_EQ(d.overlay[0].second, 0.0000001);
    EXPECT_EQ(d.overlay[1], (std::pair<std::uint16_t, double>{5, 0.25}));
}

TEST(EditorFillParser, RefusesWhatItCannotRead)
{
    // With a count of 10 the valid numbers are 0 to 9, so 10 is already refused, and badWord
    // returns the word as written. The markers are case-sensitive. Two empty lists are no error.
    const struct {
        const char* text;
        TFillError error;
        const char* bad;
    } cases[] = {
        {"", TFillError::NoFirst, ""},
        {"first 1 1 SECOND", TFillError::NoFirst, ""},
        {"FIRST 1 1 2 0.5", TFillError::NoSecond, ""},
        {"FIRST 10 1 SECOND", TFillError::BaseIndex, "10"},
        {"FIRST grass 1 SECOND", TFillError::BaseIndex, "grass"},
        {"FIRST -1 1 SECOND", TFillError::BaseIndex, "-1"},
        {"FIRST 1 1 SECOND 2 3 1 99 1", TFillError::OverlayIndex, "99"},
        {"FIRST SECOND", TFillError::None, ""},
    };
    for (const auto& c : cases) {
        const TFillDescription d = ParseFillDescription(c.text, 10);
        EXPECT_EQ(d.error, c.error) << c.text;
        EXPECT_EQ(d.badWord, c.bad) << c.text;
    }
    // A text of blanks has no FIRST either, so TooLarge shows that the size is checked before the
    // words.
    EXPECT_EQ(ParseFillDescription(std::string(FILL_MAX_BYTES + 1, ' '), 10).error, TFillError::TooLarge);
}

TEST_F(EditorTextureMap, WeightsOfOneFillEveryCellWithRunsAndDrawTenValuesEach)
{
    // Both lists are empty, and the fill then lays texture 0, stored as 1, in the base and in
    // every overlay position. The run length of 3 divides the nine positions evenly.
    WriteFill("FIRST SECOND 3");
    // The old values differ from the expected ones, so a cell or position that the fill skipped
    // would show.
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pCellInfo[i] = TMapCell{7, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2}};
    // A known start makes the draws countable: 200 cells at 10 draws each must move the index from
    // 100 to 2100.
    g_RandIndex = 100;
    ASSERT_TRUE(RandomFillFromFile(FILL_DESCRIPTION_PATH));
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        EXPECT_EQ(g_pCellInfo[i].base, 1 | LAND_OVERLAYS_BIT) << i;
        for (std::uint16_t o : g_pCellInfo[i].overlay)
            EXPECT_EQ(o, 1) << i;
    }
    // One draw for each base and nine for each cell's overlay positions.
    EXPECT_EQ(g_RandIndex, static_cast<std::uint16_t>(100 + 10 * g_MapCellCount));
}

TEST_F(EditorTextureMap, ASeededFillIsTheSameFillAndTinyWeightsFallBackToTheLastEntry)
{
    // Entries are tried in order, each against its own weight, and the last one takes what is
    // left. Of 200 cells about 100 get texture 4, half of the remaining 100 get texture 5, and
    // about 50 fall to texture 6 despite its weight of 0. The limits of 60, 25 and 25 below leave
    // room for chance.
    WriteFill("FIRST\n4 0.5\n5 0.5\n6 0\nSECOND\n2\n8 0.3\n9 0\n");
    g_RandIndex = 5000;
    ASSERT_TRUE(RandomFillFromFile(FILL_DESCRIPTION_PATH));
    const std::vector<TMapCell> first = Cells();
    const std::uint16_t after = g_RandIndex;
    // Rewinding the index replays the same table values. An equal index afterwards shows that the
    // second fill also made the same number of draws.
    g_RandIndex = 5000;
    ASSERT_TRUE(RandomFillFromFile(FILL_DESCRIPTION_PATH));
    EXPECT_EQ(std::memcmp(first.data(), g_pCellInfo, first.size() * sizeof(TMapCell)), 0);
    EXPECT_EQ(g_RandIndex, after);
    int bases[3] = {}, overlays = 0, tagged = 0;
    for (const TMapCell& c : first) {
        // The overlay flag shares the word with the texture number, so it is masked off before the
        // range check.
        const std::uint16_t base = c.base & ~LAND_OVERLAYS_BIT;
        ASSERT_GE(base, 5);
        ASSERT_LE(base, 7);
        ++bases[base - 5];
        for (std::uint16_t o : c.overlay) {
            EXPECT_TRUE(o == 0 || o == 9 || o == 10);
            overlays += o != 0;
        }
        tagged += (c.base & LAND_OVERLAYS_BIT) != 0;
        // The overlay bit stands exactly where an overlay was written.
        EXPECT_EQ((c.base & LAND_OVERLAYS_BIT) != 0,
                  std::any_of(std::begin(c.overlay), std::end(c.overlay), [](std::uint16_t o) { return o != 0; }));
    }
    // About half the bases take the first entry, a quarter the second, the rest the last.
    EXPECT_GT(bases[0], 60);
    EXPECT_GT(bases[1], 25);
    EXPECT_GT(bases[2], 25);
    // Without any overlays the check on the overlay bit would hold for every cell and prove
    // nothing, so some must exist.
    EXPECT_GT(overlays, 0);
    EXPECT_GT(tagged, 0);
}

TEST_F(EditorTextureMap, ABadFileIsRefusedWithItsMessage)
{
    const struct {
        const char* text; // null: no file
        const char* message;
        // True when the error is found before the base layer is laid, so the cells still hold
        // their old base.
        bool baseKept;
    } cases[] = {
        {nullptr, "Не могу открыть файл Maps\\Fill.txt.", true},
        {"SECOND 1 1", "Неправильный формат файла Maps\\Fill.txt. Вначале должно быть слово FIRST", true},
        {"FIRST 1 1", "Неправильный формат файла Maps\\Fill.txt. Нет описания второго слоя (SECOND)", true},
        {"FIRST 1 1 70 1 SECOND", "Неправильный формат файла Maps\\Fill.txt. слишком большой номер текстуры 70", true},
        {"FIRST 3 1 SECOND 1 99 1", "Неправильный формат файла Maps\\Fill.txt. слишком большой номер текстуры 99", false},
    };
    for (const auto& c : cases) {
        // The file of the previous case must not be left for the case that wants none. WriteFill
        // does not run there, so the cache is dropped separately below.
        std::remove((dir.Path() + "/Maps/Fill.txt").c_str());
        if (c.text != nullptr)
            WriteFill(c.text);
        plat::InvalidatePathCache();
        // Starting from 1 makes the two outcomes distinct, since the last case lays texture 3,
        // stored as 4.
        for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
            g_pCellInfo[i] = TMapCell{1, 0, 0, {}};
        const maptest::LogWatch log;
        EXPECT_FALSE(RandomFillFromFile(FILL_DESCRIPTION_PATH)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
        // An error in the overlay list comes after the base layer was laid.
        EXPECT_EQ(g_pCellInfo[0].base, c.baseKept ? 1 : 4) << c.message;
        // Overlays stay empty in every case, including the last: its overlay list is refused as a
        // whole, although texture 1 before the bad 99 was valid.
        EXPECT_EQ(g_pCellInfo[0].overlay[0], 0);
    }
}

} // namespace

} // namespace editor_textures_test
