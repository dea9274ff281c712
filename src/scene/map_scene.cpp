// The map scene's passes, in their fixed order, and the merge of the depth-sorted pass.
#include "scene/map_scene.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "core/app_state.h"
#include "core/settings.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "scene/anim_slots.h"
#include "scene/fog.h"
#include "scene/fog_edges.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "world/combat/battle_services.h"
#include "world/combat/unit_walk.h"
#include "world/map/map_file.h"
#include "world/map/terrain.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

// One-shot flag: while it is set, DrawMapScene skips one copy of the stored layer to the back
// surface and clears the flag, so the following frame copies again.
std::uint8_t g_bStaticLayerFresh = 0;
// Corpses, drawn through DrawDead before the merged pass. Like the other two lists it holds plain
// unit pointers, so UpdateUnitDrawLists must run after units leave the walk's record and before
// the lists are drawn.
std::vector<TUnitDrawRecord> g_UnitsDrawTinted;
// Ground units, the only list that is merged with map animations, explosions and the rally flag.
std::vector<TUnitDrawRecord> g_UnitsDrawSorted;
// Units in the air, drawn after the landscape filter and the house bars, so neither covers them.
std::vector<TUnitDrawRecord> g_UnitsDrawLate;
std::uint8_t g_bShowHouseBars = 1;

// ---- the units' draw lists ----------------------------------------------------------------------

namespace {

// Sound of an aircraft on screen: sub-kind and priority.
constexpr std::uint8_t kAirSoundSubKind = 5;
constexpr std::uint8_t kAirSoundPriority = 6;

// Main thread only.
TViewSnapshot g_ViewSnapshot;
// Tells a real snapshot from the reset one, which ListUnitDrawLists reports as "none".
bool g_ViewSnapshotTaken = false;
// The walk's record as the lists were last filed from it.
std::uint32_t g_FiledCycle = 0;
// Compared apart from the cycle: a unit can leave the record between two walks, and then the lists
// only need pruning, not refiling.
std::uint32_t g_FiledLosses = 0;

// The bounds are inclusive, so a rectangle that only touches the view counts: a unit whose right
// edge is 100 meets a view whose left edge is 100.
bool MeetsView(const TUnit& u, const TViewSnapshot& v)
{
    return u.m_RectRight >= v.left && u.m_RectTop <= v.bottom && u.m_RectBottom >= v.top && u.m_RectLeft <= v.right;
}

// Rebuilds the three lists from the latest walk. Each walked unit gets its m_bOnScreen written
// here, and hidden units or those outside the view go into no list.
void FileWalkedUnits()
{
    // Taken once before the loop, so that every unit is tested against the same four edges even if
    // the view scrolls meanwhile.
    TakeViewSnapshot();
    const TViewSnapshot& view = g_ViewSnapshot;
    g_UnitsDrawSorted.clear();
    g_UnitsDrawTinted.clear();
    g_UnitsDrawLate.clear();
    for (const TWalkedUnit& w : WalkedUnits()) {
        TUnit* u = w.unit;
        if (w.draw == TWalkDraw::Hidden || !MeetsView(*u, view)) {
            u->m_bOnScreen = 0;
            continue;
        }
        u->m_bOnScreen = 1;
        const TUnitDrawRecord record{u, w.x, w.y};
        switch (w.draw) {
        // Not reached, because hidden units were passed over above; it keeps the switch complete
        // over the enumeration.
        case TWalkDraw::Hidden:
            break;
        case TWalkDraw::Ground:
            g_UnitsDrawSorted.push_back(record);
            break;
        case TWalkDraw::Corpse:
            g_UnitsDrawTinted.push_back(record);
            break;
        case TWalkDraw::Air:
            g_UnitsDrawLate.push_back(record);
            break;
        case TWalkDraw::Aircraft:
            g_UnitsDrawLate.push_back(record);
            // Asked for once per filing, that is once per new walk cycle, and not once per drawn
            // frame.
            if (KORVELA_BOUND(BattleServices(), playSound))
                BattleServices().playSound(SOUND_UNIT, u, kAirSoundSubKind, kAirSoundPriority);
            break;
        }
    }
    // The sort is not stable, so records with equal keys may come out in either order.
    for (auto* list : {&g_UnitsDrawLate, &g_UnitsDrawTinted, &g_UnitsDrawSorted})
        std::sort(list->begin(), list->end(), DrawOrderLess);
}

// Only compares addresses: what left the record may be freed already.
void DropLostUnits()
{
    // Built from the record as it stands now; a listed unit missing from it must not be
    // dereferenced, which is why m_bOnScreen is left alone here.
    std::unordered_set<const TUnit*> kept;
    for (const TWalkedUnit& w : WalkedUnits())
        kept.insert(w.unit);
    // Removal keeps the order of the remaining records, so no new sort is needed.
    for (auto* list : {&g_UnitsDrawSorted, &g_UnitsDrawTinted, &g_UnitsDrawLate})
        std::erase_if(*list, [&kept](const TUnitDrawRecord& r) { return !kept.contains(r.unit); });
}

} // namespace

