/*
 * Runs the window that lists the map's players and changes the map's size. TogglePlayersWindow
 * builds the controls and keeps pointers to them, the button handlers read those pointers, and
 * PlayersWindowGone clears them when the window goes. Adding and deleting act on the players at
 * once, while a new size waits for OK and is applied in a deferred step. A resize deletes what
 * lies beyond the new edges, copies the old layers aside, has new ones made and copies the shared
 * part back, and that order must hold because making the layers replaces the arrays the copy
 * reads.
 */
#include "editor/editor_players.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "editor/editor.h"
#include "editor/editor_keys.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/terrain.h"
#include "world/map/unit_cell_marks.h"
#include "world/map/water.h"
#include "world/movement/passability.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

// Loops over g_wNumPlayer also test against this, so a larger count cannot index past the eight
// player slots.
constexpr std::uint8_t kMaxPlayers = 8;
constexpr std::uint16_t kNameMax = 15;
constexpr std::uint32_t kTextColour = 0xFFFFFF;
constexpr std::uint32_t kSelectedColour = 0x0FADFF;

// A row's position in kMapSizes is its size index. The size box is filled in the same order, so
// its selection can be used directly as that index.
struct TMapSize {
    const char16_t* text;
    std::uint16_t width;
    std::uint16_t height;
};
// The texts are string-table ids: the editor speaks the game's language.
constexpr TMapSize kMapSizes[3] = {
    {u"IDS_EDITOR_SIZE_SMALL", 100, 200}, {u"IDS_EDITOR_SIZE_MEDIUM", 200, 400}, {u"IDS_EDITOR_SIZE_LARGE", 300, 600}};

// Entry 0 means no nation and the rest follow the order of kNationTextIds, so entry minus 1 is the
// nation number: entry 3 is nation 2. Both tables must change together.
const char16_t* const kNationEntries[6] = {u"IDS_EDITOR_NO_NATION", u"MPS_RUSSIA_0",  u"MPS_ENGLAND_1",
                                           u"MPS_FRANCE_2",         u"MPS_GERMANY_3", u"MPS_AUSTRIA_4"};
const char16_t* const kNationTextIds[5] = {u"MPS_RUSSIA_0", u"MPS_ENGLAND_1", u"MPS_FRANCE_2", u"MPS_GERMANY_3",
                                           u"MPS_AUSTRIA_4"};

// The window's controls while it is open (cleared when it goes).
TListBox* g_PlayerList = nullptr;
TEditBox* g_NameBox = nullptr;
TChoiceBox* g_NationBox = nullptr;
TChoiceBox* g_SizeBox = nullptr;

// Text as long as the width or longer comes back whole, never cut: "abc" at width 5 gets two
// spaces in front, while a 25 character text at width 20 stays 25 characters.
std::u16string PadLeft(std::u16string_view text, std::size_t width)
{
    std::u16string out;
    if (text.size() < width)
        out.assign(width - text.size(), u' ');
    out += text;
    return out;
}

// Set as the window's m_OnDestroy. The controls belong to the window, so their pointers are
// dropped here, and the handlers' null checks then turn a late call into nothing.
void PlayersWindowGone(TContainer* window)
{
    if (g_EditorPlayersWindow == window)
        g_EditorPlayersWindow = nullptr;
    g_PlayerList = nullptr;
    g_NameBox = nullptr;
    g_NationBox = nullptr;
    g_SizeBox = nullptr;
    g_bEditorPlayersWindowOpen = 0;
}

void AddClicked(TButton*, std::int32_t, std::int32_t)
{
    OnAddPlayer();
}
void DeleteClicked(TButton*, std::int32_t, std::int32_t)
{
    OnDeletePlayer();
}
void OkClicked(TButton*, std::int32_t, std::int32_t)
{
    OnPlayersOk();
}

TChoiceBox* AddChoice(TContainer* window, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h)
{
    return AddEditorChoice(window, "TogglePlayersWindow", kTextColour, x, y, w, h);
}

void AddButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, TButtonCallback onClick)
{
    if (TButton* b = CreateMenuButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick)) {
        b->m_W = 76;
        b->m_H = 23;
    }
}

// Every unit of a list standing beyond the new edges goes.
void DeleteUnitsBeyond(TUnit* head, std::uint16_t width, std::uint16_t height)
{
    // The units are collected first and deleted in a second pass, because deleting one while
    // walking the list would pull m_pNext from under the loop.
    std::vector<TUnit*> doomed;
    for (TUnit* u = head; u != nullptr; u = u->m_pNext) {
        // Both the cell worked out from the position and the stored MapX and MapY are tested. They
        // can differ until EditorBuildUnitDrawLists brings them together, and either one beyond
        // the edge would index outside the new layers.
        const plat::Point cell = PixelToFlatCell(u->X, u->Y);
        if (cell.x < 0 || cell.y < 0 || cell.x >= width || cell.y >= height || u->MapX >= width || u->MapY >= height)
            doomed.push_back(u);
    }
    for (TUnit* u : doomed) {
        u->Selected = 0;
        u->WorkObject = UNIT_DELETE_PARAM;
        TUnit* at = u;
        DeleteUnit(&at);
    }
}

// Destroys the houses that IsHouseOutsideMap finds too close to the edges of the new size. A null
// array is accepted and does nothing.
void DestroyHousesNear(THouse* houses, std::uint32_t count, std::uint16_t width, std::uint16_t height)
{
    for (std::uint32_t i = 0; houses != nullptr && i < count; ++i) {
        THouse& h = houses[i];
        // Slots without a type record and houses marked OffMap are passed over, so they keep their
        // state through the resize.
        if (h.TypeRecord == nullptr || h.OffMap != 0 || !IsHouseOutsideMap(h, width, height))
            continue;
        h.HitPoints = -15000.0f;
        h.Destroyed = 1;
        DestroyHouse(&h, HOUSE_NO_DESTROYER);
    }
}

// What the resize keeps of the old layers while the new ones are made.
struct TOldLayers {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> heights;
    std::vector<TMapCell> cells;
    std::vector<std::uint16_t> objects;
    std::vector<std::uint8_t> flags;
    // One list per cell of the old map, in cell order, since the per-cell unit arrays are made
    // again for the new size.
    std::vector<std::vector<TUnit*>> units;
    std::vector<std::uint16_t> water;
    std::uint16_t waterWidth = 0;
    std::uint16_t waterHeight = 0;
    std::vector<TCoastZone> zones;
    std::uint16_t zoneCount = 0;
};

// Must run while g_MapWidth, g_MapHeight and g_MapCellCount still describe the old arrays, because
// they give the lengths copied here. The cell flags and the water may be absent and then stay
// empty.
void KeepOldLayers(TOldLayers& old)
{
    old.width = g_MapWidth;
    old.height = g_MapHeight;
    const std::size_t n = g_MapCellCount;
    old.heights.assign(g_pHeightMap, g_pHeightMap + n);
    old.cells.assign(g_pCellInfo, g_pCellInfo + n);
    old.objects.assign(g_pObjectMap, g_pObjectMap + n);
    if (g_pCellFlags != nullptr)
        old.flags.assign(g_pCellFlags, g_pCellFlags + n);
    old.units.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; g_pUnitsMap[i] != nullptr && k < kCellUnitCapacity && g_pUnitsMap[i][k] != nullptr; ++k)
            old.units[i].push_back(g_pUnitsMap[i][k]);
    if (g_pWater != nullptr) {
        old.water = g_pWater->Grid();
        old.waterWidth = g_pWater->m_Width;
        old.waterHeight = g_pWater->m_Height;
        // The zones are moved, not copied, so the live water map no longer has them from here on.
        // CopySharedPart hands them back.
        old.zones = std::move(g_pWater->m_Zones);
        old.zoneCount = g_pWater->CoastZoneCount;
    }
}

