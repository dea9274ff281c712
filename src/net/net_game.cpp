#include "net/net_game.h"
#include "net/network.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "net/net_messages.h"
#include "net/net_session.h"
#include "platform/messages.h"
#include "world/players/strateg.h"
#include "world/units/parameter_files.h"

std::uint8_t g_NetScreen = 0;
std::uint32_t g_IsHost = 0;
std::uint8_t g_GameSpeedSetting = 53;

namespace {

// Main thread only.
TNetGameState s_State;
// The received orders in arrival order, linked through TNetData::link. Main thread only.
TNetData* s_ReceivedHead = nullptr;
TNetData* s_ReceivedTail = nullptr;

constexpr std::uint32_t kWhite = 0xFFFFFF;

void FreeReceived()
{
    while (s_ReceivedHead != nullptr) {
        TNetData* next = s_ReceivedHead->link;
        delete s_ReceivedHead;
        s_ReceivedHead = next;
    }
    s_ReceivedTail = nullptr;
}

void AppendReceived(std::unique_ptr<TNetData> order)
{
    if (!order)
        return;
    TNetData* item = order.release();
    item->link = nullptr;
    if (s_ReceivedTail != nullptr)
        s_ReceivedTail->link = item;
    else
        s_ReceivedHead = item;
    s_ReceivedTail = item;
}

bool SendAcknowledge(std::uint32_t cycle)
{
    std::vector<std::uint8_t> payload;
    WriteAcknowledge(cycle, payload);
    return NetGameServices().sendToHost(NET_GAME_TURN, payload);
}

// The pacing budget is pulled back toward the setting while the machine runs ahead of it.
void PullGameSpeed()
{
    if (g_GameSpeed >= g_GameSpeedSetting + 4)
        g_GameSpeed = static_cast<std::uint8_t>(g_GameSpeed - 4);
    else if (g_GameSpeed >= g_GameSpeedSetting + 1)
        g_GameSpeed = static_cast<std::uint8_t>(g_GameSpeed - 1);
}

// A stalled frame lets the budget grow, but never to the setting itself.
void StallGameSpeed()
{
    int v = static_cast<std::uint8_t>(g_GameSpeed + 1);
    const int cap = static_cast<int>(g_GameSpeedSetting) - 1;
    if (v > cap)
        v = std::max(cap, 0);
    g_GameSpeed = static_cast<std::uint8_t>(v);
}

// The running game's gate.
bool RunningGate()
{
    TNetGameServices& s = NetGameServices();
    std::uint32_t granted = 0;
    std::uint8_t pending = 0;
    {
        std::lock_guard lock(g_csNet);
        granted = g_NetTurnGranted;
        pending = g_NetTurnPending;
    }
    // Every record the client posted before it took this grant (the orders and departures of the
    // turns it opens) is handled before a cycle of that turn runs.
    DrainNetPosts();
    if (g_NetMode != 3)
        return false;
    if (pending != 0) {
        SendAcknowledge(kadr_now);
        std::lock_guard lock(g_csNet);
        g_NetTurnPending = 0;
        // A host role that ended with its host leaves on a cycle every machine derives from the
        // resumed host's first grant: one step past it, which no machine has reached.
        if (s_State.pendingLeaver != NET_NO_LEAVER) {
            s.playerLeaves(s_State.pendingLeaver, granted + s_State.turnStep + 1);
            s_State.pendingLeaver = NET_NO_LEAVER;
        }
    }
    const std::int32_t lead = static_cast<std::int32_t>(granted - kadr_now);
    if (lead > 0) {
        if (lead > static_cast<std::int32_t>(s_State.turnStep) - 1)
            PullGameSpeed();
        ++kadr_now;
        s_State.grantStalls = 0;
        return true;
    }
    if (s_State.pause == NET_PAUSE_ARRIVED) {
        if (!s_State.pauseWindowOpen) {
            s.openPauseWindow(s_State.pauseText);
            s_State.pauseWindowOpen = true;
        }
        s_State.pause = NET_PAUSE_WINDOW;
        return false;
    }
    // The pause holds the game: that is no stall, and the host is not out of reach.
    if (s_State.pause == NET_PAUSE_WINDOW)
        return false;
    StallGameSpeed();
    if (s_State.grantStalls < UINT32_MAX)
        ++s_State.grantStalls;
    if (s_State.grantStalls > NET_GRANT_STALL_LIMIT && g_IsHost == 0) {
        s.clearTexts();
        s.showText(GetResString(u"IDS_SERVER_UNACCESSIBLE"), 30, 100, 10, kWhite);
    }
    return false;
}

} // namespace

