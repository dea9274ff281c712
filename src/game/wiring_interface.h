#pragma once
// The tables of the interface, the network, the editor and the game as the wiring binds them. A
// test that put stand-ins into a table puts the real one back with these.
struct TAppServices;
struct TDefeatServices;
struct TDispatcherServices;
struct TFrameServices;
struct TGameCycleServices;
struct TGameKeyServices;
struct TGameLoadServices;
struct THotKeyServices;
struct TLoaderServices;
struct TMapMouseServices;
struct TMenuServices;
struct TMessageDialogServices;
struct TMissionGoalServices;
struct TMissionServices;
struct TMissionWindowServices;
struct TNetGameServices;
struct TSaveLoadServices;
struct TSaveServices;
struct TSelectionServices;
struct TSinglePlayerServices;
struct TWidgetServices;

// Players and orders.
TGameCycleServices WiredGameCycleServices();
TDispatcherServices WiredDispatcherServices();
THotKeyServices WiredHotKeyServices();
TMapMouseServices WiredMapMouseServices();
TDefeatServices WiredDefeatServices();
TSelectionServices WiredSelectionServices();
// The interface.
TMessageDialogServices WiredMessageDialogServices();
TMissionWindowServices WiredMissionWindowServices();
TMissionGoalServices WiredMissionGoalServices();
TSinglePlayerServices WiredSinglePlayerServices();
TMenuServices WiredMenuServices();
TSaveLoadServices WiredSaveLoadServices();
TWidgetServices WiredWidgetServices();
// The network.
TNetGameServices WiredNetGameServices();
// The game's life.
TGameKeyServices WiredGameKeyServices();
TSaveServices WiredSaveServices();
TAppServices WiredAppServices();
TFrameServices WiredFrameServices();
TMissionServices WiredMissionServices();
TGameLoadServices WiredGameLoadServices();
// The background loader's graphics loaders (the loader takes them through SetDefaultLoaderServices).
TLoaderServices WiredLoaderServices();
