#pragma once
// The interface archive (Data\Interface\Interface.les) and the pictures it holds: so far the two
// frame pieces around the minimap.
#include <cstdint>
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

// The frame above the minimap (216 x 36: a riveted plate for the button row, its lower edge the
// minimap's top rim) and the one along its left side (10 x 216); 24-bit BMP files.
constexpr int kMiniMapBevelUpWidth = 216;
constexpr int kMiniMapBevelUpHeight = 36;
constexpr int kMiniMapBevelLeftWidth = 10;
constexpr int kMiniMapBevelLeftHeight = 216;
std::vector<std::uint8_t> MakeMiniMapBevelUpBmp();
std::vector<std::uint8_t> MakeMiniMapBevelLeftBmp();

// A dialog panel (a riveted plate with a title band over field-service paper) and the 40 x 40
// button shadow (dark pixels on the colour key, every other one).
constexpr int kWindowPanelWidth = 420;
constexpr int kWindowPanelHeight = 240;
constexpr int kButtonShadowSize = 40;
std::vector<std::uint8_t> MakeWindowPanelBmp();
std::vector<std::uint8_t> MakeButtonShadowBmp();

// The pictures of the window library itself: panels, the button shadow (window_pictures.cpp).
std::vector<LesSource> WindowPictures();
// The pictures of buttons, text, list, slider, gauge and picture windows (widget_pictures.cpp),
// entry ids 100..299.
std::vector<LesSource> WidgetPictures();
// The animated door of the front screens: frames "door0.bmp".. "door11.bmp" (ids 140..151) and its
// description Data\Interface\Menu\door.inf.
constexpr const char* kDoorName = "door";
constexpr int kDoorFrameCount = 12;
constexpr int kDoorWidth = 200;
constexpr int kDoorHeight = 150;
constexpr std::uint16_t kDoorFirstId = 140;
std::string DoorDescription();
// The list box's pieces: its paper background and the track its thumb runs in.
constexpr int kListBackWidth = 240;
constexpr int kListBackHeight = 220;
constexpr int kListTrackHeight = 212;
// The files the widgets read beside the archive (the door's description).
bool WriteWidgetFiles(const std::string& outDir);

bool WriteInterfaceArchive(const std::string& outDir);

} // namespace sampledata
