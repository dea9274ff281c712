// Least bodies of player and order services that built modules call before their own module
// exists. The module that builds the real service deletes its entry here.
#include "core/memory_stream.h"
#include "devices/mouse.h"
#include "players/command.h"
#include "players/game_cycle.h"
#include "players/strateg.h"
#include "net/net_events.h"



// Players of a game: until the players' subsystem exists a player is its record alone, with a
// group manager and, for a computer player, a planner that never plans.
#include "map/map_file.h"
#include "units/house.h"


// Commands and the computer players come with their own modules: a record runs nothing, and
// computer players neither plan nor manage groups.
#include "movement/group.h"
#include "players/computer_player.h"
#include "players/strateg.h"



// The economy factors are not kept yet: every player's balance stands at the middle.
#include "players/economy.h"

void GetEconomyFactors(std::uint8_t, double factors[4])
{
    factors[0] = 0.0;
    factors[1] = 0.0;
    factors[2] = 0.0;
    factors[3] = 1.0;
}
