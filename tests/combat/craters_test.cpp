/*
 * Exercises the crater store TCraters: which points and sets it accepts, how many pictures it
 * holds, how it finds and removes them, and how it writes and reads them in two formats. The
 * fixture starts DirectDraw, Direct3D and a test world and writes the sample archives before a
 * test builds a store, then takes world and devices down in reverse. Tests drive their own stores
 * through public calls; the save tests compare the written bytes or patch them at fixed offsets
 * before loading them again.
 */
#include "scene/craters.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/memory_stream.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "effects_art.h"
#include "support/test_world.h"

namespace craters_test {

namespace {

using testworld::TestWorld;

// A 40 x 120 map (3840 x 2880 pixels) with the sample crater archives.
class CraterTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(Direct3DInit());
        world = std::make_unique<TestWorld>(40, 120);
        // Messages to the player end up in texts, so a test can count them. Place, duration and
        // colour are checked here because texts keeps the words alone.
        BattleServices().queueText = [this](int x, int y, const char16_t* text, int frames, std::uint32_t colour) {
            texts.push_back(text);
            EXPECT_EQ(x, 50);
            EXPECT_EQ(y, 320);
            EXPECT_EQ(frames, 100);
            EXPECT_EQ(colour, 0xffffffu);
        };
        // The archives must be in the folder before a TCraters is built, because its set count
        // comes from them.
        ASSERT_TRUE(sampledata::WriteEffectsArt(dir.Path()));
    }
    void TearDown() override
    {
        // The flag is global; a test that fails halfway would otherwise leave the editor's limit
        // on for the next one.
        g_bEditorMode = 0;
        // The world goes while both devices still exist. After a failed SetUp the pointer may be
        // null, and reset then does nothing.
        world.reset();
        Direct3DFree();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }

    std::unique_ptr<TestWorld> world;
    std::vector<std::u16string> texts;
};

TEST_F(CraterTest, SetsAreCountedFromTheThreeArchives)
{
    TCraters c;
    EXPECT_EQ(c.SetCount(), sampledata::kFlatCraters + sampledata::kUprightCraters + 1);
    // Life depends on the set as well as on how it lies: set 0 gets the full CRATER_LIFE_LYING,
    // while set 2, lying too, gets 2.
    EXPECT_EQ(c.LifeOf(0, ANIMATION_LYING), CRATER_LIFE_LYING);
    EXPECT_EQ(c.LifeOf(2, ANIMATION_LYING), 2);
    EXPECT_EQ(c.LifeOf(13, ANIMATION_UPRIGHT), 0);
    // The last set is the burst picture, entry 65535 of its archive.
    EXPECT_TRUE(c.EnsureSet(static_cast<std::uint8_t>(c.SetCount() - 1)));
}

TEST_F(CraterTest, MarginsDuplicatesAndUnknownSets)
{
    TCraters c;
    // The limits themselves are refused: on this map x must be 193 to 3647 and y 73 to 2807. The
    // refused rows lie exactly on a limit, except the last, where -16 read as unsigned is far
    // beyond the right edge.
    struct Case {
        std::uint32_t x, y;
        bool accepted;
    } cases[] = {
        {193, 73, true},          {192, 500, false},  {500, 72, false},  {3840 - 193, 500, true},
        {3840 - 192, 500, false}, {500, 2880 - 73, true}, {500, 2880 - 72, false},
        {0xFFFFFFF0u, 500, false}, // a point left of the map
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.AddPicture(k.x, k.y, 1) != nullptr, k.accepted) << k.x << "," << k.y;
    EXPECT_EQ(c.AddPicture(193, 73, 1), nullptr);    // the same set at the same point
    EXPECT_NE(c.AddPicture(193, 73, 2), nullptr);    // another set there
    EXPECT_EQ(c.AddPicture(600, 600, 200), nullptr); // no such set
    // Three accepted rows plus the second set at (193, 73) make four; refused calls leave the
    // count alone.
    EXPECT_EQ(c.PictureCount(), 4);
    EXPECT_EQ(c.Picture(0)->m_Repeat, CRATER_LIFE_LYING);
}

