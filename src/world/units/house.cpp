/*
 * Creates, places, finds, stores and removes the buildings of eight players and of the map itself.
 * A template record is made first; a placing method then moves it into the next slot of the
 * owner's array, writes the slot's code into the map's object layer and raises the count, so that
 * a cell's code leads back to the record. Destroying a building leaves a ruin or takes it off the
 * map, but its slot stays occupied until the array is freed. Arrays, counts and recorded
 * capacities are shared state and have to change together.
 */
#include "world/units/house.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "core/error_log.h"
#include "core/random_table.h"
#include "core/string_table.h"
#include "devices/sound.h"
#include "world/combat/house_events.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/movement/house_moves.h"
#include "world/movement/passability.h"
#include "world/players/house_orders.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/building_shapes.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_links.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/record_io.h"
#include "world/units/record_spans.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

// Slots 0 to 7 belong to the players and kNeutralHouseSlot to the map. Cell codes name a building
// by slot and index, so a record must keep its index while cells carry its code.
THouse* g_pHouse[kHouseSlots] = {};
// Counts slots in use, ruins and buildings taken off the map included, so a loop up to it still
// has to test Destroyed or OffMap.
std::uint16_t NumHouse[8] = {};
THouseCounters g_HouseCounters[8] = {};

namespace {

// Capacities of the arrays NewHouseArray made, so that placing never writes past one.
std::unordered_map<const THouse*, std::uint32_t>& ArrayCapacities()
{
    static std::unordered_map<const THouse*, std::uint32_t> capacities;
    return capacities;
}

// The look-up runs for every building a unit names, every cycle, while arrays come and go only with
// games and players: the arrays made are also kept in a small table searched from a slot their
// address picks, made again from the map whenever an array is made or deleted. The map answers
// for an array the table has no room for. Written only where the map is; main thread only, as the
// building arrays.
struct TKnownArray {
    // Null marks an empty slot, which ends a search.
    const THouse* houses = nullptr;
    std::uint32_t capacity = 0;
};
constexpr std::size_t kKnownArraySlots = 32;
TKnownArray g_KnownArrays[kKnownArraySlots];

// Array addresses share zero low bits through alignment, so the low bits would pile them onto few
// slots. The multiplication carries the differences to the top, and the shift by 59 leaves five
// bits, 0 to 31.
std::size_t KnownArraySlot(const THouse* houses)
{
    const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(houses));
    return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) >> 59);
}
static_assert(kKnownArraySlots == std::size_t{1} << 5, "the slot is the product's top five bits");

void RememberKnownArrays()
{
    // The table is rebuilt from nothing because emptying a single slot could cut the chain of
    // another array that was pushed past it, and its search would then end too early.
    std::fill(std::begin(g_KnownArrays), std::end(g_KnownArrays), TKnownArray{});
    // A slot is always left empty, where a search for an array not kept ends.
    std::size_t kept = 0;
    for (const auto& [houses, capacity] : ArrayCapacities()) {
        // The break comes when the 32nd array is counted and before it is stored, so at most 31
        // slots are filled.
        if (++kept == kKnownArraySlots)
            break;
        std::size_t slot = KnownArraySlot(houses);
        // A taken slot pushes the array to the next one, wrapping from 31 to 0. ArrayCapacity
        // walks the same way, so the two loops must stay alike.
        while (g_KnownArrays[slot].houses != nullptr)
            slot = (slot + 1) % kKnownArraySlots;
        g_KnownArrays[slot] = {houses, capacity};
    }
}

// Out of line, so that the table's search stays small enough to be inlined where it is asked.
__attribute__((noinline)) std::uint32_t MappedCapacity(const THouse* houses)
{
    const auto it = ArrayCapacities().find(houses);
    return it == ArrayCapacities().end() ? 0 : it->second;
}

// Gives 0 for null and for a pointer NewHouseArray did not make, so bounds tests built on it
// refuse every index there. A miss in the table is not yet an answer, since an array may have
// found no room in it; the map decides.
std::uint32_t ArrayCapacity(const THouse* houses)
{
    if (houses == nullptr)
        return 0;
    for (std::size_t slot = KnownArraySlot(houses); g_KnownArrays[slot].houses != nullptr;
         slot = (slot + 1) % kKnownArraySlots)
        if (g_KnownArrays[slot].houses == houses)
            return g_KnownArrays[slot].capacity;
    return MappedCapacity(houses);
}

plat::Point Step(plat::Point p, std::uint8_t direction, int times)
{
    for (int i = 0; i < times; ++i)
        p = GetNeighbourPoint(p, direction);
    return p;
}

constexpr std::uint8_t kNE = 1;
constexpr std::uint8_t kSE = 2;
constexpr std::uint8_t kNW = 4;
constexpr std::uint8_t kS = 6;

// The mini map gets a smaller box than the main map, whose span comes from HouseRedrawSpan and
// reaches 29 rows up and 30 down.
void RedrawAround(std::int32_t x, std::int32_t y)
{
    HouseServices().redrawMiniMap(x - 5, y - 10, x + 5, y + 10);
    PostMapRedraw(HouseRedrawSpan(x, y));
}

std::uint8_t NationOf(std::uint8_t player)
{
    return HouseServices().nation(player);
}

// The per-type extras of AddHouse and PlaceLoadedHouse: aprons and airfields.
void WriteApron(const THouse& h, const char* message)
{
    const THouseType& t = h.Type();
    // ClearApron repeats this choice of rows and code. If the two differ, removal leaves apron
    // cells behind or misses them.
    const int rows = h.HouseType == HOUSE_TANK_FACTORY ? 2 : 6;
    const std::uint16_t code = h.HouseType == HOUSE_TANK_FACTORY ? OBJECT_TANK_APRON : OBJECT_AIRFIELD;
    // Read once at the reference cell, so that the apron is made level with it.
    const std::uint16_t height = GetHeightFromMap(plat::Point{h.X, h.Y});
    for (const plat::Point& p : ApronCells({h.X, h.Y}, t.m_FootprintRows, rows)) {
        // A cell beyond the edge is reported and skipped, and the rest of the apron is still
        // written.
        if (!CellPointInMap(p)) {
            ReportError(message);
            continue;
        }
        SetObjectMap(p, code);
        SetHeightMap(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y), height);
    }
}

// Frees the cells WriteApron covered, but only those that still hold the apron's code, so that
// whatever has been put there since stays. The heights remain as WriteApron set them.
void ClearApron(const THouse& h)
{
    const THouseType& t = h.Type();
    const int rows = h.HouseType == HOUSE_TANK_FACTORY ? 2 : 6;
    const std::uint16_t code = h.HouseType == HOUSE_TANK_FACTORY ? OBJECT_TANK_APRON : OBJECT_AIRFIELD;
    for (const plat::Point& p : ApronCells({h.X, h.Y}, t.m_FootprintRows, rows))
        if (CellPointInMap(p) && GetObjectFromMap(p) == code)
            SetObjectMap(p, kObjectFree);
}

// A computer player's new building may have covered the rally cells of its other buildings.
void CheckComputerRallyPoints()
{
    for (std::uint8_t p = 0; p < 8; ++p) {
        if (g_Strateg[p] == nullptr || !HouseServices().isComputerPlayer(p) || g_pHouse[p] == nullptr)
            continue;
        for (std::uint16_t i = 0; i < NumHouse[p]; ++i) {
            THouse& h = g_pHouse[p][i];
            if (h.Destroyed != 0 || !h.IsFinished() || h.TypeRecord == nullptr)
                continue;
            // A port's rally point is for ships, so it is fitted to the ship grid and not tested
            // against cells free for a unit.
            if (h.HouseType == HOUSE_PORT) {
                HouseServices().clampRallyIntoShipGrid(&h);
                continue;
            }
            const plat::Point rally = PixelToFlatCell(h.RallyX, h.RallyY);
            if (HouseServices().isCellFreeForUnit(rally.x, rally.y))
                continue;
            // The nearest free cell, searched in growing squares.
            bool moved = false;
            for (int r = 1; r < 20 && !moved; ++r)
                for (int dy = -r; dy <= r && !moved; ++dy)
                    for (int dx = -r; dx <= r && !moved; ++dx) {
                        // Only the outline of the square is tested, as smaller radii have covered
                        // its inside. At r = 2 the loops visit 25 cells and test the 16 on the
                        // edge.
                        if (std::max(std::abs(dx), std::abs(dy)) != r)
                            continue;
                        const plat::Point c{rally.x + dx, rally.y + dy};
                        // The bounds test comes first, so cells beyond the map never reach the
                        // service. If no cell up to radius 19 is free, the rally point stays where
                        // it was.
                        if (CellPointInMap(c) && HouseServices().isCellFreeForUnit(c.x, c.y)) {
                            const TFloatPoint px = HouseReferencePixel(c.x, c.y);
                            h.RallyX = px.x;
                            h.RallyY = px.y;
                            moved = true;
                        }
                    }
        }
    }
}

