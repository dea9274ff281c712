/*
 * Turns keyboard messages into game actions and moves the view to cells, units and houses.
 * GameKeyMessage splits the input: characters go to the windows, Shift and Ctrl update state kept
 * per player, and other key presses scroll the map or run through one large switch. Actions that
 * change a player's selection are applied directly in single-player and sent as commands in a
 * network game. Calls into many other subsystems pass through the table from GameKeyServices,
 * which must be filled before the first key arrives. Cursor and view coordinates are shared with
 * the mouse thread, hence the g_InputLock scopes.
 */
#include "game/game_keys.h"

#include <algorithm>
#include <mutex>

#include "core/random_table.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "game/frame_drawing.h"
#include "game/game_main.h"
#include "game/key_mapping.h"
#include "game/save_game.h"
#include "net/net_events.h"
#include "net/network.h"
#include "platform/events.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/unit_drawing.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/hot_keys.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "world/combat/effects.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/movement/group_orders.h"
#include "world/players/command.h"
#include "world/players/dispatcher.h"
#include "world/players/market.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

// Blocks keys in a network game only: outside one, GameKeyMessage sets it back to 1 on each
// message.
std::uint8_t g_bKeysEnabled = 1;
std::uint8_t g_bDeveloperKeys = 0;
// Subtracted from a digit's key code to get a unit type. With 38, '3' (51) gives type 13 and the
// ten digits cover 10 to 19; with 28 they cover 20 to 29.
std::int32_t g_DevUnitBase = 38;
// Position in the list of selected units, shared by CycleUnitGroup and CenterViewOnUnit. It is not
// reset when the selection changes here, so both must cope with an index past the end.
std::int32_t g_CycleIndex = 0;

namespace {

constexpr std::uint32_t kVkF2 = 0x71;
// The key left of 1 on a US keyboard.
constexpr std::uint32_t kVkBackQuote = 0xC0;
constexpr double kDevResourceGift = 100000.0;
constexpr std::uint32_t kVkF5 = 0x74, kVkF6 = 0x75, kVkF7 = 0x76, kVkF8 = 0x77;
constexpr std::uint32_t kVkAdd = 0x6B, kVkSubtract = 0x6D;
// Bit 30 of a key-down's lParam is set when the key was already down, which marks an auto-repeat.
constexpr std::intptr_t kRepeatBit = std::intptr_t{1} << 30;
// Limits of g_GameSpeed, where the plus key lowers the value. From 40 one press gives 30 and the
// next stays there; from 85 the minus key gives 90, not 95.
constexpr std::uint8_t kSpeedFastest = 30;
constexpr std::uint8_t kSpeedSlowest = 90;
constexpr std::uint16_t kMarketType = 8;
constexpr int kDevUnitBlock = 500;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// An index outside 0 to 7 becomes 0, so the result can index the per-player arrays without another
// check.
std::uint8_t LocalPlayer()
{
    return MyPlayer < 8 ? MyPlayer : 0;
}

// Null stands for both an index out of range and an empty slot, so callers need one test.
TStrateg* Player(std::uint8_t player)
{
    return player < 8 ? g_Strateg[player] : nullptr;
}

// The visible map rectangle as two packed corners (x | y << 16) for the rectangle commands.
void PostWithViewRect(int id)
{
    // With the view at (5, 7) this is 5 + 7 * 65536 = 458757. The second corner is the origin plus
    // the view size.
    const int topLeft = g_ViewX | (g_ViewY << 16);
    const int bottomRight = (g_ViewX + g_ViewCols) | ((g_ViewY + g_ViewRows) << 16);
    GameKeyServices().postHotKey(id, topLeft, bottomRight, 0);
}

// Stops at the first missing type, so it counts only the unbroken run from 0 and any index below
// the result has a type.
std::uint16_t UnitTypesOfNation(std::uint8_t nation)
{
    std::uint16_t n = 0;
    while (n < UNIT_TYPES_PER_NATION && GetUnitType(nation, n))
        ++n;
    return n;
}

// Both coordinates change under one lock, so a thread that takes it never sees a new x with an old
// y. Negative values are clamped before the cast, which would turn -1 into 65535. There is no
// upper limit here.
void SetView(std::int32_t x, std::int32_t y)
{
    std::lock_guard lock(g_InputLock);
    g_ViewX = static_cast<std::uint16_t>(std::max(x, 0));
    g_ViewY = static_cast<std::uint16_t>(std::max(y, 0));
}

// Expects a standing house; the callers here test IsStanding first.
void SelectHouse(std::uint8_t player, THouse& house)
{
    GameKeyServices().clearSelection(player);
    SelectHouseOf(player, &house);
}

// The house lists can hold entries that fail either test, so searches through them must skip
// those.
bool IsStanding(const THouse& h)
{
    return h.Destroyed == 0 && h.TypeRecord != nullptr;
}

void QuickSave()
{
    TGameKeyServices& s = GameKeyServices();
    const bool ok = s.saveGame(SAVE_QUICK_PATH);
    s.showMessageLine(GetResString(ok ? u"IDS_QUICKSAVE_SUCCESS" : u"IDS_QUICKSAVE_FAILED"));
}

void DevUnitBlock(std::uint8_t player, bool ctrl)
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    {
        // The position is copied once, so the whole block is laid out around one point even if the
        // mouse moves, and the lock is free again before 500 units are created.
        std::lock_guard lock(g_InputLock);
        cx = g_CursorMapX;
        cy = g_CursorMapY;
    }
    for (int i = 0; i < kDevUnitBlock; ++i) {
        const int rx = RandomDraw() % 15;
        const int ry = RandomDraw() % 15;
        const float x = static_cast<float>(cx - 30 + rx + 50 * (i % 22));
        const float y = static_cast<float>(cy - 30 + ry + (50 * i) / 22);
        GameKeyServices().createUnitAt(x, y, player, 0, ctrl ? 2 : 0);
    }
}

