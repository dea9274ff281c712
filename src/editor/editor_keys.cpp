/*
 * Turns the editor's key messages into actions on the map, the view and the editor's windows.
 * EditorHandleMessage sorts messages by kind, lets through only a range of key codes, and hands
 * presses to KeyDown, releases to KeyUp and typed characters to the window queue. Combinations
 * rest on shared held flags: a press sets the flag of Shift, Ctrl, A, B, C or D, the matching
 * release clears it, and later presses read it. The letter commands act on the press and the
 * function keys on the release. The helpers above KeyDown do the counting, scrolling, brush sizing
 * and mass destruction it calls for.
 */
#include "editor/editor_keys.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "editor/clipboard.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "editor/map_writer.h"
#include "platform/events.h"
#include "platform/text.h"
#include "scene/craters.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "ui/frontend/menus.h"
#include "ui/panel.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/water.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

std::uint8_t g_bEditorPlayersWindowOpen = 0;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kKeyShift = 16, kKeyCtrl = 17, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40,
                        kKeyDelete = 46, kKeyNumPlus = 107, kKeyNumMinus = 109, kKeyF1 = 112, kKeyF2 = 113,
                        kKeyF3 = 114, kKeyF5 = 116;

// The held flags are kept per player, and the editor reads and writes the entry of MyPlayer, the
// same one KeyDown sets and KeyUp clears.
bool Shift()
{
    return g_ShiftDown[MyPlayer] != 0;
}
bool Ctrl()
{
    return g_CtrlDown[MyPlayer] != 0;
}

// Odd cells move to the next higher even one: 7 becomes 8 and 6 stays. The remainder of a negative
// odd number is -1, not 0, so -3 also moves up, to -2.
std::int32_t RoundUpEven(std::int32_t v)
{
    return v % 2 != 0 ? v + 1 : v;
}

// Shows the label, a space and the number as one line of queued screen text.
void QueueCount(const char16_t* label, std::uint32_t n)
{
    const std::u16string text = label + plat::Utf8ToUtf16(" " + std::to_string(n));
    g_TextRenderer.QueueText(50, 290, text.c_str(), 100, kWhite, 0);
}

// Covers the player slots below both g_wNumPlayer and 8, the same slots DestroyAllHouses empties.
std::uint32_t HouseTotal()
{
    std::uint32_t n = 0;
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p)
        n += NumHouse[p];
    return n;
}

std::uint32_t UnitTotal()
{
    std::uint32_t n = 0;
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p)
        n += NumUnits[p];
    return n;
}

void DestroyAllHouses()
{
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        // The array pointer and the count are read again on every pass, so a change made while a
        // house is being destroyed ends the loop in time.
        for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i) {
            THouse& h = g_pHouse[p][i];
            if (h.Destroyed)
                continue;
            // Hit points and the Destroyed mark are set before the call, so DestroyHouse already
            // finds the house dead. The mark also keeps a house that was destroyed earlier from
            // going through it twice.
            h.HitPoints = -16000.0f;
            h.Destroyed = 1;
            DestroyHouse(&h, static_cast<std::uint8_t>(p));
        }
        // Cleared only after the loop, which uses the count as its bound.
        NumHouse[p] = 0;
    }
    RedrawMiniMapAround(g_EditorCursorCell);
}

// The view moves one cell per key message and stops short of the map's edges. Left and up go no
// lower than 1. To the right, a map 200 wide with 20 columns in view lets the view start at 178 at
// most, and downwards 10 rows are kept in reserve instead of 2.
void ScrollKey(std::uint32_t key)
{
    switch (key) {
    case kKeyLeft:
        if (g_ViewX > 1)
            ScrollMap(-1, 0);
        break;
    case kKeyUp:
        if (g_ViewY > 1)
            ScrollMap(0, -1);
        break;
    case kKeyRight:
        if (static_cast<std::int32_t>(g_ViewX) < g_MapWidth - g_ViewCols - 2)
            ScrollMap(1, 0);
        break;
    case kKeyDown:
        if (static_cast<std::int32_t>(g_ViewY) < g_MapHeight - g_ViewRows - 10)
            ScrollMap(0, 1);
        break;
    default:
        break;
    }
}

// Ctrl and a digit: the brush size of the current mode, when the digit is one of its sizes.
void BrushDigit(std::uint8_t digit)
{
    // A digit outside the mode's range changes nothing. Texture and heights share
    // g_EditorBrushSize and rebuild the outline at once, while the water brush keeps its size in
    // g_pWater.
    switch (g_EditMode) {
    case EDIT_MODE_TEXTURE:
        if (digit <= EDITOR_TEXTURE_BRUSH_MAX) {
            g_EditorBrushSize = digit;
            BuildBrushOutline(digit);
        }
        break;
    case EDIT_MODE_HEIGHTS:
        // The outline knows sizes up to 7; a larger size keeps the outline it has.
        if (digit >= EDITOR_HEIGHTS_BRUSH_MIN) {
            g_EditorBrushSize = digit;
            BuildBrushOutline(digit);
        }
        break;
    case EDIT_MODE_WATER:
        // The water brush has outlines for sizes 1 to 8 only: 0 would have no outline at all and 9
        // a larger one than its store.
        if (digit >= 1 && digit <= 8 && g_pWater != nullptr)
            g_pWater->SetWaterBrushSize(digit);
        break;
    default:
        break;
    }
}

