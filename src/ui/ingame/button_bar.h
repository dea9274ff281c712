#pragma once
// The frame around the map view: the four bevels along the screen edges, the thermometer of the
// local player's economic balance and the six picture buttons on the minimap's upper edge (mission
// goals, economy assistant, war assistant, help, options, minimap show/hide). Nothing here is a
// window: the frame is drawn onto the back buffer every frame and its buttons are hit-tested
// there. Main thread only; the button rectangles reach the mouse thread through the window
// stack's interface rectangles (under g_InputLock).
#include <cstdint>

namespace plat {
class Surface;
}
class TTextView;

enum TBarButton : int {
    BAR_MISSION = 0,
    BAR_ECONOMY,
    BAR_WAR,
    BAR_HELP,
    BAR_OPTIONS,
    BAR_MINIMAP,
    BAR_BUTTON_COUNT,
    BAR_NONE = -1,
};

// A button's rectangle; a point is inside only strictly between the bounds. The picture is drawn
// with its top-left corner at (left, top).
struct TFrameButtonRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
bool InsideBarRect(const TFrameButtonRect& r, std::int32_t x, std::int32_t y);

// The rectangles placed from the minimap's left edge and top edge.
void LayoutButtonBar(std::int32_t minimapLeft, std::int32_t minimapTop);
const TFrameButtonRect& ButtonBarRect(int button);
// The armed byte of a button: set by a left press inside it, cleared when the cursor leaves it.
bool ButtonBarArmed(int button);
void DisarmButtonBar();

// One frame's pointer as the bar sees it.
struct TBarPointer {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool press = false;   // a left press came this frame
    bool release = false; // a left release came this frame
    bool held = false;    // the left button is down
};
// What the bar's buttons may do this frame.
struct TBarGates {
    bool paused = false;   // single play stands paused: no button acts
    bool netGame = false;  // help does nothing in a network game
    bool menuOpen = false; // the in-game menu is open: options does nothing
};
// Arms and disarms the buttons for the pointer; the button whose release acts this frame (at most
// one), or BAR_NONE. hovered receives the button under the pointer (BAR_NONE for none).
int StepButtonBar(const TBarPointer& pointer, const TBarGates& gates, int* hovered = nullptr);
// The frame of a button's picture strip to draw.
int ButtonBarFrame(int button, bool hovered, bool held);

// The thermometer: the balance value clamped to -78..78, its column's top (the column runs down
// to y 191) and its colour from red through yellow to green.
struct TThermometer {
    std::int32_t value = 0;
    std::int32_t top = 112;
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 0;
};
TThermometer ThermometerFor(double f1, double f2, double f3, double f4);
constexpr std::int32_t THERMOMETER_BOTTOM = 191;

// The frame's pictures, null while absent.
enum TFramePicture : int {
    FRAME_MINIMAP_BEVEL_LEFT = 0,
    FRAME_MINIMAP_BEVEL_UP,
    FRAME_THERMOMETER,
    FRAME_WAR,
    FRAME_ECONOMY,
    FRAME_HELP,
    FRAME_OPTIONS,
    FRAME_MAP_BEVEL_LEFT,
    FRAME_MAP_BEVEL_UP,
    FRAME_MAP_BEVEL_RIGHT,
    FRAME_MAP_BEVEL_DOWN,
    FRAME_MINIMAP_ARROW,
    FRAME_MISSION,
    FRAME_PICTURE_COUNT,
};
plat::Surface* FramePicture(int picture);

// Draws the frame and runs the buttons, once per frame.
void CreateInGameButtonBar();

