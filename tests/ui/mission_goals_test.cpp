/*
 * Checks how mission goals are reached, timed out, chained by stages and prerequisites, refused
 * when their records are bad, and answered through dialogs. The fixture puts three players into
 * the global player table and replaces the goal and defeat services with recorders. A typical test
 * adds goals with AddGoal, changes the counts, resources or events they look at, and calls
 * MissionTimerDialog, where one call is one pass over one player's goals. What the goals post goes
 * to the world's event queue, and Shown, Timers and Calls empty that queue into their lists before
 * a test reads them. The players and counts are globals, so each SetUp needs its TearDown.
 */
#include "ui/ingame/mission_goals.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "ui/ingame/mission_window.h"
#include "world/map/map_grid.h"
#include "world/players/command.h"
#include "world/players/defeat.h"
#include "world/players/dispatcher.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"
#include "world/units/house_types.h"
#include "world/units/unit_lists.h"
#include "world/world_events.h"

namespace mission_goals_test {

namespace {

// endFlag is the event's value: 1 comes with the text of a goal that wins or loses the game, 0
// with an ordinary reached text.
struct TShown {
    std::u16string text;
    int endFlag;
};

// Three players (0 the local one, at war with both others) with goal lists built by hand, and the
// goals' world services and what they post for the interface recorded.
class MissionGoals : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // The event queue is global; whatever an earlier test left in it is dropped, or it would
        // be counted as this test's.
        TakeWorldEvents();
        shown.clear();
        timers.clear();
        calls.clear();
        // No goal here names cell (-100, -100), so the unitNear service answers no until a case
        // moves these to the goal's cell.
        nearX = nearY = -100;
        saved = MissionGoalServices();
        savedDefeat = DefeatServices();
        for (int p = 0; p < 3; ++p) {
            // The fixture owns the players and the global table holds bare pointers to them. A
            // second SetUp replaces the objects, so pointers and goal records from before it must
            // not be used.
            players[p] = std::make_unique<TStrateg>();
            players[p]->Number = static_cast<std::uint8_t>(p);
            players[p]->Nation = 0;
            g_Strateg[p] = players[p].get();
        }
        g_wNumPlayer = 3;
        MyPlayer = 0;
        for (auto& row : g_UnitTypeCount)
            for (auto& n : row)
                n = 0;
        for (auto& row : g_HouseTypeCount)
            for (auto& n : row)
                n = 0;
        TMissionGoalServices& s = MissionGoalServices();
        // The player is ignored and the cell must match exactly, which lets the reach-a-cell case
        // check how the goal turns its stored position into a cell.
        s.unitNear = [this](std::uint8_t, std::int32_t x, std::int32_t y) { return x == nearX && y == nearY; };
        // The recorders go through Calls() and not the bare list: events posted before the service
        // was called are taken in first, so events and service calls stay in the order they
        // happened.
        s.sendUnits = [this](std::uint8_t a, std::uint8_t b) { Calls().push_back("units " + std::to_string(a) + ">" + std::to_string(b)); };
        s.sendHouses = [this](std::uint8_t a, std::uint8_t b) { Calls().push_back("houses " + std::to_string(a) + ">" + std::to_string(b)); };
        // Marking the player dead is part of the service's job. The action tests rely on it: a
        // second hand-over of the same player has to find the mark and do nothing.
        s.playerDead = [this](std::uint8_t p) {
            Calls().push_back("dead " + std::to_string(p));
            g_Strateg[p]->Dead = 1;
        };
        DefeatServices().setGameResult = [this](std::uint32_t r) { result = r; };
    }
    void TearDown() override
    {
        // Empties the queue for the next test and also catches a foreign event that the test
        // itself never looked at.
        Take();
        MissionGoalServices() = saved;
        DefeatServices() = savedDefeat;
        // The player objects die with the fixture, so the table must not keep pointing at them.
        for (auto& p : g_Strateg)
            p = nullptr;
        g_wNumPlayer = 0;
        GameFolderTest::TearDown();
    }

    // A goal of the player: number i + 1, open at stage 1, with texts S, R and T.
    TGoalRecord AddGoal(std::uint8_t p, std::uint16_t kind, std::uint8_t stage = 1)
    {
        TStrateg& s = *g_Strateg[p];
        // Growing the list can move its bytes, so a record returned for this player earlier may
        // point at freed memory. Tests that add several goals use each record at once or fetch it
        // again with Goal().
        s.Conditions.resize(s.Conditions.size() + GOAL_RECORD_SIZE, 0);
        ++s.ConditionCount;
        // Positions count from 0 while GOAL_NUMBER counts from 1: the first goal added is at
        // position 0 and has number 1.
        TGoalRecord g(PlayerGoal(s, s.ConditionCount - 1u));
        g.SetU8(GOAL_NUMBER, static_cast<std::uint8_t>(s.ConditionCount));
        g.SetU16(GOAL_KIND, kind);
        g.SetU8(GOAL_STAGE, stage);
        // The texts end in the goal's number as one digit, so the second goal has S2, R2 and T2.
        // This works for up to nine goals.
        g.SetText(GOAL_START_TEXT, u"S" + std::u16string(1, static_cast<char16_t>(u'0' + s.ConditionCount)));
        g.SetText(GOAL_REACHED_TEXT, u"R" + std::u16string(1, static_cast<char16_t>(u'0' + s.ConditionCount)));
        g.SetText(GOAL_TIMEOUT_TEXT, u"T" + std::u16string(1, static_cast<char16_t>(u'0' + s.ConditionCount)));
        return g;
    }
    TGoalRecord Goal(std::uint8_t p, std::size_t i) { return TGoalRecord(PlayerGoal(*g_Strateg[p], i)); }

