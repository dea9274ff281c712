/*
 * Keeps the pictures, depth data and textures of each building type's phases in memory while
 * something uses them, and turns a building's current phase into a textured quad. A type is first
 * given its phase objects and archive slot; a building or the placement preview then takes a
 * reference and asks for the load, which is queued through the service table and done in
 * LoadSprites. Drawing reads a phase only once its state says loaded, and falls back to the
 * previous phase until then. Two types may point at the same phase objects, so the count in the
 * phase covers the users of both. Giving back the last reference empties the phase but leaves the
 * object in its type, ready for another load.
 */
#include "scene/building_graphics.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/archive.h"
#include "core/error_log.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/span_image.h"
#include "scene/placement_preview.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/texture.h"
#include "scene/map_view.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/world_events.h"

namespace {

// An entry of the archive, freed with the archive's own release.
struct TEntryBytes {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    // An id that does not fit in 16 bits leaves data null instead of being cut down to the number
    // of some other entry, so callers see it as an entry that is not there.
    TEntryBytes(std::uint32_t slot, std::int32_t id)
    {
        if (id >= 0 && id <= 65535)
            data = LoadLesEntry(slot, nullptr, static_cast<std::uint16_t>(id), &size);
    }
    ~TEntryBytes() { FreeLesEntry(data); }
    TEntryBytes(const TEntryBytes&) = delete;
    TEntryBytes& operator=(const TEntryBytes&) = delete;
};

// Slots from 400 up are laid out 50 to a side. Slot 512 gives 112, so side 112 / 50 = 2 and type
// 112 % 50 = 12. The test against 400 comes first because the unsigned subtraction would wrap for
// smaller slots.
THouseType* TypeOfSlot(std::uint32_t slot)
{
    if (slot < 400)
        return nullptr;
    const std::uint32_t side = (slot - 400) / 50;
    const std::uint32_t type = (slot - 400) % 50;
    if (side >= HOUSE_SIDES || type >= HOUSE_TYPES_PER_SIDE)
        return nullptr;
    return &HouseType(static_cast<int>(side), static_cast<int>(type));
}

// Overwrites the pointers without deleting what they held, so callers check HasPhases first. The
// counts in the type are cut to the array sizes, and pointers past the count are left as they
// were.
void CreatePhases(THouseType& t)
{
    t.m_pFinishedPhase = new CHousePhaseGraphic;
    const int stages = std::min<int>(t.m_ConstructionPhaseCount, HOUSE_CONSTRUCTION_PHASES);
    for (int i = 0; i < stages; ++i)
        t.m_pConstructionPhases[i] = new CHousePhaseGraphic;
    const int ruins = std::min<int>(t.m_RuinPhaseCount, HOUSE_RUIN_PHASES);
    for (int i = 0; i < ruins; ++i)
        t.m_pRuinPhases[i] = new CHousePhaseGraphic;
}

// The finished phase stands for the whole set: CreatePhases makes it whatever the counts are,
// SharePhases copies it and ForgetPhases clears it.
bool HasPhases(const THouseType& t)
{
    return t.m_pFinishedPhase != nullptr;
}

void ForgetPhases(THouseType& t)
{
    t.m_pFinishedPhase = nullptr;
    std::fill(std::begin(t.m_pConstructionPhases), std::end(t.m_pConstructionPhases), nullptr);
    std::fill(std::begin(t.m_pRuinPhases), std::end(t.m_pRuinPhases), nullptr);
}

// Copies pointers, not phases. Both types then use the same reference counts and load states, and
// the objects still belong to the type they came from.
void SharePhases(THouseType& to, const THouseType& from)
{
    to.m_pFinishedPhase = from.m_pFinishedPhase;
    std::copy(std::begin(from.m_pConstructionPhases), std::end(from.m_pConstructionPhases),
              to.m_pConstructionPhases);
    std::copy(std::begin(from.m_pRuinPhases), std::end(from.m_pRuinPhases), to.m_pRuinPhases);
}

// Falls back to side 0 when there is no local player or the nation is not below HOUSE_SIDES - 1,
// so the last side counts as no nation here.
std::uint8_t LocalNation()
{
    return MyStrateg != nullptr && MyStrateg->Nation < HOUSE_SIDES - 1 ? MyStrateg->Nation : 0;
}

} // namespace

