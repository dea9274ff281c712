// The building panel, its pages and the upgrade orders: which research a page offers in each
// state, the price test, the hangar's filter, the barn's field, the counts Shift and Ctrl ask for,
// refunds, the garrison's icons, and orders that carry false amounts.
#include "game/wiring_world.h"
#include "ui/ingame/house_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "archives.h"
#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "images.h"
#include "support/test_world.h"
#include "ui/command_handlers.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/house_pages.h"
#include "ui/ingame/upgrade_texts.h"
#include "ui/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/upgrades.h"

namespace house_panel_test {

namespace {

using testworld::kFighter;
using testworld::kRifleman;

// Research marks are global: every test starts and ends with none.
class ResearchState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing before the test as well as after it keeps marks left by tests outside this
        // fixture from changing the offered lists.
        InitUpgrades();
        m_MapKind = g_MapKind;
    }
    void TearDown() override
    {
        InitUpgrades();
        g_MapKind = m_MapKind;
    }
    std::uint32_t m_MapKind = 0;
};

TEST_F(ResearchState, SciencePageOffersByTakenAndDoneMarksAndMapKind)
{
    // Taken and done are separate marks: a research is taken once it has been started and done
    // once it has finished. The cases set them independently to show what each one does to the
    // page.
    struct Case {
        const char* what;
        std::vector<int> taken, done;
        std::uint32_t mapKind;
        std::vector<int> offered;
    };
    // Numbers 2, 4, 7, 13 and 14 are missing because they wait for 0, 3, 6 and 12. A follower
    // appears in the place of the research that opened it, which is why 2 comes before 1 in the
    // fourth case.
    const std::vector<int> fresh = {0, 1, 3, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18};
    // Map kind 3 takes 0, 1 and 6 off the page. The case with 0 and 12 done shows that 2 stays
    // away there too although 0 is done, while 13 and 14 still open.
    const Case cases[] = {
        {"a new game", {}, {}, 1, fresh},
        {"special map", {}, {}, 3, {3, 5, 8, 9, 10, 11, 12, 15, 16, 17, 18}},
        {"0 running", {0}, {}, 1, {1, 3, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18}},
        {"0 done opens 2", {0}, {0}, 1, {2, 1, 3, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18}},
        {"3 and 6 done open 4 and 7", {3, 6}, {3, 6}, 1, {0, 1, 4, 5, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18}},
        {"12 done opens 13 and 14", {12}, {12}, 1, {0, 1, 3, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18}},
        {"12 done on a special map, 0 done", {0, 12}, {0, 12}, 3, {3, 5, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18}},
        {"done without taken (a repeatable one completed)", {}, {15}, 1,
         {0, 1, 3, 5, 6, 8, 9, 10, 11, 12, 16, 17, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marks of the previous case must go first, or its taken and done research would be
        // missing from this case's list.
        InitUpgrades();
        for (int i : c.taken) {
            g_ScienceTaken[0][i] = 1;
            // The single flags are indexed by research first and player second, the reverse of the
            // other mark tables, and cover just the numbers below SCIENCE_SINGLE_FLAGS. The test
            // before the write keeps higher numbers out of the array.
            if (i < SCIENCE_SINGLE_FLAGS)
                g_ScienceTakenFlags[i][0] = 1;
        }
        for (int i : c.done)
            g_ScienceDone[0][i] = 1;
        EXPECT_EQ(ScienceOffered(0, c.mapKind), c.offered);
        // Nothing of another player's marks shows.
        const std::vector<int> special = {3, 5, 8, 9, 10, 11, 12, 15, 16, 17, 18};
        // The marks were set for player 0, so player 1 must still see the untouched list for the
        // same map kind.
        EXPECT_EQ(ScienceOffered(1, c.mapKind), c.mapKind == 3 ? special : fresh);
    }
}

// Either mark alone hides a research: 4 is merely taken and 25 merely done, and both drop out.
TEST_F(ResearchState, WarPageOffersTheFirstTwentySixNeitherTakenNorDone)
{
    std::vector<int> all;
    for (int i = 0; i < 26; ++i)
        all.push_back(i);
    EXPECT_EQ(WarOffered(0), all);
    g_WarTaken[0][4] = 1;
    g_WarDone[0][25] = 1;
    // The later element goes first. Erasing 4 before 25 would shift the rest down by one and the
    // second erase would miss its target.
    all.erase(all.begin() + 25);
    all.erase(all.begin() + 4);
    EXPECT_EQ(WarOffered(0), all);
    // Player 8 gets an empty list although no mark was set for that number.
    EXPECT_TRUE(WarOffered(8).empty());
}

// Rows lie 45 pixels apart, at y 5, 50, 95 and 140, and 42 pixels separate the first two columns.
// The rows differ in length: 7 opens the second row, yet 18 already stands second in the fourth,
// so a place cannot be worked out by dividing the number by a fixed row length.
TEST(HousePages, ButtonPlacesOfTheAcademies)
{
    EXPECT_EQ(SciencePlace(0).x, 195);
    EXPECT_EQ(SciencePlace(5).y, 5);
    EXPECT_EQ(SciencePlace(7).x, 195);
    EXPECT_EQ(SciencePlace(7).y, 50);
    EXPECT_EQ(SciencePlace(16).y, 95);
    EXPECT_EQ(SciencePlace(18).x, 237);
    EXPECT_EQ(SciencePlace(18).y, 140);
    EXPECT_EQ(WarPlace(25).x, 555);
    EXPECT_EQ(WarPlace(25).y, 95);
    EXPECT_EQ(WarPlace(16).y, 5);
    // Past the page: the origin, never a read past the tables.
    EXPECT_EQ(SciencePlace(19).x, 0);
    EXPECT_EQ(WarPlace(26).x, 0);
    EXPECT_EQ(WarPlace(-1).y, 0);
}

// Shift asks for 5 and Ctrl for 50 in both functions. They part when both keys are down: creating
// then asks for 65535, the most a 16-bit count can hold, while the queue falls back to 5.
TEST(HousePanelRules, CountsFromShiftAndCtrl)
{
    struct Case {
        bool shift, ctrl;
        std::uint16_t create, queue;
    };
    for (const Case& c : {Case{false, false, 1, 1}, Case{true, false, 5, 5}, Case{false, true, 50, 50},
                          Case{true, true, 65535, 5}}) {
        SCOPED_TRACE(std::to_string(c.shift) + std::to_string(c.ctrl));
        EXPECT_EQ(CreateCountFor(c.shift, c.ctrl), c.create);
        EXPECT_EQ(QueueCountFor(c.shift, c.ctrl), c.queue);
    }
}

TEST(HousePanelRules, FrameWidthsAndGarrisonSpacing)
{
    EXPECT_EQ(HousePanelWidth(2), 610);
    EXPECT_EQ(HousePanelWidth(6), 330);
    EXPECT_EQ(HousePanelWidth(8), 730);
    EXPECT_EQ(HousePanelWidth(0), 290);
    // Four fit at 41 pixels (41 x 4 + 6 < 190); five share 150 pixels.
    EXPECT_EQ(InsideUnitX(3, 4), 5 + 3 * 41);
    // Five at 41 pixels would need 41 x 5 + 6 = 211, more than 190, so each gets 150 / 5 = 30 and
    // the fourth icon starts at 5 + 90 = 95.
    EXPECT_EQ(InsideUnitX(3, 5), 5 + 3 * 30);
    // An empty garrison must not lead to a division by zero; the result is the left margin.
    EXPECT_EQ(InsideUnitX(0, 0), 5);
}

TEST(UpgradeTexts, CostLineAndLoadingStayWithinTheirBuffers)
{
    // The ids are looked up in the string table; without one the texts are the numbers alone. The
    // table lives for the run and an earlier test may have read the game's: this one starts empty
    // and the run's comes back after it.
    struct EmptyTable {
        // The member initialiser copies the table before the constructor body clears it. The
        // destructor puts the copy back, also when the test leaves early.
        TResStrings kept = g_ResStrings;
        EmptyTable() { g_ResStrings.Clear(); }
        ~EmptyTable() { g_ResStrings = kept; }
    } emptyTable;
    // The amounts stand in the order food, wood, iron, gold, oil. The line prints gold before
    // iron, so 1000 comes ahead of 5000, and the zero amounts for wood and oil are left out.
    const TUpgradeCost row = {10000, 0, 5000, 1000, 0, 0};
    char16_t text[UPGRADE_HELP_CHARS] = u"Mint";
    AppendCostText(text, UPGRADE_HELP_CHARS, row);
    EXPECT_EQ(std::u16string(text), u"Mint(10000), (1000), (5000)");
    // A text that fills the buffer is cut, never written past.
    std::array<char16_t, 12> small{};
    // The array has 12 characters but the call is told 10, so the last two stay as guards. Eight
    // letters, one bracket and the terminator fill the ten exactly, and a changed guard would
    // reveal a write past the limit.
    small.fill(u'#');
    std::copy_n(u"abcdefgh", 9, small.data());
    AppendCostText(small.data(), 10, row);
    EXPECT_EQ(std::u16string(small.data()), u"abcdefgh(");
    EXPECT_EQ(small[10], u'#');
    EXPECT_EQ(small[11], u'#');
    // This text arrives full and without a terminator. The call has no room to append and must
    // still end the text, so the last letter gives way to a zero.
    std::array<char16_t, 4> full = {u'a', u'b', u'c', u'd'};
    AppendCostText(full.data(), full.size(), row);
    EXPECT_EQ(full[3], u'\0');
    // The help ids by family.
    EXPECT_EQ(UpgradeHelpId(HOUSE_WAR_ACADEMY, 24), u"IDS_UPACADWARHELP25");
    for (int i = 25; i < 30; ++i)
        EXPECT_EQ(UpgradeHelpId(HOUSE_WAR_ACADEMY, i), u"IDS_UPACADWARHELP26") << i;
    EXPECT_EQ(UpgradeHelpId(HOUSE_GOLD_MAKER, 2), UpgradeHelpId(HOUSE_IRON_MAKER, 2));
    // Index 3 gives the suffix 3 here, without the plus one seen for the war academy.
    EXPECT_EQ(UpgradeHelpId(HOUSE_BUNKER, 3), u"IDS_UPDOTHELP3");
    // An index or a building with no help text gives an empty id.
    EXPECT_TRUE(UpgradeHelpId(HOUSE_WATCHTOWER, 4).empty());
    EXPECT_TRUE(UpgradeHelpId(HOUSE_BARRACKS, 0).empty());
}

// A small world with the window system up, building types of the test's own, and the local
// player 0 with resources set by the test.
class HousePanelWorld : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // One plain grey picture stands for all the icons, since these tests look at places,
        // states and callbacks and not at pixels. The same thirty entries go into each archive.
        const std::vector<std::uint32_t> grey(120 * 40, 0x808080);
        std::vector<sampledata::LesSource> icons;
        for (std::uint16_t t = 0; t < 30; ++t)
            icons.push_back({"p" + std::to_string(t) + ".bmp", t, sampledata::MakeBmp24(120, 40, grey)});
        for (const char* archive : {"Data/Interface/Icons/HouseIcons.les", "Data/Interface/Icons/UnitsIcons.les",
                                    "Data/Interface/UpgradesAcad.les", "Data/Interface/UpgradesWar.les",
                                    "Data/Interface/InterfaceGroup.les", "Data/Interface/Interface.les"})
            ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), archive, icons));
        // The archives are written before the display and the window system start, so the pictures
        // are already in the folder when they are asked for.
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        world = std::make_unique<testworld::TestWorld>(40, 80);
        m_SavedMyStrateg = MyStrateg;
        // The local player must point into the world just built. The old pointer was kept one line
        // earlier and returns in TearDown.
        MyStrateg = g_Strateg[0];
        InitUpgrades();
        for (int t = 0; t < 25; ++t) {
            THouseType& type = types[static_cast<std::size_t>(t)];
            type.m_TypeNumber = static_cast<std::uint8_t>(t);
            type.m_HitPoints = 500;
            // Both lists are filled with the end mark, so a building type starts with no units and
            // no required buildings. A test can then write entries from slot 0 upward and the list
            // still ends right behind them.
            std::fill(std::begin(type.m_Units), std::end(type.m_Units), HOUSE_LIST_END);
            std::fill(std::begin(type.m_RequiredHouses), std::end(type.m_RequiredHouses), HOUSE_LIST_END);
        }
        SetResources(0.0);
    }
    void TearDown() override
    {
        // Icons and windows go first, while the buildings and units their controls point to still
        // exist. The world follows, and the display is freed last.
        ClearPanelIcons();
        CloseAllWindows();
        FreeInterfaceSlots();
        InitUpgrades();
        MyStrateg = m_SavedMyStrateg;
        world.reset();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }

    void SetResources(double amount)
    {
        // Each resource has a recorded and a spendable amount. Both are set together so that they
        // start in step.
        for (auto& r : g_Strateg[0]->Res)
            r.recorded = r.spendable = amount;
    }
    // Spendable amounts in the cost order food, wood, iron, gold, oil.
    std::array<double, 5> Spendable() const
    {
        std::array<double, 5> out{};
        // PRICE_RESOURCE turns a position in a price into the number of the resource, because the
        // two orders need not match.
        for (int k = 0; k < 5; ++k)
            out[static_cast<std::size_t>(k)] = g_Strateg[0]->Res[PRICE_RESOURCE[k]].spendable;
        return out;
    }
    // Gives the player exactly this price and nothing more, so that paying it leaves zero. A price
    // has six entries, of which the first five are used here.
    void SetSpendable(const TUpgradeCost& cost)
    {
        for (int k = 0; k < 5; ++k)
            g_Strateg[0]->Res[PRICE_RESOURCE[k]].recorded = g_Strateg[0]->Res[PRICE_RESOURCE[k]].spendable =
                cost[static_cast<std::size_t>(k)];
    }

    THouse* House(std::uint16_t type, std::uint8_t player = 0)
    {
        // The column follows from how many buildings the owner already has: 4 for the first, 7 for
        // the second. The type number also indexes the fixture's array, so it must be below 25.
        THouse* h = world->AddPlayerHouse(player, 4 + 3 * NumHouse[player], 10, &types[type]);
        h->HouseType = type;
        h->HitPoints = 500.0f;
        h->MaxHitPoints = 500;
        return h;
    }

    // Collects the buttons that carry the callback on either mouse button. A shaded button loses
    // its left click but may keep its right one and is then still found. A null panel gives an
    // empty list.
    std::vector<TButton*> Buttons(TContainer* panel, TButtonCallback click) const
    {
        std::vector<TButton*> out;
        for (int i = 0; panel != nullptr && i < panel->m_ChildCount; ++i)
            if (auto* b = dynamic_cast<TButton*>(panel->m_Children[i]); b != nullptr &&
                                                                        (b->m_OnClick == click || b->m_OnRightClick == click))
                out.push_back(b);
        return out;
    }
    TContainer* Open(THouse* h)
    {
        // The old panel is closed before the new one is built, so button pointers taken from an
        // earlier Open must not be used after this call. The result also goes into g_PanelWindow,
        // where the game code looks for the current panel.
        ClearPanelIcons();
        CloseAllWindows();
        g_PanelWindow = OpenHousePanel(h);
        return g_PanelWindow;
    }

    // Declared ahead of the world so that it is destroyed after it: the buildings keep pointers to
    // these types.
    std::array<THouseType, 25> types{};
    std::unique_ptr<testworld::TestWorld> world;
    TStrateg* m_SavedMyStrateg = nullptr;
};

