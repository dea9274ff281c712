/*
 * Turns one binary parameter file per side and two text files into the unit types, building types,
 * player colours and ship tower values held in memory. LoadBasicParametrs runs a load: it drops
 * the earlier unit types, parses the sides' files in ascending order, reads the tower text and
 * only then asks for the graphics through g_ParameterServices. Side 0 has to come first, because
 * the other sides take their building requirements from its rows. Records are read into local
 * copies and checked before the shared tables change. The templated field maps serve reading and
 * writing alike, so a field's offset is kept in one place. FreeUnitAndHouseTypes undoes a load.
 */
#include "world/units/parameter_files.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/archive.h"
#include "core/commented_reader.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"
#include "devices/display.h"
#include "world/units/ship_shapes.h"
#include "world/combat/tower.h"
#include "world/units/house_types.h"
#include "world/units/record_io.h"
#include "world/units/unit_types.h"

// Hooks that make the unit types and load the graphics. Each one is tested with KORVELA_BOUND
// before its call, so a file can be parsed with none bound: the building table and both counts are
// then filled, but no unit type is made.
TParameterServices g_ParameterServices;
// Set by ParseParameterFile once the side's unit types are made, and zeroed by
// FreeUnitAndHouseTypes, which first uses it to know which graphics slots to close.
std::uint16_t g_NationUnitTypeCount[PARAM_SIDES];

// The same colours in several packings, indexed by player: this one is 0xAARRGGBB with full alpha,
// the GDI ones are 0x00BBGGRR. ParseColors fills them all together, so they must not be changed
// singly.
std::uint32_t g_PlayerColorsD3D[PLAYER_COLORS];
std::uint16_t g_PlayerColors16[PLAYER_COLORS];
std::uint32_t g_PlayerColorsGdi[PLAYER_COLORS];
std::uint32_t g_PaletteColorsGdi[PLAYER_COLORS];
// This value and the next are the ones ParseColors assigns again in decimal (58614 and 13165814),
// so both places have to change together.
std::uint16_t g_NeutralColor16 = 0xE4F6;
std::uint32_t g_NeutralColorGdi = 0xC8E4F6;

std::string ParameterFilePath(int side)
{
    return "Data\\BasicParams" + std::to_string(side) + ".dat";
}

// --- unit-type record ------------------------------------------------------------------------

TUnitParamRecord::TUnitParamRecord()
{
    // Starting values for a record that is not read from a file; ReadUnitParamRecord maps the
    // stored paces over them.
    for (float& s : animationSpeed)
        s = 1.0f;
    animationSpeed[4] = 0.3f;
}

