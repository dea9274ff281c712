// Least bodies of movement services that built modules call before their own module exists.
// The module that builds the real service deletes its entry here.
#include "movement/directions.h"
#include "movement/house_moves.h"
#include "movement/passability.h"
#include "units/unit.h"