    std::unique_ptr<TStrateg> players[3];
    TMissionGoalServices saved;
    TDefeatServices savedDefeat;
    // What the goals posted for the interface, taken from the world's events in the order they
    // came, with the hand-over's steps between them.
    std::vector<TShown>& Shown()
    {
        Take();
        return shown;
    }
    std::vector<std::u16string>& Timers()
    {
        Take();
        return timers;
    }
    std::vector<std::string>& Calls()
    {
        Take();
        return calls;
    }
    // One call sorts everything waiting into all three lists, whichever accessor asked. The queue
    // is empty afterwards, so repeated calls add nothing twice, and clearing one list leaves the
    // others as they were.
    void Take()
    {
        for (const TWorldEvent& e : TakeWorldEvents())
            switch (e.kind) {
            case TWorldEventKind::MessageText:
                shown.push_back({e.text, e.value});
                break;
            case TWorldEventKind::MissionTimer:
                timers.push_back(e.text);
                break;
            case TWorldEventKind::MissionSound:
                calls.push_back("sound " + std::to_string(e.value));
                break;
            case TWorldEventKind::MissionDialog:
                // The dialog's number is added only when it is not 0: "dialog 0 0" is player 0's
                // goal 0 with its first dialog, and "dialog 1 0 1" is player 1's goal 0 with its
                // second.
                calls.push_back("dialog " + std::to_string(e.player) + " " + std::to_string(e.id) +
                                (e.value != 0 ? " " + std::to_string(e.value) : ""));
                break;
            case TWorldEventKind::MissionView:
                calls.push_back("view " + std::to_string(e.x) + " " + std::to_string(e.y));
                break;
            case TWorldEventKind::MissionShowArea:
                // The area is revealed and the view placed around it; the view's size is the
                // interface's, so only its centre is the goal's.
                calls.push_back("reveal " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.value));
                calls.push_back("view around " + std::to_string(e.x) + " " + std::to_string(e.y));
                break;
            case TWorldEventKind::MissionFogOff:
                calls.push_back("fog off");
                break;
            default:
                // An unexpected kind fails the test rather than being dropped, so goals cannot
                // start posting something new unnoticed.
                ADD_FAILURE() << "the goals posted an event that is not theirs: " << int(e.kind);
            }
    }
    std::vector<TShown> shown;
    std::vector<std::u16string> timers;
    std::vector<std::string> calls;
    // The start value stands for "no result set yet"; the timed victory test compares with 3 until
    // the game is decided.
    std::uint32_t result = 3;
    std::int32_t nearX = -100, nearY = -100;
};

