#include "world/movement/movement_state.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "support/test_world.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace movement_state_test {

namespace {

using testworld::TestWorld;

constexpr std::uint16_t kW = 30;
constexpr std::uint16_t kH = 60;

std::uint64_t MovementHash()
{
    TSimHash h;
    HashMovementState(h);
    return h.Result();
}

std::vector<TUnit*> ListAt(std::int32_t x, std::int32_t y)
{
    std::vector<TUnit*> units;
    TUnit** list = g_pUnitsMap[CellIndex(x, y)];
    for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
        units.push_back(list[i]);
    return units;
}

// Three units in one cell in an order no rebuild gives, a pass map changed as only the game's
// history changes it, and a vehicle block waiting for the unit walk.
struct Played {
    TestWorld w{kW, kH};
    TUnit* a;
    TUnit* b;
    TUnit* c;
    Played()
    {
        w.BuildPassMaps();
        g_AdvancedPathReleaseQueue.clear();
        g_AdvancedPathUnpathQueue.clear();
        a = w.AddUnit(0, 2, 10, 20);
        b = w.AddUnit(1, 2, 10, 20);
        c = w.AddUnit(0, 2, 10, 20);
        RemoveUnitFromCell(a);
        MoveUnitToCell(10, 20, a);  // a now last: b, c, a
        g_pLandPassMap[CellIndex(12, 24)] = PASS_BLOCKED;
        g_pLandPenalty[CellIndex(13, 24)] = 77;
        g_AdvancedPathUnpathQueue.push_back({14, 30});
    }
};

TEST(MovementState, SavedStateComesBackWholeAndTheChecksumSeesEachPart)
{
    Played game;
    ASSERT_EQ(ListAt(10, 20), (std::vector<TUnit*>{game.b, game.c, game.a}));
    TOfStreamMemory out;
    SaveMovementState(out);
    const std::uint64_t before = MovementHash();

    // What a load builds afresh: the maps from the map, the lists in the owners' orders, no queue.
    game.w.BuildPassMaps();
    g_AdvancedPathUnpathQueue.clear();
    for (TUnit* u : {game.a, game.b, game.c})
        RemoveUnitFromCell(u);
    for (TUnit* u : {game.a, game.c, game.b})
        EnterLoadedUnitCell(u);
    EXPECT_NE(MovementHash(), before);

    TIfStreamMemory in(out.Data(), out.Pos());
    TMovementImage image;
    ASSERT_TRUE(ReadMovementState(in, kW, kH, image));
    ASSERT_TRUE(RestoreMovementState(image));
    EXPECT_EQ(ListAt(10, 20), (std::vector<TUnit*>{game.b, game.c, game.a}));
    EXPECT_EQ(g_pLandPassMap[CellIndex(12, 24)], PASS_BLOCKED);
    EXPECT_EQ(g_pLandPenalty[CellIndex(13, 24)], 77);
    ASSERT_EQ(g_AdvancedPathUnpathQueue.size(), 1u);
    EXPECT_EQ(g_AdvancedPathUnpathQueue[0].x, 14);
    EXPECT_EQ(MovementHash(), before);

    // Each part alone moves the checksum: the order of a list, each map.
    const auto moved = [&](const std::function<void()>& change, const std::function<void()>& undo) {
        change();
        const bool differs = MovementHash() != before;
        undo();
        return differs;
    };
    EXPECT_TRUE(moved([&] { RemoveUnitFromCell(game.b), MoveUnitToCell(10, 20, game.b); },
                      [&] { ASSERT_TRUE(RestoreMovementState(image)); }));
    for (std::uint16_t* map : {g_pLandPassMap, g_pVehiclePassMap})
        EXPECT_TRUE(moved([&] { map[CellIndex(5, 30)] ^= PASS_BLOCKED; }, [&] { map[CellIndex(5, 30)] ^= PASS_BLOCKED; }));
    EXPECT_TRUE(moved([&] { ++g_pLandPenalty[CellIndex(5, 30)]; }, [&] { --g_pLandPenalty[CellIndex(5, 30)]; }));
    EXPECT_EQ(MovementHash(), before);
    out.Free();
}

// A unit read from a save joins its cell's list and nothing is queued for the unit walk.
TEST(MovementState, ALoadedVehicleQueuesNoBlock)
{
    TestWorld w(kW, kH);
    w.BuildPassMaps();
    TUnit* u = w.AddUnit(0, 2, 10, 20);
    RemoveUnitFromCell(u);
    u->Basic->ClosePath = 1;
    g_AdvancedPathReleaseQueue.clear();
    g_AdvancedPathUnpathQueue.clear();
    EnterLoadedUnitCell(u);
    EXPECT_EQ(ListAt(10, 20), std::vector<TUnit*>{u});
    EXPECT_TRUE(g_AdvancedPathReleaseQueue.empty());
    EXPECT_TRUE(g_AdvancedPathUnpathQueue.empty());
    u->Basic->ClosePath = 0;
}

// A damaged or hostile block is refused whole, before anything is put back, or when it is put back
// against the units.
TEST(MovementState, BadBlocksAreRefused)
{
    Played game;
    TOfStreamMemory good;
    SaveMovementState(good);
    const std::int32_t cells = kW * kH;
    const std::int32_t lists = 4 + cells * 5 + 4 + 4 + 8;  // the cell lists' count
    // readable: refused only when put back against the game; kept: put back, the entry left out.
    struct Case {
        const char* label;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        bool readable;
        bool kept = false;
    } cases[] = {
        {"cut short", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 3); }, false},
        {"another map size", [](std::vector<std::uint8_t>& b) { b[0] ^= 1; }, false},
        {"a pass value neither free nor blocked", [](std::vector<std::uint8_t>& b) { b[4] = 7; }, false},
        {"a queued cell off the map", [&](std::vector<std::uint8_t>& b) { b[4 + cells * 5 + 4 + 4] = 200; }, false},
        {"an owner slot above 7", [&](std::vector<std::uint8_t>& b) { b[lists + 4 + 4] = 8; }, false},
        {"a unit past its owner's list", [&](std::vector<std::uint8_t>& b) { b[lists + 4 + 5] = 9; }, true},
        {"a unit outside its own cell", [&](std::vector<std::uint8_t>& b) {
             // Every entry moved one cell on: still in order, but no unit stands there.
             for (int e = 0; e < 3; ++e)
                 ++b[lists + 4 + e * 9];
         }, true, true},
        {"a unit listed twice", [&](std::vector<std::uint8_t>& b) {
             for (int k = 0; k < 9; ++k)
                 b[lists + 4 + 9 + k] = b[lists + 4 + k];
         }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> bytes(good.Data(), good.Data() + good.Pos());
        c.damage(bytes);
        TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        TMovementImage image;
        const bool read = ReadMovementState(in, kW, kH, image);
        EXPECT_EQ(read, c.readable);
        if (!read)
            continue;
        EXPECT_EQ(RestoreMovementState(image), c.kept);
        if (!c.kept)
            continue;
        // No unit stands in a list twice or in a cell not its own.
        std::vector<TUnit*> seen;
        for (std::size_t cell = 0; cell < g_MapCellCount; ++cell)
            for (TUnit* u : ListAt(static_cast<std::int32_t>(cell % kW), static_cast<std::int32_t>(cell / kW))) {
                EXPECT_EQ(CellIndex(u->MapX, u->MapY), cell);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), u), 0);
                seen.push_back(u);
            }
    }
    good.Free();
}

} // namespace

} // namespace movement_state_test
