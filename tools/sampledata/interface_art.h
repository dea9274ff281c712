#pragma once
// The look every interface picture shares: gun-metal plates with brushed grain, lit from the top
// left, bevelled rims and rivets. Pixels are 0x00RRGGBB, top row first.
#include <cstdint>
#include <string_view>
#include <vector>

namespace sampledata {

// One pixel of the plate at a light level (1 flat, above 1 lit, below 1 in shade) and grain 0..1.
std::uint32_t Steel(float light, float grain);
// The light of a bevelled rim of width w at (x, y): bright on the top and left faces, dark on the
// bottom and right ones, flat inside.
float BevelLight(int x, int y, int width, int height, int w);
void Rivet(std::vector<std::uint32_t>& px, int width, int cx, int cy);
// A plate of width x height with a rim of the given width; seed varies the grain.
std::vector<std::uint32_t> Plate(int width, int height, int rim, std::uint32_t seed);

// Text drawn into a picture: rendered three times larger and averaged down, so the edges are
// smooth, with a drop shadow under it. Faces come from the installed fonts (DejaVu).
struct TCaptionStyle {
    int height = 20;              // cell height in pixels
    bool bold = true;
    bool serif = true;
    std::uint32_t colour = 0xF0E6C8;
    std::uint32_t shadow = 0x101008;
    int shadowOffset = 2;         // 0: no shadow
};
int CaptionWidth(std::u16string_view text, const TCaptionStyle& style);
// Draws the text with its cell's top-left corner at (x, y); centred on x when centred is set.
void DrawCaption(std::vector<std::uint32_t>& px, int width, int height, int x, int y, std::u16string_view text,
                 const TCaptionStyle& style, bool centred = false);
// Mixes colour over the pixel by amount 0..1.
void Blend(std::uint32_t& pixel, std::uint32_t colour, float amount);

} // namespace sampledata
