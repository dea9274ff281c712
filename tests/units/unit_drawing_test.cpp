/*
 * Checks how a unit becomes screen quads: its depth, the choice of stored facing and frame, the
 * order of shadow, body, overlay and signs, and what is left out. The first fixture swaps the
 * drawing services for recorders, so a test makes a type, then a unit of it, calls Draw and reads
 * the recorded quads and events. The later fixtures build on it with a real device and the wired
 * services, and read pixels of the back buffer instead. All of them work on global tables,
 * services and view settings, so SetUp puts these into a known state and TearDown must put back
 * what other tests rely on. A type has to exist before its units, and its frame entries before its
 * works are loaded.
 */
#include "game/wiring_world.h"
#include "scene/unit_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "devices/animation.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/picture.h"
#include "images.h"
#include "parameters.h"
#include "platform/texture.h"
#include "sample_data.h"
#include "scene/map_view.h"
#include "scene/unit_graphics.h"
#include "unit_graphics.h" // the sample-data writer
#include "units/unit_entries_fixture.h"
#include "world/combat/tower.h"
#include "world/map/map_grid.h"
#include "world/map/trench_pieces.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace unit_drawing_test {

namespace {

// The frame is narrower than the box on purpose. It fills columns 0 to 5 of 8, so a mirrored frame
// has to move to columns 2 to 7, and a test can see that shift.
constexpr int kBoxWidth = 8;
constexpr int kBoxHeight = 12;
constexpr int kFrameWidth = 6;

// Frames whose every pixel names its layer, facing and frame, so a drawn texel says where it came
// from: 0xF000 | layer << 8 | facing << 4 | frame.
sampledata::UnitWorkImages NamedFrames(int frameCount, bool shadow, bool overlay)
{
    // Layer 0 is the body, 1 the shadow and 2 the overlay. A layer that was not asked for stays
    // empty, as in a type that has none.
    sampledata::UnitWorkImages w;
    w.frameCount = frameCount;
    for (int layer = 0; layer < 3; ++layer) {
        if ((layer == 1 && !shadow) || (layer == 2 && !overlay))
            continue;
        // Only five facings are stored, as the other three are drawn by mirroring. Frames are
        // pushed facing by facing, so frame f of a facing lands at index facing * frameCount + f.
        for (int orient = 0; orient < 5; ++orient)
            for (int f = 0; f < frameCount; ++f) {
                // The image starts at column 0, row 1 of the box and is 11 rows high. The empty
                // top row lets the placement test notice a forgotten frame offset.
                sampledata::UnitFrameImage img{0, 1, kFrameWidth, kBoxHeight - 1, {}};
                // For example layer 2, facing 3, frame 1 gives 0xF231. The top four bits are the
                // alpha of ARGB4444, so each texel is opaque.
                img.pixels.assign(static_cast<std::size_t>(img.width) * img.height,
                                  static_cast<std::uint16_t>(0xF000 | layer << 8 | orient << 4 | f));
                w.layers[layer].push_back(std::move(img));
            }
    }
    return w;
}

// One call of the drawQuad service. The vertices are copied so that they can be read after Draw
// returns; the texture is only pointed to and still belongs to the type or sign.
struct RecordedQuad {
    plat::Texture* texture = nullptr;
    TScreenQuad quad{};
    bool diffuseAlpha = false;
};

// Runs the drawing code without a device: services are lambdas that note each call, and unit
// archives are replaced by a map the tests fill. Tests that need textures from files call
// OpenDevice themselves.
class UnitDrawTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // The type table and sign textures are global, so anything left by an earlier test would
        // otherwise be drawn or found already loaded here.
        FreeUnitTypes();
        FreeUnitDrawTextures();
        g_UnitIdCounter = 0;
        TUnitGraphicServices g;
        // Requests for missing works are swallowed, so a work is present only if a test loaded it.
        // The test of an unloaded work depends on this.
        g.request = [](TBasicUnit*, std::uint32_t) {};
        g.createTexture = [](std::uint16_t w, std::uint16_t h) {
            return plat::Texture::Create(w, h, plat::PixelFormat::ARGB4444);
        };
        g.waitLoaderIdle = [] {};
        // Looks the entry up by archive slot and work number. The lambda holds this fixture, which
        // is one reason TearDown has to replace the services.
        g.readEntry = [this](std::uint32_t slot, std::uint16_t id, std::uint32_t* size) {
            return CopyUnitEntry(entries, slot, id, size);
        };
        SetUnitGraphicServices(std::move(g));
        TUnitDrawServices d;
        // Each call goes into two lists: events keeps the order among all services, quads keeps
        // the details.
        d.drawQuad = [this](plat::Texture* t, const TScreenQuad& q, bool alpha) {
            events.push_back("quad");
            quads.push_back({t, q, alpha});
        };
        // Filter changes share the list with the quads, so a test can tell which quads were drawn
        // under which filter.
        d.setLinearFilter = [this](bool linear) { events.push_back(linear ? "linear" : "point"); };
        d.drawNumber = [this](float, float, float, long long v) {
            events.push_back("number");
            numbers.push_back(v);
        };
        SetUnitDrawServices(std::move(d));
        // With the view at the origin, map pixels equal screen pixels, and the expected
        // coordinates need no view offset.
        g_ViewPixelX = g_ViewPixelY = 0;
        g_ViewDepthBase = 0;
        // MakeUnit gives its units to player 0 as well, so selection signs show unless a test
        // changes one of the two.
        MyPlayer = 0;
        g_bTrench = 0;
        g_bEditorMode = 0;
        g_DebugUnitMarks = {};
        // The template's vertex colours are the map light. White leaves them easy to tell from an
        // owner's colour, and the saved copy goes back in TearDown.
        savedLight = g_SpriteQuadTemplate;
        for (TScreenVertex& v : g_SpriteQuadTemplate)
            v.diffuse = 0xFFFFFFFFu;
    }
    void TearDown() override
    {
        g_SpriteQuadTemplate = savedLight;
        // Types and sign textures go before the device is closed below, since some of the textures
        // may have been made with it.
        FreeUnitTypes();
        FreeUnitDrawTextures();
        // The recorders point into this fixture, which is about to be destroyed; a later draw
        // through them would use dead memory.
        SetUnitGraphicServices(WiredUnitGraphicServices());
        SetUnitDrawServices(WiredUnitDrawServices());
        g_bTrench = 0;
        g_DebugUnitMarks = {};
        // Only tests that called OpenDevice have something to close. The closing order is the
        // reverse of the opening order.
        if (m_Device) {
            Direct3DFree();
            DirectDrawFree();
        }
        GameFolderTest::TearDown();
    }

    // The display and 3-D device, for what makes textures from files; freed by TearDown.
    void OpenDevice()
    {
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(Direct3DInit());
        // Set only after both steps have succeeded, as TearDown takes it to mean that both have to
        // be undone.
        m_Device = true;
    }
    // The sign and wreck pictures of the sample data in the game folder.
    void WriteSignPictures()
    {
        // Signs are loaded when they are first needed, so this has to run before the first draw
        // that shows one.
        for (const sampledata::SampleFile& f : sampledata::MakeUnitDrawPictures())
            ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), f.path, f.bytes.data(), f.bytes.size()));
    }

    // A type of nation 0 with the given works loaded (work, frame count).
    TBasicUnit* MakeType(int typeNo, std::uint8_t kind, bool air, std::vector<std::pair<int, int>> works,
                         bool shadow = false, bool overlay = false)
    {
        auto* t = new TBasicUnit;
        // Types of nation 0 start at the table's beginning, so the type number is also the index.
        // The table keeps the type until FreeUnitTypes.
        g_UnitTypes[typeNo] = t;
        t->m_Kind = kind;
        t->m_bAir = air ? 1 : 0;
        t->m_SpriteWidth = kBoxWidth;
        t->m_SpriteHeight = kBoxHeight;
        // The foot point inside the box: column 4, row 10. Draw puts this point of the box on the
        // unit's screen position.
        t->m_CentreX = 4.0f;
        t->m_CentreY = 10.0f;
        t->m_pGraphic = new CUnitGraphic;
        // The type number doubles as the archive slot, which keeps the entries of several types
        // apart in the map.
        t->m_pGraphic->m_ArchiveSlot = static_cast<std::uint32_t>(typeNo);
        for (auto [work, frames] : works) {
            // The frame count and the entry must both be in place before LoadUnitPhases, which
            // fetches the entry through the readEntry service. Tests may change the count
            // afterwards to make the two disagree.
            t->AnimationSize[work] = static_cast<std::uint8_t>(frames);
            entries[{static_cast<std::uint32_t>(typeNo), static_cast<std::uint16_t>(work)}] =
                sampledata::BuildUnitWorkEntry(NamedFrames(frames, shadow, overlay));
            EXPECT_TRUE(LoadUnitPhases(t, static_cast<std::uint32_t>(work)));
        }
        return t;
    }

    // Gives a unit of nation 0 whose foot appears at screen point (100, 190): Y 200 less the
    // ground height of 10. The type must have been made already, because the unit takes its Basic
    // from the table.
    std::unique_ptr<TUnit> MakeUnit(int typeNo, int orient, int work, float frame)
    {
        auto u = std::make_unique<TUnit>(static_cast<std::uint16_t>(typeNo), 0);
        u->X = 100.0f;
        u->Y = 200.0f;
        u->Height = 0.0f;
        u->GroundHeight = 10.0f;
        u->Orient = static_cast<std::int8_t>(orient);
        u->Heading = 3.0f; // facing the viewer
        // NumWork picks the pictures, while Work below is what the unit is doing. Draw reads both,
        // and tests set them independently.
        u->NumWork = static_cast<std::uint8_t>(work);
        u->NumSprite = frame;
        // A value outside the works that hide a unit, move it through a door or change its look,
        // so the unit is drawn plainly until a test sets another.
        u->Work = 255;
        u->Player = 0;
        return u;
    }

    // Takes the stored facing, 0 to 4, not the unit's own. The small test frames of one facing
    // share its first texture, so index 0 serves whatever the frame.
    static plat::Texture* Texture(const TBasicUnit* t, int work, int layer, int orient)
    {
        return t->m_pGraphic->m_Works[work].textures[layer][orient][0];
    }
    // Facing and frame are the stored ones, after mirroring and reversal. Its edges are texture
    // coordinates to compare with a quad's u values.
    static const TUnitFrame& Frame(const TBasicUnit* t, int work, int layer, int orient, int frame)
    {
        return t->m_pGraphic->m_Works[work].frames[layer][orient][frame];
    }
    // Forgets what was recorded, but not the log or the state of units and globals, which carry
    // over into the next part of a test.
    void Reset()
    {
        events.clear();
        quads.clear();
        numbers.clear();
    }

    TUnitEntries entries;
    std::vector<std::string> events;
    std::vector<RecordedQuad> quads;
    std::vector<long long> numbers;
    TScreenQuad savedLight{};

