/*
 * Runs the random map screen: choosing a player count, paging through the maps that fit it,
 * setting up the player rows and starting the game. The settings live in g_GameSlots,
 * g_RandomMapPlayers and g_RandomMapPage; controls are found by the tag in m_ObjectMode, and the
 * row controls are thrown away and rebuilt from the slots after a change. Callbacks that rebuild
 * rows go through DeferScreenChange, then an Apply or page function, and end in BuildSlotRows.
 * OpenRandomMapScreen must fill the slots before its last call draws them. StartRandomMapGame
 * packs the occupied slots into g_SetupPlayers and starts the mission.
 */
#include "ui/frontend/random_map_screen.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/frontend/campaign_screens.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/frontend/single_player.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"

// StartRandomMapGame fills these from the front without gaps: with slots 0 and 2 occupied, rows 0
// and 1 are used and g_SetupPlayerCount is 2.
TSetupPlayer g_SetupPlayers[8];
std::uint8_t g_SetupPlayerCount = 0;
// The file name of the map last previewed, extension included, and terminated within the 256
// bytes.
char g_RandomMapName[256] = {};
std::uint8_t g_StartResources = 1;
std::uint8_t g_bRandomMapGame = 0;

// The state behind the rows. Slot 0 is the player's; in the others level 0 means empty and 1 to 3
// are the remaining choices of the level box.
TGameSlot g_GameSlots[RANDOM_MAP_SLOTS];

void ClearRandomMapSetup()
{
    for (TSetupPlayer& row : g_SetupPlayers)
        row = {};
    g_SetupPlayerCount = 0;
    SetRandomMapName({});
}

void SetRandomMapName(std::string_view name)
{
    // Clearing the whole buffer and copying at most 255 bytes guarantees the terminator and leaves
    // no tail of a longer old name. The name must not be a view into g_RandomMapName itself, which
    // is wiped before the copy.
    std::memset(g_RandomMapName, 0, sizeof g_RandomMapName);
    std::copy_n(name.begin(), std::min(name.size(), sizeof g_RandomMapName - 1), g_RandomMapName);
}
int g_RandomMapPlayers = 2;
int g_RandomMapPage = 0;

namespace {

constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint32_t kLabelColour = 13165814;
constexpr std::uint32_t kTextColour = 44444;
// The level of slot 0. It lies above the 0 to 3 offered in the level boxes, so no other row can be
// given it.
constexpr std::uint8_t kStatePlayer = 4;
constexpr std::uint8_t kNationCount = 6;

// Tags for m_ObjectMode. They must stay distinct and below kTagRow, or DestroySlotRows would
// delete these controls along with the rows.
constexpr std::uint32_t kTagStart = 251;
constexpr std::uint32_t kTagNext = 252;
constexpr std::uint32_t kTagPrev = 253;
constexpr std::uint32_t kTagPreview = 254;
constexpr std::uint32_t kTagCount = 255;
constexpr std::uint32_t kTagMapName = 256;
// Row controls: 300 + 4 x slot + the control (0 level or name, 1 nation, 2 colour, 3 team).
constexpr std::uint32_t kTagRow = 300;
enum { kRowLevel = 0, kRowNation = 1, kRowColour = 2, kRowTeam = 3 };

const char16_t* const kNations[kNationCount] = {u"MPS_RUSSIA_0",   u"MPS_ENGLAND_1", u"MPS_FRANCE_2",
                                                u"MPS_GERMANY_3",  u"MPS_AUSTRIA_4", u"MPS_NULL"};

TWindow* ChildTagged(std::uint32_t tag)
{
    // Looks through the direct children of the main menu window and returns the first match. With
    // no window open it returns null, which lets a deferred step that runs late find nothing and
    // go on.
    TContainer* window = g_MainMenuWindow;
    for (int i = 0; window != nullptr && i < window->m_ChildCount; ++i)
        if (window->m_Children[i] != nullptr && window->m_Children[i]->m_ObjectMode == tag)
            return window->m_Children[i];
    return nullptr;
}

std::uint32_t RowTag(int slot, int control)
{
    // Slot 2's team control gets 300 + 2 * 4 + 3 = 311. The callbacks reverse it by whole
    // division: (311 - 300) / 4 = 2.
    return kTagRow + static_cast<std::uint32_t>(slot * 4 + control);
}

bool IsRowTag(std::uint32_t tag)
{
    return tag >= kTagRow && tag < kTagRow + 4 * RANDOM_MAP_SLOTS;
}

// The selected entry of a row's control; fallback when the row has no such control.
int RowValue(int slot, int control, int fallback)
{
    TWindow* w = ChildTagged(RowTag(slot, control));
    if (w == nullptr)
        return fallback;
    // The kind is tested before each cast because one tag can sit on different classes: the level
    // tag of slot 0 is on a text button, not a choice box.
    if (w->m_Kind == WK_CHOICE_BOX) {
        const auto* box = static_cast<TChoiceBox*>(w);
        // A negative selection means no entry is chosen.
        return box->m_Selected < 0 ? fallback : box->m_Selected;
    }
    if (w->m_Kind == WK_SELECTOR)
        return static_cast<TSelector*>(w)->GetSelected();
    return fallback;
}

// The pictures are private ones, so the caller must have the screen's archive swapped in. The tag,
// the entries and the callback are left to the caller.
TChoiceBox* AddChoice(TContainer* window, std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h,
                      std::uint16_t rowHeight, std::uint16_t offsetX, std::uint16_t offsetY)
{
    auto* box = window->AddOwnedChild(new TChoiceBox(1), "random map screen");
    if (box == nullptr)
        return nullptr;
    box->SetCaption(PICTURE_PRIVATE, "mp_player4.bmp");
    box->SetFont(g_hFont2, kTextColour);
    box->SetLayout(rowHeight);
    box->SetLabels(PICTURE_PRIVATE, "mp_plaer4_vert.bmp", PICTURE_PRIVATE, "Upbtn1.bmp", PICTURE_PRIVATE,
                   "Downbtn1.bmp", PICTURE_NONE, {});
    box->SetOffsets(offsetX, offsetY);
    box->Place(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), w, h);
    return box;
}

