/*
 * Feeds mouse input into the platform layer's buffered mouse and checks the records that a reader
 * takes out again. Input enters in three ways: straight through AddMotion and AddButton, as
 * hand-built SDL events given to HandleMouseSdlEvent, or as scripted events fetched back from
 * SDL's queue. The fixture builds a new input system, mouse and notify event for each test. A test
 * must call Acquire before its input counts, and then compares what Drain or Read returns.
 */
#include "platform/input.h"
#include "platform/scripted_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace input_test {

namespace {

class BufferedMouse : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use mouse without
    // checking it again.
    void SetUp() override
    {
        input = plat::InputSystem::Create();
        ASSERT_TRUE(input);
        mouse = input->CreateMouse();
        ASSERT_TRUE(mouse);
        mouse->SetNotifyEvent(&event);
    }

    // Stops at the first result that is not a record, so Empty, NotAcquired and InputLost all end
    // it alike. Tests that care which of them came call Read themselves.
    std::vector<plat::MouseRecord> Drain()
    {
        std::vector<plat::MouseRecord> out;
        plat::MouseRecord r;
        while (mouse->Read(r) == plat::MouseRead::Record)
            out.push_back(r);
        return out;
    }

    // Members are destroyed in reverse order: the mouse goes first, while the event whose address
    // it was given and the input system that made it still exist.
    std::unique_ptr<plat::InputSystem> input;
    plat::Event event;
    std::unique_ptr<plat::MouseDevice> mouse;
};

} // namespace

TEST_F(BufferedMouse, NothingIsRecordedUntilAcquired)
{
    mouse->AddMotion(5, 5, 1);
    mouse->AddButton(0, true, 2);
    plat::MouseRecord r;
    EXPECT_EQ(mouse->Read(r), plat::MouseRead::NotAcquired);
    EXPECT_FALSE(event.IsSet());

    // Acquiring does not bring back the earlier motion and press: the buffer starts empty.
    mouse->Acquire();
    EXPECT_EQ(mouse->Read(r), plat::MouseRead::Empty);
}

TEST_F(BufferedMouse, MotionBecomesSignedAxisRecordsSharingASequence)
{
    mouse->Acquire();
    mouse->AddMotion(-3, 7, 1000);
    mouse->AddMotion(4, 0, 1001);
    mouse->AddButton(1, true, 1002);
    mouse->AddButton(1, false, 1003);
    // Four inputs came in, but the event holds a single signal and this wait uses it up. A reader
    // therefore has to empty the buffer on each wake-up instead of taking one record per signal.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.IsSet()) << "auto-reset: one wake-up per signal";

    const auto records = Drain();
    // Two records for the first motion, one for the second and one for each button change: 2 + 1 +
    // 1 + 1 = 5.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].offset, plat::kMouseOfsX);
    // The cast brings the sign back; as an unsigned 32-bit value, -3 reads 0xFFFFFFFD.
    EXPECT_EQ(static_cast<std::int32_t>(records[0].data), -3);
    EXPECT_EQ(records[1].offset, plat::kMouseOfsY);
    EXPECT_EQ(static_cast<std::int32_t>(records[1].data), 7);
    // The common sequence number is what tells a reader that both axes belong to one movement.
    EXPECT_EQ(records[0].sequence, records[1].sequence);
    EXPECT_EQ(records[0].timeStamp, 1000u);
    EXPECT_EQ(records[2].offset, plat::kMouseOfsX) << "a motion without y change gives no y record";
    EXPECT_LT(records[1].sequence, records[2].sequence);
    EXPECT_EQ(records[3].offset, plat::kMouseOfsButton1);
    EXPECT_EQ(records[3].data, plat::kMouseButtonPressed);
    EXPECT_EQ(records[4].data, 0u);
    EXPECT_EQ(records[4].timeStamp, 1003u);
}

