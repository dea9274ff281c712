// The market page on a building panel, the diplomacy window and its order's handler, and the
// end-of-game statistics screen, built in-process on the sample pictures.
#include <gtest/gtest.h>

#include <string>

#include "core/app_state.h"
#include "core/string_table.h"
#include "market_pictures.h"
#include "sample_strings.h"
#include "ui/command_handlers.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/diplomacy_window.h"
#include "ui/ingame/market_window.h"
#include "ui/ingame/statistics_screen.h"
#include "ui/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"
#include "world/players/economy.h"
#include "world/players/market.h"
#include "world/players/player_statistics.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"

namespace market_screens_test {

namespace {

// The sample market, diplomacy and statistics pictures and texts, and a game of `players` players:
// even slots computer players, odd slots persons; the local player is 0.
class MarketScreens : public uitest::InterfaceFolderTest {
protected:
    void SetUp() override
    {
        InterfaceFolderTest::SetUp();
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/Interface.les",
                                                sampledata::MarketInterfacePictures()));
        ASSERT_TRUE(sampledata::WriteMarketFiles(dir.Path()));
        ASSERT_TRUE(InitWindows());
        sampledata::FillStringTable(g_ResStrings);
        ClearMarketState();
    }
    void TearDown() override
    {
        CloseAllWindows();
        for (TStrateg*& p : g_Strateg) {
            delete p;
            p = nullptr;
        }
        g_wNumPlayer = 0;
        MyPlayer = 0;
        for (auto& c : g_HouseCounters)
            c = {};
        ClearMarketState();
        InterfaceFolderTest::TearDown();
    }
    void MakePlayers(int count)
    {
        for (int p = 0; p < count; ++p) {
            auto* s = new TStrateg;
            s->Number = static_cast<std::uint8_t>(p);
            s->Nation = static_cast<std::uint8_t>(p % 5);
            s->Kind = p % 2 == 0 ? PLAYER_KIND_COMPUTER : PLAYER_KIND_REMOTE;
            s->SetName(std::u16string(u"Player ") + static_cast<char16_t>(u'A' + p));
            std::fill(std::begin(s->Relations), std::end(s->Relations), 1);
            for (int r = 0; r < 5; ++r)
                s->Res[r] = {1000.0, 1000.0};
            g_Strateg[p] = s;
        }
        g_Strateg[0]->Kind = PLAYER_KIND_LOCAL;
        g_wNumPlayer = static_cast<std::uint16_t>(count);
        MyPlayer = 0;
    }
    template <class T>
    static std::vector<T*> Children(TContainer* w, std::uint8_t kind)
    {
        std::vector<T*> out;
        for (int i = 0; i < w->m_ChildCount; ++i)
            if (w->m_Children[i]->m_Kind == kind)
                out.push_back(static_cast<T*>(w->m_Children[i]));
        return out;
    }
    static TTextButton* TextAt(TContainer* w, std::int16_t x, std::int16_t y)
    {
        for (TTextButton* t : Children<TTextButton>(w, WK_TEXT_BUTTON))
            if (t->m_X == x && t->m_Y == y)
                return t;
        return nullptr;
    }
};

// ---- diplomacy ----------------------------------------------------------------------------------

