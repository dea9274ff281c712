// The target grid and what fills and empties it.
#include "world/combat/target_grid.h"

#include <algorithm>
#include <unordered_map>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/memory_stream.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/game_state.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

TTargetGrid g_TargetGrid;
std::uint8_t g_DiplomacyMatrix[8][8] = {};

namespace {

std::int32_t MapColumns()
{
    return static_cast<std::int32_t>(g_MapWidth) * kCellWidth / TTargetGrid::kCellWidth;
}
std::int32_t MapRows()
{
    return static_cast<std::int32_t>(g_MapHeight) * kRowStep / TTargetGrid::kCellHeight;
}

// A grid made for another map is sized anew before anything is filed in it.
void FitToMap(TTargetGrid& g)
{
    if (g.CellCount() == 0 || g.Columns() != MapColumns() || g.Rows() != MapRows())
        g.Reset();
}

constexpr std::uint8_t kNeutralSlot = 8;

// The first unit of an owner's list: the eight players' and the neutral one.
TUnit* FirstUnitOf(std::uint8_t slot)
{
    if (slot == kNeutralSlot)
        return g_NeutralUnitList;
    return slot < 8 && g_Strateg[slot] != nullptr ? g_Strateg[slot]->FirstUnit : nullptr;
}

std::uint32_t HouseCountOf(std::uint8_t slot)
{
    if (g_pHouse[slot] == nullptr)
        return 0;
    return slot == kNeutralSlot ? g_NeutralHouseCount : NumHouse[slot];
}

struct TGridRef {
    std::uint8_t slot;
    std::uint32_t index;
};

void WriteEntries(TOfStreamMemory& out, const std::vector<TTargetGridEntry>& entries)
{
    out.WriteU32(static_cast<std::uint32_t>(entries.size()));
    for (const TTargetGridEntry& e : entries) {
        out.WriteU32(e.cell);
        out.WriteU8(e.slot);
        out.WriteU32(e.index);
    }
}

bool ReadEntries(TIfStreamMemory& in, std::vector<TTargetGridEntry>& entries)
{
    constexpr std::int32_t kEntryBytes = 9;
    std::uint32_t count = 0;
    if (!in.ReadU32(count) || count > static_cast<std::uint32_t>(in.Remaining() / kEntryBytes))
        return false;
    entries.resize(count);
    for (TTargetGridEntry& e : entries) {
        in.ReadU32(e.cell);
        in.ReadU8(e.slot);
        in.ReadU32(e.index);
        if (e.slot > kNeutralSlot)
            return false;
    }
    return !in.Failed();
}

} // namespace

bool TTargetGrid::PutUnit(std::size_t cell, TUnit* unit)
{
    if (cell >= m_Units.size())
        return false;
    m_Units[cell].push_back(unit);
    return true;
}

bool TTargetGrid::PutHouse(std::size_t cell, THouse* house)
{
    if (cell >= m_Houses.size())
        return false;
    OpenFiling();
    TFiledHouse entry;
    entry.house = house;
    entry.cell = static_cast<std::int64_t>(cell);
    entry.put = true;
    FileEntry(entry);
    return true;
}

void SaveTargetGrid(TOfStreamMemory& out)
{
    // Entries are named by what owns them; an entry of nothing known is not written.
    std::unordered_map<const void*, TGridRef> known;
    for (std::uint8_t slot = 0; slot <= kNeutralSlot; ++slot) {
        std::uint32_t i = 0;
        for (const TUnit* u = FirstUnitOf(slot); u != nullptr; u = u->m_pNext, ++i)
            known.emplace(u, TGridRef{slot, i});
        for (std::uint32_t h = 0; h < HouseCountOf(slot); ++h)
            known.emplace(&g_pHouse[slot][h], TGridRef{slot, h});
    }
    TTargetGridImage image;
    const TTargetGrid& g = g_TargetGrid;
    const std::vector<std::vector<THouse*>> houses = g.AllHouseEntries();
    for (std::size_t c = 0; c < g.CellCount(); ++c) {
        for (const TUnit* u : g.UnitsAt(c))
            if (auto it = known.find(u); it != known.end())
                image.units.push_back({static_cast<std::uint32_t>(c), it->second.slot, it->second.index});
        for (const THouse* h : houses[c])
            if (auto it = known.find(h); it != known.end())
                image.houses.push_back({static_cast<std::uint32_t>(c), it->second.slot, it->second.index});
    }
    WriteEntries(out, image.units);
    WriteEntries(out, image.houses);
}