TEST_F(BufferedMouse, AFullBufferDropsTheOldestRecords)
{
    mouse->Acquire();
    ASSERT_EQ(mouse->BufferSize(), 64u);
    // The time stamp is the loop index, so it shows which records survive: 70 go into 64 places, 0
    // to 5 are dropped, and 6 to 69 remain in order.
    for (int i = 0; i < 70; ++i)
        mouse->AddButton(0, i % 2 == 0, static_cast<std::uint32_t>(i));
    EXPECT_EQ(mouse->Queued(), 64u);
    // Asking for the overflow also clears it, so the second call answers false.
    EXPECT_TRUE(mouse->TakeOverflow());
    EXPECT_FALSE(mouse->TakeOverflow());
    const auto records = Drain();
    ASSERT_EQ(records.size(), 64u);
    EXPECT_EQ(records.front().timeStamp, 6u);
    EXPECT_EQ(records.back().timeStamp, 69u);
    EXPECT_FALSE(mouse->SetBufferSize(0));
}

TEST_F(BufferedMouse, LosingTheFocusDropsTheBufferAndReportsLostInputOnce)
{
    mouse->Acquire();
    mouse->AddMotion(1, 1, 1);
    // Clears the signal raised by the motion; otherwise the check below would pass even if
    // LoseInput signalled nothing.
    event.Reset();
    mouse->LoseInput();
    EXPECT_TRUE(event.IsSet()) << "the reader must wake up to re-acquire";
    EXPECT_FALSE(mouse->IsAcquired());
    plat::MouseRecord r;
    // The motion queued before the loss is not delivered. The loss itself is reported by one Read,
    // and after that the mouse is merely not acquired.
    EXPECT_EQ(mouse->Read(r), plat::MouseRead::InputLost);
    EXPECT_EQ(mouse->Read(r), plat::MouseRead::NotAcquired);
    mouse->AddMotion(1, 1, 2);
    EXPECT_EQ(mouse->Queued(), 0u);

    // Acquiring again makes the mouse usable, and the first record is the new motion with 2, not
    // an older one with 1.
    mouse->Acquire();
    mouse->AddMotion(2, 0, 3);
    EXPECT_EQ(mouse->Read(r), plat::MouseRead::Record);
    EXPECT_EQ(r.data, 2u);
}

TEST_F(BufferedMouse, OnlyOneSystemMouseAtATime)
{
    EXPECT_FALSE(input->CreateMouse());
    // Destroying the mouse frees the single place: with no mouse an injected motion is refused,
    // and a new mouse can be created.
    mouse.reset();
    EXPECT_FALSE(plat::InjectMouseMotion(1, 1, 0));
    EXPECT_TRUE(input->CreateMouse());
}

TEST_F(BufferedMouse, SdlEventsOfThePumpBecomeRecords)
{
    mouse->Acquire();
    // Zeroing leaves windowID at 0, so the motion counts as relative and the button events below
    // add no position records.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = 500;
    e.motion.xrel = 12;
    e.motion.yrel = -4;
    EXPECT_TRUE(plat::HandleMouseSdlEvent(e));
    // SDL_Event is a union, so it is cleared before each reuse; fields left from the motion would
    // otherwise be read as button fields.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.timestamp = 510;
    e.button.button = SDL_BUTTON_RIGHT;
    EXPECT_TRUE(plat::HandleMouseSdlEvent(e));
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.timestamp = 520;
    e.button.button = SDL_BUTTON_LEFT;
    EXPECT_TRUE(plat::HandleMouseSdlEvent(e));
    // A key event is not the mouse's: it is refused and leaves no record, which is why four are
    // expected below.
    e = {};
    e.type = SDL_KEYDOWN;
    EXPECT_FALSE(plat::HandleMouseSdlEvent(e));

    const auto records = Drain();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(static_cast<std::int32_t>(records[0].data), 12);
    EXPECT_EQ(static_cast<std::int32_t>(records[1].data), -4);
    EXPECT_EQ(records[2].offset, plat::kMouseOfsButton1);
    EXPECT_EQ(records[2].data, plat::kMouseButtonPressed);
    EXPECT_EQ(records[3].offset, plat::kMouseOfsButton0);
    EXPECT_EQ(records[3].data, 0u);
    EXPECT_EQ(records[3].timeStamp, 520u);

    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_TRUE(plat::HandleMouseSdlEvent(e));
    plat::MouseRecord r;
    EXPECT_EQ(mouse->Read(r), plat::MouseRead::InputLost);
}