TEST_F(MissionGoals, EachConditionKindIsReachedOnlyWhenItsWorldHolds)
{
    struct TCase {
        std::uint16_t kind;
        // Runs after the goal was seen pending, and may change both the goal's record and the
        // world.
        std::function<void(TGoalRecord&)> setUp; // makes the condition hold
    };
    // The gold case asks for 0x10000 + 500 and is met by 500 gold, so just the low 16 bits of the
    // value count. The unit selection case uses MISSION_ANY_TYPE, which the last selected type 2
    // satisfies; the building one needs type 6 itself.
    const std::vector<TCase> cases = {
        {GOAL_KIND_NO_ENEMY, [](TGoalRecord&) { g_Strateg[1]->Dead = g_Strateg[2]->Dead = 1; }},
        {GOAL_KIND_LAST_STANDING, [](TGoalRecord&) { g_Strateg[1]->Dead = g_Strateg[2]->Dead = 1; }},
        {GOAL_KIND_REACH_CELL, [this](TGoalRecord& g) {
             // The position is kept as the bits of a float. 12.7 and 30.2 must arrive at unitNear
             // as cell (12, 30), so the fraction is cut off; rounding would give 13 and leave the
             // goal open.
             g.SetU32(GOAL_CELL_X, std::bit_cast<std::uint32_t>(12.7f));
             g.SetU32(GOAL_CELL_Y, std::bit_cast<std::uint32_t>(30.2f));
             nearX = 12;
             nearY = 30;
         }},
        {GOAL_KIND_PLAYER_DEAD, [](TGoalRecord& g) { g.SetU32(GOAL_VALUE, 2); g_Strateg[2]->Dead = 1; }},
        {GOAL_KIND_PLAYER_LACKS_UNIT, [](TGoalRecord& g) { g.SetU32(GOAL_VALUE, 1); g.SetU16(GOAL_UNIT_TYPE, 7); g_UnitTypeCount[1][7] = 0; }},
        {GOAL_KIND_GOLD, [](TGoalRecord& g) { g.SetU32(GOAL_VALUE, 0x10000 + 500); g_Strateg[0]->Res[RESOURCE_GOLD].spendable = 500; }},
        {GOAL_KIND_UNIT_COUNT, [](TGoalRecord& g) { g.SetU32(GOAL_VALUE, 3); g.SetU16(GOAL_UNIT_TYPE, 4); g_UnitTypeCount[0][4] = 3; }},
        {GOAL_KIND_HOUSE_COUNT, [](TGoalRecord& g) { g.SetU32(GOAL_VALUE, 2); g.SetU16(GOAL_HOUSE_TYPE, 5); g_HouseTypeCount[0][5] = 2; }},
        {GOAL_KIND_UPGRADE_EVENT, [](TGoalRecord&) { RaiseMissionEvent(0, MISSION_EVENT_UPGRADE); }},
        {GOAL_KIND_PLAYER_LACKS_HOUSE, [](TGoalRecord& g) { g.SetU32(GOAL_VALUE, 2); g.SetU16(GOAL_HOUSE_TYPE, 9); g_HouseTypeCount[2][9] = 0; }},
        {GOAL_KIND_OWN_HOUSE, [](TGoalRecord& g) { g.SetU16(GOAL_HOUSE_TYPE, 3); g_HouseTypeCount[0][3] = 1; }},
        {GOAL_KIND_SELECT_UNIT, [](TGoalRecord& g) { g.SetU16(GOAL_UNIT_TYPE, MISSION_ANY_TYPE); g_Strateg[0]->LastUnitType = 2; }},
        {GOAL_KIND_SELECT_HOUSE, [](TGoalRecord& g) { g.SetU16(GOAL_HOUSE_TYPE, 6); g_Strateg[0]->LastHouseType = 6; }},
        {15, [](TGoalRecord&) { RaiseMissionEvent(0, MISSION_EVENT_GROUP_ORDER); }},
        {16, [](TGoalRecord&) { RaiseMissionEvent(0, MISSION_EVENT_HOUSE_UNIT); }},
        {17, [](TGoalRecord&) { RaiseMissionEvent(0, MISSION_EVENT_SPREAD_MOVE); }},
        {18, [](TGoalRecord&) { RaiseMissionEvent(0, MISSION_EVENT_UNIT_UPDATE); }},
        {19, [](TGoalRecord&) { RaiseMissionEvent(0, MISSION_EVENT_UNIT_UPDATE2); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Rebuilds the fixture by hand, since the cases share one test: counts, events, dead marks
        // and goals of the case before would otherwise decide this one.
        TearDown();
        SetUp();
        // The world of the other cases holds what makes kinds 4 and 10 true: give player 1 the
        // unit and player 2 the building first.
        g_UnitTypeCount[1][7] = 1;
        g_HouseTypeCount[2][9] = 1;
        TGoalRecord g = AddGoal(0, c.kind);
        // Kinds that name a player need a real player number from the start, 2 or 1 here. The
        // others get 0xFFFF, a count that the zeroed world does not reach.
        g.SetU32(GOAL_VALUE, c.kind == GOAL_KIND_PLAYER_DEAD || c.kind == GOAL_KIND_PLAYER_LACKS_HOUSE ? 2
                             : c.kind == GOAL_KIND_PLAYER_LACKS_UNIT                                 ? 1
                                                                                                      : 0xFFFF);
        g.SetU16(GOAL_UNIT_TYPE, 7);
        g.SetU16(GOAL_HOUSE_TYPE, 9);
        if (c.kind == GOAL_KIND_GOLD)
            g.SetU32(GOAL_VALUE, 500);
        // False means that the player's turn goes on. The result is true when a goal handed this
        // very player over, as a later test shows.
        EXPECT_FALSE(MissionTimerDialog(0));
        EXPECT_EQ(Goal(0, 0).U8(GOAL_DONE), 0) << "pending before its world holds";
        EXPECT_TRUE(Shown().empty());
        c.setUp(g);
        EXPECT_FALSE(MissionTimerDialog(0));
        EXPECT_EQ(Goal(0, 0).U8(GOAL_DONE), 1);
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, u"R1");
        EXPECT_EQ(Shown()[0].endFlag, 0);
    }
}

TEST_F(MissionGoals, TimedVictoryCountsDownAndTimesOutOnTheSixthTest)
{
    TGoalRecord g = AddGoal(0, GOAL_KIND_GOLD);
    // The player never owns 60000 gold here, so the goal can end through its time limit alone.
    g.SetU32(GOAL_VALUE, 60000);
    g.SetU32(GOAL_TIME_LIMIT, 5);
    g.SetU8(GOAL_VICTORY, 1);
    // The start of the game opens the goal: it posts the start text and loads the countdown with
    // the limit, 5.
    ResetPlayersForGame();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, u"S1");
    EXPECT_EQ(Goal(0, 0).Countdown(), 5);
    // Five passes count 4, 3, 2, 1, 0, and each posts a timer text that holds both the time left
    // and the limit.
    for (int expect = 4; expect >= 0; --expect) {
        EXPECT_FALSE(MissionTimerDialog(0));
        ASSERT_FALSE(Timers().empty());
        const std::u16string& t = Timers().back();
        EXPECT_NE(t.find(std::u16string(1, static_cast<char16_t>(u'0' + expect))), std::u16string::npos);
        EXPECT_NE(t.find(u"5"), std::u16string::npos);
        EXPECT_EQ(Goal(0, 0).U8(GOAL_DONE), 0);
    }
    EXPECT_EQ(Timers().size(), 5u);
    // A countdown that has come to 0 does not end the goal in the same pass; the game is still
    // undecided.
    EXPECT_EQ(result, 3u);
    // The sixth pass finds the countdown at 0. It posts no further timer text, shows the timeout
    // text and wins the game.
    EXPECT_FALSE(MissionTimerDialog(0));
    EXPECT_EQ(Timers().size(), 5u);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1].text, u"T1");
    EXPECT_EQ(Shown()[1].endFlag, 1);
    EXPECT_EQ(result, DEFEAT_RESULT_WON);
    EXPECT_EQ(Goal(0, 0).U8(GOAL_DONE), 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"sound 2"});
}

