#pragma once
// Scripted input for the real program (KORVELA_TEST_INPUT=file): a plain-text script of timed
// mouse and keyboard input, fed frame by frame through the window system's own event queue, so
// that the event pump, the mouse thread, the window stack and the map see what a person's hands
// would give them. The syntax is the README's (Environment).
//
// Threads: main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class TScriptAction : std::uint8_t {
    Move,    // the pointer to (x, y)
    Press,   // a mouse button goes down
    Release, // and up
    KeyDown,
    KeyUp,
    Key,     // down and up in one frame
    Text,    // typed text
    State,   // the program's state written under the name in `text` (KORVELA_TEST_STATE)
    Close,   // the program is asked to close, as when its window is closed
};

struct TScriptEvent {
    std::uint32_t frame = 0;
    // The frame is counted from the one in which the program's first game cycle ran, not from the
    // start: a second program's pace cannot move it before or after what the game does.
    bool afterGame = false;
    TScriptAction action = TScriptAction::Move;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t button = 0; // 0 left, 1 right
    int scancode = 0;        // the window system's scan code of the key
    std::string text;        // UTF-8; for State the state's name
};

// Bounds of a script: larger files, longer lines, more events or later frames are refused.
constexpr std::size_t INPUT_SCRIPT_MAX_BYTES = 1u << 20;
constexpr std::size_t INPUT_SCRIPT_MAX_LINE = 1000;
constexpr std::size_t INPUT_SCRIPT_MAX_EVENTS = 100000;
constexpr std::uint32_t INPUT_SCRIPT_MAX_FRAME = 10000000;
constexpr std::int32_t INPUT_SCRIPT_MAX_COORDINATE = 32767;

// Turns a script into its events: first those counted from the start, then those counted from the
// game's first cycle, each part ordered by frame (a frame's events in the order written). A bad line
// refuses the whole script: false, events empty, and the reason, naming the line, in error.
bool ParseInputScript(std::string_view text, std::vector<TScriptEvent>& events, std::string& error);

class TInputScript {
public:
    // Parses the script; a refused one (the reason in error) leaves it empty.
    bool Parse(std::string_view text, std::string& error);
    // Reads and parses a file (a host or game path); a missing, oversized or damaged one is logged
    // under `label` and leaves the script empty.
    bool Load(const char* path, const char* label);

    // Puts every event of the frames up to `frame` that is not in yet into the window system's
    // queue, in order; true when it put any. A move becomes the relative motion from where the
    // pointer is (or is going) to the point, which is first held inside the screen as the cursor
    // is (0..width - 4, 0..height - 4). Events counted from the game wait until GameCycleRan.
    bool Push(std::uint32_t frame);
    // The first call tells the frame in which the program's first game cycle ran; later calls,
    // a restart's or the next game's, change nothing.
    void GameCycleRan(std::uint32_t frame);
    // True once after a pushed frame asked the program to close; the feeder posts it.
    bool TakeCloseRequest() { return std::exchange(m_CloseAsked, false); }
    bool Done() const { return m_Next >= m_FirstAfterGame && m_NextAfterGame >= m_Events.size(); }
    const std::vector<TScriptEvent>& Events() const { return m_Events; }

private:
    // The frame at which the next event falls due; UINT32_MAX while it waits for the game.
    std::uint32_t DueFrame(const TScriptEvent& e) const;
    // Takes the event due first of the two parts, if it is due by `frame`.
    const TScriptEvent* TakeDue(std::uint32_t frame);

    std::vector<TScriptEvent> m_Events;
    std::size_t m_Next = 0;           // the next event counted from the start
    std::size_t m_FirstAfterGame = 0; // where the events counted from the game begin
    std::size_t m_NextAfterGame = 0;
    std::uint32_t m_GameFrame = 0;    // the frame of the first game cycle; 0 before it
    std::uint32_t m_Modifiers = 0; // the modifier keys the script holds down
    std::uint32_t m_Held = 0;      // the mouse buttons it holds down
    bool m_CloseAsked = false;
};

// Pushes the frame's events, hands them through the event pump, and waits (bounded, a guard
// only) until the mouse thread has taken every mouse record, so that the frame about to run sees
// them. Key messages wait in the message queue, which the main loop empties before the frame.
void FeedInputScript(TInputScript& script, std::uint32_t frame);

// The program's script, read from KORVELA_TEST_INPUT on the first call; `frame` is the frame about
// to run, counted as KORVELA_TEST_FRAMES counts them (the first is 1). Nothing without it.
void FeedTestInput(std::uint32_t frame);
// Tells the program's script that a game cycle ran in `frame`.
void NoteTestGameCycle(std::uint32_t frame);
