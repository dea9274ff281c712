// The reflection mesh: its colour, its lifetime with the ship tables, and how it lies over a
// building's picture mirrored onto the water.
#include "scene/house_reflection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/map_view.h"
#include "scene/ship_graphics.h"
#include "world/map/water.h"

namespace house_reflection_test {

namespace {

class ReflectionMeshTest : public ::testing::Test {
protected:
    void SetUp() override { FreeShipTables(); }
    void TearDown() override { FreeShipTables(); }
};

TEST_F(ReflectionMeshTest, EveryVertexTakesTheColourWhileTheMeshExists)
{
    // Without a mesh nothing is coloured, and nothing breaks.
    SetReflectionMeshColour(0xFFE5E5E5u);
    EXPECT_EQ(ReflectionMesh(), nullptr);

    ASSERT_TRUE(MakeShipTable());
    const TReflectionMesh* mesh = ReflectionMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->size(), 36u);
    for (std::uint32_t colour : {0xFFE5E5E5u, 0xFF007F19u}) {
        SetReflectionMeshColour(colour);
        for (const plat::RasterVertex& v : *mesh)
            EXPECT_EQ(v.diffuse, colour);
    }
    // The ship tables' name for the same thing.
    SetShipGridValue(0x12345678u);
    for (const plat::RasterVertex& v : *mesh)
        EXPECT_EQ(v.diffuse, 0x12345678u);

    // A second make keeps the mesh; the tables' release takes it away.
    ASSERT_TRUE(MakeShipTable());
    EXPECT_EQ(ReflectionMesh(), mesh);
    EXPECT_EQ((*ReflectionMesh())[35].diffuse, 0x12345678u);
    FreeShipTables();
    EXPECT_EQ(ReflectionMesh(), nullptr);
}

TEST_F(ReflectionMeshTest, TheIndicesCoverEverySquareOnceWithTwoTriangles)
{
    const auto& indices = ReflectionMeshIndices();
    int uses[REFLECTION_MESH_VERTICES] = {};
    for (std::uint16_t i : indices) {
        ASSERT_LT(i, REFLECTION_MESH_VERTICES);
        ++uses[i];
    }
    // Each square is cut along its diagonal from top-right to bottom-left: the top-left and
    // bottom-right corners of the mesh take part in one triangle, the other two in two, inner
    // vertices in six.
    EXPECT_EQ(uses[0], 1);
    EXPECT_EQ(uses[5], 2);
    EXPECT_EQ(uses[30], 2);
    EXPECT_EQ(uses[35], 1);
    EXPECT_EQ(uses[7], 6);
}

// The picture mirrored about the ground row and moved by (dx, dy), at a few frames and depth bases.
TEST_F(ReflectionMeshTest, TheMeshMirrorsThePictureOntoTheWatersDepths)
{
    struct Case {
        float left, top, width, height, ground, dx, dy;
        std::uint32_t frame;
        std::int16_t depthBase;
    };
    const Case cases[] = {
        {100, 50, 120, 160, 186, -17, 55, 0, 0},
        {300, -40, 64, 77, 13, 13, 14, 37, 48},
        {0, 200, 250, 200, 376, 0, 156, 4000000000u, -96},
    };
    const std::int16_t savedBase = g_ViewDepthBase;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        g_ViewDepthBase = c.depthBase;
        TReflectionMesh mesh{};
        for (plat::RasterVertex& v : mesh)
            v.diffuse = 0xFFE5E5E5u;
        plat::RasterVertex templ;
        templ.specular = 0xFF000000u;
        LayReflectionMesh(mesh, c.left, c.top, c.width, c.height, c.ground, c.dx, c.dy, c.frame, templ);
        const float first = 2.0f * c.ground - c.top - c.height + c.dy;
        for (int row = 0; row < REFLECTION_MESH_SIZE; ++row)
            for (int col = 0; col < REFLECTION_MESH_SIZE; ++col) {
                const plat::RasterVertex& v = mesh[static_cast<std::size_t>(row * REFLECTION_MESH_SIZE + col)];
                // Whole pixel rows from the mirrored bottom edge down over the picture's height.
                EXPECT_EQ(v.y, std::round(v.y));
                EXPECT_NEAR(v.y, first + c.height * row / 5.0f, 0.5f);
                // Each vertex on the water's depth plane of its row.
                EXPECT_EQ(v.z, WaterDepth(v.y));
                // The picture upside down: its bottom (v = 0.99999) at the first row, its top last.
                const float rowV = 0.99999f * (1.0f - row / 5.0f);
                if (row == 0 || row == 5)
                    EXPECT_FLOAT_EQ(v.v, rowV);
                else
                    EXPECT_NEAR(v.v, rowV, 0.0061f);
                EXPECT_FLOAT_EQ(v.u, 0.99999f * col / 5.0f);
                // The row nearest the building keeps still; farther rows sway a little.
                const float x = c.left + c.dx + c.width * col / 5.0f;
                if (row == 0)
                    EXPECT_FLOAT_EQ(v.x, x);
                else
                    EXPECT_LE(std::fabs(v.x - x), 0.5f * row + 0.001f);
                // The colour stays the mesh's, the other fields come from the template.
                EXPECT_EQ(v.diffuse, 0xFFE5E5E5u);
                EXPECT_EQ(v.specular, 0xFF000000u);
                EXPECT_EQ(v.rhw, 1.0f);
            }
    }
    g_ViewDepthBase = savedBase;
}

TEST_F(ReflectionMeshTest, TheRippleMovesWithTheFrameCounter)
{
    TReflectionMesh a{}, b{};
    const plat::RasterVertex templ;
    LayReflectionMesh(a, 0, 0, 100, 100, 90, 0, 0, 10, templ);
    LayReflectionMesh(b, 0, 0, 100, 100, 90, 0, 0, 11, templ);
    bool moved = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].y, b[i].y) << "rows stay on their pixels";
        moved = moved || a[i].x != b[i].x || a[i].v != b[i].v;
    }
    EXPECT_TRUE(moved);
}

} // namespace

} // namespace house_reflection_test
