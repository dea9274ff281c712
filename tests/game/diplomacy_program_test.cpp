// The diplomacy window in the real program on the eight-player coast, worked with the mouse alone
// as a hand does it: the town hall clicked, the panel's diplomacy button, then each of our
// toggles in turn (press and release frames apart), the toggles of the other players' answers
// (which only show them), and OK or Cancel. What the window decided is read back from a quick save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_load.h"
#include "market_pictures.h"
#include "program_script.h"
#include "sample_program_fixture.h"
#include "scene/map_view.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/diplomacy_window.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace diplomacy_program_test {

namespace {

constexpr int kFrameGap = 213;

using testsupport::TPoint;

class DiplomacyGame : public SampleProgramTest {
protected:
    DiplomacyGame() : SampleProgramTest("Data\\Campaigns\\Sample\\Coast.mis") {}

    // A screen point over the local player's town hall at the opening view.
    static TPoint OverTheTownHall()
    {
        for (std::uint16_t i = 0; i < NumHouse[0]; ++i) {
            const THouse* h = HouseAt(g_pHouse[0], i);
            if (h == nullptr || h->HouseType != HOUSE_WORKER_BUILDING)
                continue;
            if (const TPoint p = PointOverHouse(i); p.x >= 0)
                return p;
        }
        return {};
    }
    // A click as a hand gives it: the press and the release some frames apart.
    static std::string Click(int frame, TPoint p) { return testsupport::Click(frame, p, "left", 5); }
    TPoint Panel(std::int32_t x, std::int32_t y) const { return {PANEL_X + x + 20, g_ScreenHeight - kFrameGap + y + 20}; }
    int Play(const std::string& script, int frames, const std::string& shot)
    {
        return testsupport::PlayMission(dir.Path(), kMission, script, frames, shot);
    }
};

TEST_F(DiplomacyGame, EveryToggleAndButtonTakesTheMouse)
{
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    ASSERT_EQ(g_wNumPlayer, 8);
    std::uint8_t before[8] = {};
    for (int q = 0; q < 8; ++q)
        before[q] = g_Strateg[0]->Relations[q];
    const TPoint hall = OverTheTownHall();
    FreeGame();
    ASSERT_GE(hall.x, 0) << "the town hall shows in the opening view";

    const std::int32_t wx = (g_ScreenWidth - sampledata::kDiplomacyWidth) / 2;
    const std::int32_t wy = (g_ScreenHeight - sampledata::kDiplomacyHeight) / 2;
    const auto toggle = [&](int q, bool ours) {
        const TDiplomacyRow row = DiplomacyRowPlace(q);
        return TPoint{wx + (ours ? row.ourX : row.theirX) + sampledata::kWarPeaceWidth / 2,
                      wy + (ours ? row.ourY : row.theirY) + sampledata::kWarPeaceHeight / 2};
    };
    const TPoint ok{wx + 351 + sampledata::kDialogButtonWidth / 2, wy + 690 + sampledata::kDialogButtonHeight / 2};
    const TPoint cancel{wx + 146 + sampledata::kDialogButtonWidth / 2, wy + 690 + sampledata::kDialogButtonHeight / 2};

    // The window opened, each of our seven toggles turned once and each answer's toggle clicked.
    std::ostringstream turned;
    turned << Click(20, hall) << Click(36, Panel(240, 200 - 43));
    int frame = 60;
    for (int q = 1; q < 8; ++q, frame += 24)
        turned << Click(frame, toggle(q, true)) << Click(frame + 12, toggle(q, false));
    ASSERT_EQ(Play(turned.str(), frame + 10, "open.bmp"), 0) << Log();
    ASSERT_EQ(Play(Click(20, hall) + Click(36, Panel(240, 200 - 43)), 70, "before.bmp"), 0) << Log();

    struct TCase {
        const char* name;
        TPoint button;
        bool kept;
    } cases[] = {{"OK", ok, true}, {"Cancel", cancel, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "Save/QuickSave.svg");
        // F5 saves only once the window is gone: it pauses single play while it stands.
        ASSERT_EQ(Play(turned.str() + Click(frame, c.button) + std::to_string(frame + 20) + " key F5\n", frame + 26, ""), 0)
            << Log();
        ASSERT_TRUE(std::filesystem::exists(dir / "Save/QuickSave.svg")) << "the window closed";
        ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
        for (int q = 1; q < 8; ++q) {
            const std::uint8_t turnedTo = before[q] != 0 ? 0 : 1;
            EXPECT_EQ(g_Strateg[0]->Relations[q], c.kept ? turnedTo : before[q]) << "toward player " << q;
        }
        FreeGame();
    }
}

} // namespace

} // namespace diplomacy_program_test
