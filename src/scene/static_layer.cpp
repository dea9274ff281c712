// The static layer's rebuild: full, or one scroll step that shifts the kept Z-buffer and picture
// and draws only the strips that come into view.
#include "scene/static_layer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/app_state.h"
#include "core/error_log.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/span_image.h"
#include "scene/anim_slots.h"
#include "scene/building_graphics.h"
#include "scene/land_textures.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "world/map/map_file.h"
#include "world/map/map_objects.h"
#include "world/map/trench_pieces.h"
#include "world/map/water.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"

// When set, house depths are written in a checkerboard, leaving out the pixels where row and
// column differ in their lowest bit.
std::uint8_t g_bDepthWriterDebug = 0;
// Chooses how ClearDepth works: a Clear by the device when set, otherwise a fill of the depth
// surface itself.
std::uint8_t g_bZBufClear = 0;
// When set, RenderMapView turns every scroll step into a full rebuild.
std::uint8_t g_bRadeon = 0;

namespace {

constexpr std::uint32_t kTrue = 1;
constexpr std::uint32_t kFalse = 0;
constexpr std::uint32_t kFillWireframe = 2;
constexpr std::uint32_t kFillSolid = 3;
constexpr float kZFar = 0.99999f;

// RenderMapView leaves these kinds out of its last pass over the houses, so their Draw is not
// called there.
bool IsReflectedKind(std::uint16_t kind)
{
    return kind == 0 || kind == 1 || kind == HOUSE_PORT;
}

// A count of 0 clears the whole buffer on both paths. The device path is bounded by the current
// viewport, so RenderMapView calls this before it narrows the viewport to the strips.
void ClearDepth(const plat::Rect* rects, std::uint32_t count)
{
    if (g_bZBufClear) {
        if (g_pD3DDevice)
            g_pD3DDevice->Clear(count, rects, kClearZBuffer, 0, kZFar, 0);
        return;
    }
    if (count == 0)
        DepthFillSurface(g_pZBuffer, nullptr, 0xFFFFFFFFu);
    // All bits set is the farthest 16-bit depth, so anything drawn later passes the less-or-equal
    // test.
    for (std::uint32_t i = 0; i < count; ++i)
        DepthFillSurface(g_pZBuffer, &rects[i], 0xFFFFFFFFu);
}

void SetState(D3DState state, std::uint32_t value)
{
    g_pD3DDevice->SetRenderState(state, value);
}

// The layer is rebuilt at load, inside a frame and from the scroll keys between frames, after
// whatever the last frame drew (the fog leaves the texture's own colour selected and the colour key
// off): it sets the stage it draws with, so that every rebuild lights the ground alike and a strip
// matches the picture it is put beside.
void DrawWithMapLight()
{
    constexpr std::uint32_t kOpSelectArg1 = 2, kOpModulate = 4;
    constexpr std::uint32_t kArgCurrent = 1, kArgTexture = 2;
    constexpr std::uint32_t kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;
    constexpr std::uint32_t kCmpLessEqual = 4;
    TD3DDevice& d = *g_pD3DDevice;
    // In the first stage the current colour is the vertex's diffuse colour, so this multiplies the
    // texture by the light stored in the vertices. Alpha comes from the texture alone.
    d.SetTextureStageState(0, D3DStageState::ColorOp, kOpModulate);
    d.SetTextureStageState(0, D3DStageState::ColorArg1, kArgTexture);
    d.SetTextureStageState(0, D3DStageState::ColorArg2, kArgCurrent);
    d.SetTextureStageState(0, D3DStageState::AlphaOp, kOpSelectArg1);
    d.SetTextureStageState(0, D3DStageState::AlphaArg1, kArgTexture);
    d.SetTextureStageState(0, D3DStageState::AlphaArg2, kArgCurrent);
    SetState(D3DState::SrcBlend, kBlendSrcAlpha);
    SetState(D3DState::DestBlend, kBlendInvSrcAlpha);
    SetState(D3DState::ColorKeyEnable, kTrue);
    SetState(D3DState::AlphaTestEnable, kFalse);
    SetState(D3DState::ZFunc, kCmpLessEqual);
}

void DrawTiles()
{
    const TLandscapeLists& l = g_Landscape;
    for (std::uint16_t t = 0; t < l.tileCount; ++t) {
        // The low 15 bits hold a texture number that starts at 1, so base 0x8003 takes
        // g_LandTex64[2]. Number 0 or one past the slots draws the tile with no texture.
        const std::uint16_t number = l.tiles[t].base & 0x7FFF;
        plat::Texture* texture = number >= 1 && number <= LAND_TEXTURE_SLOTS ? g_LandTex64[number - 1] : nullptr;
        g_pD3DDevice->SetTexture(0, texture);
        DrawFilledPrimitive(static_cast<int>(plat::PrimitiveType::TriangleStrip), l.tileQuads[t].data(), 4);
    }
}

void DrawBlocks()
{
    const TLandscapeLists& l = g_Landscape;
    // The texture is set before the null test, so even when no blocks are drawn the last tile's
    // texture does not stay selected.
    g_pD3DDevice->SetTexture(0, g_pTintTexture);
    if (g_pTintTexture == nullptr)
        return;
    // The blocks lie in one flat run of quads, so the loop counts quads and not blocks.
    for (std::uint32_t b = 0; b < static_cast<std::uint32_t>(l.blockCount) * LANDSCAPE_BLOCK_QUADS; ++b)
        DrawFilledPrimitive(static_cast<int>(plat::PrimitiveType::TriangleStrip), l.blocks[b].data(), 4);
}

// The corners go top left, top right, bottom left, bottom right, the order a triangle strip needs
// for a rectangle. The quads built elsewhere here follow it too.
void SetTexRect(TScreenQuad& q, float u0, float u1, float v0, float v1)
{
    q[0].u = u0, q[0].v = v0;
    q[1].u = u1, q[1].v = v0;
    q[2].u = u0, q[2].v = v1;
    q[3].u = u1, q[3].v = v1;
}

plat::Texture* ObjectTexture(int kind, std::uint8_t index)
{
    const auto& textures = g_ObjTextures[kind];
    return index < textures.size() ? textures[index] : nullptr;
}

void DrawObjectList(int kind, TObjectQuadList& list, const char* message)
{
    // The list is walked from its end, with a signed counter because the loop stops at -1.
    for (int n = static_cast<int>(list.count) - 1; n >= 0; --n) {
        const std::uint16_t index = list.index[n];
        // The index must fit both the kind's count and its record table; a bad entry is reported
        // and skipped, and the rest of the list is still drawn.
        if (index >= g_ObjCount[kind] || index >= g_ObjRecords[kind].size()) {
            ReportError(message);
            continue;
        }
        const TMapObjectRecord& rec = g_ObjRecords[kind][index];
        TScreenQuad& q = list.quads[n];
        SetState(D3DState::ColorKeyEnable, kFalse);
        // Without a texture (255, or past the kind's textures) a quad would come out as an opaque
        // grey block that also hides what stands behind it in the depths: such pictures are left out.
        plat::Texture* shadowTexture = ObjectTexture(kind, rec.shadowTexture);
        if (shadowTexture != nullptr) {
            // A shadow is tested against the depths but does not write its own, so it cannot hide
            // what is drawn after it.
            SetState(D3DState::ZWriteEnable, kFalse);
            // The shadow works on a copy, because the object's quad still needs its own corners
            // further down.
            TScreenQuad s = q;
            const float left = q[0].x + rec.shadowX;
            const float top = q[0].y + rec.shadowY;
            const float right = left + rec.shadowWidth;
            const float bottom = top + rec.shadowHeight;
            const float xs[4] = {left, right, left, right};
            const float ys[4] = {top, top, bottom, bottom};
            for (int k = 0; k < 4; ++k) {
                s[k].x = xs[k];
                s[k].y = ys[k];
                // One pixel of shadowY is 1/4096 of the depth range, or sixteen 16-bit steps, the
                // same scale per screen row as in WriteHouseDepths. A shadow 41 pixels lower thus
                // comes about 0.01 nearer.
                s[k].z = std::clamp(q[k].z - rec.shadowY / 4096.0f, 0.0f, kZFar);
            }
            SetTexRect(s, rec.shadowU0, rec.shadowU1, rec.shadowV0, rec.shadowV1);
            g_pD3DDevice->SetTexture(0, shadowTexture);
            DrawFilledPrimitive(static_cast<int>(plat::PrimitiveType::TriangleStrip), s.data(), 4);
        }
        // The shadow was drawn with the colour key off; it must be on again for the object's
        // picture, even if that picture turns out to be missing, since later draws rely on it.
        SetState(D3DState::ColorKeyEnable, kTrue);
        plat::Texture* texture = ObjectTexture(kind, rec.texture);
        if (texture == nullptr)
            continue;
        SetTexRect(q, rec.u0, rec.u1, rec.v0, rec.v1);
        SetState(D3DState::ZWriteEnable, kTrue);
        g_pD3DDevice->SetTexture(0, texture);
        DrawFilledPrimitive(static_cast<int>(plat::PrimitiveType::TriangleStrip), q.data(), 4);
    }
}

// ---- houses in software ----------------------------------------------------------------------

struct THousePictures {
    // These pointers are borrowed from the house's DrawBuffers and are not freed through this
    // struct. The mask and both forms of depth may be null.
    const cIMg* picture = nullptr;
    const cIMg* mask = nullptr;
    const std::uint16_t* depth = nullptr; // type sprite width x height values
    // The span-coded form of the depth. A phase that is taken over fills this or the plain array,
    // according to the type's depth kind, and sets the other to null.
    const cHMap* depthMap = nullptr;
};

// The pictures to draw a house with this rebuild; false skips it.
bool TakeHousePictures(THouse& h, THousePictures& out)
{
    const THouseType& type = *h.TypeRecord;
    CHousePhaseGraphic* phase = HousePhase(type, h.PhaseState, h.PhaseVariant);
    if (phase == nullptr)
        return false;
    const std::uint8_t state = phase->State();
    if (state == PHASE_NOT_LOADED || state == PHASE_FAILED)
        return false;
    // While the phase is loading, the house keeps the pictures an earlier rebuild stored in it.
    // With none stored, or if IsHousePhaseReady says no, it is skipped this time.
    if (state == PHASE_LOADING) {
        if (h.DrawBuffers[HOUSE_DRAW_PICTURE] == nullptr || !IsHousePhaseReady(h, type))
            return false;
    } else {
        // The pointers are kept in the house so that a later rebuild can fall back on them. The
        // graphic entry is what HousePicturesOutdated compares with the current phase.
        h.DrawBuffers[HOUSE_DRAW_PICTURE] = phase->m_pPicture;
        h.DrawBuffers[HOUSE_DRAW_MASK] = phase->m_pOverlay;
        const bool spans = type.m_DepthKind == HOUSE_DEPTH_SPAN_CODED;
        h.DrawBuffers[HOUSE_DRAW_DEPTH] = spans ? nullptr : phase->m_pDepth;
        h.DrawBuffers[HOUSE_DRAW_DEPTH_MAP] = spans ? phase->m_pDepthMap : nullptr;
        h.DrawBuffers[HOUSE_DRAW_GRAPHIC] = phase;
    }
    out.picture = static_cast<const cIMg*>(h.DrawBuffers[HOUSE_DRAW_PICTURE]);
    out.mask = static_cast<const cIMg*>(h.DrawBuffers[HOUSE_DRAW_MASK]);
    out.depth = static_cast<const std::uint16_t*>(h.DrawBuffers[HOUSE_DRAW_DEPTH]);
    out.depthMap = static_cast<const cHMap*>(h.DrawBuffers[HOUSE_DRAW_DEPTH_MAP]);
    return out.picture != nullptr;
}

// The span pictures and depth maps take the part of themselves to draw, in their own pixels; the
// strips of a rebuild are screen rectangles.
plat::Rect PictureArea(const plat::Rect& screen, std::int32_t left, std::int32_t top)
{
    // With the house at left = 700, a strip from 704 to 800 becomes columns 4 to 100 of the
    // picture.
    return {screen.left - left, screen.top - top, screen.right - left, screen.bottom - top};
}

void WriteHouseDepths(const THousePictures& p, const THouseType& type, std::int32_t left, std::int32_t top,
                      std::int32_t base, const plat::Rect& clip, const TLockedSurface& z)
{
    if (p.depth) {
        const std::int32_t w = type.m_SpriteWidth;
        const std::int32_t h = type.m_SpriteHeight;
        // Rows and columns are limited to both the sprite and the clip before any address is
        // formed. With top = -20 and clip.top = 0 the first row read is 20.
        const std::int32_t r0 = std::max(0, clip.top - top), r1 = std::min(h, clip.bottom - top);
        const std::int32_t c0 = std::max(0, clip.left - left), c1 = std::min(w, clip.right - left);
        for (std::int32_t r = r0; r < r1; ++r) {
            const std::int32_t sy = top + r;
            auto* row = reinterpret_cast<std::uint16_t*>(z.bits + static_cast<std::ptrdiff_t>(sy) * z.pitch);
            for (std::int32_t c = c0; c < c1; ++c) {
                // The pattern is fixed to the picture and not to the screen, so it moves along
                // with the house.
                if (g_bDepthWriterDebug && ((r ^ c) & 1))
                    continue;
                const std::uint16_t v = p.depth[static_cast<std::size_t>(r) * w + c];
                // Values from 0x7FFF up mean there is no pixel here, and the depth already in the
                // buffer stays.
                if (v >= 0x7FFF)
                    continue;
                // A larger sum is nearer and is stored as a smaller depth. With v = 10, base =
                // 1026 and sy = 300 the sum 1336 gives 21375 units, stored as 44160. The factor
                // just under 16 lets a sum of 4096 still fit in 16 bits.
                const auto units = static_cast<std::int64_t>(static_cast<double>(v + base + sy) * 15.9998);
                // A sum above 4096 would be nearer than depth 0 and is left out instead of
                // wrapping round. A negative sum is capped at 65535, the farthest value.
                if (units <= 65535)
                    row[left + c] = static_cast<std::uint16_t>(std::min<std::int64_t>(65535 - units, 65535));
            }
        }
    } else if (p.depthMap) {
        const plat::Rect part = PictureArea(clip, left, top);
        if (g_bDepthWriterDebug)
            p.depthMap->WriteZChecker(static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                      static_cast<std::int16_t>(base), &z, &part);
        else
            p.depthMap->WriteZ(static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                               static_cast<std::int16_t>(base), &z, &part);
    }
}

void AddBarSegment(THouse* house, std::int32_t left, std::int32_t top, const cIMg& picture)
{
    // RenderHouses calls this for each strip a house touches, and a scroll step keeps the earlier
    // entries, so a house already listed is not added again. The rects and houses arrays run in
    // parallel and must grow together.
    THouseBarSegments& bars = g_HouseBarSegments;
    if (std::find(bars.houses.begin(), bars.houses.end(), house) != bars.houses.end())
        return;
    // The bar lies on the drawn building, not on its picture: a picture's clear margins would lift
    // it high above the roof. It takes the middle half of the building's width, so that it reads
    // as the building's bar and not as a line drawn across the ground it stands on.
    if (picture.right < picture.left || picture.bottom < picture.top || picture.Width() == 0)
        return;
    // Adding the view position turns screen pixels into map pixels, so a stored bar stays right
    // after the view scrolls.
    const std::int32_t x = left + g_ViewPixelX;
    const std::int32_t y = top + g_ViewPixelY;
    // The picture's right and bottom edges are inclusive, hence the added 1. Edges 10 and 109 give
    // a width of 100 and a bar from x + 35 to x + 85.
    const std::int32_t drawnWidth = picture.right + 1 - picture.left;
    const std::int32_t barLeft = x + picture.left + drawnWidth / 4;
    const std::int32_t barRight = x + picture.right + 1 - drawnWidth / 4;
    bars.rects.push_back({barLeft, y + picture.top, barRight, y + picture.bottom + 1});
    bars.houses.push_back(house);
}

// The depth value at a point of the house picture; points outside it read as 0.
std::int32_t HouseDepthAt(const THousePictures& p, const THouseType& type, std::int32_t x, std::int32_t y)
{
    if (p.depth) {
        if (x < 0 || y < 0 || x >= type.m_SpriteWidth || y >= type.m_SpriteHeight)
            return 0;
        const std::uint16_t v = p.depth[static_cast<std::size_t>(y) * type.m_SpriteWidth + x];
        return v >= 0x7FFF ? 0 : v;
    }
    // With no plain array the map is used without a test, so the caller must make sure that one of
    // the two is present.
    const std::uint16_t v = p.depthMap->GetPixel(x, y);
    return v == cHMap::NO_PIXEL ? 0 : v;
}

// Puts a node into g_MapAnimList for each of the house's animations that has a slot, with its
// depth taken from the house picture at the animation's point. RenderMapView empties that list
// before each rebuild, so nodes are made anew and do not pile up.
void AddHouseAnimations(THouse& h, const THousePictures& p, std::int32_t left, std::int32_t top, std::int32_t o)
{
    const THouseType& type = *h.TypeRecord;
    for (std::uint8_t k = 0; k < h.AnimationCount && h.Animations; ++k) {
        THouseAnimation& anim = h.Animations[k];
        // The slot is looked up by number once and then remembered in the house. A number past the
        // table leaves it null, and the animation is skipped.
        if (anim.slot == nullptr && anim.slotNumber < ANIMATION_SLOT_COUNT)
            anim.slot = &g_Animations[anim.slotNumber];
        if (anim.slot == nullptr)
            continue;
        TAnimationSlot& slot = *anim.slot;
        if (!slot.Loaded())
            LoadAnimation(slot);
        std::int32_t v = 0;
        // The 2 * o matches the term in the base depth RenderHouses uses. Without any depth data
        // the animation is still added, with v = 0.
        if (p.depth || p.depthMap)
            v = HouseDepthAt(p, type, anim.x, anim.y) + 2 * o;
        else
            ReportError("???? RenderHouses no Z-buf");
        auto* node = new TMapAnimNode;
        node->ownSource.slot = &slot;
        // frameState holds the bits of a float, so they are reinterpreted and not converted. Bits
        // that give a negative, infinite or NaN frame start the animation at 0.
        node->ownSource.currentFrame = std::bit_cast<float>(anim.frameState);
        if (!std::isfinite(node->ownSource.currentFrame) || node->ownSource.currentFrame < 0.0f)
            node->ownSource.currentFrame = 0.0f;
        // The node points into itself, so it must stay at its address; a copy would still refer to
        // the first node.
        node->source = &node->ownSource;
        node->houseSlot = &anim;
        const float x0 = static_cast<float>(left - slot.m_OffsetX + anim.x);
        const float y0 = static_cast<float>(top - slot.m_OffsetY + anim.y);
        const float x1 = x0 + slot.m_FrameWidth;
        const float y1 = y0 + slot.m_FrameHeight;
        const float value = 2.0f * v + g_ViewDepthBase + 1024.0f + y1;
        const float zBottom = ClampedDepth(value);
        // The top corners get a value one frame height larger than the bottom ones, so the depth
        // changes along the height of the quad.
        const float zTop = ClampedDepth(value + slot.m_FrameHeight);
        node->quad = g_SpriteQuadTemplate;
        const float xs[4] = {x0, x1, x0, x1};
        const float ys[4] = {y0, y0, y1, y1};
        for (int i = 0; i < 4; ++i) {
            node->quad[i].x = xs[i];
            node->quad[i].y = ys[i];
            node->quad[i].z = i < 2 ? zTop : zBottom;
        }
        node->x = x1;
        node->y = y1;
        // The key has 16 bits, so v is clamped first; a plain cast could wrap a large value into a
        // negative one and spoil the order.
        node->key = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
        node->layer = MAP_ANIM_LAYER_HOUSE;
        InsertMapAnimNode(g_MapAnimList, node);
    }
}

// The smallest viewport inside the current one that holds every strip of a scroll step.
TViewport StripBounds(const TLayerShift& shift, const TViewport& whole)
{
    // Needs at least one strip. For a diagonal step the two strips form an L, and their bounds are
    // the whole screen.
    plat::Rect r = shift.strips[0];
    for (int i = 1; i < shift.stripCount; ++i) {
        r.left = std::min(r.left, shift.strips[i].left);
        r.top = std::min(r.top, shift.strips[i].top);
        r.right = std::max(r.right, shift.strips[i].right);
        r.bottom = std::max(r.bottom, shift.strips[i].bottom);
    }
    // The limits are compared as signed numbers, so a negative edge is cut to the viewport before
    // it is turned into an unsigned one.
    const std::int32_t x0 = std::max<std::int32_t>(r.left, static_cast<std::int32_t>(whole.x));
    const std::int32_t y0 = std::max<std::int32_t>(r.top, static_cast<std::int32_t>(whole.y));
    const std::int32_t x1 = std::min<std::int32_t>(r.right, static_cast<std::int32_t>(whole.x + whole.width));
    const std::int32_t y1 = std::min<std::int32_t>(r.bottom, static_cast<std::int32_t>(whole.y + whole.height));
    // With nothing left in common the current viewport is returned, so an empty one is never set.
    if (x0 >= x1 || y0 >= y1)
        return whole;
    TViewport vp = whole;
    vp.x = static_cast<std::uint32_t>(x0);
    vp.y = static_cast<std::uint32_t>(y0);
    vp.width = static_cast<std::uint32_t>(x1 - x0);
    vp.height = static_cast<std::uint32_t>(y1 - y0);
    return vp;
}

} // namespace

