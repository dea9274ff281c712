/*
 * Keeps the map's water as a grid of 16-bit cells, two columns to a map cell, where 0 is dry, a
 * plain value is open water and a value with the coast bit names an entry in the coast zone table.
 * CreateWaterGrid has to size the grid before LoadWater can fill it from a map block or the
 * editor's brushes can paint it. Tile queries lift a tile by the height map and then look up one
 * cell. Coast cells and the zone table depend on each other, so removing a zone renumbers the
 * cells that name later ones. Writes to the grid raise a shared change counter that other code can
 * compare.
 */
#include "world/map/water.h"
#include "world/map/site_queries.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/geometry.h"
#include "core/memory_stream.h"
#include "devices/animation.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "devices/quads.h"
#include "platform/draw.h"
#include "platform/texture.h"
#include "world/combat/ships.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/units/unit.h"

// May be null: the free functions below that go through it test it first, and then answer as for a
// map without water.
TWaterMap* g_pWater = nullptr;
// Starts as 1 and is cleared by LoadWater when more than a third of the cells are open water.
std::uint32_t g_bLandMap = 1;

TWaterServices g_WaterServices{};

// Only the first set is asked. An animation that failed to load has no sets and so counts 0
// frames.
int TWaterAnimation::FrameCount() const
{
    return sets.empty() || !sets[0] ? 0 : sets[0]->m_Count;
}

// Gives null when nothing is loaded. The index is handed on as it comes, so callers keep it below
// FrameCount().
plat::Texture* TWaterAnimation::FrameTexture(int index) const
{
    return sets.empty() || !sets[0] ? nullptr : sets[0]->FrameTexture(index);
}

namespace {
// Main thread only, as the water maps (WaterGridChanges).
std::uint64_t g_WaterGridChanges = 0;
} // namespace

// A caller keeps the number it last saw and compares for inequality: a different number means the
// grid may have changed, not that it surely did.
std::uint64_t WaterGridChanges()
{
    return g_WaterGridChanges;
}

// The counter moves on construction as well as destruction, so results kept from one water object
// are not taken as current for the next one.
TWaterMap::TWaterMap()
{
    ++g_WaterGridChanges;
    InitWater();
}

TWaterMap::~TWaterMap()
{
    ++g_WaterGridChanges;
    FreeWater();
}

// Sets the starting brush state and loads the pictures. Either animation failing ends the set-up
// at that point, so the light spots, the cover surface and the minimap colour are then left unset.
// The grid is not made here; that waits for CreateWaterGrid, which knows the map's size.
void TWaterMap::InitWater()
{
    FreeCoastLines();
    CoastZoneCount = 0;
    m_CurrentLook = 1;
    m_CurrentKind = 0;
    m_pBrushTexture = LoadTextureFromFile("Data\\Misc\\Water\\Brush.bmp");
    if (!LoadWaterAnimation(m_WaterAnim[0], "Data\\Misc\\Water\\Anim0\\Anim_", 1)) {
        ReportError("m_WaterAnim[0] FAILED");
        return;
    }
    // Speaks for the first animation alone: it is already set if the coast animation then fails to
    // load.
    m_WaterAnimLoaded = 1;
    if (!LoadWaterAnimation(m_CoastWaterAnim[0], "Data\\Misc\\Water\\CoastWater0_", 1)) {
        ReportError("m_CoastWaterAnim[0] FAILED");
        return;
    }
    for (int i = 0; i < WATER_LIGHT_SPOTS; ++i) {
        const std::string path = "Data\\Misc\\Water\\LightSpots\\LSpot" + std::to_string(i) + ".444";
        TLightSpotPicture& p = m_LightSpotPictures[i];
        // A picture that fails to load leaves a null texture and does not stop the others;
        // SetWaterCellAnimIndex refuses to place such a spot.
        p.texture = Load444Texture(path.c_str());
        if (p.texture) {
            p.width = static_cast<std::uint16_t>(p.texture->Width());
            p.height = static_cast<std::uint16_t>(p.texture->Height());
        }
    }
    // Only the editor needs this surface up front; CoverTest makes it on demand if it is still
    // absent.
    if (g_bEditorMode && !m_pCoverSurface)
        m_pCoverSurface = CreateOffscreenSurface(WATER_CELL_WIDTH, WATER_CELL_HEIGHT, 0, true);
    m_WaterColor = MakeColor16(WATER_MINIMAP_RGB[0], WATER_MINIMAP_RGB[1], WATER_MINIMAP_RGB[2]);
}

void TWaterMap::FreeCoastLines()
{
    // Unlinked one block at a time, so a long chain never recurses through destructors.
    std::unique_ptr<TCoastLineBlock> next = std::move(m_CoastLines.next);
    // The move assignment takes the following block out of the current one before the current one
    // is deleted, so each block dies with an empty next.
    while (next)
        next = std::move(next->next);
    // The first block is part of this object and is not freed, only marked empty for reuse.
    m_CoastLines.used = 0;
}

// Loads count archives named basePath, then the number, then ".les", so "Anim_" with count 1 reads
// "Anim_0.les". It is all or nothing: one archive that yields no frames empties the sets again,
// and FrameCount() then gives 0.
bool TWaterMap::LoadWaterAnimation(TWaterAnimation& animation, const char* basePath, int count)
{
    animation.sets.clear();
    animation.currentFrame = 0.0f;
    for (int i = 0; i < count; ++i) {
        auto set = std::make_unique<TAnimationSprites>();
        const std::string path = std::string(basePath) + std::to_string(i) + ".les";
        if (set->LoadAnimationFromArhive(path.c_str(), ANIMATION_FORMAT_4444) <= 0) {
            animation.sets.clear();
            return false;
        }
        animation.sets.push_back(std::move(set));
    }
    return true;
}

// Releases everything InitWater and CreateWaterGrid acquired. Pointers are nulled and containers
// emptied on the way, so a second call finds nothing left to free.
void TWaterMap::FreeWater()
{
    if (m_pBrushTexture) {
        m_pBrushTexture->Release();
        m_pBrushTexture = nullptr;
    }
    FreeWaterGrid();
    for (TWaterAnimation& a : m_WaterAnim)
        a = TWaterAnimation{};
    for (TWaterAnimation& a : m_CoastWaterAnim)
        a = TWaterAnimation{};
    m_WaterAnimLoaded = 0;
    delete m_pCoverSurface;
    m_pCoverSurface = nullptr;
    for (TLightSpotPicture& p : m_LightSpotPictures) {
        if (p.texture)
            p.texture->Release();
        p = TLightSpotPicture{};
    }
    m_LightSpots.clear();
    m_LightSpots.shrink_to_fit();
    FreeCoastLines();
}

