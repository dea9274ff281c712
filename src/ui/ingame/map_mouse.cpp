/*
 * Turns the mouse over the map into selections, orders and the cursor's shape. The mouse thread's
 * hooks record positions and flags under g_InputLock. In single play ProcessMapMouse takes that
 * record once per frame and acts on it; in a network game the hooks post messages through the Post
 * functions instead. The handlers, such as MousePressAtPoint and SelectAtPointOrFrame, take the
 * acting player as an argument, so they don't depend on who clicked. Functions that hold
 * g_InputLock call others that lock it again, so it must be a lock that one thread can take more
 * than once.
 */
#include "ui/ingame/map_mouse.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/geometry.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "devices/quads.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "platform/draw.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "ui/menus.h"
#include "ui/widgets/window_stack.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/map/terrain.h"
#include "world/map/trenches.h"
#include "world/movement/directions.h"
#include "world/movement/group_selection.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"

// Decides what the next click on the map means. Change it through SetCursorMode, which keeps the
// picture index in step.
std::uint16_t g_CursorMode = CURSOR_MODE_NORMAL;
// Extra value handed over with an order to fire at a point; a click posted in a network game
// resets it to 0.
std::uint8_t g_OrderFlag = 0;

namespace {

// Codes in the map's object layer from here to kHouseCodeLast stand for buildings; other codes,
// crops among them, lie outside the range.
constexpr std::uint16_t kHouseCodeFirst = 1000;
constexpr std::uint16_t kHouseCodeLast = 8999;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Serves both as a unit's work number and as the index into its type's animation sizes.
constexpr std::uint8_t kWorkTurning = 5;
constexpr std::uint8_t kAckSub = 1;
constexpr std::uint8_t kAckPriority = 4;

TStrateg* Player(std::uint8_t player)
{
    // May be null even for a number below 8, so callers test the result before they touch the
    // player's tables.
    return player < 8 ? g_Strateg[player] : nullptr;
}

bool ModifierHeld(std::uint8_t p)
{
    // Does not check p itself: callers must have found the player first, which limits p to 0 to 7.
    return g_ShiftDown[p] != 0 || g_CtrlDown[p] != 0;
}

void RefreshPanel(std::uint8_t p)
{
    // The service may not be bound, in which case there is no panel to refresh.
    if (p == MyPlayer && KORVELA_BOUND(SelectionServices(), refreshPanel))
        SelectionServices().refreshPanel(0);
}

// The caller holds g_InputLock (the mouse thread's builders).
bool BuildersBlocked()
{
    // Covers a missing MyStrateg too, so the builders may use it freely once this has returned
    // false.
    return g_bPaused != 0 || g_MainMenuWindow != nullptr || g_bTearingDown != 0 || MyStrateg == nullptr;
}

THouse* HouseAtCell(const plat::Point& cell)
{
    // The cell must be tested before the object layer is read, as clicks can fall outside the map.
    if (!IsTileInMap(cell))
        return nullptr;
    const std::uint16_t code = GetObjectFromMap(cell);
    if (code < kHouseCodeFirst || code > kHouseCodeLast)
        return nullptr;
    return HouseFromObjectCode(code);
}

plat::Point CellOf(float x, float y)
{
    plat::Point cell;
    GetCellFromPoint(x, y, cell);
    return cell;
}

float LandHeightAt(std::int32_t x, std::int32_t y)
{
    // Map points are seen shifted up by the height of the land. Adding the height to a clicked y
    // gives the point on the ground: a click at 500 on land 30 high becomes 530.
    return static_cast<float>(GetLandHeight(static_cast<float>(x), static_cast<float>(y)));
}

// The player's selected building while one is selected.
THouse* SelectedHouse(const TStrateg& s)
{
    return s.SelectedHouseFlag != 0 ? s.SelectedHouse : nullptr;
}

std::uint16_t HouseRef(std::uint8_t player, const TStrateg& s)
{
    // Owner and index in one number, as the building orders use it: building 12 of player 3 is
    // 3012.
    return static_cast<std::uint16_t>(player * 1000 + s.g_wNumSelectedHouse);
}

void PressBookkeeping(std::uint8_t p, std::int32_t x, std::int32_t y)
{
    std::lock_guard lock(g_InputLock);
    // The old point must be moved to the previous one before it is overwritten.
    g_PlayerPrevClickX[p] = g_PlayerClickX[p];
    g_PlayerPrevClickY[p] = g_PlayerClickY[p];
    g_PlayerClickX[p] = x;
    g_PlayerClickY[p] = y;
    // Set in single play as well, despite the name. LeftRelease and DrawSelectionFrame rely on it
    // to know that a press on the map came first.
    g_bNetDragging[p] = 1;
}

// The panel follows the local player's selection only: another player's click leaves it alone.
void PanelAfterClick(std::uint8_t p, const TStrateg& s)
{
    if (p != MyPlayer)
        return;
    // The head of the selection stands for the whole group. With nothing selected the last unit
    // type stays, and likewise the last building below.
    if (s.SelectionHead != nullptr && s.SelectionHead->unit != nullptr)
        g_PanelUnitType = s.SelectionHead->unit->Type;
    if (s.g_wNumSelectedHouse < STRATEG_NO_HOUSE)
        g_PanelHouse = s.g_wNumSelectedHouse;
}

std::u16string Number(float value)
{
    // Cuts off the fraction, so 99.9 hit points read as 99. The digits are plain ASCII and can be
    // widened one by one.
    const std::string digits = std::to_string(static_cast<std::int32_t>(value));
    return std::u16string(digits.begin(), digits.end());
}

std::u16string NationText(std::uint8_t owner)
{
    static constexpr const char16_t* kNations[] = {u"MPS_RUSSIA_0", u"MPS_ENGLAND_1", u"MPS_FRANCE_2",
                                                   u"MPS_GERMANY_3", u"MPS_AUSTRIA_4"};
    const TStrateg* s = Player(owner);
    // A nation without an entry in the table gives an empty text instead of reading past its end.
    if (s == nullptr || s->Nation >= std::size(kNations))
        return {};
    return GetResString(kNations[s->Nation]);
}

std::u16string Side(std::uint8_t owner)
{
    return GetResString(IsEnemy(MyPlayer, owner) ? u"IDS_ENEMY" : u"IDS_ALLY");
}

// The description of a foreign building or unit under the point, for the message line.
std::u16string DescribeForeignObject(std::uint8_t p, std::int32_t x, std::int32_t y)
{
    const plat::Point cell = CellOf(static_cast<float>(x), static_cast<float>(y));
    // Buildings are looked up first, by the cell; only if there is none from another player is a
    // unit searched at the exact point.
    if (const THouse* h = HouseAtCell(cell); h != nullptr && h->Owner != p && h->Owner < 8 && h->TypeRecord != nullptr) {
        const THouseType& type = h->Type();
        std::u16string text = type.m_Name;
        text += u", " + NationText(h->Owner) + u"," + Side(h->Owner);
        if (h->Destroyed != 0) {
            text += GetResString(u"IDS_HOUSE_DESTROYED");
        } else {
            // Share of the building that is finished. With 50 of 200 work left it is 0.75, so 400
            // hit points are shown as 300. A type without build work counts as complete.
            const float built = type.m_BuildWork != 0
                ? 1.0f - static_cast<float>(h->BuildWork) / static_cast<float>(type.m_BuildWork)
                : 1.0f;
            // Uses the type's value while the building has no maximum of its own.
            const float maximum = h->MaxHitPoints != 0 ? h->MaxHitPoints : type.m_HitPoints;
            text += u"(" + Number(h->HitPoints * built) + u"/" + Number(maximum) + u")";
        }
        return text;
    }
    // Player numbers of 8 and above are filtered out here, and the index into MaxHitPoints below
    // depends on it.
    const TUnit* u = PickUnitAtPoint(x, y, [p](const TUnit& unit) { return unit.Player != p && unit.Player < 8; });
    if (u == nullptr)
        return {};
    std::u16string text = u->Basic->m_Name;
    text += u", " + NationText(u->Player) + u"," + Side(u->Player);
    text += u"(" + Number(u->HitPoints) + u"/" + Number(u->Basic->MaxHitPoints[u->Player]) + u")";
    return text;
}

std::int32_t RectMin(std::int32_t a, std::int32_t b)
{
    return std::min(a, b);
}

// A player's frame from its press point to (x, y); false while it has no press point.
bool FrameOf(std::uint8_t p, std::int32_t x, std::int32_t y, TMapRect& frame)
{
    const std::int32_t px = g_PlayerClickX[p];
    const std::int32_t py = g_PlayerClickY[p];
    if (px == NO_LINE_START)
        return false;
    // Sorts the corners, so a drag works in every direction: a press at 300, 200 and a release at
    // 100, 250 give the frame from 100, 200 to 300, 250.
    frame = {RectMin(px, x), RectMin(py, y), std::max(px, x), std::max(py, y)};
    return true;
}

bool SelectedUnitMay(const TStrateg& s, bool (*test)(const TBasicUnit&))
{
    // One suitable unit is enough; the rest of the selection need not be able to follow the order.
    for (const TSelectionNode* n = s.SelectionHead; n != nullptr; n = n->next)
        if (n->unit != nullptr && n->unit->Basic != nullptr && test(*n->unit->Basic))
            return true;
    return false;
}

bool HasRoomInside(const THouse& h)
{
    // A type with capacity 0 never has room, so no separate test is needed for buildings that hold
    // nobody.
    return h.InsideCount < h.Type().m_Capacity;
}

// The cursor mode over the map for the local player's selection (network play every frame, single
// play before its clicks).
std::uint16_t ChooseCursorMode(std::uint16_t mode, std::int32_t x, std::int32_t y)
{
    // These modes were chosen by a button or key and wait for a click. They are kept as they are,
    // otherwise the next frame would undo them.
    if (mode == CURSOR_MODE_PATROL || mode == CURSOR_MODE_RALLY_POINT || mode == CURSOR_MODE_FIRE_AT_POINT)
        return mode;
    TMapMouseServices& services = MapMouseServices();
    const std::uint8_t me = MyPlayer;
    const TStrateg* s = Player(me);
    // With no unit selected, or over the interface, no order can be meant.
    if (s == nullptr || s->NumSelectedUnits == 0 || services.isCursorOverInterface())
        return CURSOR_MODE_NORMAL;
    const plat::Point cell = CellOf(static_cast<float>(x), static_cast<float>(y));
    if (!IsTileInMap(cell))
        return CURSOR_MODE_NORMAL;
    const bool hidden = services.fogHidesTile(static_cast<std::uint16_t>(cell.x), static_cast<std::uint16_t>(cell.y));
    const std::uint16_t code = GetObjectFromMap(cell);
    const THouse* house = HouseAtCell(cell);
    const bool own = house != nullptr && house->Owner == me && house->TypeRecord != nullptr;
    // With workers in the selection the tests run from crop to repair to entering. An own building
    // that is whole and full falls through to the tests below.
    if (s->SelectionFlags[SELECTION_WORKER_FLAG] != 0) {
        if (!hidden && code >= OBJECT_CROP_FIRST && code <= OBJECT_CROP_LAST)
            return CURSOR_MODE_RESOURCE;
        if (own && !hidden && house->Destroyed == 0) {
            // Comes before the test for room, so a damaged building is repaired first and not
            // entered.
            if (!house->IsFinished() || house->HitPoints < static_cast<float>(house->Type().m_HitPoints))
                return CURSOR_MODE_REPAIR;
            if (HasRoomInside(*house))
                return CURSOR_MODE_ENTER;
        }
    } else if (own && house->Destroyed == 0 && house->IsFinished() && HasRoomInside(*house)
               && SelectedUnitMay(*s, [](const TBasicUnit& t) { return t.m_ParamFlags[0] != 0 || t.m_Kind == UNIT_KIND_WORKER; })) {
        // Without the worker flag the building must be finished, and at least one selected unit
        // must be of a type that may go inside.
        return CURSOR_MODE_ENTER;
    }
    // Nothing is given away under fog: the cursor doesn't change over a hidden enemy.
    if (!hidden) {
        if (PickEnemyUnitAtPoint(me, x, y) != nullptr)
            return CURSOR_MODE_ATTACK;
        if (house != nullptr && house->Destroyed == 0 && IsEnemy(me, house->Owner))
            return CURSOR_MODE_ATTACK;
    }
    // Own carriers are tested last, so an enemy at the same point wins. Fog plays no part, as the
    // unit is the player's own.
    const TUnit* carrier = PickOwnUnitAtPoint(me, x, y);
    if (carrier != nullptr && carrier->Type == UNIT_TYPE_CARRIER
        && SelectedUnitMay(*s, [](const TBasicUnit& t) { return t.m_bCarrier24 != 0; }))
        return CURSOR_MODE_ENTER;
    if (carrier != nullptr && carrier->Type == UNIT_TYPE_TRANSPORT_SHIP
        && carrier->m_PassengerCount < carrier->PassengerCapacity()
        && SelectedUnitMay(*s, [](const TBasicUnit& t) { return t.m_bCarrier17 != 0; }))
        return CURSOR_MODE_ENTER;
    return CURSOR_MODE_NORMAL;
}

// What the single-play frame takes of the mouse state; the one-shot flags are consumed.
struct TMouseFrame {
    bool leftDown = false;
    bool leftUp = false;
    bool leftClick = false; // a quick click: the press, then the release in leftUp
    bool rightDown = false;
    bool doubleClick = false;
    // For a quick click this comes from a flag of its own, as the press flag is already cleared by
    // the release.
    bool pressOnMap = false;
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    std::int32_t localX = 0;
    std::int32_t localY = 0;
    // Start of a trench line while one is being drawn; NO_LINE_START in x means there is none.
    std::int32_t localPrevX = 0;
    std::int32_t localPrevY = 0;
    // -1 when nothing is being placed, -2 for a trench line, and from 0 on the type of building to
    // place.
    std::int16_t placing = -1;
    std::uint16_t cursorMode = CURSOR_MODE_NORMAL;
    std::uint8_t orderFlag = 0;
};

TMouseFrame TakeMouseFrame()
{
    std::int32_t mouseX = 0, mouseY = 0;
    {
        // Locks only to copy the position, so the search for a window below runs without the lock.
        std::lock_guard lock(g_InputLock);
        mouseX = g_MouseX;
        mouseY = g_MouseY;
    }
    // The mouse thread may set a press after this frame's window input ran (while the frame draws):
    // a left press over a window, not on the map, stays for the windows' next turn instead of being
    // dropped with the map's events.
    const bool overWindow = FindWindowAt(mouseX, mouseY) != nullptr;
    std::lock_guard lock(g_InputLock);
    // The three keep flags must be worked out before DropButtonEvents clears what they are based
    // on.
    const bool keepPress = overWindow && g_bLButtonDown != 0 && g_bLPressOnMap == 0;
    const bool keepClick = overWindow && g_bLQuickClick != 0 && g_bLQuickClickOnMap == 0;
    // So does a release over a window: the window input tells a release of its own press from one
    // of a press the map took.
    const bool keepRelease = overWindow && g_bLButtonUp != 0 && g_bLQuickClick == 0;
    TMouseFrame f;
    f.leftDown = g_bLButtonDown != 0;
    f.leftUp = g_bLButtonUp != 0;
    f.leftClick = g_bLQuickClick != 0;
    f.rightDown = g_bRButtonDown != 0 || g_bRQuickClick != 0;
    f.doubleClick = g_bDoubleClick != 0;
    f.pressOnMap = f.leftClick ? g_bLQuickClickOnMap != 0 : g_bLPressOnMap != 0;
    f.cursorX = g_CursorMapX;
    f.cursorY = g_CursorMapY;
    // Read again under the second lock, since the mouse may have moved during the search for the
    // window.
    f.mouseX = g_MouseX;
    f.mouseY = g_MouseY;
    f.localX = g_LocalClickX;
    f.localY = g_LocalClickY;
    f.localPrevX = g_LocalPrevClickX;
    f.localPrevY = g_LocalPrevClickY;
    f.placing = g_PlacingHouseType;
    f.cursorMode = g_CursorMode;
    f.orderFlag = g_OrderFlag;
    // From here on the events belong to this frame. Anything read from the globals after this line
    // would be lost, so all copies are made above it.
    DropButtonEvents();
    if (keepPress) {
        g_bLButtonDown = 1;
        // The event goes back to the globals for the windows and is taken out of the frame, so it
        // isn't used twice.
        f.leftDown = false;
    }
    if (keepClick) {
        g_bLQuickClick = 1;
        // A quick click consists of a press and a release, so both are handed back together.
        g_bLButtonUp = 1;
        f.leftClick = false;
        f.leftUp = false;
    }
    if (keepRelease)
        g_bLButtonUp = 1;
    // Only a press on the map starts a drag; one that began over a window must not open a frame.
    if (f.leftDown && f.pressOnMap)
        g_bMapDragging = 1;
    return f;
}

TMapRect ViewRect()
{
    return {g_ViewPixelX, g_ViewPixelY, g_ViewPixelRight, g_ViewPixelBottom};
}

void PlaceHouseRecord(const TMouseFrame& f)
{
    plat::Point cell = CellOf(static_cast<float>(f.cursorX), static_cast<float>(f.cursorY));
    float x = static_cast<float>(f.cursorX);
    float y = static_cast<float>(f.cursorY);
    if (IsTileInMap(cell)) {
        // Snaps to the tile. Columns are 96 pixels wide and even rows lie half a column to the
        // left: column 10 gives (20 - 1) * 48 = 912 in row 4 and 20 * 48 = 960 in row 5.
        x = static_cast<float>((2 * cell.x - (cell.y % 2 == 0 ? 1 : 0)) * 48);
        // The height is taken off, as raised land is seen further up.
        y = static_cast<float>(cell.y * kRowStep) - static_cast<float>(GetHeightFromMap(cell));
    } else {
        // A point outside the map is reported, and the record is still made with the unsnapped
        // cursor position.
        ReportError("перебор в GetCoordsUseTile");
    }
    THeapItem* record = NewCommand(COMMAND_CLASS_OBJECTS, ORDER_ID_PLACE_HOUSE, x, y);
    record->params[0] = static_cast<std::uint16_t>(f.placing);
    MapMouseServices().addCommand(MyStrateg, record);
}

// The second press of a trench line: the line runs from the stored start to this press.
void DigLineFromStart(std::uint8_t me, const TMouseFrame& f)
{
    // At the first press both points are set alike by MapMouseLeftButton, so equal points mean
    // that the line has only its start so far.
    if (f.localPrevX == NO_LINE_START || (f.localPrevX == f.localX && f.localPrevY == f.localY))
        return;
    {
        std::lock_guard lock(g_InputLock);
        g_PlayerPrevClickX[me] = f.localPrevX;
        g_PlayerPrevClickY[me] = f.localPrevY;
        g_PlayerClickX[me] = f.localX;
        g_PlayerClickY[me] = f.localY;
        // Ends the trench mode before the line is dug, so the next press is an ordinary click.
        g_PlacingHouseType = -1;
    }
    const plat::Point start = CellOf(static_cast<float>(f.localPrevX), static_cast<float>(f.localPrevY));
    // The start is passed as a cell but the end as a map point, in the order end, then start.
    MapMouseServices().digTrenchLine(me, static_cast<float>(f.localX), static_cast<float>(f.localY), start.x, start.y);
}

void LeftRelease(std::uint8_t me, TStrateg& s, const TMouseFrame& f, std::uint16_t mode)
{
    THouse* house = SelectedHouse(s);
    if (house != nullptr && mode == CURSOR_MODE_RALLY_POINT) {
        // The exit point goes where the button was pressed, not where it was released;
        // PressBookkeeping stored that place.
        const std::int32_t px = g_PlayerClickX[me];
        const std::int32_t py = g_PlayerClickY[me];
        MapMouseServices().setHousePoint(house, static_cast<float>(px), static_cast<float>(py) + LandHeightAt(px, py));
        SetCursorMode(CURSOR_MODE_NORMAL);
    } else if (f.placing == -1 && g_bNetDragging[me] != 0) {
        // The frame runs from the press to the release; a release where the press was leaves the
        // press's own selection as it is.
        if (f.cursorX != g_PlayerClickX[me] || f.cursorY != g_PlayerClickY[me])
            SelectAtPointOrFrame(me, f.cursorX, f.cursorY);
    }
    // Runs for each release, also after a rally point or while placing, so no drag stays open.
    MouseDragEnd(me);
}

void RightPressSinglePlay(std::uint8_t me, TStrateg& s, const TMouseFrame& f)
{
    TMapMouseServices& services = MapMouseServices();
    std::int32_t x = f.cursorX;
    std::int32_t y = f.cursorY;
    // The minimap is tested before the interface, so a press on it counts as a place on the map
    // even when the cursor is over the interface as well.
    if (services.isPointInMiniMap(f.mouseX, f.mouseY)) {
        std::lock_guard lock(g_InputLock);
        MiniMapPointToMap(f.mouseX, f.mouseY, x, y);
    } else if (services.isCursorOverInterface()) {
        return;
    }
    // A selected building takes the press as its exit point, and no order goes to units.
    if (THouse* house = SelectedHouse(s); house != nullptr) {
        services.setHousePoint(house, static_cast<float>(x), static_cast<float>(y) + LandHeightAt(x, y));
        return;
    }
    if (f.cursorMode == CURSOR_MODE_FIRE_AT_POINT) {
        for (TSelectionNode* n = s.SelectionHead; n != nullptr; n = n->next)
            if (n->unit != nullptr)
                services.unitOrderAtPoint(n->unit, static_cast<float>(x), static_cast<float>(y), f.orderFlag);
        SetCursorMode(CURSOR_MODE_NORMAL);
        return;
    }
    OrderSelectionToPoint(me, x, y);
}

} // namespace

