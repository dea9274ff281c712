/*
 * Runs the map editor from start to end: it brings the session up, switches between editing modes,
 * draws each frame and frees everything again. Toolbar buttons lead to EnterEditMode, which opens
 * the mode's window and sets g_EditMode. EditorFrame then copies the mouse buttons once and passes
 * them to the work of that mode. Edits ask for a new view through g_bEditorRedraw instead of
 * drawing it themselves. Work that opens or closes screens from a button is deferred until the
 * button's callback is over. EditorInit and EditorFree form a pair, and StartEditor deals with an
 * init that fails halfway.
 */
#include "editor/editor_shell.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/lifetimes.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "devices/mouse.h"
#include "editor/editor.h"
#include "editor/editor_keys.h"
#include "editor/editor_tools.h"
#include "editor/trench_tool.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "scene/anim_slots.h"
#include "scene/building_graphics.h"
#include "scene/craters.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/particles.h"
#include "scene/ship_graphics.h"
#include "scene/static_layer.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/options_window.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/ingame/button_bar.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/ingame/resource_bar.h"
#include "ui/setup_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/combat/shots.h"
#include "world/combat/unit_rect.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/map/terrain.h"
#include "world/map/trench_pieces.h"
#include "world/map/trenches.h"
#include "world/map/water.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

// Changed together with g_EditStatusText through SetMode while the editor runs. EditorCloseWindow
// reads it to find the window to close, so that call has to come before a mode change.
std::uint8_t g_EditMode = EDIT_MODE_DEFAULT;
std::u16string g_EditStatusText;
TContainer* g_EditorTextureWindow = nullptr;
TContainer* g_EditorHeightsWindow = nullptr;
TContainer* g_EditorObjectsWindow = nullptr;
TContainer* g_EditorUnitsWindow = nullptr;
TContainer* g_EditorWaterWindow = nullptr;
TContainer* g_EditorGroundPictureWindow = nullptr;
TContainer* g_EditorToolbar = nullptr;
TContainer* g_EditorPlayersWindow = nullptr;
std::uint8_t g_bTextureBrushOn = 0;
std::uint8_t g_bHeightsBrushOn = 0;
// Shared by the texture and heights brushes, whose limits differ, so EnterEditMode clamps it on
// entering either mode.
std::uint8_t g_EditorBrushSize = 1;
std::uint8_t g_EditorSelectedPlayer = 0;
std::uint16_t g_EditorHouseType = EDITOR_NO_HOUSE_TYPE;
std::uint16_t g_EditorTexture = EDITOR_NO_TEXTURE;
std::uint8_t g_EditorUnitType = EDITOR_NO_UNIT_TYPE;
std::uint8_t g_EditorKeyA = 0;
// While this is set the frame shows how many ground pictures are on screen. It is tested before
// g_EditorKeyC, which shows the number on the whole map, so with both set just the first count
// appears.
std::uint8_t g_EditorKeyB = 0;
std::uint8_t g_EditorKeyC = 0;
std::uint8_t g_EditorKeyD = 0;
std::uint8_t g_bAdvancedPathEdit = 0;
// Two opposite corners in map cells, in the order x, y, x, y, as DrawEditorOverlay reads them.
std::int32_t g_EditorClipRect[4] = {2, 2, 3, 3};
// A request for one full redraw of the view. EditorFrame clears it after drawing, so a request
// made later in a frame is met in the next one.
std::uint8_t g_bEditorRedraw = 0;
// The point in map pixels and the cell below are refreshed by UpdateCursor at the start of a frame
// and keep their last values while the main menu is open. The cell may lie off the map, so check
// it before indexing a layer.
plat::Point g_EditorCursorPoint;
plat::Point g_EditorCursorCell;

// Redraws 5 cells to each side and 10 up and down, cut to the map: around cell (3, 4) on a 200 by
// 400 map that is x 0 to 8 and y 0 to 14. For a cell far outside, the cut rectangle is empty and
// nothing is drawn.
void RedrawMiniMapAround(const plat::Point& cell)
{
    TMiniMapRect r;
    r.x0 = std::max(0, cell.x - 5);
    r.x1 = std::min<std::int32_t>(g_MapWidth - 1, cell.x + 5);
    r.y0 = std::max(0, cell.y - 10);
    r.y1 = std::min<std::int32_t>(g_MapHeight - 1, cell.y + 10);
    if (r.x0 <= r.x1 && r.y0 <= r.y1)
        RedrawMiniMap(&r);
}

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
// The button shadow the editor's buttons draw under themselves.
bool g_ShadowLoaded = false;

// A row of the toolbar. The id goes into the button's m_ObjectMode, and the x position is the same
// for each row, so only y is kept.
struct TToolbarButton {
    std::uint32_t id;
    const char* picture;
    std::int16_t y;
    TButtonCallback onClick;
};
const TToolbarButton kToolbarButtons[] = {
    {266, "Exit.bmp", 431, OnEditorExit},         {267, "New.bmp", 17, OnEditorNewMap},
    {268, "Load.bmp", 56, OnEditorLoad},          {269, "Save.bmp", 97, OnEditorSave},
    {270, "Water.bmp", 135, OnWaterMode},         {271, "Textures.bmp", 174, OnTextureMode},
    {272, "Heights.bmp", 216, OnHeightsMode},     {273, "Objects.bmp", 256, OnObjectsMode},
    {274, "Units.bmp", 296, OnUnitsMode},         {611, "Options.bmp", 336, OnEditorOptions},
    {614, "Properties.bmp", 376, OnEditorProperties},
};
constexpr std::int16_t kToolbarWidth = 175;
constexpr std::int16_t kToolbarHeight = 479;

// The back buffer's real size comes first, and the global size serves while there is no back
// buffer.
std::int32_t ScreenWidth()
{
    return g_pDDSBack != nullptr ? g_pDDSBack->Width() : g_ScreenWidth;
}
std::int32_t ScreenHeight()
{
    return g_pDDSBack != nullptr ? g_pDDSBack->Height() : g_ScreenHeight;
}

void SetMode(std::uint8_t mode)
{
    g_EditMode = mode;
    g_EditStatusText = EditModeStatusText(mode);
}

