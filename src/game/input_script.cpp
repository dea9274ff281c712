/*
 * Reads a plain-text script of timed input and replays it through the window system's event queue.
 * ParseInputScript splits the text into lines, ParseLine turns each into an event, and the sorted
 * result is walked by TInputScript with two cursors, one for events counted from the start and one
 * for events counted from the first game cycle. For each frame FeedTestInput pushes what is due,
 * pumps it, and waits for the mouse device to drain. Events counted from the game stay back until
 * NoteTestGameCycle has been called once.
 */
#include "game/input_script.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/error_log.h"
#include "core/file_bytes.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "game/test_hooks.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/scripted_events.h"
#include "platform/text.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// The next blank-separated word; `rest` keeps what follows it.
std::string_view NextWord(std::string_view& rest)
{
    rest = TrimLeft(rest);
    std::size_t n = 0;
    while (n < rest.size() && !IsBlank(rest[n]))
        ++n;
    const std::string_view word = rest.substr(0, n);
    // The blank that ended the word stays at the front of `rest`. The text action relies on that:
    // it drops this one blank and keeps further ones as typed text.
    rest.remove_prefix(n);
    return word;
}

// Only `a` is folded to lower case, and only its ASCII letters, so `b` must be given in lower
// case: "KEY" matches "key", but "key" would not match "KEY".
bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// A decimal number of at most `max`, digits only.
bool ParseNumber(std::string_view word, std::uint32_t max, std::uint32_t& out)
{
    // Ten digits are enough for the largest 32-bit number and keep `value` below 10^10, so the sum
    // cannot overflow before it is compared with `max`. Leading zeros count towards the ten.
    if (word.empty() || word.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > max)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

std::string Quoted(std::string_view word)
{
    // Only what fits a log line, and nothing that is not text.
    std::string out = "\"";
    for (char c : word.substr(0, 40))
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return out + (word.size() > 40 ? "...\"" : "\"");
}

// One line's event; false with the reason.
bool ParseLine(std::string_view line, TScriptEvent& event, std::string& reason)
{
    std::string_view rest = line;
    const std::string_view frameWord = NextWord(rest);
    constexpr std::string_view kAfterGame = "game+";
    std::string_view number = frameWord;
    // The word must be longer than the prefix, so a bare "game+" is left whole and then refused as
    // a number. "Game+12" sets afterGame and leaves "12" to parse.
    if (frameWord.size() > kAfterGame.size() && SameNoCase(frameWord.substr(0, kAfterGame.size()), kAfterGame)) {
        event.afterGame = true;
        number.remove_prefix(kAfterGame.size());
    }
    // Frames start at 1 in both countings, so "0" and "game+0" are refused as well.
    if (!ParseNumber(number, INPUT_SCRIPT_MAX_FRAME, event.frame) || event.frame == 0) {
        reason = "a frame number 1.." + std::to_string(INPUT_SCRIPT_MAX_FRAME) + ", or game+ and one, first, not " +
                 Quoted(frameWord);
        return false;
    }
    const std::string_view action = NextWord(rest);
    // Handled before the rest is split into words, because blanks belong to the text: "5 text  a
    // b" with two blanks after the action types " a b", and blanks at the line's end are typed
    // too.
    if (SameNoCase(action, "text")) {
        // The text runs to the end of the line after one blank.
        if (!rest.empty())
            rest.remove_prefix(1);
        if (rest.empty()) {
            reason = "text without anything to type";
            return false;
        }
        if (!plat::IsValidUtf8(rest)) {
            reason = "text that is not UTF-8";
            return false;
        }
        // Checking byte by byte is enough: the bytes of a longer UTF-8 character are all 0x80 or
        // above and cannot be taken for a control character.
        for (char c : rest)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                reason = "a control character in a text (keys such as Tab are typed with key)";
                return false;
            }
        event.action = TScriptAction::Text;
        event.text.assign(rest);
        return true;
    }
    std::string_view words[3];
    int count = 0;
    for (std::string_view w = NextWord(rest); !w.empty(); w = NextWord(rest)) {
        // Tested before the store, so a fourth word never goes past the array. No action takes
        // three words; the third slot lets "move 1 2 3" reach expect, which names the right
        // number.
        if (count == 3) {
            reason = "more words than " + Quoted(action) + " takes";
            return false;
        }
        words[count++] = w;
    }
    const auto expect = [&](int n) {
        if (count == n)
            return true;
        reason = Quoted(action) + " takes " + std::to_string(n) + (n == 1 ? " word" : " words") + " after it";
        return false;
    };
    if (SameNoCase(action, "move")) {
        if (!expect(2))
            return false;
        std::uint32_t x = 0, y = 0;
        // ParseNumber takes no sign, so negative coordinates are refused here, and the upper bound
        // makes the casts to signed below exact.
        if (!ParseNumber(words[0], INPUT_SCRIPT_MAX_COORDINATE, x) || !ParseNumber(words[1], INPUT_SCRIPT_MAX_COORDINATE, y)) {
            reason = "a point of two numbers 0.." + std::to_string(INPUT_SCRIPT_MAX_COORDINATE);
            return false;
        }
        event.action = TScriptAction::Move;
        event.x = static_cast<std::int32_t>(x);
        event.y = static_cast<std::int32_t>(y);
        return true;
    }
    if (SameNoCase(action, "press") || SameNoCase(action, "release")) {
        if (!expect(1))
            return false;
        if (SameNoCase(words[0], "left"))
            event.button = 0;
        else if (SameNoCase(words[0], "right"))
            event.button = 1;
        else {
            reason = "a button left or right, not " + Quoted(words[0]);
            return false;
        }
        event.action = SameNoCase(action, "press") ? TScriptAction::Press : TScriptAction::Release;
        return true;
    }
    if (SameNoCase(action, "state")) {
        if (!expect(1))
            return false;
        // Checked while parsing, so a bad name refuses the script up front instead of failing when
        // its frame comes.
        if (!IsTestStateName(words[0])) {
            reason = "a state's name of at most 40 letters, digits, '-' or '_', not " + Quoted(words[0]);
            return false;
        }
        event.action = TScriptAction::State;
        event.text.assign(words[0]);
        return true;
    }
    if (SameNoCase(action, "close")) {
        if (!expect(0))
            return false;
        event.action = TScriptAction::Close;
        return true;
    }
    const bool down = SameNoCase(action, "keydown");
    const bool up = SameNoCase(action, "keyup");
    if (down || up || SameNoCase(action, "key")) {
        if (!expect(1))
            return false;
        event.scancode = plat::ScancodeFromKeyName(words[0]);
        if (event.scancode == 0) {
            reason = "an unknown key " + Quoted(words[0]);
            return false;
        }
        event.action = down ? TScriptAction::KeyDown : up ? TScriptAction::KeyUp : TScriptAction::Key;
        return true;
    }
    // A line with a frame number and nothing after it ends here too, with an empty action in the
    // quotes.
    reason = "an unknown action " + Quoted(action) + " (move, press, release, keydown, keyup, key, text, state, close)";
    return false;
}

} // namespace