private:
    bool m_Device = false;
};

// Depth is 0.99999 - (base + 1024 + y + 2 * height + extra) / 4096, held between 0 and 0.99999;
// smaller is nearer. With base 48, y 200 and height 10 the sum is 1292 and the depth about 0.6846.
TEST(UnitDepth, FormulaClampAndSlantedTopRow)
{
    const std::int16_t savedBase = g_ViewDepthBase;
    const struct {
        std::int16_t base;
        float y, height, extra, expected;
    } cases[] = {
        {0, 0.0f, 0.0f, 0.0f, 0.99999f - 1024.0f / 4096.0f},
        {48, 200.0f, 10.0f, 0.0f, 0.99999f - (48 + 1024 + 200 + 20) / 4096.0f},
        {0, 100.0f, 5.0f, -30.0f, 0.99999f - (1024 + 100 + 10 - 30) / 4096.0f},
        {0, 5000.0f, 0.0f, 0.0f, 0.0f},            // in front of everything: clamped to 0
        {-2000, -100.0f, 0.0f, 0.0f, 0.99999f},    // behind everything: clamped to the far value
        {0, std::nanf(""), 0.0f, 0.0f, 0.99999f}, // not a number lands far, not through
    };
    for (const auto& c : cases) {
        g_ViewDepthBase = c.base;
        EXPECT_NEAR(UnitDepth(c.y, c.height, c.extra), c.expected, 1e-6f) << c.y << " " << c.base;
    }
    g_ViewDepthBase = 0;
    // A quad with its bottom row at 300, 40 rows high, at height 10. Only the bottom row gets the
    // depth of its own place.
    const TUnitQuadDepth d = UnitQuadDepth(300.0f, 40.0f, 10.0f);
    EXPECT_FLOAT_EQ(d.bottom, UnitDepth(300.0f, 10.0f));
    EXPECT_FLOAT_EQ(d.top, UnitDepth(340.0f, 10.0f)) << "the top row stands as if 40 rows lower";
    EXPECT_LT(d.top, d.bottom) << "upright sprites lean toward the viewer";
    g_ViewDepthBase = savedBase;
}

// Facings 0 to 4 are stored as they are; 5 to 7 use 8 - facing, mirrored, so 6 becomes 2. Turning,
// and work 0 of aircraft, use 7 - facing with frame count - 1 - frame: facing 6, frame 0 of 4
// becomes facing 1, frame 3. Anything out of range returns false with facing 0, frame 0,
// unmirrored.
TEST(UnitOrient, MappingTable)
{
    const struct {
        int orient, work;
        bool air;
        int frame, count;
        bool ok;
        int stored;
        bool mirrored;
        int outFrame;
    } cases[] = {
        {0, 0, false, 1, 4, true, 0, false, 1},
        {4, 0, false, 3, 4, true, 4, false, 3},
        {5, 0, false, 1, 4, true, 3, true, 1},
        {6, 0, false, 2, 4, true, 2, true, 2},
        {7, 0, false, 0, 4, true, 1, true, 0},
        {6, 5, false, 0, 4, true, 1, true, 3}, // turning: one facing further, frames backwards
        {5, 5, false, 3, 4, true, 2, true, 0},
        {7, 5, false, 1, 4, true, 0, true, 2},
        {3, 5, false, 1, 4, true, 3, false, 1},
        {6, 0, true, 0, 2, true, 1, true, 1},  // flying aircraft as turning
        {6, 6, true, 0, 2, true, 2, true, 0},  // other works of aircraft as usual
        {8, 0, false, 0, 4, false, 0, false, 0},
        {-1, 0, false, 0, 4, false, 0, false, 0},
        {2, 0, false, 4, 4, false, 0, false, 0},  // frame at the animation size
        {6, 5, false, 4, 4, false, 0, false, 0},  // would reverse to -1
        {6, 5, false, -1, 4, false, 0, false, 0}, // would reverse to 4
        {1, 0, false, 0, 0, false, 0, false, 0},  // a work without frames
    };
    for (const auto& c : cases) {
        TUnitOrient o;
        // A value no case expects, so a refused mapping passes only if it writes the zero itself.
        o.stored = 99;
        EXPECT_EQ(MapUnitOrient(c.orient, c.work, c.air, c.frame, c.count, o), c.ok)
            << c.orient << " work " << c.work << " frame " << c.frame;
        EXPECT_EQ(o.stored, c.stored) << c.orient << " work " << c.work;
        EXPECT_EQ(o.mirrored, c.mirrored) << c.orient << " work " << c.work;
        EXPECT_EQ(o.frame, c.outFrame) << c.orient << " work " << c.work;
    }
}