namespace {

// Maps one part whose first byte lies at record offset `at`. The offsets are fixed, so the array
// limits are part of the format: from 16 to 40 there is room for two sectors of 12 bytes, and from
// 44 to 92 for four barrels of 12 bytes. A larger limit would run into the fields behind.
template <typename IO, typename P>
void MapUnitPart(const IO& io, std::int32_t at, P& p)
{
    io.Array(at, p.pivot);
    io.Field(at + 12, p.sectorCount);
    io.Field(at + 13, p.barrelCount);
    io.Field(at + 14, p.shotType);
    io.Field(at + 15, p.mode);
    // All slots are mapped, also those beyond sectorCount, so a record that is read and written
    // again keeps the values of its unused slots. The barrels below are treated the same way.
    for (int s = 0; s < UNIT_REC_MAX_SECTORS; ++s)
        io.Array(at + 16 + 12 * s, p.sectors[s]);
    io.Field(at + 40, p.startAngle);
    for (int b = 0; b < UNIT_REC_MAX_BARRELS; ++b)
        io.Array(at + 44 + 12 * b, p.barrels[b]);
    io.Field(at + 92, p.fireA);
    io.Field(at + 94, p.reloadTime);
    io.Field(at + 96, p.fireC);
    io.Field(at + 100, p.maxDistance);
    io.Field(at + 104, p.fireE);
}

// The whole unit-type record, for both directions.
template <typename IO, typename R>
void MapUnitRecord(const IO& io, R& r)
{
    // R is a const record when writing and a plain one when reading, and IO decides the direction.
    // A field added here is therefore read and written at once, but its offset must not overlap a
    // neighbour's.
    io.Array(UNIT_REC_NAME, r.name);
    io.Array(UNIT_REC_GRAPHIC_NAME, r.graphicName);
    io.Field(UNIT_REC_KIND, r.kind);
    io.Field(UNIT_REC_SPRITE_WIDTH, r.spriteWidth);
    io.Field(UNIT_REC_SPRITE_HEIGHT, r.spriteHeight);
    io.Field(UNIT_REC_SPRITE_OFFSET, r.spriteOffsetX);
    io.Field(UNIT_REC_SPRITE_OFFSET + 2, r.spriteOffsetY);
    io.Array(UNIT_REC_PARAM_VALUES, r.paramValues);
    io.Field(UNIT_REC_SPEED, r.speed);
    io.Field(UNIT_REC_TURN_DISTANCE, r.turnDistance);
    io.Field(UNIT_REC_FLAGS + 0, r.quickTurn);
    io.Array(UNIT_REC_FLAGS + 1, r.paramFlags);
    io.Field(UNIT_REC_FLAGS + 3, r.groupFlag);
    io.Field(UNIT_REC_FLAGS + 4, r.carrier24);
    io.Field(UNIT_REC_FLAGS + 5, r.carrier17);
    io.Field(UNIT_REC_FLAGS + 6, r.lastParamFlag);
    io.Field(UNIT_REC_FLAGS + 7, r.closePath);
    io.Field(UNIT_REC_FLAGS + 8, r.ammoFlag);
    io.Field(UNIT_REC_FLAGS + 9, r.paramByteA);
    // The arrays lie one after another, each with one 16-bit value per player, hence the stride of
    // 2 x UNIT_REC_PLAYERS bytes. FillUnitType depends on their order.
    for (int a = 0; a < UNIT_REC_VALUE_ARRAYS; ++a)
        io.Array(UNIT_REC_PLAYER_VALUES + 2 * UNIT_REC_PLAYERS * a, r.playerValues[a]);
    io.Field(UNIT_REC_CAN_FIRE, r.canFire);
    io.Array(UNIT_REC_COSTS, r.costs);
    io.Field(UNIT_REC_POWER_NEED, r.powerNeed);
    io.Field(UNIT_REC_PARAM_VALUE, r.paramValue);
    io.Field(UNIT_REC_PARAM_BYTE_B, r.paramByteB);
    io.Array(UNIT_REC_ANIMATION_SPEED, r.animationSpeed);
    io.Array(UNIT_REC_ANIMATION_SIZE, r.animationSize);
    io.Array(UNIT_REC_UPKEEP, r.upkeep);
    // The lists and the word share one block at +0, +10, +20 and +22, so no list can grow without
    // moving those after it.
    io.Array(UNIT_REC_PARAM_LISTS, r.paramListA);
    io.Array(UNIT_REC_PARAM_LISTS + 10, r.paramListB);
    io.Field(UNIT_REC_PARAM_LISTS + 20, r.paramWord);
    io.Array(UNIT_REC_PARAM_LISTS + 22, r.paramListC);
    io.Field(UNIT_REC_RUNS, r.takeOffRun);
    io.Field(UNIT_REC_RUNS + 2, r.landingRun);
    io.Field(UNIT_REC_TURN_STEP, r.turnStep);
    io.Field(UNIT_REC_TURN_RADIUS, r.turnRadius);
    io.Field(UNIT_REC_CRUSH_SIZE, r.crushSize);
    io.Field(UNIT_REC_ATTACHED_COUNT, r.attachedCount);
    io.Field(UNIT_REC_PART_COUNT, r.partCount);
    for (int t = 0; t < 2; ++t)
        io.Array(UNIT_REC_PARAM_TABLES + 2 * UNIT_REC_PARAM_TABLE_SIZE * t, r.paramTables[t]);
    // In a sound entry the name takes the first 32 bytes and the three settings follow at 32, 33
    // and 34.
    for (int i = 0; i < UNIT_REC_SOUNDS; ++i) {
        const std::int32_t at = UNIT_REC_SOUND_TABLE + UNIT_REC_SOUND_SIZE * i;
        io.Array(at, r.sounds[i].name);
        io.Field(at + 32, r.sounds[i].loop);
        io.Field(at + 33, r.sounds[i].positioned);
        io.Field(at + 34, r.sounds[i].variants);
    }
    for (int i = 0; i < UNIT_REC_MAX_ATTACHED; ++i) {
        const std::int32_t at = UNIT_REC_ATTACHED + UNIT_REC_ATTACHED_SIZE * i;
        io.Array(at, r.attached[i].start);
        io.Array(at + 12, r.attached[i].end);
        io.Field(at + 24, r.attached[i].set);
    }
    io.Array(UNIT_REC_GUN_SLOT_TABLE, r.gunSlots);
    io.Field(UNIT_REC_GUN_COUNT, r.gunCount);
    for (int i = 0; i < UNIT_REC_MAX_PARTS; ++i)
        MapUnitPart(io, UNIT_REC_PARTS + UNIT_REC_PART_SIZE * i, r.parts[i]);
    io.Field(UNIT_REC_SIGHT, r.sightRadius);
}

// Tests the upper bound only, and a value equal to the limit passes. A caller with a signed value
// has to refuse negative ones itself, as is done for the body size.
bool CheckCount(const char* what, int value, int limit)
{
    if (value <= limit)
        return true;
    ReportError(std::string("Unit type record: ") + what + " " + std::to_string(value) + " (at most "
                + std::to_string(limit) + ")");
    return false;
}

} // namespace

