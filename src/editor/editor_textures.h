#pragma once
// The editor's texture palette (the land textures in pages of 16, the chosen one framed, Shift-click
// swapping one texture for another over the whole map) and the random fill of the whole map's
// textures from the weights of a description file.
//
// Threads: main thread only. The fill draws from the shared random table, so a seeded table fills
// the same map every time.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TContainer;

constexpr std::uint32_t TEXTURE_WINDOW_ID = 275;
constexpr std::uint32_t TEXTURE_PAGE = 16;
constexpr const char* FILL_DESCRIPTION_PATH = "Maps\\Fill.txt";

// The palette's first shown texture (a multiple of 16) and the texture tool's index 0..3.
extern std::uint32_t g_TexturePaletteFirst;
extern std::uint8_t g_EditorTextureTool;

// The icon (column c, row r) under a point of the palette window: the texture first + 2c + r, or -1
// for no icon or one beyond the textures.
std::int32_t TexturePaletteIconAt(std::int32_t x, std::int32_t y, std::uint32_t first, std::uint32_t count);
// The two paging buttons: back 16 (not below 0), on 16 while that stays below the count.
std::uint32_t TexturePalettePageBack(std::uint32_t first);
std::uint32_t TexturePalettePageOn(std::uint32_t first, std::uint32_t count);
// A palette click: with Shift the selected texture is swapped for the clicked one over the map;
// the clicked texture becomes the selected one.
void OnTexturePaletteClick(TContainer* window, std::int32_t x, std::int32_t y);
void DrawTexturePalette(TContainer* window);

// Every base and overlay equal to the old texture becomes the new one; the view is rebuilt.
void ReplaceTextureOnMap(std::uint16_t oldTexture, std::uint16_t newTexture);

// What a fill description holds: the base list, the run length and the overlay list, each pair a
// texture index and its weight (0..1). An empty list stands for {texture 0, weight 1}.
enum class TFillError : std::uint8_t { None, NoFirst, NoSecond, BaseIndex, OverlayIndex, TooLarge };
struct TFillDescription {
    std::vector<std::pair<std::uint16_t, double>> base;
    std::uint32_t run = 0;
    std::vector<std::pair<std::uint16_t, double>> overlay;
    TFillError error = TFillError::None;
    std::string badWord; // the texture index refused
};
// The most bytes and pairs a description may hold.
constexpr std::size_t FILL_MAX_BYTES = 1u << 20;
constexpr std::size_t FILL_MAX_PAIRS = 4096;
TFillDescription ParseFillDescription(std::string_view text, std::uint32_t textureCount);
// The chosen entry of a list: each candidate in turn draws the next shared random value; the first
// whose value / 32767 is at most its weight. -1 when none is.
std::int32_t ChooseFillEntry(const std::vector<std::pair<std::uint16_t, double>>& list);
