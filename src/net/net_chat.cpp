/*
 * Carries chat lines from an edit box to the host, and from a relayed block back to the screen.
 * Going out, OnChatKey takes the finished line and SendChatText sends it with its codes
 * unexpanded. Coming in, ShowChatMessage finds the sender under g_csNet, then either adds the raw
 * text to the lobby list or, in a running game, expands the codes, filters team lines and draws
 * the result. The static control pointers are borrowed from their windows, so they have to be
 * cleared when a window closes: ForgetLobbyChat does it for the lobby, CloseSendMessageWindow or
 * the destroy callback for the send window.
 */
#include "net/net_chat.h"

#include <algorithm>
#include <mutex>

#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "net/net_client.h"
#include "net/net_game.h"
#include "net/net_messages.h"
#include "net/net_screens.h"
#include "platform/paths.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"

#include <fstream>
#include <iterator>

namespace {

constexpr std::uint32_t kChatColour = 0xC8E4F6;
constexpr std::uint32_t kChatSelectedColour = 0x0FADFF;
constexpr std::uint32_t kKeyTab = 9;
constexpr std::uint32_t kKeyEscape = 27;

// The lobby's chat controls; owned by the lobby's window. Main thread only.
TEditBox* s_LobbyLine = nullptr;
TListBox* s_LobbyList = nullptr;
// The in-game send-message window and its line. Main thread only.
TContainer* s_SendWindow = nullptr;
TEditBox* s_SendLine = nullptr;

// Appends all of the addition or nothing, so a phrase is never cut in the middle. With 995 units
// present and room for 999, a phrase of 4 fits and one of 5 is dropped.
void AppendUnits(std::u16string& out, std::u16string_view add, std::size_t room)
{
    if (out.size() + add.size() <= room)
        out.append(add);
}

// Acts as if Enter had been typed in the line, so the button shares OnChatKey's sending, clearing
// and closing. A click always goes to all players, never to the team.
void SendWindowSend(TButton*, std::int32_t, std::int32_t)
{
    if (s_SendLine != nullptr)
        OnChatKey(s_SendLine, CHAT_TO_ALL);
}

void SendWindowCancel(TButton*, std::int32_t, std::int32_t)
{
    CloseSendMessageWindow();
}

// Destroy callback for a window that goes away without CloseSendMessageWindow, which detaches it.
// Without it the two pointers would dangle and g_bTextInput would stay set.
void ForgetSendWindow(TContainer*)
{
    s_SendWindow = nullptr;
    s_SendLine = nullptr;
    g_bTextInput = 0;
}

} // namespace

bool ParseNetMessage(std::span<const std::uint8_t> file, unsigned n, std::u16string& text)
{
    text.clear();
    if (n >= NET_PREPARED_MESSAGES || file.size() < 2 || file[0] != 0xFF || file[1] != 0xFE)
        return false;
    unsigned line = 0;
    std::u16string current;
    // Steps by whole UTF-16 units from just after the two mark bytes; an odd byte at the end is
    // ignored.
    for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
        const auto c = static_cast<char16_t>(file[i] | (file[i + 1] << 8));
        if (c == u'\n') {
            // Stops at the end of the wanted line with the counter still equal to n. A last line
            // without a line feed leaves the loop in the same state, so it counts too.
            if (line == n)
                break;
            ++line;
            current.clear();
            continue;
        }
        // Dropping the carriage return lets files with CR LF line ends give the same text as files
        // with LF alone.
        if (c != u'\r' && line == n)
            current.push_back(c);
    }
    // The counter stays below n when the file has too few lines: with two line feeds it ends at 2,
    // so message 3 does not exist.
    if (line != n || current.empty())
        return false;
    text = std::move(current);
    return true;
}

bool GetNetMessage(unsigned n, std::u16string& text)
{
    text.clear();
    if (n >= NET_PREPARED_MESSAGES)
        return false;
    std::ifstream in(plat::ResolvePath(NET_MESSAGES_PATH), std::ios::binary);
    if (!in)
        return false;
    // Ten short lines: a file far beyond that is read only as far as they could reach.
    std::vector<std::uint8_t> bytes(64 * 1024);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer puts the stream in a failed state, so the count of bytes read
    // decides and not the stream's state.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return ParseNetMessage(bytes, n, text);
}

