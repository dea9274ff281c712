/*
 * Lets the user pick houses, trees, stones, other map objects and ground pictures, and puts them
 * on the map or takes them off. The objects window sets the shared choice (kind, first entry
 * shown, chosen index, side and phase), and ObjectsModeMouse reads that choice to draw a preview
 * and to place, frame or delete at the cursor cell. Trees, stones and the rest are plain codes in
 * g_pObjectMap, while houses also have a THouse record that a code leads back to. The arithmetic
 * for phases, strip slots and codes sits in small functions shared by drawing and clicking. The
 * ground-picture window only records a kind, which other editor code fetches through
 * EditorGroundPicture.
 */
#include "editor/editor_objects.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "devices/quads.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "scene/building_graphics.h"
#include "scene/craters.h"
#include "scene/land_textures.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/placement_preview.h"
#include "ui/ingame/command_panel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/movement/passability.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

std::uint8_t g_ObjectsKind = OBJECTS_KIND_HOUSES;
// Indexed with the kind minus one, so trees, stones and the remaining objects each remember their
// own choice. Houses have no entry and must not be used as an index.
std::uint16_t g_ObjectsChosen[3] = {0, 0, 0};
// Index of the first entry on show, used by the house icons and by the object strip alike.
// Changing the kind or the side sets it back to 0.
std::int32_t g_ObjectsOffset = 0;
// The house type whose name and phase the window shows. A click on the window's background drops
// g_EditorHouseType but leaves this one, and a right click drops both.
std::uint16_t g_ObjectsHouseIcon = EDITOR_NO_HOUSE_TYPE;
std::uint8_t g_ObjectsPhaseChoice = OBJECTS_PHASE_FINISHED_CHOICE;
// Not reset when the ground-picture window closes, so the last choice stays in use without the
// window.
std::uint8_t g_GroundPictureKind = EDITOR_NO_GROUND_PICTURE;

namespace {

constexpr const char* kNeutralHouseIcons = "Data\\Interface\\Icons\\NeutralHouseIcons.les";
constexpr std::uint32_t kObjectsWindowId = 283;
constexpr std::uint32_t kGroundWindowId = 65534;
// A house icon's id is 400 plus its type. RemoveHouseIcons tells icons from the other controls by
// this range, whose upper end is exclusive, so no other child of the window may take an id inside
// it.
constexpr std::uint32_t kHouseIconFirstId = 400;
constexpr std::uint32_t kHouseIconLastId = 400 + HOUSE_TYPES_PER_SIDE * 2;
constexpr std::uint16_t kPortType = HOUSE_PORT;
constexpr std::uint16_t kNeutralBareGroundType = 5;
// Colours (0x00BBGGRR).
constexpr std::uint32_t kYellow = 0x00FFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kFrameColour = 0xFF00FF;
// The strip's icon slots: 64 x 64 from x 110, 68 apart, rows 20..73.
constexpr std::int32_t kStripX = 110;
constexpr std::int32_t kStripStep = 68;
// One less than the width because both ends count: slot 0 covers x 110 to 173 and slot 1 covers
// 178 to 241, with four dead pixels between them.
constexpr std::int32_t kStripIcon = 63;
constexpr std::int32_t kStripTop = 20;
constexpr std::int32_t kStripBottom = 73;
// Ground-picture icons: 30 x 30 in 32-pixel cells, 12 to a row.
constexpr std::int32_t kGroundCell = 32;
constexpr std::int32_t kGroundIcon = 30;
constexpr std::int32_t kGroundPerRow = 12;

// String-table ids.
const char16_t* const kPhaseNames[OBJECTS_PHASE_CHOICES] = {
    u"IDS_EDITOR_PHASE_BUILD1", u"IDS_EDITOR_PHASE_BUILD2", u"IDS_EDITOR_PHASE_BUILD3", u"IDS_EDITOR_PHASE_BUILD4",
    u"IDS_EDITOR_PHASE_STANDING", u"IDS_EDITOR_PHASE_RUIN1", u"IDS_EDITOR_PHASE_RUIN2"};
// Indexed by nation number, so the order is fixed. The last entry also serves numbers out of
// range.
const char16_t* const kNationIds[6] = {u"MPS_RUSSIA_0",  u"MPS_ENGLAND_1", u"MPS_FRANCE_2",
                                       u"MPS_GERMANY_3", u"MPS_AUSTRIA_4", u"NEUTRAL"};

// The window owns both boxes. These are borrowed pointers that ForgetObjectsControls clears when
// the window is destroyed.
TChoiceBox* g_SideBox = nullptr;
TChoiceBox* g_PhaseBox = nullptr;
// Where the ground-picture window stood when it was closed.
std::int16_t g_GroundWindowX = 14;
std::int16_t g_GroundWindowY = 200;

// A MyPlayer of 8 or more falls back to slot 0, which keeps the index within the eight player
// slots.
bool CtrlHeld()
{
    return g_CtrlDown[MyPlayer < 8 ? MyPlayer : 0] != 0;
}
bool ShiftHeld()
{
    return g_ShiftDown[MyPlayer < 8 ? MyPlayer : 0] != 0;
}

// Both coordinates are copied under one lock, so they belong to the same mouse position.
plat::Point MousePoint()
{
    std::lock_guard lock(g_InputLock);
    return {g_MouseX, g_MouseY};
}

// The number right after the last player is the neutral side. With 3 players, 0 to 2 are players
// and 3 is neutral, which matches the order of the entries in the side box.
bool IsNeutralSide(std::uint8_t side)
{
    return side >= g_wNumPlayer;
}

// Kinds other than trees and stones fall through to OBJ_MISC, houses included, so callers check
// the kind's range first.
int ObjKindIndex(std::uint8_t kind)
{
    return kind == OBJECTS_KIND_TREES ? OBJ_TREES : kind == OBJECTS_KIND_STONES ? OBJ_STONES : OBJ_MISC;
}

// Null for houses and for an index past the usable count, so callers can pass a remembered choice
// without checking it against the loaded objects.
const TMapObjectRecord* ObjectRecord(std::uint8_t kind, std::uint16_t index)
{
    if (kind < OBJECTS_KIND_TREES || kind > OBJECTS_KIND_MISC)
        return nullptr;
    const auto& records = g_ObjRecords[ObjKindIndex(kind)];
    return index < records.size() && static_cast<std::int32_t>(index) < ObjectKindCount(kind) ? &records[index] : nullptr;
}

plat::Texture* ObjectTextureOf(std::uint8_t kind, const TMapObjectRecord& record)
{
    const auto& textures = g_ObjTextures[ObjKindIndex(kind)];
    return record.texture < textures.size() ? textures[record.texture] : nullptr;
}

// A textured rectangle at a screen rectangle with the record's texture coordinates.
void DrawRegion(plat::Texture* texture, float x, float y, float w, float h, float u0, float u1, float v0, float v1,
                std::uint32_t colour)
{
    // Starting from the template keeps its values in the vertex fields that are not set below.
    TScreenQuad q = g_SpriteQuadTemplate;
    // The corners run top left, top right, bottom left, bottom right, the order the triangle strip
    // in EditorDrawQuad needs.
    const float xs[4] = {x, x + w, x, x + w};
    const float ys[4] = {y, y, y + h, y + h};
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) {
        q[k].x = xs[k];
        q[k].y = ys[k];
        q[k].u = us[k];
        q[k].v = vs[k];
        q[k].diffuse = colour;
    }
    EditorDrawQuad(texture, q);
}