// Returns a reference so that the caller can clear the global pointer itself. Modes without a
// window share one static null pointer, reset on each call so that nothing written to it survives.
TContainer*& ModeWindow(std::uint8_t mode)
{
    static TContainer* none = nullptr;
    switch (mode) {
    case EDIT_MODE_TEXTURE:
        return g_EditorTextureWindow;
    case EDIT_MODE_HEIGHTS:
        return g_EditorHeightsWindow;
    case EDIT_MODE_OBJECTS:
        return g_EditorObjectsWindow;
    case EDIT_MODE_UNITS:
        return g_EditorUnitsWindow;
    case EDIT_MODE_WATER:
        return g_EditorWaterWindow;
    default:
        none = nullptr;
        return none;
    }
}

// The pointer is cleared before the window is closed, so code that runs during the closing already
// sees it as gone and does not close it twice.
void CloseTracked(TContainer*& window)
{
    if (window != nullptr) {
        TContainer* w = window;
        window = nullptr;
        CloseWindow(w);
    }
}

// EditorInit registers these addresses and UntrackEditorWindows must take back exactly the same
// ones. A new window pointer therefore goes into both lists.
void TrackEditorWindows()
{
    for (TContainer** slot : {&g_EditorTextureWindow, &g_EditorHeightsWindow, &g_EditorObjectsWindow,
                              &g_EditorUnitsWindow, &g_EditorWaterWindow, &g_EditorGroundPictureWindow,
                              &g_EditorToolbar, &g_EditorPlayersWindow})
        TrackWindowPointer(slot);
}

void UntrackEditorWindows()
{
    for (TContainer** slot : {&g_EditorTextureWindow, &g_EditorHeightsWindow, &g_EditorObjectsWindow,
                              &g_EditorUnitsWindow, &g_EditorWaterWindow, &g_EditorGroundPictureWindow,
                              &g_EditorToolbar, &g_EditorPlayersWindow})
        UntrackWindowPointer(slot);
}

// Logs and returns false in one step, so EditorInit can leave with a single statement.
bool Fail(const char* message)
{
    ReportError(message);
    return false;
}

// The former surface is released first so that a repeated call does not leak it. The archive entry
// is only the source of the surface and is freed once that is made.
void LoadShadowTexture()
{
    plat::ReleaseSurface(g_pButtonShadow);
    std::uint32_t size = 0;
    if (std::uint8_t* entry = LoadLesEntry(INTERFACE_ARCHIVE_SLOT, "shadowforbutton.bmp", 0, &size)) {
        g_pButtonShadow = CreateSurfaceFromBmpMemory({entry, size});
        FreeLesEntry(entry);
    }
    g_ShadowLoaded = true;
}

// The cursor's map point and cell from the mouse and the view origin.
void UpdateCursor()
{
    std::int32_t mx = 0, my = 0;
    {
        std::lock_guard lock(g_InputLock);
        mx = g_MouseX;
        my = g_MouseY;
    }
    // Screen position plus view origin: the mouse at (100, 50) with the view at (400, 300) points
    // at map pixel (500, 350).
    g_EditorCursorPoint = {mx + g_ViewPixelX, my + g_ViewPixelY};
    plat::Point cell;
    GetCellFromPoint(static_cast<float>(g_EditorCursorPoint.x), static_cast<float>(g_EditorCursorPoint.y), cell);
    g_EditorCursorCell = cell;
}

bool CursorCellOnMap()
{
    return IsTileInMap(g_EditorCursorCell);
}

// The window is closed before the mode changes, because EditorCloseWindow picks the window by the
// current mode.
void ForceDefaultMode()
{
    QueueEditorNotice(u"IDS_CHANGEMODE_CANT", 320, 20);
    EditorCloseWindow();
    SetMode(EDIT_MODE_DEFAULT);
}

// A press made in another mode only brings the editor back to the default mode, and the picture is
// laid by the next press.
void GroundPictureWork(bool leftPress)
{
    if (g_EditorGroundPictureWindow == nullptr)
        return;
    if (leftPress) {
        if (g_EditMode != EDIT_MODE_DEFAULT) {
            ForceDefaultMode();
        } else {
            // AddPicture takes unsigned coordinates, so a point left of or above the map must be
            // stopped here or it would turn into a huge number.
            if (g_pCraters != nullptr && EditorGroundPicture() != 255 && g_EditorCursorPoint.x >= 0 &&
                g_EditorCursorPoint.y >= 0)
                g_pCraters->AddPicture(static_cast<std::uint32_t>(g_EditorCursorPoint.x),
                                       static_cast<std::uint32_t>(g_EditorCursorPoint.y), EditorGroundPicture());
            // AdvancedPathWork runs right after this in the frame. Turning its flag off here keeps
            // the same press from marking a path cell as well.
            if (g_bAdvancedPathEdit) {
                g_bAdvancedPathEdit = 0;
                QueueEditorNotice(u"IDS_ADVANCEDPATHEDIT_DISABLE", 320, 200);
            }
        }
    }
    // Queued for one frame and again in each frame, so the notice stays exactly as long as the
    // window is open.
    QueueEditorNotice(u"IDS_ANIMATIONEDIT_ENABLE", 300, 1);
}

// With the ground-picture window open and Ctrl held, the pictures within reach of the cursor are
// framed, and while the left button is held they are taken up.
void GroundPictureCtrlWork()
{
    constexpr float kReach = 30.0f;
    if (g_EditorGroundPictureWindow == nullptr || g_pCraters == nullptr || g_CtrlDown[MyPlayer] == 0)
        return;
    const float x = static_cast<float>(g_EditorCursorPoint.x), y = static_cast<float>(g_EditorCursorPoint.y);
    // The pictures are framed before any are taken up, so the pointers from PicturesNear are no
    // longer in use when DeleteNear runs. The drawing context also ends with this block.
    if (g_pDDSBack != nullptr) {
        plat::DrawContext dc(g_pDDSBack);
        if (dc) {
            dc.SelectPen({plat::kPenSolid, 1, 0xFF00FF});
            for (const TGroundPicture* p : g_pCraters->PicturesNear(x, y, kReach)) {
                // The frame reaches 30 pixels each way: a picture at x 500 with the view at 400 is
                // framed from 70 to 130 on the screen.
                const std::int32_t l = static_cast<std::int32_t>(p->m_X - kReach) - g_ViewPixelX;
                const std::int32_t t = static_cast<std::int32_t>(p->m_Y - kReach) - g_ViewPixelY;
                const std::int32_t r = l + 2 * static_cast<std::int32_t>(kReach), b = t + 2 * static_cast<std::int32_t>(kReach);
                dc.MoveTo(l, t);
                dc.LineTo(r, t);
                dc.LineTo(r, b);
                dc.LineTo(l, b);
                dc.LineTo(l, t);
            }
        }
    }
    bool held = false;
    {
        std::lock_guard lock(g_InputLock);
        held = g_bLButtonHeld != 0;
    }
    if (held)
        g_pCraters->DeleteNear(x, y, kReach);
}