void DevUnitAtCursor(std::uint8_t player, std::uint16_t type)
{
    float x = 0.0f;
    float y = 0.0f;
    {
        std::lock_guard lock(g_InputLock);
        x = static_cast<float>(g_CursorMapX);
        y = static_cast<float>(g_CursorMapY);
    }
    GameKeyServices().createUnitAt(x, y, player, type, 1);
}

// Posts the digit as a hot key in any game mode, then, with developer keys on in single-player,
// may also create units. A plain digit can therefore do both. Ctrl with Shift posts nothing.
void DigitKey(std::uint32_t key, bool single, bool shift, bool ctrl)
{
    TGameKeyServices& s = GameKeyServices();
    const int digit = static_cast<int>(key - '0');
    if (!g_bTextInput && ctrl && !shift)
        s.postHotKey(HOTKEY_DIGIT_CTRL, digit, 0, 0);
    if (!g_bTextInput && !ctrl && !shift)
        s.postHotKey(HOTKEY_DIGIT, digit, 0, 0);
    if (!single || !g_bDeveloperKeys)
        return;
    // Ctrl hands the new unit to an enemy, but the Shift branch below still checks the digit
    // against the local player's nation.
    const std::uint8_t player = ctrl ? FirstEnemyPlayer() : LocalPlayer();
    const TStrateg* me = Player(LocalPlayer());
    if (shift && me && digit < UnitTypesOfNation(me->Nation))
        DevUnitAtCursor(player, static_cast<std::uint16_t>(digit));
    bool pressWaiting = false;
    {
        // Testing and taking the press under one lock keeps the mouse thread from adding a click
        // in between. DevUnitAtCursor takes the same lock, so it is called only after this scope
        // ends.
        std::lock_guard lock(g_InputLock);
        pressWaiting = g_bLButtonDown != 0 || g_bLQuickClick != 0;
        TakeLeftPress();
    }
    if (pressWaiting)
        DevUnitAtCursor(player, static_cast<std::uint16_t>(static_cast<std::int32_t>(key) - g_DevUnitBase));
}

