#pragma once
// The game's wiring: binds every slot of every service table to the module that serves it. The
// program runs it once at start-up, before anything calls through a table; the test programs,
// the runner and the benchmarks run it before their first step, and a test that wants a stand-in
// puts it in explicitly.
#include <cstddef>

void WireServices();
// Logs every slot of every table that is still empty, by table and slot; how many there are.
std::size_t ReportUnboundServices();

// The two halves of the wiring: the tables of the world and the devices (map, units, movement,
// combat, devices, core), and those of the interface, the network, the editor and the game.
void WireWorldServices();
std::size_t ReportUnboundWorldServices();
void WireInterfaceServices();
std::size_t ReportUnboundInterfaceServices();