// Works while the button is held, not just on the press, so dragging marks each cell the cursor is
// over in a frame.
void AdvancedPathWork()
{
    if (!g_bAdvancedPathEdit)
        return;
    QueueEditorNotice(u"IDS_ADVANCEDPATHEDIT_ENABLE", 300, 1);
    bool held = false;
    {
        std::lock_guard lock(g_InputLock);
        held = g_bLButtonHeld != 0;
    }
    if (!held)
        return;
    if (g_EditMode != EDIT_MODE_DEFAULT) {
        ForceDefaultMode();
        return;
    }
    // The cursor may rest beyond the map's edge: nothing is written there.
    if (!CursorCellOnMap() || g_pCellFlags == nullptr)
        return;
    // Plain dragging sets the cell's flag to 1 and dragging with Ctrl puts it back to 0.
    g_pCellFlags[g_EditorCursorCell.y * g_MapWidth + g_EditorCursorCell.x] = g_CtrlDown[MyPlayer] != 0 ? 0 : 1;
    {
        std::lock_guard lock(g_InputLock);
        // The press is used up here, so code that reads g_bLButtonDown afterwards does not act on
        // it again.
        g_bLButtonDown = 0;
    }
    // The pass map depends on the flag just written, so the area around the cell is worked out
    // anew.
    MakePartOfBasicMap(g_EditorCursorCell, 2);
    g_bEditorRedraw = 1;
}

void TurnSelectedTowardMouse()
{
    std::int32_t mx = 0, my = 0;
    {
        std::lock_guard lock(g_InputLock);
        mx = g_MouseX;
        my = g_MouseY;
    }
    // The direction runs from the middle of the screen to the mouse, not from each unit, so the
    // whole selection gets the same orientation.
    const std::uint8_t orient = GetOrientToPoint(static_cast<float>(ScreenWidth() / 2),
                                                 static_cast<float>(ScreenHeight() / 2), static_cast<float>(mx),
                                                 static_cast<float>(my));
    SetSelectedUnitsOrient(orient);
    // With no unit type chosen, the next left press in units mode does not place another unit.
    g_EditorUnitType = EDITOR_NO_UNIT_TYPE;
}

// Tool 0 is the brush, which paints, or erases with Ctrl. Another tool sets the cell's animation
// and collects the visible water spots again.
void WaterWork(bool leftPress, bool leftRelease)
{
    if (g_pWater == nullptr)
        return;
    const plat::Point c = g_EditorCursorCell;
    if (leftPress) {
        if (EditorWaterTool() == 0) {
            if (g_CtrlDown[MyPlayer] != 0) {
                g_pWater->EraseWaterBrush(g_EditorCursorPoint.x, g_EditorCursorPoint.y);
            } else {
                g_pWater->PaintWaterBrush(g_EditorCursorPoint.x, g_EditorCursorPoint.y);
                // After painting, water cells in a block 10 wide and 20 high around the cursor get
                // ground height 30. This includes water that was there before the stroke. Cells
                // off the map are skipped before the height map is indexed.
                for (std::int32_t y = c.y - 10; y <= c.y + 9; ++y)
                    for (std::int32_t x = c.x - 5; x <= c.x + 4; ++x)
                        if (IsTileInMap({x, y}) && g_pWater->GetWaterKind(x, y) != 0)
                            g_pHeightMap[y * g_MapWidth + x] = 30;
            }
        } else {
            g_pWater->SetWaterCellAnimIndex(g_EditorCursorPoint.x, g_EditorCursorPoint.y);
            g_pWater->CollectVisibleWaterSpots();
        }
        // Painting and erasing change where units can pass, so the pass map around the cursor is
        // made again.
        if (CursorCellOnMap())
            MakePartOfBasicMap(c, 20);
    }
    // The minimap and the view follow on release, not on each press.
    if (leftRelease && EditorWaterTool() == 0) {
        RedrawMiniMapAround(g_EditorCursorCell);
        g_bEditorRedraw = 1;
    }
}

// Gives the frame's mouse events to the current mode. A point over a window is not free, so clicks
// meant for a window do not also edit the map beneath it.
void ModeMouseWork(bool leftPress, bool leftRelease, bool rightClick)
{
    std::int32_t mx = 0, my = 0;
    {
        std::lock_guard lock(g_InputLock);
        mx = g_MouseX;
        my = g_MouseY;
    }
    const bool free = !EditorPointOverWindow(mx, my);
    switch (g_EditMode) {
    case EDIT_MODE_TEXTURE:
        if (!free)
            break;
        if (rightClick)
            CycleTextureTool();
        if (leftPress) {
            PaintTextureBrush(g_EditorTexture);
            g_bEditorRedraw = 1;
        }
        if (leftRelease)
            RedrawMiniMapAround(g_EditorCursorCell);
        break;
    case EDIT_MODE_HEIGHTS:
        g_bHeightsBrushOn = g_bHeightsBrushOn ? 0 : 1;
        if (free && leftRelease) {
            ApplyHeightsTool();
            RedrawMiniMapAround(g_EditorCursorCell);
        }
        break;
    case EDIT_MODE_OBJECTS:
        // Called even when the mouse is over a window, with the three events masked, so the mode's
        // own work still goes on in each frame.
        ObjectsModeMouse(free && leftPress, free && leftRelease, free && rightClick);
        break;
    case EDIT_MODE_UNITS:
        if (g_CtrlDown[MyPlayer] == 0)
            DrawUnitsPreview();
        if (free && leftPress && g_EditorUnitType != EDITOR_NO_UNIT_TYPE && CursorCellOnMap()) {
            // The ground is drawn raised by its height, so the height is added back to turn the
            // point seen under the cursor into the point on the ground. At height 50, map pixel y
            // 300 becomes ground y 350.
            const float lift = g_pHeightMap[g_EditorCursorCell.y * g_MapWidth + g_EditorCursorCell.x];
            const std::uint16_t index =
                CreateUnitAt(static_cast<float>(g_EditorCursorPoint.x), static_cast<float>(g_EditorCursorPoint.y) + lift,
                             g_EditorSelectedPlayer, g_EditorUnitType, 0);
            // The new unit is reached as the head of its player's list, so this relies on
            // CreateUnitAt putting it there. Sides without a player entry are left out.
            if (index != UNIT_NO_INDEX && g_EditorSelectedPlayer < 8 && g_Strateg[g_EditorSelectedPlayer] != nullptr &&
                g_Strateg[g_EditorSelectedPlayer]->FirstUnit != nullptr)
                g_Strateg[g_EditorSelectedPlayer]->FirstUnit->Orient = 2;
        }
        if (free && rightClick)
            TurnSelectedTowardMouse();
        break;
    case EDIT_MODE_WATER:
        if (free)
            WaterWork(leftPress, leftRelease);
        break;
    case EDIT_MODE_TRENCH:
        PlaceTrench();
        break;
    default:
        break;
    }
}

