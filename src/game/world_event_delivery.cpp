#include "game/world_event_delivery.h"

#include "scene/building_graphics.h"
#include "scene/craters.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "world/map/view_geometry.h"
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
    case TWorldEventKind::MapChanged:
        RedrawMapSpan(MapRedrawSpan(event));
        break;
    case TWorldEventKind::MiniMapSignal:
        AddMiniMapIndicator(static_cast<std::uint8_t>(event.id), event.x, event.y,
                            static_cast<std::uint16_t>(event.value));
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
