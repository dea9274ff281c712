/*
 * Lets the user pick a side and one of its unit types, shows the picked type under the mouse, and
 * deletes the units on the map. The choice is kept in g_EditorSelectedPlayer and g_EditorUnitType;
 * the type is an index into the list of the side's nation, so a change of side clears it and
 * rebuilds the icons. ChosenType turns the pair into a type for the window's text and the cursor
 * preview, with null for no choice. Picking a type also asks for its graphics, and the preview
 * draws nothing until they are there.
 */
#include "editor/editor_units.h"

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
#include "editor/editor_objects.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "platform/draw.h"
#include "scene/ship_graphics.h"
#include "scene/unit_graphics.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/players/strateg.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

constexpr const char* kNeutralUnitIcons = "Data\\Interface\\Icons\\NeutralUnitsIcons.les";
constexpr std::uint16_t kWindowPictureSlot = 607;
// An icon's id is this plus its type index. The range of kMaxIcons ids from here on is how icons
// are told from the window's other children.
constexpr std::uint32_t kIconFirstId = 300;
constexpr std::int32_t kMaxIcons = UNITS_WINDOW_COLUMNS * UNITS_WINDOW_ROWS;
// Colours (0x00BBGGRR), as the window's frame and texts have them.
constexpr std::uint32_t kFrameColour = 0x800000;
constexpr std::uint32_t kTextColour = 0xFFFF00;
// The preview's diffuse: the picture at about two thirds.
constexpr std::uint32_t kPreviewColour = 0xA8FFFFFF;

TChoiceBox* g_UnitsPlayerBox = nullptr;
bool IsNeutral(std::uint8_t side)
{
    // With four players, sides 0 to 3 are players and 4 or more is neutral, which matches the
    // order of the entries in the player box.
    return side >= g_wNumPlayer;
}

std::uint8_t SideNation(std::uint8_t side)
{
    // A side without a usable nation falls back to the neutral one, so callers always get a value.
    // The bound of 8 must be tested before g_Strateg is indexed.
    if (IsNeutral(side) || side >= 8 || g_Strateg[side] == nullptr || g_Strateg[side]->Nation >= UNIT_NATIONS)
        return UNIT_NEUTRAL_NATION;
    return g_Strateg[side]->Nation;
}

TBasicUnit* ChosenType()
{
    // The index is checked against the side's current list as well, since it means nothing outside
    // that list.
    if (g_EditorUnitType == EDITOR_NO_UNIT_TYPE || g_EditorUnitType >= EditorSideUnitTypes(g_EditorSelectedPlayer))
        return nullptr;
    return GetUnitType(SideNation(g_EditorSelectedPlayer), g_EditorUnitType);
}

void DestroyUnitIcons(TContainer* window)
{
    if (window == nullptr)
        return;
    // Counting down means that a removal cannot make the loop skip a child it has yet to visit.
    for (int i = window->m_ChildCount - 1; i >= 0; --i) {
        TWindow* child = window->m_Children[i];
        // Only ids in the icon range are touched, so the player box survives a rebuild. The child
        // is deleted only once the window has let go of it; otherwise the window would keep a
        // dangling pointer.
        if (child != nullptr && child->m_ObjectMode >= kIconFirstId && child->m_ObjectMode < kIconFirstId + kMaxIcons &&
            window->RemoveChildWindow(child))
            delete child;
    }
}

void OnUnitIconClick(TButton* button, std::int32_t, std::int32_t)
{
    // Undoes the id given in BuildUnitIcons: id 307 is type 7.
    if (button != nullptr)
        EditorSelectUnitType(static_cast<std::uint8_t>(button->m_ObjectMode - kIconFirstId));
}

