#pragma once
// Joins every module to the lifetime its state lives for (core/lifetimes.h), in the order their
// lifetimes begin them. The wiring runs it at start-up; running it again changes nothing.
void JoinLifetimes();
// The world's modules (players, combat, movement, units, the map), joined first by JoinLifetimes:
// the floors below begin before the interface's modules and end after them.
void JoinWorldLifetimes();
// The interface's, the network's and the editor's modules (game/lifetimes_wiring_interface.cpp).
void JoinInterfaceLifetimes();
