#include "game/world_event_delivery.h"

#include "world/world_events.h"

namespace {

void Deliver(const TWorldEvent& event)
{
    switch (event.kind) {
    case TWorldEventKind::None:
        break;
    // The scene's kinds.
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
