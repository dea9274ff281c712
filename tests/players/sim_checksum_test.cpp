// The simulation checksum reads what the simulation owns and nothing that differs between
// machines or between a drawn and an undrawn run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "world/combat/target_grid.h"
#include "world/combat/tower.h"
#include "world/combat/unit_orders.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/map/water.h"
#include "world/movement/group.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_types.h"
#include "world/units/record_spans.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/upgrades.h"

namespace sim_checksum_test {

namespace {

class SimChecksumTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        for (int p = 0; p < 2; ++p) {
            g_Strateg[p] = new TStrateg;
            g_Strateg[p]->Number = static_cast<std::uint8_t>(p);
            g_Strateg[p]->FirstUnit = new TUnit(0, 0);
        }
        g_wNumPlayer = 2;
        g_FrameCounter = 0;
        g_RandIndex = 0;
        InitUpgrades();
    }
    void TearDown() override
    {
        ClearGlobalHeap();
        InitResourceMultipliers();
        GameFolderTest::TearDown();
    }
};

TEST_F(SimChecksumTest, SimulationStateChangesItAndDrawingOrClockStateDoesNot)
{
    const struct {
        const char* name;
        bool changes;
        std::function<void()> change;
    } cases[] = {
        {"a resource", true, [] { g_Strateg[1]->Res[2].spendable += 1.0; }},
        {"the random index", true, [] { ++g_RandIndex; }},
        {"the frame counter", true, [] { ++g_FrameCounter; }},
        {"a unit's position", true, [] { g_Strateg[0]->FirstUnit->X += 0.5f; }},
        {"a queued record", true, [] { g_Strateg[0]->AddCommand(NewCommand(3, 2, 0.0f, 0.0f)); }},
        {"a relation", true, [] { g_Strateg[1]->Relations[0] = 1; }},
        {"an advanced-path cell waiting for the walk", true, [] { g_AdvancedPathUnpathQueue.push_back({7, 9}); }},
        {"the dead flag", true, [] { g_Strateg[1]->Dead = 1; }},
        {"a point-fire device", true, [] { g_PointFireDevice[1] = 1; }},
        {"a player's gathering factor", true, [] { g_GatherFactor[1] *= 1.5f; }},
        {"a player's power demand", true, [] { g_PowerDemand[0] += 2.0f; }},
        {"the gas-shell stock", true, [] { ++g_SpecialShells[3]; }},
        {"the gas factor", true, [] { g_GasFactor[2] *= 1.25f; }},
        {"the unit armour factor", true, [] { g_UnitArmourFactor[1] *= 1.1f; }},
        {"the healing rate", true, [] { g_HealRate[0] *= 1.2f; }},
        {"a war research mark", true, [] { g_WarDone[4][7] = 1; }},
        {"an advisor option row", true, [] { g_AdvisorOptions[5][2] ^= 1; }},
        {"a war advisor option row", true, [] { g_WarAdvisorOptions[6][1] ^= 1; }},
        {"the economy assistant", true, [] { g_CompAssist[1] = 1; }},
        {"the war assistant", true, [] { g_WarAssist[7] = 1; }},
        {"the ships' order", true, [] { g_ShipUnits = {g_Strateg[1]->FirstUnit, g_Strateg[0]->FirstUnit}; }},
        {"a ship left off the list", true, [] { g_ShipUnits.pop_back(); }},
        {"a unit's screen rectangle", false, [] { g_Strateg[0]->FirstUnit->m_RectTop += 40; }},
        {"a unit's on-screen flag", false, [] { g_Strateg[0]->FirstUnit->m_bOnScreen ^= 1; }},
        {"the play time", false, [] { g_Strateg[0]->PlayTime += 5; }},
        {"the statistics time ring", false, [] { g_Strateg[0]->TimeRing[3] = 12345; }},
    };
    g_ShipUnits = {g_Strateg[0]->FirstUnit, g_Strateg[1]->FirstUnit};
    for (const auto& c : cases) {
        const std::uint64_t before = SimulationChecksum();
        EXPECT_EQ(SimulationChecksum(), before) << "the checksum only reads";
        c.change();
        EXPECT_EQ(SimulationChecksum() != before, c.changes) << c.name;
    }
    g_PointFireDevice[1] = 0;
    g_ShipUnits.clear();
    g_AdvancedPathUnpathQueue.clear();
    InitUpgrades();
    g_AdvisorOptions[5][2] ^= 1;
    g_WarAdvisorOptions[6][1] ^= 1;
}