// The share is 1 when the unit is fully inside and 0 when it is outside. Works 2 and 6 go in, so
// the share grows along the way; 5 and 9 come out, so it shrinks: at 75 on the way from 100 to 0
// it is 0.25 going in and 0.75 coming out.
TEST_F(UnitDrawTest, EnteringShareCoversZeroDistanceAndOvershoot)
{
    MakeType(2, 2, false, {{0, 2}});
    auto u = MakeUnit(2, 0, 0, 0);
    const struct {
        int work;
        float x, startX, goalX;
        float expected;
    } cases[] = {
        {2, 75.0f, 100.0f, 0.0f, 0.25f},   // a quarter of the way in
        {6, 0.0f, 100.0f, 0.0f, 1.0f},     // at the door
        {9, 75.0f, 100.0f, 0.0f, 0.75f},   // leaving: still three quarters inside
        {5, 0.0f, 100.0f, 0.0f, 0.0f},     // leaving: out
        {2, 40.0f, 40.0f, 40.0f, 1.0f},    // no distance: fully inside when entering
        {9, 40.0f, 40.0f, 40.0f, 0.0f},    // ... fully outside when leaving
        {2, 150.0f, 100.0f, 0.0f, 0.0f},   // pushed back beyond the start
    };
    // In the last case the unit stands 50 behind its start. Its bare distance from the start would
    // give 0.5, but the share must stay at 0, so the direction counts as well.
    for (const auto& c : cases) {
        u->Work = static_cast<std::uint8_t>(c.work);
        u->X = c.x;
        u->StartX = c.startX;
        u->GoalX = c.goalX;
        // All three Y values are equal, which leaves the distance to X alone.
        u->Y = u->StartY = u->GoalY = 0.0f;
        EXPECT_FLOAT_EQ(EnteringShare(*u), c.expected) << c.work << " at " << c.x;
    }
}

TEST_F(UnitDrawTest, BodyQuadPlacementTextureAndDepth)
{
    const TBasicUnit* t = MakeType(2, 2, false, {{0, 2}});
    // The sprite position is a fraction that the animation advances; 1.7 must select frame 1, not
    // round up to 2.
    auto u = MakeUnit(2, 2, 0, 1.7f);
    u->Basic->Draw(u.get());
    ASSERT_EQ(quads.size(), 1u);
    const RecordedQuad& q = quads[0];
    EXPECT_EQ(q.texture, Texture(t, 0, 0, 2));
    // Foot at (100, 190): the box's origin (4, 10) lands there, the frame sits 1 row down in it.
    EXPECT_FLOAT_EQ(q.quad[0].x, 96.0f);
    // The box starts at 190 - 10 = 180 and the frame one row below, at 181; 11 rows more give the
    // bottom edge, 192. Vertices run top left, top right, bottom left, bottom right.
    EXPECT_FLOAT_EQ(q.quad[0].y, 181.0f);
    EXPECT_FLOAT_EQ(q.quad[3].x, 102.0f);
    EXPECT_FLOAT_EQ(q.quad[3].y, 192.0f);
    const TUnitFrame& f = Frame(t, 0, 0, 2, 1);
    EXPECT_FLOAT_EQ(q.quad[0].u, f.left) << "frame 1 of the atlas";
    EXPECT_FLOAT_EQ(q.quad[1].u, f.right);
    // Depth is taken at the quad's bottom edge, 192, not at the foot point, 190. The top edge adds
    // the 11 rows of the frame, not the 12 of the box.
    EXPECT_FLOAT_EQ(q.quad[2].z, UnitDepth(192.0f, 10.0f));
    EXPECT_FLOAT_EQ(q.quad[0].z, UnitDepth(192.0f + 11.0f, 10.0f));
}

TEST_F(UnitDrawTest, FacingSixDrawsStoredTwoMirroredAndTurningOneReversed)
{
    const TBasicUnit* t = MakeType(2, 2, false, {{0, 2}, {5, 4}});
    // Unmirrored the frame begins at column 0, screen x 96. Mirrored it begins at column 8 - 0 - 6
    // = 2, which is x 98.
    auto u = MakeUnit(2, 6, 0, 0.0f);
    u->Basic->Draw(u.get());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, Texture(t, 0, 0, 2));
    EXPECT_GT(quads[0].quad[0].u, quads[0].quad[1].u) << "mirrored";
    EXPECT_FLOAT_EQ(quads[0].quad[0].x, 98.0f) << "the frame moves to the other side of the box";

    Reset();
    // Work 5 is turning: facing 6 now maps to stored facing 1, and frame 0 of 4 to frame 3.
    u->NumWork = 5;
    u->NumSprite = 0.0f;
    u->Basic->Draw(u.get());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, Texture(t, 5, 0, 1));
    // The right vertex carries the frame's left texture edge, because mirroring swaps the u values
    // and leaves the vertices in place.
    EXPECT_FLOAT_EQ(quads[0].quad[1].u, Frame(t, 5, 0, 1, 3).left) << "the last frame, mirrored";
}

// The frame count is 2, so frame 2 is the first one out of range. The unit stays visible, but the
// fallback also gives up its valid facing 3 for facing 0.
TEST_F(UnitDrawTest, BadFrameIsLoggedAndDrawnAsFirstFrameOfFacingZero)
{
    const TBasicUnit* t = MakeType(2, 2, false, {{0, 2}});
    auto u = MakeUnit(2, 3, 0, 2.0f);
    u->Basic->Draw(u.get());
    // The log holds the failed condition, then one line for each value with the value first, so
    // each is looked for on its own.
    EXPECT_TRUE(Logged("if (Orient>7 || u->NumWork>=UNIT_COUNT_WORK || Sprite >= BUnit->AnimationSize[u->NumWork]) "
                       "in TBasicUnit::Draw"));
    EXPECT_TRUE(Logged("3 =Orient"));
    EXPECT_TRUE(Logged("0 =u->NumWork"));
    EXPECT_TRUE(Logged("2 =Sprite"));
    EXPECT_TRUE(Logged("2 =AnimSize"));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, Texture(t, 0, 0, 0));
    EXPECT_FLOAT_EQ(quads[0].quad[0].u, Frame(t, 0, 0, 0, 0).left);
}

// Work 30 lies past the tables kept for each work, so there is no first frame to fall back on as
// there is for a bad frame. The unit is logged and nothing of it is drawn.
TEST_F(UnitDrawTest, WorkBeyondTheTableIsSkippedWhole)
{
    MakeType(2, 2, false, {{0, 2}});
    auto u = MakeUnit(2, 0, 30, 0.0f);
    u->Selected = 1;
    u->Basic->Draw(u.get());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(Logged("30 =u->NumWork"));
}

// Works 3 and 20 hide a unit, and so does m_bShown at 0. Selection and group number are set to
// show that they go with the body.
TEST_F(UnitDrawTest, HiddenUnitsDrawNothing)
{
    MakeType(2, 2, false, {{0, 2}});
    auto u = MakeUnit(2, 0, 0, 0.0f);
    u->Selected = 1;
    u->m_StoredGroup = 3;
    for (int work : {3, 20}) {
        u->Work = static_cast<std::uint8_t>(work);
        u->Basic->Draw(u.get());
        EXPECT_TRUE(events.empty()) << "work " << work;
    }
    // Work returns to a visible value, so that the cleared m_bShown alone must hide the unit.
    u->Work = 255;
    u->m_bShown = 0;
    u->Basic->Draw(u.get());
    EXPECT_TRUE(events.empty());
    // Being hidden is a normal state and must not fill the log with error lines.
    EXPECT_FALSE(Logged("TBasicUnit::Draw"));
}

