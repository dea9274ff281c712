#include "world/combat/target_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/memory_stream.h"
#include "support/test_world.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_orders.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace target_grid_test {

namespace {

using testworld::TestWorld;

// The building grid as one that keeps every entry it is given, cell by cell.
class TKeptGrid {
public:
    void File(THouse* h)
    {
        const TFloatPoint c = HouseCentre(h);
        const std::int64_t cell = g_TargetGrid.CellOf(c.x, c.y);
        if (cell >= 0)
            m_Cells[static_cast<std::size_t>(cell)].push_back(h);
    }
    void Put(std::size_t cell, THouse* h) { m_Cells[cell].push_back(h); }
    void Clear() { m_Cells.clear(); }
    std::vector<THouse*> At(std::size_t cell) const
    {
        const auto it = m_Cells.find(cell);
        return it == m_Cells.end() ? std::vector<THouse*>{} : it->second;
    }
    const std::map<std::size_t, std::vector<THouse*>>& Cells() const { return m_Cells; }

private:
    std::map<std::size_t, std::vector<THouse*>> m_Cells;
};

std::vector<THouse*> FirstOfEach(const std::vector<THouse*>& entries)
{
    std::vector<THouse*> once;
    for (THouse* h : entries)
        if (std::find(once.begin(), once.end(), h) == once.end())
            once.push_back(h);
    return once;
}

// What the searches, the checksum and the save read of every cell agrees with the kept grid.
void ExpectAsKept(const TKeptGrid& kept, const std::string& where)
{
    const std::vector<std::vector<THouse*>> all = g_TargetGrid.AllHouseEntries();
    ASSERT_EQ(all.size(), g_TargetGrid.CellCount()) << where;
    for (std::size_t c = 0; c < g_TargetGrid.CellCount(); ++c) {
        const std::vector<THouse*> entries = kept.At(c);
        EXPECT_EQ(all[c], entries) << where << ", cell " << c;
        EXPECT_EQ(g_TargetGrid.HouseEntriesAt(c), entries.size()) << where << ", cell " << c;
        EXPECT_EQ(g_TargetGrid.HousesAt(c), FirstOfEach(entries)) << where << ", cell " << c;
    }
}

// The save's building entries as a grid that kept every entry writes them.
std::vector<std::uint8_t> SavedAsKept(const TKeptGrid& kept)
{
    TOfStreamMemory out;
    out.WriteU32(0);
    std::uint32_t count = 0;
    for (const auto& [cell, houses] : kept.Cells())
        count += static_cast<std::uint32_t>(houses.size());
    out.WriteU32(count);
    for (const auto& [cell, houses] : kept.Cells())
        for (const THouse* h : houses) {
            out.WriteU32(static_cast<std::uint32_t>(cell));
            out.WriteU8(h->Owner);
            out.WriteU32(h->Index);
        }
    return {out.Data(), out.Data() + out.Size()};
}

std::vector<std::uint8_t> Saved()
{
    TOfStreamMemory out;
    SaveTargetGrid(out);
    return {out.Data(), out.Data() + out.Size()};
}

// Puts the cycle counter back as the test found it.
struct TCycleGuard {
    std::uint32_t saved = g_FrameCounter;
    ~TCycleGuard() { g_FrameCounter = saved; }
};

THouseType FootprintType(std::uint8_t rows, std::uint8_t cells)
{
    THouseType t;
    t.m_FootprintRows = rows;
    t.m_FootprintCells = cells;
    return t;
}

// One cycle of a case: what changes before it, then the buildings (A = 0, B = 1, ...) filed in
// walk order. A cycle marked `same` files within the cycle before it.
struct TCycle {
    std::string filed;
    std::string change;
    bool same = false;
};

struct TFilingCase {
    const char* name;
    std::vector<TCycle> cycles;
};

// Changes: "A>" moves A to a cell of another grid cell, "A<" to one along its row in another grid
// cell, "A+" gives A a longer footprint, "A-" takes A out of the grid, "clear" empties the grid as
// its refresh does.
void Apply(const std::string& change, std::vector<THouse*>& houses, THouseType& large, TKeptGrid& kept)
{
    if (change.empty())
        return;
    if (change == "clear") {
        RefreshTargetGridHouses();
        kept.Clear();
        return;
    }
    THouse* h = houses[static_cast<std::size_t>(change[0] - 'A')];
    if (change[1] == '>')
        h->Y += 30;
    else if (change[1] == '<')
        h->X += 10;
    else if (change[1] == '+')
        h->TypeRecord = &large;
    else if (change[1] == '-')
        h->X = -40;
}

} // namespace

