/*
 * Shows the players of a network game before it starts and turns the local player's choices into
 * messages to the host. A changed row control is not taken over locally: LobbyRowChange builds a
 * request, Send passes it on and the control goes back to the recorded value until the host's
 * answer is laid out. The row objects belong to s_Lobby.rows while g_NetPlayers holds plain
 * pointers to them, so both are changed together under g_csNet. CreateGame starts the host and
 * opens the screen, and LobbyFrameTurn then joins that host once the search hears it.
 * LobbyReadiness decides when the host may start and when a client's own row is locked.
 */
#include "net/net_lobby.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/error_log.h"
#include "core/fonts.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "net/net_chat.h"
#include "net/net_game.h"
#include "net/net_listing.h"
#include "net/net_messages.h"
#include "net/net_missions.h"
#include "net/net_screens.h"
#include "net/net_server.h"
#include "net/net_session.h"
#include "platform/types.h"
#include "ui/setup_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace {

constexpr std::uint32_t kTextColour = 0xC8E4F6;
constexpr std::uint32_t kLabelColour = 0x99F7FF;
constexpr std::uint32_t kKeyEscape = 27;
// A created game's client is given this long to join its own host.
constexpr std::uint32_t kOwnJoinMs = 10000;

// The position in this table is the nation number that a row's message carries, so the order must
// not change.
const char16_t* const kNations[] = {u"MPS_RUSSIA_0", u"MPS_ENGLAND_1", u"MPS_FRANCE_2",
                                    u"MPS_GERMANY_3", u"MPS_AUSTRIA_4", u"MPS_NULL"};
// Positions are the states of computer players. Entry 0 means no computer: in a computer's row it
// removes that player, in a free slot it asks for nothing.
const char16_t* const kLevels[] = {u"MP_LEVEL0", u"MP_LEVEL1", u"MP_LEVEL2", u"MP_LEVEL3"};
const char16_t* const kTeams[] = {u"MP_KOMMAND0", u"MP_KOMMAND1", u"MP_KOMMAND2", u"MP_KOMMAND3", u"MP_KOMMAND4",
                                  u"MP_KOMMAND5", u"MP_KOMMAND6", u"MP_KOMMAND7", u"MP_KOMMAND8"};
const char16_t* const kResources[] = {u"SP_RES_0", u"SP_RES_1", u"SP_RES_2"};

// The lobby's controls. Main thread only; the rows' pointers in g_NetPlayers under g_csNet.
struct TLobbyScreen {
    // Null while no lobby is shown. The control pointers below belong to this window's children,
    // so ForgetLobbyControls drops them without deleting them.
    TContainer* window = nullptr;
    TStaticText* caption = nullptr;
    TStaticText* maximum = nullptr;
    TButton* start = nullptr;
    TChoiceBox* resources = nullptr;
    // Indexed by row position and filled on the host only: the boxes that offer a computer player
    // where no player stands yet.
    std::array<TChoiceBox*, NET_MAX_PLAYERS> freeSlots{};
    // Every row the lobby made and has not destroyed: a removal names one of these or nothing.
    std::vector<TLobbyRowWindow*> rows;
    // A created game waiting for its own client's join.
    bool joiningOwnGame = false;
    // False until the first frame turn, because CreateGame has no clock to count the deadline
    // from.
    bool joinDeadlineSet = false;
    std::uint32_t joinDeadline = 0;
};
TLobbyScreen s_Lobby;

// A colour flag as the selector shows it: the left, unlit half of its picture, at `width`.
class TFlagPicture : public TStaticText {
public:
    using TStaticText::TStaticText;
    void Draw() override
    {
        if (!m_Picture || g_pDDSBack == nullptr)
            return;
        const plat::Rect half{0, 0, m_PictureWidth / 2, m_PictureHeight};
        DrawPictureStretched(g_pDDSBack, *m_Picture, half, ScreenX(), ScreenY(), m_W, m_H, true);
    }
};

std::u16string Text(const char16_t* id)
{
    return GetResString(id);
}

// Reads the choice of either kind of list control as a byte. Null, a box with nothing selected (a
// negative index) and other kinds of control read as 0.
std::uint8_t SelectedOf(const TWindow* w)
{
    if (w == nullptr)
        return 0;
    if (w->m_Kind == WK_CHOICE_BOX) {
        const auto* box = static_cast<const TChoiceBox*>(w);
        return box->m_Selected < 0 ? 0 : static_cast<std::uint8_t>(box->m_Selected);
    }
    if (w->m_Kind == WK_SELECTOR)
        return static_cast<const TSelector*>(w)->GetSelected();
    return 0;
}

// Ignores null and controls that are neither a choice box nor a selector, so LayoutLobbyRow can
// call it without asking which kind a column got.
void SetSelectedOf(TWindow* w, std::uint8_t value)
{
    if (w == nullptr)
        return;
    if (w->m_Kind == WK_CHOICE_BOX)
        static_cast<TChoiceBox*>(w)->SetSelected(value);
    else if (w->m_Kind == WK_SELECTOR)
        static_cast<TSelector*>(w)->SetSelected(value);
}

// Packs a row and a column into the control's m_ObjectMode, with 0x4C in the top byte as the mark:
// row 2, column 3 gives 0x4C000203. RowOfTag is the reverse and must change with it.
std::uint32_t Tag(std::size_t row, int column)
{
    return 0x4C000000u | static_cast<std::uint32_t>(row << 8) | static_cast<std::uint32_t>(column);
}

