/*
 * Checks how a slider turns pointer positions into a value from 0 to 1, and that value into a
 * place for its knob. The fixture puts one slider on a screen and sends events through the screen,
 * so the container's routing is tested along with the widget. A press starts a drag, moves change
 * the value, and the drag ends with a release or as soon as the button is seen to be up. Position
 * and button state are set before each event, because the slider looks at both the event and the
 * current pointer.
 */
#include "ui/widgets/slider.h"

#include <gtest/gtest.h>

#include "ui/widgets/text_windows.h"
#include "widget_fixture.h"

namespace slider_test {

namespace {

class SliderTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The counter is static because the callback captures nothing, so a count from the
        // previous test has to be cleared.
        s_Changes = 0;
        screen = OpenScreen(100, 100, 500, 300);
        slider = screen->AddOwnedChild(new TSlider(80, "sliderback.bmp", 50, 60, 256, 32), "test");
        // The knob has to come before the callback, since SetLabel drops m_OnChange.
        slider->SetLabel(81, "slider.bmp");
        slider->m_OnChange = [](TSlider*, std::int32_t, std::int32_t) { ++s_Changes; };
    }
    bool Send(std::uint8_t code, std::int32_t x, bool leftHeld)
    {
        // The pointer is placed in display coordinates while the event carries coordinates
        // relative to the screen. Height 70 lies within the slider, which covers 60 to 92.
        PointerAt(screen->m_X + x, screen->m_Y + 70, leftHeld);
        return screen->HandleEvent(code, x, 70, 0);
    }
    TContainer* screen = nullptr;
    TSlider* slider = nullptr;
    static inline int s_Changes = 0;
};

TEST_F(SliderTest, TheKnobSitsWhereTheValueSays)
{
    ASSERT_NE(slider->Knob(), nullptr);
    EXPECT_EQ(slider->Knob()->m_W, 16);
    // A new slider stands at one half: the knob can travel 256 - 16 = 240, so it sits at 50 + 120
    // = 170.
    EXPECT_EQ(slider->Knob()->m_X, 50 + (256 - 16) / 2);
    EXPECT_EQ(slider->Knob()->m_Y, 60);
    slider->SetLabel(81, "slider.bmp");
    EXPECT_EQ(slider->m_OnChange, nullptr) << "a new knob drops the change callback";
}

TEST_F(SliderTest, TheEndsOfTheTrackAreZeroAndOne)
{
    // The value is measured over the full width, but the knob travels 16 less. At x 178 the value
    // is 128 / 256 = 0.5 and the knob stands at 50 + 0.5 * 240 = 170.
    struct Case {
        std::int32_t x;
        float value;
        std::int16_t knobX;
    } cases[] = {{50, 0.0f, 50}, {306, 1.0f, 50 + 240}, {178, 0.5f, 50 + 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Send(WE_LEFT_PRESS, c.x, true);
        EXPECT_FALSE(Send(WE_LEFT_RELEASE, c.x, false));
        EXPECT_FLOAT_EQ(slider->m_Value, c.value);
        EXPECT_EQ(slider->Knob()->m_X, c.knobX);
        EXPECT_EQ(slider->m_Dragging, 0);
    }
}

TEST_F(SliderTest, DraggingReportsEachChange)
{
    EXPECT_TRUE(Send(WE_LEFT_PRESS, 100, true));
    EXPECT_EQ(s_Changes, 1) << "the press reports at once";
    EXPECT_TRUE(Send(WE_MOVE, 114, true));
    EXPECT_FLOAT_EQ(slider->m_Value, 64.0f / 256.0f);
    EXPECT_EQ(s_Changes, 2);
    EXPECT_FALSE(Send(WE_MOVE, 114, true)) << "an unchanged pointer is ignored";
    EXPECT_FALSE(Send(WE_MOVE, 200, false)) << "the lifted button ends the drag";
    EXPECT_EQ(slider->m_Dragging, 0);
    // The move to 200 came with the button up, so the value stays at (114 - 50) / 256 = 0.25.
    EXPECT_FLOAT_EQ(slider->m_Value, 64.0f / 256.0f);
}

// A drag that leaves the slider keeps the pointer: past either end the knob stays at that end,
// and the drag ends only with the button.
TEST_F(SliderTest, ADragThatLeavesTheSliderHoldsItsEndUntilTheButtonIsLifted)
{
    Send(WE_LEFT_PRESS, 100, true);
    PointerAt(screen->m_X + 100, screen->m_Y + 250, true);
    // Drawing also checks the button. It is still held, so the drag goes on although the pointer
    // is below the slider.
    slider->Draw();
    EXPECT_EQ(slider->m_Dragging, 1);
    EXPECT_TRUE(slider->HoldsPointer());
    EXPECT_TRUE(screen->HoldsPointer());
    // The container hands it the pointer's events wherever the pointer is.
    PointerAt(screen->m_X + 390, screen->m_Y + 250, true);
    screen->HandleEvent(WE_MOVE, 390, 250, 0);
    EXPECT_FLOAT_EQ(slider->m_Value, 1.0f);
    PointerAt(screen->m_X + 2, screen->m_Y + 5, true);
    screen->HandleEvent(WE_MOVE, 2, 5, 0);
    EXPECT_FLOAT_EQ(slider->m_Value, 0.0f);
    // The release jumps from the left end to the right, so the value of 1 can only come from the
    // position of the release itself.
    PointerAt(screen->m_X + 395, screen->m_Y + 5, false);
    screen->HandleEvent(WE_LEFT_RELEASE, 395, 5, 0);
    EXPECT_FLOAT_EQ(slider->m_Value, 1.0f) << "released past the right end";
    EXPECT_EQ(slider->m_Dragging, 0);
    // A release that went elsewhere ends the drag at the next draw.
    Send(WE_LEFT_PRESS, 100, true);
    PointerAt(screen->m_X + 100, screen->m_Y + 250, false);
    slider->Draw();
    EXPECT_EQ(slider->m_Dragging, 0);
}

TEST_F(SliderTest, ATrackOfNoWidthGivesZero)
{
    // The value is a position divided by the width, so a width of 0 needs its own answer.
    slider->m_W = 0;
    slider->HandleEvent(WE_LEFT_RELEASE, 50, 70, 0);
    EXPECT_FLOAT_EQ(slider->m_Value, 0.0f);
}

TEST_F(SliderTest, TrackAndKnobAreDrawn)
{
    slider->m_Value = 0.25f;
    // Writing m_Value does not move the knob. PlaceKnob does: 0.25 * 240 puts it 60 from the left
    // edge.
    slider->PlaceKnob();
    PointerAt(0, 0, false);
    screen->Draw();
    const int sx = screen->m_X + 50, sy = screen->m_Y + 60;
    // Two pixels in is clear of the knob, which covers 60 to 75, so this point shows the bare
    // track.
    EXPECT_EQ(Pixel(sx + 2, sy + 2), PixelOf(*slider->m_Picture, 2, 2));
    EXPECT_EQ(Pixel(sx + 60 + 8, sy + 16), PixelOf(*slider->Knob()->m_Picture, 8, 16));
}

} // namespace

} // namespace slider_test
