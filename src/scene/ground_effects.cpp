/*
 * Spawns flame and smoke effects on damaged buildings in view, and builds and draws the textured
 * ground rings. Fires run from the visible-house list through eligibility, fire level and point
 * height to AddVisualExplosion, with VisualRand scattering time and position. A ring keeps its
 * points in map coordinates: Build recomputes them whenever the centre or radius is set, and Draw
 * projects them to the screen, so scrolling the view needs no rebuild. Both ring-drawing functions
 * share g_pHouseSelTexture, which must be loaded first; without it they draw nothing.
 */
#include "scene/ground_effects.h"

#include <cmath>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/random_table.h"
#include "devices/d3d_device.h"
#include "devices/image_files.h"
#include "devices/span_image.h"
#include "platform/texture.h"
#include "scene/building_graphics.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "world/combat/battle_services.h"
#include "world/combat/effects.h"
#include "world/combat/explosions.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_orders.h"
#include "world/map/map_grid.h"
#include "world/map/terrain.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"

// Released by FreeHouseSelTexture; the rings only borrow the pointer.
plat::Texture* g_pHouseSelTexture = nullptr;

namespace {

constexpr std::uint32_t kFireType = 34;
constexpr std::uint32_t kSmokeType = 9;
constexpr std::uint8_t kFireSoundCategory = 7;
constexpr std::uint8_t kFireSoundPriority = 4;
constexpr std::int32_t kFireLevels = 4;
constexpr int kMaxFirePoints = 10;
// Both extremes of the 16-bit range mark a picture pixel that has no depth.
constexpr std::int16_t kNoDepthHigh = 32767;
constexpr std::int16_t kNoDepthLow = -32768;

// Roughly one point for every two units of radius: a radius of 200 gives 99 points.
constexpr float kRingPointsPerRadius = 0.49951172f;
constexpr float kRingLift = 26.0f;
constexpr float kRingMarginX = 100.0f;
constexpr float kRingMarginY = 50.0f;
// Half the width of the drawn band, in screen pixels.
constexpr float kRingBandHalf = 4.0f;
constexpr float kShipRingRadius = 200.0f;

const char* const kHouseSelTexturePath = "Data\\Misc\\HouseSelTexture.bmp";

} // namespace

// ---- house fires ----------------------------------------------------------------------------------

std::int32_t HouseFireLevel(float hitPoints, std::uint16_t maxHitPoints)
{
    // Integer halving makes half zero for a maximum of 0 or 1, so the test below also guards the
    // division.
    const std::int32_t half = maxHitPoints / 2;
    if (half <= 0 || hitPoints >= static_cast<float>(half))
        return -1;
    // With a maximum of 1000 and 300 hit points, half is 500 and (500 - 300) * 4 / 500 gives level
    // 1. At 0 hit points the quotient is 4, which the clamp brings down to 3.
    const std::int32_t n = (half - static_cast<std::int32_t>(hitPoints)) * kFireLevels / half;
    return n < kFireLevels ? n : kFireLevels - 1;
}

// Hit points are not looked at here; AddDamagedHouseFires leaves that to HouseFireLevel. The type
// record is tested first because Type() is used afterwards.
bool HouseMayBurn(const THouse& h)
{
    if (h.TypeRecord == nullptr || h.Owner >= HOUSE_NO_OWNER || h.Destroyed != 0 || !h.IsFinished())
        return false;
    const CHousePhaseGraphic* standing = h.Type().m_pFinishedPhase;
    return standing != nullptr && standing->State() == PHASE_LOADED;
}

