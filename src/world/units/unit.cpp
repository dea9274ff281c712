/*
 * Makes, clears, frees, draws and stores the units of the map. The constructor resets the record,
 * finds the type and then sizes towers, animations and passenger room from it, while Release and
 * the destructor hand that memory back. Writing, reading and checking a stored unit all go through
 * one table of fields and offsets, VisitValues, with a small visitor deciding what happens to each
 * field. Pointers travel apart from it as link slots: a read leaves them null and hands the slots
 * to the caller, who has to join the units up afterwards. The range checks work on a bare record,
 * so an image can be judged before a unit is made from it.
 */
#include "world/units/unit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/loader_thread.h"
#include "core/random_table.h"
#include "devices/quads.h"
#include "platform/bytes.h"
#include "world/combat/tower.h"
#include "world/combat/transport_ai.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/record_spans.h"
#include "world/units/ship_shapes.h"
#include "world/units/unit_records.h"

std::int32_t g_UnitIdCounter = 0;

namespace {

// pi/4 as a single-precision constant, widened: headings are computed in double and stored as f32.
constexpr double kOrientAngle = static_cast<double>(0.7853982f);
// Keeps the way back from heading to orient exact. The two constants multiply to slightly less
// than 1, so orient 1 without the bias would come back as 0.99999999 and be cut to 0. With it,
// 0.7854982 * 1.2732395 gives 1.000127, which cuts to 1.
constexpr double kHeadingBias = 0.0001;
constexpr double kAngleToOrient = 1.2732395;

constexpr std::uint8_t kPartLoaded = 2;
constexpr std::uint8_t kPartLoading = 1;
constexpr std::uint32_t kFlyWork = 14;
constexpr std::uint32_t kWreckAge = 2400;

float OrientHeading(int orient)
{
    return static_cast<float>(orient * kOrientAngle + kHeadingBias);
}

} // namespace

// Only a request of exactly one TUnit is served from the unit records; another size, such as that
// of a larger derived class, goes to the heap. Operator delete makes the same choice from the size
// it is given, so the two tests must stay alike or memory goes back to the wrong place.
void* TUnit::operator new(std::size_t size)
{
    return size == sizeof(TUnit) ? TakeUnitRecord() : ::operator new(size);
}

void TUnit::operator delete(void* record, std::size_t size) noexcept
{
    if (size == sizeof(TUnit))
        GiveBackUnitRecord(record);
    else
        ::operator delete(record);
}

TUnit::TUnit(std::uint16_t type, std::uint8_t nation)
{
    // Has to come first: it overwrites the whole record, Basic and Type included, and would wipe
    // anything set before it.
    Reset();
    Basic = type < UNIT_TYPES_PER_NATION ? GetUnitType(nation, type) : nullptr;
    Type = type;
    if (Basic == nullptr)
        ReportErrorInt("TUnit: no unit type of this nation, type ", type);
    // Follows from Type alone, so a carrying type gets its array, with all entries null, even when
    // no type record was found. The return further down then leaves such a unit with zero hit
    // points and no towers or animations.
    const std::uint16_t capacity = PassengerCapacity();
    if (capacity != 0)
        m_pPassengers = new TUnit*[capacity]{};

    Heading = OrientHeading(Orient);
    Orient = static_cast<std::int8_t>(static_cast<double>(Heading) * kAngleToOrient);
    m_OrientTag = 100;
    NumSprite = 0.0f;
    GroundHeight = 50.0f;
    if (Basic == nullptr)
        return;

    // The first reload is half the type's time, rounded down: a ReloadTime of 25 starts the unit
    // at 12.
    Reload = static_cast<std::uint16_t>(Basic->ReloadTime[0] >> 1);
    HitPoints = Basic->MaxHitPoints[0];
    m_CanFire = Basic->m_CanFire;
    Ammo = Basic->MaxAmmo;

    TowerCount = Basic->m_PartCount;
    if (TowerCount != 0) {
        Towers = new CTower[TowerCount];
        for (std::uint8_t i = 0; i < TowerCount; ++i)
            Towers[i].Init(this, i, nation);
    }
    Basic->CreateAnimationArray(m_pAnimations);
    Basic->CreateAnimations(m_pAnimations);
    // For a ship the wave slots are counted on top of the type's own animations.
    m_AnimationCount = static_cast<std::uint8_t>(Basic->m_AnimCount + (Basic->IsShipUnit() ? UNIT_SHIP_WAVES : 0));
}

TUnit::~TUnit()
{
    // Release leaves Path alone, so it is freed here. Code that calls Release without destroying
    // the unit still has the path to look after.
    Release();
    delete[] Path;
    Path = nullptr;
}

