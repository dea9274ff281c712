/*
 * Builds the single-player screens (profiles, game type, missions) and starts the chosen mission.
 * An opener sets g_SpScreen, swaps the picture archive and calls OpenSinglePlayerBackground, which
 * closes the previous front window and makes the new one g_MainMenuWindow. Children are then added
 * and found again by tag. Clicks that change the screen go through DeferScreenChange, and
 * SinglePlayerBackNow picks the way back from g_SpScreen. StartSelectedMission loads first and
 * closes the screen only on success. PrepareMissionPath shuffles the players' start places.
 */
#include "ui/frontend/single_player.h"
#include "ui/setup_screen.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "core/app_state.h"
#include "devices/cursor_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/random_table.h"
#include "core/string_table.h"
#include "platform/paths.h"
#include "ui/frontend/campaign_file.h"
#include "ui/frontend/campaign_screens.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/random_map_screen.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

// Each opener here writes its own code before building its window. SinglePlayerBackNow and
// StartSelectedMission branch on it, so a screen that leaves it stale would go back to the wrong
// place or start the wrong kind of game.
std::uint8_t g_SpScreen = SP_SCREEN_NONE;
// Folder plus "*.mis". ShowSelectedMissionInfo and the campaign branch of StartSelectedMission cut
// the last five characters off to get the folder back, so it must be set before a row is shown or
// started.
std::string g_MissionPattern;

namespace {

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint32_t kListTextColour = 44444;
constexpr std::uint32_t kListRowColour = 13165814;
constexpr std::uint32_t kListSelectedColour = 0xFADFF;
constexpr std::uint32_t kBriefingColour = 0xC8C8C8;

// The children the screens find again by these tags (kept in m_ObjectMode), so that nothing
// outside the window points at a child that closing the window destroys.
constexpr std::uint32_t kTagTitleList = 211;
constexpr std::uint32_t kTagFileList = 212;
constexpr std::uint32_t kTagPreview = 213;
constexpr std::uint32_t kTagBriefing = 214;

// Mission headers: the title (UTF-16, 80 characters) at 2, the briefing (UTF-16, 1000) at 244
// and the map's file name (8-bit, 81 bytes) at 2259 of the 2340-byte header.
constexpr std::size_t kMissionHeaderSize = 2340;
constexpr std::size_t kMissionTitleOffset = 2;
constexpr std::size_t kMissionTitleChars = 80;
constexpr std::size_t kMissionBriefingOffset = 244;
constexpr std::size_t kMissionBriefingChars = 1000;
constexpr std::size_t kMissionMapOffset = 2259;
// The map name is the header's last field: 2259 + 81 = 2340, exactly the header size. Changing one
// of these numbers without the others would make ReadMissionSummary read past its buffer.
constexpr std::size_t kMissionMapSize = 81;

// Indexed by the screen code passed to OpenSinglePlayerBackground. Entry 0 has no picture, and
// code 0 or a code of 8 and above falls back to entry 1.
const char* const kBackgrounds[8] = {nullptr,          "SP_Fon_P1.bmp", "SP_Fon_P2.bmp", "SP_Fon_P3.bmp",
                                     "SP_Fon_P4.bmp",  "SP_Fon_P3.bmp", "SP_Fon_P5.bmp", "SP_Fon_P6.bmp"};

// Searches direct children only and returns the first match. A null window gives null, so callers
// may pass g_MainMenuWindow while no screen is open.
TWindow* ChildTagged(TContainer* window, std::uint32_t tag)
{
    for (int i = 0; window != nullptr && i < window->m_ChildCount; ++i)
        if (window->m_Children[i] != nullptr && window->m_Children[i]->m_ObjectMode == tag)
            return window->m_Children[i];
    return nullptr;
}

TListBox* ListTagged(std::uint32_t tag)
{
    TWindow* w = ChildTagged(g_MainMenuWindow, tag);
    // The kind is tested before the cast, because a tag alone does not prove that the child is a
    // list box.
    return w != nullptr && w->m_Kind == WK_LIST_BOX ? static_cast<TListBox*>(w) : nullptr;
}

// Joins byte pairs, low byte first: 0x41 0x04 becomes 0x0441. Stops at a zero character or after
// chars characters. There is no bounds check, so the caller must ensure that offset + 2 * chars
// fits in bytes.
std::u16string WideAt(const std::string& bytes, std::size_t offset, std::size_t chars)
{
    std::u16string text;
    for (std::size_t c = 0; c < chars; ++c) {
        const auto lo = static_cast<std::uint8_t>(bytes[offset + 2 * c]);
        const auto hi = static_cast<std::uint8_t>(bytes[offset + 2 * c + 1]);
        const char16_t ch = static_cast<char16_t>(lo | hi << 8);
        if (ch == 0)
            break;
        text += ch;
    }
    return text;
}

// End callback of the door animation: the title list is created hidden and appears when the door
// has finished. It looks in the door's own parent, so it does not depend on which window is in
// front.
void RevealTitleList(TInfPicture* door, std::int32_t, std::int32_t)
{
    if (TWindow* list = ChildTagged(door->m_Parent, kTagTitleList))
        list->m_Visible = 1;
}

void AddProfileList(TContainer* window)
{
    auto* list = window->AddOwnedChild(new TListBox(), "OpenProfileScreen");
    if (list == nullptr)
        return;
    StyleListBox(list, 340, 197, 377, 352, SinglePlayerListStyle(12, 14), 18, 352);
    list->m_OnSelect = SelectNetProfile;
    list->m_Selected = -1;
    list->MarkPicturesForRelease();
    g_NetProfileControls.list = list;
}

} // namespace