// Receives virtual-key codes, in which letters equal their upper-case ASCII codes, so 'A' matches
// with or without Shift. The modifiers come from the arrays that ModifierKey maintains, not from
// the keyboard itself.
void GeneralKey(std::uint32_t key)
{
    TGameKeyServices& s = GameKeyServices();
    const std::uint8_t me = LocalPlayer();
    const bool single = !s.isNetGame();
    const bool shift = g_ShiftDown[me] != 0;
    const bool ctrl = g_CtrlDown[me] != 0;
    const bool paused = g_bPaused != 0;
    const bool dev = single && g_bDeveloperKeys;
    s.clearPanelFlags();
    if (key >= '0' && key <= '9') {
        DigitKey(key, single, shift, ctrl);
        return;
    }
    switch (key) {
    case plat::VK_TAB:
        if (single)
            CycleUnitGroup(me);
        else
            s.postHotKey(HOTKEY_TAB, 0, 0, 0);
        break;
    case plat::VK_PAUSE:
        // In mode 3 the request goes to the network code. Otherwise g_bPaused alone decides
        // whether the press resumes or pauses.
        if (s.netMode() == 3)
            s.netPause();
        else if (paused) {
            g_bPaused = 0;
            s.closePauseWindow();
        } else
            s.pauseGame();
        break;
    case plat::VK_SPACE:
        if (!g_bTextInput)
            CenterViewOnUnit(nullptr);
        break;
    case plat::VK_DELETE:
        if (!g_bTextInput && !paused) {
            if (single)
                s.playerUnitsUpdate(me);
            else
                s.postHotKey(HOTKEY_DELETE, 0, 0, 0);
        }
        break;
    case 'A':
        if (ctrl)
            s.postHotKey(HOTKEY_A_CTRL, 0, 0, 0);
        else
            PostWithViewRect(shift ? HOTKEY_A_SHIFT : HOTKEY_A);
        break;
    case 'Z':
        if (ctrl)
            s.postHotKey(HOTKEY_Z_CTRL, 0, 0, 0);
        else
            PostWithViewRect(HOTKEY_Z);
        break;
    case 'E':
    case 'Q':
    case 'R':
    case 'T':
    case 'U':
    case 'W':
    case 'Y':
        if (!g_bTextInput && !s.panelWindowOpen())
            PostSelectHouseByKey(me, key);
        break;
    case 'J':
        if (const TStrateg* p = Player(me);
            !g_bTextInput && p && p->SelectedHouse && p->SelectedHouse->HouseType == kMarketType)
            s.resetMarketPanel();
        break;
    case 'M':
        if (single && !g_bTextInput && !s.frontMenuOpen() && !(s.panelWindowOpen() && s.localPanelFlag()))
            s.showMiniMap(!s.miniMapShown());
        break;
    case 'F':
        // The second branch repeats the !ctrl test because Ctrl+F during text input fails the
        // first condition and would otherwise switch the fog.
        if (!g_bTextInput && ctrl)
            s.localOrNetPlayerAction();
        else if (dev && !ctrl)
            g_bFogOfWar = g_bFogOfWar ? 0 : 1;
        break;
    case plat::VK_F1:
        if (!paused)
            s.showMissionInfo();
        break;
    case kVkF2:
        // The landscape drawn as its triangles' edges.
        g_bWireframe = g_bWireframe ? 0 : 1;
        g_bMapViewDirty = 1;
        break;
    case 'D':
        // Tests g_bDeveloperKeys rather than dev, as P does, so the key also works in a network
        // game once the switch is on.
        if (g_bDeveloperKeys && ctrl && shift && !g_bTextInput) {
            g_bDebugPanel = g_bDebugPanel ? 0 : 1;
            g_bMapViewDirty = 1;
        }
        break;
    case kVkBackQuote: {
        // The unit-debug lines over the frame and the marks at the units' points go together.
        const std::uint8_t on = g_bUnitDebug ? 0 : 1;
        g_bUnitDebug = on;
        g_DebugUnitMarks.pointQuads = on;
        g_bMapViewDirty = 1;
        break;
    }
    case kVkF5:
        if (single && !paused && !s.frontMenuOpen() && !s.inGameMenuOpen())
            QuickSave();
        break;
    case kVkF6:
        // Only asks. The load itself runs later through QuickLoadConfirmed, if the player agrees.
        if (single && !paused && !s.frontMenuOpen() && !s.inGameMenuOpen())
            s.confirmQuickLoad(GetResString(u"IDS_CONFIRM_QUICK_LOAD"));
        break;
    case 'H':
        // The switch can be changed only in single-player, and dev in this function follows it
        // from the next key on.
        if (single && ctrl && shift)
            g_bDeveloperKeys = g_bDeveloperKeys ? 0 : 1;
        break;
    case 'K':
        if (dev) {
            // The lock is held through addExplosion as well, so whatever that call does runs with
            // the mouse thread kept out.
            std::lock_guard lock(g_InputLock);
            s.addExplosion(static_cast<float>(g_CursorMapX), static_cast<float>(g_CursorMapY));
        }
        break;
    case 'P':
        if (g_bDeveloperKeys && ctrl)
            s.toggleViewMode();
        break;
    case kVkF7:
    case kVkF8:
        if (dev)
            DevUnitBlock(key == kVkF7 ? FirstEnemyPlayer() : me, ctrl);
        break;
    case kVkAdd:
    case kVkSubtract:
        if (dev && ctrl && shift && key == kVkAdd)
            s.giveEveryPlayer(kDevResourceGift);
        // Ends the Ctrl+Shift combinations here: the gift is already given for plus, and minus
        // does nothing. Without this both would go on to switch g_DevUnitBase.
        if (!dev || (ctrl && shift))
            break;
        if (ctrl)
            g_DevUnitBase = g_DevUnitBase == 38 ? 28 : 38;
        else if (key == kVkAdd)
            g_GameSpeed = static_cast<std::uint8_t>(std::max<int>(g_GameSpeed - 10, kSpeedFastest));
        else
            g_GameSpeed = static_cast<std::uint8_t>(std::min<int>(g_GameSpeed + 10, kSpeedSlowest));
        break;
    default:
        break;
    }
}