void TUnit::Reset()
{
    // Clears the stored fields only. m_WalkSlot and m_LandHeight belong to TUnit itself, not to
    // the record, and keep their values.
    static_cast<TUnitRecord&>(*this) = TUnitRecord{};
    m_UniqueId = g_UnitIdCounter;
    // Counts in unsigned arithmetic because signed overflow is undefined: after 2147483647 the id
    // goes on at -2147483648 instead.
    g_UnitIdCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_UnitIdCounter) + 1u);
    // Units made one after another get neighbouring phases, spread over 50 values: id 123 gets
    // phase 23. The cast to unsigned matters once ids turn negative, since a signed remainder
    // could then be below zero.
    FramePhase = static_cast<std::uint8_t>(static_cast<std::uint32_t>(m_UniqueId) % UNIT_FRAME_STAGGER);
    m_bMaySearch = 1;
    NumWork = UNIT_STAND_WORK;
    NextWork = UNIT_NO_NEXT_WORK;
    // Every machine makes the same units in the same order, so this draw keeps the shared index
    // in step.
    Orient = static_cast<std::int8_t>(RandomDraw() & 7);
    WantedOrient = static_cast<std::uint8_t>(Orient);
    m_Flag157 = 1;
    Halted = 1;
    // The "none" values have to be written over the fresh record's zeros, because 0 is itself a
    // usable work, player or index.
    Work = UNIT_NO_WORK;
    WorkObject = UNIT_NO_OBJECT;
    m_AttackIndex = -1;
    PlayerAttack = UNIT_NO_PLAYER;
    PlayerHouseAttack = UNIT_NO_PLAYER;
    m_bOnScreen = 1;
    m_GroupSlot = -1;
    m_Reserved277 = -1;
    m_StoredGroup = -1;
    m_bShown = 1;
    Stance = -1;
    Upright = 1;
    FaceOrient = UNIT_NO_FACE;
    GunScanDelay = 20;
}

void TUnit::Release()
{
    delete[] Towers;
    Towers = nullptr;
    // Animations are taken down by the type that created them, so Basic must still be set at this
    // point. Without a type just the array is freed.
    if (Basic != nullptr)
        Basic->DestroyAnimations(m_pAnimations);
    else
        delete[] m_pAnimations;
    m_pAnimations = nullptr;
    // Frees the array of pointers, not the units it points to; the passengers are units of their
    // own and live on.
    delete[] m_pPassengers;
    m_pPassengers = nullptr;
}

std::uint16_t TUnit::PassengerCapacity() const
{
    return UnitPassengerCapacity(Type);
}

// Works from the type number alone so that the save check can ask without having a unit. The
// constructor sizes the passenger array by the same answer, so a changed number here changes both
// the room and the limit applied to stored counts.
std::uint16_t UnitPassengerCapacity(std::uint16_t type)
{
    if (type == UNIT_TYPE_CARRIER)
        return UNIT_CARRIER_PASSENGERS;
    if (type == UNIT_TYPE_TRANSPORT_SHIP)
        return UNIT_SHIP_PASSENGERS;
    return 0;
}

void TUnit::KeepOrder()
{
    // The first order kept wins: a second call before HasSavedOrder is cleared must not replace
    // the original goal with an interim one.
    if (HasSavedOrder != 0)
        return;
    SavedGoalX = GoalX;
    SavedGoalY = GoalY;
    // The narrowing turns UNIT_NO_WORK, 255, into -1. This is why the range check lets a saved
    // work of -1 through.
    SavedWork = static_cast<std::int8_t>(Work);
    SavedWorkObject = WorkObject;
    HasSavedOrder = 1;
}

bool TUnit::SetOrient(std::uint8_t orient)
{
    // Orient and Heading change together so that they never disagree: orient 2 gives a heading of
    // 1.5708964. WantedOrient is left as it was.
    if (orient >= UNIT_ORIENTS)
        return false;
    Orient = static_cast<std::int8_t>(orient);
    Heading = OrientHeading(orient);
    return true;
}

void TUnit::GetDrawPoint(std::int32_t& x, std::int32_t& y) const
{
    x = static_cast<std::int32_t>(X);
    // Both height terms lift the point up the image, where y grows downwards: Y 500, Height 30 and
    // GroundHeight 50 give 420.
    y = static_cast<std::int32_t>(Y - Height - GroundHeight);
}

