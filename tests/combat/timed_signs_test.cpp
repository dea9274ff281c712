/*
 * Tests signs that live for a number of updates and set off explosions around a point, such as gas
 * clouds. An update lets a sign grow toward its greatest radius, draws random points inside its
 * flattened circle for new explosions and takes one from its lifetime. A test describes a sign
 * with Gas, adds it to the list, steps it and reads the explosion list and the random index. These
 * are globals, so TearDown undoes the set-up in reverse order.
 */
#include "world/combat/timed_signs.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "support/test_world.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/explosions.h"
#include "world/combat/game_state.h"
#include "world/map/terrain.h"
#include "world/players/sim_checksum.h"
#include "world/units/unit.h"

namespace timed_signs_test {

namespace {

using testworld::TestWorld;

class TimedSignTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        world = std::make_unique<TestWorld>(40, 120);
        ini_explo();
        ASSERT_TRUE(CreateTimedSignList());
        const testworld::TPixel c = testworld::CellCentre(20, 60);
        cx = static_cast<std::int32_t>(c.x);
        cy = static_cast<std::int32_t>(c.y);
    }
    void TearDown() override
    {
        DestroyTimedSignList();
        ExplosionsFree();
        world.reset();
        GameFolderTest::TearDown();
    }
    // Describes a cloud at the centre of the fixture's cell that grows by 2 an update. A density
    // of 0 makes one without explosions, for tests of growth and age alone.
    TTimedSignDesc Gas(std::uint16_t radius, std::uint8_t density = 16, std::int32_t lifetime = 1500) const
    {
        TTimedSignDesc d;
        d.kind = TIMED_SIGN_GAS;
        d.x = cx;
        d.y = cy;
        d.lifetime = lifetime;
        d.radius = radius;
        d.growth = 2;
        d.density = density;
        d.damage = 50;
        d.damageRadius = 50;
        return d;
    }
    static std::vector<const TExplosion*> Explosions()
    {
        std::vector<const TExplosion*> out;
        // Each is put in front, so the result runs from the oldest to the newest and index i is
        // the i-th explosion made.
        for (const TExplosion* e = g_ExplosionList; e != nullptr; e = e->next)
            out.insert(out.begin(), e); // the list holds the newest first
        return out;
    }
    static std::size_t SignCount() { return TTimedSignList::Signs()->size(); }

    std::unique_ptr<TestWorld> world;
    std::int32_t cx = 0, cy = 0;
};

TEST_F(TimedSignTest, TheExplosionCountComesFromDensityAndRadius)
{
    struct Case {
        std::uint8_t density;
        std::int16_t current;
        std::uint16_t greatest;
        std::uint8_t count;
    };
    // The count is density times current radius over greatest radius, cut to a whole number: 16 *
    // 1 / 17 gives 0 and 16 * 300 / 600 gives 8. The product 255 * 600 does not fit in 16 bits,
    // and a greatest radius of 0 must give 0 instead of being divided by.
    for (const Case& c : {Case{16, 1, 600, 0}, Case{16, 1, 16, 1}, Case{16, 1, 17, 0}, Case{16, 1, 8, 2},
                          Case{16, 300, 600, 8}, Case{255, 600, 600, 255}, Case{16, 1, 1, 16},
                          Case{16, 0, 10, 0}, Case{16, 1, 0, 0}}) {
        TTimedSign sign(Gas(c.greatest, c.density));
        sign.m_Radius = c.current;
        EXPECT_EQ(sign.ExplosionCount(), c.count) << int(c.density) << " " << c.current << " " << c.greatest;
    }
}

TEST_F(TimedSignTest, KindsChooseTheirExplosionTypeAndEveryKindGetsOne)
{
    TTimedSignDesc d = Gas(10);
    EXPECT_EQ(TTimedSignList::Add(d)->m_ExplosionType, 36);
    d.kind = TIMED_SIGN_BURSTS;
    EXPECT_EQ(TTimedSignList::Add(d)->m_ExplosionType, 30);
    d.kind = 7;
    TTimedSign* odd = TTimedSignList::Add(d);
    EXPECT_EQ(odd->m_ExplosionType, 36);
    EXPECT_EQ(odd->m_Radius, 1);
    EXPECT_TRUE(Logged("Timed sign: unknown kind 7"));
}