// Reads the record at the start of `record` and ignores the bytes behind it, so the caller may
// hand over the whole rest of a file. The work is done on a local record that is copied to `out`
// at the very end; a refused record leaves `out` as it was.
bool ReadUnitParamRecord(std::span<const std::uint8_t> record, TUnitParamRecord& out)
{
    // This has to come before the mapping, because TRecordReader gets only a pointer and no
    // length.
    if (record.size() < static_cast<std::size_t>(UNIT_PARAM_RECORD_SIZE)) {
        ReportError("Error of reading from file units");
        return false;
    }
    TUnitParamRecord r;
    MapUnitRecord(TRecordReader(record.data()), r);
    // These counts later bound loops over fixed arrays and size allocations in FillUnitType. The
    // part count must be checked before the loop below, which uses it to index r.parts.
    if (!CheckCount("attached animation count", r.attachedCount, UNIT_REC_MAX_ATTACHED)
        || !CheckCount("part count", r.partCount, UNIT_REC_MAX_PARTS)
        || !CheckCount("machine-gun count", r.gunCount, UNIT_REC_GUN_SLOTS))
        return false;
    for (int i = 0; i < r.partCount; ++i)
        if (!CheckCount("part sector count", r.parts[i].sectorCount, UNIT_REC_MAX_SECTORS)
            || !CheckCount("part barrel count", r.parts[i].barrelCount, UNIT_REC_MAX_BARRELS))
            return false;
    // The body size spaces units apart and bounds a random spread (a draw modulo size + 1).
    if (r.crushSize < 0 || !CheckCount("body size", r.crushSize, UNIT_REC_MAX_BODY_SIZE)) {
        // CheckCount has already logged a body size that is too large, so only the negative case
        // is reported here and each refusal gives one message.
        if (r.crushSize < 0)
            ReportError("Unit type record: body size " + std::to_string(r.crushSize) + " (at least 0)");
        return false;
    }
    // Speeds, turns, prices and animation paces are finite, and a unit does not move backwards.
    bool finite = std::isfinite(r.speed) && r.speed >= 0.0f && std::isfinite(r.turnDistance) &&
                  std::isfinite(r.powerNeed) && std::isfinite(r.turnStep) && std::isfinite(r.turnRadius);
    // A single infinite or NaN price is enough to refuse the record, since `finite` can only go
    // from true to false.
    for (int i = 0; i < UNIT_REC_RESOURCES; ++i)
        finite = finite && std::isfinite(r.costs[i]) && std::isfinite(r.upkeep[i]);
    for (float pace : r.animationSpeed)
        finite = finite && std::isfinite(pace);
    if (!finite) {
        ReportError("Unit type record: a speed, turn, price or pace that is not a finite number");
        return false;
    }
    // A stored text may fill its field to the last byte. Cutting the last character guarantees a
    // terminator, which FillUnitType needs when it assigns the sound names to strings.
    r.name[UNIT_REC_NAME_LENGTH - 1] = 0;
    r.graphicName[UNIT_REC_GRAPHIC_NAME_SIZE - 1] = 0;
    for (TUnitSoundParams& s : r.sounds)
        s.name[UNIT_REC_SOUND_NAME_SIZE - 1] = 0;
    out = r;
    return true;
}

// The buffer starts as zeros, so bytes that belong to no field are written as 0 and the same
// record gives the same bytes each time. The output is a full record whatever its counts are.
void WriteUnitParamRecord(const TUnitParamRecord& record, TOfStreamMemory& out)
{
    std::vector<std::uint8_t> bytes(UNIT_PARAM_RECORD_SIZE, 0);
    MapUnitRecord(TRecordWriter(bytes.data()), record);
    out.Write(bytes.data(), UNIT_PARAM_RECORD_SIZE);
}

// Changes the record in place and must run once per read: a second call for type 23 would add the
// suffix again and halve the size again.
void ApplyUnitTypeLoadRules(TUnitParamRecord& r, int typeIndex)
{
    // Animation 3 gets size 1 for every type, whatever the file holds.
    r.animationSize[3] = 1;
    if (typeIndex == 23) {
        const std::size_t len = ::strnlen(r.graphicName, UNIT_REC_GRAPHIC_NAME_SIZE - 1);
        // The stored name leaves room for the suffix only when it is at most 89 characters long.
        if (len + 2 < UNIT_REC_GRAPHIC_NAME_SIZE) {
            // A graphic name "abc" becomes "abc_2", which sends the later graphics load to another
            // archive. A name without room for the suffix stays as it is.
            r.graphicName[len] = '_';
            r.graphicName[len + 1] = '2';
            r.graphicName[len + 2] = 0;
        }
        r.animationSpeed[6] = 0.3f;
        // Integer division, so an odd size loses its half: 15 becomes 7.
        r.animationSize[6] = static_cast<std::uint8_t>(r.animationSize[6] / 2);
    }
}

// --- unit-type objects ----------------------------------------------------------------------

