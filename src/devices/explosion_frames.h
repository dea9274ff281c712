#pragma once
// The frames of an explosion's animation and one explosion's place on the screen: picture records
// that the world's explosions keep for each type they load and the landscape draws from.
//
// Threads: main thread only.
#include <cstdint>
#include <vector>

namespace plat {
class Texture;
}

// A frame rectangle: position of the frame inside the sprite, its size, and the texture size the
// frame was cut from (the last two are also part of the validity test).
struct TExplosionFrame {
    plat::Texture* texture = nullptr;
    std::uint16_t rect[6] = {};
};
struct TExplosionSet {
    std::vector<TExplosionFrame> frames;
    std::uint16_t frameCount = 0;
    std::uint16_t hotX = 0;
    std::uint16_t hotY = 0;
};
// One explosion on screen: x, y screen pixels of its ground point, its height above it.
struct TExplosionSprite {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int16_t height = 0;
    const TExplosionSet* set = nullptr;
    std::uint8_t frame = 0;
};