void BuildUnitIcons(TContainer* window)
{
    if (window == nullptr)
        return;
    // The old icons must go first, or two sets would share the same ids and places.
    DestroyUnitIcons(window);
    const std::uint8_t side = g_EditorSelectedPlayer;
    const std::uint8_t nation = SideNation(side);
    const std::int32_t count = EditorSideUnitTypes(side);
    // The type index serves as the picture's entry number too, so the archive has to match the
    // side.
    TInterfaceArchiveSwap archive(IsNeutral(side) ? kNeutralUnitIcons : LES_PATH_UNIT_ICONS);
    for (std::int32_t t = 0; t < count; ++t) {
        const plat::Point at = UnitIconPlace(t);
        const TBasicUnit* type = GetUnitType(nation, static_cast<std::uint32_t>(t));
        // The icons are the window's own pictures: both archives number their entries alike, so a
        // shared cache slot could show one side's icon for the other's.
        TButton* b = CreateIconButton(static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y), window,
                                      TPictureEntry::Id(static_cast<std::uint16_t>(t)), PICTURE_PRIVATE, nullptr, nullptr,
                                      OnUnitIconClick);
        // The icons made so far stay and remain usable; only the rest of the list is missing.
        if (b == nullptr)
            break;
        b->m_ObjectMode = kIconFirstId + static_cast<std::uint32_t>(t);
        b->m_ReleasePicture = 1;
        // The positions are held at 0 or above before the cast: a window at x = -30 gives -10,
        // which would turn into 65526 as an unsigned 16 bit number.
        if (type != nullptr)
            b->SetTooltip(type->m_Name, static_cast<std::uint16_t>(std::max(0, window->m_X + 20)),
                          static_cast<std::uint16_t>(std::max(0, window->m_Y + 180)));
    }
}

void OnUnitsWindowDestroy(TContainer* window)
{
    DestroyUnitIcons(window);
    g_UnitsPlayerBox = nullptr;
    // Closed by the window stack as well as by the editor: either way nothing may keep it.
    if (g_EditorUnitsWindow == window)
        g_EditorUnitsWindow = nullptr;
}

// The frame of the type's stand (or walk) picture that a preview shows.
bool PreviewFrame(const TBasicUnit& type, const TUnitWork*& work, int& orient)
{
    const CUnitGraphic* g = type.m_pGraphic;
    if (g == nullptr)
        return false;
    // Works and orients are tried in a fixed order of preference and the first loaded frame wins,
    // so a preview can appear before the whole graphic is loaded. The outputs are written only on
    // success.
    for (int w : {1, 0, 4}) {
        const TUnitWork& candidate = g->m_Works[w];
        if (candidate.frameCount <= 0)
            continue;
        for (int o : {2, 1, 3, 0, 4})
            if (candidate.IsLoaded(0, o) && candidate.frames[0][o] != nullptr) {
                // This points into the type's graphic and is good only as long as the graphic is.
                work = &candidate;
                orient = o;
                return true;
            }
    }
    return false;
}

bool GraphicsLoaded(const TBasicUnit& type)
{
    const TUnitWork* work = nullptr;
    int orient = 0;
    // True as soon as one frame can be previewed, which does not mean that every work and orient
    // is loaded.
    return PreviewFrame(type, work, orient);
}

} // namespace

plat::Point UnitIconPlace(std::int32_t type)
{
    // Icons fill a row before starting the next, 46 pixels apart: type 0 is at (15, 20) and the
    // first of the second row at (15, 66).
    const std::int32_t r = type / UNITS_WINDOW_COLUMNS, c = type % UNITS_WINDOW_COLUMNS;
    return {15 + 46 * c, 20 + 46 * r};
}

std::int32_t EditorSideUnitTypes(std::uint8_t side)
{
    const std::uint8_t nation = SideNation(side);
    // The cap keeps icons within the window's grid and their ids within the range DestroyUnitIcons
    // looks for. As ChosenType uses this count too, a type past the cap cannot be chosen.
    return nation < PARAM_SIDES ? std::min<std::int32_t>(g_NationUnitTypeCount[nation], kMaxIcons) : 0;
}