// Orders by key2 and uses key1 only for ties: a record with key2 10 and key1 5 comes before one
// with key2 12 and key1 1. Equal records must give false both ways, as std::sort requires.
bool DrawOrderLess(const TUnitDrawRecord& a, const TUnitDrawRecord& b)
{
    if (a.key2 != b.key2)
        return a.key2 < b.key2;
    return a.key1 < b.key1;
}

void TakeViewSnapshot()
{
    // The four edges are copied under the input lock so that they belong to one view position;
    // read without it, a scroll could mix old and new edges.
    std::lock_guard lock(g_InputLock);
    g_ViewSnapshot = {g_ViewPixelX, g_ViewPixelY, g_ViewPixelRight, g_ViewPixelBottom};
    g_ViewSnapshotTaken = true;
}

// Returns the live object, not a copy: the next TakeViewSnapshot or ResetUnitDrawLists changes
// what the reference shows.
const TViewSnapshot& ViewSnapshot()
{
    return g_ViewSnapshot;
}

// Brings the lists up to date with the walk at the least cost: a new cycle refiles everything, a
// mere loss only prunes, and an unchanged record costs two comparisons. In the editor the lists
// stay as they are.
void UpdateUnitDrawLists()
{
    if (g_bEditorMode)
        return;
    if (WalkedUnitsCycle() != g_FiledCycle) {
        FileWalkedUnits();
        g_FiledCycle = WalkedUnitsCycle();
        // A full filing already leaves out the lost units, so their count is taken over too;
        // otherwise the next call would prune for nothing.
        g_FiledLosses = WalkedUnitsLosses();
    } else if (WalkedUnitsLosses() != g_FiledLosses) {
        DropLostUnits();
        g_FiledLosses = WalkedUnitsLosses();
    }
}

void ResetUnitDrawLists()
{
    g_UnitsDrawSorted.clear();
    g_UnitsDrawTinted.clear();
    g_UnitsDrawLate.clear();
    g_ViewSnapshot = {};
    g_ViewSnapshotTaken = false;
    // Adopting the current counters marks the present record as already filed, so the lists stay
    // empty until the next walk cycle instead of filling again from the old record.
    g_FiledCycle = WalkedUnitsCycle();
    g_FiledLosses = WalkedUnitsLosses();
}

void ListUnitDrawLists(std::vector<std::string>& lines)
{
    // The counts stand in the order sorted, tinted, late.
    lines.push_back("unit draw lists " + std::to_string(g_UnitsDrawSorted.size()) + " " +
                    std::to_string(g_UnitsDrawTinted.size()) + " " + std::to_string(g_UnitsDrawLate.size()));
    if (!g_ViewSnapshotTaken) {
        lines.push_back("view snapshot none");
        return;
    }
    lines.push_back("view snapshot " + std::to_string(g_ViewSnapshot.left) + "," + std::to_string(g_ViewSnapshot.top) +
                    " " + std::to_string(g_ViewSnapshot.right) + "," + std::to_string(g_ViewSnapshot.bottom));
}

// One shared table, built at the first call. Entries may be unbound, so callers test each with
// KORVELA_BOUND before the call.
TMapDrawServices& MapDrawServices()
{
    static TMapDrawServices services;
    return services;
}

