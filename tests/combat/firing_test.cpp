/*
 * Checks the damage rules for bullets, close combat, explosions and artillery, and what a hit
 * leaves behind: dropped targets, experience, alarmed units and felled trees. A typical test
 * builds an OrdersWorld, places units, writes attack and defence values into their type records,
 * and calls one combat function. Where a roll matters, the next random draws are scripted first,
 * so the expected loss can be worked out by hand. The tables of cases start from a plain hit and
 * change a value or two at a time. At the end, a seeded skirmish plays many shots together and
 * must come out the same twice.
 */
#include "world/combat/firing.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/random_table.h"
#include "orders_world.h"
#include "world/combat/combat_values.h"
#include "world/combat/hits.h"
#include "world/combat/house_events.h"
#include "world/combat/shots.h"
#include "world/combat/target_grid.h"
#include "world/combat/target_search.h"
#include "world/combat/unit_orders.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/house_behaviour.h"
#include "world/units/unit_lists.h"
#include "world/units/upgrades.h"

namespace firing_test {

namespace {

using orderstest::OrdersWorld;
using testworld::CellCentre;

constexpr std::uint16_t kFlameThrower = 9;
constexpr std::uint16_t kArmouredLorry = 24;
constexpr std::uint16_t kHeavyGun = 21;
constexpr std::uint16_t kRecon = 12;

// The per-player factors the hits read, 1.0 while a test runs and put back after it.
class Factors {
public:
    Factors()
    {
        // The old values must be copied out before the fill below; the other way round, the
        // destructor would put back ones and later tests would run on changed factors.
        Save();
        for (float* f : Arrays())
            std::fill(f, f + 8, 1.0f);
    }
    ~Factors() { Restore(); }

private:
    // Saving and restoring both walk this list, so its order fixes where each factor lies in
    // m_Saved. An array added here is saved, set to 1.0 and restored with no other change,
    // provided it also has eight entries.
    static std::vector<float*> Arrays()
    {
        return {g_AccuracyFactor, g_ShelterFactor, g_AirDamageFactor, g_UnitArmourFactor, g_HouseArmourFactor};
    }
    void Save()
    {
        for (float* f : Arrays())
            m_Saved.insert(m_Saved.end(), f, f + 8);
    }
    void Restore()
    {
        // One running index over the flat copy: player 3 of the second array comes back from
        // position 8 + 3 = 11.
        std::size_t i = 0;
        for (float* f : Arrays())
            for (int p = 0; p < 8; ++p)
                f[p] = m_Saved[i++];
    }
    std::vector<float> m_Saved;
};

// The value goes into the type's record under the unit's player, not into the unit. Setting it
// through one unit therefore sets it for that player's other units of the type, which the skirmish
// relies on.
void SetCombat(TUnit* u, TUnitCombatSlot slot, std::uint16_t value)
{
    SetUnitCombatValue(u->Basic, u->Player, slot, value);
}

// Puts a unit on the map idle and standing, so no posture lowers the damage by accident. The 1000
// hit points keep it alive through ordinary hits; tests that need a death or a small loss set
// their own figure afterwards.
TUnit* Unit(OrdersWorld& w, std::uint8_t player, std::uint16_t type, std::int32_t x, std::int32_t y)
{
    TUnit* u = w.AddUnit(player, type, x, y);
    EXPECT_NE(u, nullptr);
    u->Work = UNIT_NO_WORK;
    u->NumWork = UNIT_STAND_WORK;
    u->HitPoints = 1000.0f;
    return u;
}

// ---- bullets ----------------------------------------------------------------------------------

TEST(Firing, BulletDamageByWeaponArmourAndPosture)
{
    // The rule behind the expected values is (attack - defence) x roll percent x cover x
    // experience, and never below 0.5 for a victim that bullets can hurt. Experience adds 1/500
    // per point up to one half: 100 points turn 20 into 24, and 250 or 5000 points turn it into
    // 30. Cover comes before the minimum: in a pillbox 20 x 0.01 = 0.2, which is raised to 0.5.
    struct Case {
        const char* label;
        std::uint16_t shooterType = testworld::kRifleman;
        std::uint16_t victimType = testworld::kRifleman;
        std::uint16_t attack = 30;  // bullet attack, or fire attack for a flame thrower
        std::uint16_t defence = 10; // bullet defence, or fire defence
        std::uint16_t r = 99;       // the draw: r mod 100 + 1 percent of the difference
        float shooterExperience = 0.0f;
        std::uint8_t victimNumWork = UNIT_STAND_WORK;
        int shelterHouseType = -1; // the victim sits in a building of this type
        double expected = 0.0;
        bool draws = true;
    };
    // The barracks and watchtower cases use large attacks so that the result stays above the
    // minimum and shows the real share: 200 x 0.05 = 10 and 1000 x 0.01 = 10. For the aircraft the
    // attack is halved before the defence comes off: 40 / 2 - 10 = 10, not (40 - 10) / 2 = 15.
    const Case cases[] = {
        {.label = "full difference", .expected = 20.0},
        {.label = "half the roll", .r = 49, .expected = 10.0},
        {.label = "the roll wraps at 100", .r = 149, .expected = 10.0},
        {.label = "defence above attack: the minimum", .attack = 5, .defence = 30, .expected = 0.5},
        {.label = "a scratch: the minimum", .attack = 11, .r = 0, .expected = 0.5},
        {.label = "lying down: four tenths", .victimNumWork = 1, .expected = 8.0},
        {.label = "dug in: four tenths", .victimNumWork = 21, .expected = 8.0},
        {.label = "machine gunner aiming: four tenths", .victimType = testworld::kMachineGunner, .victimNumWork = 6, .expected = 8.0},
        {.label = "rifleman in the firing state: no cover", .victimNumWork = 6, .expected = 20.0},
        {.label = "sheltered in a pillbox: a hundredth", .shelterHouseType = 1, .expected = 0.5},
        {.label = "sheltered in a barracks: a twentieth", .attack = 210, .shelterHouseType = 4, .expected = 10.0},
        {.label = "sheltered in a watchtower: a hundredth", .attack = 1010, .shelterHouseType = 21, .expected = 10.0},
        {.label = "veteran: one and a half", .shooterExperience = 250.0f, .expected = 30.0},
        {.label = "old veteran: still one and a half", .shooterExperience = 5000.0f, .expected = 30.0},
        {.label = "half-trained", .shooterExperience = 100.0f, .expected = 24.0},
        {.label = "flame thrower burns by fire values", .shooterType = kFlameThrower, .expected = 20.0},
        {.label = "aircraft at a ground target: half the attack", .shooterType = testworld::kFighter, .attack = 40,
         .expected = 10.0},
        {.label = "aircraft at an aircraft: the whole attack", .shooterType = testworld::kFighter, .victimType = kRecon,
         .expected = 20.0},
        {.label = "tank: immune, no draw", .victimType = testworld::kTank, .expected = 0.0, .draws = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OrdersWorld w;
        TUnit* s = Unit(w, 0, c.shooterType, 5, 10);
        TUnit* v = Unit(w, 1, c.victimType, 5, 20);
        // A flame thrower is measured by the fire pair of values, so the case's attack and defence
        // have to go into those slots; the bullet slots would leave the numbers unused.
        const bool flame = c.shooterType == kFlameThrower;
        SetCombat(s, flame ? COMBAT_FIRE_ATTACK : COMBAT_BULLET_ATTACK, c.attack);
        SetCombat(v, flame ? COMBAT_FIRE_DEFENCE : COMBAT_BULLET_DEFENCE, c.defence);
        s->m_Experience = c.shooterExperience;
        v->NumWork = c.victimNumWork;
        THouse shelter;
        if (c.shelterHouseType >= 0) {
            shelter.HouseType = static_cast<std::uint16_t>(c.shelterHouseType);
            v->Work = STAY_IN_HOUSE;
            v->House = &shelter;
        }
        // Starting from a known index lets the check below count draws: 1001 means exactly one,
        // 1000 means none. An extra draw would shift the random numbers of everything that follows
        // in a game.
        w.SetRandomIndex(1000);
        w.SetNextRandomValues({c.r});
        EXPECT_NEAR(BulletDamage(s, v), c.expected, 1e-4);
        EXPECT_EQ(g_RandIndex, c.draws ? 1001 : 1000);
        // The shelter is a local declared after the world, so it is destroyed first. The unit must
        // let go of it before the world is torn down.
        v->House = nullptr;
    }
}

TEST(Firing, OnlyTheArmouredLorryOfTheTankKindTakesBullets)
{
    OrdersWorld w;
    TUnit* s = Unit(w, 0, testworld::kRifleman, 5, 10);
    TUnit* lorry = Unit(w, 1, kArmouredLorry, 5, 20);
    // The kind is set to tank on purpose: a tank in the table above loses nothing, while this
    // lorry still loses the full 30 - 10 = 20.
    lorry->Basic->m_Kind = UNIT_KIND_TANK;
    SetCombat(s, COMBAT_BULLET_ATTACK, 30);
    SetCombat(lorry, COMBAT_BULLET_DEFENCE, 10);
    w.SetNextRandomValues({99});
    EXPECT_NEAR(BulletDamage(s, lorry), 20.0, 1e-4);
}

// A machine gunner's aimed fire at a unit of the other player, both in the open.
struct TAimed {
    TUnit* gunner = nullptr;
    TUnit* target = nullptr;
};
// Both units stand in column 10, so their distance is simply the row difference times 24 pixels.
// Accuracy 100 makes a hit certain with a draw of 0, and a full damage roll then costs the target
// 20 of its 100 hit points.
TAimed PlaceAimed(OrdersWorld& w, std::int32_t targetRow, std::uint16_t targetType = testworld::kRifleman)
{
    TAimed a;
    a.gunner = Unit(w, 0, testworld::kMachineGunner, 10, 10);
    a.target = Unit(w, 1, targetType, 10, targetRow);
    a.gunner->Basic->Range[0] = 2000;
    SetCombat(a.gunner, COMBAT_ACCURACY, 100);
    SetCombat(a.gunner, COMBAT_BULLET_ATTACK, 30);
    SetCombat(a.target, COMBAT_BULLET_DEFENCE, 10);
    a.target->HitPoints = 100.0f;
    a.gunner->AttackUnit = a.target;
    a.gunner->PlayerAttack = 1;
    return a;
}

struct AimedFire : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the factors are 1.0 before the
    // world exists and are put back only after it is gone.
    Factors factors;
    OrdersWorld w;
    TUnit* gunner = nullptr;
    TUnit* target = nullptr;

    // Has to run before a test uses gunner or target, which are null until then. The burst test
    // fills them itself, because it needs a line of units along one row.
    void Place(std::int32_t targetRow)
    {
        const TAimed a = PlaceAimed(w, targetRow);
        gunner = a.gunner;
        target = a.target;
    }
};

TEST(Firing, MachineGunHoldsFireAtGroundTargetsCloserThan150)
{
    // The rows bracket the limit of 150 pixels: row 16 is 6 x 24 = 144 away and too close, row 17
    // is 168 away and fired at.
    struct Case {
        std::int32_t row; // the gunner stands in row 10, rows are 24 pixels apart
        std::uint16_t type;
        bool fires;
    } cases[] = {{14, testworld::kRifleman, false},
                 {16, testworld::kRifleman, false},
                 {17, testworld::kRifleman, true},
                 {30, testworld::kRifleman, true},
                 {12, kRecon, true}, // an aircraft is fought however close
                 {30, testworld::kTank, false}};
    for (const Case& c : cases) {
        // Row and type packed into one number for the failure message: row 12 with type 12 shows
        // as 1212.
        SCOPED_TRACE(c.row * 100 + c.type);
        Factors factors;
        OrdersWorld w;
        const TAimed a = PlaceAimed(w, c.row, c.type);
        if (c.type == kRecon)
            a.target->Height = 200.0f;
        // The first draw decides the hit and the second the damage. A 0 hits here and 99 rolls the
        // full 100 percent.
        w.SetNextRandomValues({0, 99});
        CombatFireForMashineGunner(a.gunner, a.target);
        EXPECT_EQ(a.target->HitPoints < 100.0f, c.fires);
        // Holding fire also drops the target, so the gunner does not stay locked on something it
        // cannot shoot at. FiredFlag is set in either case and therefore does not tell whether a
        // bullet was fired.
        EXPECT_EQ(a.gunner->AttackUnit != nullptr, c.fires);
        EXPECT_EQ(a.gunner->FiredFlag, 1);
    }
}

TEST_F(AimedFire, HitAndMissFollowTheDistanceRoll)
{
    Place(30); // 480 pixels: q = 0.24, q^2 x 100 = 5.76
    SetCombat(gunner, COMBAT_ACCURACY, 5);
    // One value is enough, because a miss makes no damage roll. The hit below needs two.
    w.SetNextRandomValues({100});
    CombatFireForMashineGunner(gunner, target);
    EXPECT_FLOAT_EQ(target->HitPoints, 100.0f) << "5 < 5.76: a miss";
    SetCombat(gunner, COMBAT_ACCURACY, 6);
    w.SetNextRandomValues({100, 99});
    CombatFireForMashineGunner(gunner, target);
    // The missed shot earned a point as well, and the second shot's point is added before its
    // damage is worked out: 1 + 2/500 = 1.004, a loss of 20.08.
    EXPECT_NEAR(target->HitPoints, 100.0f - 20.0f * 1.004f, 1e-3) << "two points of experience by now";
    EXPECT_GT(gunner->m_Experience, 1.9f);
}

TEST_F(AimedFire, AKillEndsTheAttackAndTakesTheTargetOut)
{
    Place(30);
    target->HitPoints = 20.5f; // 0.5 left: below 1.0 counts as a kill
    // The loss is 20 x 1.002 = 20.04 with the shot's own point of experience, which leaves 0.46 of
    // the 20.5.
    w.SetNextRandomValues({0, 99});
    CombatFireForMashineGunner(gunner, target);
    EXPECT_NE(target->Dead, 0);
    EXPECT_EQ(gunner->AttackUnit, nullptr);
    // One point for the shot and ten for the kill.
    EXPECT_NEAR(gunner->m_Experience, 11.0f, 1e-4);
}

TEST_F(AimedFire, TheSecondHalfOfABurstHurtsFriends)
{
    // A burst of 39 bullets from column 10 to column 26 of row 20: bullets 20 on may hurt friends.
    gunner = Unit(w, 0, testworld::kMachineGunner, 10, 20);
    target = Unit(w, 1, testworld::kRifleman, 26, 20);
    // The friends stand 3 and 10 of the 16 columns along the line of fire. Of 39 bullets, about
    // the 7th and the 24th pass them, one well before bullet 20 and one well after it.
    TUnit* nearFriend = Unit(w, 0, testworld::kRifleman, 13, 20);
    TUnit* farFriend = Unit(w, 0, testworld::kRifleman, 20, 20);
    gunner->Basic->Range[0] = 3000;
    SetCombat(gunner, COMBAT_ACCURACY, 100);
    SetCombat(gunner, COMBAT_BULLET_ATTACK, 30);
    const float distance = target->X - gunner->X;
    // Guards the layout. The burst has one bullet per 40 pixels and one more, so 39 bullets need a
    // distance from 1520 to just under 1560; with another cell width the friends would no longer
    // stand on either side of the halfway point.
    ASSERT_EQ(static_cast<int>(distance) / 40 + 1, 39);
    w.SetNextRandomValues(std::vector<std::uint16_t>(400, 0));
    MashineGunnerBurst(gunner, target);
    EXPECT_FLOAT_EQ(nearFriend->HitPoints, 1000.0f);
    EXPECT_LT(farFriend->HitPoints, 1000.0f);
    EXPECT_LT(target->HitPoints, 1000.0f);
    // The burst as a whole earns 0.3, however many of its bullets hit, against a full point for
    // one aimed shot.
    EXPECT_NEAR(gunner->m_Experience, 0.3f, 1e-4);
}

TEST(Firing, CloseCombatBlows)
{
    // Blows make no roll: the loss is attack less defence, at least 1, times the experience
    // factor. With 5 against 10 the minimum applies, and 1 x 1.002 gives 1.002. The veteran's 250
    // points already reach the ceiling of 1.5, so the blow's own point adds nothing and the loss
    // is exactly 30.
    struct Case {
        const char* label;
        std::uint16_t victimType = testworld::kRifleman;
        std::int32_t victimRow = 11; // the attacker stands in row 10
        std::uint16_t attack = 30;
        std::uint16_t defence = 10;
        float attackerExperience = 0.0f;
        std::uint8_t victimWork = UNIT_NO_WORK;
        float expectedLoss = 0.0f;
        // Also stands for whether the blow landed: a target that cannot be struck loses nothing,
        // is not slowed and is dropped by the attacker.
        bool attackGoesOn = true;
    };
    const Case cases[] = {
        {.label = "attack less defence", .expectedLoss = 20.04f}, // the blow's own point of experience counts
        {.label = "at least one", .attack = 5, .expectedLoss = 1.002f},
        {.label = "veteran", .attackerExperience = 250.0f, .expectedLoss = 30.0f},
        {.label = "beyond reach", .victimRow = 20, .attackGoesOn = false},
        {.label = "a tank", .victimType = testworld::kTank, .attackGoesOn = false},
        {.label = "in a building", .victimWork = STAY_IN_HOUSE, .attackGoesOn = false},
        {.label = "on a transport", .victimWork = WORK_UNIT_TRANSPORTED, .attackGoesOn = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Factors factors;
        OrdersWorld w;
        TUnit* a = Unit(w, 0, testworld::kRifleman, 10, 10);
        TUnit* t = Unit(w, 1, c.victimType, 10, c.victimRow);
        SetCombat(a, COMBAT_CLOSE_ATTACK, c.attack);
        SetCombat(t, COMBAT_CLOSE_DEFENCE, c.defence);
        a->m_Experience = c.attackerExperience;
        t->Work = c.victimWork;
        t->HitPoints = 100.0f;
        a->AttackUnit = t;
        UnitHitNear(a, t);
        EXPECT_NEAR(100.0f - t->HitPoints, c.expectedLoss, 1e-3);
        EXPECT_EQ(a->AttackUnit != nullptr, c.attackGoesOn);
        EXPECT_EQ(t->SlowCount, c.attackGoesOn ? 10 : 0);
    }
}

TEST(Firing, CloseCombatAgainstABuilding)
{
    Factors factors;
    OrdersWorld w;
    THouseType& type = OrdersWorld::HouseTypeRecord();
    // The record is shared by other tests that use houses, so it is copied here and written back
    // at the end.
    const THouseType savedType = type;
    type.m_Param324 = 0; // no armour: nothing divides by it
    type.m_BuildWork = 100;
    THouse* h = w.AddHouse(1, 20, 20);
    TUnit* lone = Unit(w, 0, testworld::kRifleman, 20, 26);
    SetCombat(lone, COMBAT_CLOSE_ATTACK, 40);
    lone->HouseAttack = h;

    UnitHitHouse(lone, h); // 40 x 0.5 x 1.5 for an attacker without a group, x 1.002 for the blow's point
    // 40 x 0.5 x 1.5 x 1.002 = 30.06, taken from the 100 hit points of a new house.
    EXPECT_NEAR(h->HitPoints, 69.94f, 1e-3);

    type.m_Param324 = 30; // armour above the blow: a token 0.3
    UnitHitHouse(lone, h);
    EXPECT_NEAR(h->HitPoints, 69.64f, 1e-3);

    type.m_Param324 = 0;
    // BuildWork counts the work still to be done, so damage makes it grow. The blow takes it from
    // 50 to 81, still under the total of 100, and the site survives.
    h->BuildWork = 50; // still being built: the blow undoes construction
    UnitHitHouse(lone, h);
    EXPECT_EQ(h->BuildWork, 81);
    EXPECT_EQ(h->Destroyed, 0);
    // With 95 of 100 still to do, another blow of about 30 passes the total. The site is then
    // destroyed and the attacker loses its target.
    h->BuildWork = 95;
    UnitHitHouse(lone, h);
    EXPECT_NE(h->Destroyed, 0) << "the work grew beyond the building's total";
    EXPECT_EQ(lone->HouseAttack, nullptr);
    type = savedType;
}

// ---- explosion damage -------------------------------------------------------------------------

TEST(Firing, ExplosionDamageToOneUnit)
{
    // The base is damage less armour, 50 - 10 = 40, and cover takes its share of that. Lying down
    // leaves 0.6 of it (24), where a bullet would leave 0.4. A direct hit leaves 0.3 in a pillbox
    // (12) and 0.5 in a barracks (20), while a near miss on a sheltered unit leaves a hundredth
    // (0.4).
    struct Case {
        const char* label;
        std::uint16_t type = testworld::kRifleman;
        std::uint16_t damage = 50;
        std::uint16_t armour = 10;
        std::uint8_t direct = 0;
        std::uint8_t numWork = UNIT_STAND_WORK;
        int shelterHouseType = -1;
        float shelterFactor = 1.0f;
        float airFactor = 1.0f;
        float shipFactor = 1.0f;
        float expected = 0.0f;
    };
    const Case cases[] = {
        {.label = "damage less armour", .expected = 40.0f},
        {.label = "armour above damage: a tenth", .damage = 5, .expected = 0.1f},
        {.label = "direct: at least one", .damage = 5, .direct = 1, .expected = 1.0f},
        {.label = "direct on a heavy gun: at least two", .type = kHeavyGun, .damage = 5, .direct = 1, .expected = 2.0f},
        {.label = "lying down", .numWork = 1, .expected = 24.0f},
        {.label = "sheltered, direct, in a pillbox", .direct = 1, .shelterHouseType = 1, .expected = 12.0f},
        {.label = "sheltered, direct, in a barracks", .direct = 1, .shelterHouseType = 4, .expected = 20.0f},
        {.label = "sheltered, direct, strong shelter doubles", .direct = 1, .shelterHouseType = 7, .shelterFactor = 2.0f,
         .expected = 3.0f},
        {.label = "sheltered, a near miss", .shelterHouseType = 3, .expected = 0.4f},
        {.label = "reconnaissance plane: no direct hit", .type = kRecon, .direct = 1, .expected = 0.0f},
        {.label = "reconnaissance plane: the air factor", .type = kRecon, .airFactor = 0.5f, .expected = 20.0f},
        {.label = "ship: divided by its armour factor", .type = testworld::kDestroyer, .shipFactor = 2.0f, .expected = 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Factors factors;
        OrdersWorld w;
        TUnit* v = Unit(w, 1, c.type, 10, 10);
        SetCombat(v, COMBAT_EXPLOSION_ARMOUR, c.armour);
        v->HitPoints = 100.0f;
        v->NumWork = c.numWork;
        // The factors belong to the victim's side, so entry 1 is the one to change. The air factor
        // multiplies (40 x 0.5 = 20), while the armour factor divides (40 / 2 = 20).
        g_ShelterFactor[1] = c.shelterFactor;
        g_AirDamageFactor[1] = c.airFactor;
        g_UnitArmourFactor[1] = c.shipFactor;
        THouse shelter;
        if (c.shelterHouseType >= 0) {
            shelter.HouseType = static_cast<std::uint16_t>(c.shelterHouseType);
            v->Work = STAY_IN_HOUSE;
            v->House = &shelter;
        }
        UnitDamage(v, c.damage, 0, c.direct);
        EXPECT_NEAR(100.0f - v->HitPoints, c.expected, 1e-4);
        // The unit must not keep pointing at the local shelter, nor count as being inside a house,
        // when the world goes.
        v->House = nullptr;
        v->Work = UNIT_NO_WORK;
    }
}

TEST(Firing, ExplosionDamageKillsAndSparesTheDead)
{
    Factors factors;
    OrdersWorld w;
    TUnit* v = Unit(w, 1, testworld::kRifleman, 10, 10);
    SetCombat(v, COMBAT_EXPLOSION_ARMOUR, 0);
    // Without armour the blasts take 20 each: 30 falls to 10, and the second one kills.
    v->HitPoints = 30.0f;
    UnitDamage(v, 20, 0, 0);
    EXPECT_EQ(v->SlowCount, 10);
    UnitDamage(v, 20, 0, 0);
    EXPECT_NE(v->Dead, 0);
    // A dead unit is left alone, so the third blast must not change even the leftover hit points.
    // Otherwise one death could be handled twice.
    const float left = v->HitPoints;
    UnitDamage(v, 20, 0, 0);
    EXPECT_FLOAT_EQ(v->HitPoints, left);
}

TEST(Firing, ArtilleryDamageByDistanceAndCover)
{
    // Within half the range of 1200 a hit costs 100 less defence, here 80. Cover leaves a tenth
    // (8), lying down four tenths (32), and the loss is at least 1. Row 30 is 20 x 24 = 480 pixels
    // below the reference cell and counts as close, row 50 is far, and row 79 is out of range.
    struct Case {
        const char* label;
        std::int32_t row = 30;    // the building's reference cell is (10, 10)
        std::uint16_t defence = 20;
        std::uint16_t r = 0;      // hit when 50 >= r mod 101
        std::uint8_t work = UNIT_NO_WORK;
        std::uint8_t numWork = UNIT_STAND_WORK;
        std::uint16_t type = testworld::kRifleman;
        bool expectHit = true;
        bool closeShare = true;   // within half the range of the muzzle
        bool targetKept = true;
        // Off for the tank alone: the building then searches again, and the test makes no claim
        // about what that search leaves in TargetUnit.
        bool checkTarget = true;
        double expected = 0.0;    // for close shots; far ones are checked by formula
    };
    const Case cases[] = {
        {.label = "close: all of 100 less defence", .expected = 80.0},
        {.label = "a miss", .r = 51, .expectHit = false},
        {.label = "the roll wraps at 101", .r = 101 + 50, .expected = 80.0},
        {.label = "in cover", .work = STAY_IN_HOUSE, .expected = 8.0},
        {.label = "lying down", .numWork = 1, .expected = 32.0},
        {.label = "all defence: at least one", .defence = 150, .expected = 1.0},
        {.label = "far: less with distance", .row = 50, .closeShare = false},
        {.label = "a tank: nothing, and a new search", .type = testworld::kTank, .expectHit = false, .checkTarget = false},
        {.label = "beyond range: target dropped", .row = 79, .expectHit = false, .targetKept = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Factors factors;
        OrdersWorld w;
        THouse* h = w.AddHouse(0, 10, 10, 1);
        h->Range = 1200.0f;
        TUnit* t = Unit(w, 1, c.type, 10, c.row);
        SetCombat(t, COMBAT_BULLET_DEFENCE, c.defence);
        t->HitPoints = 500.0f;
        t->NumWork = c.numWork;
        THouse shelter;
        if (c.work == STAY_IN_HOUSE) {
            t->Work = STAY_IN_HOUSE;
            t->House = &shelter;
        }
        h->TargetUnit = t;
        h->TargetPlayer = 1;
        w.SetNextRandomValues({c.r});
        ArtilleryFire(h, t);
        const double loss = 500.0 - t->HitPoints;
        if (!c.expectHit) {
            EXPECT_EQ(loss, 0.0);
        } else if (c.closeShare) {
            EXPECT_NEAR(loss, c.expected, 1e-3);
        } else {
            // Beyond 600 pixels the damage falls in a straight line: the share is 1 at 600 and 0
            // at 1200, so it joins the close value without a jump. The distance counts from the
            // muzzle, 50 pixels above the building's centre.
            const TFloatPoint centre = HouseCentre(h);
            const double d = std::hypot(t->X - centre.x, t->Y - (centre.y - 50.0f));
            EXPECT_NEAR(loss, (1200.0 - d) / 600.0 * 80.0, 1e-2);
            EXPECT_LT(loss, 80.0);
        }
        // A miss keeps the target too; in this table it has to be dropped only when it is out of
        // range.
        if (c.checkTarget && c.targetKept)
            EXPECT_EQ(h->TargetUnit, t);
        else if (c.checkTarget)
            EXPECT_NE(h->TargetUnit, t);
        t->House = nullptr;
    }
}

// ---- area damage ------------------------------------------------------------------------------

struct AreaDamage : ::testing::Test {
    Factors factors;
    OrdersWorld w;
    TShot shot;

    // No armour and plenty of hit points, so the loss read off afterwards is the blast itself.
    TUnit* Victim(std::int32_t x, std::int32_t y)
    {
        TUnit* v = Unit(w, 1, testworld::kRifleman, x, y);
        SetCombat(v, COMBAT_EXPLOSION_ARMOUR, 0);
        v->HitPoints = 1000.0f;
        return v;
    }
};

TEST_F(AreaDamage, RadiusAndShellKinds)
{
    // Damage falls evenly from the centre to the radius: 50 pixels out of 100 leave half. A shell
    // doubles the result, a grenade halves it, and a null shot stands for a plain explosion.
    struct Case {
        const char* label;
        bool withShot;
        std::uint8_t shotType;
        float offset; // pixels east of the blast
        float expected;
    };
    const Case cases[] = {
        {"explosion at the centre: the damage as given", false, 0, 0.0f, 100.0f},
        {"explosion halfway out: half", false, 0, 50.0f, 50.0f},
        {"explosion at the radius: nothing", false, 0, 100.0f, 0.0f},
        {"shell at the centre: twice", true, 0, 0.0f, 200.0f},
        {"grenade at the centre: half", true, SHOT_GRENADE, 0.0f, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TUnit* v = Victim(10, 20);
        shot.type = c.shotType;
        shot.owner = 0;
        // The blast is set at the unit's own height, so only the sideways offset counts as
        // distance.
        const float z = v->GroundHeight + v->Height;
        DamageForUnits(v->X - c.offset, v->Y, z, 0, 100, 100, nullptr, c.withShot ? &shot : nullptr, 0);
        EXPECT_NEAR(1000.0f - v->HitPoints, c.expected, 1e-3);
        // The cases share one world. The old victim is marked dead so that it takes no part in the
        // next blast on the same cell.
        v->HitPoints = -1.0f;
        v->Dead = 1;
    }
}

// A field gun's shell is halved by what fired it, not by what still stands: a gun that died while
// its shell flew does not double the blast.
TEST_F(AreaDamage, AFieldGunsShellIsHalvedWhetherOrNotTheGunStillStands)
{
    struct Case {
        const char* label;
        std::uint16_t firerType;
        bool firerDies;
        float expected;
    };
    const Case cases[] = {
        {"field gun standing", testworld::kFieldGun, false, 100.0f},
        {"field gun died in the meantime", testworld::kFieldGun, true, 100.0f},
        {"rifleman standing", testworld::kRifleman, false, 200.0f},
        {"rifleman died in the meantime", testworld::kRifleman, true, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TUnit* firer = Unit(w, 0, c.firerType, 4, 20);
        TShot s;
        s.type = 0;
        s.owner = 0;
        s.source = TShotSource::Of(firer);
        // The flag is copied from the firer's type at launch, so the blast can still be halved
        // once the source no longer leads to a living gun. A shell of 100 does 200 at the centre,
        // and 100 with the flag set.
        s.fieldGun = c.firerType == SHOT_FIELD_GUN_TYPE ? 1 : 0;
        if (c.firerDies)
            RemoveUnitFromGame(firer, 1);
        TUnit* v = Victim(10, 20);
        DamageForUnits(v->X, v->Y, v->GroundHeight + v->Height, 0, 100, 100, nullptr, &s, 0);
        EXPECT_NEAR(1000.0f - v->HitPoints, c.expected, 1e-3);
        v->HitPoints = -1.0f;
        v->Dead = 1;
    }
}

TEST_F(AreaDamage, ABlastOfRadiusZeroHurtsNobody)
{
    TUnit* v = Victim(10, 20);
    // Distance and radius are both zero here, the one spot where a share worked out as distance
    // over radius would have no value. The expected answer is no damage.
    DamageForUnits(v->X, v->Y, v->GroundHeight + v->Height, 0, 100, 0, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(v->HitPoints, 1000.0f);
}

TEST_F(AreaDamage, BuildingsByArmourAndConstruction)
{
    THouseType& type = OrdersWorld::HouseTypeRecord();
    // Copied because the armour and work set below go into the shared record; the last line of the
    // test puts it back.
    const THouseType savedType = type;
    type.m_Param324 = 10;
    type.m_BuildWork = 200;
    THouse* h = w.AddHouse(0, 20, 20);
    h->HitPoints = 100.0f;
    const TFloatPoint c = HouseCentre(h);
    DamageForUnits(c.x, c.y, 0.0f, 0, 5, 10, h, nullptr, 0); // 5 x 100 / 10
    EXPECT_FLOAT_EQ(h->HitPoints, 50.0f);
    DamageForUnits(c.x, c.y, 0.0f, 0, 5, 10, h, nullptr, 1); // flagged: the house is spared
    EXPECT_FLOAT_EQ(h->HitPoints, 50.0f);

    h->BuildWork = 100; // half built: 21 / (10 x 2/3) = 3.15, 3 more to do
    DamageForUnits(c.x, c.y, 0.0f, 0, 21, 10, h, nullptr, 0);
    EXPECT_EQ(h->BuildWork, 103);
    EXPECT_EQ(h->Destroyed, 0);
    // With 199 of 200 still to do, a blast that adds 3 or so passes the total, and the site counts
    // as destroyed.
    h->BuildWork = 199;
    DamageForUnits(c.x, c.y, 0.0f, 0, 21, 10, h, nullptr, 0);
    EXPECT_NE(h->Destroyed, 0) << "nothing built any more";
    const float after = h->HitPoints;
    DamageForUnits(c.x, c.y, 0.0f, 0, 20, 10, h, nullptr, 0);
    EXPECT_FLOAT_EQ(h->HitPoints, after) << "a ruin takes nothing";

    type.m_Param324 = 0; // a type without armour is destroyed, not divided by zero
    THouse* bare = w.AddHouse(0, 30, 40);
    bare->HitPoints = 1000.0f;
    // The blast is still centred on the first house, yet this one takes the full loss: the house
    // passed in is damaged without regard to distance.
    DamageForUnits(c.x, c.y, 0.0f, 0, 5, 10, bare, nullptr, 0);
    // Armour 0 counts as 1: 5 x 100 / 1 = 500, half of the 1000 hit points.
    EXPECT_FLOAT_EQ(bare->HitPoints, 500.0f);
    type = savedType;
}

TEST_F(AreaDamage, TreesFallOnlyToBlastsThatMayFellThem)
{
    constexpr std::uint16_t kTree = 9003;
    constexpr std::uint16_t kStump = 9004;
    w.SetObjectClass(kTree, 0);
    w.SetObjectClass(kStump, 1);
    w.SetObject(10, 20, kTree);
    w.SetObject(12, 20, kStump);
    // The objects have to be on the map before the pass maps are built from it.
    w.BuildPassMaps();
    const auto at = [](std::int32_t x, std::int32_t y) { return g_pObjectMap[CellIndex(x, y)]; };
    const testworld::TPixel tree = CellCentre(10, 20);
    const testworld::TPixel stump = CellCentre(12, 20);
    // The fourth argument decides: with 0 the tree stays, with 1 its cell is cleared. The two
    // objects are two columns apart, well over the radius of 50, so the blasts on the tree cannot
    // touch the stump.
    DamageForUnits(tree.x, tree.y, 0.0f, 0, 100, 50, nullptr, nullptr, 0);
    EXPECT_EQ(at(10, 20), kTree);
    DamageForUnits(tree.x, tree.y, 0.0f, 1, 100, 50, nullptr, nullptr, 0);
    EXPECT_EQ(at(10, 20), kObjectFree);
    DamageForUnits(stump.x, stump.y, 0.0f, 1, 100, 50, nullptr, nullptr, 0);
    // An object of class 1 is not cleared like the tree; its cell gets another object number
    // instead.
    EXPECT_EQ(at(12, 20), 9119);
}

TEST_F(AreaDamage, NoShipUnderTheShellIsNoHit)
{
    shot.owner = 0;
    shot.type = 0;
    shot.damage = 100;
    // The world holds no ship, so a shell must report no hit. The next line asks the same without
    // a shot, which has to be accepted as well.
    EXPECT_FALSE(ShipHit(500.0f, 500.0f, 60.0f, &shot));
    EXPECT_FALSE(ShipHit(500.0f, 500.0f, 60.0f, nullptr));
}

// ---- the alarm and look-ups -------------------------------------------------------------------

TEST(Firing, AlarmWakesIdleEnemiesAndKeepsToTheMap)
{
    Factors factors;
    OrdersWorld w;
    TUnit* shooter = Unit(w, 0, testworld::kRifleman, 14, 40);
    TUnit* idle = Unit(w, 1, testworld::kRifleman, 20, 40);
    TUnit* busy = Unit(w, 1, testworld::kRifleman, 20, 42);
    TUnit* friendOfShooter = Unit(w, 0, testworld::kRifleman, 21, 41);
    // All three are equally ready to search, so only side and current work can explain why one
    // reacts and the others do not.
    for (TUnit* u : {idle, busy, friendOfShooter}) {
        u->m_bMaySearch = 1;
        u->m_SearchDelay = 0;
        u->m_FirstCountdown = 0;
    }
    busy->NumWork = 7; // in close combat already
    // Hits in the corners: the window is cut to the map on both axes.
    const std::uint16_t corners[][2] = {{0, 0}, {39, 0}, {0, 79}, {39, 79}};
    for (const auto& c : corners)
        AlarmUnitsNearHit(0, c[0], c[1], shooter, 0, 0);
    // The corner hits are too far off to wake it. This has to hold first, or the next alarm would
    // prove nothing.
    EXPECT_EQ(idle->AttackUnit, nullptr);
    AlarmUnitsNearHit(0, 20, 40, shooter, 0, 0);
    EXPECT_EQ(idle->AttackUnit, shooter);
    EXPECT_EQ(busy->AttackUnit, nullptr);
    EXPECT_EQ(friendOfShooter->AttackUnit, nullptr);
}

TEST(Firing, NearestLivingUnitOfAPlayer)
{
    OrdersWorld w;
    EXPECT_EQ(GetNearestUnitOfPlayer(0, 100.0f, 100.0f), nullptr);
    TUnit* far = Unit(w, 0, testworld::kRifleman, 20, 40);
    TUnit* near = Unit(w, 0, testworld::kRifleman, 2, 4);
    // An enemy closer than both of player 0's units, which the search must pass over.
    Unit(w, 1, testworld::kRifleman, 1, 2);
    EXPECT_EQ(GetNearestUnitOfPlayer(0, 0.0f, 0.0f), near);
    // The dead unit is still in the world and still nearer, so the search has to skip it by its
    // flag.
    near->Dead = 1;
    EXPECT_EQ(GetNearestUnitOfPlayer(0, 0.0f, 0.0f), far);
}

// ---- a unit deleted while it is targeted ------------------------------------------------------

TEST(Firing, ADeletedTargetLeavesNoReferenceBehind)
{
    Factors factors;
    OrdersWorld w;
    TUnit* hunter = Unit(w, 0, testworld::kMachineGunner, 10, 10);
    TUnit* tank = Unit(w, 0, testworld::kTank, 12, 10);
    THouse* tower = w.AddHouse(0, 20, 10, 21);
    TUnit* prey = Unit(w, 1, testworld::kRifleman, 10, 30);
    hunter->m_bMaySearch = 1;
    hunter->Basic->Range[0] = 2000;
    SetCombat(hunter, COMBAT_ACCURACY, 100);
    // Far above the prey's 1000 hit points, so the single scripted hit kills.
    SetCombat(hunter, COMBAT_BULLET_ATTACK, 5000);
    // Entries left by earlier tests are cleared first. Hunter and prey are then filed while both
    // live, so the grid really holds an entry that the deletion must remove.
    ResetTargetGrid();
    AddUnitToTargetGrid(hunter);
    AddUnitToTargetGrid(prey);
    hunter->AttackUnit = prey;
    hunter->PlayerAttack = 1;
    // The prey is now held in four kinds of reference: attack target, gun target, contact unit and
    // a building's target. A new pointer to a unit needs the same clearing and belongs in this
    // test.
    tank->GunTarget = prey;
    tank->m_pContactUnit = prey;
    tower->TargetUnit = prey;
    tower->TargetPlayer = 1;

    w.SetNextRandomValues({0, 99});
    CombatFireForMashineGunner(hunter, prey);
    ASSERT_NE(prey->Dead, 0);
    prey->WorkObject = UNIT_DELETE_PARAM;
    // DeleteUnit takes the address of a pointer, so it gets a copy. From here on prey must not be
    // followed, and the checks below compare with null instead.
    TUnit* gone = prey;
    DeleteUnit(&gone);

    EXPECT_EQ(hunter->AttackUnit, nullptr);
    EXPECT_EQ(tank->GunTarget, nullptr);
    EXPECT_EQ(tank->m_pContactUnit, nullptr);
    EXPECT_EQ(tower->TargetUnit, nullptr);
    // The grid no longer files it: a search within the cycles its entry would have lived finds
    // nothing, and nothing reads the freed record (the sanitizers watch).
    hunter->m_SearchDelay = 0;
    // No delay and no work, so the search really runs instead of being turned away early.
    hunter->Work = UNIT_NO_WORK;
    EXPECT_FALSE(UnitSearchTarget(hunter));
    // Both targets are null by now, and the two fire functions have to cope with that.
    CombatFireForMashineGunner(hunter, hunter->AttackUnit);
    ArtilleryFire(tower, tower->TargetUnit);
    EXPECT_EQ(GetNearestUnitOfPlayer(1, 0.0f, 0.0f), nullptr);
}

// ---- a skirmish -------------------------------------------------------------------------------

struct TSkirmishResult {
    std::vector<float> hitPoints;
    std::vector<int> dead;
    std::uint16_t randIndex = 0;
    int cycles = 0;
    // Compares hit points exactly, without a tolerance, so the smallest difference between two
    // runs shows.
    bool operator==(const TSkirmishResult&) const = default;
};

// Two squads of five riflemen 480 pixels apart fire at the nearest living enemy whenever their
// reload allows; player 0's rifles are better.
TSkirmishResult RunSkirmish()
{
    Factors factors;
    OrdersWorld w;
    // The seed must be set before the table is filled from it; otherwise the two runs would draw
    // different numbers.
    g_RandSeed = 4242;
    InitRandomTable();
    std::vector<TUnit*> side[2];
    for (int i = 0; i < 5; ++i) {
        side[0].push_back(Unit(w, 0, testworld::kRifleman, 12 + 2 * i, 20));
        side[1].push_back(Unit(w, 1, testworld::kRifleman, 12 + 2 * i, 40));
    }
    for (int p = 0; p < 2; ++p) {
        // Range and combat values sit in the type record under each player, so setting them
        // through the first unit covers its whole squad. Without experience a full roll costs 40 -
        // 2 = 38 or 20 - 2 = 18, so 100 hit points last for 3 hits from player 0's rifles and 6
        // from the others.
        side[p][0]->Basic->Range[p] = 700;
        SetUnitCombatValue(side[p][0]->Basic, static_cast<std::uint8_t>(p), COMBAT_ACCURACY, 90);
        SetUnitCombatValue(side[p][0]->Basic, static_cast<std::uint8_t>(p), COMBAT_BULLET_ATTACK, p == 0 ? 40 : 20);
        SetUnitCombatValue(side[p][0]->Basic, static_cast<std::uint8_t>(p), COMBAT_BULLET_DEFENCE, 2);
        for (TUnit* u : side[p])
            u->HitPoints = 100.0f;
    }
    const auto alive = [](const std::vector<TUnit*>& units) {
        int n = 0;
        for (const TUnit* u : units)
            n += u->Dead == 0 ? 1 : 0;
        return n;
    };
    TSkirmishResult result;
    // The limit ends a fight in which nobody can win. The test then fails on the cycle count
    // instead of hanging.
    for (; result.cycles < 5000 && alive(side[0]) > 0 && alive(side[1]) > 0; ++result.cycles)
        for (int p = 0; p < 2; ++p)
            for (TUnit* u : side[p]) {
                if (u->Dead != 0)
                    continue;
                // Nothing else in this loop runs the units, so the reload is counted down here: a
                // reload of 3 means three idle cycles and a shot in the fourth.
                if (u->Reload > 0) {
                    --u->Reload;
                    continue;
                }
                // The enemy squad can be wiped out in the middle of a cycle. No target for one
                // soldier means none for the rest of his side.
                TUnit* target = GetNearestUnitOfPlayer(static_cast<std::uint8_t>(1 - p), u->X, u->Y);
                if (target == nullptr)
                    break;
                // Set afresh before each shot, because a kill clears the attack target.
                u->AttackUnit = target;
                u->PlayerAttack = target->Player;
                u->Work = UNIT_NO_WORK;
                CombatFireForMashineGunner(u, target);
            }
    // Player 0's five units go in first, so entries 0 to 4 are his and 5 to 9 are player 1's. The
    // test that reads the result relies on this order.
    for (int p = 0; p < 2; ++p)
        for (const TUnit* u : side[p]) {
            result.hitPoints.push_back(u->HitPoints);
            result.dead.push_back(u->Dead);
        }
    // The position in the random table also catches an extra draw that changed nobody's hit
    // points.
    result.randIndex = g_RandIndex;
    return result;
}

TEST(Firing, TwoSquadsFightUntilOneIsDeadTheSameWayTwice)
{
    const TSkirmishResult first = RunSkirmish();
    int dead[2] = {0, 0};
    bool hurtSurvivor = false;
    for (std::size_t i = 0; i < first.dead.size(); ++i) {
        // Five units a side: entry 7 gives 7 / 5 = 1, a unit of player 1.
        dead[i / 5] += first.dead[i] != 0 ? 1 : 0;
        // A survivor who lost hit points shows that the weaker side hit back and that damage short
        // of death is kept.
        if (first.dead[i] == 0 && first.hitPoints[i] < 100.0f)
            hurtSurvivor = true;
    }
    EXPECT_LT(first.cycles, 5000);
    EXPECT_EQ(dead[1], 5) << "the better rifles win";
    EXPECT_LT(dead[0], 5);
    EXPECT_TRUE(hurtSurvivor);
    // Run again in the same process, so state left over from the first fight would show up as a
    // difference too.
    const TSkirmishResult second = RunSkirmish();
    EXPECT_TRUE(first == second);
}

} // namespace

} // namespace firing_test