TEST_F(MissionGoals, TimedDefeatShowsItsReachedTextAndLoses)
{
    TGoalRecord g = AddGoal(0, GOAL_KIND_GOLD);
    g.SetU32(GOAL_VALUE, 60000);
    g.SetU32(GOAL_TIME_LIMIT, 2);
    g.SetU8(GOAL_DEFEAT, 1);
    ResetPlayersForGame();
    // With a limit of 2, the first two passes count 1 and 0 and the third ends the goal.
    for (int i = 0; i < 3; ++i)
        MissionTimerDialog(0);
    ASSERT_EQ(Shown().size(), 2u);
    // A defeat goal that runs out shows its reached text, where the victory goal above shows its
    // timeout text. Entry 0 is the start text.
    EXPECT_EQ(Shown()[1].text, u"R1");
    EXPECT_EQ(Shown()[1].endFlag, 1);
    EXPECT_EQ(result, DEFEAT_RESULT_LOST);
}

TEST_F(MissionGoals, AStageOfOneGoalAdvancesAndOpensTheNext)
{
    AddGoal(0, GOAL_KIND_OWN_HOUSE, 1).SetU16(GOAL_HOUSE_TYPE, 3);
    AddGoal(0, GOAL_KIND_OWN_HOUSE, 2).SetU16(GOAL_HOUSE_TYPE, 4);
    ResetPlayersForGame();
    ASSERT_EQ(Shown().size(), 1u) << "only the first stage opens";
    // Type 3 meets the first goal alone. The second wants type 4, so it opens in this pass but
    // stays unreached, and the texts come as S1, R1, S2.
    g_HouseTypeCount[0][3] = 1;
    MissionTimerDialog(0);
    EXPECT_EQ(g_Strateg[0]->MissionStage, 2);
    ASSERT_EQ(Shown().size(), 3u);
    EXPECT_EQ(Shown()[1].text, u"R1");
    EXPECT_EQ(Shown()[2].text, u"S2");
}

TEST_F(MissionGoals, AStageOfTwoGoalsAdvancesOnlyByTheAdvanceFlag)
{
    AddGoal(0, GOAL_KIND_OWN_HOUSE, 1).SetU16(GOAL_HOUSE_TYPE, 3);
    AddGoal(0, GOAL_KIND_OWN_HOUSE, 1).SetU16(GOAL_HOUSE_TYPE, 4);
    AddGoal(0, GOAL_KIND_OWN_HOUSE, 2).SetU16(GOAL_HOUSE_TYPE, 5);
    g_HouseTypeCount[0][3] = 1;
    g_HouseTypeCount[0][4] = 1;
    // The second pass shows that the stage does not move later either, once both goals are already
    // done.
    MissionTimerDialog(0);
    MissionTimerDialog(0);
    EXPECT_EQ(Goal(0, 0).U8(GOAL_DONE), 1);
    EXPECT_EQ(Goal(0, 1).U8(GOAL_DONE), 1);
    EXPECT_EQ(g_Strateg[0]->MissionStage, 1) << "both still share their stage";
    // With the flag on a goal of the stage, reaching it moves the player on.
    g_Strateg[0]->Conditions.clear();
    // The count goes back together with the bytes, because AddGoal takes both the position and the
    // number of the next goal from it. The stage is still 1 from the first half.
    g_Strateg[0]->ConditionCount = 0;
    AddGoal(0, GOAL_KIND_OWN_HOUSE, 1).SetU16(GOAL_HOUSE_TYPE, 3);
    // No building of type 9 exists, so this goal stays open and the move to stage 2 can come only
    // from the flag on the other one.
    AddGoal(0, GOAL_KIND_OWN_HOUSE, 1).SetU16(GOAL_HOUSE_TYPE, 9);
    // The record is fetched again because adding the second goal may have moved the bytes.
    Goal(0, 0).SetU8(GOAL_ADVANCES_STAGE, 1);
    MissionTimerDialog(0);
    EXPECT_EQ(g_Strateg[0]->MissionStage, 2);
}

