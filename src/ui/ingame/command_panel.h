#pragma once
// The command panel at the bottom left of the game screen: what the local player has selected and
// the orders that apply to it. For units: stop and fire buttons, attack modes, officer groups,
// unloading, fire at a point and one icon per selected unit type; for a selection of builders the
// icons of the buildings they can put up. The panel keeps no state beyond its window: it is built
// again from the selection whenever it is marked dirty, and every 20 frames.
//
// Threads: main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/players/command_handlers.h"

class TButton;
class TContainer;
class TUnit;

// Archives the panel reads its pictures from while it builds buttons (the interface slot holds
// the interface archive again afterwards).
constexpr const char* PANEL_GROUP_ARCHIVE = "Data\\Interface\\InterfaceGroup.les";
constexpr const char* PANEL_UNIT_ICONS_ARCHIVE = "Data\\Interface\\Icons\\UnitsIcons.les";
constexpr const char* PANEL_HOUSE_ICONS_ARCHIVE = "Data\\Interface\\Icons\\HouseIcons.les";

// The unit frame.
constexpr std::int16_t PANEL_X = 10;
constexpr std::int16_t PANEL_W = 610;
constexpr std::int16_t PANEL_H = 200;
constexpr std::int16_t PANEL_BOTTOM_GAP = 208; // the frame's top lies this far above the screen's bottom

// The five attack-mode buttons the unit panel and the building panel share: picture slot and file,
// hot key, mode, and the tooltip's text id on each panel.
struct TAttackModeButton {
    std::uint16_t slot;
    const char* picture;
    char key;
    std::uint8_t mode;
    const char16_t* unitTip;
    const char16_t* houseTip;
};
extern const TAttackModeButton PANEL_ATTACK_MODES[5];

// The panels' texts: a string of the table (empty when it has none), a number, and the string id
// of a nation's name (nations beyond the five name none).
std::u16string PanelText(std::u16string_view id);
std::u16string PanelNumber(long long n);
const char16_t* NationNameId(std::uint8_t nation);

// The map cursor's choice of what to place: the trench and the pontoon tools beside the building
// types.
constexpr std::uint16_t PLACE_TRENCH_TOOL = 65533;
constexpr std::uint16_t PLACE_PONTOON_TOOL = 65534;
constexpr std::uint16_t PLACE_NOTHING = 65535;

// The place of the unit-type icon i among n distinct types.
struct TIconPlace {
    std::int16_t x = 0;
    std::int16_t y = 0;
};
// Columns for n types: n up to 5, 5 up to 14, n / 3 + 1 beyond.
int PanelIconColumns(int types);
TIconPlace PanelIconPlace(int index, int types);

// A construction icon's place relative to the panel and its hotkey (0: none).
struct TConstructionIcon {
    std::int16_t x = 0;
    std::int16_t y = 0;
    char key = 0;
};
// Types 0..24; a type beyond gives the panel's origin and no key.
TConstructionIcon ConstructionIconOf(std::uint16_t type);
// The tooltip of a construction icon: name, cost, key and the required buildings the player still
// lacks.
std::u16string BuildingCostText(std::uint8_t player, std::uint16_t type);

// Whether the panel is open on something whose page takes letter keys of its own: a building, or
// the builders' construction icons (M is the market there, not the minimap).
bool PanelHoldsKeys();
// Whether the frame should rebuild the panel now (it was marked dirty).
bool PanelWantsUpdate();
// Closes the panel and drops what it marked (game end, the editor).
void ClearPanelIcons();
// The building type the map cursor is placing (PLACE_NOTHING: none).
std::uint16_t ChosenBuildingType();

// Button callbacks (the panel's own; public for tests that press them).
void OnBuildingIconClick(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelStop(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelForbidFire(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelAllowFire(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelFormGroup(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelDisbandGroup(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelUnload(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelAttackMode(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelFireAtPoint(TButton* button, std::int32_t x, std::int32_t y);
void OnPanelGasFire(TButton* button, std::int32_t x, std::int32_t y);
void OnUnitIconClick(TButton* button, std::int32_t x, std::int32_t y);
void OnUnitIconRightClick(TButton* button, std::int32_t x, std::int32_t y);

// 1 when the next fire-at-point order uses gas shells. Main thread only.
extern std::uint8_t g_bFireWithGas;
