/*
 * Checks how an animation list in bytes becomes entries of the global slot table, and how a slot's
 * frames are then loaded from its archive. The tests build list and archive bytes in memory, write
 * the archives under a temporary game root, parse the list and load slots by index or by
 * reference. Parsing comes first, because it gives a slot the archive name that loading opens. The
 * slot table is global, so the fixture empties it after each test. Failures are judged by return
 * values, log text and what is left in the slot.
 */
#include "scene/anim_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archives.h"
#include "core/archive.h"
#include "devices/device_fixture.h"
#include "images.h"
#include "parameters.h"
#include "platform/paths.h"
#include "platform/texture.h"

namespace anim_slots_test {

using namespace sampledata;

namespace {

class AnimationSlots : public DeviceTest {
protected:
    // The base sets up first; the game root then points at the test's directory, so that names
    // such as Data\Objects\Animation\Test.les resolve to the archives written there.
    void SetUp() override
    {
        DeviceTest::SetUp();
        plat::SetGameRoot(dir.Path());
    }
    void TearDown() override
    {
        // Sprites are freed and the slots reset before the base is torn down, the reverse of the
        // order in SetUp. Without the reset, names and counts of one test would still stand in the
        // global table for the next.
        FreeAnimations();
        for (TAnimationSlot& s : g_Animations)
            s.Reset();
        plat::SetGameRoot(".");
        DeviceTest::TearDown();
    }

    // Most fields derive from the index, so a record landing in the wrong slot shows. Entry 3 gets
    // mode 3, 3 % 7 = 3 frames and x offset 3; entry 19 gets 19 % 7 = 5 frames. No archives are
    // written for these names.
    static std::vector<AnimationSlotEntry> Entries(int count, float step = 1.0f)
    {
        std::vector<AnimationSlotEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({"Anim" + std::to_string(i), static_cast<std::uint8_t>(i), step,
                             static_cast<std::uint8_t>(i % 7), 32, 16, static_cast<std::uint16_t>(i), 3});
        return entries;
    }
    // Taking a vector lets a test pass a braced byte list such as {1, 0, 0}.
    static bool ParseList(const std::vector<std::uint8_t>& file) { return ParseAnimationList(file); }

    // A slot whose archive holds the given frame entries (ids 1, 2, ...).
    TAnimationSlot& SlotWithFrames(const std::vector<std::vector<std::uint8_t>>& frames)
    {
        std::vector<LesSource> entries;
        for (std::size_t i = 0; i < frames.size(); ++i)
            entries.push_back({"f" + std::to_string(i), static_cast<std::uint16_t>(i + 1), frames[i]});
        // EXPECT is used because ASSERT needs a function returning void. Each call writes the same
        // Test.les and parses a list of one record, so the reference returned is slot 0 every time
        // and an earlier one sees the new contents.
        EXPECT_TRUE(WriteLesArchive(dir.Path(), "Data/Objects/Animation/Test.les", entries));
        AnimationSlotEntry entry{"Test", 0, 0.5f, static_cast<std::uint8_t>(frames.size()), 64, 64};
        EXPECT_TRUE(ParseList(BuildAnimationList({entry})));
        return g_Animations[0];
    }
};

std::vector<std::uint16_t> Solid(int w, int h, std::uint16_t argb)
{
    return std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h, argb);
}

} // namespace

