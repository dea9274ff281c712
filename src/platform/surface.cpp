/*
 * Stores pictures as rows of raw pixels and copies, stretches, fills and flips them on the CPU.
 * Draws and 16-bit copies may be waiting in a recording, so an operation that touches pixels
 * either adds its copy to that recording or flushes it for the buffers involved before going on.
 * Rectangles are checked before the operation writes a pixel. Blt hands equal-sized copies to
 * BltFast and maps rows and columns itself only when scaling. Copies move raw pixel values; the
 * colour conversions are separate functions that work from each format's channel masks.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

// Sprites have long runs of transparent corners and of solid inside: eight pixels at a time, a
// block wholly keyed is skipped and a block without a key stored whole.
void KeyedRow16(std::uint16_t* d, const std::uint16_t* s, int w, std::uint16_t key)
{
    // c carries on into the scalar loop at the end, which finishes what the blocks leave: with w =
    // 19, two blocks take pixels 0 to 15 and the loop takes 16 to 18. Without SSE2 that loop does
    // the whole row.
    int c = 0;
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi16(static_cast<short>(key));
    for (; c + 8 <= w; c += 8) {
        // A row may begin at any pixel, so the loads and stores are the unaligned kind.
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
        const __m128i hit = _mm_cmpeq_epi16(px, k);
        // The mask has one bit per byte, two per pixel: 0xFFFF means all eight pixels equal the
        // key, 0 means none does.
        const int mask = _mm_movemask_epi8(hit);
        if (mask == 0xFFFF)
            continue;
        auto* dp = reinterpret_cast<__m128i*>(d + c);
        if (mask == 0) {
            _mm_storeu_si128(dp, px);
        } else {
            // hit is all ones where the source is keyed, so those pixels keep the old destination
            // value and the others take the new one.
            const __m128i old = _mm_loadu_si128(dp);
            _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(hit, old), _mm_andnot_si128(hit, px)));
        }
    }
#endif
    for (; c < w; ++c)
        if (s[c] != key)
            d[c] = s[c];
}

int BytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::ARGB8888 ? 4 : 2;
}

bool GetPixelMasks(PixelFormat format, PixelMasks& out)
{
    switch (format) {
    case PixelFormat::RGB565: out = {0xF800, 0x07E0, 0x001F, 0, 16}; return true;
    case PixelFormat::RGB555: out = {0x7C00, 0x03E0, 0x001F, 0, 16}; return true;
    case PixelFormat::ARGB1555: out = {0x7C00, 0x03E0, 0x001F, 0x8000, 16}; return true;
    case PixelFormat::ARGB4444: out = {0x0F00, 0x00F0, 0x000F, 0xF000, 16}; return true;
    case PixelFormat::ARGB8888: out = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 32}; return true;
    case PixelFormat::Depth16: break;
    }
    // Depth16 ends up here and leaves the caller with zero masks.
    out = {};
    return false;
}

namespace {

// Position of the lowest set bit: 0x07E0 gives 5. The test for a zero mask keeps the loop from
// running for ever.
int MaskShift(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Each step clears the lowest set bit, so the loop runs once per set bit: 0x07E0 gives 6.
int MaskBits(std::uint32_t mask)
{
    int bits = 0;
    for (; mask; mask &= mask - 1)
        ++bits;
    return bits;
}

// Drops the low bits of an 8-bit channel and moves the rest under the mask. With the mask 0xF800,
// 200 becomes 200 >> 3 = 25, then 25 << 11 = 0xC800. The mask may have at most 8 bits, or the
// first shift count would be negative.
std::uint32_t Narrow(std::uint32_t value8, std::uint32_t mask)
{
    const int bits = MaskBits(mask);
    if (bits == 0)
        return 0;
    return ((value8 >> (8 - bits)) << MaskShift(mask)) & mask;
}

// Stacks copies of the channel until at least 8 bits are filled, so that a full channel widens to
// 255 and not to 248. A 5-bit 16 stacked twice is 528, and 528 >> 2 gives 132.
std::uint32_t Widen(std::uint32_t pixel, std::uint32_t mask)
{
    const int bits = MaskBits(mask);
    if (bits == 0)
        return 0;
    std::uint32_t v = (pixel & mask) >> MaskShift(mask);
    std::uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits)
        out = (out << bits) | v;
    // Keep the top 8 of however many bits were stacked.
    int total = ((8 + bits - 1) / bits) * bits;
    // total is the number of bits stacked: 10 for a 5-bit channel, 12 for a 6-bit one, 8 for 4 or
    // 8 bits.
    return (out >> (total - 8)) & 0xFF;
}

// Only the size counts: RGB565 and ARGB1555 match, and a copy between them moves the bits
// unconverted.
bool SameSizePixels(const Surface& a, const Surface& b)
{
    return BytesPerPixel(a.Format()) == BytesPerPixel(b.Format());
}

// One row of a scaled copy: pixel x takes the source pixel at cols[x]; keyed pixels are left out.
template <typename Pixel>
void ScaleRow(Pixel* dst, const Pixel* src, const int* cols, int count, bool keyed, Pixel key)
{
    if (!keyed) {
        for (int x = 0; x < count; ++x)
            dst[x] = src[cols[x]];
        return;
    }
    for (int x = 0; x < count; ++x) {
        const Pixel p = src[cols[x]];
        if (p != key)
            dst[x] = p;
    }
}

} // namespace

std::uint32_t ColorRefToPixel(PixelFormat format, std::uint32_t colorRef)
{
    PixelMasks m;
    if (!GetPixelMasks(format, m))
        return 0;
    // Red sits in the lowest byte: 0x000000FF is pure red and becomes 0xF800 in RGB565.
    const std::uint32_t r = colorRef & 0xFF, g = (colorRef >> 8) & 0xFF, b = (colorRef >> 16) & 0xFF;
    return Narrow(r, m.red) | Narrow(g, m.green) | Narrow(b, m.blue) | m.alpha;
}

std::uint32_t PixelToColorRef(PixelFormat format, std::uint32_t pixel)
{
    PixelMasks m;
    if (!GetPixelMasks(format, m))
        return 0;
    // Alpha is dropped, so a round trip through ColorRefToPixel sets it fully again.
    return Widen(pixel, m.red) | (Widen(pixel, m.green) << 8) | (Widen(pixel, m.blue) << 16);
}

// Negative sizes become 0, and a pitch too small for a row is raised: 100 RGB565 pixels need 200
// bytes, so a pitch of 0 gives 200 while 256 stays. The pixels start as zeros.
PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, int pitchBytes)
    : m_Width(width > 0 ? width : 0)
    , m_Height(height > 0 ? height : 0)
    , m_Format(format)
{
    const int minPitch = m_Width * BytesPerPixel(format);
    m_Pitch = pitchBytes >= minPitch ? pitchBytes : minPitch;
    m_Bits.assign(static_cast<std::size_t>(m_Pitch) * m_Height, 0);
}

// right and bottom are exclusive and may equal width and height. The strict comparisons turn away
// empty and reversed rectangles, which also keeps Blt from dividing by zero.
bool RectInside(const Rect& r, int width, int height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

bool Surface::Lock(const Rect* area, LockedArea& out)
{
    // The caller gets a raw pointer that bypasses the recording, so waiting draws must land first.
    FlushDrawBatchFor(m_Pixels);
    const Rect r = area ? *area : Bounds();
    if (m_Lost || !RectInside(r, Width(), Height()))
        return false;
    const int bpp = BytesPerPixel(Format());
    out.bits = m_Pixels.Row(r.top) + static_cast<std::size_t>(r.left) * bpp;
    out.pitch = m_Pixels.Pitch();
    out.width = r.Width();
    out.height = r.Height();
    out.format = Format();
    ++m_LockCount;
    return true;
}

void Surface::Unlock()
{
    // An Unlock without a matching Lock is ignored, so the count can't go negative.
    if (m_LockCount > 0)
        --m_LockCount;
}

bool Surface::BltFast(int x, int y, const Surface& src, const Rect* srcRect, bool keyed)
{
    const Rect s = srcRect ? *srcRect : src.Bounds();
    if (m_Lost || src.m_Lost || !SameSizePixels(*this, src))
        return false;
    if (!RectInside(s, src.Width(), src.Height()))
        return false;
    // The sums are 64-bit so that a large x or y can't overflow int and pass the test. Once they
    // pass, the int sums in d fit as well.
    if (x < 0 || y < 0 || static_cast<std::int64_t>(x) + s.Width() > Width() ||
        static_cast<std::int64_t>(y) + s.Height() > Height())
        return false;
    const Rect d{x, y, x + s.Width(), y + s.Height()};

    const int bpp = BytesPerPixel(Format());
    // The interface's pictures onto the frame and the frame onto the screen go with the frame's
    // draws, each drawing thread copying its own rows.
    if (&src != this && bpp == 2 &&
        RecordCopy16(m_Pixels, src.m_Pixels, s, x, y, keyed && src.m_HasColorKey, static_cast<std::uint16_t>(src.m_ColorKey)))
        return true;
    // The copy is done right here from now on, so both buffers must be up to date.
    FlushDrawBatchFor(m_Pixels);
    FlushDrawBatchFor(src.m_Pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(s.Width()) * bpp;
    const int h = s.Height();
    const bool useKey = keyed && src.m_HasColorKey;
    // Copying onto the same surface: walk the rows bottom-up when the destination lies below the
    // source so that no source row is overwritten before it is read; within a row memmove handles
    // the overlap (and the keyed copy walks right-to-left when moving right).
    const bool self = &src == this;
    // Copying rows 0 to 9 down to row 2 starts with row 9; starting with row 0 would overwrite row
    // 2 before it is read.
    const bool upward = self && d.top > s.top;
    for (int i = 0; i < h; ++i) {
        const int row = upward ? h - 1 - i : i;
        const std::uint8_t* sp = src.m_Pixels.Row(s.top + row) + static_cast<std::size_t>(s.left) * bpp;
        std::uint8_t* dp = m_Pixels.Row(d.top + row) + static_cast<std::size_t>(d.left) * bpp;
        if (!useKey) {
            std::memmove(dp, sp, rowBytes);
            continue;
        }
        const int w = s.Width();
        // Only a move to the right within the same rows needs the reversed walk, since going left
        // to right would overwrite pixels still to be read. Between different rows the row order
        // already protects the source.
        const bool backward = self && d.top == s.top && d.left > s.left;
        if (bpp == 2) {
            const auto key = static_cast<std::uint16_t>(src.m_ColorKey);
            const auto* s16 = reinterpret_cast<const std::uint16_t*>(sp);
            auto* d16 = reinterpret_cast<std::uint16_t*>(dp);
            if (backward) {
                for (int c = w - 1; c >= 0; --c)
                    if (s16[c] != key)
                        d16[c] = s16[c];
            } else {
                // Within one surface this direction reads each source block before any write
                // can reach it.
                KeyedRow16(d16, s16, w, key);
            }
        } else {
            // All 32 bits are compared, so a pixel with the key's colour but another alpha is
            // copied.
            const std::uint32_t key = src.m_ColorKey;
            const auto* s32 = reinterpret_cast<const std::uint32_t*>(sp);
            auto* d32 = reinterpret_cast<std::uint32_t*>(dp);
            if (backward) {
                for (int c = w - 1; c >= 0; --c)
                    if (s32[c] != key)
                        d32[c] = s32[c];
            } else {
                for (int c = 0; c < w; ++c)
                    if (s32[c] != key)
                        d32[c] = s32[c];
            }
        }
    }
    return true;
}

bool Surface::Blt(const Rect* dstRect, const Surface& src, const Rect* srcRect, bool keyed)
{
    const Rect s = srcRect ? *srcRect : src.Bounds();
    const Rect d = dstRect ? *dstRect : Bounds();
    if (m_Lost || src.m_Lost || !SameSizePixels(*this, src))
        return false;
    if (!RectInside(s, src.Width(), src.Height()) || !RectInside(d, Width(), Height()))
        return false;
    // BltFast deals with overlap without a snapshot and may record the copy instead of doing it
    // now.
    if (s.Width() == d.Width() && s.Height() == d.Height())
        return BltFast(d.left, d.top, src, &s, keyed);
    FlushDrawBatchFor(m_Pixels);
    FlushDrawBatchFor(src.m_Pixels);

    // A scaled copy onto the same surface reads from a snapshot of the source area.
    const Surface* from = &src;
    Rect fromRect = s;
    std::unique_ptr<Surface> snapshot;
    // The copy into the snapshot is unkeyed on purpose: a keyed one would leave the snapshot's
    // initial zeros in place of the keyed pixels, and the scaling pass would draw them. The key
    // goes along so that this pass can still skip those pixels.
    if (&src == this) {
        snapshot = std::make_unique<Surface>(s.Width(), s.Height(), Format());
        if (src.m_HasColorKey)
            snapshot->SetColorKey(src.m_ColorKey);
        snapshot->BltFast(0, 0, src, &s, false);
        from = snapshot.get();
        fromRect = snapshot->Bounds();
    }

    const int bpp = BytesPerPixel(Format());
    const bool useKey = keyed && from->m_HasColorKey;
    const std::uint32_t key = from->m_ColorKey;
    const int dw = d.Width(), dh = d.Height(), sw = fromRect.Width(), sh = fromRect.Height();
    // Every row reads the same source columns: they are worked out once, not per pixel (the
    // frame's bevels stretch the width of the screen every frame).
    std::vector<int> columns(static_cast<std::size_t>(dw));
    // Rounds x * sw / dw down: 2 pixels stretched to 4 read columns 0, 0, 1, 1, and 4 shrunk to 2
    // read 0 and 2. As x is below dw, the result stays below sw and inside the source. The product
    // is 64-bit to avoid overflow. Rows are mapped the same way below.
    for (int x = 0; x < dw; ++x)
        columns[static_cast<std::size_t>(x)] = fromRect.left + static_cast<int>((static_cast<std::int64_t>(x) * sw) / dw);
    const int* const cols = columns.data();
    for (int y = 0; y < dh; ++y) {
        const int sy = fromRect.top + static_cast<int>((static_cast<std::int64_t>(y) * sh) / dh);
        const std::uint8_t* srow = from->m_Pixels.Row(sy);
        std::uint8_t* drow = m_Pixels.Row(d.top + y);
        if (bpp == 2)
            ScaleRow(reinterpret_cast<std::uint16_t*>(drow) + d.left, reinterpret_cast<const std::uint16_t*>(srow), cols, dw,
                     useKey, static_cast<std::uint16_t>(key));
        else
            ScaleRow(reinterpret_cast<std::uint32_t*>(drow) + d.left, reinterpret_cast<const std::uint32_t*>(srow), cols, dw,
                     useKey, key);
    }
    return true;
}

bool Surface::ColorFill(const Rect* rect, std::uint32_t pixel)
{
    FlushDrawBatchFor(m_Pixels);
    const Rect r = rect ? *rect : Bounds();
    if (m_Lost || !RectInside(r, Width(), Height()))
        return false;
    for (int y = r.top; y < r.bottom; ++y) {
        if (BytesPerPixel(Format()) == 2) {
            std::uint16_t* row = m_Pixels.Row16(y);
            // A 16-bit surface takes only the low 16 bits of pixel.
            std::fill(row + r.left, row + r.right, static_cast<std::uint16_t>(pixel));
        } else {
            std::uint32_t* row = m_Pixels.Row32(y);
            std::fill(row + r.left, row + r.right, pixel);
        }
    }
    return true;
}

Surface* Surface::CreateBackBuffer()
{
    // Made on the first call; later calls return the same surface. This surface owns it, so the
    // caller must not delete it.
    if (!m_Back)
        m_Back = std::make_unique<Surface>(Width(), Height(), Format());
    return m_Back.get();
}

bool Surface::Flip()
{
    if (!m_Back || m_Lost || m_Back->m_Lost)
        return false;
    // Passing the back buffer as the frame makes a recording that starts with this copy send the
    // draws after it to the back buffer, not to the front. On true the copy may still be waiting
    // for a flush.
    if (BytesPerPixel(Format()) == 2 && RecordCopy16(m_Pixels, m_Back->m_Pixels, Bounds(), 0, 0, false, 0, &m_Back->m_Pixels))
        return true;
    FlushDrawBatchFor(m_Pixels);
    FlushDrawBatchFor(m_Back->m_Pixels);
    // Rows are copied one at a time because the pitches can differ: the back buffer is made with
    // the smallest pitch, while the front may have a wider one.
    const std::size_t rowBytes = static_cast<std::size_t>(Width()) * BytesPerPixel(Format());
    for (int y = 0; y < Height(); ++y)
        std::memcpy(m_Pixels.Row(y), m_Back->m_Pixels.Row(y), rowBytes);
    return true;
}

} // namespace plat
