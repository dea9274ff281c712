#pragma once
// What happened in the world during its cycles that the floors above it must know (the scene, the
// interface, the network). The world appends here instead of calling them; the game hands the list
// to them after the frame's cycles (game/world_event_delivery.h). Nothing read from here feeds back
// into the simulation, so the list is neither hashed nor saved: a machine that never reads it plays
// the same game. Main thread only, like the cycle that fills it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TWorldEventKind : std::uint8_t {
    None,
    // What the scene redraws.
    // A building shows a new phase: player = its array slot (0xFF none), id = its index, x/y its
    // cell, value = HousePhaseEventValue(state, variant).
    HousePhaseShown,
    // A ground burst opens a crater: x/y the picture's map point, value its crater set.
    CraterOpened,
    // The map's kept picture changed over the cells x..value, y..id (both ends included); the
    // scene rebuilds it when that span meets its view (PostMapRedraw, MapRedrawSpan).
    MapChanged,
    // A sinking ship's foam rises: id the ship's unique id (a ship gone before the hand-over is
    // skipped), value the eighth of a turn it lies at.
    ShipBoiling,
    // A ship's bow waves are set idle (value 0) or stretching out again (value 1): id as above.
    ShipWaves,
    // What the interface shows.
    MessageText,     // a goal's, a defeat's or a victory's text in a message window: text, value the end flag
    MissionTimer,    // the countdown line of a timed goal: text
    MissionSound,    // the victory (2) or defeat (1) sound: value
    MissionDialog,   // a goal's question dialog for the local player: player, id the goal, value the dialog
    MissionView,     // the view's top-left cell: x, y
    MissionShowArea, // an area revealed and looked at: its centre cell x, y and value the radius
    MissionFogOff,   // the local player's fog is lifted
    PanelRefresh,    // what the local player's panel shows changed: it is rebuilt
    MessageLine,     // a line of the message area: text, value the colour (0x00BBGGRR)
    Alarm,           // the local player's alarm: a minimap signal at cell x, y of size value, and the text
    GroupsChanged,   // the local player's groups changed: the group window is filled again, once a hand-over
    // What the network does.
    NetCloseAfterDefeat, // the local player lost a network game: the session closes unless enough players remain
};

struct TWorldEvent {
    TWorldEventKind kind = TWorldEventKind::None;
    std::uint8_t player = 0xFF; // the player it concerns; 0xFF none
    std::int32_t x = 0;         // a point of the map, where it has one
    std::int32_t y = 0;
    std::uint32_t id = 0;       // a unit's or building's unique id, or the kind's own value
    std::int32_t value = 0;
    std::u16string text;        // a message's text, where it has one
};

// Appends the event. A list nobody takes stops at kMostWorldEvents: the rest are dropped, and the
// first dropped one is logged.
void PostWorldEvent(TWorldEvent event);
constexpr std::size_t kMostWorldEvents = 1u << 16;
// The events posted since the last take, oldest first; the list is left empty.
std::vector<TWorldEvent> TakeWorldEvents();
std::size_t WorldEventCount();
// A game's start and end: nothing of the last game's events is delivered to the next.
void ResetWorldEvents();
