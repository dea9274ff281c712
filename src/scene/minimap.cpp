/*
 * Keeps the minimap picture current, composes the frame around it, turns clicks into view moves
 * and stores the same picture as a preview. Colours flow one way: FromLoadedMap gathers the map's
 * arrays into a TMiniMapSource, MiniMapPixelColor colours one pixel from it, and
 * RenderMiniMapPixels repeats that over a cell rectangle, for the screen surface and the preview
 * bytes alike. The frame then lays its marks on the back buffer and leaves the stored picture
 * untouched. The cells-per-pixel scales tie all of this together and must follow the map size;
 * while they are zero, conversions yield no pixels. A click passes between threads as a flag, and
 * the main thread later moves the view.
 */
#include "scene/minimap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"
#include "core/settings.h"
#include "devices/animation.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "devices/quads.h"
#include "platform/bytes.h"
#include "platform/draw.h"
#include "platform/surface.h"
#include "platform/texture.h"
#include "scene/fog.h"
#include "scene/map_view.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"

std::uint8_t g_bMiniMapShown = 1;
std::uint8_t g_MiniMapClick = 0;
std::uint16_t g_MiniMapLeft = 0;
std::uint16_t g_MiniMapTop = 0;
// Until the panel is laid out, this value makes the strict test g_PanelTop < y fail for any y on a
// screen, so IsPointInMiniMapPanel reports no hit.
std::uint16_t g_PanelTop = 0xFFFF;

// Zero means no geometry yet: CellToPixel refuses, MiniMapPixelFrom gives empty ranges and
// DrawViewFrame draws nothing.
float g_MiniMapScaleX = 0.0f;
float g_MiniMapScaleY = 0.0f;
float g_MiniMapPixelScaleX = 0.0f;
float g_MiniMapPixelScaleY = 0.0f;

plat::Surface* g_pMiniMapSurface = nullptr;
plat::Surface* g_pMiniMapBevelUp = nullptr;
plat::Surface* g_pMiniMapBevelLeft = nullptr;
TAnimationBank* g_pMiniMapIndicatorBank = nullptr;
// Owns its elements through raw pointers: RunIndicators deletes the finished ones,
// ReleaseIndicators the rest. Their sprite sets come from the bank, so the bank must outlive them.
std::vector<TAnimationStruct*> g_MiniMapIndicators;

namespace {

constexpr const char* kBevelUpName = "MiniMapBevelUp.bmp";
constexpr const char* kBevelLeftName = "MiniMapBevelleft.bmp";
constexpr const char* kLandTexturesPath = "Data\\LandTextures\\LandTextures.dat";
constexpr const char* kCreateFailed = "CreateMiniMap() FAILED";
// Map kind of the special maps, whose selection colour differs.
constexpr std::uint32_t kSpecialMapKind = 3;

// A cell column or row of a minimap pixel, as the colour formula truncates it.
std::int32_t CellOfPixel(std::int32_t pixel, float scale)
{
    // Truncates towards zero. On a map 256 cells wide the scale is 1.28, so pixel 101 gives 129.28
    // and shows cell 129.
    return static_cast<std::int32_t>(static_cast<float>(pixel) * scale);
}

// The minimap point of a cell; false when it falls outside the picture.
bool CellToPixel(std::int32_t cx, std::int32_t cy, std::int32_t& px, std::int32_t& py)
{
    if (!(g_MiniMapScaleX > 0.0f) || !(g_MiniMapScaleY > 0.0f))
        return false;
    // The range is tested on doubles before the cast, because converting an out-of-range value to
    // an integer is undefined. The result is one pixel even where a cell covers several: on a map
    // 100 cells wide, cell 10 spans pixels 20 and 21 but its mark goes to 20.
    const double fx = std::trunc(cx / static_cast<double>(g_MiniMapScaleX));
    const double fy = std::trunc(cy / static_cast<double>(g_MiniMapScaleY));
    if (!(fx >= 0.0 && fx < MINIMAP_SIZE && fy >= 0.0 && fy < MINIMAP_SIZE))
        return false;
    px = static_cast<std::int32_t>(fx);
    py = static_cast<std::int32_t>(fy);
    return true;
}

std::uint16_t* PixelAt(const plat::LockedArea& area, std::int32_t x, std::int32_t y)
{
    // The pitch counts bytes, so the row offset is applied to the byte pointer before the cast to
    // 16-bit pixels.
    return reinterpret_cast<std::uint16_t*>(area.bits + static_cast<std::size_t>(y) * area.pitch) + x;
}

void SetAreaPixel(const plat::LockedArea& area, std::int32_t px, std::int32_t py, std::uint16_t color)
{
    // Bounds come from the locked area itself, not from MINIMAP_SIZE, so a smaller lock still
    // confines the write.
    if (px >= 0 && py >= 0 && px < area.width && py < area.height)
        *PixelAt(area, px, py) = color;
}

void SetCellPixel(const plat::LockedArea& area, std::int32_t cx, std::int32_t cy, std::uint16_t color)
{
    std::int32_t px = 0, py = 0;
    if (CellToPixel(cx, cy, px, py))
        SetAreaPixel(area, px, py, color);
}

void ReleaseIndicators()
{
    for (TAnimationStruct* a : g_MiniMapIndicators)
        delete a;
    g_MiniMapIndicators.clear();
}

plat::Surface* LoadBevel(const char* name)
{
    std::uint32_t size = 0;
    std::uint8_t* entry = LoadLesEntry(LES_SLOT_INTERFACE, name, 0, &size);
    if (!entry)
        return nullptr;
    plat::Surface* surface = CreateSurfaceFromBmpMemory({entry, size});
    // The archive entry is freed whether or not a surface came out of it. A null result is no
    // error for the callers: DrawMiniMap leaves that frame picture out.
    FreeLesEntry(entry);
    return surface;
}

void LoadLandColorsIfMissing()
{
    // Colours that are already loaded are kept. If the file cannot be read the table stays empty,
    // every texture number then lies beyond it, and MiniMapPixelColor paints the terrain black.
    if (!g_LandColors.empty())
        return;
    std::vector<std::uint8_t> file;
    if (!ReadGameFile(kLandTexturesPath, file)) {
        ReportError("LandTextures.dat opening ERROR");
        return;
    }
    std::uint16_t count = 0;
    ParseLandTexturesHead(file, count, g_LandColors);
}

std::uint16_t SelectionColor()
{
    // Orange on the special maps, grey elsewhere; it marks the local player's selected units, the
    // selected house and its rally cross.
    return g_MapKind == kSpecialMapKind ? MakeColor16(255, 128, 0) : MakeColor16(140, 140, 140);
}

// Starts with its slots empty, so the drawing code tests each slot with KORVELA_BOUND before
// calling it.
TMiniMapServices g_Services;

} // namespace

