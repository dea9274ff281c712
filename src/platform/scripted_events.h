#pragma once
// Events put into the window system's own queue as the mouse and the keyboard would report them,
// so that a script of input takes exactly the road a person's input takes: the event pump, the
// buffered mouse and its thread, the key messages and the typed characters. Main thread.
#include <cstdint>
#include <string_view>

namespace plat {

// Held modifier keys of a key event.
constexpr std::uint32_t kModShift = 1;
constexpr std::uint32_t kModCtrl = 2;
constexpr std::uint32_t kModAlt = 4;
// Held mouse buttons of a motion event.
constexpr std::uint32_t kHeldLeft = 1;
constexpr std::uint32_t kHeldRight = 2;

// A key by its name, without regard to case: the letters A-Z, the digits 0-9, F1-F12, Escape,
// Return, Space, Tab, Backspace, Left, Right, Up, Down, Shift, Ctrl, Alt (the left ones), Insert,
// Delete, Home, End, PageUp, PageDown and Pause. The window system's scan code, 0 for an unknown
// name.
int ScancodeFromKeyName(std::string_view name);
// The modifier bit a key holds down (kModShift, ...), 0 for other keys.
std::uint32_t ModifierOfScancode(int scancode);
// The character a key types with the modifiers held, as the keyboard's text input gives it: a
// letter (a capital with Shift), a digit without Shift, a space; nothing (0) with Ctrl held or for
// any other key.
char TypedCharacter(int scancode, std::uint32_t modifiers);

// Each returns false when the window system refused the event (its queue is not running).
// A relative motion of the mouse with the buttons held during it.
bool PushMouseMotionEvent(std::int32_t dx, std::int32_t dy, std::uint32_t held);
// button 0 left, 1 right.
bool PushMouseButtonEvent(int button, bool pressed);
bool PushKeyEvent(int scancode, bool pressed, std::uint32_t modifiers);
// Typed text, UTF-8; a long text goes in as several events, never splitting a character.
bool PushTextInputEvent(std::string_view utf8);

} // namespace plat