// "312" becomes value 312, so side 312 / 100 - 1 = 2 and type 312 % 100 = 12. "012" fails on its
// first digit, and "31a" or a name of another length is not a reference either. The outputs may be
// written even when the range check then returns false, so use them only on true.
bool ParseBorrowedHouseName(const char* name, int& side, int& type)
{
    if (name == nullptr || name[0] < '1' || name[0] > '9')
        return false;
    int value = 0;
    int digits = 0;
    for (const char* p = name; *p; ++p, ++digits) {
        // Stopping at a fifth digit keeps value from overflowing on a long run of digits; four
        // digits are turned away after the loop.
        if (*p < '0' || *p > '9' || digits >= 4)
            return false;
        value = value * 10 + (*p - '0');
    }
    if (digits != 3)
        return false;
    side = value / 100 - 1;
    type = value % 100;
    return side >= 0 && side < HOUSE_SIDES && type < HOUSE_TYPES_PER_SIDE;
}

// Load gives a borrowing type the slot of the type it borrows from, so looking the slot up again
// leads to the owner. A slot that belongs to no type gives back the type itself.
THouseType* HouseArchiveType(THouseType* type)
{
    if (type == nullptr)
        return nullptr;
    THouseType* owner = TypeOfSlot(type->m_ArchiveSlot);
    return owner != nullptr ? owner : type;
}

// On success pixels points into data, so it is valid only as long as the caller keeps the entry.
// info is filled before the sizes are checked and means nothing when the result is false.
bool ParseHouseTexture(const std::uint8_t* data, std::uint32_t size, THouseTextureInfo& info,
                       const std::uint8_t*& pixels)
{
    if (data == nullptr || size < HOUSE_TEXTURE_HEADER || std::memcmp(data, HOUSE_TEXTURE_MAGIC, 4) != 0)
        return false;
    info.width = plat::ReadU16LE(data + 4);
    info.height = plat::ReadU16LE(data + 6);
    info.x = static_cast<std::int16_t>(plat::ReadU16LE(data + 8));
    info.y = static_cast<std::int16_t>(plat::ReadU16LE(data + 10));
    info.reserved = plat::ReadU32LE(data + 12);
    if (info.width == 0 || info.height == 0 || info.width > 4096 || info.height > 4096)
        return false;
    // A 64 x 32 texture needs 16 + 64 * 32 * 2 = 4112 bytes. A longer entry is accepted and its
    // tail ignored.
    if (HOUSE_TEXTURE_HEADER + std::uint64_t{info.width} * info.height * 2 > size)
        return false;
    pixels = data + HOUSE_TEXTURE_HEADER;
    return true;
}

// ---- services ---------------------------------------------------------------------------------

THouseGraphicServices& HouseGraphicServices()
{
    // One table for the whole program, created on first use with empty slots. They have to be
    // filled before the first load, since calling an empty std::function throws.
    static THouseGraphicServices services;
    return services;
}

// ---- one phase --------------------------------------------------------------------------------

CHousePhaseGraphic::~CHousePhaseGraphic()
{
    // A queued request holds a plain pointer to this object, so destruction has to wait until the
    // load has ended.
    WaitAndFree();
}

void CHousePhaseGraphic::AddRef()
{
    ++m_RefCount;
}

// Reaching zero frees the data but not the object, so the pointers in the types stay valid and a
// later LoadPhase can fill it again. A release too many is reported and dropped, as the 16-bit
// count would otherwise wrap to 65535.
void CHousePhaseGraphic::Release()
{
    if (m_RefCount == 0) {
        ReportError("CHousePhaseGraphic::m_RefCount = 0");
        return;
    }
    if (--m_RefCount == 0)
        WaitAndFree();
}

void CHousePhaseGraphic::LoadPhase(THouseType* type, std::int32_t phaseCode, std::uint8_t visible,
                                   std::uint8_t priority)
{
    // Loading, loaded and failed phases all return here, so callers may ask as often as they like.
    // A failed phase is tried again only after WaitAndFree has reset its state.
    if (State() != PHASE_NOT_LOADED)
        return;
    // Storing this after queuing could overwrite the loader's PHASE_LOADED, and WaitAndFree would
    // then wait without end.
    m_State.store(PHASE_LOADING, std::memory_order_release);
    // The request carries the owner of the archive, not the borrower, so LoadSprites takes the
    // slot, sprite size and depth kind from the owner.
    auto request = MakeHouseSpritesRequest(priority, this, HouseArchiveType(type), phaseCode, visible);
    HouseGraphicServices().request(std::move(request));
}

