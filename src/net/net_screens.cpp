#include "net/net_screens.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "net/net_chat.h"
#include "net/net_game.h"
#include "net/net_listing.h"
#include "net/net_lobby.h"
#include "net/net_missions.h"
#include "net/net_server.h"
#include "net/net_session.h"
#include "platform/text.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace {

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint32_t kListColour = 0xC8E4F6;
constexpr std::uint32_t kListSelectedColour = 0x0FADFF;
constexpr std::uint32_t kDescriptionColour = 0xC8C8C8;
const char* const kBackgrounds[] = {"MP_Fon_P1.bmp", "MP_Fon_P2.bmp", "MP_Fon_P3.bmp", "MP_Fon_P4.bmp"};

// The join screen's columns and the create screen's lists. Main thread only; cleared with their
// window.
struct TJoinScreen {
    TListBox* latency = nullptr;
    TListBox* mission = nullptr;
    TListBox* state = nullptr;
    TListBox* name = nullptr;  // hidden
    TListBox* value = nullptr; // hidden
    TWindow* preview = nullptr;
    TTextView* description = nullptr;
    std::u16string lastShown;
    int selectedRow = -2;
    // The game of the chosen row: the choice follows its game when a refill moves it.
    std::optional<TNetSessionId> selectedId;
    // The rows the session search heard last (with their games' values and ids); the master's
    // games follow them in the lists, from row listedStart on.
    std::vector<TNetHostRow> searchRows;
    std::vector<TListedGame> listed;
    int listedStart = 0;
    // The game of each row the lists show, in their order.
    std::vector<TNetSessionId> shownIds;
};
TJoinScreen s_Join;
struct TCreateScreen {
    TListBox* list = nullptr;
    TListBox* names = nullptr; // hidden
    TWindow* preview = nullptr;
    TTextView* description = nullptr;
};
TCreateScreen s_Create;

void SetMainMenuWindow(TContainer* window)
{
    std::lock_guard lock(g_InputLock);
    g_MainMenuWindow = window;
}

void ForgetScreens(TContainer*)
{
    // The master's list is fetched only while the join screen shows it.
    StopListingBrowse();
    s_Join = {};
    s_Create = {};
    // The lobby's rows go with the window that holds their controls.
    ForgetLobbyControls();
}

TButton* AddButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, std::uint32_t hotkey,
                   TButtonCallback onClick)
{
    TButton* b = CreateMenuButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick);
    if (b == nullptr)
        return nullptr;
    b->m_W = static_cast<std::int16_t>(b->m_PictureWidth / 3);
    b->m_H = static_cast<std::int16_t>(b->m_PictureHeight);
    b->m_Hotkey = static_cast<std::uint8_t>(hotkey);
    return b;
}

TListBox* AddList(TContainer* window, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, bool scroll,
                  TListBoxCallback onSelect)
{
    auto* list = window->AddOwnedChild(new TListBox(), "network screen list");
    if (list == nullptr)
        return nullptr;
    list->m_X = x;
    list->m_Y = y;
    list->m_W = w;
    list->m_H = h;
    list->SetFont(g_hFont2, kListColour);
    list->m_NewItemColor = kListColour;
    list->m_SelectedColor = kListSelectedColour;
    list->m_TextX = 6;
    list->m_TextY = 6;
    list->m_RowHeight = 22;
    if (scroll) {
        list->m_DownButton = new TButton(PICTURE_PRIVATE, "downbtn3.bmp");
        list->m_UpButton = new TButton(PICTURE_PRIVATE, "upbtn3.bmp");
        list->m_Thumb = new TStaticText(PICTURE_PRIVATE, "MP_DvizokList.bmp");
        const std::int16_t bw = list->m_DownButton->m_W > 0 ? list->m_DownButton->m_W : 20;
        list->Place(static_cast<std::uint16_t>(w - bw), 0, static_cast<std::uint16_t>(w),
                    static_cast<std::uint16_t>(h));
    }
    list->m_OnSelect = onSelect;
    list->m_Selected = -1;
    return list;
}

