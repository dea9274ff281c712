#pragma once
// What the simulation knows of a building's pictures: which phase (finished, a construction stage,
// a ruin) it shows and which it has asked for. Those are the record's and the checksum's; loading
// and drawing the phases is building_graphics.h's, which learns of a new phase from the world's
// events after the cycle.
#include <cstdint>

class THouseType;
class CHousePhaseGraphic;

// What a building shows: the three phase states.
constexpr std::uint8_t HOUSE_STATE_FINISHED = 0;
constexpr std::uint8_t HOUSE_STATE_CONSTRUCTION = 1;
constexpr std::uint8_t HOUSE_STATE_RUIN = 2;

// The archive entry of a phase: finished 0, construction stage v (v + 1) x 10, ruin v (v + 5) x 10;
// -1 for a state or variant that does not exist.
std::int32_t HousePhaseCode(std::uint8_t state, std::uint8_t variant);

// The type's phase of a state and variant; null when it has none. Whether it has one is the
// type's: its graphics name set the phases up when the parameter files were read.
CHousePhaseGraphic* HousePhase(const THouseType& type, std::uint8_t state, std::uint8_t variant);

// The value of a shown phase in its world event (state in the low byte, variant above).
constexpr std::int32_t HousePhaseEventValue(std::uint8_t state, std::uint8_t variant)
{
    return state | (variant << 8);
}
