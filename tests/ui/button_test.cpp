/*
 * Drives a button through its container with made-up pointer and key events, then checks the
 * frame, the pressed flag, the callback counts and the pixels left on the back surface. ButtonTest
 * holds a plain push button, and InfoButtonTest holds a bar or caption whose value comes from a
 * unit, a building or a number. Callbacks carry no test object, so they report through static
 * counters that SetUp clears. The info values are worked out while drawing, so those tests set the
 * inputs, call Draw and read the button afterwards. Pixel tests compare the back surface with the
 * button's own picture, so they hold no colour tables.
 */
#include "ui/widgets/button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "devices/image_files.h"
#include "ui/widgets/text_windows.h"
#include "widget_fixture.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace button_test {

namespace {

// Fixture with one button at (20, 30) inside a 400 by 300 screen window. The callbacks count into
// static members because their signature has no room for the fixture. There is no TearDown here:
// the container holds the button, and the test deletes neither of them.
class ButtonTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The window stands at (100, 50) on purpose. Container and screen coordinates then differ,
        // so a mix-up of the two shows as a failure instead of passing by luck.
        screen = OpenScreen(100, 50, 400, 300);
        button = CreateMenuButton(20, 30, screen, "ok.bmp", 10, nullptr, nullptr, OnClick);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a null
        // button, and the next line may use the pointer.
        ASSERT_NE(button, nullptr);
        // The factory call above takes the left callback as its last argument; the right one has
        // to be set on the button itself.
        button->m_OnRightClick = OnRightClick;
        // Static members outlive a single test, so counts left by the previous one would otherwise
        // be added to this one's.
        s_Clicks = s_RightClicks = 0;
    }
    static void OnClick(TButton*, std::int32_t x, std::int32_t y)
    {
        ++s_Clicks;
        s_LastX = x;
        s_LastY = y;
    }
    static void OnRightClick(TButton*, std::int32_t, std::int32_t) { ++s_RightClicks; }

    // Inside the button and outside it, in the container's coordinates.
    static constexpr std::int32_t kInX = 30, kInY = 40, kOutX = 300, kOutY = 250;

    TContainer* screen = nullptr;
    TButton* button = nullptr;
    static inline int s_Clicks = 0, s_RightClicks = 0;
    static inline std::int32_t s_LastX = 0, s_LastY = 0;
};

// One step of the pointer as the window input delivers it to the container.
struct TStep {
    // The WE_ code given to HandleEvent.
    std::uint8_t code;
    bool inside;
    // Travels through PointerAt and not with the event. It is what tells a drag from a plain hover
    // when the event is WE_MOVE in both.
    bool leftHeld;
};

// The expected values are those after the last step; nothing is checked between steps.
struct TFrameCase {
    const char* name;
    std::vector<TStep> steps;
    // 0 is the button at rest, 1 pressed and 2 lit under the pointer, as the cases below show.
    int frame;
    int pressed;
    int clicks;
    int rightClicks;
};

