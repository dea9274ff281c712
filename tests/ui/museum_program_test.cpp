// The gallery as a person uses it: the real program in the sample game folder, from the front
// menu into the gallery, a category, an exhibit, its second picture, and back. Where to click is
// read from the same windows built here by the game's own code.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "platform/surface.h"
#include "sample_data.h"
#include "program_script.h"
#include "program_shot.h"
#include "sample_game.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/museum_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

namespace museum_program_test {

namespace {

using testsupport::Centre;
using testsupport::Choose;
using testsupport::Click;
using testsupport::TPoint;

// What the script does in the gallery: the second category list's entry for the exhibits with
// two pictures, then that exhibit picked from the exhibit list.
constexpr int kArmWithTwoPictures = 2;

class MuseumProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        savedMode = g_ScreenMode;
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd());
        FindPoints();
        testsupport::CloseFrontEnd();
    }
    void TearDown() override
    {
        g_ScreenMode = savedMode;
        GameFolderTest::TearDown();
    }

    // The middle of row `row` of an opened choice box's list (its own row counts as row 0 of the
    // visible rows, the list's first entry lies below it).
    static TPoint Row(const TChoiceBox& box, int row)
    {
        return {box.ScreenX() + 40, box.ScreenY() + box.m_RowHeight * (row + 1) + box.m_RowHeight / 2};
    }

    void FindPoints()
    {
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        at.gallery = testsupport::ButtonOf(g_MainMenuWindow, MenuEditorOrMuseum);
        at.exit = testsupport::ButtonOf(g_MainMenuWindow, MenuExit);
        OpenMuseumScreen();
        TMuseumScreen* s = g_MuseumScreen;
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->IsLoaded());
        ASSERT_NE(s->m_Categories2Box, nullptr);
        ASSERT_NE(s->m_ExhibitBox, nullptr);
        at.arms = Centre(*s->m_Categories2Box);
        at.armRow = Row(*s->m_Categories2Box, kArmWithTwoPictures);
        at.exhibits = Centre(*s->m_ExhibitBox);
        at.firstExhibit = Row(*s->m_ExhibitBox, 0);
        // The exhibit the script reaches, and its two pictures as the display holds them.
        s->m_Filter2 = kArmWithTwoPictures;
        s->RebuildMatches();
        ASSERT_NE(s->m_Current, nullptr);
        ASSERT_GE(s->m_Current->pictures.size(), 2u);
        s->Show();
        ASSERT_NE(s->m_Next, nullptr);
        at.next = Centre(*s->m_Next);
        for (TButton* b : {s->m_Next, s->m_Prev})
            if (b != nullptr && b->m_OnClick == MuseumPrev)
                at.prev = Centre(*b);
        at.back = testsupport::ButtonOf(s->m_Window, MuseumBack);
        ASSERT_NE(s->m_PictureWindow, nullptr);
        pictureRect[0] = s->m_PictureWindow->ScreenX();
        pictureRect[1] = s->m_PictureWindow->ScreenY();
        for (int p = 0; p < 2; ++p) {
            s->m_Picture = p;
            s->Show();
            ASSERT_NE(s->m_PictureWindow, nullptr);
            ASSERT_TRUE(s->m_PictureWindow->m_Picture);
            pictures[p] = s->m_PictureWindow->m_Picture->Pixels();
        }
        for (const TPoint& p : {at.gallery, at.exit, at.arms, at.exhibits, at.next, at.back})
            ASSERT_GE(p.x, 0) << "every control the script clicks was found";
    }

    int RunProgram(const std::string& script, const std::string& env) { return testsupport::RunScript(dir.Path(), script, env); }

    // The mean difference per channel between the shot's picture area and a picture.
    double Difference(const testsupport::TProgramShot& shot, const plat::PixelBuffer& picture) const
    {
        double sum = 0;
        long count = 0;
        for (int y = 0; y < picture.Height(); y += 3)
            for (int x = 0; x < picture.Width(); x += 3) {
                const int sx = pictureRect[0] + x, sy = pictureRect[1] + y;
                if (sx >= shot.width || sy >= shot.height)
                    continue;
                // The picture's colour reference holds red lowest; the shot's pixel holds it highest.
                const std::uint32_t ref = plat::PixelToColorRef(picture.Format(), picture.Row16(y)[x]);
                const std::uint32_t got = shot.At(sx, sy);
                for (int shift : {0, 8, 16})
                    sum += std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(ref >> (16 - shift) & 0xFF));
                count += 3;
            }
        return count > 0 ? sum / static_cast<double>(count) : 1e9;
    }

    struct {
        TPoint gallery, exit, arms, armRow, exhibits, firstExhibit, next, prev, back;
    } at;
    std::int32_t pictureRect[2] = {};
    plat::PixelBuffer pictures[2];
    std::uint8_t savedMode = 0;
};

TEST_F(MuseumProgram, ACategoryAnExhibitAndNextShowTheSecondPictureAndBackReturnsToTheMenu)
{
    const std::string toSecondPicture = Click(20, at.gallery) + Choose(40, at.arms, at.armRow) +
                                        Choose(60, at.exhibits, at.firstExhibit) + Click(80, at.next);
    // The program stops on its own after Next: the last frame is the exhibit's second picture.
    ASSERT_EQ(RunProgram(toSecondPicture, "KORVELA_TEST_SHOT=next.bmp KORVELA_TEST_FRAMES=100"), 0) << Log();
    testsupport::KeepShot(dir.Path(), "next.bmp", "KORVELA_GALLERY_SHOTS");
    const testsupport::TProgramShot shot = testsupport::ReadProgramShot(dir / "next.bmp");
    const double toSecond = Difference(shot, pictures[1]);
    const double toFirst = Difference(shot, pictures[0]);
    EXPECT_LT(toSecond, 4.0) << "the second picture is on screen";
    EXPECT_GT(toFirst, toSecond + 10.0) << "and not the first";
    EXPECT_EQ(Log().find("Cant load museum"), std::string::npos) << Log();

    // Back, then the front menu's Exit: the gallery's window and screen are gone without a leak.
    ASSERT_EQ(RunProgram(toSecondPicture + Click(100, at.back) + Click(130, at.exit),
                         "KORVELA_TEST_SHOT=back.bmp KORVELA_TEST_FRAMES=100000"),
              0)
        << Log();
    testsupport::KeepShot(dir.Path(), "back.bmp", "KORVELA_GALLERY_SHOTS");
    EXPECT_EQ(Log().find("not part of the game yet"), std::string::npos) << Log();
}

} // namespace

} // namespace museum_program_test
