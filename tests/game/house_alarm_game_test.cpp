// The alarm of a building under attack in a loaded sample game: the hit that runs the building's
// alarm countdown out tells its owner's group manager, which, on a draw of the shared table below
// 5000, marks the building on the minimap and writes the warning on the screen for the local
// player alone; every other hit only counts down.
#include <gtest/gtest.h>

#include <string>

#include "core/random_table.h"
#include "core/string_table.h"
#include "game/game_load.h"
#include "game/world_event_delivery.h"
#include "sample_program_fixture.h"
#include "scene/minimap.h"
#include "ui/widgets/text_renderer.h"
#include "world/players/strateg.h"
#include "world/units/house.h"

namespace house_alarm_game_test {

namespace {

class HouseAlarm : public SampleProgramTest {};

int Warnings()
{
    const std::u16string warning = GetResString(u"IDS_HOUSE_UNDER_ATTACK");
    int n = 0;
    for (const TTextRenderer::TEntry& e : g_TextRenderer.Entries())
        n += e.text == warning && e.colour == 0xFFFFFF ? 1 : 0;
    return n;
}

TEST_F(HouseAlarm, TheLocalPlayersBuildingHitWarnsOnTheScreenAndTheMinimap)
{
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    ASSERT_GE(g_wNumPlayer, 2);
    ASSERT_GT(NumHouse[0], 0);
    ASSERT_GT(NumHouse[1], 0);
    ASSERT_FALSE(std::u16string(GetResString(u"IDS_HOUSE_UNDER_ATTACK")).empty());
    struct TCase {
        const char* name;
        std::uint8_t owner;
        std::int32_t countdown;
        std::uint16_t draw;
        bool warns;
        std::int32_t countdownAfter;
    } cases[] = {
        {"the local player's building, its countdown run out, a low draw", 0, 0, 4999, true, 40},
        {"the same with a high draw: the countdown starts again, silently", 0, 0, 5000, false, 40},
        {"a hit while the countdown runs", 0, 12, 0, false, 11},
        {"another player's building", 1, 0, 0, false, 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreeTextRendererEntries();
        const std::size_t marks = g_MiniMapIndicators.size();
        THouse* house = HouseAt(g_pHouse[c.owner], 0);
        ASSERT_NE(house, nullptr);
        house->AlarmCountdown = c.countdown;
        g_RandTable[g_RandIndex] = c.draw;
        house->OnAttacked();
        // The minimap takes its mark and the text its line when the game hands the cycle's events on.
        DeliverWorldEvents();
        EXPECT_EQ(house->AlarmCountdown, c.countdownAfter);
        EXPECT_EQ(Warnings(), c.warns ? 1 : 0) << "the warning on the screen";
        EXPECT_EQ(g_MiniMapIndicators.size(), marks + (c.warns ? 1 : 0)) << "the mark on the minimap";
    }
    EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

} // namespace

} // namespace house_alarm_game_test