TMapMouseServices& MapMouseServices()
{
    // Bound by the game's wiring at start-up.
    static TMapMouseServices services;
    return services;
}

void SetCursorMode(std::uint16_t mode)
{
    std::lock_guard lock(g_InputLock);
    g_CursorMode = mode;
    // An unknown mode gets the normal picture, while g_CursorMode keeps the value as given.
    g_CursorIndex = mode < CURSOR_COUNT ? mode : CURSOR_MODE_NORMAL;
}

void MiniMapPointToMap(std::int32_t mouseX, std::int32_t mouseY, std::int32_t& x, std::int32_t& y)
{
    // The minimap shows the whole map in 200 x 200 pixels: a pixel spans width * 0.005 columns of
    // 96 pixels and height * 0.005 rows of 24.
    const float scaleX = static_cast<float>(g_MapWidth) * 0.005f;
    const float scaleY = static_cast<float>(g_MapHeight) * 0.005f;
    // On a map 400 columns wide scaleX is 2, so a point 50 pixels from the minimap's left edge is
    // 50 * 96 * 2 = 9600 in map pixels. The inputs are screen positions, not positions within the
    // minimap.
    x = static_cast<std::int32_t>(static_cast<float>(mouseX - g_MiniMapLeft) * 96.0f * scaleX);
    y = static_cast<std::int32_t>(static_cast<float>(mouseY - g_MiniMapTop) * 24.0f * scaleY);
}

