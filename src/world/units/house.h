#pragma once
// Buildings on the map: the building record, the per-player building arrays and the operations that
// put a building on the map, write its footprint into the object and height maps, move units out
// from under it and take it off again when it is destroyed.
//
// Threads: everything here runs on the main thread; the loader thread only touches the phase
// graphics a building holds (building_graphics.h states that rule).
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/service_table.h"
#include "platform/types.h"
#include "world/map/map_grid.h"
#include "world/map/view_geometry.h"

namespace plat {
struct RasterVertex;
}

class THouse;
class THouseType;
class TUnit;
class TAnimationSlot;
class CHousePhaseGraphic;

// What the sound code reads of a building and of its type record.
struct THouseSoundFields {
    float x = 0.0f; // map position, pixels
    float y = 0.0f;
    std::uint16_t buildWork = 0; // non-zero while the building is not finished
    std::int16_t houseType = 0;
    std::uint8_t owner = 0;      // player number
    std::int16_t number = 0;     // index in the owner's building array
    std::uint16_t typeWidth = 0; // picture size and offsets of the type
    std::uint16_t typeHeight = 0;
    std::int16_t typeOffsetX = 0;
    std::int16_t typeOffsetY = 0;
    std::uint16_t typeFireY = 0; // added to the y of a fire sound
};
// false when the record cannot be read (null).
bool GetHouseSoundFields(const THouse* house, THouseSoundFields& out);

// The house arrays: slots 0..7 belong to the players, slot 8 holds the map's own (neutral)
// houses. Main thread only.
constexpr int kHouseSlots = 9;
constexpr int kNeutralHouseSlot = 8;
extern THouse* g_pHouse[kHouseSlots];
// Records in use per player slot.
extern std::uint16_t NumHouse[8];

// Constructs and destroys an array of houses (each with the house's constructor and destructor).
THouse* NewHouseArray(std::uint32_t count);
void DeleteHouseArray(THouse* houses);
// The house at an index of an array; null for a null array.
THouse* HouseAt(THouse* houses, std::uint32_t index);
// The first count houses of an array, as far as it holds them; empty for a null array. The houses
// HouseAt gives for the indexes below count, for a loop over many without looking the array up
// for each.
std::span<THouse> HousesUpTo(THouse* houses, std::uint32_t count);

// What the map reads of a house and of its type record.
struct THouseMapFields {
    std::uint16_t type = 0;
    std::uint16_t state = 0;        // construction still to do; 0 finished
    float strength = 0.0f;
    float maxStrength = 0.0f;       // the type's full strength
    std::uint16_t buildTotal = 0;   // the type's construction total
    std::uint8_t owner = 0;         // player number, 0xFF neutral
    std::uint8_t secondState = 0;   // 0: the bar is shown
    float rallyX = 0.0f;
    float rallyY = 0.0f;
};
// false when the record cannot be read (null).
bool GetHouseMapFields(const THouse* house, THouseMapFields& out);

// ---- the building record ----------------------------------------------------------------------

constexpr std::int32_t HOUSE_RECORD_SIZE = 192;
// Bytes of the record the synchronisation dump writes.
constexpr std::int32_t HOUSE_SYNC_BYTES = 170;
constexpr std::uint32_t HOUSE_PLAYER_CAPACITY = 1000;
// Indexes 0..999 make codes below the next player's; a player's last usable index.
constexpr std::uint16_t HOUSE_LAST_INDEX = 999;
constexpr std::uint16_t HOUSE_NONE = 65535;
constexpr std::uint16_t HOUSE_MANY_WARNING = 901;
constexpr std::uint8_t HOUSE_NO_OWNER = 255;
constexpr std::uint8_t HOUSE_NO_DESTROYER = 255;
// Hit points that mark the stages of destruction.
constexpr float HOUSE_HP_RUIN_START = -1.0f;
constexpr float HOUSE_HP_REMOVE = -10001.0f;
constexpr float HOUSE_HP_STAGE_TWO = -10000.0f;
constexpr float HOUSE_HP_OFF_MAP = -150001.0f;
constexpr int HOUSE_HANDLER_BYTES = 10;
constexpr int HOUSE_DRAW_BUFFERS = 5;