void DrawObjectIcon(std::uint8_t kind, std::uint16_t index, std::int32_t x, std::int32_t y, std::int32_t side)
{
    const TMapObjectRecord* r = ObjectRecord(kind, index);
    // A record without a size has nothing to show, and the larger side is the divisor below.
    if (r == nullptr || r->width == 0 || r->height == 0)
        return;
    // The picture keeps its proportions inside the square.
    const float scale = static_cast<float>(side) / static_cast<float>(std::max(r->width, r->height));
    // The larger side fills the square and the smaller one is centred. A 128 x 64 picture in a 64
    // square is scaled by 0.5 to 64 x 32 and starts 16 pixels down.
    const float w = r->width * scale, h = r->height * scale;
    DrawRegion(ObjectTextureOf(kind, *r), static_cast<float>(x) + (side - w) / 2, static_cast<float>(y) + (side - h) / 2,
               w, h, r->u0, r->u1, r->v0, r->v1, 0xFFFFFFFF);
}

void FrameRect(plat::DrawContext& dc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::uint32_t colour)
{
    dc.SelectPen({plat::kPenSolid, 1, colour});
    dc.MoveTo(l, t);
    dc.LineTo(r, t);
    dc.LineTo(r, b);
    dc.LineTo(l, b);
    dc.LineTo(l, t);
}

// Clears the left-button flag, so the press just handled is not acted on again by code that reads
// the flag later.
void ConsumePress()
{
    std::lock_guard lock(g_InputLock);
    g_bLButtonDown = 0;
}

// Neutral codes hold a plain index into the neutral slot, while player codes hold both a player
// and an index. An index past the current count gives null, so a stale code on the map does not
// reach into unused records.
THouse* HouseAtCode(std::uint16_t code)
{
    if (code >= kObjectNeutralHouseFirst && code <= kObjectNeutralHouseLast)
        return code - kObjectNeutralHouseFirst < g_NeutralHouseCount
                   ? HouseAt(g_pHouse[kNeutralHouseSlot], code - kObjectNeutralHouseFirst)
                   : nullptr;
    if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) {
        const std::uint32_t p = HouseCodePlayer(code), i = HouseCodeIndex(code);
        return p < 8 && i < NumHouse[p] ? HouseAt(g_pHouse[p], i) : nullptr;
    }
    return nullptr;
}

// ---- the window's controls -------------------------------------------------------------------------

void RemoveHouseIcons(TContainer* window)
{
    if (window == nullptr)
        return;
    // Goes from the last child to the first, so taking one out cannot make the loop step over
    // another. An icon is deleted only once the window has let go of it.
    for (int i = window->m_ChildCount - 1; i >= 0; --i) {
        TWindow* child = window->m_Children[i];
        if (child != nullptr && child->m_ObjectMode >= kHouseIconFirstId && child->m_ObjectMode < kHouseIconLastId &&
            window->RemoveChildWindow(child))
            delete child;
    }
}

void OnHouseIconClick(TButton* button, std::int32_t, std::int32_t)
{
    if (button == nullptr)
        return;
    // The button carries its type in m_SecondValue. Both variables are set: the first arms
    // placement on the map, the second drives the name and phase.
    g_EditorHouseType = button->m_SecondValue;
    g_ObjectsHouseIcon = button->m_SecondValue;
}

void BuildHouseIcons(TContainer* window, std::int32_t first)
{
    if (window == nullptr)
        return;
    // The old icons go first, which lets the scroll buttons and the side box call this again for a
    // new page without stacking icons on top of each other.
    RemoveHouseIcons(window);
    const std::uint8_t side = g_EditorSelectedPlayer;
    const std::uint8_t nation = EditorSideNation(side);
    const std::int32_t count = EditorSideHouseTypes(side);
    // The icons are private to the window: the player's and the neutral archives number their
    // entries alike, so a shared cache slot could show one side's picture for the other's.
    TInterfaceArchiveSwap archive(IsNeutralSide(side) ? kNeutralHouseIcons : PANEL_HOUSE_ICONS_ARCHIVE);
    for (std::int32_t i = 0; i < OBJECTS_HOUSE_ICONS && first + i < count; ++i) {
        const auto type = static_cast<std::uint16_t>(first + i);
        // Icons stand 46 pixels apart, at x 122, 168, 214 and so on, and the loop ends early when
        // the side has no more types.
        TButton* b = CreateIconButton(static_cast<std::int16_t>(122 + 46 * i), 33, window, TPictureEntry::Id(type),
                                      PICTURE_PRIVATE, nullptr, nullptr, OnHouseIconClick);
        if (b == nullptr)
            break;
        b->m_ObjectMode = kHouseIconFirstId + type;
        b->m_SecondValue = type;
        b->m_ReleasePicture = 1;
        // The tooltip's place is unsigned, so a window dragged off the left edge needs the clamp:
        // m_X of -300 gives -75, which would otherwise wrap round to 65461.
        b->SetTooltip(HouseType(nation, type).m_Name, static_cast<std::uint16_t>(std::max(0, window->m_X + 225)),
                      static_cast<std::uint16_t>(std::max(0, window->m_Y + 90)));
    }
}

// House icons are child buttons, while the other kinds are painted by DrawObjectsWindow. Leaving
// the houses therefore has to remove the buttons, and returning has to build them again from the
// first page.
void SetKind(std::uint8_t kind)
{
    TContainer* window = g_EditorObjectsWindow;
    if (g_ObjectsKind == OBJECTS_KIND_HOUSES && kind != OBJECTS_KIND_HOUSES)
        RemoveHouseIcons(window);
    g_ObjectsKind = kind;
    g_ObjectsOffset = 0;
    if (g_SideBox != nullptr)
        g_SideBox->m_Visible = kind == OBJECTS_KIND_HOUSES ? 1 : 0;
    if (kind == OBJECTS_KIND_HOUSES)
        BuildHouseIcons(window, 0);
}

void OnHousesTool(TButton*, std::int32_t, std::int32_t)
{
    // A building belongs to a player: without one the button says so.
    if (g_wNumPlayer == 0) {
        QueueEditorNotice(u"IDS_EDITOR_HOUSES_NEED_PLAYER", 320, 200);
        return;
    }
    // Pressing the button again while houses are on show keeps the current page, because SetKind
    // would go back to the first one.
    if (g_ObjectsKind == OBJECTS_KIND_HOUSES)
        return;
    SetKind(OBJECTS_KIND_HOUSES);
}
void OnTreesTool(TButton*, std::int32_t, std::int32_t)
{
    SetKind(OBJECTS_KIND_TREES);
}
void OnStonesTool(TButton*, std::int32_t, std::int32_t)
{
    SetKind(OBJECTS_KIND_STONES);
}
void OnMiscTool(TButton*, std::int32_t, std::int32_t)
{
    SetKind(OBJECTS_KIND_MISC);
}

