/*
 * Turns the bytes of a map file into the running map, and writes house, unit and player records
 * back in the same layout. A load unpacks the file and parses its main part into a TMapFileData,
 * leaving the world alone; only then is the old map destroyed and the new one filled in a fixed
 * order, from cells and players to the optional blocks at the end. Work of other systems goes
 * through the table MapServices hands out, whose slots must be bound first. Whether the file was
 * compressed decides which form of house and unit record is read.
 */
#include "world/map/map_file.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <cmath>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/lifetimes.h"
#include "core/memory_stream.h"
#include "devices/d3d_device.h"
#include "devices/image_files.h"
#include "devices/quads.h"
#include "platform/bytes.h"
#include "platform/texture.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/terrain.h"
#include "world/map/trench_pieces.h"
#include "world/players/strateg.h"

// LoadMapFile sets the kind and the season together from the file's name: 3 for the names
// MapKindOfName singles out, otherwise 1.
std::uint32_t g_MapKind = 1;
std::uint32_t g_MapSeason = 1;
char g_MapName[260] = {};
std::uint8_t g_MapPlayerCount = 0;
TMapPoint g_SpecialPoints[MAP_MAX_SPECIAL_POINTS] = {};
std::uint8_t g_SpecialPointCount = 0;
std::vector<TPortPoint> g_PortPoints;

namespace {

constexpr char kMagic[3] = {'~', 'A', 'M'};

// Record fields are read from a copy of the whole record, so a cut record never leaves half a field.
bool ReadRecord(TIfStreamMemory& in, std::uint8_t* record, int size)
{
    return in.Read(record, size) == size;
}

// The old form keeps the position at bytes 8 and 12 and a 16-bit type at byte 34. The other fields
// stay at their defaults, and oldForm tells the record's users why.
bool ReadOldHouseRecord(TIfStreamMemory& in, TMapHouseRecord& out)
{
    std::uint8_t r[MAP_OLD_HOUSE_RECORD_SIZE];
    if (!ReadRecord(in, r, MAP_OLD_HOUSE_RECORD_SIZE))
        return false;
    out = {};
    out.x = plat::ReadI32LE(r + 8);
    out.y = plat::ReadI32LE(r + 12);
    out.type = plat::ReadU16LE(r + 34);
    out.oldForm = true;
    return true;
}

// The first 11 bytes are laid out alike in both forms.
void UnitFromBytes(const std::uint8_t* r, TMapUnitRecord& out)
{
    out.x = plat::ReadF32LE(r);
    out.y = plat::ReadF32LE(r + 4);
    out.type = plat::ReadU16LE(r + 8);
    out.orient = r[10];
}

bool ReadOldUnitRecord(TIfStreamMemory& in, TMapUnitRecord& out)
{
    std::uint8_t r[MAP_OLD_UNIT_RECORD_SIZE];
    if (!ReadRecord(in, r, MAP_OLD_UNIT_RECORD_SIZE))
        return false;
    UnitFromBytes(r, out);
    return true;
}

// Lets a parser make a run of reads and test for a cut file once, after the run.
bool CutShort(TIfStreamMemory& in)
{
    if (!in.Failed())
        return false;
    ReportError("Map file is cut short");
    return true;
}

} // namespace

// False means either a cut record or a strength that is not finite or lies beyond ten million
// either way; in the second case `out` is already filled in.
bool ReadMapHouseRecord(TIfStreamMemory& in, TMapHouseRecord& out)
{
    std::uint8_t r[MAP_HOUSE_RECORD_SIZE];
    if (!ReadRecord(in, r, MAP_HOUSE_RECORD_SIZE))
        return false;
    out = {};
    out.x = plat::ReadI32LE(r);
    out.y = plat::ReadI32LE(r + 4);
    out.type = r[8];
    out.state = plat::ReadU16LE(r + 10);
    out.strength = plat::ReadF32LE(r + 12);
    out.destroyed = r[16];
    out.byte28 = r[28];
    out.portSide = plat::ReadU32LE(r + 32);
    // The strength becomes the building's hit points.
    if (!std::isfinite(out.strength) || std::fabs(out.strength) > 1.0e7f) {
        ReportError("Map building record: a strength that is not a number");
        return false;
    }
    return true;
}

bool ReadMapUnitRecord(TIfStreamMemory& in, TMapUnitRecord& out)
{
    std::uint8_t r[MAP_UNIT_RECORD_SIZE];
    if (!ReadRecord(in, r, MAP_UNIT_RECORD_SIZE))
        return false;
    UnitFromBytes(r, out);
    return true;
}

namespace {

// The count may be at most MAP_HOUSE_RECORD_SIZE, the length of the shared array the zeros are
// copied from.
void WriteZeros(TOfStreamMemory& out, int count)
{
    static constexpr std::uint8_t kZeros[MAP_HOUSE_RECORD_SIZE] = {};
    out.Write(kZeros, count);
}

} // namespace