// Works in two passes. Modifiers and arrows come first: the modifiers are tracked even while a
// front screen is open, and the arrows are swallowed there. The letter commands follow, most of
// them silent while the players window is open. Ctrl with a digit is reached only when no case
// above has returned.
void KeyDown(std::uint32_t key)
{
    const bool blocked = g_bEditorPlayersWindowOpen != 0;
    // Letters typed into a front screen (the save window's name) are no editor keys.
    const bool screen = g_MainMenuWindow != nullptr;
    switch (key) {
    case kKeyShift:
        g_ShiftDown[MyPlayer] = 1;
        return;
    case kKeyCtrl:
        g_CtrlDown[MyPlayer] = 1;
        return;
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown:
        if (!screen)
            ScrollKey(key);
        return;
    default:
        break;
    }
    if (screen)
        return;
    switch (key) {
    case kKeyDelete:
        if (blocked)
            return;
        DeleteSelectedUnits();
        if (g_EditorHouseType == 22 && Shift())
            g_PortPoints.clear();
        return;
    case 'A':
        if (blocked)
            return;
        if (Ctrl() && Shift()) {
            // Ctrl+Shift+A stores the first corner of the copy rectangle and Ctrl+Shift+D the
            // opposite one, both rounded to even cells.
            g_EditorClipRect[0] = RoundUpEven(g_EditorCursorCell.x);
            g_EditorClipRect[1] = RoundUpEven(g_EditorCursorCell.y);
        }
        g_EditorKeyA = 1;
        return;
    case 'B':
        g_EditorKeyB = 1;
        return;
    case 'C':
        if (blocked)
            return;
        g_EditorKeyC = 1;
        if (g_EditorKeyA && g_EditorKeyB && g_pCraters != nullptr)
            g_pCraters->ClearPictures();
        if (Ctrl() && Shift())
            PasteMapRect();
        return;
    case 'D':
        if (blocked)
            return;
        if (Ctrl() && Shift()) {
            std::int32_t* r = g_EditorClipRect;
            r[2] = RoundUpEven(g_EditorCursorCell.x);
            r[3] = RoundUpEven(g_EditorCursorCell.y);
            // The corners may be given in either order, so they are sorted before the copy. First
            // corner (12, 20) and second (6, 32) become 6, 20 to 12, 32.
            if (r[2] < r[0])
                std::swap(r[0], r[2]);
            if (r[1] > r[3])
                std::swap(r[1], r[3]);
            CopyMapRect();
        }
        g_EditorKeyD = 1;
        return;
    case 'F':
        if (!blocked && Ctrl() && Shift())
            RandomFillFromFile("Maps\\Fill.txt");
        return;
    case 'H':
        if (blocked)
            return;
        if (Shift())
            QueueCount(GetResString(u"IDS_EDITOR_HOUSE_COUNT"), HouseTotal());
        else if (g_EditorKeyA && g_EditorKeyB)
            DestroyAllHouses();
        return;
    case 'J':
        if (blocked)
            return;
        if (Ctrl()) {
            // The coordinates are cast to unsigned for AddPicture, so a negative cursor point has
            // to be refused here. 255 means that no picture is chosen.
            if (g_pCraters != nullptr && EditorGroundPicture() != 255 && g_EditorCursorPoint.x >= 0 &&
                g_EditorCursorPoint.y >= 0)
                g_pCraters->AddPicture(static_cast<std::uint32_t>(g_EditorCursorPoint.x),
                                       static_cast<std::uint32_t>(g_EditorCursorPoint.y), EditorGroundPicture());
        } else if (g_EditorGroundPictureWindow == nullptr) {
            OpenGroundPictureWindow();
        }
        return;
    case 'M':
        if (blocked)
            return;
        SetMiniMapShown(!g_bMiniMapShown);
        return;
    case 'N':
        if (!blocked && g_pWater != nullptr)
            g_pWater->m_bWaterHidden = g_pWater->m_bWaterHidden ? 0 : 1;
        return;
    case 'Q':
        if (blocked || !Ctrl())
            return;
        // Path editing cannot be switched in the heights mode, which only shows a notice. From the
        // other modes the editor returns to the default mode before the switch flips.
        if (g_EditMode == EDIT_MODE_HEIGHTS) {
            QueueEditorNotice(u"IDS_ADVANCEDPATHEDIT_CANT", 320, 200);
            return;
        }
        EnterEditMode(EDIT_MODE_DEFAULT);
        g_bAdvancedPathEdit = g_bAdvancedPathEdit ? 0 : 1;
        if (!g_bAdvancedPathEdit)
            QueueEditorNotice(u"IDS_ADVANCEDPATHEDIT_DISABLE", 300, 200);
        return;
    case 'T':
        EnterEditMode(EDIT_MODE_TRENCH);
        return;
    case 'U':
        if (blocked)
            return;
        if (Shift()) {
            // Needs A and B held together with Shift. The count below is taken afterwards, so it
            // shows what is left.
            if (g_EditorKeyA && g_EditorKeyB)
                EditorDeleteAllUnits();
            QueueCount(GetResString(u"IDS_EDITOR_UNIT_COUNT"), UnitTotal());
        } else if (Ctrl()) {
            ToggleViewMode();
        }
        g_bEditorRedraw = 1;
        return;
    case 'W':
        if (blocked)
            return;
        if (!Ctrl()) {
            if (g_pWater != nullptr)
                g_pWater->m_bWaterHidden = g_pWater->m_bWaterHidden ? 0 : 1;
        } else {
            g_bWireframe = g_bWireframe ? 0 : 1;
            g_bEditorRedraw = 1;
        }
        return;
    case kKeyNumPlus:
        if (!blocked && g_GameSpeed < 99)
            ++g_GameSpeed;
        return;
    case kKeyNumMinus:
        if (!blocked && g_GameSpeed > 0)
            --g_GameSpeed;
        return;
    default:
        break;
    }
    if (Ctrl() && key >= '0' && key <= '9')
        BrushDigit(static_cast<std::uint8_t>(key - '0'));
}

