#include "game/world_event_delivery.h"

#include "combat/craters.h"
#include "units/building_graphics.h"
#include "world/world_events.h"

namespace {

void Deliver(const TWorldEvent& event)
{
    switch (event.kind) {
    case TWorldEventKind::None:
        break;
    // The scene's kinds.
    case TWorldEventKind::HousePhaseShown:
        TakeShownHousePhase(event);
        break;
    case TWorldEventKind::CraterOpened:
        OpenCrater(event);
        break;
    // The interface's kinds.
    // The network's kinds.
    }
}

} // namespace

void DeliverWorldEvents()
{
    for (const TWorldEvent& event : TakeWorldEvents())
        Deliver(event);
}
