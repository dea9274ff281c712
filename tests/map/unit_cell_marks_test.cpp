#include "world/map/unit_cell_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_world.h"
#include "world/map/map_grid.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace unit_cell_marks_test {

namespace {

using testworld::TestWorld;

// The cells from first to last whose lists hold a unit, read from the lists themselves.
std::vector<std::size_t> ListedCells(std::size_t first, std::size_t last)
{
    std::vector<std::size_t> cells;
    for (std::size_t c = first; c <= last; ++c)
        if (g_pUnitsMap[c] != nullptr && g_pUnitsMap[c][0] != nullptr)
            cells.push_back(c);
    return cells;
}

std::vector<std::size_t> VisitedCells(std::size_t first, std::size_t last)
{
    std::vector<std::size_t> cells;
    ForMarkedUnitCells(first, last, [&](std::size_t c) {
        cells.push_back(c);
        return true;
    });
    return cells;
}

} // namespace

// A map 100 cells wide: its rows start and end inside the marks' words.
TEST(UnitCellMarks, ScansVisitTheCellsThatHoldUnitsInOrderAsUnitsComeAndGo)
{
    struct Step {
        const char* what;
        int unit;     // index into the units made by the case
        int x;        // the cell it goes to; -1: off the map's lists
        int y;
    };
    const Step steps[] = {
        {"joins a cell at a word's first bit", 0, 64, 0},
        {"joins the cell before it", 1, 63, 0},
        {"joins a cell that holds one", 2, 63, 0},
        {"leaves a cell another still holds", 2, -1, 0},
        {"leaves its cell empty", 1, -1, 0},
        {"walks on to a row's last cell", 0, 99, 10},
        {"walks to the next row's first cell", 0, 0, 11},
        {"comes back to where it left", 1, 63, 0},
        {"walks to a row's middle", 2, 50, 20},
    };
    TestWorld w(100, 40);
    std::vector<TUnit*> units;
    for (int i = 0; i < 3; ++i) {
        TUnit* u = w.AddUnit(0, testworld::kRifleman, 5, 30);
        ASSERT_TRUE(RemoveUnitFromCell(u));
        units.push_back(u);
    }
    const std::size_t all = g_MapCellCount - 1;
    struct Range {
        std::size_t first;
        std::size_t last;
    } ranges[] = {{0, all}, {0, 63}, {63, 64}, {64, 64}, {60, 70}, {1000, 1100}, {1099, 1100}, {2040, 2060}, {5, 4}};
    std::vector<bool> listed(units.size(), false);
    for (const Step& s : steps) {
        const auto i = static_cast<std::size_t>(s.unit);
        TUnit* u = units[i];
        if (listed[i])
            ASSERT_TRUE(RemoveUnitFromCell(u)) << s.what;
        listed[i] = s.x >= 0;
        if (listed[i]) {
            u->MapX = static_cast<std::uint16_t>(s.x);
            u->MapY = static_cast<std::uint16_t>(s.y);
            ASSERT_TRUE(AddUnitToCell(static_cast<std::uint32_t>(CellIndex(s.x, s.y)), u)) << s.what;
        }
        for (const Range& r : ranges)
            EXPECT_EQ(VisitedCells(r.first, r.last), r.first <= r.last ? ListedCells(r.first, r.last) : std::vector<std::size_t>{})
                << s.what << ", cells " << r.first << " to " << r.last;
    }
    // A scan that is told to stop visits nothing more.
    std::vector<std::size_t> visited;
    EXPECT_FALSE(ForMarkedUnitCells(0, all, [&](std::size_t c) {
        visited.push_back(c);
        return false;
    }));
    EXPECT_EQ(visited.size(), 1u);
}

} // namespace unit_cell_marks_test