TSinglePlayerServices& SinglePlayerServices()
{
    // Bound by the game's wiring at start-up.
    static TSinglePlayerServices services;
    return services;
}

// The pointer is swapped under g_InputLock, so code holding that lock does not see it change
// through this call halfway through its work.
void SetFrontWindow(TContainer* window)
{
    std::lock_guard lock(g_InputLock);
    g_MainMenuWindow = window;
}

// Key 0 means no hotkey and leaves the button's field as it was created. The result is null when
// the button could not be made.
TButton* AddScreenButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, std::uint32_t key,
                         void (*onClick)(TButton*, std::int32_t, std::int32_t))
{
    TButton* button = CreateMenuButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick);
    if (button != nullptr && key != 0)
        button->m_Hotkey = key;
    return button;
}

// The bar is given by its corners inside the gauge and stored as position and size: 22, 11, 446,
// 35 gives a bar 424 wide and 24 high. g_LoadingGauge only borrows the child that the window owns,
// so it has to be cleared when that window closes.
void AddLoadingGauge(TContainer* window, std::int16_t x, std::int16_t y, std::int32_t barX, std::int32_t barY,
                     std::int32_t barRight, std::int32_t barBottom)
{
    auto* gauge = window->AddOwnedChild(new TGauge(PICTURE_PRIVATE, "PB_Back1.bmp"), "loading gauge");
    if (gauge == nullptr)
        return;
    gauge->m_X = x;
    gauge->m_Y = y;
    gauge->SetLabel(PICTURE_PRIVATE, "PB_Img1.bmp");
    gauge->m_BarX = barX;
    gauge->m_BarY = barY;
    gauge->m_BarW = barRight - barX;
    gauge->m_BarH = barBottom - barY;
    gauge->m_Min = 0;
    gauge->m_Max = 100;
    gauge->m_Value = 0;
    gauge->m_ReleasePicture = 1;
    g_LoadingGauge = gauge;
}

