#pragma once
// Map objects (trees, stones, miscellaneous objects); the placement preview of a building site that
// shows them is the scene's (scene/placement_preview.h).
#include <cstdint>
#include <functional>
#include <span>
#include <vector>
#include "core/service_table.h"

namespace plat {
class Texture;
}

// Under g_InputLock (a right release on the mouse thread cancels the site).
// -1 no site is being chosen, -2 a trench or pontoon line, else the building type being placed.
extern std::int16_t g_PlacingHouseType;

constexpr int OBJ_TREES = 0;
constexpr int OBJ_STONES = 1;
constexpr int OBJ_MISC = 2;
constexpr int OBJ_KINDS = 3;
constexpr int MAP_OBJECT_RECORD_SIZE = 56;
constexpr int MAP_OBJECT_TEXTURE_SIDE = 256;
constexpr int MAP_OBJECT_TEXTURE_BYTES = MAP_OBJECT_TEXTURE_SIDE * MAP_OBJECT_TEXTURE_SIDE * 2;
constexpr std::uint8_t MAP_OBJECT_NO_PICTURE = 255;

// One object record; raw keeps all 56 bytes as stored.
struct TMapObjectRecord {
    std::uint8_t classByte = 0;
    std::uint8_t listWidth = 0;
    std::uint8_t listHeight = 0;
    std::uint8_t texture = MAP_OBJECT_NO_PICTURE;
    float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
    // The shadow drawn under the object: texture 255 none.
    std::uint8_t shadowTexture = MAP_OBJECT_NO_PICTURE;
    float shadowU0 = 0, shadowU1 = 0, shadowV0 = 0, shadowV1 = 0;
    std::uint8_t shadowWidth = 0;
    std::uint8_t shadowHeight = 0;
    std::int16_t shadowX = 0;
    std::int16_t shadowY = 0;
    std::uint8_t raw[MAP_OBJECT_RECORD_SIZE] = {};
};
TMapObjectRecord ReadMapObjectRecord(const std::uint8_t* record56);
// Writes the known fields over the other bytes of raw.
void WriteMapObjectRecord(std::uint8_t* record56, const TMapObjectRecord& record);

extern std::uint16_t g_ObjCount[OBJ_KINDS];
extern std::vector<TMapObjectRecord> g_ObjRecords[OBJ_KINDS];
extern std::uint8_t g_ObjTextureCount[OBJ_KINDS];
extern std::vector<plat::Texture*> g_ObjTextures[OBJ_KINDS];
extern plat::Texture* g_pPlacementTexture;

// Opens Data\Objects\Objects.les as slot 301 and loads the three kinds; the slot is closed again on
// every path.
bool LoadObjects();
// Kind k from the archive open in slot 301.
bool LoadObjectBlock(int kind);
// The records and textures of an entry image; false (logged) when the sizes do not match.
bool ParseObjectBlock(std::span<const std::uint8_t> entry, std::vector<TMapObjectRecord>& records,
                      std::uint8_t& textureCount, std::span<const std::uint8_t>& texturePixels);
void FreeObjects();
