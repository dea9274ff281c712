/*
 * Runs one frame of a trench drag. It copies the mouse state, finds a path from the drag's start
 * to the cursor and draws a piece for each step; on release it lays the pieces of that same path.
 * The start cell and the drag flag are globals, since they must last from frame to frame.
 */
#include "editor/trench_tool.h"

#include <mutex>
#include <vector>

#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "scene/map_view.h"
#include "world/map/map_grid.h"
#include "world/map/trench_pieces.h"

namespace {

constexpr std::uint8_t kStraightCosts[9] = {30, 9, 9, 9, 9, 255, 255, 255, 255};

} // namespace

void PlaceTrench()
{
    std::uint8_t held = 0, released = 0;
    plat::Point cursor;
    {
        // The lock covers only the copying, so the path search and the drawing do not hold up
        // input.
        std::lock_guard lock(g_InputLock);
        held = g_bLButtonHeld;
        released = g_bLButtonUp;
        cursor = {g_CursorCellX, g_CursorCellY};
    }
    if (!held && !g_bTrenchDragging)
        return;
    // The start is taken only in the first frame of a drag; later frames move the end alone.
    if (!g_bTrenchDragging) {
        g_TrenchDragStartX = static_cast<std::uint32_t>(cursor.x);
        g_TrenchDragStartY = static_cast<std::uint32_t>(cursor.y);
        g_bTrenchDragging = 1;
    }
    const plat::Point start{static_cast<std::int32_t>(g_TrenchDragStartX), static_cast<std::int32_t>(g_TrenchDragStartY)};
    TTrenchPieceServices& s = TrenchPieceServices();
    std::vector<std::uint8_t> directions;
    std::vector<std::uint8_t> kinds;
    // Without a path the kinds stay empty, and a release then lays nothing but still ends the
    // drag.
    if (s.FindPath(start, cursor, kStraightCosts, directions) && !directions.empty()) {
        kinds = TrenchLineKinds(start, directions);
        s.SetRenderState(D3DState::ZEnable, 1);
        s.SetRenderState(D3DState::AlphaBlendEnable, 1);
        plat::Point cell = start;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            cell = GetNeighbourPoint(cell, directions[k]);
            if (kinds[k] < kTrenchPieceKinds && g_TrenchPieceTextures[kinds[k]]) {
                s.SetTexture(g_TrenchPieceTextures[kinds[k]]);
                DrawTrenchPiece(static_cast<std::uint16_t>(cell.x), static_cast<std::uint16_t>(cell.y), kinds[k]);
            }
        }
    }
    if (!released)
        return;
    if (!kinds.empty()) {
        plat::Point cell = start;
        // Walks the cells as the drawing does, but a piece whose texture is missing is laid too.
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            cell = GetNeighbourPoint(cell, directions[k]);
            if (kinds[k] < kTrenchPieceKinds)
                AddTrenchPiece(g_pTrenchPieces, static_cast<std::uint16_t>(cell.x), static_cast<std::uint16_t>(cell.y),
                               kinds[k]);
        }
        g_bMapViewDirty = 1;
    }
    g_bTrenchDragging = 0;
}