bool RowOfTag(std::uint32_t tag, std::size_t& row, int& column)
{
    // A control that was not tagged by Tag fails here, and row and column keep their old values.
    if ((tag & 0xFF000000u) != 0x4C000000u)
        return false;
    row = (tag >> 8) & 0xFF;
    column = static_cast<int>(tag & 0xFF);
    // Both outputs are already written when this bound fails, so a caller must heed the result
    // before using them as indexes.
    return row < NET_MAX_PLAYERS && column < LOBBY_COLUMNS;
}

// Takes the pointer by reference and nulls it, so a second call does nothing. The child leaves the
// window before it is deleted; otherwise the window would keep a pointer to freed memory.
void DestroyControl(TWindow*& w)
{
    if (w == nullptr)
        return;
    if (s_Lobby.window != nullptr)
        s_Lobby.window->RemoveChildWindow(w);
    delete w;
    w = nullptr;
}

// Builds a drop-down from resource ids followed by ready-made texts in extra. With n at 0, ids is
// not read and may be null. The result is null when the lobby has no window.
TChoiceBox* MakeChoice(std::int32_t x, std::int32_t y, std::uint16_t w, const char16_t* const* ids, std::size_t n,
                       const std::vector<std::u16string>& extra = {})
{
    if (s_Lobby.window == nullptr)
        return nullptr;
    auto* box = s_Lobby.window->AddOwnedChild(new TChoiceBox(1), "Lobby");
    if (box == nullptr)
        return nullptr;
    box->SetCaption(PICTURE_PRIVATE, "mp_player4.bmp");
    box->SetFont(g_hFont2, kTextColour);
    box->SetLayout(24);
    // The list's height follows the number of entries, 24 for each plus 6, up to nine entries: 4
    // entries give 102, and 9 or more give 222.
    const std::size_t count = n + extra.size();
    box->Place(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), w,
               static_cast<std::uint16_t>(std::min<std::size_t>(count, 9) * 24 + 6));
    box->SetLabels(PICTURE_PRIVATE, "mp_plaer4_vert.bmp", PICTURE_PRIVATE, "Upbtn1.bmp", PICTURE_PRIVATE,
                   "Downbtn1.bmp", PICTURE_NONE, {});
    box->SetOffsets(8, 5);
    for (std::size_t i = 0; i < n; ++i)
        box->AddItem(Text(ids[i]).c_str());
    for (const std::u16string& e : extra)
        box->AddItem(e.c_str());
    box->MarkPicturesForRelease();
    return box;
}

// Makes a text of a fixed 200 by 22; a caller that needs another width sets it afterwards and must
// allow for null.
TStaticText* MakeText(std::int32_t x, std::int32_t y, const std::u16string& text, std::uint32_t colour = kTextColour)
{
    if (s_Lobby.window == nullptr)
        return nullptr;
    auto* t = s_Lobby.window->AddOwnedChild(new TStaticText(), "Lobby");
    if (t == nullptr)
        return nullptr;
    t->m_X = static_cast<std::int16_t>(x);
    t->m_Y = static_cast<std::int16_t>(y);
    t->m_W = 200;
    t->m_H = 22;
    t->m_TextColor = colour;
    t->SetText(text.c_str(), g_hFont2, 0, 0);
    return t;
}

// A width of 0 takes the picture's own width.
TStaticText* MakePicture(std::int32_t x, std::int32_t y, const char* picture, std::int16_t width = 0)
{
    if (s_Lobby.window == nullptr)
        return nullptr;
    auto* t = s_Lobby.window->AddOwnedChild(new TStaticText(PICTURE_PRIVATE, picture), "Lobby");
    if (t == nullptr)
        return nullptr;
    t->m_X = static_cast<std::int16_t>(x);
    t->m_Y = static_cast<std::int16_t>(y);
    t->m_W = width > 0 ? width : static_cast<std::int16_t>(t->m_PictureWidth);
    t->m_H = static_cast<std::int16_t>(t->m_PictureHeight);
    t->m_ReleasePicture = 1;
    return t;
}

TSelector* MakeColourSelector(std::int32_t x, std::int32_t y)
{
    if (s_Lobby.window == nullptr)
        return nullptr;
    auto* sel = s_Lobby.window->AddOwnedChild(new TSelector(), "Lobby");
    if (sel == nullptr)
        return nullptr;
    sel->m_X = static_cast<std::int16_t>(x);
    sel->m_Y = static_cast<std::int16_t>(y);
    sel->m_W = 93;
    sel->m_H = 30;
    // An item's position is the colour number, so colour 0 shows the first picture. LayoutLobbyRow
    // names its single flag by the same rule.
    static const char* const kFlags[8] = {"mp_color1.bmp", "mp_color2.bmp", "mp_color3.bmp", "mp_color4.bmp",
                                          "mp_color5.bmp", "mp_color6.bmp", "mp_color7.bmp", "mp_color8.bmp"};
    for (const char* flag : kFlags)
        sel->AddItem(PICTURE_PRIVATE, TPictureEntry(flag));
    sel->MakeSelectorButton(PICTURE_PRIVATE, "MP_RUBIN_BTN3.bmp");
    sel->MarkPicturesForRelease();
    return sel;
}

// The two kinds of control have different callback types; this and SelectorChanged lead both to
// OnLobbyRowChanged.
void ChoiceChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    OnLobbyRowChanged(box);
}

void SelectorChanged(TSelector* sel, std::int32_t, std::int32_t)
{
    OnLobbyRowChanged(sel);
}