namespace {

// The sound names the types' sound entries point at, per type; replaced when the type is made again.
std::string g_UnitSoundNames[UNIT_TYPE_COUNT][UNIT_REC_SOUNDS];

// Tanks are not counted here; FillUnitType adds them separately for m_bAirLike, while m_bAir uses
// this answer alone.
bool IsAirKind(std::uint8_t kind)
{
    return kind == UNIT_KIND_FIGHTER || kind == UNIT_KIND_AIRCRAFT || kind == UNIT_KIND_BOMBER;
}

// Points of a part are stored unturned; the type keeps them turned by an eighth of a turn, as the
// isometric view sees them.
void TurnEighth(const float (&in)[3], float (&out)[3])
{
    // The sine and the cosine of 45 degrees are equal, so one constant does for both. The point
    // (10, 0, 5) becomes about (7.07, 7.07, 5); the third coordinate is not touched.
    constexpr float c = 0.70710678f;
    out[0] = in[0] * c - in[1] * c;
    out[1] = in[0] * c + in[1] * c;
    out[2] = in[2];
}

// Converts one stored part to the form the type uses: points go through TurnEighth, and angles
// change from degrees to radians, so a stored 90 becomes about 1.5708. The other values are copied
// unchanged.
void FillPart(const TUnitPartParams& p, TPartRecord& out)
{
    constexpr float kDegrees = 0.017453292f;
    TurnEighth(p.pivot, out.pivot);
    out.sectorCount = p.sectorCount;
    for (int s = 0; s < UNIT_REC_MAX_SECTORS; ++s)
        for (int k = 0; k < 3; ++k)
            out.sectors[s][k] = p.sectors[s][k] * kDegrees;
    out.startAngle = p.startAngle * kDegrees;
    out.barrelCount = p.barrelCount;
    // Only row 0 of the type's barrel table is filled here, and for every barrel slot, not just
    // the first barrelCount.
    for (int b = 0; b < UNIT_REC_MAX_BARRELS; ++b)
        TurnEighth(p.barrels[b], out.barrels[0][b]);
    out.shotType = p.shotType;
    out.fireA = p.fireA;
    out.reload = p.reloadTime;
    out.fireC = p.fireC;
    out.maxDistance = p.maxDistance;
    out.fireE = p.fireE;
    out.mode = p.mode;
}

// Copies a checked record into `t` and derives the fields the file does not hold. The arrays are
// allocated without releasing earlier ones, so `t` must be a newly made object, as
// CreateUnitTypeFromParams passes it.
void FillUnitType(int side, int index, const TUnitParamRecord& r, TBasicUnit& t)
{
    const bool ship = r.kind >= UNIT_KIND_SHIP_FIRST && r.kind <= UNIT_KIND_SHIP_LAST;
    t.m_bShip = ship ? 1 : 0;
    t.m_bAir = IsAirKind(r.kind) ? 1 : 0;
    t.m_bQuickTurn = r.quickTurn;
    std::copy(std::begin(r.paramFlags), std::end(r.paramFlags), t.m_ParamFlags);
    t.m_bGroup = r.groupFlag;
    t.m_bCarrier24 = r.carrier24;
    t.m_bCarrier17 = r.carrier17;
    t.m_bLastParamFlag = r.lastParamFlag;
    std::copy(std::begin(r.name), std::end(r.name), t.m_Name);
    std::memcpy(t.m_GraphicName, r.graphicName, sizeof r.graphicName);
    t.m_Kind = r.kind;
    t.m_SpriteWidth = r.spriteWidth;
    t.m_SpriteHeight = r.spriteHeight;
    std::copy(std::begin(r.paramValues), std::end(r.paramValues), t.m_ParamValues);
    t.m_SpriteOffsetX = r.spriteOffsetX;
    t.m_SpriteOffsetY = r.spriteOffsetY;
    // Half the sprite size is kept as a fraction: a width of 65 gives 32.5.
    t.m_CentreX = static_cast<float>(r.spriteWidth) * 0.5f;
    t.m_CentreY = static_cast<float>(r.spriteHeight) * 0.5f;
    t.Speed = r.speed;
    t.TurnDistance = r.turnDistance;
    // A ship's parts come with its ship graphics.
    if (!ship && r.partCount > 0) {
        t.m_PartCount = r.partCount;
        t.m_Parts = new TPartRecord[r.partCount];
        for (int i = 0; i < r.partCount; ++i)
            FillPart(r.parts[i], t.m_Parts[i]);
    }
    std::memcpy(t.m_ParamTables, r.paramTables, sizeof r.paramTables);
    // The targets stand in the order of the arrays in the file: array 1 is the range, array 2 the
    // reload time, and so on. Reordering this list would put values into the wrong fields without
    // any error.
    std::uint16_t* const perPlayer[UNIT_REC_VALUE_ARRAYS] = {t.m_FirstValue, t.Range, t.ReloadTime, t.MaxHitPoints,
                                                             t.BuildTime};
    for (int a = 0; a < UNIT_REC_VALUE_ARRAYS; ++a)
        std::copy(std::begin(r.playerValues[a]), std::end(r.playerValues[a]), perPlayer[a]);
    t.m_CanFire = r.canFire;
    std::copy(std::begin(r.costs), std::end(r.costs), t.m_Costs);
    t.m_PowerNeed = r.powerNeed;
    std::copy(std::begin(r.upkeep), std::end(r.upkeep), t.m_Upkeep);
    t.m_ParamValue = r.paramValue;
    // A tank gets ClosePath even when its file flag is 0; for the other kinds the flag decides.
    t.ClosePath = (r.closePath != 0 || r.kind == UNIT_KIND_TANK) ? 1 : 0;
    t.m_ParamByte = r.paramByteA;
    std::copy(std::begin(r.paramListA), std::end(r.paramListA), t.m_ParamA);
    std::copy(std::begin(r.paramListB), std::end(r.paramListB), t.m_ParamB);
    t.m_ParamC = r.paramWord;
    std::copy(std::begin(r.paramListC), std::end(r.paramListC), t.m_ParamD);
    // One length has to serve both runs, so the longer counts: a take-off run of 300 and a landing
    // run of 400 give 400.
    t.RunwayLength = std::max(r.takeOffRun, r.landingRun);
    t.TurnStep = r.turnStep;
    t.TurnRadius = r.turnRadius;
    t.m_ParamByte2 = r.paramByteB;
    std::copy(std::begin(r.animationSpeed), std::end(r.animationSpeed), t.AnimationSpeed);
    std::copy(std::begin(r.animationSize), std::end(r.animationSize), t.AnimationSize);
    t.m_ArchiveSlot = static_cast<std::uint32_t>(UnitGraphicsSlot(side, index));
    // The same flat index as in g_UnitTypes, so each type owns its own row of sound names.
    const int slot = side * UNIT_TYPES_PER_NATION + index;
    for (int i = 0; i < UNIT_REC_SOUNDS; ++i) {
        const TUnitSoundParams& in = r.sounds[i];
        // The type stores a bare pointer into this lasting string, so the pointer is taken after
        // the assignment, which may move the text. An empty name becomes a null pointer.
        std::string& name = g_UnitSoundNames[slot][i];
        name = in.name;
        t.m_Sounds[i].name = name.empty() ? nullptr : name.c_str();
        t.m_Sounds[i].loop = in.loop;
        t.m_Sounds[i].positioned = in.positioned;
        t.m_Sounds[i].variants = in.variants;
    }
    const TUnitKindHandlers handlers = UnitKindHandlers(r.kind);
    t.m_MoveHandler = handlers.move;
    t.m_SecondHandler = handlers.second;
    // The cases are tested in this order: a tank with type index 14 gets 10 whatever its ammo flag
    // says, any other type with the flag gets 3, and the rest get 0.
    t.MaxAmmo = r.kind == UNIT_KIND_TANK && index == 14 ? 10 : (r.ammoFlag ? 3 : 0);
    t.CrushSize = r.crushSize;
    t.m_bAirLike = (IsAirKind(r.kind) || r.kind == UNIT_KIND_TANK) ? 1 : 0;
    t.m_AnimCount = r.attachedCount;
    // The three arrays run in parallel: entry i of each describes attached animation i. With a
    // count of 0 nothing is allocated.
    if (r.attachedCount > 0) {
        t.m_StartVectors = new TUnitVector[r.attachedCount];
        t.m_EndVectors = new TUnitVector[r.attachedCount];
        t.m_AnimSetIndexes = new std::uint8_t[r.attachedCount];
        for (int i = 0; i < r.attachedCount; ++i) {
            const TUnitAttachedAnimation& a = r.attached[i];
            t.m_StartVectors[i] = {a.start[0], a.start[1], a.start[2]};
            t.m_EndVectors[i] = {a.end[0], a.end[1], a.end[2]};
            t.m_AnimSetIndexes[i] = a.set;
        }
    }
    std::copy(std::begin(r.gunSlots), std::end(r.gunSlots), t.GunSlots);
    t.GunCount = r.gunCount;
    t.SightRadius = r.sightRadius;
}

} // namespace