// Held flags are cleared before the front-screen test, otherwise a key let go while a screen is
// open would stay marked as held. The function keys do not look at the players window, so F5 saves
// with it open as well.
void KeyUp(std::uint32_t key)
{
    switch (key) {
    case kKeyShift:
        g_ShiftDown[MyPlayer] = 0;
        return;
    case kKeyCtrl:
        g_CtrlDown[MyPlayer] = 0;
        return;
    case 'A':
        g_EditorKeyA = 0;
        return;
    case 'B':
        g_EditorKeyB = 0;
        return;
    case 'C':
        g_EditorKeyC = 0;
        return;
    case 'D':
        g_EditorKeyD = 0;
        return;
    default:
        break;
    }
    if (g_MainMenuWindow != nullptr)
        return;
    switch (key) {
    case kKeyF1:
        ToggleEditorToolbar();
        return;
    case kKeyF2:
        if (g_EditorTextureWindow != nullptr)
            EditorCloseWindow();
        else
            EnterEditMode(EDIT_MODE_TEXTURE);
        return;
    case kKeyF3:
        EnterEditMode(EDIT_MODE_HEIGHTS);
        return;
    case kKeyF5:
        SaveEditorMap(EditorQuickSavePath().c_str());
        return;
    default:
        break;
    }
}

} // namespace

std::string EditorQuickSavePath()
{
    // Nothing is appended, so the map's name has to carry its own extension. The path is relative
    // to the working directory.
    return std::string("Maps\\") + g_MapName;
}

bool EditorHandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t)
{
    const auto key = static_cast<std::uint32_t>(wParam);
    switch (message) {
    case plat::MSG_KEYDOWN: {
        {
            // A key press discards pending button releases. The flags are shared input state, so
            // they change under the lock.
            std::lock_guard lock(g_InputLock);
            g_bLButtonUp = 0;
            g_bRButtonUp = 0;
        }
        // The range ends at the numpad minus (109), which leaves out the function keys: they reach
        // only KeyUp, whose range goes up to F5 (116).
        if (key >= 16 && key <= 109)
            KeyDown(key);
        break;
    }
    case plat::MSG_KEYUP:
        if (key >= 16 && key <= 116)
            KeyUp(key);
        break;
    case plat::MSG_CHAR:
        // With Ctrl held the character is dropped, so a shortcut does not also type into a window.
        if (!Ctrl()) {
            QueueWindowKey(key);
        }
        break;
    default:
        break;
    }
    return true;
}

void DeleteSelectedUnits()
{
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        TStrateg* player = g_Strateg[p];
        if (player == nullptr)
            continue;
        // The deletion takes each unit off the selection too: the list is read first.
        std::vector<TUnit*> units;
        for (const TSelectionNode* n = player->SelectionHead; n != nullptr; n = n->next)
            if (n->unit != nullptr)
                units.push_back(n->unit);
        // DeleteUnit receives the address of a local copy, so whatever it stores there leaves the
        // collected list alone. The mark and the work order are set before the call.
        for (TUnit* u : units) {
            u->Selected = 0;
            u->WorkObject = UNIT_DELETE_PARAM;
            TUnit* next = u;
            DeleteUnit(&next);
        }
        FreeSelectionList(player->SelectionHead);
        player->NumSelectedUnits = 0;
    }
}

void SetSelectedUnitsOrient(std::uint8_t orient)
{
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        const TStrateg* player = g_Strateg[p];
        if (player == nullptr)
            continue;
        // Orientations from UNIT_ORIENTS upwards wrap round instead of storing a value out of
        // range.
        for (const TSelectionNode* n = player->SelectionHead; n != nullptr; n = n->next)
            if (n->unit != nullptr)
                n->unit->Orient = static_cast<std::int8_t>(orient % UNIT_ORIENTS);
    }
}