void RowChanged(int slot)
{
    // The rows are built again: the control whose callback runs must outlive it.
    DeferScreenChange([slot] {
        // The controls are read when the deferred step runs. A slot that was empty has just a
        // level box, so its nation, colour and team arrive as 5, -1 and 0, and the -1 makes
        // ApplyRandomMapSlot look for a free colour.
        ApplyRandomMapSlot(slot, RowValue(slot, kRowLevel, 0), RowValue(slot, kRowNation, 5),
                           RowValue(slot, kRowColour, -1), RowValue(slot, kRowTeam, 0));
    });
}

void ChoiceRowChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    if (box != nullptr && IsRowTag(box->m_ObjectMode))
        RowChanged(static_cast<int>((box->m_ObjectMode - kTagRow) / 4));
}

void SelectorRowChanged(TSelector* selector, std::int32_t, std::int32_t)
{
    if (selector != nullptr && IsRowTag(selector->m_ObjectMode))
        RowChanged(static_cast<int>((selector->m_ObjectMode - kTagRow) / 4));
}

void DestroySlotRows()
{
    TContainer* window = g_MainMenuWindow;
    if (window == nullptr)
        return;
    // Counting down means a removal that closes the gap cannot make the loop skip a child. A
    // control is deleted once the window has let go of it, so the window is not left with a
    // dangling pointer.
    for (int i = window->m_ChildCount - 1; i >= 0; --i) {
        TWindow* child = window->m_Children[i];
        if (child != nullptr && IsRowTag(child->m_ObjectMode) && window->RemoveChildWindow(child))
            delete child;
    }
}

