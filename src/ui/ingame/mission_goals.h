#pragma once
// What a mission's goals show on this machine: the world decides them (world/players/mission_state.h)
// and posts what the local player must see; the interface shows it after the frame's cycles.
// Main thread only.
#include <cstdint>
#include <string>

#include "world/players/mission_state.h"

struct TWorldEvent;

// The countdown line of a timed goal, at the top right of the screen.
void ShowMissionTimer(const std::u16string& text);
// A sound of the missions' category (victory, defeat).
void PlayMissionSound(std::uint8_t sound);
// Shows one of the goals' events (TWorldEventKind::Mission*): the text window, the timer, the
// sound, the question dialog, the view and the fog. Other kinds are not the goals'.
void ShowMissionEvent(const TWorldEvent& event);
