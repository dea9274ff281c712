// The game options window: its two control sets, Apply's mapping of the controls to the settings
// and the assistant options, and the orders a network game sends.
#include "ui/frontend/game_options_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/app_state.h"
#include "core/settings.h"
#include "frame_pictures.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/slider.h"
#include "ui_fixture.h"
#include "world/players/command.h"

namespace game_options_test {

namespace {

// The speed is the position times a hundred with the fraction dropped, then held between 1 and
// 100. So 0.999 gives 99 rather than 100, 0.004 would give 0 and is raised to 1, and the positions
// -0.5 and 3.0, outside the track, end at 1 and 100.
TEST(GameOptions, SliderPositionsGiveSpeedsFromOneToAHundred)
{
    struct Case {
        float position;
        int speed;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{-0.5f, 1}, Case{0.004f, 1}, Case{0.5f, 50}, Case{0.999f, 99},
                          Case{1.0f, 100}, Case{3.0f, 100}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(ScrollSpeedFromSlider(c.position), c.speed);
    }
}

TEST(GameOptions, NetworkOrdersCarryTheBoxesAndThePlan)
{
    TGameOptionsChoice c;
    const std::uint8_t economy[6] = {1, 0, 1, 0, 0, 1};
    const std::uint8_t war[4] = {0, 1, 1, 0};
    std::copy(std::begin(economy), std::end(economy), c.economy);
    std::copy(std::begin(war), std::end(war), c.war);
    for (int plan : {-1, 0, 5}) {
        SCOPED_TRACE(plan);
        c.plan = plan;
        // Fresh orders for each plan, so that a value left from the previous pass cannot satisfy
        // the checks.
        TNetData e, w;
        FillAdvisorOrders(c, e, w);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(e.params[i], economy[i]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w.params[i], war[i]);
        EXPECT_EQ(w.params[4], 0u);
        // A negative plan goes out as 2. Plan 0 is in the list to show that zero counts as a real
        // choice and is sent as 0.
        EXPECT_EQ(w.x, plan < 0 ? 2 : plan);
    }
}

// Apply writes into global settings, so the fixture copies both advisor tables, the speeds, the
// animation flag and MyPlayer before a test and puts them back afterwards.
class GameOptionsWindow : public uitest::InterfaceFolderTest {
protected:
    void SetUp() override
    {
        InterfaceFolderTest::SetUp();
        ASSERT_TRUE(sampledata::WriteGameOptionsArchive(dir.Path()));
        std::memcpy(m_Economy, g_AdvisorOptions, sizeof m_Economy);
        std::memcpy(m_War, g_WarAdvisorOptions, sizeof m_War);
        m_Mouse = g_MouseScrollSpeed;
        m_Key = g_KeyScrollSpeed;
        m_Reduced = g_bReducedAnimation;
        m_MyPlayer = MyPlayer;
    }
    void TearDown() override
    {
        std::memcpy(g_AdvisorOptions, m_Economy, sizeof m_Economy);
        std::memcpy(g_WarAdvisorOptions, m_War, sizeof m_War);
        g_MouseScrollSpeed = m_Mouse;
        g_KeyScrollSpeed = m_Key;
        g_bReducedAnimation = m_Reduced;
        MyPlayer = m_MyPlayer;
        InterfaceFolderTest::TearDown();
    }
    TGameOptionsWindow* Open(bool inGame)
    {
        // The swap is a local and lasts until Open returns, so it covers both the construction of
        // the window and its push.
        TInterfaceArchiveSwap archive(GAME_OPTIONS_ARCHIVE_PATH);
        auto* w = new TGameOptionsWindow(inGame);
        // A window that could not be pushed still belongs to this function, which deletes it.
        // After a successful push the caller gets a pointer it must not delete.
        if (PushWindow(w) == nullptr) {
            delete w;
            return nullptr;
        }
        return w;
    }
    std::uint8_t m_Economy[ADVISOR_PLAYERS][ADVISOR_OPTIONS] = {};
    std::uint8_t m_War[ADVISOR_PLAYERS][ADVISOR_OPTIONS] = {};
    std::uint8_t m_Mouse = 0, m_Key = 0, m_Reduced = 0, m_MyPlayer = 0;
};

// Both windows are open at once, and the loop at the end checks the controls the two sets share.
TEST_F(GameOptionsWindow, FrontMenuAndGameHaveTheirOwnControls)
{
    TGameOptionsWindow* menu = Open(false);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->m_ReducedAnimation, nullptr);
    EXPECT_EQ(menu->m_Plan, nullptr);
    TGameOptionsWindow* game = Open(true);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->m_ReducedAnimation, nullptr);
    ASSERT_NE(game->m_Plan, nullptr);
    EXPECT_EQ(game->m_Plan->ItemCount(), GAME_OPTIONS_PLANS);
    for (TGameOptionsWindow* w : {menu, game}) {
        EXPECT_NE(w->m_MouseScroll, nullptr);
        EXPECT_NE(w->m_Reflections, nullptr);
        for (TToggle* t : w->m_Economy)
            EXPECT_NE(t, nullptr);
        for (TToggle* t : w->m_War)
            EXPECT_NE(t, nullptr);
    }
}