// Runs after the new layers exist and have been filled as fresh, since it overwrites just the
// corner both sizes share. Cells outside that corner keep their fresh values.
void CopySharedPart(TOldLayers& old)
{
    const std::uint16_t w = std::min(old.width, g_MapWidth), h = std::min(old.height, g_MapHeight);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The same cell has a different index in each size, so rows are copied cell by cell.
            // Going from width 200 to 100, cell (5, 3) moves from index 605 to 305.
            const std::size_t from = static_cast<std::size_t>(y) * old.width + x;
            const std::size_t to = CellIndex(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            g_pCellInfo[to] = old.cells[from];
            g_pHeightMap[to] = old.heights[from];
            g_pObjectMap[to] = old.objects[from];
            if (!old.flags.empty() && g_pCellFlags != nullptr)
                g_pCellFlags[to] = old.flags[from];
            // Units are listed again one by one under the cell's new index, because the index they
            // were listed under belonged to the old width.
            for (TUnit* u : old.units[from])
                ListUnitInCell(static_cast<std::uint32_t>(to), u);
        }
    if (g_pWater != nullptr) {
        TWaterMap& water = *g_pWater;
        // The water grid has its own dimensions, so its shared part is worked out separately from
        // that of the map cells.
        const std::uint16_t cols = std::min(old.waterWidth, water.m_Width);
        const std::uint16_t rows = std::min(old.waterHeight, water.m_Height);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < cols; ++c)
                water.SetCell(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r),
                              old.water[static_cast<std::size_t>(r) * old.waterWidth + c]);
        // The zones keep their numbers, which the kept coast cells hold.
        if (!old.zones.empty())
            water.m_Zones = std::move(old.zones);
        water.CoastZoneCount = old.zoneCount;
    }
}

} // namespace

// The height plays no part: a map 200 wide gives index 1 whatever its height, and a width of 250
// gives MAP_SIZE_NONE.
std::uint8_t MapSizeIndexOfWidth(std::uint16_t width)
{
    for (std::uint8_t i = 0; i < 3; ++i)
        if (kMapSizes[i].width == width)
            return i;
    return MAP_SIZE_NONE;
}

void MapSizeOfIndex(std::uint8_t index, std::uint16_t& width, std::uint16_t& height)
{
    const TMapSize& s = kMapSizes[index < 3 ? index : 1];
    width = s.width;
    height = s.height;
}

// A nation of 5 or more gives an empty nation column. With a short name the line is 20 + 1 + 10 =
// 31 characters, which keeps the columns aligned if the font has equal widths.
std::u16string PlayerListLine(std::u16string_view name, std::uint8_t nation)
{
    const std::u16string_view nationText = nation < 5 ? std::u16string_view(GetResString(kNationTextIds[nation])) : u"";
    return PadLeft(name, 20) + u" " + PadLeft(nationText, 10);
}

// All conditions are checked before anything is created, so a refused call leaves the players as
// they were.
bool AddEditorPlayer(std::u16string_view name, std::uint8_t nationEntry)
{
    if (g_wNumPlayer >= kMaxPlayers || name.empty() || nationEntry == 0 || nationEntry > 5)
        return false;
    TMapPlayerRecord record;
    // The smallest of three limits wins: the name itself, 15 characters, and the record's array
    // less one element left for the terminator.
    const std::size_t n = std::min<std::size_t>({name.size(), kNameMax, std::size(record.name) - 1});
    std::copy_n(name.begin(), n, record.name);
    record.nation = static_cast<std::uint8_t>(nationEntry - 1);
    // The count before the add is compared with MyPlayer, so the player who arrives when the two
    // are equal becomes the local one and others become computer players.
    const std::uint8_t kind = g_wNumPlayer == MyPlayer ? PLAYER_KIND_LOCAL : PLAYER_KIND_COMPUTER;
    return CreateMapPlayer(record, kind);
}