TWindow* AddPreview(TContainer* window)
{
    auto* frame = window->AddOwnedChild(new TPictureWindow(), "network screen preview");
    if (frame == nullptr)
        return nullptr;
    // The 200 x 200 minimap in the middle of the 301 x 303 frame.
    frame->m_X = 566 + (301 - 200) / 2;
    frame->m_Y = 231 + (303 - 200) / 2;
    frame->m_W = 200;
    frame->m_H = 200;
    return frame;
}

TTextView* AddDescription(TContainer* window, std::int16_t h)
{
    auto* view = window->AddOwnedChild(new TTextView(), "network screen description");
    if (view == nullptr)
        return nullptr;
    view->m_X = 455;
    view->m_Y = 567;
    view->m_W = 525;
    view->m_H = h;
    view->SetFont(g_hFont2, kDescriptionColour);
    const std::int32_t text[4] = {8, 8, 525 - 30, h - 8};
    view->SetViewRect(text);
    const std::int32_t up[4] = {525 - 24, 0, 525, 22};
    const std::int32_t down[4] = {525 - 24, h - 22, 525, h};
    view->SetScrollRects(up, down);
    view->SetScrollChild(new TStaticText(PICTURE_PRIVATE, "MP_DvizokList.bmp"));
    return view;
}

void ShowMissionOf(const TNetMissionHeader& header, TWindow* preview, TTextView* description)
{
    if (preview != nullptr) {
        if (plat::Texture* t = LoadMissionPreview(header))
            preview->m_Picture = PictureOfTexture(t);
    }
    if (description != nullptr) {
        description->SetText(nullptr, 1);
        description->SetText(header.description.c_str(), 1);
    }
}

std::u16string Decimal(const char* format, std::uint32_t value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, format, value);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

// Refills the join screen's lists: the games the session search heard, then those of the master's
// list that the search does not hear already.
void FillHostLists()
{
    if (g_NetScreen != 2 || s_Join.mission == nullptr)
        return;
    RefreshHostListSelection(0);
    s_Join.shownIds.clear();
    for (const TNetHostRow& row : s_Join.searchRows) {
        AddHostListRow(0, row.latency, 0);
        AddHostListRow(1, row.players, row.phase);
        AddHostListRow(2, row.sessionName, row.sessionValue);
        s_Join.shownIds.push_back(row.id);
    }
    s_Join.listedStart = s_Join.mission->ItemCount();
    s_Join.listed.clear();
    for (const TListedGame& g : ListedGames()) {
        const std::string address = plat::Utf16ToCp1251(g.address);
        bool heard = false;
        for (const TNetHostRow& row : s_Join.searchRows)
            heard = heard || (row.id.address == address && row.id.port == g.hostPort);
        if (heard)
            continue;
        // The value is the session's own; the master does not know it, and a direct join needs none.
        // A game that has begun reads as the search's running games do, and is not joined.
        AddHostListRow(0, Decimal("%5u", g.ping), 0);
        AddHostListRow(1, Decimal("%1u", static_cast<std::uint32_t>(std::max(0, g.numPlayers))) +
                              Decimal("/%u", static_cast<std::uint32_t>(std::max(0, g.maxPlayers))),
                       g.running ? NET_PHASE_RUNNING : NET_PHASE_LOBBY);
        AddHostListRow(2, g.sessionName, 0);
        s_Join.listed.push_back(g);
        s_Join.shownIds.push_back({address, g.hostPort, {}});
    }
    RefreshHostListSelection(1);
}

// The view the client hands its host list to.
class TJoinScreenView : public TNetLobbyView {
public:
    void ShowHostRows(const std::vector<TNetHostRow>& rows) override
    {
        if (g_NetScreen != 2)
            return;
        s_Join.searchRows = rows;
        FillHostLists();
    }
    bool HasLobbyLines() override { return g_NetScreen == 4 && LobbyChatList() != nullptr; }
    void AddLobbyLine(const std::u16string& line) override { AddLobbyChatLine(line); }
    bool MenuWindowOpen() override { return NetScreenWindow() != nullptr; }
};
TJoinScreenView s_View;

