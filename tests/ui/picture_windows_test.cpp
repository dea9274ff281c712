/*
 * Checks the picture widgets: an animated picture described by a small text file, a gauge with a
 * bar, the loading bar that drives such a gauge, and a shade that darkens part of the screen. The
 * parser is called directly and judged by its result and the error log. The widget tests share a
 * fixture with a 1024 by 768 screen; they add a window, draw it and compare surface pixels with
 * those of the source pictures. The gauge fixture builds on that one, and the shade tests depend
 * on a single global window that must be closed between uses.
 */
#include "ui/widgets/picture_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/widgets/text_windows.h"
#include "widget_fixture.h"

namespace picture_windows_test {

namespace {

TEST(InfPictureFile, FiveNumbersDescribeThePicture)
{
    // For a refused text, logged is a piece of the message that must appear, naming the field at
    // fault; for an accepted one the log has to stay empty.
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        TInfPictureDesc desc;
        const char* logged;
    } cases[] = {
        {"the sample door", "12 200 150 412 309\r\n", true, {12, 200, 150, 412, 309}, ""},
        {"any white space", " 3\t40\n\n30 -5 -7 trailing words", true, {3, 40, 30, -5, -7}, ""},
        {"no frames", "0 10 10 0 0", true, {0, 10, 10, 0, 0}, ""},
        {"a number missing", "12 200 150 412", false, {}, "no number for its y"},
        {"an empty file", "", false, {}, "no number for its frame count"},
        {"a word for a number", "12 wide 150 412 309", false, {}, "no number for its width"},
        {"too many frames", "256 1 1 0 0", false, {}, "frame count is out of range: 256"},
        {"a negative frame count", "-1 1 1 0 0", false, {}, "frame count is out of range: -1"},
        {"a negative width", "1 -1 1 0 0", false, {}, "width is out of range: -1"},
        {"a height beyond 16 bits", "1 1 40000 0 0", false, {}, "height is out of range: 40000"},
        {"a position beyond 16 bits", "1 1 1 0 -40000", false, {}, "y is out of range: -40000"},
        {"a number beyond 32 bits", "1 1 1 99999999999 0", false, {}, "x is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, so a message left by an earlier one can neither
        // satisfy a search nor spoil the check for silence.
        testsupport::WriteText(g_ErrorLog.FileName(), "");
        TInfPictureDesc desc;
        // The view passed to the parser has a length and no terminator, so the parser must stop at
        // size; for the empty file that is 0.
        const std::string text = c.text;
        EXPECT_EQ(ParseInfPicture({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, desc, "test"), c.ok);
        const std::string log = testsupport::ReadText(g_ErrorLog.FileName());
        if (c.ok) {
            EXPECT_EQ(desc.frameCount, c.desc.frameCount);
            EXPECT_EQ(desc.w, c.desc.w);
            EXPECT_EQ(desc.h, c.desc.h);
            EXPECT_EQ(desc.x, c.desc.x);
            EXPECT_EQ(desc.y, c.desc.y);
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

TEST(InfPictureFile, ALongFileIsNoDescription)
{
    std::string text = "1 1 1 1 1";
    // The five numbers are valid and the padding is white space, so the length is the one thing
    // the parser can object to.
    text.resize(5000, ' ');
    TInfPictureDesc desc;
    EXPECT_FALSE(ParseInfPicture({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, desc, "test"));
}

class PictureWindowTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The counter is static so that lambdas without a capture can reach it. It outlives a test
        // and therefore starts from 0 here.
        s_Ends = 0;
        screen = OpenScreen(0, 0, 1024, 768);
    }
    TContainer* screen = nullptr;
    static inline int s_Ends = 0;
};

TEST_F(PictureWindowTest, TheSampleDoorLoadsItsFramesAndPlace)
{
    EXPECT_EQ(InfPicturePath("door"), "Data\\Interface\\Menu\\door.inf");
    EXPECT_EQ(InfFrameEntryName("door", 11), "door11.bmp");
    // Size, place and frame count come from the description file during construction, not from the
    // caller. The place centres the door on the screen: (1024 - 200) / 2 = 412 and (768 - 150) / 2
    // = 309.
    auto* door = screen->AddOwnedChild(new TInfPicture("door"), "test");
    ASSERT_EQ(door->FrameCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(door->Frame(i)) << i;
    EXPECT_EQ(door->m_W, 200);
    EXPECT_EQ(door->m_H, 150);
    EXPECT_EQ(door->m_X, 412);
    EXPECT_EQ(door->m_Y, 309);
    EXPECT_EQ(door->m_Kind, WK_INF_PICTURE);
    // The leaves part: the middle of the door is steel in the first frame, landscape in the last.
    EXPECT_NE(PixelOf(*door->Frame(0), 100, 75), PixelOf(*door->Frame(11), 100, 75));
}

TEST_F(PictureWindowTest, AMissingDescriptionLeavesAPictureThatDrawsNothing)
{
    TInfPicture* missing = nullptr;
    // The window is made inside the lambda because the message is logged while it is constructed.
    const std::string log = LoggedBy([&] { missing = screen->AddOwnedChild(new TInfPicture("nosuch"), "test"); });
    EXPECT_NE(log.find("Data\\Interface\\Menu\\nosuch.inf does not open"), std::string::npos) << log;
    EXPECT_EQ(missing->FrameCount(), 0);
    // Playing forward with no frames must not count as having reached the end, so neither the end
    // callback nor any drawing may happen.
    missing->m_PlayMode = INF_FORWARD;
    missing->m_OnEnd = [](TInfPicture*, std::int32_t, std::int32_t) { ++s_Ends; };
    missing->Draw();
    EXPECT_EQ(s_Ends, 0);
    EXPECT_EQ(CountColour(0, 0, 1024, 768, 0), 1024 * 768);
}

// Forward from 0, eleven draws reach 11; the twelfth would reach 12, so the position is held and
// the end is called, as on each draw after it. Fourteen draws thus give 3 calls. In a loop, draws
// 12 and 24 return to 0 and draw 25 leaves the position at 1. Backward, the call already comes on
// the draw that arrives at 0, the eleventh from 11.
TEST_F(PictureWindowTest, TheAnimationAdvancesAndCallsItsEndEveryDrawOnceThere)
{
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint8_t loop;
        float speed;
        float start;
        int draws;
        float position;
        int ends;
    } cases[] = {
        {"forward to the last frame", INF_FORWARD, 0, 1.0f, 0.0f, 11, 11.0f, 0},
        {"forward, held on the last frame", INF_FORWARD, 0, 1.0f, 0.0f, 14, 11.0f, 3},
        {"forward at half speed", INF_FORWARD, 0, 0.5f, 0.0f, 23, 11.5f, 0},
        {"half speed reaching the end", INF_FORWARD, 0, 0.5f, 0.0f, 24, 11.5f, 1},
        {"forward in a loop", INF_FORWARD, 1, 1.0f, 0.0f, 25, 1.0f, 2},
        {"backward to the first frame", INF_BACKWARD, 0, 1.0f, 11.0f, 11, 0.0f, 1},
        {"backward, held on the first frame", INF_BACKWARD, 0, 1.0f, 11.0f, 13, 0.0f, 3},
        {"backward in a loop", INF_BACKWARD, 1, 1.0f, 11.0f, 12, 10.0f, 1},
        {"still", INF_STILL, 0, 1.0f, 4.0f, 5, 4.0f, 0},
    };
    auto* door = screen->AddOwnedChild(new TInfPicture("door"), "test");
    door->m_OnEnd = [](TInfPicture*, std::int32_t, std::int32_t) { ++s_Ends; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One door serves all the cases, so everything a draw reads or changes is set again,
        // including the position the last case left behind.
        door->m_PlayMode = c.mode;
        door->m_Loop = c.loop;
        door->m_Speed = c.speed;
        door->m_Position = c.start;
        s_Ends = 0;
        for (int i = 0; i < c.draws; ++i)
            door->Draw();
        EXPECT_FLOAT_EQ(door->m_Position, c.position);
        EXPECT_EQ(s_Ends, c.ends);
    }
}

TEST_F(PictureWindowTest, EachDrawShowsTheFrameOfItsPosition)
{
    auto* door = screen->AddOwnedChild(new TInfPicture("door"), "test");
    door->m_PlayMode = INF_FORWARD;
    door->m_Speed = 0.5f;
    // A draw shows the frame first and advances afterwards. At half speed the positions are 0,
    // 0.5, 1, 1.5 and 2, and the fraction is dropped to choose the frame.
    for (float expected : {0.0f, 0.0f, 1.0f, 1.0f, 2.0f}) {
        door->Draw();
        const int frame = static_cast<int>(expected);
        // The door stands at 412, 309, so the picture's pixel 100, 75 appears at that offset on
        // the screen. A second column is compared as well.
        EXPECT_EQ(Pixel(412 + 100, 309 + 75), PixelOf(*door->Frame(frame), 100, 75));
        EXPECT_EQ(Pixel(412 + 60, 309 + 75), PixelOf(*door->Frame(frame), 60, 75));
    }
}

// ---- gauge --------------------------------------------------------------------------------------

class GaugeTest : public PictureWindowTest {
protected:
    void SetUp() override
    {
        PictureWindowTest::SetUp();
        gauge = screen->AddOwnedChild(new TGauge(90, "pb_back1.bmp"), "test");
        gauge->m_X = 54;
        gauge->m_Y = 688;
        ASSERT_TRUE(gauge->SetLabel(91, "pb_img1.bmp"));
        // The bar's place is relative to the gauge, so on the screen it starts at 76, 699.
        gauge->m_BarX = 22;
        gauge->m_BarY = 11;
        gauge->m_BarW = 424;
        gauge->m_BarH = 24;
    }
    // The bar's drawn width: how far along the middle row the bar covers the gauge's own picture.
    int DrawnBarWidth(plat::Surface* target)
    {
        // Row 11 + 12 is the middle of the 24 rows of the bar, the same as row 23 of the gauge's
        // own picture.
        const int y = gauge->m_Y + 11 + 12;
        const plat::Surface& back = *gauge->m_Picture;
        int w = 0;
        // Looks 16 pixels past the 424 of the bar, so a bar drawn too wide is noticed. The last
        // differing pixel decides, so a bar pixel that happens to match the plate does no harm.
        for (int x = 0; x < 440; ++x)
            if (target->Pixels().Row16(y)[gauge->m_X + 22 + x] != PixelOf(back, 22 + x, 23))
                w = x + 1;
        return w;
    }
    TGauge* gauge = nullptr;
};

// The filled part is the bar's width times (value - minimum) / (maximum - minimum): for 20 to 120
// at 70 that is 424 * 50 / 100 = 212. Equal limits leave nothing to divide by and count as full,
// while reversed ones hold the value to the minimum.
TEST_F(GaugeTest, TheBarFillsByTheValueAboveTheMinimum)
{
    struct Case {
        const char* name;
        std::int16_t minimum;
        std::int16_t maximum;
        std::int16_t value;
        std::int16_t held;
        int width;
    } cases[] = {
        {"full", 0, 100, 100, 100, 424},
        {"a value above the maximum is held to it", 0, 100, 150, 100, 424},
        {"a value of 0 still shows a pixel", 0, 100, 0, 0, 1},
        {"a value below the minimum is held to it", 10, 100, -5, 10, 1},
        {"minimum 20, maximum 120, value 120", 20, 120, 120, 120, 424},
        {"minimum 20, maximum 120, value 70", 20, 120, 70, 70, 212},
        {"no range, at its maximum", 50, 50, 50, 50, 424},
        {"a range the wrong way round", 80, 40, 60, 80, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gauge->m_Min = c.minimum;
        gauge->m_Max = c.maximum;
        gauge->m_Value = c.value;
        // Clears what the previous case drew, so a wider bar from before cannot be measured again.
        FillSurface(g_pDDSBack, 0);
        gauge->Draw();
        EXPECT_EQ(gauge->m_Value, c.held);
        // A width of 1 in the table stands for an empty bar: FilledWidth gives 0 and drawing still
        // puts down one pixel.
        EXPECT_EQ(gauge->FilledWidth(424), c.width == 1 ? 0 : c.width);
        EXPECT_EQ(DrawnBarWidth(g_pDDSBack), c.width);
        EXPECT_LE(gauge->FilledWidth(gauge->Bar()->m_PictureWidth), gauge->Bar()->m_PictureWidth)
            << "the source never reaches past the bar picture";
    }
}

TEST_F(GaugeTest, AFullBarShowsTheWholeBarPicture)
{
    gauge->m_Min = 20;
    gauge->m_Max = 120;
    gauge->m_Value = 120;
    gauge->Draw();
    const plat::Surface& bar = *gauge->Bar()->m_Picture;
    const int x = gauge->m_X + 22, y = gauge->m_Y + 11;
    // Column 423 is the last of 424. With a minimum of 20 it also shows that the minimum is
    // subtracted, both in the drawn width and in the part taken from the picture.
    EXPECT_EQ(Pixel(x + 423, y + 5), PixelOf(bar, 423, 5)) << "the last column of the bar";
    EXPECT_EQ(Pixel(x + 1, y + 5), PixelOf(bar, 1, 5));
    EXPECT_EQ(Pixel(gauge->m_X + 2, gauge->m_Y + 2), PixelOf(*gauge->m_Picture, 2, 2)) << "the gauge's plate";
}

TEST_F(GaugeTest, TheLoadingBarDrawsStraightToTheVisibleSurface)
{
    g_LoadingGauge = gauge;
    FillSurface(g_pDDSPrimary, 0);
    DrawLoadingBar(50);
    EXPECT_EQ(gauge->m_Value, 50);
    EXPECT_EQ(DrawnBarWidth(g_pDDSPrimary), 212);
    EXPECT_EQ(CountColour(0, 0, 1024, 768, 0), 1024 * 768) << "the back surface is left alone";
    gauge->m_Min = 20;
    gauge->m_Max = 120;
    // Progress is a percentage, not a gauge value: 50 percent of the range 20 to 120 is 20 + 50 =
    // 70. The 250 below is held to the maximum, 120.
    DrawLoadingBar(50);
    EXPECT_EQ(gauge->m_Value, 70) << "the progress is mapped to the gauge's range";
    DrawLoadingBar(250);
    EXPECT_EQ(gauge->m_Value, 120);
    CloseWindow(screen);
    EXPECT_EQ(g_LoadingGauge, nullptr) << "a destroyed gauge is no longer the loading gauge";
    // With no loading gauge set, the call has to return without drawing.
    DrawLoadingBar(10);
}

// ---- shade --------------------------------------------------------------------------------------

TEST(ShadeOpacity, IsFifteenHundredthsOfThePercent)
{
    // The product is cut, not rounded, and held to 0 to 15: 50 gives 7.5 and so 7, 6.7 gives 1.005
    // and so 1, 6.6 gives 0.99 and so 0.
    struct Case {
        float percent;
        std::uint8_t opacity;
    } cases[] = {{100.0f, 15}, {50.0f, 7}, {0.0f, 0}, {6.7f, 1}, {6.6f, 0}, {250.0f, 15}, {-10.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(ShadeOpacity(c.percent), c.opacity);
    }
}

TEST_F(PictureWindowTest, TheShadeDarkensWhatLiesUnderItByItsOpacity)
{
    // The fixture's screen is closed so that the shade is drawn straight over the white surface.
    CloseWindow(screen);
    // Each of the 15 steps takes 17 from a channel of 255, since 15 * 17 = 255. At 50 percent the
    // opacity is 7, which leaves 255 - 119 = 136.
    struct Case {
        float percent;
        int channel; // what a white pixel becomes
    } cases[] = {{100.0f, 0}, {50.0f, 255 - 7 * 17}, {0.0f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        FillSurface(g_pDDSBack, MakeColor16(255, 255, 255));
        // Left, top, right and bottom, with the last two outside the shade: row 150 must stay
        // white, as must column 99.
        const std::int32_t rect[4] = {100, 50, 300, 150};
        TContainer* shade = ShowShadeWindow(rect, c.percent);
        ASSERT_NE(shade, nullptr);
        EXPECT_EQ(static_cast<TShadeWindow*>(shade)->Opacity(), ShadeOpacity(c.percent));
        DrawAllWindows();
        const std::uint32_t inside = plat::PixelToColorRef(g_pDDSBack->Format(), Pixel(150, 100));
        // The tolerance of 8 allows for 16-bit pixels, where a channel of 5 bits moves in steps of
        // about 8.
        EXPECT_NEAR(static_cast<int>(inside & 0xFF), c.channel, 8);
        EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), c.channel, 8);
        EXPECT_EQ(Pixel(99, 100), MakeColor16(255, 255, 255)) << "outside the rectangle";
        EXPECT_EQ(Pixel(150, 150), MakeColor16(255, 255, 255));
        // Without this the next case would get the same window back, with the old opacity, because
        // showing a shade returns the one already open.
        CloseShadeWindow();
        EXPECT_EQ(g_ShadeWindow, nullptr);
    }
}

TEST_F(PictureWindowTest, OneShadeAtATimeTakingTheMouseOverIt)
{
    const std::int32_t rect[4] = {0, 0, 1024, 768};
    TContainer* shade = ShowShadeWindow(rect, 60.0f);
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->m_Kind, WK_WINDOW);
    EXPECT_EQ(ShowShadeWindow(rect, 20.0f), shade) << "a second call finds the first";
    EXPECT_EQ(g_WindowTop, shade);
    // The fixture's screen and the one shade; a second shade would make it 3.
    EXPECT_EQ(g_WindowCount, 2);
    EXPECT_EQ(FindWindowAt(500, 300), shade) << "the screen below gets no mouse event";
    CloseAllWindows();
    EXPECT_EQ(g_ShadeWindow, nullptr) << "closing every window forgets the shade";
    // Closing must accept that there is no shade left.
    CloseShadeWindow();
    // Starts the window system again after everything was closed, before the fixture's own
    // TearDown runs.
    InitWindows();
}

} // namespace

} // namespace picture_windows_test