// Object codes a building leaves in the object map beside its own code.
constexpr std::uint16_t OBJECT_TANK_APRON = 99;
constexpr std::uint16_t OBJECT_AIRFIELD = 100; // also the field ring of a barn
constexpr std::uint16_t OBJECT_OIL_POINT = 9601;
constexpr std::uint16_t OBJECT_GOLD_POINT = 9602;
constexpr std::uint16_t OBJECT_IRON_POINT = 9603;
constexpr std::uint16_t OBJECT_CROP_FIRST = 9694;
constexpr std::uint16_t OBJECT_CROP_LAST = 9699;

// Which side of a port faces the water.
constexpr std::uint32_t PORT_SIDE_NONE = 0;
constexpr std::uint32_t PORT_SIDE_FIRST_ROW = 1;
constexpr std::uint32_t PORT_SIDE_LAST_ROW = 2;
constexpr std::uint32_t PORT_SIDE_LAST_CELL = 3;
constexpr std::uint32_t PORT_SIDE_FIRST_CELL = 4;

// One animation attached to a building (12 bytes when stored).
struct THouseAnimation {
    TAnimationSlot* slot = nullptr; // drawing's: bound from slotNumber when first drawn
    std::uint32_t frameState = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t slotNumber = 0xFFFF; // the type's animation slot; none beyond the slots
};

// A map point in pixels.
struct TFloatPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The stored fields of a building, in the order of its stored record. Plain data, so a template
// record copies into an array slot; THouse owns the arrays.
struct THouseRecord {
    static constexpr std::uint32_t none = PORT_SIDE_NONE;

    // Stored fields, at the offsets of the stored record.
    THouseType* TypeRecord = nullptr;      // 0
    std::uint16_t Index = 0;               // 4
    std::int32_t X = 0;                    // 8: reference cell
    std::int32_t Y = 0;                    // 12
    float DoorX = 0.0f;                    // 16
    float DoorY = 0.0f;                    // 20
    float ExitX = 0.0f;                    // 24
    float ExitY = 0.0f;                    // 28
    std::uint16_t BuildWork = 0;           // 32
    std::uint16_t HouseType = 0;           // 34
    float HitPoints = 0.0f;                // 36
    std::uint8_t Destroyed = 0;            // 40
    std::uint16_t InsideCount = 0;         // 42
    TUnit** Inside = nullptr;              // 44: InsideCount entries, owned
    std::uint8_t KeepInside = 0;           // 48
    float RallyX = 0.0f;                   // 52
    float RallyY = 0.0f;                   // 56
    std::uint16_t QueueCount = 0;          // 60: 65535 = endless production of Queue[0]
    std::uint16_t* Queue = nullptr;        // 64: owned
    float ProductionTimer = 0.0f;          // 68
    std::uint8_t Selected = 0;             // 72
    std::uint8_t Owner = 0;                // 73
    std::uint8_t EndlessUnpaid = 0;        // 74: 1 while the endless head waits for its payment
    THouseAnimation* Animations = nullptr; // 76: AnimationCount entries, owned
    std::uint8_t AnimationCount = 0;       // 80
    std::uint8_t HandlerBytes[HOUSE_HANDLER_BYTES] = {}; // 81
    std::uint16_t UpgradeRunning = 0;      // 92
    float UpgradeCountdown = 0.0f;         // 96
    std::uint8_t UpgradeInProgress = 0;    // 100
    std::uint8_t UpgradeLevel = 0;         // 101
    std::uint16_t Capacity = 0;            // 102
    std::uint16_t MaxHitPoints = 0;        // 104
    std::uint8_t UpgradeFlag = 0;          // 106
    std::uint8_t* UpgradeFlagPointer = nullptr; // 108
    float Output = 0.0f;                   // 112
    std::uint8_t Shots = 0;                // 116
    float ReloadA = 0.0f;                  // 120
    float ReloadB = 0.0f;                  // 124
    float Range = 0.0f;                    // 128
    std::uint8_t TargetPlayer = 0;         // 132
    TUnit* TargetUnit = nullptr;           // 136
    std::uint8_t FireValue = 0;            // 140
    std::uint8_t PhaseState = 0;           // 141
    std::uint8_t PhaseVariant = 0;         // 142
    std::uint8_t PrevPhaseState = 0;       // 143
    std::uint8_t PrevPhaseVariant = 0;     // 144
    void* DrawBuffers[HOUSE_DRAW_BUFFERS] = {}; // 148: per-building drawing state, never stored
    std::int32_t AlarmCountdown = 0;       // 168
    std::uint32_t m_ShipSideForPort = none; // 172
    TUnit* ShipUnderConstruction = nullptr; // 176
    std::uint32_t TakeOffCountdown = 0;    // 180
    std::int8_t UnitMode = 0;              // 184
    std::uint8_t FinishedHeld = 0;         // 185: holds the type's finished phase
    std::uint8_t ConstructionHeld[4] = {}; // 186: one flag per construction stage
    std::uint8_t RuinHeld[2] = {};         // 190: one flag per ruin variant
    // Never stored as such: 1 once the second stage of destruction took the building off the map.
    // Callers that take a building off at once pass it hit points far below the ruin's, so the
    // hit points cannot tell; a stored record with HOUSE_HP_OFF_MAP reads back with it set.
    std::uint8_t OffMap = 0;
};