// ---- the mouse thread's records (its hooks, g_InputLock held) -------------------------------------

TMouseServices g_MouseServices{};

namespace {

// Rows of the per-player tables; outside a game MyPlayer may be 255.
int LocalRow()
{
    return MyPlayer < 8 ? MyPlayer : 0;
}

bool MiniMapDragAllowed()
{
    const std::int32_t width = g_ScreenWidth;
    const std::int32_t height = g_ScreenHeight;
    // The area runs from the minimap's top left corner to 12 pixels short of the right and bottom
    // of the screen. The borders don't count, nor does anything while a menu is open or the game
    // is paused.
    return g_bMiniMapShown && g_MiniMapLeft < g_MouseX && g_MouseX < width - 12 && g_MiniMapTop < g_MouseY
        && g_MouseY < height - 12 && g_MainMenuWindow == nullptr && !g_bPaused;
}

void ShiftClickPoints()
{
    // Must run before the current point is overwritten, or both points would be the same.
    g_LocalPrevClickX = g_LocalClickX;
    g_LocalPrevClickY = g_LocalClickY;
    g_LocalClickX = g_CursorMapX;
    g_LocalClickY = g_CursorMapY;
}

} // namespace

void MapMouseStarting()
{
    g_NetDragCount = 0;
}

// The cursor's map point follows the cursor at once, so that a click in the same batch as the
// move lands where the cursor is and not where the last frame saw it.
void MapMouseCursorSettled()
{
    // The saturating sum keeps an extreme position at the limit instead of letting it wrap round
    // to the other side.
    g_CursorMapX = AddSaturated(g_ViewPixelX, g_MouseX);
    g_CursorMapY = AddSaturated(g_ViewPixelY, g_MouseY);
    // The map layers change only under g_InputLock, which the caller holds.
    plat::Point cell;
    GetCellFromPoint(static_cast<float>(g_CursorMapX), static_cast<float>(g_CursorMapY), cell);
    g_CursorCellX = static_cast<std::uint16_t>(cell.x);
    g_CursorCellY = static_cast<std::uint16_t>(cell.y);
}