TEST_F(CraterTest, TheEditorHoldsThreeHundredPicturesAndTheGameAny)
{
    g_bEditorMode = 1;
    TCraters editor;
    // Each picture gets its own x, since a duplicate would be refused before the limit is reached.
    for (int i = 0; i < CRATER_EDITOR_LIMIT; ++i)
        ASSERT_NE(editor.AddPicture(200 + i, 100, 0), nullptr) << i;
    EXPECT_EQ(editor.AddPicture(200, 200, 0), nullptr);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], u"Can't add more 300 pictures. Clear unnecessary.");
    g_bEditorMode = 0;
    TCraters game;
    // One round more than in the editor: the 301st picture is accepted and no second message
    // appears.
    for (int i = 0; i <= CRATER_EDITOR_LIMIT; ++i)
        ASSERT_NE(game.AddPicture(200 + i, 100, 0), nullptr) << i;
    EXPECT_EQ(texts.size(), 1u);
}

// The editor's Ctrl work on the pictures near the cursor: those within 30 pixels on both axes are
// framed and a held press takes them up, the others stay.
TEST_F(CraterTest, ThePicturesNearTheCursorAreFoundAndTakenUpTheOthersStay)
{
    TCraters c;
    // The area is a square with its edge included: (630, 370) is 30 off on both axes and counts,
    // though about 42 away in a straight line, while (631, 400) misses by one on x alone.
    const struct {
        std::uint32_t x, y;
        bool near; // to (600, 400) within 30
    } pictures[] = {{600, 400, true}, {630, 370, true}, {570, 430, true}, {631, 400, false},
                    {600, 369, false}, {700, 500, false}};
    for (const auto& p : pictures)
        ASSERT_NE(c.AddPicture(p.x, p.y, 1), nullptr) << p.x << "," << p.y;
    std::size_t nearCount = 0;
    for (const auto& p : pictures)
        nearCount += p.near ? 1 : 0;
    const std::vector<const TGroundPicture*> found = c.PicturesNear(600.0f, 400.0f, 30.0f);
    EXPECT_EQ(found.size(), nearCount);
    for (const TGroundPicture* p : found)
        EXPECT_TRUE(std::fabs(p->m_X - 600.0f) <= 30.0f && std::fabs(p->m_Y - 400.0f) <= 30.0f);
    EXPECT_EQ(c.DeleteNear(600.0f, 400.0f, 30.0f), static_cast<int>(nearCount));
    ASSERT_EQ(c.PictureCount(), std::size(pictures) - nearCount);
    for (int i = 0; i < c.PictureCount(); ++i) {
        const TGroundPicture* p = c.Picture(i);
        EXPECT_FALSE(std::fabs(p->m_X - 600.0f) <= 30.0f && std::fabs(p->m_Y - 400.0f) <= 30.0f);
    }
    EXPECT_EQ(c.DeleteNear(600.0f, 400.0f, 30.0f), 0);
}