// Copes with a half-loaded phase and with being called twice, because each pointer is cleared once
// its object is gone. The load state and the reference count are left to the caller.
void CHousePhaseGraphic::FreeData()
{
    delete m_pPicture;
    m_pPicture = nullptr;
    delete m_pOverlay;
    m_pOverlay = nullptr;
    if (m_pTexture != nullptr)
        m_pTexture->Release();
    m_pTexture = nullptr;
    m_TextureInfo = {};
    delete[] m_pDepth;
    m_pDepth = nullptr;
    delete m_pDepthMap;
    m_pDepthMap = nullptr;
    m_TextureFlag = 0;
    m_OverlayFlag = 0;
}

// A phase takes four entries in a row: code 20 means picture 20, texture 21, depth 22 and overlay
// 23. The picture and depth must be there; the overlay and texture may be missing, but one that is
// present and cannot be read fails the whole phase. Objects go into the members before they are
// filled, so the failure path can free them.
bool CHousePhaseGraphic::LoadSprites(THouseType* type, std::int32_t c)
{
    // Frees first and stores the state last, so whoever sees PHASE_FAILED also sees the cleared
    // pointers.
    auto fail = [&](const char* what) {
        ReportError(std::string("CHousePhaseGraphic::LoadSprites: ") + what + " of phase " + std::to_string(c) +
                    " of " + (type != nullptr ? type->m_GraphicName : "no type"));
        FreeData();
        m_State.store(PHASE_FAILED, std::memory_order_release);
        return false;
    };
    if (type == nullptr || c < 0 || c + 3 > 65535)
        return fail("no type or a bad entry");
    const std::uint32_t slot = type->m_ArchiveSlot;

    m_pPicture = new cIMg;
    if (!m_pPicture->LoadFromArchive(static_cast<int>(slot), c, 2))
        return fail("the picture");

    if (type->m_DepthKind != HOUSE_DEPTH_SPAN_CODED) {
        const TEntryBytes depth(slot, c + 2);
        // Sizes come from files: the product is taken in 64 bits, so it cannot wrap below the entry.
        const std::uint64_t count = std::uint64_t{type->m_SpriteWidth} * type->m_SpriteHeight;
        if (type->m_SpriteWidth > HOUSE_SPRITE_MAX_SIDE || type->m_SpriteHeight > HOUSE_SPRITE_MAX_SIDE)
            return fail("the sprite size");
        // A 120 x 80 sprite has 9600 depth values and needs at least 19200 bytes. A sprite size of
        // zero also fails here.
        if (depth.data == nullptr || count == 0 || depth.size < count * 2)
            return fail("the depth array");
        m_pDepth = new std::uint16_t[count];
        for (std::uint64_t i = 0; i < count; ++i)
            m_pDepth[i] = plat::ReadU16LE(depth.data + 2 * i);
    } else {
        m_pDepthMap = new cHMap;
        if (!m_pDepthMap->LoadFromArchive(static_cast<int>(slot), c + 2))
            return fail("the depth map");
    }

    {
        const TEntryBytes overlay(slot, c + 3);
        if (overlay.data != nullptr) {
            m_pOverlay = new cIMg;
            if (!m_pOverlay->LoadFromMemory(overlay.data, static_cast<std::int32_t>(overlay.size), 2))
                return fail("the overlay picture");
            m_OverlayFlag = 1;
        }
    }

    // The setting is read at load time, so a change reaches a port only when its phase is loaded
    // again. A port loaded without reflections still ends as loaded, but has no texture, and
    // MakeDrawQuad then gives no quad.
    const bool portWithoutReflections =
        type->m_TypeNumber == HOUSE_PORT && !HouseGraphicServices().waterReflections();
    if (!portWithoutReflections) {
        const TEntryBytes texture(slot, c + 1);
        const std::uint8_t* pixels = nullptr;
        if (texture.data != nullptr) {
            if (!ParseHouseTexture(texture.data, texture.size, m_TextureInfo, pixels))
                return fail("the texture");
            plat::Texture* made = HouseGraphicServices().createTexture(m_TextureInfo.width, m_TextureInfo.height);
            plat::TextureLock lock;
            // A texture that cannot be made or locked does not fail the load; m_pTexture stays
            // null and the pictures and depth data are kept.
            if (made != nullptr && made->Lock(lock)) {
                // Copies row by row because the pitch of the locked texture may be larger than
                // width * 2 bytes. It has to finish inside this block, as pixels points into the
                // entry that is freed at its end.
                for (int y = 0; y < m_TextureInfo.height && y < lock.height; ++y)
                    std::memcpy(lock.bits + static_cast<std::size_t>(y) * lock.pitch,
                                pixels + static_cast<std::size_t>(y) * m_TextureInfo.width * 2,
                                static_cast<std::size_t>(m_TextureInfo.width) * 2);
                made->Unlock();
                made->SetColorKey(HOUSE_TEXTURE_KEY);
                m_pTexture = made;
                m_TextureFlag = 1;
            } else if (made != nullptr) {
                made->Release();
            }
        }
    }
    m_State.store(PHASE_LOADED, std::memory_order_release);
    return true;
}