// Walks the text once, copying plain units and replacing each plus sign with its following unit.
// "+T +1" sets the team flag, skips the blank and yields only prepared message 1, with 1 returned.
int GetShowChatModeAndMakeTrueString(std::u16string_view text, std::u16string& out, std::size_t max)
{
    out.clear();
    // The test for zero must come first, since max - 1 below would wrap round to a huge room.
    if (max == 0 || text.size() >= max) {
        ReportError("len>=ReturnStringMax in GetShowChatModeAndMakeTrueString");
        return 0;
    }
    const std::size_t room = max - 1;
    int team = 0;
    std::size_t i = 0;
    while (i < text.size() && out.size() < room) {
        const char16_t c = text[i];
        if (c != u'+') {
            out.push_back(c);
            ++i;
            continue;
        }
        // A plus sign at the very end has no code after it and is dropped.
        if (i + 1 >= text.size())
            break;
        const char16_t code = text[i + 1];
        const bool first = i == 0;
        i += 2;
        if (code >= u'0' && code <= u'9') {
            std::u16string prepared;
            // A missing file or an empty line adds nothing; the code itself still disappears from
            // the text.
            if (GetNetMessage(static_cast<unsigned>(code - u'0'), prepared))
                AppendUnits(out, prepared, room);
        } else if (code == u'A' || code == u'a' || code == u'C' || code == u'c' || code == u'D' || code == u'd' ||
                   code == u'H' || code == u'h') {
            // Clearing bit 0x20 turns a small letter into its capital, so 'a' (0x61) becomes 'A'
            // (0x41) and both look up IDS_MESSAGE_A.
            const char16_t ids[] = {u'I', u'D', u'S', u'_', u'M', u'E', u'S', u'S', u'A', u'G', u'E', u'_',
                                    static_cast<char16_t>(code & ~0x20), 0};
            AppendUnits(out, GetResString(ids), room);
        } else if (code == u'T' || code == u't') {
            team = 1;
            // A leading team code takes its blank with it.
            if (first && i < text.size() && text[i] == u' ')
                ++i;
        } else {
            // An unknown code loses its plus sign and keeps its letter, so "++" is the way to show
            // a single plus. The loop condition has already made sure that one unit fits.
            out.push_back(code);
        }
    }
    return team;
}

bool ShowTeamChatHere(std::uint8_t senderTeam, std::uint8_t localTeam, bool sameSlot, bool bothAlive)
{
    if (sameSlot)
        return true;
    if (senderTeam == 0)
        return true;
    // The sender's team is not 0 here, so a local player without a team (0) can never match it.
    return bothAlive && senderTeam == localTeam;
}

// The codes travel as typed and are expanded by the receiver, so "+1" shows the prepared message
// of the receiving machine's own file.
bool SendChatText(std::uint8_t mode, const std::u16string& text)
{
    if (text.empty())
        return false;
    std::vector<std::uint8_t> payload;
    if (!WriteChatSent({mode, 0, text}, payload))
        return false;
    return NetGameServices().sendToHost(NET_GAME_CHAT, payload);
}

void CreateLobbyChat(TContainer* window)
{
    if (window == nullptr)
        return;
    if (auto* line = window->AddOwnedChild(new TEditBox(PICTURE_PRIVATE, "mp_player14.bmp"), "CreateLobbyChat")) {
        line->m_X = 570;
        line->m_Y = 597;
        line->m_W = 400;
        line->m_H = 25;
        line->m_TextX = 8;
        line->m_TextY = 5;
        line->m_TextAreaW = 400;
        line->m_TextAreaH = 25;
        line->m_MaxLength = LOBBY_CHAT_CHARS;
        line->m_CanFocus = 1;
        line->SetFont(g_hFont2, kChatColour);
        line->m_OnKey = OnChatKey;
        s_LobbyLine = line;
    }
    if (auto* list = window->AddOwnedChild(new TListBox(), "CreateLobbyChat")) {
        const TListBoxStyle style{g_hFont2, kChatColour, kChatColour, kChatSelectedColour, 6, 4, 16,
                                  "Downbtn3.bmp", "Upbtn3.bmp", nullptr};
        StyleListBox(list, 460, 626, 518, 100, style, 0, 100);
        list->MarkPicturesForRelease();
        s_LobbyList = list;
    }
    if (s_LobbyLine != nullptr)
        window->SetFocusChild(s_LobbyLine);
}

