/*
 * Turns sprites, screen rectangles, lines and numbers into pre-transformed vertices and passes
 * them to the graphics device. The sprite drawers copy g_SpriteQuadTemplate, place the copy on the
 * screen, derive depths through SpriteDepth and end in a four-vertex triangle strip. They share
 * the templates, the view origin, the depth base and the bound land-height function, which other
 * code sets beforehand. InitTileVertexTemplates has to run before the flipped and plain templates
 * are used, and SetSpriteLandHeight before ground heights are asked for. Without a device the
 * drawers return false and draw nothing.
 */
#include "devices/quads.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "core/service_table.h"
#include "devices/d3d_device.h"

namespace {

// Just short of 1, so that a coordinate at the far edge stays inside the texture even where
// addressing wraps.
constexpr float kUvEnd = 0.99999f;
constexpr float kDepthScale = 0.00024414063f; // 1 / 4096
constexpr float kDigitWidth = 5.0f;
constexpr float kDigitHeight = 7.0f;
constexpr float kDigitU = 0.078125f; // 5 / 64

// Relaxed ordering hands over the pointer alone; whatever the bound function reads must be made
// ready for other threads by other means.
std::atomic<TLandHeightAt> s_LandHeight{nullptr};

// An unbound height is logged once and stands the sprite on the ground line 0.
std::int32_t LandHeight(float x, float y)
{
    // One load into a local, so that the null test and the call see the same pointer even if
    // another thread rebinds it in between.
    const TLandHeightAt heightAt = s_LandHeight.load(std::memory_order_relaxed);
    if (!ServiceBound("SpriteLandHeight", heightAt != nullptr))
        return 0;
    return heightAt(x, y);
}

// The map light the template starts with until the map sets its own.
constexpr std::uint32_t kDefaultDiffuse = 0xFFE5E5E5u;

// Serves quads drawn before InitTileVertexTemplates has run. The u and v arrays follow the strip
// order: vertex 1 gets the right edge, vertex 2 the bottom edge.
TScreenQuad MakeDefaultTemplate()
{
    TScreenQuad q{};
    const float u[4] = {0.0f, kUvEnd, 0.0f, kUvEnd};
    const float v[4] = {0.0f, 0.0f, kUvEnd, kUvEnd};
    for (int i = 0; i < 4; ++i) {
        q[i].z = 0.0f;
        q[i].rhw = 1.0f;
        q[i].diffuse = kDefaultDiffuse;
        q[i].specular = 0xFFFFFFFFu;
        q[i].u = u[i];
        q[i].v = v[i];
    }
    return q;
}

// Draws with whatever texture is bound at the time, which lets DrawRotatedQuad and the digit loop
// use it after a texture was set elsewhere.
bool DrawStrip(const TScreenQuad& quad, std::uint32_t flags)
{
    if (!g_pD3DDevice)
        return false;
    return g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, quad.data(), 4, flags);
}

// The device test has to come before SetTexture, which goes through the pointer. The texture stays
// bound after the draw.
bool DrawTexturedStrip(plat::Texture* texture, const TScreenQuad& quad)
{
    if (!g_pD3DDevice)
        return false;
    g_pD3DDevice->SetTexture(0, texture);
    return DrawStrip(quad, 0);
}

// Positions of a width x height rectangle at (left, top) in screen pixels.
void PlaceRect(TScreenQuad& q, float left, float top, float width, float height)
{
    q[0].x = left;
    q[0].y = top;
    q[1].x = left + width;
    q[1].y = top;
    q[2].x = left;
    q[2].y = top + height;
    q[3].x = left + width;
    q[3].y = top + height;
}

// With the view origin at 1000, map x 1050 lands on screen column 50; points left of the view come
// out negative.
float ScreenX(float mapX) { return mapX - static_cast<float>(g_ViewPixelX); }
float ScreenY(float mapY) { return mapY - static_cast<float>(g_ViewPixelY); }

// Corners in map pixels to screen vertices; upright quads test their top at the foot's depth.
TScreenQuad QuadFromCorners(const TSpriteCorners& c, const TSpriteFrame& frame, bool upright)
{
    TScreenQuad q = g_SpriteQuadTemplate;
    for (int i = 0; i < 4; ++i) {
        q[i].x = ScreenX(c[i].x);
        q[i].y = ScreenY(c[i].y);
        // An upright picture must not sink into the ground behind it, so its two top vertices are
        // sorted by the row one frame height lower. A top at row 100 in a 40-pixel frame is tested
        // as row 140, the row of its foot.
        const float depthY = (upright && i < 2) ? q[i].y + frame.height : q[i].y;
        q[i].z = SpriteDepth(depthY, c[i].h);
    }
    return q;
}

} // namespace