// Arrow keys scroll one step, which the next frame shows; the upper limit of the down key is one
// row lower than the mouse's. The key runs no frame of its own: a frame is a game cycle too, and
// holding a key would run the game faster by the key's repeat rate.
void ArrowKey(std::uint32_t key)
{
    TGameKeyServices& s = GameKeyServices();
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    // With a map 100 cells wide and a view of 40, the right key works while g_ViewX is below 58;
    // the left key stops at 1.
    if (key == plat::VK_LEFT && g_ViewX > 1)
        dx = -1;
    else if (key == plat::VK_RIGHT && g_ViewX < g_MapWidth - g_ViewCols - 2)
        dx = 1;
    else if (key == plat::VK_UP && g_ViewY > 1)
        dy = -1;
    else if (key == plat::VK_DOWN && g_ViewY < g_MapHeight - g_ViewRows - 10)
        dy = 1;
    if (dx == 0 && dy == 0)
        return;
    // 2 is the value for which PacingSleepMs sleeps by the key scroll speed.
    g_ScrollFlag = 2;
    s.scrollMap(dx, dy);
}

// Single-player clears the state directly on release. In a network game press and release post the
// same command, which carries no direction, so an auto-repeat must not post an extra one. Returns
// false, so the message is not reported as taken.
bool ModifierKey(std::uint32_t message, std::uint32_t key, std::intptr_t lParam)
{
    TGameKeyServices& s = GameKeyServices();
    const std::uint8_t me = LocalPlayer();
    const bool single = !s.isNetGame();
    std::uint8_t* entry = key == plat::VK_SHIFT ? &g_ShiftDown[me] : &g_CtrlDown[me];
    const int command = key == plat::VK_SHIFT ? HOTKEY_SHIFT : HOTKEY_CTRL;
    if (message == plat::MSG_KEYUP) {
        if (single)
            *entry = 0;
        else
            s.postHotKey(command, 0, 0, 0);
    } else if (single && s.frontMenuOpen()) {
        *entry = 1;
    } else if ((lParam & kRepeatBit) == 0) {
        s.postHotKey(command, 0, 0, 0);
    }
    return false;
}