// Opened from the front menu the window shows and stores the settings' own row: no player record
// exists there, whatever number MyPlayer holds.
TEST_F(GameOptionsWindow, FrontMenuApplyStoresRowZeroAndTheSettingsFile)
{
    // Row 3 is filled like row 0 and serves as a decoy: had Apply followed MyPlayer, the 1 in row
    // 3 would have turned to 0.
    MyPlayer = 3;
    std::fill(std::begin(g_AdvisorOptions[0]), std::end(g_AdvisorOptions[0]), 1);
    std::fill(std::begin(g_AdvisorOptions[3]), std::end(g_AdvisorOptions[3]), 1);
    TGameOptionsWindow* w = Open(false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_Economy[1]->m_State, 1);
    w->m_MouseScroll->m_Value = 0.0f;
    w->m_KeyScroll->m_Value = 0.42f;
    w->m_ReducedAnimation->m_State = 1;
    w->m_Economy[1]->m_State = 0;
    w->m_War[2]->m_State = 0;
    // The handler receives just the button, so the parent pointer is what leads it to the window.
    // The button is a local and is detached before it goes out of scope.
    TButton apply;
    apply.m_Parent = w;
    OnGameOptionsApply(&apply, 0, 0);
    apply.m_Parent = nullptr;
    EXPECT_EQ(w->m_CloseMe, 1);
    EXPECT_EQ(g_MouseScrollSpeed, 1);
    // The slider position 0.42 is stored as 42, and the mouse slider at 0.0 as the minimum of 1.
    EXPECT_EQ(g_KeyScrollSpeed, 42);
    EXPECT_EQ(g_bReducedAnimation, 1);
    EXPECT_EQ(g_AdvisorOptions[0][1], 0);
    EXPECT_EQ(g_AdvisorOptions[0][0], 1);
    EXPECT_EQ(g_WarAdvisorOptions[0][2], 0);
    EXPECT_EQ(g_AdvisorOptions[3][1], 1);
    // The file holds what was applied.
    g_KeyScrollSpeed = 7;
    // The speed in memory was set to 7 first, so a 42 here can come from nowhere but the file.
    ASSERT_TRUE(LoadGameInfoFrom(GAME_INFO_FILE));
    EXPECT_EQ(g_KeyScrollSpeed, 42);
    // Apply just sets m_CloseMe. The window leaves the stack during the draw, so w is not read
    // after this line.
    DrawAllWindows();
    EXPECT_EQ(FindWindowAt(512, 384), nullptr);
}

TEST_F(GameOptionsWindow, InGameSinglePlayStoresTheLocalRowAndCancelChangesNothing)
{
    MyPlayer = 2;
    TGameOptionsChoice c;
    c.mouseScroll = 0.3f;
    c.keyScroll = 0.3f;
    c.economy[5] = 1;
    c.war[0] = 1;
    c.plan = 4;
    // The in-game set has no box for reduced animation, so Apply must leave the flag as it was.
    const std::uint8_t reduced = g_bReducedAnimation;
    ApplyGameOptions(c, true, false);
    EXPECT_EQ(g_AdvisorOptions[2][5], 1);
    EXPECT_EQ(g_AdvisorOptions[2][0], 0);
    EXPECT_EQ(g_WarAdvisorOptions[2][0], 1);
    EXPECT_EQ(g_bReducedAnimation, reduced);

    TGameOptionsWindow* w = Open(true);
    ASSERT_NE(w, nullptr);
    w->m_Economy[5]->m_State = 0;
    TButton cancel;
    cancel.m_Parent = w;
    OnGameOptionsCancel(&cancel, 0, 0);
    cancel.m_Parent = nullptr;
    EXPECT_EQ(w->m_CloseMe, 1);
    // The box was cleared before Cancel, yet the row keeps the 1 that ApplyGameOptions stored
    // above.
    EXPECT_EQ(g_AdvisorOptions[2][5], 1);
}

} // namespace

} // namespace game_options_test