// Each field must land on the offset ReadMapHouseRecord takes it from. The first four writes fill
// 10 bytes with the padding, so the state is at 10, the strength at 12 and `destroyed` at 16; 17 +
// 11 puts byte28 at 28, and 29 + 3 puts portSide at 32. That ends at 36, hence the last run of
// zeros. The type is stored in one byte, so it must be below 256.
void WriteMapHouseRecord(TOfStreamMemory& out, const TMapHouseRecord& house)
{
    out.WriteI32(house.x);
    out.WriteI32(house.y);
    out.WriteU8(static_cast<std::uint8_t>(house.type));
    WriteZeros(out, 1);
    out.WriteU16(house.state);
    out.WriteF32(house.strength);
    out.WriteU8(house.destroyed);
    WriteZeros(out, 11);
    out.WriteU8(house.byte28);
    WriteZeros(out, 3);
    out.WriteU32(house.portSide);
    WriteZeros(out, MAP_HOUSE_RECORD_SIZE - 36);
}

// The fields take 4 + 4 + 2 + 1 = 11 bytes, the part UnitFromBytes reads; zeros fill the record up
// to its size.
void WriteMapUnitRecord(TOfStreamMemory& out, const TMapUnitRecord& unit)
{
    out.WriteF32(unit.x);
    out.WriteF32(unit.y);
    out.WriteU16(unit.type);
    out.WriteU8(unit.orient);
    WriteZeros(out, MAP_UNIT_RECORD_SIZE - 11);
}

// Nineteen characters and the terminator take 40 bytes, so the four single bytes land at 40 to 43,
// where ParseMapHead reads them.
void WriteMapPlayerRecord(TOfStreamMemory& out, const TMapPlayerRecord& player)
{
    // The last character stays the terminator whatever the name holds.
    for (int i = 0; i < 19; ++i)
        out.WriteU16(static_cast<std::uint16_t>(player.name[i]));
    out.WriteU16(0);
    out.WriteU8(player.nation);
    out.WriteU8(player.byte41);
    out.WriteU8(player.byte42);
    out.WriteU8(player.byte43);
}

// Three bytes decide; the fourth byte of the head is not compared here or in ParseMapHead.
bool IsPlainMapImage(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && std::memcmp(bytes.data(), kMagic, 3) == 0;
}

// An empty result means the file could not be unpacked. The flag may be null; when it is given, it
// later chooses the record forms in ParseMapHead, so it must travel with the content. A plain
// image is copied unchanged.
std::vector<std::uint8_t> UnpackMapFile(std::span<const std::uint8_t> file, const char* pathForLog, bool* compressed)
{
    if (IsPlainMapImage(file)) {
        if (compressed)
            *compressed = false;
        return {file.begin(), file.end()};
    }
    if (compressed)
        *compressed = true;
    std::uint32_t raw = 0;
    std::uint8_t* content = LoadCompressedBuffer(file, &raw, pathForLog);
    if (!content) {
        ReportError2(" Load_Pack_File failed ", pathForLog);
        return {};
    }
    // Copied out so that the loader's buffer can be given back at once and callers own an ordinary
    // vector.
    std::vector<std::uint8_t> out(content, content + raw);
    FreeCompressedFile(content);
    return out;
}