// Builds the type from a checked record and puts it in its place in g_UnitTypes, replacing the one
// that is there. A side or index outside the table returns false before anything is made.
bool CreateUnitTypeFromParams(int side, int index, const TUnitParamRecord& record)
{
    if (side < 0 || side >= UNIT_NATIONS || index < 0 || index >= UNIT_TYPES_PER_NATION)
        return false;
    const bool ship = record.kind >= UNIT_KIND_SHIP_FIRST && record.kind <= UNIT_KIND_SHIP_LAST;
    // A ship must be made by CreateShipUnitType; FillUnitType leaves its parts alone, as they come
    // with the graphics.
    TBasicUnit* type = ship ? CreateShipUnitType() : new TBasicUnit;
    FillUnitType(side, index, record, *type);
    TBasicUnit*& entry = g_UnitTypes[side * UNIT_TYPES_PER_NATION + index];
    // The slot owns its type. The earlier one is released only when the new one is filled, and its
    // graphics are freed before the object is deleted.
    if (entry) {
        entry->FreeGraphic();
        delete entry;
    }
    entry = type;
    return true;
}

// Does nothing for an empty slot. The name comes from the type rather than the file, so it
// includes the suffix ApplyUnitTypeLoadRules may have added.
void LoadUnitTypeGraphics(int side, int index)
{
    if (TBasicUnit* type = GetUnitType(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(index)))
        type->LoadUnitGraphic(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(side), type->m_GraphicName);
}

// --- building-type record --------------------------------------------------------------------