TEST_F(HousePanelWorld, LevelButtonIsEnabledWhenEveryCostEqualsTheAmount)
{
    THouse* plant = House(HOUSE_POWER_PLANT);
    const TUpgradeRow& first = LevelFamily(HOUSE_POWER_PLANT)[0];
    // The player owns exactly the price, so the button is enabled only if the test accepts an
    // equal amount.
    SetSpendable(first.cost);
    TContainer* panel = Open(plant);
    ASSERT_NE(panel, nullptr);
    std::vector<TButton*> level = Buttons(panel, UpgradeButtonClick);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0]->m_Shaded, 0);
    EXPECT_EQ(level[0]->m_X, 195);
    // One unit short in a single resource disables it (and takes its click away).
    g_Strateg[0]->Res[RESOURCE_OIL].spendable -= 1.0;
    // The panel decides about shading while it is built, so it has to be opened again after the
    // amount changed.
    panel = Open(plant);
    bool found = false;
    for (int i = 0; i < panel->m_ChildCount; ++i)
        if (auto* b = dynamic_cast<TButton*>(panel->m_Children[i]); b != nullptr && b->m_X == 195 && b->m_Y == 5) {
            found = true;
            EXPECT_EQ(b->m_Shaded, 1);
            EXPECT_EQ(b->m_OnClick, nullptr);
        }
    EXPECT_TRUE(found);
    // At the last level the page is empty.
    plant->UpgradeLevel = 6;
    // With plenty of everything, an empty page can be put down to the level alone and not to the
    // price.
    SetResources(1e9);
    EXPECT_TRUE(Buttons(Open(plant), UpgradeButtonClick).empty());
}