void OnObjectsScrollLeft(TButton*, std::int32_t, std::int32_t)
{
    if (g_ObjectsKind == OBJECTS_KIND_HOUSES) {
        g_ObjectsOffset = std::max(0, g_ObjectsOffset - OBJECTS_HOUSE_ICONS);
        BuildHouseIcons(g_EditorObjectsWindow, g_ObjectsOffset);
    } else {
        g_ObjectsOffset = ObjectStripLeft(g_ObjectsOffset);
    }
}

void OnObjectsScrollRight(TButton*, std::int32_t, std::int32_t)
{
    // Houses move by whole pages, and only while a type exists past the current page, so the last
    // page may be partly filled. The object strip instead stops where its last page is full.
    if (g_ObjectsKind == OBJECTS_KIND_HOUSES) {
        if (g_ObjectsOffset + OBJECTS_HOUSE_ICONS < EditorSideHouseTypes(g_EditorSelectedPlayer))
            g_ObjectsOffset += OBJECTS_HOUSE_ICONS;
        BuildHouseIcons(g_EditorObjectsWindow, g_ObjectsOffset);
    } else {
        g_ObjectsOffset = ObjectStripRight(g_ObjectsOffset, ObjectKindCount(g_ObjectsKind));
    }
}

// The box's index is the side number, with the neutral side last. The chosen type is dropped
// because type numbers belong to the side's own list.
void OnObjectsPlayerChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    if (box == nullptr || box->m_Selected < 0)
        return;
    g_EditorSelectedPlayer = static_cast<std::uint8_t>(box->m_Selected);
    g_EditorHouseType = EDITOR_NO_HOUSE_TYPE;
    g_ObjectsHouseIcon = EDITOR_NO_HOUSE_TYPE;
    g_ObjectsOffset = 0;
    BuildHouseIcons(g_EditorObjectsWindow, 0);
}

void OnObjectsPhaseChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    if (box != nullptr && box->m_Selected >= 0 && box->m_Selected < OBJECTS_PHASE_CHOICES)
        g_ObjectsPhaseChoice = static_cast<std::uint8_t>(box->m_Selected);
}

// The box belongs to the window once added. The caller gets a borrowed pointer, or null when the
// window did not take it.
TChoiceBox* AddChoice(TContainer* window, std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h)
{
    auto* box = window->AddOwnedChild(new TChoiceBox(1), "OpenObjectsWindow");
    if (box == nullptr)
        return nullptr;
    box->SetCaption(288, "EdIntHW_CBT.bmp");
    box->SetFont(g_hFont2, 255);
    box->SetLayout(25);
    box->SetLabels(608, "SliderBig.bmp", 609, "Upbtn1.bmp", 610, "Downbtn1.bmp", PICTURE_NONE, {});
    box->SetOffsets(8, 4);
    box->Place(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), w, h);
    return box;
}

void ForgetObjectsControls(TContainer* window)
{
    // The boxes go with their window, so SetKind must not find their addresses afterwards. It
    // tests g_SideBox against null before using it.
    g_SideBox = nullptr;
    g_PhaseBox = nullptr;
    // Closed by the window stack as well as by the editor: either way nothing may keep it.
    if (g_EditorObjectsWindow == window)
        g_EditorObjectsWindow = nullptr;
}

std::u16string SideNationName(std::uint8_t side)
{
    const std::uint8_t nation = EditorSideNation(side);
    return GetResString(kNationIds[nation < 6 ? nation : 5]);
}

void DrawObjectsWindow(TContainer* window)
{
    if (window == nullptr || g_pDDSBack == nullptr)
        return;
    const std::int32_t wx = window->ScreenX(), wy = window->ScreenY();
    // Houses give a count of 0. This skips the strip and also keeps the kind minus one from being
    // used as an index for them.
    const std::int32_t count = g_ObjectsKind != OBJECTS_KIND_HOUSES ? ObjectKindCount(g_ObjectsKind) : 0;
    // The pictures are drawn before the text context opens, so the frame and the numbers land on
    // top of them.
    for (std::int32_t i = 0; i < OBJECTS_STRIP_SLOTS && g_ObjectsOffset + i < count; ++i)
        DrawObjectIcon(g_ObjectsKind, static_cast<std::uint16_t>(g_ObjectsOffset + i), wx + kStripX + kStripStep * i,
                       wy + kStripTop, 64);
    plat::DrawContext dc(g_pDDSBack);
    if (!dc)
        return;
    dc.SelectFont(g_hFont2);
    dc.SetBkMode(plat::kBkTransparent);
    dc.SetTextColor(kYellow);
    if (count > 0) {
        const std::uint16_t chosen = g_ObjectsChosen[g_ObjectsKind - 1];
        for (std::int32_t i = 0; i < OBJECTS_STRIP_SLOTS && g_ObjectsOffset + i < count; ++i) {
            const std::int32_t x = wx + kStripX + kStripStep * i;
            if (g_ObjectsOffset + i == chosen)
                FrameRect(dc, x - 1, wy + kStripTop - 1, x + 64, wy + kStripBottom + 1, kYellow);
            // Holding Ctrl prints every visible entry's index in its corner.
            if (CtrlHeld())
                dc.TextOut(x + 2, wy + kStripTop + 2, plat::Utf8ToUtf16(std::to_string(g_ObjectsOffset + i)));
        }
    }
    const std::u16string chosen = GetResString(u"IDS_EDITOR_CHOSEN_HOUSE");
    dc.TextOut(wx + 105, wy + 90, chosen);
    dc.TextOut(wx + 220, wy + 110, GetResString(u"IDS_EDITOR_NATION"));
    dc.TextOut(wx + 380, wy + 110, GetResString(u"IDS_EDITOR_PLAYER"));
    dc.TextOut(wx + 536, wy + 110, GetResString(u"IDS_EDITOR_PHASE"));
    dc.TextOut(wx + 235, wy + 130, SideNationName(g_EditorSelectedPlayer));
    if (g_ObjectsHouseIcon != EDITOR_NO_HOUSE_TYPE && g_ObjectsHouseIcon < HOUSE_TYPES_PER_SIDE) {
        // The name keeps clear of its label whatever the font's width.
        int labelWidth = 0, labelHeight = 0;
        dc.GetTextExtent(chosen, labelWidth, labelHeight);
        dc.SetTextColor(kRed);
        // The name starts at 235 or 6 pixels past the label, whichever is further right. A label
        // 140 pixels wide pushes it to 105 + 140 + 6 = 251.
        dc.TextOut(std::max(wx + 235, wx + 105 + labelWidth + 6), wy + 90,
                   HouseType(EditorSideNation(g_EditorSelectedPlayer), g_ObjectsHouseIcon).m_Name);
    }
}

