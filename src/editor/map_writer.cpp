/*
 * Turns the live map into the bytes of a map file in two steps: the cells, players, buildings and
 * units are first copied into plain records, and these are then written field by field to a memory
 * stream. SaveEditorMap runs both steps, compresses the stream to disk and then makes the preview.
 * List lengths are checked before they are narrowed to 16 bits. A false result can leave a partly
 * filled description or stream behind, so the caller must discard it. SaveEditorHouses writes the
 * neutral block alone and falls back to an empty one.
 */
#include "editor/map_writer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/error_log.h"
#include "core/memory_stream.h"
#include "editor/editor.h"
#include "scene/craters.h"
#include "scene/minimap.h"
#include "world/map/map_grid.h"
#include "world/map/trench_pieces.h"
#include "world/map/trenches.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

constexpr char kMagic[4] = {'~', 'A', 'M', 'p'};
constexpr std::size_t kMaxCount = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint16_t kKeptCodeFirst = kObjectTreeFirst;
constexpr std::uint16_t kKeptCodeLast = kObjectTrenchListFirst;
// Longest player name a record holds: its twentieth unit is the terminator.
constexpr std::size_t kPlayerNameChars = 19;

// Guards the casts to a 16-bit count: 65536 entries would be written as a count of 0 with the
// records still following, and a reader would lose its place.
bool CountFits(std::size_t n, const char* what)
{
    if (n <= kMaxCount)
        return true;
    ReportErrorInt(std::string("Map file not written: too many ") + what + ": ", static_cast<long long>(n));
    return false;
}

void WriteBytes(TOfStreamMemory& out, const std::vector<std::uint8_t>& bytes)
{
    out.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void WriteCell(TOfStreamMemory& out, const TMapFileCell& c)
{
    // The fields are written one by one, so padding in the struct never reaches the file. Their
    // order is the file's order.
    out.WriteU8(c.height);
    out.WriteU16(c.base);
    out.WriteU8(c.shade);
    out.WriteU8(c.reserved);
    for (std::uint16_t o : c.overlay)
        out.WriteU16(o);
    out.WriteU16(c.object);
}

} // namespace

// ---- the serialiser -----------------------------------------------------------------------------

bool WriteMapHead(TOfStreamMemory& out, const TMapFileData& map)
{
    // The product is taken in std::size_t because two 16-bit sides, such as 50000 x 50000, would
    // overflow an int.
    if (map.cells.size() != std::size_t{map.width} * map.height) {
        ReportError("Map file not written: the cells are not width x height");
        return false;
    }
    // Checked before the first byte, so a refused head leaves the stream as it was.
    if (!CountFits(map.players.size(), "players"))
        return false;
    out.Write(kMagic, sizeof kMagic);
    out.WriteU16(map.width);
    out.WriteU16(map.height);
    for (const TMapFileCell& c : map.cells)
        WriteCell(out, c);
    out.WriteU16(static_cast<std::uint16_t>(map.players.size()));
    for (const TMapPlayerRecord& p : map.players)
        WriteMapPlayerRecord(out, p);
    return true;
}

bool WriteMapNeutralBlock(TOfStreamMemory& out, std::span<const TMapHouseRecord> houses,
                          std::span<const TMapUnitRecord> units)
{
    // Both lists are checked before either is written; otherwise a refusal over the units would
    // leave the houses in the stream.
    if (!CountFits(houses.size(), "neutral houses") || !CountFits(units.size(), "neutral units"))
        return false;
    out.WriteU16(static_cast<std::uint16_t>(houses.size()));
    for (const TMapHouseRecord& h : houses)
        WriteMapHouseRecord(out, h);
    out.WriteU16(static_cast<std::uint16_t>(units.size()));
    for (const TMapUnitRecord& u : units)
        WriteMapUnitRecord(out, u);
    return true;
}