std::size_t MapPictureCount()
{
    return g_pCraters != nullptr ? g_pCraters->PictureCount() : 0;
}

// The texts, the clipboard outline, the cursor house's line and the port points.
void DrawEditorOverlay()
{
    plat::Surface* back = g_pDDSBack;
    if (back == nullptr)
        return;
    const std::int32_t w = ScreenWidth(), h = ScreenHeight();
    plat::DrawContext dc(back);
    if (!dc)
        return;
    dc.SelectFont(g_hFont2);
    dc.SetBkMode(plat::kBkTransparent);
    dc.SetTextColor(kWhite);
    dc.TextOut(w - 160, h - 240, g_EditStatusText);
    DrawTextAWithBackground(back, w - 160, h - 220, g_MapName, false);

    // Map cell to screen pixel: the cell's map pixel less the view origin.
    const auto pixelOf = [](std::int32_t x, std::int32_t y) {
        const plat::Point p = TileToPixel({x, y});
        return plat::Point{p.x - g_ViewPixelX, p.y - g_ViewPixelY};
    };
    const std::int32_t* r = g_EditorClipRect;
    // The first corner is repeated as the fifth so that the line closes.
    const plat::Point corners[5] = {pixelOf(r[0], r[1]), pixelOf(r[2], r[1]), pixelOf(r[2], r[3]), pixelOf(r[0], r[3]),
                                    pixelOf(r[0], r[1])};
    dc.SelectPen({plat::kPenSolid, 5, 0x1414C8});
    dc.Polyline(corners, 5);

    if (CursorCellOnMap() && g_pObjectMap != nullptr) {
        const std::uint16_t code = g_pObjectMap[g_EditorCursorCell.y * g_MapWidth + g_EditorCursorCell.x];
        if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) {
            const std::uint32_t player = HouseCodePlayer(code), index = HouseCodeIndex(code);
            // The code in the object map is only a number, so the player and the index are checked
            // against the house arrays before use.
            if (player < 8 && g_pHouse[player] != nullptr && index < NumHouse[player]) {
                const THouse& house = g_pHouse[player][index];
                const std::int32_t lift = g_pHeightMap[g_EditorCursorCell.y * g_MapWidth + g_EditorCursorCell.x];
                dc.SelectPen({plat::kPenSolid, 1, kWhite});
                // The line from door to exit is raised by the ground height under the cursor, the
                // same for both ends, to match the raised ground.
                dc.MoveTo(static_cast<int>(house.DoorX) - g_ViewPixelX, static_cast<int>(house.DoorY) - lift - g_ViewPixelY);
                dc.LineTo(static_cast<int>(house.ExitX) - g_ViewPixelX, static_cast<int>(house.ExitY) - lift - g_ViewPixelY);
            }
        }
    }
    for (const TPortPoint& p : g_PortPoints) {
        const plat::Point at = pixelOf(p.x, p.y);
        // An 8 by 8 square centred 48 pixels to the right of the cell's pixel.
        dc.FillRect({at.x + 44, at.y - 4, at.x + 52, at.y + 4}, 0xC08040);
    }
}

} // namespace

const char16_t* EditModeStatusText(std::uint8_t mode)
{
    switch (mode) {
    case EDIT_MODE_DEFAULT:
        return u" Default Mode ";
    case EDIT_MODE_TEXTURE:
        return u" Texture Mode ";
    case EDIT_MODE_HEIGHTS:
        return u" Heights Mode ";
    case EDIT_MODE_OBJECTS:
        return u"Objects Mode";
    case EDIT_MODE_UNITS:
        return u"Units Mode";
    case EDIT_MODE_WATER:
        return u" Water Mode ";
    case EDIT_MODE_TRENCH:
        return u"Trench Mode";
    default:
        return u"";
    }
}

// Looks the text up by id and shows it at x 50 for the given number of frames. Callers that want a
// lasting notice queue it with 1 in each frame.
void QueueEditorNotice(const char16_t* textId, std::int32_t y, std::uint16_t frames)
{
    g_TextRenderer.QueueText(50, y, GetResString(textId), frames, kWhite, 0);
}

bool EditorPointOverWindow(std::int32_t x, std::int32_t y)
{
    return FindWindowAt(x, y) != nullptr;
}

plat::Point EditorCurrentMapPoint()
{
    return g_EditorCursorPoint;
}

plat::Point EditorCurrentTile()
{
    return g_EditorCursorCell;
}

// ---- life -------------------------------------------------------------------------------------------

void StartEditor()
{
    // Set before EditorInit, so code called during the loading already sees the editor as running.
    // The failure path clears it again.
    g_bEditorMode = 1;
    g_bPaused = 0;
    if (g_MainMenuWindow != nullptr) {
        CloseWindow(g_MainMenuWindow);
        g_MainMenuWindow = nullptr;
    }
    SetViewSizeByScreen();
    if (!EditorInit()) {
        ReportError("EditorInit() FAILED");
        // Nothing half built stays: the editor is freed and the front menu comes back.
        MenuServices().exitToMenu();
        // Cleared here as well, so the flag is down whatever the return to the menu did.
        g_bEditorMode = 0;
        return;
    }
    MenuServices().changeScreenMode(g_ScreenMode);
}

