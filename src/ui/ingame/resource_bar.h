#pragma once
// The resource bar at the top of the game screen.

// The local player's five resources and population on the back surface, and the warning when the
// population has reached the cap. Drawing only: reads the simulation, changes nothing in it.
void DrawResourceBar();