// Lays out an all-dry grid for a map, dropping the old grid, zones and ship grid first. On refusal
// the sizes stay 0, so the map simply has no water cells.
bool TWaterMap::CreateWaterGrid(std::uint16_t mapWidth, std::uint16_t mapHeight)
{
    FreeWaterGrid();
    // Sizes kept over the freed grid would let a later cell read index past it.
    m_Width = 0;
    m_Height = 0;
    m_CellCount = 0;
    // The grid has two columns per map cell and keeps its width in 16 bits: 32767 doubles to
    // 65534, which still fits, while 32768 would wrap to 0.
    if (mapWidth > 0x7FFF) {
        ReportErrorInt("CreateWaterGrid: map too wide ", mapWidth);
        return false;
    }
    m_Width = static_cast<std::uint16_t>(mapWidth * 2);
    m_Height = mapHeight;
    // 0.005 is one 200th, so the factor is the number of grid columns per pixel of a minimap 200
    // pixels wide; 400 columns give 2.
    m_MiniMapFactorX = static_cast<float>(m_Width * 0.005);
    m_MiniMapFactorY = static_cast<float>(m_Height * 0.005);
    // Widened before multiplying. The largest grid, 65534 by 65535, has 4294770690 cells and still
    // fits in 32 bits.
    m_CellCount = static_cast<std::uint32_t>(m_Width) * m_Height;
    m_pShipGrid = std::make_unique<TShipGrid>(mapWidth, mapHeight / 2u);
    // A map may come without a water block (dry ground): its grid is rebuilt from this water all
    // the same, as buildings go up, instead of reporting water that was never read.
    m_pShipGrid->m_pWater = this;
    SetWaterScreenParams();
    m_Grid.assign(m_CellCount, 0);
    ++g_WaterGridChanges;
    // The editor keeps the zone table at its full length, with CoastZoneCount telling how many
    // entries are in use. Outside the editor the table is only as long as needed.
    if (g_bEditorMode)
        m_Zones.assign(MAX_COAST_NUM, TCoastZone{});
    CoastZoneCount = 0;
    return true;
}

bool CreateWaterGrid(std::uint16_t width, std::uint16_t height)
{
    // The map can be set up before any water object exists (tools, tests of other layers).
    return !g_pWater || g_pWater->CreateWaterGrid(width, height);
}

// Empties the grid but leaves the width, height and cell count as they were. That is why readers
// compare the grid's size with m_CellCount before indexing, and why CreateWaterGrid zeroes the
// sizes itself.
void TWaterMap::FreeWaterGrid()
{
    m_pShipGrid.reset();
    m_Zones.clear();
    m_Zones.shrink_to_fit();
    CoastZoneCount = 0;
    m_Grid.clear();
    m_Grid.shrink_to_fit();
    ++g_WaterGridChanges;
}

void TWaterMap::ClearWaterGrid()
{
    FillGrid(0);
}

void TWaterMap::FillGrid(std::uint16_t value)
{
    std::fill(m_Grid.begin(), m_Grid.end(), value);
    ++g_WaterGridChanges;
}

// Takes over the given cells without touching the sizes, so the vector must hold m_CellCount cells
// in row order.
void TWaterMap::ReplaceGrid(std::vector<std::uint16_t> grid)
{
    m_Grid = std::move(grid);
    ++g_WaterGridChanges;
}

// Picks how many grid columns and rows the view shows at the current screen width, then sizes the
// light spot list from them. A width not in the list keeps the counts set before.
void TWaterMap::SetWaterScreenParams()
{
    switch (g_ScreenWidth) {
    case 1024: m_VisibleCols = 22; m_VisibleRows = 32; break;
    case 1152: m_VisibleCols = 24; m_VisibleRows = 36; break;
    case 1280:
        m_VisibleCols = 27;
        m_VisibleRows = g_ScreenHeight == 1024 ? 43 : 40;
        break;
    case 1600: m_VisibleCols = 35; m_VisibleRows = 51; break;
    default: break;
    }
    // A margin of 8 columns and 16 rows is added around the view: at width 1024 that makes (22 +
    // 8) * (32 + 16) = 1440 spots.
    m_LightSpotCapacity = static_cast<std::uint16_t>((m_VisibleCols + 8) * (m_VisibleRows + 16));
    m_LightSpots.clear();
    m_LightSpots.reserve(m_LightSpotCapacity);
    // The counts can still be 0 at an unlisted width, and the steps divide by them. Over all
    // visible columns the steps add up to just under 3; the V step is negative, so V falls as the
    // rows go down.
    if (m_VisibleCols > 0 && m_VisibleRows > 0) {
        m_TexStepU = 3 * 0.99999f / m_VisibleCols;
        m_TexStepV = -3 * 0.99999f / m_VisibleRows;
    }
}

std::uint16_t TWaterMap::Cell(std::int32_t column, std::int32_t row) const
{
    return InGrid(column, row) ? m_Grid[static_cast<std::size_t>(row) * m_Width + column] : 0;
}

// A cell outside the grid is ignored, yet the counter still moves, so callers may pass coordinates
// unchecked at the cost of a needless refresh.
void TWaterMap::SetCell(std::int32_t column, std::int32_t row, std::uint16_t value)
{
    if (InGrid(column, row))
        m_Grid[static_cast<std::size_t>(row) * m_Width + column] = value;
    ++g_WaterGridChanges;
}

// Resolves a cell to its water value. An open cell carries the value itself; a coast cell holds a
// zone number, and the value is kept once in that zone. A number beyond the table reads as 0,
// which is dry.
std::uint16_t TWaterMap::CellWaterValue(std::uint16_t cell) const
{
    if (!(cell & WATER_COAST_BIT))
        return cell;
    const std::uint16_t zone = cell & WATER_ZONE_MASK;
    return zone < CoastZoneCount && zone < m_Zones.size() ? m_Zones[zone].value : 0;
}