void TUnit::GetScreenPos(float& x, float& y) const
{
    // With no type the box stays zero, and the result is the foot point relative to the view
    // instead of the sprite's corner.
    float boxX = 0.0f;
    float boxY = 0.0f;
    if (Basic != nullptr) {
        boxX = Basic->m_SpriteOffsetX + Basic->m_CentreX;
        boxY = Basic->m_SpriteOffsetY + Basic->m_CentreY;
    }
    x = X - static_cast<float>(g_ViewPixelX) - boxX;
    y = Y - static_cast<float>(g_ViewPixelY) - Height - GroundHeight - boxY;
}

void TUnit::UpdateTowers()
{
    // The pointer is tested, not the count, because Release nulls Towers but leaves TowerCount
    // standing.
    if (Towers == nullptr)
        return;
    for (std::uint8_t i = 0; i < TowerCount; ++i)
        Towers[i].Update();
}

namespace {

// The waves are pictures: the scene sets them when it takes the event after the cycle.
void RewindWaves(TUnit& unit, bool moving)
{
    if (unit.Basic == nullptr || !unit.Basic->IsShipUnit() || unit.m_pAnimations == nullptr)
        return;
    PostShipWaves(unit, moving);
}

} // namespace

void TUnit::StartShipWaves()
{
    // Idle waves are not posted in the editor, whereas ResetShipWaves posts its moving waves in
    // either mode.
    if (!g_bEditorMode)
        RewindWaves(*this, false);
}

void TUnit::ResetShipWaves()
{
    RewindWaves(*this, true);
}

// Goes through the held parts of all three kinds and eight orients. Without wait, each kind has
// its own condition for being let go, and a part that fails it stays held for a later call. With
// wait, every held part goes back.
void TUnit::ReleaseShipParts(bool wait)
{
    if (Basic == nullptr || !Basic->IsShipUnit())
        return;
    struct Held {
        std::uint8_t kind;
        // Points into the unit's own arrays, so clearing an entry through it clears the flag that
        // is saved with the unit.
        std::uint8_t* flags;
    };
    // Each kind number must stand beside its own array: 1 is construction, 0 the hull and 2 the
    // wreck, as ShipPartState and ReturnShipPart count them.
    const Held held[] = {{1, m_ShipParts1}, {0, m_ShipParts0}, {2, m_ShipParts2}};
    for (const Held& h : held) {
        for (std::uint8_t orient = 0; orient < UNIT_ORIENTS; ++orient) {
            if (!h.flags[orient])
                continue;
            bool give = false;
            if (wait) {
                // A load still running is waited for; one the loader dropped never ends.
                if (ShipPartState(Basic, h.kind, orient) == kPartLoading)
                    WaitLoaderIdle();
                // The state is looked at once, not in a loop, and the part is given back whatever
                // the wait achieved, so a load that never completes cannot hang the caller.
                give = true;
            } else if (h.kind == 1) {
                // A dead ship lets its construction parts go at once. Otherwise the work must be
                // 14 with WorkObject at 2 or more, and a part still loading is kept until a call
                // that finds it loaded.
                give = Dead || (Work == kFlyWork && WorkObject >= 2 &&
                                ShipPartState(Basic, h.kind, orient) == kPartLoaded);
            } else if (h.kind == 0) {
                give = ShipPartMode == kPartLoaded;
            } else {
                // The age is how far WorkObject lies below 65535: at 63136 it is 2399 and the
                // wreck part stays, at 63135 it is 2400 and the part goes back.
                give = 65535u - WorkObject >= kWreckAge;
            }
            if (give) {
                // Return and flag belong together: the cleared flag keeps the next call from
                // giving the same hold back twice.
                ReturnShipPart(Basic, h.kind, orient);
                h.flags[orient] = 0;
            }
        }
    }
}

// --- the stored image ---