// Every value of a group the checksum reads changes it, the long path included, in the full
// checksum and the kept one alike, and two groups' values are told apart by where they stand. The
// slot and path arrays are written as the group's own writers write them: marked for the kept one.
TEST_F(SimChecksumTest, EachHashedValueOfAGroupChangesIt)
{
    TGroup* first = NewGroup(1);
    TGroup* g = NewGroup(1);
    ASSERT_TRUE(first != nullptr && g != nullptr);
    g->Slots.assign(3, nullptr);
    g->Slots[1] = g_Strateg[1]->FirstUnit;
    g->SlotX = {10, 20, 30};
    g->SlotY = {11, 21, 31};
    g->SlotBytes.assign(3, 0);
    g->SlotCount = 3;
    for (int i = 0; i < 300; ++i) {
        g->PathX.push_back(100 + i);
        g->PathY.push_back(200 + 2 * i);
        g->PathOrient.push_back(static_cast<std::uint8_t>(i % 8));
    }
    g->ChangeOrders().push_back({1, 2, 3, 4, 5});
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the id", [g] { ++g->Id; }},
        {"a slot's member", [g] { g->Slots[2] = g_Strateg[1]->FirstUnit, g->MarkSlots(); }},
        {"a slot's x", [g] { ++g->SlotX[0], g->MarkSlots(); }},
        {"a slot's y", [g] { ++g->SlotY[2], g->MarkSlots(); }},
        {"the slot count", [g] { g->SlotCount = 2, g->MarkSlots(); }},
        {"a path point's x", [g] { ++g->PathX[150], g->MarkPath(); }},
        {"a path point's y", [g] { ++g->PathY[299], g->MarkPath(); }},
        {"a path point's orient", [g] { g->PathOrient[0] ^= 1, g->MarkPath(); }},
        {"a path point more", [g] { g->PathX.push_back(1), g->PathY.push_back(2), g->PathOrient.push_back(3), g->MarkPath(); }},
        {"the path index", [g] { ++g->PathIndex; }},
        {"the capacity", [g] { ++g->Capacity; }},
        {"the live count", [g] { ++g->LiveCount; }},
        {"the half count", [g] { ++g->HalfCount; }},
        {"the formation kind", [g] { ++g->FormationKind; }},
        {"the spacing", [g] { ++g->SpacingFactor; }},
        {"the columns", [g] { ++g->Columns; }},
        {"the head", [g] { g->HeadPoz = 1; }},
        {"the target x", [g] { g->TargetX += 0.5f; }},
        {"the target y", [g] { g->TargetY -= 0.5f; }},
        {"the slowed counter", [g] { ++g->SlowedCounter; }},
        {"the wanted orient", [g] { g->WantedOrient = 3; }},
        {"the formation width", [g] { g->FormationWidth = 4.0f; }},
        {"the step countdown", [g] { ++g->StepCountdown; }},
        {"the busy flag", [g] { g->SetBusy(g->BusyFlag() ^ 1); }},
        {"a queued order's kind", [g] { ++g->ChangeOrders()[0].kind; }},
        {"a queued order's x", [g] { ++g->ChangeOrders()[0].x; }},
        {"a queued order's y", [g] { ++g->ChangeOrders()[0].y; }},
        {"a queued order's a", [g] { ++g->ChangeOrders()[0].a; }},
        {"a queued order's b", [g] { ++g->ChangeOrders()[0].b; }},
        {"a queued order more", [g] { g->ChangeOrders().push_back({}); }},
        {"the formation mode", [g] { ++g->FormationMode; }},
        {"the alarm countdown", [g] { g->SetAlarmCountdown(g->AlarmLeft() + 1); }},
        {"the vehicle flag", [g] { g->VehicleGroup ^= 1; }},
        {"the gather retries", [g] { ++g->GatherRetries; }},
        {"the reaction counter", [g] { ++g->ReactionCounter; }},
        {"the order kind", [g] { ++g->OrderKind; }},
        {"the order's a", [g] { ++g->OrderA; }},
        {"the order's b", [g] { ++g->OrderB; }},
        {"the order's x", [g] { ++g->OrderX; }},
        {"the order's y", [g] { ++g->OrderY; }},
        {"the formation switch", [g] { g->FormationActive ^= 1; }},
        {"the counter", [g] { ++g->Counter; }},
        {"the disbanded flag", [g] { g->SetDisbanded(g->DisbandedFlag() ^ 1); }},
        {"the speed", [g] { g->Speed += 1.0f; }},
        {"the speed factor", [g] { g->SpeedFactor *= 2.0f; }},
        {"the formation orient", [g] { ++g->FormationOrient; }},
        {"a group more", [] { NewGroup(1); }},
        {"the first group's id moved to the second's place", [first, g] { std::swap(first->Id, g->Id); }},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = SimulationChecksum();
        EXPECT_EQ(CycleChecksum(), before) << c.name;
        c.change();
        EXPECT_NE(SimulationChecksum(), before) << c.name;
        EXPECT_NE(CycleChecksum(), before) << c.name;
    }
    FreePlayerGroups(1);
}