// On failure height is left untouched, so callers must check the result before using it.
bool HouseFirePointHeight(const THouse& h, std::int16_t x, std::int16_t y, std::int32_t& height)
{
    if (h.TypeRecord == nullptr || h.Type().m_pFinishedPhase == nullptr)
        return false;
    const THouseType& t = h.Type();
    const CHousePhaseGraphic& phase = *t.m_pFinishedPhase;
    std::int16_t depth = 0;
    if (t.m_DepthKind == HOUSE_DEPTH_SPAN_CODED) {
        if (phase.m_pDepthMap == nullptr)
            return false;
        // The cast to a signed 16-bit value lets a stored 0x8000 compare equal to the no-depth
        // marker below.
        depth = static_cast<std::int16_t>(phase.m_pDepthMap->GetPixel(x, y));
    } else {
        if (phase.m_pDepth == nullptr || x < 0 || y < 0 || x >= t.m_SpriteWidth || y >= t.m_SpriteHeight)
            return false;
        // The depth array is row-major, one value per sprite pixel, hence the bounds check above.
        depth = static_cast<std::int16_t>(phase.m_pDepth[static_cast<std::size_t>(y) * t.m_SpriteWidth + x]);
    }
    if (depth == kNoDepthHigh || depth == kNoDepthLow)
        return false;
    height = static_cast<std::int32_t>(GetHeightFromMap(plat::Point{h.X, h.Y})) + depth;
    return true;
}

void AddDamagedHouseFires()
{
    for (const TVisibleHouse& visible : g_VisibleHouses) {
        const THouse* h = visible.house;
        if (h == nullptr || !HouseMayBurn(*h))
            continue;
        const std::int32_t n = HouseFireLevel(h->HitPoints, h->MaxHitPoints);
        if (n < 0)
            continue;
        const THouseType& t = h->Type();
        const std::int32_t ground = GetHeightFromMap(plat::Point{h->X, h->Y});
        const int points = t.m_DestructionCount < kMaxFirePoints ? t.m_DestructionCount : kMaxFirePoints;
        for (int i = 0; i < points; ++i) {
            // Each fire level has its own byte in the point's value, level 0 lowest: level 2
            // shifts by 16 and tests the third byte. A zero byte means the point does not burn at
            // that level.
            if (((t.m_DestructionValues[i] >> (8 * n)) & 0xFFu) == 0)
                continue;
            std::int32_t height = 0;
            if (!HouseFirePointHeight(*h, t.m_DestructionX[i], t.m_DestructionY[i], height))
                continue;
            // A burning point emits on about one call in three, which makes the fire flicker
            // instead of stacking a new flame every frame.
            if (VisualRand() % 3 != 0)
                continue;
            const std::int32_t x = static_cast<std::int32_t>(h->DoorX) - t.m_DoorX + t.m_DestructionX[i]
                - (VisualRand() & 1) + 1;
            // height already contains the ground, so subtracting ground leaves just the picture's
            // depth: ground 40 and depth 12 give height 52, and 52 - 40 = 12. The 5 added here
            // matches the 5 added to the height passed below, so y minus height is unaffected by
            // it.
            const std::int32_t y = static_cast<std::int32_t>(h->DoorY) - t.m_DoorY + height + 5 + t.m_DestructionY[i]
                - ground - VisualRand() % 5;
            AddVisualExplosion(EXPLOSION_ATTACHED, x, y, height + 5, kFireType);
            const std::int32_t beside = VisualRand() % 10;
            const std::int32_t higher = VisualRand() % 10;
            // Smoke starts up to 9 units to the right of and above its flame, then rises by 3 per
            // frame. The effect may not be created, hence the null test.
            if (TExplosion* smoke = AddVisualExplosion(EXPLOSION_ATTACHED, x + beside, y, height + 5 + higher, kSmokeType))
                smoke->risePerFrame = 3;
        }
        // Requested once per burning building, even if no point emitted a flame this time; the
        // fire level goes along as the sound's variant argument.
        if (KORVELA_BOUND(BattleServices(), playSound))
            BattleServices().playSound(kFireSoundCategory, h, static_cast<std::uint8_t>(n), kFireSoundPriority);
    }
}

// ---- ground rings ---------------------------------------------------------------------------------

void TRing::Set(float x, float y, float z, float radius, plat::Texture* texture)
{
    m_X = x;
    m_Y = y;
    m_Z = z;
    m_Radius = radius;
    m_HalfRadius = radius * 0.5f;
    m_pTexture = texture;
    m_Flag = 1;
    Build();
}

