/*
 * Runs the walk over a player's units and buildings and checks what it does to them, from upkeep,
 * searches and countdowns to corpses, production and burning. The walk reaches the rest of the
 * game through a table of service functions, which the two world classes replace with recorders
 * and fixed answers and put back when they end. Tests set g_FrameCounter by hand before a walk,
 * since searches, target filing and target checks happen on certain frames. Unit tests then call
 * WalkPlayerUnits or the whole turn, and building tests call Pass, which moves the frame on by
 * itself. Drawing is checked apart: the lists are filled after the cycle, not by the walk.
 */
#include "world/combat/unit_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "devices/cursor_state.h"
#include "devices/sound.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "support/test_world.h"
#include "units/behaviour_fixture.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/movement/house_moves.h"
#include "world/movement/passability.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace unit_walk_test {

namespace {

using testworld::TestWorld;

// The kind handler the walk drives in these tests: it records the call and steps the unit 6 pixels
// toward its goal, the way a path step would.
std::vector<TUnit*> g_Moved;
// Within 6 pixels the unit is put on its goal, which prevents overshoot and also the division by
// zero for a unit already there. A goal 300 pixels off takes 50 calls: 49 steps make 294, and the
// last 6 are closed by the snap.
void StepTowardGoal(TUnit* u)
{
    g_Moved.push_back(u);
    const float dx = u->GoalX - u->X;
    const float dy = u->GoalY - u->Y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d <= 6.0f) {
        u->X = u->GoalX;
        u->Y = u->GoalY;
    } else {
        u->X += dx / d * 6.0f;
        u->Y += dy / d * 6.0f;
    }
}

// The screen rectangle the ground behaviour keeps, for units placed by hand.
void SetRect(TUnit* u)
{
    u->m_RectLeft = static_cast<std::int32_t>(u->X - 20);
    u->m_RectRight = static_cast<std::int32_t>(u->X + 20);
    // Height lifts the top edge and not the bottom one. A unit at height 200 gets a rectangle from
    // 240 above its foot point to 10 below it.
    u->m_RectTop = static_cast<std::int32_t>(u->Y - 40 - u->Height);
    u->m_RectBottom = static_cast<std::int32_t>(u->Y + 10);
}

// A two-player world in which searches and target filing are written to lists instead of being
// carried out. The globals it changes are saved first and restored at the end, so tests can run in
// any order. Units come to stand at the head of their player's list, so the last one added is
// walked first.
class WalkWorld : public TestWorld {
public:
    WalkWorld() : TestWorld(40, 80)
    {
        m_SavedWalk = UnitWalkServices();
        m_SavedFrame = g_FrameCounter;
        m_SavedView = {g_ViewPixelX, g_ViewPixelY, g_ViewPixelRight, g_ViewPixelBottom};
        TUnitWalkServices& s = UnitWalkServices();
        // These functions capture this world, so they must not outlive it. The destructor puts the
        // saved table back for that reason.
        s.countAllUnits = [this] { return unitCount; };
        s.searchTarget = [this](TUnit* u) { searched.push_back(u); };
        s.addUnitToTargetGrid = [this](TUnit* u) { filed.push_back(u); };
        s.addHouseToTargetGrid = [](THouse*) {};
        s.chargeHouseUpkeep = [](THouse*) { return true; };
        s.population = [](std::uint8_t) { return 0; };
        s.populationCap = [](std::uint8_t) { return 100; };
        for (std::uint8_t p = 0; p < 2; ++p)
            Player(p)->MakeGrid(g_MapWidth, g_MapHeight);
        // The right and bottom edges lie before the left and top ones, so the view is empty until
        // a test opens it.
        SetView(0, 0, -1, -1);
        g_Moved.clear();
    }
    ~WalkWorld()
    {
        UnitWalkServices() = m_SavedWalk;
        g_FrameCounter = m_SavedFrame;
        SetView(m_SavedView.left, m_SavedView.top, m_SavedView.right, m_SavedView.bottom);
        // The lists that hold unit pointers are emptied here because the base class's destructor
        // runs after this body.
        ClearWalkedUnits();
        ResetUnitDrawLists();
        g_Moved.clear();
    }

    static void SetView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    {
        {
            // The four edges change together under the lock, so no reader holding it sees half a
            // view. The inner block gives the lock back before the snapshot is taken.
            std::lock_guard lock(g_InputLock);
            g_ViewPixelX = left;
            g_ViewPixelY = top;
            g_ViewPixelRight = right;
            g_ViewPixelBottom = bottom;
        }
        TakeViewSnapshot();
    }
    // A unit whose kind handler is the recording step.
    TUnit* Walker(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type = testworld::kRifleman)
    {
        // The handler is set on the type record. The goal is the unit's own position, so a walker
        // is called by the walk but stays in place until a test gives it somewhere to go.
        TUnit* u = AddUnit(player, type, x, y);
        u->Basic->m_MoveHandler = StepTowardGoal;
        u->GoalX = u->X;
        u->GoalY = u->Y;
        return u;
    }
    std::uint8_t& AlertByte(std::uint8_t player, const TUnit* u)
    {
        TStrateg* p = Player(player);
        // One byte stands for a square of 300 by 300 pixels, stored row by row. A unit at (310,
        // 650) is in column 1 of row 2, at index 2 * GridWidth + 1. The reference lets a test set
        // the byte as well as read it. The unit has to be on the map, as the index isn't checked.
        return p->Grid[static_cast<std::size_t>(static_cast<std::int32_t>(u->Y) / 300 * p->GridWidth +
                                                static_cast<std::int32_t>(u->X) / 300)];
    }
    // The player's units in list order.
    std::vector<TUnit*> ListOf(std::uint8_t player)
    {
        std::vector<TUnit*> out;
        for (TUnit* u = Player(player)->FirstUnit; u != nullptr; u = u->m_pNext)
            out.push_back(u);
        return out;
    }

    // 10 units is far below 1000, so tests that leave this alone get the loosest throttle of 30
    // searches and 30 skips.
    std::uint32_t unitCount = 10;
    std::vector<TUnit*> searched;
    std::vector<TUnit*> filed;

private:
    TUnitWalkServices m_SavedWalk;
    std::uint32_t m_SavedFrame = 0;
    TViewSnapshot m_SavedView;
};

bool Contains(const std::vector<TUnit*>& v, const TUnit* u)
{
    return std::find(v.begin(), v.end(), u) != v.end();
}

} // namespace

// ---- the alert-grid throttle ------------------------------------------------------------------

TEST(UnitWalkThrottle, TightensWithTheUnitCount)
{
    struct Row {
        std::uint32_t units;
        std::uint8_t searches;
        std::uint8_t skips;
    };
    // The first limit has to be passed and the later ones only reached: 1000 units still give 30
    // and 30, while 4000 already give 20 and 58 where 3999 give 22 and 51. From 10000 on the
    // values stay at 5 and 100.
    const Row rows[] = {{0, 30, 30},     {1000, 30, 30},  {1001, 27, 37},  {2000, 25, 44},  {3999, 22, 51},
                        {4000, 20, 58},  {5000, 17, 65},  {6000, 15, 72},  {7000, 12, 79},  {8000, 10, 86},
                        {9000, 7, 93},   {10000, 5, 100}, {10001, 5, 100}, {65000, 5, 100}};
    for (const Row& r : rows) {
        const TAlertThrottle t = AlertThrottle(r.units);
        EXPECT_EQ(t.searches, r.searches) << r.units;
        EXPECT_EQ(t.skips, r.skips) << r.units;
    }
}

