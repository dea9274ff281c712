// The first network screen: the player's profiles (name, how to connect, address, port) over the
// profile store, and the way on to the join screen or back to the main menu.
#include <mutex>

#include "core/error_log.h"
#include "core/fonts.h"
#include "net/net_game.h"
#include "net/net_screens.h"
#include "net/net_session.h"
#include "net/network.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace {

// Character codes given to AddButton as hotkeys: Enter continues and Escape returns. Add and
// Delete pass 0 instead.
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint32_t kFieldColour = 0xC8E4F6;
constexpr std::uint32_t kListColour = 0xC8E4F6;
constexpr std::uint32_t kListSelectedColour = 0x0FADFF;

// Builds one edit box of the right-hand column, where only the height on screen and the text limit
// differ. A null result goes into the controls record as it is, so users of that record test each
// pointer first.
TEditBox* AddField(TContainer* window, std::int16_t y, std::uint16_t maxChars)
{
    auto* box = window->AddOwnedChild(new TEditBox(PICTURE_PRIVATE, "mp_player14.bmp"), "ShowConnectionScreen");
    if (box == nullptr)
        return nullptr;
    box->m_X = 720;
    box->m_Y = y;
    box->m_W = 172;
    box->m_H = 35;
    box->m_TextX = 10;
    box->m_TextY = 9;
    box->m_TextAreaW = 172 - 8;
    box->m_TextAreaH = 35;
    box->m_MaxLength = maxChars;
    box->m_CanFocus = 1;
    box->SetFont(g_hFont2, kFieldColour);
    return box;
}

TButton* AddButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, std::uint32_t hotkey,
                   TButtonCallback onClick)
{
    TButton* b = CreateMenuButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick);
    if (b == nullptr)
        return nullptr;
    // The button is a third as wide as its bitmap: a picture 600 wide gives a button 200 wide. The
    // height is taken whole.
    b->m_W = static_cast<std::int16_t>(b->m_PictureWidth / 3);
    b->m_H = static_cast<std::int16_t>(b->m_PictureHeight);
    b->m_Hotkey = static_cast<std::uint8_t>(hotkey);
    return b;
}

// Address and port are shown by the connection: none on the local network, both over the
// Internet, only the port when hosting by port.
void ApplyConnectionRule(std::uint8_t connection)
{
    // Only visibility changes here. Either pointer may be null, when its box could not be made or
    // after the controls were forgotten.
    TNetProfileControls& c = g_NetProfileControls;
    if (c.address != nullptr)
        c.address->m_Visible = connection == NET_CONNECTION_INTERNET ? 1 : 0;
    if (c.port != nullptr)
        c.port->m_Visible = connection == NET_CONNECTION_LAN ? 0 : 1;
}

// Runs as the window's destroy callback, so the global record never outlives the widgets it points
// to.
void ForgetControls(TContainer*)
{
    g_NetProfileControls = {};
}

// The fields are read before the control pointers are cleared, and the profile is settled before
// it is copied for the network game. StartJoinScreen comes last because the join uses that copy.
void Continue()
{
    AddNetProfileRecord(ReadNetProfileFields());
    g_NetProfileControls = {};
    // A profile file that cannot be written keeps the store; the game goes on with it.
    if (!CommitNetProfiles() && g_pCurNetProfile != nullptr)
        g_NetProfile = *g_pCurNetProfile;
    // The braces fill the profile by position: name, connection kind, address, port.
    g_NetGame.profile = {NetProfileText(g_NetProfile.name), g_NetProfile.connection,
                         NetProfileText(g_NetProfile.address), g_NetProfile.port};
    StartJoinScreen();
}

} // namespace

std::u16string NetProfileName()
{
    // Reads the profile in use, not the text now standing in the name box.
    return NetProfileText(g_NetProfile.name);
}

void StartMultiplayerScreen()
{
    // Entering here drops any earlier host role; the cycle gate and the handling of a lost host
    // both test this flag.
    g_IsHost = 0;
    ShowConnectionScreen();
}