// ---- the map under the mouse --------------------------------------------------------------------------

// The frame around the object under the cursor cell while Ctrl is held.
void FrameObjectAt(const plat::Point& cell)
{
    // The cell is used as an index into the object and height maps, so it is checked before either
    // is read.
    if (!CellPointInMap(cell) || g_pDDSBack == nullptr)
        return;
    const std::uint16_t code = g_pObjectMap[cell.y * g_MapWidth + cell.x];
    std::int32_t l = 0, t = 0, r = 0, b = 0;
    if (THouse* h = HouseAtCode(code); h != nullptr && h->TypeRecord != nullptr) {
        const THouseType& type = h->Type();
        const TFloatPoint ref = HouseReferencePixel(h->X, h->Y);
        const float lift = g_pHeightMap[h->Y * g_MapWidth + h->X];
        // The sprite's corner is the house's reference pixel, raised by the ground height, less
        // the sprite's anchor and the view's origin. The frame therefore follows the picture on
        // sloping ground.
        l = static_cast<std::int32_t>(ref.x) - type.m_AnchorX - g_ViewPixelX;
        t = static_cast<std::int32_t>(ref.y - lift) - type.m_AnchorY - g_ViewPixelY;
        r = l + type.m_SpriteWidth;
        b = t + type.m_SpriteHeight;
    } else if (code >= kObjectTreeFirst && code <= kObjectAnimatedLast) {
        const std::uint8_t kind = code <= kObjectTreeLast    ? OBJECTS_KIND_TREES
                                  : code <= kObjectStoneLast ? OBJECTS_KIND_STONES
                                                             : OBJECTS_KIND_MISC;
        const std::uint16_t first = kind == OBJECTS_KIND_TREES    ? kObjectTreeFirst
                                    : kind == OBJECTS_KIND_STONES ? kObjectStoneFirst
                                                                  : kObjectMiscFirst;
        const TMapObjectRecord* rec = ObjectRecord(kind, static_cast<std::uint16_t>(code - first));
        // An object whose record cannot be found still gets a 48 x 48 frame, so that its code can
        // be seen and removed.
        const std::int32_t hw = rec != nullptr ? rec->width / 2 : 24;
        const std::int32_t ht = rec != nullptr ? rec->height : 48;
        const plat::Point p = TileToPixel(cell);
        const std::int32_t cx = p.x - g_ViewPixelX + 48;
        // The object stands on a foot line that rises with the ground. For a tile pixel of (1000,
        // 500), a view at (900, 400), height 10 and a 60 x 80 record, the centre is x 148 and the
        // foot y 132, so the frame runs from (118, 52) to (178, 132).
        const std::int32_t foot = p.y - g_ViewPixelY - g_pHeightMap[cell.y * g_MapWidth + cell.x] + 42;
        l = cx - hw;
        r = cx + hw;
        t = foot - ht;
        b = foot;
    } else {
        return;
    }
    plat::DrawContext dc(g_pDDSBack);
    if (dc)
        FrameRect(dc, l, t, r, b, kFrameColour);
}

} // namespace

// Draws a textured quad over the current picture in a scene of its own. The quad is taken by
// value, so flattening its depth does not touch the caller's copy. A missing device or texture
// draws nothing, which lets callers pass on a texture lookup that failed.
void EditorDrawQuad(plat::Texture* texture, TScreenQuad quad)
{
    if (g_pD3DDevice == nullptr || texture == nullptr)
        return;
    for (TScreenVertex& v : quad)
        v.z = 0.0f;
    TD3DDevice& d = *g_pD3DDevice;
    d.BeginScene();
    // The depth, colour-key and alpha-stage states are read first and put back at the end.
    // Blending is simply switched off afterwards, and the two blend factors keep the values set
    // here.
    const std::uint32_t zEnable = d.GetRenderState(D3DState::ZEnable);
    const std::uint32_t colorKey = d.GetRenderState(D3DState::ColorKeyEnable);
    const std::uint32_t alphaOp = d.GetTextureStageState(D3DStageState::AlphaOp);
    const std::uint32_t alphaArg2 = d.GetTextureStageState(D3DStageState::AlphaArg2);
    d.SetRenderState(D3DState::ZEnable, 0);
    d.SetRenderState(D3DState::ColorKeyEnable, 1);
    d.SetRenderState(D3DState::AlphaBlendEnable, 1);
    d.SetRenderState(D3DState::SrcBlend, static_cast<std::uint32_t>(plat::BlendFactor::SrcAlpha));
    d.SetRenderState(D3DState::DestBlend, static_cast<std::uint32_t>(plat::BlendFactor::InvSrcAlpha));
    // The texel's alpha times the diffuse alpha: a diffuse below opaque makes the picture translucent.
    d.SetTextureStageState(0, D3DStageState::AlphaOp, static_cast<std::uint32_t>(plat::TextureOp::Modulate));
    d.SetTextureStageState(0, D3DStageState::AlphaArg2, static_cast<std::uint32_t>(plat::TextureArg::Current));
    d.SetTexture(0, texture);
    d.DrawPrimitive(plat::PrimitiveType::TriangleStrip, quad.data(), 4, kDrawWait);
    // Unbinds the texture, so the device does not go on using it after this draw.
    d.SetTexture(0, nullptr);
    d.SetTextureStageState(0, D3DStageState::AlphaArg2, alphaArg2);
    d.SetTextureStageState(0, D3DStageState::AlphaOp, alphaOp);
    d.SetRenderState(D3DState::AlphaBlendEnable, 0);
    d.SetRenderState(D3DState::ColorKeyEnable, colorKey);
    d.SetRenderState(D3DState::ZEnable, zEnable);
    d.EndScene();
}

// ---- the arithmetic -------------------------------------------------------------------------------------

std::uint8_t HousePlacementPhase(std::uint8_t choice, std::uint8_t buildStages, std::uint8_t ruinStages)
{
    // Choices 0 to 3 are the building stages, capped at what the type has: choice 3 with two
    // stages gives phase 2. A type without stages gives 0, which ApplyHousePhase takes as leaving
    // the house alone.
    if (choice <= 3)
        return static_cast<std::uint8_t>(std::min<int>(choice + 1, buildStages));
    if (choice == 4)
        return 5;
    // Choices 5 and 6 are the ruins, phases 6 and 7. A type with one ruin stage turns choice 6
    // into phase 6, and one with none falls back to 5, the finished house.
    if (choice == 5 || choice == 6)
        return static_cast<std::uint8_t>(choice - 4 > ruinStages ? ruinStages + 5 : choice + 1);
    return 0;
}

std::uint8_t GetSelectedHousePhase()
{
    // Without a valid icon there is no type to take the stage counts from, and 0 means no phase.
    if (g_ObjectsHouseIcon == EDITOR_NO_HOUSE_TYPE || g_ObjectsHouseIcon >= HOUSE_TYPES_PER_SIDE)
        return 0;
    const THouseType& t = HouseType(EditorSideNation(g_EditorSelectedPlayer), g_ObjectsHouseIcon);
    return HousePlacementPhase(g_ObjectsPhaseChoice, t.m_ConstructionPhaseCount, t.m_RuinPhaseCount);
}