// ---- the picture's pixels -----------------------------------------------------------------------

TMiniMapSource TMiniMapSource::FromLoadedMap(bool withPlayerHouses)
{
    TMiniMapSource s;
    // A source with null cells stands for "no map". RedrawMiniMap stops on it; the preview path
    // renders nothing from it and yields a full-length picture of zeros.
    if (!g_pCellInfo || !g_pObjectMap || !g_pHeightMap)
        return s;
    s.width = g_MapWidth;
    s.height = g_MapHeight;
    s.scaleX = g_MiniMapScaleX;
    s.scaleY = g_MiniMapScaleY;
    // The pointers and spans borrow the map's arrays, so a source must not be kept past a map
    // unload; the callers here build one for a single operation.
    s.cells = g_pCellInfo;
    s.objects = g_pObjectMap;
    s.heights = g_pHeightMap;
    s.landColors = g_LandColors;
    // The count is capped at the array's capacity so the span cannot run past it.
    s.specialPoints = {g_SpecialPoints, std::min<std::size_t>(g_SpecialPointCount, MAP_MAX_SPECIAL_POINTS)};
    if (g_pWater) {
        const TWaterMap* water = g_pWater;
        s.isWater = [water](std::int32_t px, std::int32_t py) { return water->IsTileInWaterGrid(px, py); };
        s.waterColor = water->m_WaterColor;
    }
    s.neutralColor = g_NeutralColor16;
    if (withPlayerHouses) {
        s.playerHouseColor = [](std::uint16_t code, std::uint16_t& color) {
            // The code names a player, an array and an index; any of them may be stale or
            // corrupt, and then the cell shows its terrain.
            const THouse* house = HouseFromObjectCode(code);
            // The player number is checked before it indexes the colour table. A destroyed house
            // also answers false, so its cells return to terrain at the next redraw of them.
            const std::uint32_t player = HouseCodePlayer(code);
            if (house == nullptr || player >= PLAYER_COLORS || house->Destroyed != 0)
                return false;
            color = g_PlayerColors16[player];
            return true;
        };
    }
    s.makeColor = MakeColor16;
    return s;
}

