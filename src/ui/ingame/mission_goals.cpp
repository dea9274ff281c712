/*
 * Turns a posted mission event into what the player sees or hears. ShowMissionEvent switches on
 * the event's kind and hands its fields to the text, timer, sound, dialog, view or fog code; other
 * kinds fall through without effect. View changes go through SetView, which writes the shared view
 * position under g_InputLock.
 */
#include "ui/ingame/mission_goals.h"

#include <algorithm>
#include <mutex>

#include "core/settings.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/sound.h"
#include "scene/fog.h"
#include "scene/map_view.h"
#include "scene/sound_placement.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/ingame/mission_window.h"
#include "ui/widgets/text_renderer.h"
#include "world/world_events.h"

namespace {

constexpr std::uint32_t kTimerColour = 0x0A0AFA;
constexpr std::uint16_t kTimerFrames = 49;
constexpr std::uint8_t kSoundCategoryMission = 9;

// Coordinates below 1 are raised to 1. The lock covers both writes, so another holder of it sees x
// and y change together, and it is released before ScrollMap runs.
void SetView(std::int32_t x, std::int32_t y)
{
    {
        std::lock_guard lock(g_InputLock);
        g_ViewX = static_cast<std::uint16_t>(std::max(1, x));
        g_ViewY = static_cast<std::uint16_t>(std::max(1, y));
    }
    ScrollMap(0, 0);
}

} // namespace

void ShowMissionTimer(const std::u16string& text)
{
    const std::int32_t w = g_pDDSBack != nullptr ? g_pDDSBack->Width() : 1024;
    QueueText(w - 200, 30, text.c_str(), kTimerFrames, kTimerColour, 0);
}

void PlayMissionSound(std::uint8_t sound)
{
    PlaySoundEvent(kSoundCategoryMission, nullptr, sound, 7);
}

void ShowMissionEvent(const TWorldEvent& event)
{
    switch (event.kind) {
    case TWorldEventKind::MessageText:
        DrawCenteredText(event.text.c_str(), event.value);
        return;
    case TWorldEventKind::MissionTimer:
        ShowMissionTimer(event.text);
        return;
    case TWorldEventKind::MissionSound:
        PlayMissionSound(static_cast<std::uint8_t>(event.value));
        return;
    case TWorldEventKind::MissionDialog:
        // A negative value would become a huge index as size_t, so it is raised to 0 first.
        ShowMissionDialog(event.player, event.id, static_cast<std::size_t>(std::max(0, event.value)));
        return;
    case TWorldEventKind::MissionView:
        SetView(event.x, event.y);
        return;
    case TWorldEventKind::MissionShowArea: {
        AddFogRevealPoint(g_FogRevealPoints, event.x, event.y, static_cast<std::uint8_t>(std::clamp(event.value, 1, 255)));
        std::int32_t x = event.x - g_ViewCols / 2, y = event.y - g_ViewRows / 2;
        // Both corner coordinates are kept odd: 50 with 20 columns gives 40, then 39.
        if (x % 2 == 0)
            --x;
        if (y % 2 == 0)
            --y;
        SetView(x, y);
        return;
    }
    case TWorldEventKind::MissionFogOff:
        g_bFogOfWar = 0;
        return;
    default:
        return;
    }
}