// The shared pointers to controls are cleared before the old window closes, since they point at
// its children. When the window stack is full the result is null and no front window is left, so
// every opener must test it before adding children.
TContainer* OpenSinglePlayerBackground(std::uint8_t n)
{
    // The profile controls belong to the profile screen's window, which closes here.
    g_NetProfileControls = {};
    g_LoadingGauge = nullptr;
    if (g_MainMenuWindow != nullptr) {
        CloseWindow(g_MainMenuWindow);
        SetFrontWindow(nullptr);
    }
    const char* background = n < 8 && kBackgrounds[n] != nullptr ? kBackgrounds[n] : kBackgrounds[1];
    TContainer* window = OpenWindow(PICTURE_PRIVATE, TPictureEntry(background));
    if (window == nullptr) {
        ReportError("OpenSinglePlayerBackground: the window stack is full");
        return nullptr;
    }
    window->m_X = 0;
    window->m_Y = 0;
    window->m_W = 1024;
    window->m_H = 768;
    window->m_Modal = 1;
    SetFrontWindow(window);
    return window;
}

// ---- profiles and game type ----------------------------------------------------------------------

void OpenProfileScreen()
{
    g_SpScreen = SP_SCREEN_PROFILES;
    // The swap object lives until the function returns, so it spans the creation of every picture
    // below. Buttons and backgrounds added after its end would be looked up without it.
    TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
    TContainer* window = OpenSinglePlayerBackground(SP_SCREEN_PROFILES);
    if (window == nullptr)
        return;
    auto* box = window->AddOwnedChild(new TEditBox(), "OpenProfileScreen");
    if (box != nullptr) {
        box->m_X = 480;
        box->m_Y = 142;
        box->m_W = 180;
        box->m_H = 25;
        box->m_TextX = 3;
        box->m_TextY = 3;
        box->m_TextAreaW = box->m_W - 5;
        box->m_TextAreaH = box->m_H - 2;
        box->m_MaxLength = NET_PROFILE_NAME_CHARS;
        box->m_CanFocus = 1;
        box->SetFont(g_hFont2, kListSelectedColour);
        g_NetProfileControls.name = box;
    }
    AddProfileList(window);
    AddScreenButton(window, "SP_AddBtn3.bmp", 320, 593, 0, AddNetProfile);
    AddScreenButton(window, "SP_DelBtn3.bmp", 524, 593, 0, DeleteNetProfile);
    AddScreenButton(window, "SP_ContinueBtn3.bmp", 524, 686, kKeyEnter, ProfileContinue);
    AddScreenButton(window, "SP_ReturnBtn3.bmp", 320, 686, kKeyEscape, SinglePlayerBack);
    window->MarkPicturesForRelease();
    // Needs both the name box and the list registered in g_NetProfileControls, so it comes after
    // they are built. Either pointer may still be null if its child could not be added.
    FillNetProfileControls();
    if (box != nullptr)
        window->SetFocusChild(box);
}

namespace {

// Where the profile screen goes once the profiles are dealt with. Main thread only; set just
// before the question about a refused profile file is asked.
bool s_ProfilesToMainMenu = false;

// Goes on to the game type screen, or back to the main menu when s_ProfilesToMainMenu is set. The
// destination is a static because the deferred steps that call this capture nothing and take no
// arguments.
void LeaveProfileScreen()
{
    if (!s_ProfilesToMainMenu) {
        OpenGameTypeScreen();
        return;
    }
    // The profile controls go with the screen's window.
    g_NetProfileControls = {};
    g_SpScreen = SP_SCREEN_NONE;
    g_bEditorMode = 0;
    MakeMenu(0, &g_MainMenuWindow);
    g_LoadingGauge = nullptr;
}

// The question box closes at once, while writing the file and changing the screen wait for the
// deferred step. Passing true lets the refused file be replaced; a failed write is reported, but
// the player still leaves the screen.
void ReplaceRefusedProfiles(TButton* button, std::int32_t x, std::int32_t y)
{
    CloseParentWindow(button, x, y);
    DeferScreenChange([] {
        if (!CommitNetProfiles(true))
            ReportError("The profiles could not be written");
        LeaveProfileScreen();
    });
}

void KeepRefusedProfiles(TButton* button, std::int32_t x, std::int32_t y)
{
    CloseParentWindow(button, x, y);
    DeferScreenChange([] {
        // Nothing is written; the profile chosen still names the player.
        CommitNetProfiles(false);
        LeaveProfileScreen();
    });
}

// Writes the profiles and leaves the screen; a profile file that was refused when read is
// replaced only when the player says so.
void CommitProfilesAndLeave(bool toMainMenu)
{
    // Stored before the question opens, because the answer arrives later through a button callback
    // that reads it in LeaveProfileScreen.
    s_ProfilesToMainMenu = toMainMenu;
    if (NetProfilesRefused()) {
        // Once the box is open this function is done, and the two button callbacks finish the job.
        // If the box cannot open, the refused file is left alone, as if the player had chosen to
        // keep it, and the screen is still left.
        if (ShowConfirmBox(-1, -1, GetResString(u"IDS_PROFILES_REFUSED"), ReplaceRefusedProfiles,
                           KeepRefusedProfiles) != nullptr)
            return;
        CommitNetProfiles(false);
    } else if (!CommitNetProfiles()) {
        ReportError("The profiles could not be written");
    }
    LeaveProfileScreen();
}

} // namespace

