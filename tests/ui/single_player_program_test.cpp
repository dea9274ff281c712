// Single play as a person plays it: the real program in a sample game folder, driven by a script
// of clicks and keys from the front menu through the profile and game-type screens into a single
// mission and into a random map. The click points are read from the same screens built here by
// the game's own code.
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "program_script.h"
#include "sample_game.h"
#include "ui/frontend/campaign_screens.h"
#include "ui/ingame/mission_goals.h"
#include "campaign_goals.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/random_map_screen.h"
#include "ui/frontend/single_player.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

namespace single_player_program_test {

namespace {

using testsupport::ButtonOf;
using testsupport::Click;
using testsupport::TPoint;

TWindow* Tagged(std::uint32_t tag)
{
    return testsupport::ChildWhere(g_MainMenuWindow, [tag](TWindow* c) { return c->m_ObjectMode == tag; });
}

// Where a press on a drop-down opens it, and where its row k is chosen before the release.
struct TDropDown {
    TPoint box, row;
};

TDropDown ChoiceRow(const TChoiceBox& box, int k)
{
    const std::int32_t x = box.ScreenX() + 20;
    return {{x, box.ScreenY() + box.m_RowHeight / 2}, {x, box.ScreenY() + box.m_RowHeight * (k + 1) + box.m_RowHeight / 2}};
}

TDropDown SelectorRow(const TSelector& selector, int k)
{
    const std::int32_t x = selector.ScreenX() + 20;
    const std::int32_t ih = selector.ItemHeight();
    return {{x, selector.ScreenY() + ih / 2}, {x, selector.ScreenY() + ih * (k + 1) + ih / 2}};
}

struct TSpPoints {
    TPoint single, continueButton, campaigns, missions, randomMaps, load, start, applyCampaign, firstCampaignMission;
    TDropDown fourPlayers, slot2Level, slot3Level, slot3Colour;
};

class SinglePlayerProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd());
        FindPoints();
        testsupport::ForgetProfiles();
        testsupport::CloseFrontEnd();
        g_SpScreen = SP_SCREEN_NONE;
        // What the screens wrote while they were measured is not the program's.
        std::filesystem::remove_all(dir / "Save");
        std::filesystem::remove(dir / "Maps/random.ind");
        std::filesystem::create_directories(dir / "Save");
        plat::InvalidatePathCache();
    }

    void FindPoints()
    {
        MakeMenu(0, &g_MainMenuWindow);
        at.single = ButtonOf(g_MainMenuWindow, MenuSinglePlayer);
        ASSERT_TRUE(LoadNetProfiles());
        OpenProfileScreen();
        at.continueButton = ButtonOf(g_MainMenuWindow, ProfileContinue);
        OpenGameTypeScreen();
        at.campaigns = ButtonOf(g_MainMenuWindow, nullptr, 0);
        at.missions = ButtonOf(g_MainMenuWindow, nullptr, 1);
        at.randomMaps = ButtonOf(g_MainMenuWindow, nullptr, 2);
        OpenCampaignScreen();
        at.applyCampaign = ButtonOf(g_MainMenuWindow, CampaignApplyButton);
        LoadCampaignList(0, 0, 0);
        if (const TListBox* list = MissionTitleList(); list != nullptr && list->ItemCount() > 0)
            at.firstCampaignMission = testsupport::ListRow(*list, 0);
        OpenMissionScreen();
        at.load = ButtonOf(g_MainMenuWindow, StartMissionButton);
        OpenRandomMapScreen();
        at.start = ButtonOf(g_MainMenuWindow, RandomMapStartButton);
        auto* count = static_cast<TChoiceBox*>(Tagged(255));
        ASSERT_NE(count, nullptr);
        at.fourPlayers = ChoiceRow(*count, 2);
        ApplyRandomMapPlayerCount(4);
        auto* level2 = static_cast<TChoiceBox*>(Tagged(300 + 2 * 4));
        auto* level3 = static_cast<TChoiceBox*>(Tagged(300 + 3 * 4));
        ASSERT_NE(level2, nullptr);
        ASSERT_NE(level3, nullptr);
        at.slot2Level = ChoiceRow(*level2, 2);
        at.slot3Level = ChoiceRow(*level3, 3);
        ApplyRandomMapSlot(3, 3, 5, -1, 0);
        auto* colour3 = static_cast<TSelector*>(Tagged(300 + 3 * 4 + 2));
        ASSERT_NE(colour3, nullptr);
        at.slot3Colour = SelectorRow(*colour3, 5);
        for (const TPoint& p : {at.single, at.continueButton, at.campaigns, at.missions, at.randomMaps, at.load, at.start,
                                at.applyCampaign, at.firstCampaignMission})
            ASSERT_GE(p.x, 0) << "every button the scripts click was found";
    }

    // The row is come at from a pixel above its middle.
    static std::string Choose(int frame, const TDropDown& d) { return testsupport::Choose(frame, d.box, d.row, 1); }
    // Up to the profile screen, a new profile typed one character a frame, Continue.
    std::string ToGameType(const std::string& name) const
    {
        return Click(20, at.single) + testsupport::Keys(40, "Backspace", 8) + testsupport::Typed(60, name) +
               Click(80, at.continueButton);
    }
    int Run(const std::string& script, const std::string& env)
    {
        return testsupport::RunScript(dir.Path(), script, env);
    }
    // Units per player in the units file.
    std::map<int, int> UnitsByPlayer() const
    {
        std::istringstream in(testsupport::ReadText(dir / "units.txt"));
        std::map<int, int> out;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            int player = -1;
            if (fields >> player)
                ++out[player];
        }
        return out;
    }

    TSpPoints at;
};