TListBox* LobbyChatList()
{
    return s_LobbyList;
}

void ForgetLobbyChat()
{
    s_LobbyLine = nullptr;
    s_LobbyList = nullptr;
}

// Serves both the lobby line and the send window. The key values 13 and 10 double as the mode byte
// sent to the host, so the constants cannot change without changing the message.
void OnChatKey(TEditBox* box, std::uint32_t key)
{
    if (box == nullptr)
        return;
    if (key == kKeyEscape || key == kKeyTab) {
        // Neither belongs in a line of text.
        const std::u16string& t = box->Text();
        // The character is removed only if the box has really stored it as its last one; otherwise
        // a typed letter would be lost.
        if (!t.empty() && t.back() == static_cast<char16_t>(key))
            box->DeleteLastChar();
        return;
    }
    if (key != CHAT_TO_ALL && key != CHAT_TO_TEAM)
        return;
    const std::u16string text = box->Text();
    SendChatText(static_cast<std::uint8_t>(key), text);
    box->SetText(u"");
    // Only the in-game window closes after a line; the lobby's line stays for the next one. An
    // empty line sends nothing but still closes the window.
    if (box == s_SendLine)
        CloseSendMessageWindow();
}

bool SendMessageWindowOpen()
{
    return s_SendWindow != nullptr;
}

void CloseSendMessageWindow()
{
    if (s_SendWindow == nullptr)
        return;
    // Callbacks of the window may be running: it goes at the next drawing.
    s_SendWindow->m_CloseMe = 1;
    // The window is destroyed later, and by then a new one may be open. With the callback left on,
    // ForgetSendWindow would wipe the new window's pointers.
    s_SendWindow->m_OnDestroy = nullptr;
    s_SendWindow = nullptr;
    s_SendLine = nullptr;
    g_bTextInput = 0;
}

void ToggleSendMessageWindow()
{
    if (g_NetMode != 3)
        return;
    if (s_SendWindow != nullptr) {
        CloseSendMessageWindow();
        return;
    }
    // Lives until the function returns, so it spans the creation of all the pictures below.
    TMultiplayArchive archive;
    TContainer* window = OpenWindow(PICTURE_PRIVATE, TPictureEntry("sendmesback.bmp"));
    if (window == nullptr)
        return;
    // Without a picture size the window falls back to 330 by 160. On a screen 1024 wide that puts
    // its left edge at (1024 - 330) / 2 = 347.
    window->m_W = static_cast<std::int16_t>(window->m_PictureWidth > 0 ? window->m_PictureWidth : 330);
    window->m_H = static_cast<std::int16_t>(window->m_PictureHeight > 0 ? window->m_PictureHeight : 160);
    window->m_X = static_cast<std::int16_t>((g_ScreenWidth - window->m_W) / 2);
    window->m_Y = static_cast<std::int16_t>((g_ScreenHeight - window->m_H) / 2);
    window->m_OnDestroy = ForgetSendWindow;
    if (auto* line = window->AddOwnedChild(new TEditBox(), "OpenSendMessageWindow")) {
        line->m_X = 15;
        line->m_Y = 63;
        line->m_W = static_cast<std::int16_t>(window->m_W - 30);
        line->m_H = 25;
        line->m_TextX = 4;
        line->m_TextY = 4;
        line->m_TextAreaW = line->m_W;
        line->m_TextAreaH = 25;
        line->m_MaxLength = SEND_WINDOW_CHARS;
        line->m_CanFocus = 1;
        line->SetFont(g_hFont2, kChatColour);
        line->m_OnKey = OnChatKey;
        s_SendLine = line;
    }
    if (TButton* send = CreateMenuButton(9, 111, window, "sendmessend.bmp", PICTURE_PRIVATE, nullptr, nullptr,
                                         SendWindowSend)) {
        send->m_W = static_cast<std::int16_t>(send->m_PictureWidth / 3);
    }
    if (TButton* cancel = CreateMenuButton(213, 111, window, "sendmescancel.bmp", PICTURE_PRIVATE, nullptr, nullptr,
                                           SendWindowCancel)) {
        cancel->m_W = static_cast<std::int16_t>(cancel->m_PictureWidth / 3);
        // OnChatKey only strips an Escape from the text and does not close anything; the key
        // reaches the cancel action through this hotkey.
        cancel->m_Hotkey = static_cast<std::uint8_t>(kKeyEscape);
    }
    window->MarkPicturesForRelease();
    if (s_SendLine != nullptr)
        window->SetFocusChild(s_SendLine);
    s_SendWindow = window;
    g_bTextInput = 1;
    // Whoever writes a message is not commanding: the selection goes on every machine alike.
    if (TNetData* order = NewNetData(3, 70))
        SendCommand(order);
}

