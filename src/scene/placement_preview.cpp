/*
 * Draws what the player sees while choosing where to build: a pulsing ghost picture at the cursor
 * cell, the ring of worked cells for one house type, or the preview of a dragged line. DrawObjects
 * drives it, asking a table of service functions for the building rules, graphics and drawing. The
 * ghost texture and the type drawn last are kept between calls, so a change of type must release
 * the one and mark the map view dirty. EndPlacementPreview does the same when placing stops.
 */
#include "scene/placement_preview.h"

#include <mutex>

#include "core/app_state.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/quads.h"
#include "platform/texture.h"
#include "scene/map_view.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"

std::uint8_t g_PlacementAlpha = 150;
std::int8_t g_PlacementAlphaStep = 1;

// The limits are tested before the step, so alpha turns at 200 and 100 without passing them. From
// 150 it climbs by 5 to 200, then goes to 195 and down to 100; a full swing there and back takes
// 40 calls.
std::uint8_t StepPlacementPulse()
{
    if (g_PlacementAlpha >= 200)
        g_PlacementAlphaStep = -1;
    if (g_PlacementAlpha <= 100)
        g_PlacementAlphaStep = 1;
    g_PlacementAlpha = static_cast<std::uint8_t>(g_PlacementAlpha + 5 * g_PlacementAlphaStep);
    return g_PlacementAlpha;
}

namespace {

// Neighbour steps of the staggered grid: north-east, south-east, south-west, north-west.
TCellXY Step(TCellXY c, int dir)
{
    const bool odd = (c.y & 1) != 0;
    switch (dir) {
    case 1: return {c.x + (odd ? 1 : 0), c.y - 1};
    case 2: return {c.x + (odd ? 1 : 0), c.y + 1};
    case 3: return {c.x - (odd ? 0 : 1), c.y + 1};
    default: return {c.x - (odd ? 0 : 1), c.y - 1};
    }
}

} // namespace

// Builds a solid block, three cells wider than the footprint on either side, and walks it in rows
// to the south-west, each row starting one step south-east of the last. A 2 x 2 footprint gives 8
// x 8, or 64 cells; with the cursor at (10, 20) the first is (10, 12) and the last (10, 26). Cells
// off the map are included, and the caller must filter them.
std::vector<TCellXY> WorkRingCells(TCellXY cursor, std::uint8_t footprintW, std::uint8_t footprintD)
{
    const int w = footprintW + 6;
    const int d = footprintD + 6;
    TCellXY c{cursor.x, cursor.y + 6};
    for (int i = 0; i < d - 1; ++i)
        c = Step(c, 4);
    for (int i = 0; i < w; ++i)
        c = Step(c, 1);
    // The loop above went one step too far, as w cells span only w - 1 steps.
    c = Step(c, 3);
    std::vector<TCellXY> out;
    out.reserve(static_cast<std::size_t>(w) * d);
    TCellXY rowStart = c;
    for (int r = 0; r < d; ++r) {
        TCellXY cell = rowStart;
        for (int i = 0; i < w; ++i) {
            out.push_back(cell);
            cell = Step(cell, 3);
        }
        rowStart = Step(rowStart, 2);
    }
    return out;
}

// The table starts with empty slots. DrawObjects calls HasLineStart, DrawTrenchPathPreview,
// PhaseGraphicState and MakePlacementTexture without testing them, so these must be bound before
// it runs.
TPlacementServices& PlacementServices()
{
    static TPlacementServices services;
    return services;
}

std::int16_t g_PlacementDrawnType = -1;

// Alpha 150 gives 0x96FFFFFF where building is allowed and 0x96FF0000 where it is not.
std::uint32_t PlacementColour(std::uint8_t alpha, bool allowed)
{
    return (static_cast<std::uint32_t>(alpha) << 24) | (allowed ? 0xFFFFFFu : 0xFF0000u);
}