// Describes a scroll step of 96 pixels across, 48 down, or both: source is the part of the old
// picture to keep, x and y say where it goes, and the strips are what it leaves uncovered.
// Direction 1 on a width of 800 moves columns 0 to 704 to x = 96 and leaves columns 0 to 96 to
// draw. Other numbers return false with no strips.
bool StaticLayerShift(std::uint8_t direction, std::int32_t W, std::int32_t H, TLayerShift& out)
{
    using R = plat::Rect;
    out = {};
    switch (direction) {
    case 1: out = {R{0, 0, W - 96, H}, 96, 0, {R{0, 0, 96, H}}, 1}; return true;
    case 2: out = {R{96, 0, W, H}, 0, 0, {R{W - 96, 0, W, H}}, 1}; return true;
    case 3: out = {R{0, 0, W, H - 48}, 0, 48, {R{0, 0, W, 48}}, 1}; return true;
    case 4: out = {R{0, 48, W, H}, 0, 0, {R{0, H - 48, W, H}}, 1}; return true;
    // In the diagonal steps the second strip starts or ends where the first one lies, so the
    // shared corner is not drawn twice.
    case 5: out = {R{0, 0, W - 96, H - 48}, 96, 48, {R{0, 0, 96, H}, R{96, 0, W, 48}}, 2}; return true;
    case 6: out = {R{0, 48, W - 96, H}, 96, 0, {R{0, 0, 96, H}, R{96, H - 48, W, H}}, 2}; return true;
    case 7: out = {R{96, 0, W, H - 48}, 0, 48, {R{W - 96, 0, W, H}, R{0, 0, W - 96, 48}}, 2}; return true;
    case 8: out = {R{96, 48, W, H}, 0, 0, {R{W - 96, 0, W, H}, R{0, H - 48, W - 96, H}}, 2}; return true;
    default: return false;
    }
}