// Return opens the send window only in a network game; elsewhere it is queued for the windows like
// any other character.
bool CharacterKey(std::uint32_t code)
{
    TGameKeyServices& s = GameKeyServices();
    const bool single = !s.isNetGame();
    // Escape too goes to the windows first: the dialogs close on it, and the game's own Escape
    // acts only when no window takes it (GameEscapeKey).
    // The Return that opens the send window is not also its first key: the window would send an
    // empty line and close at once.
    if (code == plat::VK_RETURN && !single && !g_bTextInput && !g_bPaused) {
        s.toggleChat();
        return true;
    }
    s.setPendingKey(code);
    return true;
}

} // namespace

// The shared last step of centring on units and houses. The origin must be set before scrollMap,
// which gets a zero step because the view has already moved.
void CenterViewOnCell(std::int32_t column, std::int32_t row)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    CenteredViewOrigin(column, row, x, y);
    SetView(x, y);
    // Neither 0, 1 nor 2, so PacingSleepMs returns no sleep for this value and a jump is not
    // slowed like a scroll.
    g_ScrollFlag = 10;
    GameKeyServices().scrollMap(0, 0);
}

// Takes one step per press: during house placement the first Escape only cancels it, and the next
// can open the menu. Nothing happens while the game is paused or the menu is already open.
void GameEscapeKey()
{
    TGameKeyServices& s = GameKeyServices();
    if (s.frontMenuOpen() || g_bEditorMode)
        return;
    if (s.isPlacingHouse()) {
        s.cancelPlacement();
    } else if (!g_bPaused && !s.inGameMenuOpen()) {
        // A network game keeps running behind the menu.
        if (!s.isNetGame())
            g_bPaused = 1;
        s.openInGameMenu();
    }
}

std::uint32_t MapGameKey(std::uint32_t key)
{
    return g_KeyMapping.Find(key);
}

bool GameKeyMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    TGameKeyServices& s = GameKeyServices();
    if (!s.isNetGame())
        g_bKeysEnabled = 1;
    if (!g_bKeysEnabled)
        return false;
    const auto key = static_cast<std::uint32_t>(wParam);
    // Characters must leave before the switches on virtual keys, because the codes overlap: a
    // typed 't' is 0x74, the same as F5.
    if (message == plat::MSG_CHAR)
        return CharacterKey(key);
    // Comes before the key-down test because a modifier's release matters too, while other
    // releases are dropped.
    if (key == plat::VK_SHIFT || key == plat::VK_CONTROL)
        return ModifierKey(message, key, lParam);
    if (message != plat::MSG_KEYDOWN)
        return false;
    // The four arrow codes are consecutive: left, up, right, down. The key still goes on to
    // GeneralKey, which has no case for it but clears the panel flags.
    if (!g_bPaused && key >= plat::VK_LEFT && key <= plat::VK_DOWN)
        ArrowKey(key);
    // Letters typed into the save window's name box are no hot keys.
    if (!s.frontMenuOpen() && !g_bTextEntryOpen)
        GeneralKey(key);
    return false;
}

int HouseTypeForKey(std::uint32_t key, bool shift, bool ctrl)
{
    struct TRow {
        char key;
        int types[4]; // none, Shift, Ctrl, Ctrl+Shift
    };
    static constexpr TRow kRows[] = {
        {'E', {21, 1, 7, -1}},   {'Q', {4, 23, -1, -1}}, {'R', {2, 5, 8, -1}},   {'T', {9, 6, 18, 17}},
        {'U', {12, 15, 14, -1}}, {'W', {16, 19, 20, 22}}, {'Y', {0, 11, 10, 13}},
    };
    for (const TRow& row : kRows)
        if (static_cast<std::uint32_t>(row.key) == key)
            return row.types[(shift ? 1 : 0) + (ctrl ? 2 : 0)];
    return -1;
}