std::int32_t ObjectStripLeft(std::int32_t offset)
{
    return std::max(0, offset - OBJECTS_STRIP_SLOTS);
}

std::int32_t ObjectStripRight(std::int32_t offset, std::int32_t count)
{
    // A full step is taken only if entries remain beyond the new page, otherwise the strip ends
    // flush with the last entry. If a strip had 7 slots, offset 0 of 10 entries would move to 3,
    // not 7. A list shorter than the strip stays at 0.
    if (offset + 2 * OBJECTS_STRIP_SLOTS < count)
        return offset + OBJECTS_STRIP_SLOTS;
    return std::max(0, count - OBJECTS_STRIP_SLOTS);
}

// Coordinates are relative to the window. With offset 5, x 180 lies in slot 1 and gives index 6,
// while x 175 falls in the gap and gives -1. An empty slot past the count gives -1 too.
std::int32_t ObjectStripIndexAt(std::int32_t x, std::int32_t y, std::int32_t offset, std::int32_t count)
{
    if (y < kStripTop || y > kStripBottom)
        return -1;
    for (std::int32_t i = 0; i < OBJECTS_STRIP_SLOTS; ++i) {
        const std::int32_t left = kStripX + kStripStep * i;
        if (x >= left && x <= left + kStripIcon) {
            const std::int32_t index = std::max(0, offset) + i;
            return index < count ? index : -1;
        }
    }
    return -1;
}

std::int32_t ObjectKindCount(std::uint8_t kind)
{
    if (kind < OBJECTS_KIND_TREES || kind > OBJECTS_KIND_MISC)
        return 0;
    const int k = ObjKindIndex(kind);
    // The code ranges bound what a cell can name, whatever the object file holds.
    const std::int32_t room = kind == OBJECTS_KIND_TREES    ? kObjectTreeLast - kObjectTreeFirst + 1
                              : kind == OBJECTS_KIND_STONES ? kObjectStoneLast - kObjectStoneFirst + 1
                                                            : kObjectMiscLast - kObjectMiscFirst + 1;
    // The smallest of the three limits holds. Staying within the code range matters because
    // ObjectKindCode adds the index to the kind's first code, and a larger index would run past
    // that kind's codes.
    return std::min<std::int32_t>({g_ObjCount[k], static_cast<std::int32_t>(g_ObjRecords[k].size()), room});
}

// Does not check the index. PlaceObjectAt tests it against ObjectKindCount before asking for a
// code.
std::uint16_t ObjectKindCode(std::uint8_t kind, std::uint16_t index)
{
    switch (kind) {
    case OBJECTS_KIND_TREES:
        return static_cast<std::uint16_t>(kObjectTreeFirst + index);
    case OBJECTS_KIND_STONES:
        return static_cast<std::uint16_t>(kObjectStoneFirst + index);
    default:
        return static_cast<std::uint16_t>(kObjectMiscFirst + index);
    }
}

std::uint8_t EditorSideNation(std::uint8_t side)
{
    // Whatever cannot be a player with a valid nation counts as neutral. The test against 8 guards
    // the array even if g_wNumPlayer is larger.
    if (IsNeutralSide(side) || side >= 8 || g_Strateg[side] == nullptr || g_Strateg[side]->Nation >= HOUSE_SIDES)
        return HOUSE_NEUTRAL_SIDE;
    return g_Strateg[side]->Nation;
}

std::int32_t EditorSideHouseTypes(std::uint8_t side)
{
    // The cap keeps a type number from the count within the table's types per side.
    return std::min<std::int32_t>(g_NationHouseTypeCount[EditorSideNation(side)], HOUSE_TYPES_PER_SIDE);
}

// ---- work on the map ------------------------------------------------------------------------------

bool AddPortPoint(const plat::Point& cell)
{
    if (!CellPointInMap(cell))
        return false;
    // A cell is listed once at most, and a second attempt returns false and changes nothing. This
    // function does not ask whether a port fits there. AddPortPointAt does.
    for (const TPortPoint& p : g_PortPoints)
        if (p.x == cell.x && p.y == cell.y)
            return false;
    g_PortPoints.push_back({static_cast<std::uint16_t>(cell.x), static_cast<std::uint16_t>(cell.y)});
    return true;
}

bool AddPortPointAt(const plat::Point& cell)
{
    if (!CellPointInMap(cell))
        return false;
    // The building test is made for MyPlayer and that player's nation, not for the side selected
    // in the objects window.
    const std::uint8_t player = MyPlayer < 8 ? MyPlayer : 0;
    if (!CanBuildHouseAt(player, cell.x, cell.y, kPortType, EditorSideNation(player)))
        return false;
    return AddPortPoint(cell);
}

bool RemovePortPointAt(const plat::Point& cell)
{
    const auto it = std::find_if(g_PortPoints.begin(), g_PortPoints.end(),
                                 [&](const TPortPoint& p) { return p.x == cell.x && p.y == cell.y; });
    if (it == g_PortPoints.end())
        return false;
    g_PortPoints.erase(it);
    return true;
}

bool PlaceObjectAt(std::uint8_t kind, std::uint16_t index, const plat::Point& cell)
{
    // The kind and index are checked before the cell, so an overrun is reported only for an object
    // that could have been placed.
    if (kind < OBJECTS_KIND_TREES || kind > OBJECTS_KIND_MISC || static_cast<std::int32_t>(index) >= ObjectKindCount(kind))
        return false;
    if (!CellPointInMap(cell)) {
        ReportMapOverrun(kMsgSetObjectXY);
        return false;
    }
    std::uint16_t& code = g_pObjectMap[cell.y * g_MapWidth + cell.x];
    // A tree may not replace the code of an airfield or a player's house, because that code is
    // what ties the cell to it.
    if (kind == OBJECTS_KIND_TREES &&
        (code == kObjectAirfield || (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast)))
        return false;
    code = ObjectKindCode(kind, index);
    MakePartOfBasicMap(cell, 3);
    g_bEditorRedraw = 1;
    return true;
}