bool WriteMapTail(TOfStreamMemory& out, const TMapFileTail& tail)
{
    // The blocks are cumulative: with blocks at 3 the craters, the water and the neutral block are
    // written, and the trench list and port points are left out. With 0 nothing is written.
    if (tail.blocks >= 1)
        WriteBytes(out, tail.craters);
    if (tail.blocks >= 2)
        WriteBytes(out, tail.water);
    if (tail.blocks >= 3 && !WriteMapNeutralBlock(out, tail.neutralHouses, tail.neutralUnits))
        return false;
    if (tail.blocks >= 4)
        WriteBytes(out, tail.trenchList);
    if (tail.blocks >= 5) {
        // The earlier blocks are already in the stream here, so a refusal leaves an incomplete
        // tail.
        if (!CountFits(tail.portPoints.size(), "port points"))
            return false;
        out.WriteU16(static_cast<std::uint16_t>(tail.portPoints.size()));
        for (const TPortPoint& p : tail.portPoints) {
            out.WriteU16(p.x);
            out.WriteU16(p.y);
        }
    }
    return true;
}

bool WriteMapObjects(TOfStreamMemory& out, const TMapFileData& map, TMapHouseRecordWriter writeHouse,
                     TMapUnitRecordWriter writeUnit)
{
    // The slots beyond the player count are checked too, because their counts are written even
    // though their records are not.
    for (int s = 0; s < MAP_PLAYER_SLOTS; ++s)
        if (!CountFits(map.houses[s].size(), "houses") || !CountFits(map.units[s].size(), "units"))
            return false;
    // Only the players' own slots carry records; the loader reads no further.
    const std::size_t slots = std::min<std::size_t>(map.players.size(), MAP_PLAYER_SLOTS);
    for (const auto& houses : map.houses)
        out.WriteU16(static_cast<std::uint16_t>(houses.size()));
    for (std::size_t s = 0; s < slots; ++s)
        for (const TMapHouseRecord& h : map.houses[s])
            writeHouse(out, h);
    for (const auto& units : map.units)
        out.WriteU16(static_cast<std::uint16_t>(units.size()));
    for (std::size_t s = 0; s < slots; ++s)
        for (const TMapUnitRecord& u : map.units[s])
            writeUnit(out, u);
    return true;
}

bool WriteMapImage(TOfStreamMemory& out, const TMapFileData& map, const TMapFileTail& tail)
{
    // The order of the calls is the order of the parts in the file, and the first failure stops
    // the rest.
    return WriteMapHead(out, map) && WriteMapObjects(out, map, WriteMapHouseRecord, WriteMapUnitRecord) &&
           WriteMapTail(out, tail);
}

// ---- the editor's side --------------------------------------------------------------------------

std::uint16_t MapFileObjectCode(std::uint16_t code, std::uint8_t cellFlag)
{
    // Code 9700 is kept and 9701 becomes 0. The blocked bit is added after that choice, so a
    // blocked cell whose code is dropped is written as 32768, not 0. A flag byte other than 1 does
    // not set the bit.
    const std::uint16_t kept = code >= kKeptCodeFirst && code <= kKeptCodeLast ? code : kObjectFree;
    return static_cast<std::uint16_t>(cellFlag == 1 ? kept | MAP_BLOCKED_BIT : kept);
}

// This changes the live object map, not a copy, and the change stays even if the save that follows
// fails.
void ClearDestroyedHouseCells()
{
    if (g_pObjectMap == nullptr)
        return;
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        const std::uint16_t code = g_pObjectMap[i];
        if (code < kObjectPlayerHouseFirst || code > kObjectPlayerHouseLast)
            continue;
        // A code naming no building of its player's array is left alone: it names nothing to clear.
        const THouse* h = HouseFromObjectCode(code);
        if (h != nullptr && h->Destroyed != 0)
            g_pObjectMap[i] = kObjectFree;
    }
}