// Runs the add button's own handler first, so a name typed but not yet added gets the same
// treatment as a click on that button before the profiles are committed.
void ProfileContinue(TButton*, std::int32_t, std::int32_t)
{
    AddNetProfile(nullptr, 0, 0);
    DeferScreenChange([] { CommitProfilesAndLeave(false); });
}

void OpenGameTypeScreen()
{
    g_SpScreen = SP_SCREEN_GAME_TYPE;
    TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
    TContainer* window = OpenSinglePlayerBackground(SP_SCREEN_GAME_TYPE);
    if (window == nullptr)
        return;
    AddScreenButton(window, "butcampaigns.bmp", 620, 151, 0,
                    [](TButton*, std::int32_t, std::int32_t) { DeferScreenChange(OpenCampaignScreen); });
    AddScreenButton(window, "butmissions.bmp", 620, 230, 0,
                    [](TButton*, std::int32_t, std::int32_t) { DeferScreenChange(OpenMissionScreen); });
    AddScreenButton(window, "butrandommaps.bmp", 624, 307, 0,
                    [](TButton*, std::int32_t, std::int32_t) { DeferScreenChange(OpenRandomMapScreen); });
    AddScreenButton(window, "butback.bmp", 46, 76, kKeyEscape, SinglePlayerBack);
    window->MarkPicturesForRelease();
}

void SinglePlayerBack(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange(SinglePlayerBackNow);
}

// The interface archive is reopened before the switch because the main menu and the screens opened
// below take their pictures afterwards. g_SpScreen still names the screen being left here; the
// openers then overwrite it.
void SinglePlayerBackNow()
{
    CloseLes(INTERFACE_ARCHIVE_SLOT);
    if (!Load_LesHeader(INTERFACE_ARCHIVE_SLOT, INTERFACE_ARCHIVE_PATH))
        ReportError("Load_LesHeader(Interface.les) FAILED");
    switch (g_SpScreen) {
    case SP_SCREEN_PROFILES:
        CommitProfilesAndLeave(true);
        break;
    case SP_SCREEN_GAME_TYPE:
        g_MainMenuShown = 0;
        // The profiles are read again before the screen opens, since OpenProfileScreen ends by
        // filling its controls from them.
        LoadNetProfiles();
        OpenProfileScreen();
        break;
    case SP_SCREEN_MISSIONS:
    case SP_SCREEN_CAMPAIGNS:
        OpenGameTypeScreen();
        break;
    case SP_SCREEN_CAMPAIGN_MISSIONS:
        OpenCampaignScreen();
        break;
    case SP_SCREEN_RANDOM_MAP:
        RandomMapBack();
        break;
    case SP_SCREEN_LOAD:
        // The load screen can be reached from a running game or from the front menu. With a game
        // loaded, back resumes it; otherwise the main menu is built again.
        if (SinglePlayerServices().gameLoaded()) {
            CloseMenuAndResume();
        } else {
            g_SpScreen = SP_SCREEN_NONE;
            MakeMenu(0, &g_MainMenuWindow);
            g_LoadingGauge = nullptr;
        }
        break;
    default:
        break;
    }
}