std::u16string Decimal(const char* format, std::uint32_t value)
{
    char buffer[16];
    // The cap at 99999 keeps the value within int and the text within the buffer: 120000 is shown
    // as 99999.
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(std::min<std::uint32_t>(value, 99999)));
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

// A computer player has its own picture whatever its ready flag says; only persons show ready or
// not ready.
const char* ReadyPicture(const TNetPlayer& p)
{
    if (p.state < 4)
        return "MP_Comp.bmp";
    return p.ready != 0 ? "MP_Ready.bmp" : "MP_NoReady.bmp";
}

// Lays out row n for its player (under g_csNet).
void LayoutLobbyRow(std::size_t n, TNetPlayer& p)
{
    if (p.row == nullptr)
        return;
    TLobbyRowWindow& r = *p.row;
    const bool host = g_IsHost != 0;
    // Which controls a row has depends on the player's state and on whether this machine hosts.
    // When either changes they are destroyed here, and the null tests below make the right ones;
    // otherwise the existing controls stay.
    if (r.state != p.state || r.host != host) {
        // Another kind of row: its controls are made anew.
        for (TWindow*& w : r.controls)
            DestroyControl(w);
        r.state = p.state;
        r.host = host;
    }
    const std::int32_t y = LobbyRowY(n);
    const auto x = [](int column) { return LOBBY_X0 + LOBBY_COLUMN_X[column]; };
    // State 4 is this machine's own player, 5 is another person, and a state below 4 is a computer
    // player whose state is its level.
    const bool own = p.state == 4;
    const bool person = p.state == 4 || p.state == 5;
    // The own row can be edited on any machine, a computer's row only on the host, another
    // person's row on neither.
    const bool editable = own || (!person && host);
    auto& c = r.controls;
    if (c[LOBBY_NAME] == nullptr) {
        // The name is plain text for the own player and for a person seen by a client. The host
        // sees another person as a two-entry list: entry 0 sends the person away and entry 1 is
        // the name. A computer shows its level, as a list on the host and as text on a client.
        if (own || (p.state == 5 && !host))
            c[LOBBY_NAME] = MakeText(x(LOBBY_NAME), y + 6, p.name);
        else if (p.state == 5)
            c[LOBBY_NAME] = MakeChoice(x(LOBBY_NAME), y, 190, nullptr, 0, {Text(u"MP_SOO_3"), p.name});
        else if (host)
            c[LOBBY_NAME] = MakeChoice(x(LOBBY_NAME), y, 190, kLevels, 4);
        else
            c[LOBBY_NAME] = MakeText(x(LOBBY_NAME), y + 6, Text(kLevels[std::min<int>(p.state, 3)]));
    }
    // The clamp keeps an out-of-range nation inside the six-entry table: 9 would show the last
    // entry.
    if (c[LOBBY_NATION] == nullptr)
        c[LOBBY_NATION] = editable ? static_cast<TWindow*>(MakeChoice(x(LOBBY_NATION), y, 170, kNations, 6))
                                   : MakeText(x(LOBBY_NATION), y + 6, Text(kNations[std::min<int>(p.nation, 5)]));
    if (editable) {
        if (c[LOBBY_COLOUR] == nullptr)
            c[LOBBY_COLOUR] = MakeColourSelector(x(LOBBY_COLOUR), y);
    } else {
        // A person's colour picture follows the colour: made anew each time.
        DestroyControl(c[LOBBY_COLOUR]);
        // Only the low three bits count, and the picture names start at 1: colour 3 takes
        // mp_color4.bmp.
        const std::string picture = "mp_color" + std::to_string((p.colour & 7) + 1) + ".bmp";
        if (s_Lobby.window != nullptr) {
            if (auto* flag = s_Lobby.window->AddOwnedChild(new TFlagPicture(PICTURE_PRIVATE, picture.c_str()), "Lobby")) {
                // The host's view of another person shows the flag at half width.
                flag->m_W = static_cast<std::int16_t>(flag->m_PictureWidth / (p.state == 5 && host ? 4 : 2));
                flag->m_H = static_cast<std::int16_t>(flag->m_PictureHeight);
                flag->m_ReleasePicture = 1;
                c[LOBBY_COLOUR] = flag;
            }
        }
    }
    if (c[LOBBY_TEAM] == nullptr)
        c[LOBBY_TEAM] = editable ? static_cast<TWindow*>(MakeChoice(x(LOBBY_TEAM), y, 60, kTeams, 9))
                                 : MakeText(x(LOBBY_TEAM), y + 6, Text(kTeams[std::min<int>(p.team, 8)]));
    if (c[LOBBY_LATENCY] == nullptr && person)
        c[LOBBY_LATENCY] = MakeText(x(LOBBY_LATENCY), y + 6, Decimal("%0d", p.lag));
    // The picture depends on the ready flag, so it is replaced at each layout instead of being
    // kept like the lists.
    DestroyControl(c[LOBBY_READY]);
    c[LOBBY_READY] = MakePicture(x(LOBBY_READY), y, ReadyPicture(p));
    // Values and places.
    for (int col = 0; col < LOBBY_COLUMNS; ++col) {
        TWindow* w = c[col];
        if (w == nullptr)
            continue;
        // The tag is written again at each layout because rows move up when a player leaves; an
        // old tag would send the choice for the wrong player.
        w->m_ObjectMode = Tag(n, col);
        w->m_X = static_cast<std::int16_t>(x(col));
        // Pictures are static text controls too. Only those without a picture are real texts, and
        // these sit 6 lower to line up with the boxes.
        const bool text = w->m_Kind == WK_STATIC_TEXT && w->m_PictureId == PICTURE_NONE;
        w->m_Y = static_cast<std::int16_t>(text ? y + 6 : y);
        if (w->m_Kind == WK_CHOICE_BOX) {
            auto* box = static_cast<TChoiceBox*>(w);
            // Placed again with the list's own size, so that the whole box follows its row and
            // keeps its dimensions.
            box->Place(static_cast<std::uint16_t>(w->m_X), static_cast<std::uint16_t>(w->m_Y), box->m_ListWidth,
                       box->m_ListHeight);
            box->m_OnClose = ChoiceChanged;
        } else if (w->m_Kind == WK_SELECTOR) {
            static_cast<TSelector*>(w)->m_OnClose = SelectorChanged;
        }
    }
    // In the host's list for another person, entry 1 is the name and so the resting choice. In a
    // computer's list the entry is the level, so state 2 selects entry 2.
    if (c[LOBBY_NAME] != nullptr && c[LOBBY_NAME]->m_Kind == WK_CHOICE_BOX)
        SetSelectedOf(c[LOBBY_NAME], p.state == 5 ? 1 : std::min<std::uint8_t>(p.state, 3));
    SetSelectedOf(c[LOBBY_NATION], std::min<std::uint8_t>(p.nation, 5));
    SetSelectedOf(c[LOBBY_COLOUR], p.colour & 7);
    SetSelectedOf(c[LOBBY_TEAM], std::min<std::uint8_t>(p.team, 8));
    if (c[LOBBY_LATENCY] != nullptr && c[LOBBY_LATENCY]->m_Kind == WK_STATIC_TEXT)
        static_cast<TStaticText*>(c[LOBBY_LATENCY])->SetText(Decimal("%0d", p.lag).c_str(), g_hFont2, 0, 0);
}