namespace {

TMapPlayerRecord PlayerRecord(const TStrateg* player)
{
    // A null player still gives a record, holding the type's defaults, so that a record's position
    // stays equal to its player number.
    TMapPlayerRecord r;
    if (player == nullptr)
        return r;
    const std::size_t n = std::min(player->Name.size(), kPlayerNameChars);
    std::copy_n(player->Name.begin(), n, r.name);
    r.nation = player->Nation;
    r.byte41 = player->SetupByte;
    r.byte42 = player->WarTemplate;
    return r;
}

TMapHouseRecord HouseRecord(const THouse& h, bool withPortSide)
{
    TMapHouseRecord r;
    r.x = h.X;
    r.y = h.Y;
    r.type = h.HouseType;
    r.state = h.BuildWork;
    r.strength = h.HitPoints;
    // The port side is filled in only for a port, and only when the caller asks for it; otherwise
    // the field keeps its default.
    if (withPortSide && h.HouseType == HOUSE_PORT)
        r.portSide = h.m_ShipSideForPort;
    return r;
}

// The standing buildings of an array, in array order.
bool StandingHouses(const THouse* houses, std::uint32_t count, bool withPortSide, std::vector<TMapHouseRecord>& out)
{
    out.clear();
    // A null array gives an empty list and succeeds. Destroyed buildings are skipped, so a
    // record's position is not the building's array index: with building 1 of 0 to 2 destroyed,
    // record 1 is building 2.
    for (std::uint32_t i = 0; houses != nullptr && i < count; ++i)
        if (houses[i].Destroyed == 0)
            out.push_back(HouseRecord(houses[i], withPortSide));
    return CountFits(out.size(), "houses");
}

// The units of a list from its last to its head: the order in which the loader has to make them
// to build the same list again.
bool UnitsOldestFirst(const TUnit* head, bool withOrient, std::vector<TMapUnitRecord>& out)
{
    out.clear();
    for (const TUnit* u = head; u != nullptr; u = u->m_pNext) {
        // Checked before each unit is added, so the walk stops at the 65536th unit. This also ends
        // a list that loops back on itself.
        if (!CountFits(out.size() + 1, "units"))
            return false;
        TMapUnitRecord r;
        r.x = u->X;
        r.y = u->Y;
        r.type = u->Type;
        // The direction is stored plus one, so 3 is written as 4 and 0 is never a real direction.
        // One outside the range leaves the record's default.
        if (withOrient && u->Orient >= 0 && u->Orient < UNIT_ORIENTS)
            r.orient = static_cast<std::uint8_t>(u->Orient + 1);
        out.push_back(r);
    }
    std::reverse(out.begin(), out.end());
    return true;
}

std::vector<std::uint8_t> StreamBytes(const TOfStreamMemory& s)
{
    return {s.Data(), s.Data() + s.Size()};
}

std::vector<std::uint8_t> WaterBlock()
{
    TOfStreamMemory out;
    if (g_pWater != nullptr) {
        g_pWater->SaveWater(out);
    } else {
        // Without a water object the map is dry: a blank grid and no coast zones.
        for (std::uint32_t i = 0; i < 2 * g_MapCellCount; ++i)
            out.WriteU16(0);
        out.WriteU16(0);
    }
    return StreamBytes(out);
}

} // namespace

bool DescribeNeutralObjects(std::vector<TMapHouseRecord>& houses, std::vector<TMapUnitRecord>& units)
{
    // The units are not gathered when the houses fail, so the lists are not to be used after a
    // false result.
    return StandingHouses(g_pHouse[kNeutralHouseSlot], g_NeutralHouseCount, false, houses) &&
           UnitsOldestFirst(g_NeutralUnitList, false, units);
}