TEST_F(MarketScreens, DiplomacyRowsStandByPlayerNumberWithAGapForTheDead)
{
    MakePlayers(4);
    g_Strateg[2]->Dead = 1;
    g_Strateg[0]->Relations[3] = 0;
    g_Strateg[1]->Relations[0] = 0;
    ShowDiplomacyWindow();
    TContainer* w = g_InGameMenuWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_DiplomacyWindow, w);
    const auto toggles = Children<TToggle>(w, WK_TOGGLE);
    ASSERT_EQ(toggles.size(), 4u);
    std::vector<std::pair<std::uint32_t, std::int16_t>> rows;
    for (const TToggle* t : toggles)
        rows.emplace_back(t->m_ObjectMode, t->m_Y);
    const std::vector<std::pair<std::uint32_t, std::int16_t>> expected{
        {1, 281 + 45}, {1, 281 + 45}, {3, 281 + 135}, {3, 281 + 135}};
    EXPECT_EQ(rows, expected);
    // Ours toward 1 peace, toward 3 war; theirs: 1 at war with us, shown and not clickable.
    EXPECT_EQ(toggles[0]->m_State, 0);
    EXPECT_EQ(toggles[1]->m_State, 1);
    EXPECT_EQ(toggles[1]->m_Enabled, 0);
    EXPECT_EQ(toggles[2]->m_State, 1);
    EXPECT_EQ(g_DiplomacyChoice[1], 1);
    EXPECT_EQ(g_DiplomacyChoice[3], 0);
    EXPECT_EQ(g_DiplomacyTheirs[1], 0);
    ASSERT_NE(TextAt(w, 44, 292 + 45), nullptr);
    EXPECT_EQ(TextAt(w, 44, 292 + 45)->Caption(), u"Player B (Great Britain)");
    EXPECT_EQ(TextAt(w, 44, 292 + 90), nullptr);
    EXPECT_EQ(DiplomacyRowPlace(3).ourX, 445);
    EXPECT_EQ(DiplomacyRowPlace(3).theirX, 574);

    // Our toggle changes the choice; OK in single play sets the relations and closes through the
    // next drawing.
    ASSERT_TRUE(toggles[0]->HandleEvent(WE_LEFT_PRESS, 1, 1, 0));
    EXPECT_EQ(g_DiplomacyChoice[1], 0);
    OnDiplomacyOk(nullptr, 0, 0);
    EXPECT_EQ(g_Strateg[0]->Relations[1], 0);
    EXPECT_EQ(g_InGameMenuWindow, nullptr);
    EXPECT_EQ(w->m_CloseMe, 1);
    DrawAllWindows();
    EXPECT_EQ(g_WindowCount, 0);
    EXPECT_EQ(g_DiplomacyWindow, nullptr);
}

TEST_F(MarketScreens, AComputerPlayerAnswersWarButNotPeace)
{
    MakePlayers(4);
    // War on the computer player 2 and the person 1.
    const std::uint8_t war[8] = {1, 0, 0, 1, 1, 1, 1, 1};
    SetDiplomacy(0, war);
    EXPECT_EQ(g_Strateg[0]->Relations[1], 0);
    EXPECT_EQ(g_Strateg[0]->Relations[2], 0);
    EXPECT_EQ(g_Strateg[2]->Relations[0], 0) << "the computer answers war with war";
    EXPECT_EQ(g_Strateg[1]->Relations[0], 1) << "a person decides for himself";
    EXPECT_EQ(g_Strateg[0]->Relations[0], 1);
    // Peace toward the computer leaves its war on.
    const std::uint8_t peace[8] = {0, 1, 1, 1, 1, 1, 1, 1};
    SetDiplomacy(0, peace);
    EXPECT_EQ(g_Strateg[0]->Relations[2], 1);
    EXPECT_EQ(g_Strateg[2]->Relations[0], 0);
    EXPECT_EQ(g_Strateg[0]->Relations[0], 1) << "a player stays at peace with itself";
    // A dead computer player does not answer.
    g_Strateg[2]->Relations[0] = 1;
    g_Strateg[2]->Dead = 1;
    SetDiplomacy(0, war);
    EXPECT_EQ(g_Strateg[2]->Relations[0], 1);
}