bool ParseInputScript(std::string_view text, std::vector<TScriptEvent>& events, std::string& error)
{
    events.clear();
    error.clear();
    if (text.size() > INPUT_SCRIPT_MAX_BYTES) {
        error = "larger than " + std::to_string(INPUT_SCRIPT_MAX_BYTES) + " bytes";
        return false;
    }
    // A UTF-8 byte order mark would otherwise become part of the first word and spoil the first
    // line's frame number.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed gives npos, and npos + 1 wraps to 0: nothing would be
        // removed and the loop would never end, hence the separate case.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Events already collected are dropped, so a caller never gets part of a script.
        const auto refuse = [&](const std::string& reason) {
            events.clear();
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        };
        // Measured before the blanks are trimmed, so comment lines and indentation fall under the
        // limit as well.
        if (line.size() > INPUT_SCRIPT_MAX_LINE)
            return refuse("longer than " + std::to_string(INPUT_SCRIPT_MAX_LINE) + " bytes");
        // Only a '#' that comes first on its line starts a comment; a later one belongs to the
        // event, for example to a typed text.
        const std::string_view content = TrimLeft(line);
        if (content.empty() || content.front() == '#')
            continue;
        if (events.size() >= INPUT_SCRIPT_MAX_EVENTS)
            return refuse("more than " + std::to_string(INPUT_SCRIPT_MAX_EVENTS) + " events");
        TScriptEvent event;
        std::string reason;
        if (!ParseLine(content, event, reason))
            return refuse(reason);
        events.push_back(std::move(event));
    }
    // The sort has to be stable: a press and a release written for the same frame must keep their
    // order. Lines for game+3, 10 and 2 come out as 2, 10, game+3, which gives TInputScript its
    // two sorted parts.
    std::stable_sort(events.begin(), events.end(), [](const TScriptEvent& a, const TScriptEvent& b) {
        return a.afterGame != b.afterGame ? !a.afterGame : a.frame < b.frame;
    });
    return true;
}