TContainer* EditorOpenUnitsWindow()
{
    if (g_EditorUnitsWindow != nullptr)
        return g_EditorUnitsWindow;
    TContainer* window = nullptr;
    {
        // The swap is confined to this block so that it has ended before BuildUnitIcons makes its
        // own for the icon archive.
        TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
        window = OpenWindow(kWindowPictureSlot, "EdIntUWBack.bmp");
        if (window == nullptr) {
            ReportError("EditorOpenUnitsWindow: the window cannot be opened");
            return nullptr;
        }
        window->m_X = 14;
        window->m_Y = 24;
        window->m_W = 500;
        window->m_H = 250;
        window->m_OnBeforeDraw = EditorUnitsWindowDraw;
        window->m_OnDestroy = OnUnitsWindowDestroy;
        // A box that could not be added does not stop the window from opening; it then shows the
        // current side only.
        auto* box = window->AddOwnedChild(new TChoiceBox(1), "EditorOpenUnitsWindow");
        if (box != nullptr) {
            box->SetCaption(288, "EdIntHW_CBT.bmp");
            box->SetFont(g_hFont2, 255);
            box->SetLayout(25);
            box->SetLabels(608, "SliderBig.bmp", 609, "Upbtn1.bmp", 610, "Downbtn1.bmp", PICTURE_NONE, {});
            box->SetOffsets(8, 4);
            // Players are added in order and the neutral entry last, so an entry's index can be
            // used directly as the side number in EditorUnitsPlayerChanged.
            for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p)
                box->AddItem(GetPlayerName(static_cast<std::uint8_t>(p)).c_str());
            box->AddItem(GetResString(u"NEUTRAL"));
            box->Place(static_cast<std::uint16_t>(window->m_W - 166), 205, 148, 200);
            // Any number past the players means the neutral side, which is the box's last entry.
            box->SetSelected(static_cast<std::uint8_t>(std::min<int>(g_EditorSelectedPlayer, g_wNumPlayer)));
            // Attached after SetSelected, so setting the first selection cannot run the handler,
            // which would clear the chosen type.
            box->m_OnChange = EditorUnitsPlayerChanged;
        }
        g_UnitsPlayerBox = box;
        window->MarkPicturesForRelease();
        g_EditorUnitsWindow = window;
    }
    BuildUnitIcons(window);
    return window;
}

void EditorSelectUnitType(std::uint8_t type)
{
    // Stored first because ChosenType reads it. An index outside the side's list gives null there,
    // and no graphics are asked for.
    g_EditorUnitType = type;
    TBasicUnit* t = ChosenType();
    if (t == nullptr)
        return;
    if (!t->IsShipUnit()) {
        // The reference is added only while nothing can be previewed, so picking a type that is
        // already loaded adds none.
        if (!GraphicsLoaded(*t) && t->m_pGraphic != nullptr)
            t->m_pGraphic->AddGraphicRef(t);
        return;
    }
    // A hull part is asked for once, like the reference of the other types: the parts go with the
    // type's graphics when the editor ends.
    for (std::uint8_t o = 0; o < UNIT_ORIENTS; ++o)
        if (ShipPartState(t, SHIP_PART_HULL, o) == 0)
            GetShipPart(t, SHIP_PART_HULL, o);
}

void EditorUnitsPlayerChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    if (box == nullptr || box->m_Selected < 0)
        return;
    g_EditorSelectedPlayer = static_cast<std::uint8_t>(box->m_Selected);
    // The same index would name a different type in the new side's list, so the choice cannot be
    // carried over.
    g_EditorUnitType = EDITOR_NO_UNIT_TYPE;
    BuildUnitIcons(g_EditorUnitsWindow);
}

void EditorUnitsWindowDraw(TContainer* window)
{
    if (window == nullptr || g_pDDSBack == nullptr)
        return;
    plat::DrawContext dc(g_pDDSBack);
    if (!dc)
        return;
    const int x = window->ScreenX(), y = window->ScreenY();
    dc.SelectPen({plat::kPenSolid, 1, kFrameColour});
    dc.MoveTo(x + 10, y + 10);
    dc.LineTo(x + 489, y + 10);
    dc.LineTo(x + 489, y + 237);
    dc.LineTo(x + 10, y + 237);
    dc.LineTo(x + 10, y + 10);
    // This line parts the icons from the strip below, and the next one splits the strip at 274
    // into the unit's name and the player box, which starts at 334.
    dc.MoveTo(x + 10, y + 197);
    dc.LineTo(x + 489, y + 197);
    dc.MoveTo(x + 274, y + 197);
    dc.LineTo(x + 274, y + 237);
    dc.SelectFont(g_hFont2);
    dc.SetBkMode(plat::kBkTransparent);
    dc.SetTextColor(kTextColour);
    dc.TextOut(x + 20, y + 209, u"Selected Unit:");
    dc.TextOut(x + 280, y + 209, u"Player:");
    if (const TBasicUnit* t = ChosenType()) {
        // The name keeps clear of its label whatever the font's width.
        int labelWidth = 0, labelHeight = 0;
        dc.GetTextExtent(u"Selected Unit:", labelWidth, labelHeight);
        // The name starts at 120 unless the label needs more: a label 110 wide ends at 130, so the
        // name moves to 136.
        dc.TextOut(std::max(x + 120, x + 20 + labelWidth + 6), y + 209, t->m_Name);
    }
}