// A group's whole digest is kept between cycles: an order queued through the group's own function
// changes the kept checksum as the full one, and a group nobody touched keeps it.
TEST_F(SimChecksumTest, AnOrderQueuedThroughTheGroupChangesTheKeptChecksum)
{
    TGroup* g = NewGroup(1);
    ASSERT_NE(g, nullptr);
    std::uint64_t last = CycleChecksum();
    ASSERT_EQ(last, SimulationChecksum());
    EXPECT_EQ(CycleChecksum(), last) << "nothing changed";
    const TGroupOrderNode orders[] = {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
    for (const TGroupOrderNode& order : orders) {
        g->QueueOrder(order);
        const std::uint64_t now = CycleChecksum();
        EXPECT_EQ(now, SimulationChecksum()) << g->Orders().size();
        EXPECT_NE(now, last) << g->Orders().size();
        last = now;
    }
    FreePlayerGroups(1);
}

// Every value of a unit the checksum reads, its path and towers included, changes it, the kept one as
// the full one. The unit a link names may change while the link itself stays the same.
TEST_F(SimChecksumTest, EachHashedValueOfAUnitChangesTheKeptChecksumAsTheFullOne)
{
    TUnit* u = g_Strateg[0]->FirstUnit;
    TUnit* other = g_Strateg[1]->FirstUnit;
    other->Player = 1;
    other->m_Index = 3;
    u->PathLength = 40;
    u->Path = new std::uint8_t[u->PathLength]();
    u->TowerCount = 2;
    u->Towers = new CTower[u->TowerCount];
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the record's first value", [u] { ++u->NumWork; }},
        {"the record's last value", [u] { u->FaceOrient = static_cast<std::uint8_t>((u->FaceOrient + 1) & 7); }},
        {"x", [u] { u->X += 0.25f; }},
        {"y", [u] { u->Y -= 0.25f; }},
        {"the cell", [u] { ++u->MapX; }},
        {"the hit points", [u] { u->HitPoints -= 1.0f; }},
        {"the sprite", [u] { u->NumSprite += 0.5f; }},
        {"the work", [u] { ++u->Work; }},
        {"the facing", [u] { u->Orient = static_cast<std::int8_t>((u->Orient + 1) & 7); }},
        {"the reload", [u] { ++u->Reload; }},
        {"the ammunition", [u] { u->Ammo += 1.0f; }},
        {"the experience", [u] { u->m_Experience += 1.0f; }},
        {"the stance", [u] { ++u->Stance; }},
        {"the target", [u, other] { u->AttackUnit = other; }},
        {"the target's index, the link's bytes unchanged", [other] { ++other->m_Index; }},
        {"the target's owner, the link's bytes unchanged", [other] { other->Player = 0; }},
        {"a step of the path", [u] { u->Path[17] = 5; }},
        {"the last step of the path", [u] { u->Path[39] = 2; }},
        {"the path's index", [u] { ++u->PathIndex; }},
        {"a tower's angle", [u] { u->Towers[1].m_Angle += 1; }},
        {"a tower's wanted angle", [u] { u->Towers[0].m_WantedAngle += 1; }},
        {"a tower's target", [u] { u->Towers[1].m_TargetIndex += 1; }},
        {"a tower's reload", [u] { u->Towers[0].m_Reload += 1; }},
        {"a unit more", [u] {
             TUnit* more = new TUnit(0, 0);
             more->m_Index = 9;
             u->m_pNext = more;
         }},
        {"the unit after it", [u] { u->m_pNext->HitPoints += 2.0f; }},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = SimulationChecksum();
        ASSERT_EQ(CycleChecksum(), before) << c.name;
        c.change();
        const std::uint64_t after = SimulationChecksum();
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(CycleChecksum(), after) << c.name;
    }
    delete u->m_pNext;
    u->m_pNext = nullptr;
    u->AttackUnit = nullptr;
}

// The digests read a unit's, a building's and a queued record's values where they lie in memory,
// word by word: every byte of every stored value must reach the checksum (a mask a byte short would
// not show in a test of a few named fields), and what drawing writes into the unit must not.
TEST_F(SimChecksumTest, EveryByteOfEveryStoredValueOfAUnitABuildingAndAQueuedRecordChangesIt)
{
    auto houses = std::make_unique<THouse[]>(2);
    g_pHouse[1] = houses.get();
    NumHouse[1] = 2;
    // A record between two others, so that one a place off shows too.
    g_Strateg[1]->AddCommand(NewCommand(3, 4, 5.0f, 6.0f));
    THeapItem* queued = NewCommand(3, 2, 1.0f, 2.0f);
    g_Strateg[1]->AddCommand(queued);
    g_Strateg[1]->AddCommand(NewCommand(3, 4, 5.0f, 6.0f));
    const struct {
        const char* name;
        void* record;
        TRecordValueSpans spans;
        std::size_t leastSpans;
    } records[] = {
        {"unit", static_cast<TUnitRecord*>(g_Strateg[0]->FirstUnit), UnitRecordValueSpans(), 40},
        {"building", static_cast<THouseRecord*>(&houses[1]), HouseRecordValueSpans(), 40},
        {"queued record", queued, HeapItemValueSpans(), 15},
    };
    for (const auto& r : records) {
        ASSERT_GE(r.spans.size(), r.leastSpans) << r.name;
        for (const TRecordValueSpan& span : r.spans) {
            // The screen rectangle and on-screen flag, and the ship parts the loader hands out.
            const bool drawing = r.record == static_cast<void*>(static_cast<TUnitRecord*>(g_Strateg[0]->FirstUnit)) &&
                                 ((span.imageAt >= 8 && span.imageAt < 25) || (span.imageAt >= 289 && span.imageAt < 313));
            for (std::uint16_t b = 0; b < span.size; ++b) {
                auto* byte = static_cast<std::uint8_t*>(r.record) + span.at + b;
                const std::uint64_t before = SimulationChecksum();
                *byte ^= 0x10;
                EXPECT_EQ(SimulationChecksum() != before, !drawing) << r.name << " value at " << span.imageAt << " byte " << b;
                EXPECT_EQ(CycleChecksum(), SimulationChecksum()) << r.name << " value at " << span.imageAt;
                *byte ^= 0x10;
                EXPECT_EQ(SimulationChecksum(), before) << r.name << " value at " << span.imageAt;
            }
        }
    }
    g_pHouse[1] = nullptr;
    NumHouse[1] = 0;
}