// Bounds and flattening shared by SetOnMap's first pass.
void WriteFootprintCell(const THouse& h, const plat::Point& p, std::uint16_t code, std::uint16_t h0)
{
    SetObjectMap(p, code);
    const auto x = static_cast<std::uint16_t>(p.x);
    const auto y = static_cast<std::uint16_t>(p.y);
    // A port's land cells go to height 90 and its water cells keep theirs. DelOnMap later puts the
    // land cells at 60. Other buildings take the height of their reference cell.
    if (h.HouseType == HOUSE_PORT) {
        if (!HouseServices().isWater(p.x, p.y))
            SetHeightMap(x, y, 90);
    } else {
        SetHeightMap(x, y, h0);
    }
}

} // namespace

// AddHouse turns the crops on these cells into the barn's field and DestroyHouse frees them again,
// so both must get the same area. A footprint of 3 rows by 4 cells gives 10 rows of 9 cells, 90
// cells in all.
std::vector<plat::Point> BarnFieldCells(const THouse& h)
{
    const THouseType& t = h.Type();
    return AreaCells({h.X, h.Y + 6}, t.m_FootprintCells + 6, t.m_FootprintRows + 6);
}

// ---- services ---------------------------------------------------------------------------------

THouseServices& HouseServices()
{
    static THouseServices services;
    return services;
}

// A building is stepped by the game cycle and drawn by the merged pass; nothing of it is kept per
// frame, so the frame's step has nothing to do.
void HousesFrameStep() {}

// ---- the record -------------------------------------------------------------------------------

THouse::~THouse()
{
    FreeGraphicBuffers();
}

// Moves a building from one record to another. The assignment copies the array pointers, so the
// source's are cleared afterwards; otherwise both destructors would free the same arrays. The
// picture references pass over as well. The source must be a different record, because the
// target's own arrays are freed first.
void THouse::TakeFrom(THouse& source)
{
    FreeGraphicBuffers();
    static_cast<THouseRecord&>(*this) = static_cast<const THouseRecord&>(source);
    DrawnPhaseRefs = source.DrawnPhaseRefs;
    source.DrawnPhaseRefs = 0;
    source.Inside = nullptr;
    source.InsideCount = 0;
    source.Queue = nullptr;
    source.QueueCount = 0;
    source.Animations = nullptr;
    source.AnimationCount = 0;
}

namespace {

// One table for both directions of the stored record.
template <class IO, class H>
void MapHouseRecord(const IO& io, H& h)
{
    // The numbers are byte offsets in the stored record, so changing one makes existing saves
    // unreadable. The type at offset 0 and the ship slot are written by WriteHouseRecord itself.
    // OffMap has no entry and is derived again on reading.
    io.Field(4, h.Index);
    io.Field(8, h.X);
    io.Field(12, h.Y);
    io.Field(16, h.DoorX);
    io.Field(20, h.DoorY);
    io.Field(24, h.ExitX);
    io.Field(28, h.ExitY);
    io.Field(32, h.BuildWork);
    io.Field(34, h.HouseType);
    io.Field(36, h.HitPoints);
    io.Field(40, h.Destroyed);
    io.Field(42, h.InsideCount);
    io.Field(48, h.KeepInside);
    io.Field(52, h.RallyX);
    io.Field(56, h.RallyY);
    io.Field(60, h.QueueCount);
    io.Field(68, h.ProductionTimer);
    io.Field(72, h.Selected);
    io.Field(73, h.Owner);
    io.Field(74, h.EndlessUnpaid);
    io.Field(80, h.AnimationCount);
    io.Array(81, h.HandlerBytes);
    io.Field(92, h.UpgradeRunning);
    io.Field(96, h.UpgradeCountdown);
    io.Field(100, h.UpgradeInProgress);
    io.Field(101, h.UpgradeLevel);
    io.Field(102, h.Capacity);
    io.Field(104, h.MaxHitPoints);
    io.Field(106, h.UpgradeFlag);
    io.Field(112, h.Output);
    io.Field(116, h.Shots);
    io.Field(120, h.ReloadA);
    io.Field(124, h.ReloadB);
    io.Field(128, h.Range);
    io.Field(132, h.TargetPlayer);
    io.Field(140, h.FireValue);
    io.Field(141, h.PhaseState);
    io.Field(142, h.PhaseVariant);
    io.Field(143, h.PrevPhaseState);
    io.Field(144, h.PrevPhaseVariant);
    io.Field(168, h.AlarmCountdown);
    io.Field(172, h.m_ShipSideForPort);
    io.Field(180, h.TakeOffCountdown);
    io.Field(184, h.UnitMode);
    io.Field(185, h.FinishedHeld);
    io.Array(186, h.ConstructionHeld);
    io.Array(190, h.RuinHeld);
}

} // namespace

void WriteHouseRecord(const THouse& house, std::uint8_t* out)
{
    // Bytes that no field covers stay zero, so equal buildings give equal bytes.
    std::memset(out, 0, HOUSE_RECORD_SIZE);
    const TRecordWriter io(out);
    // The pointer is stored as an index into g_HouseTypes. A record without a type gets
    // 0xFFFFFFFF, which ReadHouseRecord refuses as beyond the type count.
    const std::uint32_t typeIndex =
        house.TypeRecord != nullptr ? static_cast<std::uint32_t>(house.TypeRecord - g_HouseTypes) : 0xFFFFFFFFu;
    io.Field(0, typeIndex);
    MapHouseRecord(io, house);
    // The link block carries the ship itself; the slot only says that it does.
    io.Field(HOUSE_RECORD_SHIP_SLOT, std::uint32_t{house.ShipUnderConstruction != nullptr ? 1u : 0u});
}

// Runs the table of the stored record over a default record, whose contents do not matter, to
// collect where its values lie. A field added to the table therefore shows up here without further
// work.
TRecordValueSpans HouseRecordValueSpans()
{
    const THouseRecord record;
    TRecordValueSpans spans;
    MapHouseRecord(TRecordSpanner(&record, spans), record);
    return spans;
}

// Returns the name of the first group of values that fails, or null when all pass. The text goes
// into ReadHouseRecord's error report.
const char* HouseValuesOutOfRange(const THouseRecord& h)
{
    // Points as far off the largest map as its size again; counters and values far below the
    // float limits; hit points between the removed building's and any type's.
    constexpr float kReach = 1 << 20;
    constexpr float kLargestValue = 1.0e7f;
    // Both tests also refuse infinities and values that are not numbers.
    auto point = [&](float v) { return std::isfinite(v) && v > -kReach && v < kReach; };
    auto value = [&](float v) { return std::isfinite(v) && std::fabs(v) <= kLargestValue; };
    if (!point(h.DoorX) || !point(h.DoorY) || !point(h.ExitX) || !point(h.ExitY) || !point(h.RallyX) ||
        !point(h.RallyY))
        return "a point";
    // The lower limit is twice the value that DestroyHouse gives a building taken off the map, so
    // such records still load.
    if (!std::isfinite(h.HitPoints) || h.HitPoints < 2.0f * HOUSE_HP_OFF_MAP || h.HitPoints > kLargestValue)
        return "hit points";
    for (float v : {h.ProductionTimer, h.UpgradeCountdown, h.Output, h.ReloadA, h.ReloadB, h.Range})
        if (!value(v))
            return "a timer or value";
    if (h.Destroyed > 1 || h.Selected > 1 || h.EndlessUnpaid > 1 || h.FinishedHeld > 1 || h.UpgradeFlag > 1)
        return "a flag";
    for (std::uint8_t held : h.ConstructionHeld)
        if (held > 1)
            return "a flag";
    for (std::uint8_t held : h.RuinHeld)
        if (held > 1)
            return "a flag";
    if (h.AnimationCount > HOUSE_LIST_SIZE)
        return "animation count";
    // 255 means no target, the value CreateHouseRecord starts with. Other values name one of the
    // eight players.
    if (h.TargetPlayer >= 8 && h.TargetPlayer != 255)
        return "target player";
    return nullptr;
}

// The highest maximum a building of a type can reach. Type hit points of 101 give 227.25 and so
// 227; 30000 would give 67500 and is held at 65535, so that the cast cannot wrap.
std::uint16_t MostHouseHitPoints(std::uint16_t typeHitPoints)
{
    // Each raise truncates, so two of them never pass one raise by the product.
    return static_cast<std::uint16_t>(std::min(65535.0, std::trunc(typeHitPoints * 2.25)));
}

// Tests a record against its type and returns the name of the first value that fails, or null. A
// maximum of zero passes only when the type's own hit points are zero.
const char* HouseValuesBeyondType(const THouseRecord& house, std::uint16_t typeCapacity, std::uint16_t typeHitPoints)
{
    if (house.Capacity > typeCapacity)
        return "capacity";
    if (house.MaxHitPoints > MostHouseHitPoints(typeHitPoints) || (house.MaxHitPoints == 0 && typeHitPoints != 0))
        return "maximum hit points";
    return nullptr;
}