// Sets the remaining work, the hit points for ruins, and the matching picture phase. Phase 0, or a
// house without a type, leaves everything as it was placed.
void ApplyHousePhase(THouse& h, std::uint8_t phase)
{
    if (h.TypeRecord == nullptr || phase == 0)
        return;
    const THouseType& t = h.Type();
    const std::uint16_t full = t.m_BuildWork;
    const std::uint8_t stages = t.m_ConstructionPhaseCount;
    if (phase >= 1 && phase <= 4) {
        if (stages == 0)
            return;
        // The work left shrinks by one stage's share per phase. With 1000 work and 4 stages, phase
        // 1 leaves 1000 and phase 3 leaves 1000 - 2 * 1000 / 4 = 500. HousePlacementPhase keeps
        // the phase within the stage count, so some work remains for a type that needs any.
        h.BuildWork = static_cast<std::uint16_t>(full - (phase - 1) * full / stages);
        AcquireHousePhase(h, HOUSE_STATE_CONSTRUCTION, static_cast<std::uint8_t>(phase - 1));
    } else if (phase == 5) {
        h.BuildWork = 0;
        AcquireHousePhase(h, HOUSE_STATE_FINISHED, 0);
    } else if (phase == 6) {
        h.BuildWork = 0;
        // One point below half: a type with 400 hit points becomes a ruin with 199. The second
        // ruin phase below has none left.
        h.HitPoints = static_cast<float>(t.m_HitPoints) / 2.0f - 1.0f;
        AcquireHousePhase(h, HOUSE_STATE_RUIN, 0);
    } else if (phase == 7) {
        h.HitPoints = 0.0f;
        h.BuildWork = 0;
        AcquireHousePhase(h, HOUSE_STATE_RUIN, 1);
    } else {
        return;
    }
    // Runs for a house with no work left, so for the finished one and both ruins. It comes after
    // the hit points and the picture have been set.
    if (h.BuildWork == 0)
        HouseArrives(&h);
}

// Returns the new house's index within its side's array, or HOUSE_NONE when the type is not one of
// the side's or the house could not be added. Callers must read the index together with the side,
// as neutral and player houses are counted apart.
std::uint16_t PlaceEditorHouse(std::uint8_t side, std::uint16_t type, const plat::Point& cell, std::uint8_t phase)
{
    if (type >= HOUSE_TYPES_PER_SIDE || static_cast<std::int32_t>(type) >= EditorSideHouseTypes(side))
        return HOUSE_NONE;
    std::uint16_t index = HOUSE_NONE;
    THouse* house = nullptr;
    if (IsNeutralSide(side)) {
        index = AddNeutralHouseAt(cell.x, cell.y, type, true);
        if (index == HOUSE_NONE)
            return HOUSE_NONE;
        house = HouseAt(g_pHouse[kNeutralHouseSlot], index);
        // The bare ground of this house shows only under a house that stands.
        if (type == kNeutralBareGroundType && CellPointInMap(cell))
            g_pCellInfo[cell.y * g_MapWidth + cell.x].base = LAND_NO_TEXTURE;
    } else {
        // Neutral houses are added by cell, player houses by a map point, so the cell is converted
        // first.
        const plat::Point p = GetCoordsUseTile(cell);
        index = AddHouseToPoint(side, static_cast<float>(p.x), static_cast<float>(p.y), type);
        if (index == HOUSE_NONE)
            return HOUSE_NONE;
        house = HouseAt(g_pHouse[side], index);
    }
    // The phase is applied to the stored record once it exists, not passed to the functions that
    // add it.
    if (house != nullptr)
        ApplyHousePhase(*house, phase);
    g_bEditorRedraw = 1;
    RedrawMiniMapAround(cell);
    return index;
}

bool DeleteObjectAt(const plat::Point& cell)
{
    if (!CellPointInMap(cell))
        return false;
    const std::uint16_t code = g_pObjectMap[cell.y * g_MapWidth + cell.x];
    // Covers neutral and player house codes in one test. HouseAtCode then picks the store, and a
    // code it cannot resolve makes the deletion fail with the map untouched.
    if (code >= kObjectNeutralHouseFirst && code <= kObjectPlayerHouseLast) {
        THouse* h = HouseAtCode(code);
        if (h == nullptr || h->TypeRecord == nullptr)
            return false;
        // The house's picture phases are released first, then it is marked dead and destroyed
        // without naming a player as the cause.
        h->ReleaseAllPhases();
        h->HitPoints = -15000.0f;
        h->Destroyed = 1;
        DestroyHouse(h, HOUSE_NO_DESTROYER);
        RedrawMiniMapAround(cell);
        g_bEditorRedraw = 1;
        return true;
    }
    // Codes from the first tree up to, but not including, the trench list have no record behind
    // them, so freeing the cell's code is enough. Trench codes are left alone here.
    if (code >= kObjectTreeFirst && code < kObjectTrenchListFirst) {
        g_pObjectMap[cell.y * g_MapWidth + cell.x] = kObjectFree;
        MakePartOfBasicMap(cell, 3);
        g_bEditorRedraw = 1;
        return true;
    }
    return false;
}

// Goes over the whole map. Cells that already held the new code can no longer be told from the
// changed ones, so a second replacement in the other direction does not restore the map.
void ReplaceObjectCode(std::uint16_t from, std::uint16_t to)
{
    if (g_pObjectMap == nullptr)
        return;
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        if (g_pObjectMap[i] == from)
            g_pObjectMap[i] = to;
    g_bEditorRedraw = 1;
}

// ---- the window -----------------------------------------------------------------------------------------

TContainer* OpenObjectsWindow()
{
    // Only one objects window exists at a time, and opening it again returns the one that is
    // there.
    if (g_EditorObjectsWindow != nullptr)
        return g_EditorObjectsWindow;
    TContainer* window = nullptr;
    {
        // The editor's archive is swapped in for this block only. It must be over before SetKind
        // below, because BuildHouseIcons swaps in an archive of its own.
        TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
        auto* w = new TContainer(PICTURE_PRIVATE, "OW_Back.bmp");
        // A window the stack refuses still belongs to this function and is deleted here.
        if (PushWindow(w) == nullptr) {
            delete w;
            ReportError("OpenObjectsWindow: the window stack is full");
            return nullptr;
        }
        window = w;
        window->m_ObjectMode = kObjectsWindowId;
        window->m_X = 14;
        window->m_Y = 24;
        window->m_W = 700;
        window->m_H = 168;
        struct TKindButton {
            std::uint32_t id;
            const char* picture;
            std::int16_t x, y, w, h;
            TButtonCallback onClick;
        };
        const TKindButton buttons[] = {
            {276, "LeftBtn.bmp", 626, 94, 25, 25, OnObjectsScrollLeft},
            {277, "RightBtn.bmp", 659, 94, 25, 25, OnObjectsScrollRight},
            {284, "OW_HousesBtn.bmp", 15, 21, 76, 23, OnHousesTool},
            {285, "OW_TreesBtn.bmp", 15, 54, 76, 23, OnTreesTool},
            {286, "OW_StonesBtn.bmp", 15, 89, 76, 23, OnStonesTool},
            {287, "OW_MiscBtn.bmp", 15, 123, 76, 23, OnMiscTool},
        };
        for (const TKindButton& b : buttons)
            if (TButton* button = CreateMenuButton(b.x, b.y, window, b.picture, PICTURE_PRIVATE, nullptr, nullptr, b.onClick)) {
                button->m_ObjectMode = b.id;
                button->m_W = b.w;
                button->m_H = b.h;
            }
        g_SideBox = AddChoice(window, 379, 127, 150, 200);
        if (g_SideBox != nullptr) {
            for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p)
                g_SideBox->AddItem(GetPlayerName(static_cast<std::uint8_t>(p)).c_str());
            g_SideBox->AddItem(GetResString(u"NEUTRAL"));
            // A side remembered from a map with more players is brought down to the neutral entry:
            // with 3 players, 5 becomes 3. This keeps the box's selection within its items.
            g_EditorSelectedPlayer = std::min<std::uint8_t>(g_EditorSelectedPlayer, static_cast<std::uint8_t>(g_wNumPlayer));
            g_SideBox->SetSelected(g_EditorSelectedPlayer);
            g_SideBox->m_OnChange = OnObjectsPlayerChanged;
        }
        g_PhaseBox = AddChoice(window, 536, 127, 150, 175);
        if (g_PhaseBox != nullptr) {
            for (const char16_t* name : kPhaseNames)
                g_PhaseBox->AddItem(GetResString(name));
            // The phase starts at the finished house whenever the window opens, unlike the kind,
            // which is remembered.
            g_ObjectsPhaseChoice = OBJECTS_PHASE_FINISHED_CHOICE;
            g_PhaseBox->SetSelected(OBJECTS_PHASE_FINISHED_CHOICE);
            g_PhaseBox->m_OnChange = OnObjectsPhaseChanged;
        }
        window->MarkPicturesForRelease();
        window->m_OnBeforeDraw = DrawObjectsWindow;
        window->m_OnClick = OnObjectsWindowClick;
        window->m_OnDestroy = ForgetObjectsControls;
        g_EditorObjectsWindow = window;
    }
    // The remembered kind comes back; houses only while the map has players.
    std::uint8_t kind = g_ObjectsKind;
    if (kind == OBJECTS_KIND_HOUSES && g_wNumPlayer == 0)
        kind = OBJECTS_KIND_MISC;
    // The new window has no house icons yet. Moving the stored kind off houses first makes SetKind
    // treat this as a fresh change with nothing to remove.
    g_ObjectsKind = kind == OBJECTS_KIND_HOUSES ? OBJECTS_KIND_MISC : kind;
    SetKind(kind);
    return window;
}