// Takes the first match in list order, so repeating the call picks the same house while it stands.
// When none matches, the old selection stays.
bool SelectHouseOfType(std::uint8_t player, std::uint16_t type)
{
    if (player >= 8)
        return false;
    for (std::uint16_t i = 0; i < NumHouse[player]; ++i) {
        THouse* h = HouseAt(g_pHouse[player], i);
        if (h && IsStanding(*h) && h->HouseType == type) {
            SelectHouse(player, *h);
            return true;
        }
    }
    return false;
}

void SelectHouseByKey(std::uint8_t player, std::uint32_t key)
{
    if (player >= 8)
        return;
    // Reads the modifiers of the given player, who need not be the local one. The negative result
    // is sorted out before the cast, which would make it 65535.
    const int type = HouseTypeForKey(key, g_ShiftDown[player] != 0, g_CtrlDown[player] != 0);
    if (type >= 0)
        SelectHouseOfType(player, static_cast<std::uint16_t>(type));
}

// The command carries the key, not a house type, so the type still depends on the player's
// modifiers when SelectHouseByKey runs.
void PostSelectHouseByKey(std::uint8_t player, std::uint32_t key)
{
    TGameKeyServices& s = GameKeyServices();
    if (s.frontMenuOpen() || !Player(player))
        return;
    if (s.isNetGame())
        s.sendCommand(COMMAND_SELECT_HOUSE_BY_KEY, player, key);
    else
        SelectHouseByKey(player, key);
}

bool AdvisorPlaceHouse(std::uint8_t player, std::uint16_t type)
{
    if (player >= 8)
        return false;
    const bool result = GameKeyServices().advisorBuildHouse(player, type);
    // The new house is looked for at the end of the list: with 5 houses, index 4. The type test
    // decides whether it is selected; the advisor's own result is only passed back.
    THouse* last = NumHouse[player] > 0 ? HouseAt(g_pHouse[player], NumHouse[player] - 1u) : nullptr;
    if (last && IsStanding(*last) && last->HouseType == type) {
        SelectHouse(player, *last);
        // Another player's house is selected too, but must not move this player's view.
        if (player == MyPlayer)
            CenterViewOnSelectedHouse();
    }
    return result;
}

// In a network game true means the command was sent, not that a house was placed.
bool PostAdvisorPlaceHouse(std::uint8_t player, std::uint16_t type)
{
    TGameKeyServices& s = GameKeyServices();
    if (s.frontMenuOpen() || !Player(player))
        return false;
    if (s.isNetGame()) {
        s.sendCommand(COMMAND_ADVISOR_PLACE_HOUSE, player, type);
        return true;
    }
    return AdvisorPlaceHouse(player, type);
}

// With 40 columns in view, column 100 gives 100 - 20 = 80, made odd as 79. Column 30 is not beyond
// 42, so it gives 2 and then 1, the same left limit the arrow keys keep. The far map edge is not
// checked here.
void CenteredViewOrigin(std::int32_t column, std::int32_t row, std::int32_t& x, std::int32_t& y)
{
    x = column > g_ViewCols + 2 ? column - g_ViewCols / 2 : 2;
    y = row > g_ViewRows + 2 ? row - g_ViewRows / 2 : 2;
    // The row parity of the origin never changes while scrolling; it is always odd.
    if (x % 2 == 0)
        --x;
    if (y % 2 == 0)
        --y;
}

void CenterViewOnUnit(TUnit* unit)
{
    const std::uint8_t me = LocalPlayer();
    const TStrateg* player = Player(me);
    if (!player || player->OutOfGame)
        return;
    if (!unit) {
        if (player->NumSelectedUnits == 0) {
            CenterViewOnSelectedHouse();
            return;
        }
        TGameKeyServices& s = GameKeyServices();
        // The index may be negative or left over from a larger selection. Either way the search
        // restarts at the first unit, and the view stays put if there is none.
        unit = g_CycleIndex >= 0 ? s.listedUnit(me, static_cast<std::uint32_t>(g_CycleIndex)) : nullptr;
        if (!unit) {
            g_CycleIndex = 0;
            unit = s.listedUnit(me, 0);
        }
        if (!unit)
            return;
    }
    CenterViewOnCell(unit->MapX, unit->MapY);
}