TEST_F(MissionGoals, ReachingAGoalRemovesItFromThePrerequisitesAndClosesTheGap)
{
    AddGoal(0, GOAL_KIND_OWN_HOUSE).SetU16(GOAL_HOUSE_TYPE, 3);
    AddGoal(0, GOAL_KIND_OWN_HOUSE).SetU16(GOAL_HOUSE_TYPE, 4);
    TGoalRecord third = AddGoal(0, GOAL_KIND_OWN_HOUSE);
    third.SetU16(GOAL_HOUSE_TYPE, 9);
    // Prerequisites are goal positions counted from 0, one byte each, with their number kept
    // apart: the third goal waits for goals 0 and 1.
    third.SetU8(GOAL_PREREQUISITES, 0);
    third.SetU8(GOAL_PREREQUISITES + 1, 1);
    third.SetU8(GOAL_PREREQUISITE_COUNT, 2);
    ResetPlayersForGame();
    // The third goal is held back by its prerequisites, so only S1 and S2 are shown at the start.
    EXPECT_EQ(Shown().size(), 2u);
    g_HouseTypeCount[0][3] = 1;
    MissionTimerDialog(0);
    // Goal 0 is reached and leaves the list {0, 1}; goal 1 moves into the first place and the
    // count drops from 2 to 1.
    EXPECT_EQ(Goal(0, 2).U8(GOAL_PREREQUISITE_COUNT), 1);
    EXPECT_EQ(Goal(0, 2).U8(GOAL_PREREQUISITES), 1) << "the gap closes";
    g_HouseTypeCount[0][4] = 1;
    MissionTimerDialog(0);
    EXPECT_EQ(Goal(0, 2).U8(GOAL_PREREQUISITE_COUNT), 0);
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().text, u"S3") << "the goal opens once its last prerequisite is reached";
}

TEST_F(MissionGoals, AGoalThatHandsItsOwnPlayerOverEndsTheTurn)
{
    TGoalRecord g = AddGoal(0, GOAL_KIND_OWN_HOUSE);
    g.SetU16(GOAL_HOUSE_TYPE, 3);
    TGoalAction a;
    a.kind = ACTION_HAND_OVER;
    // Player 0 is handed over to player 2, named by w. The three flags that follow turn on handing
    // over the units, the buildings and the resources.
    a.value[0] = 0;
    a.value[1] = 1;
    a.value[2] = 1;
    a.value[3] = 1;
    a.w = 2;
    WriteGoalAction(g.Bytes() + GOAL_ACTION, a);
    // The first number is the recorded amount and the second the spendable one. They are added up
    // apart: 100 + 10 recorded and 40 + 5 spendable.
    g_Strateg[0]->Res[RESOURCE_GOLD] = {100.0, 40.0};
    g_Strateg[2]->Res[RESOURCE_GOLD] = {10.0, 5.0};
    g_HouseTypeCount[0][3] = 1;
    EXPECT_TRUE(MissionTimerDialog(0));
    // The order matters: the dialog is posted first, then units and buildings change hands, and
    // the player is declared dead last.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"dialog 0 0", "units 0>2", "houses 0>2", "dead 0"}));
    EXPECT_DOUBLE_EQ(g_Strateg[2]->Res[RESOURCE_GOLD].spendable, 45.0);
    EXPECT_DOUBLE_EQ(g_Strateg[2]->Res[RESOURCE_GOLD].recorded, 110.0);
    // Handing another player over does not end this player's turn.
    Calls().clear();
    TGoalRecord h = AddGoal(1, GOAL_KIND_OWN_HOUSE);
    h.SetU16(GOAL_HOUSE_TYPE, 3);
    a.value[0] = 2;
    // With all three flags off nothing changes hands, and the player is merely declared dead. No
    // dialog entry is expected either, since player 1 is not the local one.
    a.value[1] = a.value[2] = a.value[3] = 0;
    a.w = 1;
    WriteGoalAction(h.Bytes() + GOAL_ACTION, a);
    g_HouseTypeCount[1][3] = 1;
    EXPECT_FALSE(MissionTimerDialog(1));
    EXPECT_EQ(Calls(), std::vector<std::string>{"dead 2"});
}

