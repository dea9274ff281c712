// Placing a farm on the single mission Hill 304 in the real program, as a new player does it: the
// workers framed, the farm chosen on the builder panel, the outline moved over the map. The
// outline is tinted red where the farm may not stand and keeps the picture's own colours where it
// may, and a click agrees with it. The start has level ground for the first farms in its view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "platform/paths.h"
#include "program_script.h"
#include "program_shot.h"
#include "sample_game.h"
#include "sample_program_fixture.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/placement_preview.h"
#include "ui/ingame/command_panel.h"
#include "world/map/map_grid.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"

namespace placement_program_test {

namespace {

constexpr std::uint16_t kFarm = 15;

struct TSite {
    std::int32_t x = 0, y = 0; // screen point of the cursor
    TCellXY cell{};
};

class FarmPlacement : public SampleProgramTest {
protected:
    FarmPlacement() : SampleProgramTest("Data\\Campaigns\\Missions\\Hills.mis") {}

    int Farms()
    {
        int farms = 0;
        for (std::uint16_t i = 0; i < NumHouse[0]; ++i)
            farms += HouseAt(g_pHouse[0], i)->HouseType == kFarm ? 1 : 0;
        return farms;
    }
    // The map's point under a screen point of the opening view, and whether a farm may stand there.
    TSite At(std::int32_t sx, std::int32_t sy) const
    {
        plat::Point c;
        GetCellFromPoint(static_cast<float>(g_ViewPixelX + sx), static_cast<float>(g_ViewPixelY + sy), c);
        return {sx, sy, {c.x, c.y}};
    }
    bool Allowed(const TSite& s) const { return CanBuildHouseAt(0, s.cell.x, s.cell.y, kFarm, MyStrateg->Nation); }
};

// Pixels of the outline's box whose red stands far above their green and blue: the tint of a
// refused place over the grass.
int RedPixels(const testsupport::TProgramShot& shot, const TSite& s)
{
    int red = 0;
    for (int y = std::max(0, s.y - 120); y < std::min(shot.height, s.y + 40); ++y)
        for (int x = std::max(0, s.x - 120); x < std::min(shot.width, s.x + 120); ++x) {
            const std::uint32_t c = shot.At(x, y);
            const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF), b = static_cast<int>(c & 0xFF);
            red += r > g + 50 && r > b + 50 ? 1 : 0;
        }
    return red;
}

TEST_F(FarmPlacement, TheOutlineSaysWhatTheClickWillDoAndTheStartHasFarmland)
{
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    ASSERT_NE(MyStrateg, nullptr);
    std::vector<std::pair<std::int32_t, std::int32_t>> workers;
    for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext) {
        float x = 0.0f, y = 0.0f;
        UnitSeenPoint(*u, x, y);
        workers.emplace_back(static_cast<std::int32_t>(x) - g_ViewPixelX, static_cast<std::int32_t>(y) - g_ViewPixelY);
    }
    ASSERT_FALSE(workers.empty());
    plat::Point hall;
    ASSERT_TRUE(LocalPlayerStart(hall));
    const std::int32_t hallX = (hall.x - g_ViewX) * 96 - ((hall.y & 1) ? 0 : 48) + 48;
    const std::int32_t hallY = (hall.y - g_ViewY) * 24 - GetHeightFromMap(hall);
    // Open ground beside the town hall, in the part of the view no window covers, where the farm
    // and the places round it are allowed: the nearest to the town hall.
    TSite allowed;
    double best = 1e18;
    for (std::int32_t sy = 72; sy < g_ScreenHeight - 260; sy += 24)
        for (std::int32_t sx = 160; sx < g_ScreenWidth - 100; sx += 48) {
            bool fits = true;
            for (std::int32_t dy = -24; dy <= 24 && fits; dy += 24)
                for (std::int32_t dx = -48; dx <= 48 && fits; dx += 48)
                    fits = Allowed(At(sx + dx, sy + dy));
            const double distance = std::hypot(sx - hallX, sy - hallY);
            if (fits && distance < best)
                allowed = At(sx, sy), best = distance;
        }
    ASSERT_LT(best, 600.0) << "a farm finds level ground in the opening view of Hill 304";
    const TSite refused = At(hallX, hallY - 30);
    ASSERT_FALSE(Allowed(refused)) << "a farm may not stand on the town hall";
    const int farmsBefore = Farms();
    FreeGame();

    // The workers framed, the farm chosen, the outline brought over the place.
    std::int32_t l = 1 << 30, t = 1 << 30, r = -(1 << 30), b = -(1 << 30);
    for (const auto& [x, y] : workers)
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
    const TConstructionIcon icon = ConstructionIconOf(kFarm);
    const std::int32_t panelY = g_ScreenHeight - PANEL_BOTTOM_GAP;
    auto script = [&](const TSite& s, bool click) {
        std::ostringstream o;
        // The mission's orders open with the game; Enter closes them.
        o << "5 key Return\n" << testsupport::FrameDrag(20, l, t, r, b)
          << testsupport::Click(40, {PANEL_X + 190 + icon.x + 20, panelY + 7 + icon.y + 20}) << "50 move " << s.x << ' ' << s.y << "\n";
        if (click)
            o << "70 press left\n72 release left\n80 move " << g_ScreenWidth / 2 << ' ' << 40 << "\n90 key F5\n";
        return o.str();
    };
    struct TCase {
        const char* name;
        TSite site;
        bool allowed;
    };
    for (const TCase& c : {TCase{"allowed", allowed, true}, TCase{"refused", refused, false}}) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        testsupport::WriteText(dir / (name + ".txt"), script(c.site, false));
        ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=66 KORVELA_TEST_INPUT=" + name + ".txt KORVELA_TEST_SHOT=" + name + ".bmp"), 0)
            << Log();
        const testsupport::TProgramShot shot = testsupport::ReadProgramShot(dir / (name + ".bmp"));
        ASSERT_FALSE(shot.pixels.empty());
        const int red = RedPixels(shot, c.site);
        if (c.allowed)
            EXPECT_LT(red, 300) << "the outline of an allowed place is not tinted red";
        else
            EXPECT_GT(red, 3000) << "the outline of a refused place is tinted red";

