/*
 * Drives a unit through the functions that start turning, aiming, firing and moving, and checks
 * the NumWork and NextWork they leave. One table test covers the transitions: its rows share a
 * unit whose Basic points at a local type, and each row decides which animations that type has.
 * The other tests check a ship, a slow type, a type without animations and one type taken from the
 * test world as it is. Where Basic is swapped, the world's own type goes back before the body
 * ends, because the local type is destroyed before the world is.
 */
#include "world/combat/work_states.h"

#include <functional>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "support/test_world.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace work_states_test {

namespace {

enum class Op { Turn, Aim, Fire, PointFire, Move };

struct Case {
    const char* label;
    Op op;
    // A view, not a container. The codes live in arrays tied to the table, because its rows are
    // initialised in place; a row copied to somewhere longer-lived would leave this dangling.
    std::initializer_list<std::uint8_t> animations; // codes the type has
    std::uint32_t upright;
    std::uint8_t numWork;
    std::uint8_t nextWork;
    std::uint8_t wantNumWork;
    std::uint8_t wantNextWork;
};

constexpr std::uint8_t kNone = UNIT_NO_NEXT_WORK;

// The transitions of NumWork and NextWork: one row per rule, each with the type's animations.
// The unit faces its target, so aiming starts no turn.
TEST(WorkStates, TransitionTable)
{
    // After the label and operation come the animations, Upright, the starting NumWork and
    // NextWork, then the expected pair. "turn from aim via 19" starts in 6 with 19 available, so
    // it goes to 19 and queues 5; "turn keeps a pending posture" has no 19, so it goes from 6
    // straight to 5 and its 18 stays queued.
    const Case cases[] = {
        {"turn from standing", Op::Turn, {1, 5}, 0, 1, kNone, 5, kNone},
        {"turn while turning", Op::Turn, {5}, 0, 5, kNone, 5, kNone},
        {"turn from aim via 19", Op::Turn, {6, 19}, 0, 6, kNone, 19, 5},
        {"turn from fire via 9", Op::Turn, {7, 9}, 0, 7, 13, 9, 13},
        {"turn in transition", Op::Turn, {9}, 0, 9, 18, 9, 18},
        {"turn keeps a pending posture", Op::Turn, {}, 0, 6, 18, 5, 18},
        {"aim while aiming", Op::Aim, {18}, 0, 18, kNone, 18, kNone},
        {"aim from fire via 9", Op::Aim, {9}, 0, 7, kNone, 9, 18},
        {"aim walking, 20", Op::Aim, {20, 2}, 0, 8, kNone, 20, kNone},
        {"aim walking, 2", Op::Aim, {2}, 0, 14, kNone, 2, kNone},
        {"aim walking, none", Op::Aim, {}, 0, 1, kNone, 1, kNone},
        {"aim in transition", Op::Aim, {}, 0, 19, 13, 19, 18},
        {"aim standing, 18", Op::Aim, {18, 6}, 1, 3, kNone, 18, kNone},
        {"aim standing, 6", Op::Aim, {6}, 1, 3, kNone, 6, kNone},
        {"fire while firing", Op::Fire, {13}, 0, 13, kNone, 13, kNone},
        {"fire from aim via 19", Op::Fire, {19, 13}, 0, 6, kNone, 19, 13},
        {"fire walking aimed, 21", Op::Fire, {21}, 0, 20, kNone, 21, 13},
        {"fire walking aimed, 14", Op::Fire, {}, 0, 2, kNone, 14, 13},
        {"fire walking low", Op::Fire, {21}, 0, 8, kNone, 14, 13},
        {"fire in transition", Op::Fire, {}, 0, 9, kNone, 9, 13},
        {"fire standing, 13", Op::Fire, {13, 7}, 1, 3, kNone, 13, kNone},
        {"fire standing, 7", Op::Fire, {7}, 1, 3, kNone, 7, kNone},
        {"point fire", Op::PointFire, {22}, 1, 3, kNone, 22, kNone},
        {"point fire walking", Op::PointFire, {22, 21}, 0, 21, kNone, 21, 22},
        {"point fire from fire via 9", Op::PointFire, {22, 9}, 0, 7, kNone, 9, 22},
        {"point fire without 22", Op::PointFire, {}, 1, 3, kNone, 3, kNone},
        {"move low from standing", Op::Move, {8}, 0, 1, kNone, 1, kNone},
        {"move low from upright stand", Op::Move, {8}, 0, 3, kNone, 8, kNone},
        {"move low without 8", Op::Move, {}, 0, 3, kNone, 1, kNone},
        {"move low from aim walking", Op::Move, {21}, 0, 20, kNone, 21, kNone},
        {"move low from walking upright", Op::Move, {}, 0, 14, kNone, 1, kNone},
        {"move low from aim via 19", Op::Move, {19, 8}, 0, 6, kNone, 19, 8},
        {"move upright walking", Op::Move, {}, 1, 0, kNone, 0, kNone},
        {"move upright keeps 14", Op::Move, {}, 1, 14, kNone, 14, 0},
        {"move upright from 2, 21", Op::Move, {21}, 1, 2, kNone, 21, 0},
        {"move upright from stand, 14", Op::Move, {14}, 1, 1, kNone, 14, 0},
        {"move upright from stand, 0", Op::Move, {}, 1, 1, kNone, 0, kNone},
        {"move upright while turning", Op::Move, {}, 1, 5, kNone, 5, 0},
        {"move upright from fire via 9", Op::Move, {9}, 1, 7, kNone, 9, 0},
        {"move upright from anything", Op::Move, {}, 1, 3, kNone, 0, 0},
    };
    testworld::TestWorld world(30, 60);
    TUnit* u = world.AddUnit(0, testworld::kRifleman, 10, 20);
    ASSERT_NE(u, nullptr);
    TBasicUnit* own = u->Basic;
    TBasicUnit type;
    // Must be fast enough to walk: at 0.1, as a later test shows, SetMoveWork leaves NumWork alone
    // and the Move rows would fail.
    type.Speed = 1.0f;
    u->Basic = &type;
    for (const Case& c : cases) {
        // All rows share this one type, so the animations of the row before must be cleared or
        // they would open transitions this row says are missing.
        std::fill(std::begin(type.AnimationSize), std::end(type.AnimationSize), 0);
        for (std::uint8_t a : c.animations)
            type.AnimationSize[a] = 4;
        u->Upright = c.upright;
        u->NumWork = c.numWork;
        u->NextWork = c.nextWork;
        // Any value but zero would do; it makes the reset to 0 on a change of state visible.
        u->NumSprite = 2.5f;
        u->Orient = 6;
        // Only the Turn rows get a facing to turn to; elsewhere both values are 6, which looks
        // along +X towards the target set below.
        u->WantedOrient = c.op == Op::Turn ? 2 : 6;
        u->AttackUnit = nullptr;
        u->TargetX = u->X + 100.0f;
        u->TargetY = u->Y;
        switch (c.op) {
        case Op::Turn: StartTurn(u); break;
        case Op::Aim: EnterAimWork(u); break;
        case Op::Fire: EnterFireWork(u); break;
        case Op::PointFire: EnterPointFireWork(u, u->X + 100.0f, u->Y); break;
        case Op::Move: SetMoveWork(u); break;
        }
        EXPECT_EQ(u->NumWork, c.wantNumWork) << c.label;
        EXPECT_EQ(u->NextWork, c.wantNextWork) << c.label;
        // Rows that keep their state, such as "aim while aiming", make no demand on the animation
        // frame.
        if (u->NumWork != c.numWork)
            EXPECT_EQ(u->NumSprite, 0.0f) << c.label;
    }
    u->Basic = own;
}

// The ship's wanted facing differs from its own, so staying in 1 shows that StartTurn refuses it.
// The slow unit starts in 3, which each Move row of the table starting there leaves, so staying in
// 3 comes from its low Speed.
TEST(WorkStates, ShipsNeverTurnAndSlowTypesDoNotWalk)
{
    testworld::TestWorld world(30, 60);
    world.SetWater(10, 20);
    TUnit* ship = world.AddUnit(0, testworld::kDestroyer, 10, 20);
    ASSERT_NE(ship, nullptr);
    ship->NumWork = 1;
    ship->Orient = 0;
    ship->WantedOrient = 4;
    StartTurn(ship);
    EXPECT_EQ(ship->NumWork, 1);
    TUnit* gun = world.AddUnit(0, testworld::kRifleman, 12, 20);
    TBasicUnit* own = gun->Basic;
    TBasicUnit slow;
    slow.Speed = 0.1f;
    gun->Basic = &slow;
    gun->NumWork = 3;
    SetMoveWork(gun);
    EXPECT_EQ(gun->NumWork, 3);
    gun->Basic = own;
}

// A type that can neither fire nor aim stops where it is, drops its path and turns to the facing
// it was given.
TEST(WorkStates, FiringWithoutAnimationsStopsAndFacesItsOrient)
{
    testworld::TestWorld world(30, 60);
    TUnit* u = world.AddUnit(0, testworld::kRifleman, 10, 20);
    ASSERT_NE(u, nullptr);
    TBasicUnit* own = u->Basic;
    TBasicUnit bare;
    bare.Speed = 1.0f;
    u->Basic = &bare;
    u->Upright = 0;
    u->NumWork = 3;
    u->NextWork = kNone;
    u->Orient = 0;
    u->FaceOrient = 4;
    // The unit takes this array over: the test never deletes it and only expects the pointer to be
    // cleared.
    u->Path = new std::uint8_t[3]{1, 2, 3};
    u->PathLength = 3;
    u->PathIndex = 1;
    // The values from here to StopAtEnd differ from what is expected afterwards, so each check
    // proves that the stop wrote its field.
    u->VX = 2.0f;
    u->StepX = u->X + 50.0f;
    u->Halted = 0;
    u->StopAtEnd = 1;
    EnterFireWork(u);
    EXPECT_EQ(u->Path, nullptr);
    EXPECT_EQ(u->PathLength, 0);
    EXPECT_EQ(u->PathIndex, -1);
    EXPECT_EQ(u->VX, 0.0f);
    EXPECT_EQ(u->StepX, u->X);
    EXPECT_EQ(u->GoalY, u->Y);
    EXPECT_EQ(u->Halted, 1);
    EXPECT_EQ(u->StopAtEnd, 0);
    EXPECT_EQ(u->WantedOrient, 4);
    // Orient is 0 and the facing given is 4, so the stop is followed by a turn.
    EXPECT_EQ(u->NumWork, ANIM_TURN);
    u->Basic = own;
}

// Uses the world's own type 23, not a local one. The target lies along -Y, which Orient 0 already
// faces, so no turn comes first and ANIM_AIM is entered with nothing queued.
TEST(WorkStates, SiegeHowitzerAimsFromTheUprightStandDirectly)
{
    testworld::TestWorld world(30, 60);
    TUnit* u = world.AddUnit(0, 23, 10, 20);
    ASSERT_NE(u, nullptr);
    u->NumWork = 3;
    u->AttackUnit = nullptr;
    u->TargetX = u->X;
    u->TargetY = u->Y - 100.0f;
    u->Orient = 0;
    EnterAimWork(u);
    EXPECT_EQ(u->NumWork, ANIM_AIM);
    EXPECT_EQ(u->NextWork, kNone);
}

} // namespace

} // namespace work_states_test