// A building's values as the game writes them, and its two links that are no value of its record.
TEST_F(SimChecksumTest, EachChangeOfABuildingChangesIt)
{
    auto houses = std::make_unique<THouse[]>(2);
    g_pHouse[0] = houses.get();
    NumHouse[0] = 2;
    THouse& h = houses[1];
    h.TypeRecord = &g_HouseTypes[3];
    h.HitPoints = 500.0f;
    TUnit ship(0, 0);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a hit", [&h] { h.HitPoints -= 12.5f; }},
        {"the ruin's phase", [&h] { h.PhaseState = 2, h.PhaseVariant = 1; }},
        {"the destroyed flag", [&h] { h.Destroyed = 1; }},
        {"the production timer", [&h] { h.ProductionTimer += 1.0f; }},
        {"the queue's length", [&h] { ++h.QueueCount; }},
        {"the endless head's payment", [&h] { h.EndlessUnpaid = 1; }},
        {"the research's countdown", [&h] { h.UpgradeCountdown -= 1.0f; }},
        {"the level", [&h] { ++h.UpgradeLevel; }},
        {"the units inside", [&h] { ++h.InsideCount; }},
        {"the rally point", [&h] { h.RallyX += 24.0f; }},
        {"the guns' reload", [&h] { h.ReloadB += 0.5f; }},
        {"the target's owner", [&h] { h.TargetPlayer = 1; }},
        {"a handler byte", [&h] { h.HandlerBytes[9] ^= 1; }},
        {"the alarm", [&h] { h.AlarmCountdown = 30; }},
        {"the take-off countdown", [&h] { ++h.TakeOffCountdown; }},
        {"a ruin phase held", [&h] { h.RuinHeld[1] = 1; }},
        {"the type", [&h] { h.TypeRecord = &g_HouseTypes[4]; }},
        {"a ship on the slip", [&h, &ship] { h.ShipUnderConstruction = &ship; }},
        {"a building fewer", [] { NumHouse[0] = 1; }},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = SimulationChecksum();
        c.change();
        EXPECT_NE(SimulationChecksum(), before) << c.name;
        EXPECT_EQ(CycleChecksum(), SimulationChecksum()) << c.name;
    }
    h.ShipUnderConstruction = nullptr;
    g_pHouse[0] = nullptr;
    NumHouse[0] = 0;
}