void MapMouseCursorMoved()
{
    MapMouseCursorSettled();
    const bool netGame = g_MouseServices.isNetGame();
    // Moves after a press on the minimap scroll the view and do nothing else. They return even
    // outside the allowed area, so the drag can't turn into one on the map.
    if (netGame && g_bLPressOnMiniMap) {
        if (MiniMapDragAllowed())
            g_MouseServices.processMiniMap(0);
        return;
    }
    // Without a running network drag the move is only noted, for the main thread to pick up.
    if (!netGame || !g_bNetDragging[LocalRow()] || g_NetMode == 2) {
        g_bMouseMoved = 1;
        return;
    }
    if (g_PlacingHouseType == -1) {
        g_NetDragCorner.player = MyPlayer;
        g_NetDragCorner.x = AddSaturated(static_cast<std::int32_t>(g_ViewX) * 96, g_MouseX);
        g_NetDragCorner.y = AddSaturated(static_cast<std::int32_t>(g_ViewY) * 24, g_MouseY);
        // Moves are not sent one by one: the latest corner replaces the one before, and the count
        // tells that there is something new.
        ++g_NetDragCount;
    } else {
        // While something is being placed no frame is drawn, so the move ends the drag.
        g_MouseServices.postDragEndCommand();
    }
}

void MapMouseLeftButton(bool pressed)
{
    if (pressed) {
        if (MiniMapDragAllowed())
            g_MouseServices.processMiniMap(0);
        if (g_MainMenuWindow == nullptr) {
            // The press is judged once, where it happens, and the result holds until the release.
            // With a menu open the flags are left alone.
            g_bLPressOnMap = g_MouseServices.isCursorOverInterface() ? 0 : 1;
            g_bLPressOnMiniMap = g_MouseServices.isPointInMiniMap(g_MouseX, g_MouseY) ? 1 : 0;
        }
    } else {
        g_bMapDragging = 0;
        // This is why a quick click needs its own record of where it was pressed.
        g_bLPressOnMap = 0;
        g_bLPressOnMiniMap = 0;
    }
    g_ClickMapX = g_CursorMapX;
    g_ClickMapY = g_CursorMapY;

    // First event of a trench line: it sets the start and returns before anything is posted. Both
    // points are made equal, which DigLineFromStart takes as a line without an end.
    if (g_PlacingHouseType == -2 && g_LocalPrevClickX == NO_LINE_START) {
        g_LocalClickX = g_LocalPrevClickX = g_CursorMapX;
        g_LocalClickY = g_LocalPrevClickY = g_CursorMapY;
        return;
    }
    if (g_MouseServices.isNetGame()) {
        // In net mode 2 clicks are not posted as orders.
        if (g_NetMode != 2) {
            if (pressed)
                g_MouseServices.postMapClickCommand();
            else
                g_MouseServices.postDragEndCommand();
        }
        return;
    }
    // Both press and release shift the points: after a press at A and a release at B the previous
    // point is A and the current one B.
    ShiftClickPoints();
}