namespace {

// 0 is dry, 1 open water, 2 coast.
std::uint8_t KindOfCell(std::uint16_t cell)
{
    if (cell == 0)
        return 0;
    return (cell & WATER_COAST_BIT) ? 2 : 1;
}

// The coordinates are narrowed to 16 bits, so callers must rule out negative ones first. Without a
// height map the ground counts as flat.
std::int32_t TileHeight(std::int32_t x, std::int32_t y)
{
    return g_pHeightMap ? GetHeightFromMap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)) : 0;
}

} // namespace

std::uint8_t TWaterMap::GetWaterKind(std::int32_t x, std::int32_t y) const
{
    // The bounds are tested here although WaterGridKindAtCell tests them again, because the height
    // is looked up before that call is entered.
    if (m_Grid.size() < m_CellCount || x < 0 || y < 0 || x >= m_Width / 2 || y >= m_Height)
        return 0;
    return WaterGridKindAtCell(m_Grid.data(), m_Width, m_Height, x, y, TileHeight(x, y));
}

std::uint8_t WaterGridKindAtCell(const std::uint16_t* grid, std::int32_t columns, std::int32_t rows, std::int32_t x,
                                 std::int32_t y, std::int32_t height)
{
    const std::int32_t w = columns / 2;
    if (grid == nullptr || x < 0 || y < 0 || x >= w || y >= rows)
        return 0;
    // Even map rows sit half a cell to the left. Cell (10, 5) is at pixel 960 and cell (10, 4) at
    // 912, which are grid columns 20 and 19. Vertically, row 5 with height 30 gives 120 - 30 = 90,
    // which is grid row 3.
    const std::int32_t px = (2 * x - ((y & 1) == 0 ? 1 : 0)) * 48;
    const std::int32_t py = y * 24 - height;
    // Leaves out points at the map's rim. The lower limits also keep the divisions below from
    // seeing a negative value, which would round towards 0 and land in the first row or column.
    if (px < 1 || py < 26 || px >= w * 96 - 100 || py >= rows * 24 - 25)
        return 0;
    const std::int32_t column = px / WATER_CELL_WIDTH;
    const std::int32_t row = py / WATER_CELL_HEIGHT;
    if (column >= columns || row >= rows)
        return 0;
    return KindOfCell(grid[static_cast<std::size_t>(row) * columns + column]);
}

bool TWaterMap::IsTileOnWater(std::int32_t x, std::int32_t y) const
{
    const std::int32_t w = m_Width / 2;
    // Three cells are kept clear on each side, so the neighbour's column and both height rows, y +
    // 1 and y - 1, are never negative. The size test covers a grid that has been freed while its
    // sizes remain.
    if (x < 3 || x > w - 4 || y < 3 || y > m_Height - 4 || m_Grid.size() < m_CellCount)
        return false;
    // The tile is read at the reference point of its south-east neighbour n, one row down, lifted
    // by the mean of n's height and that of the cell two rows above n. Every rebuild of the pass
    // maps asks this of each cell of its square, thousands of times a cycle, so the common case
    // reads the two heights straight from their layer and works the rest out directly: n is
    // (x + (y & 1), y + 1), its pixel column 96 * n.x - 48 on an even row (an odd y), which is grid
    // column 2x + (y & 1) whatever the height; the two lifted rows, (y + 1) * 24 - h1 and
    // (y - 1) * 24 - h2, sum to 48y - h1 - h2, and while neither is negative their halved sum over
    // 24 is that sum over 48, never below the tile's own row.
    const std::int32_t nx = x + (y & 1);
    const std::uint8_t* heights = g_pHeightMap;
    const std::size_t mapWidth = g_MapWidth;
    // The grid can be wider or taller than the height map, so the neighbour is checked against the
    // map itself before the direct read.
    if (heights == nullptr || static_cast<std::size_t>(nx) >= mapWidth || y + 1 >= g_MapHeight)
        return IsTileOnWaterOffMap(x, y);
    const std::size_t at = static_cast<std::size_t>(y + 1) * mapWidth + static_cast<std::size_t>(nx);
    const std::int32_t h1 = heights[at];
    const std::int32_t h2 = heights[at - 2 * mapWidth];
    // A height above its row's pixel position would lift that point over the map's top edge, and
    // the tile then counts as dry. Passing both tests also keeps the sum below from being
    // negative.
    if (h1 > (y + 1) * WATER_CELL_HEIGHT || h2 > (y - 1) * WATER_CELL_HEIGHT)
        return false;
    // For tile (10, 6) with h1 = 20 and h2 = 40 this is (288 - 60) / 48 = 4, so grid cell (20, 4)
    // is read.
    const std::int32_t row = (2 * WATER_CELL_HEIGHT * y - h1 - h2) / (2 * WATER_CELL_HEIGHT);
    return m_Grid[static_cast<std::size_t>(row) * m_Width + static_cast<std::size_t>(2 * x + (y & 1))] != 0;
}