// Blocks the caller, looking every 10 ms until LoadSprites or LoadDropped changes the state. It
// must not run on the loader thread while this phase is loading, since it would wait for itself.
void CHousePhaseGraphic::WaitAndFree()
{
    while (State() == PHASE_LOADING)
        HouseGraphicServices().sleepMs(10);
    FreeData();
    m_State.store(PHASE_NOT_LOADED, std::memory_order_release);
}

// The exchange happens only from PHASE_LOADING, so a phase that has already ended as loaded or
// failed keeps its result.
void CHousePhaseGraphic::LoadDropped()
{
    std::uint8_t loading = PHASE_LOADING;
    m_State.compare_exchange_strong(loading, PHASE_NOT_LOADED, std::memory_order_acq_rel);
}

// ---- a type's phases --------------------------------------------------------------------------

void CHousePhaseGraphic::Load(std::uint32_t slot, const char* name)
{
    THouseType* type = TypeOfSlot(slot);
    if (type == nullptr || name == nullptr) {
        ReportErrorInt("CHousePhaseGraphic::Load: no building type uses archive slot ", slot);
        return;
    }
    int side = 0;
    int borrowed = 0;
    // The name "205" points to side 1, type 5. The borrower takes over that type's phases and slot
    // and opens no archive of its own.
    if (ParseBorrowedHouseName(name, side, borrowed)) {
        THouseType& owner = HouseType(side, borrowed);
        // A name that refers to the type itself is no loan; it goes on to open an archive under
        // that name.
        if (&owner != type) {
            // The owner may not have been through Load yet, so its phases are made here if needed.
            // Its own Load then finds them and keeps them, and the shared pointers stay good.
            if (!HasPhases(*type)) {
                if (!HasPhases(owner))
                    CreatePhases(owner);
                SharePhases(*type, owner);
            }
            type->m_ArchiveSlot = static_cast<std::uint32_t>(HouseGraphicsSlot(side, borrowed));
            return;
        }
    }
    CloseLes(slot);
    if (!Load_LesHeader(slot, (std::string(LES_FOLDER_HOUSES) + name + ".les").c_str()))
        ReportError(std::string("CHousePhaseGraphic::Load: cannot open the archive of ") + name);
    type->m_ArchiveSlot = slot;
    // Runs even when the archive did not open, so buildings of the type still have phases to hold
    // references on.
    if (!HasPhases(*type))
        CreatePhases(*type);
}

void CHousePhaseGraphic::Free(THouseType& type)
{
    // Works out the type's own slot from its position in g_HouseTypes, so type must be an element
    // of that array. With T types to a side, index 2 * T + 12 gives side 2, type 12.
    const std::uint32_t own = static_cast<std::uint32_t>(
        HouseGraphicsSlot((&type - g_HouseTypes) / HOUSE_TYPES_PER_SIDE, (&type - g_HouseTypes) % HOUSE_TYPES_PER_SIDE));
    // A different slot means the phases are on loan. Deleting them here would free objects that
    // the owner deletes as well.
    if (type.m_ArchiveSlot != own) {
        ForgetPhases(type);
        return;
    }
    CloseLes(type.m_ArchiveSlot);
    // Deletes whatever the reference count says, so this belongs to unloading only. Clearing the
    // pointer makes a second call harmless.
    auto drop = [](CHousePhaseGraphic*& phase) {
        if (phase != nullptr) {
            phase->WaitAndFree();
            delete phase;
            phase = nullptr;
        }
    };
    drop(type.m_pFinishedPhase);
    for (auto& phase : type.m_pConstructionPhases)
        drop(phase);
    for (auto& phase : type.m_pRuinPhases)
        drop(phase);
}