// Draws the visible houses by processor straight into the locked back and depth surfaces, strip by
// strip. Both locks are needed, and if the second fails the first is released again.
void RenderHouses(std::uint8_t direction)
{
    if (g_pDDSBack == nullptr || g_pZBuffer == nullptr)
        return;
    const std::int32_t W = g_ScreenWidth, H = g_ScreenHeight;
    TLayerShift shift;
    // Without a scroll step the whole screen serves as a single strip, so the loop below handles
    // both cases.
    if (!StaticLayerShift(direction, W, H, shift)) {
        shift.strips[0] = {0, 0, W, H};
        shift.stripCount = 1;
    }
    TLockedSurface back, z;
    if (!g_pDDSBack->Lock(nullptr, back))
        return;
    if (!g_pZBuffer->Lock(nullptr, z)) {
        g_pDDSBack->Unlock();
        return;
    }
    // Pictures and depths are clipped to the locked surfaces too, whatever the screen size says.
    const plat::Rect screen{0, 0, std::min(W, std::min(back.width, z.width)), std::min(H, std::min(back.height, z.height))};
    THouseMapFields fields;
    for (const TVisibleHouse& visible : g_VisibleHouses) {
        THouse& h = *visible.house;
        const THouseType& type = *h.TypeRecord;
        const std::uint16_t kind = h.HouseType;
        // o is how far the house is raised: a fixed amount for unowned houses of kinds 0 and 1 and
        // for the port, otherwise the ground height plus 1, with 0 as the height outside the map.
        std::int32_t o = 0;
        if ((kind == 0 || kind == 1) && h.Owner == HOUSE_NO_OWNER)
            o = 55;
        else if (kind == HOUSE_PORT)
            o = 90;
        else
            o = (CellPointInMap({h.X, h.Y}) ? GetHeightFromMap(plat::Point{h.X, h.Y}) : 0) + 1;
        // Cells are 96 pixels wide and rows 24 apart, with even rows half a cell further left.
        // Before the view is subtracted, X = 5 gives 480 in row 3 and 432 in row 4.
        const std::int32_t cornerX = (2 * h.X - ((h.Y & 1) ? 0 : 1)) * 48 - g_ViewPixelX;
        const std::int32_t cornerY = h.Y * 24 - g_ViewPixelY - 24;
        const std::int32_t left = cornerX - (type.m_AnchorX - 48);
        const std::int32_t top = cornerY - (type.m_AnchorY + o - (kind == HOUSE_PORT ? 83 : 48));
        THousePictures p;
        if (!TakeHousePictures(h, p))
            continue;
        // Raising the house by o moves its rows up and lowers sy by o, so 2 * o is added to leave
        // it o nearer in the end. With o = 10 the rows lose 10 and the base gains 20.
        const std::int32_t base = g_ViewDepthBase + 2 * o + 1024;
        if (visible.redraw) {
            GetHouseMapFields(&h, fields);
            for (int s = 0; s < shift.stripCount; ++s) {
                plat::Rect clip = shift.strips[s];
                clip.left = std::max(clip.left, screen.left);
                clip.top = std::max(clip.top, screen.top);
                clip.right = std::min(clip.right, screen.right);
                clip.bottom = std::min(clip.bottom, screen.bottom);
                // Houses that miss this strip are passed over here, before any depth or picture
                // work.
                const plat::Rect picture{left, top, left + p.picture->Width(), top + p.picture->Rows()};
                if (clip.Empty() || picture.right <= clip.left || picture.left >= clip.right
                    || picture.bottom <= clip.top || picture.top >= clip.bottom)
                    continue;
                WriteHouseDepths(p, type, left, top, base, clip, z);
                const plat::Rect part = PictureArea(clip, left, top);
                p.picture->DrawToSurface(left, top, &back, &part);
                if (h.Owner != HOUSE_NO_OWNER && fields.secondState == 0 && g_bShowHouseBars && g_pWhiteTexture)
                    AddBarSegment(&h, left, top, *p.picture);
                if (p.mask && h.Owner < PLAYER_COLORS) {
                    // The mask comes from the type's phase, which several houses can share, so the
                    // owner's colour is set right before each draw.
                    const_cast<cIMg*>(p.mask)->maskColor = g_PlayerColors16[h.Owner];
                    p.mask->DrawToSurfaceMasked(left, top, &back, &part);
                }
            }
        }
        // This stands outside the redraw test because the animation list was emptied for the whole
        // view, and houses that need no repainting must put their nodes back too.
        if (h.BuildWork == 0 && h.PhaseState == HOUSE_STATE_FINISHED && type.m_AnimationCount > 0)
            AddHouseAnimations(h, p, left, top, o);
    }
    // The locks must end before RenderMapView lets the device draw to these surfaces.
    g_pZBuffer->Unlock();
    g_pDDSBack->Unlock();
}