// Fills a local record first and touches the building only after every test has passed, so a
// failed read leaves it unchanged. On success the building has its type and values but empty
// inside, queue and animation arrays.
bool ReadHouseRecord(std::span<const std::uint8_t> bytes, THouse& house)
{
    // The reader gets a bare pointer without a length, so the size has to be settled before the
    // first field is read.
    if (bytes.size() < static_cast<std::size_t>(HOUSE_RECORD_SIZE)) {
        ReportError("ReadHouseRecord: the building record is cut short");
        return false;
    }
    const TRecordReader io(bytes.data());
    std::uint32_t typeIndex = 0;
    io.Field(0, typeIndex);
    THouseRecord r;
    MapHouseRecord(io, r);
    // The phase codes are tested for the current and the previous pair, because a variant without
    // a code would index beyond the type's phase arrays.
    if (typeIndex >= static_cast<std::uint32_t>(HOUSE_TYPE_COUNT) || r.HouseType >= HOUSE_TYPES_PER_SIDE ||
        r.PhaseState > HOUSE_STATE_RUIN || r.PrevPhaseState > HOUSE_STATE_RUIN ||
        HousePhaseCode(r.PhaseState, r.PhaseVariant) < 0 || HousePhaseCode(r.PrevPhaseState, r.PrevPhaseVariant) < 0 ||
        r.m_ShipSideForPort > PORT_SIDE_FIRST_CELL) {
        ReportErrorInt("ReadHouseRecord: a building record with a bad type or state, type index ", typeIndex);
        return false;
    }
    // The handlers turn some of these into integers (the output into population room).
    const float values[] = {r.DoorX, r.DoorY, r.ExitX, r.ExitY, r.HitPoints, r.RallyX, r.RallyY, r.ProductionTimer,
                            r.UpgradeCountdown, r.Output, r.ReloadA, r.ReloadB, r.Range};
    if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); })) {
        ReportErrorInt("ReadHouseRecord: a building record with a value that is not a number, type index ", typeIndex);
        return false;
    }
    if (const char* bad = HouseValuesOutOfRange(r)) {
        ReportError2("ReadHouseRecord: a building record with a value out of range: ", bad);
        return false;
    }
    // OffMap is not stored. DestroyHouse sets it together with the hit points HOUSE_HP_OFF_MAP, so
    // it can be told from them.
    r.OffMap = r.HitPoints <= HOUSE_HP_OFF_MAP ? 1 : 0;
    // The building's old arrays are freed while it still points at them; the assignment below
    // overwrites the pointers.
    house.FreeGraphicBuffers();
    static_cast<THouseRecord&>(house) = r;
    house.TypeRecord = &g_HouseTypes[typeIndex];
    // The arrays are rebuilt by their owners' blocks; the stored counts only describe them.
    house.Inside = nullptr;
    house.InsideCount = 0;
    house.Queue = nullptr;
    house.QueueCount = 0;
    house.Animations = nullptr;
    house.AnimationCount = 0;
    return true;
}

// ---- the arrays -------------------------------------------------------------------------------

THouse* NewHouseArray(std::uint32_t count)
{
    // With a count of zero there is no array at all, and the look-ups treat the null pointer as an
    // array without buildings.
    if (count == 0)
        return nullptr;
    THouse* houses = new THouse[count];
    // Without this entry HouseAt would refuse every index of the new array, and placing would find
    // no room in it.
    ArrayCapacities()[houses] = count;
    RememberKnownArrays();
    return houses;
}

void DeleteHouseArray(THouse* houses)
{
    if (houses == nullptr)
        return;
    // Read before the entry is erased below, after which the capacity would come back as 0.
    const std::uint32_t capacity = ArrayCapacity(houses);
    if (KORVELA_BOUND(HouseServices(), forgetDrawnHouses))
        HouseServices().forgetDrawnHouses(houses, capacity);
    // Runs over the full capacity while the records still exist. Their destructors would only set
    // DrawnPhaseRefs to zero, and the references would never be given back.
    for (std::uint32_t i = 0; i < capacity; ++i)
        if (houses[i].DrawnPhaseRefs != 0)
            HouseServices().releasePhasePictures(houses[i]);
    ArrayCapacities().erase(houses);
    RememberKnownArrays();
    delete[] houses;
}

// The bound is the array's capacity, not the number of buildings in it. A caller that wants only
// slots in use has to test the count too, as HouseFromObjectCode does.
THouse* HouseAt(THouse* houses, std::uint32_t index)
{
    if (houses == nullptr || index >= ArrayCapacity(houses))
        return nullptr;
    return &houses[index];
}

// The span covers the smaller of the wanted count and the capacity, so a count that is too large
// cannot lead past the array.
std::span<THouse> HousesUpTo(THouse* houses, std::uint32_t count)
{
    if (houses == nullptr)
        return {};
    return {houses, std::min(count, ArrayCapacity(houses))};
}

// Turns a cell's object code into its building, or null when the code is no building's or its
// index is not in use. A ruin is still returned, since its record keeps its slot.
THouse* HouseFromObjectCode(std::uint16_t code)
{
    if (code >= kObjectNeutralHouseFirst && code <= kObjectNeutralHouseLast) {
        const std::uint32_t i = code - kObjectNeutralHouseFirst;
        return i < g_NeutralHouseCount ? HouseAt(g_pHouse[kNeutralHouseSlot], i) : nullptr;
    }
    if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) {
        const std::uint32_t p = HouseCodePlayer(code);
        const std::uint32_t i = HouseCodeIndex(code);
        return i < NumHouse[p] ? HouseAt(g_pHouse[p], i) : nullptr;
    }
    return nullptr;
}

bool GetHouseMapFields(const THouse* house, THouseMapFields& out)
{
    if (house == nullptr || house->TypeRecord == nullptr)
        return false;
    out.type = house->HouseType;
    out.state = house->BuildWork;
    out.strength = house->HitPoints;
    out.maxStrength = house->MaxHitPoints;
    out.buildTotal = house->TypeRecord->m_BuildWork;
    out.owner = house->Owner;
    out.secondState = house->Destroyed;
    out.rallyX = house->RallyX;
    out.rallyY = house->RallyY;
    return true;
}

bool GetHouseSoundFields(const THouse* house, THouseSoundFields& out)
{
    if (house == nullptr || house->TypeRecord == nullptr)
        return false;
    const THouseType& t = *house->TypeRecord;
    const TFloatPoint ref = HouseReferencePixel(house->X, house->Y);
    out.x = ref.x;
    out.y = ref.y;
    out.buildWork = house->BuildWork;
    out.houseType = static_cast<std::int16_t>(house->HouseType);
    out.owner = house->Owner;
    out.number = static_cast<std::int16_t>(house->Index);
    out.typeWidth = t.m_SpriteWidth;
    out.typeHeight = t.m_SpriteHeight;
    out.typeOffsetX = static_cast<std::int16_t>(t.m_AnchorX);
    out.typeOffsetY = static_cast<std::int16_t>(t.m_AnchorY);
    out.typeFireY = 0;
    return true;
}

// ---- geometry ---------------------------------------------------------------------------------

namespace {

std::vector<plat::Point> WalkRows(const plat::Point& start, int rows, int perRow, std::uint8_t along,
                                  std::uint8_t across)
{
    std::vector<plat::Point> out;
    // Returns before the sizes are converted for reserve, where a negative number would become a
    // huge one.
    if (rows <= 0 || perRow <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(rows) * perRow);
    ForEachRowCell(start, rows, perRow, along, across, [&out](const plat::Point& p) {
        out.push_back(p);
        return true;
    });
    return out;
}

} // namespace

std::vector<plat::Point> AreaCells(const plat::Point& start, int rows, int cellsPerRow)
{
    return WalkRows(start, rows, cellsPerRow, kNE, kNW);
}

// The two directions are swapped against AreaCells. The cells come row after row, and
// GetPortWaterSide and SetPodlozka rely on that order: with 4 cells in a row, entry 6 is row 1,
// cell 2.
std::vector<plat::Point> FootprintCells(const plat::Point& reference, int rows, int cells)
{
    return WalkRows(reference, rows, cells, kNW, kNE);
}

// The rows start to the southeast and come back northwest towards the footprint. A six-row apron
// covers steps 6 down to 1 from the reference cell, and a two-row apron steps 2 and 1.
std::vector<plat::Point> ApronCells(const plat::Point& reference, int rowsLong, int rowCount)
{
    return AreaCells(Step(reference, kSE, rowCount == 2 ? 2 : 6), rowCount, rowsLong);
}

// Rows are staggered, with odd ones shifted right by half a cell. Cell (2, 3) gives x = 192 + 48 =
// 240 and y = 72 + 24 = 96.
TFloatPoint HouseReferencePixel(std::int32_t x, std::int32_t y)
{
    return {static_cast<float>(96 * x + ((y & 1) != 0 ? 48 : 0)), static_cast<float>(24 * y + 24)};
}