// Recreates the rows from g_GameSlots. It deletes the old controls first, so it must not be called
// directly from a row control's own callback.
void BuildSlotRows()
{
    DestroySlotRows();
    TContainer* window = g_MainMenuWindow;
    if (window == nullptr)
        return;
    TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
    for (int s = 0; s < g_RandomMapPlayers && s < RANDOM_MAP_SLOTS; ++s) {
        TGameSlot& slot = g_GameSlots[s];
        // Rows are 40 pixels apart: slot 3 starts at 275 + 120 = 395.
        const auto y = static_cast<std::int16_t>(275 + 40 * s);
        if (s == 0) {
            // Set again on each rebuild, so the player's slot counts as occupied whatever was in
            // it.
            slot.level = kStatePlayer;
            if (auto* name = window->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, slot.name, 70, 275), "rows")) {
                name->m_ObjectMode = RowTag(0, kRowLevel);
                name->SetFont(g_hFont2, kLabelColour);
                name->m_W = 150;
            }
        } else if (TChoiceBox* level = AddChoice(window, 60, y, 135, 120, 30, 10, 6)) {
            level->m_ObjectMode = RowTag(s, kRowLevel);
            for (const char16_t* id : {u"MP_LEVEL0", u"MP_LEVEL1", u"MP_LEVEL2", u"MP_LEVEL3"})
                level->AddItem(GetResString(id));
            level->SetSelected(std::min<std::uint8_t>(slot.level, 3));
            // Attached after SetSelected, so showing the stored value cannot be taken for a change
            // by the player and set off another rebuild. The other row controls follow the same
            // order.
            level->m_OnClose = ChoiceRowChanged;
        }
        // An empty slot shows its level box alone; choosing a level above 0 brings the other
        // controls with the next rebuild.
        if (slot.level == 0)
            continue;
        if (TChoiceBox* nation = AddChoice(window, 245, y, 120, 150, 30, 10, 6)) {
            nation->m_ObjectMode = RowTag(s, kRowNation);
            for (const char16_t* id : kNations)
                nation->AddItem(GetResString(id));
            nation->SetSelected(std::min<std::uint8_t>(slot.nation, kNationCount - 1));
            nation->m_OnClose = ChoiceRowChanged;
        }
        if (auto* colour = window->AddOwnedChild(new TSelector(), "rows")) {
            colour->m_ObjectMode = RowTag(s, kRowColour);
            colour->m_X = 412;
            colour->m_Y = y;
            colour->m_W = 90;
            colour->m_H = 30;
            // The pictures count from 1 and the entries from 0, so colour 0 is shown by
            // mp_color1.bmp and colour 7 by mp_color8.bmp.
            for (int c = 1; c <= 8; ++c) {
                const std::string picture = "mp_color" + std::to_string(c) + ".bmp";
                colour->AddItem(PICTURE_PRIVATE, picture.c_str());
            }
            colour->SetSelected(std::min<std::uint8_t>(slot.colour, 7));
            colour->m_OnClose = SelectorRowChanged;
            colour->MarkPicturesForRelease();
        }
        if (TChoiceBox* team = AddChoice(window, 548, y, 60, 120, 30, 10, 6)) {
            team->m_ObjectMode = RowTag(s, kRowTeam);
            for (int t = 0; t <= 8; ++t) {
                // The number is appended as one character, which works for 0 to 9; teams stop at
                // 8.
                const std::u16string id = u"MP_KOMMAND" + std::u16string(1, static_cast<char16_t>(u'0' + t));
                team->AddItem(GetResString(id));
            }
            team->SetSelected(std::min<std::uint8_t>(slot.team, 8));
            team->m_OnClose = ChoiceRowChanged;
        }
    }
}

// The name of the map shown over its preview: its file name without the extension; none without a
// map.
void ShowMapName(const std::string& file)
{
    TWindow* label = ChildTagged(kTagMapName);
    if (label == nullptr)
        return;
    // Cuts the four characters of ".dat", so "abc.dat" is shown as "abc". A name of four
    // characters or fewer is kept whole.
    const std::string stem = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
    const std::u16string text = plat::Cp1251ToUtf16(stem);
    static_cast<TStaticText*>(label)->SetText(text.empty() ? nullptr : text.c_str(), g_hFont2, kLabelColour,
                                               TEXT_CENTRED);
}

void ShowPreview(const std::string& name)
{
    // The name is recorded before the controls are looked up, so the map counts as chosen even
    // when the screen has no preview picture.
    SetRandomMapName(name);
    ShowMapName(name);
    TWindow* preview = ChildTagged(kTagPreview);
    if (preview == nullptr)
        return;
    const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
    // The preview lies beside the map under a name made from its stem: "abc.dat" leads to
    // "Maps\abc_m.min".
    preview->m_Picture = PictureOfTexture(SaveLoadServices().mapPreview("Maps\\" + stem + "_m.min"));
}

void SetButton(std::uint32_t tag, bool on)
{
    if (TWindow* w = ChildTagged(tag)) {
        w->m_Enabled = on ? 1 : 0;
        // The start button is hidden as well as disabled; the paging buttons stay in sight.
        if (tag == kTagStart)
            w->m_Visible = on ? 1 : 0;
    }
}

void PlayerCountChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    // Entry 0 stands for two players, so entry 5 means 7. The count is worked out now and captured
    // by value, so the deferred step does not touch the box.
    const int count = box != nullptr && box->m_Selected >= 0 ? box->m_Selected + 2 : 2;
    DeferScreenChange([count] { ApplyRandomMapPlayerCount(count); });
}

void ResourcesChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    // Takes effect at once, since no control has to be rebuilt. No selection counts as entry 1,
    // the one the screen opens with.
    g_StartResources = box != nullptr && box->m_Selected >= 0 ? static_cast<std::uint8_t>(std::min<int>(box->m_Selected, 2)) : 1;
}

} // namespace

// Compares the map files on disk with the index and rewrites the index when they disagree. The
// result tells whether a usable index is on disk; after a failed write it is false, yet maps still
// holds the fresh list.
bool ReadOrBuildRandomMapIndex(std::vector<TRandomMapEntry>& maps, bool* built)
{
    if (built != nullptr)
        *built = false;
    const std::string host = plat::ResolvePath(RANDOM_MAP_INDEX_PATH);
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::file_time_type newest = std::filesystem::file_time_type::min();
    std::filesystem::directory_iterator it(plat::ResolvePath("Maps"), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Takes regular files whose name ends in lower-case ".dat" and has something before it.
        if (!it->is_regular_file(ec) || name.size() <= 4 || !name.ends_with(".dat"))
            continue;
        files.push_back(name);
        std::error_code timeError;
        const auto written = it->last_write_time(timeError);
        if (!timeError)
            newest = std::max(newest, written);
    }
    // Directory order is not specified. Sorting makes the comparison below meaningful and gives a
    // rebuilt index a stable order.
    std::sort(files.begin(), files.end());
    {
        // The stream is confined to this block, so the index is closed again before it is replaced
        // further down.
        std::ifstream in(host, std::ios::binary);
        if (in) {
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            maps = ParseRandomMapIndex(text);
            std::vector<std::string> listed;
            for (const TRandomMapEntry& m : maps)
                listed.push_back(m.file);
            // A separate list of names is sorted, so maps keeps the order of the index.
            std::sort(listed.begin(), listed.end());
            // The index stands while it names the maps there are and none was written after it: a
            // map saved by the editor or copied in, or one taken away, makes it again.
            std::error_code timeError;
            const auto indexed = std::filesystem::last_write_time(host, timeError);
            // If the index's own time cannot be read, matching names are enough. With no map files
            // newest is still the smallest time, so an empty index also stands.
            if (listed == files && (timeError || newest <= indexed))
                return true;
        }
    }
    maps.clear();
    for (const std::string& file : files)
        maps.push_back({GetMapPlayerCount(file.c_str()), file});
    const std::string text = FormatRandomMapIndex(maps);
    if (!plat::WriteFileAtomic(host, text.data(), text.size())) {
        ReportError2("Cannot write ", RANDOM_MAP_INDEX_PATH);
        return false;
    }
    // The write may have created the file, so path lookups remembered from before it existed are
    // dropped.
    plat::InvalidatePathCache();
    if (built != nullptr)
        *built = true;
    return true;
}

bool ShowRandomMapPage(int page)
{
    std::vector<TRandomMapEntry> maps;
    // The result is not needed: even if the index could not be written, maps holds what was found.
    // Reading it for each page also picks up maps added while the screen is open.
    ReadOrBuildRandomMapIndex(maps);
    // Points into the local vector, so it must not be kept beyond this call.
    const TRandomMapEntry* map = RandomMapOfPage(maps, g_RandomMapPlayers, page);
    if (map != nullptr) {
        ShowPreview(map->file);
    } else {
        ShowMapName({});
        if (TWindow* preview = ChildTagged(kTagPreview))
            preview->m_Picture.reset();
    }
    // Without a map the start button goes away, so this page offers no way to start.
    SetButton(kTagStart, map != nullptr);
    BuildSlotRows();
    return map != nullptr;
}

void ApplyRandomMapPlayerCount(int count)
{
    count = std::clamp(count, 2, RANDOM_MAP_SLOTS);
    if (count != g_RandomMapPlayers) {
        g_RandomMapPlayers = count;
        // Slots beyond the new count are emptied, or they would still go into the game and hold on
        // to their colours. Going from 4 players to 2 clears slots 2 and up; after an increase the
        // added rows start empty.
        for (int s = count; s < RANDOM_MAP_SLOTS; ++s)
            g_GameSlots[s].level = 0;
    }
    // The page shown may hold too few players now: the first page fits the new count.
    g_RandomMapPage = 0;
    SetButton(kTagPrev, false);
    SetButton(kTagNext, true);
    // Comes after the count and page are set, since both the map filter and the number of rows
    // depend on them.
    ShowRandomMapPage(g_RandomMapPage);
}

