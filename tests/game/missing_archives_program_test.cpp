// A game whose interface archives are missing, played in the real program: the panels build
// without the pictures, and the error log names each missing file once for the game, however often
// the panel is built again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "platform/paths.h"
#include "program_script.h"
#include "sample_game.h"
#include "sample_program_fixture.h"
#include "scene/map_view.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"

namespace missing_archives_program_test {

namespace {

class MissingArchives : public SampleProgramTest {
protected:
    int Lines(const std::string& text) const
    {
        std::istringstream in(Log());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(MissingArchives, EachMissingInterfaceArchiveIsLoggedOnceByName)
{
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    std::int32_t l = 1 << 30, t = 1 << 30, r = -(1 << 30), b = -(1 << 30);
    for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext) {
        float x = 0.0f, y = 0.0f;
        UnitSeenPoint(*u, x, y);
        const auto sx = static_cast<std::int32_t>(x) - g_ViewPixelX, sy = static_cast<std::int32_t>(y) - g_ViewPixelY;
        l = std::min(l, sx), t = std::min(t, sy), r = std::max(r, sx), b = std::max(b, sy);
    }
    FreeGame();
    ASSERT_LT(l, r);

    for (const char* name : {"Data/Interface/Icons/HouseIcons.les", "Data/Interface/Icons/UnitsIcons.les",
                             "Data/Interface/InterfaceGroup.les"})
        ASSERT_TRUE(std::filesystem::remove(dir / name)) << name;
    // The units framed, dropped and framed again: the panel is built over and over.
    std::ostringstream script;
    for (int k = 0; k < 3; ++k) {
        const int f = 20 + 40 * k;
        script << testsupport::FrameDrag(f, l, t, r, b) << testsupport::Click(f + 20, {g_ScreenWidth / 2, 60});
    }
    testsupport::WriteText(dir / "frames.txt", script.str());
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=160 KORVELA_TEST_INPUT=frames.txt"), 0) << Log();
    EXPECT_EQ(Lines("HouseIcons.les"), 1) << Log();
    EXPECT_EQ(Lines("UnitsIcons.les"), 1) << Log();
    EXPECT_EQ(Lines("InterfaceGroup.les"), 1) << Log();
    EXPECT_EQ(Lines("Interface.les"), 0) << "the interface archive itself is there";
}

} // namespace

} // namespace missing_archives_program_test