namespace {
// Main thread only: set at start-up, called where a line is shown.
void (*s_ChatShownHook)(const std::u16string& line) = nullptr;
} // namespace

void SetChatShownHook(void (*hook)(const std::u16string& line))
{
    s_ChatShownHook = hook;
}

void AddLobbyChatLine(const std::u16string& line)
{
    if (s_LobbyList == nullptr)
        return;
    // However many lines arrive, the list keeps the last ones a person can still read.
    while (s_LobbyList->ItemCount() >= LOBBY_CHAT_KEPT_LINES) {
        // RemoveString takes no index and works on the selection, so the oldest line is selected
        // first.
        s_LobbyList->m_Selected = 0;
        s_LobbyList->RemoveString();
    }
    s_LobbyList->AddString(line.c_str());
    // The new line is selected only so that UpdateScroll brings it into view; the -1 afterwards
    // leaves no line highlighted.
    s_LobbyList->m_Selected = static_cast<std::int16_t>(s_LobbyList->ItemCount() - 1);
    s_LobbyList->UpdateScroll();
    s_LobbyList->m_Selected = -1;
}

// Reads the block built by Cl_Client::OnGameMessage: two bytes of list position, low byte first,
// then text up to a zero unit. The bytes 02 00 48 00 69 00 00 00 mean "Hi" from position 2.
void ShowChatMessage(const std::vector<std::uint8_t>& block)
{
    if (block.size() < 4)
        return;
    const std::uint16_t position = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
    std::u16string text;
    for (std::size_t i = 2; i + 1 < block.size(); i += 2) {
        const auto c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    std::u16string name;
    std::uint8_t slot = 0xFF;
    {
        // Name and slot are copied so that the lock is released before anything is expanded or
        // drawn.
        std::lock_guard lock(g_csNet);
        if (position < g_NetPlayers.size()) {
            name = g_NetPlayers[position].name;
            slot = g_NetPlayers[position].slotIndex;
        }
    }
    if (position == NET_CHAT_UNKNOWN_SENDER || name.empty())
        return;
    if (g_NetScreen == 4) {
        // The lobby shows what was typed, codes and all.
        if (s_LobbyList != nullptr) {
            if (s_ChatShownHook != nullptr)
                s_ChatShownHook(name + u" : " + text);
            AddLobbyChatLine(name + u" : " + text);
        }
        return;
    }
    if (!IsNetGame())
        return;
    std::u16string expanded;
    const int team = GetShowChatModeAndMakeTrueString(text, expanded, CHAT_EXPANDED_MAX);
    TNetGameServices& s = NetGameServices();
    const TNetGameState& st = NetGameState();
    std::uint8_t colour = 0;
    std::uint8_t senderTeam = 0;
    // A sender without a valid slot keeps colour 0 and team 0, and ShowTeamChatHere shows team 0
    // to everybody.
    if (slot < st.slotCount && slot < NET_MAX_PLAYERS) {
        colour = st.slots[slot].colour;
        senderTeam = st.slots[slot].team;
    }
    if (team != 0) {
        const std::uint8_t me = MyPlayer;
        const std::uint8_t myTeam = me < st.slotCount && me < NET_MAX_PLAYERS ? st.slots[me].team : 0;
        const bool alive = s.playerAlive(slot) && s.playerAlive(me);
        if (!ShowTeamChatHere(senderTeam, myTeam, slot == me, alive))
            return;
    }
    if (colour > 7)
        colour = 0;
    // Called after the team filter, so a line hidden on this machine is not reported.
    if (s_ChatShownHook != nullptr)
        s_ChatShownHook(name + u" : " + expanded);
    s.showText(name + u" : " + expanded, 30, 100, 400, s.colourOf(colour));
}