bool StartClientForScreens(bool search)
{
    g_NetGame.sessionValue = 0;
    g_NetMode = 1;
    kadr_now = 0;
    {
        std::lock_guard lock(g_csNet);
        g_NetTurnGranted = 0;
    }
    g_NetLobbyView = &s_View;
    if (!search) {
        auto client = std::make_unique<Cl_Client>(NET_APPLICATION_NAME, NetApplicationGuid(),
                                                  TClientOptions{.config = g_NetSessionConfig, .view = &s_View});
        client->Init(g_NetGame.profile, true);
        if (!client->CreateClient()) {
            g_NetMode = 0;
            return false;
        }
        g_pClient = client.release();
        return true;
    }
    return StartNetClient();
}

// Nested holds of the multiplay archive. Main thread only.
int s_ArchiveDepth = 0;

} // namespace

TMultiplayArchive::TMultiplayArchive()
{
    if (s_ArchiveDepth++ == 0) {
        CloseLes(INTERFACE_ARCHIVE_SLOT);
        if (!Load_LesHeader(INTERFACE_ARCHIVE_SLOT, MULTIPLAY_ARCHIVE_PATH))
            ReportError("Load_LesHeader(multiplay.les) FAILED");
    }
}

TMultiplayArchive::~TMultiplayArchive()
{
    if (--s_ArchiveDepth == 0) {
        CloseLes(INTERFACE_ARCHIVE_SLOT);
        if (!Load_LesHeader(INTERFACE_ARCHIVE_SLOT, INTERFACE_ARCHIVE_PATH))
            ReportError("Load_LesHeader(Interface.les) FAILED");
    }
}

const char16_t* JoinRefusalTextId(std::uint32_t reason)
{
    switch (reason) {
    case 1:
        return u"MP_SOO_11";
    case 4:
        return u"MP_SOO_4";
    case 5:
        return u"MP_SOO_6";
    case 6:
        return u"MP_SOO_5";
    case 7:
        return u"MP_SOO_8";
    case 8:
        return u"MP_SOO_9";
    case 9:
        return nullptr;
    case NET_REFUSED_EMPTY_NAME:
        return u"MP_SOO_13";
    case NET_LEFT_HOST_CLOSED:
        return u"MP_SOO_14";
    default:
        return u"MP_SOO_12";
    }
}

TContainer* OpenNetScreen(std::uint8_t n)
{
    if (n < 1 || n > 4)
        return nullptr;
    if (g_MainMenuWindow != nullptr) {
        CloseWindow(g_MainMenuWindow);
        SetMainMenuWindow(nullptr);
    }
    g_MainMenuShown = 0;
    MenuServices().changeScreenMode(0);
    ResetNetPlayerList();
    g_NetGame.turnIntervalMs = 30;
    TMultiplayArchive archive;
    TContainer* window = OpenWindow(PICTURE_PRIVATE, TPictureEntry(kBackgrounds[n - 1]));
    if (window == nullptr)
        return nullptr;
    window->m_X = 0;
    window->m_Y = 0;
    window->m_W = 1024;
    window->m_H = 768;
    window->m_Modal = 1;
    window->m_OnDestroy = ForgetScreens;
    SetMainMenuWindow(window);
    return window;
}

TContainer* NetScreenWindow()
{
    return g_NetScreen != 0 ? g_MainMenuWindow : nullptr;
}

void NetScreenReturn(TButton*, std::int32_t, std::int32_t)
{
    // Every screen change waits until the input step is over: the button's window goes with it.
    DeferScreenChange([] {
        switch (g_NetScreen) {
        case 1:
            SaveNetProfiles();
            return;
        case 2:
            JoinScreenReturn();
            return;
        case 3:
            CreateScreenReturn();
            return;
        case 4:
            LeaveLobby();
            return;
        default:
            return;
        }
    });
}

namespace {
void CloseMessageBox(TButton* button, std::int32_t, std::int32_t)
{
    if (button != nullptr && button->m_Parent != nullptr)
        button->m_Parent->m_CloseMe = 1;
}
} // namespace