void SetSpriteLandHeight(TLandHeightAt heightAt)
{
    s_LandHeight.store(heightAt, std::memory_order_relaxed);
}

bool SpriteLandHeightBound()
{
    return s_LandHeight.load(std::memory_order_relaxed) != nullptr;
}

// Usable from program start; the next two templates get their colours and coordinates from
// InitTileVertexTemplates.
TScreenQuad g_SpriteQuadTemplate = MakeDefaultTemplate();
TScreenQuad g_SpriteQuadTemplateFlipped;
TScreenQuad g_SpriteQuadTemplatePlain;
std::int32_t g_ViewPixelX = 0;
std::int32_t g_ViewPixelY = 0;
std::int32_t g_ViewPixelRight = 0;
std::int32_t g_ViewPixelBottom = 0;
std::int16_t g_ViewDepthBase = 0;

namespace {

// The map's light: ambient 0.7 plus 0.2 on each channel.
constexpr std::uint32_t kTemplateDiffuse = 0xFF000000u | 229u << 16 | 229u << 8 | 229u;

// Leaves x and y alone, since the drawers place their own copies.
void SetTemplateCoords(TScreenQuad& q, const float (&uv)[4][2])
{
    for (int i = 0; i < 4; ++i) {
        q[i].z = 0.0f;
        q[i].rhw = 1.0f;
        q[i].diffuse = kTemplateDiffuse;
        q[i].specular = 0xFFFFFFFF;
        q[i].u = uv[i][0];
        q[i].v = uv[i][1];
    }
}

} // namespace

// Refills the templates in place. Drawers work on copies, so a new light shows from the next quad
// on. The reversed coordinates turn the picture by 180 degrees: the top-left vertex samples the
// bottom-right of the texture.
void InitTileVertexTemplates()
{
    const float forward[4][2] = {{0.0f, 0.0f}, {0.99999f, 0.0f}, {0.0f, 0.99999f}, {0.99999f, 0.99999f}};
    const float reversed[4][2] = {{0.99999f, 0.99999f}, {0.0f, 0.99999f}, {0.99999f, 0.0f}, {0.0f, 0.0f}};
    SetTemplateCoords(g_SpriteQuadTemplate, forward);
    SetTemplateCoords(g_SpriteQuadTemplateFlipped, reversed);
    SetTemplateCoords(g_SpriteQuadTemplatePlain, forward);
}
plat::Texture* g_pDigitsTexture = nullptr;

// A larger value is nearer: 0 gives 0.99999, 2048 gives 0.49999, and 4096 would fall just below
// zero and is clamped to 0. Negative values are held at the far limit, so they still pass in front
// of a cleared Z-buffer.
float ClampedDepth(float value)
{
    const float z = kFarDepth - value * kDepthScale;
    // Written so that a NaN lands on the far value instead of passing through.
    if (!(z > 0.0f))
        return z == z ? 0.0f : kFarDepth;
    return z > kFarDepth ? kFarDepth : z;
}

// Row 300 at height 10 with a depth base of 0 gives 300 + 20 + 1024 = 1344, a depth of about
// 0.67187. The 1024 keeps rows above the screen distinct instead of clamping them to the far value
// at once.
float SpriteDepth(float y, float h)
{
    return ClampedDepth(y + 2.0f * h + static_cast<float>(g_ViewDepthBase) + 1024.0f);
}

bool DrawSpriteFrame(float x, float y, const TSpriteFrame& frame, int heightOffset)
{
    TScreenQuad q = g_SpriteQuadTemplate;
    // The half is an integer division: a frame 5 wide reaches 2 pixels left of the centre and 3
    // right of it, which keeps the edges on whole pixels.
    const float left = ScreenX(x) - static_cast<float>(frame.width / 2);
    const float top = ScreenY(y) - static_cast<float>(frame.height / 2);
    PlaceRect(q, left, top, frame.width, frame.height);
    float h[4];
    if (heightOffset == kLandHeightOffset) {
        const float w = frame.width, hh = frame.height;
        h[0] = static_cast<float>(LandHeight(x, y));
        h[1] = static_cast<float>(LandHeight(x + w, y));
        h[2] = static_cast<float>(LandHeight(x, y + hh));
        h[3] = static_cast<float>(LandHeight(x + w, y + hh));
    } else {
        // One height for all four vertices still leaves the quad sloping in depth, because the row
        // counts too: the foot of a 40-pixel sprite is 40 / 4096 nearer than its top.
        h[0] = h[1] = h[2] = h[3] = static_cast<float>(heightOffset);
    }
    for (int i = 0; i < 4; ++i)
        q[i].z = SpriteDepth(q[i].y, h[i]);
    return DrawTexturedStrip(frame.texture, q);
}