// Radius 1 accepts only the centre: a pair is drawn until both values are odd, then one value
// jitters the explosion; each draw moves the shared index by 2.
TEST_F(TimedSignTest, AStepDrawsPairsUntilInsideAndMovesTheIndexByTwoPerDraw)
{
    TTimedSign* sign = TTimedSignList::Add(Gas(1, 3));
    world->SetRandomIndex(1000);
    // Density 3 at radius 1 makes three explosions, one per group. In the first, 0, 0 is rejected,
    // 1, 1 is accepted and 17 jitters the explosion by (-2, 3). The groups take three, two and
    // three draws, and these eight move the index from 1000 to 1016.
    world->SetNextRandomValues({0, 0, 1, 1, 17, 0, /**/ 3, 5, 0, 0, /**/ 1, 0, 7, 9, 23, 0});
    UpdateTimedSigns();
    EXPECT_EQ(g_RandIndex, 1016);

    const auto made = Explosions();
    ASSERT_EQ(made.size(), 3u);
    const std::int32_t dx[] = {-2, 5, 2}, dy[] = {3, 5, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made[i]->x, cx + dx[i]) << i;
        EXPECT_EQ(made[i]->y, cy + dy[i]) << i;
        EXPECT_EQ(made[i]->kind, EXPLOSION_ATTACHED);
        EXPECT_EQ(made[i]->type, 36u);
        EXPECT_EQ(made[i]->risePerFrame, 2);
        EXPECT_EQ(made[i]->z, GetLandHeightF(static_cast<float>(cx), static_cast<float>(cy)));
    }
    EXPECT_EQ(sign->m_Radius, 1); // capped at the greatest radius
    EXPECT_EQ(sign->m_Desc.lifetime, 1499);
}

TEST_F(TimedSignTest, TheDrawWrapsAtTheEndOfTheTable)
{
    TTimedSignList::Add(Gas(1, 1));
    // One pair and one jitter value move the index by 4; 65535 + 4 wraps to 3 in 16 bits.
    world->SetRandomIndex(65535);
    world->SetNextRandomValues({1, 1, 4, 0});
    UpdateTimedSigns();
    EXPECT_EQ(g_RandIndex, 3);
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_EQ(Explosions()[0]->x, cx + 1);
}

TEST_F(TimedSignTest, AGasCloudGrowsToItsRadiusAndIsRemovedAfterItsLastStep)
{
    TTimedSign* sign = TTimedSignList::Add(Gas(20, 0));
    // The radius is 19 after step 9 and is held at 20 from step 10 on, where 21 would come out.
    for (int step = 1; step <= 1499; ++step) {
        UpdateTimedSigns();
        ASSERT_EQ(sign->m_Radius, std::min(1 + 2 * step, 20)) << step;
    }
    EXPECT_EQ(SignCount(), 1u);
    EXPECT_EQ(sign->m_Desc.lifetime, 1);
    // The update that uses up the last of the lifetime removes the sign, so the pointer must not
    // be read after it.
    UpdateTimedSigns();
    EXPECT_EQ(SignCount(), 0u);
}

TEST_F(TimedSignTest, ASignRemovedInAStepLetsTheNextOneStepInTheSameCycle)
{
    TTimedSignList::Add(Gas(20, 0, 1));
    TTimedSign* second = TTimedSignList::Add(Gas(20, 0, 3));
    // The first sign ends in this update. The second going from 3 to 2 shows that removing an
    // entry does not make the loop skip the one behind it.
    UpdateTimedSigns();
    ASSERT_EQ(SignCount(), 1u);
    EXPECT_EQ((*TTimedSignList::Signs())[0], second);
    EXPECT_EQ(second->m_Desc.lifetime, 2);
}

