#include "world/movement/movement_state.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/error_log.h"
#include "core/memory_stream.h"
#include "world/map/map_grid.h"
#include "world/map/unit_cell_marks.h"
#include "world/movement/passability.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

constexpr std::uint8_t kSlots = 8;
constexpr std::int32_t kEntryBytes = 9;
constexpr std::int32_t kPairBytes = 8;

TUnit** ListOf(std::size_t cell)
{
    return g_pUnitsMap != nullptr && cell < g_MapCellCount ? g_pUnitsMap[cell] : nullptr;
}

void WritePairs(TOfStreamMemory& out, const std::vector<TCellPair>& queue)
{
    out.WriteU32(static_cast<std::uint32_t>(queue.size()));
    for (const TCellPair& c : queue) {
        out.WriteI32(c.x);
        out.WriteI32(c.y);
    }
}

bool ReadPairs(TIfStreamMemory& in, std::uint32_t width, std::uint32_t height, std::vector<std::int32_t>& pairs)
{
    std::uint32_t count = 0;
    if (!in.ReadU32(count) || count > static_cast<std::uint32_t>(in.Remaining() / kPairBytes))
        return false;
    pairs.resize(std::size_t{count} * 2);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        in.ReadI32(pairs[i]);
        in.ReadI32(pairs[i + 1]);
        if (pairs[i] < 0 || pairs[i + 1] < 0 || static_cast<std::uint32_t>(pairs[i]) >= width
            || static_cast<std::uint32_t>(pairs[i + 1]) >= height)
            return false;
    }
    return !in.Failed();
}

std::vector<TCellPair> Pairs(const std::vector<std::int32_t>& flat)
{
    std::vector<TCellPair> pairs;
    pairs.reserve(flat.size() / 2);
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
        pairs.push_back({flat[i], flat[i + 1]});
    return pairs;
}

// 64-bit words of an array folded into one value: the maps hold a few hundred thousand bytes, which
// the byte-wise hash would take most of a millisecond over.
std::uint64_t FoldWords(const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint64_t s = 0x9E3779B97F4A7C15ull ^ bytes;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        s = (s ^ w) * 0xFF51AFD7ED558CCDull;
        s ^= s >> 32;
    }
    for (; i < bytes; ++i)
        s = (s ^ p[i]) * 1099511628211ull;
    return s;
}

} // namespace

void SaveMovementState(TOfStreamMemory& out)
{
    const bool maps = PassMapsBuilt();
    const std::uint32_t cells = maps ? static_cast<std::uint32_t>(g_MapCellCount) : 0;
    out.WriteU32(cells);
    for (std::uint32_t c = 0; c < cells; ++c)
        out.WriteU16(g_pLandPassMap[c]);
    for (std::uint32_t c = 0; c < cells; ++c)
        out.WriteU16(g_pVehiclePassMap[c]);
    if (cells != 0)
        out.Write(g_pLandPenalty, static_cast<std::int32_t>(cells));
    WritePairs(out, g_AdvancedPathReleaseQueue);
    WritePairs(out, g_AdvancedPathUnpathQueue);
    // A listed unit is named by its owner and its place in the owner's list; a unit the save does
    // not keep (the map's own) is not written.
    std::unordered_map<const TUnit*, std::pair<std::uint8_t, std::uint32_t>> known;
    for (std::uint8_t slot = 0; slot < kSlots; ++slot) {
        std::uint32_t i = 0;
        for (const TUnit* u = g_Strateg[slot] != nullptr ? g_Strateg[slot]->FirstUnit : nullptr; u != nullptr;
             u = u->m_pNext, ++i)
            known.emplace(u, std::make_pair(slot, i));
    }
    std::vector<TCellListEntry> entries;
    for (std::size_t c = 0; g_pUnitsMap != nullptr && c < g_MapCellCount; ++c) {
        TUnit** list = ListOf(c);
        for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
            if (auto it = known.find(list[i]); it != known.end())
                entries.push_back({static_cast<std::uint32_t>(c), it->second.first, it->second.second});
    }
    out.WriteU32(static_cast<std::uint32_t>(entries.size()));
    for (const TCellListEntry& e : entries) {
        out.WriteU32(e.cell);
        out.WriteU8(e.slot);
        out.WriteU32(e.index);
    }
}