void ShowConnectionScreen()
{
    // A local object, so it lives until the function returns and spans all the profile and picture
    // loading below.
    TMultiplayArchive archive;
    // Non-zero while a network screen is up: outside a game, OnNetPlayerLeft then passes
    // departures on to the screens.
    g_NetScreen = 1;
    if (!LoadNetProfiles())
        ReportError("ShowConnectionScreen: the profiles can neither be read nor created");
    TContainer* window = OpenNetScreen(1);
    if (window == nullptr)
        return;
    window->m_OnDestroy = ForgetControls;
    // The controls are gathered locally and published in one step once the window is complete.
    TNetProfileControls c;
    c.name = AddField(window, 400, NET_PROFILE_NAME_CHARS);
    if ((c.connection = window->AddOwnedChild(new TSelector(), "ShowConnectionScreen")) != nullptr) {
        c.connection->m_X = 720;
        c.connection->m_Y = 438;
        c.connection->m_W = 172;
        c.connection->m_H = 35;
        // The order of the pictures matters: the selected index is used directly as the connection
        // kind, 0 for the local network and 1 for the Internet.
        c.connection->AddItem(PICTURE_PRIVATE, "MP_CONNECTION_LAN.bmp");
        c.connection->AddItem(PICTURE_PRIVATE, "MP_CONNECTION_INTERNET.bmp");
        c.connection->MakeSelectorButton(PICTURE_PRIVATE, "MP_RUBIN_BTN3.bmp");
        c.connection->m_OnClose = OnConnectionTypeChanged;
        c.connection->MarkPicturesForRelease();
    }
    // Fifteen characters hold the longest dotted address, 255.255.255.255.
    if ((c.address = AddField(window, 477, 15)) != nullptr)
        c.address->m_OnKey = AddressKeyFilter;
    // Five characters hold the highest port, 65535.
    if ((c.port = AddField(window, 516, 5)) != nullptr)
        c.port->m_OnKey = PortKeyFilter;
    if ((c.list = window->AddOwnedChild(new TListBox(), "ShowConnectionScreen")) != nullptr) {
        TListBox* list = c.list;
        const TListBoxStyle style{g_hFont2,       kListColour,  kListColour,         kListSelectedColour, 10, 8, 24,
                                  "downbtn3.bmp", "upbtn3.bmp", "MP_DvizokList.bmp"};
        StyleListBox(list, 70, 198, 373, 353, style, 0, 353);
        list->m_OnSelect = SelectNetProfile;
        list->MarkPicturesForRelease();
    }
    AddButton(window, "MP_AddBtn3.bmp", 45, 595, 0, AddNetProfile);
    AddButton(window, "MP_DelBtn3.bmp", 253, 595, 0, DeleteNetProfile);
    AddButton(window, "MP_ContinueBtn3.bmp", 249, 687, kKeyEnter, ConnectionContinue);
    AddButton(window, "MP_ReturnBtn3.bmp", 45, 688, kKeyEscape, NetScreenReturn);
    window->MarkPicturesForRelease();
    // Must precede the two calls below, which reach the widgets through the global record.
    g_NetProfileControls = c;
    FillNetProfileControls();
    if (c.name != nullptr)
        window->SetFocusChild(c.name);
    // Applied after the filling, so that it goes by the selection then standing. Without a
    // selector the local network is assumed and both boxes are hidden.
    ApplyConnectionRule(c.connection != nullptr ? c.connection->GetSelected() : NET_CONNECTION_LAN);
}

void OnConnectionTypeChanged(TSelector* selector, std::int32_t, std::int32_t)
{
    if (selector != nullptr)
        ApplyConnectionRule(selector->GetSelected());
}

void ConnectionContinue(TButton*, std::int32_t, std::int32_t)
{
    // Deferred because Continue leaves this screen, while the button's own click is still being
    // handled here.
    DeferScreenChange(Continue);
}

void SaveNetProfiles()
{
    // Unlike Continue, this writes the fields back into the current profile and adds no record;
    // with no current profile the typed text is dropped. It has to happen before the controls are
    // cleared.
    if (g_pCurNetProfile != nullptr)
        StoreNetProfileFields(*g_pCurNetProfile, ReadNetProfileFields());
    g_NetProfileControls = {};
    CommitNetProfiles();
    g_NetScreen = 0;
    MenuToMainMenu(nullptr, 0, 0);
}