// Reads the parts in file order: head, cells, players, house counts, houses, unit counts, units.
// On success the stream stands at the optional blocks, where ReadTail goes on. On failure `out`
// may be partly filled and must not be used.
bool ParseMapHead(TIfStreamMemory& in, bool compressed, TMapFileData& out)
{
    out = {};
    out.compressed = compressed;
    std::uint8_t magic[4] = {};
    if (in.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 3) != 0) {
        ReportError("Wrong map file!");
        return false;
    }
    if (!in.ReadU16(out.width) || !in.ReadU16(out.height) || !MapSizeAllowed(out.width, out.height)) {
        ReportError("Map size out of range");
        return false;
    }
    const std::int64_t cellCount = std::int64_t{out.width} * out.height;
    // Checked before the resize and before the raw pointer walk, so a size larger than the file
    // can fill costs no allocation and p stays inside the data. The product is 64-bit because two
    // 16-bit sizes times the record size can pass 32 bits.
    if (cellCount * MAP_CELL_RECORD_SIZE > in.Remaining()) {
        ReportError("Map file is cut short");
        return false;
    }
    out.cells.resize(static_cast<std::size_t>(cellCount));
    const std::uint8_t* p = in.Data() + in.Pos();
    for (TMapFileCell& c : out.cells) {
        c.height = p[0];
        c.base = plat::ReadU16LE(p + 1);
        c.shade = p[3];
        c.reserved = p[4];
        for (int k = 0; k < 9; ++k)
            c.overlay[k] = plat::ReadU16LE(p + 5 + 2 * k);
        c.object = plat::ReadU16LE(p + 23);
        p += MAP_CELL_RECORD_SIZE;
    }
    // The cells were read through the raw pointer, so the stream itself still has to be moved past
    // them.
    in.Seek(in.Pos() + static_cast<std::int32_t>(cellCount * MAP_CELL_RECORD_SIZE));

    std::uint16_t playerCount = 0;
    in.ReadU16(playerCount);
    // The per-slot counts below hold eight entries only.
    if (playerCount > MAP_PLAYER_SLOTS) {
        ReportErrorInt("Map player count above 8: ", playerCount);
        return false;
    }
    out.players.resize(playerCount);
    for (TMapPlayerRecord& pr : out.players) {
        std::uint8_t r[MAP_PLAYER_RECORD_SIZE] = {};
        // The answer is not tested here; CutShort covers the player records and the house counts
        // together, after both are read.
        ReadRecord(in, r, MAP_PLAYER_RECORD_SIZE);
        for (int i = 0; i < 20; ++i)
            pr.name[i] = static_cast<char16_t>(plat::ReadU16LE(r + 2 * i));
        pr.name[19] = 0;
        pr.nation = r[40];
        pr.byte41 = r[41];
        pr.byte42 = r[42];
        pr.byte43 = r[43];
    }
    // The file holds a count for each slot, not just for the players it has: with 3 players the
    // counts of slots 3 to 7 are read to keep the position right, and their records are not looked
    // for.
    for (std::uint16_t& n : out.houseCounts)
        in.ReadU16(n);
    if (CutShort(in))
        return false;
    for (int slot = 0; slot < playerCount; ++slot) {
        const std::uint16_t n = out.houseCounts[slot];
        // Reported but not refused: the records are still read below in the old form.
        if (!compressed && n != 0)
            ReportError("ERROR!!!Houses failed on old map");
        // The bytes needed are compared with what is left before the list is resized, so a count
        // cannot ask for more records than the file holds.
        const std::int64_t need = std::int64_t{n} * (compressed ? MAP_HOUSE_RECORD_SIZE : MAP_OLD_HOUSE_RECORD_SIZE);
        if (need > in.Remaining()) {
            ReportError("Map file is cut short");
            return false;
        }
        out.houses[slot].resize(n);
        for (TMapHouseRecord& h : out.houses[slot]) {
            if (compressed) {
                ReadMapHouseRecord(in, h);
                // The type indexes the 25 per-player type counters.
                if (h.type >= MAP_HOUSE_TYPES) {
                    ReportErrorInt("Map house type out of range: ", h.type);
                    return false;
                }
            } else {
                ReadOldHouseRecord(in, h);
                if (h.type >= MAP_OLD_HOUSE_TYPES) {
                    ReportError("AAAAAAAAA");
                    return false;
                }
            }
        }
    }
    for (std::uint16_t& n : out.unitCounts)
        in.ReadU16(n);
    if (CutShort(in))
        return false;
    for (int slot = 0; slot < playerCount; ++slot) {
        const std::uint16_t n = out.unitCounts[slot];
        const std::int64_t need = std::int64_t{n} * (compressed ? MAP_UNIT_RECORD_SIZE : MAP_OLD_UNIT_RECORD_SIZE);
        if (need > in.Remaining()) {
            ReportError("Map file is cut short");
            return false;
        }
        out.units[slot].resize(n);
        for (TMapUnitRecord& u : out.units[slot]) {
            if (compressed)
                ReadMapUnitRecord(in, u);
            else
                ReadOldUnitRecord(in, u);
        }
    }
    return !CutShort(in);
}

// Only the first letter is tested in either case, so "Winter.dat" gives 3. The two random maps
// must match exactly, so "Random1r.dat" gives 1. A null name also gives 1.
std::uint32_t MapKindOfName(const char* name)
{
    if (!name)
        return 1;
    if (name[0] == 'w' || name[0] == 'W')
        return 3;
    if (std::strcmp(name, "random1r.dat") == 0 || std::strcmp(name, "random2r.dat") == 0)
        return 3;
    return 1;
}

// Picks the construction graphic from the size of the state: the larger the state, the lower the
// phase. With 4 phases and a buildTotal of 100, q is 25, so state 10 gives 3, 30 gives 2, 60 gives
// 1 and 90 gives 0. State 0 gives 0 as well.
std::uint8_t HouseBuildPhase(std::uint16_t state, std::uint8_t phases, std::uint16_t buildTotal)
{
    if (state == 0 || phases == 0)
        return 0;
    const std::uint32_t q = buildTotal / phases;
    int phase;
    if (state <= q)
        phase = phases - 1;
    else if (state <= 2 * q)
        phase = phases - 2;
    else if (state <= 3 * q)
        phase = phases - 3;
    else if (state <= 4 * q)
        phase = phases - 4;
    else
        phase = 0;
    // With fewer than four phases the subtraction can go below zero: 2 phases and a buildTotal of
    // 101 give q = 50, and state 101 lands in the third step with 2 - 3 = -1. As unsigned that is
    // huge, so one comparison catches it.
    if (static_cast<unsigned>(phase) >= phases)
        phase = 0;
    return static_cast<std::uint8_t>(phase);
}