// The half axis uses integer division, so 7 gives 3 where Set would give 3.5. A radius of 1 gives
// 0, which Build turns into an empty ring.
void TRing::SetRadius(std::int16_t r)
{
    m_Radius = static_cast<float>(r);
    m_HalfRadius = static_cast<float>(r / 2);
    Build();
}

void TRing::SetCenter(float x, float y, float z)
{
    m_X = x;
    m_Y = y;
    m_Z = z;
    Build();
}

// Drops the texture pointer without releasing it, as the ring does not own it; the zero count
// makes Draw return at once.
void TRing::Free()
{
    m_Count = 0;
    m_pTexture = nullptr;
}

// Steps round the ellipse by repeated rotation, so sine and cosine are computed once per ring, not
// once per point.
void TRing::Build()
{
    m_Count = 0;
    // Written as negated comparisons so that NaN is rejected too. The count is already zero, so a
    // refused ring draws nothing.
    if (!(m_Radius < RING_MAX_RADIUS) || !(m_HalfRadius > 0.0f))
        return;
    const auto count = static_cast<std::int32_t>(m_Radius * kRingPointsPerRadius);
    // The turn step divides by count - 1: fewer than two points make no ring.
    if (count < 2)
        return;
    const std::int32_t n = count < RING_MAX_POINTS ? count : RING_MAX_POINTS;
    // Dividing by count - 1 puts the last point back on the first and closes the ring: 99 points
    // make 98 steps of a full turn.
    const float step = 6.2831855f / static_cast<float>(count - 1);
    const float c = std::cos(step);
    const float s = std::sin(step);
    // These ratios of the axes turn a plain rotation into one along the ellipse, keeping y at half
    // the scale of x.
    const float widen = m_Radius / m_HalfRadius;
    const float narrow = m_HalfRadius / m_Radius;
    const float right = static_cast<float>(g_MapWidth) * 96.0f - kRingMarginX;
    const float bottom = static_cast<float>(g_MapHeight) * 24.0f - kRingMarginY;
    float px = m_Radius;
    float py = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        TRingPoint& p = m_Points[i];
        p.x = px + m_X;
        p.y = py + m_Y;
        p.z = m_Z;
        // Terrain height is sampled only inside the map's margins; points beyond them keep the
        // centre's z.
        if (p.x >= kRingMarginX && p.x <= right && p.y >= kRingMarginY && p.y <= bottom)
            p.z = static_cast<float>(GetLandHeightF(p.x, p.y)) + kRingLift;
        // Both new coordinates need the old px and py, so neither may be overwritten before both
        // are computed.
        const float nx = px * c - py * widen * s;
        const float ny = px * narrow * s + py * c;
        px = nx;
        py = ny;
    }
    m_Count = static_cast<std::uint16_t>(n);
}

void TRing::Draw() const
{
    if (m_Count < 2 || m_pTexture == nullptr || g_pD3DDevice == nullptr)
        return;
    // Main thread only: one strip buffer serves every ring.
    static plat::RasterVertex strip[2 * RING_MAX_POINTS];
    const float last = static_cast<float>(m_Count - 1);
    for (std::uint16_t i = 0; i < m_Count; ++i) {
        const TRingPoint& p = m_Points[i];
        // Height is subtracted from y, so higher ground moves a point up the screen.
        const float sx = p.x - static_cast<float>(g_ViewPixelX);
        const float sy = p.y - p.z - static_cast<float>(g_ViewPixelY);
        // The band runs across the ring, outward from its centre.
        float ox = (p.x - m_X) / m_Radius;
        float oy = (p.y - m_Y) / m_HalfRadius;
        // Dividing by the half axes maps the ellipse to a unit circle; normalising then gives an
        // offset of exactly 4 pixels each way, a band 8 pixels across. A zero length skips the
        // division.
        const float len = std::sqrt(ox * ox + oy * oy);
        if (len > 0.0f) {
            ox = ox / len * kRingBandHalf;
            oy = oy / len * kRingBandHalf;
        }
        // u goes from 0 at the first point to 1 at the last, which lies on the same spot, so the
        // texture wraps round the ring once.
        const float u = static_cast<float>(i) / last;
        plat::RasterVertex& outer = strip[2 * i];
        plat::RasterVertex& inner = strip[2 * i + 1];
        outer.x = sx + ox;
        outer.y = sy + oy;
        outer.u = u;
        outer.v = 0.0f;
        inner.x = sx - ox;
        inner.y = sy - oy;
        inner.u = u;
        inner.v = 1.0f;
    }
    // The band's gaps are the texture's colour key: the pass keys them out whatever state the
    // frame left, and puts the state back.
    const std::uint32_t colorKey = g_pD3DDevice->GetRenderState(D3DState::ColorKeyEnable);
    g_pD3DDevice->SetRenderState(D3DState::ColorKeyEnable, 1);
    g_pD3DDevice->SetTexture(0, m_pTexture);
    // Outer and inner vertices alternate, two per point, so 99 points send 198 vertices.
    g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, strip, 2u * m_Count, 0);
    g_pD3DDevice->SetTexture(0, nullptr);
    g_pD3DDevice->SetRenderState(D3DState::ColorKeyEnable, colorKey);
}