TEST_F(AnimationSlots, ListFillsTheSlotsAndForcesTheMapObjectSteps)
{
    ASSERT_TRUE(ParseList(BuildAnimationList(Entries(20, 0.75f))));
    const TAnimationSlot& s = g_Animations[3];
    EXPECT_STREQ(s.m_Name, "Data\\Objects\\Animation\\Anim3.les");
    EXPECT_EQ(s.m_Mode, 3u);
    EXPECT_EQ(s.m_FrameStep, 0.75f);
    EXPECT_EQ(s.m_FrameCount, 3);
    EXPECT_EQ(s.m_FrameWidth, 32);
    EXPECT_EQ(s.m_FrameHeight, 16);
    EXPECT_EQ(s.m_OffsetX, 3);
    EXPECT_EQ(s.m_OffsetY, 3);
    EXPECT_FALSE(s.Loaded());
    EXPECT_EQ(g_Animations[19].m_FrameCount, 19 % 7);
    // The list has 20 records, 0 to 19, so slot 20 is the first one left at its defaults: an empty
    // name and a width of 64.
    EXPECT_STREQ(g_Animations[20].m_Name, "");
    EXPECT_EQ(g_Animations[20].m_FrameWidth, 64);

    // The list asked for 0.75 everywhere; these map object slots get fixed steps in spite of it,
    // while slot 7 below keeps the listed value.
    for (int slot : {17, 18, 15, 16})
        EXPECT_EQ(g_Animations[slot].m_FrameStep, 0.01f) << slot;
    for (int slot : {5, 6})
        EXPECT_EQ(g_Animations[slot].m_FrameStep, 0.005f) << slot;
    EXPECT_EQ(g_Animations[7].m_FrameStep, 0.75f);

    // Object codes and the slots they draw from. Codes 9602 and 9603 share slot 9, and 9600, just
    // below the range, has no animation.
    const struct {
        std::uint16_t code;
        int slot;
    } objects[] = {{9694, 17}, {9695, 18}, {9696, 15}, {9697, 16}, {9698, 5}, {9699, 6}, {9601, 8}, {9602, 9}, {9603, 9}};
    for (const auto& o : objects) {
        const TAnimationStruct* a = FixedAnimationForObject(o.code);
        ASSERT_NE(a, nullptr) << o.code;
        // The instance points at the slot's own sprites, so frames loaded later are seen through
        // it.
        EXPECT_EQ(a->m_pSprites, &g_Animations[o.slot].m_Sprites) << o.code;
        EXPECT_EQ(a->m_Speed, g_Animations[o.slot].m_FrameStep) << o.code;
        EXPECT_EQ(a->m_Position, 0.0f);
    }
    EXPECT_EQ(FixedAnimationForObject(9600), nullptr);
}

TEST_F(AnimationSlots, CountsBeyondTheSlotsOrTheFileAreCut)
{
    // Surplus records are logged and dropped, yet the parse succeeds. An ASSERT inside the lambda
    // leaves just the lambda, not the test.
    std::string log = LoggedBy([&] { ASSERT_TRUE(ParseList(BuildAnimationList(Entries(60)))); });
    EXPECT_NE(log.find("60 records for 50 slots"), std::string::npos);
    EXPECT_STREQ(g_Animations[49].m_Name, "Data\\Objects\\Animation\\Anim49.les");

    auto file = BuildAnimationList(Entries(5));
    // Keeps the 4-byte count, three whole records and 20 bytes of the fourth, while the count
    // still says 5. The partial record must not fill slot 3, and slot 49, filled by the previous
    // list, must be empty again.
    file.resize(4 + 3 * ANF_RECORD_SIZE + 20);
    log = LoggedBy([&] { ASSERT_TRUE(ParseList(file)); });
    EXPECT_NE(log.find("ends after 3 of 5"), std::string::npos);
    EXPECT_STREQ(g_Animations[2].m_Name, "Data\\Objects\\Animation\\Anim2.les");
    EXPECT_STREQ(g_Animations[3].m_Name, "");
    EXPECT_STREQ(g_Animations[49].m_Name, "");

    file = BuildAnimationList(Entries(2));
    // Byte 3 is the top byte of the little-endian count, so 2 becomes 0x80000002, negative when
    // signed. It is taken as an empty list, not as an error.
    file[3] = 0x80; // a negative count
    ASSERT_TRUE(ParseList(file));
    EXPECT_STREQ(g_Animations[0].m_Name, "");

    // Three bytes cannot hold the count, and this does fail the parse.
    EXPECT_FALSE(ParseList({1, 0, 0}));

    // a name that fills its 30 bytes keeps 29 characters
    file = BuildAnimationList(Entries(1));
    std::fill(file.begin() + 4, file.begin() + 4 + ANF_NAME_SIZE, 'n');
    ASSERT_TRUE(ParseList(file));
    EXPECT_EQ(std::string(g_Animations[0].m_Name), "Data\\Objects\\Animation\\" + std::string(29, 'n') + ".les");
}