bool PlayerAlive(std::uint8_t slot)
{
    return slot < g_wNumPlayer && slot < 8 && g_Strateg[slot] != nullptr && g_Strateg[slot]->Dead == 0;
}

TNetGameState& NetGameState()
{
    return s_State;
}

TNetGameServices& NetGameServices()
{
    // Bound by the game's wiring at start-up.
    static TNetGameServices services;
    return services;
}

bool IsNetConnected()
{
    Cl_Client* client = g_pClient.load();
    return g_NetMode == 3 && client != nullptr && client->IsConnected();
}

bool NetHandOverUnderWay()
{
    std::lock_guard lock(g_csNet);
    return g_MigrateInfo.reason == NET_LEFT_HAND_OVER && !g_MigrateAsked;
}

void ResetNetGameState()
{
    const TNetGameState fresh;
    s_State = fresh;
    FreeReceived();
}

void ResetNetGameAfterSession()
{
    if (g_NetMode != 0)
        return;
    ResetNetGameState();
    kadr_now = 0;
    std::lock_guard lock(g_csNet);
    g_NetTurnGranted = 0;
    g_NetTurnPending = 0;
    g_MigrateInfo = TMigrateInfo{0};
    g_MigrateAsked = false;
}

void ListNetGame(std::vector<std::string>& lines)
{
    const auto num = [](long long value) { return std::to_string(value); };
    lines.push_back("cycle " + num(kadr_now) + " pause " + num(s_State.pause) + " window " +
                    num(s_State.pauseWindowOpen ? 1 : 0) + " text " + num(static_cast<long long>(s_State.pauseText.size())) +
                    " step " + num(s_State.turnStep) + " leaver " + num(s_State.pendingLeaver));
    lines.push_back("stalls " + num(s_State.grantStalls) + " still " + num(s_State.stillFrames) + " sent " +
                    num(s_State.sentThisCycle));
    std::string slots = "slots " + num(s_State.slotCount);
    for (std::uint8_t i = 0; i < s_State.slotCount && i < NET_MAX_PLAYERS; ++i)
        slots += " " + num(s_State.slots[i].id) + ":" + num(s_State.slots[i].state);
    lines.push_back(slots);
    long long received = 0;
    for (const TNetData* d = s_ReceivedHead; d != nullptr; d = d->link)
        ++received;
    std::lock_guard lock(g_csNet);
    lines.push_back("received " + num(received) + " granted " + num(g_NetTurnGranted) + " pending " +
                    num(g_NetTurnPending) + " hand-over " + num(g_MigrateInfo.reason) + " " + num(g_MigrateInfo.turn) +
                    " asked " + num(g_MigrateAsked ? 1 : 0));
}

bool NetCycleGate()
{
    const std::uint8_t mode = g_NetMode;
    bool run = false;
    if (mode == 2) {
        std::lock_guard lock(g_csNet);
        g_NetTurnPending = 0;
    } else if (mode == 3) {
        run = RunningGate();
    } else if (mode != 4) {
        run = true;
    }
    if (run)
        s_State.stillFrames = 0;
    else if (s_State.stillFrames < UINT32_MAX)
        ++s_State.stillFrames;
    return run;
}

void NetSendCommand(TNetData* message)
{
    if (message == nullptr || g_NetMode != 3)
        return;
    StampOrder(*message, MyPlayer, kadr_now, s_State.sentThisCycle);
    NetGameServices().sendOrder(*message);
    ++s_State.sentThisCycle;
}

