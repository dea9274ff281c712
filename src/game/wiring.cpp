#include "game/wiring.h"

void WireServices()
{
    WireWorldServices();
    WireInterfaceServices();
}

std::size_t ReportUnboundServices()
{
    return ReportUnboundWorldServices() + ReportUnboundInterfaceServices();
}