bool TInputScript::Parse(std::string_view text, std::string& error)
{
    *this = TInputScript{};
    const bool ok = ParseInputScript(text, m_Events, error);
    // Without events counted from the game this is the size of the list, so the second cursor
    // starts at its end. After a refused script all the indexes are 0 and Done() holds at once.
    m_FirstAfterGame = static_cast<std::size_t>(
        std::find_if(m_Events.begin(), m_Events.end(), [](const TScriptEvent& e) { return e.afterGame; }) -
        m_Events.begin());
    m_NextAfterGame = m_FirstAfterGame;
    return ok;
}

// Zero in m_GameFrame means that no cycle has run yet, so a frame of 0 is stored as 1; otherwise a
// later call would set it again.
void TInputScript::GameCycleRan(std::uint32_t frame)
{
    if (m_GameFrame == 0)
        m_GameFrame = std::max<std::uint32_t>(frame, 1);
}

std::uint32_t TInputScript::DueFrame(const TScriptEvent& e) const
{
    if (!e.afterGame)
        return e.frame;
    if (m_GameFrame == 0)
        return UINT32_MAX;
    // With the first cycle in frame 100, game+5 falls due at 105. The sum stops at UINT32_MAX - 1
    // rather than wrapping to an early frame, and stays distinct from the value for waiting.
    return m_GameFrame > UINT32_MAX - 1 - e.frame ? UINT32_MAX - 1 : m_GameFrame + e.frame;
}

// Looks at the head of each part, drops a head that is not due yet and takes the earlier of the
// two, moving only that part's cursor. If the first cycle ran in frame 7, "10" and "game+3" are
// both due at 10 and "10" goes first. The pointer leads into m_Events and holds until the next
// Parse or Load.
const TScriptEvent* TInputScript::TakeDue(std::uint32_t frame)
{
    const TScriptEvent* fromStart = m_Next < m_FirstAfterGame ? &m_Events[m_Next] : nullptr;
    const TScriptEvent* fromGame = m_NextAfterGame < m_Events.size() ? &m_Events[m_NextAfterGame] : nullptr;
    if (fromStart != nullptr && DueFrame(*fromStart) > frame)
        fromStart = nullptr;
    if (fromGame != nullptr && DueFrame(*fromGame) > frame)
        fromGame = nullptr;
    // Of two due in one frame, the one counted from the start goes first.
    if (fromStart != nullptr && (fromGame == nullptr || DueFrame(*fromStart) <= DueFrame(*fromGame))) {
        ++m_Next;
        return fromStart;
    }
    if (fromGame != nullptr)
        ++m_NextAfterGame;
    return fromGame;
}

bool TInputScript::Load(const char* path, const char* label)
{
    *this = TInputScript{};
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(path, bytes, INPUT_SCRIPT_MAX_BYTES)) {
        ReportError(std::string(label) + ": cannot read " + path + " (missing, or larger than " +
                    std::to_string(INPUT_SCRIPT_MAX_BYTES) + " bytes); the program runs without it");
        return false;
    }
    std::string error;
    // The view into `bytes` is needed only during the call, since the events keep their own copies
    // of the text.
    if (!Parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error)) {
        ReportError(std::string(label) + ": " + path + ", " + error + "; the program runs without it");
        return false;
    }
    return true;
}

