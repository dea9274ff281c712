#include "world/players/unit_picking.h"

#include <algorithm>

#include "world/combat/unit_events.h"
#include "world/map/map_grid.h"
#include "world/map/view_geometry.h"
#include "world/players/selection.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace {

// The second picking pass looks this far below the point (tall sprites stand on lower cells).
constexpr float kPickLowerPass = 400.0f;
// Below every drawn y a match can have.
constexpr float kPickNoneY = -100.0f;

plat::Point CellOf(float x, float y)
{
    plat::Point cell;
    GetCellFromPoint(x, y, cell);
    return cell;
}

} // namespace

// A figure is drawn upright above its seen point in the type's sprite box: the box takes the middle
// half of the sprite box across, and reaches from the sprite box's top down to a quarter of the
// sprite below the seen point, so that a click on the head, the chest or the feet picks the unit.
// It reads the type's numbers only, never the loaded pictures, so every machine picks alike.
bool UnitBodyHoldsPoint(const TUnit& u, float x, float y, float& seenY)
{
    if (u.Basic == nullptr)
        return false;
    const TBasicUnit& type = *u.Basic;
    float ux = 0.0f;
    UnitSeenPoint(u, ux, seenY);
    const float width = static_cast<float>(type.m_SpriteWidth);
    const float height = static_cast<float>(type.m_SpriteHeight);
    const float boxLeft = ux - (static_cast<float>(type.m_SpriteOffsetX) + type.m_CentreX);
    const float boxTop = seenY - (static_cast<float>(type.m_SpriteOffsetY) + type.m_CentreY);
    const float middle = boxLeft + width / 2.0f;
    const float top = std::min(boxTop, seenY - height / 4.0f);
    return middle - width / 4.0f <= x && x <= middle + width / 4.0f && top <= y && y <= seenY + height / 4.0f;
}

// Scans the point's cell and its 8 neighbours, then the cell 400 px lower and its neighbours. The
// first pass with a match ends it.
TUnit* PickUnitAtPoint(std::int32_t px, std::int32_t py, const std::function<bool(const TUnit&)>& wanted)
{
    if (g_pUnitsMap == nullptr)
        return nullptr;
    const float x = static_cast<float>(px);
    const float y = static_cast<float>(py);
    for (const float lower : {0.0f, kPickLowerPass}) {
        const plat::Point base = CellOf(x, y + lower);
        TUnit* best = nullptr;
        float bestY = kPickNoneY;
        for (std::uint8_t dir = 0; dir < kDirectionCount; ++dir) {
            const plat::Point cell = dir == 0 ? base : GetNeighbourPoint(base, dir);
            if (!IsTileInMap(cell))
                continue;
            TUnit** list = g_pUnitsMap[CellIndex(cell.x, cell.y)];
            for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i) {
                TUnit* u = list[i];
                float seenY = 0.0f;
                if (u->Dead != 0 || !wanted(*u) || !UnitBodyHoldsPoint(*u, x, y, seenY))
                    continue;
                if (seenY > bestY) {
                    best = u;
                    bestY = seenY;
                }
            }
        }
        if (best != nullptr)
            return best;
    }
    return nullptr;
}

TUnit* PickEnemyUnitAtPoint(std::uint8_t player, std::int32_t x, std::int32_t y)
{
    return PickUnitAtPoint(x, y, [player](const TUnit& u) { return IsEnemy(player, u.Player); });
}

TUnit* PickOwnUnitAtPoint(std::uint8_t player, std::int32_t x, std::int32_t y)
{
    return PickUnitAtPoint(x, y, [player](const TUnit& u) { return u.Player == player; });
}