TEST(UnitWalkThrottle, AQuietCellLetsOneIdleUnitSearchThenSkipsTheNextOnes)
{
    struct Row {
        std::uint32_t units;
        std::size_t skips;
    };
    for (const Row r : {Row{1000, 30}, Row{1001, 37}, Row{10001, 100}}) {
        WalkWorld w;
        w.unitCount = r.units;
        // Enough units for three searches with two full runs of skips between them. With 30 skips
        // that is 63 units, and those at places 0, 31 and 62 of the list search.
        const std::size_t n = 2 * (r.skips + 1) + 1;
        for (std::size_t i = 0; i < n; ++i)
            w.Walker(0, 10, 20)->FramePhase = 0;
        // On frame 50 units of phase 0 have their turn to search. They share one cell too, so the
        // cell's byte is the one thing that holds them back.
        g_FrameCounter = 50;
        WalkPlayerUnits(w.Player(0));
        const std::vector<TUnit*> list = w.ListOf(0);
        // Asserted because the three entries are read next.
        ASSERT_EQ(w.searched.size(), 3u) << r.units;
        EXPECT_EQ(w.searched[0], list[0]);
        EXPECT_EQ(w.searched[1], list[r.skips + 1]);
        EXPECT_EQ(w.searched[2], list[2 * (r.skips + 1)]);
    }
}

TEST(UnitWalkThrottle, AUnitWithATargetOpensItsCellAndAlwaysSearchingTypesIgnoreTheGrid)
{
    WalkWorld w;
    TUnit* idle = w.Walker(0, 10, 20);
    TUnit* always = w.Walker(0, 10, 20);
    TUnit* fighter = w.Walker(0, 10, 20);
    for (TUnit* u : {idle, always, fighter})
        u->FramePhase = 0;
    // Type 13 searches whatever its cell says.
    always->Type = 13;
    TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 12, 20);
    fighter->PlayerAttack = 1;
    fighter->AttackUnit = enemy;
    // With the byte at 150 the idle unit would be refused, so its search below proves that the
    // fighter opened the cell.
    w.AlertByte(0, fighter) = 150; // cooling down
    g_FrameCounter = 50;
    WalkPlayerUnits(w.Player(0));
    // List order: fighter, always, idle. The fighter opens the cell to 30 searches without searching;
    // the idle unit then takes one of them.
    EXPECT_FALSE(Contains(w.searched, fighter));
    EXPECT_TRUE(Contains(w.searched, always));
    EXPECT_TRUE(Contains(w.searched, idle));
    // The fighter sets the byte to 30 and the idle unit takes one, leaving 29. The unit of type 13
    // searched in between and took none.
    EXPECT_EQ(w.AlertByte(0, idle), 29);
    // Off its stagger cycle nobody searches.
    w.searched.clear();
    // One frame later it is not the turn of phase 0, and even the type that ignores the grid stays
    // quiet.
    g_FrameCounter = 51;
    WalkPlayerUnits(w.Player(0));
    EXPECT_TRUE(w.searched.empty());
}

// ---- what each unit runs ----------------------------------------------------------------------

TEST(UnitWalk, EachStateRunsOnlyItsSteps)
{
    struct Row {
        const char* name;
        std::uint8_t work;
        std::uint8_t numWork;
        bool moves;
        bool pays;
        bool searches;
        bool filed;
    };
    // A carried unit still pays, searches and is filed; it just isn't moved. A turning unit does
    // none of the four.
    const Row rows[] = {
        {"idle", UNIT_NO_WORK, ANIM_STAND, true, true, true, true},
        {"transported", WORK_UNIT_TRANSPORTED, ANIM_STAND, false, true, true, true},
        {"turning", UNIT_NO_WORK, ANIM_TURN, false, false, false, false},
    };
    for (const Row& r : rows) {
        WalkWorld w;
        TUnit* u = w.Walker(0, 10, 20);
        u->Work = r.work;
        u->NumWork = r.numWork;
        // The wanted direction is one step off in every row, the modulo bringing 7 round to 0. The
        // idle row moves all the same, so it is the turning animation that stops a unit and not
        // the difference in direction.
        u->WantedOrient = static_cast<std::uint8_t>((u->Orient + 1) % 8);
        u->FramePhase = 0;
        u->Basic->m_Upkeep[0] = 0.5f; // food
        TStrateg* p = w.Player(0);
        p->Res[RESOURCE_FOOD] = {10.0, 10.0};
        // 1650 divides by 50 and by 33, so one walk is enough to see the steps that run on
        // different frames.
        g_FrameCounter = 1650; // the stagger, target-grid and ship cycles together
        WalkPlayerUnits(p);
        EXPECT_EQ(Contains(g_Moved, u), r.moves) << r.name;
        // The food starts at 10.0 and upkeep is the only charge here, so a lower recorded value
        // means the unit paid.
        EXPECT_EQ(p->Res[RESOURCE_FOOD].recorded < 10.0, r.pays) << r.name;
        EXPECT_EQ(Contains(w.searched, u), r.searches) << r.name;
        EXPECT_EQ(Contains(w.filed, u), r.filed) << r.name;
    }
}

TEST(UnitWalk, UpkeepTakesFromBothValuesAndKeepsTheSpendableValueAtZero)
{
    WalkWorld w;
    TUnit* u = w.Walker(0, 10, 20);
    TBasicUnit& t = *u->Basic;
    // food, wood, iron, gold, oil
    const float upkeep[5] = {1.5f, 0.25f, 0.0f, 2.0f, 0.125f};
    std::copy(std::begin(upkeep), std::end(upkeep), t.m_Upkeep);
    TStrateg* p = w.Player(0);
    p->Res[RESOURCE_FOOD] = {1.0, 1.0};
    p->Res[RESOURCE_WOOD] = {5.0, 5.0};
    p->Res[RESOURCE_IRON] = {3.0, 3.0};
    p->Res[RESOURCE_GOLD] = {10.0, 4.0};
    p->Res[RESOURCE_OIL] = {0.0, 0.0};
    g_FrameCounter = 1;
    WalkPlayerUnits(p);
    // The recorded value may go into debt while the spendable one stops at zero: food of 1.0
    // charged 1.5 leaves -0.5 and 0.0. Gold shows the two apart, with 10.0 and 4.0 charged 2.0
    // leaving 8.0 and 2.0.
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_FOOD].recorded, -0.5);
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_FOOD].spendable, 0.0);
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_WOOD].spendable, 4.75);
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_IRON].spendable, 3.0);
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_GOLD].recorded, 8.0);
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_GOLD].spendable, 2.0);
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_OIL].recorded, -0.125);
    EXPECT_DOUBLE_EQ(p->Res[RESOURCE_OIL].spendable, 0.0);
}