// Works in place on a row-by-row array of columns * rows bytes. A tile whose byte is 0 is not
// asked about and stays 0; any other byte becomes 1 if the tile is on water and 0 if not. The
// answers match IsTileOnWater tile by tile, and the square may reach past the grid.
void TWaterMap::TilesOnWater(std::int32_t x0, std::int32_t y0, std::int32_t columns, std::int32_t rows,
                             std::uint8_t* asked) const
{
    // A pass-map rebuild asks its whole square at once: what IsTileOnWater works out per tile from
    // the square or its row alone (the bounds, the two height rows, the lifted rows' limits) is
    // taken once here, and the tiles whose reads all lie in the grid and the height map are
    // answered without a test of their own; the tiles beyond them are asked the long way.
    if (columns <= 0 || rows <= 0)
        return;
    const std::int32_t end = x0 + columns;
    const std::uint8_t* heights = g_pHeightMap;
    const std::int32_t mapWidth = g_MapWidth;
    const std::int32_t mapHeight = g_MapHeight;
    const bool gridFits = m_Grid.size() >= m_CellCount && heights != nullptr;
    const std::size_t gridWidth = m_Width;
    for (std::int32_t y = y0; y < y0 + rows; ++y, asked += columns) {
        const std::int32_t odd = y & 1;
        // Both start at the end, so a row that fails the test below goes through the first loop
        // whole and leaves the other two empty.
        std::int32_t from = end;
        std::int32_t to = end;
        if (gridFits && y >= 3 && y <= m_Height - 4 && y + 1 < mapHeight) {
            // Tiles 3 .. W - 4 of the grid, whose south-east neighbour (x + odd) lies in the height map.
            from = std::clamp<std::int32_t>(3, x0, end);
            // The end is exclusive. With a grid 200 columns wide and a map 100 cells wide it is
            // min(97, 100 - odd) = 97, so tile 96 is the last one taken the short way, as in
            // IsTileOnWater.
            to = std::clamp<std::int32_t>(std::min(m_Width / 2 - 3, mapWidth - odd), from, end);
        }
        for (std::int32_t x = x0; x < from; ++x)
            asked[x - x0] = asked[x - x0] != 0 && IsTileOnWater(x, y) ? 1 : 0;
        if (from < to) {
            // The row's shift is built into the pointer, so below[x] is the height of neighbour x
            // + odd; above is the same column two rows higher.
            const std::uint8_t* below = heights + static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(mapWidth) + odd;
            const std::uint8_t* above = below - 2 * static_cast<std::size_t>(mapWidth);
            const std::int32_t belowLimit = (y + 1) * WATER_CELL_HEIGHT;
            const std::int32_t aboveLimit = (y - 1) * WATER_CELL_HEIGHT;
            const std::int32_t lifted = 2 * WATER_CELL_HEIGHT * y;
            // Shifted by odd as well, so that index 2x reaches grid column 2x + odd.
            const std::uint16_t* grid = m_Grid.data() + odd;
            for (std::int32_t x = from; x < to; ++x) {
                const std::int32_t h1 = below[x];
                const std::int32_t h2 = above[x];
                // Within both limits the lifted sum is not negative, and its quotient a row of the grid.
                const bool inGrid = h1 <= belowLimit && h2 <= aboveLimit;
                // Worked out before the limits are consulted. A negative sum wraps to a huge row,
                // but the test of inGrid comes first in the condition below and stops the grid
                // from being indexed with it.
                const auto row = static_cast<std::uint32_t>(lifted - h1 - h2) / (2 * WATER_CELL_HEIGHT);
                std::uint8_t& tile = asked[x - x0];
                tile = tile != 0 && inGrid && grid[row * gridWidth + 2 * static_cast<std::size_t>(x)] != 0 ? 1 : 0;
            }
        }
        for (std::int32_t x = to; x < end; ++x)
            asked[x - x0] = asked[x - x0] != 0 && IsTileOnWater(x, y) ? 1 : 0;
    }
}

// The long way for IsTileOnWater, by the general coordinate functions. It forms the same mean of
// two lifted rows, and reads the result through Cell(), which answers dry outside the grid.
bool TWaterMap::IsTileOnWaterOffMap(std::int32_t x, std::int32_t y) const
{
    // A water grid laid out for another map than the heights' (tools, tests of one layer): a
    // neighbour off the map is reported and read at pixel row 0, one without heights at height 0.
    const auto liftedY = [](const plat::Point& p) -> std::int32_t {
        if (!CellPointInMap(p)) {
            ReportMapOverrun("GetCoordsUseTile");
            return 0;
        }
        return g_pHeightMap != nullptr ? GetCoordsUseTile(p).y : TileToPixel(p).y;
    };
    const plat::Point n = GetNeighbourPoint({x, y}, 2);
    const std::int32_t py1 = liftedY(n);
    const std::int32_t py2 = liftedY({n.x, n.y - 2});
    // Tested one by one, since the mean of a negative and a positive row could look valid.
    if (py1 < 0 || py2 < 0)
        return false;
    const std::int32_t px = TileToPixel(n).x;
    if (px < 0)
        return false;
    return Cell(px / WATER_CELL_WIDTH, ((py1 + py2) / 2) / WATER_CELL_HEIGHT) != 0;
}

// x and y are minimap pixels here, not map cells.
bool TWaterMap::IsTileInWaterGrid(std::int32_t x, std::int32_t y) const
{
    return m_Grid.size() >= m_CellCount && WaterGridAtMiniMapPixel(m_Grid.data(), m_Width, m_Height, x, y);
}

// Scales a pixel of the 200 by 200 minimap to the grid and tells whether the cell there holds any
// water, open or coast. On a grid 400 columns wide pixel 50 reads column 100, while pixel 200
// gives column 400, just past the end, and answers false.
bool WaterGridAtMiniMapPixel(const std::uint16_t* grid, std::int32_t columns, std::int32_t rows, std::int32_t x,
                             std::int32_t y)
{
    const float fx = x * static_cast<float>(columns * 0.005);
    const float fy = y * static_cast<float>(rows * 0.005);
    if (grid == nullptr || fx < 0 || fy < 0 || fx >= columns || fy >= rows)
        return false;
    const auto column = static_cast<std::int32_t>(std::floor(fx));
    const auto row = static_cast<std::int32_t>(std::floor(fy));
    return grid[static_cast<std::size_t>(row) * columns + column] != 0;
}