TEST_F(MissionGoals, EachActionKindChangesWhatItNames)
{
    TStrateg& p = *g_Strateg[0];
    TGoalAction a;
    a.kind = ACTION_ADD_RESOURCES;
    // The values 10 to 50 go to gold, food, wood, iron and oil in that order. The taking action
    // below reuses them and brings the stocks back to 0.
    for (int i = 0; i < 5; ++i)
        a.value[i] = 10 * (i + 1);
    ExecuteMissionAction(0, a);
    EXPECT_EQ(p.Res[RESOURCE_GOLD].spendable, 10);
    EXPECT_EQ(p.Res[RESOURCE_FOOD].spendable, 20);
    EXPECT_EQ(p.Res[RESOURCE_WOOD].spendable, 30);
    EXPECT_EQ(p.Res[RESOURCE_IRON].spendable, 40);
    EXPECT_EQ(p.Res[RESOURCE_OIL].spendable, 50);
    a.kind = ACTION_TAKE_RESOURCES;
    ExecuteMissionAction(0, a);
    EXPECT_EQ(p.Res[RESOURCE_OIL].spendable, 0);
    a = {};
    a.kind = ACTION_ADD_RESOURCES_F;
    // 0.1f widened to double is not the double 0.1, so the exact comparison fails if the amount
    // was not kept in single precision.
    a.real[0] = 0.1f;
    ExecuteMissionAction(0, a);
    EXPECT_EQ(p.Res[RESOURCE_GOLD].spendable, static_cast<double>(0.1f)) << "single precision";

    // Production list: written into the first free slot once, the next slot ending the list.
    std::uint16_t* list = HouseType(0, 4).m_Units;
    // The list belongs to a shared building type, so its contents are saved here and copied back
    // after the checks; other tests would otherwise see the changed production.
    const std::vector<std::uint16_t> before(list, list + HOUSE_LIST_SIZE);
    for (int i = 0; i < HOUSE_LIST_SIZE; ++i)
        list[i] = HOUSE_LIST_END;
    list[0] = 2;
    a = {};
    a.kind = ACTION_PRODUCTION_LIST;
    a.w = 4;
    // The first value is how many types follow: 2, 7 and 7. Type 2 is already listed, the first 7
    // takes slot 1, the second 7 is a repeat, and slot 2 ends the list.
    a.value[0] = 3;
    a.value[1] = 2;
    a.value[2] = 7;
    a.value[3] = 7;
    ExecuteMissionAction(0, a);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 7);
    EXPECT_EQ(list[2], HOUSE_LIST_END);
    std::copy(before.begin(), before.end(), list);

    a = {};
    a.kind = ACTION_FOG_OFF;
    ExecuteMissionAction(0, a);
    // Player 1 is not the local player, so this call must post nothing.
    ExecuteMissionAction(1, a);
    a.kind = ACTION_VIEW;
    a.value[0] = 10;
    a.value[1] = 21;
    ExecuteMissionAction(0, a);
    a = {};
    a.kind = ACTION_SHOW_AREA;
    // The values are two corners, (10, 10) and (30, 20). Their centre is (20, 15), and the 10
    // revealed around it is half the width of 20.
    a.value[0] = 10;
    a.value[1] = 10;
    a.value[2] = 30;
    a.value[3] = 20;
    ExecuteMissionAction(0, a);
    // Three actions give four entries, because Take splits the shown area into a reveal and a
    // view.
    ASSERT_EQ(Calls().size(), 4u) << "the fog and the view are the local player's alone";
    EXPECT_EQ(Calls()[0], "fog off");
    EXPECT_EQ(Calls()[1], "view 9 21");
    EXPECT_EQ(Calls()[2], "reveal 20 15 10");
    EXPECT_EQ(Calls()[3], "view around 20 15");

    a = {};
    a.kind = ACTION_WAR_TEMPLATE;
    a.value[0] = 4;
    a.w = 2;
    ExecuteMissionAction(0, a);
    EXPECT_EQ(g_Strateg[2]->WarTemplate, 4);
    a.w = 7;
    ExecuteMissionAction(0, a); // no such player: nothing

    Calls().clear();
    a = {};
    a.kind = ACTION_HAND_OVER;
    a.value[0] = 1;
    a.w = 2;
    ExecuteMissionAction(0, a);
    EXPECT_EQ(Calls(), std::vector<std::string>{"dead 1"});
    Calls().clear();
    // The first call marked player 1 dead through the playerDead service, and that mark stops the
    // repeat.
    ExecuteMissionAction(0, a);
    EXPECT_TRUE(Calls().empty()) << "a dead player is handed over once";
}