TEST_F(SinglePlayerProgram, ANewProfileStartsTheCoastMission)
{
    // The coast is the first of the single missions and comes selected; its orders, shown as the
    // game starts, are closed with Enter.
    const std::string script = ToGameType("Marta") + Click(110, at.missions) + Click(180, at.load) + "220 key Return\n";
    ASSERT_EQ(Run(script, "KORVELA_TEST_SEED=3 KORVELA_TEST_HASH=hash.txt KORVELA_TEST_UNITS=units.txt "
                          "KORVELA_TEST_SHOT=shot.bmp KORVELA_TEST_FRAMES=320"),
              0)
        << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    ASSERT_TRUE(LoadNetProfiles());
    ASSERT_FALSE(g_NetProfiles.empty());
    EXPECT_EQ(NetProfileText(g_NetProfiles[0].name), u"Marta");
    g_NetProfiles.clear();
    g_pCurNetProfile = nullptr;
    EXPECT_FALSE(testsupport::ReadText(dir / "hash.txt").empty()) << "the game ran";
    EXPECT_EQ(UnitsByPlayer().size(), 8u) << "the eight players of the coast";
}

// Characters typed faster than the frames come (a paste, an input method, a fast hand) all
// arrive, in order; a character beyond U+FFFF arrives whole.
TEST_F(SinglePlayerProgram, CharactersTypedWithinOneFrameAllArrive)
{
    std::string script = Click(20, at.single);
    for (int i = 0; i < 8; ++i)
        script += std::to_string(40 + 2 * i) + " key Backspace\n";
    script += "60 text Hello\xF0\x9F\x98\x80\n" + Click(80, at.continueButton);
    ASSERT_EQ(Run(script, "KORVELA_TEST_SHOT=typed.bmp KORVELA_TEST_FRAMES=100"), 0) << Log();
    ASSERT_TRUE(LoadNetProfiles());
    ASSERT_FALSE(g_NetProfiles.empty());
    EXPECT_EQ(NetProfileText(g_NetProfiles[0].name), u"Hello\U0001F600");
    g_NetProfiles.clear();
    g_pCurNetProfile = nullptr;
}