// ---- the mission screens --------------------------------------------------------------------------

bool ReadMissionSummary(const std::string& gamePath, TMissionSummary& out)
{
    std::ifstream in(plat::ResolvePath(gamePath), std::ios::binary);
    // The whole header must be read: a file shorter than 2340 bytes counts as unreadable, and out
    // is then left unchanged.
    std::string header(kMissionHeaderSize, '\0');
    if (!in || !in.read(header.data(), static_cast<std::streamsize>(header.size()))) {
        ReportError2("Cannot read the mission header of ", gamePath);
        return false;
    }
    // One character less than each field holds is read, so the last one is treated as the
    // terminator. The title thus ends by offset 2 + 2 * 79 = 160 and the briefing by 244 + 2 * 999
    // = 2242, both inside the header.
    out.title = WideAt(header, kMissionTitleOffset, kMissionTitleChars - 1);
    out.briefing = WideAt(header, kMissionBriefingOffset, kMissionBriefingChars - 1);
    out.map.clear();
    for (std::size_t i = 0; i + 1 < kMissionMapSize && header[kMissionMapOffset + i] != 0; ++i)
        out.map += header[kMissionMapOffset + i];
    return true;
}

// A folder that cannot be opened gives an empty list rather than an error. The names are sorted by
// byte value because a directory iterator promises no order. They keep their extension, and a file
// named just ".mis" is left out.
std::vector<std::string> ListMissionFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(plat::ResolvePath(folder), ec);
    if (ec)
        return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.ends_with(".mis"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TListBox* MissionTitleList()
{
    return ListTagged(kTagTitleList);
}

TListBox* MissionFileList()
{
    return ListTagged(kTagFileList);
}

// Shared by the single mission and campaign screens; campaign only shifts the briefing's scroll
// rectangles by a pixel or two. The lists are left empty for the caller to fill, and each child is
// skipped on its own if it cannot be added.
void BuildMissionScreenChildren(TContainer* window, bool campaign)
{
    AddScreenButton(window, "butload.bmp", 647, 108, kKeyEnter, StartMissionButton);
    AddScreenButton(window, "butcancel.bmp", 747, 108, kKeyEscape, SinglePlayerBack);
    // The same title and list label as the load screen's, from the same archive.
    CreateTextButton(439, 27, window, "loadmission.bmp", PICTURE_PRIVATE, nullptr, nullptr);
    CreateTextButton(663, 336, window, "miss_name.bmp", PICTURE_PRIVATE, nullptr, nullptr);
    if (auto* door = window->AddOwnedChild(new TInfPicture("Door_"), "mission screen")) {
        door->m_X = 524;
        door->m_Y = 348;
        door->m_PlayMode = INF_FORWARD;
        door->m_Speed = 0.5f;
        door->m_OnEnd = RevealTitleList;
    }
    if (auto* frame = window->AddOwnedChild(new TStaticText(), "mission screen")) {
        frame->m_X = 155;
        frame->m_Y = 128;
        frame->m_W = 290;
        frame->m_H = 293;
    }
    if (auto* preview = window->AddOwnedChild(new TPictureWindow(), "mission screen")) {
        preview->m_ObjectMode = kTagPreview;
        // Centres the 200 x 200 preview in the 290 x 293 frame: x = 155 + 45 = 200 and y = 128 +
        // 46 = 174, the odd pixel being dropped.
        preview->m_X = 155 + (290 - 200) / 2;
        preview->m_Y = 128 + (293 - 200) / 2;
        preview->m_W = 200;
        preview->m_H = 200;
    }
    if (auto* view = window->AddOwnedChild(new TTextView(), "mission screen")) {
        view->m_ObjectMode = kTagBriefing;
        view->m_X = 75;
        view->m_Y = 448;
        view->m_W = 450;
        view->m_H = 220;
        view->SetFont(g_hFont2, kBriefingColour);
        const std::int32_t rect[4] = {5, 6, view->m_W - 45, view->m_H};
        view->SetViewRect(rect);
        const std::int32_t up[4] = {view->m_W - 30, campaign ? 33 : 34, view->m_W, campaign ? 55 : 57};
        const std::int32_t down[4] = {view->m_W - 30, view->m_H - 51, view->m_W, view->m_H - 33 - (campaign ? 0 : 1)};
        view->SetScrollRects(up, down);
        view->m_LineHeight = 17;
        view->SetScrollChild(new TStaticText(PICTURE_PRIVATE, "SP_DvizokList.bmp"));
    }
    auto* list = window->AddOwnedChild(new TListBox(), "mission screen");
    if (list != nullptr) {
        list->m_ObjectMode = kTagTitleList;
        list->m_X = 664;
        list->m_Y = 417;
        list->m_W = 212;
        list->m_H = 304;
        list->SetFont(g_hFont2, kListTextColour);
        list->m_NewItemColor = kListRowColour;
        list->m_SelectedColor = kListSelectedColour;
        list->m_TextX = 8;
        list->m_TextY = 8;
        list->m_RowHeight = 22;
        list->m_DownButton = new TButton(PICTURE_PRIVATE, "SP_DownTel.bmp");
        list->m_UpButton = new TButton(PICTURE_PRIVATE, "SP_UPTel.bmp");
        list->m_Thumb = new TStaticText(PICTURE_PRIVATE, "SP_DvizokTel.bmp");
        // The scroll column's left edge comes from the down button's width, so the buttons must
        // exist before this call.
        list->Place(static_cast<std::uint16_t>(list->m_W - list->m_DownButton->m_W), 6,
                    static_cast<std::uint16_t>(list->m_W - 2), static_cast<std::uint16_t>(list->m_H - 16));
        list->m_OnSelect = ShowSelectedMissionInfo;
        list->m_Selected = -1;
        list->m_Visible = 0;
        list->MarkPicturesForRelease();
    }
    // A hidden, disabled list used only as storage: row i holds the file name, without extension,
    // of the mission titled in row i of the title list.
    if (auto* names = window->AddOwnedChild(new TListBox(), "mission screen")) {
        names->m_ObjectMode = kTagFileList;
        names->m_Visible = 0;
        names->m_Enabled = 0;
    }
}

void OpenMissionScreen()
{
    ClearCurrentCampaign();
    g_SpScreen = SP_SCREEN_MISSIONS;
    TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
    TContainer* window = OpenSinglePlayerBackground(SP_SCREEN_MISSIONS);
    if (window == nullptr)
        return;
    BuildMissionScreenChildren(window, false);
    // Set before ShowSelectedMissionInfo runs below, which takes the mission folder from it.
    g_MissionPattern = std::string(SINGLE_MISSIONS_FOLDER) + "*.mis";
    TListBox* titles = MissionTitleList();
    TListBox* files = MissionFileList();
    window->MarkPicturesForRelease();
    if (titles == nullptr || files == nullptr)
        return;
    for (const std::string& file : ListMissionFiles(SINGLE_MISSIONS_FOLDER)) {
        TMissionSummary summary;
        if (!ReadMissionSummary(SINGLE_MISSIONS_FOLDER + file, summary))
            continue;
        // Stops before the file list gets a row, and an unreadable mission is skipped for both
        // lists. Rows must stay paired, or a title would start another mission's file.
        if (titles->AddString(summary.title.c_str()) < 0)
            break;
        const std::string stem = file.substr(0, file.size() - 4);
        // Each byte is widened to one character, and the readers narrow it back to its low byte,
        // so the file name survives the round trip even outside ASCII.
        files->AddString(std::u16string(stem.begin(), stem.end()).c_str());
    }
    if (titles->ItemCount() == 0)
        return;
    titles->m_Selected = 0;
    files->m_Selected = 0;
    ShowSelectedMissionInfo(titles, 0, 0);
    AddLoadingGauge(window, 54, 688, 22, 11, 446, 35);
}

// Selection callback of the title list, also called directly for the first row. It works from the
// list's parent window and clears the old preview first, so an early return does not leave another
// mission's map on show.
void ShowSelectedMissionInfo(TListBox* list, std::int32_t, std::int32_t)
{
    if (list == nullptr)
        return;
    TContainer* window = list->m_Parent;
    TWindow* preview = ChildTagged(window, kTagPreview);
    if (preview != nullptr)
        preview->m_Picture.reset();
    TListBox* files = nullptr;
    if (TWindow* w = ChildTagged(window, kTagFileList); w != nullptr && w->m_Kind == WK_LIST_BOX)
        files = static_cast<TListBox*>(w);
    if (list->m_Selected < 0 || files == nullptr || list->m_Selected >= files->ItemCount())
        return;
    // Copies the selection to the hidden file list. StartSelectedMission reads only that list, so
    // without this step it would start a different row from the one highlighted.
    files->m_Selected = list->m_Selected;
    const char16_t* name = files->GetSelectedString();
    if (name == nullptr)
        return;
    std::string folder = g_MissionPattern;
    if (folder.ends_with("*.mis"))
        folder.resize(folder.size() - 5);
    std::string stem;
    for (const char16_t* c = name; *c != 0; ++c)
        stem += static_cast<char>(*c);
    TMissionSummary summary;
    if (!ReadMissionSummary(folder + stem + ".mis", summary))
        return;
    if (preview != nullptr && !summary.map.empty()) {
        // The last four characters are taken as the extension: "Alps.dat" gives "Maps\Alps_m.min".
        // A name of four characters or fewer is used whole.
        const std::string mapStem = summary.map.size() > 4 ? summary.map.substr(0, summary.map.size() - 4) : summary.map;
        preview->m_Picture = PictureOfTexture(SaveLoadServices().mapPreview("Maps\\" + mapStem + "_m.min"));
    }
    if (TWindow* w = ChildTagged(window, kTagBriefing); w != nullptr && w->m_Kind == WK_TEXT_VIEW)
        static_cast<TTextView*>(w)->SetText(summary.briefing.c_str(), 1);
}

// A mission that loads from an open mission screen shows its briefing there; without such a
// screen (a saved game, a network start) nothing is shown.
void ShowBriefingText(const std::u16string& text)
{
    if (TWindow* w = ChildTagged(g_MainMenuWindow, kTagBriefing); w != nullptr && w->m_Kind == WK_TEXT_VIEW)
        static_cast<TTextView*>(w)->SetText(text.c_str(), 1);
}

void StartMissionButton(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] { StartSelectedMission(); });
}

