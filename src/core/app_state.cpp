/*
 * Defines the process-wide flags and counters with their start values, and derives the
 * network-game test from the mode.
 */
#include "core/app_state.h"

std::atomic<std::uint8_t> g_bAppActive{0};
std::uint8_t g_bQuitRequest = 0;
std::uint8_t g_bPlayVideo = 1;
std::uint8_t g_bNetStart = 0;
std::atomic<std::uint8_t> g_NetMode{0};
std::uint8_t MyPlayer = 0;
std::uint8_t g_bEditorMode = 0;
std::uint8_t g_bEditorMenu = 0;
std::atomic<std::uint8_t> g_bPaused{0};
std::uint32_t g_FrameCounter = 0;
float g_Fps = 0;
std::uint8_t g_ShiftDown[8] = {};
std::uint8_t g_CtrlDown[8] = {};
std::uint8_t g_SelectAnything = 0;

bool IsNetGame()
{
    // A single atomic read, so both comparisons judge the same mode.
    const std::uint8_t mode = g_NetMode;
    return mode >= 2 && mode <= 4;
}
