/*
 * Serves ship pictures from eighteen reference-counted parts per ship type, and draws ships
 * afloat, under construction and sinking. A part moves from not loaded through requested to loaded
 * or failed: taking a use starts the load, the loading step fills the frames and publishes the
 * state, and dropping the last use empties the part again. Drawing reads the state first and falls
 * back to a construction picture, or to nothing, while a part is on its way. Types may share one
 * data record, which its owning type deletes. World events feed the foam and bow waves, and the
 * functions at the end manage session-wide water tables.
 */
#include "scene/ship_graphics.h"

#include <cmath>
#include <cstdlib>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/loader_thread.h"
#include "devices/quads.h"
#include "scene/house_reflection.h"
#include "scene/map_view.h"
#include "scene/particles.h"
#include "scene/ship_waves.h"
#include "scene/unit_drawing.h"
#include "scene/unit_graphics.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/world_events.h"

// Callbacks for the loader, the archive and the foam. The request, waitIdle and boiling callbacks
// are tested before use, so those steps have a fallback or are skipped when they are unbound.
TShipPartServices g_ShipPartServices;

namespace {

// One orientation step in radians: eight of them make a full turn.
constexpr float kQuarterPi = 0.7853982f;

// Maps a part to its place in TShipData::parts, with 255 for a part that does not exist.
// Construction pictures exist for orientations 5 and 7 only, so those two are packed into places 8
// and 9; wreck orientation 3 lands at 13.
std::uint8_t PartSlotIndex(std::uint8_t kind, std::uint8_t index)
{
    switch (kind) {
    case SHIP_PART_HULL:
        return index < 8 ? index : 255;
    case SHIP_PART_CONSTRUCTION:
        return index == 5 ? 8 : index == 7 ? 9 : 255;
    case SHIP_PART_WRECK:
        return index < 8 ? static_cast<std::uint8_t>(10 + index) : 255;
    default:
        return 255;
    }
}

// The drawing tables: made once per game, read by ship drawing only.
std::uint16_t* s_ShipTable = nullptr; // 300 bytes: 150 values

// Counts null data as zero holders, so Release needs a single test to cover both missing data and
// a count that is already zero.
std::uint32_t HeldTypes(TShipData* data)
{
    return data != nullptr ? data->refs : 0;
}

} // namespace