// A click needs an armed button and a release over it. A press arms it, and so does a move onto it
// with the left button already held. Leaving disarms it, so in "press, leave, release elsewhere"
// the frame returns to 0 and no click is counted, while coming back still held arms it again and
// the release counts one.
TEST_F(ButtonTest, FramesAndCallbacksFollowThePointer)
{
    const std::vector<TFrameCase> cases = {
        {"hover", {{WE_MOVE, true, false}}, 2, 0, 0, 0},
        {"press", {{WE_MOVE, true, false}, {WE_LEFT_PRESS, true, true}}, 1, 1, 0, 0},
        {"press and release", {{WE_LEFT_PRESS, true, true}, {WE_LEFT_RELEASE, true, false}}, 2, 0, 1, 0},
        {"press, leave, release elsewhere",
         {{WE_LEFT_PRESS, true, true}, {WE_MOVE, false, true}, {WE_LEFT_RELEASE, false, false}},
         0, 0, 0, 0},
        {"press, leave, come back, release",
         {{WE_LEFT_PRESS, true, true}, {WE_MOVE, false, true}, {WE_MOVE, true, true}, {WE_LEFT_RELEASE, true, false}},
         2, 0, 1, 0},
        {"drag onto the button and release", {{WE_MOVE, true, true}, {WE_LEFT_RELEASE, true, false}}, 2, 0, 1, 0},
        {"drag onto the button", {{WE_MOVE, true, true}}, 1, 1, 0, 0},
        {"release without a press", {{WE_MOVE, true, false}, {WE_LEFT_RELEASE, true, false}}, 2, 0, 0, 0},
        {"right click", {{WE_RIGHT_PRESS, true, false}, {WE_RIGHT_RELEASE, true, false}}, 2, 0, 0, 1},
        {"leave", {{WE_MOVE, true, false}, {WE_MOVE, false, false}}, 0, 0, 0, 0},
    };
    for (const TFrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One button serves the whole table. The "press" case ends with m_Pressed at 1, which
        // would turn a later bare release into a click if it were left standing.
        button->m_Frame = 0;
        button->m_Pressed = 0;
        button->m_Hover = 0;
        // The focus is kept in two places, the container's child pointer and the button's own
        // flag, so both are cleared together.
        screen->m_FocusChild = nullptr;
        button->m_Focused = 0;
        s_Clicks = s_RightClicks = 0;
        for (const TStep& s : c.steps) {
            // The button covers x 20 to 115 and y 30 to 61, so (30, 40) hits it. (300, 250) misses
            // it but is still inside the 400 by 300 window, so the container is given a point of
            // its own in either case.
            const std::int32_t x = s.inside ? kInX : kOutX, y = s.inside ? kInY : kOutY;
            // PointerAt takes screen coordinates, HandleEvent those of the container: (30, 40)
            // becomes (130, 90) here. The pointer state is set first because the event carries no
            // word of the held button.
            PointerAt(screen->m_X + x, screen->m_Y + y, s.leftHeld);
            screen->HandleEvent(s.code, x, y, 0);
        }
        EXPECT_EQ(button->m_Frame, c.frame);
        EXPECT_EQ(button->m_Pressed, c.pressed);
        EXPECT_EQ(s_Clicks, c.clicks);
        EXPECT_EQ(s_RightClicks, c.rightClicks);
    }
}

// The counter named clicks is not s_Clicks: it is declared outside this class, and OnClick does
// not touch it. The toggle test below shows it growing even when no callback is set.
TEST_F(ButtonTest, AClickPlaysTheSoundAndTheReleaseIsConsumed)
{
    PointerAt(screen->m_X + kInX, screen->m_Y + kInY, true);
    // The return value says whether the event was used up. The press arms the button yet reports
    // false, and the release that completes the click reports true.
    EXPECT_FALSE(screen->HandleEvent(WE_LEFT_PRESS, kInX, kInY, 0)) << "a press is left to the map";
    EXPECT_TRUE(screen->HandleEvent(WE_LEFT_RELEASE, kInX, kInY, 0));
    EXPECT_EQ(clicks, 1);
    // The callback gets the point in the container's coordinates, 30 and not 30 - 20 = 10 from the
    // button's own edge.
    EXPECT_EQ(s_LastX, kInX);
    EXPECT_EQ(s_LastY, kInY);
}

// Folding the case is the container's work. The same key 'A' finds the hotkey 'a' when sent to the
// screen, and fails when sent straight to the button.
TEST_F(ButtonTest, TheHotkeyPressesTheButtonWhateverTheCase)
{
    button->m_Hotkey = 'a';
    EXPECT_TRUE(screen->HandleEvent(WE_KEY, 0, 0, 'A'));
    EXPECT_EQ(s_Clicks, 1);
    // A click made by key has no pointer position; the callback sees the 0 that came with the key
    // event.
    EXPECT_EQ(s_LastX, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->HandleEvent(WE_KEY, 0, 0, 'A')) << "the button compares the key exactly as received";
    // 0 means no hotkey. A bare comparison would find key 0 equal to hotkey 0, so this case needs
    // its own refusal.
    button->m_Hotkey = 0;
    EXPECT_FALSE(button->HandleEvent(WE_KEY, 0, 0, 0)) << "no hotkey answers no key";
    EXPECT_EQ(s_Clicks, 1);
}