void DestroyFreeSlot(std::size_t slot)
{
    // The array holds TChoiceBox pointers and DestroyControl needs a TWindow reference, so it
    // nulls only this copy and the array entry is cleared separately.
    TWindow* w = s_Lobby.freeSlots[slot];
    DestroyControl(w);
    s_Lobby.freeSlots[slot] = nullptr;
}

// Fills the positions from `from` up to the mission's maximum and skips those that have a box
// already. With 6 players allowed and 2 present, from is 2 and boxes appear at positions 2 to 5.
// On a client it does nothing.
void MakeFreeSlots(std::size_t from)
{
    if (g_IsHost == 0 || s_Lobby.window == nullptr)
        return;
    const std::size_t maximum = std::min<std::size_t>(g_NetGame.maxPlayers, NET_MAX_PLAYERS);
    for (std::size_t slot = from; slot < maximum; ++slot) {
        if (s_Lobby.freeSlots[slot] != nullptr)
            continue;
        TChoiceBox* box = MakeChoice(LOBBY_X0, LobbyRowY(slot), 190, kLevels, 4);
        if (box == nullptr)
            continue;
        box->SetSelected(0);
        box->m_OnClose = AddComputerPlayer;
        s_Lobby.freeSlots[slot] = box;
    }
}

void RebuildCaption()
{
    if (s_Lobby.caption == nullptr)
        return;
    std::u16string caption = g_NetGame.missionTitle;
    // The title the client holds wins over the local setup's when it is not empty.
    if (Cl_Client* client = g_pClient.load(); client != nullptr && !client->MissionTitle().empty())
        caption = client->MissionTitle();
    s_Lobby.caption->SetText(caption.c_str(), g_hFont1, 0, 0);
    if (s_Lobby.maximum != nullptr)
        s_Lobby.maximum->SetText(Decimal("%2d", g_NetGame.maxPlayers).c_str(), g_hFont1, 0, 0);
}

void ShowStartResources()
{
    if (s_Lobby.resources != nullptr)
        s_Lobby.resources->SetSelected(std::min<std::uint8_t>(g_StartResources, NET_LAST_START_RESOURCES));
}

// Gives the value that goes along with a row message. Without the list, the stored start setting
// is used.
std::uint8_t ResourcesChoice()
{
    return s_Lobby.resources != nullptr ? std::min<std::uint8_t>(SelectedOf(s_Lobby.resources), 2) : g_StartResources;
}

void ResourcesChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    // The host's choice travels in its own row's message.
    OnLobbyRowChanged(box);
}

// Accepts an empty request and answers false, so callers can pass on the result of a request
// function without testing it.
bool Send(const std::optional<TLobbyRequest>& request)
{
    if (!request)
        return false;
    return NetGameServices().sendToHost(request->type, request->payload);
}

// Destroys the rows together with their controls, so it needs the lobby window still standing. The
// caller holds g_csNet.
void ForgetRows()
{
    for (TLobbyRowWindow* r : s_Lobby.rows) {
        for (TWindow*& w : r->controls)
            DestroyControl(w);
        delete r;
    }
    s_Lobby.rows.clear();
    for (TNetPlayer& p : g_NetPlayers)
        p.row = nullptr;
}

} // namespace