bool TInputScript::Push(std::uint32_t frame)
{
    // Asked first, so a frame with nothing due does not touch the input lock.
    const TScriptEvent* next = TakeDue(frame);
    if (next == nullptr)
        return false;
    // Where the pointer stands: the cursor itself before the first move, then the point the moves
    // already pushed lead to (the mouse thread may not have taken them yet).
    std::int32_t cursorX = 0, cursorY = 0, maxX = 0, maxY = 0;
    {
        std::lock_guard lock(g_InputLock);
        cursorX = g_MouseX;
        cursorY = g_MouseY;
        // The floor of 0 keeps the upper bound from falling below the lower one on a tiny or unset
        // screen, which std::clamp does not allow.
        maxX = std::max(0, static_cast<int>(g_ScreenWidth) - 4);
        maxY = std::max(0, static_cast<int>(g_ScreenHeight) - 4);
    }
    for (; next != nullptr; next = TakeDue(frame)) {
        const TScriptEvent& e = *next;
        switch (e.action) {
        case TScriptAction::Move: {
            // A point the cursor cannot reach would be clamped by the mouse thread once per batch,
            // after the sum of its records; held here, every sum lands where it is meant to.
            const std::int32_t x = std::clamp(e.x, 0, maxX);
            const std::int32_t y = std::clamp(e.y, 0, maxY);
            // With the cursor at (100, 50), a move to (300, 40) pushes (200, -10), and a second
            // one to (310, 40) pushes (10, 0). The next Push starts from g_MouseX and g_MouseY
            // again, which is why FeedInputScript waits for the records to be taken.
            if (x != cursorX || y != cursorY)
                plat::PushMouseMotionEvent(x - cursorX, y - cursorY, m_Held);
            cursorX = x;
            cursorY = y;
            break;
        }
        case TScriptAction::Press:
        case TScriptAction::Release: {
            const bool pressed = e.action == TScriptAction::Press;
            const std::uint32_t bit = e.button == 0 ? plat::kHeldLeft : plat::kHeldRight;
            // Kept from frame to frame, because every motion pushed later carries the held
            // buttons; a drag may press in one frame and move in the next.
            m_Held = pressed ? m_Held | bit : m_Held & ~bit;
            plat::PushMouseButtonEvent(e.button, pressed);
            break;
        }
        case TScriptAction::KeyDown:
        case TScriptAction::Key: {
            // Set before the push, so a modifier's own down event already carries its bit; KeyUp
            // likewise clears the bit before pushing.
            m_Modifiers |= plat::ModifierOfScancode(e.scancode);
            plat::PushKeyEvent(e.scancode, true, m_Modifiers);
            // The keyboard's text input types the key's character between its down and up.
            if (const char c = plat::TypedCharacter(e.scancode, m_Modifiers))
                plat::PushTextInputEvent(std::string_view(&c, 1));
            if (e.action == TScriptAction::KeyDown)
                break;
            [[fallthrough]];
        }
        case TScriptAction::KeyUp:
            m_Modifiers &= ~plat::ModifierOfScancode(e.scancode);
            plat::PushKeyEvent(e.scancode, false, m_Modifiers);
            break;
        case TScriptAction::Text: plat::PushTextInputEvent(e.text); break;
        // Written now, before the frame's input is handled: what the frames before it left.
        case TScriptAction::State: WriteTestState(e.text); break;
        // Asked once the pump has turned the frame's input into messages, so that it comes after them.
        case TScriptAction::Close: m_CloseAsked = true; break;
        }
    }
    // True also when nothing reached the queue, as with a lone close: the feeder must go on to
    // collect that request.
    return true;
}

void FeedInputScript(TInputScript& script, std::uint32_t frame)
{
    if (!script.Push(frame))
        return;
    plat::PumpEvents();
    if (script.TakeCloseRequest())
        plat::PostAppMessage(plat::MSG_CLOSE);
    // The mouse thread takes each batch of records whole under g_InputLock: with the lock held and
    // nothing left in the device, every record pushed so far has been handled.
    constexpr int kWaitMs = 5000;
    for (int waited = 0; waited < kWaitMs; ++waited) {
        {
            // Held only for the check and released before the sleep, or the mouse thread could not
            // get at its records.
            std::lock_guard lock(g_InputLock);
            // A device that is absent or not acquired ends the wait at once instead of using up
            // the whole bound.
            if (g_pMouseDevice == nullptr || !g_pMouseDevice->IsAcquired() || g_pMouseDevice->Queued() == 0)
                return;
        }
        plat::SleepMs(1);
    }
    ReportError("KORVELA_TEST_INPUT: the mouse thread did not take the script's mouse records in time");
}

namespace {

// The program's script, read once; null without one. It lives as long as the program. Main thread only.
TInputScript* ProgramScript()
{
    static TInputScript script;
    // Runs once, so a script that fails to load is reported a single time and not tried again. An
    // unset and an empty variable both mean no script.
    static const bool loaded = [] {
        const char* path = std::getenv("KORVELA_TEST_INPUT");
        return path != nullptr && *path != 0 && script.Load(path, "KORVELA_TEST_INPUT");
    }();
    return loaded ? &script : nullptr;
}

} // namespace

void FeedTestInput(std::uint32_t frame)
{
    if (TInputScript* script = ProgramScript())
        FeedInputScript(*script, frame);
}

// Loads the script itself if it is called before the first FeedTestInput, since both go through
// ProgramScript.
void NoteTestGameCycle(std::uint32_t frame)
{
    if (TInputScript* script = ProgramScript())
        script->GameCycleRan(frame);
}