namespace {

// One writer and one reader per field, at the offset of the stored record.
class TImageWriter {
public:
    // Zeroing first settles the bytes no field covers, such as 25 to 27 between m_bOnScreen and X,
    // so equal units give equal images.
    explicit TImageWriter(std::span<std::uint8_t, UNIT_RECORD_SIZE> out) : m_Out(out) { std::memset(out.data(), 0, out.size()); }
    // Nothing here checks an offset. All of them come from the constants and the table below,
    // whose last field is the single byte at 376, inside the 380.
    void U8(int at, std::uint8_t v) { m_Out[at] = v; }
    void U16(int at, std::uint16_t v) { plat::WriteU16LE(&m_Out[at], v); }
    void U32(int at, std::uint32_t v) { plat::WriteU32LE(&m_Out[at], v); }
    void F32(int at, float v) { plat::WriteU32LE(&m_Out[at], std::bit_cast<std::uint32_t>(v)); }
    void Bytes(int at, const std::uint8_t* v, int n) { std::memcpy(&m_Out[at], v, static_cast<std::size_t>(n)); }

private:
    std::span<std::uint8_t, UNIT_RECORD_SIZE> m_Out;
};

class TImageReader {
public:
    explicit TImageReader(std::span<const std::uint8_t, UNIT_RECORD_SIZE> in) : m_In(in) {}
    std::uint8_t U8(int at) const { return m_In[at]; }
    std::uint16_t U16(int at) const { return plat::ReadU16LE(&m_In[at]); }
    std::uint32_t U32(int at) const { return plat::ReadU32LE(&m_In[at]); }
    float F32(int at) const { return plat::ReadF32LE(&m_In[at]); }
    void Bytes(int at, std::uint8_t* v, int n) const { std::memcpy(v, &m_In[at], static_cast<std::size_t>(n)); }

private:
    std::span<const std::uint8_t, UNIT_RECORD_SIZE> m_In;
};

// The value fields the save reader needs before it makes the unit (ReadUnitImageHead).
constexpr int kXAt = 28;
constexpr int kYAt = 32;
constexpr int kOwnerAt = 122;
constexpr int kTypeAt = 136;
constexpr int kIndexAt = 144;
constexpr int kPathLengthAt = 196;
constexpr int kPassengerCountAt = 326;
constexpr int kUniqueIdAt = 128;

// The fields that are plain values, visited alike by the writer and the reader so that the two
// can never disagree on an offset. Pointer slots are handled apart.
template <class Io, class Unit>
void VisitValues(Io& io, Unit& u)
{
    // The offsets are the save format and owe nothing to the order of members in TUnitRecord, so
    // members may move but an offset or width changed here misreads existing saves. The type named
    // on each line sets the stored width.
    io.template Field<std::uint8_t>(4, u.NumWork);
    io.template Field<std::uint8_t>(5, u.Dead);
    io.template Field<std::uint8_t>(6, u.m_bMaySearch);
    io.template Field<std::uint8_t>(7, u.FramePhase);
    io.template Field<std::int32_t>(8, u.m_RectTop);
    io.template Field<std::int32_t>(12, u.m_RectLeft);
    io.template Field<std::int32_t>(16, u.m_RectRight);
    io.template Field<std::int32_t>(20, u.m_RectBottom);
    io.template Field<std::uint8_t>(24, u.m_bOnScreen);
    io.template Field<float>(kXAt, u.X);
    io.template Field<float>(kYAt, u.Y);
    io.template Field<float>(36, u.Height);
    io.template Field<float>(40, u.GroundHeight);
    io.template Field<float>(52, u.VX);
    io.template Field<float>(56, u.VY);
    io.template Field<std::uint16_t>(60, u.MapX);
    io.template Field<std::uint16_t>(62, u.MapY);
    io.template Field<float>(64, u.StepX);
    io.template Field<float>(68, u.StepY);
    io.template Field<float>(72, u.GoalX);
    io.template Field<float>(76, u.GoalY);
    io.template Field<float>(80, u.StartX);
    io.template Field<float>(84, u.StartY);
    io.template Field<float>(88, u.m_SpareX);
    io.template Field<float>(92, u.m_SpareY);
    io.template Field<std::int32_t>(96, u.m_OrderedX);
    io.template Field<std::int32_t>(100, u.m_OrderedY);
    io.template Field<float>(104, u.NumSprite);
    io.template Field<std::int8_t>(108, u.Orient);
    io.template Field<std::uint8_t>(109, u.m_OrientTag);
    io.template Field<std::uint8_t>(110, u.WantedOrient);
    io.template Field<std::uint16_t>(112, u.m_Reserved112);
    io.template Field<float>(116, u.Heading);
    io.template Field<std::uint8_t>(120, u.NextWork);
    io.template Field<std::uint8_t>(121, u.Selected);
    io.template Field<std::uint8_t>(kOwnerAt, u.Player);
    io.template Field<std::uint16_t>(124, u.WaitCount);
    io.template Field<std::int32_t>(kUniqueIdAt, u.m_UniqueId);
    io.template Field<std::uint16_t>(132, u.m_Reserved132);
    io.template Field<std::uint8_t>(134, u.m_OrderFlagA);
    io.template Field<std::uint16_t>(kTypeAt, u.Type);
    io.template Field<float>(140, u.m_Experience);
    io.template Field<std::uint16_t>(kIndexAt, u.m_Index);
    io.template Field<std::uint8_t>(146, u.FiredFlag);
    io.template Field<std::uint8_t>(147, u.m_OrderFlagB);
    io.template Field<float>(148, u.WorkX);
    io.template Field<float>(152, u.WorkY);
    io.template Field<std::uint8_t>(156, u.m_Flag156);
    io.template Field<std::uint8_t>(157, u.m_Flag157);
    io.template Field<std::uint8_t>(158, u.Halted);
    io.template Field<std::uint8_t>(159, u.StopAtEnd);
    io.template Field<std::uint8_t>(160, u.PendingMove);
    io.template Field<float>(164, u.SavedGoalX);
    io.template Field<float>(168, u.SavedGoalY);
    io.template Field<std::int8_t>(172, u.SavedWork);
    io.template Field<std::uint16_t>(174, u.SavedWorkObject);
    io.template Field<std::uint8_t>(188, u.HasSavedOrder);
    io.template Field<std::uint16_t>(kPathLengthAt, u.PathLength);
    io.template Field<std::int16_t>(198, u.PathIndex);
    io.template Field<std::uint8_t>(200, u.Work);
    io.template Field<std::uint16_t>(202, u.WorkObject);
    io.template Field<std::uint8_t>(204, u.PlayerAttack);
    io.template Field<std::int16_t>(206, u.m_AttackIndex);
    io.template Field<float>(212, u.TargetX);
    io.template Field<float>(216, u.TargetY);
    io.template Field<float>(220, u.HitPoints);
    io.template Field<std::uint8_t>(224, u.AttackPoints);
    io.template Field<std::uint32_t>(228, u.m_TransportState);
    io.template Field<std::uint8_t>(232, u.m_TransportCounter);
    io.template Field<std::uint8_t>(233, u.m_TransportTag);
    io.template Field<std::int8_t>(234, u.m_StoredGroup);
    io.template Field<std::uint16_t>(236, u.m_CanFire);
    io.template Field<std::uint16_t>(238, u.Reload);
    io.template Field<std::uint8_t>(248, u.EnteringHouse);
    io.template Field<std::uint8_t>(249, u.PlayerHouseAttack);
    io.template Field<std::int16_t>(260, u.m_GroupSlot);
    io.template Field<std::uint8_t>(262, u.UseTypeSpeed);
    io.template Field<std::uint8_t>(263, u.KeepWork);
    io.template Field<std::uint8_t>(264, u.m_bShown);
    io.template Field<std::uint8_t>(276, u.TowerCount);
    io.template Field<std::int8_t>(277, u.m_Reserved277);
    io.template Field<std::int8_t>(278, u.Stance);
    io.template Field<float>(280, u.Ammo);
    io.template Field<std::uint8_t>(288, u.m_AnimationCount);
    // The three arrays lie back to back, eight bytes each, in the order 1, 0, 2: 289, 297 and 305,
    // ending where ShipPartMode starts at 313.
    io.Array(289, u.m_ShipParts1);
    io.Array(297, u.m_ShipParts0);
    io.Array(305, u.m_ShipParts2);
    io.template Field<std::uint8_t>(313, u.ShipPartMode);
    io.template Field<std::uint8_t>(314, u.m_Reserved314);
    io.template Field<std::uint32_t>(316, u.m_Reserved316);
    io.template Field<std::uint8_t>(320, u.m_ShipContact);
    io.template Field<std::uint8_t>(321, u.m_FirstCountdown);
    io.template Field<std::uint16_t>(322, u.m_SearchDelay);
    io.template Field<std::uint8_t>(324, u.SlowCount);
    io.template Field<std::uint8_t>(325, u.m_PathRetries);
    io.template Field<std::uint16_t>(kPassengerCountAt, u.m_PassengerCount);
    io.template Field<std::uint8_t>(340, u.m_bHold);
    io.template Field<std::uint8_t>(348, u.m_Reserved348);
    io.template Field<std::uint8_t>(349, u.m_TurnFlag);
    io.template Field<std::uint8_t>(360, u.GunScanDelay);
    io.template Field<float>(364, u.m_ShipGoalX);
    io.template Field<float>(368, u.m_ShipGoalY);
    io.template Field<std::uint32_t>(372, u.Upright);
    io.template Field<std::uint8_t>(376, u.FaceOrient);
}

struct TWriteValues {
    TImageWriter& w;
    // The width comes from the size of T, and signed values pass through the unsigned type of that
    // size. A SavedWork of -1 is stored as 255, and the reader's cast to int8 makes it -1 again.
    template <class T> void Field(int at, T v)
    {
        if constexpr (std::is_same_v<T, float>)
            w.F32(at, v);
        else if constexpr (sizeof(T) == 1)
            w.U8(at, static_cast<std::uint8_t>(v));
        else if constexpr (sizeof(T) == 2)
            w.U16(at, static_cast<std::uint16_t>(v));
        else
            w.U32(at, static_cast<std::uint32_t>(v));
    }
    void Array(int at, const std::uint8_t (&v)[UNIT_ORIENTS]) { w.Bytes(at, v, UNIT_ORIENTS); }
};

struct TReadValues {
    const TImageReader& r;
    template <class T> void Field(int at, T& v)
    {
        if constexpr (std::is_same_v<T, float>)
            v = r.F32(at);
        else if constexpr (sizeof(T) == 1)
            v = static_cast<T>(r.U8(at));
        else if constexpr (sizeof(T) == 2)
            v = static_cast<T>(r.U16(at));
        else
            v = static_cast<T>(r.U32(at));
    }
    void Array(int at, std::uint8_t (&v)[UNIT_ORIENTS]) { r.Bytes(at, v, UNIT_ORIENTS); }
};

// Offsets of the link slots.
constexpr int kAttackUnitAt = 208;
constexpr int kHouseAt = 244;
constexpr int kHouseAttackAt = 252;
constexpr int kFutureTransporterAt = 332;
constexpr int kTransporterAt = 336;
constexpr int kContactUnitAt = 344;
constexpr int kGunTargetAt = 356;

} // namespace