TEST_F(HousePanelWorld, RunningLastLevelShowsItsButtonWithCancelAndProgress)
{
    THouse* tower = House(HOUSE_WATCHTOWER);
    tower->UpgradeLevel = 3;
    SetResources(1e9);
    // An order names its row as UPGRADE_ID_FIRST plus the index. For a building with levels that
    // index is the present level, here 3.
    ASSERT_TRUE(StartPaidUpgrade(tower, UPGRADE_ID_FIRST + 3));
    TContainer* panel = Open(tower);
    std::vector<TButton*> cancel = Buttons(panel, UpgradeButtonCancel);
    ASSERT_EQ(cancel.size(), 1u);
    // The left click is null, so Buttons must have matched the cancel callback on the right click.
    // The button is shaded yet still takes that click.
    EXPECT_EQ(cancel[0]->m_Shaded, 1);
    EXPECT_EQ(cancel[0]->m_OnClick, nullptr);
    // The progress display has no callback to search for. It is known by its kind and by its
    // place, 40 pixels below the level button at y 5.
    int progress = 0;
    for (int i = 0; i < panel->m_ChildCount; ++i)
        if (auto* b = dynamic_cast<TButton*>(panel->m_Children[i]); b != nullptr && b->m_InfoKind == INFO_UPGRADE &&
                                                                    b->m_X == 195 && b->m_Y == 45)
            ++progress;
    EXPECT_EQ(progress, 1);
}