TLobbyReadiness LobbyReadiness(const std::vector<TNetPlayer>& players, bool host)
{
    int computers = 0, persons = 0, notReady = 0, ready = 0;
    for (const TNetPlayer& p : players) {
        if (p.state < 4) {
            ++computers;
            continue;
        }
        ++persons;
        if (p.ready != 0)
            ++ready;
        else
            ++notReady;
    }
    TLobbyReadiness r;
    // The host may start when exactly one person is not ready and at least two are present; the
    // host's own button starts the game instead of marking it ready, so it can be the one left.
    // Two persons with the guest ready pass, a host alone with computers does not.
    if (host)
        r.startShown = notReady == 1 && persons >= 2;
    else
        r.ownRowEnabled = !(notReady == 1 && computers + ready >= 1);
    return r;
}

// Keeps colours apart: when another row has the chosen colour, the player's present one is
// returned. If row 1 has colour 2 and picks 5 while row 0 has 5, the answer is 2.
std::uint8_t LobbyColourFor(const std::vector<TNetPlayer>& players, std::size_t row, std::uint8_t chosen)
{
    if (row >= players.size())
        return chosen;
    for (std::size_t i = 0; i < players.size() && i < NET_MAX_PLAYERS; ++i)
        if (i != row && players[i].colour == chosen)
            return players[row].colour;
    return chosen;
}

// Turns one choice into a kick, a computer's removal or a full row message, or into nothing when
// this machine may not make that change. It reads the players without changing them; the caller
// must hold g_csNet when it passes g_NetPlayers.
std::optional<TLobbyRequest> LobbyRowChange(const std::vector<TNetPlayer>& players, std::size_t row,
                                            TLobbyColumn column, std::uint8_t chosen, bool host,
                                            std::uint8_t startResources, std::uint8_t gameSpeed)
{
    if (row >= players.size())
        return std::nullopt;
    const TNetPlayer& p = players[row];
    // Starts as a copy of the player's present values, so the columns that were not touched travel
    // unchanged.
    TNetLobbyRow msg{p.id, p.nation, p.colour, p.team, p.state, p.ready, startResources, gameSpeed};
    if (p.state == 5) {
        // Another person's row: the host may only send that person away.
        if (host && column == LOBBY_NAME && chosen == 0) {
            TLobbyRequest r{NET_GAME_KICK, {}};
            WritePlayerId(p.id, r.payload);
            return r;
        }
        return std::nullopt;
    }
    if (p.state < 4) {
        if (!host)
            return std::nullopt;
        if (column == LOBBY_NAME) {
            if (chosen == 0) {
                TLobbyRequest r{NET_GAME_REMOVE_COMPUTER, {}};
                WritePlayerId(p.id, r.payload);
                return r;
            }
            // Any entry but 0 is the new level, and the level is the computer's state.
            msg.state = std::min<std::uint8_t>(chosen, NET_LAST_COMPUTER_STATE);
        }
    } else {
        msg.state = 4;
    }
    switch (column) {
    case LOBBY_NATION:
        msg.nation = std::min<std::uint8_t>(chosen, NET_LAST_NATION);
        break;
    case LOBBY_COLOUR:
        msg.colour = LobbyColourFor(players, row, static_cast<std::uint8_t>(chosen & 7));
        break;
    case LOBBY_TEAM:
        msg.team = std::min<std::uint8_t>(chosen, NET_LAST_TEAM);
        break;
    // The name and latency columns change no field here. The resources list relies on this: it is
    // sent as the latency column, and its value travels in startResources.
    default:
        break;
    }
    TLobbyRequest r{NET_GAME_LOBBY_ROW, {}};
    WriteLobbyRow(msg, r.payload);
    return r;
}

std::optional<TLobbyRequest> AddComputerRequest(int freeSlot, std::uint8_t level)
{
    // Slots count from 1, so the 0 that AddComputerPlayer passes without a client is refused, as
    // is level 0, the list's resting entry.
    if (freeSlot < 1 || freeSlot > NET_MAX_PLAYERS || level == 0 || level > NET_LAST_COMPUTER_STATE)
        return std::nullopt;
    const auto s = static_cast<std::uint8_t>(freeSlot);
    TLobbyRequest r{NET_GAME_ADD_COMPUTER, {}};
    // A new computer player takes its slot's number as its colour and team.
    WriteComputerPlayer({s, 0, static_cast<std::uint8_t>(s & 7), std::min<std::uint8_t>(s, NET_LAST_TEAM), level},
                        r.payload);
    return r;
}

// Builds the own row's message with the ready flag inverted and leaves the list as it is. An id of
// 0 matches no player, and an unknown id gives no request.
std::optional<TLobbyRequest> ReadyRequest(const std::vector<TNetPlayer>& players, std::uint32_t ownId,
                                          std::uint8_t startResources, std::uint8_t gameSpeed)
{
    for (const TNetPlayer& p : players) {
        if (p.id != ownId || ownId == 0)
            continue;
        TLobbyRequest r{NET_GAME_LOBBY_ROW, {}};
        WriteLobbyRow({p.id, p.nation, p.colour, p.team, p.state, static_cast<std::uint8_t>(p.ready != 0 ? 0 : 1),
                       startResources, gameSpeed},
                      r.payload);
        return r;
    }
    return std::nullopt;
}

TLobbyRequest StartRequest(std::uint32_t hostId, std::uint8_t step)
{
    TLobbyRequest r{NET_GAME_START, {}};
    WriteStartRequest({hostId, step, 30}, r.payload);
    return r;
}