void ResetNetSendCount()
{
    s_State.sentThisCycle = 0;
}

TNetData* TakeReceivedMessages()
{
    TNetData* head = s_ReceivedHead;
    s_ReceivedHead = nullptr;
    s_ReceivedTail = nullptr;
    return head;
}

void ResetNetPlayerList()
{
    FreeReceived();
}

void NetSendState14()
{
    // Only a running game is paused: a pause asked for before it runs would hold nothing.
    if (g_NetMode != 3)
        return;
    std::uint8_t flag = 0;
    if (s_State.pause == NET_PAUSE_NONE)
        flag = 1;
    else if (s_State.pause != NET_PAUSE_WINDOW)
        return;
    std::vector<std::uint8_t> payload;
    WritePause(flag, payload);
    NetGameServices().sendToHost(NET_GAME_PAUSE, payload);
}

void NetForwardTimer(std::uint32_t id)
{
    Cl_Client* client = g_pClient.load();
    if (g_NetMode != 0 && client != nullptr)
        client->OnTimer(id);
}

// The game window's timer message carries the timer's id; the network session owns its timers.
void NetSendPlayerValue(std::uintptr_t wParam, std::intptr_t)
{
    if (wParam <= 0xFFFFFFFFu)
        NetForwardTimer(static_cast<std::uint32_t>(wParam));
}

void CloseNetwork()
{
    if (g_pClient.load() != nullptr || g_pServer.load() != nullptr)
        ShutdownNetSession();
    g_NetMode = 0;
    FreeReceived();
}

void OnNetPlayerLeft(const TNetLeft& left)
{
    TNetGameServices& s = NetGameServices();
    const std::uint8_t mode = g_NetMode;
    if (!IsNetGame()) {
        if (mode == 1 || g_NetScreen != 0) {
            if (left.own != 0 || left.row == nullptr)
                s.showJoinRefusal(left.reason);
            else
                s.lobbyRowRemoved(left.row);
        }
        return;
    }
    // The host went away without handing over: the persons left elect a new host among
    // themselves, as after a hand-over.
    if (left.own != 0 && left.reason == NET_LEFT_CONNECTION_LOST && mode == 3) {
        std::uint32_t hostId = 0;
        std::uint8_t persons = 0;
        for (std::uint8_t i = 0; i < s_State.slotCount; ++i) {
            const TNetLobbySlot& slot = s_State.slots[i];
            if (slot.id > NET_LAST_COMPUTER_ID) {
                ++persons;
                if (slot.isHost != 0)
                    hostId = slot.id;
            }
        }
        if (hostId != 0 && g_IsHost == 0 && persons >= 3) {
            {
                std::lock_guard lock(g_csNet);
                TMigrateInfo info;
                info.reason = NET_LEFT_HAND_OVER;
                info.players = static_cast<std::uint8_t>(persons - 1);
                info.step = s_State.turnStep;
                info.askerId = hostId;
                info.turn = g_NetTurnGranted;
                // The tag every machine knows alike: the lost host's id.
                info.lastGrantMs = hostId;
                info.sessionValue = g_NetGame.sessionValue;
                g_MigrateInfo = info;
                g_MigrateAsked = false;
            }
            ReconnectToNewHost();
            return;
        }
    }
    int index = -1;
    for (std::uint8_t i = 0; i < s_State.slotCount; ++i)
        if (s_State.slots[i].id == left.id && left.id != 0)
            index = i;
    if (index < 0)
        return;
    TNetLobbySlot& slot = s_State.slots[static_cast<std::size_t>(index)];
    slot.state = 0;
    slot.id = 0;
    const std::u16string text = std::u16string(GetResString(u"MPS_STRING6")) + slot.name;
    const auto number = static_cast<std::uint8_t>(index);
    if (left.own != 0) {
        // This machine is out: nobody is left to agree a cycle with.
        if (g_pClient.load() != nullptr || g_pServer.load() != nullptr)
            ShutdownNetSession();
        FreeReceived();
        // The host ended the game (or closed without a word): that is no defeat of this player,
        // and no failed join.
        if (left.reason == NET_LEFT_HOST_CLOSED || left.reason == NET_LEFT_UNKNOWN) {
            ReportError("OnNetPlayerLeft: the host has left the game");
            s.hostLeft();
            return;
        }
        if (s.playerAlive(number)) {
            s.showJoinRefusal(left.reason);
            s.localPlayerOut(number);
        }
        return;
    }
    if (!s.playerAlive(number))
        return;
    s.showText(text, 30, 100, 1000, s.colourOf(slot.colour));
    // The host stamps the departure with its last granted turn, which no machine has passed; the
    // next cycle is one no machine has run, and every machine runs the record on it.
    s.playerLeaves(number, left.cycle + 1);
}