TEST_F(UnitDrawTest, UnloadedWorkDrawsNoBody)
{
    MakeType(2, 2, false, {{0, 2}});
    auto u = MakeUnit(2, 0, 0, 0.0f);
    // Frame 0 of work 8 now passes the range check against the type's table, though no frames were
    // loaded for it. Draw has to notice the missing frames separately.
    u->Basic->AnimationSize[8] = 3; // the type has it; the archive does not
    u->NumWork = 8;
    u->Basic->Draw(u.get());
    EXPECT_TRUE(quads.empty());
    EXPECT_FALSE(Logged("TBasicUnit::Draw"));
    // More frames in the type's table than in the archive.
    u->Basic->AnimationSize[0] = 5;
    u->NumWork = 0;
    // Frame 4 is inside the type's count of 5 but past the 2 frames loaded, so the loaded count
    // has to be checked as well as the table.
    u->NumSprite = 4.0f;
    u->Basic->Draw(u.get());
    EXPECT_TRUE(quads.empty());
}

// Draws the same unit three times: with a trench piece while the option is off, with the option
// on, and with a tree in the cell. Only the second may sink.
TEST_F(UnitDrawTest, TrenchPieceSinksUnitByFortyWhileTheOptionIsOn)
{
    // The map size has to be set before SetMapGeometry, and the geometry before anything is put
    // into a cell.
    g_MapWidth = 16;
    g_MapHeight = 16;
    ASSERT_TRUE(SetMapGeometry());
    SetObjectMap(plat::Point{5, 6}, 11000);
    MakeType(2, 2, false, {{0, 2}});
    auto u = MakeUnit(2, 0, 0, 0.0f);
    u->MapX = 5;
    u->MapY = 6;
    u->Basic->Draw(u.get());
    g_bTrench = 1;
    u->Basic->Draw(u.get());
    SetObjectMap(plat::Point{5, 6}, 9000);
    u->Basic->Draw(u.get());
    // The map goes before the assertions, since a failed ASSERT leaves the test at once and would
    // keep the map for the next one.
    DestroyMap();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[1].quad[0].y, quads[0].quad[0].y + 40.0f);
    // Sinking lowers the height from 10 to -30. The bottom edge moves from 192 to 232, so the
    // depth sum falls from 1236 to 1196 and the unit ends up slightly farther away, not nearer.
    EXPECT_FLOAT_EQ(quads[1].quad[2].z, UnitDepth(quads[1].quad[2].y, 10.0f - 40.0f));
    EXPECT_FLOAT_EQ(quads[2].quad[0].y, quads[0].quad[0].y) << "a tree cell is no trench";
}

// The linear filter is on for the shadow alone and is set back before the body, which would
// otherwise be blurred.
TEST_F(UnitDrawTest, AircraftShadowFirstWithLinearFilterThenBodyAndOverlay)
{
    const TBasicUnit* t = MakeType(11, 1, true, {{0, 2}}, true, true);
    g_PlayerColorsD3D[2] = 0xFF20C040u;
    auto u = MakeUnit(11, 1, 0, 0.0f);
    u->Player = 2;
    // In the air the body's foot is at 200 - (10 + 100) = 90, while the shadow keeps to the ground
    // at 190; their top edges are 81 and 181.
    u->Height = 100.0f;
    u->Basic->Draw(u.get());
    const std::vector<std::string> expected = {"linear", "quad", "point", "quad", "quad"};
    EXPECT_EQ(events, expected);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].texture, t->m_pGraphic->m_Works[0].textures[1][1][0]);
    EXPECT_FLOAT_EQ(quads[0].quad[0].y, 200.0f - 10.0f - 9.0f) << "the shadow lies at the ground point";
    EXPECT_FLOAT_EQ(quads[1].quad[0].y, 200.0f - 110.0f - 9.0f);
    EXPECT_EQ(quads[2].texture, Texture(t, 0, 2, 1));
    EXPECT_EQ(quads[2].quad[0].diffuse, 0xFF20C040u) << "the overlay in the owner's colour";
    EXPECT_EQ(quads[1].quad[0].diffuse, 0xFFFFFFFFu);

    Reset();
    // The shadow frames are still loaded, so it is the air flag and not a missing layer that stops
    // the shadow. The filter is then not touched either.
    u->Basic->m_bAir = 0; // ground units cast no drawn shadow
    u->Basic->Draw(u.get());
    EXPECT_EQ(events, (std::vector<std::string>{"quad", "quad"}));
}

// Inside a doorway the unit's depth is pushed back by the house's door offset times the entering
// share, so the building covers it step by step. With the share at 1 the term is the full -36, or
// 36 / 4096 in depth.
TEST_F(UnitDrawTest, EnteringUnitPassesBehindTheBuilding)
{
    MakeType(2, 2, false, {{0, 2}});
    THouseType houseType;
    houseType.m_DoorY = 36;
    THouse* house = NewHouseArray(1);
    house->TypeRecord = &houseType;
    auto u = MakeUnit(2, 0, 0, 0.0f);
    u->Basic->Draw(u.get());
    const float plain = quads[0].quad[2].z;
    const float bottomY = quads[0].quad[2].y;

    u->EnteringHouse = 1;
    u->House = house;
    // Start, goal and position are the same, so the share is 1 for an entering work and 0 for a
    // leaving one, without any walking.
    u->StartX = u->GoalX = u->X;
    u->StartY = u->GoalY = u->Y;
    u->Work = 2; // entering, no distance to go: fully inside
    u->Basic->Draw(u.get());
    EXPECT_FLOAT_EQ(quads[1].quad[2].z, UnitDepth(bottomY, 10.0f, -36.0f));
    EXPECT_GT(quads[1].quad[2].z, plain);
    u->Work = 9; // leaving, no distance: fully outside
    u->Basic->Draw(u.get());
    EXPECT_FLOAT_EQ(quads[2].quad[2].z, plain);
    // The unit is still marked as entering and still has its house, so the work alone decides
    // whether the term applies.
    u->Work = 7; // attacking: no building term
    u->Basic->Draw(u.get());
    EXPECT_FLOAT_EQ(quads[3].quad[2].z, plain);
    // The unit lives until the end of the test, longer than the house array, so it has to let go
    // of the house first.
    u->House = nullptr;
    DeleteHouseArray(house);
}

// Type 0 doing work 11 borrows the pictures of type 1. The nation comes from the owner's record,
// so that record has to be in the player table while drawing.
TEST_F(UnitDrawTest, CarryingWorkerLooksLikeTypeOneOfItsNation)
{
    MakeType(0, 6, false, {{0, 2}});
    const TBasicUnit* carrier = MakeType(1, 2, false, {{0, 2}});
    TStrateg owner;
    owner.Nation = 0;
    g_Strateg[0] = &owner;
    auto u = MakeUnit(0, 0, 0, 0.0f);
    u->Work = 11;
    u->Basic->Draw(u.get());
    // The record is a local of this test; the global table must not keep its address, even if the
    // assertion below fails.
    g_Strateg[0] = nullptr;
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, Texture(carrier, 0, 0, 0));
}