// Loads the session in numbered steps. A failing step returns at once and leaves what was loaded
// before it, so the caller must free the editor, as StartEditor does. A missing editor archive is
// only logged and the loading goes on.
bool EditorInit()
{
    // 1
    ResumeLoaderThread();
    // The editor's session is a game's lifetime: everything that lives for one starts afresh.
    BeginLifetime(TLifetime::Game);
    TrackEditorWindows();
    CreateCraters();
    ResetPlayerSlots();
    // 2
    if (!Load_LesHeader(LES_SLOT_EDITOR, LES_PATH_EDITOR))
        ReportError("Load_LesHeader() FAILED");
    // 3
    LoadEditorBrush();
    InitSelection();
    InitUnitsAndHouses();
    // 4
    if (!ShotsInit())
        return Fail("Load_SNARIAD_problems");
    if (!LoadObjects())
        return Fail("ObjectsInit() FAILED");
    DrawLoadingBar(2);
    // 5
    if (!InitResourceMultipliers())
        return Fail("ResourcesInit() FAILED");
    if (!LoadBasicParametrs())
        return Fail("LoadBasicParametrs() FAILED");
    DrawLoadingBar(13);
    // 6
    LoadShadowTexture();
    LoadAnimationList();
    if (!InitPathFinding())
        return Fail("PathInit() FAILED");
    DrawLoadingBar(14);
    // 7
    delete g_pWater;
    g_pWater = new TWaterMap;
    StartSessionParticles();
    if (g_pWater == nullptr)
        return Fail("Water initialization FAILED");
    // 8
    if (!LoadMap(EDITOR_START_MAP, true, nullptr))
        return Fail("MapInit() FAILED");
    // The minimap is fitted after the map is loaded, because the map's size is known only then.
    FitMiniMapToMap();
    if (!LoadMapGraphics())
        return Fail("MapInit() FAILED");
    TrenchesInit();
    DrawLoadingBar(95);
    // 9: the editor works on odd view rows and columns.
    {
        std::lock_guard lock(g_InputLock);
        // An even origin steps back one, or forward from the map's first column or row.
        if (g_ViewX % 2 == 0)
            g_ViewX = static_cast<std::uint16_t>(g_ViewX > 0 ? g_ViewX - 1 : 1);
        if (g_ViewY % 2 == 0)
            g_ViewY = static_cast<std::uint16_t>(g_ViewY > 0 ? g_ViewY - 1 : 1);
    }
    ScrollMap(0, 0);
    // The cursor's map point includes the view's pixel origin, so it is worked out after the view
    // has been placed.
    UpdateCursor();
    LoadColors();
    // 10
    if (!MiniMapInit())
        return Fail("MiniMapInit() FAILED");
    if (!MakeShipTable())
        return Fail("ShipInit() FAILED");
    if (!LoadMinimapFrame())
        return Fail("InterfaceGPInit() FAILED");
    // 11
    RenderMapView(0);
    RedrawMiniMap(nullptr);
    DrawLoadingBar(100);
    ToggleEditorToolbar();
    // The first frame draws the view again, over what the front menu left in the back buffer.
    g_bEditorRedraw = 1;
    return true;
}

// Frees what EditorInit and the session set up. It also has to cope with an init that stopped
// early, since StartEditor comes here by way of the menu on failure.
void EditorFree()
{
    TrenchesFree();
    FreeShipTables();
    g_EditorSelectedPlayer = 0;
    g_EditMode = EDIT_MODE_DEFAULT;
    CloseLes(LES_SLOT_EDITOR);
    FreeEditorBrush();
    FreeCraters();
    FreeMinimapFrame();
    FreeMiniMap();
    FreeSelection();
    SetCursorMode(CURSOR_MODE_NORMAL);
    DoneUnitsAndHouses();
    // The list of visible houses is emptied along with the houses, so no entry outlasts them.
    g_VisibleHouses.clear();
    ClearPanelIcons();
    FreeObjects();
    delete g_pWater;
    g_pWater = nullptr;
    EndSessionParticles();
    FreeMapGraphics();
    FreeMapResources();
    if (!FreeAnimations())
        ReportError("Проблемы с выгрузкой анимации!!!");
    ShotsFree();
    if (g_ShadowLoaded) {
        plat::ReleaseSurface(g_pButtonShadow);
        g_ShadowLoaded = false;
    }
    FreeHousesAndUnitsMap();
    FreeHouseTypeGraphics();
    FreeUnitAndHouseTypes();
    FreePathBuffers();
    // The windows are closed while their pointers are still tracked, and the tracking ends
    // afterwards.
    CloseAllWindows();
    UntrackEditorWindows();
    // The interface slot is opened again on the standard archive, so the front menu finds its
    // pictures there whatever the editor had in the slot.
    CloseLes(INTERFACE_ARCHIVE_SLOT);
    Load_LesHeader(INTERFACE_ARCHIVE_SLOT, INTERFACE_ARCHIVE_PATH);
    if (!FreeInterfaceSlots())
        ReportError("Проблемы с выгрузкой графики интерфейса!!!");
    EndLifetime(TLifetime::Game);
    g_bEditorMode = 0;
}

// Only sets the window pointers to null and closes nothing, so the windows must be gone already or
// they would be lost. The brush size and the clipboard rectangle are not touched here.
void ResetEditorSession()
{
    g_EditMode = EDIT_MODE_DEFAULT;
    g_EditStatusText = EditModeStatusText(EDIT_MODE_DEFAULT);
    g_EditorTextureWindow = g_EditorHeightsWindow = g_EditorObjectsWindow = g_EditorUnitsWindow = nullptr;
    g_EditorWaterWindow = g_EditorGroundPictureWindow = g_EditorToolbar = g_EditorPlayersWindow = nullptr;
    g_bTextureBrushOn = g_bHeightsBrushOn = 0;
    g_bAdvancedPathEdit = 0;
    g_EditorKeyA = g_EditorKeyB = g_EditorKeyC = g_EditorKeyD = 0;
    g_EditorTexture = EDITOR_NO_TEXTURE;
    g_EditorUnitType = EDITOR_NO_UNIT_TYPE;
    g_EditorHouseType = EDITOR_NO_HOUSE_TYPE;
    g_EditorSelectedPlayer = 0;
}