// Works out path, kind and campaign from g_SpScreen, then loads. With no row selected it returns
// false without a message; a failed load shows a notice and keeps the screen.
bool StartSelectedMission()
{
    TSinglePlayerServices& s = SinglePlayerServices();
    std::string path;
    TSpGameKind kind = TSpGameKind::Mission;
    std::string campaign;
    if (g_SpScreen == SP_SCREEN_RANDOM_MAP) {
        // A random map has no mission file, so only the folder is passed and the kind tells the
        // loader what to do.
        path = "Maps\\";
        kind = TSpGameKind::RandomMap;
    } else {
        TListBox* files = MissionFileList();
        const char16_t* name = files != nullptr ? files->GetSelectedString() : nullptr;
        if (name == nullptr)
            return false;
        std::string stem;
        for (const char16_t* c = name; *c != 0; ++c)
            stem += static_cast<char>(*c);
        if (g_SpScreen == SP_SCREEN_CAMPAIGN_MISSIONS) {
            std::string folder = g_MissionPattern;
            if (folder.ends_with("*.mis"))
                folder.resize(folder.size() - 5);
            path = folder + stem + ".mis";
            kind = TSpGameKind::CampaignMission;
            campaign = CurrentCampaignName();
        } else {
            path = SINGLE_MISSIONS_FOLDER + stem + ".mis";
        }
    }
    // Loading comes before the window closes because the briefing and the loading gauge are
    // children of that window and are used while the load runs.
    if (!s.loadGame(path, kind, campaign)) {
        // The screen stays, and says why nothing started.
        ReportError("LoadGame FAILED");
        g_LoadingGauge = nullptr;
        ShowNoticeBox(GetResString(u"IDS_GAME_START_FAILED"));
        return false;
    }
    if (g_MainMenuWindow != nullptr) {
        CloseWindow(g_MainMenuWindow);
        SetFrontWindow(nullptr);
    }
    g_LoadingGauge = nullptr;
    // Runs only after the front window is closed and the gauge pointer cleared, so the follow-up
    // work finds no menu screen left from here.
    s.afterStart();
    return true;
}