// The order of the types does not matter: a borrower only clears its pointers, whether its owner
// has been freed or not.
void FreeHouseTypeGraphics()
{
    for (int side = 0; side < PARAM_SIDES; ++side)
        for (int t = 0; t < g_NationHouseTypeCount[side] && t < HOUSE_TYPES_PER_SIDE; ++t)
            CHousePhaseGraphic::Free(HouseType(side, t));
}

// ---- the building side ------------------------------------------------------------------------

namespace {

// Finished is bit value 1. Construction variant 2 uses position 1 + 2 = 3, value 8; ruin variant 1
// comes after the four construction stages at 1 + 4 + 1 = 6, value 64. The variant must be in
// range, because construction variant 4 would land on the bit of the first ruin.
std::uint8_t PhaseRefBit(std::uint8_t state, std::uint8_t variant)
{
    const int slot = state == HOUSE_STATE_FINISHED       ? 0
                     : state == HOUSE_STATE_CONSTRUCTION ? 1 + variant
                                                         : 1 + HOUSE_CONSTRUCTION_PHASES + variant;
    return static_cast<std::uint8_t>(1u << slot);
}

// Calls fn(bit, state, variant) for every phase a building can hold a reference on.
template <class Fn>
void ForEachPhaseBit(Fn fn)
{
    fn(PhaseRefBit(HOUSE_STATE_FINISHED, 0), HOUSE_STATE_FINISHED, std::uint8_t{0});
    for (std::uint8_t v = 0; v < HOUSE_CONSTRUCTION_PHASES; ++v)
        fn(PhaseRefBit(HOUSE_STATE_CONSTRUCTION, v), HOUSE_STATE_CONSTRUCTION, v);
    for (std::uint8_t v = 0; v < HOUSE_RUIN_PHASES; ++v)
        fn(PhaseRefBit(HOUSE_STATE_RUIN, v), HOUSE_STATE_RUIN, v);
}

// Whether the record says the building asked for the phase (the simulation's flag).
bool AskedFor(const THouse& house, std::uint8_t state, std::uint8_t variant)
{
    // The variant can come straight from an event byte, up to 255, so it is checked before it
    // indexes the arrays.
    switch (state) {
    case HOUSE_STATE_FINISHED:
        return variant == 0 && house.FinishedHeld != 0;
    case HOUSE_STATE_CONSTRUCTION:
        return variant < HOUSE_CONSTRUCTION_PHASES && house.ConstructionHeld[variant] != 0;
    case HOUSE_STATE_RUIN:
        return variant < HOUSE_RUIN_PHASES && house.RuinHeld[variant] != 0;
    default:
        return false;
    }
}

// The building an event names, when it still stands where the event says and still asks for the
// phase (a record handed over leaves its old place reset).
THouse* EventHouse(const TWorldEvent& event, std::uint8_t state, std::uint8_t variant)
{
    if (event.player >= kHouseSlots)
        return nullptr;
    THouse* h = HouseAt(g_pHouse[event.player], event.id);
    if (h == nullptr || h->TypeRecord == nullptr || h->X != event.x || h->Y != event.y || !AskedFor(*h, state, variant))
        return nullptr;
    return h;
}

} // namespace

// True means the building holds the reference, not that there is a picture: the phase may still be
// loading or may have failed.
bool TakeHousePhase(THouse& house, std::uint8_t state, std::uint8_t variant)
{
    const std::int32_t code = HousePhaseCode(state, variant);
    if (code < 0 || house.TypeRecord == nullptr)
        return false;
    CHousePhaseGraphic* phase = HousePhase(*house.TypeRecord, state, variant);
    if (phase == nullptr)
        return false;
    // A building holds each phase once: asking again for one it holds changes only what it shows.
    const std::uint8_t bit = PhaseRefBit(state, variant);
    // The bit and the count change together. The release methods rely on this to give back exactly
    // one reference for each set bit.
    if ((house.DrawnPhaseRefs & bit) == 0) {
        house.DrawnPhaseRefs = static_cast<std::uint8_t>(house.DrawnPhaseRefs | bit);
        phase->AddRef();
    }
    const bool near = IsCellNearView(house.X, house.Y);
    // The load is asked for after the reference is taken. Cells near the view ask with visible and
    // priority 1, others with 0. A phase that is already loaded starts no load, so the map view is
    // marked for redrawing here.
    if (phase->State() == PHASE_NOT_LOADED)
        phase->LoadPhase(house.TypeRecord, code, near ? 1 : 0, near ? 1 : 0);
    else if (phase->IsLoaded() && near)
        g_bMapViewDirty = 1;
    return true;
}