bool MapMouseTakeRightRelease()
{
    // True means that the release was used up to cancel placing, and the caller should not treat
    // it as a normal one.
    if (g_PlacingHouseType == -1)
        return false;
    // Needs the type, so it must come before the type is reset.
    g_MouseServices.releaseHousePhaseGraphic(static_cast<std::uint16_t>(g_PlacingHouseType));
    g_PlacingHouseType = -1;
    return true;
}

void MapMouseRightButton(bool pressed)
{
    if (pressed) {
        // Start of the drag that turns the selection. On the press itself start and cursor are
        // equal, so its length is 0 and the code below gives no order.
        g_RPressMapX = g_CursorMapX;
        g_RPressMapY = g_CursorMapY;
    }
    g_ClickMapX = g_CursorMapX;
    g_ClickMapY = g_CursorMapY;

    if (g_MouseServices.isNetGame()) {
        if (g_NetMode != 2) {
            if (pressed)
                g_MouseServices.postMapOrderCommand();
            else
                g_MouseServices.postOrientationCommand();
        }
        return;
    }
    ShiftClickPoints();
    if (MyStrateg == nullptr || MyStrateg->NumSelectedUnits == 0)
        return;
    const float distance = RightDragLength();
    // Written with a negation so that a length that is not a number stops here too. Shorter drags
    // count as plain right clicks.
    if (!(distance > ORIENTATION_DRAG_MIN))
        return;
    const std::uint8_t direction = g_MouseServices.getOrientToPoint(static_cast<float>(g_RPressMapX),
        static_cast<float>(g_RPressMapY), static_cast<float>(g_CursorMapX), static_cast<float>(g_CursorMapY));
    // The record's coordinates are reused: x carries the direction and y the length of the drag.
    THeapItem* command = NewCommand(4, 54, static_cast<float>(direction), distance);
    if (command == nullptr)
        return;
    command->cikl += 1;
    g_MouseServices.addCommand(MyStrateg, command);
}