TEST_F(MarketScreens, TheOrderClosesTheWindowOnlyWhileTheSlotStillHoldsIt)
{
    MakePlayers(3);
    const std::uint8_t row[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ShowDiplomacyWindow();
    TContainer* diplomacy = g_InGameMenuWindow;
    ASSERT_NE(diplomacy, nullptr);
    // Another player's order leaves it open.
    SetDiplomacy(1, row);
    EXPECT_EQ(g_InGameMenuWindow, diplomacy);
    // The in-game menu took the slot meanwhile: the order leaves the menu alone.
    CloseWindow(diplomacy);
    g_InGameMenuWindow = OpenWindow(PICTURE_NONE, {});
    TContainer* menu = g_InGameMenuWindow;
    SetDiplomacy(0, row);
    EXPECT_EQ(g_InGameMenuWindow, menu);
    EXPECT_EQ(menu->m_CloseMe, 0);
    // Cancel closes through the next drawing too.
    CloseWindow(menu);
    g_InGameMenuWindow = nullptr;
    ShowDiplomacyWindow();
    TContainer* again = g_InGameMenuWindow;
    OnDiplomacyCancel(nullptr, 0, 0);
    EXPECT_EQ(again->m_CloseMe, 1);
    EXPECT_EQ(g_InGameMenuWindow, nullptr);
}

// ---- statistics ---------------------------------------------------------------------------------

TEST_F(MarketScreens, ScoreAndPlayTime)
{
    EXPECT_FLOAT_EQ(StatisticsScore(0, 0, 0, 0, true), 500.0f);
    EXPECT_FLOAT_EQ(StatisticsScore(0, 0, 0, 0, false), 125.0f);
    EXPECT_FLOAT_EQ(StatisticsScore(9, 4, 2, 1, true), (4.0f / 2 * 200 + 9.0f / 3 * 50) * 2);
    EXPECT_EQ(FormatPlayTime(3725), u"01:02:05");
    EXPECT_EQ(FormatPlayTime(0), u"00:00:00");
    EXPECT_EQ(FormatPlayTime(360000 + 59), u"100:00:59");
}

TEST_F(MarketScreens, StatisticsTogglesFillTwoRowsAndFollowTheSelection)
{
    MakePlayers(7);
    g_Strateg[3]->OutOfGame = 1;
    g_Strateg[4]->Dead = 1;
    g_Strateg[4]->PlayTime = 1800; // its time stopped when it fell
    g_Strateg[5]->UnitsKilled = 6;
    g_Strateg[5]->LiveUnits = 10;
    g_Strateg[5]->UnitsLost = 2;
    g_Strateg[5]->PlayTime = 17; // a save's stale time: the game's own clock decides
    // The game's time: 70,284 cycles of 53 ms.
    const std::uint32_t cycles = g_FrameCounter;
    g_FrameCounter = 70284;
    g_HouseCounters[5] = {7, 1, 3};
    g_Market[5].bought[GOOD_FOOD] = 500.0f;
    g_Market[5].sold[GOOD_GOLD] = 40.0f;
    SetExtractedTotal(*g_Strateg[5], 1, 800.0);
    TContainer* screen = MakeStatisticsMenu();
    auto* w = dynamic_cast<TStatisticsWindow*>(screen);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_MainMenuWindow, screen);
    ASSERT_EQ(w->m_ToggleCount, 6);
    // Players 0, 1, 2, 4, 5, 6: the fifth shown and on go to the second row.
    const int shown[6] = {0, 1, 2, 4, 5, 6};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w->m_Toggles[i]->m_ObjectMode, static_cast<std::uint32_t>(shown[i]));
        EXPECT_EQ(w->m_Toggles[i]->m_X, StatisticsTogglePlace(i).x);
        EXPECT_EQ(w->m_Toggles[i]->m_Y, i < 4 ? 626 : 661);
    }
    EXPECT_EQ(w->m_Toggles[4]->m_X, 48);
    EXPECT_EQ(w->m_Toggles[5]->m_X, 284);
    EXPECT_EQ(w->m_SelectedPlayer, 0);
    EXPECT_EQ(w->m_Toggles[0]->m_State, 1);
    EXPECT_FLOAT_EQ(g_StatisticsPoints[4], 125.0f);
    EXPECT_FLOAT_EQ(g_StatisticsPoints[5], (3.0f / 2 * 200 + 6.0f / 3 * 50) * 2);

    // Player 5 is the fifth toggle (the player out of the game has none).
    ASSERT_TRUE(w->m_Toggles[4]->HandleEvent(WE_LEFT_PRESS, 1, 1, 0));
    EXPECT_EQ(w->m_SelectedPlayer, 5);
    EXPECT_EQ(w->m_SelectedToggle, 4);
    EXPECT_EQ(w->m_Toggles[0]->m_State, 0);
    EXPECT_EQ(w->m_Toggles[4]->m_State, 1);
    DrawAllWindows();
    EXPECT_EQ(w->m_Resources[0][1]->Caption(), u"800");
    // Spent food: start (none recorded) + extracted 800 + bought 500 - held 1000 - sold 0.
    EXPECT_EQ(w->m_Resources[1][1]->Caption(), u"300");
    EXPECT_EQ(w->m_Resources[2][1]->Caption(), u"500");
    EXPECT_EQ(w->m_Resources[3][0]->Caption(), u"40");
    EXPECT_EQ(w->m_Counts[0][0]->Caption(), u"12");
    EXPECT_EQ(w->m_Counts[0][2]->Caption(), u"6");
    EXPECT_EQ(w->m_Counts[1][0]->Caption(), u"7");
    EXPECT_EQ(w->m_Counts[1][2]->Caption(), u"3");
    EXPECT_EQ(w->m_Nation->Caption(), u"Russia");
    // Every player still in the game has played the game's time, whatever the calendar says; the
    // fallen one the time up to its fall.
    EXPECT_EQ(w->m_Duration->Caption(), u"01:02:05");
    for (const int p : {0, 1, 2, 5, 6})
        EXPECT_EQ(g_Strateg[p]->PlayTime, 3725u) << p;
    EXPECT_EQ(w->m_Points->Caption(), u"800");
    ASSERT_TRUE(w->m_Toggles[3]->HandleEvent(WE_LEFT_PRESS, 1, 1, 0));
    DrawAllWindows();
    EXPECT_EQ(w->m_Duration->Caption(), u"00:30:00");
    g_FrameCounter = cycles;

    // Close: the window goes at the next drawing and the front-menu slot is free.
    int closes = 0;
    for (int i = 0; i < w->m_ChildCount; ++i)
        if (w->m_Children[i]->m_Kind == WK_BUTTON) {
            CloseStatistics(static_cast<TButton*>(w->m_Children[i]), 0, 0);
            ++closes;
        }
    EXPECT_EQ(w->m_CloseMe, 1);
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    DrawAllWindows();
    EXPECT_EQ(g_WindowCount, 0);
    // Each close asks for the menu once the frame's input is over, as the frame runs it; none is
    // left waiting for whatever screen comes next.
    const TMenuServices kept = MenuServices();
    int exits = 0;
    MenuServices().exitToMenu = [&exits] { ++exits; };
    RunDeferredScreenChanges();
    MenuServices() = kept;
    EXPECT_GT(closes, 0);
    EXPECT_EQ(exits, closes);
}