TEST_F(SinglePlayerProgram, ARandomMapStartsWithTheFourPlayersChosen)
{
    // Four players; the third and fourth slots opened as computers; the fourth one's colour
    // chosen; Start.
    const std::string script = ToGameType("Ida") + Click(110, at.randomMaps) + Choose(140, at.fourPlayers) +
                               Choose(170, at.slot2Level) + Choose(200, at.slot3Level) +
                               Choose(230, at.slot3Colour) + Click(260, at.start);
    ASSERT_EQ(Run(script, "KORVELA_TEST_SEED=5 KORVELA_TEST_HASH=hash.txt KORVELA_TEST_UNITS=units.txt "
                          "KORVELA_TEST_SHOT=shot.bmp KORVELA_TEST_FRAMES=700"),
              0)
        << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "Maps/random.ind"));
    const std::map<int, int> units = UnitsByPlayer();
    EXPECT_EQ(units.size(), 4u) << testsupport::ReadText(dir / "units.txt");
    EXPECT_FALSE(testsupport::ReadText(dir / "hash.txt").empty()) << "the game ran";
}

// A profile named as the profile file was ("SPlayers") wins the campaign's first mission beside
// another profile: its progress is filed apart, and at the next start every profile is there.
TEST_F(SinglePlayerProgram, TheCampaignsFirstMissionWonOpensTheNextOnTheCampaignsScreen)
{
    // The crossing is won by holding out; this folder's copy asks for two test periods only.
    const std::filesystem::path crossing = dir / "Data/Campaigns/Western/Crossing.mis";
    std::string bytes = testsupport::ReadText(crossing.string());
    constexpr std::size_t kFirstGoal = 3336;
    ASSERT_GT(bytes.size(), kFirstGoal + GOAL_RECORD_SIZE);
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[kFirstGoal + GOAL_TIME_LIMIT]), sampledata::kCrossingHoldPeriods);
    bytes[kFirstGoal + GOAL_TIME_LIMIT] = 2;
    testsupport::WriteText(crossing.string(), bytes);
    // Ida played here before.
    g_NetProfiles.assign(1, DefaultNetProfile());
    SetNetProfileText(g_NetProfiles[0].name, u"Ida");
    const std::vector<std::uint8_t> profiles = SerializeNetProfiles(g_NetProfiles, 0);
    g_NetProfiles.clear();
    testsupport::WriteText(dir / "Save/splayers.dat", std::string(profiles.begin(), profiles.end()));

    // Campaigns, the sample campaign applied, its first mission started; the orders read and
    // closed; the hold runs out in victory; its message closed opens the statistics, and their
    // close goes back to the campaign's missions.
    const std::string script = ToGameType("SPlayers") + Click(110, at.campaigns) + Click(150, at.applyCampaign) +
                               Click(190, at.firstCampaignMission) + Click(210, at.load) +
                               "300 key Return\n560 key Return\n620 key Escape\n";
    ASSERT_EQ(Run(script, "KORVELA_TEST_SEED=3 KORVELA_TEST_SHOT=campaign.bmp KORVELA_TEST_FRAMES=700"), 0) << Log();
    if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
        std::filesystem::copy_file(dir / "campaign.bmp", std::filesystem::path(keep) / "campaign.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    // The progress file holds the won mission, so the missions that need it are open.
    EXPECT_EQ(testsupport::ReadText(dir / "Save/progress/_0053_0050layers.dat"), "Western\nCrossing.mis\n") << Log();
    // The next start reads both profiles.
    plat::InvalidatePathCache();
    ASSERT_TRUE(LoadNetProfiles());
    EXPECT_FALSE(NetProfilesRefused()) << Log();
    std::vector<std::u16string> names;
    for (const TNetProfile& p : g_NetProfiles)
        names.push_back(NetProfileText(p.name));
    g_NetProfiles.clear();
    g_pCurNetProfile = nullptr;
    EXPECT_EQ(names, (std::vector<std::u16string>{u"SPlayers", u"Ida"}));
}

} // namespace

} // namespace single_player_program_test