TCellSpan HouseRedrawSpan(std::int32_t x, std::int32_t y)
{
    return {x - 5, y - 29, x + 6, y + 30};
}

// ---- creating the record ----------------------------------------------------------------------

void AttachTypeAnimations(THouse& h)
{
    delete[] h.Animations;
    h.Animations = nullptr;
    h.AnimationCount = 0;
    if (h.TypeRecord == nullptr)
        return;
    const THouseType& t = h.Type();
    // The cut to HOUSE_LIST_SIZE is the same limit HouseValuesOutOfRange sets for a stored count.
    const int animations = std::min<int>(t.m_AnimationCount, HOUSE_LIST_SIZE);
    if (animations <= 0)
        return;
    h.Animations = new THouseAnimation[animations];
    h.AnimationCount = static_cast<std::uint8_t>(animations);
    for (int i = 0; i < animations; ++i) {
        const std::uint16_t slot = t.m_AnimationSlots[i];
        h.Animations[i].slotNumber = slot;
        h.Animations[i].x = t.m_AnimationX[i];
        h.Animations[i].y = t.m_AnimationY[i];
    }
}

// Makes a free-standing template that belongs to the caller. It is on no map and in no array yet;
// a placing method takes over its contents, and the caller still deletes the template itself.
THouse* CreateHouseRecord(std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation)
{
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES) {
        ReportErrorInt("CreateHouseRecord: no building type ", type);
        return nullptr;
    }
    THouseType& t = HouseType(nation, type);
    auto* h = new THouse;
    h->InitGraphicState();
    h->TypeRecord = &t;
    h->X = x;
    h->Y = y;
    h->HouseType = type;
    h->HitPoints = t.m_HitPoints;
    h->MaxHitPoints = t.m_HitPoints;
    h->Capacity = t.m_Capacity;
    // The type's full work is still to be done, so the building starts as a new site.
    // SelectMapHousePhase treats any value other than 0 as under construction.
    h->BuildWork = t.m_BuildWork;
    h->Output = t.m_Output;
    h->KeepInside = 1;
    h->Shots = 1;
    h->ReloadA = 20.0f;
    h->ReloadB = 20.0f;
    h->Range = type == HOUSE_PORT ? 1000.0f : type == HOUSE_AIR_HANGAR ? 1500.0f : 700.0f;
    h->TargetPlayer = 255;
    h->FireValue = type == HOUSE_WATCHTOWER ? 18 : 13;

    AttachTypeAnimations(*h);

    const TFloatPoint ref = HouseReferencePixel(x, y);
    // The type's points count from the corner of its picture, so the anchor is taken off the
    // reference pixel before the door's offset is added. The exit is then set relative to the
    // door.
    h->DoorX = ref.x - t.m_AnchorX + t.m_DoorX;
    h->DoorY = ref.y - t.m_AnchorY + t.m_DoorY;
    h->ExitX = h->DoorX + static_cast<float>(t.m_ExitX - t.m_DoorX);
    h->ExitY = h->DoorY + static_cast<float>(t.m_ExitY - t.m_DoorY);
    const float dx = h->ExitX - h->DoorX;
    const float dy = h->ExitY - h->DoorY;
    const float length = std::sqrt(dx * dx + dy * dy);
    h->RallyX = h->ExitX;
    h->RallyY = h->ExitY;
    // The rally point lies 100 pixels past the exit, on the line from the door. An exit 30 right
    // and 40 below the door has length 50 and moves the rally point by (60, 80). When door and
    // exit coincide there is no direction, and the test avoids dividing by zero.
    if (length > 0.0f) {
        h->RallyX += 100.0f * dx / length;
        h->RallyY += 100.0f * dy / length;
    }
    return h;
}

// ---- the footprint ----------------------------------------------------------------------------

void THouse::SetOnMap(std::uint16_t code)
{
    const THouseType& t = Type();
    // Taken before any cell is written, so that the footprint is levelled to the height the
    // reference cell had.
    const std::uint16_t h0 = GetHeightFromMap(plat::Point{X, Y});
    // AddHouse calls SetPortExitPoint after this method, because the exit depends on the side
    // found here.
    if (HouseType == HOUSE_PORT)
        m_ShipSideForPort = GetPortWaterSide({X, Y}, t);
    const std::vector<plat::Point> cells = FootprintCells({X, Y}, t.m_FootprintRows, t.m_FootprintCells);
    for (const plat::Point& p : cells) {
        if (!CellPointInMap(p)) {
            ReportError("void THouse::SetOnMap() end of map");
            continue;
        }
        WriteFootprintCell(*this, p, code, h0);
    }
    // Units are moved in a second pass, once the entire footprint carries the building's code, so
    // that they are not sent out while some of its cells still look free.
    for (const plat::Point& p : cells)
        if (CellPointInMap(p))
            ClearUnitsUnderHouse(this, p.x, p.y);
}

// Frees the footprint without asking what code a cell holds, so it must not run twice for one
// building; OffMap guards that in DestroyHouse. Levelled ground keeps its height, except a port's
// land cells, which go to 60.
void THouse::DelOnMap()
{
    const THouseType& t = Type();
    for (const plat::Point& p : FootprintCells({X, Y}, t.m_FootprintRows, t.m_FootprintCells)) {
        if (!CellPointInMap(p)) {
            ReportError("void THouse::DelOnMap() end of map");
            continue;
        }
        SetObjectMap(p, kObjectFree);
        HouseServices().clearCellPassability(p.x, p.y);
        if (HouseType == HOUSE_PORT && !HouseServices().isWater(p.x, p.y))
            SetHeightMap(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y), 60);
    }
}

// Finds the side of a port's footprint that faces water. Each side counts as facing it until a
// land cell on that side disproves it, and PORT_SIDE_NONE is left when all four fail.
std::uint32_t GetPortWaterSide(const plat::Point& cell, const THouseType& t)
{
    const int rows = t.m_FootprintRows;
    const int cells = t.m_FootprintCells;
    if (rows <= 0 || cells <= 0)
        return PORT_SIDE_NONE;
    bool firstRow = true, lastRow = true, firstCell = true, lastCell = true;
    auto water = [](const plat::Point& p) {
        // A cell counts as water only when its neighbour in direction 7 is water too.
        const plat::Point east = GetNeighbourPoint(p, 7);
        return HouseServices().isWater(p.x, p.y) && HouseServices().isWater(east.x, east.y);
    };
    // A side faces the water only when every one of its cells does; a land cell clears every side
    // it lies on (a corner lies on two).
    const std::vector<plat::Point> foot = FootprintCells(cell, rows, cells);
    for (std::size_t i = 0; i < foot.size(); ++i) {
        const int r = static_cast<int>(i) / cells;
        const int c = static_cast<int>(i) % cells;
        const bool border = r == 0 || r == rows - 1 || c == 0 || c == cells - 1;
        if (!border || water(foot[i]))
            continue;
        // Take 3 rows of 4 cells with land at entry 3: that is row 0, cell 3, so both the first
        // row and the last cell are ruled out, while the other two sides stay possible.
        firstRow = firstRow && r != 0;
        lastRow = lastRow && r != rows - 1;
        firstCell = firstCell && c != 0;
        lastCell = lastCell && c != cells - 1;
    }
    // When several sides face water, this order decides. A footprint entirely on water gives the
    // first row.
    if (firstRow)
        return PORT_SIDE_FIRST_ROW;
    if (lastRow)
        return PORT_SIDE_LAST_ROW;
    if (firstCell)
        return PORT_SIDE_FIRST_CELL;
    if (lastCell)
        return PORT_SIDE_LAST_CELL;
    return PORT_SIDE_NONE;
}

// Sets a port's exit and rally point from its water side. It does nothing without a known side, so
// the exit from CreateHouseRecord then stays.
void SetPortExitPoint(THouse* h)
{
    if (h == nullptr || h->TypeRecord == nullptr || h->m_ShipSideForPort == PORT_SIDE_NONE)
        return;
    const float r = h->Type().m_FootprintRows;
    const float c = h->Type().m_FootprintCells;
    // The base point for the offsets below, with the stagger of the rows worked in. Cell (3, 2)
    // gives 48 * 5 = 240 and 48; cell (3, 3) gives 48 * 6 = 288 and 72.
    const float px = static_cast<float>(48 * ((h->Y & 1) == 0 ? 2 * h->X - 1 : 2 * h->X));
    const float py = static_cast<float>(24 * h->Y);
    float ox = 0, oy = 0, dx = 0, dy = 0;
    switch (h->m_ShipSideForPort) {
    case PORT_SIDE_FIRST_ROW:
        // The offsets grow with the footprint, so the exit stays beyond its edge. With 4 cells in
        // a row this side gives ox = -96 - 150 = -246 and oy = 123 - 48 = 75.
        ox = -24 * c - 150;
        oy = 123 - 12 * c;
        dx = -5;
        dy = 10;
        break;
    case PORT_SIDE_LAST_ROW:
        ox = 48 * r - 24 * c + 246;
        oy = -24 * r - 12 * c - 75;
        dx = 5;
        dy = -10;
        break;
    case PORT_SIDE_LAST_CELL:
        ox = 24 * r - 48 * c - 150;
        oy = -24 * c - 12 * r - 75;
        dx = -5;
        dy = -10;
        break;
    case PORT_SIDE_FIRST_CELL:
        ox = 24 * r + 246;
        oy = 123 - 12 * r;
        dx = 5;
        dy = 10;
        break;
    default:
        return;
    }
    h->ExitX = px + ox;
    h->ExitY = py + oy;
    // dx and dy give only the direction, so they are brought to length 1 before the 1000 pixels
    // are applied. For (-5, 10) the rally point lies about 447 left of the exit and 894 below it.
    const float length = std::sqrt(dx * dx + dy * dy);
    h->RallyX = h->ExitX + 1000.0f * dx / length;
    h->RallyY = h->ExitY + 1000.0f * dy / length;
}