        testsupport::WriteText(dir / (name + "_click.txt"), script(c.site, true));
        ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=100 KORVELA_TEST_INPUT=" + name + "_click.txt"), 0) << Log();
        ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
        EXPECT_EQ(Farms(), farmsBefore + (c.allowed ? 1 : 0)) << "the click at " << c.site.x << "," << c.site.y;
        FreeGame();
        std::filesystem::remove(dir / "Save/QuickSave.svg");
        if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
            std::filesystem::copy_file(dir / (name + ".bmp"), std::filesystem::path(keep) / ("farm_" + name + ".bmp"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace

namespace {

// M is the market's key on the builders' panel and the minimap's key everywhere else: with the
// workers framed it chooses the market, whose click puts up a market site, and the minimap stays;
// with nothing selected it hides the minimap.
TEST_F(FarmPlacement, MChoosesTheMarketOnTheBuildersPanelAndOtherwiseHidesTheMinimap)
{
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    std::int32_t l = 1 << 30, t = 1 << 30, r = -(1 << 30), b = -(1 << 30);
    for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext) {
        float x = 0.0f, y = 0.0f;
        UnitSeenPoint(*u, x, y);
        const std::int32_t sx = static_cast<std::int32_t>(x) - g_ViewPixelX, sy = static_cast<std::int32_t>(y) - g_ViewPixelY;
        l = std::min(l, sx), t = std::min(t, sy), r = std::max(r, sx), b = std::max(b, sy);
    }
    // Open ground for a market, clear of the workers.
    TSite site;
    for (std::int32_t sy = 96; sy < g_ScreenHeight - 280 && site.x == 0; sy += 24)
        for (std::int32_t sx = 160; sx < g_ScreenWidth - 260 && site.x == 0; sx += 48) {
            bool fits = sx + 150 < l || sx - 150 > r || sy + 150 < t || sy - 150 > b;
            for (std::int32_t dy = -48; dy <= 48 && fits; dy += 24)
                for (std::int32_t dx = -96; dx <= 96 && fits; dx += 48) {
                    const TSite s = At(sx + dx, sy + dy);
                    fits = CanBuildHouseAt(0, s.cell.x, s.cell.y, HOUSE_MARKET, MyStrateg->Nation);
                }
            if (fits)
                site = At(sx, sy);
        }
    ASSERT_NE(site.x, 0) << "open ground for a market";
    int markets = 0;
    for (std::uint16_t i = 0; i < NumHouse[0]; ++i)
        markets += HouseAt(g_pHouse[0], i)->HouseType == HOUSE_MARKET ? 1 : 0;
    FreeGame();

    std::ostringstream frame;
    frame << "5 key Return\n" << testsupport::FrameDrag(20, l, t, r, b);
    std::ostringstream place;
    place << "50 move " << site.x << ' ' << site.y << "\n56 press left\n58 release left\n62 move " << g_ScreenWidth / 2
          << " 40\n";
    struct TCase {
        const char* name;
        std::string script;
        bool minimap;
    } cases[] = {
        {"workers framed, nothing pressed", frame.str() + "62 move 500 40\n", true},
        {"workers framed, M", frame.str() + "40 key M\n" + place.str() + "90 key F5\n", true},
        {"nothing selected, M", "5 key Return\n40 key M\n62 move 500 40\n", false},
    };
    // The assistant and option buttons of the bar above the minimap, where the minimap shows.
    const int barX = g_ScreenWidth - MINIMAP_MARGIN + 24, barY = g_ScreenHeight - MINIMAP_MARGIN - 34;
    testsupport::TProgramShot shown;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "Save/QuickSave.svg");
        testsupport::WriteText(dir / "m.txt", c.script);
        ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=100 KORVELA_TEST_INPUT=m.txt KORVELA_TEST_SHOT=m.bmp"), 0) << Log();
        const testsupport::TProgramShot shot = testsupport::ReadProgramShot(dir / "m.bmp");
        ASSERT_FALSE(shot.pixels.empty());
        if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
            std::filesystem::copy_file(dir / "m.bmp", std::filesystem::path(keep) / (std::string("m_") + c.name + ".bmp"),
                                       std::filesystem::copy_options::overwrite_existing);
        if (shown.pixels.empty()) {
            shown = shot;
            continue;
        }
        int same = 0;
        for (int y = barY; y < barY + 20; ++y)
            for (int x = barX; x < barX + 140; ++x)
                same += shot.At(x, y) == shown.At(x, y) ? 1 : 0;
        if (c.minimap)
            EXPECT_GT(same, 140 * 20 * 9 / 10) << "the minimap and its bar stay";
        else
            EXPECT_LT(same, 140 * 20 / 2) << "the minimap and its bar are hidden";
        if (std::filesystem::exists(dir / "Save/QuickSave.svg")) {
            ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
            int now = 0;
            for (std::uint16_t i = 0; i < NumHouse[0]; ++i)
                now += HouseAt(g_pHouse[0], i)->HouseType == HOUSE_MARKET ? 1 : 0;
            EXPECT_EQ(now, markets + 1) << "M chose the market and the click put up its site";
            FreeGame();
        } else {
            EXPECT_FALSE(c.minimap) << "the save was written";
        }
    }
}

} // namespace

} // namespace placement_program_test