namespace {

// Render-state values by their Direct3D 7 numbers.
constexpr std::uint32_t kFalse = 0, kTrue = 1;
constexpr std::uint32_t kCmpEqual = 3, kCmpLessEqual = 4, kCmpNotEqual = 6;
constexpr std::uint32_t kOpSelectArg1 = 2, kOpModulate = 4, kOpAddSmooth = 11;
constexpr std::uint32_t kArgCurrent = 1, kArgTexture = 2, kArgTFactor = 3;
constexpr std::uint32_t kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestColor = 9;

// Only the top byte matters, since the factor enters through the alpha stage alone: 0x5A is 90 of
// 255, so reflections are about 35 percent opaque.
constexpr std::uint32_t kReflectionFactor = 0x5A000000u;
// Alpha 0xBE is 190 of 255, about 75 percent opaque.
constexpr std::uint32_t kExplosionFactor = 0xBE000000u;
constexpr std::uint32_t kReflectionMesh = 0xFFE5E5E5u;
constexpr std::uint32_t kNormalMesh = 0xFF007F19u;

void State(D3DState s, std::uint32_t v)
{
    g_pD3DDevice->SetRenderState(s, v);
}

void Stage(D3DStageState s, std::uint32_t v)
{
    g_pD3DDevice->SetTextureStageState(0, s, v);
}

// Multiplies the texture's alpha by that of the texture factor, relying on AlphaArg1 being the
// texture as DrawMapScene sets it. The caller sets the factor and must call PlainAlpha afterwards,
// or later sprites would be faded as well.
void ModulateAlphaByFactor()
{
    Stage(D3DStageState::AlphaOp, kOpModulate);
    Stage(D3DStageState::AlphaArg2, kArgTFactor);
}

// With SelectArg1 the second argument is ignored, so the texture's alpha passes through unchanged
// whatever factor is still set.
void PlainAlpha()
{
    Stage(D3DStageState::AlphaOp, kOpSelectArg1);
    Stage(D3DStageState::AlphaArg2, kArgCurrent);
}

bool CanModulateAlphaByFactor()
{
    // The device start-up sets the byte to 1 when the stage operations the map needs exist.
    return g_bTextureOpsSupported != 0;
}

// False for a null unit and for a unit without a type; basic is then null.
bool TypeOf(const TUnit* u, TBasicUnit*& basic)
{
    basic = u ? u->Basic : nullptr;
    return basic != nullptr;
}

// Runs with the depth test at "equal", set by DrawMapScene, so a reflection shows only where its
// depth matches the stored one. All early exits come before the first state change, so they leave
// nothing to restore.
void DrawReflections()
{
    if (!g_bWaterReflections || g_VisibleHouses.empty() || !CanModulateAlphaByFactor())
        return;
    TMapDrawServices& s = MapDrawServices();
    ModulateAlphaByFactor();
    State(D3DState::TextureFactor, kReflectionFactor);
    if (KORVELA_BOUND(s, SetReflectionMeshColour))
        s.SetReflectionMeshColour(kReflectionMesh);
    // The houses are dereferenced unchecked, so an array of houses about to be freed must first go
    // through ForgetDrawnHouses.
    for (const TVisibleHouse& v : g_VisibleHouses) {
        // Only kinds 0, 1 and 22 have a reflection, each with its own offset; other kinds go on to
        // the next house.
        const std::uint16_t kind = v.house->HouseType;
        float dx = 0, dy = 0;
        if (kind == 0)
            dx = -17, dy = 55;
        else if (kind == 1)
            dx = 13, dy = 14;
        else if (kind == 22)
            dx = 0, dy = 156;
        else
            continue;
        // Each house starts from a fresh template, so nothing written into the quad for one house
        // carries over to the next.
        TScreenQuad quad = g_SpriteQuadTemplate;
        if (KORVELA_BOUND(s, DrawHouseRotated))
            s.DrawHouseRotated(v.house, dx, dy, quad);
    }
    // The mesh colour is state that outlives this pass, so it is put back for later users.
    if (KORVELA_BOUND(s, SetReflectionMeshColour))
        s.SetReflectionMeshColour(kNormalMesh);
    PlainAlpha();
}

// Draws nothing unless the right button is held, the player has units selected and the drag is
// long enough. A selection containing a group gets the orientation arrow, others the order arrow.
void DrawDragArrow()
{
    if (!g_bRButtonHeld || MyStrateg == nullptr || MyStrateg->NumSelectedUnits == 0)
        return;
    const float x0 = static_cast<float>(g_RPressMapX), y0 = static_cast<float>(g_RPressMapY);
    const float x1 = static_cast<float>(g_CursorMapX), y1 = static_cast<float>(g_CursorMapY);
    if (!IsOrderDragLongEnough(x0, y0, x1, y1))
        return;
    const TMapDrawServices& s = MapDrawServices();
    if (KORVELA_BOUND(s, SelectionHasGroup) && s.SelectionHasGroup())
        DrawOrientationArrow(x0, y0, x1, y1, 40.0f);
    else
        DrawOrderArrow(x0, y0, x1, y1);
}

// Truncates toward zero, so 3.7 gives 3 and -3.7 gives -3. The step through 32 bits matters
// because a direct cast of a float outside the 16-bit range is undefined.
std::int16_t Trunc16(float v)
{
    return static_cast<std::int16_t>(static_cast<std::int32_t>(v));
}

// The read positions of the four sources merged by DrawMergedPass. It owns nothing it points to; a
// source is used up when its index reaches the end or its pointer is null.
struct TMergeState {
    const std::vector<TUnitDrawRecord>* units = nullptr;
    std::size_t unitIndex = 0;
    TMapAnimNode* node = nullptr;
    std::vector<const TExplosionSprite*> explosions;
    std::size_t explosionIndex = 0;
    THouse* flagHouse = nullptr;
    TSceneKey flagKey;
};

// Computes the sort key of the next item of each source. A source with nothing left keeps the
// default key, which ChooseMergeSource recognises through Exhausted().
void FillHeads(const TMergeState& m, TMergeHeads& h)
{
    h = {};
    // Runs at most once; the loop form only lets break leave the block early.
    while (m.unitIndex < m.units->size()) {
        const TUnit* u = (*m.units)[m.unitIndex].unit;
        TBasicUnit* basic = nullptr;
        if (!TypeOf(u, basic))
            break;
        // The key comes from the unit's present position, not from the keys stored in its record,
        // so it follows movement since the lists were filed.
        h.unit.x = Trunc16(u->X - static_cast<float>(g_ViewPixelX) + basic->m_SpriteOffsetX);
        h.unit.y = Trunc16(u->Y - static_cast<float>(g_ViewPixelY) - u->Height - u->GroundHeight +
                           basic->m_SpriteOffsetY);
        // The two heights are truncated separately: 10.6 and 5.6 give 10 + 5 = 15, not 16.
        h.unitLift = static_cast<std::int16_t>(Trunc16(u->Height) + Trunc16(u->GroundHeight));
        break;
    }
    if (m.node) {
        h.node = {Trunc16(m.node->quad[3].x), Trunc16(m.node->quad[3].y)};
        h.nodeLayer = m.node->layer;
        h.nodeKey = m.node->key;
    }
    if (m.explosionIndex < m.explosions.size()) {
        const TExplosionSprite& e = *m.explosions[m.explosionIndex];
        // The key is the sprite's foot: its top plus its height.
        h.explosion = {static_cast<std::int16_t>(e.x), static_cast<std::int16_t>(e.y + e.height)};
    }
    if (m.flagHouse)
        h.flag = m.flagKey;
}

// Draws ground units, map animations, explosions and the rally flag in one back-to-front order.
// Each round takes the head that ChooseMergeSource picks and advances that source; a case that did
// not advance would repeat for ever.
void DrawMergedPass()
{
    TMapDrawServices& s = MapDrawServices();
    TMergeState m;
    m.units = &g_UnitsDrawSorted;
    m.node = g_MapAnimList;
    if (KORVELA_BOUND(s, Explosions))
        s.Explosions(m.explosions);
    if (KORVELA_BOUND(s, RallyFlagHouse)) {
        THouseMapFields f;
        THouse* house = s.RallyFlagHouse();
        if (house && GetHouseMapFields(house, f)) {
            const float land = static_cast<float>(GetLandHeightF(f.rallyX, f.rallyY));
            // The flag is tested where it appears, lifted by the land height under the rally
            // point. A rally point at row 500 on land 40 high is looked for at row 460.
            const bool onScreen = g_ViewPixelX <= f.rallyX && f.rallyX <= g_ViewPixelX + g_ScreenWidth &&
                                  g_ViewPixelY <= f.rallyY - land && f.rallyY - land <= g_ViewPixelY + g_ScreenHeight;
            if (onScreen) {
                m.flagHouse = house;
                m.flagKey = {Trunc16(f.rallyX - g_ViewPixelX), Trunc16(f.rallyY - g_ViewPixelY + land)};
            }
        }
    }
    const bool factor = CanModulateAlphaByFactor();
    TMergeHeads heads;
    for (;;) {
        FillHeads(m, heads);
        const int source = ChooseMergeSource(heads);
        if (source < 0)
            break;
        switch (source) {
        case 0: {
            // Unit and type need no check here: FillHeads gives the unit source a key only when
            // both exist.
            TUnit* u = (*m.units)[m.unitIndex++].unit;
            u->Basic->Draw(u);
            break;
        }
        case 1: {
            TMapAnimNode& n = *m.node;
            // A node without a source or slot draws nothing but is still stepped over below, so it
            // cannot stall the merge.
            if (n.source && n.source->slot) {
                const int frame = static_cast<std::uint8_t>(static_cast<std::int32_t>(n.source->currentFrame));
                g_pD3DDevice->SetTexture(0, n.source->slot->m_Sprites.FrameTexture(frame));
                DrawFilledPrimitive(static_cast<int>(plat::PrimitiveType::TriangleStrip), n.quad.data(), 4);
                // The step follows the drawing, so the frame reached earlier is shown first. It is
                // taken even when DrawFilledPrimitive refuses an unfilled quad.
                AdvanceMapAnimFrame(n);
            }
            m.node = n.next;
            break;
        }
        case 2: {
            const TExplosionSprite& e = *m.explosions[m.explosionIndex++];
            // The fading is switched on and off around each single explosion, because the next
            // item of the merge may be a unit or animation that needs plain alpha.
            if (factor) {
                ModulateAlphaByFactor();
                State(D3DState::TextureFactor, kExplosionFactor);
                DrawExplosionSprite(e);
                PlainAlpha();
            } else {
                DrawExplosionSprite(e);
            }
            break;
        }
        default:
            DrawRallyFlag(m.flagHouse);
            // Clearing the house uses up the flag source, so the flag is drawn once.
            m.flagHouse = nullptr;
            break;
        }
    }
}

// Lays a tiled texture over the view. The depth test is "not equal", so pixels whose stored depth
// equals that of the filter quad are left out. The three states changed here are restored at the
// end, since the bars and the late units rely on them.
void DrawLandscapeFilter()
{
    // Without its texture the filter would wash the whole view white.
    if (!g_bLandFilter || g_pFilterTexture == nullptr)
        return;
    State(D3DState::ZFunc, kCmpNotEqual);
    State(D3DState::SrcBlend, kBlendDestColor);
    Stage(D3DStageState::ColorOp, kOpAddSmooth);
    g_pD3DDevice->SetTexture(0, g_pFilterTexture);
    TScreenQuad quad;
    for (int row = 0; row < FILTER_ROWS; ++row)
        for (int column = 0; column < FILTER_COLUMNS; ++column) {
            MakeFilterQuad(column, row, g_ViewPixelX, g_ViewPixelY, quad);
            g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, quad.data(), 4, kDrawWait);
        }
    Stage(D3DStageState::ColorOp, kOpModulate);
    State(D3DState::SrcBlend, kBlendSrcAlpha);
    State(D3DState::ZFunc, kCmpLessEqual);
}

} // namespace