namespace {

// The fields a building record copies unchanged (the record offset, then the type field).
template <typename IO, typename T>
void MapHouseParamRecord(const IO& io, T& t)
{
    // These offsets belong to the parameter file and differ from those of the saved 688-byte
    // record: the sprite width is at 300 here and at 306 there. Construction work and costs are
    // missing from this map because they change form, so the reader and the writer each handle
    // them.
    io.Array(0, t.m_Name);
    io.Array(200, t.m_GraphicName);
    io.Field(300, t.m_SpriteWidth);
    io.Field(302, t.m_SpriteHeight);
    io.Field(304, t.m_FootprintRows);
    io.Field(305, t.m_FootprintCells);
    io.Field(306, t.m_AnchorX);
    io.Field(308, t.m_AnchorY);
    io.Field(310, t.m_ExitX);
    io.Field(312, t.m_ExitY);
    io.Field(314, t.m_DoorX);
    io.Field(316, t.m_DoorY);
    io.Field(318, t.m_Param324);
    io.Field(322, t.m_Param328);
    io.Field(324, t.m_HitPoints);
    io.Field(326, t.m_Capacity);
    io.Array(328, t.m_Units);
    io.Array(368, t.m_Params376);
    io.Field(388, t.m_PowerNeed); // float bits, copied unchanged
    io.Field(392, t.m_RuinPhaseCount);
    io.Field(393, t.m_ConstructionPhaseCount);
    io.Field(394, t.m_AnimationCount);
    io.Array(396, t.m_AnimationSlots);
    io.Array(416, t.m_AnimationX);
    io.Array(436, t.m_AnimationY);
    io.Field(456, t.m_DestructionCount);
    io.Array(458, t.m_DestructionX);
    io.Array(478, t.m_DestructionY);
    io.Array(498, t.m_DestructionValues);
    io.Field(538, t.m_MuzzleCount);
    io.Array(540, t.m_MuzzleX);
    io.Array(560, t.m_MuzzleY);
    // Bytes 580 to 679 have no field: reading skips them, and writing leaves them 0.
    io.Array(680, t.m_RequiredHouses);
    io.Field(700, t.m_Output); // float bits, copied unchanged
    io.Field(704, t.m_GroundFlag);
    io.Field(705, t.m_DepthKind);
    io.Field(706, t.m_SpotCountB);
    io.Array(708, t.m_SpotsBX);
    io.Array(728, t.m_SpotsBY);
}

constexpr std::int32_t HOUSE_REC_BUILD_WORK = 320; // stored ten times the type's value
constexpr std::int32_t HOUSE_REC_COSTS = 348; // five i32

} // namespace

// Fills `out` from one file record, or leaves it untouched when the record is too short or
// CheckHouseTypeRecord refuses it.
bool ReadHouseParamRecord(std::span<const std::uint8_t> record, THouseType& out)
{
    if (record.size() < static_cast<std::size_t>(HOUSE_PARAM_RECORD_SIZE)) {
        ReportError("Error of reading from file houses");
        return false;
    }
    const TRecordReader io(record.data());
    // Starting from the caller's record keeps what the file does not hold, such as the phase
    // pointers, the type number and the archive slot.
    THouseType t = out;
    MapHouseParamRecord(io, t);
    std::uint16_t work = 0;
    io.Field(HOUSE_REC_BUILD_WORK, work);
    // The division drops the remainder: a stored 1234 becomes 123.
    t.m_BuildWork = static_cast<std::uint16_t>(work / 10);
    // Derived from the capacity just read, so it must come after the mapping.
    t.m_NoCapacity = t.m_Capacity == 0 ? 1 : 0;
    for (int i = 0; i < HOUSE_RESOURCES; ++i) {
        std::int32_t cost = 0;
        io.Field(HOUSE_REC_COSTS + 4 * i, cost);
        t.m_Costs[i] = static_cast<float>(cost);
    }
    if (!CheckHouseTypeRecord(t, "BasicParams"))
        return false;
    // Both texts may fill their fields completely, so the last character gives way to a
    // terminator.
    t.m_Name[HOUSE_NAME_LENGTH - 1] = 0;
    t.m_GraphicName[HOUSE_GRAPHIC_NAME_SIZE - 1] = 0;
    t.m_Upgrade2 = 0;
    t.m_Reserved = 1;
    out = t;
    return true;
}

// Writes the file form of a type, the reverse of ReadHouseParamRecord. The type number, archive
// slot and phase pointers have no place in it.
void WriteHouseParamRecord(const THouseType& type, TOfStreamMemory& out)
{
    std::vector<std::uint8_t> bytes(HOUSE_PARAM_RECORD_SIZE, 0);
    const TRecordWriter io(bytes.data());
    MapHouseParamRecord(io, type);
    // The product can exceed 16 bits and is capped instead of wrapping round: 7000 would need
    // 70000, is written as 65535 and reads back as 6553.
    io.Field(HOUSE_REC_BUILD_WORK, static_cast<std::uint16_t>(std::min(type.m_BuildWork * 10, 65535)));
    // The file holds whole numbers, so a fraction is cut off: a cost of 12.75 is written as 12.
    for (int i = 0; i < HOUSE_RESOURCES; ++i)
        io.Field(HOUSE_REC_COSTS + 4 * i, static_cast<std::int32_t>(type.m_Costs[i]));
    out.Write(bytes.data(), HOUSE_PARAM_RECORD_SIZE);
}

// --- the parameter files ---------------------------------------------------------------------