// Several records' digests are taken side by side, in vectors where the processor has them: each
// must come out as the record's alone, in its place, whatever the count (the side-by-side eights
// and fours and the records left over), with paths and towers of their own lengths, and the same without vectors.
TEST_F(SimChecksumTest, DigestsTakenSideBySideAreEachRecordsAlone)
{
    const struct {
        const char* name;
        std::size_t count;
    } cases[] = {
        {"none", 0}, {"one", 1}, {"two", 2}, {"three", 3}, {"four", 4},
        {"five", 5}, {"seven", 7}, {"eight", 8}, {"eleven", 11}, {"twelve", 12}, {"thirteen", 13},
        {"sixteen", 16}, {"twenty-three", 23},
    };
    constexpr std::uint64_t kUnwritten = 0x5A5A5A5A5A5A5A5Aull;
    const auto alone = [](auto digest, const auto& records) {
        std::vector<std::uint64_t> out;
        for (const auto& record : records) {
            std::uint64_t d = kUnwritten;
            digest(record, d);
            out.push_back(d);
        }
        return out;
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<TUnit>> owned;
        std::vector<const TUnit*> units;
        auto houses = std::make_unique<THouse[]>(c.count + 1);
        for (std::size_t i = 0; i < c.count; ++i) {
            owned.push_back(std::make_unique<TUnit>(0, 0));
            TUnit& u = *owned.back();
            u.m_Index = static_cast<std::uint16_t>(i + 1);
            u.HitPoints = 10.0f + static_cast<float>(i);
            u.X = 32.0f * static_cast<float>(i);
            if (i % 3 == 1) {
                u.PathLength = static_cast<std::uint16_t>(5 + 9 * i);
                u.Path = new std::uint8_t[u.PathLength];
                for (std::uint16_t k = 0; k < u.PathLength; ++k)
                    u.Path[k] = static_cast<std::uint8_t>((k + i) & 7);
            }
            if (i % 4 == 2) {
                u.TowerCount = static_cast<std::uint8_t>(1 + i % 3);
                u.Towers = new CTower[u.TowerCount];
                u.Towers[0].m_Angle = static_cast<float>(i);
            }
            if (i % 6 == 3) {
                // A path that is there but empty: nothing of it is taken.
                u.Path = new std::uint8_t[1]{7};
                u.PathLength = 0;
            }
            units.push_back(&u);
            houses[i].HitPoints = 100.0f + static_cast<float>(i);
            houses[i].TypeRecord = &g_HouseTypes[i % 5];
            houses[i].Index = static_cast<std::uint16_t>(i + 2);
            houses[i].Owner = static_cast<std::uint8_t>(i % 3);
        }
        // Links of every kind, each null or naming a unit or a building in its own pattern, so that
        // the fours side by side hold every mix of them.
        for (std::size_t i = 0; i < c.count; ++i) {
            TUnit& u = *owned[i];
            const auto unitAt = [&owned, i](std::size_t step) {
                return (i + step) % (step + 1) == 0 ? nullptr : owned[(i + step) % owned.size()].get();
            };
            u.Player = static_cast<std::uint8_t>(i % 4);
            u.AttackUnit = unitAt(1);
            u.m_MyFutureTransporter = unitAt(2);
            u.m_MyTransporter = unitAt(3);
            u.m_pContactUnit = unitAt(4);
            u.GunTarget = unitAt(5);
            u.House = i % 2 == 0 ? &houses[(i + 1) % c.count] : nullptr;
            u.HouseAttack = i % 3 != 1 ? &houses[i] : nullptr;
        }
        const std::span<const THouse> houseSpan(houses.get(), c.count);
        AllowWideDigests(false);
        const std::vector<std::uint64_t> unitsAlone =
            alone([](const TUnit* u, std::uint64_t& d) { UnitDigests({&u, 1}, {&d, 1}); }, units);
        std::vector<const THouse*> housePointers;
        for (const THouse& h : houseSpan)
            housePointers.push_back(&h);
        const std::vector<std::uint64_t> housesAlone =
            alone([](const THouse* h, std::uint64_t& d) { HouseDigests({h, 1}, {&d, 1}); }, housePointers);
        // Records that differ have digests that differ: a record taken in another's place shows.
        for (std::size_t i = 0; i < c.count; ++i)
            for (std::size_t j = i + 1; j < c.count; ++j) {
                ASSERT_NE(unitsAlone[i], unitsAlone[j]) << c.name;
                ASSERT_NE(housesAlone[i], housesAlone[j]) << c.name;
            }
        for (const bool wide : {false, true}) {
            AllowWideDigests(wide);
            // One more slot than records: a digest must land in its own, and the last stays unwritten.
            std::vector<std::uint64_t> unitDigests(c.count + 1, kUnwritten);
            UnitDigests(units, {unitDigests.data(), c.count});
            std::vector<std::uint64_t> houseDigests(c.count + 1, kUnwritten);
            HouseDigests(houseSpan, {houseDigests.data(), c.count});
            for (std::size_t i = 0; i < c.count; ++i) {
                EXPECT_EQ(unitDigests[i], unitsAlone[i]) << c.name << " unit " << i << (wide ? " in vectors" : "");
                EXPECT_EQ(houseDigests[i], housesAlone[i]) << c.name << " building " << i << (wide ? " in vectors" : "");
            }
            EXPECT_EQ(unitDigests[c.count], kUnwritten) << c.name;
            EXPECT_EQ(houseDigests[c.count], kUnwritten) << c.name;
        }
    }
    AllowWideDigests(true);
}

// A run of bytes hashes as the same bytes one at a time, whatever the block's fill when it comes
// and however long it is: the short copies at either end of a run take each of its bytes once, and
// a long run taken four words at a time in the processor's vectors steps the lanes as one at a time.
TEST_F(SimChecksumTest, ARunOfBytesHashesAsItsBytesOneByOne)
{
    std::vector<std::uint8_t> stream(340);
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(i * 37 + 11 + i / 256);
    const std::size_t fills[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 24, 31, 32, 33};
    const std::size_t runs[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 40, 63, 64, 65, 100, 127, 128, 161, 300};
    for (const bool wide : {false, true}) {
        AllowWideDigests(wide);
        for (const std::size_t fill : fills)
            for (const std::size_t run : runs) {
                const std::size_t total = fill + run + 5;
                TSimHash bytewise;
                for (std::size_t i = 0; i < total; ++i)
                    bytewise.Value(stream[i]);
                TSimHash pieces;
                for (std::size_t i = 0; i < fill; ++i)
                    pieces.Value(stream[i]);
                pieces.Bytes({stream.data() + fill, run});
                pieces.Bytes({stream.data() + fill + run, 5});
                EXPECT_EQ(pieces.Result(), bytewise.Result()) << "fill " << fill << " run " << run << (wide ? " in vectors" : "");
            }
    }
    AllowWideDigests(true);
}

// The hash's value for a stream is fixed: network peers and the recorded trails compare it, so a
// faster way of taking the same stream must give these values. Each stream mixes values of every
// width, at every fill of a word and of a block, with runs of bytes between them.
TEST_F(SimChecksumTest, TheHashOfAStreamKeepsItsValue)
{
    std::vector<std::uint8_t> run(200);
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<std::uint8_t>(i * 91 + 7);
    const auto stream = [&run](TSimHash& h, int seed) {
        for (int i = 0; i < 70; ++i) {
            const auto v = static_cast<std::uint64_t>(i + seed) * 0x9E3779B97F4A7C15ull;
            switch ((i + seed) % 6) {
            case 0: h.Value(static_cast<std::uint8_t>(v)); break;
            case 1: h.Value(static_cast<std::uint16_t>(v)); break;
            case 2: h.Value(static_cast<std::uint32_t>(v)); break;
            case 3: h.Value(v); break;
            case 4: h.Value(static_cast<float>(v % 1000) / 7.0f); break;
            default: h.Bytes({run.data() + i, static_cast<std::size_t>((i * 13 + seed) % 71)}); break;
            }
        }
    };
    const struct {
        int seed;
        std::uint64_t value;
    } cases[] = {
        {0, 0x14724a3e52f074b4ull}, {1, 0xa2267eeb7d9f1f48ull}, {2, 0xa59d97d84fae0b72ull},
        {3, 0xc62caf26a4b14f65ull}, {4, 0x67930623a24704a7ull}, {5, 0x33754a5696fb777dull},
    };
    for (const auto& c : cases) {
        TSimHash h;
        stream(h, c.seed);
        EXPECT_EQ(h.Result(), c.value) << "seed " << c.seed << std::hex << " gives 0x" << h.Result();
    }
    EXPECT_EQ(TSimHash{}.Result(), 0x6df26f046313b925ull);
}