void EditorDrawUnitCursor()
{
    TBasicUnit* type = ChosenType();
    if (type == nullptr)
        return;
    std::int32_t mx = 0, my = 0;
    {
        // Both coordinates are copied under one lock so that they belong to the same mouse
        // position, and the lock is released before any drawing.
        std::lock_guard lock(g_InputLock);
        mx = g_MouseX;
        my = g_MouseY;
    }
    if (type->IsShipUnit()) {
        auto* ship = dynamic_cast<TShipGraphic*>(type);
        if (ship == nullptr || ship->m_pShipData == nullptr || g_pD3DDevice == nullptr)
            return;
        const TShipPart* hull = GetShipPartSlot(ship->m_pShipData, SHIP_PART_HULL, 2);
        // The state is read with acquire before frames is looked at, so a part seen as loaded also
        // shows the frames stored before it was marked so.
        if (hull == nullptr || hull->state.load(std::memory_order_acquire) != SHIP_PART_LOADED || !hull->frames)
            return;
        TD3DDevice& d = *g_pD3DDevice;
        // Every early return of the ship branch lies above this line, which keeps BeginScene and
        // EndScene paired.
        d.BeginScene();
        // The depth setting is saved and put back below, since this draw needs it off whatever it
        // was before. Blending is simply left off afterwards.
        const std::uint32_t zEnable = d.GetRenderState(D3DState::ZEnable);
        d.SetRenderState(D3DState::ZEnable, 0);
        d.SetRenderState(D3DState::AlphaBlendEnable, 1);
        // The side can be a neutral number past the eight players, and player 0 then stands in for
        // it.
        const std::uint8_t player = g_EditorSelectedPlayer < 8 ? g_EditorSelectedPlayer : 0;
        DrawShipFrame(hull->frames.get(), 0, ShipOriginOf(*type), static_cast<float>(mx), static_cast<float>(my), 0.0f,
                      player);
        d.SetRenderState(D3DState::AlphaBlendEnable, 0);
        d.SetRenderState(D3DState::ZEnable, zEnable);
        d.EndScene();
        return;
    }
    const TUnitWork* work = nullptr;
    int orient = 0;
    if (!PreviewFrame(*type, work, orient))
        return;
    const TUnitFrame& f = work->frames[0][orient][0];
    plat::Texture* texture = work->FrameTexture(0, orient, 0);
    // The frame may be known while its texture is not available, and an empty frame has nothing to
    // show.
    if (texture == nullptr || f.width == 0 || f.height == 0)
        return;
    // Copied from the template so that fields not set below keep usable values.
    TScreenQuad q = g_SpriteQuadTemplate;
    // The picture is centred on the mouse: a frame 40 wide at mx = 100 runs from 80 to 120. The
    // corners go top left, top right, bottom left, bottom right.
    const float left = static_cast<float>(mx) - f.width / 2.0f, top = static_cast<float>(my) - f.height / 2.0f;
    const float xs[4] = {left, left + f.width, left, left + f.width};
    const float ys[4] = {top, top, top + f.height, top + f.height};
    for (int k = 0; k < 4; ++k) {
        q[k].x = xs[k];
        q[k].y = ys[k];
        q[k].diffuse = kPreviewColour;
    }
    // A frame in an atlas brings its own edges within the shared texture; otherwise the
    // coordinates follow from the sizes of the frame and its texture.
    if (work->IsAtlas(0, orient))
        SetQuadTexCoords(q.data(), {f.left, f.right, f.bottom}, false);
    else
        SetQuadTexCoordsFromFrame(q.data(), {f.texWidth, f.texHeight, f.width, f.height}, false);
    EditorDrawQuad(texture, q);
}

void DrawUnitsPreview()
{
    EditorDrawUnitCursor();
}

void EditorDeleteAllUnits()
{
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < UNIT_PLAYERS; ++p) {
        if (g_Strateg[p] == nullptr)
            continue;
        // The loop has no step of its own and relies on DeleteUnit moving u on through the pointer
        // it is given. WorkObject has to be set before that call.
        for (TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr;) {
            u->WorkObject = UNIT_DELETE_PARAM;
            DeleteUnit(&u);
        }
    }
    // Neutral units hang on a list of their own, which the loop over the players does not reach.
    for (TUnit* u = g_NeutralUnitList; u != nullptr;) {
        u->WorkObject = UNIT_DELETE_PARAM;
        DeleteUnit(&u);
    }
    g_bEditorRedraw = 1;
}