// Cells are 96 pixels wide and rows 24 apart, with even rows 48 further left. For cursor (12, 21),
// view (2, 1), offsets 48 and 60 and height 16, x is 960 and y is 456 - 28 = 428. A higher cell
// lifts the picture.
TScreenXY PlacementGhostCorner(TCellXY cursor, std::int16_t xOffset, std::int16_t yOffset, std::int32_t cellHeight)
{
    const std::int32_t evenShift = (cursor.y & 1) == 0 ? 48 : 0;
    const std::int32_t x = (cursor.x - g_ViewX) * 96 - evenShift - (xOffset - 48);
    const std::int32_t y = (cursor.y - g_ViewY - 1) * 24 - (yOffset + cellHeight - 48);
    return {static_cast<float>(x), static_cast<float>(y)};
}

int RingNationGroup(int nation)
{
    if (nation == 1)
        return 1;
    return nation == 3 || nation == 4 ? 2 : 0;
}

namespace {

constexpr int kLoadingPolls = 5;
constexpr std::uint32_t kLoadingPollMs = 100;

void SetRenderState(D3DState state, std::uint32_t value)
{
    if (g_pD3DDevice)
        g_pD3DDevice->SetRenderState(state, value);
}

void ReleasePlacementTexture()
{
    if (g_pPlacementTexture) {
        g_pPlacementTexture->Release();
        g_pPlacementTexture = nullptr;
    }
}

// Cells the ring leaves out: buildings, the aprons and fields already laid, and resource sites.
bool RingSkipsCode(std::uint16_t code)
{
    return (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) || code == kObjectInfantryBlock
        || code == kObjectAirfield
        || (code >= 9601 && code <= 9603);
}

void DrawWorkRing(TPlacementServices& s, TCellXY cursor, const TPlacementGeometry& g, int nation)
{
    if (!KORVELA_BOUND(s, DrawRingCell))
        return;
    const int group = RingNationGroup(nation);
    for (const TCellXY& c : WorkRingCells(cursor, g.footprintW, g.footprintD)) {
        const plat::Point cell{c.x, c.y};
        // The map test comes first, so the water, object and coordinate lookups below only get
        // cells on the map.
        if (!CellPointInMap(cell) || c.x < g_ViewX || c.x >= g_ViewX + g_ViewCols || c.y < g_ViewY
            || c.y >= g_ViewY + g_ViewRows)
            continue;
        if ((KORVELA_BOUND(s, IsOnWater) && s.IsOnWater(c)) || RingSkipsCode(GetObjectFromMap(cell)))
            continue;
        const plat::Point at = GetCoordsUseTile(cell);
        s.DrawRingCell(group, static_cast<float>(at.x + 66 - g_ViewPixelX), static_cast<float>(at.y + 24 - g_ViewPixelY));
    }
}

// The ghost texture of the type: false while its graphic is not there yet (its load was asked
// for, or the loader is still on it after the short wait), or when no texture could be made.
bool EnsurePlacementTexture(TPlacementServices& s, std::int16_t what, std::uint8_t nation)
{
    // A kept texture is returned whatever type is asked for, so DrawObjects must release it when
    // the type changes.
    if (g_pPlacementTexture)
        return true;
    int state = s.PhaseGraphicState(what, nation);
    if (state == 0)
        return false;
    // Blocks the calling thread for about 500 ms at most, five waits of 100 ms. With no Sleep
    // bound the polls follow one another at once. A graphic still loading after that is tried
    // again on a later call.
    for (int i = 0; i < kLoadingPolls && state == 2; ++i) {
        if (KORVELA_BOUND(s, Sleep))
            s.Sleep(kLoadingPollMs);
        state = s.PhaseGraphicState(what, nation);
    }
    if (state == 0 || state == 2)
        return false;
    g_pPlacementTexture = s.MakePlacementTexture(what, nation);
    return g_pPlacementTexture != nullptr;
}

} // namespace