// Types whose upkeep past food is nothing are passed over by one test of those words: every run of
// words, zeros of either sign with a single tiny, infinite, not-a-number or plain word in any place,
// food among them or not, is charged exactly as the five comparisons with zero and the subtractions
// charge it. A stock of recorded zero and spendable below zero shows any charge, however small:
// the spendable value stops at zero and the recorded one takes the word's sign.
TEST(UnitWalk, EveryRunOfUpkeepWordsIsChargedAsEachWordComparedWithZeroCharges)
{
    // The smallest float above zero. It catches a test that takes a tiny upkeep for none.
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::array<float, 5>> runs = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
        {0.5f, -0.0f, 0.0f, -0.0f, 0.0f},
        {0.5f, 0.25f, 0.0f, 2.0f, 0.125f},
    };
    // Two food values, five words and five places give 50 runs beside the four written out. In
    // place 0 the word replaces the food itself.
    for (const float food : {0.0f, 0.5f})
        for (const float word : {kTiny, -kTiny, kInf, kNaN, 2.0f})
            for (std::size_t k = 0; k < 5; ++k) {
                std::array<float, 5> run = {food, 0.0f, -0.0f, 0.0f, -0.0f};
                run[k] = word;
                runs.push_back(run);
            }
    // Translates a place in the upkeep words into the resource it is charged to, so the test
    // doesn't depend on both having the same order.
    static constexpr std::uint8_t kPairOf[5] = {RESOURCE_FOOD, RESOURCE_WOOD, RESOURCE_IRON, RESOURCE_GOLD,
                                                RESOURCE_OIL};
    // Plain comparison would call a not-a-number different from itself and the two zeros alike.
    // Comparing bytes gets both cases right.
    const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        WalkWorld w;
        TUnit* u = w.Walker(0, 10, 20);
        std::copy(runs[r].begin(), runs[r].end(), u->Basic->m_Upkeep);
        TStrateg* p = w.Player(0);
        TResourcePair expected[5];
        for (std::size_t k = 0; k < 5; ++k) {
            // A word of zero must leave the spendable value at -1. The smallest positive word
            // turns the pair into a tiny negative recorded value and 0.0: minus one less the word
            // rounds to -1 again, which is then raised to zero.
            p->Res[kPairOf[k]] = {0.0, -1.0};
            expected[k] = p->Res[kPairOf[k]];
            const double upkeep = runs[r][k];
            // Zeros of both signs equal 0.0 and are passed over. A not-a-number doesn't, so it is
            // charged and makes both values not-a-number.
            if (upkeep == 0.0)
                continue;
            expected[k].recorded -= upkeep;
            expected[k].spendable -= upkeep;
            if (expected[k].spendable < 0.0) // not a number stays
                expected[k].spendable = 0.0;
        }
        g_FrameCounter = 1;
        WalkPlayerUnits(p);
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_TRUE(sameBits(p->Res[kPairOf[k]].recorded, expected[k].recorded)) << "run " << r << " pair " << k;
            EXPECT_TRUE(sameBits(p->Res[kPairOf[k]].spendable, expected[k].spendable)) << "run " << r << " pair " << k;
        }
    }
}

TEST(UnitWalk, TheTargetGridTakesUnitsInsideTheMapOnItsCyclesOnly)
{
    WalkWorld w;
    TUnit* inside = w.Walker(0, 10, 20);
    TUnit* onLeftEdge = w.Walker(0, 10, 22);
    // The goal is set again below. With the old goal the step handler would carry the unit off the
    // edge before the second walk.
    onLeftEdge->X = 0.0f;
    TUnit* onRightEdge = w.Walker(0, 10, 24);
    onRightEdge->X = static_cast<float>(g_MapPixelWidth);
    TUnit* onBottomEdge = w.Walker(0, 10, 26);
    onBottomEdge->Y = static_cast<float>(g_MapPixelHeight);
    for (TUnit* u : {inside, onLeftEdge, onRightEdge, onBottomEdge})
        u->GoalX = u->X, u->GoalY = u->Y;
    // Frame 34 is not one of the filing frames and 66 is.
    g_FrameCounter = 34;
    WalkPlayerUnits(w.Player(0));
    EXPECT_TRUE(w.filed.empty());
    g_FrameCounter = 66;
    WalkPlayerUnits(w.Player(0));
    EXPECT_TRUE(Contains(w.filed, inside));
    // The left edge is outside while the right and bottom ones still count as inside: X must be
    // greater than zero, but may equal the map's width.
    EXPECT_FALSE(Contains(w.filed, onLeftEdge));
    EXPECT_TRUE(Contains(w.filed, onRightEdge));
    EXPECT_TRUE(Contains(w.filed, onBottomEdge));
}

TEST(UnitWalk, LostTargetsAreDroppedOnThePlayersCheckCycle)
{
    WalkWorld w;
    TUnit* pointerOnly = w.Walker(1, 10, 20);
    TUnit* byteOnly = w.Walker(1, 12, 20);
    TUnit* target = w.AddUnit(0, testworld::kRifleman, 14, 20);
    // The first unit has a target pointer without a player, the second a player without a
    // building. Half a target counts as lost in either form, and the walk must clear the half that
    // remains.
    pointerOnly->AttackUnit = target;
    pointerOnly->PlayerAttack = UNIT_NO_PLAYER;
    byteOnly->PlayerHouseAttack = 0;
    byteOnly->HouseAttack = nullptr;
    g_FrameCounter = 21; // player 1 checks at 20 within 200
    WalkPlayerUnits(w.Player(1));
    EXPECT_EQ(pointerOnly->AttackUnit, target);
    EXPECT_EQ(byteOnly->PlayerHouseAttack, 0);
    // 220 is 200 past the player's first check at 20, so the check comes round again. At 21 both
    // halves were still in place.
    g_FrameCounter = 220;
    WalkPlayerUnits(w.Player(1));
    EXPECT_EQ(pointerOnly->AttackUnit, nullptr);
    EXPECT_EQ(byteOnly->PlayerHouseAttack, UNIT_NO_PLAYER);
}

// The countdowns run down by one a walk, each whether the others have run out or not; the search
// delay frees the search as it reaches zero.
TEST(UnitWalk, CountdownsRunAndTheSearchDelayFreesTheSearch)
{
    struct Row {
        const char* name;
        std::uint8_t first;
        std::uint16_t searchDelay;
        std::uint8_t slow;
    };
    // A delay of 257 runs 256, 255, 254. It would go wrong if the count were handled as a single
    // byte anywhere.
    const Row rows[] = {
        {"all three", 2, 2, 1},
        {"first alone", 2, 0, 0},
        {"search delay alone", 0, 2, 0},
        {"search delay past a byte", 0, 257, 0},
        {"slow count alone", 0, 0, 2},
        {"none", 0, 0, 0},
    };
    // The expected value after so many walks, held at zero. A count of 2 gives 1, 0, 0.
    const auto less = [](auto count, int walks) { return count > walks ? count - walks : 0; };
    for (const Row& r : rows) {
        WalkWorld w;
        TUnit* u = w.Walker(0, 10, 20);
        u->m_FirstCountdown = r.first;
        u->SlowCount = r.slow;
        u->m_SearchDelay = r.searchDelay;
        u->m_bMaySearch = 0;
        // The frame stays the same for the three walks, so the countdowns follow the walks and not
        // the frame number.
        g_FrameCounter = 1;
        for (int walks = 1; walks <= 3; ++walks) {
            WalkPlayerUnits(w.Player(0));
            EXPECT_EQ(u->m_FirstCountdown, less(r.first, walks)) << r.name << " walk " << walks;
            EXPECT_EQ(u->SlowCount, less(r.slow, walks)) << r.name << " walk " << walks;
            EXPECT_EQ(u->m_SearchDelay, less(r.searchDelay, walks)) << r.name << " walk " << walks;
            // A delay of 2 frees the search on the second walk. A delay that was zero from the
            // start leaves the flag alone, so reaching zero is what sets it.
            EXPECT_EQ(u->m_bMaySearch, r.searchDelay != 0 && r.searchDelay <= walks ? 1 : 0) << r.name << " walk " << walks;
        }
    }
}