namespace {

// The water block as read: nothing of the game changes until the whole block has passed.
struct TWaterBlock {
    // Filled only when the parser is told to keep the grid, as are the zones; the two counts below
    // are set in both modes once the block has passed.
    std::vector<std::uint16_t> grid;
    std::vector<TCoastZone> zones;
    std::uint16_t zoneCount = 0;
    // Cells that are neither dry nor coast, which LoadWater weighs against the grid's size.
    std::uint32_t openWater = 0;
};

// keepGrid: the cells and zones are copied into the block; a check reads them where they lie.
bool ParseWaterBlock(TIfStreamMemory& in, std::uint32_t cellCount, TWaterBlock& block, bool keepGrid)
{
    // The block is laid out as the cells, two bytes each, then a 16-bit zone count, then the
    // zones. Halving what remains, instead of doubling the count, keeps a large cell count from
    // overflowing the comparison.
    if (in.Remaining() / 2 < static_cast<std::int64_t>(cellCount)) {
        ReportError("LoadWater: the water block ends inside the cells");
        return false;
    }
    // The cells are skipped now and read through this pointer later, because they can only be
    // checked against the zone count that follows them.
    const std::uint8_t* cells = in.Data() + in.Pos();
    in.Seek(in.Pos() + static_cast<std::int32_t>(cellCount) * 2);
    // Low byte first, put together from single bytes so that neither alignment nor the machine's
    // byte order matters: 0x34, 0x12 gives 0x1234.
    auto cellAt = [cells](std::uint32_t i) { return static_cast<std::uint16_t>(cells[2 * i] | (cells[2 * i + 1] << 8)); };
    std::uint16_t zoneCount = 0;
    if (!in.ReadU16(zoneCount)) {
        ReportError("LoadWater: the water block ends before the zone count");
        return false;
    }
    if (zoneCount > MAX_COAST_NUM) {
        ReportErrorInt("LoadWater: more coast zones than the table holds: ", zoneCount);
        return false;
    }
    std::vector<TCoastZone>& zones = block.zones;
    if (keepGrid)
        zones.assign(zoneCount, TCoastZone{});
    // When only checking, zone values are read into this one entry and overwritten by the next
    // zone.
    TCoastZone scratch;
    for (std::uint16_t z = 0; z < zoneCount; ++z) {
        TCoastZone& zone = keepGrid ? zones[z] : scratch;
        std::uint8_t arcCount = 0;
        in.ReadU8(arcCount);
        in.ReadU16(zone.value);
        // Every arc takes at least its point count byte, so fewer bytes than arcs means a cut
        // block. Testing this first also avoids making arcs for data that is not there.
        if (in.Failed() || in.Remaining() < arcCount) {
            ReportError("LoadWater: the water block ends inside a coast zone");
            return false;
        }
        if (keepGrid)
            zone.arcs.resize(arcCount);
        for (std::uint8_t a = 0; a < arcCount; ++a) {
            std::uint8_t pointCount = 0;
            // A point is two bytes, x then y.
            if (!in.ReadU8(pointCount) || in.Remaining() < 2 * pointCount) {
                ReportError("LoadWater: the water block ends inside a coast arc");
                return false;
            }
            if (!keepGrid) {
                in.Seek(in.Pos() + 2 * pointCount);
                continue;
            }
            TCoastArc& arc = zone.arcs[a];
            arc.points.resize(pointCount);
            for (TCoastPoint& p : arc.points) {
                in.ReadU8(p.x);
                in.ReadU8(p.y);
            }
        }
    }
    std::uint32_t openWater = 0;
    for (std::uint32_t i = 0; i < cellCount; ++i) {
        const std::uint16_t cell = cellAt(i);
        // After this test each coast cell names a zone that exists, which the lookups and the
        // renumbering in DestroyCoastWater build on.
        if ((cell & WATER_COAST_BIT) && (cell & WATER_ZONE_MASK) >= zoneCount) {
            ReportErrorInt("LoadWater: a coast cell names a zone beyond the table: ", cell & WATER_ZONE_MASK);
            return false;
        }
        if (cell != 0 && cell < WATER_COAST_BIT)
            ++openWater;
    }
    block.zoneCount = zoneCount;
    block.openWater = openWater;
    if (keepGrid) {
        block.grid.resize(cellCount);
        for (std::uint32_t i = 0; i < cellCount; ++i)
            block.grid[i] = cellAt(i);
    }
    return true;
}

} // namespace

// Runs the same checks as LoadWater without storing anything, for a map of the given size. The
// stream's position moves on. The width limit is that of CreateWaterGrid and keeps the cell count
// within 32 bits.
bool TWaterMap::CheckWaterBlock(TIfStreamMemory& in, std::uint16_t mapWidth, std::uint16_t mapHeight)
{
    TWaterBlock block;
    return mapWidth <= 0x7FFF && ParseWaterBlock(in, std::uint32_t{mapWidth} * 2u * mapHeight, block, false);
}

// The grid must already have its size from CreateWaterGrid, as m_CellCount decides how many cells
// are read.
bool TWaterMap::LoadWater(TIfStreamMemory& in)
{
    // Everything is parsed before anything changes, so a refused block leaves the water as it was.
    TWaterBlock block;
    if (!ParseWaterBlock(in, m_CellCount, block, true))
        return false;
    std::vector<std::uint16_t>& grid = block.grid;
    std::vector<TCoastZone>& zones = block.zones;
    const std::uint16_t zoneCount = block.zoneCount;
    const std::uint32_t openWater = block.openWater;

    ReplaceGrid(std::move(grid));
    // The editor's table goes back to full length and the zones are moved to its front. They fit,
    // because the parser refuses more than MAX_COAST_NUM.
    if (g_bEditorMode) {
        m_Zones.assign(MAX_COAST_NUM, TCoastZone{});
        std::move(zones.begin(), zones.end(), m_Zones.begin());
    } else {
        m_Zones = std::move(zones);
    }
    CoastZoneCount = zoneCount;
    // A grid of 300 cells needs at least 101 of open water to clear the flag; with fewer it keeps
    // its value. Coast cells are not counted.
    if (openWater > m_CellCount / 3)
        g_bLandMap = 0;
    // Done last, since the ship grid is rebuilt from this object and needs the new cells and zones
    // in place.
    if (m_pShipGrid) {
        m_pShipGrid->m_pWater = this;
        m_pShipGrid->RebuildShipGrid(nullptr);
    }
    return true;
}

// Writes the layout ParseWaterBlock reads. Arc and point counts go out as single bytes, so a zone
// may hold at most 255 arcs and an arc 255 points for the block to read back.
bool TWaterMap::SaveWater(TOfStreamMemory& out) const
{
    for (std::uint16_t cell : m_Grid)
        out.WriteU16(cell);
    out.WriteU16(CoastZoneCount);
    for (std::uint16_t i = 0; i < CoastZoneCount && i < m_Zones.size(); ++i) {
        const TCoastZone& zone = m_Zones[i];
        out.WriteU8(static_cast<std::uint8_t>(zone.arcs.size()));
        out.WriteU16(zone.value);
        for (const TCoastArc& arc : zone.arcs) {
            out.WriteU8(static_cast<std::uint8_t>(arc.points.size()));
            for (const TCoastPoint& p : arc.points) {
                out.WriteU8(p.x);
                out.WriteU8(p.y);
            }
        }
    }
    return true;
}

// The cell value for newly painted water, made of the current kind and look. Since 0 means dry,
// the two must not both be 0; InitWater starts with look 1.
std::uint16_t TWaterMap::FreshWaterValue() const
{
    return static_cast<std::uint16_t>(((m_CurrentKind & 0xF) << WATER_KIND_SHIFT) | (m_CurrentLook & WATER_LOOK_MASK));
}

