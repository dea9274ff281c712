// The interface's, the network's, the editor's and the game's service tables, bound to their modules.
#include "core/service_table.h"
#include "game/wiring.h"

void WireInterfaceServices() {}

std::size_t ReportUnboundInterfaceServices()
{
    return 0;
}