// Appends five lines and does not clear the list first. The flags and types are small integers,
// which std::to_string writes as numbers, not characters.
void ListEditorSession(std::vector<std::string>& lines)
{
    auto open = [](const TContainer* w) { return w != nullptr ? "open" : "closed"; };
    lines.push_back("mode " + std::to_string(g_EditMode));
    // The first value is wrapped in std::string because two plain character pointers cannot be
    // joined with a plus sign.
    lines.push_back("windows toolbar " + std::string(open(g_EditorToolbar)) + " textures " + open(g_EditorTextureWindow) +
                    " heights " + open(g_EditorHeightsWindow) + " objects " + open(g_EditorObjectsWindow) + " units " +
                    open(g_EditorUnitsWindow) + " water " + open(g_EditorWaterWindow) + " ground " +
                    open(g_EditorGroundPictureWindow) + " players " + open(g_EditorPlayersWindow));
    lines.push_back("brushes " + std::to_string(g_bTextureBrushOn) + " " + std::to_string(g_bHeightsBrushOn) +
                    " path edit " + std::to_string(g_bAdvancedPathEdit));
    lines.push_back("keys " + std::to_string(g_EditorKeyA) + " " + std::to_string(g_EditorKeyB) + " " +
                    std::to_string(g_EditorKeyC) + " " + std::to_string(g_EditorKeyD));
    lines.push_back("chosen texture " + std::to_string(g_EditorTexture) + " unit " + std::to_string(g_EditorUnitType) +
                    " house " + std::to_string(g_EditorHouseType) + " player " +
                    std::to_string(g_EditorSelectedPlayer));
}

void ListEditorMap(std::vector<std::string>& lines)
{
    lines.push_back("clipboard rectangle " + std::to_string(g_EditorClipRect[0]) + " " +
                    std::to_string(g_EditorClipRect[1]) + " " + std::to_string(g_EditorClipRect[2]) + " " +
                    std::to_string(g_EditorClipRect[3]));
}

// Cells 2 to 3 lie inside even the smallest size the editor offers, so the rectangle can be drawn
// on a fresh map.
void ResetEditorClipRect()
{
    g_EditorClipRect[0] = 2;
    g_EditorClipRect[1] = 2;
    g_EditorClipRect[2] = 3;
    g_EditorClipRect[3] = 3;
}

void ResetEditorMapState()
{
    // What the last map held goes with it: its port points, ground pictures, trenches, water, the
    // clipboard's rectangle; the map's lifetime begins.
    ResetMapContents();
}

// The size is saved across DestroyMap, so the new map is as large as the one it replaces. If
// CreateMap fails, the view is not redrawn.
bool EditorNewMap()
{
    const std::uint16_t w = g_MapWidth, h = g_MapHeight;
    DestroyMap();
    g_MapWidth = w;
    g_MapHeight = h;
    if (!CreateMap())
        return false;
    RedrawMiniMap(nullptr);
    RenderMapView(0);
    return true;
}

// The tool window is closed before the file is tried, so it stays closed even when loading fails.
// The mode itself is not changed.
bool EditorLoadMap(const std::string& name)
{
    // The tool window of the current mode belongs to the map it was opened on.
    EditorCloseWindow();
    if (!LoadMapFile(name.c_str(), nullptr))
        return false;
    FitMiniMapToMap();
    {
        // A loaded map is shown from where the editor shows its first one, not from where the
        // map before it was scrolled to (which may lie outside this one).
        std::lock_guard lock(g_InputLock);
        // An odd origin, as EditorInit requires of the view.
        g_ViewX = 1;
        g_ViewY = 1;
    }
    ScrollMap(0, 0);
    LoadMinimapFrame();
    RenderMapView(0);
    RedrawMiniMap(nullptr);
    return true;
}

// Needs the layers already made for g_MapCellCount cells. Heights come out between 50 and 54. The
// cell flags are not written here.
void FillFreshMapCells()
{
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        g_pObjectMap[i] = kObjectFree;
        // The look of a fresh map, not the simulation: the library generator is enough.
        g_pHeightMap[i] = static_cast<std::uint8_t>(50 + std::rand() % 5);
        TMapCell& cell = g_pCellInfo[i];
        cell = TMapCell{};
        cell.base = 1;
        cell.shade = 1;
    }
}

// The box belongs to the window, and the caller only borrows the pointer. A null window or a
// refused child gives null, so the result must be checked.
TChoiceBox* AddEditorChoice(TContainer* window, const char* owner, std::uint32_t colour, std::uint16_t x,
                            std::uint16_t y, std::uint16_t w, std::uint16_t h)
{
    auto* box = window != nullptr ? window->AddOwnedChild(new TChoiceBox(1), owner) : nullptr;
    if (box == nullptr)
        return nullptr;
    box->SetCaption(PICTURE_PRIVATE, "EdIntHW_CBT.bmp");
    box->SetFont(g_hFont2, colour);
    box->SetLayout(25);
    box->SetLabels(PICTURE_PRIVATE, "SliderBig.bmp", PICTURE_PRIVATE, "Upbtn1.bmp", PICTURE_PRIVATE, "Downbtn1.bmp",
                   PICTURE_NONE, {});
    box->SetOffsets(7, 4);
    box->Place(x, y, w, h);
    box->MarkPicturesForRelease();
    return box;
}

// Makes the layers for the current g_MapWidth and g_MapHeight, which the caller sets beforehand.
// The contents are reset and filled first, and the pass map and shading follow because they are
// worked out from them.
bool CreateMap()
{
    {
        std::lock_guard lock(g_InputLock);
        g_ViewX = 2;
        g_ViewY = 2;
    }
    if (!SetMapGeometry()) {
        ReportError("CreateMap() FAILED");
        return false;
    }
    ResetEditorMapState();
    FillFreshMapCells();
    if (g_pWater != nullptr)
        g_pWater->ClearWaterGrid();
    MakeBasicMap();
    // The factor makes 200 cells equal 1.0, so a 200 by 400 map has scales 1.0 and 2.0.
    g_MiniMapScaleX = g_MapWidth * 0.005f;
    g_MiniMapScaleY = g_MapHeight * 0.005f;
    UpdateTileShading(0, g_MapWidth, 0, g_MapHeight);
    return true;
}

// ---- the toolbar and the modes ----------------------------------------------------------------------

