#pragma once
// What the simulation knows of a ship type's hull: the record of its archive's first entry (the
// gun towers, the keel and the outline that shots, contacts and turns read, the frames per
// heading), and the foam line it sinks along. The part pictures that go with it are loaded and
// drawn by the scene (scene/ship_graphics.h), which keeps one shape per ship type.
//
// A ship unit holds the parts it shows (its m_ShipParts flags, saved with it); taking and giving
// back a part goes through the type's virtual operations, which only a ship type fills.
#include <cstdint>
#include <span>
#include <vector>

#include "world/combat/ship_geometry.h"
#include "world/combat/tower.h"

class TBasicUnit;
class TUnit;

// Archive units to world pixels.
constexpr float SHIP_POINT_SCALE = 3.4105608f;
constexpr std::uint8_t SHIP_MAX_TOWERS = 16;
constexpr std::uint8_t SHIP_MAX_LAYERS = 3;
// The kinds of a ship's part pictures.
constexpr std::uint8_t SHIP_PART_HULL = 0;
constexpr std::uint8_t SHIP_PART_CONSTRUCTION = 1;
constexpr std::uint8_t SHIP_PART_WRECK = 2;

struct TShipShape {
    std::uint8_t layerCount = 1;
    std::uint8_t hullFrames = 1; // picture frames per 45 degrees of heading
    std::uint8_t constructionFrames = 1;
    std::uint8_t wreckFrames = 1;
    std::vector<TPartRecord> towers;
    std::vector<TShipVec3> keel;    // world pixels
    std::vector<TShipVec3> outline; // world pixels
    std::vector<std::uint8_t> tables[4];
    bool hasBoiling = false;
    std::int32_t boilingCount = 0;
    TShipVec3 boiling[2];
};

// Reads entry 0 into shape; logs and returns false for a bad record.
bool ParseShipRecord(std::span<const std::uint8_t> entry, TShipShape& shape);
// Reads entry 255 (the boiling line); false for a bad text.
bool ParseShipBoiling(std::span<const std::uint8_t> entry, TShipShape& shape);

// The hull shape of a ship's type, null for a type made without one.
const TShipShape* ShipShapeOf(const TUnit* ship);

// Load state of one ship part of a ship type (kind 0 hull, 1 construction, 2 wreck; orientation
// 0..7): 0 not started, 1 loading, 2 loaded (a failed load reads as loaded). 0 for any other type.
std::uint8_t ShipPartState(TBasicUnit* type, std::uint8_t kind, std::uint8_t orient);
// Takes a hold on one ship part and starts its load when it is not loaded yet.
void GetShipPart(TBasicUnit* type, std::uint8_t kind, std::uint8_t orient);
// Gives back a unit's hold on one ship part.
void ReturnShipPart(TBasicUnit* type, std::uint8_t kind, std::uint8_t orient);
// Clears a ship's part flags and takes the part it shows now (a unit read from a save).
void InitShipParts(TUnit* unit);

// A new ship unit type for the parameter loader to fill. Its class is the one of the ships'
// pictures, defined with them (scene/ship_graphics.cpp): the type's virtual operations above are
// how the world reaches them.
TBasicUnit* CreateShipUnitType();

// A ship unit's drawing effects, posted as the world's events: the foam of a ship that starts
// going down at a heading's eighth, and its bow waves set idle or (moving) stretching out again.
void PostShipBoiling(const TUnit& ship, std::uint8_t orient);
void PostShipWaves(const TUnit& ship, bool moving);
