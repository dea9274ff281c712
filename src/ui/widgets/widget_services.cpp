#include "ui/widgets/widget_services.h"

#include <string>

#include "devices/sound.h"
#include "platform/draw.h"
#include "ui/widgets/text_renderer.h"

TWidgetServices TWidgetServices::Default()
{
    TWidgetServices s;
    s.playClick = [] { PlaySoundEvent(SOUND_INTERFACE, nullptr, 0, 5); };
    s.queueText = [](int x, int y, std::u16string_view text, int frames, std::uint32_t colour, int upwards) {
        const std::u16string copy(text);
        QueueText(x, y, copy.c_str(), frames, colour, upwards);
    };
    return s;
}

TWidgetServices& WidgetServices()
{
    static TWidgetServices services = TWidgetServices::Default();
    return services;
}

void PlayClickSound()
{
    if (WidgetServices().playClick)
        WidgetServices().playClick();
}

void QueueTooltip(int x, int y, std::u16string_view text)
{
    if (!text.empty() && WidgetServices().queueText)
        WidgetServices().queueText(x, y, text, TOOLTIP_FRAMES, TOOLTIP_COLOR, 0);
}

void DrawWidgetText(plat::DrawContext& dc, int x, int y, std::u16string_view text, std::uint32_t colour, bool shadowed)
{
    if (!dc || text.empty())
        return;
    dc.SetTextAlign(plat::kTextAlignLeft | plat::kTextAlignTop);
    if (shadowed) {
        dc.SetTextColor(0);
        dc.TextOut(x + 2, y + 1, text);
    }
    dc.SetTextColor(colour);
    dc.TextOut(x, y, text);
}