bool MiniMapPixelColor(const TMiniMapSource& source, std::int32_t px, std::int32_t py, std::uint16_t& color)
{
    // The first match wins: neutral house, player house, water, terrain. A player house code whose
    // callback answers false falls through to water and terrain instead of ending the search.
    const std::int32_t r = CellOfPixel(py, source.scaleY);
    const std::int32_t c = CellOfPixel(px, source.scaleX);
    if (r < 0 || c < 0 || c >= source.width || r >= source.height || !source.cells)
        return false;
    const std::size_t i = static_cast<std::size_t>(r) * source.width + static_cast<std::size_t>(c);

    const std::uint16_t o = source.objects ? source.objects[i] : 0;
    if (o >= kObjectNeutralHouseFirst && o <= kObjectNeutralHouseLast) {
        color = source.neutralColor;
        return true;
    }
    if (o >= kObjectPlayerHouseFirst && o <= kObjectPlayerHouseLast && source.playerHouseColor &&
        source.playerHouseColor(o, color))
        return true;
    if (source.isWater && source.isWater(px, py)) {
        color = source.waterColor;
        return true;
    }

    // Texture numbers count from 1; 0, a number beyond the colours and the "no landscape" word
    // have no colour and add nothing to the mean.
    const std::span<const TLandColor> colors = source.landColors;
    std::uint32_t sum[3] = {0, 0, 0};
    int counted = 0;
    auto add = [&](std::uint32_t number) {
        if (number == 0 || number > colors.size())
            return;
        const TLandColor& k = colors[number - 1];
        sum[0] += k.r;
        sum[1] += k.g;
        sum[2] += k.b;
        ++counted;
    };
    const TMapCell& cell = source.cells[i];
    // The base word's top bit is not part of the texture number and is masked off; overlay words
    // are passed whole.
    add(cell.base & 0x7FFFu);
    for (int slot = 0; slot < 4; ++slot)
        add(cell.overlay[slot]);
    auto* const make = source.makeColor ? source.makeColor : MakeColor16;
    // Must come before the brightness factor, which divides by counted.
    if (counted == 0) {
        color = make(0, 0, 0);
        return true;
    }
    const std::uint8_t h = source.heights ? source.heights[i] : 0;
    // Combines brightness and mean in one factor. Two textures with red 100 and 200 sum to 300: at
    // height 0 the factor is 0.25 and gives 75, at height 255 it is just over 0.5 and gives 150.
    // With a single texture the factor can slightly exceed 1, hence the cap at 255 before the byte
    // cast.
    const float f = (static_cast<float>(h) * 0.0019608f + 0.5f) / static_cast<float>(counted);
    auto channel = [f](std::uint32_t s) {
        return static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(s) * f));
    };
    color = make(channel(sum[0]), channel(sum[1]), channel(sum[2]));
    return true;
}

std::int32_t MiniMapPixelFrom(std::int32_t cell, float scale)
{
    // Both ends of a range get the same value here, so without a scale the range is empty.
    if (!(scale > 0.0f))
        return MINIMAP_SIZE;
    // Start near the quotient and settle on the exact first pixel, so a rectangle's range holds
    // every pixel the colour formula gives one of its cells, whatever the rounding of cell / scale.
    const double guess = std::trunc(cell / static_cast<double>(scale));
    std::int32_t p = static_cast<std::int32_t>(std::clamp(guess, 0.0, static_cast<double>(MINIMAP_SIZE)));
    // Example with scale 1.28 and cell 100: the guess is 78, but pixel 78 shows cell 99, so the
    // second loop moves on to 79, which shows 101. Cell 101 also starts at 79, so the range for
    // cell 100 alone is empty: no pixel shows it.
    while (p > 0 && CellOfPixel(p - 1, scale) >= cell)
        --p;
    while (p < MINIMAP_SIZE && CellOfPixel(p, scale) < cell)
        ++p;
    return p;
}