namespace {

void DrawTintedQuad(plat::Texture* texture, float x, float y, float width, float height, std::uint32_t colour)
{
    if (!g_pD3DDevice || !texture)
        return;
    TScreenQuad q = g_SpriteQuadTemplate;
    // Corners run top left, top right, bottom left, bottom right, the order a triangle strip needs
    // to form a rectangle.
    const float xs[4] = {x, x + width, x, x + width};
    const float ys[4] = {y, y, y + height, y + height};
    for (int k = 0; k < 4; ++k) {
        q[k].x = xs[k];
        q[k].y = ys[k];
        q[k].z = 0.0f;
        q[k].diffuse = colour;
    }
    TD3DDevice& d = *g_pD3DDevice;
    // The tint is the colour the preview speaks in (red: not here), so the texture is lit by it
    // whatever stage the map's last pass left behind (the fog selects the texture's own colour).
    const std::uint32_t colorKey = d.GetRenderState(D3DState::ColorKeyEnable);
    // Every state changed below is read first and put back after the draw, so later passes find
    // the device as they left it.
    const std::uint32_t colorOp = d.GetTextureStageState(D3DStageState::ColorOp);
    const std::uint32_t colorArg1 = d.GetTextureStageState(D3DStageState::ColorArg1);
    const std::uint32_t colorArg2 = d.GetTextureStageState(D3DStageState::ColorArg2);
    const std::uint32_t alphaOp = d.GetTextureStageState(D3DStageState::AlphaOp);
    const std::uint32_t alphaArg1 = d.GetTextureStageState(D3DStageState::AlphaArg1);
    const std::uint32_t alphaArg2 = d.GetTextureStageState(D3DStageState::AlphaArg2);
    d.SetRenderState(D3DState::ColorKeyEnable, 1);
    d.SetTextureStageState(0, D3DStageState::ColorOp, static_cast<std::uint32_t>(plat::TextureOp::Modulate));
    d.SetTextureStageState(0, D3DStageState::ColorArg1, static_cast<std::uint32_t>(plat::TextureArg::Texture));
    // In stage 0 the current colour is the vertex diffuse, so this multiplies the picture by
    // colour, and the alpha stage does the same with the pulse.
    d.SetTextureStageState(0, D3DStageState::ColorArg2, static_cast<std::uint32_t>(plat::TextureArg::Current));
    d.SetTextureStageState(0, D3DStageState::AlphaOp, static_cast<std::uint32_t>(plat::TextureOp::Modulate));
    d.SetTextureStageState(0, D3DStageState::AlphaArg1, static_cast<std::uint32_t>(plat::TextureArg::Texture));
    d.SetTextureStageState(0, D3DStageState::AlphaArg2, static_cast<std::uint32_t>(plat::TextureArg::Current));
    d.SetTexture(0, texture);
    d.DrawPrimitive(plat::PrimitiveType::TriangleStrip, q.data(), 4, kDrawWait);
    // The ghost texture may be released before the next draw, so it is not left bound.
    d.SetTexture(0, nullptr);
    d.SetTextureStageState(0, D3DStageState::AlphaArg2, alphaArg2);
    d.SetTextureStageState(0, D3DStageState::AlphaArg1, alphaArg1);
    d.SetTextureStageState(0, D3DStageState::AlphaOp, alphaOp);
    d.SetTextureStageState(0, D3DStageState::ColorArg2, colorArg2);
    d.SetTextureStageState(0, D3DStageState::ColorArg1, colorArg1);
    d.SetTextureStageState(0, D3DStageState::ColorOp, colorOp);
    d.SetRenderState(D3DState::ColorKeyEnable, colorKey);
}

} // namespace

void DrawPlacementGhost(plat::Texture* texture, float x, float y, float width, float height, std::uint32_t colour)
{
    DrawTintedQuad(texture, x, y, width, height, colour);
}

// The point is the centre, hence half of 48 x 24 is taken off. The nation group is ignored here,
// so the same green serves them all.
void DrawPlacementRingCell(int, float x, float y)
{
    constexpr std::uint32_t kRingColour = 0x6040FF40u;
    DrawTintedQuad(g_pWhiteTexture, x - 24.0f, y - 12.0f, 48.0f, 24.0f, kRingColour);
}

