/*
 * Drives plat::Surface through copies, scaling, locking, loss, flipping and colour conversion, and
 * compares the resulting pixels with values worked out separately in each test. Most tests fill a
 * source with known values, run one operation, then check the copied area and also the pixels
 * around it, so both a wrong copy and a stray write show. The shared helpers read and write 16-bit
 * rows and fit only two-byte formats; the test that also covers 32-bit surfaces brings its own
 * accessors.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace surface_test {

namespace {

using plat::PixelFormat;
using plat::Rect;
using plat::Surface;

// Every pixel distinct (and never 0xF81F, the key used below), so a misplaced copy shows.
void FillPattern(Surface& s, std::uint16_t seed = 1)
{
    // With seed 1, pixel (3, 2) becomes 1 + 512 + 3 = 516. Values stay distinct while the width is
    // at most 256 and the sum fits 16 bits; the largest on a 16 x 12 surface is 2832.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            s.Pixels().Row16(y)[x] = static_cast<std::uint16_t>(seed + y * 256 + x);
}

// Flattens the visible pixels row by row and leaves out the padding, so two surfaces with
// different pitches compare equal when their pictures do.
std::vector<std::uint16_t> Snapshot(const Surface& s)
{
    std::vector<std::uint16_t> out;
    for (int y = 0; y < s.Height(); ++y)
        out.insert(out.end(), s.Pixels().Row16(y), s.Pixels().Row16(y) + s.Width());
    return out;
}

std::uint16_t At(const Surface& s, int x, int y)
{
    return s.Pixels().Row16(y)[x];
}

// A rectangle that sticks out is refused as a whole, not clipped to the part that fits. Right and
// bottom are exclusive, so on the 16 x 12 source a right edge of 17 is one too far, and on the 10
// x 8 target a width of 4 at x = 7 ends at 11.
TEST(Surface, BltFastRefusesRectanglesThatDoNotLieInside)
{
    struct Case {
        const char* name;
        Rect src;
        int x, y;
    };
    const Case cases[] = {
        {"source past right", {10, 0, 17, 4}, 0, 0},
        {"source past bottom", {0, 10, 4, 13}, 0, 0},
        {"source left negative", {-1, 0, 4, 4}, 0, 0},
        {"source empty", {3, 3, 3, 5}, 0, 0},
        {"source inverted", {5, 3, 2, 5}, 0, 0},
        {"destination past right", {0, 0, 4, 4}, 7, 0},
        {"destination past bottom", {0, 0, 4, 4}, 0, 5},
        {"destination negative", {0, 0, 4, 4}, -1, 0},
    };
    Surface src(16, 12, PixelFormat::RGB565);
    FillPattern(src);
    for (const Case& c : cases) {
        Surface dst(10, 8, PixelFormat::RGB565);
        // The source pattern holds no zero and a new surface is all zero, so even one pixel
        // written before the refusal would change the snapshot.
        const auto before = Snapshot(dst);
        EXPECT_FALSE(dst.BltFast(c.x, c.y, src, &c.src, false)) << c.name;
        EXPECT_EQ(Snapshot(dst), before) << c.name;
    }
}

TEST(Surface, BltFastCopiesIntoAPitchWiderThanTheRow)
{
    Surface src(6, 5, PixelFormat::RGB565);
    FillPattern(src);
    // Each row takes 26 bytes: 16 for its eight pixels and 10 of padding. A copy that steps by
    // width instead of pitch would land in the wrong place from the second row on.
    Surface dst(8, 6, PixelFormat::RGB565, 8 * 2 + 10);
    // The padding at each row end must survive the copy.
    for (int y = 0; y < dst.Height(); ++y)
        for (int b = 16; b < 26; ++b)
            dst.Pixels().Row(y)[b] = 0xAB;
    // The 4 x 3 area placed at (4, 3) ends exactly at (8, 6), the target's own size, so this also
    // proves that touching the edge is allowed.
    const Rect r{1, 1, 5, 4};
    ASSERT_TRUE(dst.BltFast(4, 3, src, &r, false));
    for (int y = 0; y < dst.Height(); ++y) {
        for (int x = 0; x < dst.Width(); ++x) {
            const bool inside = x >= 4 && y >= 3 && y < 6;
            // The offsets join target origin and source origin: x - 4 + 1 and y - 3 + 1. Target
            // (4, 3) therefore expects source (1, 1), which holds 258. Pixels outside expect 0,
            // the content of a new surface.
            EXPECT_EQ(At(dst, x, y), inside ? At(src, x - 3, y - 2) : 0) << x << "," << y;
        }
        for (int b = 16; b < 26; ++b)
            EXPECT_EQ(dst.Pixels().Row(y)[b], 0xAB);
    }
}

TEST(Surface, KeyedBltSkipsKeyPixelsAndUnkeyedCopiesThem)
{
    Surface src(4, 2, PixelFormat::RGB565);
    // Key pixels stand at both ends of the first row and side by side in the middle of the second,
    // so skipping is tried at the start, inside and at the end of a row.
    const std::uint16_t px[2][4] = {{0xF81F, 1, 2, 0xF81F}, {3, 0xF81F, 0xF81F, 4}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.Pixels().Row16(y)[x] = px[y][x];
    src.SetColorKey(0xF81F);

    Surface keyed(4, 2, PixelFormat::RGB565), plain(4, 2, PixelFormat::RGB565);
    // The background must differ from every source value, otherwise a skipped pixel could not be
    // told from a copied one.
    keyed.ColorFill(nullptr, 0x1234);
    plain.ColorFill(nullptr, 0x1234);
    ASSERT_TRUE(keyed.BltFast(0, 0, src, nullptr, true));
    ASSERT_TRUE(plain.BltFast(0, 0, src, nullptr, false));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(At(keyed, x, y), px[y][x] == 0xF81F ? 0x1234 : px[y][x]);
            EXPECT_EQ(At(plain, x, y), px[y][x]);
        }
    // A source without a key copies everything even when a keyed copy is asked for.
    src.ClearColorKey();
    ASSERT_TRUE(keyed.BltFast(0, 0, src, nullptr, true));
    // The target still held 0x1234 where keys were skipped earlier, so equality shows that those
    // places have now been overwritten too.
    EXPECT_EQ(Snapshot(keyed), Snapshot(src));
}

// Overlapping copies on one surface must behave as if the source were copied aside first.
TEST(Surface, OverlappingSelfBltBehavesLikeMemmove)
{
    struct Case {
        Rect src;
        int x, y;
        bool keyed;
    };
    // The direction of each move decides which copying order would spoil the source. Moving rows 2
    // to 9 down by two from the top would overwrite row 4 before it is read; moving right by three
    // from the left would overwrite x = 5 the same way. The keyed cases repeat four of the moves
    // because skipping pixels must not change the order.
    const Case cases[] = {
        {{2, 2, 12, 10}, 4, 3, false},  // down and right
        {{4, 3, 14, 11}, 2, 2, false},  // up and left
        {{2, 2, 12, 10}, 5, 2, false},  // same rows, right
        {{5, 2, 15, 10}, 1, 2, false},  // same rows, left
        {{2, 2, 12, 10}, 2, 4, false},  // same columns, down
        {{2, 2, 12, 10}, 4, 3, true},
        {{4, 3, 14, 11}, 2, 2, true},
        {{2, 2, 12, 10}, 5, 2, true},
        {{5, 2, 15, 10}, 1, 2, true},
    };
    for (const Case& c : cases) {
        Surface s(16, 12, PixelFormat::RGB565);
        FillPattern(s);
        // A few key pixels inside the moved area.
        s.Pixels().Row16(4)[6] = 0xF81F;
        // Both this pixel and (6, 4) lie inside all the source rectangles above, so every keyed
        // case really has something to skip.
        s.Pixels().Row16(7)[9] = 0xF81F;
        s.SetColorKey(0xF81F);

        // The expected picture is built from a separate surface, so its copy cannot read a pixel
        // it has already written. The full copy is unkeyed to bring the key pixels along, and the
        // key is then set on the copy because a keyed blit takes it from its source.
        Surface aside(16, 12, PixelFormat::RGB565);
        ASSERT_TRUE(aside.BltFast(0, 0, s, nullptr, false));
        aside.SetColorKey(0xF81F);
        Surface expected(16, 12, PixelFormat::RGB565);
        // Starting from the same picture makes the comparison cover the pixels outside the target
        // rectangle as well.
        ASSERT_TRUE(expected.BltFast(0, 0, s, nullptr, false));
        ASSERT_TRUE(expected.BltFast(c.x, c.y, aside, &c.src, c.keyed));

        ASSERT_TRUE(s.BltFast(c.x, c.y, s, &c.src, c.keyed));
        EXPECT_EQ(Snapshot(s), Snapshot(expected)) << c.x << "," << c.y << " keyed " << c.keyed;
    }
}

TEST(Surface, StretchedBltScalesByNearestPixelAndHonoursTheKey)
{
    Surface src(2, 2, PixelFormat::RGB565);
    src.Pixels().Row16(0)[0] = 10;
    src.Pixels().Row16(0)[1] = 0xF81F;
    src.Pixels().Row16(1)[0] = 30;
    src.Pixels().Row16(1)[1] = 40;
    src.SetColorKey(0xF81F);
    Surface dst(8, 6, PixelFormat::RGB565);
    dst.ColorFill(nullptr, 7);
    // A 2 x 2 source on a 4 x 4 area turns each source pixel into a 2 x 2 block; the null source
    // rectangle means the whole source.
    const Rect to{1, 1, 5, 5};
    ASSERT_TRUE(dst.Blt(&to, src, nullptr, true));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint16_t want = 7;
            if (to.Contains(x, y)) {
                // Target x = 3 gives (3 - 1) / 2 = 1, the second source column.
                const int sx = (x - 1) / 2, sy = (y - 1) / 2;
                const std::uint16_t p = src.Pixels().Row16(sy)[sx];
                want = p == 0xF81F ? 7 : p;
            }
            EXPECT_EQ(At(dst, x, y), want) << x << "," << y;
        }
    // Shrinking picks every other pixel; rectangles outside fail.
    Surface small(1, 1, PixelFormat::RGB565);
    ASSERT_TRUE(small.Blt(nullptr, src, nullptr, false));
    EXPECT_EQ(At(small, 0, 0), 10);
    // Only the right edge is too far, 9 against a width of 8; the bottom of 6 still fits.
    const Rect outside{6, 4, 9, 6};
    EXPECT_FALSE(dst.Blt(&outside, src, nullptr, false));
}

// Scaling by ratios that are not whole, from part of a picture, in both pixel sizes, with and
// without the key: each target pixel (x, y) of the rectangle takes the source pixel
// (left + x sw / dw, top + y sh / dh), rounded down; the pixels around the rectangle stay.
TEST(Surface, StretchedBltTakesTheNearestPixelAtEveryRatio)
{
    struct Case {
        PixelFormat format;
        Rect from;
        Rect to;
        bool keyed;
    };
    const Case cases[] = {
        {PixelFormat::RGB565, {0, 0, 7, 5}, {2, 1, 19, 4}, true},     // wider, flatter
        {PixelFormat::RGB565, {3, 2, 10, 9}, {0, 0, 5, 13}, false},   // narrower, taller
        {PixelFormat::RGB565, {1, 1, 12, 3}, {4, 2, 17, 13}, true},   // a strip stretched both ways
        {PixelFormat::ARGB8888, {2, 0, 9, 6}, {1, 3, 14, 7}, true},   // 32-bit, keyed
        {PixelFormat::ARGB8888, {0, 3, 11, 10}, {0, 0, 3, 2}, false}, // 32-bit, shrunk
    };
    for (const Case& c : cases) {
        Surface src(12, 10, c.format), dst(20, 14, c.format);
        const bool wide = c.format == PixelFormat::ARGB8888;
        // The key is compared as a whole pixel, so the 32-bit case needs one that includes the top
        // byte.
        const std::uint32_t key = wide ? 0xFF00FF00u : 0xF81Fu;
        auto put = [wide](Surface& s, int x, int y, std::uint32_t v) {
            if (wide)
                s.Pixels().Row32(y)[x] = v;
            else
                s.Pixels().Row16(y)[x] = static_cast<std::uint16_t>(v);
        };
        auto get = [wide](const Surface& s, int x, int y) -> std::uint32_t {
            return wide ? s.Pixels().Row32(y)[x] : s.Pixels().Row16(y)[x];
        };
        // Keys are scattered by the remainder, for example at (0, 0) and (1, 4), where 7 + 20 =
        // 27. The other values run from 0x100 to at most 546 and are distinct, so a pixel taken
        // from a neighbour is noticed.
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x)
                put(src, x, y, (x * 7 + y * 5) % 9 == 0 ? key : static_cast<std::uint32_t>(0x100 + y * 31 + x));
        // The target's values start at 0x7000, above all ordinary source values and below both
        // keys, so untouched and copied pixels cannot be confused.
        for (int y = 0; y < dst.Height(); ++y)
            for (int x = 0; x < dst.Width(); ++x)
                put(dst, x, y, static_cast<std::uint32_t>(0x7000 + y * 20 + x));
        src.SetColorKey(key);
        Surface before(dst.Width(), dst.Height(), c.format);
        ASSERT_TRUE(before.BltFast(0, 0, dst, nullptr, false));
        ASSERT_TRUE(dst.Blt(&c.to, src, &c.from, c.keyed));
        const int dw = c.to.Width(), dh = c.to.Height(), sw = c.from.Width(), sh = c.from.Height();
        for (int y = 0; y < dst.Height(); ++y)
            for (int x = 0; x < dst.Width(); ++x) {
                std::uint32_t want = get(before, x, y);
                if (c.to.Contains(x, y)) {
                    // The product comes before the division, since dividing first would give 0 for
                    // each offset inside the rectangle. In the first case target (10, 2) reads
                    // column 8 * 7 / 17 = 3 and row 1 * 5 / 3 = 1. The last offset, 16, gives 6,
                    // still inside the seven source columns.
                    const std::uint32_t p = get(src, c.from.left + (x - c.to.left) * sw / dw, c.from.top + (y - c.to.top) * sh / dh);
                    if (!c.keyed || p != key)
                        want = p;
                }
                ASSERT_EQ(get(dst, x, y), want) << x << "," << y << " to " << c.to.left << "," << c.to.top;
            }
    }
}

// Loss counts on either side of a copy: the lost surface is used once as source and once as target
// while the other one stays usable.
TEST(Surface, LostSurfacesRefuseEveryOperationUntilRestored)
{
    Surface a(4, 4, PixelFormat::RGB565), b(4, 4, PixelFormat::RGB565);
    plat::LockedArea area;
    a.ForceLost();
    EXPECT_FALSE(a.Lock(nullptr, area));
    EXPECT_FALSE(a.ColorFill(nullptr, 1));
    EXPECT_FALSE(b.BltFast(0, 0, a, nullptr, false));
    EXPECT_FALSE(a.BltFast(0, 0, b, nullptr, false));
    a.Restore();
    EXPECT_TRUE(a.ColorFill(nullptr, 1));
    ASSERT_TRUE(a.Lock(nullptr, area));
    EXPECT_TRUE(a.IsLocked());
    a.Unlock();
    EXPECT_FALSE(a.IsLocked());
}

TEST(Surface, LockHandsOutTheAreaAndThePitch)
{
    Surface s(10, 6, PixelFormat::RGB565, 32);
    FillPattern(s);
    plat::LockedArea area;
    const Rect r{3, 2, 7, 5};
    ASSERT_TRUE(s.Lock(&r, area));
    EXPECT_EQ(area.pitch, 32);
    EXPECT_EQ(area.width, 4);
    EXPECT_EQ(area.height, 3);
    // The pitch is in bytes and leads to the area's second row, so index 1 there is surface pixel
    // (3 + 1, 2 + 1).
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(area.bits + area.pitch)[1], At(s, 4, 3));
    // Unlocking first leaves the rectangle, whose right edge is 11 on a width of 10, as the reason
    // for the next refusal.
    s.Unlock();
    const Rect outside{8, 2, 11, 5};
    EXPECT_FALSE(s.Lock(&outside, area));
}

TEST(Surface, FlipBringsTheBackBufferToTheFrontAndKeepsItsStorage)
{
    Surface front(6, 4, PixelFormat::RGB565);
    Surface* back = front.CreateBackBuffer();
    ASSERT_NE(back, nullptr);
    // Asking again returns the existing back buffer instead of making a second one.
    EXPECT_EQ(front.CreateBackBuffer(), back);
    const std::uint8_t* storage = back->Pixels().Bits();
    FillPattern(*back, 100);
    ASSERT_TRUE(front.Flip());
    EXPECT_EQ(Snapshot(front), Snapshot(*back));
    // The pixel address of the back buffer must outlast a flip, so code that keeps the pointer
    // goes on drawing into the same buffer.
    EXPECT_EQ(back->Pixels().Bits(), storage);
    back->ForceLost();
    EXPECT_FALSE(front.Flip());
    Surface single(6, 4, PixelFormat::RGB565);
    EXPECT_FALSE(single.Flip());
}

TEST(Surface, ColorRefConvertsToEachColourFormat)
{
    struct Case {
        PixelFormat format;
        std::uint32_t colorRef;
        std::uint32_t pixel;
    };
    // A colour reference keeps red in its low byte, so 0x0000FF becomes 0xF800. For 0x99F7FF the
    // channels are 255, 247 and 153, cut to 31, 61 and 19, which pack to 0xFFB3. ARGB4444 gets
    // full alpha, and a depth format has no colour and yields 0.
    const Case cases[] = {
        {PixelFormat::RGB565, 0xFF00FF, 0xF81F},
        {PixelFormat::RGB555, 0xFF00FF, 0x7C1F},
        {PixelFormat::RGB565, 0x0000FF, 0xF800},
        {PixelFormat::RGB555, 0x00FF00, 0x03E0},
        {PixelFormat::RGB565, 0x99F7FF, 0xFFB3},
        {PixelFormat::ARGB4444, 0x00FF00, 0xF0F0},
        {PixelFormat::Depth16, 0xFFFFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ColorRefToPixel(c.format, c.colorRef), c.pixel) << std::hex << c.colorRef;
    // A full 5-bit or 6-bit channel widens to 255; a plain shift would give only 248 or 252.
    EXPECT_EQ(plat::PixelToColorRef(PixelFormat::RGB565, 0xFFFF), 0xFFFFFFu);
    EXPECT_EQ(plat::PixelToColorRef(PixelFormat::RGB555, 0x7C00), 0x0000FFu);
}

} // namespace

} // namespace surface_test
