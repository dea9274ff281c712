// Scrolling in the real program: the arrow keys take the view away and bring it back a step at a
// time, each step drawing only the strip that comes into view beside the kept picture. The picture
// that comes back is the one that was left, the local player's town hall in it. A quick load
// brings back the place the quick save was made at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "platform/paths.h"
#include "program_shot.h"
#include "sample_game.h"
#include "sample_program_fixture.h"
#include "scene/map_view.h"

namespace map_scroll_program_test {

namespace {

class ScrollGame : public SampleProgramTest {
protected:
};

TEST_F(ScrollGame, TheViewScrolledAwayAndBackShowsWhatItShowedBefore)
{
    // The opening view centres on the town hall; its picture stands above its cell.
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    plat::Point hall;
    ASSERT_TRUE(LocalPlayerStart(hall));
    const int hallX = (hall.x - g_ViewX) * 96 - ((hall.y & 1) ? 0 : 48);
    const int hallY = (hall.y - g_ViewY - 1) * 24;
    FreeGame();
    ASSERT_GT(hallX, 200);
    ASSERT_LT(hallX, g_ScreenWidth - 300);
    ASSERT_GT(hallY, 200);

    // Eight steps left take the town hall off the screen; eight right bring it back through the
    // strips. Then up and down the same way, which moves the kept depths as well.
    std::ostringstream keys;
    int frame = 20;
    for (const char* key : {"Left", "Right", "Up", "Down"})
        for (int step = 0; step < 8; ++step, frame += 2)
            keys << frame << " key " << key << "\n";
    testsupport::WriteText(dir / "scroll.txt", keys.str());
    const std::string frames = "KORVELA_TEST_FRAMES=" + std::to_string(frame + 20);
    ASSERT_EQ(RunProgram(frames + " KORVELA_TEST_SHOT=still.bmp"), 0) << Log();
    ASSERT_EQ(RunProgram(frames + " KORVELA_TEST_INPUT=scroll.txt KORVELA_TEST_SHOT=scrolled.bmp"), 0) << Log();

    const testsupport::TProgramShot still = testsupport::ReadProgramShot(dir / "still.bmp");
    const testsupport::TProgramShot scrolled = testsupport::ReadProgramShot(dir / "scrolled.bmp");
    ASSERT_FALSE(still.pixels.empty());
    ASSERT_EQ(still.pixels.size(), scrolled.pixels.size());
    int changed = 0, changedAtHall = 0;
    for (int y = 0; y < still.height; ++y)
        for (int x = 0; x < still.width; ++x) {
            if (still.At(x, y) == scrolled.At(x, y))
                continue;
            ++changed;
            changedAtHall += x > hallX - 150 && x < hallX + 250 && y > hallY - 200 && y < hallY + 40 ? 1 : 0;
        }
    EXPECT_EQ(changedAtHall, 0) << "the town hall at " << hallX << "," << hallY << " comes back whole";
    // Each rebuild gives the map's animated objects a frame of their own choosing; nothing else
    // may change, the ground's light included.
    EXPECT_LT(changed, 400) << "pixels changed by the scrolling";
    if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
        for (const char* name : {"still.bmp", "scrolled.bmp"})
            std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ScrollGame, AQuickLoadShowsThePlaceTheQuickSaveWasMadeAt)
{
    // The view goes eight steps right and down, away from the town hall, and the game is saved
    // there. One run ends there; the other goes back home first and then loads the save.
    std::ostringstream away;
    int frame = 20;
    for (const char* key : {"Right", "Down"})
        for (int step = 0; step < 8; ++step, frame += 2)
            away << frame << " key " << key << "\n";
    away << frame << " key F5\n";
    const int saved = frame + 4;
    std::ostringstream back;
    frame = saved;
    for (const char* key : {"Left", "Up"})
        for (int step = 0; step < 8; ++step, frame += 2)
            back << frame << " key " << key << "\n";
    back << frame << " key F6\n" << frame + 10 << " key Return\n";
    const int end = frame + 40;
    testsupport::WriteText(dir / "away.txt", away.str());
    testsupport::WriteText(dir / "loaded.txt", away.str() + back.str());
    const std::string frames = "KORVELA_TEST_FRAMES=" + std::to_string(end);
    ASSERT_EQ(RunProgram(frames + " KORVELA_TEST_INPUT=away.txt KORVELA_TEST_SHOT=away.bmp"), 0) << Log();
    ASSERT_TRUE(std::filesystem::exists(dir / "Save/QuickSave.svg")) << Log();
    ASSERT_EQ(RunProgram(frames + " KORVELA_TEST_SHOT=home.bmp"), 0) << Log();
    ASSERT_EQ(RunProgram(frames + " KORVELA_TEST_INPUT=loaded.txt KORVELA_TEST_SHOT=loaded.bmp"), 0) << Log();

    const testsupport::TProgramShot awayShot = testsupport::ReadProgramShot(dir / "away.bmp");
    const testsupport::TProgramShot home = testsupport::ReadProgramShot(dir / "home.bmp");
    const testsupport::TProgramShot loaded = testsupport::ReadProgramShot(dir / "loaded.bmp");
    ASSERT_FALSE(awayShot.pixels.empty());
    ASSERT_EQ(awayShot.pixels.size(), loaded.pixels.size());
    ASSERT_EQ(home.pixels.size(), loaded.pixels.size());
    // The map's part of the screen: above the panel, left of nothing the interface draws over.
    const auto sameAs = [&](const testsupport::TProgramShot& other) {
        long same = 0, all = 0;
        for (int y = 40; y < loaded.height * 3 / 4; ++y)
            for (int x = 0; x < loaded.width * 3 / 4; ++x, ++all)
                same += loaded.At(x, y) == other.At(x, y) ? 1 : 0;
        return static_cast<double>(same) / static_cast<double>(all);
    };
    const double atSave = sameAs(awayShot), atHome = sameAs(home);
    EXPECT_GT(atSave, 0.8) << "share of the loaded picture that the saved place shows";
    EXPECT_LT(atHome, 0.5) << "share of the loaded picture that the home base shows";
    if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
        for (const char* name : {"away.bmp", "home.bmp", "loaded.bmp"})
            std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
}

} // namespace

} // namespace map_scroll_program_test
