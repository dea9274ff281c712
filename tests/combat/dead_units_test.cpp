/*
 * Steps dead units cycle by cycle and checks what becomes of them: a soldier's corpse, a smoking
 * tank wreck, a falling aircraft and a sinking ship. DeadWorld replaces the global
 * DeadUnitServices with recorders, so explosions land in made and water is whatever cells a test
 * inserts. A test prepares a unit with Dying or Falling, calls Step, which runs MakeMoveForDead
 * once, and reads the unit and the records between steps. Once Step returns true the unit is gone,
 * and only its address may still be compared.
 */
#include "world/combat/dead_units.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scene/ship_graphics.h"
#include "support/test_world.h"
#include "world/combat/explosions.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/world_events.h"

namespace dead_units_test {

namespace {

using testworld::TestWorld;

// The arguments of one explosion call and the object handed back for it. Values that are not
// arguments, such as delay and risePerFrame, can be read only through made.
struct TMadeExplosion {
    bool visual = false;
    std::uint32_t kind = 0;
    std::int32_t x = 0, y = 0, z = 0;
    std::uint32_t type = 0;
    std::int32_t damage = 0, radius = 0;
    std::uint8_t flag = 0;
    TExplosion* made = nullptr;
};

// A world whose dead units' explosions are recorded, not made.
class DeadWorld : public TestWorld {
public:
    DeadWorld() : TestWorld(40, 80)
    {
        // Copied before the hooks go in and put back by the destructor: the hooks capture this and
        // must not outlive the world.
        m_Saved = DeadUnitServices();
        TDeadUnitServices& s = DeadUnitServices();
        s.addExplosion = [this](std::uint32_t kind, std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t type,
                                std::int32_t damage, std::int32_t radius, std::uint8_t flag) {
            return Record({false, kind, x, y, z, type, damage, radius, flag});
        };
        // A visual explosion has no damage, radius or flag, so these are recorded as 0, and
        // Damaging leaves it out.
        s.addVisualExplosion = [this](std::uint32_t kind, std::int32_t x, std::int32_t y, std::int32_t z,
                                      std::uint32_t type) { return Record({true, kind, x, y, z, type, 0, 0, 0}); };
        // The keys are cells, not pixels; tests insert what PixelToFlatCell gives them.
        s.isWater = [this](std::int32_t x, std::int32_t y) { return water.count({x, y}) != 0; };
    }
    ~DeadWorld() { DeadUnitServices() = m_Saved; }

    // A unit just taken out of the game, lying where it stood.
    TUnit* Dying(std::uint16_t type, std::int32_t cx, std::int32_t cy)
    {
        TUnit* u = AddUnit(0, type, cx, cy);
        u->Dead = 1;
        u->Work = UNIT_NO_WORK;
        // The counter runs down from here once the death animation is over.
        u->WorkObject = DEAD_COUNTER_START;
        u->NumWork = ANIM_DEATH_FIRST;
        u->NumSprite = 0.0f;
        return u;
    }
    // A shot-down aircraft falling from height h above the ground.
    TUnit* Falling(std::int32_t cx, std::int32_t cy, float h)
    {
        TUnit* u = Dying(testworld::kFighter, cx, cy);
        // WORK_REMOVED marks the fall. When the aircraft lands on the ground, Work turns to
        // UNIT_NO_WORK and it becomes a wreck.
        u->Work = WORK_REMOVED;
        u->NumWork = 0;
        u->Height = h;
        // Without sideways motion the aircraft comes down on the cell it started over, so a test
        // can prepare that cell.
        u->VX = u->VY = 0.0f;
        u->Basic->Speed = 20.0f; // falls 10 pixels a cycle
        return u;
    }
    // One cycle of the dead unit; true when it deleted itself.
    static bool Step(TUnit* u)
    {
        // MakeMoveForDead changes the pointer it is given when it deletes the unit, so a copy is
        // passed and compared with the old address.
        TUnit* current = u;
        MakeMoveForDead(&current);
        return current != u;
    }
    bool InPlayerList(const TUnit* u) const
    {
        // Compares addresses and reads nothing through u, so it can be asked about a unit already
        // deleted.
        for (TUnit* v = Player(0)->FirstUnit; v != nullptr; v = v->m_pNext)
            if (v == u)
                return true;
        return false;
    }
    std::vector<TMadeExplosion> Damaging() const
    {
        std::vector<TMadeExplosion> out;
        for (const TMadeExplosion& e : made)
            if (e.damage != 0)
                out.push_back(e);
        return out;
    }