TEST_F(UnitDrawTest, SelectionSignsGroupNumberAndDebugMarks)
{
    // The signs are textures made from picture files, which takes a device. The quads still go to
    // the recorders.
    OpenDevice();
    WriteSignPictures();
    MakeType(2, 2, false, {{0, 2}});
    g_PlayerColorsD3D[0] = 0xFFC02020u;
    auto u = MakeUnit(2, 0, 0, 0.0f);
    u->Selected = 1;
    u->m_StoredGroup = 4;
    u->Basic->Draw(u.get());
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].texture, UnitSelectSignTexture());
    ASSERT_NE(quads[1].texture, nullptr);
    EXPECT_EQ(quads[1].quad[0].diffuse, 0xFFC02020u);
    EXPECT_LT(quads[1].quad[3].y, quads[0].quad[0].y) << "above the sprite";
    EXPECT_EQ(numbers, std::vector<long long>{4});

    Reset();
    // The unit still belongs to player 0, so changing the viewing player makes it a stranger's.
    MyPlayer = 1; // another player's selected unit shows nothing
    u->Basic->Draw(u.get());
    EXPECT_EQ(quads.size(), 1u);
    EXPECT_TRUE(numbers.empty());
    g_bEditorMode = 1; // ... except in the editor
    u->Basic->Draw(u.get());
    // The list was not cleared after the last draw: one body from before, then body and sign.
    EXPECT_EQ(quads.size(), 3u);
    g_bEditorMode = 0;
    MyPlayer = 0;

    Reset();
    g_DebugUnitMarks.selectedSign = 1;
    g_DebugUnitMarks.pointQuads = 1;
    u->Basic->Draw(u.get());
    // In order: body, selection sign, debug mark, point quad.
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[2].texture, UnitMarkSignTexture());
    EXPECT_FLOAT_EQ(quads[3].quad[3].x - quads[3].quad[0].x, 4.0f) << "the 4 x 4 point quad";
    // The point quad is centred on the unit's X of 100, so it spans 98 to 102.
    EXPECT_FLOAT_EQ(quads[3].quad[0].x, 98.0f);
}

// The sign files are left out on purpose. A failed load is remembered, otherwise a selected unit
// would write a log line with each frame drawn.
TEST_F(UnitDrawTest, MissingSignFilesAreLoggedOnce)
{
    MakeType(2, 2, false, {{0, 2}});
    auto u = MakeUnit(2, 0, 0, 0.0f);
    u->Selected = 1;
    u->Basic->Draw(u.get());
    u->Basic->Draw(u.get());
    const std::string log = Log();
    const std::string line = "Unit drawing: cannot load Data\\Misc\\UnitSelect.444";
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    // Searching on from just past the first hit proves that the second draw added no line.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
    EXPECT_EQ(quads.size(), 2u) << "the body, twice";
}

// The wreck lies under the dying aircraft, so it is drawn first. There are four wreck pictures for
// eight facings: facing 6 uses 6 % 4 = 2.
TEST_F(UnitDrawTest, DeadAircraftShowTheirWreckAtHalfAlphaFirst)
{
    OpenDevice();
    WriteSignPictures();
    const TBasicUnit* t = MakeType(11, 1, true, {{15, 4}});
    auto u = MakeUnit(11, 6, 15, 3.0f);
    u->Dead = 1;
    u->Basic->DrawDead(u.get());
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].texture, UnitWreckTexture(11, 6 % 4));
    ASSERT_NE(quads[0].texture, nullptr);
    EXPECT_TRUE(quads[0].diffuseAlpha);
    EXPECT_EQ(quads[0].quad[0].diffuse >> 24, 128u);
    // Work 15 is not one of the works reversed for aircraft, so facing 6 maps to stored facing 2
    // in the usual way.
    EXPECT_EQ(quads[1].texture, Texture(t, 15, 0, 2));
    EXPECT_FALSE(quads[1].diffuseAlpha);

    Reset();
    // A dead unit that is still inside a house is a contradiction, so DrawDead logs it, whereas
    // Draw passes over a living one silently.
    u->Work = 3;
    u->Basic->DrawDead(u.get());
    EXPECT_TRUE(quads.empty());
    EXPECT_TRUE(Logged("DrawDead if(u->Work == STAY_IN_HOUSE)"));
}

// Frame 2 is the last of three and is drawn. Unlike Draw, DrawDead has no fallback: a bad frame is
// logged and the body left out.
TEST_F(UnitDrawTest, DeadGroundUnitHasNoWreckAndBadFrameDrawsNothing)
{
    const TBasicUnit* t = MakeType(2, 2, false, {{15, 3}});
    auto u = MakeUnit(2, 1, 15, 2.0f);
    u->Dead = 1;
    u->Basic->DrawDead(u.get());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, Texture(t, 15, 0, 1));
    Reset();
    u->NumSprite = 7.0f;
    u->Basic->DrawDead(u.get());
    EXPECT_TRUE(Logged("DrawDead: bad orientation, work or frame"));
    EXPECT_TRUE(quads.empty());
}

// With reduced animation, idle work 4 is replaced by work 3. That work has a single frame, so the
// frame must go back to 0 too; keeping frame 3 would log an error.
TEST_F(UnitDrawTest, ReducedAnimationShowsIdleAsStandPose)
{
    const TBasicUnit* t = MakeType(2, 2, false, {{3, 1}, {4, 6}});
    t->m_pGraphic->m_bReduced = 1;
    auto u = MakeUnit(2, 0, 4, 3.0f);
    u->Basic->Draw(u.get());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, Texture(t, 3, 0, 0));
    EXPECT_FALSE(Logged("TBasicUnit::Draw"));
}

// The animation hangs at the type's end vector, turned by the unit's heading and projected to the
// screen. The heading is first cut down to a step of a thirty-second of a turn, about 0.196.
TEST_F(UnitDrawTest, AttachedAnimationsFollowTheUnitAndItsFacing)
{
    TBasicUnit* t = MakeType(2, 2, false, {{0, 2}, {5, 4}});
    // Count and vectors must be set before MakeUnit, because the unit creates its animations when
    // it is made.
    t->m_AnimCount = 1;
    t->m_StartVectors = new TUnitVector[1]{{10.0f, 0.0f, 0.0f}};
    t->m_EndVectors = new TUnitVector[1]{{20.0f, 0.0f, 5.0f}};
    auto u = MakeUnit(2, 0, 0, 0.0f);
    ASSERT_EQ(u->m_AnimationCount, 1) << "made with the unit";
    u->Heading = 0.0f;
    PlaceAttachedAnimation(u.get(), 0);
    // (20, 0, 5) projected: x = 20 * 0.866 + 100, y = 200 - 10 - (10 + 5).
    EXPECT_NEAR(u->m_pAnimations[0]->m_X, 117.3205f, 1e-3f);
    EXPECT_NEAR(u->m_pAnimations[0]->m_Y, 175.0f, 1e-3f);
    // A heading just short of a step snaps down: 4 steps per eighth of a turn.
    u->Heading = 0.19f;
    PlaceAttachedAnimation(u.get(), 0);
    EXPECT_NEAR(u->m_pAnimations[0]->m_X, 117.3205f, 1e-3f);
    // The small addition keeps the heading just past the step. A rounding error below it would
    // snap to the step before and move the point.
    u->Heading = 0.7853982f * 2.0f + 0.0001f; // a quarter turn
    PlaceAttachedAnimation(u.get(), 0);
    EXPECT_NEAR(u->m_pAnimations[0]->m_X, 100.0f - 20.0f * 0.866025f, 1e-2f);
    PlaceAttachedAnimation(u.get(), 1); // beyond the count: nothing
}

