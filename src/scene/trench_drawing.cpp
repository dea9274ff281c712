/*
 * Draws the pontoons of the trench list and, while a player has a line start recorded, a preview
 * of the pieces a line to the cursor would lay. Both paths skip tiles outside a margin around the
 * view and end in the same sprite routine. The preview turns the press point and cursor into
 * cells, walks the line between them and temporarily spends the player's wood. The pontoon pass
 * sets its own render states around the loop.
 */
#include "world/map/trenches.h"

#include <mutex>

#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/mouse.h"
#include "devices/quads.h"
#include "scene/map_view.h"
#include "world/players/resources.h"

// The pontoons and the trench line's preview as the view shows them; the list itself is the
// world's (world/map/trenches.cpp).

namespace {

constexpr std::uint32_t kCmpGreater = 5;

} // namespace

bool TTrenchList::IsPointNearScreen(const plat::Point& tile)
{
    // The margin keeps pieces whose sprites reach into the view from a tile outside it. With
    // g_ViewX 10 and g_ViewCols 20, x from 7 to 32 passes; with g_ViewY 10 and g_ViewRows 20, y
    // from 7 to 35.
    return tile.y + 3 >= g_ViewY && tile.y - 3 <= g_ViewY + g_ViewRows + 2 && tile.x + 2 >= g_ViewX - 1
        && tile.x - 2 <= g_ViewX + g_ViewCols;
}

void TTrenchList::PlaceTrenchPath(std::uint8_t player, float pixelX, float pixelY, const plat::Point& start)
{
    TTrenchServices& s = TrenchServices();
    TResourcePair* wood = s.PlayerWood(player);
    if (!wood)
        return;
    const double saved = wood->spendable;
    const bool haveGraphics = EnsureGraphics();
    plat::Point target;
    GetCellFromPoint(pixelX, pixelY, target);
    for (const TTrenchLineTile& t : TrenchLineWalk(target, start)) {
        const std::uint8_t kind = PontoonKindForDirection(t.direction);
        // The preview counts the wood exactly as the dig pays it, so it shows the pieces the dig
        // will lay.
        if (!CanPlaceTrench(kind, t.tile.x, t.tile.y) || !s.CanAffordTrench(player))
            continue;
        // Charged before the screen test, so pieces out of view still use up wood and the visible
        // part of a long line stops where the money does. A blocked tile costs nothing.
        wood->spendable -= kTrenchPieceWood;
        if (haveGraphics && IsPointNearScreen(t.tile)) {
            TTrenchEntry ghost;
            ghost.x = static_cast<std::uint16_t>(t.tile.x);
            ghost.y = static_cast<std::uint16_t>(t.tile.y);
            ghost.kind = kind;
            DrawPontoon(ghost, m_Graphics.main[kind]);
        }
    }
    // The charges were made on the player's real stock, so any exit added after the loop starts
    // must restore it too.
    wood->spendable = saved;
}

void TTrenchList::DrawPontoon(const TTrenchEntry& entry, plat::Texture* texture)
{
    if (!texture)
        return;
    const plat::Point p = TrenchTilePixel({entry.x, entry.y});
    float x = static_cast<float>(p.x + 64);
    if (entry.kind == kPontoonKindFalling)
        x -= 31.0f;
    const TSpriteFrame frame{texture, kTrenchSpriteSide, kTrenchSpriteSide};
    DrawSpriteFrame(x, static_cast<float>(p.y - 68), frame, kTrenchSpriteHeight);
}

void TTrenchList::DrawTrenchPontoons()
{
    if (!g_pD3DDevice)
        return;
    g_pD3DDevice->SetRenderState(D3DState::ZWriteEnable, 1);
    g_pD3DDevice->SetRenderState(D3DState::AlphaBlendEnable, 1);
    g_pD3DDevice->SetRenderState(D3DState::AlphaRef, 0);
    // With a reference of 0, fully transparent pixels fail the test and leave no depth behind.
    g_pD3DDevice->SetRenderState(D3DState::AlphaFunc, kCmpGreater);
    g_pD3DDevice->SetRenderState(D3DState::AlphaTestEnable, 1);
    for (std::uint16_t i = 0; i < m_Count; ++i) {
        const TTrenchEntry& e = m_Entries[i];
        if (!e.active || (e.kind != kPontoonKindRising && e.kind != kPontoonKindFalling)
            || !IsPointNearScreen({e.x, e.y}) || !EnsureGraphics())
            continue;
        // A countdown of zero or more shows the kind's first frame, or nothing if it has none; a
        // negative one shows the main picture.
        plat::Texture* texture = e.countdown >= 0.0f
            ? (m_Graphics.frameCount[e.kind] ? m_Graphics.frames[e.kind][0] : nullptr)
            : m_Graphics.main[e.kind];
        DrawPontoon(e, texture);
    }
    g_pD3DDevice->SetRenderState(D3DState::AlphaTestEnable, 0);
    g_pD3DDevice->SetRenderState(D3DState::ZWriteEnable, 0);
}

namespace {

bool LineStartOf(int player, plat::Point& pressPoint)
{
    if (player < 0 || player >= 8)
        return false;
    std::lock_guard lock(g_InputLock);
    if (g_PlayerPrevClickX[player] == NO_LINE_START)
        return false;
    pressPoint = {g_PlayerPrevClickX[player], g_PlayerPrevClickY[player]};
    return true;
}

} // namespace

bool HasTrenchLineStart(int player)
{
    plat::Point unused;
    return LineStartOf(player, unused);
}

void DrawTrenchLinePreview(int player)
{
    plat::Point press;
    if (!LineStartOf(player, press))
        return;
    float cursorX = 0, cursorY = 0;
    {
        std::lock_guard lock(g_InputLock);
        cursorX = static_cast<float>(g_CursorMapX);
        cursorY = static_cast<float>(g_CursorMapY);
    }
    plat::Point start;
    GetCellFromPoint(static_cast<float>(press.x), static_cast<float>(press.y), start);
    // The cast is lossless because LineStartOf accepts only players 0 to 7.
    g_TrenchList.PlaceTrenchPath(static_cast<std::uint8_t>(player), cursorX, cursorY, start);
}