// Precomputes the brush ellipse as offsets from its centre. Sizes 1 to 8 grow evenly by 40 by 20
// pixels and 25 points; size 9 jumps to 720 by 360 with 420 points. Size 0 has no outline and zero
// radii, so InsideBrush finds nothing inside.
void TWaterMap::SetWaterBrushSize(std::uint8_t size)
{
    // The digit keys give 0..9; the outline store is sized for the largest brush.
    size = std::min<std::uint8_t>(size, WATER_BRUSH_MAX_SIZE);
    m_SelectNum = size;
    const int count = size == 9 ? 420 : 25 * size;
    m_BrushPointCount = count;
    m_BrushRadiusX = size == 9 ? 720.0f : 40.0f * size;
    m_BrushRadiusY = size == 9 ? 360.0f : 20.0f * size;
    m_BrushX.fill(0.0f);
    m_BrushY.fill(0.0f);
    if (count < 2)
        return;
    // Divided by count - 1, so the last point comes round to the first again. Size 1 has 25 points
    // and thus steps of 15 degrees.
    m_BrushAngleStep = 2 * 3.14159265358979323846 / (count - 1);
    m_BrushSin = std::sin(m_BrushAngleStep);
    m_BrushCos = std::cos(m_BrushAngleStep);
    const double ratioXY = static_cast<double>(m_BrushRadiusX) / m_BrushRadiusY;
    const double ratioYX = static_cast<double>(m_BrushRadiusY) / m_BrushRadiusX;
    double x = m_BrushRadiusX, y = 0.0;
    for (int i = 0; i < count; ++i) {
        m_BrushX[i] = static_cast<float>(x);
        m_BrushY[i] = static_cast<float>(y);
        // Each point is the one before it turned by the step, without a sine or cosine per point.
        // The two ratios stretch the turn from a circle to the ellipse, so the point stays on the
        // outline.
        const double nx = x * m_BrushCos - y * m_BrushSin * ratioXY;
        const double ny = x * m_BrushSin * ratioYX + y * m_BrushCos;
        x = nx;
        y = ny;
    }
    // One extra entry repeats the first point, so that BuildCoastArcs can take point i + 1 for the
    // last i too. The arrays therefore need count + 1 places.
    m_BrushX[count] = m_BrushX[0];
    m_BrushY[count] = m_BrushY[0];
}

// Scales both distances by the radii and tests against a unit circle; the edge itself is outside.
// With radii 40 and 20, an offset of (24, 12) gives 0.36 + 0.36 and is inside, while (32, 16)
// gives 1.28 and is not.
bool TWaterMap::InsideBrush(double screenX, double screenY) const
{
    if (!(m_BrushRadiusX > 0.0f) || !(m_BrushRadiusY > 0.0f))
        return false;
    const double dx = (screenX - m_BrushCenterX) / m_BrushRadiusX;
    const double dy = (screenY - m_BrushCenterY) / m_BrushRadiusY;
    return dx * dx + dy * dy < 1.0;
}

namespace {
// Clockwise on screen from the top left. BuildCoastArcs relies on this order when it picks a
// reference corner and turns the arc round.
constexpr plat::Point kCellCorners[4] = {{0, 0}, {48, 0}, {48, 24}, {0, 24}};
} // namespace

// Paints water under the brush at map pixel (x, y). The corner tests use the mouse's screen
// position and the arcs use x and y, so both must mean the same spot: x is the mouse position plus
// the view's offset.
void TWaterMap::PaintWaterBrush(std::int32_t x, std::int32_t y)
{
    m_BrushPointX = x;
    m_BrushPointY = y;
    m_BrushCenterX = g_MouseX;
    m_BrushCenterY = g_MouseY;
    m_bCoastEdit = 1;
    const double reachX = 1.5 * m_BrushRadiusX, reachY = 1.5 * m_BrushRadiusY;
    const std::int32_t c0 = std::max(0, static_cast<std::int32_t>(std::ceil((x - reachX) / WATER_CELL_WIDTH)));
    const std::int32_t c1 = std::min<std::int32_t>(m_Width - 1, static_cast<std::int32_t>(std::floor((x + reachX) / WATER_CELL_WIDTH)));
    const std::int32_t r0 = std::max(0, static_cast<std::int32_t>(std::ceil((y - reachY) / WATER_CELL_HEIGHT)));
    const std::int32_t r1 = std::min<std::int32_t>(m_Height - 1, static_cast<std::int32_t>(std::floor((y + reachY) / WATER_CELL_HEIGHT)));
    for (std::int32_t r = r0; r <= r1; ++r)
        for (std::int32_t c = c0; c <= c1; ++c) {
            const std::int32_t sx = c * WATER_CELL_WIDTH - g_ViewPixelX;
            const std::int32_t sy = r * WATER_CELL_HEIGHT - g_ViewPixelY;
            int inside = 0;
            for (const plat::Point& k : kCellCorners)
                inside += InsideBrush(sx + k.x, sy + k.y) ? 1 : 0;
            if (inside == 0)
                continue;
            const std::uint16_t cell = Cell(c, r);
            // Four cases by the cell's state and its covered corners. Open water takes the new
            // value from a single corner on. Any other cell with all four corners inside becomes
            // open water, giving up its zone if it had one. A partly covered dry cell gets a new
            // coast zone, and a partly covered coast cell has its zone extended.
            if (cell != 0 && !(cell & WATER_COAST_BIT)) {
                SetCell(c, r, FreshWaterValue());
            } else if (inside == 4) {
                if (cell & WATER_COAST_BIT)
                    DestroyCoastWater(cell & WATER_ZONE_MASK);
                SetCell(c, r, FreshWaterValue());
            } else if (cell == 0) {
                AddCoastZone(c, r);
            } else {
                ChangeCoastZone(cell & WATER_ZONE_MASK, c, r);
            }
        }
}