void ShowNetMessageBox(const char16_t* textId)
{
    TMultiplayArchive archive;
    TContainer* box = OpenWindow(PICTURE_PRIVATE, TPictureEntry("MP_MessageBox.bmp"));
    if (box == nullptr)
        return;
    box->m_W = static_cast<std::int16_t>(box->m_PictureWidth > 0 ? box->m_PictureWidth : 500);
    box->m_H = static_cast<std::int16_t>(box->m_PictureHeight > 0 ? box->m_PictureHeight : 200);
    box->m_X = static_cast<std::int16_t>((g_ScreenWidth - 500) / 2);
    box->m_Y = 200;
    box->m_Modal = 1;
    auto* view = box->AddOwnedChild(new TTextView(), "ShowNetMessageBox");
    if (view != nullptr) {
        view->m_X = 24;
        view->m_Y = 24;
        view->m_W = static_cast<std::int16_t>(box->m_W - 48);
        view->m_H = static_cast<std::int16_t>(box->m_H - 90);
        view->SetFont(g_hFont2, kListColour);
        const std::int32_t rect[4] = {0, 0, view->m_W, view->m_H};
        view->SetViewRect(rect);
        view->SetText(GetResString(textId), 1);
    }
    TButton* ok = AddButton(box, "MP_OkBtn3.bmp", 0, 0, kKeyEnter, CloseMessageBox);
    if (ok != nullptr) {
        ok->m_X = static_cast<std::int16_t>((box->m_W - ok->m_W) / 2);
        ok->m_Y = static_cast<std::int16_t>(box->m_H - ok->m_H - 14);
    }
    box->MarkPicturesForRelease();
}

// ---- the join screen ----------------------------------------------------------------------------

void StartJoinScreen()
{
    g_NetGame.sessionValue = 0;
    ShowJoinScreen();
    // Over the Internet kinds the master's games join the list (when Data\GameList.inf names one).
    StartListingBrowse(FillHostLists);
    if (!StartClientForScreens(true))
        return; // logged by the start; the screen stays with empty lists
}

void ShowJoinScreen()
{
    TMultiplayArchive archive;
    TContainer* window = OpenNetScreen(2);
    g_NetScreen = 2;
    if (window == nullptr)
        return;
    s_Join = {};
    s_Join.latency = AddList(window, 57, 215, 76, 380, false, nullptr);
    s_Join.mission = AddList(window, 141, 215, 157, 382, true, [](TListBox* list, std::int32_t, std::int32_t) {
        if (list != nullptr && list->ItemCount() > 0)
            RefreshHostListSelection(2);
    });
    s_Join.state = AddList(window, 306, 215, 110, 380, false, nullptr);
    s_Join.name = AddList(window, 0, 0, 1, 1, false, nullptr);
    s_Join.value = AddList(window, 0, 0, 1, 1, false, nullptr);
    for (TListBox* hidden : {s_Join.name, s_Join.value})
        if (hidden != nullptr)
            hidden->m_Visible = 0;
    s_Join.preview = AddPreview(window);
    s_Join.description = AddDescription(window, 157);
    AddButton(window, "MP_CreateBtn3.bmp", 247, 689, 0, JoinScreenCreate);
    AddButton(window, "MP_JoinBtn3.bmp", 148, 647, 0, OnJoinClicked);
    AddButton(window, "MP_ReturnBtn3.bmp", 46, 687, kKeyEscape, NetScreenReturn);
    window->MarkPicturesForRelease();
    s_Join.selectedRow = -2;
}

void AddHostListRow(int kind, const std::u16string& text, std::uint32_t value)
{
    switch (kind) {
    case 0:
        if (s_Join.latency != nullptr)
            s_Join.latency->AddString(text.c_str());
        return;
    case 1: {
        if (text.size() > 259) {
            ReportErrorInt(" - too long string in My_LoadStringW", static_cast<int>(text.size()));
            return;
        }
        const char16_t* id = value == 0 ? u"MPS_STRING8" : value == 1 ? u"MPS_STRING9" : u"MPS_STRING7";
        if (s_Join.state != nullptr)
            s_Join.state->AddString((std::u16string(GetResString(id)) + text).c_str());
        return;
    }
    case 2: {
        std::u16string title;
        const std::string path = NetMissionPath(text);
        if (path.empty() || !ReadMissionTitle(path, title) || title.empty())
            title = u"?";
        if (s_Join.name != nullptr)
            s_Join.name->AddString(text.c_str());
        if (s_Join.mission != nullptr)
            s_Join.mission->AddString(title.c_str());
        if (s_Join.value != nullptr)
            s_Join.value->AddString(Decimal("%u", value).c_str());
        return;
    }
    default:
        return;
    }
}