void OnAddPlayer()
{
    if (g_NameBox == nullptr || g_NationBox == nullptr)
        return;
    const std::u16string name = g_NameBox->Text();
    // No selection is a negative m_Selected and becomes entry 0, which AddEditorPlayer refuses.
    // Subtracting 1 from the entry further down therefore happens just for entries 1 to 5.
    const std::uint8_t entry = g_NationBox->m_Selected < 0 ? 0 : g_NationBox->GetSelected();
    if (!AddEditorPlayer(name, entry))
        return;
    if (g_PlayerList != nullptr)
        g_PlayerList->AddString(PlayerListLine(name.substr(0, kNameMax), static_cast<std::uint8_t>(entry - 1)).c_str());
}

void OnDeletePlayer()
{
    if (g_wNumPlayer == 0)
        return;
    if (g_PlayerList != nullptr && g_PlayerList->m_Selected >= 0 && g_PlayerList->m_Selected < g_wNumPlayer) {
        // The selected row's number is used as the player's number, so the list must stay in
        // player order. The row is removed after the player with that number has been released.
        ReleasePlayer(static_cast<std::uint8_t>(g_PlayerList->m_Selected));
        g_PlayerList->RemoveString();
        // The tools place for the map's own side when their player went.
        if (g_EditorSelectedPlayer > g_wNumPlayer)
            g_EditorSelectedPlayer = 0;
    }
    // The draw lists hold pointers to units, so they are built again after a player has gone,
    // before the next view is drawn from them.
    EditorBuildUnitDrawLists();
    g_bEditorRedraw = 1;
    RedrawMiniMap(nullptr);
}

void OnPlayersOk()
{
    // The choice is read now and captured by value, because the deferred step may run when the
    // size box no longer exists. Without a box or a selection it is -1 and the size stays.
    const int chosen = g_SizeBox != nullptr ? g_SizeBox->m_Selected : -1;
    // The map's layers change under the window's own callback otherwise.
    DeferScreenChange([chosen] {
        // A map of an unusual width has index MAP_SIZE_NONE, which differs from 0, 1 and 2, so
        // choosing a size there does resize it.
        if (chosen >= 0 && chosen < 3 && chosen != MapSizeIndexOfWidth(g_MapWidth))
            ResizeEditorMap(static_cast<std::uint8_t>(chosen));
        if (g_EditorPlayersWindow != nullptr) {
            TContainer* w = g_EditorPlayersWindow;
            g_EditorPlayersWindow = nullptr;
            CloseWindow(w);
        }
        g_bEditorPlayersWindowOpen = 0;
        RedrawMiniMap(nullptr);
        g_bEditorRedraw = 1;
    });
}