bool ToggleEditorToolbar()
{
    if (g_EditorToolbar != nullptr) {
        CloseTracked(g_EditorToolbar);
        return false;
    }
    TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
    auto* bar = new TContainer(PICTURE_PRIVATE, "Background.bmp");
    if (PushWindow(bar) == nullptr) {
        // A full stack has not taken the window over, so it is deleted here.
        delete bar;
        ReportError("ToggleEditorToolbar: the window stack is full");
        return false;
    }
    bar->m_ObjectMode = EDITOR_TOOLBAR_ID;
    bar->m_X = static_cast<std::int16_t>(ScreenWidth() - 209);
    bar->m_Y = 24;
    bar->m_W = kToolbarWidth;
    bar->m_H = kToolbarHeight;
    for (const TToolbarButton& b : kToolbarButtons)
        if (TButton* button = CreateMenuButton(25, b.y, bar, b.picture, PICTURE_PRIVATE, nullptr, nullptr, b.onClick)) {
            button->m_ObjectMode = b.id;
            button->m_W = 128;
            button->m_H = 26;
        }
    bar->MarkPicturesForRelease();
    // Whoever closes the toolbar (Exit, F1, the whole stack) leaves no pointer to it behind.
    bar->m_OnDestroy = [](TContainer* w) {
        if (g_EditorToolbar == w)
            g_EditorToolbar = nullptr;
    };
    g_EditorToolbar = bar;
    return true;
}

// Places an open toolbar again from the current screen width, for example at x 840 on a screen
// 1024 wide. Without a toolbar it does nothing.
void PlaceEditorToolbar()
{
    if (g_EditorToolbar == nullptr)
        return;
    g_EditorToolbar->m_X = static_cast<std::int16_t>(ScreenWidth() - 184);
    g_EditorToolbar->m_Y = 23;
}

// Undoes what the current mode switched on and closes its window, but leaves g_EditMode alone. The
// caller sets the next mode afterwards.
void EditorCloseWindow()
{
    switch (g_EditMode) {
    case EDIT_MODE_TEXTURE:
        g_EditorTexture = EDITOR_NO_TEXTURE;
        break;
    case EDIT_MODE_WATER:
        if (g_pWater != nullptr)
            g_pWater->m_bWaterEditMode = 0;
        break;
    default:
        break;
    }
    CloseTracked(ModeWindow(g_EditMode));
}

// Handles three cases: modes without a window, a window that is already open, and a change to a
// mode whose window must be opened. An unknown mode number ends in the default mode.
void EnterEditMode(std::uint8_t mode)
{
    if (mode == EDIT_MODE_DEFAULT || mode == EDIT_MODE_TRENCH || mode > EDIT_MODE_TRENCH) {
        // The brush of the mode left goes with its window: no outline follows the cursor.
        g_bTextureBrushOn = 0;
        g_bHeightsBrushOn = 0;
        EditorCloseWindow();
        SetMode(mode > EDIT_MODE_TRENCH ? EDIT_MODE_DEFAULT : mode);
        return;
    }
    // A reference to the global pointer, so closing through it clears the global and not a copy.
    // The heights window is just hidden and shown by its button, while leaving the mode really
    // closes it.
    TContainer*& own = ModeWindow(mode);
    if (own != nullptr) {
        // The button of the open window closes it; the mode stays what it was.
        if (mode == EDIT_MODE_HEIGHTS)
            own->m_Visible = own->m_Visible ? 0 : 1;
        else
            CloseTracked(own);
        return;
    }
    // Units need a player to belong to. The refusal comes before the old window is closed, so the
    // present mode goes on undisturbed.
    if (mode == EDIT_MODE_UNITS && g_wNumPlayer == 0)
        return;
    g_bTextureBrushOn = 0;
    g_bHeightsBrushOn = 0;
    // Must come before the new window opens and before SetMode, since it works on the mode being
    // left.
    EditorCloseWindow();
    switch (mode) {
    case EDIT_MODE_TEXTURE:
        OpenTextureWindow();
        // The size is clamped before the outline is built from it, so the outline matches the
        // brush that will paint.
        g_EditorBrushSize = std::min(g_EditorBrushSize, EDITOR_TEXTURE_BRUSH_MAX);
        BuildBrushOutline(g_EditorBrushSize);
        g_bTextureBrushOn = 1;
        // Leaving texture mode sets the texture to EDITOR_NO_TEXTURE, so entering starts again
        // with the first one.
        g_EditorTexture = 0;
        break;
    case EDIT_MODE_HEIGHTS:
        OpenHeightsWindow();
        g_EditorBrushSize = std::max(g_EditorBrushSize, EDITOR_HEIGHTS_BRUSH_MIN);
        BuildBrushOutline(g_EditorBrushSize);
        g_bHeightsBrushOn = 1;
        break;
    case EDIT_MODE_OBJECTS:
        OpenObjectsWindow();
        break;
    case EDIT_MODE_UNITS:
        EditorOpenUnitsWindow();
        break;
    case EDIT_MODE_WATER:
        EditorOpenWaterWindow();
        if (g_pWater != nullptr) {
            g_pWater->SetWaterBrushSize(2);
            g_pWater->m_bWaterEditMode = 1;
        }
        break;
    default:
        break;
    }
    SetMode(mode);
}

void OnTextureMode(TButton*, std::int32_t, std::int32_t)
{
    EnterEditMode(EDIT_MODE_TEXTURE);
}
void OnHeightsMode(TButton*, std::int32_t, std::int32_t)
{
    EnterEditMode(EDIT_MODE_HEIGHTS);
}
void OnObjectsMode(TButton*, std::int32_t, std::int32_t)
{
    EnterEditMode(EDIT_MODE_OBJECTS);
}
void OnUnitsMode(TButton*, std::int32_t, std::int32_t)
{
    EnterEditMode(EDIT_MODE_UNITS);
}
void OnWaterMode(TButton*, std::int32_t, std::int32_t)
{
    EnterEditMode(EDIT_MODE_WATER);
}

void OnEditorOptions(TButton*, std::int32_t, std::int32_t)
{
    // The window opens after the button's callback has returned, so the window stack does not
    // change beneath it.
    DeferScreenChange([] { OpenOptionsWindow(); });
}

void OnEditorProperties(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] { TogglePlayersWindow(); });
}

namespace {

void ExitConfirmed(TButton* button, std::int32_t x, std::int32_t y)
{
    // The confirm box goes first. The deferred step captures nothing, so it does not matter that
    // the button is gone by the time it runs.
    CloseParentWindow(button, x, y);
    DeferScreenChange([] {
        CloseTracked(g_EditorToolbar);
        for (TContainer** w : {&g_EditorTextureWindow, &g_EditorHeightsWindow, &g_EditorObjectsWindow,
                               &g_EditorUnitsWindow, &g_EditorWaterWindow, &g_EditorGroundPictureWindow})
            CloseTracked(*w);
        // The game's end: the remaining windows, the editor itself, then the front menu.
        MenuServices().exitToMenu();
    });
}

void NewMapConfirmed(TButton* button, std::int32_t x, std::int32_t y)
{
    CloseParentWindow(button, x, y);
    DeferScreenChange([] { EditorNewMap(); });
}

} // namespace