void RefreshHostListSelection(int mode)
{
    if (s_Join.mission == nullptr)
        return;
    const auto dropShown = [] {
        if (s_Join.preview != nullptr)
            s_Join.preview->m_Picture.reset();
        if (s_Join.description != nullptr)
            s_Join.description->SetText(nullptr, 1);
        s_Join.lastShown.clear();
    };
    // The game of a row of the lists as they stand.
    const auto idOf = [](int row) -> std::optional<TNetSessionId> {
        if (row < 0 || static_cast<std::size_t>(row) >= s_Join.shownIds.size())
            return std::nullopt;
        return s_Join.shownIds[static_cast<std::size_t>(row)];
    };
    switch (mode) {
    case 0:
        // A game missing from one refill keeps its claim on the choice until the player chooses
        // again: it comes back chosen when it is heard again.
        s_Join.selectedRow = s_Join.mission->m_Selected;
        if (s_Join.selectedRow >= 0)
            s_Join.selectedId = idOf(s_Join.selectedRow);
        else if (s_Join.selectedId)
            s_Join.selectedRow = static_cast<int>(s_Join.shownIds.size());
        if (s_Join.selectedRow < 0)
            dropShown();
        for (TListBox* l : {s_Join.latency, s_Join.mission, s_Join.state, s_Join.name, s_Join.value})
            if (l != nullptr)
                l->Clear();
        return;
    case 1: {
        const int count = s_Join.mission->ItemCount();
        if (s_Join.selectedRow >= 0 && s_Join.selectedId) {
            // The chosen game keeps the choice wherever the refill put it.
            const auto at = std::find(s_Join.shownIds.begin(), s_Join.shownIds.end(), *s_Join.selectedId);
            s_Join.selectedRow = at == s_Join.shownIds.end() ? count : static_cast<int>(at - s_Join.shownIds.begin());
        }
        if (count <= 0 || s_Join.selectedRow < 0) {
            if (count <= 0 || s_Join.selectedRow >= count)
                dropShown();
            return;
        }
        if (s_Join.selectedRow >= count) {
            // The chosen game dropped out of the list.
            s_Join.selectedRow = -1;
            dropShown();
            return;
        }
        for (TListBox* l : {s_Join.latency, s_Join.mission, s_Join.state, s_Join.name, s_Join.value})
            if (l != nullptr && s_Join.selectedRow < l->ItemCount())
                l->m_Selected = static_cast<std::int16_t>(s_Join.selectedRow);
        const char16_t* name = s_Join.name != nullptr ? s_Join.name->GetSelectedString() : nullptr;
        if (name == nullptr || s_Join.lastShown == name)
            return;
        s_Join.lastShown = name;
        TNetGameSetup game;
        game.sessionName = name;
        TNetMissionHeader header;
        if (ReadNetMissionHeader(game, header))
            ShowMissionOf(header, s_Join.preview, s_Join.description);
        return;
    }
    case 2:
        s_Join.selectedRow = s_Join.mission->m_Selected;
        s_Join.selectedId = idOf(s_Join.selectedRow);
        if (s_Join.selectedRow < 0) {
            dropShown();
            return;
        }
        // The preview follows at once, as after a refill.
        RefreshHostListSelection(1);
        return;
    default:
        return;
    }
}