// Vertical distance counts double, in keeping with cells that are twice as wide as high. A point
// 30 to the side scores 900 and beats one 20 below, which scores 4 * 400 = 1600. On a tie the
// earlier point wins. An empty list is reported and gives (0, 0).
TFloatPoint GetNearPointFromPoints(std::span<const TFloatPoint> points, float x, float y)
{
    if (points.empty()) {
        ReportError("GetNearPointFromPoints");
        return {0.0f, 0.0f};
    }
    float best = std::numeric_limits<float>::infinity();
    TFloatPoint result = points.front();
    for (const TFloatPoint& p : points) {
        const float dx = p.x - x;
        const float dy = p.y - y;
        const float value = dx * dx + 4.0f * dy * dy;
        if (value < best) {
            best = value;
            result = p;
        }
    }
    return result;
}

// Moves the units standing on one cell out of the way of a building. When there is no free point
// around it, they are removed from the game.
void ClearUnitsUnderHouse(THouse* h, std::int32_t x, std::int32_t y)
{
    if (h == nullptr || g_pUnitsMap == nullptr || !CellPointInMap({x, y}))
        return;
    TUnit** list = g_pUnitsMap[y * g_MapWidth + x];
    if (list == nullptr)
        return;
    // The cell's list is copied first, since pushing or removing a unit may change it while it is
    // being walked. The list ends at a null entry or at kCellUnitCapacity.
    std::vector<TUnit*> units;
    for (int i = 0; i < kCellUnitCapacity && list[i] != nullptr; ++i)
        units.push_back(list[i]);
    if (units.empty())
        return;
    const std::vector<TFloatPoint> free = HouseServices().freePointsAroundHouse(h);
    if (free.empty()) {
        ReportError("ClearUnitsUnderHouse - no free point near");
        for (TUnit* u : units)
            HouseServices().removeUnitFromGame(u);
        return;
    }
    for (TUnit* u : units) {
        // Only living units outside buildings move; whether the type may be pushed is movement's.
        if (u->Dead != 0 || u->Work == STAY_IN_HOUSE || !HouseServices().mayPushUnit(u))
            continue;
        HouseServices().pushUnitOut(u, h, GetNearPointFromPoints(free, u->X, u->Y));
    }
}

// Lays the ground texture of a building. The footprint's own cells take it as their base, and the
// ring around them gets it as an overlay on the ground already there.
void SetPodlozka(THouse* h, std::uint16_t podl)
{
    if (h == nullptr || h->TypeRecord == nullptr || g_pCellInfo == nullptr)
        return;
    const int rows = h->Type().m_FootprintRows + 2;
    const int cells = h->Type().m_FootprintCells + 2;
    // The start moves one cell south and both sizes grow by two, which leaves a ring of one cell
    // around the footprint.
    const plat::Point start = GetNeighbourPoint({h->X, h->Y}, kS);
    // A texture number as the cells hold it (from 1): 52 and 136 are the last entries a land
    // texture set of 136 has, so a loaded game, which maps numbers beyond the set to 1, draws
    // the ground the saving game drew.
    const std::uint16_t texture = podl;
    // The footprint's walk, one cell wider on every side.
    const std::vector<plat::Point> area = FootprintCells(start, rows, cells);
    for (std::size_t i = 0; i < area.size(); ++i) {
        const plat::Point& p = area[i];
        const int r = static_cast<int>(i) / cells;
        const int c = static_cast<int>(i) % cells;
        if (!CellPointInMap(p)) {
            ReportError("Вышли за пределы карты SetPodlozka(THouse *h,WORD podl)");
            continue;
        }
        TMapCell& cell = g_pCellInfo[p.y * g_MapWidth + p.x];
        const bool edgeRow = r == 0 || r == rows - 1;
        const bool edgeCell = c == 0 || c == cells - 1;
        if (!edgeRow && !edgeCell) {
            // The top bit is set on the base of inner cells and of ring cells alike. Older
            // overlays are cleared here because the new base replaces the ground they blended
            // with.
            cell.base = static_cast<std::uint16_t>(texture | 0x8000);
            std::fill(std::begin(cell.overlay), std::end(cell.overlay), 0);
            continue;
        }
        // Corners of the ring blend only sometimes, so the patch does not look cut out.
        if (edgeRow && edgeCell) {
            // Corners where row and cell are both first or both last are blended one time in two,
            // the other two corners one time in five.
            const int chance = (r == 0) == (c == 0) ? 2 : 5;
            // VisualRand serves for the look of the ground, while ThinTreesAroundHouse uses
            // RandomDraw to change the object layer.
            if (VisualRand() % chance != 0)
                continue;
        }
        cell.base = static_cast<std::uint16_t>(cell.base | 0x8000);
        // A texture already present is not added again, so overlapping rings do not use up the
        // overlay places. When no place is empty, the cell keeps the overlays it has.
        if (std::find(std::begin(cell.overlay), std::end(cell.overlay), texture) != std::end(cell.overlay))
            continue;
        const auto empty = std::find(std::begin(cell.overlay), std::end(cell.overlay), 0);
        if (empty != std::end(cell.overlay))
            *empty = texture;
    }
}

void ThinTreesAroundHouse(const THouse* h)
{
    if (h == nullptr)
        return;
    // The box reaches 5 columns and 10 rows each way and is cut back near the map's edge, so the
    // object look-ups stay inside the map.
    const std::int32_t x0 = std::max(h->X - 5, 4);
    const std::int32_t x1 = std::min(h->X + 5, g_MapWidth - 4);
    const std::int32_t y0 = std::max(h->Y - 10, 10);
    const std::int32_t y1 = std::min(h->Y + 10, g_MapHeight - 10);
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) {
            // A number is drawn for every cell, tree or not, so the count of draws depends on the
            // box and not on what grows there.
            const std::uint16_t value = RandomDraw();
            const std::uint16_t code = GetObjectFromMap(plat::Point{x, y});
            if (value < 16000 && code >= kObjectTreeFirst && code <= kObjectTreeLast)
                SetObjectMap(plat::Point{x, y}, kObjectFree);
        }
}

// ---- placing ----------------------------------------------------------------------------------

namespace {

// The common first steps of AddHouse and PlaceLoadedHouse; HOUSE_NONE when the player has no room.
// A building already taken off the map keeps its index but leaves the map alone.
THouse* StoreHouse(std::uint8_t player, THouse* templ, std::uint16_t& index)
{
    // Set first, so a caller that gets null also finds HOUSE_NONE in the index.
    index = HOUSE_NONE;
    if (player >= 8 || templ == nullptr || templ->TypeRecord == nullptr || g_pHouse[player] == nullptr) {
        ReportError("AddHouse: no building array for the player");
        return nullptr;
    }
    const std::uint16_t next = NumHouse[player];
    // The index has to fit the object code as well as the array, so both limits are tested.
    if (next > HOUSE_LAST_INDEX || next >= ArrayCapacity(g_pHouse[player])) {
        ReportErrorInt("AddHouse: the player has no room for another building, player ", player);
        return nullptr;
    }
    index = next;
    templ->Index = next;
    templ->Owner = player;
    // Only the reference cell is marked here; StandOnMap does the rest of the footprint. The count
    // is not raised yet either, so the slot is not in use until the caller has filled it.
    if (templ->OffMap == 0)
        SetObjectMap(plat::Point{templ->X, templ->Y}, PlayerHouseCode(player, next));
    return &g_pHouse[player][next];
}

// StoreHouse, then the slot takes over the template's record and arrays and counts as in use.
THouse* TakeIntoArray(std::uint8_t player, THouse* templ, std::uint16_t& index)
{
    THouse* slot = StoreHouse(player, templ, index);
    if (slot == nullptr)
        return nullptr;
    // The template has lost its arrays after this, so the caller can delete it without freeing
    // what the slot now holds.
    slot->TakeFrom(*templ);
    ++NumHouse[player];
    return slot;
}

// Every way a building comes to stand on the map passes here, so each takes the emplacement's
// reference that its removal gives back. A saved building keeps the layers the save holds (the
// footprint's heights, the aprons, what was built over a removed building's cells): flattening or
// writing them again would change the saved map, so only its cells are marked.
enum class TFootprintLayers : std::uint8_t { Write, KeepSaved };

void StandOnMap(THouse& h, std::uint16_t code, TFootprintLayers layers)
{
    if (layers == TFootprintLayers::Write) {
        h.SetOnMap(code);
    } else {
        for (const plat::Point& p : FootprintCells({h.X, h.Y}, h.Type().m_FootprintRows, h.Type().m_FootprintCells))
            if (CellPointInMap(p))
                SetObjectMap(p, code);
    }
    HouseServices().takeEmplacementUnitGraphic(&h);
}

} // namespace