float RightDragLength()
{
    // Converted before the subtraction, so far apart points can't overflow an integer. A drag of
    // 30 by 40 pixels has length 50.
    const float dx = static_cast<float>(g_CursorMapX) - static_cast<float>(g_RPressMapX);
    const float dy = static_cast<float>(g_CursorMapY) - static_cast<float>(g_RPressMapY);
    return std::sqrt(dx * dx + dy * dy);
}

// ---- order builders (mouse thread, g_InputLock held) ----------------------------------------------

void PostMapClickCommand()
{
    std::lock_guard lock(g_InputLock);
    // The press must have begun on the map; clicks on the interface are not posted.
    if (BuildersBlocked() || g_bLPressOnMap == 0)
        return;
    const std::int32_t x = g_CursorMapX;
    const std::int32_t y = g_CursorMapY;
    TNetData* message = nullptr;
    // The order of the cases decides: placing comes before the cursor's mode, and only when
    // neither applies is the click an ordinary press.
    if (g_PlacingHouseType >= 0) {
        message = NewNetData(COMMAND_CLASS_OBJECTS, ORDER_ID_PLACE_HOUSE);
        message->x = x;
        message->y = y;
        message->params[0] = static_cast<std::uint32_t>(g_PlacingHouseType);
    } else if (g_PlacingHouseType == -2) {
        // These early returns skip the reset at the end, so the mode stays on until the line can
        // be finished.
        if (g_LocalPrevClickX == NO_LINE_START)
            return;
        if (!MapMouseServices().isNetGame() && g_LocalPrevClickX == g_LocalClickX && g_LocalPrevClickY == g_LocalClickY)
            return;
        message = NewNetData(COMMAND_CLASS_OBJECTS, ORDER_ID_TRENCH_LINE);
        message->x = x;
        message->y = y;
        message->params[0] = PENDING_TRENCH_LINE;
        // Start and end both travel in the message, as the points stored here are not known to
        // other machines.
        message->params[1] = static_cast<std::uint32_t>(g_LocalPrevClickX);
        message->params[2] = static_cast<std::uint32_t>(g_LocalPrevClickY);
        message->params[3] = static_cast<std::uint32_t>(x);
        message->params[4] = static_cast<std::uint32_t>(y);
    } else if (g_CursorMode == CURSOR_MODE_FIRE_AT_POINT) {
        message = NewNetData(COMMAND_CLASS_SELECTION, ORDER_ID_AT_POINT);
        message->x = x;
        // The land height is added so that the order carries the point on the ground and not the
        // one seen.
        message->y = y + static_cast<std::int32_t>(LandHeightAt(x, y));
        message->params[0] = g_OrderFlag;
    } else if (g_CursorMode == CURSOR_MODE_RALLY_POINT && MyStrateg->SelectedHouseFlag != 0) {
        message = NewNetData(COMMAND_CLASS_OBJECTS, ORDER_ID_RALLY_POINT);
        message->x = x;
        message->y = y + static_cast<std::int32_t>(LandHeightAt(x, y));
        message->houseRef = HouseRef(MyPlayer, *MyStrateg);
    } else {
        message = NewNetData(COMMAND_CLASS_MOUSE, g_bDoubleClick != 0 ? MOUSE_ID_SAME_TYPE : MOUSE_ID_PRESS);
        message->x = x;
        message->y = y;
        const TMapRect view = ViewRect();
        // The sender's view goes along because a double click selects what is on the sender's
        // screen, and each machine shows another part of the map.
        message->params[0] = static_cast<std::uint32_t>(view.left);
        message->params[1] = static_cast<std::uint32_t>(view.top);
        message->params[2] = static_cast<std::uint32_t>(view.right);
        message->params[3] = static_cast<std::uint32_t>(view.bottom);
    }
    // A posted click uses up the special mode. The flag may be cleared only now, since the message
    // above has read it.
    SetCursorMode(CURSOR_MODE_NORMAL);
    g_OrderFlag = 0;
    MapMouseServices().sendCommand(message);
}

void PostDragEndCommand()
{
    std::lock_guard lock(g_InputLock);
    // Does not ask where the press was: a release over the interface must end a drag that began on
    // the map as well.
    if (BuildersBlocked())
        return;
    TNetData* message = NewNetData(COMMAND_CLASS_MOUSE, MOUSE_ID_DRAG_END);
    message->x = g_CursorMapX;
    message->y = g_CursorMapY;
    MapMouseServices().sendCommand(message);
}

void PostMapOrderCommand()
{
    std::lock_guard lock(g_InputLock);
    if (BuildersBlocked())
        return;
    TMapMouseServices& services = MapMouseServices();
    const bool onMiniMap = services.isPointInMiniMap(g_MouseX, g_MouseY);
    if (!onMiniMap && services.isCursorOverInterface())
        return;
    std::int32_t x = g_CursorMapX;
    std::int32_t y = g_CursorMapY;
    if (onMiniMap)
        MiniMapPointToMap(g_MouseX, g_MouseY, x, y);
    const bool houseSelected = MyStrateg->SelectedHouseFlag != 0;
    TNetData* message = nullptr;
    // With nothing selected a right click on the minimap can't be an order, so it becomes a signal
    // at that place.
    if (onMiniMap && !houseSelected && MyStrateg->NumSelectedUnits == 0) {
        message = NewNetData(COMMAND_CLASS_GAME, ORDER_ID_MAP_SIGNAL);
        message->x = x;
        message->y = y;
    } else if (houseSelected) {
        // Exit point for the selected building, with the land height added; this case is tested
        // before any order to units.
        message = NewNetData(COMMAND_CLASS_OBJECTS, ORDER_ID_RALLY_POINT);
        message->x = x;
        message->y = y + static_cast<std::int32_t>(LandHeightAt(x, y));
        message->houseRef = HouseRef(MyPlayer, *MyStrateg);
        SetCursorMode(CURSOR_MODE_NORMAL);
    } else {
        message = NewNetData(COMMAND_CLASS_MOUSE, MOUSE_ID_ORDER);
        message->x = x;
        message->y = y;
    }
    services.sendCommand(message);
}

