// Scrolling in the real program: the arrow keys take the view away and bring it back a step at a
// time, each step drawing only the strip that comes into view beside the kept picture. The picture
// that comes back is the one that was left, the local player's town hall in it.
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
#include "map/map_view.h"
#include "platform/paths.h"
#include "program_shot.h"
#include "sample_game.h"
#include "sample_program_fixture.h"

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

} // namespace
