// The world's and the devices' service tables, bound to their modules.
#include "core/service_table.h"
#include "game/wiring.h"

void WireWorldServices() {}

std::size_t ReportUnboundWorldServices()
{
    return 0;
}
