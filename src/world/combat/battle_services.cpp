/*
 * Holds the single service table, created empty on first call.
 */
#include "world/combat/battle_services.h"

#include "devices/sound.h"

TBattleServices& BattleServices()
{
    static TBattleServices services;
    return services;
}
