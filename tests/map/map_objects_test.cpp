/*
 * Checks the map objects, from archive entry to drawn picture, and the preview shown while a
 * building or line is being placed. The object tests write a generated archive, load it into the
 * global record and texture tables, and compare these with the source bytes or with rendered
 * pixels. The preview tests replace its services with recorders whose answers a test sets through
 * fixture fields, then call DrawObjects and look at what was drawn, slept and left in the device.
 * The preview keeps its texture and pulse in globals between calls, so tests reset them where a
 * case must start afresh.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "archives.h"
#include "core/app_state.h"
#include "core/archive.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "map_device_fixture.h"
#include "map_fixture.h"
#include "objects.h"
#include "platform/bytes.h"
#include "platform/texture.h"
#include "scene/land_textures.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "scene/placement_preview.h"
#include "scene/static_layer.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"

namespace map_objects_test {

namespace {

class MapObjectsTest : public MapDeviceTest {
protected:
    // The objects are released while the base fixture is still up, since their textures were made
    // under it.
    void TearDown() override
    {
        FreeObjects();
        MapDeviceTest::TearDown();
    }
    // Each entry's number is the object kind it holds, so leaving a kind out of the list gives an
    // archive with a gap. A second call in the same test replaces the archive.
    void WriteArchive(std::vector<int> kinds)
    {
        std::vector<sampledata::LesSource> entries;
        for (int k : kinds)
            entries.push_back({"kind" + std::to_string(k), static_cast<std::uint16_t>(k), sampledata::BuildSampleObjectKind(k)});
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Objects/Objects.les", entries));
    }
};

TEST_F(MapObjectsTest, GeneratedArchiveLoadsRecordsAndTextures)
{
    WriteArchive({0, 1, 2});
    ASSERT_TRUE(LoadObjects());
    EXPECT_EQ(g_ObjCount[OBJ_TREES], sampledata::kSampleTreeCount);
    EXPECT_EQ(g_ObjCount[OBJ_STONES], sampledata::kSampleStoneCount);
    EXPECT_EQ(g_ObjCount[OBJ_MISC], sampledata::kSampleMiscCount);
    EXPECT_EQ(g_ObjTextureCount[OBJ_TREES], 2);
    ASSERT_EQ(g_ObjTextures[OBJ_TREES].size(), 2u);
    // Every row of the texture holds the entry's row, whatever the texture's pitch.
    const std::vector<std::uint8_t> entry = sampledata::BuildSampleObjectKind(0);
    // Pixels start behind a 2-byte record count, 56 bytes per tree record and one byte for the
    // number of textures. A source row is 256 pixels of 2 bytes, hence the 512 below, while the
    // texture's own rows are reached through Row because its pitch may differ.
    const std::uint8_t* pixels = entry.data() + 2 + 56 * sampledata::kSampleTreeCount + 1;
    const plat::PixelBuffer& px = g_ObjTextures[OBJ_TREES][0]->Pixels();
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 256; x += 13)
            ASSERT_EQ(plat::ReadU16LE(px.Row(y) + 2 * x), plat::ReadU16LE(pixels + 512 * y + 2 * x));
    const TMapObjectRecord& tree = g_ObjRecords[OBJ_TREES][5];
    EXPECT_EQ(tree.texture, 0);
    EXPECT_EQ(tree.width, 64);
    EXPECT_EQ(tree.height, 128);
    EXPECT_EQ(tree.shadowTexture, 1);
    EXPECT_EQ(g_ObjRecords[OBJ_MISC][1].shadowTexture, MAP_OBJECT_NO_PICTURE);
    // The slot was given back.
    EXPECT_EQ(GetLesEntryCount(LES_SLOT_OBJECTS), 0u);
}


// The sample trees' and boulders' shadows lie on the ground round their feet -- a little right of
// and above the foot, away from the light -- and not up and left in the air: the static layer draws
// a tree on a grey ground once with its shadow and once without, and the pixels the shadow darkened
// are gathered round the foot.
TEST_F(MapObjectsTest, SampleShadowsLieUnderTheirObjects)
{
    WriteArchive({0, 1, 2});
    ASSERT_TRUE(LoadObjects());
    maptest::TestMap map(20, 60);
    ASSERT_TRUE(map.ok);
    // All cells get the same height and no land texture, so the ground stays plain grey and the
    // foot's place needs no correction for slopes.
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pCellInfo[i] = TMapCell{LAND_NO_TEXTURE, 200, 0, {}};
    g_ViewX = 1, g_ViewY = 2;
    g_ViewPixelX = g_ViewX * 96, g_ViewPixelY = g_ViewY * 24;
    g_ViewDepthBase = 0;
    SetViewSizeByScreen();
    g_Landscape = TLandscapeLists{};
    FillLandscapeTemplates();
    constexpr int kCellX = 5, kCellY = 21;
    // The object's foot on the screen (flat ground): the cell's middle column, 18 pixels down.
    const int footX = (kCellX - g_ViewX) * 96 - ((kCellY & 1) ? 0 : 48) + 48;
    // For cell (5, 21) seen from (1, 2) the foot is at x = 4 * 96 - 0 + 48 = 432, the row being
    // odd, and y = 19 * 24 - 24 + 42 = 474.
    const int footY = (kCellY - g_ViewY) * 24 - 24 + 42;
    const std::uint16_t grey = MakeColor16(128, 128, 128);
    const struct {
        const char* name;
        int kind;
        std::uint16_t code;
    } cases[] = {{"tree", OBJ_TREES, kObjectTreeFirst}, {"boulder", OBJ_STONES, kObjectStoneFirst}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(g_pObjectMap, g_pObjectMap + g_MapCellCount, std::uint16_t{0});
        g_pObjectMap[kCellY * g_MapWidth + kCellX] = c.code;
        TMapObjectRecord& rec = g_ObjRecords[c.kind][0];
        ASSERT_NE(rec.shadowTexture, MAP_OBJECT_NO_PICTURE);
        // Fills the back surface with grey, so nothing of the picture before remains, draws the
        // view and copies it row by row. The copy has no padding at the row ends, so index i is
        // pixel (i % width, i / width).
        const auto render = [&] {
            FillSurface(g_pDDSBack, grey);
            RenderMapView(0);
            std::vector<std::uint16_t> px;
            for (int y = 0; y < g_pDDSBack->Height(); ++y) {
                const auto* row = reinterpret_cast<const std::uint16_t*>(g_pDDSBack->Pixels().Row(y));
                px.insert(px.end(), row, row + g_pDDSBack->Width());
            }
            return px;
        };
        const std::vector<std::uint16_t> with = render();
        const std::uint8_t shadow = rec.shadowTexture;
        // Taking the picture number away makes the second rendering differ in the shadow alone.
        // The reference points into the global table, so the old number is put back afterwards.
        rec.shadowTexture = MAP_OBJECT_NO_PICTURE;
        const std::vector<std::uint16_t> without = render();
        rec.shadowTexture = shadow;
        int n = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        long long sumX = 0, sumY = 0;
        const int width = g_pDDSBack->Width();
        for (std::size_t i = 0; i < with.size(); ++i) {
            if (with[i] == without[i])
                continue;
            const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
            ++n, sumX += x, sumY += y;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        // Besides demanding a visible shadow, this stops the test before the divisions by n below
        // when no pixel differs.
        ASSERT_GT(n, 200) << "the shadow darkens the ground";
        // With the foot at (432, 474), the darkened pixels must centre within 6 pixels of (440,
        // 470) and stay between x 406 and 474 and y 452 and 488.
        EXPECT_NEAR(static_cast<double>(sumX) / n, footX + 8, 6.0);
        EXPECT_NEAR(static_cast<double>(sumY) / n, footY - 4, 6.0);
        EXPECT_GE(left, footX - 26);
        EXPECT_LE(right, footX + 42);
        EXPECT_GE(top, footY - 22);
        EXPECT_LE(bottom, footY + 14);
    }
}

// Kinds are loaded in order, so with kind 1 missing the trees are already in place when the load
// fails, and the stones stay at zero. The second load would fail if the first had kept the archive
// slot.
TEST_F(MapObjectsTest, MissingEntryFailsAfterTheFirstKindAndLeavesTheSlotFree)
{
    WriteArchive({0, 2});
    ClearLog();
    EXPECT_FALSE(LoadObjects());
    EXPECT_TRUE(Logged("LoadObjects() FAILED"));
    EXPECT_EQ(g_ObjCount[OBJ_TREES], sampledata::kSampleTreeCount);
    EXPECT_EQ(g_ObjCount[OBJ_STONES], 0);
    // A later load of a complete archive succeeds.
    WriteArchive({0, 1, 2});
    EXPECT_TRUE(LoadObjects());
    EXPECT_EQ(g_ObjCount[OBJ_STONES], sampledata::kSampleStoneCount);
}

TEST_F(MapObjectsTest, MissingArchiveIsReported)
{
    ClearLog();
    EXPECT_FALSE(LoadObjects());
    EXPECT_TRUE(Logged("Load_LesHeader() FAILED"));
}

// The entry's size must agree with its counts. One byte cut from the end is refused, and so is a
// count of 60000, whose records alone would take 60000 * 56 = 3,360,000 bytes. A single byte
// cannot even hold the 2-byte count.
TEST(MapObjectBlock, EntriesWhoseCountsDoNotFitAreRefused)
{
    std::vector<std::uint8_t> entry = sampledata::BuildSampleObjectKind(1);
    std::vector<TMapObjectRecord> records;
    std::uint8_t textures = 0;
    std::span<const std::uint8_t> pixels;
    ASSERT_TRUE(ParseObjectBlock(entry, records, textures, pixels));
    EXPECT_EQ(pixels.size(), 2u * MAP_OBJECT_TEXTURE_BYTES);
    std::vector<std::uint8_t> cut(entry.begin(), entry.end() - 1);
    EXPECT_FALSE(ParseObjectBlock(cut, records, textures, pixels));
    std::vector<std::uint8_t> tooMany = entry;
    plat::WriteU16LE(tooMany.data(), 60000);
    EXPECT_FALSE(ParseObjectBlock(tooMany, records, textures, pixels));
    EXPECT_FALSE(ParseObjectBlock(std::span<const std::uint8_t>(entry.data(), 1), records, textures, pixels));
}

// Named fields are written over the raw bytes, so a byte without a name, here number 30, must come
// through unchanged. The negative offsets would come back as large positive numbers if their sign
// were lost.
TEST(MapObjectRecord, FieldsSurviveAWriteAndARead)
{
    TMapObjectRecord r;
    r.raw[30] = 0x5A; // an unlisted byte is carried
    r.classByte = 1;
    r.listWidth = 30;
    r.texture = 2;
    r.u1 = 0.25f;
    r.v1 = 0.5f;
    r.width = 64;
    r.xOffset = -32;
    r.shadowTexture = 1;
    r.shadowV1 = 0.125f;
    r.shadowX = -7;
    r.shadowY = -20;
    std::uint8_t bytes[56];
    WriteMapObjectRecord(bytes, r);
    const TMapObjectRecord back = ReadMapObjectRecord(bytes);
    EXPECT_EQ(back.raw[30], 0x5A);
    EXPECT_EQ(back.classByte, 1);
    EXPECT_EQ(back.listWidth, 30);
    EXPECT_EQ(back.texture, 2);
    EXPECT_EQ(back.u1, 0.25f);
    EXPECT_EQ(back.v1, 0.5f);
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.xOffset, -32);
    EXPECT_EQ(back.shadowTexture, 1);
    EXPECT_EQ(back.shadowV1, 0.125f);
    EXPECT_EQ(back.shadowX, -7);
    EXPECT_EQ(back.shadowY, -20);
}

// The alpha moves by 5 a call and turns at both ends: from 100 it takes 20 calls up to 200 and 20
// down again. The 44 calls cover one full cycle of 40 and the start of the next, so both turns are
// seen.
TEST(PlacementPreview, GhostPulsesBetween100And200)
{
    g_PlacementAlpha = 100;
    g_PlacementAlphaStep = 1;
    std::vector<int> seen;
    for (int i = 0; i < 44; ++i)
        seen.push_back(StepPlacementPulse());
    EXPECT_EQ(seen[0], 105);
    EXPECT_EQ(seen[19], 200);
    EXPECT_EQ(seen[20], 195);
    EXPECT_EQ(seen[39], 100);
    EXPECT_EQ(seen[40], 105);
    for (int a : seen) {
        EXPECT_GE(a, 100);
        EXPECT_LE(a, 200);
    }
}

TEST(PlacementPreview, WorkRingCoversTheFootprintGrownBySix)
{
    // Footprint 1 x 1: a 7 x 7 block of cells around the building.
    const std::vector<TCellXY> cells = WorkRingCells({20, 40}, 1, 1);
    ASSERT_EQ(cells.size(), 49u);
    // Start: 6 rows down (20, 46), six steps north-west, seven north-east, one south-west.
    EXPECT_EQ(cells[0].x, 20);
    // A step north-west changes x only from an even row, and one north-east only from an odd row.
    // From (20, 46) six steps north-west reach (17, 40), seven north-east (20, 33), and one
    // south-west (20, 34).
    EXPECT_EQ(cells[0].y, 34);
    EXPECT_EQ(cells[1].x, 19);  // south-west of an even row
    EXPECT_EQ(cells[1].y, 35);
    EXPECT_EQ(cells[7].x, 20);  // the second row starts south-east of the first
    EXPECT_EQ(cells[7].y, 35);
    EXPECT_EQ(cells[48].x, 20);
    EXPECT_EQ(cells[48].y, 46);
    // The cursor cell is among them.
    bool found = false;
    for (const TCellXY& c : cells)
        found |= c.x == 20 && c.y == 40;
    EXPECT_TRUE(found);
}


// The preview with its neighbours replaced by recorders: the graphic's load state, the rules, and
// what is drawn.
class DrawObjectsTest : public MapDeviceTest {
protected:
    // The view starts at cell (1, 2) and the cursor is on (10, 20); the expected ghost position
    // and ring cells are worked out from these.
    void SetUp() override
    {
        MapDeviceTest::SetUp();
        saved = PlacementServices();
        map = std::make_unique<maptest::TestMap>(40, 80);
        ASSERT_TRUE(map->ok);
        MyPlayer = 0;
        g_bEditorMode = 0;
        g_ViewX = 1;
        g_ViewY = 2;
        g_ViewCols = 30;
        g_ViewRows = 40;
        g_ViewPixelX = 96;
        g_ViewPixelY = 48;
        SetCursor(10, 20);
        TPlacementServices& s = PlacementServices();
        // Answers come from the front of the list, and the last one stays, so {2} means loading
        // for ever. An empty list answers 1, loaded.
        s.PhaseGraphicState = [this](int, int) {
            ++stateCalls;
            if (!states.empty()) {
                const int st = states.front();
                if (states.size() > 1)
                    states.erase(states.begin());
                return st;
            }
            return 1;
        };
        s.MakePlacementTexture = [this](int, int) {
            ++texturesMade;
            return CreateTexture(64, 32, g_TexFormat4444);
        };
        s.Geometry = [](int, int, TPlacementGeometry& g) {
            g = {64, 32, 48, 48, 1, 1};
            return true;
        };
        s.Sleep = [this](std::uint32_t ms) { slept += ms; };
        s.IsOnWater = [this](TCellXY) { return water; };
        s.CanBuildHouseAt = [this](int, TCellXY, int, int) { return canBuild; };
        s.CanAffordHouse = [this](int, int) { return canAfford; };
        s.DrawRingCell = [this](int, float, float) { ++ringCells; };
        s.DrawGhost = [this](plat::Texture* t, float x, float y, float w, float h, std::uint32_t c) {
            ghosts.push_back({t, x, y, w, h, c});
        };
        s.HasLineStart = [this](int) { return lineStart; };
        // The depth write state is noted during the call, because the preview sets it back before
        // it returns.
        s.DrawTrenchPathPreview = [this](int) {
            ++linePreviews;
            zWriteDuringLine = g_pD3DDevice->GetRenderState(D3DState::ZWriteEnable);
        };
    }
    // The preview ends while the recorders are still in the table, so the texture it holds is
    // given up before the map and the base fixture go.
    void TearDown() override
    {
        EndPlacementPreview();
        PlacementServices() = saved;
        g_bEditorMode = 0;
        map.reset();
        MapDeviceTest::TearDown();
    }
    // The cursor cell is shared input state, so both coordinates are set under the input lock.
    static void SetCursor(std::uint16_t x, std::uint16_t y)
    {
        std::lock_guard lock(g_InputLock);
        g_CursorCellX = x;
        g_CursorCellY = y;
    }
    struct Ghost {
        plat::Texture* texture;
        float x, y, w, h;
        std::uint32_t colour;
    };
    TPlacementServices saved;
    std::unique_ptr<maptest::TestMap> map;
    std::vector<int> states;
    int stateCalls = 0;
    int texturesMade = 0;
    std::uint32_t slept = 0;
    bool water = false;
    bool canBuild = true;
    bool canAfford = true;
    bool lineStart = false;
    int ringCells = 0;
    int linePreviews = 0;
    std::uint32_t zWriteDuringLine = 1;
    std::vector<Ghost> ghosts;
};

TEST_F(DrawObjectsTest, TheGraphicIsAskedForAndWaitedForBriefly)
{
    // State 0 gives up at once without sleeping. State 2 is waited for: two such answers cost 200
    // ms, and a graphic that never arrives is abandoned after 500 ms, with nothing drawn and no
    // texture kept.
    const struct {
        const char* name;
        std::vector<int> states;
        bool drawn;
        std::uint32_t slept;
    } cases[] = {
        {"not loaded: asked for", {0}, false, 0},
        {"loading for longer than the wait", {2}, false, 500},
        {"loaded during the wait", {2, 2, 1}, true, 200},
        {"loaded", {1}, true, 0},
    };
    for (const auto& c : cases) {
        EndPlacementPreview();
        states = c.states;
        slept = 0;
        ghosts.clear();
        EXPECT_EQ(DrawObjects(5, 0), c.drawn) << c.name;
        EXPECT_EQ(slept, c.slept) << c.name;
        EXPECT_EQ(ghosts.size(), c.drawn ? 1u : 0u) << c.name;
        EXPECT_EQ(g_pPlacementTexture != nullptr, c.drawn) << c.name;
    }
}

TEST_F(DrawObjectsTest, TheGhostIsWhiteWhereTheBuildingMayStandAndRedElsewhere)
{
    const struct {
        const char* name;
        bool canBuild, canAfford, editor;
        std::uint32_t rgb;
    } cases[] = {
        {"allowed", true, true, false, 0xFFFFFF},
        {"site refused", false, true, false, 0xFF0000},
        {"too dear", true, false, false, 0xFF0000},
        {"the editor does not look at the cost", true, false, true, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        canBuild = c.canBuild;
        canAfford = c.canAfford;
        g_bEditorMode = c.editor ? 1 : 0;
        // Each draw moves the pulse, so it is set back for each case: 150 going up becomes 155,
        // the alpha expected in the top byte of the colour.
        g_PlacementAlpha = 150;
        g_PlacementAlphaStep = 1;
        ghosts.clear();
        ASSERT_TRUE(DrawObjects(5, 0)) << c.name;
        ASSERT_EQ(ghosts.size(), 1u) << c.name;
        EXPECT_EQ(ghosts[0].colour, (155u << 24) | c.rgb) << c.name;
        EXPECT_EQ(ghosts[0].texture, g_pPlacementTexture) << c.name;
    }
    // Even cursor row, picture offsets (48, 48), the cell's height lifts the ghost.
    const std::int32_t height = GetHeightFromMap(plat::Point{10, 20});
    // These are the numbers of the last case: x is 9 * 96 - 48 = 816, and y is 17 * 24 = 408 less
    // the cell's height.
    EXPECT_EQ(ghosts[0].x, (10 - 1) * 96 - 48);
    EXPECT_EQ(ghosts[0].y, static_cast<float>((20 - 2 - 1) * 24 - height));
    EXPECT_EQ(ghosts[0].w, 64.0f);
    EXPECT_EQ(ghosts[0].h, 32.0f);
    // The device is left without blending and with the depth test on.
    EXPECT_EQ(g_pD3DDevice->GetRenderState(D3DState::AlphaBlendEnable), 0u);
    EXPECT_EQ(g_pD3DDevice->GetRenderState(D3DState::ZEnable), 1u);
}

// The view is marked for rebuilding when the ghost changes: on the first draw, on another type and
// at the end. Drawing the same type again reuses the texture and leaves the mark alone, and so
// does ending a preview that has already ended.
TEST_F(DrawObjectsTest, AnotherBuildingTakesItsOwnGhostAndRebuildsTheView)
{
    g_bMapViewDirty = 0;
    ASSERT_TRUE(DrawObjects(5, 0));
    EXPECT_EQ(g_bMapViewDirty, 1);
    g_bMapViewDirty = 0;
    ASSERT_TRUE(DrawObjects(5, 0));
    EXPECT_EQ(g_bMapViewDirty, 0);
    EXPECT_EQ(texturesMade, 1);
    ASSERT_TRUE(DrawObjects(6, 0));
    EXPECT_EQ(g_bMapViewDirty, 1);
    EXPECT_EQ(texturesMade, 2);
    g_bMapViewDirty = 0;
    EndPlacementPreview();
    EXPECT_EQ(g_bMapViewDirty, 1);
    EXPECT_EQ(g_pPlacementTexture, nullptr);
    g_bMapViewDirty = 0;
    EndPlacementPreview();
    EXPECT_EQ(g_bMapViewDirty, 0);
}

TEST_F(DrawObjectsTest, OnlyTheBarnShowsItsRingAndNotOnWaterOrBuiltCells)
{
    ASSERT_TRUE(DrawObjects(5, 0));
    EXPECT_EQ(ringCells, 0);
    ASSERT_TRUE(DrawObjects(PLACEMENT_RING_TYPE, 0));
    EXPECT_EQ(ringCells, 49);
    // Cells holding a building, an apron or a resource site are left out.
    const std::vector<TCellXY> cells = WorkRingCells({10, 20}, 1, 1);
    // The four codes take four of the 49 ring cells, which leaves 45. The draw itself still
    // succeeds, as these cells affect the ring and not the ghost.
    const std::uint16_t codes[] = {1000, 99, 100, 9601};
    for (int i = 0; i < 4; ++i)
        SetObjectMap(static_cast<std::uint16_t>(cells[i].x), static_cast<std::uint16_t>(cells[i].y), codes[i]);
    ringCells = 0;
    ASSERT_TRUE(DrawObjects(PLACEMENT_RING_TYPE, 0));
    EXPECT_EQ(ringCells, 45);
    water = true;
    ringCells = 0;
    ASSERT_TRUE(DrawObjects(PLACEMENT_RING_TYPE, 0));
    EXPECT_EQ(ringCells, 0);
}

// Without a start point both line types return false. With one, -3 succeeds but draws no path
// here, while -2 draws the path with depth writes off and turns them on again afterwards.
TEST_F(DrawObjectsTest, LinePreviewsNeedAStartPoint)
{
    EXPECT_FALSE(DrawObjects(-3, 0));
    EXPECT_FALSE(DrawObjects(-2, 0));
    EXPECT_EQ(linePreviews, 0);
    lineStart = true;
    EXPECT_TRUE(DrawObjects(-3, 0));
    EXPECT_EQ(linePreviews, 0);
    EXPECT_TRUE(DrawObjects(-2, 0));
    EXPECT_EQ(linePreviews, 1);
    EXPECT_EQ(zWriteDuringLine, 0u);
    EXPECT_EQ(g_pD3DDevice->GetRenderState(D3DState::ZWriteEnable), 1u);
    EXPECT_TRUE(ghosts.empty());
    // Going from a building to a line gives the building's ghost back.
    ASSERT_TRUE(DrawObjects(5, 0));
    ASSERT_NE(g_pPlacementTexture, nullptr);
    g_bMapViewDirty = 0;
    EXPECT_TRUE(DrawObjects(-2, 0));
    EXPECT_EQ(g_pPlacementTexture, nullptr);
    EXPECT_EQ(g_bMapViewDirty, 1);
}

TEST(PlacementPreview, NationGroupsOfTheRingPicture)
{
    // Nations 0 and 2 share group 0, nation 1 has group 1 to itself, and nations 3 and 4 share
    // group 2.
    const int groups[] = {0, 1, 0, 2, 2};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(RingNationGroup(n), groups[n]) << n;
}

} // namespace

} // namespace map_objects_test
