#pragma once
// Network events on the main thread and the cycle gate.
#include <cstdint>

// The network mode g_NetMode and IsNetGame live below the floors that read them, the lock-step
// cycle kadr_now with the world's cycle.
#include "core/app_state.h"
#include "world/players/game_cycle.h"

struct TNetData;

// Non-zero while a network game is connected; the synchronisation command is sent only then.
bool IsNetConnected();
// false when this frame has no game cycle; advances kadr_now when the host granted the next one.
bool NetCycleGate();
// Stamps cycle and sequence on the message and sends its 47 wire bytes; the caller keeps it.
void NetSendCommand(TNetData* message);
// The per-cycle count of sent messages that the sequence stamp counts from restarts at 0.
void ResetNetSendCount();
// Detaches the list of received messages (linked through TNetData::link) and hands it over.
TNetData* TakeReceivedMessages();