// When SelectPhase refuses the phase, no reference is taken and no load is asked for.
bool AcquireHousePhase(THouse& house, std::uint8_t state, std::uint8_t variant)
{
    return house.SelectPhase(state, variant) && TakeHousePhase(house, state, variant);
}

void TakeShownHousePhase(const TWorldEvent& event)
{
    // The low byte is the state and the next one the variant: 0x0201 means state 1, variant 2.
    const auto state = static_cast<std::uint8_t>(event.value & 0xFF);
    const auto variant = static_cast<std::uint8_t>((event.value >> 8) & 0xFF);
    if (THouse* h = EventHouse(event, state, variant)) {
        TakeHousePhase(*h, state, variant);
        return;
    }
    // The record moved to another slot after the cycle showed the phase (a player's buildings
    // handed over): every building takes the phase it shows and asked for where it does not hold
    // it yet.
    auto walk = [](THouse* houses, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            if (THouse* h = HouseAt(houses, i);
                h != nullptr && h->TypeRecord != nullptr && AskedFor(*h, h->PhaseState, h->PhaseVariant) &&
                (h->DrawnPhaseRefs & PhaseRefBit(h->PhaseState, h->PhaseVariant)) == 0)
                TakeHousePhase(*h, h->PhaseState, h->PhaseVariant);
    };
    // Neutral buildings have their own slot and count, so they are walked apart from the eight
    // players.
    for (int p = 0; p < 8; ++p)
        walk(g_pHouse[p], NumHouse[p]);
    walk(g_pHouse[kNeutralHouseSlot], g_NeutralHouseCount);
}

// Gives back all phases but the current one, and keeps the previous one too until the current is
// loaded. Going from construction stage 1 to stage 2 the bits are 4 and 8: both stay while stage 2
// loads, and a call after that drops 4. It therefore has to be called again once the load is done.
void THouse::ReleasePhaseGraphic()
{
    if (TypeRecord == nullptr || DrawnPhaseRefs == 0)
        return;
    std::uint8_t& refs = DrawnPhaseRefs;
    const CHousePhaseGraphic* current = HousePhase(*TypeRecord, PhaseState, PhaseVariant);
    const bool currentShown = current != nullptr && current->IsLoaded();
    ForEachPhaseBit([&](std::uint8_t bit, std::uint8_t state, std::uint8_t variant) {
        if ((refs & bit) == 0 || (state == PhaseState && variant == PhaseVariant))
            return;
        // The previous picture stays until the new one can be drawn.
        if (state == PrevPhaseState && variant == PrevPhaseVariant && !currentShown)
            return;
        refs = static_cast<std::uint8_t>(refs & ~bit);
        std::fill(std::begin(DrawBuffers), std::end(DrawBuffers), nullptr);
        if (CHousePhaseGraphic* phase = HousePhase(*TypeRecord, state, variant))
            phase->Release();
    });
}

// Lets go of everything, the shown phase included. The bits give only state and variant, and the
// phase is found through TypeRecord, so call this before the building's type changes or is
// cleared.
void THouse::ReleaseAllPhases()
{
    if (TypeRecord == nullptr)
        return;
    const std::uint8_t refs = DrawnPhaseRefs;
    DrawnPhaseRefs = 0;
    ForEachPhaseBit([&](std::uint8_t bit, std::uint8_t state, std::uint8_t variant) {
        if ((refs & bit) == 0)
            return;
        if (CHousePhaseGraphic* phase = HousePhase(*TypeRecord, state, variant))
            phase->Release();
    });
    std::fill(std::begin(DrawBuffers), std::end(DrawBuffers), nullptr);
}