// Picks the source to draw next: 0 unit, 1 animation node, 2 explosion, 3 flag, -1 when all are
// used up. Unit and node are settled first, then explosion and flag may each displace the winner.
int ChooseMergeSource(const TMergeHeads& h)
{
    int choice;
    TSceneKey key;
    // This precedence holds only against units; an explosion or flag with a smaller key can still
    // go first.
    if (!h.node.Exhausted() && h.nodeLayer == 0) {
        choice = 1; // objects of the map are drawn before anything else
        key = h.node;
    } else {
        // The smaller row goes first, then the smaller column; on a full tie the unit is drawn
        // before the node.
        const bool unitFirst = h.unit.y < h.node.y || (h.unit.y == h.node.y && h.unit.x <= h.node.x);
        choice = unitFirst ? 0 : 1;
        // When the heights differ by more than 10, height decides instead of the row, and the
        // lower one is drawn first. With unitLift 30 and nodeKey 5 the node goes first and the
        // unit covers it. A node still holding MAP_ANIM_NO_KEY counts as very high, so the unit
        // goes first.
        if (!h.unit.Exhausted() && !h.node.Exhausted() && std::abs(h.nodeKey - h.unitLift) > 10)
            choice = h.unitLift > h.nodeKey ? 1 : 0;
        key = choice == 0 ? h.unit : h.node;
    }
    // An equal key does not displace the current choice. The flag is compared with the key the
    // explosion may just have set: with node (200,300), explosion (50,290) and flag (10,295), the
    // explosion wins, as 295 is not below 290.
    auto overrides = [&](const TSceneKey& k) { return k.y < key.y || (k.y == key.y && key.x > k.x); };
    if (overrides(h.explosion))
        choice = 2, key = h.explosion;
    if (overrides(h.flag))
        choice = 3, key = h.flag;
    return key.Exhausted() ? -1 : choice;
}

