#pragma once
// The text renderer: short-lived texts on the screen -- tooltips queued every frame while the
// pointer rests on a control, the message line, network and chat notices, editor status texts and
// numbers over the map. Any thread queues a text with a screen position, a colour and a lifetime
// in frames; once a frame the main thread draws the queue and drops the texts whose time ran out.
//
// Threads: QueueText, ShowMessageLine and FreeEntries from any thread; DrawEntries on the main
// thread only (the thread that made the renderer). Lock order: the host's lock, then the
// renderer's lock; nothing takes another lock while holding the renderer's (in particular never
// g_InputLock), so any thread may queue a text whatever it holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace plat {
class Font;
}

// The room a text has on the screen: the in-game frame round the map covers the screen's left and
// right edges this far, and a text drawn there would lose its ends under it.
constexpr std::int32_t TEXT_SCREEN_LEFT = 36;
constexpr std::int32_t TEXT_SCREEN_RIGHT = 34;
// Where a line of that width queued at x is drawn: moved right of the frame's left edge and left of
// its right edge, so that it stays whole on the screen; a line wider than the room starts at the
// left edge.
std::int32_t TextLineScreenX(std::int32_t x, std::int32_t width, std::int32_t screenWidth);

class TTextRenderer {
public:
    static constexpr int MAX_ENTRIES = 30;
    // Longer texts are cut to this many characters.
    static constexpr std::size_t MAX_TEXT_CHARS = 1999;
    // The lines of a broken text stand this far apart, and a text that would overlap another is
    // moved by as much.
    static constexpr std::int32_t LINE_STEP = 15;
    // Two texts whose y differ by less than this overlap.
    static constexpr std::int32_t OVERLAP_DISTANCE = 10;
    // A line is at most the screen width less this, and 200 less while the minimap is shown.
    static constexpr std::int32_t LINE_MARGIN = 70;
    static constexpr std::int32_t MINIMAP_LINE_CUT = 200;
    // A moved text stays above this band at the bottom of the screen; beyond it the older
    // overlapping text gives way instead.
    static constexpr std::int32_t BOTTOM_BAND = 220;
    // The message line: its place above the bottom of the screen and its lifetime.
    static constexpr std::int32_t MESSAGE_LINE_X = 30;
    static constexpr std::int32_t MESSAGE_LINE_RAISE = 280;
    static constexpr std::uint16_t MESSAGE_LINE_FRAMES = 60;
    // The colour of the shadow drawn 2 pixels right and 1 down of every text.
    static constexpr std::uint32_t SHADOW_COLOUR = 1;

    // One queued text, as tests read it.
    struct TEntry {
        std::u16string text;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t colour = 0;
        std::uint16_t frames = 0; // frames left to show; 0: removed at the next draw
    };

    TTextRenderer();
    ~TTextRenderer();
    TTextRenderer(const TTextRenderer&) = delete;
    TTextRenderer& operator=(const TTextRenderer&) = delete;

    // Queues a copy of the text at (x, y) for `frames` frames in colour 0x00BBGGRR. Nothing
    // happens without a drawing surface, for a null or empty text, with 30 texts queued, or at or
    // below the bottom of the screen; a duplicate of a text still shown is not queued again. A
    // text wider than a line is broken into lines stacked upwards from y (its last line at y), each
    // taking at least one character. A text that would overlap another is moved a line down (or
    // up with `upwards`) while it stays above the bottom band; a one-frame text, or one that cannot
    // move, makes the older overlapping texts give way.
    void QueueText(std::int32_t x, std::int32_t y, const char16_t* text, std::uint16_t frames, std::uint32_t colour,
                   std::uint8_t upwards);
    // Draws every text with its shadow and counts its frames down; removes the texts whose frames
    // ran out. Without a usable drawing surface nothing is drawn and nothing ages. Main thread.
    void DrawEntries();
    // Drops every queued text (mission start, network start, host changes).
    void FreeEntries();
    // The message line: the text at (30, screen height - 280) for 60 frames, moved down past
    // older messages. Null is ignored.
    void ShowMessageLine(const char16_t* text, std::uint32_t colour);

    int Count() const;
    std::vector<TEntry> Entries() const;

private:
    // What queuing reads of the display. The main thread reads the display itself and keeps this
    // copy for the other threads, which must not touch the display's globals.
    struct TScreen {
        bool surface = false;    // the drawing surface exists: texts are queued
        bool measurable = false; // and it is not lost: texts are broken into lines
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool miniMapShown = false;
    };
    TScreen Screen();
    void QueueLine(std::int32_t x, std::int32_t y, std::u16string_view line, std::uint16_t frames,
                   std::uint32_t colour, bool upwards, const TScreen& screen);

    std::array<TEntry, MAX_ENTRIES> m_Entries;
    int m_Count = 0;
    TScreen m_Screen;
    // The thread that made the renderer: the main thread for the program's instance.
    const std::thread::id m_MainThread;
    // Guards m_Entries, m_Count and m_Screen. Recursive: the message line queues under it.
    mutable plat::CriticalSection m_Lock;
};

// Where a text of at most the limit's width is cut: the index of the character whose width makes
// the sum reach the limit, moved back to a space, comma, period or colon before it when there is
// one (down to index 1); never 0, so every line takes at least one character; the text's length
// when it fits. A null font measures in the drawing default font.
std::size_t TextLineCut(std::u16string_view text, std::int32_t limit, const plat::Font* font);

// The program's one renderer.
extern TTextRenderer g_TextRenderer;

// The callers' forms on g_TextRenderer. `frames` is bounded to 0..65535; `upwards` is non-zero
// for a text that gives way upwards.
void QueueText(int x, int y, const char16_t* text, int frames, std::uint32_t colour, int upwards);
void ShowMessageLine(const char16_t* text, std::uint32_t colour);
void FreeTextRendererEntries();