// ---- dead units -------------------------------------------------------------------------------

TEST(UnitWalk, ADeadUnitThatLeavesDoesNotSkipItsSuccessor)
{
    WalkWorld w;
    TUnit* living = w.Walker(0, 10, 20);
    TUnit* corpse = w.AddUnit(0, testworld::kRifleman, 12, 20);
    TUnit* second = w.AddUnit(0, testworld::kRifleman, 14, 20);
    // The list runs first, second, corpse, living. The two units that leave stand next to each
    // other at its head, so a walk that lost its place after a removal would miss the second one
    // or what follows it.
    TUnit* first = w.AddUnit(0, testworld::kRifleman, 16, 20);
    corpse->Dead = 1;
    corpse->WorkObject = 65535;
    for (TUnit* u : {first, second}) {
        u->Dead = 1;
        u->NumWork = 15;
        u->NumSprite = 300.0f; // past the end of its death animation
        u->WorkObject = 20020; // the corpse's last cycle
    }
    const std::uint16_t before = NumUnits[0];
    g_FrameCounter = 1;
    WalkPlayerUnits(w.Player(0));
    // Four units less the two that left. The player's counter must agree with the list.
    EXPECT_EQ(NumUnits[0], before - 2);
    EXPECT_EQ(w.ListOf(0), (std::vector<TUnit*>{corpse, living}));
    // The living unit is last in the list, so its step shows that the walk went on past both
    // removals.
    EXPECT_TRUE(Contains(g_Moved, living));
    // A fresh corpse lies on: its counter falls by 30 a cycle once its animation has ended.
    EXPECT_EQ(corpse->NumWork, 15);
    // The body's counter holds still until the death animation has run out, so the loop waits for
    // the first change and gives up after 100 walks.
    for (int i = 0; i < 100 && corpse->WorkObject == 65535; ++i)
        WalkPlayerUnits(w.Player(0));
    EXPECT_EQ(corpse->WorkObject, 65505);
}

// The walk records each player's order for the next walk to read ahead by. A player numbered beyond
// the kept orders is walked whole, in its list's order, walk after walk, and the orders kept for
// the others stay as their own walks left them.
TEST(UnitWalk, APlayerBeyondTheKeptOrdersIsWalkedWholeAndLeavesTheirOrdersAlone)
{
    WalkWorld w;
    // Clears orders left by earlier tests, so that the number of kept units counted below comes
    // from this test.
    ForgetUnitWalkOrders();
    for (std::int32_t x : {10, 12, 14})
        w.Walker(0, x, 20);
    g_FrameCounter = 1;
    WalkPlayerUnits(w.Player(0));
    // A copy, so it can be compared after the later walks.
    const std::vector<TUnit*> kept = LastUnitWalkOrder(0);
    ASSERT_EQ(kept, w.ListOf(0));
    const std::size_t keptUnits = KeptUnitWalkOrders();
    for (std::int32_t x : {10, 12, 14, 16})
        w.Walker(1, x, 30);
    TStrateg* beyond = w.Player(1);
    const std::uint8_t number = beyond->Number;
    // The first number past the kept orders, one further on and the highest a byte can hold.
    for (const std::uint8_t n : {std::uint8_t{UNIT_PLAYERS}, std::uint8_t{UNIT_PLAYERS + 7}, std::uint8_t{255}}) {
        beyond->Number = n;
        // The second walk is the one that would look for an order recorded by the first.
        for (int walk = 0; walk < 2; ++walk) {
            g_Moved.clear();
            WalkPlayerUnits(beyond);
            EXPECT_EQ(g_Moved, w.ListOf(1)) << "player " << int(n) << " walk " << walk;
        }
    }
    // The player gets its own number back before the world is taken down.
    beyond->Number = number;
    EXPECT_EQ(LastUnitWalkOrder(0), kept);
    EXPECT_EQ(KeptUnitWalkOrders(), keptUnits);
    // The recorded orders name units of this world, so they are dropped before it ends.
    ForgetUnitWalkOrders();
}

TEST(UnitWalk, ACorpseLiesForAboutFifteenHundredCyclesAndThenLeaves)
{
    WalkWorld w;
    TUnit* corpse = w.AddUnit(0, testworld::kRifleman, 12, 20);
    corpse->Dead = 1;
    corpse->WorkObject = 65535;
    corpse->NumWork = 15;
    corpse->NumSprite = 300.0f;
    int cycles = 0;
    // The list's head is watched and not the corpse, which is no longer the list's once it has
    // left. The limit turns a corpse that stays into a failure instead of an endless loop.
    while (w.Player(0)->FirstUnit != nullptr && cycles < 3000) {
        g_FrameCounter = static_cast<std::uint32_t>(++cycles);
        WalkPlayerUnits(w.Player(0));
    }
    EXPECT_EQ(w.Player(0)->FirstUnit, nullptr);
    // From 65535 down to about 20020 at 30 a cycle is some 1517 cycles, which lies inside the 40
    // allowed either way.
    EXPECT_NEAR(cycles, 1485, 40);
}

// ---- moving -------------------------------------------------------------------------------------

TEST(UnitWalk, UnitsGivenAGoalGetThereThroughTheirKindHandler)
{
    WalkWorld w;
    TUnit* a = w.Walker(0, 10, 20);
    TUnit* b = w.Walker(0, 12, 40);
    TUnit* carried = w.Walker(0, 14, 30);
    a->GoalX = a->X + 300.0f;
    b->GoalX = b->X - 120.0f;
    // 120 across and 160 down make 200 pixels, or 34 steps, so this unit is there before the other
    // one.
    b->GoalY = b->Y + 160.0f;
    carried->GoalX = carried->X + 300.0f;
    carried->Work = WORK_UNIT_TRANSPORTED;
    const float carriedX = carried->X;
    int cycles = 0;
    while ((a->X != a->GoalX || b->Y != b->GoalY) && cycles < 200) {
        g_FrameCounter = static_cast<std::uint32_t>(++cycles);
        // The whole turn is run here, not just the walk, so the handler has to be reached through
        // it as well.
        PlayerUnitsTurn(w.Player(0));
    }
    EXPECT_EQ(a->X, a->GoalX);
    EXPECT_EQ(b->X, b->GoalX);
    EXPECT_EQ(b->Y, b->GoalY);
    EXPECT_EQ(cycles, 50); // 300 pixels at 6 a cycle
    // It had a goal 300 pixels away, so standing still shows that the carried state kept its
    // handler from being called.
    EXPECT_EQ(carried->X, carriedX);
}