void RenderMiniMapPixels(const TMiniMapSource& source, const TMiniMapRect& cells, std::uint16_t* pixels,
                         std::int32_t pitchPixels)
{
    const std::int32_t w = source.width, h = source.height;
    // Rejects rectangles wholly off the map. One that only touches an edge, or has its ends
    // reversed, passes but leaves the loops nothing to do.
    if (!pixels || cells.x0 > w || cells.x1 < 0 || cells.y0 > h || cells.y1 < 0)
        return;
    const std::int32_t x0 = std::max(cells.x0, 0), y0 = std::max(cells.y0, 0);
    const std::int32_t x1 = std::min(cells.x1, w), y1 = std::min(cells.y1, h);
    const std::int32_t pxBegin = MiniMapPixelFrom(x0, source.scaleX), pxEnd = MiniMapPixelFrom(x1, source.scaleX);
    const std::int32_t pyBegin = MiniMapPixelFrom(y0, source.scaleY), pyEnd = MiniMapPixelFrom(y1, source.scaleY);
    for (std::int32_t py = pyBegin; py < pyEnd; ++py) {
        std::uint16_t* row = pixels + static_cast<std::size_t>(py) * pitchPixels;
        // A false result is ignored on purpose: a pixel whose cell lies beyond the map keeps its
        // former value.
        for (std::int32_t px = pxBegin; px < pxEnd; ++px)
            MiniMapPixelColor(source, px, py, row[px]);
    }
    if (!(source.scaleX > 0.0f) || !(source.scaleY > 0.0f))
        return;
    const std::uint16_t white = (source.makeColor ? source.makeColor : MakeColor16)(255, 255, 255);
    // Redraws the points outside the rectangle too. Those inside may just have been painted over,
    // and repeating the others changes nothing.
    for (const TMapPoint& p : source.specialPoints) {
        const double fx = std::trunc(p.x / static_cast<double>(source.scaleX));
        const double fy = std::trunc(p.y / static_cast<double>(source.scaleY));
        if (fx >= 0.0 && fx < MINIMAP_SIZE && fy >= 0.0 && fy < MINIMAP_SIZE)
            pixels[static_cast<std::size_t>(fy) * pitchPixels + static_cast<std::size_t>(fx)] = white;
    }
}

std::vector<std::uint8_t> MiniMapImageBytes(const TMiniMapSource& source)
{
    std::vector<std::uint16_t> pixels(MINIMAP_PIXELS, 0);
    RenderMiniMapPixels(source, {0, 0, source.width, source.height}, pixels.data(), MINIMAP_SIZE);
    std::vector<std::uint8_t> bytes(MINIMAP_IMAGE_BYTES);
    // Written byte by byte in little-endian order, so the preview format does not depend on the
    // machine.
    for (int i = 0; i < MINIMAP_PIXELS; ++i)
        plat::WriteU16LE(bytes.data() + 2 * i, pixels[static_cast<std::size_t>(i)]);
    return bytes;
}

// ---- lifecycle and geometry ---------------------------------------------------------------------

bool MiniMapInit()
{
    // A second call without FreeMiniMap in between fails and leaves the existing picture in place.
    if (g_pMiniMapSurface) {
        ReportError("MiniMapInit() FAILED");
        return false;
    }
    g_pMiniMapSurface = CreateOffscreenSurface(MINIMAP_SIZE, MINIMAP_SIZE, 0, true);
    if (!g_pMiniMapSurface) {
        ReportError(kCreateFailed);
        return false;
    }
    FillSurface(g_pMiniMapSurface, 0);
    SetMiniMapGeometry();
    // Frame pictures left from earlier are released before their pointers are overwritten.
    plat::ReleaseSurface(g_pMiniMapBevelUp);
    plat::ReleaseSurface(g_pMiniMapBevelLeft);
    g_pMiniMapBevelUp = LoadBevel(kBevelUpName);
    g_pMiniMapBevelLeft = LoadBevel(kBevelLeftName);
    LoadLandColorsIfMissing();
    // A bank that survives is reused. An empty one is dropped, so that AddMiniMapIndicator sees
    // null and declines. Neither this nor a missing frame picture makes the initialisation fail.
    if (!g_pMiniMapIndicatorBank) {
        g_pMiniMapIndicatorBank = new TAnimationBank(MINIMAP_INDICATOR_FOLDER, 1);
        if (g_pMiniMapIndicatorBank->Count() == 0) {
            ReportError2("FAILED: ", MINIMAP_INDICATOR_FOLDER);
            delete g_pMiniMapIndicatorBank;
            g_pMiniMapIndicatorBank = nullptr;
        }
    }
    return true;
}

void FreeMiniMap()
{
    plat::ReleaseSurface(g_pMiniMapSurface);
    plat::ReleaseSurface(g_pMiniMapBevelUp);
    plat::ReleaseSurface(g_pMiniMapBevelLeft);
    // The indicators go before the bank, because they point at its sprite sets.
    ReleaseIndicators();
    delete g_pMiniMapIndicatorBank;
    g_pMiniMapIndicatorBank = nullptr;
}

