/*
 * Builds a small game world inside the test process by filling the program's own globals, and
 * takes it down again when the object ends. The constructor saves the services, random table and
 * current player, lays out a flat map, creates unit types and players, and builds the pass maps
 * last. The later calls write straight into those global grids and lists without rebuilding the
 * pass maps, so a test that changes terrain calls BuildPassMaps before it relies on them. Since
 * the globals are shared, only one world can stand at a time.
 */
#include "support/test_world.h"

#include <algorithm>
#include <cstring>

#include "core/app_state.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "parameters.h"
#include "sample_types.h"
#include "world/combat/target_grid.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/map/trenches.h"
#include "world/movement/passability.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace testworld {

namespace {

constexpr std::uint8_t kFlatHeight = 50;

// The worlds' water changes, counted over every world made: a pass-map rebuild kept in one world
// is never taken for the same square of the next.
std::uint64_t g_WaterChanges = 0;

// Low byte first: 0x1234 goes out as 34 12.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The float's bits are copied unchanged and written low byte first, so -1.0f (0xBF800000) goes out
// as 00 00 80 BF.
void PutF32(std::vector<std::uint8_t>& out, float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Sets first to the code that record 0 of the kind stands for, so that code - first indexes the
// kind's records. Both ranges include their ends, and whatever falls outside them counts as
// miscellaneous; such a code must not be below kObjectMiscFirst, or the index would be negative.
int ObjectKindOf(std::uint16_t code, std::uint16_t& first)
{
    if (code >= kObjectTreeFirst && code <= kObjectTreeLast) {
        first = kObjectTreeFirst;
        return OBJ_TREES;
    }
    if (code >= kObjectStoneFirst && code <= kObjectStoneLast) {
        first = kObjectStoneFirst;
        return OBJ_STONES;
    }
    first = kObjectMiscFirst;
    return OBJ_MISC;
}

} // namespace

// Odd rows lie half a cell to the right: cell (2, 3) is at x = 2 * kCellWidth + kCellWidth / 2, y
// = 3 * kRowStep.
TPixel CellCentre(std::int32_t x, std::int32_t y)
{
    return {static_cast<float>(x * kCellWidth + ((y & 1) != 0 ? kCellWidth / 2 : 0)), static_cast<float>(y * kRowStep)};
}

TestWorld::TestWorld(std::uint16_t width, std::uint16_t height, const std::vector<TPlayerSetup>& players)
{
    // Saved before anything below overwrites them. The map, players and unit types are not saved:
    // the destructor frees them and leaves none.
    m_SavedMovement = MovementMapServices();
    m_SavedBattle = BattleServices();
    m_SavedUnits = UnitServices();
    m_SavedRandIndex = g_RandIndex;
    m_SavedRandTable.assign(g_RandTable, g_RandTable + kRandTableSize);
    m_SavedMyPlayer = MyPlayer;
    // Every game's load seeds the shared table; a world built by hand starts from the table a
    // fresh program holds, not from where an earlier test's game left it (a new unit's facing is
    // drawn from it).
    std::fill(g_RandTable, g_RandTable + kRandTableSize, std::uint16_t{0});
    g_RandIndex = 0;

    // The old map goes first, and the size is set before SetMapGeometry. FillHeights has to
    // follow, as it writes g_MapCellCount cells of the height map.
    DestroyMap();
    g_MapWidth = width;
    g_MapHeight = height;
    SetMapGeometry();
    FillHeights(kFlatHeight);
    g_TrenchList.Clear();
    for (auto& records : g_ObjRecords)
        records.clear();

    FreeUnitTypes();
    ResetUnitCounters();
    g_UnitIdCounter = 0;
    // A set, so that two players of one nation do not create its unit types twice.
    std::set<std::uint8_t> nations;
    for (const TPlayerSetup& p : players)
        nations.insert(p.nation);
    for (std::uint8_t nation : nations)
        for (const auto& t : sampledata::kSampleUnitTypes)
            CreateUnitTypeFromParams(nation, t.type, sampledata::SampleUnitRecord(nation, t));

    // Players past the eighth are dropped.
    m_Players = static_cast<std::uint8_t>(std::min<std::size_t>(players.size(), 8));
    for (std::uint8_t p = 0; p < m_Players; ++p) {
        auto* s = new TStrateg;
        s->Number = p;
        s->Nation = players[p].nation;
        // A setup team of 0 is stored as 255; the others are stored one lower, so team 1 becomes
        // 0.
        s->SetTeam(players[p].team == 0 ? 255 : static_cast<std::uint8_t>(players[p].team - 1));
        g_Strateg[p] = s;
        g_pHouse[p] = NewHouseArray(HOUSE_PLAYER_CAPACITY);
        s->Houses = g_pHouse[p];
        NumHouse[p] = 0;
    }
    // Relations are set toward the players of the game, so the count comes first.
    g_wNumPlayer = m_Players;
    for (std::uint8_t p = 0; p < m_Players; ++p)
        g_Strateg[p]->SetRelationsFromTeams();
    MyPlayer = 0;

    // These callbacks hold this world's address, so they must not stay installed after it is gone;
    // the destructor puts the saved services back.
    MovementMapServices().isWater = [this](std::int32_t x, std::int32_t y) { return m_Water.count({x, y}) != 0; };
    MovementMapServices().isWaterSquare = [this](std::int32_t x0, std::int32_t y0, std::int32_t columns, std::int32_t rows,
                                                 std::uint8_t* asked) {
        // The buffer is both question and answer, row by row. A zero stays zero without a lookup,
        // and a nonzero byte becomes 1 on water and 0 on land: 1 0 1 over water, water, land comes
        // back as 1 0 0.
        for (std::int32_t y = y0; y < y0 + rows; ++y)
            for (std::int32_t x = x0; x < x0 + columns; ++x, ++asked)
                *asked = *asked != 0 && m_Water.count({x, y}) != 0 ? 1 : 0;
    };
    ++g_WaterChanges;
    MovementMapServices().waterChanges = [] { return g_WaterChanges; };
    TBattleServices& b = BattleServices();
    b.playSound = [this](std::uint8_t category, const void* object, std::uint8_t subKind, std::uint8_t priority) {
        sounds.push_back({category, object, subKind, priority});
    };
    // A null text is kept as an empty one, so the number of messages still matches the number of
    // calls.
    b.showMessage = [this](const char16_t* text, std::uint32_t) { messages.emplace_back(text != nullptr ? text : u""); };
    b.refreshPanel = [this] { ++panelRefreshes; };
    // What units ask elsewhere that the world does not model: nothing to draw, nobody selected.
    TUnitServices& u = UnitServices();
    u.getObjectAt = [](TUnit*) {};
    u.deselect = [](std::uint8_t, TUnit*) {};
    u.refreshPanel = [this] { ++panelRefreshes; };
    BuildPassMaps();
}

TestWorld::~TestWorld()
{
    // The units go without DeleteUnit: nothing filed may outlive them, and the groups let go of
    // their members while these still stand.
    FreeGroups();
    g_TargetGrid.ClearBoth();
    // All eight slots are looked at, not just m_Players, and the empty ones are skipped.
    for (std::uint8_t p = 0; p < 8; ++p) {
        if (g_Strateg[p] == nullptr)
            continue;
        for (TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr;) {
            // Read before the delete, since the link lives in the unit itself.
            TUnit* next = u->m_pNext;
            UnregisterShip(u);
            delete u;
            u = next;
        }
        g_Strateg[p]->FirstUnit = nullptr;
        FreePlayerHouses(p);
        delete g_Strateg[p];
        g_Strateg[p] = nullptr;
    }
    FreeUnitsMap();
    ResetUnitCounters();
    g_wNumPlayer = 0;
    DestroyMap();
    FreePathBuffers();
    g_TrenchList.Clear();
    for (auto& records : g_ObjRecords)
        records.clear();
    FreeUnitTypes();
    // Put back only after the freeing above, so that any service called during it still finds this
    // world's members alive.
    MovementMapServices() = m_SavedMovement;
    BattleServices() = m_SavedBattle;
    UnitServices() = m_SavedUnits;
    std::copy(m_SavedRandTable.begin(), m_SavedRandTable.end(), g_RandTable);
    g_RandIndex = m_SavedRandIndex;
    MyPlayer = m_SavedMyPlayer;
}

void TestWorld::SetHeight(std::int32_t x, std::int32_t y, std::uint8_t h)
{
    g_pHeightMap[CellIndex(x, y)] = h;
}

void TestWorld::FillHeights(std::uint8_t h)
{
    std::fill(g_pHeightMap, g_pHeightMap + g_MapCellCount, h);
}

void TestWorld::SetObject(std::int32_t x, std::int32_t y, std::uint16_t code)
{
    g_pObjectMap[CellIndex(x, y)] = code;
}

void TestWorld::SetObjectClass(std::uint16_t code, std::uint8_t blockingClass)
{
    // The class belongs to the code, so it holds for each cell carrying that code. The list only
    // grows: setting first + 4 on an empty list makes five records, the four before it left at
    // their defaults.
    std::uint16_t first = 0;
    const int kind = ObjectKindOf(code, first);
    auto& records = g_ObjRecords[kind];
    if (records.size() <= static_cast<std::size_t>(code - first))
        records.resize(code - first + 1);
    records[code - first].classByte = blockingClass;
}

void TestWorld::SetWater(std::int32_t x, std::int32_t y, bool water)
{
    // Counted even when the cell already was as asked; an extra count costs at most a needless
    // rebuild, a missed one could leave old water in use.
    ++g_WaterChanges;
    if (water)
        m_Water.insert({x, y});
    else
        m_Water.erase({x, y});
}

void TestWorld::SetAdvancedPath(std::int32_t x, std::int32_t y, std::uint8_t value)
{
    g_pCellFlags[CellIndex(x, y)] = value;
}

std::uint16_t TestWorld::AddTrench(std::int32_t x, std::int32_t y, bool finished, std::uint8_t kind)
{
    // The entry must match what LoadTrenchList reads: kind, x, y, countdown, strength and a last
    // byte, 14 bytes in all. A finished trench has a countdown of -1.
    std::vector<std::uint8_t> entry;
    entry.push_back(kind);
    PutU16(entry, static_cast<std::uint16_t>(x));
    PutU16(entry, static_cast<std::uint16_t>(y));
    PutF32(entry, finished ? -1.0f : kTrenchNewCountdown);
    PutF32(entry, kTrenchNewStrength);
    entry.push_back(1);
    m_TrenchBlock.push_back(entry);
    // The whole list is loaded again from the kept entries, which do not hold changes made to a
    // live trench since it was added.
    ReloadTrenches();
    const auto index = static_cast<std::uint16_t>(m_TrenchBlock.size() - 1);
    SetObject(x, y, static_cast<std::uint16_t>(kObjectTrenchListFirst + index));
    return index;
}

void TestWorld::ReloadTrenches()
{
    std::vector<std::uint8_t> block;
    // The first number is the larger of kTrenchListGrowth and the count; the second is the count
    // itself.
    PutU16(block, static_cast<std::uint16_t>(std::max<std::size_t>(kTrenchListGrowth, m_TrenchBlock.size())));
    PutU16(block, static_cast<std::uint16_t>(m_TrenchBlock.size()));
    for (const auto& e : m_TrenchBlock)
        block.insert(block.end(), e.begin(), e.end());
    TIfStreamMemory in(block.data(), static_cast<std::int32_t>(block.size()));
    g_TrenchList.LoadTrenchList(in);
}

std::uint16_t TestWorld::AddNeutralHouse(std::int32_t x, std::int32_t y, std::uint16_t type)
{
    // Takes the next free slot, without a bounds check. The same index goes into the record and
    // into the cell's object code, which ties the cell to its house.
    const std::uint16_t index = g_NeutralHouseCount++;
    THouse& h = g_pHouse[kNeutralHouseSlot][index];
    h.X = x;
    h.Y = y;
    h.HouseType = type;
    h.Owner = HOUSE_NO_OWNER;
    h.Index = index;
    SetObject(x, y, NeutralHouseCode(index));
    return index;
}

THouse* TestWorld::AddPlayerHouse(std::uint8_t player, std::int32_t x, std::int32_t y, THouseType* type)
{
    const std::uint16_t index = NumHouse[player]++;
    THouse* h = HouseAt(g_pHouse[player], index);
    h->X = x;
    h->Y = y;
    h->Index = index;
    h->Owner = player;
    // Kept as a pointer, so the caller's type must outlive the house.
    h->TypeRecord = type;
    SetObject(x, y, PlayerHouseCode(player, index));
    return h;
}

void TestWorld::BuildPassMaps()
{
    MakeBasicMap();
}

TStrateg* TestWorld::Player(std::uint8_t p) const
{
    // Null also for a slot below 8 that has no player.
    return p < 8 ? g_Strateg[p] : nullptr;
}

void TestWorld::SetAllies(std::uint8_t a, std::uint8_t b, bool allies)
{
    // Set both ways, since each side holds its own view of the other; both players must exist.
    g_Strateg[a]->Relations[b] = allies ? 1 : 0;
    g_Strateg[b]->Relations[a] = allies ? 1 : 0;
}

TUnit* TestWorld::AddUnit(std::uint8_t player, std::uint16_t type, std::int32_t x, std::int32_t y)
{
    // Null when the player is not in this world or the nation lacks the type.
    if (player >= m_Players || GetUnitType(g_Strateg[player]->Nation, type) == nullptr)
        return nullptr;
    const TPixel at = CellCentre(x, y);
    TUnit* u = CreateUnit(at.x, at.y, type, g_Strateg[player]->Nation);
    // With no index left for it, the unit belongs to no player and the destructor would not find
    // it, so it is unregistered and deleted here.
    if (AddUnitToPlayer(player, u) == UNIT_NO_INDEX) {
        UnregisterShip(u);
        delete u;
        return nullptr;
    }
    return u;
}

std::vector<TUnit*> TestWorld::UnitsIn(std::int32_t x, std::int32_t y)
{
    std::vector<TUnit*> out;
    // A cell may have no list at all; a list ends at its first null, or at kCellUnitCapacity when
    // full.
    TUnit** list = g_pUnitsMap[CellIndex(x, y)];
    for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
        out.push_back(list[i]);
    return out;
}

void TestWorld::SetRandomIndex(std::uint16_t index)
{
    g_RandIndex = index;
}

void TestWorld::SetNextRandomValues(const std::vector<std::uint16_t>& values)
{
    // Writes from the current index but does not move it: at index 0, the values 5 and 9 fill
    // entries 0 and 1. Call SetRandomIndex before this, not after, or the index leaves the values
    // behind.
    std::uint16_t at = g_RandIndex;
    for (std::uint16_t v : values)
        g_RandTable[at++] = v;
}

} // namespace testworld