bool ParseParameterFile(std::span<const std::uint8_t> file, int side, const char* pathForLog)
{
    if (side < 0 || side >= PARAM_SIDES)
        return false;
    // The mark is compared before the header length, so a foreign file is reported as a wrong
    // format and not as a short one.
    if (file.size() < 4 || std::memcmp(file.data(), PARAM_MAGIC, 4) != 0) {
        ReportError("Incorrect file format!");
        return false;
    }
    if (file.size() < static_cast<std::size_t>(PARAM_HEADER_SIZE)) {
        ReportError2(pathForLog, ": the header is cut short");
        return false;
    }
    // Both counts are stored low byte first: the bytes 25 and 0 mean 25 building types. The
    // building records follow the header, and the unit records come directly after them.
    const std::uint16_t houseCount = static_cast<std::uint16_t>(file[4] | (file[5] << 8));
    const std::uint16_t unitCount = static_cast<std::uint16_t>(file[6] | (file[7] << 8));
    // The counts become loop limits over the side's row of the tables, so a larger count would
    // reach into the next side's records.
    if (houseCount > PARAM_MAX_HOUSE_TYPES || unitCount > PARAM_MAX_UNIT_TYPES) {
        ReportError(std::string(pathForLog) + ": " + std::to_string(houseCount) + " building types and "
                    + std::to_string(unitCount) + " unit types (at most 25 and 40)");
        return false;
    }
    std::size_t pos = PARAM_HEADER_SIZE;
    // Every record is read before the table changes, so a bad file leaves the side as it was.
    std::vector<THouseType> houses(houseCount);
    for (int i = 0; i < houseCount; ++i, pos += HOUSE_PARAM_RECORD_SIZE) {
        THouseType& t = houses[i];
        // Whatever the file does not set (an earlier game's upgrades among it) starts as in a first load.
        t = CleanHouseType(HouseType(side, i));
        // subspan must not start beyond the end of the file, hence the min. For a file that is cut
        // short the reader then gets too few bytes, or none, and refuses the record.
        if (!ReadHouseParamRecord(file.subspan(std::min(pos, file.size())), t))
            return false;
        t.m_TypeNumber = static_cast<std::uint8_t>(i);
        t.m_ArchiveSlot = static_cast<std::uint32_t>(HouseGraphicsSlot(side, i));
        // The row copied here must already hold side 0's types from this load. If side 0 defines
        // 20 types, type 21 of another side gets a list of end marks only, which means no
        // requirements.
        if (side != 0) {
            // The requirements are the nations' common rule; only side 0's file decides them.
            if (i < g_NationHouseTypeCount[0])
                std::copy(std::begin(HouseType(0, i).m_RequiredHouses), std::end(HouseType(0, i).m_RequiredHouses),
                          t.m_RequiredHouses);
            else
                std::fill(std::begin(t.m_RequiredHouses), std::end(t.m_RequiredHouses), HOUSE_LIST_END);
        }
    }
    std::vector<TUnitParamRecord> units(unitCount);
    for (int i = 0; i < unitCount; ++i, pos += UNIT_PARAM_RECORD_SIZE) {
        if (!ReadUnitParamRecord(file.subspan(std::min(pos, file.size())), units[i]))
            return false;
        // Applied after the checks and once per record, as the rules are not repeatable.
        ApplyUnitTypeLoadRules(units[i], i);
    }
    // The first change to the table. The copies still carry the phase pointers of the records they
    // replace, since CleanHouseType keeps them, so those graphics can still be freed later.
    for (int i = 0; i < houseCount; ++i)
        HouseType(side, i) = houses[i];
    // The types past the file's count are read by nobody but the checksum and the save, which hold
    // every record: they stay clean, whatever an earlier file or save put there.
    for (int i = houseCount; i < HOUSE_TYPES_PER_SIDE; ++i)
        HouseType(side, i) = CleanHouseType(HouseType(side, i));
    g_NationHouseTypeCount[side] = houseCount;
    for (int i = 0; i < unitCount; ++i) {
        if (KORVELA_BOUND(g_ParameterServices, makeUnitType) && !g_ParameterServices.makeUnitType(side, i, units[i])) {
            ReportError2(pathForLog, ": a unit type could not be made");
            return false;
        }
    }
    g_NationUnitTypeCount[side] = unitCount;
    return true;
}

// Stops with false at the first file that is missing, empty or refused; sides parsed before that
// keep their new types.
bool LoadBasicParametrs()
{
    // A load replaces every type of an earlier one.
    FreeUnitTypes();
    for (int side = 0; side < PARAM_SIDES; ++side) {
        const std::string path = ParameterFilePath(side);
        std::vector<std::uint8_t> file;
        if (!ReadGameFile(path.c_str(), file) || file.empty()) {
            ReportError(path + "  open FAILED");
            return false;
        }
        if (!ParseParameterFile(file, side, path.c_str()))
            return false;
    }
    // The tower values stay in memory only while the graphics below are loaded, and
    // FreeShipTowersParams drops them right after.
    if (!LoadShipTowersParams())
        return false;
    // Graphics start only when every side has been parsed, so a bad file ends the load before any
    // of them is read.
    for (int side = 0; side < PARAM_SIDES; ++side)
        for (int i = 0; i < g_NationUnitTypeCount[side]; ++i)
            if (KORVELA_BOUND(g_ParameterServices, loadUnitGraphics))
                g_ParameterServices.loadUnitGraphics(side, i);
    for (int side = 0; side < PARAM_SIDES; ++side)
        for (int i = 0; i < g_NationHouseTypeCount[side]; ++i)
            if (KORVELA_BOUND(g_ParameterServices, loadHouseGraphics))
                g_ParameterServices.loadHouseGraphics(HouseType(side, i).m_ArchiveSlot, HouseType(side, i).m_GraphicName);
    FreeShipTowersParams();
    return true;
}

void FreeUnitAndHouseTypes()
{
    for (int side = 0; side < PARAM_SIDES; ++side) {
        g_NationHouseTypeCount[side] = 0;
        // The count says which slots to close, so it may be zeroed only after this loop.
        for (int t = 0; t < g_NationUnitTypeCount[side] && t < UNIT_TYPES_PER_NATION; ++t)
            CloseLes(static_cast<std::uint32_t>(UnitGraphicsSlot(side, t)));
        g_NationUnitTypeCount[side] = 0;
    }
    FreeUnitTypes();
    ResetHouseTypes();
}