void OnObjectsWindowClick(TContainer*, std::int32_t x, std::int32_t y)
{
    // A click that reaches the window itself, not one of its buttons, disarms house placement.
    g_EditorHouseType = EDITOR_NO_HOUSE_TYPE;
    if (g_ObjectsKind < OBJECTS_KIND_TREES || g_ObjectsKind > OBJECTS_KIND_MISC)
        return;
    const std::int32_t index = ObjectStripIndexAt(x, y, g_ObjectsOffset, ObjectKindCount(g_ObjectsKind));
    if (index < 0)
        return;
    std::uint16_t& chosen = g_ObjectsChosen[g_ObjectsKind - 1];
    // With Shift the old choice is exchanged for the new one all over the map. The old index is
    // needed for this, so it is overwritten only afterwards.
    if (ShiftHeld() && chosen != index)
        ReplaceObjectCode(ObjectKindCode(g_ObjectsKind, chosen), ObjectKindCode(g_ObjectsKind, static_cast<std::uint16_t>(index)));
    chosen = static_cast<std::uint16_t>(index);
}

void DrawObjectPreview(std::uint16_t index)
{
    const TMapObjectRecord* r = ObjectRecord(g_ObjectsKind, index);
    if (r == nullptr)
        return;
    const plat::Point m = MousePoint();
    const float w = r->width, h = r->height;
    // The picture stands on the mouse point, centred above it: at (400, 300) a 60 x 80 picture
    // starts at (370, 220).
    DrawRegion(ObjectTextureOf(g_ObjectsKind, *r), static_cast<float>(m.x) - w / 2, static_cast<float>(m.y) - h, w, h,
               r->u0, r->u1, r->v0, r->v1, 0xFFFFFFFF);
}

// Draws the mode's previews and carries out presses at the cursor cell. Ctrl removes, Shift lays
// port points while a port is chosen, and a plain press places the current choice. Placing and
// removing on the map are skipped while the mouse is over a window, but a right click drops the
// house choice wherever it falls.
void ObjectsModeMouse(bool leftPress, bool, bool rightClick)
{
    const plat::Point mouse = MousePoint();
    const bool free = !EditorPointOverWindow(mouse.x, mouse.y);
    const plat::Point cell = g_EditorCursorCell;
    const bool ctrl = CtrlHeld(), shift = ShiftHeld();
    const bool houses = g_ObjectsKind == OBJECTS_KIND_HOUSES;
    const bool houseChosen = houses && g_EditorHouseType != EDITOR_NO_HOUSE_TYPE;
    // 1: the port points' count while they are being laid.
    if (houseChosen && g_EditorHouseType == kPortType && shift) {
        // The count is shown 55 pixels above the minimap.
        const std::int32_t x = g_MiniMapLeft, y = static_cast<std::int32_t>(g_MiniMapTop) - 55;
        g_TextRenderer.QueueText(x, y, u"Port Points: ", 1, kWhite, 0);
        const std::u16string n = plat::Utf8ToUtf16(std::to_string(g_PortPoints.size()));
        g_TextRenderer.QueueText(x + 110, y, n.c_str(), 1, kWhite, 0);
    }
    // 2: the house's ghost under the cursor.
    if (houseChosen && !ctrl && free)
        DrawObjects(static_cast<std::int16_t>(g_EditorHouseType), EditorSideNation(g_EditorSelectedPlayer));
    else
        EndPlacementPreview();
    if (!houses && !ctrl && free && g_ObjectsKind <= OBJECTS_KIND_MISC)
        DrawObjectPreview(g_ObjectsChosen[g_ObjectsKind - 1]);
    // 6: Ctrl frames what lies under the cursor and a press removes it.
    if (ctrl && free) {
        FrameObjectAt(cell);
        // A chosen port is the exception: its Ctrl press has to reach the branch below that takes
        // a port point away instead of deleting the object in the cell.
        if (leftPress && !(houseChosen && g_EditorHouseType == kPortType)) {
            DeleteObjectAt(cell);
            ConsumePress();
            return;
        }
    }
    if (leftPress && free) {
        if (houses) {
            // 3
            if (houseChosen && g_EditorHouseType == kPortType && ctrl) {
                RemovePortPointAt(cell);
                ConsumePress();
            } else if (houseChosen && g_EditorHouseType == kPortType && shift) {
                // The press is used up even if the point is refused, so holding the button does
                // not try the same spot again.
                AddPortPointAt(cell);
                ConsumePress();
            } else if (ctrl) {
                ConsumePress();
            } else if (houseChosen) {
                PlaceEditorHouse(g_EditorSelectedPlayer, g_EditorHouseType, cell, GetSelectedHousePhase());
            }
        } else if (!ctrl) {
            // 4
            PlaceObjectAt(g_ObjectsKind, g_ObjectsChosen[g_ObjectsKind - 1], cell);
        }
    }
    // 5
    if (rightClick) {
        g_EditorHouseType = EDITOR_NO_HOUSE_TYPE;
        g_ObjectsHouseIcon = EDITOR_NO_HOUSE_TYPE;
    }
}