bool TakeAnnouncedMission()
{
    Cl_Client* client = g_pClient.load();
    if (client == nullptr || g_IsHost != 0)
        return true;
    const std::u16string announced = client->WantedSessionName();
    // Nothing needs doing when no name was announced, or when that mission is already set up with
    // its path; a matching name without a path is still read.
    if (announced.empty() || (announced == g_NetGame.sessionName && !g_NetGame.missionPath.empty()))
        return true;
    // The header is read into a copy, so a mission that is not on this machine leaves g_NetGame as
    // it was.
    TNetGameSetup game = g_NetGame;
    game.sessionName = announced;
    TNetMissionHeader header;
    if (!ReadNetMissionHeader(game, header)) {
        ReportError("TakeAnnouncedMission: the host's mission is not on this machine");
        return false;
    }
    g_NetGame = game;
    RebuildCaption();
    return true;
}

bool StartHost()
{
    // Cleared before the start, so that a value from an earlier game is not carried into this one.
    g_NetGame.sessionValue = 0;
    return StartNetHost(NET_PHASE_LOBBY, nullptr);
}

bool CreateGame()
{
    if (!StartHost())
        return false;
    Cl_Client* client = g_pClient.load();
    if (client == nullptr) {
        ReportError("CreateGame: no client runs");
        // The host is already running at this point, so giving up has to close the session again.
        ShutdownNetSession();
        return false;
    }
    // Over the Internet kinds the master named in Data\GameList.inf hears of the game until the
    // session ends (ShutdownNetSession ends the reporter on every way out).
    StartListingReport();
    // For these kinds the search is aimed at this machine itself, so that it hears the host just
    // started.
    if (g_NetGame.profile.connectionKind == 1 || g_NetGame.profile.connectionKind == 2) {
        client->CancelEnumHosts();
        client->EnumHosts(u"127.0.0.1", g_NetGame.profile.port);
    }
    client->SetSessionValue(g_NetGame.sessionValue);
    client->SetWantedSession(g_NetGame.sessionName, g_NetGame.missionTitle, g_NetGame.maxPlayers,
                             g_NetGame.handOverTag);
    // Another game of the same mission may answer the search too, even with the same value.
    client->SetWantedId(OwnSessionId());
    // Must come before the join flags are set: it resets s_Lobby as a whole and would wipe them.
    ShowLobbyScreen();
    // The join waits for the search to hear the new host: the frame's turn carries it on.
    s_Lobby.joiningOwnGame = true;
    s_Lobby.joinDeadlineSet = false;
    return true;
}

void LobbyFrameTurn(std::uint32_t now)
{
    if (!s_Lobby.joiningOwnGame)
        return;
    if (!s_Lobby.joinDeadlineSet) {
        // The time starts at the first turn after the screen opened: a first turn at 5000 gives a
        // deadline of 15000.
        s_Lobby.joinDeadline = now + kOwnJoinMs;
        s_Lobby.joinDeadlineSet = true;
    }
    Cl_Client* client = g_pClient.load();
    // Being heard is not enough: the session must also match by name and by this host's own id
    // before the join is tried.
    if (client != nullptr && client->IsHostFound() && TakeSessionOf(g_NetGame.sessionName, OwnSessionId())) {
        // Cleared before the attempt, so the join is tried once and a failure is logged once.
        s_Lobby.joiningOwnGame = false;
        if (!client->JoinSelectedGame(1))
            ReportError("Server without mission !Client->JoinGame(1)");
        return;
    }
    // A lost client ends the wait at once. The signed difference keeps the deadline right when the
    // counter wraps.
    if (client == nullptr || static_cast<std::int32_t>(now - s_Lobby.joinDeadline) >= 0) {
        s_Lobby.joiningOwnGame = false;
        // The lobby is left only while a network screen is still there; the message comes after
        // it, once the lobby's controls are gone.
        if (NetScreenWindow() != nullptr)
            LeaveLobby();
        ShowNetMessageBox(u"IDS_MPSOO_20");
    }
}

void ShowLobbyScreen()
{
    TMultiplayArchive archive;
    // Drops what an earlier lobby left, rows and pointers alike, before new controls are stored in
    // s_Lobby.
    ForgetLobbyControls();
    TContainer* window = OpenNetScreen(4);
    if (window == nullptr)
        return;
    s_Lobby.window = window;
    // The player's own setting is what this machine's rows carry.
    g_GameSpeedSetting = g_GameSpeed;
    s_Lobby.caption = MakeText(LOBBY_X0 + 120, LOBBY_Y0 + 10, u"", kLabelColour);
    if (s_Lobby.caption != nullptr)
        s_Lobby.caption->m_W = 230;
    s_Lobby.maximum = MakeText(LOBBY_X0 + 360, LOBBY_Y0 + 10, u"", kLabelColour);
    if ((s_Lobby.start = CreateMenuButton(249, 688, window, "MP_Bstart.bmp", PICTURE_PRIVATE, nullptr, nullptr,
                                          OnLobbyStartClicked)) != nullptr) {
        s_Lobby.start->m_W = static_cast<std::int16_t>(s_Lobby.start->m_PictureWidth / 3);
        // On the host this button starts the game and stays hidden until UpdateLobbyReadiness
        // allows it. On a client the same button switches the ready flag and is there from the
        // beginning.
        s_Lobby.start->m_Visible = g_IsHost != 0 ? 0 : 1;
        s_Lobby.start->m_Enabled = g_IsHost != 0 ? 0 : 1;
    }
    if (TButton* back = CreateMenuButton(46, 688, window, "MP_ReturnBtn3.bmp", PICTURE_PRIVATE, nullptr, nullptr,
                                         NetScreenReturn)) {
        back->m_W = static_cast<std::int16_t>(back->m_PictureWidth / 3);
        back->m_Hotkey = static_cast<std::uint8_t>(kKeyEscape);
    }
    MakeText(110, 646, Text(u"SP_LABEL_RESOURCES"), kLabelColour);
    if ((s_Lobby.resources = MakeChoice(280, 642, 120, kResources, 3)) != nullptr) {
        s_Lobby.resources->Place(280, 642, 120, 75);
        // Only the host may change the resources; the others see the host's choice in a disabled
        // list.
        s_Lobby.resources->m_Enabled = g_IsHost != 0 ? 1 : 0;
        s_Lobby.resources->m_OnClose = ResourcesChanged;
        s_Lobby.resources->m_ObjectMode = Tag(0, LOBBY_LATENCY); // row 0, a column of no choice
        ShowStartResources();
    }
    RebuildCaption();
    // On the host each position begins as a free slot; a box gives way when a player gets the row
    // at its position.
    MakeFreeSlots(0);
    CreateLobbyChat(window);
    window->MarkPicturesForRelease();
    g_NetScreen = 4;
}