// A unit under a building just placed walks off its footprint to the free point it was given, as a
// unit leaving a building does, and stands there.
TEST(UnitWalk, AUnitPushedOffANewFootprintWalksToItsFreePoint)
{
    WalkWorld w;
    // Added without Walker, so the type's own move handler is used and the way out is really
    // walked.
    TUnit* rifleman = w.AddUnit(0, testworld::kRifleman, 10, 20);
    TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 30, 60);
    // The rifleman starts with an enemy so that the push has a target to clear. A unit that kept
    // it could turn to the fight instead of leaving.
    rifleman->AttackUnit = enemy;
    rifleman->PlayerAttack = 1;
    THouseType type;
    type.m_FootprintRows = 1;
    type.m_FootprintCells = 1;
    THouse* h = w.AddPlayerHouse(0, 10, 20, &type);
    ASSERT_NE(h, nullptr);
    const testworld::TPixel free = testworld::CellCentre(10, 26);
    PushUnitOutOfHouse(rifleman, h, free.x, free.y);
    EXPECT_EQ(rifleman->Work, UNIT_WORK_LEAVE_HOUSE);
    EXPECT_EQ(rifleman->House, h);
    EXPECT_EQ(rifleman->AttackUnit, nullptr);
    EXPECT_EQ(rifleman->GoalX, free.x);
    EXPECT_EQ(rifleman->GoalY, free.y);
    const plat::Point cell = PixelToFlatCell(free.x, free.y);
    int cycles = 0;
    // The work returns to UNIT_NO_WORK when the way out is done. The limit of 1000 cycles keeps a
    // stuck unit from hanging the test.
    while (rifleman->Work != UNIT_NO_WORK && cycles < 1000) {
        g_FrameCounter = static_cast<std::uint32_t>(++cycles);
        WalkPlayerUnits(w.Player(0));
    }
    EXPECT_LT(cycles, 1000);
    EXPECT_EQ(rifleman->MapX, cell.x);
    EXPECT_EQ(rifleman->MapY, cell.y);
    // The cell must match exactly, but the stop may be up to 8 pixels from the point.
    EXPECT_NEAR(rifleman->X, free.x, 8.0f);
    EXPECT_NEAR(rifleman->Y, free.y, 8.0f);
}

TEST(UnitWalk, UnitsOrderedToPointsArriveThroughTheWalk)
{
    WalkWorld w;
    TUnit* rifleman = w.AddUnit(0, testworld::kRifleman, 10, 20);
    TUnit* tank = w.AddUnit(0, testworld::kTank, 14, 20);
    const testworld::TPixel riflemanGoal = testworld::CellCentre(12, 50);
    const testworld::TPixel tankGoal = testworld::CellCentre(20, 44);
    // Both orders are given before the first walk, so the rifleman and the tank are under way
    // together and are moved by the same calls.
    GoToPoint(rifleman, riflemanGoal.x, riflemanGoal.y, 0);
    GoToPoint(tank, tankGoal.x, tankGoal.y, 0);
    const plat::Point riflemanCell = PixelToFlatCell(riflemanGoal.x, riflemanGoal.y);
    const plat::Point tankCell = PixelToFlatCell(tankGoal.x, tankGoal.y);
    // Being in the cell is not enough, as a unit passing through is there too. It must also have
    // halted and given up its path.
    auto arrived = [](const TUnit* u, const plat::Point& cell) {
        return u->MapX == cell.x && u->MapY == cell.y && u->Halted != 0 && u->Path == nullptr;
    };
    int cycles = 0;
    while (!(arrived(rifleman, riflemanCell) && arrived(tank, tankCell)) && cycles < 3000) {
        g_FrameCounter = static_cast<std::uint32_t>(++cycles);
        WalkPlayerUnits(w.Player(0));
    }
    EXPECT_TRUE(arrived(rifleman, riflemanCell)) << rifleman->MapX << "," << rifleman->MapY;
    EXPECT_TRUE(arrived(tank, tankCell)) << tank->MapX << "," << tank->MapY;
    // The arrival event ended their work: they stand where they are.
    for (TUnit* u : {rifleman, tank}) {
        EXPECT_EQ(u->Work, UNIT_NO_WORK);
        EXPECT_EQ(u->VX, 0.0f);
        EXPECT_EQ(u->VY, 0.0f);
    }
    // Arrival is judged by cell, so the unit may stand off the ordered point. 48 pixels is the
    // most allowed.
    EXPECT_LT(PixelDistance(rifleman->X, rifleman->Y, riflemanGoal.x, riflemanGoal.y), 48.0f);
    EXPECT_LT(PixelDistance(tank->X, tank->Y, tankGoal.x, tankGoal.y), 48.0f);
}

// ---- drawing ------------------------------------------------------------------------------------

namespace {

// A game cycle with nothing but the players' unit walks.
class CycleServicesScope {
public:
    // Commands, messages and the other steps are replaced by functions that do nothing, and the
    // saved table comes back with the scope. A cycle run under it changes units through their walk
    // and little else.
    CycleServicesScope() : m_Saved(GameCycleServices())
    {
        TGameCycleServices& s = GameCycleServices();
        s.isNetGame = [] { return false; };
        s.isNetConnected = [] { return false; };
        // Answers yes, so no cycle waits for the network.
        s.netCycleGate = [] { return true; };
        s.netSendCommand = [](TNetData*) {};
        s.takeReceivedMessages = []() -> TNetData* { return nullptr; };
        s.handleNetMessage = [](THeapItem&) {};
        s.sendBlocked = [] { return false; };
        s.executeCommand = [](THeapItem*) { return false; };
        s.strategDead = [](TStrateg*) {};
        s.groupManagerUpdate = [](TStrateg*) {};
        s.computerStep = [](TStrateg*) {};
        s.missionOver = [](std::uint8_t) { return false; };
        s.marketTick = [](std::uint8_t) {};
        s.cycleUpdates = [] {};
        s.refreshTargetUnits = [] {};
        s.refreshTargetHouses = [] {};
        // The one real step in the table. The leading colons name the function of the global
        // namespace.
        s.unitWalk = ::UnitWalk;
    }
    ~CycleServicesScope() { GameCycleServices() = m_Saved; }

private:
    TGameCycleServices m_Saved;
};

// Keeps the order of the records, so callers can compare order as well as content.
std::vector<TUnit*> UnitsOf(const std::vector<TUnitDrawRecord>& list)
{
    std::vector<TUnit*> out;
    for (const TUnitDrawRecord& r : list)
        out.push_back(r.unit);
    return out;
}

} // namespace