TEST_F(TimedSignTest, AGasCloudBurstsInsideItsFlattenedCircle)
{
    InitRandomTable();
    TTimedSign* sign = TTimedSignList::Add(Gas(16, 16));
    sign->m_Radius = 16;
    const std::uint16_t before = g_RandIndex;
    UpdateTimedSigns();
    const auto made = Explosions();
    ASSERT_EQ(made.size(), 16u);
    // The difference is taken in 16 bits, so it holds when the index wraps. An explosion needs at
    // least one accepted pair and one jitter value, 4 steps of the index; rejected pairs add more.
    EXPECT_GE(static_cast<std::uint16_t>(g_RandIndex - before), 16 * 4);
    for (const TExplosion* e : made) {
        // Undo the jitter's widest reach before testing the ellipse.
        const double a = std::abs(e->x - cx) - 5.0, b = 2.0 * (std::abs(e->y - cy) - 5.0);
        // The vertical distance was doubled because the cloud is half as high as it is wide, so
        // one radius of 16 serves both axes, with 2 pixels of slack.
        EXPECT_LT(std::hypot(std::max(a, 0.0), std::max(b, 0.0)), 16.0 + 2.0);
        EXPECT_EQ(e->type, 36u);
    }
    EXPECT_EQ(g_ExplosionsMade, 16u);
}

// The cloud harms through its bursts: a rifleman standing in it loses hit points, one outside its
// reach keeps them.
TEST_F(TimedSignTest, AGasCloudDamagesTheUnitsInsideIt)
{
    InitRandomTable();
    TUnit* inside = world->AddUnit(1, testworld::kRifleman, 20, 60);
    TUnit* outside = world->AddUnit(1, testworld::kRifleman, 30, 100);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    const float full = inside->HitPoints, far = outside->HitPoints;
    TTimedSign* sign = TTimedSignList::Add(Gas(16, 16));
    sign->m_Radius = 16;
    for (int i = 0; i < 5; ++i)
        UpdateTimedSigns();
    EXPECT_LT(inside->HitPoints, full);
    EXPECT_EQ(outside->HitPoints, far);
}

TEST_F(TimedSignTest, ASignWithoutRadiusMakesNothingAndStillAges)
{
    TTimedSign* sign = TTimedSignList::Add(Gas(0));
    const std::uint16_t before = g_RandIndex;
    // A greatest radius of 0 also holds the current one at 0, so the explosion count is 0 and no
    // random value is drawn, while the lifetime still falls by one an update.
    UpdateTimedSigns();
    UpdateTimedSigns();
    EXPECT_EQ(g_RandIndex, before);
    EXPECT_EQ(g_ExplosionList, nullptr);
    EXPECT_EQ(sign->m_Radius, 0);
    EXPECT_EQ(sign->m_Desc.lifetime, 1498);
}

TEST_F(TimedSignTest, TheListIsMadeOnceAndSignsNeedIt)
{
    TTimedSignList::Add(Gas(10));
    EXPECT_TRUE(CreateTimedSignList()); // a failed load's list: emptied
    EXPECT_EQ(SignCount(), 0u);
    TTimedSignList::Add(Gas(10));
    // From here until the list is made again, Add logs the missing list and returns null. The last
    // call makes a new list, which TearDown destroys.
    DestroyTimedSignList();
    EXPECT_EQ(TTimedSignList::Signs(), nullptr);
    EXPECT_EQ(TTimedSignList::Add(Gas(10)), nullptr);
    EXPECT_TRUE(Logged("Timed sign without a list"));
    UpdateTimedSigns(); // nothing to step
    EXPECT_TRUE(CreateTimedSignList());
}

TEST_F(TimedSignTest, SignsAreInTheSimulationChecksum)
{
    const std::uint64_t empty = SimulationChecksum();
    TTimedSign* sign = TTimedSignList::Add(Gas(10, 0));
    const std::uint64_t one = SimulationChecksum();
    EXPECT_NE(one, empty);
    sign->m_Radius = 3;
    EXPECT_NE(SimulationChecksum(), one);
}

