/*
 * Sends the click sound and tooltips through functions held in one static table, and draws widget
 * text straight onto a draw context. Each call through the table is made only when KORVELA_BOUND
 * passes.
 */
#include "ui/widgets/widget_services.h"

#include <string>

#include "platform/draw.h"

TWidgetServices& WidgetServices()
{
    // Bound by the game's wiring at start-up.
    static TWidgetServices services;
    return services;
}

void PlayClickSound()
{
    if (KORVELA_BOUND(WidgetServices(), playClick))
        WidgetServices().playClick();
}

void QueueTooltip(int x, int y, std::u16string_view text)
{
    if (!text.empty() && KORVELA_BOUND(WidgetServices(), queueText))
        WidgetServices().queueText(x, y, text, TOOLTIP_FRAMES, TOOLTIP_COLOR, 0);
}

void DrawWidgetText(plat::DrawContext& dc, int x, int y, std::u16string_view text, std::uint32_t colour, bool shadowed)
{
    if (!dc || text.empty())
        return;
    dc.SetTextAlign(plat::kTextAlignLeft | plat::kTextAlignTop);
    if (shadowed) {
        // The shadow is drawn first so the coloured text covers it where they overlap.
        dc.SetTextColor(0);
        dc.TextOut(x + 2, y + 1, text);
    }
    dc.SetTextColor(colour);
    dc.TextOut(x, y, text);
}