TEST(UnitWalk, UnitsOnScreenFillTheThreeDrawListsSortedByYThenX)
{
    WalkWorld w;
    CycleServicesScope cycle;
    w.SetView(0, 0, 1500, 1000);
    std::vector<TUnit*> ground;
    // Eight units, with row 10 given twice. Those pairs have equal keys, so the sorting has to
    // cope with ties. Row 20 belongs to player 1 and the other rows to player 0, which makes the
    // list mix both players.
    for (std::int32_t y : {30, 10, 20, 10})
        for (std::int32_t x : {8, 3})
            ground.push_back(w.Walker(static_cast<std::uint8_t>(y % 20 == 0 ? 1 : 0), x, y));
    TUnit* plane = w.Walker(1, 5, 30, testworld::kFighter);
    plane->Height = 200.0f;
    TUnit* dying = w.AddUnit(0, testworld::kRifleman, 6, 16);
    TUnit* corpse = w.AddUnit(0, testworld::kRifleman, 7, 16);
    // Both are dead and use the same animation of 8 frames. At 0.0 it is still running and the
    // unit is drawn with the living; at 7.5 it is at its end and the unit goes into the tinted
    // list.
    for (TUnit* u : {dying, corpse}) {
        u->Dead = 1;
        u->WorkObject = 65535;
        u->NumWork = 15;
        u->Basic->AnimationSize[15] = 8;
        u->Basic->AnimationSpeed[15] = 1.0f;
    }
    dying->NumSprite = 0.0f;
    corpse->NumSprite = 7.5f;
    TUnit* offScreen = w.Walker(0, 30, 70);
    // In view but not shown, so it must be missing from the lists for a different reason than the
    // unit off screen.
    TUnit* inYard = w.Walker(0, 4, 12);
    inYard->m_bShown = 0;
    // The rectangles depend on position and height, so they are set once the plane has its height.
    for (TUnit* u : w.ListOf(0))
        SetRect(u);
    for (TUnit* u : w.ListOf(1))
        SetRect(u);
    // An outdated mark. It must survive the cycle and be cleared when the draw lists are filled.
    offScreen->m_bOnScreen = 1;
    w.sounds.clear();
    NetworkFrame();
    // The walk decides nothing of what is seen: drawing files the units after the cycle.
    EXPECT_TRUE(w.sounds.empty());
    EXPECT_EQ(offScreen->m_bOnScreen, 1);
    UpdateUnitDrawLists();

    for (const auto* list : {&g_UnitsDrawSorted, &g_UnitsDrawTinted, &g_UnitsDrawLate})
        EXPECT_TRUE(std::is_sorted(list->begin(), list->end(), DrawOrderLess));
    std::vector<TUnit*> expectedGround = ground;
    expectedGround.push_back(dying);
    std::vector<TUnit*> sortedGround = UnitsOf(g_UnitsDrawSorted);
    // Both sides are ordered by address, because units with equal keys may come in either order.
    // This checks who is in the list; the sorting was checked above.
    std::sort(expectedGround.begin(), expectedGround.end());
    std::sort(sortedGround.begin(), sortedGround.end());
    EXPECT_EQ(sortedGround, expectedGround);
    EXPECT_EQ(UnitsOf(g_UnitsDrawTinted), std::vector<TUnit*>{corpse});
    EXPECT_EQ(UnitsOf(g_UnitsDrawLate), std::vector<TUnit*>{plane});
    // Of the units in view just the plane makes itself heard, and filling the lists is what starts
    // its sound.
    ASSERT_EQ(w.sounds.size(), 1u);
    EXPECT_EQ(w.sounds[0].category, SOUND_UNIT);
    EXPECT_EQ(w.sounds[0].object, plane);
    EXPECT_EQ(w.sounds[0].subKind, 5);
    EXPECT_EQ(w.sounds[0].priority, 6);
    EXPECT_EQ(offScreen->m_bOnScreen, 0);
    EXPECT_EQ(inYard->m_bOnScreen, 0);
    EXPECT_EQ(plane->m_bOnScreen, 1);
    // The keys: x and the foot point lifted by the ground height.
    const auto it = std::find_if(g_UnitsDrawSorted.begin(), g_UnitsDrawSorted.end(),
                                 [&](const TUnitDrawRecord& r) { return r.unit == ground[0]; });
    // Asserted because the iterator is read next.
    ASSERT_NE(it, g_UnitsDrawSorted.end());
    EXPECT_EQ(it->key1, static_cast<std::int32_t>(ground[0]->X));
    EXPECT_EQ(it->key2, static_cast<std::int32_t>(ground[0]->Y - ground[0]->GroundHeight));
}

TEST(UnitWalk, WhatTheViewShowsNeverChangesTheSimulation)
{
    std::uint64_t sums[2] = {};
    for (int run = 0; run < 2; ++run) {
        WalkWorld w;
        CycleServicesScope cycle;
        // Cycle state, random index and frame number are put back to the same start for both runs.
        // Otherwise the second would begin where the first ended and the sums would differ for
        // that reason.
        ResetGameCycle();
        w.SetRandomIndex(0);
        g_FrameCounter = 0;
        for (std::int32_t i = 0; i < 6; ++i) {
            TUnit* u = w.Walker(static_cast<std::uint8_t>(i % 2), 5 + i, 20 + 4 * i);
            u->GoalX = u->X + 200.0f;
            SetRect(u);
        }
        // The first run sees the whole map and the second looks at a place far outside it, so the
        // runs differ in what is drawn and in nothing else.
        if (run == 0)
            w.SetView(0, 0, 4000, 2000);
        else
            w.SetView(-5000, -5000, -4000, -4000);
        for (int c = 0; c < 40; ++c) {
            NetworkFrame();
            // Called in each cycle so that a write made by drawing could affect the cycles after
            // it and show in the sum.
            UpdateUnitDrawLists();
            if (run == 0)
                w.SetView(0, 0, 4000, 2000);
            else
                w.SetView(-5000, -5000, -4000, -4000);
        }
        // Taken while the world and its units still exist.
        sums[run] = SimulationChecksum();
    }
    EXPECT_EQ(sums[0], sums[1]);
}

// ---- advanced-path settling ----------------------------------------------------------------------

TEST(UnitWalk, QueuedAdvancedPathCellsAreSettledAndTheBorderIsRefused)
{
    WalkWorld w;
    // The bit is set beforehand so that its release can be seen.
    g_pCellFlags[CellIndex(10, 20)] = ADVANCED_PATH_UNIT_BIT;
    // The second entry lies at the map's border. It must be refused, yet it leaves the queue like
    // the other one and isn't tried again.
    g_AdvancedPathReleaseQueue = {{10, 20}, {1, 20}};
    g_AdvancedPathUnpathQueue = {{20, 40}};
    PlayerUnitsTurn(w.Player(0));
    EXPECT_EQ(g_pCellFlags[CellIndex(10, 20)] & ADVANCED_PATH_UNIT_BIT, 0);
    // This queue works the other way: it sets the bit, and on the next cell of the row as well as
    // on the queued one.
    EXPECT_NE(g_pCellFlags[CellIndex(20, 40)] & ADVANCED_PATH_UNIT_BIT, 0);
    EXPECT_NE(g_pCellFlags[CellIndex(21, 40)] & ADVANCED_PATH_UNIT_BIT, 0);
    EXPECT_TRUE(g_AdvancedPathReleaseQueue.empty());
    EXPECT_TRUE(g_AdvancedPathUnpathQueue.empty());
}

// ---- the building pass --------------------------------------------------------------------------