// Opens the window or, if it is open, closes it. The global pointer is cleared before CloseWindow
// so that code run by the closing finds no window.
void TogglePlayersWindow()
{
    if (g_EditorPlayersWindow != nullptr) {
        TContainer* w = g_EditorPlayersWindow;
        g_EditorPlayersWindow = nullptr;
        CloseWindow(w);
        g_bEditorPlayersWindowOpen = 0;
        return;
    }
    TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
    auto* window = new TContainer(PICTURE_PRIVATE, "EdIntPMWBack.bmp");
    if (PushWindow(window) == nullptr) {
        // PushWindow did not take the window over, so it is still owned here and must be deleted.
        delete window;
        ReportError("TogglePlayersWindow: the window stack is full");
        return;
    }
    const std::int32_t sw = g_pDDSBack != nullptr ? g_pDDSBack->Width() : g_ScreenWidth;
    const std::int32_t sh = g_pDDSBack != nullptr ? g_pDDSBack->Height() : g_ScreenHeight;
    window->m_ObjectMode = PLAYERS_WINDOW_ID;
    // Centred across, with a third of the spare height above: a screen of 1024 by 768 puts it at x
    // 334 and y 116.
    window->m_X = static_cast<std::int16_t>((sw - 355) / 2);
    window->m_Y = static_cast<std::int16_t>((sh - 420) / 3);
    window->m_W = 355;
    window->m_H = 420;
    window->m_Modal = 1;
    window->m_OnDestroy = PlayersWindowGone;

    if (auto* list = window->AddOwnedChild(new TListBox(), "TogglePlayersWindow")) {
        TListBoxStyle style;
        style.font = g_hFont2;
        style.textColour = kTextColour;
        style.newItemColour = kTextColour;
        style.selectedColour = kSelectedColour;
        style.textX = 6;
        style.textY = 4;
        style.rowHeight = 20;
        style.downPicture = "Downbtn1.bmp";
        style.upPicture = "Upbtn1.bmp";
        StyleListBox(list, 20, 30, 300, 200, style, 0, 200);
        list->MarkPicturesForRelease();
        for (std::uint16_t p = 0; p < g_wNumPlayer && p < kMaxPlayers; ++p)
            if (g_Strateg[p] != nullptr)
                list->AddString(PlayerListLine(g_Strateg[p]->Name, g_Strateg[p]->Nation).c_str());
        g_PlayerList = list;
    }
    if (auto* name = window->AddOwnedChild(new TEditBox(), "TogglePlayersWindow")) {
        name->m_X = 24;
        name->m_Y = 286;
        name->m_W = 150;
        name->m_H = 25;
        name->m_TextX = 5;
        name->m_TextY = 3;
        // The text area is reduced by the text offsets, giving 105 by 19.
        name->m_TextAreaW = 110 - 5;
        name->m_TextAreaH = 22 - 3;
        name->m_MaxLength = kNameMax;
        name->m_CanFocus = 1;
        name->SetFont(g_hFont2, kTextColour);
        g_NameBox = name;
    }
    if (TChoiceBox* nation = AddChoice(window, 183, 286, 150, 150)) {
        for (const char16_t* text : kNationEntries)
            nation->AddItem(GetResString(text));
        nation->SetSelected(0);
        g_NationBox = nation;
    }
    AddButton(window, "EdIntPMWAddBtn.bmp", 19, 323, AddClicked);
    AddButton(window, "EdIntPMWDeleteBtn.bmp", 101, 323, DeleteClicked);
    if (TChoiceBox* size = AddChoice(window, 181, 352, 150, 75)) {
        for (const TMapSize& s : kMapSizes)
            size->AddItem(GetResString(s.text));
        const std::uint8_t current = MapSizeIndexOfWidth(g_MapWidth);
        // A width outside the table leaves the box without a selection from here, and OK then
        // keeps the size unless the user picks one.
        if (current != MAP_SIZE_NONE)
            size->SetSelected(current);
        g_SizeBox = size;
    }
    AddButton(window, "ok.bmp", 134, 387, OkClicked);
    window->MarkPicturesForRelease();
    g_EditorPlayersWindow = window;
    g_bEditorPlayersWindowOpen = 1;
}

// Tests the footprint grown by 2 each way and stops at the first cell too near an edge. A house
// without a type record counts as inside.
bool IsHouseOutsideMap(const THouse& house, std::uint16_t width, std::uint16_t height)
{
    if (house.TypeRecord == nullptr)
        return false;
    const THouseType& t = house.Type();
    const std::int64_t w = width, h = height;
    for (const plat::Point& p : FootprintCells({house.X, house.Y}, t.m_FootprintRows + 2, t.m_FootprintCells + 2)) {
        // The index is 64 bits wide, so no cell can overflow it. On a map of 100 by 200, row 196
        // passes the test on p.y, but its index is at least 19600 and fails the last one, so rows
        // 4 to 195 are accepted.
        const std::int64_t index = static_cast<std::int64_t>(p.y) * w + p.x;
        if (p.x < 4 || p.x > w - 4 || p.y < 4 || p.y > h - 4 || index < 4 * w || index >= (h - 4) * w)
            return true;
    }
    return false;
}