// All four vertices share one depth, taken at the foot, so the sprite is hidden or shown by where
// it stands. heightOffset is added to the ground height here, not used in its place.
bool DrawUprightSprite(float x, float y, const TSpriteFrame& frame, std::uint32_t color, int heightOffset)
{
    TScreenQuad q = g_SpriteQuadTemplate;
    const float left = ScreenX(x) - static_cast<float>(frame.width / 2);
    const float top = ScreenY(y) - static_cast<float>(frame.height / 2);
    PlaceRect(q, left, top, frame.width, frame.height);
    // Uses the same integer half as the screen rectangle, so ground and picture agree on the foot:
    // y 100 and height 41 give 100 - 20 + 41 = 121.
    const float bottomMapY = y - static_cast<float>(frame.height / 2) + frame.height;
    const float h = static_cast<float>(LandHeight(x, bottomMapY)) + static_cast<float>(heightOffset);
    const float z = SpriteDepth(q[2].y, h);
    for (TScreenVertex& v : q) {
        v.z = z;
        if (color)
            v.diffuse = color;
    }
    return DrawTexturedStrip(frame.texture, q);
}

// Each vertex is sorted by its own row, which suits pictures lying on the ground.
bool DrawQuadPoints(const TSpriteCorners& corners, const TSpriteFrame& frame)
{
    return DrawTexturedStrip(frame.texture, QuadFromCorners(corners, frame, false));
}

// Goes with SetSpriteCornersUpright: there the top corners carry the heights of the bottom ones,
// so each vertical edge ends up with a single depth.
bool DrawQuadPointsUpright(const TSpriteCorners& corners, const TSpriteFrame& frame)
{
    return DrawTexturedStrip(frame.texture, QuadFromCorners(corners, frame, true));
}

bool DrawQuadPointsRotated(const TSpriteCorners& corners, const TSpriteFrame& frame, float cx, float cy,
                           float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // A copy is turned because the caller's corners stay unchanged. The heights are not turned.
    // Since y grows downwards, a positive angle turns clockwise on the screen.
    TSpriteCorners turned = corners;
    for (TCornerPoint& p : turned) {
        const float dx = p.x - cx, dy = p.y - cy;
        p.x = dx * c - dy * s + cx;
        p.y = dy * c + dx * s + cy;
    }
    return DrawTexturedStrip(frame.texture, QuadFromCorners(turned, frame, true));
}

bool DrawRotatedQuad(float cx, float cy, std::uint16_t width, std::uint16_t height, float angle,
                     std::int16_t heightOffset)
{
    TScreenQuad q = g_SpriteQuadTemplate;
    const float hw = width * 0.5f, hh = height * 0.5f;
    const float dxs[4] = {-hw, hw, -hw, hw};
    const float dys[4] = {-hh, -hh, hh, hh};
    for (int i = 0; i < 4; ++i) {
        const float r = std::sqrt(dxs[i] * dxs[i] + dys[i] * dys[i]);
        const float t = std::atan2(dys[i], dxs[i]);
        q[i].x = cx + r * std::sin(t + angle);
        q[i].y = cy + r * std::cos(t + angle);
        // The depth depends on the corner's final row, so it has to follow the assignment of y.
        q[i].z = SpriteDepth(q[i].y, heightOffset);
    }
    return DrawStrip(q, kDrawWait);
}

bool DrawQuad2D(plat::Texture* texture, float x, float y, float width, float height)
{
    TScreenQuad q = g_SpriteQuadTemplate;
    PlaceRect(q, x, y, width, height);
    return DrawTexturedStrip(texture, q);
}

namespace {
// Corner coordinates are worked out in 64 bits so that centres anywhere in the int range cannot
// overflow; the result is only turned into floats.
struct CornerBox {
    std::int64_t left, top, right, bottom;
};
// Right and bottom are derived from left and top, so odd sizes keep their full extent: x 10 and
// width 5 give 8 to 13.
CornerBox BoxAround(int x, int y, const TSpriteFrame& frame)
{
    const std::int64_t left = static_cast<std::int64_t>(x) - frame.width / 2;
    const std::int64_t top = static_cast<std::int64_t>(y) - frame.height / 2;
    return {left, top, left + frame.width, top + frame.height};
}
} // namespace