void RandomMapNextPage(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] {
        SetButton(kTagPrev, true);
        ++g_RandomMapPage;
        // The end is found by stepping past it. With maps on pages 0 and 1, a press on page 1
        // tries page 2, finds nothing, shows page 1 again and turns the button off.
        if (!ShowRandomMapPage(g_RandomMapPage)) {
            g_RandomMapPage = std::max(0, g_RandomMapPage - 1);
            ShowRandomMapPage(g_RandomMapPage);
            SetButton(kTagNext, false);
        }
    });
}

void RandomMapPrevPage(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] {
        // Stepping back leaves a later page to return to, so Next is turned on again even if the
        // end had been reached.
        SetButton(kTagNext, true);
        --g_RandomMapPage;
        if (g_RandomMapPage <= 0) {
            g_RandomMapPage = 0;
            SetButton(kTagPrev, false);
        }
        ShowRandomMapPage(g_RandomMapPage);
    });
}

void ApplyRandomMapSlot(int slot, int level, int nation, int colour, int team)
{
    if (slot < 0 || slot >= RANDOM_MAP_SLOTS)
        return;
    TGameSlot& s = g_GameSlots[slot];
    // The player's slot keeps its own level; whatever the caller passes for it is ignored.
    if (slot != 0)
        s.level = static_cast<std::uint8_t>(std::clamp(level, 0, 3));
    s.nation = static_cast<std::uint8_t>(std::clamp(nation, 0, kNationCount - 1));
    const auto taken = [slot](int c) {
        // Empty slots do not hold a colour, so the one left in a vacated slot can be taken by
        // another.
        for (int o = 0; o < RANDOM_MAP_SLOTS; ++o)
            if (o != slot && g_GameSlots[o].level != 0 && g_GameSlots[o].colour == c)
                return true;
        return false;
    };
    if (colour >= 0 && colour <= 7) {
        // A colour already in use is refused without a message: the slot keeps its old one, and
        // the rebuild below shows that again.
        if (!taken(colour))
            s.colour = static_cast<std::uint8_t>(colour);
    } else {
        // No colour was given, so the lowest free one is taken: with 0 and 1 in use the slot gets
        // 2. If none is free it keeps what it has.
        for (int c = 0; c <= 7; ++c)
            if (!taken(c)) {
                s.colour = static_cast<std::uint8_t>(c);
                break;
            }
    }
    s.team = static_cast<std::uint8_t>(std::clamp(team, 0, 8));
    // Rebuilding puts the values as clamped or refused back on the screen, in place of what was
    // picked.
    BuildSlotRows();
}