TEST_F(HousePanelWorld, SciencePageButtonsDisabledWhileTheAcademyRuns)
{
    THouse* academy = House(HOUSE_SCIENCE_ACADEMY);
    SetResources(1e9);
    TContainer* panel = Open(academy);
    const std::vector<TButton*> idle = Buttons(panel, UpgradeButtonClick);
    // An idle academy with ample resources has one clickable button for each research offered.
    EXPECT_EQ(idle.size(), ScienceOffered(0, g_MapKind).size());
    ASSERT_TRUE(StartPaidUpgrade(academy, UPGRADE_ID_FIRST + 8));
    panel = Open(academy);
    EXPECT_TRUE(Buttons(panel, UpgradeButtonClick).empty());
    const std::vector<TButton*> running = Buttons(panel, UpgradeButtonCancel);
    ASSERT_EQ(running.size(), 1u);
    // The button carries the research index in m_ObjectMode and keeps the place that belongs to
    // that index, although the others can no longer be started.
    EXPECT_EQ(running[0]->m_ObjectMode, 8u);
    EXPECT_EQ(running[0]->m_X, SciencePlace(8).x);
}

// The research that adds a special shell shows its owner's stock on its button, offered or running;
// no other research button has a caption.
TEST_F(HousePanelWorld, TheSpecialShellResearchShowsItsOwnersStock)
{
    THouse* academy = House(HOUSE_SCIENCE_ACADEMY);
    SetResources(1e9);
    // Research 13, the one that shows the stock, is offered only after 12 is done.
    g_ScienceDone[0][12] = 1;
    // The other player's stock differs from all the captions expected below, so reading the wrong
    // entry would show.
    g_SpecialShells[1] = 77;
    // Four thousand million does not fit a signed 32-bit number, so that case fails if the caption
    // is made from a signed value. The running case stands last because the academy stays busy
    // from then on.
    const struct {
        std::uint32_t stock;
        bool running;
        const char16_t* caption;
    } cases[] = {{0, false, u"0"}, {3, false, u"3"}, {4000000000u, false, u"4000000000"}, {12, true, u"12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stock);
        g_SpecialShells[0] = c.stock;
        if (c.running)
            ASSERT_TRUE(StartPaidUpgrade(academy, UPGRADE_ID_FIRST + 13));
        TContainer* panel = Open(academy);
        const std::vector<TButton*> shown = Buttons(panel, c.running ? UpgradeButtonCancel : UpgradeButtonClick);
        int withStock = 0;
        for (const TButton* b : shown) {
            if (b->m_ObjectMode == 13u) {
                ++withStock;
                EXPECT_EQ(b->Caption(), c.caption);
            } else {
                EXPECT_EQ(b->Caption(), u"") << "research " << b->m_ObjectMode;
            }
        }
        // Without this count the loop would also pass on a page where research 13 is missing.
        EXPECT_EQ(withStock, 1);
    }
}

TEST_F(HousePanelWorld, HangarShowsOnlyItsAircraft)
{
    THouse* hangar = House(HOUSE_AIR_HANGAR);
    std::vector<TUnit*> inside = {world->AddUnit(0, kRifleman, 20, 20), world->AddUnit(0, kRifleman, 21, 20)};
    // The array and InsideCount belong together and are changed as a pair. The array comes from
    // new[], and the test releases it the same way before putting in a longer one.
    hangar->Inside = new TUnit*[2]{inside[0], inside[1]};
    hangar->InsideCount = 2;
    for (TUnit* u : inside)
        u->Work = STAY_IN_HOUSE;
    EXPECT_TRUE(HangarShownUnits(*hangar).empty());
    EXPECT_TRUE(Buttons(Open(hangar), HangarUnitClick).empty());
    TUnit* plane = world->AddUnit(0, kFighter, 22, 20);
    // The rest of the test depends on this type being an aircraft, so that is checked first.
    ASSERT_NE(plane->Basic->m_bAir, 0);
    plane->Work = STAY_IN_HOUSE;
    delete[] hangar->Inside;
    hangar->Inside = new TUnit*[3]{inside[0], plane, inside[1]};
    hangar->InsideCount = 3;
    // The list holds positions in Inside, not running numbers: the plane stands between two
    // riflemen and gives 1.
    EXPECT_EQ(HangarShownUnits(*hangar), std::vector<int>{1});
    const std::vector<TButton*> shown = Buttons(Open(hangar), HangarUnitClick);
    ASSERT_EQ(shown.size(), 1u);
    // The button remembers position 1 in Inside but stands in the first place of the page, so the
    // hangar closes the gaps that skipped units leave.
    EXPECT_EQ(shown[0]->m_SecondValue, 1);
    EXPECT_EQ(shown[0]->m_X, 195);
    EXPECT_EQ(shown[0]->m_Y, 50);
}

TEST_F(HousePanelWorld, GarrisonIconsSkipAircraftButKeepTheirPlaces)
{
    THouse* barracks = House(HOUSE_BARRACKS);
    types[HOUSE_BARRACKS].m_Capacity = 10;
    std::vector<TUnit*> inside;
    // The aircraft take slots 0 to 2 and the riflemen 3 and 4, so that the skipped units come
    // before the shown ones.
    for (int i = 0; i < 3; ++i)
        inside.push_back(world->AddUnit(0, kFighter, 20 + i, 20));
    for (int i = 0; i < 2; ++i)
        inside.push_back(world->AddUnit(0, kRifleman, 20 + i, 24));
    barracks->Inside = new TUnit*[5];
    std::copy(inside.begin(), inside.end(), barracks->Inside);
    barracks->InsideCount = 5;
    for (TUnit* u : inside)
        u->Work = STAY_IN_HOUSE;
    const std::vector<TButton*> icons = Buttons(Open(barracks), OnFreeUnitClick);
    ASSERT_EQ(icons.size(), 2u);
    // All five units count for the spacing, which gives 150 / 5 = 30 pixels. The first visible
    // icon therefore stands at 95, in the fourth place, and its second value is still slot 3.
    EXPECT_EQ(icons[0]->m_X, 5 + 3 * 30);
    EXPECT_EQ(icons[1]->m_X, 5 + 4 * 30);
    EXPECT_EQ(icons[0]->m_SecondValue, 3);
    EXPECT_EQ(icons[0]->m_Unit, inside[3]);
    EXPECT_EQ(icons[0]->m_Y, 200 - 45);
}

TEST_F(HousePanelWorld, AGarrisonedUnitThatDiesLeavesItsIconAndBar)
{
    // The game's own: the selection lets go of the unit and the panel is marked.
    UnitServices().deselect = WiredUnitServices().deselect;
    UnitServices().refreshPanel = WiredUnitServices().refreshPanel;
    THouse* barracks = House(HOUSE_BARRACKS);
    types[HOUSE_BARRACKS].m_Capacity = 10;
    std::vector<TUnit*> inside = {world->AddUnit(0, kRifleman, 20, 24), world->AddUnit(0, kRifleman, 21, 24)};
    barracks->Inside = new TUnit*[2]{inside[0], inside[1]};
    barracks->InsideCount = 2;
    for (TUnit* u : inside) {
        u->Work = STAY_IN_HOUSE;
        u->House = barracks;
    }
    barracks->Selected = 1;
    TContainer* panel = Open(barracks);
    ASSERT_NE(panel, nullptr);
    // A dialog over the panel holds its rebuild back.
    TContainer* menu = OpenWindow(PICTURE_NONE, {});
    ASSERT_NE(menu, nullptr);
    // With the modal flag set the panel cannot be rebuilt yet, so the old controls have to be
    // corrected in place.
    menu->m_Modal = 1;
    TUnit* gone = inside[0];
    gone->WorkObject = UNIT_DELETE_PARAM;
    DeleteUnit(&gone);
    // The same window is still there, which shows that the checks below look at the old controls
    // and not at a rebuilt panel.
    EXPECT_EQ(g_PanelWindow, panel);
    EXPECT_EQ(barracks->InsideCount, 1);
    int held = 0, kept = 0;
    for (int i = 0; i < panel->m_ChildCount; ++i) {
        // The unit is gone by now. Its old address is compared as a value and never followed.
        held += panel->m_Children[i]->m_Unit == inside[0] ? 1 : 0;
        kept += panel->m_Children[i]->m_Unit == inside[1] ? 1 : 0;
    }
    EXPECT_EQ(held, 0);
    EXPECT_EQ(kept, 2) << "the living one keeps its icon and its bar";
    // Under AddressSanitizer a read of the freed unit stops the test here.
    DrawAllWindows();
    // The panel stays marked, so the rebuild that was held back is still due.
    EXPECT_TRUE(PanelWantsUpdate());
    CloseWindow(menu);
}

// The local player's buildings are freed while the game runs on (its defeat in a network game)
// with a dialog over the panel: the panel's bars and buttons must not read the freed array.
TEST_F(HousePanelWorld, ABuildingFreedUnderADialogIsNotReadByThePanel)
{
    // The game's own service is needed here, since it is what takes a freed building out of the
    // panel's controls.
    UnitServices().forgetHousesInInterface = WiredUnitServices().forgetHousesInInterface;
    THouse* barracks = House(HOUSE_BARRACKS);
    House(HOUSE_BARRACKS, 1);
    barracks->Selected = 1;
    TContainer* panel = Open(barracks);
    ASSERT_NE(panel, nullptr);
    int bars = 0;
    for (int i = 0; i < panel->m_ChildCount; ++i)
        bars += panel->m_Children[i]->m_House == barracks ? 1 : 0;
    // If no control named the building beforehand, the later check for null pointers would prove
    // nothing.
    ASSERT_GT(bars, 0) << "the life bar and the buttons name the building";
    TContainer* menu = OpenWindow(PICTURE_NONE, {});
    ASSERT_NE(menu, nullptr);
    menu->m_Modal = 1;

    // Another player's buildings are none of the panel's business.
    FreePlayerHouses(1);
    // Freeing the buildings of player 1 neither marks the panel nor clears its building.
    EXPECT_FALSE(PanelWantsUpdate());
    EXPECT_EQ(panel->m_House, barracks);

    FreePlayerHouses(0);
    EXPECT_EQ(g_PanelWindow, panel) << "the rebuild waits for the dialog";
    // The panel and each of its children must drop the pointer, because the panel itself stays
    // open and will be drawn again.
    EXPECT_EQ(panel->m_House, nullptr);
    for (int i = 0; i < panel->m_ChildCount; ++i)
        EXPECT_EQ(panel->m_Children[i]->m_House, nullptr);
    EXPECT_TRUE(PanelWantsUpdate());
    // Under AddressSanitizer a read of the freed building stops the test here.
    DrawAllWindows();
    CloseWindow(menu);
}

// The walk starts one step in direction 6 from the barn and goes on in direction 1. For a barn in
// row 10 the start cell is in row 12 and the three field cells are in rows 11, 10 and 9. Row 11
// repeats this from an odd row.
TEST_F(HousePanelWorld, CheckStructureCellsOnBothRowParities)
{
    THouse* barn = House(HOUSE_BARN);
    for (std::int32_t row : {10, 11}) {
        SCOPED_TRACE(row);
        barn->X = 8;
        barn->Y = row;
        plat::Point c = GetNeighbourPoint({8, row}, 6);
        EXPECT_FALSE(CheckStructureCells(barn, c.x, c.y, 3)) << "the start cell is not part of the field";
        std::vector<plat::Point> field;
        for (int i = 0; i < 3; ++i) {
            c = GetNeighbourPoint(c, 1);
            field.push_back(c);
            EXPECT_TRUE(CheckStructureCells(barn, c.x, c.y, 3)) << i;
        }
        // The field runs north-east, one cell per step, starting two rows below.
        EXPECT_EQ(field[0].y, row + 1);
        EXPECT_EQ(field[2].y, row - 1);
        // A fourth step leaves a field of length 3. A length of 0 leaves no field, and the barn's
        // own cell is not part of it either.
        const plat::Point next = GetNeighbourPoint(c, 1);
        EXPECT_FALSE(CheckStructureCells(barn, next.x, next.y, 3));
        EXPECT_FALSE(CheckStructureCells(barn, field[0].x, field[0].y, 0));
        EXPECT_FALSE(CheckStructureCells(barn, 8, row, 3));
    }
}

// The refund is the table's price times the countdown left over the full running time. With half
// the countdown left, half of each amount comes back.
TEST_F(HousePanelWorld, CancellingRefundsTheUnusedShareOfTheTablesPrice)
{
    THouse* academy = House(HOUSE_WAR_ACADEMY);
    const TUpgradeRow& row = g_WarUpgrades[1];
    struct Case {
        const char* when;
        float remainingShare;
    };
    for (const Case& c : {Case{"at once", 1.0f}, Case{"half way", 0.5f}, Case{"at the end", 0.0f}}) {
        SCOPED_TRACE(c.when);
        SetSpendable(row.cost);
        ASSERT_TRUE(StartPaidUpgrade(academy, UPGRADE_ID_FIRST + 1));
        // The player held exactly the price, so zero everywhere shows that all of it was taken at
        // the start. What is there after cancelling is therefore the refund alone.
        EXPECT_EQ(Spendable(), (std::array<double, 5>{0, 0, 0, 0, 0}));
        EXPECT_EQ(g_WarTaken[0][1], 1);
        // UpgradeRunning keeps the full duration while UpgradeCountdown falls, so setting the
        // countdown to a share of it stands for the time that has passed.
        academy->UpgradeCountdown = academy->UpgradeRunning * c.remainingShare;
        AcademyFinishWarUpgrade(academy, nullptr);
        for (int k = 0; k < 5; ++k)
            EXPECT_DOUBLE_EQ(Spendable()[static_cast<std::size_t>(k)], row.cost[static_cast<std::size_t>(k)] * c.remainingShare)
                << k;
        EXPECT_EQ(academy->UpgradeRunning, 0);
        EXPECT_EQ(academy->UpgradeFlag, 0);
        // The taken mark must be cleared as well, or the research could not be ordered again. The
        // next case of this loop relies on that.
        EXPECT_EQ(g_WarTaken[0][1], 0);
        // A second cancellation finds nothing running and gives nothing.
        const auto after = Spendable();
        AcademyFinishWarUpgrade(academy, nullptr);
        EXPECT_EQ(Spendable(), after);
    }
}

TEST_F(HousePanelWorld, OrdersCarryingFalseAmountsPayAndRefundTheTablesPrice)
{
    THouse* academy = House(HOUSE_SCIENCE_ACADEMY);
    const TUpgradeRow& row = g_ScienceUpgrades[3];
    // The owner cannot pay the real price: whatever an order claims, nothing starts or is paid.
    TUpgradeCost almost = row.cost;
    // Index 3 is gold, so the player is short by a single unit of one resource.
    almost[3] -= 1;
    SetSpendable(almost);
    EXPECT_FALSE(StartPaidUpgrade(academy, UPGRADE_ID_FIRST + 3));
    EXPECT_EQ(academy->UpgradeRunning, 0);
    // A refused order must not have taken a part of the price either.
    EXPECT_EQ(Spendable()[3], almost[3]);
    // With the price in hand it pays exactly the table's row and runs the table's duration.
    SetSpendable(row.cost);
    ASSERT_TRUE(StartPaidUpgrade(academy, UPGRADE_ID_FIRST + 3));
    EXPECT_EQ(academy->UpgradeRunning, row.duration);
    // A second order for the same research is refused (taken), so it is never bought twice.
    SetResources(1e9);
    // The academy is made idle by hand, so the refusal that follows comes from the taken mark and
    // not from a building that is busy.
    academy->UpgradeRunning = 0;
    academy->UpgradeFlag = 0;
    EXPECT_FALSE(StartPaidUpgrade(academy, UPGRADE_ID_FIRST + 3));
    EXPECT_DOUBLE_EQ(Spendable()[0], 1e9);
    // The cancellation's amounts are the running row's, not the order's.
    ASSERT_TRUE(StartPaidUpgrade(academy, UPGRADE_ID_FIRST + 5));
    const std::uint32_t greedy[6] = {4000000000u, 4000000000u, 4000000000u, 4000000000u, 4000000000u, 0};
    // With the stock at zero, the amounts checked below are the refund alone. No time has passed
    // since the start, so it is the full price in the table, however much the order asks for.
    SetResources(0.0);
    AcademyFinishScienceUpgrade(academy, greedy);
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(Spendable()[static_cast<std::size_t>(k)], g_ScienceUpgrades[5].cost[static_cast<std::size_t>(k)]);
    // A stale level order (for a level already passed) is refused instead of buying this level.
    THouse* mine = House(HOUSE_IRON_MAKER);
    mine->UpgradeLevel = 2;
    SetResources(1e9);
    // At level 2 the row 0 is already behind, and the order for it is refused. Row 2 matches the
    // level and starts with the duration of that row.
    EXPECT_FALSE(StartPaidUpgrade(mine, UPGRADE_ID_FIRST + 0));
    EXPECT_TRUE(StartPaidUpgrade(mine, UPGRADE_ID_FIRST + 2));
    EXPECT_EQ(mine->UpgradeRunning, LevelFamily(HOUSE_IRON_MAKER)[2].duration);
}

TEST_F(HousePanelWorld, BasicCancellationStopsTheCountdownAndTheRunningFlag)
{
    THouse* barracks = House(HOUSE_BARRACKS);
    barracks->UpgradeRunning = 400;
    // Half of the 400 is left, and SetUp left the player with nothing, so the first resource ends
    // at half of the first basic price.
    barracks->UpgradeCountdown = 200.0f;
    barracks->UpgradeFlag = 1;
    barracks->UpgradeInProgress = 3;
    FinishHouseUpgrade(barracks);
    EXPECT_EQ(barracks->UpgradeRunning, 0);
    EXPECT_EQ(barracks->UpgradeFlag, 0);
    EXPECT_EQ(barracks->UpgradeCountdown, 0.0f);
    // The count of running upgrades goes down by one and is not reset, so 3 becomes 2.
    EXPECT_EQ(barracks->UpgradeInProgress, 2);
    EXPECT_DOUBLE_EQ(Spendable()[0], g_BasicUpgrades[0][0] * 0.5);
}

TEST_F(HousePanelWorld, ConstructionIsCancelledAndRefundedOnce)
{
    THouseType& farm = types[HOUSE_BARN];
    farm.m_BuildWork = 300;
    // Five different prices, from 100 to 500, so that amounts swapped between resources would
    // show.
    for (int k = 0; k < 5; ++k)
        farm.m_Costs[k] = 100.0f * (k + 1);
    THouse* site = House(HOUSE_BARN);
    struct Case {
        std::uint16_t remaining;
        double share;
    };
    // BuildWork is the work still to do out of 300, so an untouched site returns the whole price.
    // Fractions are dropped for each resource: with 1 left, a price of 100 gives 0 and one of 400
    // gives 1.
    for (const Case& c : {Case{300, 1.0}, Case{150, 0.5}, Case{1, 1.0 / 300}}) {
        site->BuildWork = c.remaining;
        double refund[5] = {};
        // This call works out the amounts into the array and pays nothing, so it can be repeated
        // for each case.
        ConstructionRefund(*site, refund);
        for (int k = 0; k < 5; ++k)
            EXPECT_DOUBLE_EQ(refund[k], std::trunc(100.0 * (k + 1) * c.share)) << c.remaining << " " << k;
    }
    site->BuildWork = 150;
    // The order's own amounts are ignored; the second order (another machine's, or a repeat) finds
    // the building gone and pays nothing.
    const std::uint32_t greedy[6] = {99999, 99999, 99999, 99999, 99999, 0};
    // Half of the work is left, so one payment gives 50 for the first resource and 250 for the
    // fifth. A second payment would double these amounts.
    HouseTransferResources(site, greedy);
    ToggleHouseFireMode(site);
    HouseTransferResources(site, greedy);
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(Spendable()[static_cast<std::size_t>(k)], 50.0 * (k + 1)) << k;
    EXPECT_NE(site->Destroyed, 0);
}

TEST_F(HousePanelWorld, ProductionRowShadesTheUnaffordableAndCountsTheQueue)
{
    THouseType& type = types[HOUSE_BARRACKS];
    // These two entries are the units the barracks can make; the end marks from SetUp follow them.
    type.m_Units[0] = kRifleman;
    type.m_Units[1] = 3;
    THouse* barracks = House(HOUSE_BARRACKS);
    SetResources(0.0);
    TContainer* panel = Open(barracks);
    // The search uses the right click because the left click of a button the player cannot afford
    // is null.
    std::vector<TButton*> row = Buttons(panel, OnUnitQueueRightClick);
    ASSERT_EQ(row.size(), 2u);
    for (TButton* b : row) {
        EXPECT_EQ(b->m_Shaded, 1);
        EXPECT_EQ(b->m_OnClick, nullptr);
        // Queued units can still be taken out.
        EXPECT_EQ(b->m_OnRightClick, OnUnitQueueRightClick);
    }
    // The second unit stands one column of 42 pixels further right, and its button carries the
    // unit type 3 as its second value.
    EXPECT_EQ(row[1]->m_X, 195 + 42);
    EXPECT_EQ(row[1]->m_SecondValue, 3);
    // A type the building does not make is refused by the handler.
    CreateUnitsInHouse(0, barracks->Index, 7, 5);
    EXPECT_EQ(barracks->QueueCount, 0);
}

} // namespace

} // namespace house_panel_test