// True when a visible house has a loaded phase other than the one its stored pictures came from. A
// phase that is still loading does not count, so it forces no full rebuild until it can be shown.
bool HousePicturesOutdated()
{
    for (const TVisibleHouse& visible : g_VisibleHouses) {
        const THouse& h = *visible.house;
        if (h.TypeRecord == nullptr)
            continue;
        const CHousePhaseGraphic* phase = HousePhase(*h.TypeRecord, h.PhaseState, h.PhaseVariant);
        // A rebuild records the loaded phase a house takes its pictures from.
        if (phase != nullptr && phase->IsLoaded() && h.DrawBuffers[HOUSE_DRAW_GRAPHIC] != phase)
            return true;
    }
    return false;
}

// Rebuilds the layer in a fixed order: old depths are shifted or cleared, houses are drawn in
// software, the device adds ground, overlays and objects against those depths, and the result is
// saved in g_pDDSBuffer for the next step. Direction 0 is a full rebuild, and numbers above 8 do
// nothing.
void RenderMapView(std::uint8_t direction)
{
    if (direction > 8)
        return;
    // A scroll step would take the new picture only where it touches the strips.
    if (std::abs(g_ViewDepthBase) > 1023 || g_bRadeon || HousePicturesOutdated())
        direction = 0;
    const std::int32_t W = g_ScreenWidth, H = g_ScreenHeight;
    TLayerShift shift;
    const bool shifted = StaticLayerShift(direction, W, H, shift);
    if (!shifted) {
        // A full rebuild brings the depth base back to 0. While it stays within 1023 either way,
        // the 1024 added to house depths keeps the base part above zero.
        g_ViewDepthBase = 0;
        g_HouseBarSegments.rects.clear();
        g_HouseBarSegments.houses.clear();
        ClearDepth(nullptr, 0);
    } else {
        // The shift must come before the clear: in direction 1 the strip at columns 0 to 96 is
        // also part of the source, and clearing it first would lose depths that are to be kept.
        BltDepthSelf(g_pZBuffer, shift.source, shift.x, shift.y);
        ClearDepth(shift.strips, static_cast<std::uint32_t>(shift.stripCount));
    }
    if (g_bWireframe && g_pD3DDevice)
        g_pD3DDevice->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, kZFar, 0);
    // RenderHouses fills this list again, so it has to be emptied before that call.
    FreeMapAnimList(g_MapAnimList);
    PrepareLandscape(direction);
    if (!g_VisibleHouses.empty())
        RenderHouses(direction);
    if (g_pD3DDevice) {
        // A scroll step keeps everything but its strips, which the kept picture covers again below:
        // the device draws only inside the strips' bounds.
        const TViewport whole = g_pD3DDevice->Viewport();
        // The full viewport is kept in whole and set again after EndScene, so later drawing is not
        // confined to the strips.
        if (shifted)
            g_pD3DDevice->SetViewport(StripBounds(shift, whole));
        g_pD3DDevice->BeginScene();
        DrawWithMapLight();
        SetState(D3DState::ZEnable, kTrue);
        SetState(D3DState::ZWriteEnable, kTrue);
        SetState(D3DState::AlphaBlendEnable, kFalse);
        if (g_pWater)
            g_pWater->BuildWaterFromMap(direction);
        if (g_bWireframe)
            SetState(D3DState::FillMode, kFillWireframe);
        DrawTiles();
        if (g_bWireframe)
            SetState(D3DState::FillMode, kFillSolid);
        // Overlays and trenches are blended over the ground without writing depth, so the ground's
        // own depths go on deciding what the later objects hide.
        SetState(D3DState::AlphaBlendEnable, kTrue);
        SetState(D3DState::ZWriteEnable, kFalse);
        DrawLandOverlays();
        const TMapDrawServices& s = MapDrawServices();
        // Trenches need their flag or the editor, and also a bound service; an unbound one is
        // skipped.
        if ((g_bTrench || g_bEditorMode) && s.DrawTrenches)
            s.DrawTrenches();
        SetState(D3DState::ZWriteEnable, kTrue);
        DrawBlocks();
        if (KORVELA_BOUND(s, DrawTrenchPontoons))
            s.DrawTrenchPontoons();
        DrawObjectList(OBJ_TREES, g_Landscape.trees, "TreesTextures[i] >= g_ObjCount[OBJ_TREES]");
        DrawObjectList(OBJ_STONES, g_Landscape.stones, "SonesTextures[i] >= g_ObjCount[OBJ_TREES]");
        DrawObjectList(OBJ_MISC, g_Landscape.misc, "MiscTextures[i] >= g_ObjCount[OBJ_TREES]");
        for (const TVisibleHouse& v : g_VisibleHouses)
            if (!IsReflectedKind(v.house->HouseType)) {
                // Each house gets a fresh copy of the template, so nothing its Draw writes into
                // the quad reaches the next house.
                TScreenQuad quad = g_SpriteQuadTemplate;
                v.house->Draw(quad.data());
            }
        SetState(D3DState::AlphaBlendEnable, kFalse);
        SetState(D3DState::ZEnable, kFalse);
        SetState(D3DState::ZBias, 0);
        g_pD3DDevice->EndScene();
        g_pD3DDevice->SetViewport(whole);
    }
    if (g_pDDSBack && g_pDDSBuffer) {
        // The old picture is copied back over all but the strips, which also covers what the
        // device drew outside them. In direction 1 the buffer's columns 0 to W - 96 land at x =
        // 96.
        if (shifted)
            g_pDDSBack->BltFast(shift.x, shift.y, *g_pDDSBuffer, &shift.source, false);
        // Saving the finished picture comes last, since the next scroll step takes its kept part
        // from this buffer.
        g_pDDSBuffer->BltFast(0, 0, *g_pDDSBack, nullptr, false);
    }
    g_bStaticLayerFresh = 1;
}