TEST_F(AnimationSlots, RawAndBmpFramesLoad)
{
    auto shortRaw = MakeRawAnimationFrame(4, 3, Solid(4, 3, 0xF0F0));
    shortRaw.resize(shortRaw.size() - 4); // the form whose last two pixels are not stored
    const std::vector<std::uint32_t> red(5 * 5, 0xFF0000);
    TAnimationSlot& slot = SlotWithFrames({MakeRawAnimationFrame(8, 6, Solid(8, 6, 0xFF00)), shortRaw,
                                           MakeBmp24(5, 5, red)});
    LoadAnimation(0);
    EXPECT_TRUE(slot.Loaded());
    ASSERT_EQ(slot.m_Sprites.m_Count, 3);
    const plat::Texture* raw = slot.m_Sprites.FrameTexture(0);
    ASSERT_NE(raw, nullptr);
    // Row 5, column 7 is the last pixel of the 8 by 6 frame, so the full form is read to its end.
    EXPECT_EQ(raw->Pixels().Row16(5)[7], 0xFF00);
    const plat::Texture* cut = slot.m_Sprites.FrameTexture(1);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Pixels().Row16(0)[0], 0xF0F0);
    // Of 12 pixels 10 are stored. Row 2, column 1 is index 2 * 4 + 1 = 9, the last stored one; the
    // two after it read as zero.
    EXPECT_EQ(cut->Pixels().Row16(2)[1], 0xF0F0);
    EXPECT_EQ(cut->Pixels().Row16(2)[2], 0);
    EXPECT_EQ(cut->Pixels().Row16(2)[3], 0);
    EXPECT_NE(slot.m_Sprites.FrameTexture(2), nullptr);
    // the size of the last raw frame is the slot's
    EXPECT_EQ(slot.m_FrameWidth, 4);
    EXPECT_EQ(slot.m_FrameHeight, 3);
    // The archive is closed again once the frames are loaded.
    EXPECT_EQ(GetLesEntryCount(LES_SLOT_ANIMATION), 0u);

    EXPECT_TRUE(FreeAnimations());
    EXPECT_EQ(slot.m_Sprites.m_Count, 0);
    EXPECT_FALSE(slot.Loaded());
}

TEST_F(AnimationSlots, TinyRawFramesReadOnlyWithinTheirEntries)
{
    // Entries whose size matches a raw form of one or two pixels; the shorter form of a single
    // pixel is smaller than the head and stores no pixel.
    const struct {
        int w, h;
        std::size_t cut; // bytes taken off the full form
        // The expected first pixel: zero where the cut removed it, as in the 2 by 1 frame whose
        // two pixels are exactly the 4 bytes taken off.
        std::uint16_t first;
    } cases[] = {{1, 1, 4, 0}, {1, 1, 0, 0xF00F}, {2, 1, 4, 0}, {1, 2, 0, 0xF00F}};
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& c : cases) {
        auto frame = MakeRawAnimationFrame(c.w, c.h, Solid(c.w, c.h, 0xF00F));
        frame.resize(frame.size() - c.cut);
        frames.push_back(frame);
    }
    TAnimationSlot& slot = SlotWithFrames(frames);
    LoadAnimation(slot);
    ASSERT_EQ(slot.m_Sprites.m_Count, static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const plat::Texture* t = slot.m_Sprites.FrameTexture(static_cast<int>(i));
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->Pixels().Row16(0)[0], cases[i].first) << i;
    }
}