class THouse : public THouseRecord {
public:
    THouse() = default;
    ~THouse();
    THouse(const THouse&) = delete;
    THouse& operator=(const THouse&) = delete;
    // Takes over the arrays of the source (a template record), which is left without them.
    void TakeFrom(THouse& source);

    // --- the phase shown (building_shapes.cpp) ---
    // Makes the phase the one shown, the shown one the previous, and notes the phase as asked
    // for; false (nothing changed) when the type has no such phase.
    bool SelectPhase(std::uint8_t state, std::uint8_t variant);
    // SelectPhase, and tells drawing after the cycle (a world event) to take and load the picture.
    bool ShowPhase(std::uint8_t state, std::uint8_t variant);
    void InitGraphicState();
    void ResetPhaseFlags();
    void FreeGraphicBuffers();
    std::uint8_t GetBuildState() const;

    // --- graphics (building_graphics.cpp) ---
    void ReleasePhaseGraphic();
    // A building read from a save takes again each phase its record says it held and shows the
    // saved phase, with the saved previous phase kept.
    void AcquireSavedPhases();
    // Draws the current phase through the 3-D device; false when nothing was drawn.
    bool Draw(plat::RasterVertex* vertices);
    // Fills the quad of the current phase; false when the phase has no texture to draw.
    bool MakeDrawQuad(plat::RasterVertex* vertices) const;
    // Draws the building's reflection in the water on the reflection mesh, moved by (dx, dy) from
    // where it stands, with the render states the caller set (scene/house_reflection.h).
    bool DrawRotated(std::int32_t dx, std::int32_t dy, const plat::RasterVertex* quadTemplate);
    void OnAttacked();
    // Gives every phase the building holds back to its type (drawing's; the world reaches it through
    // HouseServices().releasePhasePictures).
    void ReleaseAllPhases();

    // --- the map (house.cpp) ---
    void SetOnMap(std::uint16_t code);
    void DelOnMap();
    THouseType& Type() const { return *TypeRecord; }
    bool IsFinished() const { return BuildWork == 0; }

    // --- behaviour (house_behaviour.cpp) ---
    // Applies the upgrade whose id is in UpgradeInProgress.
    static void ApplyUpgrade(THouse* house);
    // The flash of a firing tower at one of its muzzle spots.
    static void MuzzleFlash(THouse* house);

    // The phases drawing holds a reference on, one bit each (0 finished, 1..4 the construction
    // stages, 5..6 the ruin variants). Drawing's, beside the record: never stored or hashed, and
    // the simulation only clears it with the record's lifetime and moves it with the record.
    std::uint8_t DrawnPhaseRefs = 0;
};

// The link slot of a building in a stored unit image: (owner << 16) | index, 0xFFFFFFFF for none.
// Inline: the checksum makes three of these for every unit of every cycle.
inline std::uint32_t HouseLinkSlot(const THouse* house)
{
    return house != nullptr ? (static_cast<std::uint32_t>(house->Owner) << 16) | house->Index : std::uint32_t{0xFFFFFFFFu};
}