// ---- the ground-picture window ------------------------------------------------------------------------

namespace {

std::int32_t GroundPictureKinds()
{
    // At most 255 kinds, so the highest index is 254. An index then fits the byte it is stored in
    // and 255 is never a real kind.
    return g_pCraters != nullptr ? std::min<std::int32_t>(g_pCraters->SetCount(), 255) : 0;
}

const TAnimationSprites* GroundSprites(std::int32_t kind)
{
    // The range is checked on the full integer before the cast, which would otherwise fold a large
    // kind onto a small one.
    if (g_pCraters == nullptr || kind < 0 || kind >= GroundPictureKinds())
        return nullptr;
    return g_pCraters->SetSprites(static_cast<std::uint8_t>(kind));
}

void DrawGroundPicture(const TAnimationSprites* s, float cx, float cy, float side)
{
    if (s == nullptr || s->m_Count == 0 || s->m_Width == 0 || s->m_Height == 0)
        return;
    plat::Texture* texture = s->FrameTexture(0);
    float w = s->m_Width, h = s->m_Height;
    // A side of 0 draws the picture at its own size, as the cursor preview does. Otherwise the
    // larger side is fitted: 48 x 24 into 30 is scaled by 0.625 to 30 x 15.
    if (side > 0) {
        const float scale = side / std::max(w, h);
        w *= scale;
        h *= scale;
    }
    DrawRegion(texture, cx - w / 2, cy - h / 2, w, h, 0.0f, 1.0f, 0.0f, 1.0f, 0xFFFFFFFF);
}

void DrawPicturesWindow(TContainer* window)
{
    if (window == nullptr)
        return;
    const std::int32_t wx = window->ScreenX(), wy = window->ScreenY();
    const std::int32_t kinds = GroundPictureKinds();
    if (g_GroundPictureKind != EDITOR_NO_GROUND_PICTURE && g_GroundPictureKind < kinds && g_pDDSBack != nullptr) {
        plat::DrawContext dc(g_pDDSBack);
        if (dc) {
            // Twelve icons to a row: kind 14 stands in column 2 of row 1, 64 pixels right and 32
            // down. The fill goes under the icons and is drawn before them, so it shows as a
            // border around the chosen one.
            const std::int32_t x = wx + (g_GroundPictureKind % kGroundPerRow) * kGroundCell;
            const std::int32_t y = wy + (g_GroundPictureKind / kGroundPerRow) * kGroundCell;
            dc.FillRect({x - 2, y - 2, x + 32, y + 32}, 0x2090D0);
        }
    }
    for (std::int32_t i = 0; i < kinds; ++i)
        DrawGroundPicture(GroundSprites(i), static_cast<float>(wx + (i % kGroundPerRow) * kGroundCell + kGroundIcon / 2),
                          static_cast<float>(wy + (i / kGroundPerRow) * kGroundCell + kGroundIcon / 2), kGroundIcon);
    if (CtrlHeld() && g_pDDSBack != nullptr) {
        plat::DrawContext dc(g_pDDSBack);
        if (dc) {
            dc.SelectFont(g_hFont2);
            dc.SetBkMode(plat::kBkTransparent);
            dc.SetTextColor(kYellow);
            for (std::int32_t i = 0; i < kinds; ++i)
                dc.TextOut(wx + (i % kGroundPerRow) * kGroundCell + 1, wy + (i / kGroundPerRow) * kGroundCell + 1,
                           plat::Utf8ToUtf16(std::to_string(i)));
        }
    }
    const plat::Point m = MousePoint();
    // The chosen picture follows the mouse at full size over the map. It is hidden over windows
    // and while Ctrl shows the numbers.
    if (g_GroundPictureKind != EDITOR_NO_GROUND_PICTURE && !CtrlHeld() && !EditorPointOverWindow(m.x, m.y))
        DrawGroundPicture(GroundSprites(g_GroundPictureKind), static_cast<float>(m.x), static_cast<float>(m.y), 0);
}

void OnPicturesWindowClick(TContainer* window, std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0)
        return;
    // The drag strip at the right edge chooses nothing.
    if (window != nullptr && x >= window->m_W - 40)
        return;
    // Without this test an x of 390 would count as column 12 and choose the first picture of the
    // next row.
    if (x >= kGroundCell * kGroundPerRow)
        return;
    // The inverse of the layout used for drawing: (70, 40) is column 2, row 1, so index 14. A
    // click past the last kind keeps the earlier choice.
    const std::int32_t index = x / kGroundCell + (y / kGroundCell) * kGroundPerRow;
    if (index < GroundPictureKinds())
        g_GroundPictureKind = static_cast<std::uint8_t>(index);
}

void OnPicturesWindowKey(TContainer* window, std::uint32_t key)
{
    // Escape: the window goes at the next drawing, never inside its own callback.
    if (key == 27 && window != nullptr)
        window->m_CloseMe = 1;
}

void RememberGroundWindowPlace(TContainer* window)
{
    if (window == nullptr)
        return;
    // Saved as the window is destroyed, and OpenGroundPictureWindow puts the next one in the same
    // place.
    g_GroundWindowX = window->m_X;
    g_GroundWindowY = window->m_Y;
}

} // namespace

TContainer* OpenGroundPictureWindow()
{
    if (g_EditorGroundPictureWindow != nullptr)
        return g_EditorGroundPictureWindow;
    TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
    auto* window = new TContainer(PICTURE_PRIVATE, "animback.bmp");
    if (PushWindow(window) == nullptr) {
        delete window;
        ReportError("OpenGroundPictureWindow: the window stack is full");
        return nullptr;
    }
    window->m_ObjectMode = kGroundWindowId;
    window->m_X = g_GroundWindowX;
    window->m_Y = g_GroundWindowY;
    // The size comes from the background picture. If that has no width, 424 is used: twelve
    // 32-pixel columns take 384, which leaves exactly the 40 pixels of the drag strip.
    window->m_W = static_cast<std::int16_t>(window->m_PictureWidth != 0 ? window->m_PictureWidth : 424);
    window->m_H = static_cast<std::int16_t>(window->m_PictureHeight != 0 ? window->m_PictureHeight : 136);
    // Only the right-hand 40 pixels drag the window, the same strip in which OnPicturesWindowClick
    // chooses nothing. The two widths have to agree.
    window->SetDragRect(static_cast<std::uint16_t>(std::max(0, window->m_W - 40)), 0,
                        static_cast<std::uint16_t>(window->m_W), static_cast<std::uint16_t>(window->m_H));
    window->MarkPicturesForRelease();
    window->m_OnBeforeDraw = DrawPicturesWindow;
    window->m_OnClick = OnPicturesWindowClick;
    window->m_OnKey = OnPicturesWindowKey;
    window->m_OnDestroy = RememberGroundWindowPlace;
    g_EditorGroundPictureWindow = window;
    return window;
}

std::uint8_t EditorGroundPicture()
{
    return g_GroundPictureKind;
}
