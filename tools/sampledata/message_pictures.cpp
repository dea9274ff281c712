/*
 * Paints the pictures of the in-game message windows in memory and packs them into archives. Each
 * painter fills a row-by-row buffer of 0xRRGGBB pixels and ends in MakeBmp24. MessagePictures
 * hands two finished entries back to its caller, while WriteMessageArchives writes three archives
 * itself. Both draw on the same panel and close button painters, and the dialog's answers come
 * from the menu button painter.
 */
#include "message_pictures.h"

#include <algorithm>
#include <cmath>

#include "images.h"
#include "interface_art.h"
#include "menu_pictures.h"

namespace sampledata {

namespace {

// Multiplies each channel by k and drops the fraction: 0x6A (106) at 1.15 gives 121. The clamp
// keeps a bright channel from spilling into its neighbour: 0xE0 (224) at 1.35 would be 302 and
// becomes 255.
std::uint32_t Scale(std::uint32_t c, float k)
{
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= static_cast<std::uint32_t>(std::clamp(static_cast<float>((c >> shift) & 0xFF) * k, 0.0f, 255.0f)) << shift;
    return out;
}

std::vector<std::uint8_t> Panel(int w, int h, int band, std::uint32_t seed, std::u16string_view caption)
{
    std::vector<std::uint32_t> px = MakePanelPixels(w, h, band, seed);
    TCaptionStyle title;
    // The caption is centred in the band: a band of 34 takes height 16 and starts at y 9, one of
    // 41 takes 20 and starts at y 10. The 8-pixel band has no room for text, so its caller passes
    // an empty caption.
    title.height = band >= 40 ? 20 : 16;
    title.colour = 0xE8D090;
    if (!caption.empty())
        DrawCaption(px, w, h, w / 2, (band - title.height) / 2, caption, title, true);
    return MakeBmp24(w, h, px);
}

// A small steel plate with a red-enamelled cross.
std::vector<std::uint8_t> CloseButton(int w, int h)
{
    std::vector<std::uint32_t> px = Plate(w, h, 2, 77);
    const float cx = (w - 1) / 2.0f, cy = (h - 1) / 2.0f, r = std::min(w, h) * 0.32f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = x - cx, dy = y - cy;
            if (std::fabs(dx) > r || std::fabs(dy) > r)
                continue;
            // Zero on either diagonal, so the smaller value draws both strokes. At 18 by 13, cx is
            // 8.5 and cy is 6, so d steps through 0.5 (bright core) and 1.5 (dark edge).
            const float d = std::min(std::fabs(dx - dy), std::fabs(dx + dy));
            if (d < 1.6f)
                px[static_cast<std::size_t>(y * w + x)] = d < 0.8f ? 0xD03828 : 0x902418;
        }
    return MakeBmp24(w, h, px);
}

// The officer who asks: a head and shoulders in field grey under a peaked cap, on a paper oval.
std::vector<std::uint8_t> Officer()
{
    constexpr int w = 160, h = 180;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h), 0xDECEA6);
    // Nothing checks bounds here; the loop limits below must stay inside 160 by 180.
    const auto at = [&](int x, int y) -> std::uint32_t& { return px[static_cast<std::size_t>(y * w + x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // e is 0 at the centre and 1 on the oval's rim. The paper darkens outwards: e of 0.5
            // takes 12 off each channel.
            const float ex = (x - 80) / 78.0f, ey = (y - 90) / 88.0f;
            const float e = ex * ex + ey * ey;
            if (e > 1.0f)
                at(x, y) = 0xFF00FF; // the colour key: the panel shows through
            else if (e > 0.93f)
                at(x, y) = 0x5A4A30;
            else
                at(x, y) = 0xE6D8B4 - static_cast<std::uint32_t>(e * 24) * 0x010101;
        }
    // Shoulders and tunic.
    for (int y = 120; y < 176; ++y)
        for (int x = 20; x < 140; ++x) {
            const float ex = (x - 80) / 64.0f, ey = (y - 176) / 58.0f;
            // The key test keeps the tunic inside the oval; without it the shoulders would paint
            // over the transparent corners.
            if (ex * ex + ey * ey < 1.0f && at(x, y) != 0xFF00FF) {
                const float light = 0.8f + 0.35f * (1.0f - std::fabs(ex));
                at(x, y) = Scale(0x6A6E58, light);
            }
        }
    for (int y = 128; y < 176; y += 12)
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (dx * dx + dy * dy <= 4)
                    at(80 + dx, y + dy) = 0xC8A850; // buttons
    // Face and neck.
    for (int y = 60; y < 128; ++y)
        for (int x = 50; x < 110; ++x) {
            const float ex = (x - 80) / 26.0f, ey = (y - 92) / 33.0f;
            // Lit from the left: the factor falls from about 1.35 to 0.85 across the face.
            if (ex * ex + ey * ey < 1.0f)
                at(x, y) = Scale(0xE0B48C, 0.85f + 0.25f * (1.0f - ex));
        }
    for (int x : {70, 90})
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                at(x + dx, 88 + dy) = 0x302418; // eyes
    for (int x = 68; x < 93; ++x)
        at(x, 106) = at(x, 107) = 0x4A3020; // moustache
    // The peaked cap.
    for (int y = 48; y < 72; ++y)
        for (int x = 46; x < 114; ++x) {
            // Painted after the face, so the cap hides the forehead; the cut at y 68 leaves a flat
            // lower edge for the peak.
            const float ex = (x - 80) / 34.0f, ey = (y - 66) / 18.0f;
            if (ex * ex + ey * ey < 1.0f && y < 68)
                at(x, y) = Scale(0x5E6250, 0.9f + 0.3f * (1.0f - std::fabs(ex)));
        }
    for (int x = 44; x < 116; ++x)
        for (int y = 68; y < 72; ++y)
            at(x, y) = 0x202018; // the peak
    for (int x = 50; x < 110; ++x)
        at(x, 64) = at(x, 65) = 0xA03020; // the band
    return MakeBmp24(w, h, px);
}

} // namespace

std::vector<LesSource> MessagePictures()
{
    return {{"window_pause.bmp", 497, Panel(260, 110, 34, 171, u"PAUSE")},
            {"window_close.bmp", 498, CloseButton(18, 13)}};
}

bool WriteMessageArchives(const std::string& outDir)
{
    const auto button = [](std::u16string_view caption) { return MakeMenuButtonBmp(caption, 150, 44); };
    // The && chain stops at the first archive that fails, and the later ones are then not
    // attempted.
    return WriteLesArchive(outDir, "Data/Interface/WindowMessage.les",
                           {{"window_message.bmp", 1, Panel(500, 200, 41, 181, u"MESSAGE")},
                            {"window_close.bmp", 2, CloseButton(18, 13)}}) &&
           WriteLesArchive(outDir, "Data/Interface/InfoMission.les",
                           {{"info_mission.bmp", 1, Panel(454, 329, 44, 191, u"")},
                            {"zadclose.bmp", 2, CloseButton(25, 26)}}) &&
           WriteLesArchive(outDir, "Data/Interface/Dialog.les",
                           {{"back.bmp", 1, Panel(460, 360, 8, 201, u"")},
                            {"yes.bmp", 2, button(u"Yes")},
                            {"no.bmp", 3, button(u"No")},
                            {"apply.bmp", 4, button(u"Apply")},
                            {"cancel.bmp", 5, button(u"Cancel")},
                            {"agree.bmp", 6, button(u"Agree")},
                            {"officer.bmp", 7, Officer()}});
}

} // namespace sampledata