// Places a new building during play and brings everything around it up to date: ground, heights,
// units in the way, aprons, passability, ship grid and redraw. It does the steps of TakeIntoArray
// itself, because the ground is laid from the template before its contents move to the slot.
std::uint16_t AddHouse(std::uint8_t player, THouse* templ)
{
    std::uint16_t index = HOUSE_NONE;
    THouse* slot = StoreHouse(player, templ, index);
    if (slot == nullptr)
        return HOUSE_NONE;
    const std::uint16_t type = templ->HouseType;
    static constexpr std::uint16_t kNoGround[] = {1, 7, 10, 11, 13, 18, 21, 22, 24};
    if (std::find(std::begin(kNoGround), std::end(kNoGround), type) == std::end(kNoGround))
        SetPodlozka(templ, templ->Type().m_GroundFlag != 0 ? 136 : 52);
    slot->TakeFrom(*templ);
    ++NumHouse[player];
    THouse& h = *slot;
    StandOnMap(h, PlayerHouseCode(player, index), TFootprintLayers::Write);
    const THouseType& t = h.Type();
    switch (type) {
    case HOUSE_LUMBER_MILL:
        ThinTreesAroundHouse(&h);
        break;
    case HOUSE_BARN:
        // Only crops inside the playable border become the barn's field, so other objects in the
        // area stay.
        for (const plat::Point& p : BarnFieldCells(h))
            if (IsInPlayableBorder(p.x, p.y)) {
                const std::uint16_t code = GetObjectFromMap(p);
                if (code >= OBJECT_CROP_FIRST && code <= OBJECT_CROP_LAST)
                    SetObjectMap(p, OBJECT_AIRFIELD);
            }
        break;
    case HOUSE_TANK_FACTORY:
    case HOUSE_AIR_HANGAR:
        WriteApron(h, "Вышли за пределы карты при добавлении авиаангара");
        break;
    case HOUSE_PORT:
        // Needs the water side, which SetOnMap found a few steps earlier.
        SetPortExitPoint(&h);
        break;
    default:
        break;
    }
    const int rows = t.m_FootprintRows;
    const int cells = t.m_FootprintCells;
    // Passability and ship grid come after the footprint and the aprons, since they have to see
    // the finished object layer.
    HouseServices().recomputePassability(h.X, h.Y, rows + cells);
    HouseServices().rebuildShipGrid(h.X - rows - 4, h.Y - cells - 12, h.X + rows + 4, h.Y + cells + 12);
    RedrawAround(h.X, h.Y);
    if (HouseServices().isComputerPlayer(player)) {
        // The new footprint may lie on an older building's rally cell, so this must wait until the
        // footprint is on the map.
        CheckComputerRallyPoints();
        // A computer player's new barn draws the workers of the nearest worker building to a point
        // just beside its exit.
        if (type == HOUSE_BARN)
            SetNearestHouseRallyPoint(player, HOUSE_WORKER_BUILDING, h.ExitX + 40.0f, h.ExitY + 40.0f, false);
    }
    ++g_HouseCounters[player].placed;
    return index;
}

// Places a building with its footprint and apron but leaves ground textures, trees, passability
// and redraw alone, unlike AddHouse.
std::uint16_t PlaceLoadedHouse(std::uint8_t player, THouse* templ)
{
    std::uint16_t index = HOUSE_NONE;
    THouse* slot = TakeIntoArray(player, templ, index);
    if (slot == nullptr)
        return HOUSE_NONE;
    THouse& h = *slot;
    ++g_HouseCounters[player].placed;
    // A building that was taken off the map still uses up its index, so the buildings after it
    // keep theirs.
    if (h.OffMap != 0)
        return index;
    StandOnMap(h, PlayerHouseCode(player, index), TFootprintLayers::Write);
    if (h.HouseType == HOUSE_TANK_FACTORY)
        WriteApron(h, "Вышли за пределы карты при добавлении танкового завода");
    else if (h.HouseType == HOUSE_AIR_HANGAR)
        WriteApron(h, "Вышли за пределы карты при добавлении авиаангара");
    return index;
}

// Tests the reference cell before PlaceSavedHouse reads the object layer there.
bool SavedHouseCellOnMap(const THouseRecord& house, std::uint16_t mapWidth, std::uint16_t mapHeight, std::uint8_t player)
{
    if (house.X >= 0 && house.Y >= 0 && house.X < mapWidth && house.Y < mapHeight)
        return true;
    ReportErrorInt("PlaceSavedHouse: a building whose cell lies outside the map, player ", player);
    return false;
}

std::uint16_t PlaceSavedHouse(std::uint8_t player, THouse* templ)
{
    if (templ == nullptr || templ->TypeRecord == nullptr ||
        !SavedHouseCellOnMap(*templ, static_cast<std::uint16_t>(g_MapWidth), static_cast<std::uint16_t>(g_MapHeight), player))
        return HOUSE_NONE;
    // Read before TakeIntoArray, which may overwrite the cell with the building's code.
    const std::uint16_t codeBefore = GetObjectFromMap(plat::Point{templ->X, templ->Y});
    std::uint16_t index = HOUSE_NONE;
    THouse* slot = TakeIntoArray(player, templ, index);
    if (slot == nullptr)
        return HOUSE_NONE;
    THouse& h = *slot;
    if (h.HitPoints > HOUSE_HP_OFF_MAP) {
        StandOnMap(h, PlayerHouseCode(player, index), TFootprintLayers::KeepSaved);
    } else {
        // StoreHouse marked the reference cell; a building taken off the map owns no cell.
        SetObjectMap(plat::Point{h.X, h.Y}, codeBefore);
    }
    ++g_HouseCounters[player].placed;
    return index;
}

// Builds at a pixel position on behalf of a player. The site is tested before the template is
// made, so a refusal leaves nothing to free. Reaching HOUSE_MANY_WARNING is only reported, and the
// building stays.
std::uint16_t AddHouseToPoint(std::uint8_t player, float x, float y, std::uint16_t type)
{
    if (player >= 8)
        return HOUSE_NONE;
    plat::Point cell{};
    GetCellFromPoint(x + 2.0f, y, cell);
    const std::uint8_t nation = NationOf(player);
    if (!CanBuildHouseAt(player, cell.x, cell.y, type, nation))
        return HOUSE_NONE;
    THouse* templ = CreateHouseRecord(cell.x, cell.y, type, nation);
    if (templ == nullptr)
        return HOUSE_NONE;
    const std::uint16_t index = AddHouse(player, templ);
    delete templ;
    if (index != HOUSE_NONE && index >= HOUSE_MANY_WARNING)
        ReportError("Много домов");
    return index;
}

// Adds the price to AddHouseToPoint. The funds are tested before placing and paid after it, so a
// refused site costs nothing. Workers are sent once the building has its slot.
std::uint16_t AddHouseToPointFull(std::uint8_t player, float x, float y, std::uint16_t addedHouse)
{
    if (addedHouse > 65000) {
        ReportError("AddedHouse>65000 in WORD AddHouseToPointFull(BYTE Player, float X,float Y,WORD AddedHouse)");
        return HOUSE_NONE;
    }
    if (!HouseServices().canAfford(player, addedHouse)) {
        SetCantBuildReason(u"IDS_CANTBUILD_NO_MANY");
        return HOUSE_NONE;
    }
    const std::uint16_t index = AddHouseToPoint(player, x, y, addedHouse);
    if (index == HOUSE_NONE)
        return HOUSE_NONE;
    HouseServices().pay(player, index);
    HouseServices().sendWorkers(player, &g_pHouse[player][index]);
    return index;
}

// Unlike AddHouseToPoint, this does not ask CanBuildHouseAt: buildings from map data are put where
// the map says.
std::uint16_t AddHouseFromMapData(std::uint8_t player, float x, float y, std::uint16_t type)
{
    if (player >= 8)
        return HOUSE_NONE;
    plat::Point cell{};
    GetCellFromPoint(x + 2.0f, y, cell);
    THouse* templ = CreateHouseRecord(cell.x, cell.y, type, NationOf(player));
    if (templ == nullptr)
        return HOUSE_NONE;
    const std::uint16_t index = PlaceLoadedHouse(player, templ);
    delete templ;
    return index;
}