void WriteUnitImage(const TUnit& unit, std::span<std::uint8_t, UNIT_RECORD_SIZE> out)
{
    TImageWriter w(out);
    TWriteValues values{w};
    VisitValues(values, unit);
    // A link is the player in the high half and the table index in the low half: player 2, index 5
    // becomes 131077. None needs a value of its own, since 0 would mean unit 0 of player 0.
    w.U32(kAttackUnitAt, UnitLinkSlot(unit.AttackUnit));
    w.U32(kHouseAt, HouseLinkSlot(unit.House));
    w.U32(kHouseAttackAt, HouseLinkSlot(unit.HouseAttack));
    w.U32(kFutureTransporterAt, UnitLinkSlot(unit.m_MyFutureTransporter));
    w.U32(kTransporterAt, UnitLinkSlot(unit.m_MyTransporter));
    w.U32(kContactUnitAt, UnitLinkSlot(unit.m_pContactUnit));
    w.U32(kGunTargetAt, UnitLinkSlot(unit.GunTarget));
}

namespace {

// The unit's table names each field's width itself.
struct TSpanValues {
    const TRecordSpanner& spanner;
    template <class T, class V> void Field(int at, V& v)
    {
        // The spanner is handed the member, not T, so a table line naming another width than the
        // member has must fail to build.
        static_assert(sizeof(T) == sizeof(V));
        spanner.Field(at, v);
    }
    void Array(int at, const std::uint8_t (&v)[UNIT_ORIENTS]) { spanner.Array(at, v); }
};

} // namespace