// A gas cloud outlives the save: a loaded game has the same clouds, grown as far and as old, in
// the same order, and steps them as the saving game does.
TEST_F(TimedSignTest, ASavedCloudLoadsAsItWasAndStepsOnAlike)
{
    InitRandomTable();
    TTimedSignList::Add(Gas(20, 4, 30));
    // The second sign differs in kind, place and age, so mixed-up order or fields would show. Its
    // lifetime of 9 outlasts the five updates before the save.
    TTimedSignDesc bursts = Gas(12, 2, 9);
    bursts.kind = TIMED_SIGN_BURSTS;
    bursts.x -= 40;
    TTimedSignList::Add(bursts);
    for (int i = 0; i < 5; ++i)
        UpdateTimedSigns();
    TOfStreamMemory out;
    SaveTimedSigns(out);
    // Stepping the signs moves these globals. They are kept so that the update after the last load
    // draws the same random values as the one after the first.
    const std::uint64_t saved = SimulationChecksum();
    const std::uint16_t index = g_RandIndex;
    const auto made = g_ExplosionsMade;
    const auto trail = g_ExplosionTrail;

    TTimedSignList::Add(Gas(5, 1, 3)); // the loaded game's own cloud goes
    TIfStreamMemory in(out.Data(), out.Size());
    ASSERT_TRUE(CheckTimedSigns(in));
    TIfStreamMemory again(out.Data(), out.Size());
    ASSERT_TRUE(LoadTimedSigns(again));
    EXPECT_EQ(SimulationChecksum(), saved);
    ASSERT_EQ(SignCount(), 2u);
    EXPECT_EQ((*TTimedSignList::Signs())[1]->m_ExplosionType, TIMED_SIGN_BURST_EXPLOSION);
    UpdateTimedSigns();
    const std::uint64_t stepped = SimulationChecksum();

    TIfStreamMemory third(out.Data(), out.Size());
    ASSERT_TRUE(LoadTimedSigns(third));
    g_RandIndex = index;
    g_ExplosionsMade = made;
    g_ExplosionTrail = trail;
    UpdateTimedSigns();
    EXPECT_EQ(SimulationChecksum(), stepped);
}

// A save from before the clouds were kept ends with the shots: it loads with no cloud. A block no
// game writes is refused and the clouds stay as they were.
TEST_F(TimedSignTest, AnOldSaveLoadsWithoutCloudsAndABadBlockIsRefused)
{
    TTimedSignList::Add(Gas(20, 4, 30));
    TIfStreamMemory none(nullptr, 0);
    ASSERT_TRUE(LoadTimedSigns(none));
    EXPECT_EQ(SignCount(), 0u);

    TTimedSignList::Add(Gas(20, 4, 30));
    TOfStreamMemory good;
    SaveTimedSigns(good);
    const std::vector<std::uint8_t> image(good.Data(), good.Data() + good.Size());
    // Each case spoils one field in a block that holds one valid cloud, at the given byte offset.
    // The count of 2 has just one sign behind it, 0x40 in byte 11 puts the coordinate over a
    // billion, and 0x7F in byte 34 makes the current radius at least 127 against a greatest of 20.
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {"a count past the block", 0, 2},
        {"a kind nobody makes", 4, 7},
        {"a spent lifetime", 16, 0},
        {"a point far off the map", 11, 0x40},
        {"a current radius past the greatest", 34, 0x7F},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bad = image;
        if (std::string(c.name) == "a spent lifetime")
            std::fill(bad.begin() + 16, bad.begin() + 20, std::uint8_t{0});
        else
            bad[c.at] = c.value;
        TIfStreamMemory check(bad.data(), static_cast<std::int32_t>(bad.size()));
        EXPECT_FALSE(CheckTimedSigns(check)) << c.name;
        TIfStreamMemory in(bad.data(), static_cast<std::int32_t>(bad.size()));
        EXPECT_FALSE(LoadTimedSigns(in)) << c.name;
        // The cloud added before the loop is still there. This differs from the timed effects,
        // where a refused block leaves the list empty.
        EXPECT_EQ(SignCount(), 1u) << c.name;
    }
    TIfStreamMemory cut(image.data(), static_cast<std::int32_t>(image.size() - 1));
    EXPECT_FALSE(LoadTimedSigns(cut));
}

} // namespace

} // namespace timed_signs_test
