/*
 * Hands every caller the same mutable table of map queries.
 */
#include "world/movement/movement_services.h"

#include "world/map/site_queries.h"

TMovementMapServices& MovementMapServices()
{
    // Built on first call, with every slot empty until assigned.
    static TMovementMapServices services;
    return services;
}