TRecordValueSpans UnitRecordValueSpans()
{
    // A default record serves for its layout alone, so no unit is needed and the answer is the
    // same on every call.
    const TUnitRecord record;
    TRecordValueSpans spans;
    const TRecordSpanner spanner(&record, spans);
    TSpanValues values{spanner};
    VisitValues(values, record);
    return spans;
}

bool ReadUnitImage(std::span<const std::uint8_t, UNIT_RECORD_SIZE> image, TUnit* unit, TUnitLinks& links)
{
    if (unit == nullptr)
        return false;
    const TImageReader r(image);
    // The live unit's own arrays stay; their sizes stay with them.
    const std::uint16_t type = unit->Type;
    const std::uint8_t towerCount = unit->TowerCount;
    const std::uint8_t animationCount = unit->m_AnimationCount;
    TReadValues values{r};
    VisitValues(values, *unit);
    // Puts back what the image overwrote. UpdateTowers runs up to TowerCount, so an image naming 4
    // towers for a unit made with 2 would send it past the end of the array; Type likewise has to
    // agree with Basic and the passenger room.
    unit->Type = type;
    unit->TowerCount = towerCount;
    unit->m_AnimationCount = animationCount;
    // The image's pointers mean nothing here, so links are emptied. Path is not: it is still the
    // unit's old array while PathLength is already the stored one, so the path must not be
    // followed until the caller has replaced it.
    unit->m_pNext = nullptr;
    unit->Prev = nullptr;
    unit->AttackUnit = nullptr;
    unit->m_pSelectionNode = nullptr;
    unit->House = nullptr;
    unit->HouseAttack = nullptr;
    unit->m_pGroup = nullptr;
    unit->m_pOwner = nullptr;
    unit->m_MyFutureTransporter = nullptr;
    unit->m_MyTransporter = nullptr;
    unit->m_pContactUnit = nullptr;
    unit->m_pOrderObject = nullptr;
    unit->GunTarget = nullptr;
    // Keeps the count within the array: 600 stored for a type 17 ship becomes 500, and a unit
    // without an array gets 0.
    if (unit->m_pPassengers == nullptr)
        unit->m_PassengerCount = 0;
    else if (unit->m_PassengerCount > unit->PassengerCapacity())
        unit->m_PassengerCount = unit->PassengerCapacity();
    links = ReadUnitImageHead(image).links;
    return true;
}

