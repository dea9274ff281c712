#pragma once
// Hands the world's events of the frame's cycles to the floors above the world.
void DeliverWorldEvents();
