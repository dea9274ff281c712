// What the loader runs in the game: the graphics loaders of units, buildings and ships bound to
// the request kinds. The loader itself lives in the core, below the modules it loads for, so the
// game's wiring installs this binding.

#include "core/loader_thread.h"
#include "game/wiring_interface.h"
#include "platform/clock.h"
#include "scene/building_graphics.h"
#include "scene/map_view.h"
#include "scene/ship_graphics.h"
#include "world/units/unit_types.h"

TLoaderServices WiredLoaderServices()
{
    TLoaderServices services;
    services.loadUnitPhases = [](TBasicUnit* type, std::uint32_t work) { return LoadUnitPhases(type, work); };
    services.loadHouseSprites = [](CHousePhaseGraphic* phase, THouseType* type, std::int32_t code) {
        return phase->LoadSprites(type, code);
    };
    services.shipPartsStep = [](TShipData* ship, std::uint8_t part, std::uint8_t second) {
        ShipPartsStep(ship, part, second, 0);
    };
    services.sleepMs = [](std::uint32_t ms) { plat::SleepMs(ms); };
    services.requestRedraw = [] { g_bMapViewDirty = 1; };
    // A building phase whose load was dropped waits for no one: a later use asks for it again.
    services.dropped = [](TLoaderRequest& request) {
        if (const auto* house = std::get_if<THouseSpritesPayload>(&request.payload); house && house->phase)
            house->phase->LoadDropped();
        // A ship part whose load was dropped ends failed, so that nothing waits for it.
        if (const auto* ship = std::get_if<TShipPartPayload>(&request.payload); ship && ship->ship)
            ShipPartDropped(ship->ship, ship->part, ship->second);
    };
    return services;
}