// Cuts the brush's ellipse with one cell and gives the covered part as a closed outline in the
// cell's own pixels. It starts from the first corner inside the brush, gathers the outline points
// within the cell, the crossings with its edges and the other covered corners, and sorts them by
// direction from that corner. False means there is no such corner or no further point.
bool TWaterMap::BuildCoastArcs(std::int32_t column, std::int32_t row, TCoastArc& arc) const
{
    const std::int32_t sx = column * WATER_CELL_WIDTH - g_ViewPixelX;
    const std::int32_t sy = row * WATER_CELL_HEIGHT - g_ViewPixelY;
    int reference = -1;
    for (int i = 0; i < 4 && reference < 0; ++i)
        if (InsideBrush(sx + kCellCorners[i].x, sy + kCellCorners[i].y))
            reference = i;
    if (reference < 0)
        return false;
    const plat::Point ref = kCellCorners[reference];

    struct Candidate {
        plat::Point p;
        double key;
    };
    std::vector<Candidate> candidates;
    auto add = [&](plat::Point p) {
        // Points past the limit are dropped without a report. The ellipse's own points are added
        // first, then the crossings and the corners.
        if (candidates.size() >= MAX_ARC_POINTS)
            return;
        const double dx = p.x - ref.x, dy = p.y - ref.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // The sine of the direction from the reference corner. Seen from a corner the whole cell
        // lies within a quarter turn, where the sine alone orders the directions. From (0, 0), the
        // point (30, 0) has key 0, (24, 7) has 7 / 25 = 0.28 and (0, 10) has 1.
        candidates.push_back({p, d > 0.0 ? dy / d : 0.0});
    };

    const std::array<plat::Point, 5> outline = {kCellCorners[0], kCellCorners[1], kCellCorners[2], kCellCorners[3],
                                                kCellCorners[0]};
    const double baseX = static_cast<double>(m_BrushPointX) - column * WATER_CELL_WIDTH;
    const double baseY = static_cast<double>(m_BrushPointY) - row * WATER_CELL_HEIGHT;
    auto outlinePoint = [&](int i) {
        return plat::Point{static_cast<std::int32_t>(baseX + m_BrushX[i]), static_cast<std::int32_t>(baseY + m_BrushY[i])};
    };
    for (int i = 0; i < m_BrushPointCount; ++i) {
        const plat::Point p = outlinePoint(i);
        if (PointInQuad(outline, p.x, p.y))
            add(p);
    }
    for (int i = 0; i < m_BrushPointCount; ++i) {
        const plat::Point a = outlinePoint(i), b = outlinePoint(i + 1);
        for (int e = 0; e < 4; ++e) {
            plat::Point hit;
            if (SegmentsIntersect(a, b, outline[e], outline[e + 1], hit))
                add(hit);
        }
    }
    for (int i = 0; i < 4; ++i)
        if (i != reference && InsideBrush(sx + kCellCorners[i].x, sy + kCellCorners[i].y))
            add(kCellCorners[i]);
    if (candidates.empty())
        return false;

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
    // Clamping to the cell, 0 to 48 across and 0 to 24 down, is what lets a coordinate fit in one
    // byte.
    auto toCoast = [](plat::Point p) {
        return TCoastPoint{static_cast<std::uint8_t>(std::clamp(p.x, 0, WATER_CELL_WIDTH)),
                           static_cast<std::uint8_t>(std::clamp(p.y, 0, WATER_CELL_HEIGHT))};
    };
    arc.points.clear();
    arc.points.push_back(toCoast(ref));
    for (const Candidate& c : candidates) {
        const TCoastPoint p = toCoast(c.p);
        if (!(p == arc.points.back()))
            arc.points.push_back(p);
    }
    // Rising keys run clockwise on screen from the two left corners but the other way from the two
    // right ones. Reversing those gives every arc the same direction.
    if (reference == 1 || reference == 2)
        std::reverse(arc.points.begin(), arc.points.end());
    return true;
}

// Counts the edges crossed by a ray to the right; an odd number is inside. Points on an edge count
// as inside, which ChangeCoastZone needs because arcs often share corners. In the triangle (0, 0),
// (30, 0), (0, 20) the ray from (5, 5) crosses only the slanted edge, at x = 22.5, so the point is
// inside.
bool TWaterMap::IsPointInArc(const TCoastArc& arc, std::int32_t x, std::int32_t y) const
{
    const std::size_t n = arc.points.size();
    if (n == 0)
        return false;
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const std::int64_t xi = arc.points[i].x, yi = arc.points[i].y;
        const std::int64_t xj = arc.points[j].x, yj = arc.points[j].y;
        const std::int64_t cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
        // A zero cross product puts the point on the edge's line, and the bounds then limit it to
        // the edge itself.
        if (cross == 0 && x >= std::min(xi, xj) && x <= std::max(xi, xj) && y >= std::min(yi, yj)
            && y <= std::max(yi, yj))
            return true;
        // Taking one end as strictly above and the other as not counts a shared corner once. It
        // also skips level edges, so the division below never has a zero divisor.
        if ((yi > y) != (yj > y)) {
            const double crossingX = xi + static_cast<double>(xj - xi) * (y - yi) / static_cast<double>(yj - yi);
            if (x < crossingX)
                inside = !inside;
        }
    }
    return inside;
}

// Adds the brush's current cut to a coast cell that already has water. The new list is built
// aside, so the early returns leave the zone as it was.
void TWaterMap::ChangeCoastZone(std::uint16_t zone, std::int32_t column, std::int32_t row)
{
    if (zone >= CoastZoneCount || zone >= m_Zones.size())
        return;
    TCoastArc added;
    if (!BuildCoastArcs(column, row, added))
        return;
    TCoastZone& target = m_Zones[zone];
    std::vector<TCoastArc> kept;
    for (const TCoastArc& arc : target.arcs) {
        // Compares corner points only: if all points of the new arc lie in one old arc, there is
        // nothing to add.
        const bool addsNothing = std::all_of(added.points.begin(), added.points.end(),
                                             [&](const TCoastPoint& p) { return IsPointInArc(arc, p.x, p.y); });
        if (addsNothing)
            return;
        // An old arc lying wholly within the new one is dropped, which keeps the list short over
        // repeated strokes.
        const bool covered = !arc.points.empty()
            && std::all_of(arc.points.begin(), arc.points.end(),
                           [&](const TCoastPoint& p) { return IsPointInArc(added, p.x, p.y); });
        if (!covered && !arc.points.empty())
            kept.push_back(arc);
    }
    if (kept.size() + 1 > MAX_COAST_ARCS) {
        ReportError("ChangeCoastZone(): Count >= 256");
        return;
    }
    kept.push_back(std::move(added));
    target.arcs = std::move(kept);
    // Once the arcs fill the cell it turns into open water. The zone goes first and the cell is
    // written straight after, because target is no longer valid and the cell would otherwise still
    // carry the old number.
    if (CoverTest(target)) {
        DestroyCoastWater(zone);
        SetCell(column, row, FreshWaterValue());
    }
}

