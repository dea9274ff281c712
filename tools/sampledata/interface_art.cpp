/*
 * Computes the shared metal look and the captions pixel by pixel in plain vectors. A plate takes
 * each pixel's light from its bevel and its grain from noise, Steel turns the two into a colour,
 * and rivets are stamped over it the same way. Captions are rendered large on a temporary surface,
 * reduced to coverage and mixed over whatever the picture holds. No pixels are kept between calls,
 * so the caller's drawing order decides what lies on top.
 */
#include "interface_art.h"

#include <algorithm>
#include <cmath>

#include "platform/font.h"
#include "platform/surface.h"
#include "terrain_noise.h"

namespace sampledata {

// Gun-metal plate: a dark olive steel with brushed grain, lit from the top left.
std::uint32_t Steel(float light, float grain)
{
    const float k = std::clamp(light * (0.86f + 0.14f * grain), 0.0f, 1.6f);
    const auto r = static_cast<std::uint32_t>(std::clamp(92.0f * k, 0.0f, 255.0f));
    const auto g = static_cast<std::uint32_t>(std::clamp(96.0f * k, 0.0f, 255.0f));
    const auto b = static_cast<std::uint32_t>(std::clamp(74.0f * k, 0.0f, 255.0f));
    return r << 16 | g << 8 | b;
}

// The light of a bevelled rim of width w at distance d from each edge: bright on the top and left
// faces, dark on the bottom and right ones, flat inside.
float BevelLight(int x, int y, int width, int height, int w)
{
    // The comparisons with x cut the top corners diagonally: with w = 3, pixel (2, 1) is top face
    // and (1, 2) left face.
    if (y < w && y <= x && y <= width - 1 - x)
        return 1.45f;
    if (x < w && x <= height - 1 - y)
        return 1.25f;
    // Tested before the right face, so the whole bottom right corner takes the bottom's shade.
    if (height - 1 - y < w)
        return 0.55f;
    if (width - 1 - x < w)
        return 0.7f;
    return 1.0f;
}

// Nothing is clipped here: the centre must lie at least two pixels inside every edge of the
// picture.
void Rivet(std::vector<std::uint32_t>& px, int width, int cx, int cy)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            // Drops only the four corners of the 5 x 5 square (4 + 4 = 8), which rounds the head.
            if (dx * dx + dy * dy > 5)
                continue;
            const float light = 1.1f - 0.18f * static_cast<float>(dx + dy);
            px[static_cast<std::size_t>((cy + dy) * width + cx + dx)] = Steel(light, 0.8f);
        }
}

std::vector<std::uint32_t> Plate(int width, int height, int rim, std::uint32_t seed)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing x by 9 but y by 1.5 stretches the noise sixfold sideways, which gives the
            // brushed streaks.
            const float grain = ValueNoise(x / 9.0f, y / 1.5f, seed) * 0.7f + HashUnit(x, y, seed + 1) * 0.3f;
            px[static_cast<std::size_t>(y * width + x)] = Steel(BevelLight(x, y, width, height, rim), grain);
        }
    return px;
}


void Blend(std::uint32_t& pixel, std::uint32_t colour, float amount)
{
    const float a = std::clamp(amount, 0.0f, 1.0f);
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float under = static_cast<float>((pixel >> shift) & 0xFF);
        const float over = static_cast<float>((colour >> shift) & 0xFF);
        // Adding 0.5 rounds to nearest: 100 under 200 at 0.25 gives 125. The clamped amount keeps
        // a channel from spilling into the next.
        out |= static_cast<std::uint32_t>(under + (over - under) * a + 0.5f) << shift;
    }
    pixel = out;
}

namespace {

constexpr int kSuper = 3;

plat::Font* CaptionFont(const TCaptionStyle& style)
{
    return plat::CreateFont({style.serif ? "DejaVu Serif" : "DejaVu Sans", style.height * kSuper, style.bold ? 700 : 400, 1, false});
}

} // namespace

int CaptionWidth(std::u16string_view text, const TCaptionStyle& style)
{
    plat::Font* font = CaptionFont(style);
    if (font == nullptr)
        return 0;
    // Rounds up, so 100 large pixels count as 34.
    const int width = (font->TextWidth(text) + kSuper - 1) / kSuper;
    plat::ReleaseFont(font);
    return width;
}

void DrawCaption(std::vector<std::uint32_t>& px, int width, int height, int x, int y, std::u16string_view text,
                 const TCaptionStyle& style, bool centred)
{
    plat::Font* font = CaptionFont(style);
    if (font == nullptr || text.empty())
        return;
    // The spare kSuper pixels keep the last partial column through the division below: 100 + 3
    // gives w = 34, covering 102.
    const int bigW = font->TextWidth(text) + kSuper;
    const int bigH = font->Metrics().height + kSuper;
    plat::PixelBuffer big(bigW, bigH, plat::PixelFormat::RGB565);
    font->Draw(big, 0, 0, text, 0xFFFF, plat::Rect{0, 0, bigW, bigH});
    plat::ReleaseFont(font);
    const int w = bigW / kSuper, h = bigH / kSuper;
    if (centred)
        x -= w / 2;
    // Coverage of each picture pixel by the glyphs' pixels.
    std::vector<float> cover(static_cast<std::size_t>(w) * h, 0.0f);
    for (int by = 0; by < h * kSuper; ++by)
        for (int bx = 0; bx < w * kSuper; ++bx)
            if (big.Row16(by)[bx] != 0)
                cover[static_cast<std::size_t>((by / kSuper) * w + bx / kSuper)] += 1.0f / (kSuper * kSuper);
    const auto paint = [&](int ox, int oy, std::uint32_t colour) {
        for (int cy = 0; cy < h; ++cy)
            for (int cx = 0; cx < w; ++cx) {
                const int tx = x + ox + cx, ty = y + oy + cy;
                const float c = cover[static_cast<std::size_t>(cy * w + cx)];
                // Text may overhang the picture; pixels outside it are dropped.
                if (c > 0.0f && tx >= 0 && ty >= 0 && tx < width && ty < height)
                    Blend(px[static_cast<std::size_t>(ty * width + tx)], colour, c);
            }
    };
    if (style.shadowOffset != 0)
        paint(style.shadowOffset, style.shadowOffset, style.shadow);
    paint(0, 0, style.colour);
}

} // namespace sampledata