void HandleNetPost(TNetPost post)
{
    TNetGameServices& s = NetGameServices();
    const bool reconnecting = g_NetMode == 4 && NetHandOverUnderWay();
    switch (post.code) {
    case NET_POST_PLAYER_JOINED:
    case NET_POST_COMPUTER_ADDED:
        if (reconnecting)
            OnPlayerReconnected();
        else
            s.lobbyUpdate(post.code, post.value);
        return;
    case NET_POST_LAG:
    case NET_POST_LOBBY_ROW:
        s.lobbyUpdate(post.code, post.value);
        return;
    case NET_POST_COMPUTER_REMOVED:
        if (!reconnecting)
            s.lobbyRowRemoved(post.row);
        return;
    case NET_POST_START:
        OnNetGameStart();
        return;
    case NET_POST_LEFT:
        if (reconnecting || (g_NetMode == 3 && NetHandOverUnderWay()))
            ReconnectToNewHost();
        else
            OnNetPlayerLeft(post.left);
        return;
    case NET_POST_PAUSE:
        if (post.value == 1) {
            s_State.pause = NET_PAUSE_ARRIVED;
            s_State.pauseText.clear();
            for (std::uint8_t i = 0; i < s_State.slotCount && i < NET_MAX_PLAYERS; ++i)
                if (s_State.slots[i].id == post.by)
                    s_State.pauseText = std::u16string(GetResString(u"MP_PAUSED_BY")) + s_State.slots[i].name;
        } else {
            s_State.pause = NET_PAUSE_NONE;
            if (s_State.pauseWindowOpen) {
                s.closePauseWindow();
                s_State.pauseWindowOpen = false;
            }
        }
        return;
    case NET_POST_ORDER:
        AppendReceived(std::move(post.order));
        return;
    case NET_POST_CHAT:
        if (post.block.size() == NET_CHAT_BLOCK_SIZE)
            s.showChat(post.block);
        return;
    case NET_POST_LEAVE_LOBBY:
        s.leaveLobby();
        return;
    default:
        ReportErrorInt("HandleNetPost: a record of an unknown code:", post.code);
        return;
    }
}

void HandleNetMessage(std::uintptr_t code, std::intptr_t data)
{
    // data, when set, is a record of the client's queue whose ownership comes with the call.
    std::unique_ptr<TNetPost> post(reinterpret_cast<TNetPost*>(data));
    if (!post) {
        post = std::make_unique<TNetPost>();
        post->code = static_cast<std::uint32_t>(code);
    }
    HandleNetPost(std::move(*post));
}

void DrainNetPosts()
{
    // Bounded by what was posted before the call: records posted meanwhile wait for the next turn.
    for (TNetPost& post : g_NetPosts.TakeAll())
        HandleNetPost(std::move(post));
}

void NetMainLoopTurn(std::uint32_t now)
{
    if (Cl_Client* client = g_pClient.load(); client != nullptr)
        client->TickTimers(now);
    DrainNetPosts();
    if (g_NetMode == 4)
        NetReconnectStep(now);
}