namespace {

// The house world with a player record for player 0, so the building pass can produce.
class HouseWalkWorld : public housetest::BehaviourWorld {
public:
    // The player record is made here and put in place of the one found, which is kept for the
    // destructor. Upkeep, population and cap are answered from members, so a test can change them
    // between passes.
    HouseWalkWorld()
    {
        m_SavedPlayer = g_Strateg[0];
        m_SavedPlayers = g_wNumPlayer;
        m_SavedWalk = UnitWalkServices();
        player = new TStrateg;
        player->Number = 0;
        player->Nation = 0;
        player->Houses = g_pHouse[0];
        player->MakeGrid(g_MapWidth, g_MapHeight);
        g_Strateg[0] = player;
        g_wNumPlayer = 1;
        ResetUnitCounters();
        MakeBasicMap();
        TUnitWalkServices& s = UnitWalkServices();
        s.countAllUnits = [] { return 0u; };
        s.searchTarget = [](TUnit*) {};
        s.addUnitToTargetGrid = [](TUnit*) {};
        s.addHouseToTargetGrid = [](THouse*) {};
        // Counts the calls and answers what the test wants. The count tells a building that was
        // asked and could not pay from one that was not asked.
        s.chargeHouseUpkeep = [this](THouse*) {
            ++upkeepCharges;
            return payUpkeep;
        };
        s.population = [this](std::uint8_t) { return population[0]; };
        s.populationCap = [this](std::uint8_t) { return cap[0]; };
        cap[0] = 100;
    }
    ~HouseWalkWorld()
    {
        for (TUnit* u = player->FirstUnit; u != nullptr;) {
            // The next unit is read before this one is deleted. It is also taken out of its cell
            // first, so the map keeps no pointer to it.
            TUnit* next = u->m_pNext;
            RemoveUnitFromCell(u);
            delete u;
            u = next;
        }
        player->FirstUnit = nullptr;
        ResetUnitCounters();
        // Put back because the functions set above capture this world.
        UnitWalkServices() = m_SavedWalk;
        delete player;
        g_Strateg[0] = m_SavedPlayer;
        g_wNumPlayer = m_SavedPlayers;
        // The power values are global, and a shortage left here would slow production in the next
        // test.
        g_PowerDemand[0] = 0.0f;
        g_PowerSupply[0] = 0.0f;
    }
    // One building pass of player 0 at the next frame.
    void Pass()
    {
        // The frame moves on before the pass, so repeated passes don't run on the same frame.
        ++g_FrameCounter;
        WalkPlayerHouses(player);
    }
    void Queue(THouse& h, std::uint16_t unitType, float countdown)
    {
        // The old queue is freed first, so a test can fill it more than once. The countdown is in
        // cycles at full power, as the timer then falls by 1 a pass.
        delete[] h.Queue;
        h.Queue = new std::uint16_t[1]{unitType};
        h.QueueCount = 1;
        h.ProductionTimer = countdown;
    }

    TStrateg* player = nullptr;
    int upkeepCharges = 0;
    bool payUpkeep = true;

private:
    TStrateg* m_SavedPlayer = nullptr;
    std::uint16_t m_SavedPlayers = 0;
    TUnitWalkServices m_SavedWalk;
};

} // namespace

TEST(HouseWalk, ABuildingUnderConstructionWaitsAndWorksOnceItsWorkIsDone)
{
    HouseWalkWorld w;
    // Place leaves building work to be done, unlike Finished, and the assertion makes sure of it.
    THouse& h = w.Place(0, 10, 30, HOUSE_BARRACKS);
    ASSERT_NE(h.BuildWork, 0);
    h.MaxHitPoints = 1000;
    h.HitPoints = 100.0f; // below half: it would burn if it were finished
    w.Queue(h, 2, 50.0f);
    for (int i = 0; i < 10; ++i)
        w.Pass();
    // Ten passes without a charge, a burn or progress: the building work is looked at before any
    // of them.
    EXPECT_EQ(w.upkeepCharges, 0);
    EXPECT_FLOAT_EQ(h.HitPoints, 100.0f);
    EXPECT_FLOAT_EQ(h.ProductionTimer, 50.0f);
    // The builders' last step.
    h.BuildWork = 0;
    w.Pass();
    EXPECT_EQ(w.upkeepCharges, 1);
    // One pass as a finished building burns 0.1 off the 100 hit points and takes 1 off the
    // production timer.
    EXPECT_FLOAT_EQ(h.HitPoints, 99.9f);
    EXPECT_FLOAT_EQ(h.ProductionTimer, 49.0f);
}

TEST(HouseWalk, ABurningBuildingFallsToARuinThatVanishes)
{
    struct Row {
        std::uint16_t type;
        int ruinCycles;
    };
    for (const Row r : {Row{HOUSE_BARRACKS, 2000}, Row{HOUSE_PORT, 100}}) {
        HouseWalkWorld w;
        THouse& h = w.Finished(0, 10, 30, r.type);
        h.MaxHitPoints = 1000;
        // Exactly half of 1000. Burning needs less than half.
        h.HitPoints = 500.0f;
        w.Pass();
        EXPECT_FLOAT_EQ(h.HitPoints, 500.0f) << "at half it does not burn";
        // The hit points go 1.15, 1.05 and then about 0.95, and the third pass brings the building
        // down. It falls once they drop below 1, not at zero.
        h.HitPoints = 1.25f;
        w.Pass();
        EXPECT_EQ(h.Destroyed, 0);
        EXPECT_NEAR(h.HitPoints, 1.15f, 1e-4);
        int burnt = 1;
        while (h.Destroyed == 0 && burnt < 10) {
            w.Pass();
            ++burnt;
        }
        EXPECT_EQ(burnt, 3) << r.type;
        ASSERT_EQ(h.Destroyed, 1);
        EXPECT_EQ(h.OffMap, 0);
        int cycles = 0;
        // The time as a ruin depends on the type: about 2000 passes for the barracks and 100 for
        // the port. The limit of 5000 is well above both.
        while (h.OffMap == 0 && cycles < 5000) {
            w.Pass();
            ++cycles;
        }
        EXPECT_EQ(h.OffMap, 1) << r.type;
        EXPECT_NEAR(cycles, r.ruinCycles, 2) << r.type;
        // Taken off the map, the ruin changes no more.
        const float gone = h.HitPoints;
        w.Pass();
        EXPECT_EQ(h.HitPoints, gone);
    }
}