namespace {

// A point of the simulation: as far off the largest map as its size again, so that the distances
// and cells worked out from it keep to their integers.
constexpr float kPointReach = 1 << 20;
bool InReach(float v)
{
    return std::isfinite(v) && v > -kPointReach && v < kPointReach;
}
// 1048576 is a power of two, which a float holds exactly, so both overloads share the same limit.
// The limit itself is already out of reach.
bool InReach(std::int32_t v)
{
    return v > -static_cast<std::int32_t>(kPointReach) && v < static_cast<std::int32_t>(kPointReach);
}
// Heights, speeds, frame positions, headings and the like: finite and far from the float limits.
bool Moderate(float v)
{
    return std::isfinite(v) && std::fabs(v) <= 65536.0f;
}
bool Flag(std::uint8_t v)
{
    return v <= 1;
}
bool OrientOrNone(std::uint8_t v)
{
    return v < UNIT_ORIENTS || v == UNIT_NO_FACE;
}
bool PlayerOrNone(std::uint8_t v)
{
    return v < 8 || v == UNIT_NO_PLAYER;
}
// A unit off the map's edge by more than this is lost (aircraft turn over the frame).
constexpr float kEdgeMargin = 4096.0f;
// The most attack points a unit gathers (2 per attacker, at most 7 attackers).
constexpr std::uint8_t kMostAttackPoints = 14;
// Hit points far beyond any type's and a dead unit's.
constexpr float kMostHitPoints = 1.0e7f;

} // namespace

const char* UnitValuesOutOfRange(const TUnitRecord& u, std::uint16_t mapWidth, std::uint16_t mapHeight)
{
    // A map of 100 by 200 allows X up to 9600 + 4096 = 13696 and Y up to 4800 + 4096 = 8896.
    const float right = static_cast<float>(mapWidth) * 96.0f + kEdgeMargin;
    const float bottom = static_cast<float>(mapHeight) * 24.0f + kEdgeMargin;
    // The finite tests are needed beside the limits: comparisons with a NaN are false, so it would
    // slip past all four of them.
    if (!std::isfinite(u.X) || !std::isfinite(u.Y) || u.X < -kEdgeMargin || u.Y < -kEdgeMargin || u.X > right ||
        u.Y > bottom)
        return "position";
    if (u.MapX >= mapWidth || u.MapY >= mapHeight)
        return "cell";
    for (float v : {u.StepX, u.StepY, u.GoalX, u.GoalY, u.StartX, u.StartY, u.m_SpareX, u.m_SpareY, u.WorkX, u.WorkY,
                    u.SavedGoalX, u.SavedGoalY, u.TargetX, u.TargetY, u.m_ShipGoalX, u.m_ShipGoalY})
        if (!InReach(v))
            return "a point";
    if (!InReach(u.m_OrderedX) || !InReach(u.m_OrderedY))
        return "the ordered point";
    for (float v : {u.Height, u.GroundHeight, u.VX, u.VY, u.NumSprite, u.Heading, u.m_Experience, u.Ammo})
        if (!Moderate(v))
            return "a height, speed, frame, heading, experience or charge";
    if (!std::isfinite(u.HitPoints) || std::fabs(u.HitPoints) > kMostHitPoints)
        return "hit points";
    if (u.NumWork >= UNIT_COUNT_WORK)
        return "animation";
    // "None" differs by field: 255 for Work, but 100 for NextWork, so each is let through by its
    // own constant.
    if (u.Work >= UNIT_COUNT_WORK && u.Work != UNIT_NO_WORK)
        return "work";
    if (u.NextWork >= UNIT_COUNT_WORK && u.NextWork != UNIT_NO_NEXT_WORK)
        return "next work";
    if (u.SavedWork < -1 || u.SavedWork >= UNIT_COUNT_WORK)
        return "saved work";
    if (u.Orient < 0 || u.Orient >= UNIT_ORIENTS || !OrientOrNone(u.WantedOrient) || !OrientOrNone(u.FaceOrient))
        return "orient";
    if (!Flag(u.Dead) || !Flag(u.Selected) || !Flag(u.m_bOnScreen) || !Flag(u.FiredFlag) || !Flag(u.m_Flag156) ||
        !Flag(u.m_Flag157) || !Flag(u.Halted) || !Flag(u.StopAtEnd) || !Flag(u.PendingMove) ||
        !Flag(u.HasSavedOrder) || !Flag(u.EnteringHouse) || !Flag(u.UseTypeSpeed) || !Flag(u.m_bShown) ||
        !Flag(u.m_bHold) || !Flag(u.m_TurnFlag))
        return "a flag";
    if (u.FramePhase >= UNIT_FRAME_STAGGER)
        return "frame phase";
    if (!PlayerOrNone(u.PlayerAttack) || !PlayerOrNone(u.PlayerHouseAttack))
        return "a target's player";
    if (u.AttackPoints > kMostAttackPoints)
        return "attack points";
    if (u.m_StoredGroup < -1 || u.m_StoredGroup > 9)
        return "stored group";
    // An index equal to the length is allowed, one past the last code, as is -1. Both sides widen
    // to int, so the negative value compares as expected.
    if (u.PathIndex < -1 || u.PathIndex > u.PathLength)
        return "path index";
    if (u.Upright > 2)
        return "motion mode";
    if (u.m_TransportState > TRANSPORT_UNLOADING)
        return "transport state";
    // The index of the unit attacked is kept in 16 bits: none (-1) or a table index's low bits.
    if (u.m_AttackIndex != -1 && static_cast<std::uint16_t>(u.m_AttackIndex) >= UNIT_TABLE_LIMIT)
        return "attack index";
    return nullptr;
}