// An entry is a frame count byte, a layer count byte and then the pictures, packed back to back,
// layer after layer. A header of 16 and 2 therefore announces 32 pictures. The output is written
// only after the whole entry has been read, so a bad entry leaves it untouched.
bool ParseShipPartEntry(std::span<const std::uint8_t> entry, TShipPartFrames& out)
{
    if (entry.size() < 2 || entry[0] == 0 || entry[1] == 0 || entry[1] > SHIP_MAX_LAYERS) {
        ReportError("Ship archive: a part entry has no frames");
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(entry[0]) * entry[1];
    std::vector<std::unique_ptr<TPicture>> pictures(count);
    std::size_t at = 2;
    for (std::unique_ptr<TPicture>& p : pictures) {
        p = std::make_unique<TPicture>();
        // LoadFromMemory reports how many bytes it used, which is the only way to find where the
        // next picture starts. Zero means failure, and the test on the position keeps subspan
        // within the entry.
        const std::uint32_t used = at < entry.size() ? p->LoadFromMemory(entry.subspan(at)) : 0;
        if (used == 0) {
            ReportError("Ship archive: a part picture is cut short");
            return false;
        }
        at += used;
    }
    // The pictures must end exactly at the end of the entry; leftover bytes mean the header and
    // the contents disagree.
    if (at != entry.size()) {
        ReportError("Ship archive: bytes after the last part picture");
        return false;
    }
    // From here on the vector holds frameCount * layerCount pictures, the size
    // TShipPartFrames::Picture relies on when it indexes without a bounds check of its own.
    out.frameCount = entry[0];
    out.layerCount = entry[1];
    out.pictures = std::move(pictures);
    return true;
}

// Entry 0 holds the ship record, so 0 can stand for no part. Hulls use entries 1 to 8 and wrecks
// 11 to 18, each one above its slot. The two construction entries lie in the opposite order to
// their slots: slot 8 reads entry 10 and slot 9 reads entry 9.
std::uint16_t ShipPartEntryId(std::uint8_t kind, std::uint8_t index)
{
    const std::uint8_t slot = PartSlotIndex(kind, index);
    if (slot == 255)
        return 0;
    if (slot < 8)
        return static_cast<std::uint16_t>(1 + slot);
    if (slot == 8)
        return 10; // orientation 5
    if (slot == 9)
        return 9; // orientation 7
    return static_cast<std::uint16_t>(1 + slot);
}

TShipPart* GetShipPartSlot(TShipData* data, std::uint8_t kind, std::uint8_t index)
{
    const std::uint8_t slot = PartSlotIndex(kind, index);
    return data != nullptr && slot != 255 ? &data->parts[slot] : nullptr;
}

// Each successful call adds one use and must be matched by one ReleaseShipPart. True means the
// part exists, not that its frames are ready, so callers still have to look at the state.
bool GetShipPart(TShipData* data, std::uint8_t kind, std::uint8_t index)
{
    TShipPart* part = GetShipPartSlot(data, kind, index);
    if (part == nullptr)
        return false;
    ++part->uses;
    std::uint32_t expected = SHIP_PART_NOT_LOADED;
    // Only the call that moves the state from not loaded to requested starts a load. Later calls
    // add a use and leave the running load, or its result, alone.
    if (part->state.compare_exchange_strong(expected, SHIP_PART_REQUESTED, std::memory_order_acq_rel)) {
        // The index travels as index + 1, because ShipPartsStep and ShipPartDropped treat 0 as no
        // part. Without a request callback the load runs here, and the part is loaded or failed
        // before the function returns.
        if (KORVELA_BOUND(g_ShipPartServices, request))
            g_ShipPartServices.request(data, kind, static_cast<std::uint8_t>(index + 1));
        else
            ShipPartsStep(data, kind, static_cast<std::uint8_t>(index + 1), 0);
    }
    return true;
}

// A call for a part without uses is ignored, so the count cannot wrap below zero.
void ReleaseShipPart(TShipData* data, std::uint8_t kind, std::uint8_t index)
{
    TShipPart* part = GetShipPartSlot(data, kind, index);
    if (part == nullptr || part->uses == 0)
        return;
    if (--part->uses != 0)
        return;
    const std::uint32_t state = part->state.load(std::memory_order_acquire);
    // A part still loading keeps its frames until a later release after the load.
    if (state == SHIP_PART_LOADED || state == SHIP_PART_FAILED) {
        // The frames go before the state returns to not loaded: a later request then starts with
        // an empty part. A failed part is reset as well, which lets the next use try its load
        // again.
        part->frames.reset();
        part->state.store(SHIP_PART_NOT_LOADED, std::memory_order_release);
    }
}

// Fills a local frame set first and hands it to the part only when parsing succeeded, so a part
// never shows half-read pictures. A missing entry and a bad one both end as failed.
void ShipPartsStep(TShipData* data, std::uint8_t partKind, std::uint8_t partIndex, std::uint32_t)
{
    if (data == nullptr || partIndex == 0)
        return;
    const std::uint8_t index = static_cast<std::uint8_t>(partIndex - 1);
    TShipPart* part = GetShipPartSlot(data, partKind, index);
    if (part == nullptr)
        return;
    auto frames = std::make_unique<TShipPartFrames>();
    bool ok = false;
    std::uint32_t size = 0;
    std::uint8_t* bytes = g_ShipPartServices.readEntry
        ? g_ShipPartServices.readEntry(data->archiveSlot, ShipPartEntryId(partKind, index), &size)
        : nullptr;
    if (bytes == nullptr)
        ReportErrorInt("Ship archive: part entry missing: ", ShipPartEntryId(partKind, index));
    else
        ok = ParseShipPartEntry({bytes, size}, *frames);
    // The raw bytes can be freed now because the parsed result lives in the frame set.
    if (bytes != nullptr)
        FreeLesEntry(bytes);
    if (ok)
        part->frames = std::move(frames);
    // This store must stay last. Its release order makes the frames visible to a thread that reads
    // the new state with acquire order; stored earlier, it would let drawing touch the frames
    // while they are being moved in.
    part->state.store(ok ? SHIP_PART_LOADED : SHIP_PART_FAILED, std::memory_order_release);
}

void ShipPartDropped(TShipData* data, std::uint8_t partKind, std::uint8_t partIndex)
{
    if (data == nullptr || partIndex == 0)
        return;
    if (TShipPart* part = GetShipPartSlot(data, partKind, static_cast<std::uint8_t>(partIndex - 1)))
        part->state.store(SHIP_PART_FAILED, std::memory_order_release);
}

// --- the ship type ---

TShipData* LoadShipData(std::uint8_t type, std::uint8_t nation)
{
    // The caller owns the returned data. Until the final release() the unique_ptr deletes it on an
    // early return.
    auto data = std::make_unique<TShipData>();
    data->type = type;
    data->nation = nation;
    data->archiveSlot = static_cast<std::uint32_t>(UnitGraphicsSlot(nation, type));
    std::uint32_t size = 0;
    std::uint8_t* bytes = KORVELA_BOUND(g_ShipPartServices, readEntry) ? g_ShipPartServices.readEntry(data->archiveSlot, 0, &size) : nullptr;
    if (bytes == nullptr) {
        ReportErrorInt("Ship archive: no entry 0 in slot ", data->archiveSlot);
        return nullptr;
    }
    const bool ok = ParseShipRecord({bytes, size}, *data);
    FreeLesEntry(bytes);
    if (!ok)
        return nullptr;
    // The boiling entry is optional: a ship type without it still loads, and only its foam is
    // unavailable.
    bytes = g_ShipPartServices.readEntry(data->archiveSlot, SHIP_BOILING_ENTRY, &size);
    if (bytes != nullptr) {
        ParseShipBoiling({bytes, size}, *data);
        FreeLesEntry(bytes);
    }
    return data.release();
}

// The class name in the call states that this class's version runs, since virtual calls in a
// destructor do not reach a derived class.
TShipGraphic::~TShipGraphic()
{
    TShipGraphic::FreeGraphic();
}

// The name may refer to another type's graphics as three digits, the nation counted from 1 and
// then the type. "203" gives nation index 1 and type 3. A name that does not start with a number
// makes the type load its own data.
bool TShipGraphic::LoadUnitGraphic(std::uint8_t type, std::uint8_t nation, const char* name)
{
    const bool base = TBasicUnit::LoadUnitGraphic(type, nation, name);
    // A type that refers to this one may have loaded the data here already. Loading again would
    // replace a pointer which that type still shares.
    if (m_pShipData != nullptr)
        return base;
    const char* n = name != nullptr ? name : "";
    const long number = std::strtol(n, nullptr, 10);
    if (number != 0) {
        const int refNation = n[0] - '0' - 1;
        const long refType = number % 100;
        auto* other = number >= 100 && number <= 999 && refNation >= 0 && refNation < UNIT_NATIONS
            ? dynamic_cast<TShipGraphic*>(GetUnitType(static_cast<std::uint32_t>(refNation), static_cast<std::uint32_t>(refType)))
            : nullptr;
        if (other == nullptr || other == this) {
            ReportError2("Указывает на несуществующего юнита ", n);
            return base;
        }
        // The type referred to may not be loaded yet. Its data is then loaded on its behalf and it
        // becomes the owner, so the data keeps one owner whatever the loading order.
        if (other->m_pShipData == nullptr) {
            other->m_pShipData = LoadShipData(static_cast<std::uint8_t>(refType), static_cast<std::uint8_t>(refNation));
            other->m_bOwnsShipData = other->m_pShipData != nullptr;
        }
        m_pShipData = other->m_pShipData;
        m_bOwnsShipData = false;
    } else {
        m_pShipData = LoadShipData(type, nation);
        m_bOwnsShipData = m_pShipData != nullptr;
    }
    if (m_pShipData != nullptr) {
        m_PartCount = static_cast<std::uint8_t>(m_pShipData->towers.size());
    }
    return base;
}

// Drawing holds are given back while the data pointer is still set, and only the owner deletes the
// data. Both fields are cleared afterwards, so a second call, such as the one from the destructor,
// finds no ship data to free.
void TShipGraphic::FreeGraphic()
{
    if (m_pShipData != nullptr && !m_bOwnsShipData)
        ReleaseDrawHolds();
    if (m_pShipData != nullptr && m_bOwnsShipData) {
        // A part still loading is written by the loader thread: the data outlives the load.
        for (TShipPart& p : m_pShipData->parts)
            if (p.state.load(std::memory_order_acquire) == SHIP_PART_REQUESTED && KORVELA_BOUND(g_ShipPartServices, waitIdle)) {
                // One wait is enough for all parts, since it returns when the loader thread runs
                // nothing.
                g_ShipPartServices.waitIdle();
                break;
            }
        ReleaseDrawHolds();
        delete m_pShipData;
    }
    m_pShipData = nullptr;
    m_bOwnsShipData = false;
    TBasicUnit::FreeGraphic();
}

// Index 0 of the first dimension stands for hull and 1 for wreck, as in HoldForDrawing. Clearing
// the mark with the release keeps a hold from being given back twice.
void TShipGraphic::ReleaseDrawHolds()
{
    for (int k = 0; k < 2; ++k)
        for (std::uint8_t o = 0; o < UNIT_ORIENTS; ++o)
            if (m_DrawHeld[k][o] != 0) {
                ReleaseShipPart(m_pShipData, k == 0 ? SHIP_PART_HULL : SHIP_PART_WRECK, o);
                m_DrawHeld[k][o] = 0;
            }
}

// Takes a part at most once per type and orientation. When somebody else already requested it,
// drawing takes no use of its own; if that part is later freed, the next draw finds it not loaded
// and takes it then.
void TShipGraphic::HoldForDrawing(std::uint8_t kind, std::uint8_t orient)
{
    const int k = kind == SHIP_PART_HULL ? 0 : 1;
    if (m_DrawHeld[k][orient] != 0)
        return;
    const TShipPart* part = GetShipPartSlot(m_pShipData, kind, orient);
    if (part != nullptr && part->state.load(std::memory_order_acquire) == SHIP_PART_NOT_LOADED
        && GetShipPart(m_pShipData, kind, orient))
        m_DrawHeld[k][orient] = 1;
}

// Counts types or units on the shared data, not on single parts; part pictures have their own use
// counts.
void TShipGraphic::AddRef(std::uint8_t nation)
{
    if (m_pShipData == nullptr) {
        TBasicUnit::AddRef(nation);
        return;
    }
    // A ship's pictures come in parts; the archive holds no works to queue.
    ++m_pShipData->refs;
    if (m_pGraphic != nullptr)
        m_pGraphic->AddRefOnly();
}

void TShipGraphic::Release(std::uint8_t nation)
{
    if (HeldTypes(m_pShipData) != 0)
        --m_pShipData->refs;
    TBasicUnit::Release(nation);
}

// With ship data present, the records come from its towers and an index past the last one gives
// null.
TPartRecord* TShipGraphic::PartRecord(std::uint8_t i)
{
    if (m_pShipData != nullptr)
        return i < m_pShipData->towers.size() ? &m_pShipData->towers[i] : nullptr;
    return TBasicUnit::PartRecord(i);
}

std::uint8_t TShipGraphic::TurnSteps()
{
    return m_pShipData != nullptr ? m_pShipData->hullFrames : TBasicUnit::TurnSteps();
}

// The waves sit directly behind the type's own m_AnimCount animations, so the array needs room for
// UNIT_SHIP_WAVE_SLOTS more. DrawShipWaves and TakeShipWaves find them by the same offset.
void TShipGraphic::CreateAnimations(TAnimationStruct** array)
{
    if (!ShipWaveInit())
        ReportError("ShipWaveInit() FAILED");
    TBasicUnit::CreateAnimations(array);
    if (array == nullptr || g_bEditorMode)
        return;
    for (int side = 0; side < UNIT_SHIP_WAVE_SLOTS; ++side)
        array[m_AnimCount + side] = MakeShipWave(static_cast<std::uint8_t>(side));
}

// A flag is set only when the part was really taken, so it records a use to give back later.
// Clearing the flags releases nothing: uses recorded before this call are not returned here.
void TShipGraphic::InitShipParts(TUnit* unit)
{
    if (unit == nullptr)
        return;
    for (int o = 0; o < UNIT_ORIENTS; ++o)
        unit->m_ShipParts0[o] = unit->m_ShipParts1[o] = unit->m_ShipParts2[o] = 0;
    const std::uint8_t o = static_cast<std::uint8_t>(unit->Orient) % UNIT_ORIENTS;
    if (unit->Work == 14 && unit->WorkObject < 2) {
        // For orientations other than 5 and 7 there is no construction part, so the call fails and
        // the flags stay clear.
        if (GetShipPart(m_pShipData, SHIP_PART_CONSTRUCTION, o))
            unit->m_ShipParts1[o] = 1;
    } else if (unit->Dead != 0) {
        if (GetShipPart(m_pShipData, SHIP_PART_WRECK, o))
            unit->m_ShipParts2[o] = 1;
    } else if (GetShipPart(m_pShipData, SHIP_PART_HULL, o)) {
        unit->m_ShipParts0[o] = 1;
    }
}

// --- the unit-type operations the world calls ---

std::uint8_t TShipGraphic::ShipPartLoadState(std::uint8_t kind, std::uint8_t orient)
{
    const TShipPart* part = GetShipPartSlot(m_pShipData, kind, orient);
    if (part == nullptr)
        return 0;
    const std::uint32_t state = part->state.load(std::memory_order_acquire);
    // A failed part is reported as loaded, so a caller waiting for the load does not wait forever.
    return static_cast<std::uint8_t>(state == SHIP_PART_FAILED ? SHIP_PART_LOADED : state);
}

// Takes a use without reporting whether the part exists. GiveBackShipPart undoes it, and for a
// part that does not exist both do nothing.
void TShipGraphic::HoldShipPart(std::uint8_t kind, std::uint8_t orient)
{
    GetShipPart(m_pShipData, kind, orient);
}

void TShipGraphic::GiveBackShipPart(std::uint8_t kind, std::uint8_t orient)
{
    ReleaseShipPart(m_pShipData, kind, orient);
}

TBasicUnit* CreateShipUnitType()
{
    return new TShipGraphic;
}

// --- drawing ---

void DrawShipFrame(const TShipPartFrames* frames, std::uint32_t frame, const TShipOrigin& origin, float x, float footY,
                   float height, std::uint8_t player)
{
    if (frames == nullptr)
        return;
    // The origin is the ship's point measured inside the picture, so subtracting it gives the top
    // left corner. With x at 400 and an origin of 120, the picture starts at 280.
    const float left = x - origin.x, top = footY - origin.y;
    if (const TPicture* picture = frames->Picture(0, frame)) {
        TScreenQuad q = g_SpriteQuadTemplate;
        picture->DrawAll(kPictureUprightBit, left, top, height, q.data());
    }
    if (const TPicture* overlay = frames->Picture(1, frame)) {
        // The overlay gets a fresh copy of the template, so the player tint reaches neither the
        // template nor the picture below.
        TScreenQuad q = g_SpriteQuadTemplate;
        for (TScreenVertex& v : q)
            v.diffuse = UnitPlayerTint(player);
        overlay->DrawAll(kPictureUprightBit, left, top, height, q.data());
    }
}

TShipOrigin ShipOriginOf(const TBasicUnit& type)
{
    return {static_cast<float>(type.m_SpriteOffsetX) + type.m_CentreX, static_cast<float>(type.m_SpriteOffsetY) + type.m_CentreY};
}

namespace {

// The two bow waves run from the bow out to either side and back along the hull.
void DrawShipWaves(const TShipData* data, TUnit* unit, std::uint8_t animCount)
{
    // The keel must give both bow and stern, because the waves take their direction from that
    // line.
    if (unit->m_pAnimations == nullptr || data->keel.size() < 2)
        return;
    const float angle = ShipDrawingAngle(data, unit);
    const TShipVec3 bow = data->keel[0], stern = data->keel[1];
    // The keel vector turned by a right angle points out to one side. It is scaled to 60 units
    // below, so the spread of the waves does not depend on the ship's length.
    float ax = -(stern.y - bow.y), ay = stern.x - bow.x;
    const float len = std::sqrt(ax * ax + ay * ay);
    // Bow and stern at the same point give no direction, and the division below would be by zero.
    if (len <= 0.0f)
        return;
    ax = ax / len * 60.0f;
    ay = ay / len * 60.0f;
    const TShipVec3 back = ShipVecSub(stern, bow);
    for (int side = 0; side < UNIT_SHIP_WAVE_SLOTS; ++side) {
        const int i = animCount + side;
        if (i >= unit->m_AnimationCount || unit->m_pAnimations[i] == nullptr)
            continue;
        const float sign = side == 0 ? 1.0f : -1.0f;
        // Goes 60 units sideways and 30 percent of the way towards the stern. With the bow at
        // (100, 0) and the stern at (-100, 0), the ends are (40, -60) for side 0 and (40, 60) for
        // side 1.
        const TShipVec3 end{bow.x + sign * ax + back.x * 0.3f, bow.y + sign * ay + back.y * 0.3f, 0.0f};
        const TShipVec3 p0 = ShipProject(ShipTurn(bow, angle));
        const TShipVec3 p1 = ShipProject(ShipTurn(end, angle));
        // These are map coordinates: the view position is not subtracted here, unlike in DrawDead.
        const float baseY = unit->Y - unit->GroundHeight;
        unit->m_pAnimations[i]->Direction(unit->X + p1.x, baseY + p1.y, 0.0f, unit->X + p0.x, baseY + p0.y, 0.0f);
        unit->m_pAnimations[i]->Show();
    }
}

} // namespace

void TShipGraphic::Draw(TUnit* unit)
{
    if (unit == nullptr)
        return;
    if (m_pShipData == nullptr || g_bEditorMode) {
        TBasicUnit::Draw(unit);
        return;
    }
    if (!unit->m_bShown || unit->Work == 3 || unit->Work == 20)
        return;
    if (unit->Work == 14) {
        DrawBuild(m_pShipData, unit->Heading, static_cast<std::uint8_t>(unit->WorkObject), unit->X, unit->Y,
                  ShipOriginOf(*this), unit->Player);
        return;
    }
    const std::uint8_t o = static_cast<std::uint8_t>(unit->Orient) % UNIT_ORIENTS;
    // Requests the hull if nobody has, so a ship that never turned still gets its picture. The
    // state is read after this, and a load done on the spot shows in the same draw.
    HoldForDrawing(SHIP_PART_HULL, o);
    const TShipPart* hull = GetShipPartSlot(m_pShipData, SHIP_PART_HULL, o);
    const std::uint32_t state = hull->state.load(std::memory_order_acquire);
    const TShipOrigin origin = ShipOriginOf(*this);
    DrawUnitAround(unit, [&](float x, float footY, float height) {
        DrawShipWaves(m_pShipData, unit, m_AnimCount);
        // The waiting byte is part of the unit's simulation record: drawing only reads it.
        if (state == SHIP_PART_LOADED || state == SHIP_PART_FAILED) {
            // A failed hull has no frames and draws nothing. A sprite number past the last frame
            // shows the last one.
            DrawShipFrame(hull->frames.get(), static_cast<std::uint32_t>(unit->NumSprite), origin, x, footY, height,
                          unit->Player);
        } else if (unit->ShipPartMode != 0) {
            // Only orientations 5 and 7 have construction pictures, so 6 and 7 borrow the second
            // and the others the first. This lookup takes no use and starts no load.
            const TShipPart* stand = GetShipPartSlot(m_pShipData, SHIP_PART_CONSTRUCTION, o >= 6 ? 7 : 5);
            if (stand->state.load(std::memory_order_acquire) == SHIP_PART_LOADED)
                DrawShipFrame(stand->frames.get(), 16, origin, x, footY, height, unit->Player);
        }
    });
}

void TShipGraphic::DrawDead(TUnit* unit)
{
    if (unit == nullptr)
        return;
    if (m_pShipData == nullptr) {
        TBasicUnit::DrawDead(unit);
        return;
    }
    // WorkObject counts down from 65535, and every 600 steps are one stage. A value of 64335 gives
    // 1200 / 600, stage 2; from stage 4 on nothing is drawn.
    const std::uint32_t stage = (65535u - unit->WorkObject) / 600u;
    const std::uint8_t o = static_cast<std::uint8_t>(unit->Orient) % UNIT_ORIENTS;
    HoldForDrawing(SHIP_PART_WRECK, o);
    const TShipPart* wreck = GetShipPartSlot(m_pShipData, SHIP_PART_WRECK, o);
    const std::uint32_t state = wreck->state.load(std::memory_order_acquire);
    const float x = unit->X - static_cast<float>(g_ViewPixelX);
    const float footY = unit->Y - static_cast<float>(g_ViewPixelY) - unit->GroundHeight;
    if (stage < 4 && (state == SHIP_PART_LOADED || state == SHIP_PART_FAILED)) {
        DrawShipFrame(wreck->frames.get(), stage, ShipOriginOf(*this), x, footY, unit->GroundHeight, unit->Player);
        return;
    }
    // While the wreck loads, the ship sinks in its construction picture.
    if (stage < 4) {
        const TShipPart* stand = GetShipPartSlot(m_pShipData, SHIP_PART_CONSTRUCTION, o >= 6 ? 7 : 5);
        if (stand->state.load(std::memory_order_acquire) == SHIP_PART_LOADED)
            DrawShipFrame(stand->frames.get(), 16 - stage * 4, ShipOriginOf(*this), x, footY + static_cast<float>(stage) * 4.0f,
                          unit->GroundHeight, unit->Player);
    }
}

void DrawBuild(TShipData* data, float angle, std::uint8_t stage, float x, float y, const TShipOrigin& origin, std::uint8_t player)
{
    // The factor is 4 / pi, so the angle in radians becomes a count of eighth turns, cut to a
    // whole number: 4.0 gives 5.09 and so 5, while 5.6 gives 7.13 and so 7.
    const int orient = static_cast<int>(angle * 1.2732395f);
    if (orient != 5 && orient != 7) {
        ReportError("Wrong orient for ship building in DrawBuild() !!!");
        return;
    }
    const TShipPart* part = GetShipPartSlot(data, SHIP_PART_CONSTRUCTION, static_cast<std::uint8_t>(orient));
    if (part == nullptr || part->state.load(std::memory_order_acquire) != SHIP_PART_LOADED)
        return;
    // The stand-in of a ship in the yard: the screen point of the map point, lifted by 55.
    DrawShipFrame(part->frames.get(), static_cast<std::uint32_t>(stage) * 8u, origin, x - static_cast<float>(g_ViewPixelX),
                  y - static_cast<float>(g_ViewPixelY) - 55.0f, 55.0f, player);
}

void AddShipBoiling(const TShipShape* data, float x, float y, std::uint8_t orient)
{
    if (data == nullptr || !data->hasBoiling) {
        ReportError("No have boiling for ship ");
        return;
    }
    // Orientation 2 becomes about 1.5709, a hair past the exact quarter turn.
    const float a = static_cast<float>(orient) * kQuarterPi + 0.0001f;
    const TShipVec3 p0 = ShipProject(ShipTurn(data->boiling[0], a));
    const TShipVec3 p1 = ShipProject(ShipTurn(data->boiling[1], a));
    // Both ends of the line are offsets from the ship's map point, turned and projected in the
    // same way as the bow waves.
    if (KORVELA_BOUND(g_ShipPartServices, boiling))
        g_ShipPartServices.boiling(x + p0.x, y + p0.y, x + p1.x, y + p1.y, data->boilingCount);
}

namespace {

// The ship a world event names, while it is still on the map.
TUnit* EventShip(const TWorldEvent& event)
{
    for (TUnit* ship : g_ShipUnits)
        if (ship != nullptr && ship->UniqueId() == event.id)
            return ship;
    return nullptr;
}

} // namespace

// The event value carries the orientation for the foam.
void TakeShipBoiling(const TWorldEvent& event)
{
    if (const TUnit* ship = EventShip(event))
        AddShipBoiling(ShipShapeOf(ship), ship->X, ship->Y, static_cast<std::uint8_t>(event.value));
}

void TakeShipWaves(const TWorldEvent& event)
{
    TUnit* ship = EventShip(event);
    if (ship == nullptr || ship->Basic == nullptr || ship->m_pAnimations == nullptr)
        return;
    for (int side = 0; side < UNIT_SHIP_WAVES; ++side) {
        const int index = ship->Basic->m_AnimCount + side;
        // The index is checked against the unit's own animation count, since a unit may have been
        // given no wave slots.
        if (index < ship->m_AnimationCount && ship->m_pAnimations[index] != nullptr)
            ShipWaveRewind(ship->m_pAnimations[index], static_cast<std::uint8_t>(side), event.value != 0);
    }
}

// A repeated call keeps the existing table and only asks for the reflection mesh again.
bool MakeShipTable()
{
    // The table starts cleared; the reflection mesh takes its colour from the map scene.
    if (s_ShipTable == nullptr)
        s_ShipTable = new std::uint16_t[150]{};
    MakeReflectionMesh();
    return true;
}

void FreeShipTables()
{
    delete[] s_ShipTable;
    // Clearing the pointer lets MakeShipTable allocate a new table and makes a second free
    // harmless.
    s_ShipTable = nullptr;
    FreeReflectionMesh();
}

void SetShipGridValue(std::uint32_t value)
{
    SetReflectionMeshColour(value);
}