// Frees any earlier texture first, so it can be called again. A failed load is reported and leaves
// the pointer null.
void LoadHouseSelTexture()
{
    FreeHouseSelTexture();
    g_pHouseSelTexture = LoadTextureFromFile(kHouseSelTexturePath);
    if (g_pHouseSelTexture == nullptr)
        ReportError2("No file ", kHouseSelTexturePath);
}

void FreeHouseSelTexture()
{
    if (g_pHouseSelTexture != nullptr)
        g_pHouseSelTexture->Release();
    g_pHouseSelTexture = nullptr;
}

namespace {
// One ring for every building shown: rebuilt only when the range, the texture or the building's
// centre changes, as the ring's points follow the terrain. Main thread only.
TRing g_HouseRangeRing;
} // namespace

const TRing& HouseRangeRing()
{
    return g_HouseRangeRing;
}

void ShowHouseRangeRing(const THouse* house, float range)
{
    if (house == nullptr || g_pHouseSelTexture == nullptr || !(range > 0.0f))
        return;
    TRing& ring = g_HouseRangeRing;
    static plat::Texture* built = nullptr;
    static float builtRange = -1.0f;
    static TFloatPoint builtAt{-1.0f, -1.0f};
    const TFloatPoint at = HouseCentre(house);
    // builtRange starts at -1, which no accepted range equals, so the first call always goes
    // through Set.
    if (built != g_pHouseSelTexture || builtRange != range) {
        ring.Set(at.x, at.y, 0.0f, range, g_pHouseSelTexture);
        built = g_pHouseSelTexture;
        builtRange = range;
        builtAt = at;
    } else if (builtAt.x != at.x || builtAt.y != at.y) {
        ring.SetCenter(at.x, at.y, 0.0f);
        builtAt = at;
    }
    ring.Draw();
}

void DrawShipSelectionRings()
{
    if (MyPlayer >= UNIT_PLAYERS || g_Strateg[MyPlayer] == nullptr || g_pHouseSelTexture == nullptr)
        return;
    // One ring serves all the ships: it is moved to each in turn and drawn before the next move.
    // Set supplies radius and texture once per texture; SetCenter then rebuilds the points on the
    // terrain under each ship.
    static TRing ring;
    static plat::Texture* built = nullptr;
    if (built != g_pHouseSelTexture) {
        ring.Set(0.0f, 0.0f, 0.0f, kShipRingRadius, g_pHouseSelTexture);
        built = g_pHouseSelTexture;
    }
    for (TUnit* u = g_Strateg[MyPlayer]->FirstUnit; u != nullptr; u = u->m_pNext) {
        if (u->Selected == 0 || u->Dead != 0 || u->Basic == nullptr || !u->Basic->IsShipUnit())
            continue;
        ring.SetCenter(u->X, u->Y, 0.0f);
        ring.Draw();
    }
}