    std::vector<TMadeExplosion> made;
    std::set<std::pair<std::int32_t, std::int32_t>> water;

private:
    TExplosion* Record(TMadeExplosion e)
    {
        // Each object has its own allocation, so the addresses returned and kept in made stay
        // valid while the vector grows.
        m_Explosions.push_back(std::make_unique<TExplosion>());
        e.made = m_Explosions.back().get();
        made.push_back(e);
        return e.made;
    }

    TDeadUnitServices m_Saved;
    std::vector<std::unique_ptr<TExplosion>> m_Explosions;
};

} // namespace

TEST(DeadUnits, ASoldierLiesOnItsLastFrameForAboutFifteenHundredCyclesAndIsDeleted)
{
    DeadWorld w;
    TUnit* u = w.Dying(testworld::kRifleman, 10, 20);
    const std::uint16_t cx = u->MapX, cy = u->MapY;
    int cycles = 0;
    bool leftCell = false;
    float lastFrame = -1.0f;
    // The unit is read only inside the loop, where Step has just reported that it still exists.
    while (!DeadWorld::Step(u)) {
        ++cycles;
        ASSERT_LT(cycles, 3000) << "the corpse is never deleted";
        const auto in = TestWorld::UnitsIn(cx, cy);
        const bool listed = std::find(in.begin(), in.end(), u) != in.end();
        // The corpse leaves its cell's list in the cycle in which the counter jumps down by 1000;
        // 61999 is the value right after the jump.
        if (!listed && !leftCell) {
            leftCell = true;
            EXPECT_EQ(u->WorkObject, 61999);
        }
        if (leftCell)
            EXPECT_FALSE(listed) << "a corpse once out of its cell's list stays out";
        // The counter stays at its start while the death animation plays. Below that the frame
        // must no longer change; -1 means none has been noted yet.
        if (u->WorkObject < DEAD_COUNTER_START) {
            if (lastFrame >= 0.0f)
                EXPECT_EQ(u->NumSprite, lastFrame) << "the last frame stays";
            lastFrame = u->NumSprite;
        }
    }
    EXPECT_TRUE(leftCell);
    // (65535 - 20000) / 30 cycles less the jump over 1000, plus the death animation.
    EXPECT_GE(cycles, 1450);
    // 45535 / 30 is about 1518, less about 33 for the jump, so 1485 and the animation; the bounds
    // leave room on both sides.
    EXPECT_LE(cycles, 1550);
    EXPECT_FALSE(w.InPlayerList(u));
    EXPECT_TRUE(w.made.empty()) << "a soldier makes no explosion";
}

TEST(DeadUnits, ATankWreckSmokesOnAboutTwoCyclesInThreeWhileItsCounterIsAbove59000)
{
    DeadWorld w;
    TUnit* u = w.Dying(testworld::kTank, 10, 20);
    int window = 0;
    int smoked = 0;
    for (int i = 0; i < 600; ++i) {
        // Read before the step, because the step itself lowers the counter.
        const bool above = u->WorkObject > DEAD_TANK_SMOKE_ABOVE;
        const std::size_t before = w.made.size();
        ASSERT_FALSE(DeadWorld::Step(u));
        const bool smoke = w.made.size() > before;
        if (!above)
            EXPECT_FALSE(smoke) << "no smoke once the counter is at 59000 or below, cycle " << i;
        if (above)
            ++window;
        if (smoke) {
            ++smoked;
            const TMadeExplosion& e = w.made.back();
            EXPECT_TRUE(e.visual);
            EXPECT_EQ(e.type, 9u);
            EXPECT_EQ(e.made->risePerFrame, 3);
            EXPECT_EQ(e.z, static_cast<std::int32_t>(u->GroundHeight + 100.0f));
            EXPECT_GE(e.y, static_cast<std::int32_t>(u->Y) + 96);
            EXPECT_LE(e.y, static_cast<std::int32_t>(u->Y) + 100);
        }
    }
    // About 218 cycles of corpse time less the jump from 62999 to 61999, plus the death animation.
    EXPECT_GE(window, 180);
    // (65535 - 59000) / 30 is about 218; less 33 for the jump that leaves 185, and the animation
    // comes on top.
    EXPECT_LE(window, 260);
    // The share must lie between a half and five sixths. With a window of 200 that allows 101 to
    // 165 smokes, around the expected 133.
    EXPECT_GT(smoked, window / 2);
    EXPECT_LT(smoked, window * 5 / 6);
}

TEST(DeadUnits, AFallingAircraftCrashesIntoHillsAndBuildingsAndLandsOnGroundAndWater)
{
    enum Ground { kFlat, kHill, kBuilding, kWater };
    struct Row {
        const char* name;
        Ground ground;
        float height;       // above the ground when shot down
        bool deleted;       // after the first cycle
        std::int32_t damage; // of the one damaging explosion, 0 none
        std::int32_t radius;
        std::uint16_t delay;
    };
    // Flying into a hill or a low building gives 800 damage without delay and deletes the
    // aircraft. Coming down gives 300 with a delay of 10 and leaves a wreck on land but none on
    // water. At 10 pixels a cycle a height of 5 is used up in the first step, while 150 passes
    // over the building that stops 80.
    const Row rows[] = {
        {"high over flat ground", kFlat, 150.0f, false, 0, 0, 0},
        {"into a hill", kHill, 150.0f, true, 800, 150, 0},
        {"low over a building", kBuilding, 80.0f, true, 800, 150, 0},
        {"high over a building", kBuilding, 150.0f, false, 0, 0, 0},
        {"onto the ground", kFlat, 5.0f, false, 300, 100, 10},
        {"into the water", kWater, 5.0f, true, 300, 100, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DeadWorld w;
        TUnit* u = w.Falling(10, 20, r.height);
        // The cell under it once it has moved (it keeps its point: no velocity).
        const plat::Point cell = PixelToFlatCell(u->X, u->Y);
        // The obstacle is put in place after the aircraft, whose height was set over flat ground.
        if (r.ground == kHill)
            w.SetHeight(cell.x, cell.y, 250);
        if (r.ground == kBuilding)
            w.SetObject(cell.x, cell.y, 1005);
        if (r.ground == kWater)
            w.water.insert({cell.x, cell.y});
        // Kept now, since some rows delete the unit in the step and its point is still needed
        // afterwards.
        const float x = u->X, y = u->Y;
        EXPECT_EQ(DeadWorld::Step(u), r.deleted);
        EXPECT_EQ(w.InPlayerList(u), !r.deleted);
        const auto damaging = w.Damaging();
        if (r.damage == 0) {
            EXPECT_TRUE(damaging.empty());
            ASSERT_FALSE(w.made.empty()) << "a falling aircraft trails smoke";
            EXPECT_EQ(w.made.front().type, 9u);
            // Rows without damage are also rows without deletion, so the unit can still be read.
            EXPECT_EQ(u->Work, WORK_REMOVED);
            continue;
        }
        ASSERT_EQ(damaging.size(), 1u);
        const TMadeExplosion& e = damaging.front();
        EXPECT_EQ(e.kind, EXPLOSION_GROUND);
        EXPECT_EQ(e.damage, r.damage);
        EXPECT_EQ(e.radius, r.radius);
        EXPECT_EQ(e.flag, 1);
        EXPECT_GE(e.type, 10u);
        EXPECT_LE(e.type, 13u);
        EXPECT_EQ(e.x, static_cast<std::int32_t>(x));
        EXPECT_EQ(e.y, static_cast<std::int32_t>(y));
        EXPECT_EQ(e.made->delay, r.delay);
        if (!r.deleted) {
            // The wreck on land follows the corpse rules.
            EXPECT_EQ(u->Work, UNIT_NO_WORK);
            EXPECT_EQ(u->NumWork, ANIM_DEATH_FIRST);
            EXPECT_EQ(u->WorkObject, DEAD_COUNTER_START);
            EXPECT_FALSE(DeadWorld::Step(u));
            // Work is UNIT_NO_WORK by now, so the second step takes the corpse's path and must not
            // land it again.
            EXPECT_EQ(w.Damaging().size(), 1u) << "the wreck lands once";
        }
    }
}

TEST(DeadUnits, AFallingAircraftEndsOnTheGroundWithinItsFall)
{
    DeadWorld w;
    TUnit* u = w.Falling(10, 20, 95.0f);
    int cycles = 0;
    while (u->Work == WORK_REMOVED) {
        ASSERT_FALSE(DeadWorld::Step(u));
        ASSERT_LT(++cycles, 20);
    }
    // Nine cycles bring 95 down to 5, and the tenth puts the aircraft on the ground.
    EXPECT_EQ(cycles, 10);
    // Bursts round it once it is 15 or lower.
    int bursts = 0;
    // The landing explosion carries damage and the smoke is type 9, so neither is counted as a
    // burst.
    for (const TMadeExplosion& e : w.made)
        if (e.damage == 0 && e.type >= 10 && e.type <= 13)
            ++bursts;
    EXPECT_EQ(bursts, 2) << "at 15 and at 5 above the ground";
}

TEST(DeadUnits, ASunkShipIsDeletedWhen2400OfItsCounterHasRun)
{
    DeadWorld w;
    TUnit* ship = w.Dying(testworld::kDestroyer, 10, 20);
    ship->m_bShown = 1;
    // The foam rises once, along the boiling line round the ship's point.
    const TShipPartServices savedParts = g_ShipPartServices;
    auto* graphic = dynamic_cast<TShipGraphic*>(ship->Basic);
    ASSERT_NE(graphic, nullptr);
    TShipData* const savedData = graphic->m_pShipData;
    TShipData data;
    data.hasBoiling = true;
    data.boilingCount = 8;
    // The two points lie 60 to either side of the ship's own, so the middle of the foam line
    // should fall close to the ship.
    data.boiling[0] = {-60.0f, 0.0f, 0.0f};
    data.boiling[1] = {60.0f, 0.0f, 0.0f};
    // Only a graphic without data gets the local one. The pointer is put back at the end, because
    // data dies with this function before w, which was declared earlier.
    if (savedData == nullptr)
        graphic->m_pShipData = &data;
    g_ShipPartServices.request = [](TShipData*, std::uint8_t, std::uint8_t) {};
    int foams = 0;
    float foamX = 0.0f;
    // Counts the lines really laid, while handOver counts the events posted; the two differ for a
    // ship that is gone too soon.
    g_ShipPartServices.boiling = [&](float x0, float, float x1, float, std::int32_t count) {
        ++foams;
        foamX = (x0 + x1) * 0.5f;
        EXPECT_GT(count, 0);
    };
    const float shipX = ship->X;
    int cycles = 0;
    bool tookWreck = false;
    // The foam is drawing: the cycle posts it, and the scene lays it when it takes the events
    // after the frame's cycles.
    TakeWorldEvents();
    auto handOver = [] {
        int posted = 0;
        for (const TWorldEvent& e : TakeWorldEvents())
            if (e.kind == TWorldEventKind::ShipBoiling) {
                ++posted;
                TakeShipBoiling(e);
            }
        return posted;
    };
    while (!DeadWorld::Step(ship)) {
        // Remembered inside the loop, as the ship cannot be read after its last step.
        tookWreck = tookWreck || ship->m_ShipParts2[ship->Orient] == 1;
        // cycles has not been raised yet, so the single event must come from the very first step.
        ASSERT_EQ(handOver(), cycles == 0 ? 1 : 0) << "at cycle " << cycles;
        ASSERT_LT(++cycles, 400) << "the ship never goes";
        // A ship still in the game may stand at this limit but not below it; a step begun at the
        // limit deletes it, which the two ships further down use.
        ASSERT_GE(static_cast<std::int32_t>(ship->WorkObject), DEAD_COUNTER_START - DEAD_SHIP_SINK);
    }
    EXPECT_TRUE(tookWreck);
    EXPECT_EQ(foams, 1);
    EXPECT_NEAR(foamX, shipX, 200.0f);
    EXPECT_FALSE(w.InPlayerList(ship));

    // A ship that starts to sink and is gone before the events are handed over lays no foam, and
    // its event reads nothing of the freed record.
    TUnit* quick = w.Dying(testworld::kDestroyer, 14, 20);
    quick->m_bShown = 1;
    EXPECT_FALSE(DeadWorld::Step(quick));
    // Skips the rest of the sinking. The event from the first step is still waiting in the queue
    // when the ship goes.
    quick->WorkObject = DEAD_COUNTER_START - DEAD_SHIP_SINK;
    EXPECT_TRUE(DeadWorld::Step(quick));
    EXPECT_EQ(handOver(), 1);
    EXPECT_EQ(foams, 1);

    TUnit* late = w.Dying(testworld::kDestroyer, 12, 20);
    late->m_bShown = 1;
    // No cycle runs before this: the ship is deleted in the first step it gets.
    late->WorkObject = DEAD_COUNTER_START - DEAD_SHIP_SINK;
    EXPECT_TRUE(DeadWorld::Step(late));
    EXPECT_FALSE(w.InPlayerList(late));
    g_ShipPartServices = savedParts;
    graphic->m_pShipData = savedData;
}

} // namespace dead_units_test