const char* UnitImageOutOfRange(std::span<const std::uint8_t, UNIT_RECORD_SIZE> image, std::uint16_t mapWidth,
                                std::uint16_t mapHeight)
{
    // Decoding into a plain record draws no random number and uses up no unique id, so checking a
    // save leaves the shared random index untouched. The table is the one ReadUnitImage uses, so
    // the same bytes are judged as are later loaded.
    TUnitRecord values;
    const TImageReader r(image);
    TReadValues reader{r};
    VisitValues(reader, values);
    return UnitValuesOutOfRange(values, mapWidth, mapHeight);
}

TUnitImageHead ReadUnitImageHead(std::span<const std::uint8_t, UNIT_RECORD_SIZE> image)
{
    const TImageReader r(image);
    TUnitImageHead h;
    h.x = r.F32(kXAt);
    h.y = r.F32(kYAt);
    h.owner = r.U8(kOwnerAt);
    // Must be read before the passengers below, whose limit depends on it. It is the image's type,
    // which matches the unit's only if the unit is made for that type.
    h.type = r.U16(kTypeAt);
    h.index = r.U16(kIndexAt);
    h.pathLength = r.U16(kPathLengthAt);
    h.uniqueId = r.U32(kUniqueIdAt);
    // A fresh unit of the type has room for this many; ReadUnitImage cuts the count alike.
    h.passengers = std::min(r.U16(kPassengerCountAt), UnitPassengerCapacity(h.type));
    // Slots are copied as raw numbers. Nothing here checks that the player or index they name
    // exists.
    h.links.attackUnit = r.U32(kAttackUnitAt);
    h.links.house = r.U32(kHouseAt);
    h.links.houseAttack = r.U32(kHouseAttackAt);
    h.links.futureTransporter = r.U32(kFutureTransporterAt);
    h.links.transporter = r.U32(kTransporterAt);
    h.links.contactUnit = r.U32(kContactUnitAt);
    h.links.gunTarget = r.U32(kGunTargetAt);
    return h;
}

bool GetUnitSoundFields(const TUnit* unit, TUnitSoundFields& out)
{
    // A null unit leaves out untouched, so the caller must look at the result before using it.
    if (unit == nullptr)
        return false;
    out.x = unit->X;
    out.y = unit->Y;
    out.height = unit->Height;
    out.lift = unit->GroundHeight;
    out.number = static_cast<std::int16_t>(unit->m_Index);
    // A unit without a type still succeeds, with a null sounds pointer that the caller has to
    // expect.
    out.sounds = unit->Basic != nullptr ? unit->Basic->m_Sounds : nullptr;
    return true;
}

bool GetShipGridFields(const TUnit* unit, TShipGridFields& out)
{
    // Null is the only refusal: neither the type nor Dead is judged here, and a dead ship returns
    // true with its flag copied for the caller to act on.
    if (unit == nullptr)
        return false;
    out.x = unit->X;
    out.y = unit->Y;
    out.heading = unit->Heading;
    out.type = unit->Type;
    out.dead = unit->Dead;
    return true;
}
