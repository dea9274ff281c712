#pragma once
// What the widgets share: the services they call in other modules (the click sound, the text
// queue that shows tooltips), reached through one seam that tests replace with recorders, and the
// text with its black shadow that every widget draws. Main thread only.
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/service_table.h"

namespace plat {
class DrawContext;
} // namespace plat

// The colour of every tooltip, and how many frames one queued tooltip lasts (it is queued again in
// every frame the pointer rests on its window).
constexpr std::uint32_t TOOLTIP_COLOR = 0xFFFFFF;
constexpr int TOOLTIP_FRAMES = 1;

struct TWidgetServices {
    // The interface click: sound category 1, no object, sound 0, priority 5.
    std::function<void()> playClick;
    // Queues a text for a number of frames at a screen point (upwards: the direction an overlapping
    // text moves).
    std::function<void(int x, int y, std::u16string_view text, int frames, std::uint32_t colour, int upwards)> queueText;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("playClick", playClick);
        visit("queueText", queueText);
    }
};
KORVELA_SLOT_COUNT(TWidgetServices, 2);
TWidgetServices& WidgetServices();

void PlayClickSound();
// Shows a tooltip for one frame at a screen point.
void QueueTooltip(int x, int y, std::u16string_view text);

// Draws the text at (x, y) in the colour, first at (x + 2, y + 1) in black when shadowed; left and
// top aligned, on the context's background mode.
void DrawWidgetText(plat::DrawContext& dc, int x, int y, std::u16string_view text, std::uint32_t colour, bool shadowed);