void OnLobbyRowChanged(TWindow* control)
{
    if (control == nullptr)
        return;
    std::size_t row = 0;
    int column = 0;
    // The column's number decides below which field changes, so an untagged control must stop
    // here.
    if (!RowOfTag(control->m_ObjectMode, row, column))
        return;
    // Read before the control is put back to the recorded value further down, which would lose the
    // choice.
    const std::uint8_t chosen = SelectedOf(control);
    {
        std::lock_guard lock(g_csNet);
        // The player may have left since the row was laid out, so the row in the tag is checked
        // again under the lock.
        if (row >= g_NetPlayers.size())
            return;
        const bool resources = control == s_Lobby.resources;
        if (!resources && g_NetPlayers[row].row == nullptr)
            return;
        // The host's resources choice travels in the host's own row.
        std::size_t target = row;
        if (resources) {
            // The list's size stands for not found; the loop replaces it with the row of this
            // machine's own player.
            target = g_NetPlayers.size();
            for (std::size_t i = 0; i < g_NetPlayers.size(); ++i)
                if (g_NetPlayers[i].state == 4)
                    target = i;
            if (target >= g_NetPlayers.size())
                return;
        }
        Send(LobbyRowChange(g_NetPlayers, target, resources ? LOBBY_LATENCY : static_cast<TLobbyColumn>(column),
                            chosen, g_IsHost != 0, ResourcesChoice(), g_GameSpeedSetting));
        // The display follows the host's answer only.
        if (!resources && g_NetPlayers[target].row != nullptr) {
            const TNetPlayer& p = g_NetPlayers[target];
            switch (column) {
            case LOBBY_NAME:
                // The same mapping as in LayoutLobbyRow: entry 1 for another person, the level for
                // a computer.
                SetSelectedOf(control, p.state == 5 ? 1 : std::min<std::uint8_t>(p.state, 3));
                break;
            case LOBBY_NATION:
                SetSelectedOf(control, p.nation);
                break;
            case LOBBY_COLOUR:
                SetSelectedOf(control, p.colour & 7);
                break;
            case LOBBY_TEAM:
                SetSelectedOf(control, p.team);
                break;
            default:
                break;
            }
        }
    }
    // Gives the focus back to the window's edit box after a choice, so that typed text goes there
    // again.
    if (s_Lobby.window != nullptr && control->m_Parent == s_Lobby.window) {
        for (int i = 0; i < s_Lobby.window->m_ChildCount; ++i)
            if (s_Lobby.window->m_Children[i] != nullptr && s_Lobby.window->m_Children[i]->m_Kind == WK_EDIT_BOX)
                s_Lobby.window->SetFocusChild(s_Lobby.window->m_Children[i]);
    }
}

void AddComputerPlayer(TChoiceBox* box, std::int32_t, std::int32_t)
{
    if (box == nullptr)
        return;
    const std::uint8_t level = SelectedOf(box);
    Cl_Client* client = g_pClient.load();
    // The slot comes from the client and not from the box that was used, so a choice in a lower
    // box still fills the slot the client names.
    const int slot = client != nullptr ? client->GetFreeSlot() : 0;
    Send(AddComputerRequest(slot, level));
    // The box returns to its resting entry whether or not a request went out; it is replaced by a
    // row when the player is added.
    box->SetSelected(0);
}

void OnLobbyStartClicked(TButton*, std::int32_t, std::int32_t)
{
    Cl_Client* client = g_pClient.load();
    if (client == nullptr)
        return;
    if (g_IsHost != 0) {
        g_NetMode = 2;
        // The host's click sends the first start step and does not touch its own ready flag.
        const TLobbyRequest r = StartRequest(client->OwnId(), 1);
        NetGameServices().sendToHost(r.type, r.payload);
        return;
    }
    std::lock_guard lock(g_csNet);
    for (TNetPlayer& p : g_NetPlayers) {
        if (p.id != client->OwnId() || p.id == 0)
            continue;
        // Built before the local flag changes, because ReadyRequest inverts the flag itself: from
        // 0 it sends 1. After the next line it would send 0, the old state.
        const auto request = ReadyRequest(g_NetPlayers, p.id, ResourcesChoice(), g_GameSpeedSetting);
        p.ready = p.ready != 0 ? 0 : 1;
        Send(request);
        break;
    }
}