void OnJoinClicked(TButton*, std::int32_t, std::int32_t)
{
    if (s_Join.mission == nullptr || s_Join.mission->m_Selected < 0) {
        ShowNetMessageBox(u"MP_SOO_2");
        return;
    }
    const int row = s_Join.mission->m_Selected;
    if (s_Join.state != nullptr && row < s_Join.state->ItemCount()) {
        const std::u16string running = GetResString(u"MPS_STRING7");
        if (!running.empty() && s_Join.state->Item(static_cast<std::size_t>(row)).find(running) != std::u16string::npos) {
            ShowNetMessageBox(u"MP_SOO_8");
            return;
        }
    }
    if (s_Join.name == nullptr || row >= s_Join.name->ItemCount())
        return;
    const std::u16string name = s_Join.name->Item(static_cast<std::size_t>(row));
    g_NetGame.sessionName = name;
    g_NetGame.missionTitle = name;
    TNetMissionHeader header;
    if (!ReadNetMissionHeader(g_NetGame, header)) {
        ShowNetMessageBox(u"MPS_STRING5");
        return;
    }
    const std::uint8_t kind = g_NetGame.profile.connectionKind;
    const int listedRow = row - s_Join.listedStart;
    if (listedRow >= 0 && static_cast<std::size_t>(listedRow) < s_Join.listed.size()) {
        // A game of the master's list: joined at the address and port the list gives.
        const TListedGame game = s_Join.listed[static_cast<std::size_t>(listedRow)];
        DeferScreenChange([game] {
            Cl_Client* client = g_pClient.load();
            ShowLobbyScreen();
            if (client == nullptr || !client->JoinGame(game.address, game.hostPort)) {
                ReportError("Client cannot join to game");
                if (NetScreenWindow() != nullptr)
                    LeaveLobby();
            }
        });
        return;
    }
    // The game of the row chosen, by its address, port and instance: other games of the same
    // mission may be listed too.
    const TNetSessionId id = static_cast<std::size_t>(row) < s_Join.shownIds.size()
                                 ? s_Join.shownIds[static_cast<std::size_t>(row)]
                                 : TNetSessionId{};
    DeferScreenChange([kind, id] {
        Cl_Client* client = g_pClient.load();
        const bool found = client != nullptr && TakeSessionOf(g_NetGame.sessionName, id);
        ShowLobbyScreen();
        if (kind == 2 || !found || !client->JoinSelectedGame(0)) {
            ReportError("Client cannot join to game");
            if (NetScreenWindow() != nullptr)
                LeaveLobby();
        }
    });
}

void ShowJoinRefusal(std::uint32_t reason)
{
    const char16_t* id = JoinRefusalTextId(reason);
    if (id == nullptr)
        return;
    if (NetScreenWindow() != nullptr && g_NetScreen == 4)
        LeaveLobby();
    ShowNetMessageBox(id);
}

void JoinScreenCreate(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] { ShowCreateScreen(); });
}

void JoinScreenReturn()
{
    ShutdownNetSession();
    s_Join = {};
    ShowConnectionScreen();
}

namespace {

// The command line's start stands in for the profile chosen on the connection screen.
void TakeCommandLineProfile(const std::u16string& name, const std::u16string& address, std::uint16_t port,
                            int connection)
{
    SetNetProfileText(g_NetProfile.name, name);
    SetNetProfileText(g_NetProfile.address, address);
    g_NetProfile.port = port;
    g_NetProfile.connection = static_cast<std::uint8_t>(connection);
}

} // namespace

bool JoinGameFromCommandLine(const std::u16string& name, const std::u16string& address, std::uint16_t port,
                             int connection)
{
    g_NetGame.profile.address = address;
    g_NetGame.profile.name = name.substr(0, NET_NAME_UNITS - 1);
    g_NetGame.profile.connectionKind = static_cast<std::uint8_t>(connection);
    g_NetGame.profile.port = port;
    // The game names the local player from the profile: without this a guest by address played
    // under the default profile's name, not the one it joined with.
    TakeCommandLineProfile(name, address, port, connection);
    ShowJoinScreen();
    if (!StartClientForScreens(false))
        return false;
    g_NetGame.maxPlayers = NET_MAX_PLAYERS;
    ShowLobbyScreen();
    Cl_Client* client = g_pClient.load();
    if (client == nullptr || !client->JoinGame(address, port)) {
        ReportError("Client cannot join to game");
        return false;
    }
    return true;
}