bool ReadTargetGrid(TIfStreamMemory& in, TTargetGridImage& image)
{
    if (!ReadEntries(in, image.units) || !ReadEntries(in, image.houses)) {
        ReportError("Target grid: the entries are cut short or bad");
        return false;
    }
    return true;
}

std::size_t TargetGridCellCount(std::uint32_t mapWidth, std::uint32_t mapHeight)
{
    const std::size_t columns = static_cast<std::size_t>(mapWidth) * kCellWidth / TTargetGrid::kCellWidth;
    const std::size_t rows = static_cast<std::size_t>(mapHeight) * kRowStep / TTargetGrid::kCellHeight;
    return columns * rows + 200;
}

bool CheckTargetGridImage(const TTargetGridImage& image, const TTargetGridCounts& counts)
{
    auto names = [&](const TTargetGridEntry& e, const std::uint32_t (&count)[kNeutralSlot + 1]) {
        return e.slot <= kNeutralSlot && e.cell < counts.cells && e.index < count[e.slot];
    };
    const bool ok = std::all_of(image.units.begin(), image.units.end(), [&](const TTargetGridEntry& e) { return names(e, counts.units); }) &&
                    std::all_of(image.houses.begin(), image.houses.end(), [&](const TTargetGridEntry& e) { return names(e, counts.houses); });
    if (!ok)
        ReportError("Target grid: an entry names no unit or building of the game");
    return ok;
}

bool RestoreTargetGrid(const TTargetGridImage& image)
{
    g_TargetGrid.Reset();
    std::vector<TUnit*> units[kNeutralSlot + 1];
    TTargetGridCounts counts;
    counts.cells = g_TargetGrid.CellCount();
    for (std::uint8_t slot = 0; slot <= kNeutralSlot; ++slot) {
        for (TUnit* u = FirstUnitOf(slot); u != nullptr; u = u->m_pNext)
            units[slot].push_back(u);
        counts.units[slot] = static_cast<std::uint32_t>(units[slot].size());
        counts.houses[slot] = HouseCountOf(slot);
    }
    if (!CheckTargetGridImage(image, counts))
        return false;
    for (const TTargetGridEntry& e : image.units)
        g_TargetGrid.PutUnit(e.cell, units[e.slot][e.index]);
    for (const TTargetGridEntry& e : image.houses)
        g_TargetGrid.PutHouse(e.cell, &g_pHouse[e.slot][e.index]);
    return true;
}

void RefillTargetGrid()
{
    g_TargetGrid.Reset();
    for (std::uint8_t slot = 0; slot < 8; ++slot) {
        for (TUnit* u = FirstUnitOf(slot); u != nullptr; u = u->m_pNext)
            if (u->Basic != nullptr && u->Dead == 0 && u->X > 0.0f && u->X <= static_cast<float>(g_MapPixelWidth) &&
                u->Y > 0.0f && u->Y <= static_cast<float>(g_MapPixelHeight))
                AddUnitToTargetGrid(u);
        for (std::uint32_t h = 0; h < HouseCountOf(slot); ++h) {
            THouse* house = &g_pHouse[slot][h];
            if (house->TypeRecord != nullptr && house->Destroyed == 0 &&
                static_cast<std::uint32_t>(house->X) < g_MapWidth && static_cast<std::uint32_t>(house->Y) < g_MapHeight)
                AddHouseToTargetGrid(house);
        }
    }
}