void SetMiniMapGeometry()
{
    {
        // The lock covers just the position the mouse thread reads; the scales below belong to the
        // main thread. On a 1024 x 768 screen left becomes 811 and top 555, or 755 while hidden.
        // The floor at 0 keeps a small screen from wrapping the unsigned values.
        std::lock_guard lock(g_InputLock);
        g_MiniMapLeft = static_cast<std::uint16_t>(std::max(0, g_ScreenWidth - MINIMAP_MARGIN));
        // The top follows the shown flag: a hidden minimap keeps its tab at the bottom edge after
        // a screen-mode change, and its empty place takes no clicks.
        g_MiniMapTop = static_cast<std::uint16_t>(
            std::max(0, g_ScreenHeight - (g_bMiniMapShown ? MINIMAP_MARGIN : MINIMAP_HIDDEN_MARGIN)));
    }
    // 0.005 is 1/200, one minimap pixel's share of the map.
    g_MiniMapScaleX = static_cast<float>(g_MapWidth) * 0.005f;
    g_MiniMapScaleY = static_cast<float>(g_MapHeight) * 0.005f;
    // An unset map size gives 0 instead of a division by zero.
    g_MiniMapPixelScaleX = g_MapWidth ? 200.0f / (static_cast<float>(g_MapWidth) * 96.0f) : 0.0f;
    g_MiniMapPixelScaleY = g_MapHeight ? 200.0f / (static_cast<float>(g_MapHeight) * 24.0f) : 0.0f;
}

void HideMiniMap()
{
    {
        // Flag and top edge change in one locked section, so the mouse thread cannot see a hidden
        // minimap with the shown area.
        std::lock_guard lock(g_InputLock);
        g_bMiniMapShown = 0;
        g_MiniMapTop = static_cast<std::uint16_t>(std::max(0, g_ScreenHeight - MINIMAP_HIDDEN_MARGIN));
    }
}

void ShowMiniMap()
{
    {
        std::lock_guard lock(g_InputLock);
        g_bMiniMapShown = 1;
        g_MiniMapTop = static_cast<std::uint16_t>(std::max(0, g_ScreenHeight - MINIMAP_MARGIN));
    }
    // Redraws were dropped while the flag was clear, so the picture may be stale anywhere and is
    // computed whole. This must follow the setting of the flag, or it would be dropped as well.
    RedrawMiniMap(nullptr);
}

void RedrawMiniMap(const TMiniMapRect* cells)
{
    if (!g_bMiniMapShown || !g_pMiniMapSurface)
        return;
    const TMiniMapSource source = TMiniMapSource::FromLoadedMap(true);
    if (!source.cells)
        return;
    plat::LockedArea area;
    if (!g_pMiniMapSurface->Lock(nullptr, area))
        return;
    const TMiniMapRect all{0, 0, source.width, source.height};
    // The surface's pitch is in bytes, the renderer's in 16-bit pixels, hence the halving.
    RenderMiniMapPixels(source, cells ? *cells : all, reinterpret_cast<std::uint16_t*>(area.bits), area.pitch / 2);
    g_pMiniMapSurface->Unlock();
}

void RedrawMiniMapCells(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    const TMiniMapRect cells{x0, y0, x1, y1};
    RedrawMiniMap(&cells);
}

// ---- the frame ----------------------------------------------------------------------------------

namespace {

void DrawUnitDots(const plat::LockedArea& area)
{
    TMiniMapServices& s = MiniMapServices();
    const std::uint16_t special = SelectionColor();
    for (std::uint8_t p = 0; p < PLAYER_COLORS; ++p) {
        // An unbound slot counts as an inactive player. Where dots share a pixel, the later player
        // and the later unit in the list win.
        if (!KORVELA_BOUND(s, PlayerActive) || !s.PlayerActive(p) || !KORVELA_BOUND(s, ForEachUnit))
            continue;
        const std::uint16_t own = g_PlayerColors16[p];
        const bool local = p == MyPlayer;
        s.ForEachUnit(p, [&](const TMiniMapUnit& u) {
            if (u.dead || !u.shown)
                return;
            SetCellPixel(area, u.mapX, u.mapY, local && u.selected ? special : own);
        });
    }
}

void DrawSelectedHouse(const plat::LockedArea& area)
{
    TMiniMapServices& s = MiniMapServices();
    TMiniMapHouse h;
    if (!KORVELA_BOUND(s, LocalSelectedHouse) || !s.LocalSelectedHouse(h))
        return;
    const std::uint16_t special = SelectionColor();
    const std::int32_t x = h.rallyX, y = h.rallyY;
    // The cross blinks, three frames on and three off. The limits keep its arms, one column and
    // two rows long, inside the map; a rally point nearer the border gets no cross.
    if (g_FrameCounter % 6 < 3 && x >= 3 && x < g_MapWidth - 2 && y >= 4 && y < g_MapHeight - 3) {
        const plat::Point cross[5] = {{x, y}, {x, y - 2}, {x - 1, y}, {x, y + 2}, {x + 1, y}};
        for (const plat::Point& c : cross)
            SetCellPixel(area, c.x, c.y, special);
    }
    // The same cells that placing the house wrote.
    for (const plat::Point& c : FootprintCells({h.x, h.y}, h.rows, h.cells))
        if (CellPointInMap(c))
            SetCellPixel(area, c.x, c.y, special);
}

void DrawViewFrame()
{
    plat::DrawContext dc(g_pDDSBack);
    if (!dc || !(g_MiniMapScaleX > 0.0f) || !(g_MiniMapScaleY > 0.0f))
        return;
    // Example with scale 1.28, left 811, view column 64 and 16 columns: x0 = 50 + 811 - 2 = 859
    // and x1 = 12.5 + 859 + 3, cut to 874. The far corner is built on the truncated near one, so
    // the frame keeps its size while the view scrolls.
    const auto x0 = static_cast<std::int32_t>(g_ViewX / g_MiniMapScaleX + g_MiniMapLeft - 2);
    const auto y0 = static_cast<std::int32_t>(g_ViewY / g_MiniMapScaleY + g_MiniMapTop + 2);
    const auto x1 = static_cast<std::int32_t>(g_ViewCols / g_MiniMapScaleX + x0 + 3);
    const auto y1 = static_cast<std::int32_t>(g_ViewRows / g_MiniMapScaleY + y0 - 1);
    const plat::Pen old = dc.SelectPen({plat::kPenSolid, 0, 0x0000FF});
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y0);
    dc.LineTo(x1, y1);
    dc.LineTo(x0, y1);
    dc.LineTo(x0, y0);
    dc.SelectPen(old);
}