// The record in its stored form (192 bytes). The type pointer is kept as its index in
// g_HouseTypes; the other pointer slots hold 0 (the loaders rebuild them).
void WriteHouseRecord(const THouse& house, std::uint8_t* out192);
// Reads a stored record into a house without arrays; false (logged, house unchanged) when the
// type index or a value is out of range.
bool ReadHouseRecord(std::span<const std::uint8_t> bytes, THouse& house);
// The first of the record's values that no building can hold (a point or timer that is not finite
// or lies far off, hit points past the removed building's, a flag past 1, a target player beyond the
// eight), named; null when every value is in range.
const char* HouseValuesOutOfRange(const THouseRecord& house);
// The most maximum hit points a building of a type can hold: the type's, raised by half twice by
// the upgrades a pillbox or bunker makes to itself alone.
std::uint16_t MostHouseHitPoints(std::uint16_t typeHitPoints);
// The first of the record's values past what its type gives (a building holds the type's capacity
// and maximum hit points as they stood when it was placed, an upgrade raises the type's with its
// own, and a pillbox's or bunker's own upgrades raise its hit points past the type's), named; null
// when none is. typeCapacity and typeHitPoints: the type's values of the game the record belongs to.
const char* HouseValuesBeyondType(const THouseRecord& house, std::uint16_t typeCapacity, std::uint16_t typeHitPoints);
// Whether the map's own building of a map file's record, the placed-th of count, is placed on a map
// of that size (AddNeutralHouseAt without the site test): its cell on the map, a type of the side
// and room in an array made for count buildings.
bool NeutralHouseWouldBePlaced(std::int32_t x, std::int32_t y, std::uint16_t type, std::uint32_t placed,
                               std::uint32_t count, std::uint16_t mapWidth, std::uint16_t mapHeight);
// Whether a stored building's reference cell lies on a map of that size (logged when it does not):
// the load places it there.
bool SavedHouseCellOnMap(const THouseRecord& house, std::uint16_t mapWidth, std::uint16_t mapHeight, std::uint8_t player);

// ---- the arrays and placing -------------------------------------------------------------------

// The neutral array's capacity (slot 8): codes 101..999.
constexpr std::uint32_t HOUSE_NEUTRAL_CAPACITY = 899;

// Gives the building one animation record per animation of its type (frame state 0), in place of
// any it had.
void AttachTypeAnimations(THouse& house);
// Allocates a template record filled from the type at nation * 25 + type; null for a bad type.
THouse* CreateHouseRecord(std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation);
std::uint16_t AddHouseToPointFull(std::uint8_t player, float x, float y, std::uint16_t addedHouse);
std::uint16_t AddHouseToPoint(std::uint8_t player, float x, float y, std::uint16_t type);
// Places a player's building from the template (left empty); HOUSE_NONE when the player's array
// is full or missing.
std::uint16_t AddHouse(std::uint8_t player, THouse* templateRecord);
std::uint16_t AddHouseFromMapData(std::uint8_t player, float x, float y, std::uint16_t type);
std::uint16_t PlaceLoadedHouse(std::uint8_t player, THouse* templateRecord);
// A building of a save game, stored as the player's next building. The saved layers already hold
// its footprint's heights, aprons and port side, so only its object codes are written again, and
// only while it stands on the map. HOUSE_NONE (logged) when its reference cell lies outside the
// map or the player has no room.
std::uint16_t PlaceSavedHouse(std::uint8_t player, THouse* templateRecord);
std::uint16_t AddNeutralHouseAt(std::int32_t x, std::int32_t y, std::uint16_t type, bool check);
std::uint16_t PlaceNeutralHouse(THouse* templateRecord);
void DestroyHouse(THouse* house, std::uint8_t by);
// A finished building comes to its owner: the owner's count of its type, the type's arrival handler
// and its power need; what losing it takes away again.
void HouseArrives(THouse* house);
std::uint32_t GetPortWaterSide(const plat::Point& cell, const THouseType& type);
void SetPortExitPoint(THouse* house);
void SetNearestHouseRallyPoint(std::uint8_t player, std::uint16_t type, float x, float y, bool pick);
void ClearUnitsUnderHouse(THouse* house, std::int32_t x, std::int32_t y);
TFloatPoint GetNearPointFromPoints(std::span<const TFloatPoint> points, float x, float y);
void SetPodlozka(THouse* house, std::uint16_t podl);
// Removes the trees of the lumber-mill area, one shared random draw per cell.
void ThinTreesAroundHouse(const THouse* house);
void FreePlayerHouses(std::uint8_t player);
// The range ring of the local player's selected firing building, every frame.
void DrawSelectedHouseRing();
void FreeHousesAndUnitsMap();

// The fog of war's sight radius of every building, in cells: building types carry no radius of
// their own.
constexpr std::uint8_t HOUSE_SIGHT_CELLS = 8;

// ---- houses of a map file ---------------------------------------------------------------------
struct TMapHouseRecord;
// A player's house of a map file at the lifted pixel point of its cell: the state of the record,
// the type's full strength, the port side, the graphic phase; a finished one arrives
// (HouseArrives). False when it could not be placed. Where the house shows a phase, *shown
// (when given) points at it, for drawing to take the phase's picture.
bool AddMapHouse(int player, std::int32_t px, std::int32_t py, const TMapHouseRecord& record,
                 THouse** shown = nullptr);