// A barrel's firing mark is normally cleared when its flash has played. Without pictures or
// effects there is nothing to wait for, so drawing the part must clear it, or the barrel would
// fire for ever.
TEST_F(UnitDrawTest, PartsWithoutPicturesStillEndTheirFlashes)
{
    TBasicUnit* t = MakeType(14, 3, false, {{0, 2}});
    t->m_PartCount = 1;
    t->m_Parts = new TPartRecord[1];
    t->m_Parts[0].mode = 1;
    CTower tower;
    tower.m_pPart = &t->m_Parts[0];
    tower.m_BarrelCount = 2;
    tower.m_Firing[1] = 1;
    DrawUnitPart(&t->m_Parts[0], &tower, 10.0f, 10.0f, 1.0f);
    EXPECT_EQ(tower.m_Firing[1], 0) << "no effects to play: finished";
    // A missing part or tower is accepted and draws nothing.
    DrawUnitPart(nullptr, &tower, 0.0f, 0.0f, 0.0f);
    DrawUnitPart(&t->m_Parts[0], nullptr, 0.0f, 0.0f, 0.0f);
}

// A sum just short of a full turn, such as 6.2825, counts as 0. A negative sum only gets a full
// turn added: -0.0005 becomes 6.2826855 and is not snapped to 0, although it ends just as close.
TEST(AddAngles, WrapRule)
{
    EXPECT_EQ(AddAngles(6.0f, 0.2831855f), 0.0f);
    EXPECT_EQ(AddAngles(6.2825f, 0.0f), 0.0f);
    EXPECT_NEAR(AddAngles(-0.0005f, 0.0f), 6.2826855f, 1e-5f);
    EXPECT_NEAR(AddAngles(4.0f, 3.0f), 7.0f - 6.2831855f, 1e-5f);
    EXPECT_NEAR(AddAngles(1.0f, 2.0f), 3.0f, 1e-6f);
}

// --- the real device ---

class UnitDeviceDrawTest : public UnitDrawTest {
protected:
    // The base SetUp installs the recorders, so the wired services have to be set after it, and
    // after the device they draw with. From here on the quads and events lists stay empty.
    void SetUp() override
    {
        UnitDrawTest::SetUp();
        OpenDevice();
        SetUnitDrawServices(WiredUnitDrawServices());
        // Black is what CountPixels takes for untouched, so the back buffer has to start out
        // black.
        FillSurface(g_pDDSBack, 0);
        // Without a depth test a sprite cannot be lost to old depth values; these tests look at
        // colours and places only.
        g_pD3DDevice->SetRenderState(D3DState::ZEnable, 0);
        g_pD3DDevice->SetRenderState(D3DState::AlphaBlendEnable, 1);
        g_pD3DDevice->SetRenderState(D3DState::SrcBlend, static_cast<std::uint32_t>(plat::BlendFactor::SrcAlpha));
        g_pD3DDevice->SetRenderState(D3DState::DestBlend, static_cast<std::uint32_t>(plat::BlendFactor::InvSrcAlpha));
    }
    struct Rgb {
        int r, g, b;
    };
    // Spreads a 16-bit pixel to 8 bits a channel, in either 5-6-5 or 5-5-5 layout. The low bits
    // stay zero, so full red reads as 248, not 255.
    static Rgb At(int x, int y)
    {
        const std::uint16_t p = g_pDDSBack->Pixels().Row16(y)[x];
        if (g_pDDSBack->Format() == plat::PixelFormat::RGB565)
            return {(p >> 11) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3};
        return {((p >> 10) & 31) << 3, ((p >> 5) & 31) << 3, (p & 31) << 3};
    }
    // Pixels drawn inside and outside a rectangle, and those whose colour leans to one channel.
    struct Count {
        int inside = 0, outside = 0, reddish = 0, bluish = 0;
    };
    // Looks at the top left 400 x 300 pixels only, so tests must place their units there. A pixel
    // drawn in pure black is not counted. An empty rectangle makes everything drawn count as
    // outside.
    static Count CountPixels(int left, int top, int right, int bottom)
    {
        Count c;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const Rgb p = At(x, y);
                if (p.r == 0 && p.g == 0 && p.b == 0)
                    continue;
                const bool in = x >= left && x < right && y >= top && y < bottom;
                (in ? c.inside : c.outside)++;
                // Far enough from the browns of wood and leather.
                c.reddish += in && p.r > p.g + 80 && p.r > p.b + 80;
                c.bluish += in && p.b > p.r + 80 && p.b > p.g + 80;
            }
        return c;
    }

    // A sample rifleman of nation 0 with the works it needs loaded.
    TBasicUnit* SampleRifleman()
    {
        // Builds the type from the sample parameters, as the game does, but attaches the graphic
        // by hand, with the type number as slot to match the entries.
        const sampledata::SampleUnitType& s = sampledata::kSampleUnitTypes[2];
        EXPECT_TRUE(CreateUnitTypeFromParams(0, s.type, sampledata::SampleUnitRecord(0, s)));
        TBasicUnit* t = GetUnitType(0, s.type);
        t->m_pGraphic = new CUnitGraphic;
        t->m_pGraphic->m_ArchiveSlot = s.type;
        for (const sampledata::LesSource& e : sampledata::MakeSampleUnitArchive(s))
            entries[{s.type, e.id}] = e.data;
        // Standing and lying dead are all the tests draw; other works stay unloaded.
        for (int work : {0, 15})
            EXPECT_TRUE(LoadUnitPhases(t, static_cast<std::uint32_t>(work)));
        return t;
    }
};

// Facing 1 is drawn as stored and facing 6 mirrored, so both ways are checked for staying in the
// box. The limit of 15 coloured pixels shows that the overlay takes the owner's colour.
TEST_F(UnitDeviceDrawTest, SampleSoldierShowsItsOwnersColourInsideItsBox)
{
    TBasicUnit* t = SampleRifleman();
    g_PlayerColorsD3D[0] = 0xFFE02020u;
    g_PlayerColorsD3D[1] = 0xFF2040E0u;
    auto red = MakeUnit(2, 1, 0, 0.0f);
    red->X = 100.0f;
    red->Y = 150.0f;
    red->GroundHeight = 0.0f;
    auto blue = MakeUnit(2, 6, 0, 3.0f);
    blue->X = 300.0f;
    blue->Y = 150.0f;
    blue->GroundHeight = 0.0f;
    blue->Player = 1;

    // Boxes: the sprite box around each foot point.
    const int w = t->m_SpriteWidth, h = t->m_SpriteHeight;
    t->Draw(red.get());
    Count c = CountPixels(100 - w / 2, 150 - h / 2, 100 + w / 2, 150 + h / 2);
    EXPECT_GT(c.inside, 40) << "a figure, not a dot";
    EXPECT_EQ(c.outside, 0);
    EXPECT_GT(c.reddish, 15) << "the uniform in the owner's red";
    EXPECT_EQ(c.bluish, 0);

    FillSurface(g_pDDSBack, 0);
    t->Draw(blue.get());
    c = CountPixels(300 - w / 2, 150 - h / 2, 300 + w / 2, 150 + h / 2);
    EXPECT_GT(c.inside, 40);
    EXPECT_EQ(c.outside, 0);
    EXPECT_GT(c.bluish, 15);
    EXPECT_EQ(c.reddish, 0);

    FillSurface(g_pDDSBack, 0);
    for (int work : {3, 20}) {
        red->Work = static_cast<std::uint8_t>(work);
        t->Draw(red.get());
    }
    red->Work = 255;
    red->m_bShown = 0;
    t->Draw(red.get());
    // The empty rectangle turns the outside count into a count of everything drawn.
    EXPECT_EQ(CountPixels(0, 0, 0, 0).outside, 0) << "hidden units leave the screen untouched";

    red->m_bShown = 1;
    red->Dead = 1;
    red->NumWork = 15;
    red->NumSprite = 5.0f;
    t->DrawDead(red.get());
    c = CountPixels(100 - w / 2, 150 - h / 2, 100 + w / 2, 150 + h / 2);
    EXPECT_GT(c.inside, 10) << "the corpse lies there";
    EXPECT_EQ(c.outside, 0);
}