TEST_F(CraterTest, TheBlockRoundTripsByteForByteAndRefusesUnknownSets)
{
    TCraters c;
    ASSERT_NE(c.AddPicture(300, 200, 0), nullptr);
    ASSERT_NE(c.AddPicture(700, 400, 5), nullptr);
    ASSERT_NE(c.AddPicture(900, 400, 13), nullptr);
    TOfStreamMemory out;
    c.SaveCraters(out);
    // A two-byte count, then fixed-size records: record n starts at 2 + n * ANIMATION_RECORD_SIZE,
    // which the patches below rely on.
    ASSERT_EQ(out.Size(), 2 + 3 * ANIMATION_RECORD_SIZE);

    TCraters d;
    TIfStreamMemory in(out.Data(), out.Size());
    ASSERT_TRUE(d.LoadCraters(in));
    TOfStreamMemory again;
    d.SaveCraters(again);
    ASSERT_EQ(again.Size(), out.Size());
    EXPECT_TRUE(std::equal(out.Data(), out.Data() + out.Size(), again.Data()));

    // A picture of a set this store lacks is left out; the others stay.
    std::vector<std::uint8_t> bytes(out.Data(), out.Data() + out.Size());
    // The first byte of a record is its set number; this one belongs to the second picture, saved
    // with set 5.
    bytes[2 + ANIMATION_RECORD_SIZE] = 250;
    TIfStreamMemory bad(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ASSERT_TRUE(d.LoadCraters(bad));
    // d still held the three pictures of the first load, so 2 also shows that loading replaces
    // them.
    EXPECT_EQ(d.PictureCount(), 2);
    // A block cut inside a picture fails.
    TIfStreamMemory cut(bytes.data(), 2 + ANIMATION_RECORD_SIZE + 10);
    // The count still promises three pictures, but the stream ends 10 bytes into the second.
    EXPECT_FALSE(d.LoadCraters(cut));
}

// A stored picture says whether its instance owned its set, but the store's sets are shared by
// its pictures: a loaded picture never owns one, whatever the byte says, so each set is freed once
// (by the store). A record whose values no picture can hold is refused with the block.
TEST_F(CraterTest, ALoadedPictureNeverOwnsTheStoresSetAndOutOfRangeValuesAreRefused)
{
    TCraters c;
    ASSERT_NE(c.AddPicture(300, 200, 0), nullptr);
    ASSERT_NE(c.AddPicture(700, 400, 0), nullptr);
    TOfStreamMemory out;
    c.SaveCraters(out);
    std::vector<std::uint8_t> bytes(out.Data(), out.Data() + out.Size());
    // Offset of the ownership byte in a record. Both pictures use set 0, so two owners would each
    // free the same set.
    constexpr std::size_t kOwnsAt = 7;
    for (std::size_t record = 0; record < 2; ++record)
        bytes[2 + record * ANIMATION_RECORD_SIZE + kOwnsAt] = 1;
    {
        auto loaded = std::make_unique<TCraters>();
        TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        ASSERT_TRUE(loaded->LoadCraters(in));
        ASSERT_EQ(loaded->PictureCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(loaded->Picture(i)->m_bOwnsSprites, 0);
        // Pictures go first, the store with its sets at the end of the block; a set freed by a
        // picture would be freed again there.
        loaded->ClearPictures();
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::size_t at;
        float value;
    } kFloats[] = {{"x NaN", 24, nan}, {"y far off", 28, 1e30f}, {"speed infinite", 3, inf},
                   {"a corner NaN", 32 + 12, nan}, {"a corner's height infinite", 32 + 8, -inf}};
    // Counts the refusals logged so far. Comparing before and after a load keeps earlier cases out
    // of the result.
    auto refusals = [this] {
        const std::string log = Log();
        const std::string text = "LoadCraters: a picture's values are out of range";
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    for (const auto& k : kFloats) {
        SCOPED_TRACE(k.name);
        const std::size_t before = refusals();
        std::vector<std::uint8_t> bad(out.Data(), out.Data() + out.Size());
        // Copied as bytes because the float may be unaligned: the speed sits at 2 + 3 = 5.
        std::memcpy(&bad[2 + k.at], &k.value, 4);
        TCraters d;
        TIfStreamMemory in(bad.data(), static_cast<std::int32_t>(bad.size()));
        EXPECT_FALSE(d.LoadCraters(in));
        EXPECT_EQ(refusals(), before + 1);
    }
    std::vector<std::uint8_t> flag(out.Data(), out.Data() + out.Size());
    flag[2 + 22] = 2;
    TCraters d;
    TIfStreamMemory in(flag.data(), static_cast<std::int32_t>(flag.size()));
    EXPECT_FALSE(d.LoadCraters(in));
}

TEST_F(CraterTest, ThePictureFileKeepsTheRectangleAndMovesToTheOrigin)
{
    TCraters c;
    ASSERT_NE(c.AddPicture(300, 200, 0), nullptr);
    ASSERT_NE(c.AddPicture(700, 400, 3), nullptr);
    ASSERT_NE(c.AddPicture(2000, 400, 3), nullptr); // outside the rectangle
    ASSERT_TRUE(c.SavePictures("pics.dat", plat::Rect{250, 150, 1000, 1000}));
    const auto file = testsupport::ReadAll(dir / "pics.dat");
    // Two count bytes, then nine per picture, the last of them the set number.
    ASSERT_EQ(file.size(), 2u + 2 * 9);
    EXPECT_EQ(file[0], 2);
    float x = 0;
    std::memcpy(&x, file.data() + 2, 4);
    // Positions are stored relative to the rectangle's corner: 300 - 250 = 50.
    EXPECT_EQ(x, 50.0f);
    EXPECT_EQ(file[2 + 8], 0);

    TCraters d;
    ASSERT_TRUE(d.LoadPictures("pics.dat", plat::Point{1000, 1000}));
    ASSERT_EQ(d.PictureCount(), 2);
    EXPECT_EQ(d.Picture(0)->m_X, 1050.0f);
    // Loading adds the given point: 400 - 150 = 250 in the file, 1000 + 250 = 1250 here.
    EXPECT_EQ(d.Picture(1)->m_Y, 1250.0f);
    EXPECT_EQ(d.Picture(1)->set, 3);
    // A rectangle of the same size at the new origin gives the same relative values, hence the
    // same bytes.
    ASSERT_TRUE(d.SavePictures("again.dat", plat::Rect{1000, 1000, 1750, 1850}));
    EXPECT_EQ(testsupport::ReadAll(dir / "again.dat"), file);
}

} // namespace

} // namespace craters_test