TEST_F(AnimationSlots, FirstFailedFrameStopsTheLoad)
{
    // The garbage sits between two good frames: the one before it stays loaded and the one after
    // it is not reached, hence a count of 1.
    std::vector<std::uint8_t> garbage(50, 0x11);
    TAnimationSlot& slot = SlotWithFrames({MakeRawAnimationFrame(8, 6, Solid(8, 6, 0xFF00)), garbage,
                                           MakeRawAnimationFrame(8, 6, Solid(8, 6, 0xFF00))});
    // a raw frame one byte short of either form is no picture either
    std::string log = LoggedBy([&] { LoadAnimation(slot); });
    EXPECT_NE(log.find("Animation load failed in Data\\Objects\\Animation\\Test.les"), std::string::npos);
    EXPECT_EQ(slot.m_Sprites.m_Count, 1);
    EXPECT_EQ(GetLesEntryCount(LES_SLOT_ANIMATION), 0u);

    auto oneShort = MakeRawAnimationFrame(8, 6, Solid(8, 6, 0xFF00));
    oneShort.pop_back();
    TAnimationSlot& again = SlotWithFrames({oneShort});
    LoggedBy([&] { LoadAnimation(again); });
    EXPECT_EQ(again.m_Sprites.m_Count, 0);

    // No archive of this name exists. The slot still counts as loaded, with its frame count
    // dropped from the listed 4 to 0.
    ASSERT_TRUE(ParseList(BuildAnimationList({{"Missing", 0, 1.0f, 4}})));
    log = LoggedBy([&] { LoadAnimation(0); });
    EXPECT_NE(log.find("animation file load failed in Data\\Objects\\Animation\\Missing.les"), std::string::npos);
    EXPECT_TRUE(g_Animations[0].Loaded());
    EXPECT_EQ(g_Animations[0].m_FrameCount, 0);
}

TEST_F(AnimationSlots, LoadingABoundSlotRebindsItsInstance)
{
    // Nineteen entries reach slot 18, the highest one a map object uses. Slot 8, which code 9601
    // draws from, is replaced by one with a real archive.
    std::vector<AnimationSlotEntry> entries = Entries(19);
    entries[8] = {"Oil", 0, 0.1f, 2, 8, 6};
    EXPECT_TRUE(WriteLesArchive(dir.Path(), "Data/Objects/Animation/Oil.les",
                                {{"a", 1, MakeRawAnimationFrame(8, 6, Solid(8, 6, 0xF00F))},
                                 {"b", 2, MakeRawAnimationFrame(8, 6, Solid(8, 6, 0xF0F0))}}));
    ASSERT_TRUE(ParseList(BuildAnimationList(entries)));
    TAnimationStruct* oil = FixedAnimationForObject(9601);
    // The end frame stays 0 until the frames are loaded, although the list already promises 2. The
    // pointer is taken before the load, so the later check proves that the same instance is
    // updated.
    EXPECT_EQ(oil->m_EndFrame, 0);
    LoadAnimation(8);
    EXPECT_EQ(oil->m_EndFrame, 2);
}

TEST_F(AnimationSlots, SampleListLoadsEverySlot)
{
    ASSERT_TRUE(WriteAnimationSlots(dir.Path()));
    ASSERT_TRUE(LoadAnimationList());
    const auto entries = SampleAnimationSlots();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LoadAnimation(static_cast<int>(i));
        EXPECT_EQ(g_Animations[i].m_Sprites.m_Count, entries[i].frames) << entries[i].name;
    }
    // The same call now fails, which shows that the earlier success depended on this file.
    std::filesystem::remove(dir / "Data/Animation.anf");
    const std::string log = LoggedBy([] { EXPECT_FALSE(LoadAnimationList()); });
    EXPECT_NE(log.find("Cant open Data\\Animations.anf"), std::string::npos);
}

} // namespace anim_slots_test