TEST(HouseWalk, PowerShortageSlowsProductionAndUpgradesOncePerCycle)
{
    struct Row {
        float demand;
        float supply;
        float houseNeed;
        float production; // progress per cycle
        float upgrade;
    };
    // Progress is supply over demand, at most 1. Production stops falling at 0.3 while upgrades
    // follow the share down to zero, so 1 of 10 gives 0.3 and 0.1. The last row drops the
    // fractions first: 5 of 10 is 0.5, where 5.9 of 10.9 would be about 0.54.
    const Row rows[] = {
        {0.0f, 0.0f, 2.5f, 1.0f, 1.0f},    // no demand
        {10.0f, 10.0f, 2.5f, 1.0f, 1.0f},  // balanced
        {10.0f, 20.0f, 2.5f, 1.0f, 1.0f},  // surplus
        {10.0f, 5.0f, 2.5f, 0.5f, 0.5f},   // half
        {10.0f, 1.0f, 2.5f, 0.3f, 0.1f},   // production keeps its floor, upgrades slow on
        {10.0f, 0.0f, 2.5f, 0.3f, 0.0f},   // no supply at all: upgrades stand still
        {10.0f, 1.0f, 0.0f, 1.0f, 0.1f},   // a building that needs no power produces at full speed
        {10.9f, 5.9f, 2.5f, 0.5f, 0.5f},   // the balance compares whole units
    };
    for (const Row& r : rows) {
        HouseWalkWorld w;
        THouse& h = w.Finished(0, 10, 30, HOUSE_BARRACKS);
        // The building's own need is set as well, since a building that needs no power is spared
        // the slower production but not the slower upgrade.
        h.Type().m_PowerNeed = r.houseNeed;
        w.Queue(h, 2, 100.0f);
        h.UpgradeRunning = 1;
        h.UpgradeCountdown = 100.0f;
        g_PowerDemand[0] = r.demand;
        g_PowerSupply[0] = r.supply;
        // A single pass, so both differences below are the progress of one cycle and show a
        // slowdown applied twice.
        w.Pass();
        EXPECT_NEAR(100.0f - h.ProductionTimer, r.production, 1e-5) << r.demand << " / " << r.supply;
        EXPECT_NEAR(100.0f - h.UpgradeCountdown, r.upgrade, 1e-5) << r.demand << " / " << r.supply;
    }
}

TEST(HouseWalk, UnpaidUpkeepStopsTheBuildingForTheCycle)
{
    HouseWalkWorld w;
    THouse& h = w.Finished(0, 10, 30, HOUSE_BARRACKS);
    w.Queue(h, 2, 100.0f);
    w.payUpkeep = false;
    w.Pass();
    // The charge was asked for and refused, so the building was reached and then stopped before
    // its production.
    EXPECT_EQ(w.upkeepCharges, 1);
    EXPECT_FLOAT_EQ(h.ProductionTimer, 100.0f);
    w.payUpkeep = true;
    w.Pass();
    EXPECT_FLOAT_EQ(h.ProductionTimer, 99.0f);
}

TEST(HouseWalk, AFinishedUnitWaitsForRoomAndThenLeavesTheBuilding)
{
    HouseWalkWorld w;
    THouse& h = w.Finished(0, 10, 30, HOUSE_BARRACKS);
    // One cycle is left, so the unit would come out in the next pass if there were room.
    w.Queue(h, 2, 1.0f);
    w.population[0] = 100; // at the cap
    w.Pass();
    // At the cap the timer stays at 1.0 and the order stays queued, so nothing is lost by waiting.
    EXPECT_FLOAT_EQ(h.ProductionTimer, 1.0f);
    EXPECT_EQ(h.QueueCount, 1);
    // One place under the cap is enough to let the unit out on the next pass.
    w.population[0] = 99;
    w.Pass();
    EXPECT_EQ(h.QueueCount, 0);
    ASSERT_NE(w.player->FirstUnit, nullptr);
    EXPECT_EQ(w.player->FirstUnit->Type, 2);
}

TEST(HouseWalk, AShipyardWithoutAWaterSideLogsAndProducesNothing)
{
    HouseWalkWorld w;
    THouse& h = w.Finished(0, 10, 30, HOUSE_PORT);
    // Without a side for the ship there is nowhere to build it.
    h.m_ShipSideForPort = THouse::none;
    w.Queue(h, 17, 1.0f);
    // Three passes, though one would finish the order, show that it stays in the queue unchanged
    // and isn't dropped at a later try.
    for (int i = 0; i < 3; ++i)
        w.Pass();
    EXPECT_EQ(h.ShipUnderConstruction, nullptr);
    EXPECT_EQ(h.QueueCount, 1);
    EXPECT_EQ(w.player->FirstUnit, nullptr);
}

TEST(HouseWalk, ThreeShelteredUnitsThatDoNotBelongLeaveTogether)
{
    HouseWalkWorld w;
    THouse& h = w.Finished(0, 10, 30, HOUSE_BARRACKS);
    THouse& other = w.Finished(0, 20, 30, HOUSE_BARRACKS);
    TUnit* a = w.AddUnit(0, 2, h.DoorX, h.DoorY);
    TUnit* b = w.AddUnit(0, 2, h.DoorX, h.DoorY);
    TUnit* c = w.AddUnit(0, 2, h.DoorX, h.DoorY);
    TUnit* stays = w.AddUnit(0, 2, h.DoorX, h.DoorY);
    // The one that stays sits between those that leave. Removing a and b while going through the
    // array must neither skip a unit nor take this one along.
    w.PutInside(h, {a, b, stays, c});
    for (TUnit* u : {a, b, c, stays})
        u->House = &h;
    // Three ways of not belonging: a link to another building, work other than sheltering, and
    // being dead with no building.
    a->House = &other; // linked to another building
    b->Work = UNIT_NO_WORK;
    c->Dead = 1;
    c->House = nullptr;
    CheckShelteredUnits(&h);
    // Asserted before the first place is read, which needs the array to be there.
    ASSERT_EQ(h.InsideCount, 1);
    EXPECT_EQ(h.Inside[0], stays);
    for (TUnit* u : {a, b, c})
        EXPECT_NE(u->Work, STAY_IN_HOUSE);
    // The last one out frees the array.
    stays->Work = UNIT_NO_WORK;
    CheckShelteredUnits(&h);
    EXPECT_EQ(h.InsideCount, 0);
    EXPECT_EQ(h.Inside, nullptr);
}

// The pass sees to a building's upgrade and to its sheltered units, in whichever state it stands:
// an upgrade counts down, a unit that does not belong leaves, one that does stays.
TEST(HouseWalk, ThePassSeesToUpgradesAndShelteredUnitsInEveryState)
{
    struct Row {
        const char* what;
        bool upgrading;
        bool sheltering;
        bool belongs;
    };
    const Row rows[] = {
        {"an idle empty building", false, false, false},
        {"an upgrading building", true, false, false},
        {"a building sheltering its own", false, true, true},
        {"a building sheltering a stranger", false, true, false},
        {"an upgrading building sheltering a stranger", true, true, false},
    };
    for (const Row& r : rows) {
        HouseWalkWorld w;
        THouse& h = w.Finished(0, 10, 30, HOUSE_BARRACKS);
        h.UpgradeRunning = r.upgrading ? 1 : 0;
        // The countdown is set in the idle rows too, so that a building not upgrading can be seen
        // to leave it at 10.
        h.UpgradeCountdown = 10.0f;
        if (r.sheltering) {
            TUnit* u = w.AddUnit(0, 2, h.DoorX, h.DoorY);
            w.PutInside(h, {u});
            u->House = &h;
            // The building link is right in both cases, so the work alone decides who leaves.
            u->Work = r.belongs ? STAY_IN_HOUSE : UNIT_NO_WORK;
        }
        w.Pass();
        // With no demand for power an upgrade takes the full step of 1, from 10 to 9. The row that
        // upgrades and shelters shows that one doesn't keep the pass from the other.
        EXPECT_FLOAT_EQ(h.UpgradeCountdown, r.upgrading ? 9.0f : 10.0f) << r.what;
        EXPECT_EQ(h.UpgradeRunning, r.upgrading ? 1 : 0) << r.what;
        EXPECT_EQ(h.InsideCount, r.sheltering && r.belongs ? 1 : 0) << r.what;
    }
}

} // namespace unit_walk_test