void PostOrientationCommand()
{
    std::lock_guard lock(g_InputLock);
    if (BuildersBlocked() || MyStrateg->NumSelectedUnits == 0)
        return;
    const float d = RightDragLength();
    if (!(d > ORIENTATION_DRAG_MIN))
        return;
    TNetData* message = NewNetData(COMMAND_CLASS_MOUSE, MOUSE_ID_ORIENT);
    // The message's coordinates carry the direction in x and the length of the drag, cut to a
    // whole number, in y.
    message->x = GetOrientToPoint(static_cast<float>(g_RPressMapX), static_cast<float>(g_RPressMapY),
                                  static_cast<float>(g_CursorMapX), static_cast<float>(g_CursorMapY));
    message->y = static_cast<std::int32_t>(d);
    MapMouseServices().sendCommand(message);
}

// ---- handlers (main thread, for the acting player) ---------------------------------------------------

void MousePressAtPoint(std::uint8_t p, std::int32_t x, std::int32_t y)
{
    TStrateg* s = Player(p);
    if (s == nullptr)
        return;
    // Stored before the selection changes, because the release compares itself with this point and
    // draws its frame from it.
    PressBookkeeping(p, x, y);
    // With Shift or Ctrl held the selection stays, and the click adds to it or takes from it.
    if (!ModifierHeld(p))
        ClearSelection(p);
    SelectAtPoint(p, x, y);
    PanelAfterClick(p, *s);
}

void SelectSameTypeOnScreen(std::uint8_t p, std::int32_t x, std::int32_t y, const TMapRect& view)
{
    TStrateg* s = Player(p);
    if (s == nullptr)
        return;
    PressBookkeeping(p, x, y);
    // Clears even with Shift or Ctrl held, unlike a single press. Otherwise the unit that the
    // first click selected would be taken out again by SelectAtPoint.
    ClearSelection(p);
    SelectAtPoint(p, x, y);
    // Runs only if the point held a unit; a building or bare ground gives no types to look for.
    if (s->NumSelectedUnits != 0)
        SelectSameTypesInRect(p, &view);
}

void SelectAtPointOrFrame(std::uint8_t p, std::int32_t x, std::int32_t y)
{
    TStrateg* s = Player(p);
    if (s == nullptr)
        return;
    if (!ModifierHeld(p))
        ClearSelection(p);
    bool added = false;
    TMapRect frame;
    if (FrameOf(p, x, y, frame)) {
        for (TUnit* u = s->FirstUnit; u != nullptr; u = u->m_pNext) {
            // Units already selected are passed over, so a frame drawn with Shift adds units but
            // never removes one.
            if (u->Selected != 0 || !IsUnitInRect(*u, frame) || !IsUnitSelectable(*u))
                continue;
            AddUnitToSelection(p, u);
            added = true;
        }
    }
    // An empty frame counts as a click at the place of release.
    if (!added)
        SelectAtPoint(p, x, y);
    PanelAfterClick(p, *s);
    // SelectAtPoint refreshes the panel itself where needed, so only the frame's own result is
    // left to do here.
    if (added)
        RefreshPanel(p);
}

void OrderSelectionToPoint(std::uint8_t p, std::int32_t x, std::int32_t y)
{
    const TStrateg* s = Player(p);
    if (s == nullptr)
        return;
    if (s->NumSelectedUnits != 0)
        MapMouseServices().selectedUnitsGo(p, x, y);
    // Orders of other players run through here too and must not change the cursor on this screen.
    if (p == MyPlayer)
        SetCursorMode(CURSOR_MODE_NORMAL);
}

void MouseDragEnd(std::uint8_t p)
{
    // Guards the table, as MyPlayer may be out of range.
    if (p >= 8)
        return;
    std::lock_guard lock(g_InputLock);
    g_bNetDragging[p] = 0;
    // The drag shown on this screen is the local player's own.
    if (p == MyPlayer)
        g_bMapDragging = 0;
}

void OrientSelection(std::uint8_t p, std::uint8_t orient, float distance)
{
    const TStrateg* s = Player(p);
    // An orientation out of range is dropped, since it may come from a message.
    if (s == nullptr || orient >= UNIT_ORIENTS)
        return;
    // Several selected units may share a group, and each group is to be ordered once. The insert
    // tells whether the group is new.
    std::unordered_set<TGroup*> ordered;
    for (TSelectionNode* n = s->SelectionHead; n != nullptr; n = n->next) {
        TUnit* u = n->unit;
        if (u == nullptr)
            continue;
        if (u->m_pGroup != nullptr) {
            if (ordered.insert(u->m_pGroup).second)
                OrientGroup(u->m_pGroup, orient, std::min(distance, ORIENT_SPACING_MAX));
            continue;
        }
        // Stored for units on the move as well, though only those with work number 3 or 4 are
        // turned right now.
        u->WantedOrient = orient;
        const bool standing = u->NumWork == 3 || u->NumWork == 4;
        if (!standing || u->Orient == static_cast<std::int8_t>(orient))
            continue;
        // A type drawn with a turning animation turns through it; others face the new way at once.
        if (u->Basic != nullptr && u->Basic->AnimationSize[kWorkTurning] != 0) {
            u->NumWork = kWorkTurning;
            // The turning animation starts from its first picture.
            u->NumSprite = 0.0f;
        } else {
            u->SetOrient(orient);
        }
    }
}

// ---- picking and the click ----------------------------------------------------------------------