void OpenRandomMapScreen()
{
    ClearCurrentCampaign();
    g_SpScreen = SP_SCREEN_RANDOM_MAP;
    TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
    TContainer* window = OpenSinglePlayerBackground(SP_SCREEN_RANDOM_MAP);
    if (window == nullptr)
        return;
    if (TButton* start = AddScreenButton(window, "mp_bstart.bmp", 345, 689, 0, RandomMapStartButton))
        start->m_ObjectMode = kTagStart;
    AddScreenButton(window, "SP_ReturnBtn3.bmp", 140, 687, kKeyEscape, SinglePlayerBack);
    if (TButton* next = AddScreenButton(window, "SP_NextBtn.bmp", 816, 687, 0, RandomMapNextPage))
        next->m_ObjectMode = kTagNext;
    if (TButton* prev = AddScreenButton(window, "SP_PrevBtn.bmp", 645, 687, 0, RandomMapPrevPage))
        prev->m_ObjectMode = kTagPrev;
    const struct {
        const char16_t* id;
        std::int16_t y, w;
    } labels[] = {{u"SP_LABEL_KOL_PL", 223, 145}, {u"SP_LABEL_RESOURCES", 268, 150}};
    for (const auto& l : labels)
        if (auto* label = window->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, GetResString(l.id), 650, l.y),
                                                "OpenRandomMapScreen")) {
            label->SetFont(g_hFont2, kLabelColour);
            label->m_W = l.w;
        }
    if (TChoiceBox* count = AddChoice(window, 800, 220, 100, 175, 25, 20, 4)) {
        count->m_ObjectMode = kTagCount;
        for (int n = 2; n <= 8; ++n) {
            const std::u16string id = u"SP_NPL_" + std::u16string(1, static_cast<char16_t>(u'0' + n));
            count->AddItem(GetResString(id));
        }
        // Entry 0 is two players and has to agree with the count set at the end of this function.
        count->SetSelected(0);
        count->m_OnClose = PlayerCountChanged;
    }
    if (TChoiceBox* resources = AddChoice(window, 800, 265, 100, 75, 25, 10, 4)) {
        for (const char16_t* id : {u"SP_RES_0", u"SP_RES_1", u"SP_RES_2"})
            resources->AddItem(GetResString(id));
        resources->SetSelected(1);
        resources->m_OnClose = ResourcesChanged;
    }
    // Matches the entry selected above and holds even if the box could not be added.
    g_StartResources = 1;
    if (auto* frame = window->AddOwnedChild(new TStaticText(), "OpenRandomMapScreen")) {
        frame->m_X = 668;
        frame->m_Y = 359;
        frame->m_W = 290;
        frame->m_H = 293;
    }
    if (auto* name = window->AddOwnedChild(new TStaticText(), "OpenRandomMapScreen")) {
        name->m_ObjectMode = kTagMapName;
        name->m_X = 668;
        name->m_Y = 372;
        name->m_W = 290;
        name->m_H = 24;
    }
    if (auto* preview = window->AddOwnedChild(new TPictureWindow(), "OpenRandomMapScreen")) {
        preview->m_ObjectMode = kTagPreview;
        // Centres the 200 pixel picture in the 290 by 293 frame: x is 668 + 45 = 713 and y is 359
        // + 46 = 405.
        preview->m_X = 668 + (290 - 200) / 2;
        preview->m_Y = 359 + (293 - 200) / 2;
        preview->m_W = 200;
        preview->m_H = 200;
    }
    window->MarkPicturesForRelease();
    g_RandomMapPage = 0;
    g_RandomMapPlayers = 2;
    for (TGameSlot& slot : g_GameSlots)
        slot = {};
    const std::u16string me = NetProfileText(g_NetProfile.name);
    // The name is cut to leave the last unit alone; the slot was reset just before, and that
    // supplies the terminator.
    std::copy_n(me.begin(), std::min<std::size_t>(me.size(), std::size(g_GameSlots[0].name) - 1), g_GameSlots[0].name);
    g_GameSlots[0].level = kStatePlayer;
    // A second occupied slot from the start, so the screen opens with two full rows.
    g_GameSlots[1].level = 1;
    g_GameSlots[1].nation = 1;
    g_GameSlots[1].colour = 1;
    // A first visit builds the index and then shows its first page.
    std::vector<TRandomMapEntry> maps;
    ReadOrBuildRandomMapIndex(maps);
    // Draws the first page and the rows, so it has to follow the slot setup above.
    ApplyRandomMapPlayerCount(2);
}

bool StartRandomMapGame(bool copySlots)
{
    // Without copySlots the rows in g_SetupPlayers and their count are used as the caller left
    // them.
    if (copySlots) {
        g_SetupPlayerCount = 0;
        for (TSetupPlayer& row : g_SetupPlayers)
            row = {};
        for (TGameSlot& slot : g_GameSlots) {
            if (slot.level != 0) {
                // g_SetupPlayers has 8 rows and the index is not checked, so RANDOM_MAP_SLOTS must
                // not exceed 8.
                g_SetupPlayers[g_SetupPlayerCount++] = slot;
                continue;
            }
            slot = {};
            const std::u16string error = u"Error";
            // Copies five characters and no terminator, relying on the reset one line earlier for
            // the 0 after them.
            std::copy(error.begin(), error.end(), slot.name);
        }
    }
    g_SpScreen = SP_SCREEN_RANDOM_MAP;
    // On failure neither the hook nor g_bRandomMapGame is touched, though the slots have already
    // been copied.
    if (!StartSelectedMission())
        return false;
    SinglePlayerServices().afterRandomMapStart();
    g_bRandomMapGame = 1;
    return true;
}

void RandomMapStartButton(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] {
        // The gauge goes up before the start begins. With no menu window it is left out and the
        // game starts all the same.
        if (g_MainMenuWindow != nullptr) {
            TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
            AddLoadingGauge(g_MainMenuWindow, 139, 629, 16, 10, 370, 30);
        }
        StartRandomMapGame(true);
    });
}

void RandomMapBack()
{
    // Deletes the row controls on the spot, so this must not be reached from one of their
    // callbacks.
    DestroySlotRows();
    OpenGameTypeScreen();
}