// The neutral houses of a map file: the old ones and the neutral units go; the array is rebuilt for
// count houses; each record's house takes the record's state and strength.
void ClearNeutralObjects();
void ReserveNeutralHouses(std::uint16_t count);
bool AddNeutralMapHouse(const TMapHouseRecord& record, THouse** shown = nullptr);
// Selects the phase a house read from a map shows: a construction stage by its state, the ruin,
// or the finished building; false when its type has no such phase.
bool SelectMapHousePhase(THouse& house);

// The footprint's cells in the one order placing and clearing share: R rows, the first at the
// reference cell and each next one step north-east; C cells per row stepping north-west.
std::vector<plat::Point> FootprintCells(const plat::Point& reference, int rows, int cells);
// Rows of cells running north-east, each next row starting one step north-west; the first row
// starts at start.
std::vector<plat::Point> AreaCells(const plat::Point& start, int rows, int cellsPerRow);
// Rows of cells: each row steps `along`, each next row starts one step `across` from the last.
// visit(cell) returning false ends the walk, which then returns false; no list is made, for the
// tests that walk an area for every cell they are asked about.
template <class Visit>
bool ForEachRowCell(const plat::Point& start, int rows, int perRow, std::uint8_t along, std::uint8_t across, Visit&& visit)
{
    plat::Point rowStart = start;
    for (int r = 0; r < rows; ++r, rowStart = GetNeighbourPoint(rowStart, across)) {
        plat::Point p = rowStart;
        for (int c = 0; c < perRow; ++c, p = GetNeighbourPoint(p, along))
            if (!visit(p))
                return false;
    }
    return true;
}
// AreaCells' cells in its order.
template <class Visit>
bool ForEachAreaCell(const plat::Point& start, int rows, int cellsPerRow, Visit&& visit)
{
    return ForEachRowCell(start, rows, cellsPerRow, 1, 4, visit);
}
// A barn's field: cells + 6 rows of rows + 6 cells from (x, y + 6); placing, planting, decay and
// destruction walk the same cells.
std::vector<plat::Point> BarnFieldCells(const THouse& house);
// The apron rows of a tank factory (2 rows) or the airfield of an air hangar (6 rows).
std::vector<plat::Point> ApronCells(const plat::Point& reference, int rowsLong, int rowCount);
// The reference pixel of a cell: (96x + 48 on odd rows, 24y + 24).
TFloatPoint HouseReferencePixel(std::int32_t x, std::int32_t y);
// The house an object code names, or null.
THouse* HouseFromObjectCode(std::uint16_t code);
// The cells around a house's reference cell whose picture its changes touch: 6 sideways and 30
// rows up and down (the span's far edges one short).
TCellSpan HouseRedrawSpan(std::int32_t x, std::int32_t y);

// Counters touched by placing and destruction (the players' records keep them when they exist).
struct THouseCounters {
    std::uint32_t placed = 0;
    std::uint32_t lost = 0;
    std::uint32_t destroyed = 0;
};
extern THouseCounters g_HouseCounters[8];

