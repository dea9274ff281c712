#pragma once
// The look every interface picture shares: gun-metal plates with brushed grain, lit from the top
// left, bevelled rims and rivets. Pixels are 0x00RRGGBB, top row first.
#include <cstdint>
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

} // namespace sampledata
