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
#include "sample_game.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/museum_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

namespace {

struct TPoint {
    std::int32_t x = -1, y = -1;
};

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
        LoadGameInfo();
        ASSERT_GT(LoadResStrings(), 0u);
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        ReadMenuTxt();
        FindPoints();
        CloseAllWindows();
        FreeInterfaceSlots();
        FreeMenuTxt();
        DirectDrawFree();
    }
    void TearDown() override
    {
        g_ScreenMode = savedMode;
        GameFolderTest::TearDown();
    }

    static TPoint Centre(const TWindow& w) { return {w.ScreenX() + w.m_W / 2, w.ScreenY() + w.m_H / 2}; }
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
        for (int i = 0; i < g_MainMenuWindow->m_ChildCount; ++i) {
            TWindow* c = g_MainMenuWindow->m_Children[i];
            if (c->m_Kind == WK_BUTTON && static_cast<TButton*>(c)->m_OnClick == MenuEditorOrMuseum)
                at.gallery = Centre(*c);
            if (c->m_Kind == WK_BUTTON && static_cast<TButton*>(c)->m_OnClick == MenuExit)
                at.exit = Centre(*c);
        }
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
        for (int i = 0; i < s->m_Window->m_ChildCount; ++i) {
            TWindow* c = s->m_Window->m_Children[i];
            if (c->m_Kind == WK_BUTTON && static_cast<TButton*>(c)->m_OnClick == MuseumBack)
                at.back = Centre(*c);
        }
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

    static std::string Click(int frame, TPoint p)
    {
        std::ostringstream s;
        s << frame << " move " << p.x << ' ' << p.y << '\n' << frame + 2 << " press left\n" << frame + 4 << " release left\n";
        return s.str();
    }
    // A drop-down list: pressed on its box, the pointer dragged to the row, released there.
    static std::string Choose(int frame, TPoint box, TPoint row)
    {
        std::ostringstream s;
        s << frame << " move " << box.x << ' ' << box.y << '\n'
          << frame + 2 << " press left\n"
          << frame + 4 << " move " << row.x << ' ' << row.y << '\n'
          << frame + 6 << " move " << row.x + 1 << ' ' << row.y << '\n'
          << frame + 8 << " release left\n";
        return s.str();
    }

    int RunProgram(const std::string& script, const std::string& env)
    {
        testsupport::WriteText(dir / "script.txt", script);
        return testsupport::RunGameProgram(dir.Path(), "KORVELA_TEST_INPUT=script.txt " + env);
    }

    // The mean difference per channel between the shot's picture area and a picture.
    double Difference(const std::string& bmp, const plat::PixelBuffer& picture) const
    {
        const auto u32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at])) |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at + 3])) << 24;
        };
        if (bmp.size() < 54)
            return 1e9;
        const int w = static_cast<int>(u32(18)), h = static_cast<int>(u32(22));
        const std::size_t row = static_cast<std::size_t>((w * 3 + 3) & ~3);
        double sum = 0;
        long count = 0;
        for (int y = 0; y < picture.Height(); y += 3)
            for (int x = 0; x < picture.Width(); x += 3) {
                const int sx = pictureRect[0] + x, sy = pictureRect[1] + y;
                if (sx >= w || sy >= h)
                    continue;
                const std::size_t at = 54 + static_cast<std::size_t>(h - 1 - sy) * row + static_cast<std::size_t>(sx) * 3;
                if (at + 3 > bmp.size())
                    return 1e9;
                const std::uint32_t ref = plat::PixelToColorRef(picture.Format(), picture.Row16(y)[x]);
                const int want[3] = {static_cast<int>(ref >> 16 & 0xFF), static_cast<int>(ref >> 8 & 0xFF), static_cast<int>(ref & 0xFF)};
                for (int c = 0; c < 3; ++c)
                    sum += std::abs(static_cast<int>(static_cast<std::uint8_t>(bmp[at + c])) - want[c]);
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
    const char* keep = std::getenv("KORVELA_GALLERY_SHOTS");
    // The program stops on its own after Next: the last frame is the exhibit's second picture.
    ASSERT_EQ(RunProgram(toSecondPicture, "KORVELA_TEST_SHOT=next.bmp KORVELA_TEST_FRAMES=100"), 0) << Log();
    const std::string shot = testsupport::ReadText(dir / "next.bmp");
    if (keep != nullptr)
        testsupport::WriteText(std::string(keep) + "/next.bmp", shot);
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
    if (keep != nullptr)
        testsupport::WriteText(std::string(keep) + "/back.bmp", testsupport::ReadText(dir / "back.bmp"));
    EXPECT_EQ(Log().find("not part of the game yet"), std::string::npos) << Log();
}

} // namespace
