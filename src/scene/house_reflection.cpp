// The reflection mesh and a building's reflection drawn with it.
#include "scene/house_reflection.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/app_state.h"
#include "devices/d3d_device.h"
#include "scene/building_graphics.h"
#include "world/map/water.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace {

// Main thread only, like everything of the reflections.
std::unique_ptr<TReflectionMesh> s_Mesh;

constexpr int kCells = REFLECTION_MESH_SIZE - 1;
constexpr float kTexEnd = 0.99999f;
// The ripple: how fast it runs with the frame counter, how far the farthest row sways (pixels) and
// how far the inner texture rows waver (texture units).
constexpr float kRippleSpeed = 0.15f;
constexpr float kSwayPerRow = 0.5f;
constexpr float kWaver = 0.006f;

// The phase a building shows: the current one, or while that loads the previous one it still holds.
const CHousePhaseGraphic* DrawnPhase(const THouse& house)
{
    if (house.TypeRecord == nullptr)
        return nullptr;
    const CHousePhaseGraphic* phase = HousePhase(*house.TypeRecord, house.PhaseState, house.PhaseVariant);
    if (phase == nullptr || !phase->IsLoaded())
        phase = HousePhase(*house.TypeRecord, house.PrevPhaseState, house.PrevPhaseVariant);
    if (phase == nullptr || !phase->IsLoaded() || phase->m_pTexture == nullptr)
        return nullptr;
    return phase;
}

} // namespace

void MakeReflectionMesh()
{
    if (s_Mesh == nullptr)
        s_Mesh = std::make_unique<TReflectionMesh>();
}

void FreeReflectionMesh()
{
    s_Mesh.reset();
}

const TReflectionMesh* ReflectionMesh()
{
    return s_Mesh.get();
}

void SetReflectionMeshColour(std::uint32_t colour)
{
    if (s_Mesh == nullptr)
        return;
    for (plat::RasterVertex& v : *s_Mesh)
        v.diffuse = colour;
}

const std::array<std::uint16_t, REFLECTION_MESH_INDICES>& ReflectionMeshIndices()
{
    static const std::array<std::uint16_t, REFLECTION_MESH_INDICES> indices = [] {
        std::array<std::uint16_t, REFLECTION_MESH_INDICES> out{};
        std::size_t n = 0;
        for (int r = 0; r < kCells; ++r)
            for (int c = 0; c < kCells; ++c) {
                const auto at = [](int row, int col) { return static_cast<std::uint16_t>(row * REFLECTION_MESH_SIZE + col); };
                for (std::uint16_t i : {at(r, c), at(r, c + 1), at(r + 1, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)})
                    out[n++] = i;
            }
        return out;
    }();
    return indices;
}

void LayReflectionMesh(TReflectionMesh& mesh, float left, float top, float width, float height, float groundY,
                       float dx, float dy, std::uint32_t frame, const plat::RasterVertex& templ)
{
    // The picture's bottom edge mirrored about the ground row is where the reflection begins.
    const float first = 2.0f * groundY - top - height + dy;
    // Only the low bits of the counter drive the ripple, so its float phase stays exact in long games.
    const float phase = static_cast<float>(frame % 4096u) * kRippleSpeed;
    for (int row = 0; row < REFLECTION_MESH_SIZE; ++row) {
        // Whole pixel rows keep every vertex on the water's depth plane, which the equality test needs.
        const float y = std::round(first + height * static_cast<float>(row) / kCells);
        const float z = WaterDepth(y);
        const float sway = kSwayPerRow * static_cast<float>(row) * std::sin(phase + 1.1f * static_cast<float>(row));
        const float rowV = kTexEnd * (1.0f - static_cast<float>(row) / kCells);
        for (int col = 0; col < REFLECTION_MESH_SIZE; ++col) {
            plat::RasterVertex& v = mesh[static_cast<std::size_t>(row * REFLECTION_MESH_SIZE + col)];
            const std::uint32_t colour = v.diffuse;
            v = templ;
            v.diffuse = colour;
            v.x = left + dx + width * static_cast<float>(col) / kCells + sway;
            v.y = y;
            v.z = z;
            v.u = kTexEnd * static_cast<float>(col) / kCells;
            float waver = 0.0f;
            if (row > 0 && row < kCells)
                waver = kWaver * std::cos(1.3f * phase + 1.7f * static_cast<float>(col) + static_cast<float>(row));
            v.v = std::clamp(rowV + waver, 0.0f, kTexEnd);
        }
    }
}

bool THouse::DrawRotated(std::int32_t dx, std::int32_t dy, const plat::RasterVertex* quadTemplate)
{
    if (s_Mesh == nullptr || g_pD3DDevice == nullptr || quadTemplate == nullptr)
        return false;
    const CHousePhaseGraphic* phase = DrawnPhase(*this);
    plat::RasterVertex quad[4];
    if (phase == nullptr || !MakeDrawQuad(quad))
        return false;
    // The ground row: where the building stands, its anchor in the picture.
    const float groundY = quad[0].y + static_cast<float>(TypeRecord->m_AnchorY - phase->m_TextureInfo.y);
    LayReflectionMesh(*s_Mesh, quad[0].x, quad[0].y, quad[1].x - quad[0].x, quad[2].y - quad[0].y, groundY,
                      static_cast<float>(dx), static_cast<float>(dy), g_FrameCounter, quadTemplate[0]);
    g_pD3DDevice->SetTexture(0, phase->m_pTexture);
    const auto& indices = ReflectionMeshIndices();
    const bool drawn = g_pD3DDevice->DrawIndexedPrimitive(plat::PrimitiveType::TriangleList, s_Mesh->data(),
                                                          REFLECTION_MESH_VERTICES, indices.data(),
                                                          REFLECTION_MESH_INDICES);
    g_pD3DDevice->SetTexture(0, nullptr);
    return drawn;
}