void CenterViewOnSelectedHouse()
{
    const TStrateg* player = Player(LocalPlayer());
    if (!player || player->OutOfGame || !player->SelectedHouse || !IsStanding(*player->SelectedHouse))
        return;
    CenterViewOnCell(player->SelectedHouse->X, player->SelectedHouse->Y);
}

// Selected units take precedence: the view steps through them and the selection stays. Otherwise
// the selection itself moves to the next house of the same type, backwards with Ctrl.
void CycleUnitGroup(std::uint8_t player)
{
    TStrateg* p = Player(player);
    if (!p)
        return;
    if (p->NumSelectedUnits > 0) {
        // Steps before looking, so with three units and the index at 0 the views go 1, 2, 0.
        ++g_CycleIndex;
        if (g_CycleIndex < 0 || g_CycleIndex >= p->NumSelectedUnits)
            g_CycleIndex = 0;
        if (TUnit* unit = GameKeyServices().listedUnit(player, static_cast<std::uint32_t>(g_CycleIndex)))
            CenterViewOnUnit(unit);
        return;
    }
    THouse* selected = p->SelectedHouse;
    // The selected house may belong to another player, whose houses must not be cycled.
    if (!selected || !IsStanding(*selected) || selected->Owner != player)
        return;
    const std::uint16_t type = selected->HouseType;
    const int count = NumHouse[player];
    int sameType = 0;
    for (int i = 0; i < count; ++i)
        if (const THouse* h = HouseAt(g_pHouse[player], i); h && IsStanding(*h) && h->HouseType == type)
            ++sameType;
    // The count includes the selected house, so below two there is nowhere to go.
    if (sameType < 2)
        return;
    const int step = g_CtrlDown[player] ? -1 : 1;
    for (int n = 1; n < count; ++n) {
        // The added count keeps the index positive when stepping back: from index 0 of 5, -1 % 5
        // is -1, then 4. This relies on Index being the house's place in the list. Stopping before
        // n reaches count leaves out the selected house itself.
        const int i = ((selected->Index + step * n) % count + count) % count;
        THouse* h = HouseAt(g_pHouse[player], i);
        if (h && IsStanding(*h) && h->HouseType == type) {
            selected->Selected = 0;
            SelectHouse(player, *h);
            return;
        }
    }
}

void QuickLoadConfirmed()
{
    TGameKeyServices& s = GameKeyServices();
    const bool ok = s.loadGameFile(SAVE_QUICK_PATH);
    s.showMessageLine(GetResString(ok ? u"IDS_QUICKLOAD_SUCCESS" : u"IDS_QUICKLOAD_FAILED"));
}

// Falls back to the local player when no enemy is found, so the result can always be used as a
// player index.
std::uint8_t FirstEnemyPlayer()
{
    const std::uint8_t me = LocalPlayer();
    const TStrateg* mine = Player(me);
    for (std::uint8_t p = 0; p < 8; ++p) {
        const TStrateg* other = Player(p);
        if (p == me || !other || p >= g_wNumPlayer || other->OutOfGame)
            continue;
        const std::uint8_t toMe = other->Relations[me];
        const std::uint8_t fromMe = mine ? mine->Relations[p] : 0;
        // Only equal, non-zero relations spare a player: 1 and 1 is passed over, while 1 and 0 or
        // 0 and 0 counts as an enemy. Without a local player record the other side reads 0, so
        // anyone still in the game qualifies.
        if (toMe != fromMe || toMe == 0)
            return p;
    }
    return me;
}