TEST_F(UnitDeviceDrawTest, SpriteListReadsEightHeadingsAndRefusesBrokenEntries)
{
    // Makes a picture of one tile, 3 x 2 pixels of one colour; the 6 in the vector is that pixel
    // count.
    auto picture = [](std::uint16_t colour) {
        sampledata::FrameSpec tile{0, 0, 4, 4, 3, 2, std::vector<std::uint16_t>(6, colour)};
        return sampledata::MakePictureBlock(std::span<const sampledata::FrameSpec>(&tile, 1));
    };
    // An entry is one byte with the number of pictures for a heading, followed by the pictures
    // themselves. The two arguments are separate so that a test can make them disagree.
    auto entry = [&](int count, int pictures) {
        std::vector<std::uint8_t> e{static_cast<std::uint8_t>(count)};
        for (int i = 0; i < pictures; ++i) {
            const auto p = picture(static_cast<std::uint16_t>(0xF000 | i));
            e.insert(e.end(), p.begin(), p.end());
        }
        return e;
    };
    TSpriteList list;
    // Two pictures for each of eight headings make 16, with valid indexes 0 to 15.
    ASSERT_TRUE(list.LoadFromMemory(entry(2, 16)));
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_EQ(list.Count(), 2);
    ASSERT_NE(list.Picture(15), nullptr);
    EXPECT_EQ(list.Picture(15)->Count(), 1);
    EXPECT_EQ(list.Picture(16), nullptr);
    EXPECT_EQ(list.Picture(-1), nullptr);

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } broken[] = {
        {"empty", {}},
        {"one heading only", entry(2, 2)},
        {"bytes left over", entry(1, 9)},
    };
    // The list still holds the good entry on the first round. A refused load has to drop the old
    // pictures too, not keep them under a false result.
    for (const auto& b : broken) {
        EXPECT_FALSE(list.LoadFromMemory(b.bytes)) << b.what;
        EXPECT_FALSE(list.IsLoaded()) << b.what;
        EXPECT_EQ(list.Count(), 0) << b.what;
        EXPECT_EQ(list.Picture(0), nullptr) << b.what;
    }
    EXPECT_TRUE(list.LoadFromMemory(entry(0, 0))) << "a list without pictures";
    list.Clear();
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_FALSE(list.Load(999, 0)) << "no archive in the slot";
    EXPECT_FALSE(list.Load(0, 0xFFFFu)) << "no entry id that far";
}

// Two pictures for each of eight headings split the turn into 16 steps of about 0.393. The two
// angles are added, divided by the step and rounded to the nearest picture: 0.5 gives 1.27 and
// picture 1, and 6.2 gives 15.8, which rounds to 16 and wraps to 0.
TEST_F(UnitDeviceDrawTest, PartPictureFollowsTurretAndUnitAngle)
{
    std::vector<std::uint8_t> e{2};
    for (int i = 0; i < 16; ++i) {
        sampledata::FrameSpec tile{0, 0, 4, 4, 3, 2, std::vector<std::uint16_t>(6, 0xFFFF)};
        const auto p = sampledata::MakePictureBlock(std::span<const sampledata::FrameSpec>(&tile, 1));
        e.insert(e.end(), p.begin(), p.end());
    }
    TSpriteList pictures;
    ASSERT_TRUE(pictures.LoadFromMemory(e));
    TPartFrameEntry frames{&pictures, 2};
    TPartRecord part;
    part.mode = 1;
    part.frameEntry = &frames;
    CTower tower;
    tower.m_pPart = &part;
    const struct {
        float towerAngle, unitAngle;
        int picture;
    } cases[] = {
        {0.0f, 0.0f, 0},
        {0.5f, 0.0f, 1},     // half a step into the first eighth rounds up
        {0.0f, 0.8f, 2},     // the unit's angle counts too
        {6.2f, 0.0f, 0},     // the last step of the last eighth wraps to the first picture
        {5.6f, 0.0f, 14},
    };
    for (const auto& c : cases) {
        tower.m_Angle = c.towerAngle;
        // Clearing the texture first makes sure that the one read back was set by this draw and
        // not by the case before.
        g_pD3DDevice->SetTexture(0, nullptr);
        DrawUnitPart(&part, &tower, 50.0f, 50.0f, c.unitAngle);
        EXPECT_EQ(g_pD3DDevice->GetTexture(), pictures.Picture(c.picture)->Tiles()[0].texture)
            << c.towerAngle << " + " << c.unitAngle;
    }
}

} // namespace