// Command records hash as their digests one after another, however many come at once and at
// whatever fill of a word they start; each record's digest is its own alone, taken among four or
// eight side by side or not, in vectors or not, and records that differ have digests that differ.
TEST_F(SimChecksumTest, CommandRecordsHashAsTheirDigestsBackToBack)
{
    std::vector<THeapItem> items(19);
    for (std::size_t i = 0; i < items.size(); ++i) {
        THeapItem& item = items[i];
        const auto v = static_cast<std::uint32_t>((i + 1) * 0x9E3779B9u);
        item.kind = static_cast<std::uint8_t>(i % 3);
        item.cikl = v;
        item.sequence = static_cast<std::uint16_t>(v >> 7);
        item.commandClass = static_cast<std::uint16_t>(i);
        item.x = static_cast<float>(v % 997);
        item.y = -static_cast<float>(v % 991);
        item.unitPlayer = static_cast<std::uint8_t>(v >> 3);
        item.secondUnitPlayer = static_cast<std::uint8_t>(v >> 11);
        item.unitIndex = static_cast<std::uint16_t>(v >> 5);
        item.secondUnitIndex = static_cast<std::uint16_t>(v >> 13);
        item.id = static_cast<std::uint8_t>(v >> 17);
        item.houseIndex = static_cast<std::uint16_t>(v >> 9);
        item.housePlayer = static_cast<std::uint8_t>(v >> 19);
        for (std::size_t k = 0; k < 6; ++k)
            item.params[k] = v * static_cast<std::uint32_t>(k + 3);
        item.flag = static_cast<std::uint8_t>(i & 1);
    }
    std::vector<const THeapItem*> pointers;
    for (const THeapItem& item : items)
        pointers.push_back(&item);
    constexpr std::uint64_t kUnwritten = 0x5A5A5A5A5A5A5A5Aull;
    AllowWideDigests(false);
    std::vector<std::uint64_t> alone(items.size(), kUnwritten);
    for (std::size_t i = 0; i < items.size(); ++i)
        HeapItemDigests({&pointers[i], 1}, {&alone[i], 1});
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size(); ++j)
            ASSERT_NE(alone[i], alone[j]) << i << " and " << j;
    for (const bool wide : {false, true}) {
        AllowWideDigests(wide);
        for (const std::size_t fill : {0, 1, 4, 7}) {
            for (std::size_t count = 0; count <= items.size(); ++count) {
                // One more slot than records: a digest must land in its own, and the last stays unwritten.
                std::vector<std::uint64_t> digests(count + 1, kUnwritten);
                HeapItemDigests({pointers.data(), count}, {digests.data(), count});
                for (std::size_t i = 0; i < count; ++i)
                    EXPECT_EQ(digests[i], alone[i]) << count << " records, record " << i << (wide ? " in vectors" : "");
                EXPECT_EQ(digests[count], kUnwritten) << count << " records";
                TSimHash byDigests;
                TSimHash records;
                for (std::size_t i = 0; i < fill; ++i) {
                    byDigests.Value(static_cast<std::uint8_t>(i));
                    records.Value(static_cast<std::uint8_t>(i));
                }
                for (std::size_t i = 0; i < count; ++i)
                    byDigests.Value(alone[i]);
                HashHeapItems(records, {pointers.data(), count});
                EXPECT_EQ(records.Result(), byDigests.Result()) << count << " records after " << fill << " bytes";
            }
        }
    }
    AllowWideDigests(true);
}

