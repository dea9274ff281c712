// The game options window in the real program: opened from the front menu's options window, the
// mouse scrolling slider pulled to its left end and the first economy option switched, Apply
// writes Data\GameInf.txt; the next start reads the file back and shows the same values.
#include <cstdlib>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "sample_data.h"
#include "program_script.h"
#include "sample_game.h"
#include "ui/frontend/game_options_window.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/options_window.h"
#include "ui/widgets/button.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

namespace game_options_program_test {

namespace {

using testsupport::Centre;
using testsupport::Click;
using testsupport::TPoint;

class GameOptionsProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        m_Mouse = g_MouseScrollSpeed;
        m_Economy = g_AdvisorOptions[0][0];
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd());
        // The economy option as the folder's settings give it.
        m_StartEconomy = g_AdvisorOptions[0][0];
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        options = testsupport::ButtonOf(g_MainMenuWindow, MenuOptions);
        exit = testsupport::ButtonOf(g_MainMenuWindow, MenuExit);
        TOptionsWindow* o = OpenOptionsWindow();
        ASSERT_NE(o, nullptr);
        gameOptions = testsupport::ButtonOf(o, OpenGameOptionsFromOptions);
        cancelOptions = testsupport::ButtonOf(o, OptionsCancel);
        TGameOptionsWindow* g = ShowGameOptionsWindow();
        ASSERT_NE(g, nullptr);
        ASSERT_FALSE(g->m_InGame);
        ASSERT_NE(g->m_MouseScroll, nullptr);
        mouseLeft = {g->ScreenX() + g->m_MouseScroll->m_X + 1, Centre(*g->m_MouseScroll).y};
        mouseMiddle = {g->ScreenX() + g->m_MouseScroll->m_X + g->m_MouseScroll->m_W / 2, mouseLeft.y};
        nearEnd = {g->ScreenX() + g->m_MouseScroll->m_X + g->m_MouseScroll->m_W * 9 / 10, mouseLeft.y};
        nearStart = {g->ScreenX() + g->m_MouseScroll->m_X + g->m_MouseScroll->m_W / 10, mouseLeft.y};
        economy = Centre(*g->m_Economy[0]);
        apply = testsupport::ButtonOf(g, OnGameOptionsApply);
        for (const TPoint& p : {options, exit, gameOptions, cancelOptions, apply})
            ASSERT_GE(p.x, 0) << "every button the scripts click was found";
        testsupport::CloseFrontEnd();
    }
    void TearDown() override
    {
        g_MouseScrollSpeed = m_Mouse;
        g_AdvisorOptions[0][0] = m_Economy;
        GameFolderTest::TearDown();
    }
    int RunProgram(const std::string& script)
    {
        return testsupport::RunScript(dir.Path(), script, "KORVELA_TEST_FRAMES=100000");
    }

    TPoint options, exit, gameOptions, cancelOptions, mouseLeft, mouseMiddle, nearEnd, nearStart, economy, apply;
    std::uint8_t m_Mouse = 0, m_Economy = 0, m_StartEconomy = 0;
};

TEST_F(GameOptionsProgram, ApplyWritesTheSettingsFileAndTheNextStartReadsItBack)
{
    // Options, Game options, the slider's left end, the first economy box, Apply, Cancel, Exit.
    ASSERT_EQ(RunProgram(Click(20, options) + Click(40, gameOptions) + Click(60, mouseLeft) + Click(80, economy) +
                         Click(100, apply) + Click(120, cancelOptions) + Click(140, exit)),
              0)
        << Log();
    EXPECT_EQ(Log().find("KORVELA_TEST_INPUT"), std::string::npos) << Log();
    g_MouseScrollSpeed = 50;
    g_AdvisorOptions[0][0] = m_StartEconomy;
    ASSERT_TRUE(LoadGameInfoFrom("Data\\GameInf.txt"));
    EXPECT_EQ(g_MouseScrollSpeed, 1) << "a slider at its left end stores 1";
    EXPECT_NE(g_AdvisorOptions[0][0], m_StartEconomy) << "the settings' own row took the box";

    // The next start: the window shows what the file holds, and Apply writes it back unchanged.
    ASSERT_EQ(RunProgram(Click(20, options) + Click(40, gameOptions) + Click(60, apply) + Click(80, cancelOptions) +
                         Click(100, exit)),
              0)
        << Log();
    g_MouseScrollSpeed = 50;
    g_AdvisorOptions[0][0] = m_StartEconomy;
    ASSERT_TRUE(LoadGameInfoFrom("Data\\GameInf.txt"));
    EXPECT_EQ(g_MouseScrollSpeed, 1);
    EXPECT_NE(g_AdvisorOptions[0][0], m_StartEconomy);
}

// The knob dragged from the middle of the track past its right end, off the window and nearly to
// the screen's edge, keeps the pointer and stops at the end: the release out there stores the
// most; pulled back past the left end, the least.
TEST_F(GameOptionsProgram, ASliderDraggedPastItsEndStopsAtThatEnd)
{
    struct Case {
        const char* name;
        TPoint from, past;
        int stored;
    };
    const Case cases[] = {
        {"right", mouseMiddle, {1020, mouseLeft.y + 150}, 100},
        {"left", mouseMiddle, {2, mouseLeft.y - 100}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream drag;
        // Through a point near the end first, as a hand does, then on past the end.
        const TPoint inside = c.stored == 100 ? nearEnd : nearStart;
        drag << "60 move " << c.from.x << ' ' << c.from.y << "\n62 press left\n64 move " << (c.from.x + inside.x) / 2
             << ' ' << c.from.y << "\n66 move " << inside.x << ' ' << inside.y << "\n68 move " << c.past.x << ' '
             << c.past.y << "\n70 release left\n";
        ASSERT_EQ(RunProgram(Click(20, options) + Click(40, gameOptions) + drag.str() + Click(80, apply) +
                             Click(100, cancelOptions) + Click(120, exit)),
                  0)
            << Log();
        g_MouseScrollSpeed = 50;
        ASSERT_TRUE(LoadGameInfoFrom("Data\\GameInf.txt"));
        EXPECT_EQ(g_MouseScrollSpeed, c.stored);
    }
}

} // namespace

} // namespace game_options_program_test
