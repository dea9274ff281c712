/*
 * Pins down the results of the geometry helpers, mostly through tables of named cases. Segments
 * and closed outlines use integer points and are compared exactly; quads and vectors use floats,
 * with a tolerance where rounding matters. Many cases sit on borders: edges, corners, parallel or
 * zero-length input, and angles next to a full turn, where the helpers must still give a defined
 * answer.
 */
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace geometry_test {

namespace {

constexpr double kPi = std::numbers::pi;

struct SegmentCase {
    const char* name;
    plat::Point p1, p2, p3, p4;
    bool meets;
    plat::Point at;
};

// Parallel, overlapping and single-point segments count as not meeting, while a shared end point
// does meet. In the truncation case the crossing is at y = -0.5, which becomes 0 where rounding
// down would give -1. The map-sized case needs products such as 100000 * 100000, beyond 32 bits.
const SegmentCase kSegmentCases[] = {
    {"crossing", {0, 0}, {2, 0}, {1, -1}, {1, 1}, true, {1, 0}},
    {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {}},
    {"collinear overlap", {0, 0}, {4, 0}, {2, 0}, {6, 0}, false, {}},
    {"degenerate point", {1, 1}, {1, 1}, {0, 0}, {2, 2}, false, {}},
    {"touch at end points", {0, 0}, {2, 2}, {2, 2}, {4, 0}, true, {2, 2}},
    {"end on the other's middle", {0, 0}, {4, 0}, {2, 0}, {2, 5}, true, {2, 0}},
    {"lines cross beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false, {}},
    {"truncates toward zero", {0, 0}, {-4, -1}, {-2, -5}, {-2, 5}, true, {-2, 0}},
    {"map-sized coordinates", {0, 0}, {100000, 100000}, {0, 100000}, {100000, 0}, true, {50000, 50000}},
};

TEST(SegmentsIntersect, Cases)
{
    for (const auto& c : kSegmentCases) {
        // No expected point is (-7, -7), so a meeting reported without writing out is caught.
        // After a false result the value of out is not checked.
        plat::Point out{-7, -7};
        EXPECT_EQ(SegmentsIntersect(c.p1, c.p2, c.p3, c.p4, out), c.meets) << c.name;
        if (c.meets) {
            EXPECT_EQ(out.x, c.at.x) << c.name;
            EXPECT_EQ(out.y, c.at.y) << c.name;
        }
    }
}

TEST(PointInQuad, SquareDiamondAndLargeOutlines)
{
    // The fifth point repeats the first to close the outline.
    const plat::Point square[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const plat::Point diamond[5] = {{0, 5}, {5, 0}, {10, 5}, {5, 10}, {0, 5}};
    const plat::Point large[5] = {{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}, {0, 0}};
    struct Case {
        const char* name;
        const plat::Point* outline;
        std::int32_t x, y;
        bool inside;
    };
    // Borders are not symmetric: a point on the square's right edge is outside, while the left,
    // lower and upper edges count as inside. The diamond's slanted edge is x + y = 5, so (2, 3)
    // lies on it and (1, 1) falls outside.
    const Case cases[] = {
        {"centre", square, 5, 5, true},
        {"right of it", square, 15, 5, false},
        {"below it", square, 5, -1, false},
        {"on the lower edge", square, 5, 0, true},
        {"on the upper edge", square, 5, 10, true},
        {"on the right vertical edge", square, 10, 5, false},
        {"on the left vertical edge", square, 0, 5, true},
        {"diamond centre", diamond, 5, 5, true},
        {"on a slanted edge", diamond, 2, 3, true},
        {"outside a slanted edge", diamond, 1, 1, false},
        {"large outline", large, 50000, 50000, true},
        {"beyond the large outline", large, 150000, 50000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointInQuad(std::span<const plat::Point, 5>(c.outline, 5), c.x, c.y), c.inside) << c.name;
}

TEST(PointLineDistance, SignMagnitudeAndDegenerateLine)
{
    // The sign tells the side: positive to the left of the direction from the first line point to
    // the second, with y pointing up.
    EXPECT_DOUBLE_EQ(PointLineDistance(0, 5, 0, 0, 10, 0), 5.0);
    EXPECT_DOUBLE_EQ(PointLineDistance(0, -5, 0, 0, 10, 0), -5.0);
    EXPECT_DOUBLE_EQ(PointLineDistance(0, -5, 10, 0, 0, 0), 5.0); // the other direction flips the sign
    EXPECT_DOUBLE_EQ(PointLineDistance(3, 4, 0, 0, 3, 4), 0.0);
    // Both line points coincide, so there is no direction to measure from, and the result is 0
    // although the point is elsewhere.
    EXPECT_DOUBLE_EQ(PointLineDistance(7, 9, 2, 2, 2, 2), 0.0);
    EXPECT_DOUBLE_EQ(PointLineDistance(0, 100000, 0, 0, 100000, 0), 100000.0);
}

TEST(PointInQuadF, InsideOutsideEdgesAndCorners)
{
    const TQuadF square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    EXPECT_TRUE(PointInQuadF(square, {5, 5}));
    EXPECT_TRUE(PointInQuadF(square, {5, 0}));   // on an edge
    EXPECT_TRUE(PointInQuadF(square, {10, 10})); // exactly on a corner
    EXPECT_TRUE(PointInQuadF(square, {0, 0}));
    EXPECT_FALSE(PointInQuadF(square, {15, 5}));
    EXPECT_FALSE(PointInQuadF(square, {-30, -30}));
}

TEST(PointInQuadF, PointOnTheLineOfAnEdgeButOutsideIsOutside)
{
    // Two corners in line with the point: rounding takes their cosine a hair above 1, which must
    // count as an angle of 0, not as an undefined sum.
    const TPointF u{0.37f, 2.75f};
    // v is u scaled by 2.5, so the origin lies on the line through both but not between them, and
    // the edge spans an angle of 0 as seen from there.
    const TPointF v{u.x * 2.5f, u.y * 2.5f};
    const TQuadF quad{{u, v, {v.x + 5.0f, v.y}, {u.x + 5.0f, u.y}}};
    EXPECT_FALSE(PointInQuadF(quad, {0.0f, 0.0f}));
}

TEST(QuadsOverlap, CornerInsideEitherWayButNotACrossing)
{
    const TQuadF a{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    const TQuadF shifted{{{8, 8}, {18, 8}, {18, 18}, {8, 18}}};
    const TQuadF far{{{30, 30}, {40, 30}, {40, 40}, {30, 40}}};
    const TQuadF inner{{{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
    // These two form a plus sign: they share the middle, but no corner of either lies inside the
    // other, which is why false is expected below.
    const TQuadF wide{{{-10, -1}, {10, -1}, {10, 1}, {-10, 1}}};
    const TQuadF tall{{{-1, -10}, {1, -10}, {1, 10}, {-1, 10}}};
    EXPECT_TRUE(QuadsOverlap(a, shifted));
    EXPECT_TRUE(QuadsOverlap(shifted, a));
    // No corner of a lies inside inner, so this order and the next pass together only if the
    // corners of both quads are tried.
    EXPECT_TRUE(QuadsOverlap(a, inner));
    EXPECT_TRUE(QuadsOverlap(inner, a));
    EXPECT_FALSE(QuadsOverlap(a, far));
    EXPECT_FALSE(QuadsOverlap(wide, tall));
}

TEST(Vectors, LengthAndRotationKeepHeight)
{
    // All three coordinates count: 9 + 16 + 144 = 169, the square of 13.
    EXPECT_DOUBLE_EQ(VectorLength({3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(VectorLength({}), 0.0);

    TVector3 v{1, 0, 7};
    RotateVectorZ(v, static_cast<float>(kPi / 2));
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    EXPECT_EQ(v.z, 7.0f);

    // Both coordinates come from the vector before the turn.
    TVector3 w{1, 1, 0};
    // Computing y from the already turned x, -1, would give -1 here and not 1.
    RotateVectorZ(w, static_cast<float>(kPi / 2));
    EXPECT_NEAR(w.x, -1.0f, 1e-6f);
    EXPECT_NEAR(w.y, 1.0f, 1e-6f);

    const TVector3 source{2, 0, -3};
    // The nines show that all three coordinates are written, z included, though the turn leaves z
    // as it was in source.
    TVector3 out{9, 9, 9};
    TVector3& result = RotatedVectorZ(source, out, static_cast<float>(kPi));
    EXPECT_EQ(&result, &out);
    EXPECT_NEAR(out.x, -2.0f, 1e-6f);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    EXPECT_EQ(out.z, -3.0f);
    EXPECT_EQ(source.x, 2.0f);
}

TEST(VectorHeading, QuadrantsHeightAndTheFullTurn)
{
    struct Case {
        TVector3 v;
        double heading;
    };
    // The angle is taken against the full length, height included: (1, 0, 5) gives acos(1 /
    // sqrt(26)), about 1.37, although it points along x when seen from above. A negative y selects
    // the second half of the turn.
    const Case cases[] = {
        {{1, 0, 0}, 0.0},
        {{0, 1, 0}, kPi / 2},
        {{-1, 0, 0}, kPi},
        {{0, -1, 0}, 3 * kPi / 2},
        {{1, 0, 5}, std::acos(1.0 / std::sqrt(26.0))},
        {{0, 0, 0}, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(VectorHeading(c.v), c.heading, 1e-6) << c.v.x << ", " << c.v.y << ", " << c.v.z;

    // Just below the x axis the heading is 0, never a full turn.
    EXPECT_EQ(VectorHeading({1, -1e-30f, 0}), 0.0);
    EXPECT_LT(VectorHeading({1, -1e-4f, 0}), kTwoPiF);
}

TEST(VectorAngle, MeasuresCounterClockwiseFromTheFirstVector)
{
    const TVector3 x{1, 0, 0};
    for (int degrees = 0; degrees < 360; degrees += 15) {
        const double a = degrees * kPi / 180;
        // The length of 3 shows that the angle does not depend on how long b is.
        const TVector3 b{static_cast<float>(3 * std::cos(a)), static_cast<float>(3 * std::sin(a)), 0};
        const double angle = VectorAngle(x, b);
        EXPECT_NEAR(angle, a, 1e-5) << degrees;
        // The tolerance above would let through a value slightly below 0, so the range from 0 up
        // to, but not including, a full turn is checked separately.
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, kTwoPiF);
    }
    // Which side b lies on depends on the order: from +y to +x is three quarters of a turn.
    const TVector3 y{0, 1, 0};
    EXPECT_NEAR(VectorAngle(y, x), 3 * kPi / 2, 1e-6);
    EXPECT_NEAR(VectorAngle(x, y), kPi / 2, 1e-6);
    const TVector3 p{2, 5, 0};
    const TVector3 q{-4, 1, 0};
    // Swapping the vectors gives the rest of the turn. This does not hold for vectors in the same
    // direction, where both orders give 0.
    EXPECT_NEAR(VectorAngle(p, q) + VectorAngle(q, p), kTwoPiF, 1e-6);
}

TEST(VectorAngle, ParallelAndZeroVectorsGiveDefinedAngles)
{
    EXPECT_EQ(VectorAngle({2, 2, 0}, {3, 3, 0}), 0.0);
    // The second vector is the first times 2.5, a pair whose cosine can round to just above 1; the
    // angle must still be exactly 0.
    EXPECT_EQ(VectorAngle({0.37f, 2.75f, 0}, {0.37f * 2.5f, 2.75f * 2.5f, 0}), 0.0);
    EXPECT_NEAR(VectorAngle({1, 2, 0}, {-2, -4, 0}), kPi, 1e-6);
    // A zero vector has no direction, and dividing by its length would be undefined, so 0 is the
    // agreed answer in either position.
    EXPECT_EQ(VectorAngle({0, 0, 0}, {1, 0, 0}), 0.0);
    EXPECT_EQ(VectorAngle({1, 0, 0}, {0, 0, 0}), 0.0);
}

} // namespace

} // namespace geometry_test
