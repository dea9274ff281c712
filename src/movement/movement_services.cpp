/*
 * Hands every caller the same services object, built on first call.
 */
#include "movement/movement_services.h"

#include "map/site_queries.h"

TMovementMapServices& MovementMapServices()
{
    static TMovementMapServices services;
    return services;
}