void RunIndicators(bool draw)
{
    if (g_MiniMapIndicators.empty())
        return;
    // Without a device the indicators still advance and expire; only the drawing is skipped.
    draw = draw && g_pD3DDevice != nullptr;
    if (draw) {
        g_pD3DDevice->SetRenderState(D3DState::AlphaBlendEnable, 1);
        g_pD3DDevice->BeginScene();
    }
    // The index moves on only past a live indicator: after an erase the next one already sits at
    // the same index.
    for (std::size_t i = 0; i < g_MiniMapIndicators.size();) {
        TAnimationStruct* a = g_MiniMapIndicators[i];
        a->Update();
        if (a->m_bFinished) {
            delete a;
            g_MiniMapIndicators.erase(g_MiniMapIndicators.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Stepped before the drawing test, whose continue would otherwise repeat the same
        // indicator forever.
        ++i;
        const TAnimationSprites* set = a->m_pSprites;
        if (!draw || !set)
            continue;
        const auto frame = static_cast<std::uint8_t>(a->m_Position);
        const float w = set->m_Width, h = set->m_Height;
        // The stored position is the sprite's centre: a 32-pixel-wide sprite at 100 with left 811
        // starts at 811 + 100 - 16 = 895.
        DrawQuad2D(set->FrameTexture(frame), g_MiniMapLeft + std::trunc(a->m_X) - w / 2,
                   g_MiniMapTop + std::trunc(a->m_Y) - h / 2, w, h);
    }
    if (draw) {
        g_pD3DDevice->EndScene();
        g_pD3DDevice->SetRenderState(D3DState::AlphaBlendEnable, 0);
    }
}

} // namespace

void DrawMiniMap()
{
    if (!g_pDDSBack)
        return;
    const int sw = g_pDDSBack->Width(), sh = g_pDDSBack->Height();
    const std::int32_t left = g_MiniMapLeft, top = g_MiniMapTop;
    if (!g_bMiniMapShown) {
        if (g_pMiniMapBevelUp)
            BltSurfaceClipped(g_pDDSBack, g_pMiniMapBevelUp, sw, sh, nullptr, left - 8, top - 36, true);
        // Alerts keep their time while the map is folded away.
        RunIndicators(false);
        return;
    }
    if (!g_pMiniMapSurface)
        return;
    BltSurfaceClipped(g_pDDSBack, g_pMiniMapSurface, sw, sh, nullptr, left, top, false);
    if (g_pMiniMapBevelLeft)
        BltSurfaceClipped(g_pDDSBack, g_pMiniMapBevelLeft, sw, sh, nullptr, left - 10, top - 8, true);
    if (g_pMiniMapBevelUp)
        BltSurfaceClipped(g_pDDSBack, g_pMiniMapBevelUp, sw, sh, nullptr, left - 8, top - 36, true);

    const plat::Rect rect{left, top, left + MINIMAP_SIZE, top + MINIMAP_SIZE};
    plat::LockedArea area;
    // The order sets what covers what: unit dots lie under the fog, the selected house and the
    // view frame above it. The lock is given up before the fog is blitted and taken again for the
    // house. If the first lock fails, all of these are left out of this frame, but the indicators
    // still run.
    if (g_pDDSBack->Lock(&rect, area)) {
        DrawUnitDots(area);
        g_pDDSBack->Unlock();
        if (g_bFogOfWar && !g_bEditorMode && g_FogMiniSurface)
            BltSurfaceClipped(g_pDDSBack, g_FogMiniSurface, sw, sh, nullptr, left, top, true);
        if (g_pDDSBack->Lock(&rect, area)) {
            DrawSelectedHouse(area);
            g_pDDSBack->Unlock();
        }
        DrawViewFrame();
    }
    RunIndicators(true);
}

bool AddMiniMapIndicator(std::uint8_t set, std::int32_t cellX, std::int32_t cellY, std::uint16_t repeats)
{
    // Loads the set on demand. Everything that can fail is checked before the indicator is
    // allocated, including a cell that falls outside the picture.
    if (!g_pMiniMapIndicatorBank || !g_pMiniMapIndicatorBank->Load(MINIMAP_INDICATOR_FOLDER, set))
        return false;
    TAnimationSprites* sprites = g_pMiniMapIndicatorBank->Set(set);
    std::int32_t px = 0, py = 0;
    if (!sprites || sprites->m_Count == 0 || !CellToPixel(cellX, cellY, px, py))
        return false;
    auto* a = new TAnimationStruct;
    a->SetSprites(sprites, false);
    a->m_X = static_cast<float>(px);
    a->m_Y = static_cast<float>(py);
    a->m_Repeat = repeats;
    // Ownership passes to the list; RunIndicators deletes the indicator once it has finished.
    g_MiniMapIndicators.push_back(a);
    return true;
}

// ---- the mouse ----------------------------------------------------------------------------------

bool IsPointInMiniMap(std::int32_t x, std::int32_t y)
{
    // The area reaches the screen's edges, so it includes the border strip beyond the 200-pixel
    // picture: with left 811 on a 1024-wide screen, x from 812 to 1023 counts.
    return g_MiniMapLeft < x && x < g_ScreenWidth && g_MiniMapTop < y && y < g_ScreenHeight;
}

bool IsPointInMiniMapPanel(std::int32_t x, std::int32_t y)
{
    return g_MiniMapLeft < x && x < g_ScreenWidth && g_PanelTop < y && y < g_ScreenHeight;
}

plat::Point MiniMapClickOrigin(std::int32_t mx, std::int32_t my)
{
    // Centres the view on the clicked cell. With mouse 912, left 811, 16 columns and scale 1.28:
    // (101 - 6.25) * 1.28 = 121.28, so the view starts at 121 and its middle is 129, the cell
    // under pixel 101. The upper bound on v keeps the integer cast in range.
    auto axis = [](std::int32_t mouse, std::int32_t edge, std::int32_t viewSize, float scale) {
        if (!(scale > 0.0f))
            return std::int32_t{2};
        const double v = std::trunc((mouse - edge - (viewSize / static_cast<double>(scale)) * 0.5) * scale);
        // Near the near edge the view stays two cells in, never at 0 or 1.
        return v > 1.0 && v < 1.0e9 ? static_cast<std::int32_t>(v) : std::int32_t{2};
    };
    std::int32_t x = axis(mx, g_MiniMapLeft, g_ViewCols, g_MiniMapScaleX);
    std::int32_t y = axis(my, g_MiniMapTop, g_ViewRows, g_MiniMapScaleY);
    // The view stops 10 rows short of the bottom and 2 columns short of the right edge: 256 rows
    // with 60 in view give a last origin row of 186.
    const std::int32_t lastRow = static_cast<std::int32_t>(g_MapHeight) - g_ViewRows - 10;
    const std::int32_t lastColumn = static_cast<std::int32_t>(g_MapWidth) - g_ViewCols - 2;
    // A map smaller than the view puts these bounds below zero; the origin never goes negative.
    y = std::max(0, std::min(y, lastRow));
    x = std::max(0, std::min(x, lastColumn));
    return {x, y};
}

void ProcessMiniMap(std::uint8_t flag)
{
    // Takes no lock because the caller already holds g_InputLock; the work waits for the main
    // thread's call with a nonzero flag.
    if (flag == 0) {
        g_MiniMapClick = 1;
        return;
    }
    {
        // Mouse position and origin are read and written in one section. It ends before ScrollMap,
        // which takes the same lock to write the view's position.
        std::lock_guard lock(g_InputLock);
        const plat::Point origin = MiniMapClickOrigin(g_MouseX, g_MouseY);
        g_ViewX = static_cast<std::uint16_t>(origin.x);
        g_ViewY = static_cast<std::uint16_t>(origin.y);
    }
    g_ViewDepthBase = 0;
    // Cancels edge, key or centring scrolling in progress, which could otherwise carry the view
    // away from the clicked place.
    g_ScrollFlag = 0;
    // The view has jumped instead of shifting by a step, so fog and view are both asked for a
    // complete pass before the rebuild.
    RequestFullFogPass();
    g_bMapViewDirty = 1;
    // Recomputes the pixel origin and the cursor's map point and cell, and rebuilds the view whole.
    ScrollMap(0, 0);
}

// ---- the preview picture ------------------------------------------------------------------------

bool WriteMiniMapImage(TOfStreamMemory& out)
{
    const std::vector<std::uint8_t> bytes = MiniMapImageBytes(TMiniMapSource::FromLoadedMap(false));
    out.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return true;
}

plat::Texture* CreateMiniMap(TIfStreamMemory& in)
{
    // Checked up front, so the row loop below cannot run out of data halfway through the texture.
    if (in.Remaining() < MINIMAP_IMAGE_BYTES) {
        ReportError(kCreateFailed);
        return nullptr;
    }
    plat::Texture* texture = CreateTextureSurface(MINIMAP_SIZE, MINIMAP_SIZE);
    plat::TextureLock lock;
    // Either failure ends here; a texture that was made but could not be locked is released first.
    if (!texture || !texture->Lock(lock)) {
        if (texture)
            texture->Release();
        ReportError(kCreateFailed);
        return nullptr;
    }
    // Clears any texels beyond the picture's rows and columns, which the loop does not write.
    texture->Fill(0);
    // Row by row: the texture's rows may be wider than the picture's.
    for (int y = 0; y < MINIMAP_SIZE; ++y)
        in.Read(lock.bits + static_cast<std::size_t>(y) * lock.pitch, MINIMAP_SIZE * 2);
    texture->Unlock();
    return texture;
}

std::string MiniMapPreviewPath(const std::string& mapPath)
{
    // The last four characters are cut without checking that they are an extension: "Maps\\a.map"
    // becomes "Maps\\a_m.min".
    if (mapPath.size() < 4)
        return {};
    return mapPath.substr(0, mapPath.size() - 4) + "_m.min";
}

bool SaveMiniMapPreview(const char* mapPath)
{
    const std::string path = MiniMapPreviewPath(mapPath ? mapPath : "");
    if (path.empty()) {
        ReportError2("No minimap preview for the map name ", mapPath ? mapPath : "");
        return false;
    }
    TOfStreamMemory out;
    WriteMiniMapImage(out);
    // Failed writes show up through Ok(), since WriteMiniMapImage returns true regardless.
    if (!out.Ok() || !out.SaveCompressed(path.c_str())) {
        ReportError2("Minimap preview not written: ", path);
        return false;
    }
    return true;
}

plat::Texture* ReadMiniMapPreview(std::span<const std::uint8_t> file, const char* pathForLog)
{
    std::uint32_t size = 0;
    std::uint8_t* raw = LoadCompressedBuffer(file, &size, pathForLog);
    if (!raw)
        return nullptr;
    // CreateMiniMap alone would accept a longer stream; a preview file must match exactly, so that
    // other compressed files are turned away.
    if (size != MINIMAP_IMAGE_BYTES) {
        FreeCompressedFile(raw);
        ReportErrorInt(std::string(pathForLog ? pathForLog : "") + ": not a minimap picture, bytes ", size);
        return nullptr;
    }
    TIfStreamMemory in(raw, static_cast<std::int32_t>(size));
    plat::Texture* texture = CreateMiniMap(in);
    // The stream reads from this buffer, so it is freed only after CreateMiniMap has copied the
    // rows into the texture.
    FreeCompressedFile(raw);
    return texture;
}

plat::Texture* LoadMiniMapPreview(const char* previewPath)
{
    std::vector<std::uint8_t> file;
    if (!previewPath || !ReadGameFile(previewPath, file)) {
        ReportError2("Minimap preview missing: ", previewPath ? previewPath : "");
        return nullptr;
    }
    return ReadMiniMapPreview(file, previewPath);
}

// ---- services -----------------------------------------------------------------------------------

TMiniMapServices& MiniMapServices()
{
    return g_Services;
}


void FitMiniMapToMap()
{
    // Sets the scales alone and leaves the screen position as it is. The map's width and height
    // must already be set and nonzero, as both divide below.
    g_MiniMapScaleX = g_MapWidth * 0.005f;
    g_MiniMapScaleY = g_MapHeight * 0.005f;
    g_MiniMapPixelScaleX = 200.0f / (static_cast<float>(g_MapWidth) * 96.0f);
    g_MiniMapPixelScaleY = 200.0f / (static_cast<float>(g_MapHeight) * 24.0f);
}