// Answers the player count without parsing the cells or touching the loaded map, though the file
// is still read and unpacked whole. Each failure answers 0.
std::uint8_t GetMapPlayerCount(const char* name)
{
    const std::string path = std::string("Maps\\") + name;
    std::vector<std::uint8_t> file;
    if (!ReadGameFile(path.c_str(), file)) {
        ReportError(std::string(name) + " Load failed!!!");
        return 0;
    }
    const std::vector<std::uint8_t> content = UnpackMapFile(file, path.c_str(), nullptr);
    if (content.empty())
        return 0;
    if (!IsPlainMapImage(content) || content.size() < 8) {
        ReportError("Wrong map file!");
        return 0;
    }
    const std::uint64_t cells = std::uint64_t{plat::ReadU16LE(content.data() + 4)} * plat::ReadU16LE(content.data() + 6);
    // The count follows the 8-byte head and the cells; a map of 100 by 100 has it at 8 + 10000 *
    // MAP_CELL_RECORD_SIZE. The sum is 64-bit, so the bounds test below cannot be fooled by a
    // wrapped offset.
    const std::uint64_t at = 8 + cells * MAP_CELL_RECORD_SIZE;
    if (at + 2 > content.size()) {
        ReportError("Map file is cut short");
        return 0;
    }
    return static_cast<std::uint8_t>(plat::ReadU16LE(content.data() + at));
}

