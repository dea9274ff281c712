/*
 * Binds both halves of the service tables before joining the lifetimes, and sums their empty
 * slots.
 */
#include "game/wiring.h"

#include "game/lifetimes_wiring.h"

void WireServices()
{
    WireWorldServices();
    WireInterfaceServices();
    JoinLifetimes();
}

std::size_t ReportUnboundServices()
{
    return ReportUnboundWorldServices() + ReportUnboundInterfaceServices();
}