bool ResizeEditorMap(std::uint8_t sizeIndex)
{
    std::uint16_t w = 0, h = 0;
    MapSizeOfIndex(sizeIndex, w, h);
    return ResizeEditorMapTo(w, h);
}

// Does the whole resize in numbered steps. The null check comes before anything is deleted, so a
// call without a map changes nothing.
bool ResizeEditorMapTo(std::uint16_t width, std::uint16_t height)
{
    if (g_pHeightMap == nullptr || g_pCellInfo == nullptr || g_pObjectMap == nullptr || g_pUnitsMap == nullptr) {
        ReportError("CreateMap() FAILED");
        return false;
    }
    // 1. Whatever would stand beyond the new edges goes first, in either direction of a map that is
    // not of the usual proportions.
    if (width < g_MapWidth || height < g_MapHeight) {
        // These deletions use the old arrays and need them intact, so they come before the layers
        // are set aside.
        for (std::uint16_t p = 0; p < g_wNumPlayer && p < kMaxPlayers; ++p) {
            if (g_Strateg[p] != nullptr)
                DeleteUnitsBeyond(g_Strateg[p]->FirstUnit, width, height);
            DestroyHousesNear(g_pHouse[p], NumHouse[p], width, height);
        }
        DeleteUnitsBeyond(g_NeutralUnitList, width, height);
        DestroyHousesNear(g_pHouse[kNeutralHouseSlot], g_NeutralHouseCount, width, height);
        std::erase_if(g_PortPoints, [&](const TPortPoint& p) { return p.x >= width || p.y >= height; });
    }
    // 2. The old layers are set aside; the neutral houses keep their array.
    TOldLayers old;
    KeepOldLayers(old);
    THouse* neutral = g_pHouse[kNeutralHouseSlot];
    const std::uint16_t neutralCount = g_NeutralHouseCount;
    // With the slot empty, SetMapGeometry cannot reach the neutral houses through it.
    g_pHouse[kNeutralHouseSlot] = nullptr;
    // SetMapGeometry takes no arguments, so the new size has to be in place before it is called.
    g_MapWidth = width;
    g_MapHeight = height;
    {
        std::lock_guard lock(g_InputLock);
        // The old scroll position could lie outside a smaller map, so the view goes back to the
        // top left corner.
        g_ViewX = 2;
        g_ViewY = 2;
    }
    const bool made = SetMapGeometry();
    // Whatever array the slot holds now is freed before the kept one returns. This happens ahead
    // of the failure check, so the neutral houses are back in either case.
    DeleteHouseArray(g_pHouse[kNeutralHouseSlot]);
    g_pHouse[kNeutralHouseSlot] = neutral;
    g_NeutralHouseCount = neutralCount;
    if (!made) {
        ReportError("CreateMap() FAILED");
        return false;
    }
    // 3, 4
    FillFreshMapCells();
    CopySharedPart(old);
    // 5. The path work storage and the pass maps are made again for the new size.
    FreePathBuffers();
    MakeBasicMap();
    // The factor gives 1.0 for 200 cells, so a map of 300 by 600 gets scales 1.5 and 3.0.
    g_MiniMapScaleX = g_MapWidth * 0.005f;
    g_MiniMapScaleY = g_MapHeight * 0.005f;
    UpdateTileShading(0, g_MapWidth, 0, g_MapHeight);
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < kMaxPlayers; ++p)
        if (g_Strateg[p] != nullptr)
            g_Strateg[p]->MakeGrid(g_MapWidth, g_MapHeight);
    // The clipboard rectangle returns to its starting cells, since its old corners could lie
    // beyond the new edges.
    g_EditorClipRect[0] = 2;
    g_EditorClipRect[1] = 2;
    g_EditorClipRect[2] = 3;
    g_EditorClipRect[3] = 3;
    EditorBuildUnitDrawLists();
    g_bEditorRedraw = 1;
    return true;
}