std::uint16_t PlaceNeutralHouse(THouse* templ)
{
    THouse* array = g_pHouse[kNeutralHouseSlot];
    const std::uint16_t index = g_NeutralHouseCount;
    // The index is tested against the array and against the range of neutral codes, because a
    // larger one would run into codes that mean something else.
    if (templ == nullptr || templ->TypeRecord == nullptr || array == nullptr || index >= ArrayCapacity(array) ||
        index + kObjectNeutralHouseFirst > kObjectNeutralHouseLast) {
        ReportErrorInt("PlaceNeutralHouse: no room for another map building, count ", index);
        return HOUSE_NONE;
    }
    templ->Index = index;
    templ->Owner = HOUSE_NO_OWNER;
    const auto code = static_cast<std::uint16_t>(index + kObjectNeutralHouseFirst);
    THouse& h = array[index];
    h.TakeFrom(*templ);
    // Only the object codes are written. Heights stay as the map has them, and units on the cells
    // are not moved as SetOnMap would do.
    for (const plat::Point& p : FootprintCells({h.X, h.Y}, h.Type().m_FootprintRows, h.Type().m_FootprintCells)) {
        if (!CellPointInMap(p)) {
            ReportError("void THouse::SetOnMap() end of map");
            continue;
        }
        SetObjectMap(p, code);
    }
    SetObjectMap(plat::Point{h.X, h.Y}, code);
    ++g_NeutralHouseCount;
    HouseServices().recomputePassability(h.X, h.Y, 10);
    return index;
}

// Answers from plain numbers whether a map building would find a place, without touching arrays or
// map. The limits repeat those of ReserveNeutralHouses, CreateHouseRecord and PlaceNeutralHouse
// and have to follow them when they change.
bool NeutralHouseWouldBePlaced(std::int32_t x, std::int32_t y, std::uint16_t type, std::uint32_t placed,
                               std::uint32_t count, std::uint16_t mapWidth, std::uint16_t mapHeight)
{
    const std::uint32_t capacity = std::min<std::uint32_t>(count, HOUSE_NEUTRAL_CAPACITY);
    return x >= 0 && y >= 0 && x < mapWidth && y < mapHeight && type < HOUSE_TYPES_PER_SIDE && placed < capacity &&
           placed + kObjectNeutralHouseFirst <= kObjectNeutralHouseLast;
}

std::uint16_t AddNeutralHouseAt(std::int32_t x, std::int32_t y, std::uint16_t type, bool check)
{
    if (!CellPointInMap({x, y}))
        return HOUSE_NONE;
    if (check) {
        const std::uint16_t code = GetObjectFromMap(plat::Point{x, y});
        // Types 0 and 1 may overlap another map building, but not on its own reference cell, and
        // not a player's building. Other types are refused on any building's cell.
        if (type <= 1) {
            const THouse* there = HouseFromObjectCode(code);
            if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast)
                return HOUSE_NONE;
            if (there != nullptr && there->Owner == HOUSE_NO_OWNER && there->X == x && there->Y == y)
                return HOUSE_NONE;
        } else if (code >= kObjectNeutralHouseFirst && code <= kObjectPlayerHouseLast) {
            return HOUSE_NONE;
        }
    }
    THouse* templ = CreateHouseRecord(x, y, type, HOUSE_NEUTRAL_SIDE);
    if (templ == nullptr)
        return HOUSE_NONE;
    const std::uint16_t index = PlaceNeutralHouse(templ);
    delete templ;
    if (index != HOUSE_NONE)
        HouseServices().rebuildShipGrid(x - 5, y - 10, x + 5, y + 10);
    return index;
}

// Gives the nearest finished, standing building of a type a new rally point. Distance is measured
// from its door. Nothing changes when the player has no such building or advisorWorkers says no.
void SetNearestHouseRallyPoint(std::uint8_t player, std::uint16_t type, float x, float y, bool pick)
{
    if (player >= 8 || g_pHouse[player] == nullptr || !HouseServices().advisorWorkers(player))
        return;
    const std::uint16_t count = NumHouse[player];
    std::uint16_t start = 0;
    // The loop still visits every building from a random start, so the start only decides between
    // buildings at equal distance. No number is drawn for 10 buildings or fewer.
    if (pick && count > 10)
        start = static_cast<std::uint16_t>(RandomDraw() % count);
    THouse* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::uint16_t n = 0; n < count; ++n) {
        THouse& h = g_pHouse[player][(start + n) % count];
        if (h.HouseType != type || h.Destroyed != 0 || !h.IsFinished())
            continue;
        const double d = PointDistance(h.DoorX, h.DoorY, x, y);
        if (d < bestDistance) {
            bestDistance = d;
            best = &h;
        }
    }
    if (best != nullptr) {
        best->RallyX = x;
        best->RallyY = y;
    }
}

// ---- destruction ------------------------------------------------------------------------------

void DestroyHouse(THouse* h, std::uint8_t by)
{
    // A building goes in two steps. The first call makes it a ruin, empties it and settles its
    // owner's counts; a later call, with the hit points low enough, takes it off the map.
    if (h == nullptr || h->TypeRecord == nullptr)
        return;
    // Once off the map a building is gone: a second removal would clear cells that may belong to
    // a building standing there now.
    if (h->OffMap != 0)
        return;
    const THouseType& t = h->Type();
    THouseServices& s = HouseServices();
    const bool owned = h->Owner < 8;

    // A ruin was lost once already: hit again, it only waits for the unit walk to lower it to the
    // second stage.
    if (h->Destroyed != 0 && h->HitPoints > HOUSE_HP_STAGE_TWO)
        return;
    if (h->Destroyed == 0) {
        // Kept now, because the steps below change the record and the settling of counts depends
        // on it.
        const bool wasFinished = h->IsFinished();
        s.leaveGroups(h);
        s.playDestructionSound(h);
        h->Destroyed = 1;
        h->HitPoints = HOUSE_HP_RUIN_START;
        // Nothing more is produced here: the unit in production stops counting toward the power
        // demand and the paid queue goes back to the owner.
        ReleaseHouseQueue(h);
        const int points = std::min<int>(t.m_DestructionCount, HOUSE_LIST_SIZE);
        const TFloatPoint ref = HouseReferencePixel(h->X, h->Y);
        const float cellHeight = GetHeightFromMap(plat::Point{h->X, h->Y});
        static constexpr float kLifts[3] = {4.0f, 18.0f, 20.0f};
        for (int i = 0; i < points; ++i) {
            const float lift = kLifts[RandomDraw() % 3];
            const float px = ref.x - t.m_AnchorX + t.m_DoorX + t.m_DestructionX[i];
            const float py = ref.y - t.m_AnchorY + t.m_DoorY + t.m_DestructionY[i] - cellHeight;
            s.explosion(px, py, lift, static_cast<std::uint32_t>(3 * i));
        }
        // Leaving changes the inside array, so work from a copy.
        const std::vector<TUnit*> inside(h->Inside, h->Inside + (h->Inside != nullptr ? h->InsideCount : 0));
        for (TUnit* u : inside) {
            s.getUnitOutOfHouse(h, u);
            // Air units need the extra call after they are out of the building.
            if (u != nullptr && u->Basic != nullptr && u->Basic->m_bAir != 0)
                s.leaveHouse(u);
        }
        // The flag lives outside the record, so it is cleared through the pointer before the
        // pointer is dropped.
        if (h->UpgradeFlagPointer != nullptr)
            *h->UpgradeFlagPointer = 0;
        h->UpgradeFlagPointer = nullptr;
        if (h->Selected != 0) {
            h->Selected = 0;
            s.refreshPanel();
        }
        // Losing a finished building costs its owner the type's count, handler and power need,
        // whether or not a ruin stays behind.
        if (wasFinished) {
            if (owned) {
                // The counterpart of HouseArrives. The test for more than zero keeps the count
                // from going below it.
                if (h->HouseType < kHouseTypeCountTypes && g_HouseTypeCount[h->Owner][h->HouseType] > 0)
                    --g_HouseTypeCount[h->Owner][h->HouseType];
                s.houseLeaveHandler(h);
                s.lowerPowerDemand(h->Owner, t.m_PowerNeed);
            } else {
                s.houseLeaveHandler(h);
            }
        }
        // Without a second ruin stage, or when it was never finished, the building leaves no ruin.
        // Destroyed is already 1, so the inner call skips this block and goes straight to the
        // removal below. It therefore counts nothing, and the loss is entered once, after it
        // returns.
        if (t.m_RuinPhaseCount < 2 || !wasFinished) {
            h->HitPoints = HOUSE_HP_REMOVE;
            DestroyHouse(h, HOUSE_NO_DESTROYER);
        } else {
            h->ShowPhase(HOUSE_STATE_RUIN, 0);
        }
        h->BuildWork = 0;
        s.redrawMiniMap(h->X - 5, h->Y - 10, h->X + 5, h->Y + 10);
        if (by < 8)
            ++g_HouseCounters[by].destroyed;
        if (owned)
            ++g_HouseCounters[h->Owner].lost;
        return;
    }

    if (h->HouseType == HOUSE_UNIT_EMPLACEMENT)
        s.releaseEmplacementUnitGraphic(h);
    if (h->Selected != 0) {
        h->Selected = 0;
        s.refreshPanel();
    }
    // Hit points and OffMap are set together because OffMap is not stored: ReadHouseRecord derives
    // it from the hit points, and PlaceSavedHouse looks at them too.
    h->HitPoints = HOUSE_HP_OFF_MAP;
    h->OffMap = 1;
    // Has to come before the objects written below, since it frees the reference cell on which a
    // resource point is put back.
    h->DelOnMap();
    s.recomputePassability(h->X, h->Y - t.m_FootprintCells, t.m_FootprintCells + 3);
    if (owned) {
        const plat::Point ref{h->X, h->Y};
        switch (h->HouseType) {
        case HOUSE_IRON_MAKER:
            SetObjectMap(ref, OBJECT_IRON_POINT);
            break;
        case HOUSE_GOLD_MAKER:
            SetObjectMap(ref, OBJECT_GOLD_POINT);
            break;
        case HOUSE_OIL_MAKER:
            SetObjectMap(ref, OBJECT_OIL_POINT);
            break;
        case HOUSE_BARN:
            // Only cells that still carry the field's code are freed; anything else that has come
            // to stand there is kept.
            for (const plat::Point& p : BarnFieldCells(*h))
                if (CellPointInMap(p) && GetObjectFromMap(p) == OBJECT_AIRFIELD)
                    SetObjectMap(p, kObjectFree);
            break;
        case HOUSE_TANK_FACTORY:
        case HOUSE_AIR_HANGAR:
            ClearApron(*h);
            break;
        default:
            break;
        }
    }
    RedrawAround(h->X, h->Y);
}

