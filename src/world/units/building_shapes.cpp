/*
 * Keeps track of which phase a building shows. A pair of state and variant is tested against the
 * type's phases, stored in the record beside the previous pair, and announced to the rest of the
 * program as a world event. ShowPhase does all of this, while SelectPhase stops after changing the
 * record. The remaining methods set the phase and buffer fields to their empty state or free them.
 */
#include "world/units/building_shapes.h"

#include <algorithm>
#include <iterator>

#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/world_events.h"

std::int32_t HousePhaseCode(std::uint8_t state, std::uint8_t variant)
{
    switch (state) {
    case HOUSE_STATE_FINISHED:
        return variant == 0 ? 0 : -1;
    case HOUSE_STATE_CONSTRUCTION:
        return variant < HOUSE_CONSTRUCTION_PHASES ? (variant + 1) * 10 : -1;
    case HOUSE_STATE_RUIN:
        return variant < HOUSE_RUIN_PHASES ? (variant + 5) * 10 : -1;
    default:
        return -1;
    }
}

CHousePhaseGraphic* HousePhase(const THouseType& type, std::uint8_t state, std::uint8_t variant)
{
    switch (state) {
    case HOUSE_STATE_FINISHED:
        return variant == 0 ? type.m_pFinishedPhase : nullptr;
    case HOUSE_STATE_CONSTRUCTION:
        return variant < HOUSE_CONSTRUCTION_PHASES ? type.m_pConstructionPhases[variant] : nullptr;
    case HOUSE_STATE_RUIN:
        return variant < HOUSE_RUIN_PHASES ? type.m_pRuinPhases[variant] : nullptr;
    default:
        return nullptr;
    }
}

namespace {

// The array slot (0..7 a player's, kNeutralHouseSlot the map's) that holds the building; -1 for a
// record outside the arrays.
int HouseArraySlot(const THouse& house)
{
    // The owner's slot is tried first, then the map's. The address comparison decides, so a
    // template that sits in no array gives -1 even when its owner and index look valid.
    for (int slot : {static_cast<int>(house.Owner), kNeutralHouseSlot}) {
        if (slot >= 0 && slot < kHouseSlots && HouseAt(g_pHouse[slot], house.Index) == &house)
            return slot;
    }
    return -1;
}

} // namespace

bool THouse::SelectPhase(std::uint8_t state, std::uint8_t variant)
{
    // All tests come before the first write, so a refused phase leaves the record as it was. The
    // code test also keeps the variant inside the held arrays indexed below.
    if (HousePhaseCode(state, variant) < 0 || TypeRecord == nullptr || HousePhase(*TypeRecord, state, variant) == nullptr)
        return false;
    // The record's flag says the building asked for the phase; the picture's reference is drawing's.
    std::uint8_t* held = state == HOUSE_STATE_FINISHED         ? &FinishedHeld
                         : state == HOUSE_STATE_CONSTRUCTION ? &ConstructionHeld[variant]
                                                             : &RuinHeld[variant];
    *held = 1;
    PrevPhaseState = PhaseState;
    PrevPhaseVariant = PhaseVariant;
    PhaseState = state;
    PhaseVariant = variant;
    return true;
}

bool THouse::ShowPhase(std::uint8_t state, std::uint8_t variant)
{
    if (!SelectPhase(state, variant))
        return false;
    TWorldEvent event;
    event.kind = TWorldEventKind::HousePhaseShown;
    const int slot = HouseArraySlot(*this);
    // 0xFF marks a building that lies in none of the arrays.
    event.player = slot >= 0 ? static_cast<std::uint8_t>(slot) : 0xFF;
    event.id = Index;
    event.x = X;
    event.y = Y;
    event.value = HousePhaseEventValue(state, variant);
    PostWorldEvent(std::move(event));
    return true;
}

void THouse::ResetPhaseFlags()
{
    // Construction 0 is a phase with a code (10), so a freshly reset record passes the phase tests
    // of ReadHouseRecord.
    PhaseState = HOUSE_STATE_CONSTRUCTION;
    PhaseVariant = 0;
    PrevPhaseState = HOUSE_STATE_CONSTRUCTION;
    PrevPhaseVariant = 0;
    FinishedHeld = 0;
    std::fill(std::begin(ConstructionHeld), std::end(ConstructionHeld), 0);
    std::fill(std::begin(RuinHeld), std::end(RuinHeld), 0);
    DrawnPhaseRefs = 0;
    std::fill(std::begin(DrawBuffers), std::end(DrawBuffers), nullptr);
}

void THouse::InitGraphicState()
{
    ResetPhaseFlags();
    ShipUnderConstruction = nullptr;
    TakeOffCountdown = 0;
    AlarmCountdown = 0;
    UnitMode = -1;
}

void THouse::FreeGraphicBuffers()
{
    // Only the count is dropped. DeleteHouseArray has the pictures released before its records'
    // destructors come here.
    DrawnPhaseRefs = 0;
    if (QueueCount != 0 || Queue != nullptr)
        delete[] Queue;
    // Cleared pointers let this run again, as in the destructor, without freeing an array twice.
    Queue = nullptr;
    QueueCount = 0;
    delete[] Inside;
    Inside = nullptr;
    InsideCount = 0;
    delete[] Animations;
    Animations = nullptr;
    AnimationCount = 0;
}

std::uint8_t THouse::GetBuildState() const
{
    return m_ShipSideForPort == PORT_SIDE_FIRST_ROW || m_ShipSideForPort == PORT_SIDE_LAST_ROW ? 5 : 7;
}
