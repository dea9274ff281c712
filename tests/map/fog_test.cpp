/*
 * Tests the fog from its building blocks up to whole frames: the circle and ellipse masks, the
 * sources that clear fog, the saved reveal points, the contour tracing and the remaking after a
 * display change. Most tests make the fog, place sources through the fixture, run a pass and count
 * seen pixels in the view or minimap picture. The contour tests skip the pass: they write the
 * global grid by hand, then call FindFogContours and TraceFogCurves, or only the latter on
 * prepared points. The fog's state is global, so a test that needs other masks or a fresh record
 * must free or clear the old one first.
 */
#include "scene/fog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "fog_fixture.h"
#include "platform/surface.h"

namespace fog_test {

namespace {

// A mask as rows of '#' (set, magenta) and '.' (clear, black).
std::vector<std::string> MaskRows(const plat::Surface* mask)
{
    std::vector<std::string> rows;
    for (int y = 0; y < mask->Height(); ++y) {
        std::string row;
        for (int x = 0; x < mask->Width(); ++x) {
            const std::uint16_t p = mask->Pixels().Row16(y)[x];
            // Any other colour becomes '?', so a wrongly coloured pixel fails the comparison
            // instead of passing as set or clear.
            row += p == MakeColor16(255, 0, 255) ? '#' : p == 0 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Writes a hand-made picture into the grid's interior: '#' unseen, '.' seen; the rest stays frame.
void SetGrid(const std::vector<std::string>& rows)
{
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    // The grid has a frame one cell wide on each side, so the picture's cell (0, 0) is grid cell
    // (1, 1) and a picture 10 wide needs a grid 12 wide.
    g_FogGridWidth = w + 2;
    g_FogGridHeight = h + 2;
    // The whole grid is filled with the frame value first; the loop below then overwrites only the
    // interior.
    g_FogGrid.assign(static_cast<std::size_t>(w + 2) * (h + 2), FOG_FRAME);
    g_FogCellWidth = 10.0f;
    g_FogCellHeight = 10.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetFogGridCell(x + 1, y + 1, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? FOG_UNSEEN
                                                                                                                : FOG_SEEN);
}

// The interior as characters: cell values 0..9 as digits, 255 as '+', others as '?'.
std::vector<std::string> GridRows()
{
    std::vector<std::string> rows;
    // The bounds leave out the frame, so the rows line up with the ones given to SetGrid.
    for (int y = 1; y < g_FogGridHeight - 1; ++y) {
        std::string row;
        for (int x = 1; x < g_FogGridWidth - 1; ++x) {
            const int v = FogGridCell(x, y);
            row += v == FOG_FRAME ? '+' : v <= 9 ? static_cast<char>('0' + v) : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST_F(FogTest, MasksFollowTheCircleAndEllipseRulesForSmallRadii)
{
    // Builds masks for radii 1 to 3, stored at index radius - 1. A circle mask is 2r + 1 pixels
    // square, an ellipse mask 2r + 1 wide and 4r + 1 high. In the circle of radius 2 the offset
    // (2, 1), 2.24 from the centre, is set, while (2, 2), at 2.83, is clear.
    ASSERT_TRUE(BuildFogMasks(3, 1));
    const std::vector<std::vector<std::string>> circles = {
        {"###", "###", "###"},
        {".###.", "#####", "#####", "#####", ".###."},
        {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."},
    };
    // The ellipse's centre lies one row below the mask's middle row: the top row stays empty.
    const std::vector<std::vector<std::string>> ellipses = {
        {"...", "###", "###", "###", "###"},
        {".....", ".###.", ".###.", "#####", "#####", "#####", "#####", "#####", ".###."},
        {".......", "..###..", ".#####.", ".#####.", "#######", "#######", "#######", "#######", "#######",
         "#######", "#######", ".#####.", ".#####."},
    };
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE("radius " + std::to_string(r));
        EXPECT_EQ(MaskRows(g_FogCircleMasks[static_cast<std::size_t>(r - 1)]), circles[static_cast<std::size_t>(r - 1)]);
        EXPECT_EQ(MaskRows(g_FogEllipseMasks[static_cast<std::size_t>(r - 1)]), ellipses[static_cast<std::size_t>(r - 1)]);
    }
    // Black is the colour key, so the clear corners of a mask are not drawn when it is blitted
    // with its key.
    EXPECT_EQ(g_FogCircleMasks[0]->ColorKey(), 0u);
    EXPECT_FALSE(BuildFogMasks(40, 1)) << "the tables exist already";
    // The refused call must leave the old tables alone: still three masks, not forty.
    EXPECT_EQ(g_FogCircleMasks.size(), 3u);
}

TEST_F(FogTest, InitMakesEverythingOnceAndFailsCleanlyWithoutTheTexture)
{
    ASSERT_TRUE(InitSuperFog());
    EXPECT_EQ(g_FogMiniSurface->Width(), 200);
    // The view picture is ten cells wider and twenty rows higher than the view: 11 + 10 and 34 +
    // 20.
    EXPECT_EQ(g_FogViewSurface->Width(), 21);
    EXPECT_EQ(g_FogViewSurface->Height(), 54);
    EXPECT_EQ(g_FogPolySurface->Width(), 22);
    EXPECT_EQ(g_FogPolySurface->Height(), 34);
    // The grid has two columns for each column of the view picture and one row for each of its
    // rows, plus the frame: 2 * 21 + 2 = 44 and 54 + 2 = 56.
    EXPECT_EQ(g_FogGridWidth, 44);
    EXPECT_EQ(g_FogGridHeight, 56);
    EXPECT_EQ(g_FogCircleMasks.size(), 40u);
    EXPECT_FLOAT_EQ(g_FogCellWidth, 1024.0f / 22.0f);
    EXPECT_FALSE(InitSuperFog()) << "a second init while the fog exists";
    FreeSuperFog();
    EXPECT_EQ(g_FogMiniSurface, nullptr);
    EXPECT_TRUE(g_FogCircleMasks.empty());

    // With the texture gone, init must fail, log the path and leave no surface behind.
    std::remove((dir / "Data/Misc/Fog/SuperFog.tga").c_str());
    const std::string log = LoggedBy([] { EXPECT_FALSE(InitSuperFog()); });
    EXPECT_NE(log.find("FAILED: Data\\Misc\\Fog\\SuperFog.tga"), std::string::npos) << log;
    EXPECT_EQ(g_FogMiniSurface, nullptr);

    // The texture is still missing here, so success shows that editor mode returns before anything
    // is loaded.
    g_bEditorMode = 1;
    EXPECT_TRUE(InitSuperFog()) << "the editor makes no fog";
    EXPECT_EQ(g_FogMiniSurface, nullptr);
}

// Puts one source at a time on cell (25, 55) and checks how wide it clears its own row. A dead
// unit's sight shrinks with its death counter, which falls from 65535 to 61035, a span of 4500. At
// 65535 - 2250 half of the span is left, so sight 4 counts as 2 and clears 2 * 2 + 1 = 5 cells.
TEST_F(FogTest, SourcesRevealByTheirSightAndState)
{
    struct Case {
        const char* what;
        int sight;
        std::uint8_t dead;
        std::uint16_t counter;
        int seenInRow; // seen cells of the unit's own row: 2r + 1, or 0
    } cases[] = {
        {"living, sight 3", 3, 0, 0, 7},
        {"sight 0", 0, 0, 0, 0},
        {"sight 41 has no mask", 41, 0, 0, 0},
        {"just died", 4, 1, 65535, 9},
        {"dead half-way", 4, 1, 65535 - 2250, 5},
        {"dead, counter at the end", 4, 1, 61035, 0},
        {"dead, counter below the end", 4, 1, 61034, 0},
    };
    ASSERT_TRUE(InitSuperFog());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the last one's unit, whose circle would otherwise cover the
        // same row.
        units[0].clear();
        TFogUnitSight& u = AddUnit(0, 25, 55, c.sight);
        u.dead = c.dead;
        u.deathCounter = c.counter;
        FullPass();
        EXPECT_EQ(ViewSeenInRow(55), c.seenInRow);
        // Whatever clears cells in the view must also leave a mark on the minimap, and a source
        // without sight must leave none.
        EXPECT_EQ(MiniSeenPixels() > 0, c.seenInRow > 1);
    }

    units[0].clear();
    // The values are the status flag, the sight and the cell. The flag alone differs from the
    // house below, so it is what stops this one from clearing fog.
    houses[0] = {{1, 5, 25, 55}};
    FullPass();
    EXPECT_EQ(ViewSeenInRow(55), 0) << "a house with its status flag set";
    houses[0] = {{0, 5, 25, 55}};
    FullPass();
    EXPECT_EQ(ViewSeenInRow(55), 11);
    // At one cell per minimap pixel a house draws its full sight, 2 * 5 + 1 = 11 pixels, whereas a
    // unit draws one less than its sight as radius.
    EXPECT_EQ(MiniSeenInRow(static_cast<int>((55 * 24) * g_MiniMapPixelScaleY)), 11) << "minimap radius = sight";
}

// The only unit belongs to player 1, so any seen cell on its row comes from sight shared with the
// local player. Sharing needs a relation other than 0 in both directions, or one of the two
// defeated, and in the cases here it occurs only in a random-map or network game.
TEST_F(FogTest, AlliesShareSightOnlyInRandomMapAndNetworkGames)
{
    struct Case {
        const char* what;
        std::uint8_t toward, back;
        bool localDefeated, otherDefeated, randomMap, net;
        std::uint8_t myPlayer;
        bool shared;
    } cases[] = {
        {"allies in a random-map game", 1, 1, false, false, true, false, 0, true},
        {"allies in a network game", 2, 2, false, false, false, true, 0, true},
        {"allies in a mission", 1, 1, false, false, false, false, 0, false},
        {"one-sided relation", 1, 0, false, false, true, false, 0, false},
        {"no relation", 0, 0, false, false, true, true, 0, false},
        {"the local player is defeated", 0, 0, true, false, true, false, 0, true},
        {"the other player is defeated", 0, 0, false, true, false, true, 0, true},
        {"no local player", 1, 1, false, false, true, true, 255, false},
    };
    ASSERT_TRUE(InitSuperFog());
    numPlayers = 2;
    AddUnit(1, 25, 55, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relation[0][1] = c.toward;
        relation[1][0] = c.back;
        // Clears the flags of the case before, so that only the ones set below count.
        defeated = {};
        defeated[0] = c.localDefeated;
        defeated[1] = c.otherDefeated;
        randomMap = c.randomMap;
        netGame = c.net;
        MyPlayer = c.myPlayer;
        FullPass();
        EXPECT_EQ(ViewSeenInRow(55) > 0, c.shared);
    }
}

// The radius is (sight - 1) times the minimap pixels per column, cut to a whole number. For sight
// 7 on 300 columns that is 6 * 200 / 300 = 4, a row of 9 pixels; on 200 columns it is 6, a row of
// 13.
TEST_F(FogTest, MinimapCirclesShrinkToTwoThirdsOnMapsThreeHundredWide)
{
    ASSERT_TRUE(InitSuperFog());
    for (const auto& [width, circle] : {std::pair{300, 9}, std::pair{200, 13}}) {
        SCOPED_TRACE(width);
        SetMap(width, 400);
        units[0].clear();
        AddUnit(0, 25, 55, 7); // minimap radius trunc((7 - 1) * s): 4 or 6
        FullPass();
        const TFogUnitSight& u = units[0][0];
        EXPECT_EQ(MiniSeenInRow(static_cast<int>(u.y * g_MiniMapPixelScaleY)), circle);
    }
}

// The minimap shows the map's whole width in 200 pixels, so a sight circle grows with the pixels a
// cell takes there: on a map of 32 columns a unit of sight 7 clears a disc of radius 37 (larger than
// any mask, filled by the masks' rule), not a dot; a house of sight 12 one of 75. On 300 columns the
// same unit draws radius 4.
TEST_F(FogTest, MinimapDiscsGrowWithTheCellsOfNarrowMaps)
{
    // For 32 columns a cell takes 200 / 32 = 6.25 pixels. The unit's radius is 6 * 6.25 = 37.5,
    // cut to 37, and the house's is 12 * 6.25 = 75.
    ASSERT_TRUE(InitSuperFog());
    const struct {
        int width, height, x, y, sight;
        bool house;
        int radius;
    } cases[] = {
        {32, 96, 14, 40, 7, false, 37},
        {32, 96, 14, 40, 12, true, 75},
        {300, 900, 150, 400, 7, false, 4},
        {300, 900, 150, 400, 12, true, 8},
        {200, 400, 100, 200, 7, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " columns, " << (c.house ? "house" : "unit"));
        SetMap(c.width, c.height);
        units[0].clear();
        houses[0].clear();
        int mx = 0, my = 0;
        if (c.house) {
            houses[0].push_back({0, static_cast<std::uint8_t>(c.sight), c.x, c.y});
            // A house's pixel is worked out from its cell without the 48 and 24 that AddUnit adds
            // to reach the cell's centre, so the two kinds need separate formulas.
            mx = static_cast<int>((2.0 * c.x - (c.y % 2 == 0 ? 1 : 0)) * 48.0 * g_MiniMapPixelScaleX);
            my = static_cast<int>(c.y * 24.0 * g_MiniMapPixelScaleY);
        } else {
            const TFogUnitSight& u = AddUnit(0, c.x, c.y, c.sight);
            mx = static_cast<int>(static_cast<double>(u.x) * g_MiniMapPixelScaleX);
            my = static_cast<int>(static_cast<double>(u.y) * g_MiniMapPixelScaleY);
        }
        FullPass();
        // The widest row runs 2r + 1 pixels through the centre (clipped by the picture), and the disc
        // reaches r rows up and down.
        const int widest = std::min(FOG_MINI_SIZE - 1, mx + c.radius) - std::max(0, mx - c.radius) + 1;
        EXPECT_EQ(MiniSeenInRow(my), widest);
        // The guards keep the row inside the picture, because MiniSeenInRow reads whatever row it
        // is given.
        if (my - c.radius >= 0)
            EXPECT_GT(MiniSeenInRow(my - c.radius), 0);
        if (my - c.radius - 1 >= 0)
            EXPECT_EQ(MiniSeenInRow(my - c.radius - 1), 0);
        if (my + c.radius + 1 < FOG_MINI_SIZE)
            EXPECT_EQ(MiniSeenInRow(my + c.radius + 1), 0);
        // The picture FogTestTile reads: the source's cell is seen, a cell twice its sight away fogged.
        EXPECT_FALSE(FogTestTile(static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y)));
        // Left out for houses: in the 32-column case the cell would be 14 + 24 = 38, beyond the
        // last column, and FogTestTile answers false outside the picture.
        if (!c.house)
            EXPECT_TRUE(FogTestTile(static_cast<std::uint16_t>(c.x + 2 * c.sight), static_cast<std::uint16_t>(c.y)));
        FullPass(); // unlocks the picture FogTestTile locked
    }
}

TEST_F(FogTest, RevealPointsTakeTenSlotsAndHoldTheirRadiusToTheMasks)
{
    TFogRevealRecord& rec = g_FogRevealPoints;
    // No masks exist yet, and the radius is still held to 1 to 40: 200 becomes 40 and 0 becomes 1.
    EXPECT_EQ(AddFogRevealPoint(rec, 25, 55, 200), 0);
    EXPECT_EQ(rec.radius[0], 40);
    EXPECT_EQ(AddFogRevealPoint(rec, 1, 2, 0), 1);
    EXPECT_EQ(rec.radius[1], 1);
    for (int i = 2; i < FOG_REVEAL_SLOTS; ++i)
        EXPECT_EQ(AddFogRevealPoint(rec, i, i, 5), i);
    // With all ten slots taken the call reports FOG_NO_SLOT and must not overwrite an older point,
    // which the loop below checks.
    EXPECT_EQ(AddFogRevealPoint(rec, 99, 99, 5), FOG_NO_SLOT);
    for (int i = 0; i < FOG_REVEAL_SLOTS; ++i)
        EXPECT_NE(rec.point[i].x, 99);

    ASSERT_TRUE(InitSuperFog());
    // The record is still full from above, so without clearing it the next point would find no
    // slot.
    ClearFogRecord(rec);
    AddFogRevealPoint(rec, 25, 55, 200);
    FullPass();
    // Radius 40 spans 81 cells around column 25, more than the 21 columns of the view picture, so
    // the whole row is seen.
    EXPECT_EQ(ViewSeenInRow(55), g_FogViewSurface->Width()) << "radius 40 is drawn";

    // BuildFogMasks refuses to work while tables exist, so the forty masks must go before ten can
    // be built.
    FreeSuperFog();
    ASSERT_TRUE(BuildFogMasks(10, 1));
    ClearFogRecord(rec);
    AddFogRevealPoint(rec, 0, 0, 30);
    EXPECT_EQ(rec.radius[0], 10) << "lowered to the largest radius that has a mask";
}

TEST_F(FogTest, TheRevealRecordIsNinetyBytesAndACutRecordIsRefused)
{
    TFogRevealRecord rec{};
    ClearFogRecord(rec);
    // A negative and a large coordinate show that the record keeps the sign and more than 16 bits.
    AddFogRevealPoint(rec, -7, 300000, 12);
    AddFogRevealPoint(rec, 5, 6, 3);
    TOfStreamMemory out;
    ASSERT_TRUE(SaveFogState(rec, out));
    ASSERT_EQ(out.Size(), FOG_RECORD_BYTES);
    // The ten points take eight bytes each, so the radii start at byte 80.
    EXPECT_EQ(out.Data()[80], 12);

    TFogRevealRecord back{};
    TIfStreamMemory in(out.Data(), out.Size());
    ASSERT_TRUE(LoadFogState(back, in));
    EXPECT_EQ(back.point[0].x, -7);
    EXPECT_EQ(back.point[0].y, 300000);
    EXPECT_EQ(back.radius[1], 3);

    // One byte short is enough to be refused. The record held good values from the load above, so
    // a radius of 0 afterwards shows that it was cleared.
    TIfStreamMemory cut(out.Data(), FOG_RECORD_BYTES - 1);
    const std::string log = LoggedBy([&] { EXPECT_FALSE(LoadFogState(back, cut)); });
    EXPECT_NE(log.find("LoadFogState"), std::string::npos);
    EXPECT_EQ(back.radius[0], 0) << "nothing half-read stays";
}

// FogTestTile returns true for a fogged cell. It locks the minimap picture to read it and leaves
// it locked, so the tests here also cover what may happen to the picture until UpdateFog releases
// it.
TEST_F(FogTest, TestTileAnswersFromTheMinimapPictureAndOnlyWhileTheFogIsOn)
{
    ASSERT_TRUE(InitSuperFog());
    AddUnit(0, 25, 55, 5);
    FullPass();
    EXPECT_FALSE(FogTestTile(25, 55));
    EXPECT_TRUE(FogTestTile(150, 300));
    EXPECT_NE(g_FogLockedBits, nullptr) << "held locked until the next pass";
    // The display keeps working on other surfaces, and the minimap still blits the picture.
    plat::Surface other(200, 200, g_FogMiniSurface->Format());
    EXPECT_TRUE(BltSurface(&other, g_FogMiniSurface, nullptr, 0, 0, true));
    EXPECT_FALSE(FogTestTile(65535, 65535)) << "beyond the picture";
    g_MiniMapScaleX = 0.0f;
    EXPECT_FALSE(FogTestTile(150, 300)) << "no map loaded";
    // Brings back the scale set to zero above; the checks that follow need a loaded map again.
    SetMap(200, 400);

    // Frame 1 is due no full pass and nothing scrolls, yet the call must still release the lock.
    g_FrameCounter = 1;
    UpdateFog();
    EXPECT_EQ(g_FogLockedBits, nullptr);
    g_bFogOfWar = 0;
    EXPECT_FALSE(FogTestTile(150, 300));
    // The fog is turned on again so that the last check depends on the editor flag alone.
    g_bFogOfWar = 1;
    g_bEditorMode = 1;
    EXPECT_FALSE(FogTestTile(150, 300));
}

TEST_F(FogTest, FullPassesComeEveryThirtiethFrameAndScrollingRedrawsOnlyTheView)
{
    ASSERT_TRUE(InitSuperFog());
    AddUnit(0, 25, 55, 5);
    g_FrameCounter = 7;
    UpdateFog(); // the first pass after making the fog is full
    const int mini = MiniSeenPixels();
    EXPECT_GT(mini, 0);

    // The cell moves by 2 columns and the pixel position by 20. The view circle follows the cell
    // and the minimap disc the pixels, so each picture shows by itself whether it was redrawn.
    units[0][0].mapX = 27;
    units[0][0].x += 96 * 20;
    g_FrameCounter = 8;
    UpdateFog();
    EXPECT_TRUE(ViewSeen(25, 55)) << "no pass without scrolling";

    g_ScrollFlag = 1;
    UpdateFog();
    // With sight 5 the circle moves from columns 20 to 30 to columns 22 to 32, so column 21 goes
    // dark and column 32 becomes seen.
    EXPECT_FALSE(ViewSeen(21, 55));
    EXPECT_TRUE(ViewSeen(32, 55));
    EXPECT_EQ(MiniSeenPixels(), mini);
    // The array is indexed by column first, then row. The unit now stands at minimap column 45,
    // while the old disc of radius 4 around column 25 ends at 29.
    EXPECT_EQ(g_FogSeen[static_cast<int>(units[0][0].x * g_MiniMapPixelScaleX)][static_cast<int>(units[0][0].y * g_MiniMapPixelScaleY)], 0)
        << "the minimap picture keeps the last full pass";

    g_ScrollFlag = 0;
    // Frame 30 is due a full pass even without scrolling, so the minimap catches up with the unit.
    g_FrameCounter = 30;
    UpdateFog();
    EXPECT_EQ(g_FogSeen[static_cast<int>(units[0][0].x * g_MiniMapPixelScaleX)][static_cast<int>(units[0][0].y * g_MiniMapPixelScaleY)], 4);
}

TEST_F(FogTest, ClassificationMarksEdgesAndPruningKeepsPointsBesideEdges)
{
    // A seen block under fog: of the points along its top only those diagonal to an edge cell stay.
    SetGrid({
        "##########",
        "##......##",
        "##......##",
        "##......##",
    });
    // Reclassifies the grid in place and fills g_FogContours. In the picture below a '2' is a
    // contour point, and the other cells are 1 where there was fog and 0 where it was seen.
    const std::size_t n = FindFogContours();
    EXPECT_EQ(GridRows(), (std::vector<std::string>{
                              "2111111112",
                              "1102002011",
                              "1120000211",
                              "2122222212",
                          }));
    // Two points from the second row, two from the third, six from the bottom row, and then the
    // interior's four corners, which are appended last although they lie under fog here.
    EXPECT_EQ(n, 2u + 2u + 6u + 4u);
    EXPECT_EQ(g_FogContours[0].gx, 4);
    EXPECT_EQ(g_FogContours[0].border, 0);
    EXPECT_EQ(g_FogContours[4].border, 1) << "the bottom row touches the frame";
    // The bottom left corner closes the list, which shows that the corners come after the scanned
    // points.
    EXPECT_EQ(g_FogContours.back().gx, 1);
    EXPECT_EQ(g_FogContours.back().gy, 4);
}

TEST_F(FogTest, TracingClosesCurvesAndAnIslandGetsTheHoleFlag)
{
    // After classification: a ring of contour points around an island of fog, in a seen area.
    SetGrid({
        "........",
        "........",
        "........",
        "........",
        "........",
        "........",
        "........",
    });
    const char* ring[] = {"..2222..", ".2####2.", ".2####2.", ".2####2.", "..2222.."};
    // The points are entered by hand, not by FindFogContours, so leftovers of an earlier run must
    // go first. Row by row, the first one is grid cell (3, 2).
    g_FogContours.clear();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            const char c = ring[y][x];
            if (c == '2')
                g_FogContours.push_back({static_cast<std::uint8_t>(x + 1), static_cast<std::uint8_t>(y + 2), 0});
            SetFogGridCell(x + 1, y + 2, c == '2' ? FOG_CONTOUR : c == '#' ? FOG_UNSEEN : FOG_SEEN);
        }
    // Takes the points out of the list as it links them, so the list must be empty afterwards.
    TraceFogCurves();
    ASSERT_EQ(g_FogCurves.size(), 1u);
    const TFogCurve& c = g_FogCurves[0];
    // The ring has 4 + 2 + 2 + 2 + 4 = 14 points, and the start is repeated at the end so that the
    // curve is closed.
    EXPECT_EQ(c.count, 15) << "14 ring points and the closing copy";
    EXPECT_EQ(c.pt[0].x, c.pt[14].x);
    EXPECT_EQ(c.pt[0].y, c.pt[14].y);
    EXPECT_EQ(c.hole, 1);
    // The walk goes round an island counter-clockwise: down its left side first.
    EXPECT_EQ(c.pt[1].x, 2.0f);
    EXPECT_EQ(c.pt[1].y, 3.0f);
    EXPECT_TRUE(g_FogContours.empty());

    // A fully seen grid traces one curve along its frame, clockwise, without the hole flag.
    SetGrid(std::vector<std::string>(8, std::string(10, '.')));
    // Here the contour points come from the classification itself; the frame is the only border a
    // fully seen grid has.
    FindFogContours();
    TraceFogCurves();
    ASSERT_EQ(g_FogCurves.size(), 1u);
    EXPECT_EQ(g_FogCurves[0].hole, 0);
    EXPECT_EQ(g_FogCurves[0].pt[1].x, g_FogCurves[0].pt[0].x + 1) << "rightwards along the top first";
}

// The display and the 3-D device made again in another mode, as a display change does.
void SwitchDisplay(int mode)
{
    // The 3-D device goes before the display and comes back after it. A failed ASSERT leaves only
    // this helper, so the calling test runs on with the failure recorded.
    Direct3DFree();
    DirectDrawFree();
    ASSERT_TRUE(DirectDrawInit(nullptr, mode));
    ASSERT_TRUE(Direct3DInit());
}

TEST_F(FogTest, ADisplayChangeMakesTheFogAgainForTheNewView)
{
    ASSERT_TRUE(InitSuperFog());
    AddUnit(0, 25, 55, 6);
    FullPass();
    // The modes go from large to small and back, so the fog has to be remade both for a smaller
    // and for a larger view.
    for (const auto& [mode, cols, rows] : {std::tuple{3, 14, 44}, std::tuple{0, 11, 34}, std::tuple{3, 14, 44}}) {
        SCOPED_TRACE(mode);
        SwitchDisplay(mode);
        // Must follow the mode switch, since it derives the view's columns and rows from the new
        // screen.
        SetViewSizeByScreen();
        ASSERT_EQ(g_ViewCols, cols);
        ASSERT_EQ(g_ViewRows, rows);
        ASSERT_TRUE(RecreateSuperFog());
        EXPECT_EQ(g_FogGridWidth, 2 * (cols + 10) + 2);
        EXPECT_EQ(g_FogViewSurface->Height(), rows + 20);
        EXPECT_FLOAT_EQ(g_FogCellHeight, static_cast<float>(g_ScreenHeight) / static_cast<float>(rows));
        // Frame 5 is not due a full pass, so the circle can only appear because the fog is new.
        g_FrameCounter = 5;
        UpdateFog(); // the new fog's first pass is full
        EXPECT_TRUE(ViewSeen(25, 55));
        EXPECT_FALSE(FogTestTile(25, 55));
        DrawSuperFog();
    }
    // A frame that forgot the call still gets fog of the right size.
    SwitchDisplay(0);
    SetViewSizeByScreen();
    g_FrameCounter = 0;
    UpdateFog();
    EXPECT_EQ(g_FogGridHeight, 34 + 22);
    DrawSuperFog();
}

} // namespace fog_test
