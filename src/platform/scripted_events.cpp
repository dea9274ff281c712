/*
 * Builds SDL events by hand and pushes them into SDL's queue, addressed to the window that has
 * keyboard focus. A script turns a key name into a scan code, asks which modifier bit that key
 * holds and which character it types, then pushes the key and text events itself. Nothing here
 * remembers which keys or buttons are down, so the caller keeps that state and passes it with each
 * event. A scan code of 0 stands for no key all the way through.
 */
#include "platform/scripted_events.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace plat {

namespace {

struct TNamedKey {
    const char* name;
    SDL_Scancode scancode;
};

// Names match without regard to case, and the first match wins. Shift, Ctrl and Alt give the left
// keys, the same three that ModifierOfScancode knows.
const TNamedKey kNamedKeys[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},     {"Return", SDL_SCANCODE_RETURN},     {"Space", SDL_SCANCODE_SPACE},
    {"Tab", SDL_SCANCODE_TAB},           {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Left", SDL_SCANCODE_LEFT},
    {"Right", SDL_SCANCODE_RIGHT},       {"Up", SDL_SCANCODE_UP},             {"Down", SDL_SCANCODE_DOWN},
    {"Shift", SDL_SCANCODE_LSHIFT},      {"Ctrl", SDL_SCANCODE_LCTRL},        {"Alt", SDL_SCANCODE_LALT},
    {"Insert", SDL_SCANCODE_INSERT},     {"Delete", SDL_SCANCODE_DELETE},     {"Home", SDL_SCANCODE_HOME},
    {"End", SDL_SCANCODE_END},           {"PageUp", SDL_SCANCODE_PAGEUP},     {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Pause", SDL_SCANCODE_PAUSE},
};

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts to unsigned char matter: tolower is undefined for a negative char, which a byte
    // above 127 can be.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Uint32 FocusWindowId()
{
    // Without a focused window the event carries window id 0.
    SDL_Window* window = SDL_GetKeyboardFocus();
    return window != nullptr ? SDL_GetWindowID(window) : 0;
}

bool Push(SDL_Event& e)
{
    // SDL returns 1 for a queued event, 0 for one dropped by an event filter and a negative value
    // on error, so a filtered event counts as refused too.
    return SDL_PushEvent(&e) == 1;
}

// Bytes of the UTF-8 sequence a lead byte starts (1 for a stray continuation byte).
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

int ScancodeFromKeyName(std::string_view name)
{
    // SDL numbers the digit keys 1 to 9 and then 0, so 0 can't be reached by counting from '0' and
    // has its own case. A lone "F" is taken here as the letter.
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= 'A' && c <= 'Z')
            return SDL_SCANCODE_A + (c - 'A');
        if (c >= '1' && c <= '9')
            return SDL_SCANCODE_1 + (c - '1');
        if (c == '0')
            return SDL_SCANCODE_0;
    }
    // "F5" gives n = 5 and so SDL_SCANCODE_F1 + 4; "F13" is out of range and gives 0. No name in
    // the table starts with F, so returning early hides none of them.
    if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
        int n = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9')
                return 0;
            n = n * 10 + (name[i] - '0');
        }
        return n >= 1 && n <= 12 ? SDL_SCANCODE_F1 + (n - 1) : 0;
    }
    for (const TNamedKey& key : kNamedKeys)
        if (SameNoCase(name, key.name))
            return key.scancode;
    return 0;
}

std::uint32_t ModifierOfScancode(int scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return kModShift;
    case SDL_SCANCODE_LCTRL: return kModCtrl;
    case SDL_SCANCODE_LALT: return kModAlt;
    default: return 0;
    }
}

char TypedCharacter(int scancode, std::uint32_t modifiers)
{
    // Alt has no effect on the result, and Shift leaves a space a space. Shifted digits give 0
    // because their symbols depend on the keyboard layout.
    if ((modifiers & kModCtrl) != 0)
        return 0;
    const bool shift = (modifiers & kModShift) != 0;
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<char>((shift ? 'A' : 'a') + (scancode - SDL_SCANCODE_A));
    if (!shift && scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
    if (!shift && scancode == SDL_SCANCODE_0)
        return '0';
    if (scancode == SDL_SCANCODE_SPACE)
        return ' ';
    return 0;
}

bool PushMouseMotionEvent(std::int32_t dx, std::int32_t dy, std::uint32_t held)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = FocusWindowId();
    e.motion.which = 0;
    // SDL wants a mask of held buttons here, so the kHeld bits are translated one by one.
    e.motion.state = ((held & kHeldLeft) != 0 ? SDL_BUTTON_LMASK : 0) | ((held & kHeldRight) != 0 ? SDL_BUTTON_RMASK : 0);
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return Push(e);
}

bool PushMouseButtonEvent(int button, bool pressed)
{
    SDL_Event e{};
    e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = FocusWindowId();
    e.button.which = 0;
    // Any value other than 1 counts as the left button.
    e.button.button = button == 1 ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return Push(e);
}

bool PushKeyEvent(int scancode, bool pressed, std::uint32_t modifiers)
{
    // Turns away the 0 that ScancodeFromKeyName returns for an unknown name, as well as values
    // past SDL's table.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES)
        return false;
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = FocusWindowId();
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    // The key symbol follows the current keyboard layout, while the scan code names the physical
    // key.
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    e.key.keysym.mod = static_cast<Uint16>(((modifiers & kModShift) != 0 ? KMOD_LSHIFT : 0) |
                                           ((modifiers & kModCtrl) != 0 ? KMOD_LCTRL : 0) |
                                           ((modifiers & kModAlt) != 0 ? KMOD_LALT : 0));
    return Push(e);
}

bool PushTextInputEvent(std::string_view utf8)
{
    // One byte is kept for the closing zero.
    constexpr std::size_t room = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
    while (!utf8.empty()) {
        std::size_t take = 0;
        while (take < utf8.size()) {
            // Whole characters are added while they fit. With a room of 31 bytes, two-byte
            // characters stop at 15 of them, 30 bytes, and the next one opens a new event.
            const std::size_t next = SequenceLength(static_cast<unsigned char>(utf8[take]));
            if (take + next > room || take + next > utf8.size())
                break;
            take += next;
        }
        // A damaged sequence is handed on as it stands; the pump makes it a replacement character.
        if (take == 0)
            take = std::min(utf8.size(), room);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = FocusWindowId();
        std::memcpy(e.text.text, utf8.data(), take);
        e.text.text[take] = 0;
        // Pieces pushed before a refusal stay in the queue, so false can follow a partly delivered
        // text. An empty text pushes nothing and returns true.
        if (!Push(e))
            return false;
        utf8.remove_prefix(take);
    }
    return true;
}

} // namespace plat