void THouse::AcquireSavedPhases()
{
    // A copy is needed because the calls below change the record while its saved flags are still
    // being read.
    const THouseRecord saved = *this;
    ResetPhaseFlags();
    auto takeAgain = [&](std::uint8_t held, std::uint8_t state, std::uint8_t variant) {
        if (held != 0 && (state != saved.PhaseState || variant != saved.PhaseVariant))
            AcquireHousePhase(*this, state, variant);
    };
    takeAgain(saved.FinishedHeld, HOUSE_STATE_FINISHED, 0);
    for (std::uint8_t v = 0; v < HOUSE_CONSTRUCTION_PHASES; ++v)
        takeAgain(saved.ConstructionHeld[v], HOUSE_STATE_CONSTRUCTION, v);
    for (std::uint8_t v = 0; v < HOUSE_RUIN_PHASES; ++v)
        takeAgain(saved.RuinHeld[v], HOUSE_STATE_RUIN, v);
    // The shown phase is left out of the calls above and taken last, so it is the one selected at
    // the end.
    AcquireHousePhase(*this, saved.PhaseState, saved.PhaseVariant);
    // Each selection on the way can move the current and previous phase, so the saved values are
    // written back afterwards.
    PhaseState = saved.PhaseState;
    PhaseVariant = saved.PhaseVariant;
    PrevPhaseState = saved.PrevPhaseState;
    PrevPhaseVariant = saved.PrevPhaseVariant;
}

// v must have room for four vertices. They are written top left, top right, bottom left, bottom
// right, the order Draw needs for its triangle strip. On false nothing has been written.
bool THouse::MakeDrawQuad(plat::RasterVertex* v) const
{
    if (TypeRecord == nullptr || v == nullptr)
        return false;
    const CHousePhaseGraphic* phase = HousePhase(*TypeRecord, PhaseState, PhaseVariant);
    // While the current phase loads, the previous one (still held) is drawn.
    if (phase == nullptr || !phase->IsLoaded())
        phase = HousePhase(*TypeRecord, PrevPhaseState, PrevPhaseVariant);
    if (phase == nullptr || !phase->IsLoaded() || phase->m_pTexture == nullptr)
        return false;
    const THouseTextureInfo& t = phase->m_TextureInfo;
    const std::int32_t cellHeight = CellPointInMap({X, Y}) ? GetHeightFromMap(plat::Point{X, Y}) : 0;
    // Cells are 96 wide, rows are 24 apart and even rows sit half a cell to the left. With X 10, Y
    // 8, view 4, 2, anchor 100, 90, texture corner 20, 10 and height 12: x = 576 - 48 - 32 = 496
    // and y = 120 - 44 = 76.
    float x = static_cast<float>((X - g_ViewX) * 96);
    if (Y % 2 == 0)
        x -= 48.0f;
    x -= static_cast<float>(TypeRecord->m_AnchorX - t.x - 48);
    const float y = static_cast<float>((Y - g_ViewY - 1) * 24) -
                    static_cast<float>(TypeRecord->m_AnchorY - t.y - 48 + cellHeight);
    // y already has the height taken off, so the first cellHeight restores the flat position and
    // the second makes higher ground count further. A lower place on the screen gives a smaller z.
    // With y 76, height 12 and base 0: 0.99999 - 1124 / 4096 is about 0.7256.
    float z = 0.99999f - (y + static_cast<float>(cellHeight) + static_cast<float>(g_ViewDepthBase) + 1024.0f +
                          static_cast<float>(cellHeight)) / 4096.0f;
    z = std::clamp(z, 0.0f, 0.99999f);
    const float w = static_cast<float>(t.width);
    const float h = static_cast<float>(t.height);
    // Comes to about 0.99999, which keeps the far edge just under 1, inside the last texel.
    const float u1 = 0.99999f / w * w;
    const float v1 = 0.99999f / h * h;
    const float xs[4] = {x, x + w, x, x + w};
    const float ys[4] = {y, y, y + h, y + h};
    const float us[4] = {0.0f, u1, 0.0f, u1};
    const float vs[4] = {0.0f, 0.0f, v1, v1};
    for (int i = 0; i < 4; ++i) {
        v[i] = plat::RasterVertex{};
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = z;
        v[i].u = us[i];
        v[i].v = vs[i];
    }
    return true;
}