void OnEditorExit(TButton*, std::int32_t, std::int32_t)
{
    ShowConfirmBox(-1, -1, GetResString(u"IDS_EDITOR_SURE"), ExitConfirmed, CloseParentWindow);
}

void OnEditorNewMap(TButton*, std::int32_t, std::int32_t)
{
    ShowConfirmBox(-1, -1, GetResString(u"IDS_EDITOR_SURE"), NewMapConfirmed, CloseParentWindow);
}

void OnEditorLoad(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] {
        CreateLoadGameWindow();
        MenuServices().changeScreenMode(0);
    });
}

void OnEditorSave(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] {
        MenuServices().changeScreenMode(0);
        MakeSaveGameMenu();
    });
}

// ---- the frame ----------------------------------------------------------------------------------------

void EditorBuildUnitDrawLists()
{
    g_UnitsDrawLate.clear();
    g_UnitsDrawTinted.clear();
    g_UnitsDrawSorted.clear();
    const auto file = [](TUnit* head) {
        for (TUnit* u = head; u != nullptr; u = u->m_pNext) {
            // A unit's point is on the ground: its cell is the flat one, as in the game.
            const plat::Point cell = PixelToFlatCell(u->X, u->Y);
            if (cell.x != u->MapX || cell.y != u->MapY)
                MoveUnitToCell(cell.x, cell.y, u);
            // The rectangle is refreshed before the test against the view, which would otherwise
            // use the unit's former position. A unit just touching the view's edge counts as
            // visible.
            RefreshUnitRect(u);
            if (u->m_RectRight < g_ViewPixelX || u->m_RectLeft > g_ViewPixelRight || u->m_RectBottom < g_ViewPixelY ||
                u->m_RectTop > g_ViewPixelBottom) {
                u->m_bOnScreen = 0;
                continue;
            }
            u->m_bOnScreen = 1;
            const TUnitDrawRecord record{u, static_cast<std::int32_t>(u->X),
                                         static_cast<std::int32_t>(u->Y - u->GroundHeight)};
            // Height is asked first, so a dead unit above 1.0 still goes to the late list.
            if (u->Height > 1.0f) {
                g_UnitsDrawLate.push_back(record);
            } else if (u->Dead == 0) {
                g_UnitsDrawSorted.push_back(record);
            } else {
                // A dead unit moves to the tinted list when its animation reaches the last
                // picture: with 8 pictures, sprite 7 goes there and sprite 3 is still sorted with
                // the living. Without unit data the size is 0, and no sprite from 0 up matches -1.
                const int size = u->Basic != nullptr && u->NumWork < UNIT_COUNT_WORK ? u->Basic->AnimationSize[u->NumWork] : 0;
                (static_cast<int>(u->NumSprite) == size - 1 ? g_UnitsDrawTinted : g_UnitsDrawSorted).push_back(record);
            }
        }
    };
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p)
        if (g_Strateg[p] != nullptr)
            file(g_Strateg[p]->FirstUnit);
    file(g_NeutralUnitList);
    // The stable sort keeps units that compare equal in the order they were filed, so overlapping
    // units do not swap places from one build to the next.
    for (auto* list : {&g_UnitsDrawLate, &g_UnitsDrawTinted, &g_UnitsDrawSorted})
        std::stable_sort(list->begin(), list->end(), DrawOrderLess);
}

// Draws one frame from back to front: the map, the previews and frames of the tools, the panels,
// the windows, the texts, the overlay. With the main menu open the map work is skipped, but
// windows and texts are still drawn.
void EditorFrame()
{
    // 1
    if (g_pDDSBack == nullptr)
        return;
    const bool menu = g_MainMenuWindow != nullptr;
    if (!menu)
        UpdateCursor();
    // The buttons are copied once under the lock, so the steps given these copies see the same
    // press even if the input changes meanwhile.
    bool leftPress = false, leftRelease = false, rightClick = false;
    {
        std::lock_guard lock(g_InputLock);
        leftPress = g_bLButtonDown != 0;
        leftRelease = g_bLButtonUp != 0;
        rightClick = g_bRButtonUp != 0;
    }
    // 2
    PollLoaderResult();
    // The view is rendered again only on request, and both flags are cleared after the drawing.
    if (g_bEditorRedraw || g_bMapViewDirty) {
        RenderMapView(0);
        g_bEditorRedraw = 0;
        g_bMapViewDirty = 0;
    }
    if (!menu) {
        // 3
        DrawMapScene();
        // 4, 5
        GroundPictureWork(leftPress);
        AdvancedPathWork();
        // 6
        ModeMouseWork(leftPress, leftRelease, rightClick);
        // 7
        if (g_EditorKeyB) {
            g_TextRenderer.QueueText(30, 290, GetResString(u"IDS_EDITOR_PICTURES_ON_SCREEN"), 1, kWhite, 0);
            // Without ground pictures loaded the count shown is 0.
            const std::u16string n = plat::Utf8ToUtf16(std::to_string(g_pCraters ? g_pCraters->CountVisible() : 0));
            g_TextRenderer.QueueText(150, 290, n.c_str(), 1, kWhite, 0);
        } else if (g_EditorKeyC) {
            g_TextRenderer.QueueText(30, 290, GetResString(u"IDS_EDITOR_PICTURES_ON_MAP"), 1, kWhite, 0);
            const std::u16string n = plat::Utf8ToUtf16(std::to_string(MapPictureCount()));
            g_TextRenderer.QueueText(150, 290, n.c_str(), 1, kWhite, 0);
        }
        // 8
        GroundPictureCtrlWork();
        // 9
        DrawMiniMap();
        CreateInGameButtonBar();
        DrawResourceBar();
    }
    // Windows come after the map and the panels so that they lie on top, and the queued texts go
    // over the windows.
    DrawAllWindows();
    g_TextRenderer.DrawEntries();
    // 10
    if (!menu)
        DrawEditorOverlay();
    // 11
    PresentFrame();
}