// Compares squared lengths, which avoids a root. The limit itself is too short: a drag of 60 by 80
// gives 3600 + 6400 = 10000 and is refused.
bool IsOrderDragLongEnough(float x0, float y0, float x1, float y1)
{
    const double dx = static_cast<double>(x1) - x0;
    const double dy = static_cast<double>(y1) - y0;
    return dx * dx + dy * dy > 100.0 * 100.0;
}

// Places one filter tile so that the pattern stays fixed to the map while the view scrolls.
void MakeFilterQuad(int column, int row, std::int32_t viewPixelX, std::int32_t viewPixelY, TScreenQuad& quad)
{
    // The remainder shifts the grid back to the last tile border: with the view 10 pixels past a
    // border, column 0 starts at -10. This assumes a view position of zero or more, as a negative
    // one gives a negative remainder and moves the tile inward.
    const float left = static_cast<float>(-(viewPixelX % FILTER_TILE) + column * FILTER_TILE);
    const float top = static_cast<float>(-(viewPixelY % FILTER_TILE) + row * FILTER_TILE);
    const float right = left + FILTER_TILE;
    const float bottom = top + FILTER_TILE;
    // The first two terms are those of the map's depth rule; the extra 110 gives the quad the
    // depth value of land 110 higher than flat ground on the same row.
    const float base = static_cast<float>(g_ViewDepthBase) + 1024.0f + 110.0f;
    quad = g_SpriteQuadTemplate;
    const float xs[4] = {left, right, left, right};
    const float ys[4] = {top, top, bottom, bottom};
    for (int k = 0; k < 4; ++k) {
        quad[k].x = xs[k];
        quad[k].y = ys[k];
        quad[k].z = ClampedDepth(base + ys[k]);
    }
}