TEST_F(MissionGoals, ABadIndexInAGoalRefusesTheMission)
{
    struct TCase {
        const char* name;
        // Damages one field of a goal that was valid; the case's name is the text the log must
        // then contain.
        std::function<void(TGoalRecord&)> spoil;
    };
    const auto action = [](TGoalRecord& g, std::uint32_t kind, std::int32_t a, std::uint16_t w) {
        TGoalAction act;
        act.kind = kind;
        act.value[0] = a;
        act.w = w;
        WriteGoalAction(g.Bytes() + GOAL_ACTION, act);
    };
    // The check is told of two goals and three players, so player 3 is the first number past the
    // end and prerequisite 9 names no goal. A hand-over player of -1 covers the lower bound.
    const std::vector<TCase> cases = {
        {"player number", [](TGoalRecord& g) { g.SetU16(GOAL_KIND, GOAL_KIND_PLAYER_DEAD); g.SetU32(GOAL_VALUE, 3); }},
        {"player number", [](TGoalRecord& g) { g.SetU16(GOAL_KIND, GOAL_KIND_PLAYER_LACKS_HOUSE); g.SetU32(GOAL_VALUE, 200); }},
        {"prerequisite count", [](TGoalRecord& g) { g.SetU8(GOAL_PREREQUISITE_COUNT, 6); }},
        {"prerequisite", [](TGoalRecord& g) { g.SetU8(GOAL_PREREQUISITE_COUNT, 1); g.SetU8(GOAL_PREREQUISITES, 9); }},
        {"goal number", [](TGoalRecord& g) { g.SetU8(GOAL_NUMBER, 40); }},
        {"condition kind", [](TGoalRecord& g) { g.SetU16(GOAL_KIND, 20); }},
        {"next dialog", [](TGoalRecord& g) { g.Dialog(0)[DIALOG_PRESENT] = 1; g.Dialog(0)[DIALOG_ANSWER2_NEXT] = 11; }},
        {"answer picture", [](TGoalRecord& g) { g.Dialog(3)[DIALOG_PRESENT] = 1; g.Dialog(3)[DIALOG_ANSWER1_PICTURE] = 6; }},
        {"production list value count", [&](TGoalRecord& g) { action(g, ACTION_PRODUCTION_LIST, 5, 1); }},
        {"production list building type", [&](TGoalRecord& g) { action(g, ACTION_PRODUCTION_LIST, 1, 25); }},
        {"hand-over player", [&](TGoalRecord& g) { action(g, ACTION_HAND_OVER, 1, 3); }},
        {"hand-over player", [&](TGoalRecord& g) { action(g, ACTION_HAND_OVER, -1, 0); }},
        {"war template player", [&](TGoalRecord& g) { action(g, ACTION_WAR_TEMPLATE, 1, 8); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_Strateg[0]->Conditions.clear();
        g_Strateg[0]->ConditionCount = 0;
        AddGoal(0, GOAL_KIND_OWN_HOUSE);
        // The damaged record is the second one, so the check has to go on past a good first goal
        // to find it.
        TGoalRecord g = AddGoal(0, GOAL_KIND_OWN_HOUSE);
        // The untouched goals must pass first, so the refusal below can come from the damage
        // alone.
        EXPECT_TRUE(CheckMissionGoals(g_Strateg[0]->Conditions, 2, 3, "m.mis"));
        c.spoil(g);
        EXPECT_FALSE(CheckMissionGoals(g_Strateg[0]->Conditions, 2, 3, "m.mis"));
        EXPECT_TRUE(Logged(c.name)) << Log();
    }
    EXPECT_FALSE(CheckMissionGoals(std::span<const std::uint8_t>(), 256, 3, "m.mis"));
    // The list holds two records while three are claimed, so the third would lie beyond its bytes.
    EXPECT_FALSE(CheckMissionGoals(g_Strateg[0]->Conditions, 3, 3, "m.mis")) << "records cut short";
}

} // namespace

namespace {

// A question dialog of the goal: answer pictures (0 none) with their next dialogs (from 1), and an
// action that adds gold.
void SetDialog(TGoalRecord& g, std::size_t d, std::uint8_t pictureOne, std::uint8_t nextOne, std::uint8_t pictureTwo,
               std::uint8_t nextTwo, std::int32_t gold)
{
    // Points into the goal's own bytes, so the dialog is part of the goal as soon as it is
    // written. Next numbers count from 1: 2 leads to the dialog at position 1, and 0 ends the
    // talk.
    std::uint8_t* r = g.Dialog(d);
    r[DIALOG_PRESENT] = 1;
    r[DIALOG_ANSWER1_PICTURE] = pictureOne;
    r[DIALOG_ANSWER1_NEXT] = nextOne;
    r[DIALOG_ANSWER2_PICTURE] = pictureTwo;
    r[DIALOG_ANSWER2_NEXT] = nextTwo;
    TGoalAction a;
    a.kind = ACTION_ADD_RESOURCES;
    a.value[0] = gold;
    WriteGoalAction(r + DIALOG_ACTION, a);
}

} // namespace

TEST_F(MissionGoals, AnAnswerActsOnceForItsOwnPlayerAndOnlyOnTheDialogThatWaits)
{
    // Player 1 (not this machine's) reaches a goal with two dialogs: yes adds 10 gold and asks the
    // second, no ends the talk; the second has one answer that adds 100.
    TGoalRecord g = AddGoal(1, GOAL_KIND_OWN_HOUSE);
    g.SetU16(GOAL_HOUSE_TYPE, 3);
    SetDialog(g, 0, 1, 2, 2, 0, 10);
    SetDialog(g, 1, 3, 0, 0, 0, 100);
    // A mission file's byte there names no waiting dialog: the game's start clears it.
    g.SetU8(GOAL_OPEN_DIALOG, 1);
    ResetPlayersForGame();
    EXPECT_EQ(g.U8(GOAL_OPEN_DIALOG), 0);
    ASSERT_TRUE(AnswerMissionDialog(1, 0, 0, 1) == false) << "nothing waits before the goal is reached";
    g_HouseTypeCount[1][3] = 1;
    EXPECT_FALSE(MissionTimerDialog(1));
    // The waiting dialog is also counted from 1, so that 0 can mean none: 1 says that the dialog
    // at position 0 waits.
    EXPECT_EQ(g.U8(GOAL_OPEN_DIALOG), 1);
    EXPECT_TRUE(Calls().empty()) << "another machine's dialog is not Shown() here";
    const auto gold = [] { return g_Strateg[1]->Res[RESOURCE_GOLD].spendable; };

    struct TCase {
        std::uint8_t player;
        std::uint32_t goal, dialog, answer;
        bool acts;
        double goldAfter;
        std::uint8_t waiting;
    };
    // The rows run in order on one state, so their order is part of the test. Refused answers
    // leave gold at 0 and dialog 1 waiting; "yes" gives 10 and moves on to 2; the second dialog's
    // answer gives 100 more and leaves nothing waiting.
    const TCase cases[] = {
        {1, 0, 1, 1, false, 0, 1},   // the second dialog is not open yet
        {1, 0, 0, 3, false, 0, 1},   // no third answer
        {1, 0, 0, 0, false, 0, 1},
        {1, 1, 0, 1, false, 0, 1},   // no such goal
        {1, 0, 10, 1, false, 0, 1},  // no such dialog
        {9, 0, 0, 1, false, 0, 1},   // no such player
        {0, 0, 0, 1, false, 0, 1},   // another player's answer never reaches player 1's goals
        {1, 0, 0, 1, true, 10, 2},   // yes: 10 gold, the second dialog waits
        {1, 0, 0, 1, false, 10, 2},  // the same answer again (replayed, stale)
        {1, 0, 1, 2, false, 10, 2},  // the second dialog has no second answer
        {1, 0, 1, 1, true, 110, 0},  // its one answer: 100 gold, nothing waits
        {1, 0, 1, 1, false, 110, 0}, // and never again
        {1, 0, 0, 2, false, 110, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(AnswerMissionDialog(c.player, c.goal, c.dialog, c.answer), c.acts)
            << int(c.player) << " " << c.goal << " " << c.dialog << " " << c.answer;
        EXPECT_DOUBLE_EQ(gold(), c.goldAfter) << c.dialog << " " << c.answer;
        EXPECT_EQ(g.U8(GOAL_OPEN_DIALOG), c.waiting) << c.dialog << " " << c.answer;
        // Player 0 never gains from player 1's answers, whichever row runs.
        EXPECT_DOUBLE_EQ(g_Strateg[0]->Res[RESOURCE_GOLD].spendable, 0.0);
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MissionGoals, TheAnswerOrderRunsAlikeOnEveryMachineAndShowsTheNextDialogOnlyOnTheAnswerers)
{
    TGoalRecord g = AddGoal(1, GOAL_KIND_OWN_HOUSE);
    g.SetU16(GOAL_HOUSE_TYPE, 3);
    SetDialog(g, 0, 1, 2, 2, 0, 10);
    SetDialog(g, 1, 3, 0, 0, 0, 100);
    g_HouseTypeCount[1][3] = 1;

    // Player 1's machine sends the answer "yes" to goal 0's first dialog.
    MyPlayer = 1;
    TNetData* order = NewDialogAnswerOrder(0, 0, 1);
    std::array<std::uint8_t, NET_DATA_WIRE_SIZE> wire{};
    WriteNetData(*order, wire);
    // The order belongs to the caller, and the bytes in wire are all the rest of the test needs.
    delete order;
    EXPECT_EQ(wire[6], 1) << "sender";
    EXPECT_EQ(wire[7], COMMAND_CLASS_GAME);
    EXPECT_EQ(wire[8], COMMAND_ID_DIALOG_ANSWER);
    EXPECT_EQ(wire[23], 0) << "goal";
    EXPECT_EQ(wire[27], 0) << "dialog";
    EXPECT_EQ(wire[31], 1) << "answer";

    // Two machines, player 1's (MyPlayer 1) and player 0's, run the received order in the sender's
    // turn. Each starts from the same state: the goal reached, its first dialog waiting.
    struct TMachine {
        std::uint8_t me;
        std::vector<std::string> shown;
    };
    TMachine machines[] = {{1, {"dialog 1 0 1"}}, {0, {}}};
    std::vector<double> goldAfter;
    for (TMachine& m : machines) {
        // The building still stands from above, so clearing the done mark, the waiting dialog and
        // the gold lets the next pass reach the goal again from the same start on both machines.
        g.SetU8(GOAL_DONE, 0);
        g.SetU8(GOAL_OPEN_DIALOG, 0);
        g_Strateg[1]->Res[RESOURCE_GOLD] = {0.0, 0.0};
        MyPlayer = m.me;
        ASSERT_FALSE(MissionTimerDialog(1));
        // On player 1's machine the pass has just posted the first dialog; dropping it leaves what
        // the answer itself posts.
        Calls().clear();
        TNetData received;
        ASSERT_TRUE(ReadNetData(wire, received));
        THeapItem* item = NetDataToHeapItem(received);
        // The command acts for the player whose turn is running, so the sender has to be set
        // before it is executed.
        g_ActingPlayer = received.PlayerSend;
        EXPECT_FALSE(ExecuteCommand(item));
        // The same bytes again (a replay) change nothing more.
        EXPECT_FALSE(ExecuteCommand(item));
        FreeHeapItem(item);
        goldAfter.push_back(g_Strateg[1]->Res[RESOURCE_GOLD].spendable);
        EXPECT_EQ(g.U8(GOAL_OPEN_DIALOG), 2) << int(m.me);
        EXPECT_EQ(Calls(), m.shown) << int(m.me);
    }
    // Both machines end with the same 10 gold; the one difference allowed between them is what
    // they show.
    EXPECT_EQ(goldAfter, (std::vector<double>{10.0, 10.0}));

    // A peer's bytes that name another goal list than its own act for nobody else: the sender's
    // own list is the only one an answer reads.
    wire[6] = 0;
    TNetData forged;
    ASSERT_TRUE(ReadNetData(wire, forged));
    THeapItem* item = NetDataToHeapItem(forged);
    g_ActingPlayer = forged.PlayerSend;
    EXPECT_FALSE(ExecuteCommand(item));
    FreeHeapItem(item);
    EXPECT_DOUBLE_EQ(g_Strateg[0]->Res[RESOURCE_GOLD].spendable, 0.0);
    EXPECT_EQ(g.U8(GOAL_OPEN_DIALOG), 2);
    // The fixture does not reset this global, so it is put back here for the tests that follow.
    g_ActingPlayer = 0;
}

} // namespace mission_goals_test