// Tells whether the arcs together fill the whole cell, by painting them white on a black surface
// of the cell's size and looking for a pixel left black. If the surface cannot be made or locked,
// the answer is true.
bool TWaterMap::CoverTest(const TCoastZone& zone)
{
    // Drawn by the display's even-odd filler: a cell counts as covered when its arcs leave no
    // pixel of the cell's picture unpainted.
    if (!m_pCoverSurface)
        m_pCoverSurface = CreateOffscreenSurface(WATER_CELL_WIDTH, WATER_CELL_HEIGHT, 0, true);
    plat::Surface* surface = m_pCoverSurface;
    if (!surface)
        return true;
    FillSurface(surface, 0);
    {
        // The inner scope ends the draw context before the surface is locked for reading.
        plat::DrawContext dc(surface);
        dc.SelectPen({plat::kPenSolid, 1, 0xFFFFFF});
        dc.SelectBrush({false, 0xFFFFFF});
        std::vector<plat::Point> points;
        for (const TCoastArc& arc : zone.arcs) {
            points.clear();
            for (const TCoastPoint& p : arc.points)
                points.push_back({p.x, p.y});
            if (!points.empty())
                dc.Polygon(points.data(), points.size());
        }
    }
    bool covered = true;
    plat::LockedArea area;
    if (surface->Lock(nullptr, area)) {
        for (int y = 0; y < area.height && covered; ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(area.bits + static_cast<std::ptrdiff_t>(y) * area.pitch);
            for (int x = 0; x < area.width; ++x)
                if (row[x] == 0) {
                    covered = false;
                    break;
                }
        }
        surface->Unlock();
    }
    FillSurface(surface, 0);
    return covered;
}

// Turns a dry cell into a coast cell with a zone of its own, appended at index CoastZoneCount. If
// the table is full or the brush yields no arc, the cell stays dry.
void TWaterMap::AddCoastZone(std::int32_t column, std::int32_t row)
{
    if (CoastZoneCount >= MAX_COAST_NUM) {
        ReportError("CoastZoneCount == MAX_COAST_NUM");
        return;
    }
    TCoastArc arc;
    if (!BuildCoastArcs(column, row, arc))
        return;
    // Outside the editor the table has no spare entries and grows by one here.
    if (m_Zones.size() <= CoastZoneCount)
        m_Zones.resize(CoastZoneCount + 1u);
    TCoastZone& zone = m_Zones[CoastZoneCount];
    // In the editor the entry comes from the prefilled table, so its arcs are cleared before the
    // new one goes in.
    zone.arcs.clear();
    zone.arcs.push_back(std::move(arc));
    zone.value = FreshWaterValue();
    SetCell(column, row, static_cast<std::uint16_t>(WATER_COAST_BIT | CoastZoneCount));
    ++CoastZoneCount;
}

// Removes a zone and closes the gap in the table. The cell that named it is not changed, so the
// caller must overwrite that cell at once; otherwise it would name the zone that moved into its
// place.
void TWaterMap::DestroyCoastWater(std::uint16_t zone)
{
    if (zone >= CoastZoneCount || zone >= m_Zones.size()) {
        ReportError("DestroyCoastWater(): CoastZoneCount-1-Num < 0");
        return;
    }
    m_Zones.erase(m_Zones.begin() + zone);
    // Puts a blank entry at the end, so the editor's table keeps its full length.
    if (g_bEditorMode)
        m_Zones.emplace_back();
    --CoastZoneCount;
    // Zones behind the gap moved down by one, and their cells follow: with five zones, removing
    // zone 2 turns 3 and 4 into 2 and 3. The zone number sits in the low bits and is at least 1
    // here, so the decrement leaves the coast bit alone.
    for (std::uint16_t& cell : m_Grid)
        if ((cell & WATER_COAST_BIT) && (cell & WATER_ZONE_MASK) > zone)
            --cell;
    ++g_WaterGridChanges;
}

// Dries a square of cells around the map pixel, not the ellipse used for painting. Its side is 2n
// + 1 cells, so size 2 clears 5 by 5 and size 0 a single cell.
void TWaterMap::EraseWaterBrush(std::int32_t x, std::int32_t y)
{
    const std::int32_t n = m_SelectNum;
    const plat::Point centre = PixelToWaterCell(x, y);
    for (std::int32_t r = centre.y - n; r <= centre.y + n; ++r)
        for (std::int32_t c = centre.x - n; c <= centre.x + n; ++c) {
            if (!InGrid(c, r))
                continue;
            // Read anew for each cell, as destroying a zone earlier in the loop may have
            // renumbered this one.
            const std::uint16_t cell = Cell(c, r);
            if (cell & WATER_COAST_BIT)
                DestroyCoastWater(cell & WATER_ZONE_MASK);
            SetCell(c, r, 0);
        }
}

// Puts the light spot chosen by the brush size on an open water cell: 1 to 7 select picture k - 1,
// and 0 takes the spot away. The choice is remembered even when nothing is placed.
void TWaterMap::SetWaterCellAnimIndex(std::int32_t x, std::int32_t y)
{
    const std::uint8_t k = m_SelectNum;
    m_LastLightSpot = k;
    if (k >= 8 || (k > 0 && !m_LightSpotPictures[k - 1].texture))
        return;
    if (x < 0 || y < 0)
        return;
    const plat::Point p = PixelToWaterCell(x, y);
    const std::uint16_t cell = Cell(p.x, p.y);
    // A coast cell holds a zone number instead of a water value, so writing spot bits into it
    // could change which zone it names.
    if (cell == 0 || (cell & WATER_COAST_BIT))
        return;
    SetCell(p.x, p.y, static_cast<std::uint16_t>((cell & ~WATER_SPOT_MASK) | (k << WATER_SPOT_SHIFT)));
}

// Without a water object every tile counts as dry.
bool IsTileOnWater(std::int32_t x, std::int32_t y)
{
    return g_pWater != nullptr && g_pWater->IsTileOnWater(x, y);
}