void TTargetGrid::Reset()
{
    m_Columns = MapColumns();
    m_Rows = MapRows();
    const std::size_t cells = static_cast<std::size_t>(m_Columns) * static_cast<std::size_t>(m_Rows) + 200;
    m_Units.assign(cells, {});
    m_Houses.assign(cells, {});
    m_HouseEntries.assign(cells, 0);
    ForgetHouseEntries();
}

void TTargetGrid::ClearUnits()
{
    for (auto& c : m_Units)
        c.clear();
}

void TTargetGrid::ClearHouses()
{
    for (auto& c : m_Houses)
        c.clear();
    std::fill(m_HouseEntries.begin(), m_HouseEntries.end(), 0u);
    ForgetHouseEntries();
}

void TTargetGrid::ForgetHouseEntries()
{
    m_Filed.clear();
    m_Runs.clear();
    m_CycleOpen = false;
    m_Following = false;
    m_OwnRun = false;
    m_Position = 0;
}

// A new cycle closes the last one's filing: one that filed all of the run it followed adds a
// repeat to it, one that stopped short of it files its part as a run of its own.
void TTargetGrid::OpenFiling()
{
    if (m_CycleOpen && m_Cycle == g_FrameCounter)
        return;
    if (m_CycleOpen && m_Following) {
        TFilingRun& last = m_Runs.back();
        if (m_Position == last.length) {
            ++last.repeats;
        } else if (m_Position > 0) {
            RunOfFollowedPart(0);
        }
    }
    m_CycleOpen = true;
    m_Cycle = g_FrameCounter;
    m_Following = !m_Runs.empty();
    m_OwnRun = false;
    m_Position = 0;
}

// The part of the followed run this cycle filed so far, copied as a run of its own, with room for
// `more` entries after it. The room is made first: the copy reads the run it appends to.
void TTargetGrid::RunOfFollowedPart(std::size_t more)
{
    const std::size_t from = m_Runs.back().begin;
    const std::size_t begin = m_Filed.size();
    m_Filed.reserve(begin + m_Position + more);
    for (std::size_t i = 0; i < m_Position; ++i)
        m_Filed.push_back(m_Filed[from + i]);
    m_Runs.push_back({begin, m_Position, 1});
}

// An entry the last run did not foresee: the cycle's filing so far becomes a run of its own,
// which takes this entry and the rest of the cycle's.
void TTargetGrid::FileEntry(const TFiledHouse& entry)
{
    if (m_Following) {
        RunOfFollowedPart(1);
        m_Following = false;
        m_OwnRun = true;
    } else if (!m_OwnRun) {
        m_Runs.push_back({m_Filed.size(), 0, 1});
        m_OwnRun = true;
    }
    m_Filed.push_back(entry);
    ++m_Runs.back().length;
    if (entry.cell < 0)
        return;
    const auto cell = static_cast<std::size_t>(entry.cell);
    ++m_HouseEntries[cell];
    std::vector<THouse*>& seen = m_Houses[cell];
    if (std::find(seen.begin(), seen.end(), entry.house) == seen.end())
        seen.push_back(entry.house);
}

std::vector<std::vector<THouse*>> TTargetGrid::AllHouseEntries() const
{
    std::vector<std::vector<THouse*>> cells(m_Houses.size());
    const auto file = [&cells](const TFiledHouse& e) {
        if (e.cell >= 0)
            cells[static_cast<std::size_t>(e.cell)].push_back(e.house);
    };
    for (const TFilingRun& run : m_Runs)
        for (std::uint32_t r = 0; r < run.repeats; ++r)
            for (std::size_t i = 0; i < run.length; ++i)
                file(m_Filed[run.begin + i]);
    if (m_CycleOpen && m_Following)
        for (std::size_t i = 0; i < m_Position; ++i)
            file(m_Filed[m_Runs.back().begin + i]);
    return cells;
}

void TTargetGrid::ClearBoth()
{
    ClearUnits();
    ClearHouses();
}

std::int64_t TTargetGrid::CellOf(float x, float y) const
{
    if (!(x >= 0.0f) || !(y >= 0.0f))
        return -1;
    const std::int64_t cell = static_cast<std::int64_t>(y * kInverseHeight) * m_Columns +
                              static_cast<std::int64_t>(x * kInverseWidth);
    return cell < static_cast<std::int64_t>(m_Units.size()) ? cell : -1;
}