void EndPlacementPreview()
{
    // With nothing shown there is nothing to undo, so repeated calls do not force a view rebuild
    // each time.
    if (g_PlacementDrawnType == -1)
        return;
    g_PlacementDrawnType = -1;
    ReleasePlacementTexture();
    g_bMapViewDirty = 1;
}

// Returns false when there is nothing to show: no line started, no geometry for the type, or a
// ghost not ready yet. Those exits come before BeginScene, so no scene is left open, and before
// the pulse step, so the pulse waits for the picture.
bool DrawObjects(std::int16_t what, std::uint8_t nation)
{
    TPlacementServices& s = PlacementServices();
    SetRenderState(D3DState::AlphaBlendEnable, 1);
    if (what == -3 || what == -2) {
        // A building chosen before gives back its ghost and its tint of the view.
        EndPlacementPreview();
        if (!s.HasLineStart(MyPlayer))
            return false;
        if (what == -2 && g_pD3DDevice) {
            g_pD3DDevice->BeginScene();
            SetRenderState(D3DState::ZWriteEnable, 0);
            s.DrawTrenchPathPreview(MyPlayer);
            SetRenderState(D3DState::ZWriteEnable, 1);
            g_pD3DDevice->EndScene();
        }
        return true;
    }
    if (what != g_PlacementDrawnType) {
        // Another building: its own ghost, and the view's tint of the cells it may stand on.
        ReleasePlacementTexture();
        g_PlacementDrawnType = what;
        g_bMapViewDirty = 1;
    }
    TPlacementGeometry geometry;
    if (!KORVELA_BOUND(s, Geometry) || !s.Geometry(what, nation, geometry))
        return false;
    if (!EnsurePlacementTexture(s, what, nation))
        return false;
    const std::uint8_t alpha = StepPlacementPulse();
    TCellXY cursor;
    {
        // Both coordinates are copied under one lock, so they belong to the same cursor position;
        // the lock is gone before the services are called.
        std::lock_guard lock(g_InputLock);
        cursor = {g_CursorCellX, g_CursorCellY};
    }
    // A rule that is not bound counts as a refusal and turns the ghost red. The cost is checked
    // only outside the editor.
    bool allowed = KORVELA_BOUND(s, CanBuildHouseAt) && s.CanBuildHouseAt(MyPlayer, cursor, what, nation);
    if (allowed && !g_bEditorMode)
        allowed = KORVELA_BOUND(s, CanAffordHouse) && s.CanAffordHouse(MyPlayer, what);
    if (g_pD3DDevice)
        g_pD3DDevice->BeginScene();
    // Without the depth test the ring and ghost cover the map whatever stands there; the ring goes
    // first, so the ghost lies over it.
    SetRenderState(D3DState::ZEnable, 0);
    if (what == PLACEMENT_RING_TYPE)
        DrawWorkRing(s, cursor, geometry, nation);
    const plat::Point cell{cursor.x, cursor.y};
    // The cursor may be off the map, where no height can be read, so 0 is used.
    const std::int32_t height = CellPointInMap(cell) ? GetHeightFromMap(cell) : 0;
    const TScreenXY corner = PlacementGhostCorner(cursor, geometry.xOffset, geometry.yOffset, height);
    // The size comes from the texture itself, which EnsurePlacementTexture has made sure is not
    // null.
    if (KORVELA_BOUND(s, DrawGhost))
        s.DrawGhost(g_pPlacementTexture, corner.x, corner.y, static_cast<float>(g_pPlacementTexture->Width()),
                    static_cast<float>(g_pPlacementTexture->Height()), PlacementColour(alpha, allowed));
    // The map scene of the next frame tests depths again.
    SetRenderState(D3DState::ZEnable, 1);
    SetRenderState(D3DState::AlphaBlendEnable, 0);
    if (g_pD3DDevice)
        g_pD3DDevice->EndScene();
    return true;
}