bool DescribeEditorMap(TMapFileData& map, TMapFileTail& tail)
{
    // Both are reset first, so a description used before keeps no players or buildings of the last
    // map.
    map = {};
    tail = {};
    if (g_pCellInfo == nullptr || g_pHeightMap == nullptr || g_pObjectMap == nullptr || g_pCellFlags == nullptr) {
        ReportError("Map file not written: there is no map");
        return false;
    }
    map.width = g_MapWidth;
    map.height = g_MapHeight;
    map.cells.resize(g_MapCellCount);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        TMapFileCell& c = map.cells[i];
        const TMapCell& cell = g_pCellInfo[i];
        c.height = g_pHeightMap[i];
        c.base = cell.base;
        c.shade = cell.shade;
        c.reserved = cell.reserved;
        std::copy(std::begin(cell.overlay), std::end(cell.overlay), c.overlay);
        c.object = MapFileObjectCode(g_pObjectMap[i], g_pCellFlags[i]);
        // A trench piece is written as 11000 + its kind: its index names a piece of this session
        // only, and the loader lays the piece again.
        const std::uint16_t code = g_pObjectMap[i];
        // MapFileObjectCode has already turned the piece's code into 0, so a piece whose index or
        // kind is out of range stays written as an empty cell, with the blocked bit if its flag is
        // 1.
        if (code >= kObjectTrenchPieceFirst && code <= kObjectTrenchPieceLast && g_pTrenchPieces != nullptr &&
            code - kObjectTrenchPieceFirst < static_cast<int>(g_pTrenchPieces->pieces.size())) {
            // For example, code 11025 names piece 25; if that piece is of kind 3, the file gets
            // 11003.
            const std::uint8_t kind = g_pTrenchPieces->pieces[code - kObjectTrenchPieceFirst]->kind;
            if (kind < kTrenchPieceKinds)
                c.object = static_cast<std::uint16_t>((kObjectTrenchPieceFirst + kind) |
                                                      (g_pCellFlags[i] == 1 ? MAP_BLOCKED_BIT : 0));
        }
    }
    const std::uint16_t players = std::min<std::uint16_t>(g_wNumPlayer, MAP_PLAYER_SLOTS);
    for (std::uint16_t p = 0; p < players; ++p) {
        const TStrateg* player = g_Strateg[p];
        map.players.push_back(PlayerRecord(player));
        // A null player has no units, but the buildings in its slot are still collected.
        if (!StandingHouses(g_pHouse[p], NumHouse[p], true, map.houses[p]) ||
            !UnitsOldestFirst(player != nullptr ? player->FirstUnit : nullptr, true, map.units[p]))
            return false;
    }

    TOfStreamMemory craters;
    SaveCraters(craters);
    tail.craters = StreamBytes(craters);
    tail.water = WaterBlock();
    if (!DescribeNeutralObjects(tail.neutralHouses, tail.neutralUnits))
        return false;
    TOfStreamMemory trenches;
    g_TrenchList.SaveTrenchList(trenches);
    tail.trenchList = StreamBytes(trenches);
    tail.portPoints = g_PortPoints;
    return CountFits(tail.portPoints.size(), "port points");
}

bool SaveEditorMap(const char* path)
{
    // A null path becomes an empty name, which the test below refuses.
    const std::string name = path != nullptr ? path : "";
    // The preview's name replaces the extension; without one it would eat into the map's name.
    if (name.size() < 5 || name[name.size() - 4] != '.') {
        ReportError2("Map not saved: the name needs a four-character extension: ", name);
        return false;
    }
    // Done only once the name is accepted, so a refused name leaves the live map unchanged.
    ClearDestroyedHouseCells();
    TMapFileData map;
    TMapFileTail tail;
    TOfStreamMemory out;
    // The file is reached only when the whole image is in memory, so a map that cannot be
    // described or serialised touches nothing on disk.
    if (!DescribeEditorMap(map, tail) || !WriteMapImage(out, map, tail) || !out.SaveCompressed(name.c_str())) {
        ReportError2("Map not saved: ", name);
        return false;
    }
    out.Free();
    // SaveMiniMapPreview logs its own failure.
    return SaveMiniMapPreview(name.c_str());
}

std::uint32_t SaveEditorHouses(TOfStreamMemory& out)
{
    std::vector<TMapHouseRecord> houses;
    std::vector<TMapUnitRecord> units;
    // After a failure either list may be partly filled, so both are emptied to give two counts of
    // 0.
    if (!DescribeNeutralObjects(houses, units)) {
        // The block must stay readable: a save without the map's own objects still loads.
        houses.clear();
        units.clear();
    }
    // The lists have passed the count check or are empty, so this call cannot refuse them.
    WriteMapNeutralBlock(out, houses, units);
    // The result counts the neutral units, not the houses.
    return static_cast<std::uint32_t>(units.size());
}