// What buildings call in subsystems that are built elsewhere: tests put recording stand-ins here.
struct THouseServices {
    // World map.
    std::function<bool(std::int32_t x, std::int32_t y)> isWater;
    std::function<void(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)> redrawMiniMap;
    std::function<void(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)> rebuildShipGrid;
    std::function<void(std::int32_t x, std::int32_t y)> clearCellPassability;
    std::function<std::uint16_t(std::int32_t x, std::int32_t y)> shipPassValue;
    std::function<std::uint8_t(std::int32_t x, std::int32_t y)> advancedPathByte;
    std::function<std::uint8_t(std::uint16_t code)> mapObjectClass;
    std::function<std::uint32_t()> mapSeason;
    // Movement.
    std::function<void(std::int32_t x, std::int32_t y, std::int32_t radius)> recomputePassability;
    std::function<bool(std::int32_t x, std::int32_t y)> isCellFreeForUnit;
    std::function<void(THouse* rallyHouse)> clampRallyIntoShipGrid;
    // Units and combat.
    std::function<std::vector<TFloatPoint>(const THouse*)> freePointsAroundHouse;
    std::function<void(TUnit*)> removeUnitFromGame;
    std::function<bool(const TUnit*)> mayPushUnit;
    std::function<void(TUnit*, const THouse*, TFloatPoint)> pushUnitOut;
    std::function<void(THouse*, TUnit*)> getUnitOutOfHouse;
    std::function<void(TUnit*)> leaveHouse;
    std::function<void(float x, float y, float lift, std::uint32_t delay)> explosion;
    std::function<void(THouse*)> houseLeaveHandler;
    std::function<void(THouse*)> leaveGroups;
    std::function<void(THouse*)> playDestructionSound;
    std::function<void()> refreshPanel;
    std::function<void(THouse*)> takeEmplacementUnitGraphic;
    std::function<void(THouse*)> releaseEmplacementUnitGraphic;
    // Gives back the phase pictures drawing holds for a building whose array goes.
    std::function<void(THouse&)> releasePhasePictures;
    // Drawing lets go of every building of an array about to be freed (its lists of drawn
    // buildings and bars, its animation nodes' slots). Synchronous: it reads the buildings' own
    // animation slots, which go with the array, and an address compared after the free could
    // already be a new array's.
    std::function<void(const THouse* houses, std::uint32_t capacity)> forgetDrawnHouses;
    // Players.
    std::function<bool(std::uint8_t player, std::uint16_t type)> canAfford;
    // Pays for the player's new building at that index.
    std::function<void(std::uint8_t player, std::uint16_t houseIndex)> pay;
    std::function<void(std::uint8_t player, THouse* house)> sendWorkers;
    std::function<bool(std::uint8_t player)> isComputerPlayer;
    std::function<bool(std::uint8_t player)> advisorWorkers;
    std::function<std::uint8_t(std::uint8_t player)> nation;
    std::function<void(std::uint8_t player, float need)> lowerPowerDemand;
    std::function<void(std::uint8_t player, float need)> raisePowerDemand;
    std::function<void(THouse*)> houseComeHandler;
    // Tells the owner's group manager that the building is under attack; false when the owner is
    // dead or has none.
    std::function<bool(THouse*)> tellGroupManager;
    // Shows the range ring around a building (created on the first call).
    std::function<void(const THouse*, float range)> showRangeRing;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("isWater", isWater);
        visit("redrawMiniMap", redrawMiniMap);
        visit("rebuildShipGrid", rebuildShipGrid);
        visit("clearCellPassability", clearCellPassability);
        visit("shipPassValue", shipPassValue);
        visit("advancedPathByte", advancedPathByte);
        visit("mapObjectClass", mapObjectClass);
        visit("mapSeason", mapSeason);
        visit("recomputePassability", recomputePassability);
        visit("isCellFreeForUnit", isCellFreeForUnit);
        visit("clampRallyIntoShipGrid", clampRallyIntoShipGrid);
        visit("freePointsAroundHouse", freePointsAroundHouse);
        visit("removeUnitFromGame", removeUnitFromGame);
        visit("mayPushUnit", mayPushUnit);
        visit("pushUnitOut", pushUnitOut);
        visit("getUnitOutOfHouse", getUnitOutOfHouse);
        visit("leaveHouse", leaveHouse);
        visit("explosion", explosion);
        visit("houseLeaveHandler", houseLeaveHandler);
        visit("leaveGroups", leaveGroups);
        visit("playDestructionSound", playDestructionSound);
        visit("refreshPanel", refreshPanel);
        visit("takeEmplacementUnitGraphic", takeEmplacementUnitGraphic);
        visit("releaseEmplacementUnitGraphic", releaseEmplacementUnitGraphic);
        visit("releasePhasePictures", releasePhasePictures);
        visit("forgetDrawnHouses", forgetDrawnHouses);
        visit("canAfford", canAfford);
        visit("pay", pay);
        visit("sendWorkers", sendWorkers);
        visit("isComputerPlayer", isComputerPlayer);
        visit("advisorWorkers", advisorWorkers);
        visit("nation", nation);
        visit("lowerPowerDemand", lowerPowerDemand);
        visit("raisePowerDemand", raisePowerDemand);
        visit("houseComeHandler", houseComeHandler);
        visit("tellGroupManager", tellGroupManager);
        visit("showRangeRing", showRangeRing);
    }
};
KORVELA_SLOT_COUNT(THouseServices, 37);
THouseServices& HouseServices();
// The map scene's step of the buildings after the late units.
void HousesFrameStep();
