// Least bodies of network services that built modules call before their own module exists.
// The module that builds the real service deletes its entry here.
#include "core/error_log.h"
#include "net/network.h"

bool HostGameFromCommandLine(const std::u16string&, std::uint16_t, int)
{
    ReportError("HostGameFromCommandLine: network play is not available yet");
    return false;
}

bool JoinGameFromCommandLine(const std::u16string&, const std::u16string&, std::uint16_t, int)
{
    ReportError("JoinGameFromCommandLine: network play is not available yet");
    return false;
}

void NetSendPlayerValue(std::uintptr_t, std::intptr_t) {}

// No profiles exist yet.
std::u16string NetProfileName()
{
    return {};
}

void ToggleSendMessageWindow() {}