// ---- start positions ------------------------------------------------------------------------------

void PrepareMissionPath(TGameSetup& setup)
{
    const TGameSetup old = setup;
    for (int i = 0; i < 8; ++i) {
        for (std::uint8_t* b : {&setup.Nation(i), &setup.Colour(i), &setup.Team(i), &setup.Level(i)})
            if (*b > 254)
                *b = 0;
    }
    // A record from another machine may name more players than there are places.
    const int n = std::min<int>(setup.PlayerCount(), 8);
    if (n == 0)
        return;
    // position[k] is the new place of player k, and the finished entries form a permutation of 0
    // to n - 1. With n = 3 and draws 4, 7, 5, player 0 gets 1, the second 1 is rejected, and
    // player 1 gets 2; player 2 can then only get 0.
    int position[8] = {};
    // The old index is kept because MyPlayer is overwritten inside the loop. Comparing with the
    // new value could match a later player and move the local player twice.
    const std::uint8_t me = MyPlayer;
    bool localMoved = false;
    for (int k = 0; k < n; ++k) {
        int r = -1;
        // Every table holds enough different values for eight places; a table that does not
        // (a test's, a damaged one) ends in the first free place rather than a loop without end.
        for (std::uint32_t tries = 0; tries < kRandTableSize && r < 0; ++tries) {
            const int drawn = RandomDraw() % n;
            if (std::find(position, position + k, drawn) == position + k)
                r = drawn;
        }
        for (int free = 0; r < 0 && free < n; ++free)
            if (std::find(position, position + k, free) == position + k)
                r = free;
        position[k] = r;
        if (k == me && !localMoved) {
            MyPlayer = static_cast<std::uint8_t>(r);
            localMoved = true;
        }
    }
    TGameSetup& to = setup;
    TGameSetup from = old;
    // Reads from the copy and writes to the live record. With positions {1, 0}, working in place
    // would overwrite player 1 with player 0 before player 1 had been read.
    for (int k = 0; k < n; ++k) {
        const int p = position[k];
        to.SetName(p, from.Name(k));
        // A nation above 5 or a colour above 7 becomes 0, so an out-of-range value in the record
        // is not carried to the new place.
        to.Nation(p) = from.Nation(k) > 5 ? 0 : from.Nation(k);
        to.Colour(p) = from.Colour(k) > 7 ? 0 : from.Colour(k);
        to.Team(p) = from.Team(k);
        to.Level(p) = from.Level(k);
    }
}

// The braces fill the style by position, so the order here must follow TListBoxStyle. The font
// handle is read at the time of the call, so g_hFont2 must already be set.
TListBoxStyle SinglePlayerListStyle(std::uint16_t textX, std::uint16_t textY)
{
    return {g_hFont2,
            kListTextColour,
            kListRowColour,
            kListSelectedColour,
            textX,
            textY,
            25,
            "SP_DownListBtn3.bmp",
            "SP_UPListBtn3.bmp",
            "SP_DvizokList.bmp"};
}