// A unit's digest takes each byte of its path and nothing past its end, whatever the length, alone
// and among four taken side by side.
TEST_F(SimChecksumTest, AUnitsDigestTakesEachByteOfItsPathAndNoneBeyond)
{
    const std::uint16_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40, 63, 64, 65};
    for (const std::uint16_t length : lengths) {
        TUnit u(0, 0);
        // Room past the path, so that a byte beyond its end can be written.
        u.Path = new std::uint8_t[length + 8u];
        for (std::uint16_t k = 0; k < length + 8u; ++k)
            u.Path[k] = static_cast<std::uint8_t>(k & 7);
        u.PathLength = length;
        const TUnit* unit = &u;
        const auto digest = [unit] {
            std::uint64_t d = 0;
            UnitDigests({&unit, 1}, {&d, 1});
            return d;
        };
        const std::uint64_t before = digest();
        const struct {
            const char* name;
            std::size_t at;
            bool changes;
        } cases[] = {
            {"the first byte", 0, true},
            {"the middle byte", length / 2u, true},
            {"the last byte", length - 1u, true},
            {"the byte past the end", length, false},
            {"the last byte of the room", length + 7u, false},
        };
        // The unit in each place of a four, the others without a path.
        const auto inFour = [unit](std::size_t place) {
            TUnit other(0, 0);
            const TUnit* four[4] = {&other, &other, &other, &other};
            four[place] = unit;
            std::uint64_t d[4] = {};
            UnitDigests(four, d);
            return d[place];
        };
        for (const auto& c : cases) {
            u.Path[c.at] ^= 0x40;
            const std::uint64_t changed = digest();
            EXPECT_EQ(changed != before, c.changes) << c.name << " of a path of " << length;
            for (std::size_t place = 0; place < 4; ++place)
                EXPECT_EQ(inFour(place), changed) << c.name << " of a path of " << length << " in place " << place;
            u.Path[c.at] ^= 0x40;
        }
        EXPECT_EQ(digest(), before) << length;
    }
}

// A unit's digest is fixed by its values alone, wherever the record keeps them: the recorded trails
// compare it, so a record laid out anew must give these values. Every byte of every stored value
// differs, and the links, path and tower differ from unit to unit.
TEST_F(SimChecksumTest, AUnitsDigestKeepsItsValue)
{
    constexpr std::size_t kUnits = 5;
    std::vector<std::unique_ptr<TUnit>> owned;
    std::vector<const TUnit*> units;
    for (std::size_t i = 0; i < kUnits; ++i) {
        owned.push_back(std::make_unique<TUnit>(0, 0));
        units.push_back(owned.back().get());
    }
    // What the units own is put back before they go: the patterns overwrite the counts of it.
    std::vector<TUnitRecord> kept;
    for (const auto& u : owned)
        kept.push_back(*u);
    for (std::size_t i = 0; i < kUnits; ++i) {
        TUnit& u = *owned[i];
        auto* record = reinterpret_cast<std::uint8_t*>(static_cast<TUnitRecord*>(&u));
        for (const TRecordValueSpan& span : UnitRecordValueSpans())
            for (std::uint16_t b = 0; b < span.size; ++b)
                record[span.at + b] = static_cast<std::uint8_t>(span.imageAt * 7 + b * 3 + i * 29 + 1);
        const auto other = [&owned, i](std::size_t step) { return owned[(i + step) % kUnits].get(); };
        u.AttackUnit = other(1);
        u.m_MyFutureTransporter = i % 2 == 0 ? other(2) : nullptr;
        u.m_MyTransporter = other(3);
        u.m_pContactUnit = i % 3 == 0 ? nullptr : other(4);
        u.GunTarget = other(2);
        u.PathLength = static_cast<std::uint16_t>(3 + 11 * i);
        u.Path = new std::uint8_t[u.PathLength];
        for (std::uint16_t k = 0; k < u.PathLength; ++k)
            u.Path[k] = static_cast<std::uint8_t>((k * 5 + i) & 7);
        u.TowerCount = i % 2 == 0 ? 1 : 0;
        u.Towers = u.TowerCount != 0 ? new CTower[1] : nullptr;
        if (u.Towers != nullptr) {
            u.Towers[0].m_Angle = 0.25f * static_cast<float>(i);
            u.Towers[0].m_TargetIndex = static_cast<std::int16_t>(40 + i);
            u.Towers[0].m_Reload = static_cast<std::uint16_t>(9 * i);
        }
    }
    const std::uint64_t expected[kUnits] = {0x46490e92f662ede9ull, 0xf03f67509f44e7a8ull, 0x57d8487a45660994ull,
                                             0x64aaee633f4fe056ull, 0x774c3ad81e2db9dbull};
    for (const bool wide : {false, true}) {
        AllowWideDigests(wide);
        std::uint64_t digests[kUnits] = {};
        UnitDigests(units, digests);
        for (std::size_t i = 0; i < kUnits; ++i)
            EXPECT_EQ(digests[i], expected[i]) << "unit " << i << (wide ? " in vectors" : "") << std::hex << " gives 0x"
                                               << digests[i];
    }
    AllowWideDigests(true);
    for (std::size_t i = 0; i < kUnits; ++i) {
        TUnit& u = *owned[i];
        delete[] u.Path;
        delete[] u.Towers;
        static_cast<TUnitRecord&>(u) = kept[i];
    }
}

