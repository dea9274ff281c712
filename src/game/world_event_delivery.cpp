#include "game/world_event_delivery.h"

#include "net/network.h"
#include "platform/clock.h"
#include "scene/building_graphics.h"
#include "scene/craters.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/ship_graphics.h"
#include "ui/ingame/group_window.h"
#include "ui/ingame/mission_goals.h"
#include "ui/panel.h"
#include "ui/widgets/text_renderer.h"
#include "world/map/view_geometry.h"
#include "world/players/defeat.h"
#include "world/players/dispatcher.h"
#include "world/world_events.h"

namespace {

// Where the alarm's line stands, and its colour.
constexpr int kAlarmTextX = 30;
constexpr int kAlarmTextY = 22;
constexpr std::uint32_t kAlarmColour = 0xFFFFFF;

// After a pause that lets the last orders leave, the network closes unless enough players remain.
void CloseNetGameAfterDefeat()
{
    plat::SleepMs(DEFEAT_NET_CLOSE_PAUSE_MS);
    if (NetCheckEnoughPlayers() == 0)
        CloseNetwork();
}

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
    case TWorldEventKind::ShipBoiling:
        TakeShipBoiling(event);
        break;
    case TWorldEventKind::ShipWaves:
        TakeShipWaves(event);
        break;
    // The interface's kinds.
    case TWorldEventKind::MessageText:
    case TWorldEventKind::MissionTimer:
    case TWorldEventKind::MissionSound:
    case TWorldEventKind::MissionDialog:
    case TWorldEventKind::MissionView:
    case TWorldEventKind::MissionShowArea:
    case TWorldEventKind::MissionFogOff:
        ShowMissionEvent(event);
        break;
    case TWorldEventKind::PanelRefresh:
        UpdateInterfacePanel(0);
        break;
    case TWorldEventKind::GroupsChanged:
        // Filled once after the rest: the window builds every button afresh.
        break;
    case TWorldEventKind::MessageLine:
        ShowMessageLine(event.text.c_str(), static_cast<std::uint32_t>(event.value));
        break;
    case TWorldEventKind::Alarm:
        AddMiniMapIndicator(0, event.x, event.y, static_cast<std::uint16_t>(event.value));
        QueueText(kAlarmTextX, kAlarmTextY, event.text.c_str(), MAP_SIGNAL_FRAMES, kAlarmColour, 0);
        break;
    // The network's kinds.
    case TWorldEventKind::NetCloseAfterDefeat:
        CloseNetGameAfterDefeat();
        break;
    }
}

} // namespace

void DeliverWorldEvents()
{
    // Filed before the events move the view (a mission's view): the units meet the view the
    // cycle ran under.
    UpdateUnitDrawLists();
    bool groupsChanged = false;
    for (const TWorldEvent& event : TakeWorldEvents()) {
        groupsChanged = groupsChanged || event.kind == TWorldEventKind::GroupsChanged;
        Deliver(event);
    }
    if (groupsChanged)
        ToggleGroupWindow();
}