void SetSpriteCorners(int x, int y, const TSpriteFrame& frame, TSpriteCorners& corners)
{
    const auto [left, top, right, bottom] = BoxAround(x, y, frame);
    const std::int64_t xs[4] = {left, right, left, right};
    const std::int64_t ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        corners[i].x = static_cast<float>(xs[i]);
        corners[i].y = static_cast<float>(ys[i]);
        // The extra 5 pixels count double in SpriteDepth and bring the quad 10 / 4096 nearer, in
        // front of ground at the same spot.
        corners[i].h = static_cast<float>(LandHeight(corners[i].x, corners[i].y)) + 5.0f;
    }
}

// Samples the ground at the two bottom corners and gives each height to the top corner above it as
// well, so a slope behind the sprite does not bend it.
void SetSpriteCornersUpright(int x, int y, const TSpriteFrame& frame, TSpriteCorners& corners)
{
    const auto [left, top, right, bottom] = BoxAround(x, y, frame);
    const float hLeft = static_cast<float>(LandHeight(static_cast<float>(left), static_cast<float>(bottom)));
    const float hRight = static_cast<float>(LandHeight(static_cast<float>(right), static_cast<float>(bottom)));
    corners[0] = {static_cast<float>(left), static_cast<float>(top), hLeft};
    corners[1] = {static_cast<float>(right), static_cast<float>(top), hRight};
    corners[2] = {static_cast<float>(left), static_cast<float>(bottom), hLeft};
    corners[3] = {static_cast<float>(right), static_cast<float>(bottom), hRight};
}

void SetQuadTexCoordsFromFrame(TScreenVertex* quad, const TFrameSizes& sizes, bool mirror)
{
    // A texture without width or height cannot be sampled; its coordinates stay at 0.
    const float uRight = sizes.texWidth ? sizes.dataWidth * 0.999f / sizes.texWidth : 0.0f;
    // The part of the texture that holds data, drawn in slightly at the edge: 48 data rows in a
    // 64-row texture end at 48 * 0.999 / 64 = 0.74925.
    const float vBottom = sizes.texHeight ? sizes.dataHeight * 0.999f / sizes.texHeight : 0.0f;
    SetQuadTexCoords(quad, {0.0f, uRight, vBottom}, mirror);
}

// Mirroring swaps the left and right coordinates and leaves the vertex positions alone, so the
// strip keeps its winding.
void SetQuadTexCoords(TScreenVertex* quad, const TQuadTexCoords& coords, bool mirror)
{
    const float left = mirror ? coords.uRight : coords.uLeft;
    const float right = mirror ? coords.uLeft : coords.uRight;
    quad[0].u = left;
    quad[0].v = 0.0f;
    quad[1].u = right;
    quad[1].v = 0.0f;
    quad[2].u = left;
    quad[2].v = coords.vBottom;
    quad[3].u = right;
    quad[3].v = coords.vBottom;
}

// Writes the end points into the caller's two vertices, which keep them after the call.
bool DrawLine2D(const TPointF& p0, const TPointF& p1, TScreenVertex* line)
{
    if (!g_pD3DDevice || !line)
        return false;
    line[0].x = p0.x;
    line[0].y = p0.y;
    line[1].x = p1.x;
    line[1].y = p1.y;
    return g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::LineList, line, 2, kDrawWait);
}

bool DrawNumberTextured(float x, float y, float height, long long value)
{
    char digits[24];
    // The negation is done in unsigned arithmetic, so the most negative value has a magnitude too.
    // The longest result has 20 digits and fits the buffer.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const int count = std::snprintf(digits, sizeof digits, "%llu", magnitude);
    if (count <= 0 || !g_pD3DDevice)
        return false;
    TScreenQuad q = g_SpriteQuadTemplate;
    g_pD3DDevice->SetTexture(0, g_pDigitsTexture);
    PlaceRect(q, x, y - height, kDigitWidth, kDigitHeight);
    const float base = static_cast<float>(g_ViewDepthBase) + 1024.0f;
    const float topZ = ClampedDepth(y + height + base);
    const float bottomZ = ClampedDepth(y + height - 8.0f + base);
    q[0].z = q[1].z = topZ;
    q[2].z = q[3].z = bottomZ;
    bool result = false;
    for (int i = 0; i < count; ++i) {
        // Digit 9 spans u from 45 / 64 = 0.703125 to 0.78125.
        const float u = static_cast<float>(digits[i] - '0') * kDigitU;
        q[0].u = q[2].u = u;
        q[1].u = q[3].u = u + kDigitU;
        result = DrawStrip(q, kDrawWait);
        // Only x moves between digits, so the whole number keeps one row and one pair of depths.
        for (TScreenVertex& v : q)
            v.x += kDigitWidth;
    }
    return result;
}