bool HostGameFromCommandLine(const std::u16string& name, std::uint16_t port, int connection)
{
    if (name.empty())
        return false;
    g_NetGame.profile.name = name.substr(0, NET_NAME_UNITS - 1);
    g_NetGame.profile.address.clear();
    g_NetGame.profile.port = port;
    g_NetGame.profile.connectionKind = static_cast<std::uint8_t>(connection);
    TakeCommandLineProfile(name, u"", port, connection);
    if (!StartClientForScreens(true))
        return false;
    ShowCreateScreen();
    return true;
}

// ---- the create screen --------------------------------------------------------------------------

void ShowCreateScreen()
{
    TMultiplayArchive archive;
    TContainer* window = OpenNetScreen(3);
    g_NetScreen = 3;
    if (window == nullptr)
        return;
    s_Create = {};
    AddButton(window, "MP_ReturnBtn3.bmp", 46, 687, kKeyEscape, NetScreenReturn);
    AddButton(window, "MP_CreateBtn3.bmp", 247, 689, kKeyEnter, OnCreateClicked);
    s_Create.preview = AddPreview(window);
    s_Create.description = AddDescription(window, 158);
    s_Create.list = AddList(window, 70, 212, 364, 380, true, OnMissionSelected);
    s_Create.names = AddList(window, 0, 0, 1, 1, false, nullptr);
    if (s_Create.names != nullptr)
        s_Create.names->m_Visible = 0;
    for (const TNetMissionFile& f : ListNetMissions()) {
        // A file that could not be read is listed by its name.
        const std::u16string title = f.title.empty() ? f.name : f.title;
        if (s_Create.list != nullptr)
            s_Create.list->AddString(title.c_str());
        if (s_Create.names != nullptr)
            s_Create.names->AddString(f.name.c_str());
    }
    window->MarkPicturesForRelease();
    if (s_Create.list != nullptr && s_Create.list->ItemCount() > 0) {
        s_Create.list->m_Selected = 0;
        OnMissionSelected(s_Create.list, 0, 0);
    }
}

namespace {
// Steps 2 and 3 of a choice: the game takes the row's mission. False when it cannot be read.
bool TakeChosenMission(TNetMissionHeader& header)
{
    if (s_Create.list == nullptr || s_Create.names == nullptr)
        return false;
    const int row = s_Create.list->m_Selected;
    if (row < 0 || row >= s_Create.names->ItemCount())
        return false;
    g_NetGame.sessionName = s_Create.names->Item(static_cast<std::size_t>(row));
    g_NetGame.missionTitle = s_Create.list->Item(static_cast<std::size_t>(row));
    if (!ReadNetMissionHeader(g_NetGame, header)) {
        ShowNetMessageBox(u"MPS_STRING5");
        return false;
    }
    return true;
}
} // namespace

void OnMissionSelected(TListBox* list, std::int32_t, std::int32_t)
{
    if (s_Create.preview != nullptr)
        s_Create.preview->m_Picture.reset();
    if (list == nullptr || list->m_Selected < 0)
        return;
    TNetMissionHeader header;
    if (!TakeChosenMission(header))
        return;
    ShowMissionOf(header, s_Create.preview, s_Create.description);
}

void OnCreateClicked(TButton*, std::int32_t, std::int32_t)
{
    if (s_Create.list == nullptr || s_Create.list->m_Selected < 0) {
        ShowNetMessageBox(u"MP_SOO_1");
        return;
    }
    TNetMissionHeader header;
    if (!TakeChosenMission(header))
        return;
    DeferScreenChange([] {
        if (!CreateGame()) {
            g_NetMode = 0;
            ReportError("Server IniDP False");
        }
    });
}

void CreateScreenReturn()
{
    s_Create = {};
    ShutdownNetSession();
    StartJoinScreen();
}

// ---- the services the network game calls -----------------------------------------------------------

void NetScreensFrameTurn(std::uint32_t now)
{
    LobbyFrameTurn(now);
    ListingFrameTurn(now);
}