TEST(TargetGrid, BuildingEntriesReadAsEveryFilingKept)
{
    const TFilingCase cases[] = {
        {"the same buildings every cycle", {{"ABCD"}, {"ABCD"}, {"ABCD"}, {"ABCD"}, {"ABCD"}}},
        {"a building built joins the last", {{"AB"}, {"AB"}, {"ABC"}, {"ABC"}, {"ABC"}}},
        {"a building built joins between", {{"AC"}, {"AC"}, {"ABC"}, {"ABC"}}},
        {"a building destroyed leaves the middle", {{"ABC"}, {"ABC"}, {"AC"}, {"AC"}, {"AC"}}},
        {"the last building destroyed", {{"ABC"}, {"ABC"}, {"AB"}, {"AB"}, {"ABC"}}},
        {"the first building destroyed", {{"ABC"}, {"ABC"}, {"BC"}, {"BC"}}},
        {"every building gone and back", {{"AB"}, {"AB"}, {""}, {""}, {"AB"}, {"AB"}}},
        {"captured buildings walked in their new owner's turn", {{"ABCD"}, {"ABCD"}, {"BCDA"}, {"BCDA"}, {"CBDA"}}},
        {"a slot taken by a building elsewhere", {{"AB"}, {"AB"}, {"AB", "A>"}, {"AB"}}},
        {"a slot taken by a building elsewhere in its row", {{"AB"}, {"AB"}, {"AB", "A<"}, {"AB"}}},
        {"a building of a larger footprint", {{"AB"}, {"AB"}, {"AB", "A+"}, {"AB"}}},
        {"a building outside the grid", {{"AB", "A-"}, {"AB"}, {"AB"}, {"B"}, {"AB"}}},
        {"filings within one cycle", {{"AB"}, {"AB", "", true}, {"ABA", "", true}, {"AB"}, {"AB"}}},
        {"a building filed twice in a cycle", {{"ABB"}, {"ABB"}, {"AB"}, {"ABB"}}},
        {"emptied between cycles", {{"ABC"}, {"ABC"}, {"ABC", "clear"}, {"ABC"}, {"AB", "clear"}, {"AB"}}},
    };
    for (const TFilingCase& c : cases) {
        TCycleGuard cycle;
        TestWorld w(40, 80);
        THouseType small = FootprintType(2, 2);
        // Its centre lies a grid cell east of the small one's at the same reference cell.
        THouseType large = FootprintType(22, 1);
        // A and B share a grid cell, C and D stand in others.
        std::vector<THouse*> houses{w.AddPlayerHouse(0, 10, 20, &small), w.AddPlayerHouse(1, 11, 19, &small),
                                    w.AddPlayerHouse(0, 25, 20, &small), w.AddPlayerHouse(1, 10, 50, &small)};
        ResetTargetGrid();
        TKeptGrid kept;
        g_FrameCounter = 100;
        for (std::size_t i = 0; i < c.cycles.size(); ++i) {
            const TCycle& cy = c.cycles[i];
            if (!cy.same)
                ++g_FrameCounter;
            Apply(cy.change, houses, large, kept);
            for (std::size_t k = 0; k < cy.filed.size(); ++k) {
                THouse* h = houses[static_cast<std::size_t>(cy.filed[k] - 'A')];
                AddHouseToTargetGrid(h);
                kept.File(h);
                // Searches read the grid in the middle of a cycle too.
                ExpectAsKept(kept, std::string(c.name) + ", cycle " + std::to_string(i) + ", filing " + std::to_string(k));
            }
            EXPECT_EQ(Saved(), SavedAsKept(kept)) << c.name << ", cycle " << i;
        }
    }
}

TEST(TargetGrid, RestoredEntriesComeBeforeTheCyclesFiledAfterTheLoad)
{
    TCycleGuard cycle;
    TestWorld w(40, 80);
    THouseType small = FootprintType(2, 2);
    THouse* a = w.AddPlayerHouse(0, 10, 20, &small);
    THouse* b = w.AddPlayerHouse(1, 25, 20, &small);
    ResetTargetGrid();
    TKeptGrid kept;
    for (std::uint32_t f = 10; f < 14; ++f) {
        g_FrameCounter = f;
        for (THouse* h : {a, b, a}) {
            AddHouseToTargetGrid(h);
            kept.File(h);
        }
    }
    const std::vector<std::uint8_t> saved = Saved();
    ASSERT_EQ(saved, SavedAsKept(kept));

    TIfStreamMemory in(saved.data(), static_cast<std::int32_t>(saved.size()));
    TTargetGridImage image;
    ASSERT_TRUE(ReadTargetGrid(in, image));
    ASSERT_TRUE(RestoreTargetGrid(image));
    ExpectAsKept(kept, "restored");
    EXPECT_EQ(Saved(), saved);
    // The loaded game files on in the cycle it was saved in and in the next ones.
    for (std::uint32_t f = 13; f < 16; ++f) {
        g_FrameCounter = f;
        for (THouse* h : {a, b, a}) {
            AddHouseToTargetGrid(h);
            kept.File(h);
        }
        ExpectAsKept(kept, "cycle " + std::to_string(f) + " after the load");
    }
    EXPECT_EQ(Saved(), SavedAsKept(kept));
}

} // namespace target_grid_test