bool THouse::Draw(plat::RasterVertex* vertices)
{
    if (!MakeDrawQuad(vertices) || g_pD3DDevice == nullptr)
        return false;
    // Makes the same choice as MakeDrawQuad, whose success means one of the two phases is loaded,
    // so phase is not null below.
    const CHousePhaseGraphic* phase = HousePhase(*TypeRecord, PhaseState, PhaseVariant);
    if (phase == nullptr || !phase->IsLoaded())
        phase = HousePhase(*TypeRecord, PrevPhaseState, PrevPhaseVariant);
    g_pD3DDevice->SetTexture(0, phase->m_pTexture);
    const bool drawn = g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, vertices, 4);
    // Unbinds even when the drawing failed, so stage 0 does not keep pointing at a texture the
    // phase may release later.
    g_pD3DDevice->SetTexture(0, nullptr);
    return drawn;
}

// ---- the placement preview's phase ------------------------------------------------------------

void AddRefHousePhaseGraphic(std::uint16_t type)
{
    if (type >= HOUSE_TYPES_PER_SIDE)
        return;
    // The nation is looked up here and again in ReleaseHousePhaseGraphic, so the two calls balance
    // only while the local player's nation stays the same.
    THouseType& t = HouseType(LocalNation(), type);
    if (CHousePhaseGraphic* phase = t.m_pFinishedPhase) {
        phase->AddRef();
        phase->LoadPhase(&t, HousePhaseCode(HOUSE_STATE_FINISHED, 0), 1, 1);
    }
}

void ReleaseHousePhaseGraphic(std::uint16_t type)
{
    if (type >= HOUSE_TYPES_PER_SIDE)
        return;
    if (CHousePhaseGraphic* phase = HouseType(LocalNation(), type).m_pFinishedPhase)
        phase->Release();
}

// Meant to be asked repeatedly: LoadPhase does nothing once a load has started or ended. It takes
// no reference. A type without a phase answers PHASE_FAILED, so a caller does not wait for
// something that cannot come.
std::uint8_t PlacementPhaseState(std::uint16_t type, std::uint8_t nation)
{
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES)
        return PHASE_FAILED;
    THouseType& t = HouseType(nation, type);
    CHousePhaseGraphic* phase = t.m_pFinishedPhase;
    if (phase == nullptr)
        return PHASE_FAILED;
    phase->LoadPhase(&t, HousePhaseCode(HOUSE_STATE_FINISHED, 0), 1, 1);
    return phase->State();
}

plat::Texture* MakeHousePlacementTexture(std::uint16_t type, std::uint8_t nation)
{
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES)
        return nullptr;
    const THouseType& t = HouseType(nation, type);
    const CHousePhaseGraphic* phase = t.m_pFinishedPhase;
    if (phase == nullptr || !phase->IsLoaded() || phase->m_pPicture == nullptr || t.m_SpriteWidth == 0
        || t.m_SpriteHeight == 0)
        return nullptr;
    plat::Texture* texture = CreateTextureSurface(t.m_SpriteWidth, t.m_SpriteHeight);
    if (texture == nullptr)
        return nullptr;
    // Filled before the picture is drawn, so whatever the picture leaves uncovered keeps the key
    // colour.
    texture->Fill(MakeColor16(255, 0, 255));
    plat::TextureLock lock;
    if (texture->Lock(lock)) {
        const TLockedSurface area{lock.bits, lock.pitch, lock.width, lock.height, lock.format};
        phase->m_pPicture->DrawToSurface(0, 0, &area, nullptr);
        texture->Unlock();
    }
    return texture;
}

// Reads only the type's own values, so it works before any phase is loaded. out is left untouched
// on false.
bool HousePlacementGeometry(std::uint16_t type, std::uint8_t nation, TPlacementGeometry& out)
{
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES)
        return false;
    const THouseType& t = HouseType(nation, type);
    out.width = t.m_SpriteWidth;
    out.height = t.m_SpriteHeight;
    out.xOffset = static_cast<std::int16_t>(t.m_AnchorX);
    out.yOffset = static_cast<std::int16_t>(t.m_AnchorY);
    out.footprintW = t.m_FootprintRows;
    out.footprintD = t.m_FootprintCells;
    return true;
}

std::uint8_t HousePhaseRefs(const THouse& house)
{
    return house.DrawnPhaseRefs;
}