void TTargetGrid::AddUnit(TUnit* u)
{
    const std::int64_t c = CellOf(u->X, u->Y);
    if (c >= 0)
        m_Units[static_cast<std::size_t>(c)].push_back(u);
}

bool TTargetGrid::RefiledAsBefore(const THouse* h)
{
    const TFilingRun& last = m_Runs.back();
    if (m_Position >= last.length)
        return false;
    const TFiledHouse& e = m_Filed[last.begin + m_Position];
    if (e.put || e.house != h || e.type != h->TypeRecord || e.x != h->X || e.y != h->Y)
        return false;
    ++m_Position;
    if (e.cell >= 0)
        ++m_HouseEntries[static_cast<std::size_t>(e.cell)];
    return true;
}

// Every standing building is filed every cycle, nearly always as the cycle before: inside a cycle
// already open that files as the last did, the building only counts, and the rest is kept out of
// line (its registers would make every call save and restore them).
void TTargetGrid::AddHouse(THouse* h)
{
    if (m_CycleOpen && m_Cycle == g_FrameCounter && m_Following && RefiledAsBefore(h))
        return;
    FileHouse(h);
}

__attribute__((noinline)) void TTargetGrid::FileHouse(THouse* h)
{
    OpenFiling();
    if (m_Following && RefiledAsBefore(h))
        return;
    TFiledHouse entry;
    entry.house = h;
    entry.type = h->TypeRecord;
    entry.x = h->X;
    entry.y = h->Y;
    // Out of the grid the entry is filed nowhere, but kept, so that the next cycle's filing of the
    // building still follows the run.
    const TFloatPoint centre = HouseCentre(h);
    entry.cell = CellOf(centre.x, centre.y);
    FileEntry(entry);
}

void TTargetGrid::RemoveUnit(const TUnit* u)
{
    for (auto& c : m_Units)
        c.erase(std::remove(c.begin(), c.end(), u), c.end());
}

std::uint32_t CountAllUnits()
{
    std::uint32_t n = 0;
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < UNIT_PLAYERS; ++p)
        if (g_Strateg[p] != nullptr && g_Strateg[p]->Dead == 0)
            n += NumUnits[p];
    return n;
}

void AddUnitToTargetGrid(TUnit* u)
{
    if (u == nullptr || !(u->X < static_cast<float>(g_MapPixelWidth)) || !(u->Y < static_cast<float>(g_MapPixelHeight)))
        return;
    FitToMap(g_TargetGrid);
    g_TargetGrid.AddUnit(u);
}

void AddHouseToTargetGrid(THouse* h)
{
    if (h == nullptr)
        return;
    FitToMap(g_TargetGrid);
    g_TargetGrid.AddHouse(h);
}

void ResetTargetGrid()
{
    g_TargetGrid.Reset();
}

// At a game's start the grids take the new map's size; what the loader has filed already stays,
// since the loaded game must search as the saved one did.
void ResetGlobalRecordGrid()
{
    FitToMap(g_TargetGrid);
}

// At a game's end no cell may keep a unit or building that is about to be freed.
void ResetGlobalRecordLists()
{
    g_TargetGrid.ClearBoth();
}

void ResetDiplomacyMatrix()
{
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            g_DiplomacyMatrix[a][b] = a == b ? 1 : 0;
    // A new game starts with nothing of the last one filed.
    g_TargetGrid.ClearBoth();
}

void ClearTargetGridUnits()
{
    g_TargetGrid.ClearUnits();
}
// Every 33 frames the units register afresh, and the attack points resting on them are counted
// afresh with them.
void RefreshTargetGridUnits()
{
    g_TargetGrid.ClearUnits();
    RecountAttackPoints();
}
void RefreshTargetGridHouses()
{
    g_TargetGrid.ClearHouses();
}
void RemoveUnitFromTargetGrid(const TUnit* unit)
{
    g_TargetGrid.RemoveUnit(unit);
}