// Up to 128 characters stay on one line. A longer text is cut at the last space among its first
// 128 characters, and that space is dropped. When there is no such space, or it is the very first
// character, the count is 0 and both lines are empty, as for an empty text.
TEST(TooltipSplit, LongTooltipsSplitAtTheLastSpaceBeforeTheLimit)
{
    const std::u16string a128(128, u'a');
    // Two spaces, at 60 and at 100, show that the later one wins: 100 characters go before it and
    // 129 - 101 = 28 after it.
    std::u16string spaced129(129, u'b');
    spaced129[60] = u' ';
    spaced129[100] = u' ';
    // Index 128 is the 129th character, just past the part that is searched, so this space does
    // not count.
    std::u16string spaceAt128(129, u'c');
    spaceAt128[128] = u' ';
    // Index 127 is the last place where a space counts. It leaves 127 characters before it and one
    // after it.
    std::u16string spaceAt127(129, u'd');
    spaceAt127[127] = u' ';
    // A cut at index 0 would make an empty first line, so it is refused.
    std::u16string spaceAt0(129, u'e');
    spaceAt0[0] = u' ';
    struct Case {
        const char* name;
        std::u16string text;
        int count;
        std::size_t firstLength;
        std::size_t secondLength;
    } cases[] = {
        {"128 characters, one line", a128, 1, 128, 0},
        {"129 characters, the last space before the limit", spaced129, 2, 100, 28},
        {"the space at index 127", spaceAt127, 2, 127, 1},
        {"no space in the first 128", spaceAt128, 0, 0, 0},
        {"only a leading space", spaceAt0, 0, 0, 0},
        {"empty", u"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTooltipLines lines = SplitTooltip(c.text);
        EXPECT_EQ(lines.count, c.count);
        EXPECT_EQ(lines.first.size(), c.firstLength);
        EXPECT_EQ(lines.second.size(), c.secondLength);
    }
}

// A queued line lives for one frame, so a resting pointer has to queue the tooltip again with each
// event. Two lines for each of two moves make the four entries at the end.
TEST_F(ButtonTest, ATooltipIsQueuedEveryFrameThePointerRests)
{
    std::u16string text(129, u'x');
    // The space at 100 splits the 129 characters into 100 and 28, which is why the second line
    // starts at index 101.
    text[100] = u' ';
    button->SetTooltip(text.c_str(), 30, 200);
    PointerAt(screen->m_X + kInX, screen->m_Y + kInY, false);
    screen->HandleEvent(WE_MOVE, kInX, kInY, 0);
    // Fatal, because the lines below index into the queue.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].text, text.substr(0, 100));
    EXPECT_EQ(queued[0].y, 187) << "the first line stands 13 pixels above the second";
    EXPECT_EQ(queued[1].text, text.substr(101));
    EXPECT_EQ(queued[1].x, 30);
    EXPECT_EQ(queued[1].y, 200);
    EXPECT_EQ(queued[1].frames, 1);
    EXPECT_EQ(queued[1].colour, 0xFFFFFFu);
    screen->HandleEvent(WE_MOVE, kInX, kInY, 0);
    EXPECT_EQ(queued.size(), 4u);
}

// ---- info buttons -------------------------------------------------------------------------------

class InfoButtonTest : public WidgetTest {
protected:
    // Builds one unit, one building and their types by hand. The array slots written here follow
    // the numbers given to the objects: MaxHitPoints[2] goes with unit->Player, and BuildTime[1]
    // with house.Owner.
    void SetUp() override
    {
        WidgetTest::SetUp();
        screen = OpenScreen(0, 0, 300, 200);
        bar = CreateIconButton(10, 10, screen, "iconslife.bmp", 13, nullptr, nullptr, nullptr);
        ASSERT_NE(bar, nullptr);
        // The height is forced to 4 to make a thin bar; the width is left to the drawing, which
        // sets it from the value.
        bar->m_H = 4;
        bar->m_ObjectMode = BUTTON_OBJECT_INFO;
        unitType.MaxHitPoints[2] = 100;
        // The global table now points at a member of this fixture, so TearDown has to clear the
        // entry before the fixture is gone.
        g_UnitTypes[5] = &unitType;
        unit = new TUnit(5, 0);
        unit->Basic = &unitType;
        unit->Player = 2;
        houseType.m_BuildWork = 200;
        house.TypeRecord = &houseType;
        house.MaxHitPoints = 500;
        house.Owner = 1;
        g_Strateg[1] = new TStrateg;
        g_Strateg[1]->Nation = 0;
        unitType.BuildTime[1] = 100;
    }
    // Clears the globals set in SetUp before the base fixture is torn down, so later tests find no
    // pointer to this one's objects.
    void TearDown() override
    {
        g_UnitTypes[5] = nullptr;
        delete g_Strateg[1];
        g_Strateg[1] = nullptr;
        house.TypeRecord = nullptr;
        // Frees the queue as a heap array. A test that lends the building an array of its own must
        // set Queue back to null before it ends.
        delete[] house.Queue;
        house.Queue = nullptr;
        delete unit;
        WidgetTest::TearDown();
    }

    TContainer* screen = nullptr;
    TButton* bar = nullptr;
    TBasicUnit unitType;
    THouseType houseType;
    THouse house;
    TUnit* unit = nullptr;
};

// A full bar is 40 pixels wide, and the width is 40 times the done part, held between 1 and 40.
// Health counts up: 50 of 100 gives 20. The timers count what is left: production with 75 of 100
// left is a quarter done and gives 10, construction with 50 of 200 left gives 30. A total of 0
// gives a full bar instead of a division by zero.
TEST_F(InfoButtonTest, BarWidthsFollowTheObjectAndAnEmptyBarIsOnePixel)
{
    // A row fills in the inputs that belong to its kind and leaves the others at 0.
    struct Case {
        const char* name;
        std::uint16_t kind;
        float unitHp;
        std::uint16_t unitMax;
        float houseHp;
        std::uint16_t houseMax;
        float productionTimer;
        std::uint16_t buildTime;
        std::uint16_t buildWork;
        std::uint16_t buildTotal;
        std::uint16_t upgradeTotal;
        float upgradeLeft;
        int width;
    } cases[] = {
        {"unit at half health", INFO_UNIT_HEALTH, 50, 100, 0, 0, 0, 0, 0, 0, 0, 0, 20},
        {"a dead unit", INFO_UNIT_HEALTH, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"a unit above its maximum", INFO_UNIT_HEALTH, 150, 100, 0, 0, 0, 0, 0, 0, 0, 0, 40},
        {"a unit type without a maximum", INFO_UNIT_HEALTH, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40},
        {"a building at a quarter", INFO_HOUSE_HEALTH, 0, 0, 125, 500, 0, 0, 0, 0, 0, 0, 10},
        {"a ruin", INFO_HOUSE_HEALTH, 0, 0, -1, 500, 0, 0, 0, 0, 0, 0, 1},
        {"a building without a maximum", INFO_HOUSE_HEALTH, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 40},
        {"production a quarter done", INFO_PRODUCTION, 0, 0, 0, 0, 75, 100, 0, 0, 0, 0, 10},
        {"production just begun", INFO_PRODUCTION, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 1},
        {"a type made in no time", INFO_PRODUCTION, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40},
        {"construction three quarters done", INFO_CONSTRUCTION, 0, 0, 0, 0, 0, 0, 50, 200, 0, 0, 30},
        {"construction not begun", INFO_CONSTRUCTION, 0, 0, 0, 0, 0, 0, 200, 200, 0, 0, 1},
        {"a type with nothing to build", INFO_CONSTRUCTION, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40},
        {"an upgrade half done", INFO_UPGRADE, 0, 0, 0, 0, 0, 0, 0, 0, 300, 150, 20},
        {"an upgrade whose timer reached 0", INFO_UPGRADE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40},
    };
    // Holds unit type 5, the entry SetUp put into g_UnitTypes, so production finds its build time
    // in unitType.
    std::uint16_t queue[1] = {5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->m_InfoKind = c.kind;
        bar->m_Unit = unit;
        bar->m_House = &house;
        // The upgrade bar takes its building from the parent window and not from the button, so
        // both pointers are set.
        screen->m_House = &house;
        unit->HitPoints = c.unitHp;
        unitType.MaxHitPoints[2] = c.unitMax;
        house.HitPoints = c.houseHp;
        house.MaxHitPoints = c.houseMax;
        house.ProductionTimer = c.productionTimer;
        unitType.BuildTime[1] = c.buildTime;
        house.QueueCount = 1;
        house.Queue = queue;
        house.BuildWork = c.buildWork;
        houseType.m_BuildWork = c.buildTotal;
        house.UpgradeRunning = c.upgradeTotal;
        house.UpgradeCountdown = c.upgradeLeft;
        // The width is worked out inside Draw, so nothing may be checked before it. Catching the
        // log also proves that no object was reported as missing.
        const std::string log = LoggedBy([&] { screen->Draw(); });
        // The array is on the stack. Giving it back here keeps TearDown from calling delete[] on
        // it.
        house.Queue = nullptr;
        EXPECT_EQ(bar->m_W, c.width);
        EXPECT_EQ(log, "") << "nothing is missing";
    }
    // The window outlives this test body, so it must not keep a pointer to the fixture's building.
    screen->m_House = nullptr;
}

TEST_F(InfoButtonTest, ABarIsDrawnAsWideAsItsValue)
{
    bar->m_InfoKind = INFO_UNIT_HEALTH;
    bar->m_Unit = unit;
    unit->HitPoints = 50;
    screen->Draw();
    ASSERT_EQ(bar->m_W, 20);
    const plat::Surface& picture = *bar->m_Picture;
    EXPECT_EQ(Pixel(10, 11), PixelOf(picture, 0, 1));
    // Frame column 38 lands on bar column 19, because 40 picture columns are squeezed into 20. The
    // bar covers screen columns 10 to 29, so 29 is its last one.
    EXPECT_EQ(Pixel(29, 11), PixelOf(picture, 38, 1)) << "the first frame squeezed into the bar";
    EXPECT_EQ(Pixel(30, 11), 0) << "nothing right of the bar";
}

// A counter is cut towards zero, so 7.9 shows 7. Values outside 32 bits stop at the nearest limit
// and a NaN shows 0, because a plain cast of either to an integer would be undefined in C++.
TEST_F(InfoButtonTest, CaptionsShowCountersAndNumbers)
{
    // The button holds the address of the number, not a copy, so the variable has to live as long
    // as the drawing.
    const std::uint16_t number = 65535;
    struct Case {
        const char* name;
        std::uint16_t kind;
        float counter;
        const std::uint16_t* number;
        const char16_t* caption;
    } cases[] = {
        {"a counter", INFO_UNIT_COUNTER, 7.9f, nullptr, u"7"},
        {"a negative counter", INFO_UNIT_COUNTER, -2147483648.0f, nullptr, u"-2147483648"},
        {"a counter beyond 32 bits", INFO_UNIT_COUNTER, 1e20f, nullptr, u"2147483647"},
        {"a counter that is not a number", INFO_UNIT_COUNTER, std::numeric_limits<float>::quiet_NaN(), nullptr, u"0"},
        {"a number", INFO_NUMBER, 0, &number, u"65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->m_InfoKind = c.kind;
        bar->m_Unit = unit;
        bar->m_Number = c.number;
        unit->Ammo = c.counter;
        // The caption too is made while drawing, so it is read after this call.
        screen->Draw();
        EXPECT_EQ(bar->Caption(), c.caption);
    }
}

// A kind without its object logs a message and leaves the button as it was. The upgrade case needs
// no line of its own in the loop, as the parent's building is not set in this test.
TEST_F(InfoButtonTest, MissingObjectsAreLoggedAndTheButtonKeepsItsValues)
{
    struct Case {
        std::uint16_t kind;
        const char* message;
    } cases[] = {
        {INFO_UNIT_HEALTH, "Unit==NULL in TButton::Repaint"},
        {INFO_HOUSE_HEALTH, "House==NULL in TButton::Repaint"},
        {INFO_PRODUCTION, "House==NULL in TButton::Repaint"},
        {INFO_CONSTRUCTION, "House==NULL in TButton::Repaint"},
        {INFO_UNIT_COUNTER, "Unit==NULL in TButton::Repaint"},
        {INFO_NUMBER, "Number==NULL in TButton::Repaint"},
        {INFO_UPGRADE, "Parent->House==NULL in TButton::Repaint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bar->m_InfoKind = c.kind;
        bar->m_Unit = nullptr;
        bar->m_House = nullptr;
        bar->m_Number = nullptr;
        // 17 is neither the 1 of an empty bar nor the 40 of a full one, so a width written by
        // mistake would be noticed.
        bar->m_W = 17;
        const std::string log = LoggedBy([&] { screen->Draw(); });
        EXPECT_NE(log.find(c.message), std::string::npos);
        EXPECT_EQ(bar->m_W, 17);
    }
}

// ---- drawing ------------------------------------------------------------------------------------

TEST_F(ButtonTest, EachFrameOfTheStripIsDrawnInItsState)
{
    const plat::Surface& picture = *button->m_Picture;
    const int fw = button->m_FrameWidth;
    // The sample points below reach (94, 30) and the strip is read at frame * 96, so the sizes are
    // fixed first.
    ASSERT_EQ(fw, 96);
    ASSERT_EQ(button->m_W, 96);
    ASSERT_EQ(button->m_H, 32);
    const int sx = screen->m_X + button->m_X, sy = screen->m_Y + button->m_Y;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        button->m_Frame = static_cast<std::uint8_t>(frame);
        // Wiping the surface keeps the pixels of the frame before from passing for those of this
        // one.
        FillSurface(g_pDDSBack, 0);
        button->Draw();
        for (auto [x, y] : {std::pair{1, 1}, {40, 3}, {94, 30}})
            EXPECT_EQ(Pixel(sx + x, sy + y), PixelOf(picture, frame * fw + x, y));
    }
    // Without this check the loop would also pass on a strip whose frames look the same at the
    // sampled point.
    EXPECT_NE(PixelOf(picture, 1, 1), PixelOf(picture, fw + 1, 1)) << "the pressed frame is lit the other way";
}

TEST_F(ButtonTest, AShadedButtonShowsItsFirstFrameUnderTheShade)
{
    std::uint32_t size = 0;
    std::uint8_t* entry = LoadLesEntry(INTERFACE_ARCHIVE_SLOT, "shadowforbutton.bmp", 0xFFFF, &size);
    ASSERT_NE(entry, nullptr);
    g_pButtonShadow = CreateSurfaceFromBmpMemory({entry, size});
    // The surface is used after the entry is freed, so it must hold pixels of its own.
    FreeLesEntry(entry);
    ASSERT_NE(g_pButtonShadow, nullptr);
    TButton* icon = CreateIconButton(200, 100, screen, "stop.bmp", 11, nullptr, nullptr, nullptr);
    icon->m_Shaded = 1;
    // Starts from the hover frame so that the fall back to frame 0 can be seen.
    icon->m_Frame = 2;
    icon->Draw();
    EXPECT_EQ(icon->m_Frame, 0);
    const int sx = screen->m_X + 200, sy = screen->m_Y + 100;
    // The shade darkens every other pixel and leaves the rest as the first frame shows them.
    EXPECT_EQ(Pixel(sx + 3, sy + 3), PixelOf(*g_pButtonShadow, 3, 3));
    // A neighbour in the same row: (3, 3) lies on a darkened pixel and (4, 3) on one the shade
    // lets through.
    EXPECT_EQ(Pixel(sx + 4, sy + 3), PixelOf(*icon->m_Picture, 4, 3));
}

TEST_F(ButtonTest, TheFrameAndTheCaptionAreDrawnOverThePicture)
{
    button->m_Framed = 1;
    button->SetCaption(u"Go", g_hFont2, 0x00FFFF, CAPTION_CENTRED);
    button->Draw();
    const int sx = screen->m_X + button->m_X, sy = screen->m_Y + button->m_Y;
    const std::uint16_t pen = Colour(0x2828C8);
    EXPECT_EQ(Pixel(sx + 40, sy - 1), pen) << "the outline one pixel above";
    EXPECT_EQ(Pixel(sx + button->m_W + 1, sy + 10), pen) << "and one pixel right";
    // The letters' ink is counted and not located, so the check does not depend on the exact shape
    // of the glyphs.
    EXPECT_GT(CountColour(sx, sy, button->m_W, button->m_H, Colour(0x00FFFF)), 10) << "the caption's ink";
    EXPECT_GT(CountColour(sx, sy, button->m_W, button->m_H, 0), 10) << "its black shadow";
}

TEST_F(ButtonTest, TheCaptionFollowsThePressByOnePixel)
{
    button->SetCaption(u"I", g_hFont2, 0x00FFFF, CAPTION_TOP_LEFT);
    const std::uint16_t ink = Colour(0x00FFFF);
    // Finds the topmost ink pixel, and the leftmost one in that row. Two drawings of the same
    // letter can then be compared by this one point.
    const auto firstInk = [&] {
        for (int y = 0; y < g_pDDSBack->Height(); ++y)
            for (int x = 0; x < g_pDDSBack->Width(); ++x)
                if (Pixel(x, y) == ink)
                    return std::pair{x, y};
        // No ink gives (-1, -1). The assertion below stops on that for the first drawing, and the
        // comparison with still + 1 fails on it for the second.
        return std::pair{-1, -1};
    };
    button->m_Frame = 0;
    button->Draw();
    const auto still = firstInk();
    // The ink of the first drawing lies up and to the left of the second, so the scan would find
    // it first if it stayed.
    FillSurface(g_pDDSBack, 0);
    button->m_Frame = 1;
    button->m_CaptionFollowsPress = 1;
    button->Draw();
    const auto pressed = firstInk();
    ASSERT_GE(still.first, 0);
    EXPECT_EQ(pressed.first, still.first + 1);
    EXPECT_EQ(pressed.second, still.second + 1);
}

// A press flips the state whether or not a callback is set; the callback decides whether the press
// is reported as taken. A disabled toggle does neither. The first press brings the state to 0, so
// the toggle starts switched on.
TEST_F(ButtonTest, TheToggleFlipsAndShowsItsState)
{
    auto* toggle = screen->AddOwnedChild(new TToggle(12, "switch.bmp"), "test");
    toggle->m_X = 250;
    toggle->m_Y = 20;
    ASSERT_EQ(toggle->m_W, 48);
    EXPECT_FALSE(toggle->HandleEvent(WE_LEFT_PRESS, 260, 30, 0)) << "without a callback the press is not taken";
    EXPECT_EQ(toggle->m_State, 0) << "but the state flipped";
    // An empty callback is enough: its presence alone changes the answer from false to true.
    toggle->m_OnClick = [](TToggle*, std::int32_t, std::int32_t) {};
    EXPECT_TRUE(toggle->HandleEvent(WE_LEFT_PRESS, 260, 30, 0));
    EXPECT_EQ(toggle->m_State, 1);
    EXPECT_EQ(clicks, 2);
    toggle->m_Enabled = 0;
    EXPECT_FALSE(toggle->HandleEvent(WE_LEFT_PRESS, 260, 30, 0));
    EXPECT_EQ(toggle->m_State, 1);
    for (int state = 0; state < 2; ++state) {
        toggle->m_State = static_cast<std::uint8_t>(state);
        toggle->Draw();
        // The lamp: red while off, green while on.
        EXPECT_EQ(Pixel(screen->m_X + 260, screen->m_Y + 32), PixelOf(*toggle->m_Picture, state * 48 + 10, 12));
    }
}

TEST_F(ButtonTest, FactoriesPlaceSizeAndCaptionTheirWindows)
{
    TButton* icon = CreateIconButton(5, 6, screen, TPictureEntry::Id(103), 20, u"12", u"Stop", nullptr);
    ASSERT_NE(icon, nullptr);
    // One frame of the strip: the picture is 120 wide and holds three frames of 40.
    EXPECT_EQ(icon->m_W, 40);
    EXPECT_EQ(icon->m_H, 40);
    EXPECT_EQ(icon->m_PictureWidth, 120) << "picture number 103 is the stop strip";
    EXPECT_EQ(icon->Caption(), u"12");
    EXPECT_EQ(icon->m_CaptionFont, g_hFont2);
    EXPECT_EQ(icon->m_CaptionColor, 0x80FFFFu);
    EXPECT_EQ(icon->m_TooltipX, 30);
    // Measured from the top of the screen window, not from the button.
    EXPECT_EQ(icon->m_TooltipY, screen->m_Y - 20);
    EXPECT_EQ(icon->m_Kind, WK_BUTTON);

    TStaticText* label = CreateTextButton(7, 8, screen, "editbox.bmp", 21, u"Name", nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_W, 240);
    EXPECT_EQ(label->Text(), u"Name");
    EXPECT_EQ(label->m_TextFont, g_hFont1);

    TTextButton* info = CreateInfoText(9, 10, screen, u"Info");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_PictureId, PICTURE_NONE);
    EXPECT_EQ(info->m_Font, g_hFont3);
    EXPECT_EQ(info->m_TextColor, 0x80FFFFu);
    EXPECT_EQ(info->m_Shadow, 1);
    EXPECT_EQ(info->m_Parent, screen);
}

TEST_F(ButtonTest, AFullContainerRefusesAFactorysButton)
{
    // The button from SetUp already takes one place. The assertion inside the loop also ends it if
    // a child is refused early, when the count would stop growing and the loop would never finish.
    while (screen->m_ChildCount < TContainer::MAX_CHILDREN)
        ASSERT_TRUE(screen->AddChildWindow(new TWindow()));
    TButton* refused = nullptr;
    const std::string log =
        LoggedBy([&] { refused = CreateIconButton(0, 0, screen, "stop.bmp", 11, nullptr, nullptr, nullptr); });
    // The caller gets null instead of a button that belongs to no window, and the log names the
    // factory that failed.
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(log.find("CreateIconButton"), std::string::npos);
}

} // namespace

} // namespace button_test