// Steps over a water block without keeping any of it. First come four bytes a cell, 16384 for a
// map of 64 by 64; then a count of zones, each with an arc count and a 16-bit value; then for each
// arc a point count and two bytes a point. False leaves the stream somewhere inside the block.
bool SkipWaterBlock(TIfStreamMemory& in, int width, int height)
{
    const std::int64_t gridBytes = std::int64_t{2} * width * height * 2;
    if (width <= 0 || height <= 0 || gridBytes > in.Remaining())
        return false;
    in.Seek(in.Pos() + static_cast<std::int32_t>(gridBytes));
    std::uint16_t zones = 0;
    if (!in.ReadU16(zones))
        return false;
    for (int z = 0; z < zones; ++z) {
        std::uint8_t arcs = 0;
        std::uint16_t value = 0;
        if (!in.ReadU8(arcs) || !in.ReadU16(value))
            return false;
        for (int a = 0; a < arcs; ++a) {
            std::uint8_t points = 0;
            if (!in.ReadU8(points) || 2 * points > in.Remaining())
                return false;
            in.Seek(in.Pos() + 2 * points);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading into the world

TMapServices& MapServices()
{
    // Built at the first call, so code that binds its slots during start-up can do so in whatever
    // order it runs.
    static TMapServices services;
    return services;
}

namespace {

// The trench-list range passes here on its number alone; whether the entry exists is settled by
// CheckTrenchCodes, once the list has been read.
bool IsKeptObjectCode(std::uint16_t code)
{
    return code == 0 || code == kObjectInfantryBlock || code == kObjectAirfield
        || (code >= kObjectTreeFirst && code <= kObjectAnimatedLast)
        || (code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast);
}

bool IsResourcePointCode(std::uint16_t code)
{
    return code >= 9601 && code <= 9603;
}

// A resource point joins the list when it lies inside the map's interior; false when it lies
// outside (the map loader drops its code). A full list keeps the code without listing it.
bool KeepSpecialPoint(std::uint32_t poz, int w, int h)
{
    if (g_SpecialPointCount >= MAP_MAX_SPECIAL_POINTS)
        return true;
    // The index runs row by row: on a map 100 wide, 1530 is column 30, row 15.
    const std::int32_t x = static_cast<std::int32_t>(poz % w);
    const std::int32_t y = static_cast<std::int32_t>(poz / w);
    // Stored before the test: a point that turns out to lie outside stays beyond the count, and
    // the next one overwrites it.
    g_SpecialPoints[g_SpecialPointCount] = {x, y};
    // The margin is wider in rows than in columns. On a map of 100 by 100, columns 6 to 94 and
    // rows 15 to 85 are inside, both ends included.
    if (x >= 6 && x <= w - 6 && y >= 15 && y <= h - 15) {
        ++g_SpecialPointCount;
        return true;
    }
    return false;
}

// A trench piece stands in a map file as 11000 + its kind; the loader lays it again.
bool IsFileTrenchPieceCode(std::uint16_t code)
{
    return code >= kObjectTrenchPieceFirst && code < kObjectTrenchPieceFirst + kTrenchPieceKinds;
}

// A piece set aside by FillCells until LayFilePieces can lay it, with the index of its cell.
struct TFilePiece {
    std::uint32_t poz = 0;
    std::uint8_t kind = 0;
};

// Copies the parsed cells into the world's arrays, which must already be laid out for this map's
// size. The order of the tests on the object code matters, since each one works on what the one
// before left.
void FillCells(const TMapFileData& map, std::vector<TFilePiece>& pieces)
{
    const int w = map.width;
    const int h = map.height;
    std::uint32_t cleared = 0;
    for (std::uint32_t poz = 0; poz < map.cells.size(); ++poz) {
        const TMapFileCell& c = map.cells[poz];
        g_pHeightMap[poz] = c.height;
        TMapCell& cell = g_pCellInfo[poz];
        cell.base = c.base;
        cell.shade = c.shade;
        cell.reserved = c.reserved;
        std::memcpy(cell.overlay, c.overlay, sizeof cell.overlay);
        std::uint16_t code = c.object;
        if (code & MAP_BLOCKED_BIT) {
            // The bit has to come off before the range tests, which compare the bare code; it
            // lives on as the cell's flag.
            code &= static_cast<std::uint16_t>(~MAP_BLOCKED_BIT);
            g_pCellFlags[poz] = 1;
        }
        if (IsFileTrenchPieceCode(code)) {
            // The cell is left empty for now, as the trench service lays the piece after the tail
            // is read. A code of 11003 is noted as kind 3.
            pieces.push_back({poz, static_cast<std::uint8_t>(code - kObjectTrenchPieceFirst)});
            code = 0;
        }
        // Codes from the file index house and object tables later; only what a map may hold stays.
        if (!IsKeptObjectCode(code)) {
            code = 0;
            ++cleared;
        }
        // A resource point outside the interior is dropped without being counted as cleared, so it
        // does not show in the report below.
        if (IsResourcePointCode(code) && !KeepSpecialPoint(poz, w, h))
            code = 0;
        g_pObjectMap[poz] = code;
    }
    // The loop writes the layers directly, so one mark for the whole map stands in for a mark at
    // each cell.
    MarkAllLayerRows();
    if (cleared)
        ReportErrorInt("Map cells with object codes a map cannot hold, cleared: ", cleared);
}

// Trench-list codes name entries of the list read in the tail; a code whose entry is not there
// would index past the list.
void CheckTrenchCodes(const TMapServices& svc)
{
    std::uint32_t cleared = 0;
    for (std::uint32_t poz = 0; poz < g_MapCellCount; ++poz) {
        const std::uint16_t code = g_pObjectMap[poz];
        if (code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast
            && !svc.TrenchEntryExists(static_cast<std::uint16_t>(code - kObjectTrenchListFirst))) {
            g_pObjectMap[poz] = 0;
            // This write comes after the whole-map mark in FillCells, so it needs a mark of its
            // own.
            MarkLayerCell(TLayerGroup::Objects, poz);
            ++cleared;
        }
    }
    if (cleared)
        ReportErrorInt("Map cells naming trench entries that do not exist, cleared: ", cleared);
}

// Without a start record the local player is created with kind 4 and the others with kind 3. With
// one, nation, name and kind come from the slot, except that the local player still gets kind 4.
// The array it fills tells PlaceHouses and PlaceUnits whom to skip.
void CreatePlayers(const TMapFileData& map, const TMapStartRecord* start, bool (&notPlaying)[MAP_PLAYER_SLOTS])
{
    TMapServices& svc = MapServices();
    const std::size_t toCreate = start ? MAP_PLAYER_SLOTS : map.players.size();
    for (std::size_t i = 0; i < map.players.size() && i < toCreate; ++i) {
        TMapPlayerRecord record = map.players[i];
        const bool local = i == MyPlayer;
        if (!start) {
            svc.CreateMapPlayer(record, local ? 4 : 3);
            continue;
        }
        const TMapStartSlot& slot = start->slots[i];
        if (slot.kind == 0) {
            // A slot that is not played still gets a player, so the indices used for teams, houses
            // and units keep matching the map's player list.
            svc.CreateMapPlayer(record, 1);
            svc.SetNotPlaying(static_cast<int>(i));
            notPlaying[i] = true;
            continue;
        }
        record.nation = slot.nation;
        std::memcpy(record.name, slot.name, sizeof record.name);
        // The name is copied at full width, so the terminator is forced whatever the slot held.
        record.name[19] = 0;
        svc.CreateMapPlayer(record, local ? 4 : slot.kind);
    }
    // Teams wait until the players exist, and relations until the teams are all set. The record
    // counts teams from 1 and the service from 0, so team 2 is handed over as 1.
    if (start) {
        for (std::size_t i = 0; i < map.players.size() && i < MAP_PLAYER_SLOTS; ++i)
            svc.SetTeam(static_cast<int>(i), start->slots[i].team - 1);
        svc.SetRelationsFromTeams();
    }
}

void PlaceHouses(const TMapFileData& map, const bool (&notPlaying)[MAP_PLAYER_SLOTS])
{
    TMapServices& svc = MapServices();
    for (std::size_t p = 0; p < map.players.size(); ++p) {
        // A player left out by the start record has no houses.
        if (p >= g_wNumPlayer || notPlaying[p])
            continue;
        for (const TMapHouseRecord& h : map.houses[p]) {
            // House records hold tile positions that must be converted; unit positions are stored
            // as floats and handed on as they are.
            const plat::Point at = GetCoordsUseTile({h.x, h.y});
            svc.AddMapHouse(static_cast<int>(p), at.x, at.y, h);
        }
    }
}

// The facing a unit stored without one gets in the editor: the one the editor gives a unit it
// places. (A game draws it from the shared random table, the same on every machine; the editor must
// not, or every save of the same map would differ.)
constexpr std::uint8_t kEditorUnitFacing = 2;

void PlaceUnits(const TMapFileData& map, const bool (&notPlaying)[MAP_PLAYER_SLOTS])
{
    TMapServices& svc = MapServices();
    for (std::size_t p = 0; p < map.players.size(); ++p) {
        if (p >= g_wNumPlayer || notPlaying[p] || !svc.CanReceiveUnits(static_cast<int>(p)))
            continue;
        // Taken by value, so the facing can be filled in without changing the parsed map.
        for (TMapUnitRecord u : map.units[p]) {
            // An orient of 0 means no facing was stored, so stored facings are one higher than the
            // real ones: facing 2 is written as 3.
            if (g_bEditorMode && u.orient == 0)
                u.orient = kEditorUnitFacing + 1;
            svc.CreateMapUnit(static_cast<int>(p), u);
        }
    }
}

// Runs over the pieces in file order. A refused piece is counted and the rest are still tried.
void LayFilePieces(const std::vector<TFilePiece>& pieces, int width)
{
    TMapServices& svc = MapServices();
    std::uint32_t dropped = 0;
    for (const TFilePiece& p : pieces)
        if (!svc.LayTrenchPiece(static_cast<std::uint16_t>(p.poz % width), static_cast<std::uint16_t>(p.poz / width),
                                p.kind))
            ++dropped;
    // Without the trench-piece system (a game without the trench option) the pieces are not shown.
    if (dropped != 0 && g_bEditorMode)
        ReportErrorInt("Map trench pieces not laid: ", dropped);
}

// A single byte left over counts as the end: in a stream of 100 bytes, position 98 has more to
// read and position 99 has not.
bool MoreToRead(const TIfStreamMemory& in)
{
    return in.Pos() < in.Size() - 1;
}

// The optional blocks after the units. False only when the water block is unreadable; waterRead
// tells whether there was one.
bool ReadTail(TIfStreamMemory& in, bool& waterRead)
{
    // The blocks carry on where ParseMapHead stopped and come in a fixed order: craters, water,
    // neutral objects, trench list, port points. A map may end early; reaching the end before the
    // craters or the water is reported, but the map still loads, with waterRead left false.
    TMapServices& svc = MapServices();
    waterRead = false;
    if (!MoreToRead(in)) {
        ReportError("end of file before animation");
        return true;
    }
    if (!svc.LoadCraters(in)) {
        ReportError("Map craters unreadable; the rest of the map's blocks are skipped");
        return true;
    }
    if (!MoreToRead(in)) {
        ReportError("end of file before water");
        return true;
    }
    if (!svc.LoadWater(in)) {
        ReportError("LoadMap() FAILED");
        return false;
    }
    waterRead = true;
    LoadNeutralObjects(in);
    if (MoreToRead(in) && !svc.LoadTrenchList(in)) {
        ReportError("Map trench list unreadable");
        return true;
    }
    if (MoreToRead(in)) {
        std::uint16_t n = 0;
        in.ReadU16(n);
        // Gathered apart and moved over at the end. A list cut short keeps the points read before
        // the cut.
        std::vector<TPortPoint> points;
        for (std::uint16_t i = 0; i < n; ++i) {
            TPortPoint p;
            if (!in.ReadU16(p.x) || !in.ReadU16(p.y)) {
                ReportError("Map port points cut short");
                break;
            }
            points.push_back(p);
        }
        g_PortPoints = std::move(points);
    }
    return true;
}

// Builds the water first, because the kinds asked for in the loop come from it, then sets the
// height of each cell with a non-zero kind to MAP_WATER_HEIGHT.
void RaiseWaterCells()
{
    TMapServices& svc = MapServices();
    // Direct3D accepts drawing only between BeginScene and EndScene, so the build is wrapped in a
    // scene in case it draws. Without a device the water is still built.
    if (g_pD3DDevice)
        g_pD3DDevice->BeginScene();
    svc.BuildWaterFromMap();
    if (g_pD3DDevice)
        g_pD3DDevice->EndScene();
    for (int y = 0; y < g_MapHeight; ++y)
        for (int x = 0; x < g_MapWidth; ++x)
            if (svc.GetWaterKind(x, y) != 0)
                g_pHeightMap[y * g_MapWidth + x] = MAP_WATER_HEIGHT;
}

} // namespace

// The neutral objects are cleared before the stream is looked at, so a map without this block ends
// up with none. Houses are handed to the service one by one; the unit records that follow are
// stepped over and create nothing.
void LoadNeutralObjects(TIfStreamMemory& in)
{
    TMapServices& svc = MapServices();
    g_NeutralHouseCount = 0;
    svc.ClearNeutralObjects();
    if (!MoreToRead(in))
        return;
    std::uint16_t n = 0;
    in.ReadU16(n);
    if (!g_bEditorMode && n > 0)
        svc.ReserveNeutralHouses(n);
    for (std::uint16_t i = 0; i < n; ++i) {
        TMapHouseRecord h;
        if (!ReadMapHouseRecord(in, h)) {
            ReportError("Map neutral houses cut short");
            return;
        }
        svc.AddNeutralHouse(h);
    }
    if (!MoreToRead(in))
        return;
    std::uint16_t m = 0;
    in.ReadU16(m);
    const std::int64_t units = std::int64_t{m} * MAP_UNIT_RECORD_SIZE;
    // Limited to what is left, so a count too large for the file stops at its end, and the step
    // fits in 32 bits.
    in.Seek(in.Pos() + static_cast<std::int32_t>(std::min<std::int64_t>(units, in.Remaining())));
}

// Answers the name of the first unbound slot in the table's order, or null when the listed ones
// are all bound. A service newly called during a map load belongs in this list. LoadGameData is
// left out because only a saved game needs it, and LoadMap tests it there.
const char* UnboundMapService(const TMapServices& s)
{
    const std::pair<bool, const char*> slots[] = {
        {!s.CreateMapPlayer, "CreateMapPlayer"},
        {!s.SetNotPlaying, "SetNotPlaying"},
        {!s.CanReceiveUnits, "CanReceiveUnits"},
        {!s.SetTeam, "SetTeam"},
        {!s.SetRelationsFromTeams, "SetRelationsFromTeams"},
        {!s.AddMapHouse, "AddMapHouse"},
        {!s.ClearNeutralObjects, "ClearNeutralObjects"},
        {!s.ReserveNeutralHouses, "ReserveNeutralHouses"},
        {!s.AddNeutralHouse, "AddNeutralHouse"},
        {!s.CreateMapUnit, "CreateMapUnit"},
        {!s.MakeBasicMap, "MakeBasicMap"},
        {!s.LoadCraters, "LoadCraters"},
        {!s.LoadWater, "LoadWater"},
        {!s.LoadTrenchList, "LoadTrenchList"},
        {!s.LayTrenchPiece, "LayTrenchPiece"},
        {!s.TrenchEntryExists, "TrenchEntryExists"},
        {!s.BuildWaterFromMap, "BuildWaterFromMap"},
        {!s.GetWaterKind, "GetWaterKind"},
        {!s.ScrollToOrigin, "ScrollToOrigin"},
        {!s.AdvanceLoadingBar, "AdvanceLoadingBar"},
    };
    for (const auto& [missing, name] : slots)
        if (missing)
            return name;
    return nullptr;
}

void ForgetMapFileName()
{
    std::memset(g_MapName, 0, sizeof g_MapName);
    g_MapPlayerCount = 0;
}

void ResetMapContents()
{
    BeginLifetime(TLifetime::Map);
}

// Loads a map from the Maps folder; `start` may be null, and then the players come from the file
// alone. A failure before DestroyMap leaves the old map's cells standing, though the name, kind
// and season have already changed. A failure after it leaves a map that is only partly built, so
// the caller must not go on with it.
bool LoadMapFile(const char* name, const TMapStartRecord* start)
{
    // Tested before anything is changed, so an empty slot is reported by name and not met halfway
    // through a load.
    if (const char* missing = UnboundMapService(MapServices())) {
        ReportError(std::string("LoadMapFile: the map service ") + missing + " is not bound; no map is loaded");
        return false;
    }
    ForgetMapFileName();
    // The kind and the path are both worked out from this copy, so a name cut at 259 characters is
    // cut alike for both. A null name becomes an empty one.
    std::snprintf(g_MapName, sizeof g_MapName, "%s", name ? name : "");
    g_MapKind = MapKindOfName(g_MapName);
    // The kind is the season: the winter maps (kind 3) refuse barns.
    g_MapSeason = g_MapKind;
    const std::string path = std::string("Maps\\") + g_MapName;
    g_bLandMap = 1;

    std::vector<std::uint8_t> file;
    if (!ReadGameFile(path.c_str(), file)) {
        ReportError(std::string(g_MapName) + " Load failed!!!");
        return false;
    }
    bool compressed = false;
    const std::vector<std::uint8_t> content = UnpackMapFile(file, path.c_str(), &compressed);
    file.clear();
    if (content.empty())
        return false;
    TIfStreamMemory in(content.data(), static_cast<std::int32_t>(content.size()));
    TMapFileData map;
    if (!ParseMapHead(in, compressed, map))
        return false;

    // The old map goes only now that the new file has been parsed. SetMapGeometry takes no
    // arguments, so the sizes must be in the globals before it is called.
    DestroyMap();
    g_MapWidth = map.width;
    g_MapHeight = map.height;
    g_MapCellCount = std::uint32_t{map.width} * map.height;
    if (!SetMapGeometry())
        return false;
    // Comes before FillCells, so that the cells, points and players added below belong to the new
    // map's lifetime.
    ResetMapContents();
    std::vector<TFilePiece> pieces;
    FillCells(map, pieces);
    ResetTileShading(0, g_MapWidth, 0, g_MapHeight);
    UpdateTileShading(0, g_MapWidth, 0, g_MapHeight);

    g_MapPlayerCount = static_cast<std::uint8_t>(map.players.size());
    // All false, so without a start record nobody is left out.
    bool notPlaying[MAP_PLAYER_SLOTS] = {};
    CreatePlayers(map, start, notPlaying);
    PlaceHouses(map, notPlaying);
    MapServices().MakeBasicMap();
    PlaceUnits(map, notPlaying);

    bool waterRead = false;
    if (!ReadTail(in, waterRead))
        return false;
    // Without a water block the map is dry ground, and its ships' grid says so from the start (a
    // grid left as made would call every cell open water, where no trench may be dug).
    if (!waterRead)
        RebuildWholeShipGrid();
    // The entries are read in the tail, so this check could not be made while the cells were
    // filled.
    CheckTrenchCodes(MapServices());
    LayFilePieces(pieces, map.width);
    RaiseWaterCells();
    // A second time, because the trenches, the water and the other tail blocks were added after
    // the first call, which ran between the houses and the units.
    MapServices().MakeBasicMap();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Resources of a loaded map

plat::Texture* g_pSelectTexture = nullptr;
plat::Texture* g_pBurntStains[8] = {};
plat::Texture* g_pFilterTexture = nullptr;
plat::Texture* g_pUnitFlashTexture = nullptr;
plat::Texture* g_pWhiteTexture = nullptr;
plat::Texture* g_pTintTexture = nullptr;
std::vector<std::array<plat::RasterVertex, 4>> g_MapQuadBuffers[3];

namespace {

// Accepts null and leaves null behind, so releasing the same pointer twice does nothing the second
// time.
void Release(plat::Texture*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

} // namespace

// Lists the resource points again from the object map as it now stands. The answer of
// KeepSpecialPoint is not used, so unlike in FillCells a code outside the interior stays in the
// map.
void CollectSpecialPoints()
{
    g_SpecialPointCount = 0;
    for (std::uint32_t poz = 0; poz < g_MapCellCount; ++poz)
        if (IsResourcePointCode(g_pObjectMap[poz]))
            KeepSpecialPoint(poz, g_MapWidth, g_MapHeight);
}

// Loads either a map file or a saved game; `start` matters only for a map file. In the editor,
// without a map file, just the selection texture is loaded and the answer is true.
bool LoadMap(const char* name, bool fromMapFile, const TMapStartRecord* start)
{
    TMapServices& svc = MapServices();
    // A second load without FreeMapResources in between would otherwise lose the old texture when
    // the pointer is overwritten.
    Release(g_pSelectTexture);
    g_pSelectTexture = Load444Texture("Data\\Misc\\Select.444");
    svc.AdvanceLoadingBar(5);
    if (fromMapFile) {
        if (!LoadMapFile(name, start)) {
            ReportError("LoadMap () FAILED");
            return false;
        }
    } else if (!g_bEditorMode) {
        // A map file's load begins the map's lifetime itself once the file is read; a save's map
        // begins empty and the save restores what it held.
        ResetMapContents();
        if (!KORVELA_BOUND(svc, LoadGameData) || !svc.LoadGameData(name)) {
            ReportError("LoadMap () FAILED");
            return false;
        }
        svc.ScrollToOrigin();
    }
    return true;
}

void FreeMapResources()
{
    Release(g_pUnitFlashTexture);
    // The lifetime ends while the map's arrays still stand, so anything run at its end can still
    // reach them; DestroyMap must stay after it.
    EndLifetime(TLifetime::Map);
    DestroyMap();
    Release(g_pSelectTexture);
    for (plat::Texture*& t : g_pBurntStains)
        Release(t);
    Release(g_pFilterTexture);
    Release(g_pTintTexture);
    Release(g_pWhiteTexture);
    for (auto& buffer : g_MapQuadBuffers)
        buffer = {};
}