namespace {

// Draws under the render states of the map scene, so that whole pictures can be compared pixel by
// pixel between two ways of drawing.
class UnitSpanDrawTest : public UnitDeviceDrawTest {
protected:
    void SetUp() override
    {
        UnitDeviceDrawTest::SetUp();
        // The map scene's unit pass: depth tested, not written, blended by source alpha, keyed,
        // every texel lit by the map light.
        TD3DDevice& d = *g_pD3DDevice;
        d.SetRenderState(D3DState::ZEnable, 1);
        d.SetRenderState(D3DState::ZWriteEnable, 0);
        d.SetRenderState(D3DState::ZFunc, static_cast<std::uint32_t>(plat::CompareFunc::LessEqual));
        d.SetRenderState(D3DState::ColorKeyEnable, 1);
        // A light that is not white, and different in each channel, changes the texels, so a path
        // that forgot the light would show up in the comparison.
        for (TScreenVertex& v : g_SpriteQuadTemplate)
            v.diffuse = 0xFFE5DCD0u;
        g_PlayerColorsD3D[0] = 0xFFE02020u;
        g_PlayerColorsD3D[1] = 0xFF2040E0u;
        g_PlayerColorsD3D[2] = 0xFFD0D020u;
    }
    void TearDown() override
    {
        if (g_pD3DDevice != nullptr) {
            // The hidden area may be a local of the test that just ended, so the device must drop
            // the pointer. This has to come before the base TearDown closes the device, which may
            // be missing if SetUp failed.
            g_pD3DDevice->SetHiddenArea(nullptr);
            g_pD3DDevice->SetRenderState(D3DState::AlphaTestEnable, 0);
        }
        UnitDeviceDrawTest::TearDown();
    }
    // A sample type of nation 0 (its index in the sample table) with work 0 loaded.
    TBasicUnit* SampleType(int index)
    {
        const sampledata::SampleUnitType& s = sampledata::kSampleUnitTypes[static_cast<std::size_t>(index)];
        EXPECT_TRUE(CreateUnitTypeFromParams(0, s.type, sampledata::SampleUnitRecord(0, s)));
        TBasicUnit* t = GetUnitType(0, s.type);
        t->m_pGraphic = new CUnitGraphic;
        t->m_pGraphic->m_ArchiveSlot = s.type;
        for (const sampledata::LesSource& e : sampledata::MakeSampleUnitArchive(s))
            entries[{s.type, e.id}] = e.data;
        EXPECT_TRUE(LoadUnitPhases(t, 0));
        return t;
    }
    // A crowd of riflemen, tanks and aircraft of three players in every facing, at whole and
    // fractional points, overlapping each other and the screen's edges, in screen order.
    std::vector<std::unique_ptr<TUnit>> Crowd(const std::vector<int>& types)
    {
        std::vector<std::unique_ptr<TUnit>> units;
        // Everything follows from i, so each run gives the same crowd. For i = 5, X is -20 + 445 %
        // 420 = 5 and Y is 10 + 235 + 0.61 = 245.61.
        for (int i = 0; i < 96; ++i) {
            const int type = types[static_cast<std::size_t>(i) % types.size()];
            auto u = MakeUnit(type, i % 8, 0, 0.0f);
            u->X = -20.0f + static_cast<float>((i * 89) % 420) + (i % 3 == 0 ? 0.37f : 0.0f);
            u->Y = 10.0f + static_cast<float>((i * 47) % 300) + (i % 5 == 0 ? 0.61f : 0.0f);
            u->GroundHeight = static_cast<float>(i % 4) * 3.0f;
            u->Height = u->Basic->m_bAir ? 120.0f : 0.0f;
            u->Heading = static_cast<float>(i % 7);
            u->Player = static_cast<std::uint8_t>(i % 3);
            units.push_back(std::move(u));
        }
        // Depth is tested but not written in this pass, so where units overlap the later one wins,
        // and the drawing order has to run from back to front.
        std::sort(units.begin(), units.end(), [](const auto& a, const auto& b) { return a->Y < b->Y; });
        return units;
    }
    // The back buffer and depths before drawing: bands of colours and depths the sprites pass and
    // fail.
    static void Background()
    {
        // The colours differ from pixel to pixel, so a blend that is slightly off or a pixel drawn
        // one place aside changes the picture.
        plat::PixelBuffer& color = g_pDDSBack->DrawTarget();
        for (int y = 0; y < color.Height(); ++y)
            for (int x = 0; x < color.Width(); ++x)
                color.Row16(y)[x] = static_cast<std::uint16_t>(x * 409 + y * 1031);
        // Bands 1, 4, 7 and so on get a nearer depth that can hide sprites; the others get the
        // farthest value, where everything passes. Sprites crossing a band's edge exercise both
        // within one quad.
        for (int band = 0; band * 16 < g_pZBuffer->Pixels().Height(); ++band) {
            const plat::Rect r{0, band * 16, g_pZBuffer->Pixels().Width(), band * 16 + 16};
            ASSERT_TRUE(DepthFillSurface(g_pZBuffer, &r, band % 3 == 1 ? plat::DepthFromValue(1300.0 + band * 4) : 0xFFFF));
        }
    }
    static std::vector<std::uint16_t> Picture()
    {
        const plat::PixelBuffer& b = g_pDDSBack->Pixels();
        std::vector<std::uint16_t> out;
        // Copied row by row, so only visible pixels are compared and not any padding between rows.
        for (int y = 0; y < b.Height(); ++y)
            out.insert(out.end(), b.Row16(y), b.Row16(y) + b.Width());
        return out;
    }
};

TEST_F(UnitSpanDrawTest, EverySpriteKindDrawsAsThePixelByPixelPath)
{
    // The lit picture, the translucent player-colour overlay and the linear-filtered shadow of
    // aircraft, drawn by the span routines, against the same crowd drawn pixel by pixel (an alpha
    // test that always passes keeps the draws on the stage span, the path every sprite took
    // before the span routines).
    SampleType(2);
    SampleType(14);
    SampleType(11);
    const auto units = Crowd({2, 14, 11, 2});
    std::vector<std::uint16_t> pictures[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Both passes need the same colours and depths to begin with, as blending mixes the sprite
        // with what is already there.
        Background();
        // Pass 0 leaves the alpha test off and takes the span routines; pass 1 switches it on and
        // takes the pixel path.
        g_pD3DDevice->SetRenderState(D3DState::AlphaTestEnable, pass);
        g_pD3DDevice->SetRenderState(D3DState::AlphaFunc, static_cast<std::uint32_t>(plat::CompareFunc::Always));
        for (const auto& u : units)
            u->Basic->Draw(u.get());
        pictures[pass] = Picture();
    }
    // The bare background is painted again to count how many pixels the crowd changed. Without
    // that count, two empty pictures would also agree.
    Background();
    const std::vector<std::uint16_t> before = Picture();
    int changed = 0, differences = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        changed += pictures[0][i] != before[i];
        differences += pictures[0][i] != pictures[1][i];
    }
    EXPECT_GT(changed, 20000) << "the crowd is drawn";
    EXPECT_EQ(differences, 0);
}

TEST_F(UnitSpanDrawTest, UnitsOffTheViewOrUnderTheFogAreLeftOutWithTheSamePicture)
{
    // Units wholly off the view or under the hidden area are left out before their drawing is set
    // up, and the picture is the one drawn with every unit handed to the device; a unit reaching
    // into view, one with signs and one left by half are drawn.
    SampleType(2);
    SampleType(11);
    THiddenArea fog;
    fog.Reset(g_ScreenHeight);
    // The fog covers the view from x 200.3 to the right edge, down to y 180.6. The fractions test
    // that a partly covered pixel is not taken as hidden.
    fog.AddDrawnRect(200.3f, 0, static_cast<float>(g_ScreenWidth), 180.6f);
    // The selected unit at (300, 100) lies under the fog like its unselected twin, yet has to be
    // drawn because its signs reach beyond the sprite box. The one at x 202 has its left part
    // outside the fog.
    const struct {
        int type;
        float x, y;
        bool selected;
        bool leftOut;
    } cases[] = {
        {2, -80, 100, false, true},  {2, 100, -90, false, true},  {2, 5000, 100, false, true},
        {2, 300, 100, false, true},  {11, 320, 178, false, false}, // its shadow reaches below the fog
        {2, 2, 100, false, false},   {2, 300, 100, true, false},  {2, 202, 100, false, false},
    };
    std::vector<std::unique_ptr<TUnit>> units;
    for (const auto& c : cases) {
        auto u = MakeUnit(c.type, 2, 0, 0.0f);
        u->X = c.x;
        u->Y = c.y;
        u->GroundHeight = 0.0f;
        u->Height = u->Basic->m_bAir ? 120.0f : 0.0f;
        u->Selected = c.selected ? 1 : 0;
        units.push_back(std::move(u));
    }
    // The files must be there before the first pass, or the selected unit's sign would fail to
    // load.
    WriteSignPictures();
    std::vector<std::uint16_t> pictures[2];
    for (int pass = 0; pass < 2; ++pass) {
        TUnitDrawServices services = WiredUnitDrawServices();
        // With the sight check answering no, only the device's own hidden area keeps pixels back.
        // The result is the picture that the shortcut has to match.
        if (pass == 1)
            services.unseen = [](float, float, float, float) { return false; }; // every unit handed to the device
        SetUnitDrawServices(services);
        Background();
        g_pD3DDevice->SetHiddenArea(&fog);
        for (std::size_t i = 0; i < units.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "unit " << i << " pass " << pass);
            // The counter runs on across units and passes, so only its growth during this one draw
            // says whether the unit was left out.
            const std::uint64_t before = UnitsLeftOutOfSight();
            units[i]->Basic->Draw(units[i].get());
            EXPECT_EQ(UnitsLeftOutOfSight() - before, pass == 0 && cases[i].leftOut ? 1u : 0u);
        }
        g_pD3DDevice->SetHiddenArea(nullptr);
        pictures[pass] = Picture();
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

} // namespace

} // namespace unit_drawing_test