// Draws one frame of the map. The passes share one set of device states, and each must leave
// behind what the next expects, so moving a pass means checking the states around it.
void DrawMapScene()
{
    TMapDrawServices& s = MapDrawServices();
    const bool editor = g_bEditorMode != 0;
    const bool fog = g_bFogOfWar && !editor;
    // Main thread: what this frame's fog body will cover, so that the passes before it leave
    // those pixels alone.
    static THiddenArea s_FogBody;
    if (fog) {
        UpdateFog();
        FogBodyArea(s_FogBody, g_ScreenHeight);
    }
    if (g_bStaticLayerFresh)
        g_bStaticLayerFresh = 0;
    else if (g_pDDSBack && g_pDDSBuffer)
        g_pDDSBack->BltFast(0, 0, *g_pDDSBuffer, nullptr, false);
    // Without a 3D device the frame ends here, after the stored layer was copied, so the land is
    // still up to date.
    if (g_pD3DDevice == nullptr)
        return;
    g_pD3DDevice->BeginScene();
    // The device is given a pointer, so the area must outlive the passes; it is static, and is
    // withdrawn again before the fog is drawn.
    if (fog)
        g_pD3DDevice->SetHiddenArea(&s_FogBody);
    // The states every pass below starts from: blending by source alpha, colour key on, no alpha
    // or depth test, and the stage that lights each texel by the map light in the diffuse colour.
    // The static layer's rebuild leaves blending off, the fog of the previous frame the texture's
    // own colour selected.
    State(D3DState::AlphaBlendEnable, kTrue);
    State(D3DState::SrcBlend, kBlendSrcAlpha);
    State(D3DState::DestBlend, kBlendInvSrcAlpha);
    State(D3DState::ColorKeyEnable, kTrue);
    State(D3DState::AlphaTestEnable, kFalse);
    State(D3DState::ZEnable, kFalse);
    Stage(D3DStageState::ColorOp, kOpModulate);
    Stage(D3DStageState::ColorArg1, kArgTexture);
    Stage(D3DStageState::ColorArg2, kArgCurrent);
    Stage(D3DStageState::AlphaArg1, kArgTexture);
    PlainAlpha();

    State(D3DState::ZEnable, kTrue);
    // From here the passes test against the depth already stored without writing their own, so the
    // order among sprites comes from the order of drawing.
    State(D3DState::ZWriteEnable, kFalse);
    if (g_pWater)
        g_pWater->DrawWater();
    // Holds for the particles and the reflections; the passes after them need "less or equal"
    // again.
    State(D3DState::ZFunc, kCmpEqual);
    if (KORVELA_BOUND(s, ParticlesUpdateAll))
        s.ParticlesUpdateAll();
    if (KORVELA_BOUND(s, ClearShipList))
        s.ClearShipList();

    DrawReflections();

    State(D3DState::ZFunc, kCmpLessEqual);
    if (editor) {
        if (KORVELA_BOUND(s, DrawCratersSecondPass))
            s.DrawCratersSecondPass();
    } else {
        if (KORVELA_BOUND(s, DrawCraters))
            s.DrawCraters();
        if (KORVELA_BOUND(s, StepShipList))
            s.StepShipList();
    }

    if (!g_UnitsDrawTinted.empty()) {
        ModulateAlphaByFactor();
        for (const TUnitDrawRecord& r : g_UnitsDrawTinted)
            if (r.unit && r.unit->Basic)
                r.unit->Basic->DrawDead(r.unit);
        PlainAlpha();
    }

    // Comes before the merged pass, so units and map objects are drawn over the arrow.
    DrawDragArrow();
    DrawMergedPass();
    DrawLandscapeFilter();
    if (g_bShowHouseBars)
        DrawHouseBars();
    for (const TUnitDrawRecord& r : g_UnitsDrawLate)
        if (r.unit && r.unit->Basic)
            r.unit->Basic->Draw(r.unit);

    if (editor) {
        State(D3DState::ZEnable, kTrue);
        State(D3DState::ZWriteEnable, kFalse);
        if (KORVELA_BOUND(s, DrawEditorBrush))
            s.DrawEditorBrush();
    } else {
        if (KORVELA_BOUND(s, StepHouses))
            s.StepHouses();
        if (KORVELA_BOUND(s, DrawShots))
            s.DrawShots();
    }
    // Must be lifted before DrawSuperFog, which has to paint the very pixels the earlier passes
    // left alone.
    g_pD3DDevice->SetHiddenArea(nullptr);
    if (fog) {
        State(D3DState::ZEnable, kFalse);
        DrawSuperFog();
    }
    g_pD3DDevice->EndScene();
    State(D3DState::AlphaBlendEnable, kFalse);
}