// Groups are hashed several side by side: each one's values count for it alone, and the checksum is
// the same whether or not the processor's vectors take them, for any count of groups.
TEST_F(SimChecksumTest, GroupsTakenSideBySideAreEachGroupAlone)
{
    const std::size_t counts[] = {1, 3, 4, 5, 8, 9};
    const auto checksums = [] {
        AllowWideDigests(false);
        const std::uint64_t narrow = SimulationChecksum();
        AllowWideDigests(true);
        EXPECT_EQ(SimulationChecksum(), narrow);
        EXPECT_EQ(CycleChecksum(), narrow);
        return narrow;
    };
    for (const std::size_t count : counts) {
        std::vector<TGroup*> groups;
        for (std::size_t i = 0; i < count; ++i) {
            groups.push_back(NewGroup(1));
            ASSERT_NE(groups.back(), nullptr);
            groups.back()->Speed = 3.0f + static_cast<float>(i);
            groups.back()->OrderX = static_cast<std::int32_t>(100 * i);
        }
        std::uint64_t last = checksums();
        for (std::size_t i = 0; i < count; ++i) {
            const struct {
                const char* name;
                std::function<void()> change;
            } cases[] = {
                {"the speed", [g = groups[i]] { g->Speed += 0.5f; }},
                {"the id", [g = groups[i]] { ++g->Id; }},
                {"the formation orient", [g = groups[i]] { ++g->FormationOrient; }},
                {"a queued order", [g = groups[i]] { g->ChangeOrders().push_back({1, 2, 3, 4, 5}); }},
            };
            for (const auto& c : cases) {
                c.change();
                const std::uint64_t now = checksums();
                EXPECT_NE(now, last) << c.name << " of group " << i << " of " << count;
                last = now;
            }
        }
        FreePlayerGroups(1);
    }
}

// The target grid's cells that hold something are taken in runs: a count changed in any cell
// changes the checksum, on either side of a run's end and in the last run, and the same change in
// two cells is told apart. Entries are counted, never read.
TEST_F(SimChecksumTest, EveryCellOfTheTargetGridCountsWhereverItsRunEnds)
{
    const std::uint16_t width = g_MapWidth, height = g_MapHeight;
    g_MapWidth = 200;
    g_MapHeight = 400;
    g_TargetGrid.Reset();
    ASSERT_GT(g_TargetGrid.CellCount(), std::size_t{700});
    TUnit unit(0, 0);
    THouse house;
    constexpr std::size_t kFilled = 600; // more than two runs of cells
    for (std::size_t c = 0; c < kFilled; ++c)
        ASSERT_TRUE(g_TargetGrid.PutUnit(c, &unit));
    const std::uint64_t before = SimulationChecksum();
    std::vector<std::uint64_t> changed;
    for (const std::size_t cell : {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{511},
                                   std::size_t{512}, kFilled - 1, kFilled, g_TargetGrid.CellCount() - 1}) {
        g_TargetGrid.Reset();
        for (std::size_t c = 0; c < kFilled; ++c)
            ASSERT_TRUE(g_TargetGrid.PutUnit(c, &unit));
        ASSERT_EQ(SimulationChecksum(), before);
        ASSERT_TRUE(g_TargetGrid.PutUnit(cell, &unit));
        changed.push_back(SimulationChecksum());
        EXPECT_NE(changed.back(), before) << "a unit more in cell " << cell;
        ASSERT_TRUE(g_TargetGrid.PutHouse(cell, &house));
        changed.push_back(SimulationChecksum());
        EXPECT_NE(changed.back(), before) << "a building entry in cell " << cell;
    }
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(std::adjacent_find(changed.begin(), changed.end()), changed.end()) << "two changes hashed alike";
    g_MapWidth = width;
    g_MapHeight = height;
    g_TargetGrid.Reset();
}

// The ships' grid is taken a piece at a time: a ship's tag reads as free water in every piece and
// across the pieces' seams, a blocked cell changes the checksum wherever it lies, and two cells
// either side of a seam are told apart (no cell is dropped, doubled or shifted).
TEST_F(SimChecksumTest, TheShipsGridCountsEachCellOnceAndNoShipsTag)
{
    g_pWater = new TWaterMap;
    constexpr std::uint32_t kWidth = 160, kHeight = 60; // more than two pieces, the last one short
    g_pWater->m_pShipGrid = std::make_unique<TShipGrid>(kWidth, kHeight);
    std::vector<std::uint8_t>& cells = g_pWater->m_pShipGrid->m_Cells;
    cells[5] = SHIP_CELL_SHORE;
    const std::uint64_t open = SimulationChecksum();
    std::vector<std::uint64_t> blocked;
    for (const std::size_t cell : {std::size_t{0}, std::size_t{7}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{4097}, std::size_t{8191}, std::size_t{8192}, std::size_t{kWidth * kHeight - 1}}) {
        cells[cell] = SHIP_CELL_TAKEN;
        EXPECT_EQ(SimulationChecksum(), open) << "a ship's tag at cell " << cell;
        EXPECT_EQ(CycleChecksum(), open) << "a ship's tag at cell " << cell;
        cells[cell] = SHIP_CELL_BLOCKED;
        blocked.push_back(SimulationChecksum());
        EXPECT_NE(blocked.back(), open) << "a blocked cell " << cell;
        cells[cell] = SHIP_CELL_FREE;
    }
    std::sort(blocked.begin(), blocked.end());
    EXPECT_EQ(std::adjacent_find(blocked.begin(), blocked.end()), blocked.end()) << "two cells hashed alike";
    delete g_pWater;
    g_pWater = nullptr;
    EXPECT_NE(SimulationChecksum(), open) << "no grid";
}

TEST_F(SimChecksumTest, TheTrailLineNamesTheCycleAndTheChecksum)
{
    char line[40];
    FormatChecksumLine(line, 17, 0x00ab00cd00ef0012ull);
    EXPECT_STREQ(line, "17 00ab00cd00ef0012\n");
}

} // namespace

} // namespace sim_checksum_test