// --- player colours --------------------------------------------------------------------------

bool ParseColors(std::span<const std::uint8_t> text)
{
    // All 24 numbers, three for each of eight colours, are read into a local table first. A file
    // that ends early therefore leaves the present colours unchanged.
    TIfStreamMemory in(text.data(), static_cast<std::int32_t>(text.size()));
    int rgb[PLAYER_COLORS][3];
    char word[COMMENTED_WORD_BUFFER];
    for (auto& colour : rgb)
        for (int& channel : colour) {
            if (!ReadTextWord(in, word, sizeof word)) {
                ReportError("Data\\Colors.txt holds fewer than 24 numbers");
                return false;
            }
            // A channel beyond 0..255 would spill into its neighbours in the packed colours.
            channel = std::clamp(DecimalToInt(word), 0, 255);
        }
    for (int i = 0; i < PLAYER_COLORS; ++i) {
        const auto r = static_cast<std::uint32_t>(rgb[i][0]);
        const auto g = static_cast<std::uint32_t>(rgb[i][1]);
        const auto b = static_cast<std::uint32_t>(rgb[i][2]);
        // Red 255, green 128, blue 0 gives 0xFFFF8000 here and 0x000080FF in the GDI form below,
        // where red is the lowest byte.
        g_PlayerColorsD3D[i] = 0xFF000000u + r * 65536 + g * 256 + b;
        g_PlayerColors16[i] = MakeColor16(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                          static_cast<std::uint8_t>(b));
        g_PlayerColorsGdi[i] = b * 65536 + g * 256 + r;
        g_PaletteColorsGdi[i] = g_PlayerColorsGdi[i];
    }
    g_NeutralColor16 = 58614;
    g_NeutralColorGdi = 13165814;
    return true;
}

bool LoadColors()
{
    std::vector<std::uint8_t> text;
    if (!ReadGameFile(COLORS_FILE_PATH, text)) {
        ReportError("Cannot open file Data\\Colors.txt");
        return false;
    }
    return ParseColors(text);
}

// --- ships' gun-tower parameters -------------------------------------------------------------

namespace {
// Read at the type load and freed right after it; main thread only.
std::vector<TShipTowerParams> g_ShipTowerParams;
} // namespace

// Reads a count and then that many records. The old list is cleared first, so after a failure it
// is empty and GetShipTowersParams answers false for every index.
bool ParseShipTowersParams(std::span<const std::uint8_t> text)
{
    g_ShipTowerParams.clear();
    TIfStreamMemory in(text.data(), static_cast<std::int32_t>(text.size()));
    char word[COMMENTED_WORD_BUFFER];
    if (!ReadTextWord(in, word, sizeof word)) {
        ReportError("Data\\ShipTowersParams.txt is empty");
        return false;
    }
    // Only the low byte counts: 260 is taken as 4. A count of 0 is accepted and gives an empty
    // list.
    const int count = DecimalToInt(word) & 0xFF;
    std::vector<TShipTowerParams> records;
    for (int i = 0; i < count; ++i) {
        TShipTowerParams p;
        std::int32_t a = 0, b = 0, c = 0;
        // Each record begins and ends with a word that is not kept. Both must still be read, or
        // the next record would start at the wrong place.
        if (!ReadTextWord(in, word, sizeof word) || !ReadCommentedInt(in, a) || !ReadCommentedInt(in, b)
            || !ReadCommentedInt(in, c) || !ReadCommentedLong(in, p.d) || !ReadCommentedLong(in, p.e)
            || !ReadTextWord(in, word, sizeof word)) {
            ReportError("Data\\ShipTowersParams.txt: record " + std::to_string(i) + " is cut short");
            return false;
        }
        p.a = static_cast<std::int16_t>(a);
        p.b = static_cast<std::int16_t>(b);
        p.c = static_cast<std::int16_t>(c);
        records.push_back(p);
    }
    // Replaced in one step after the last record, so a text that is cut short never leaves half a
    // list.
    g_ShipTowerParams = std::move(records);
    return true;
}

bool LoadShipTowersParams()
{
    std::vector<std::uint8_t> text;
    if (!ReadGameFile(SHIP_TOWERS_PARAMS_PATH, text)) {
        ReportError("Cannot open file Data\\ShipTowersParams.txt");
        return false;
    }
    return ParseShipTowersParams(text);
}

void FreeShipTowersParams()
{
    g_ShipTowerParams.clear();
    // clear alone keeps the reserved memory; this asks the vector to give it back.
    g_ShipTowerParams.shrink_to_fit();
}

// False with `out` untouched when the index is beyond the list, which is also the answer for every
// index once the list has been freed.
bool GetShipTowersParams(std::uint8_t i, TShipTowerParams& out)
{
    if (i >= g_ShipTowerParams.size())
        return false;
    out = g_ShipTowerParams[i];
    return true;
}

// A player number outside the table gives opaque white instead of reading past its end.
std::uint32_t GetPlayerColorD3D(std::uint8_t player)
{
    return player < PLAYER_COLORS ? g_PlayerColorsD3D[player] : 0xFFFFFFFF;
}