void OnLobbyPlayerAdded(std::uint32_t id)
{
    TMultiplayArchive archive;
    if (s_Lobby.window == nullptr)
        return;
    RebuildCaption();
    ShowStartResources();
    std::lock_guard lock(g_csNet);
    for (std::size_t n = 0; n < g_NetPlayers.size(); ++n) {
        TNetPlayer& p = g_NetPlayers[n];
        if (p.id != id)
            continue;
        // A player who already has a row keeps it, so a repeated call only lays it out again.
        if (p.row == nullptr) {
            p.row = new TLobbyRowWindow();
            s_Lobby.rows.push_back(p.row);
        }
        // The player now stands where the free slot was, so its box has to go before the row's
        // controls are placed there.
        if (n < s_Lobby.freeSlots.size())
            DestroyFreeSlot(n);
        LayoutLobbyRow(n, p);
    }
    UpdateLobbyReadiness();
}

void OnLobbyPlayerRemoved(TLobbyRowWindow* row)
{
    TMultiplayArchive archive;
    // The pointer is only compared until it is found among the live rows. A removal that arrives
    // after the row was destroyed is therefore ignored without reading through it.
    const auto it = std::find(s_Lobby.rows.begin(), s_Lobby.rows.end(), row);
    if (it == s_Lobby.rows.end())
        return;
    std::size_t remaining = 0;
    {
        std::lock_guard lock(g_csNet);
        for (TWindow*& w : row->controls)
            DestroyControl(w);
        s_Lobby.rows.erase(it);
        // A player still in the list may point at this row; the pointer is cleared before the
        // delete so that the layout below does not use it.
        for (TNetPlayer& p : g_NetPlayers)
            if (p.row == row)
                p.row = nullptr;
        delete row;
        // The players behind the removed one have moved up, and this gives their rows the new
        // places and tags.
        for (std::size_t n = 0; n < g_NetPlayers.size(); ++n)
            LayoutLobbyRow(n, g_NetPlayers[n]);
        remaining = g_NetPlayers.size();
        UpdateLobbyReadiness();
    }
    // Offers the freed positions again: when 2 of 3 players remain, position 2 gets its box back.
    MakeFreeSlots(remaining);
}

// Does for the whole player list what OnLobbyPlayerAdded does for one id, and so also catches
// players whose rows were not made yet.
void RefreshLobby()
{
    TMultiplayArchive archive;
    if (s_Lobby.window == nullptr)
        return;
    RebuildCaption();
    ShowStartResources();
    std::lock_guard lock(g_csNet);
    for (std::size_t n = 0; n < g_NetPlayers.size(); ++n) {
        TNetPlayer& p = g_NetPlayers[n];
        // A player the lobby has not shown yet gets its row here.
        if (p.row == nullptr) {
            p.row = new TLobbyRowWindow();
            s_Lobby.rows.push_back(p.row);
            if (n < s_Lobby.freeSlots.size())
                DestroyFreeSlot(n);
        }
        LayoutLobbyRow(n, p);
    }
    UpdateLobbyReadiness();
}

// Changes only the one text and leaves the row's other controls alone. A computer's row has no
// latency control and is passed over.
void ShowLobbyLatency(std::uint32_t id)
{
    std::lock_guard lock(g_csNet);
    for (TNetPlayer& p : g_NetPlayers) {
        if (p.id != id || p.row == nullptr)
            continue;
        TWindow* w = p.row->controls[LOBBY_LATENCY];
        if (w != nullptr && w->m_Kind == WK_STATIC_TEXT)
            static_cast<TStaticText*>(w)->SetText(Decimal("%0d", p.lag).c_str(), g_hFont2, 0, 0);
    }
}

void UpdateLobbyReadiness()
{
    // Under g_csNet (every caller holds it).
    const bool host = g_IsHost != 0;
    const TLobbyReadiness r = LobbyReadiness(g_NetPlayers, host);
    if (host) {
        if (s_Lobby.start != nullptr) {
            s_Lobby.start->m_Visible = r.startShown ? 1 : 0;
            s_Lobby.start->m_Enabled = r.startShown ? 1 : 0;
        }
        return;
    }
    // On a client only the lists of the own row are switched; the ready button stays usable, so a
    // player can withdraw and open the row again.
    for (TNetPlayer& p : g_NetPlayers) {
        if (p.state != 4 || p.row == nullptr)
            continue;
        for (int col : {LOBBY_NATION, LOBBY_COLOUR, LOBBY_TEAM})
            if (TWindow* w = p.row->controls[col])
                w->m_Enabled = r.ownRowEnabled ? 1 : 0;
    }
}

void ForgetLobbyControls()
{
    {
        std::lock_guard lock(g_csNet);
        // Deletes the row records but not their controls, which stay with the window.
        for (TLobbyRowWindow* r : s_Lobby.rows)
            delete r;
        s_Lobby.rows.clear();
        for (TNetPlayer& p : g_NetPlayers)
            p.row = nullptr;
    }
    ForgetLobbyChat();
    // Also ends a pending join of the own game, as the join flags are part of this record.
    s_Lobby = {};
}

void LeaveLobby()
{
    {
        std::lock_guard lock(g_csNet);
        // Runs while the window still stands, so the controls can be taken out of it. It empties
        // the row list, and ForgetLobbyControls below then finds no row to delete a second time.
        ForgetRows();
        for (std::size_t i = 0; i < s_Lobby.freeSlots.size(); ++i)
            DestroyFreeSlot(i);
    }
    CloseSendMessageWindow();
    ForgetLobbyControls();
    g_NetScreen = 0;
    // The host role is given up before the create screen is asked to come back.
    g_IsHost = 0;
    CreateScreenReturn();
}