void SelectAtPoint(std::uint8_t p, std::int32_t x, std::int32_t y)
{
    TStrateg* s = Player(p);
    if (s == nullptr)
        return;
    const plat::Point cell = CellOf(static_cast<float>(x), static_cast<float>(y));
    if (!IsTileInMap(cell))
        return;
    // A building can be picked only while no units are selected, so a click with Shift held
    // doesn't swap a group of units for a building.
    if (s->NumSelectedUnits == 0) {
        THouse* house = HouseAtCell(cell);
        if (house != nullptr && house->Owner == p && house->Destroyed == 0)
            SelectHouseOf(p, house);
    }
    if (s->SelectedHouseFlag != 0) {
        // Buildings and units are never selected together. The loop takes the head each time and
        // ends only because DeleteSelection unlinks it. It also runs when the building was
        // selected before this click.
        while (s->SelectionHead != nullptr && s->SelectionHead->unit != nullptr)
            DeleteSelection(p, s->SelectionHead->unit);
        s->SelectionFlags[SELECTION_WORKER_FLAG] = 0;
        s->SelectionFlags[SELECTION_KIND7_FLAG] = 0;
        RefreshPanel(p);
        return;
    }
    TUnit* best = nullptr;
    float bestY = 0.0f;
    for (TUnit* u = s->FirstUnit; u != nullptr; u = u->m_pNext) {
        float seenY = 0.0f;
        if (!UnitBodyHoldsPoint(*u, static_cast<float>(x), static_cast<float>(y), seenY) || !IsUnitSelectable(*u))
            continue;
        // Where bodies overlap, the unit with the greater seen y wins, the one lowest on the
        // screen. With equal values the first in the list stays.
        if (best == nullptr || seenY > bestY) {
            best = u;
            bestY = seenY;
        }
    }
    if (best != nullptr) {
        // The click toggles: a selected unit is taken out. This shows with Shift or Ctrl held, as
        // the selection is otherwise cleared first.
        if (best->Selected != 0)
            DeleteSelection(p, best);
        else
            AddUnitToSelection(p, best);
        if (p == MyPlayer) {
            RefreshPanel(p);
            SelectionServices().playSound(SOUND_UNIT, best, kAckSub, kAckPriority);
        }
        return;
    }
    // What follows concerns only the panel and the message line of this screen.
    if (p != MyPlayer)
        return;
    if (s->NumSelectedUnits != 0 || s->SelectedHouseFlag != 0) {
        RefreshPanel(p);
        return;
    }
    // A foreign object is described only when the click selected nothing and nothing was selected
    // before.
    const std::u16string text = DescribeForeignObject(p, x, y);
    if (!text.empty())
        MapMouseServices().showMessageLine(text.c_str(), kWhite);
}

// ---- per frame ------------------------------------------------------------------------------------

void UpdateCursorMode()
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t mode = CURSOR_MODE_NORMAL;
    {
        std::lock_guard lock(g_InputLock);
        x = g_CursorMapX;
        y = g_CursorMapY;
        mode = g_CursorMode;
        // Button events are thrown away and not acted on: in network play the hooks have already
        // posted them as orders.
        DropButtonEvents();
    }
    // Runs without the lock on the copies taken above, as it calls services and searches units.
    const std::uint16_t chosen = ChooseCursorMode(mode, x, y);
    // Written only on a change, to avoid overwriting the mode for nothing.
    if (chosen != mode)
        SetCursorMode(chosen);
}

void DrawSelectionFrame()
{
    bool dragging = false;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    {
        std::lock_guard lock(g_InputLock);
        const std::uint8_t me = MyPlayer;
        // The press point and the drag flag come from the same handler, so the frame shown is the
        // one the release will select, in network play too.
        dragging = me < 8 && g_bLButtonHeld != 0 && g_bNetDragging[me] != 0 && g_PlacingHouseType == -1;
        if (dragging) {
            // The press point is in map pixels and the mouse in screen pixels. Taking off the
            // view's corner lets the frame's start move with the map while it scrolls.
            x0 = g_PlayerClickX[me] - g_ViewPixelX;
            y0 = g_PlayerClickY[me] - g_ViewPixelY;
            x1 = g_MouseX;
            y1 = g_MouseY;
        }
    }
    // A frame without extent is a plain click and isn't drawn, nor is one while the cursor is over
    // the interface.
    if (!dragging || (x0 == x1 && y0 == y1) || MapMouseServices().isCursorOverInterface())
        return;
    plat::DrawContext dc(g_pDDSBack);
    if (!dc)
        return;
    // The former pen is kept and put back before the drawing context is released.
    const plat::Pen old = dc.SelectPen({plat::kPenSolid, 0, SELECTION_FRAME_COLOR});
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y0);
    dc.LineTo(x1, y1);
    dc.LineTo(x0, y1);
    dc.LineTo(x0, y0);
    dc.SelectPen(old);
}

void ProcessMapMouse()
{
    const std::uint8_t me = MyPlayer;
    TStrateg* s = Player(me);
    if (s == nullptr)
        return;
    const TMouseFrame f = TakeMouseFrame();
    // Chosen anew before the clicks are handled, so that they act on what is under the cursor now.
    const std::uint16_t mode = ChooseCursorMode(f.cursorMode, f.cursorX, f.cursorY);
    if (mode != f.cursorMode)
        SetCursorMode(mode);

    // A release without a quick click ends a press from an earlier frame. It has to run first, or
    // a new press in this frame would overwrite the point its frame starts from.
    if (f.leftUp && !f.leftClick)
        LeftRelease(me, *s, f, mode);
    if ((f.leftDown || f.leftClick) && f.pressOnMap) {
        // Placing comes before everything else, so a press with a building in hand never changes
        // the selection.
        if (f.placing >= 0) {
            PlaceHouseRecord(f);
        } else if (mode == CURSOR_MODE_RALLY_POINT && SelectedHouse(*s) != nullptr) {
            // The press only marks the rally point the release sets: the building stays selected.
            PressBookkeeping(me, f.cursorX, f.cursorY);
        } else if (f.placing == -2) {
            DigLineFromStart(me, f);
        } else if (f.doubleClick) {
            SelectSameTypeOnScreen(me, f.cursorX, f.cursorY, ViewRect());
        } else if (g_SelectAnything != 0 && !ModifierHeld(me)) {
            // The debug switch lets one player's click reach every player's units: all selections go.
            for (std::uint8_t p = 0; p < 8; ++p)
                if (p != me)
                    ClearSelection(p);
            MousePressAtPoint(me, f.cursorX, f.cursorY);
        } else {
            MousePressAtPoint(me, f.cursorX, f.cursorY);
        }
    }
    // In a quick click press and release fall into one frame; here the release belongs to the
    // press just handled, so it follows it.
    if (f.leftClick)
        LeftRelease(me, *s, f, mode);
    if (f.rightDown)
        RightPressSinglePlay(me, *s, f);
}