// ---- the market page ----------------------------------------------------------------------------

TEST_F(MarketScreens, TheMarketPageTradesFoodForGold)
{
    MakePlayers(3);
    g_Strateg[2]->Dead = 1;
    g_ElectricitySupply[0] = 5.0f;
    TContainer* panel = OpenWindow(PICTURE_NONE, {});
    panel->m_W = 730;
    panel->m_H = 200;
    g_PanelWindow = panel;
    THouse market;
    market.HouseType = 8;
    CreateMarketWindow(&market);
    const auto buttons = Children<TButton>(panel, WK_BUTTON);
    // Five sell icons, five buy icons, trade, always and send.
    ASSERT_EQ(buttons.size(), 13u);
    auto icon = [&](int good, std::int16_t y) -> TButton* {
        for (TButton* b : buttons)
            if (b->m_SecondValue == good && b->m_Y == y && b->m_X == MarketIconX(good))
                return b;
        return nullptr;
    };
    ASSERT_NE(icon(GOOD_FOOD, 5), nullptr);
    EXPECT_EQ(icon(GOOD_FOOD, 5)->m_X, 202);
    EXPECT_EQ(icon(GOOD_OIL, 111)->m_X, 489);
    EXPECT_EQ(icon(GOOD_GOLD, 5)->Tooltip(), GetResString(u"IDS_MARKET_SELL_GOLD"));
    const auto lists = Children<TListBox>(panel, WK_LIST_BOX);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->ItemCount(), 2) << "the dead player is not listed";
    EXPECT_EQ(lists[0]->Item(1), u"Player B");
    EXPECT_EQ(lists[0]->m_Selected, 0);
    EXPECT_EQ(MarketRowPlayer(1), 1);
    EXPECT_EQ(MarketRowPlayer(2), -1);

    // Two steps of food, gold as the target, then trade.
    icon(GOOD_FOOD, 5)->m_OnClick(icon(GOOD_FOOD, 5), 0, 0);
    icon(GOOD_FOOD, 5)->m_OnClick(icon(GOOD_FOOD, 5), 0, 0);
    icon(GOOD_GOLD, 111)->m_OnClick(icon(GOOD_GOLD, 111), 0, 0);
    EXPECT_FLOAT_EQ(g_Market[0].offer[GOOD_FOOD], 200.0f);
    EXPECT_NEAR(g_Market[0].value, 200.0f / 21, 1e-4f);
    MarketTradeNow(nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(GetSpendableResource(0, RESOURCE_FOOD), 800.0);
    EXPECT_NEAR(GetSpendableResource(0, RESOURCE_GOLD), 1000.0 + 200.0 / 21, 1e-3);
    // The offer stays for the next trade.
    EXPECT_FLOAT_EQ(g_Market[0].offer[GOOD_FOOD], 200.0f);

    // Send to the chosen row's player (row 1: player B).
    lists[0]->m_Selected = 1;
    MarketSelectPlayer(lists[0], 0, 0);
    MarketSendToPlayerClick(nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(GetSpendableResource(0, RESOURCE_FOOD), 600.0);
    EXPECT_DOUBLE_EQ(GetSpendableResource(1, RESOURCE_FOOD), 1200.0);

    // More than is held: the trade buttons are shaded and take no click on the rebuilt page.
    g_Market[0].offer[GOOD_FOOD] = 5000.0f;
    g_PanelWindow = nullptr;
    CloseWindow(panel);
    panel = OpenWindow(PICTURE_NONE, {});
    g_PanelWindow = panel;
    CreateMarketWindow(&market);
    int shaded = 0;
    for (TButton* b : Children<TButton>(panel, WK_BUTTON))
        if (b->m_Shaded != 0) {
            ++shaded;
            EXPECT_EQ(b->m_OnClick, nullptr);
        }
    EXPECT_EQ(shaded, 3);
    g_PanelWindow = nullptr;
    g_ElectricitySupply[0] = 0.0f;
}

// The list's track and thumb fill its scroll column whatever their pictures' size, so the list
// shows its background and as many rows as its column holds: every player of an eight-player game
// without scrolling. The row chosen stays through a rebuild of the page.
TEST_F(MarketScreens, ThePlayerListShowsEveryPlayerAndKeepsItsRowThroughARebuild)
{
    MakePlayers(8);
    THouse market;
    market.HouseType = 8;
    auto openPage = [&] {
        TContainer* panel = OpenWindow(PICTURE_NONE, {});
        panel->m_W = 730;
        panel->m_H = 200;
        g_PanelWindow = panel;
        CreateMarketWindow(&market);
        const auto lists = Children<TListBox>(panel, WK_LIST_BOX);
        return std::make_pair(panel, lists.empty() ? nullptr : lists[0]);
    };
    auto [panel, list] = openPage();
    ASSERT_NE(list, nullptr);
    TButton* down = list->m_DownButton;
    ASSERT_NE(down, nullptr);
    ASSERT_NE(list->m_Track, nullptr);
    EXPECT_EQ(list->m_Track->m_W, down->m_W);
    EXPECT_EQ(list->m_Track->m_H, list->m_H - 4);
    EXPECT_EQ(list->m_Track->m_X + list->m_Track->m_W, list->m_W) << "the track stays inside the list";
    ASSERT_NE(list->m_Background, nullptr);
    EXPECT_EQ(list->m_Background->m_W, list->m_W - down->m_W) << "the list's own background is drawn";
    EXPECT_GE(list->TrackRows(), list->ItemCount());
    EXPECT_EQ(list->LargestFirst(), 0) << "every player is in view";
    list->HandleEvent(WE_LEFT_PRESS, list->m_X + down->m_X + 1, list->m_Y + down->m_Y + 1, 0);
    EXPECT_EQ(list->m_FirstVisible, 0);
    list->m_Selected = 2;
    ASSERT_NE(list->m_OnSelect, nullptr);
    list->m_OnSelect(list, 0, 0);
    g_PanelWindow = nullptr;
    CloseWindow(panel);
    auto [again, rebuilt] = openPage();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->m_Selected, 2);
    g_PanelWindow = nullptr;
    CloseWindow(again);
}

} // namespace

} // namespace market_screens_test