bool ReadMovementState(TIfStreamMemory& in, std::uint32_t width, std::uint32_t height, TMovementImage& image)
{
    auto refuse = [](const char* what) {
        ReportError2("Movement state: ", what);
        return false;
    };
    if (!in.ReadU32(image.cells))
        return refuse("the block is cut short");
    if (image.cells != 0 && image.cells != width * height)
        return refuse("the pass maps are made for another map");
    if (std::int64_t{image.cells} * 5 > in.Remaining())
        return refuse("the pass maps are cut short");
    image.land.resize(image.cells);
    image.vehicle.resize(image.cells);
    image.penalty.resize(image.cells);
    for (std::uint16_t& v : image.land)
        in.ReadU16(v);
    for (std::uint16_t& v : image.vehicle)
        in.ReadU16(v);
    if (image.cells != 0)
        in.Read(image.penalty.data(), static_cast<std::int32_t>(image.cells));
    const auto passValue = [](std::uint16_t v) { return v == 0 || v == PASS_BLOCKED; };
    if (!std::all_of(image.land.begin(), image.land.end(), passValue)
        || !std::all_of(image.vehicle.begin(), image.vehicle.end(), passValue))
        return refuse("a pass map holds a value other than free and blocked");
    if (!ReadPairs(in, width, height, image.release) || !ReadPairs(in, width, height, image.unpath))
        return refuse("the waiting vehicle blocks are cut short or off the map");
    std::uint32_t count = 0;
    if (!in.ReadU32(count) || count > static_cast<std::uint32_t>(in.Remaining() / kEntryBytes))
        return refuse("the cell lists are cut short");
    image.lists.resize(count);
    std::uint32_t run = 0;
    for (std::size_t i = 0; i < image.lists.size(); ++i) {
        TCellListEntry& e = image.lists[i];
        in.ReadU32(e.cell);
        in.ReadU8(e.slot);
        in.ReadU32(e.index);
        if (e.slot >= kSlots || e.cell >= width * height)
            return refuse("a cell list names a cell off the map or an owner that is none");
        // Cell by cell, each cell once, and no longer than a cell's list.
        if (i > 0 && e.cell < image.lists[i - 1].cell)
            return refuse("the cell lists are out of order");
        run = i > 0 && e.cell == image.lists[i - 1].cell ? run + 1 : 1;
        if (run > static_cast<std::uint32_t>(kCellUnitCapacity))
            return refuse("a cell list is longer than a cell holds");
    }
    if (in.Failed())
        return refuse("the block is cut short");
    return true;
}

bool CheckMovementImage(const TMovementImage& image, const std::uint32_t (&units)[8])
{
    for (const TCellListEntry& e : image.lists)
        if (e.slot >= kSlots || e.index >= units[e.slot]) {
            ReportError("Movement state: a cell list names no unit of the game");
            return false;
        }
    return true;
}

bool RestoreMovementState(const TMovementImage& image)
{
    if (image.cells != 0) {
        // Maps the load could not build for this size keep what it built, as a save without them
        // would: the check of the save took the block, so the load takes it too.
        if (!PassMapsBuilt() || image.cells != g_MapCellCount) {
            ReportError("Movement state: the pass maps do not fit the map; they are built afresh");
        } else {
            std::copy(image.land.begin(), image.land.end(), g_pLandPassMap);
            std::copy(image.vehicle.begin(), image.vehicle.end(), g_pVehiclePassMap);
            std::copy(image.penalty.begin(), image.penalty.end(), g_pLandPenalty);
            MarkAllLayerRows();
        }
    }
    g_AdvancedPathReleaseQueue = Pairs(image.release);
    g_AdvancedPathUnpathQueue = Pairs(image.unpath);
    if (g_pUnitsMap == nullptr)
        return image.lists.empty();
    std::vector<TUnit*> units[kSlots];
    std::uint32_t counts[kSlots] = {};
    for (std::uint8_t slot = 0; slot < kSlots; ++slot) {
        for (TUnit* u = g_Strateg[slot] != nullptr ? g_Strateg[slot]->FirstUnit : nullptr; u != nullptr; u = u->m_pNext)
            units[slot].push_back(u);
        counts[slot] = static_cast<std::uint32_t>(units[slot].size());
    }
    if (!CheckMovementImage(image, counts))
        return false;
    // Every list is emptied and filled again in the saved order. A unit is listed only in its own
    // cell and once: moving on, it leaves the list of that cell alone, and a unit left behind in
    // another would outlive its death there. An entry that breaks this (a damaged save whose unit
    // images the check found in range) is left out, and the unit stays unlisted, as a unit off the
    // inner map is.
    for (std::size_t c = 0; c < g_MapCellCount; ++c)
        if (TUnit** list = ListOf(c))
            std::fill(list, list + kCellUnitCapacity, nullptr);
    MarkAllLayerRows();
    std::unordered_map<const TUnit*, bool> listed;
    for (const TCellListEntry& e : image.lists) {
        TUnit* u = units[e.slot][e.index];
        if (!CellPointInMap({u->MapX, u->MapY}) || CellIndex(u->MapX, u->MapY) != e.cell || listed.contains(u)
            || !ListUnitInCell(static_cast<std::uint32_t>(e.cell), u)) {
            ReportErrorInt("Movement state: a unit listed twice or outside its cell is left out, cell ", e.cell);
            continue;
        }
        listed.emplace(u, true);
    }
    return true;
}

void HashMovementState(TSimHash& h)
{
    const std::uint32_t cells = PassMapsBuilt() ? static_cast<std::uint32_t>(g_MapCellCount) : 0;
    h.Value(cells);
    if (cells != 0) {
        h.Value(FoldWords(g_pLandPassMap, cells * sizeof(std::uint16_t)));
        h.Value(FoldWords(g_pVehiclePassMap, cells * sizeof(std::uint16_t)));
        h.Value(FoldWords(g_pLandPenalty, cells));
    }
    // Each listed unit by its owner and table index, cell by cell in the lists' order.
    std::uint64_t s = 0;
    std::uint32_t listed = 0;
    for (std::size_t c = 0; g_pUnitsMap != nullptr && c < g_MapCellCount; ++c) {
        TUnit** list = ListOf(c);
        for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i, ++listed) {
            const std::uint64_t w = (std::uint64_t{c} << 24) ^ (std::uint64_t{list[i]->Player} << 16) ^ list[i]->m_Index;
            s = (s ^ w) * 0xFF51AFD7ED558CCDull;
            s ^= s >> 32;
        }
    }
    h.Value(listed);
    h.Value(s);
}