// Enters a finished building into its owner's type count, handlers and power demand. DestroyHouse
// takes the same three back once, so this must be called once for each building. Map buildings and
// ruins are ignored.
void HouseArrives(THouse* h)
{
    if (h == nullptr || h->TypeRecord == nullptr || h->Owner >= 8 || h->Destroyed != 0)
        return;
    if (h->HouseType < kHouseTypeCountTypes)
        ++g_HouseTypeCount[h->Owner][h->HouseType];
    HouseServices().houseComeHandler(h);
    HouseServices().raisePowerDemand(h->Owner, h->Type().m_PowerNeed);
}

// ---- per-frame and release --------------------------------------------------------------------

void THouse::OnAttacked()
{
    // The group manager is told only when the countdown is below 1. If it accepts, the countdown
    // stays as it is; otherwise each further attack lowers it by one.
    if (AlarmCountdown < 1 && Destroyed == 0 && HouseServices().tellGroupManager(this))
        return;
    --AlarmCountdown;
}

// Looks at the first selected building that still stands and then stops, whether or not its type
// has a ring.
void DrawSelectedHouseRing()
{
    if (MyPlayer >= 8 || g_pHouse[MyPlayer] == nullptr)
        return;
    static constexpr std::uint16_t kRingTypes[] = {1, 7, 17, 18, 19, 20, 21, 22};
    for (std::uint16_t i = 0; i < NumHouse[MyPlayer]; ++i) {
        const THouse& h = g_pHouse[MyPlayer][i];
        if (h.Selected == 0 || h.Destroyed != 0)
            continue;
        if (std::find(std::begin(kRingTypes), std::end(kRingTypes), h.HouseType) != std::end(kRingTypes))
            HouseServices().showRangeRing(&h, h.Range);
        return;
    }
}

// Frees one slot's buildings. References are cleared and the target grid refreshed while the
// records still exist; then the array goes, and the pointers and the count are reset so that no
// look-up reaches the freed memory.
void FreePlayerHouses(std::uint8_t player)
{
    if (player >= kHouseSlots)
        return;
    // A defeated player's buildings go while the game runs on: nobody may keep pointing at them.
    ClearHouseReferences(g_pHouse[player], ArrayCapacity(g_pHouse[player]));
    if (g_pHouse[player] != nullptr)
        RefreshTargetGridHouses();
    DeleteHouseArray(g_pHouse[player]);
    g_pHouse[player] = nullptr;
    // The player's Houses pointer would otherwise go on pointing at the deleted array.
    if (player < 8 && g_Strateg[player] != nullptr)
        g_Strateg[player]->Houses = nullptr;
    if (player < 8)
        NumHouse[player] = 0;
    else
        g_NeutralHouseCount = 0;
}

void FreeHousesAndUnitsMap()
{
    for (std::uint8_t p = 0; p < kHouseSlots; ++p)
        FreePlayerHouses(p);
    // Units first: they give back their types' references, and the players' lists hold them.
    FreeUnitsMap();
    ClearGlobalHeap();
    // The crops of lost barns belong to the map that ends here: the next game starts without any.
    FreeBarnDecayList();
}

// ---- houses of a map file ---------------------------------------------------------------------

bool SelectMapHousePhase(THouse& house)
{
    if (house.TypeRecord == nullptr)
        return false;
    const THouseType& t = house.Type();
    // Work still to be done is looked at first, so a site shows a construction stage even if
    // Destroyed is set.
    if (house.BuildWork != 0) {
        return house.SelectPhase(HOUSE_STATE_CONSTRUCTION,
                                 HouseBuildPhase(house.BuildWork, t.m_ConstructionPhaseCount, t.m_BuildWork));
    } else if (house.Destroyed != 0) {
        // The second ruin stage needs both a type that has two and hit points below -500. At -600
        // a type with one stage still shows variant 0.
        const std::uint8_t variant = t.m_RuinPhaseCount >= 2 && house.HitPoints < -500.0f ? 1 : 0;
        return house.SelectPhase(HOUSE_STATE_RUIN, variant);
    } else {
        return house.SelectPhase(HOUSE_STATE_FINISHED, 0);
    }
}

// Adds one player building from a map file. False means no building was placed. One that is placed
// but has no picture for its phase still returns true, and shown is left untouched.
bool AddMapHouse(int player, std::int32_t px, std::int32_t py, const TMapHouseRecord& record, THouse** shown)
{
    if (player < 0 || player >= 8)
        return false;
    const auto p = static_cast<std::uint8_t>(player);
    const std::uint16_t index =
        AddHouseFromMapData(p, static_cast<float>(px), static_cast<float>(py), record.type);
    if (index == HOUSE_NONE)
        return false;
    THouse& h = g_pHouse[p][index];
    h.ResetPhaseFlags();
    // The plain form keeps no state: its buildings start as a new site of their type.
    h.BuildWork = record.oldForm ? h.Type().m_BuildWork : record.state;
    h.HitPoints = static_cast<float>(h.Type().m_HitPoints);
    if (h.HouseType == HOUSE_PORT) {
        // The side from the file replaces the one SetOnMap worked out, so the exit and rally point
        // have to be computed from it.
        h.m_ShipSideForPort = record.portSide;
        SetPortExitPoint(&h);
    }
    if (SelectMapHousePhase(h) && shown != nullptr)
        *shown = &h;
    // AddHouseFromMapData does not enter the building in its owner's counts, so a finished one is
    // entered here. A site is left out.
    if (h.IsFinished())
        HouseArrives(&h);
    return true;
}

void ClearNeutralObjects()
{
    FreeUnitList(g_NeutralUnitList);
    g_NeutralUnitCount = 0;
}

void ReserveNeutralHouses(std::uint16_t count)
{
    // The map buildings held so far are deleted first, and the count starts again at 0. A count of
    // zero leaves the slot null, and PlaceNeutralHouse then refuses every building.
    DeleteHouseArray(g_pHouse[kNeutralHouseSlot]);
    g_pHouse[kNeutralHouseSlot] = NewHouseArray(std::min<std::uint32_t>(count, HOUSE_NEUTRAL_CAPACITY));
    g_NeutralHouseCount = 0;
}

bool AddNeutralMapHouse(const TMapHouseRecord& record, THouse** shown)
{
    // The overlap test is switched off, so the file's buildings may cover one another's cells.
    const std::uint16_t index = AddNeutralHouseAt(record.x, record.y, record.type, false);
    if (index == HOUSE_NONE)
        return false;
    THouse& h = g_pHouse[kNeutralHouseSlot][index];
    h.ResetPhaseFlags();
    h.BuildWork = record.state;
    // Map buildings take their strength from the file, whereas AddMapHouse gives a player's
    // building the full hit points of its type.
    h.HitPoints = record.strength;
    if (SelectMapHousePhase(h) && shown != nullptr)
        *shown = &h;
    return true;
}