// A window's motion event tells where the pointer is on the picture, whichever kind of pointer moved
// it (a pointer warped to a place, a tablet, a remote machine's pointer send no relative motion that
// means anything): it becomes one position record of both axes. An event no window sent (a program
// made it) moves by its relative motion, or goes to its place when it has none. A window's button
// event places the pointer first.
TEST_F(BufferedMouse, AWindowsEventsTellWhereThePointerIs)
{
    mouse->Acquire();
    // The first case carries both a place and a relative motion of 25, 4, and only the place may
    // come out.
    const struct {
        const char* name;
        std::uint32_t windowId;
        std::int32_t x, y, xrel, yrel;
        std::vector<std::pair<std::uint32_t, std::int32_t>> records;
    } cases[] = {
        {"a window's motion", 7, 300, -2, 25, 4, {{plat::kMouseOfsPositionX, 300}, {plat::kMouseOfsPositionY, -2}}},
        {"a warp: no relative motion", 7, 40, 50, 0, 0, {{plat::kMouseOfsPositionX, 40}, {plat::kMouseOfsPositionY, 50}}},
        {"a program's relative motion", 0, 0, 0, -6, 9, {{plat::kMouseOfsX, -6}, {plat::kMouseOfsY, 9}}},
        {"a program's motion to a place", 0, 120, 80, 0, 0, {{plat::kMouseOfsPositionX, 120}, {plat::kMouseOfsPositionY, 80}}},
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = c.windowId;
        e.motion.x = c.x;
        e.motion.y = c.y;
        e.motion.xrel = c.xrel;
        e.motion.yrel = c.yrel;
        EXPECT_TRUE(plat::HandleMouseSdlEvent(e));
        // Emptying the buffer in each round keeps one case's records out of the next.
        const auto records = Drain();
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].offset, c.records[i].first) << c.name;
            EXPECT_EQ(static_cast<std::int32_t>(records[i].data), c.records[i].second) << c.name;
            EXPECT_EQ(records[i].sequence, records[0].sequence) << "one motion, one sequence";
        }
    }
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = 7;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 512;
    e.button.y = 384;
    EXPECT_TRUE(plat::HandleMouseSdlEvent(e));
    const auto records = Drain();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].offset, plat::kMouseOfsPositionX);
    EXPECT_EQ(records[0].data, 512u);
    EXPECT_EQ(records[1].offset, plat::kMouseOfsPositionY);
    EXPECT_EQ(records[1].data, 384u);
    EXPECT_EQ(records[2].offset, plat::kMouseOfsButton0);
    EXPECT_EQ(records[2].data, plat::kMouseButtonPressed);
}

// A script's pointer events come from no window: a window's event is a place on the window that the
// renderer maps onto the picture (scaled when the picture fills a larger screen), while the script's
// motion is in the picture's pixels already. They reach the mouse as relative motion, and a
// scripted press goes down where the cursor stands.
TEST_F(BufferedMouse, ScriptedPointerEventsMoveByTheirOwnMotion)
{
    mouse->Acquire();
    // Events left in SDL's queue by earlier code would otherwise be fetched below and spoil the
    // count of two.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(plat::PushMouseMotionEvent(-40, 25, plat::kHeldLeft));
    ASSERT_TRUE(plat::PushMouseButtonEvent(1, true));
    SDL_Event e{};
    std::vector<SDL_Event> events;
    // SDL numbers motion, button down and button up consecutively, so this range takes all three
    // kinds, one event at a time, until none is left.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP) == 1)
        events.push_back(e);
    ASSERT_EQ(events.size(), 2u);
    for (const SDL_Event& pushed : events) {
        EXPECT_EQ(pushed.type == SDL_MOUSEMOTION ? pushed.motion.windowID : pushed.button.windowID, 0u);
        EXPECT_TRUE(plat::HandleMouseSdlEvent(pushed));
    }
    const auto records = Drain();
    // Two axis records and the press; unlike a window's button event, the scripted one adds no
    // position records before it.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].offset, plat::kMouseOfsX);
    EXPECT_EQ(static_cast<std::int32_t>(records[0].data), -40);
    EXPECT_EQ(records[1].offset, plat::kMouseOfsY);
    EXPECT_EQ(static_cast<std::int32_t>(records[1].data), 25);
    EXPECT_EQ(records[2].offset, plat::kMouseOfsButton1);
    EXPECT_EQ(records[2].data, plat::kMouseButtonPressed);
}

} // namespace input_test