// Builds a separate table that takes effect only once it is stored in the one GameKeyServices
// returns. State is read inside lambdas, so each call sees the current value, not the one at
// wiring time.
TGameKeyServices WiredGameKeyServices()
{
    TGameKeyServices s;
    s.isNetGame = IsNetGame;
    s.netMode = [] { return g_NetMode.load(); };
    s.frontMenuOpen = [] { return g_MainMenuWindow != nullptr; };
    s.inGameMenuOpen = [] { return g_InGameMenuWindow != nullptr; };
    s.panelWindowOpen = [] { return g_PanelWindow != nullptr; };
    // The fourth argument is dropped. The packed view corners pass through the unsigned casts with
    // their bits unchanged.
    s.postHotKey = [](int id, int a, int b, int) {
        PostHotKeyCommand(static_cast<std::uint16_t>(id), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    };
    s.sendCommand = SendKeyCommand;
    s.scrollMap = ScrollMap;
    s.clearPanelFlags = [] {
        g_PanelDirty = 0;
        g_PanelHover = 0;
    };
    s.showMissionInfo = ShowMissionInfo;
    s.showMessageLine = [](const char16_t* text) { ShowMessageLine(text, kWhite); };
    s.confirmQuickLoad = [](const char16_t* text) {
        ShowConfirmBox(
            -1, -1, text,
            [](TButton* button, std::int32_t, std::int32_t) {
                CloseParentWindow(button);
                // The running game is replaced after the input step, with no callback running.
                DeferScreenChange(QuickLoadConfirmed);
            },
            [](TButton* button, std::int32_t, std::int32_t) { CloseParentWindow(button); });
    };
    // The quick load takes the load window's way: the save is checked before the game goes.
    s.loadGameFile = [](const char* path) { return path != nullptr && LoadGameFile(path); };
    s.saveGame = SaveGameData;
    s.pauseGame = [] { ReloadInterface(1); };
    s.closePauseWindow = [] {
        CloseWindow(g_PauseWindow);
        // Cleared by hand so that no pointer to the closed window is left behind.
        g_PauseWindow = nullptr;
    };
    s.netPause = NetSendState14;
    s.openInGameMenu = [] { MakeMenu(4, &g_InGameMenuWindow); };
    s.setPendingKey = QueueWindowKey;
    s.toggleChat = ToggleSendMessageWindow;
    // Zero is a valid house type, the one Y gives without modifiers, so no placement is marked by
    // a negative value.
    s.isPlacingHouse = [] { return g_PlacingHouseType >= 0; };
    s.cancelPlacement = [] { g_PlacingHouseType = -1; };
    s.miniMapShown = [] { return g_bMiniMapShown != 0; };
    s.localPanelFlag = PanelHoldsKeys;
    s.giveEveryPlayer = [](double amount) {
        for (TStrateg* p : g_Strateg) {
            if (p == nullptr || p->OutOfGame)
                continue;
            // Both amounts rise together, so the gift leaves their difference as it was.
            for (int r = 0; r < STRATEG_RESOURCES; ++r) {
                p->Res[r].recorded += amount;
                p->Res[r].spendable += amount;
            }
        }
    };
    s.showMiniMap = SetMiniMapShown;
    s.resetMarketPanel = [] { ResetMarketPanel(0, 0, 0); };
    s.localOrNetPlayerAction = [] { LocalOrNetPlayerAction(0, 0, 0); };
    s.toggleViewMode = ToggleViewMode;
    s.clearSelection = ClearSelection;
    s.playerUnitsUpdate = PlayerUnitsUpdate;
    s.advisorBuildHouse = AdvisorBuildHouse;
    s.listedUnit = SelectedUnitAt;
    s.createUnitAt = [](float x, float y, std::uint8_t player, std::uint16_t type, int flag) {
        return CreateUnitAt(x, y, player, type, static_cast<std::uint8_t>(flag));
    };
    s.addExplosion = [](float x, float y) { AddExplosion(0, 0, x, y, 0, 0, 0, 0, 0); };
    return s;
}

// Returns the one shared table by reference, so slots assigned through it reach later callers.
TGameKeyServices& GameKeyServices()
{
    // Bound by the game's wiring at start-up.
    static TGameKeyServices services;
    return services;
}
