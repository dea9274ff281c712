// Least bodies of network services that built modules call before their own module exists.
// The module that builds the real service deletes its entry here.
#include "core/error_log.h"
#include "net/network.h"

void NetSendPlayerValue(std::uintptr_t, std::intptr_t) {}

