#include "platform/raster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Spans with a 16-pixel AVX2 body, chosen at run time where the processor has it.
#define KORVELA_WIDE_LANES 1
#else
#define KORVELA_WIDE_LANES 0
#endif
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

#include "platform/texture.h"

namespace plat {

namespace {

// Depth values are kept on a grid of 1/64: the z of a vertex is a float made from such a value by
// the depth rule, and the grid takes the float's rounding back out, so that a vertex at a given
// value gets exactly the Z-buffer value that software drawing writes by hand for it.
constexpr double kDepthGrid = 64.0;
constexpr double kDepthScale = 15.9998;
constexpr double kMaxDepthValue = 4096.0 * 0.99999;
// Sub-pixel precision of vertex positions (4 bits).
constexpr int kSubBits = 4;
constexpr std::int64_t kSub = 1 << kSubBits;
// Vertices farther than this from the origin are refused rather than risk overflow.
constexpr float kMaxCoord = 1.0e6f;

// floor of a double within the int64 range, without a library call.
inline std::int64_t FastFloor(double d)
{
    const std::int64_t t = static_cast<std::int64_t>(d);
    return t - (d < static_cast<double>(t) ? 1 : 0);
}

double DepthValueOfZ(float z)
{
    double value = (0.99999 - static_cast<double>(z)) * 4096.0;
    if (!(value > 0.0))
        value = 0.0;
    if (value > kMaxDepthValue)
        value = kMaxDepthValue;
    return static_cast<double>(FastFloor(value * kDepthGrid + 0.5)) / kDepthGrid;
}

// Z-buffer value of depth units (value x 15.9998).
inline std::uint32_t DepthFromUnits(double units)
{
    if (!(units > 0.0))
        return 65535;
    if (units >= 65535.0)
        return 0;
    return 65535u - static_cast<std::uint32_t>(units);
}

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// The same for the per-row edge crossings, where a hardware division per edge and row would cost
// more than the row's pixels: the quotient in double, then corrected to the exact integer. |a| and
// |b| stay far below 2^53, so the estimate is off by at most one.
// b > 0 and inv = 1 / b.
inline std::int64_t FloorDivFast(std::int64_t a, std::int64_t b, double inv)
{
    std::int64_t q = FastFloor(static_cast<double>(a) * inv);
    if (q * b > a)
        --q;
    else if ((q + 1) * b <= a)
        ++q;
    return q;
}

// Bits of a compare function: bit 0 passes "less", bit 1 "equal", bit 2 "greater".
std::uint32_t CompareMask(CompareFunc f)
{
    switch (f) {
    case CompareFunc::Never: return 0;
    case CompareFunc::Less: return 1;
    case CompareFunc::Equal: return 2;
    case CompareFunc::LessEqual: return 3;
    case CompareFunc::Greater: return 4;
    case CompareFunc::NotEqual: return 5;
    case CompareFunc::GreaterEqual: return 6;
    case CompareFunc::Always: return 7;
    }
    return 7;
}
inline bool Passes(std::uint32_t mask, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t idx = a < b ? 0u : (a == b ? 1u : 2u);
    return (mask >> idx) & 1u;
}

// a x b / 255 rounded to nearest, exact for 8-bit a and b.
inline std::uint32_t Mul8(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline std::uint32_t Chan(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// ARGB of a 16-bit target pixel, channels widened by repeating their top bits.
inline std::uint32_t ExpandTarget(std::uint16_t p, bool is565)
{
    std::uint32_t r, g;
    if (is565) {
        r = (p >> 11) & 0x1F;
        g = (p >> 5) & 0x3F;
        g = (g << 2) | (g >> 4);
    } else {
        r = (p >> 10) & 0x1F;
        g = (p >> 5) & 0x1F;
        g = (g << 3) | (g >> 2);
    }
    const std::uint32_t b = p & 0x1F;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | g << 8 | ((b << 3) | (b >> 2));
}
inline std::uint16_t PackTarget(std::uint32_t r, std::uint32_t g, std::uint32_t b, bool is565)
{
    if (is565)
        return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return static_cast<std::uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// One stage-0 operation on one 8-bit channel.
inline std::uint32_t ApplyOp(TextureOp op, std::uint32_t a1, std::uint32_t a2)
{
    switch (op) {
    case TextureOp::Disable: return a2;
    case TextureOp::SelectArg1: return a1;
    case TextureOp::SelectArg2: return a2;
    case TextureOp::Modulate: return Mul8(a1, a2);
    case TextureOp::Modulate2x: return std::min<std::uint32_t>(255, Mul8(a1, a2) * 2);
    case TextureOp::Modulate4x: return std::min<std::uint32_t>(255, Mul8(a1, a2) * 4);
    case TextureOp::Add: return std::min<std::uint32_t>(255, a1 + a2);
    case TextureOp::AddSigned: {
        const int v = static_cast<int>(a1) + static_cast<int>(a2) - 128;
        return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
    }
    case TextureOp::Subtract: return a1 > a2 ? a1 - a2 : 0;
    case TextureOp::AddSmooth: return std::min<std::uint32_t>(255, a1 + a2 - Mul8(a1, a2));
    }
    return a1;
}


// The blend factors of the three colour channels at once (bytes 2, 1, 0); src and dst are ARGB.
inline std::uint32_t FactorWord(BlendFactor f, std::uint32_t src, std::uint32_t dst)
{
    auto splat = [](std::uint32_t v) { return v * 0x010101u; };
    switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 0xFFFFFFu;
    case BlendFactor::SrcColor: return src & 0xFFFFFFu;
    case BlendFactor::InvSrcColor: return ~src & 0xFFFFFFu;
    case BlendFactor::SrcAlpha: return splat(src >> 24);
    case BlendFactor::InvSrcAlpha: return splat(255 - (src >> 24));
    case BlendFactor::DestAlpha: return 0xFFFFFFu; // the target has no alpha channel: reads as opaque
    case BlendFactor::InvDestAlpha: return 0;
    case BlendFactor::DestColor: return dst & 0xFFFFFFu;
    case BlendFactor::InvDestColor: return ~dst & 0xFFFFFFu;
    }
    return 0xFFFFFFu;
}


// Everything a span needs, derived once per draw.
struct DrawSetup {
    PixelBuffer* color = nullptr;
    PixelBuffer* depth = nullptr;
    Rect clip{};
    bool is565 = true;

    const RasterState* state = nullptr;
    bool zTest = false;
    bool zWrite = false;
    std::uint32_t zMask = 7;
    std::uint32_t zBias = 0;
    bool alphaTest = false;
    std::uint32_t alphaMask = 7;
    std::uint32_t alphaRef = 0;
    bool blend = false;

    // The texture: its raw pixels (rows of texStride pixels, 16 or 32 bits), the table that widens
    // 16-bit pixels to ARGB, and, for the direct sprite path, the picture in the target's format.
    bool hasTexture = false;
    const std::uint8_t* texRaw = nullptr;
    int texStride = 0;
    bool tex32 = false;
    const std::uint32_t* expand = nullptr;
    const std::uint16_t* display = nullptr;
    bool zFuncLessEqual = false;
    // Stage arguments as indices into {texel, diffuse, texture factor}: colour 1, 2, alpha 1, 2.
    std::uint8_t argIndex[4] = {0, 1, 0, 1};
    int texW = 0;
    int texH = 0;
    bool texPow2 = false;
    bool keyed = false;
    std::uint32_t key = 0; // raw, in the texture's format
    bool linear = false;
    // The colour is the texel itself (modulated by white, or selected): no per-pixel operation.
    bool texelOnly = false;
    // The colour is the texel modulated by one diffuse colour for the whole draw, and alpha plays
    // no part (no alpha test, no blending): the direct path reads a copy modulated in advance.
    bool constantModulate = false;
    std::uint32_t modulateColor = 0xFFFFFFu;
    // Every vertex of the draw has this diffuse colour (ARGB): no colour varies across a primitive.
    bool constantDiffuse = false;
    std::uint32_t diffuse = 0xFFFFFFFFu;
    const Texture* stateTexture = nullptr;
    // DESTCOLOR/INVSRCALPHA stage spans: per texture row, the planes of each channel's factor
    // (stage result + 255 - alpha) and of the texels drawn (0xFFFF, or 0 where keyed), made once
    // per texture and settings; and the span for rows that cannot read them in runs.
    const std::uint16_t* factorPlanes = nullptr;
    // Opaque and SRCALPHA/INVSRCALPHA stage spans: per texture row, the stage colours in the
    // target's format and their alphas (kKeyedTexel where keyed).
    const std::uint16_t* colorPlanes = nullptr;
    // Beside the colour planes, per texture row: the first and last texel that is not keyed, and
    // the first and last that is neither keyed nor clear (alpha 0); first > last when there is none.
    const std::uint16_t* colorExtents = nullptr;
    // Linear-filtered stage spans: per texture row, the planes of the texels' alpha, red, green
    // and blue (0 where keyed: keyed texels filter as transparent black).
    const std::uint16_t* linearPlanes = nullptr;
    // Beside the channel planes, per texture row: the first and last texel whose alpha is not 0
    // (first > last when there is none).
    const std::uint16_t* linearExtents = nullptr;
    // The stage span for rows that cannot read the planes in runs.
    void (*planeFallback)(const DrawSetup&, int, int, int, const struct SpanStart&) = nullptr;
    // Pixels handed to spans by this draw, added to the shared counters once at its end.
    mutable std::uint64_t pixels = 0;
    // The recorded batch the draw belongs to (0: drawn at once): the texture's derived copies it
    // reads are kept until the batch has run.
    std::uint64_t pin = 0;
};

// Relaxed: only sums are read, and only after the draws being counted have returned.
std::atomic<std::uint64_t> g_RasterDraws{0};
std::atomic<std::uint64_t> g_RasterPixels{0};
std::atomic<std::uint64_t> g_RasterBanded{0};
std::atomic<std::uint64_t> g_BatchRuns{0};


// Drawing threads. A large draw is cut into horizontal bands of the clip; each band runs every
// primitive of the draw, in order, clipped to its rows. A pixel's value depends only on its own
// row's spans (every span starts from the primitive's plane at that row, never from the row
// above), so the picture is the same byte for byte whatever the number of bands or threads.
class BandPool {
public:
    ~BandPool() { Resize(1); }

    // Any thread; waits for a draw in progress on the pool.
    void Resize(int threads)
    {
        threads = std::clamp(threads, 1, kMaxThreads);
        std::lock_guard<std::mutex> use(m_Use);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop.store(true);
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Workers)
            t.join();
        m_Workers.clear();
        m_Stop.store(false);
        m_SpinRounds.store(threads > OfferedCores() ? kCrowdedSpinRounds : kSpinRounds, std::memory_order_relaxed);
        for (int i = 1; i < threads; ++i)
            m_Workers.emplace_back([this] { Work(); });
        m_Threads.store(threads, std::memory_order_relaxed);
    }

    int Threads() const { return m_Threads.load(std::memory_order_relaxed); }

    // Runs job(band) for every band in [0, bands) on the workers and the calling thread, and
    // returns when every band is done; a worker that wakes too late to take a band is not waited
    // for. false (nothing run) while another thread uses the pool.
    bool Run(int bands, void (*job)(void*, int), void* context)
    {
        std::unique_lock<std::mutex> use(m_Use, std::try_to_lock);
        if (!use.owns_lock() || m_Workers.empty() || bands <= 0 || bands > kMaxBands)
            return false;
        m_Job.store(job, std::memory_order_relaxed);
        m_Context.store(context, std::memory_order_relaxed);
        m_Remaining.store(bands, std::memory_order_relaxed);
        const std::uint64_t generation = (m_Ticket.load(std::memory_order_relaxed) >> 32) + 1;
        // Publishes the job: a worker that reads this ticket reads the job above.
        m_Ticket.store(generation << 32 | static_cast<std::uint64_t>(bands) << 16);
        if (m_Sleepers.load() > 0) {
            // Taking the lock orders this wake after a sleeper's last look at the ticket.
            { std::lock_guard<std::mutex> lock(m_Mutex); }
            m_Wake.notify_all();
        }
        while (TakeAndRun(generation)) {
        }
        for (int spin = 0; m_Remaining.load(std::memory_order_acquire) != 0; ++spin)
            Pause(spin);
        return true;
    }

    // Starts job(slot) for slots [0, slots) on the workers and returns at once; the calling thread
    // must end it with Join before anything else uses the pool. false (nothing started) while
    // another thread uses the pool or there are no workers.
    bool Launch(int slots, void (*job)(void*, int), void* context)
    {
        if (slots <= 0 || slots > kMaxBands || !m_Use.try_lock())
            return false;
        if (m_Workers.empty()) {
            m_Use.unlock();
            return false;
        }
        m_Job.store(job, std::memory_order_relaxed);
        m_Context.store(context, std::memory_order_relaxed);
        m_Remaining.store(slots, std::memory_order_relaxed);
        m_Launched = (m_Ticket.load(std::memory_order_relaxed) >> 32) + 1;
        m_Ticket.store(m_Launched << 32 | static_cast<std::uint64_t>(slots) << 16);
        if (m_Sleepers.load() > 0) {
            { std::lock_guard<std::mutex> lock(m_Mutex); }
            m_Wake.notify_all();
        }
        return true;
    }

    // Runs the slots of the launched job no worker took yet, waits for the rest and frees the pool.
    void Join()
    {
        while (TakeAndRun(m_Launched)) {
        }
        for (int spin = 0; m_Remaining.load(std::memory_order_acquire) != 0; ++spin)
            Pause(spin);
        m_Use.unlock();
    }

    // One round of waiting for other threads: spins first, then gives the core away.
    void Pause(int spin) const
    {
        if (spin < m_SpinRounds.load(std::memory_order_relaxed))
            CpuRelax();
        else
            std::this_thread::yield();
    }

    static constexpr int kMaxThreads = 64;
    static constexpr int kMaxBands = 0xFFFF;

private:
    // Rounds of waiting before a thread gives its core away: a frame's draws follow each other
    // within microseconds, and a sleeping worker costs a system call to wake.
    static constexpr int kSpinRounds = 4000;
    // With more drawing threads than cores to run them, a spinning thread takes the core of one
    // that has work: they give it away almost at once.
    static constexpr int kCrowdedSpinRounds = 16;

    static void CpuRelax()
    {
#if defined(__SSE2__)
        _mm_pause();
#endif
    }

    // Takes the next band of the job of this generation and runs it; false when the job has no
    // band left or a newer job replaced it.
    bool TakeAndRun(std::uint64_t generation)
    {
        std::uint64_t ticket = m_Ticket.load(std::memory_order_acquire);
        for (;;) {
            if (ticket >> 32 != generation)
                return false;
            const std::uint64_t next = ticket & 0xFFFF, bands = ticket >> 16 & 0xFFFF;
            if (next >= bands)
                return false;
            // The job is read before the claim: a claim that succeeds proves the job read was this
            // generation's, since a new job is only written once every band of the old one is done.
            void (*job)(void*, int) = m_Job.load(std::memory_order_relaxed);
            void* context = m_Context.load(std::memory_order_relaxed);
            if (m_Ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire)) {
                job(context, static_cast<int>(next));
                m_Remaining.fetch_sub(1, std::memory_order_acq_rel);
                return true;
            }
        }
    }

    void Work()
    {
        std::uint64_t seen = m_Ticket.load() >> 32;
        for (;;) {
            std::uint64_t generation = m_Ticket.load(std::memory_order_acquire) >> 32;
            const int rounds = m_SpinRounds.load(std::memory_order_relaxed);
            for (int spin = 0; generation == seen && spin < rounds && !m_Stop.load(std::memory_order_relaxed);
                 ++spin) {
                CpuRelax();
                generation = m_Ticket.load(std::memory_order_acquire) >> 32;
            }
            if (generation == seen) {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Sleepers.fetch_add(1);
                m_Wake.wait(lock, [&] { return m_Stop.load() || m_Ticket.load() >> 32 != seen; });
                m_Sleepers.fetch_sub(1);
                generation = m_Ticket.load(std::memory_order_acquire) >> 32;
            }
            if (m_Stop.load())
                return;
            seen = generation;
            while (TakeAndRun(generation)) {
            }
        }
    }

    // m_Use: held by the one thread that runs a job or resizes the pool.
    std::mutex m_Use;
    // m_Mutex: the sleeping workers wait under it; the stop flag is raised under it.
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    // Atomic: raised by Resize to end the workers.
    std::atomic<bool> m_Stop{false};
    // Atomic: the workers asleep on m_Wake.
    std::atomic<int> m_Sleepers{0};
    // Atomic: generation (high 32 bits), band count (bits 16-31) and next band to take (low 16
    // bits) of the current job; a band is taken by advancing it.
    std::atomic<std::uint64_t> m_Ticket{0};
    // Atomic: the current job, written by the running thread before it publishes the ticket.
    std::atomic<void (*)(void*, int)> m_Job{nullptr};
    std::atomic<void*> m_Context{nullptr};
    // Atomic: bands of the current job not yet finished.
    std::atomic<int> m_Remaining{0};
    // Atomic: read by any drawing thread.
    std::atomic<int> m_Threads{1};
    // Atomic: rounds a waiting thread spins before it gives its core away; set by Resize.
    std::atomic<int> m_SpinRounds{kSpinRounds};
    // Only under m_Use.
    std::vector<std::thread> m_Workers;
    // The generation of the job started by Launch; only under m_Use.
    std::uint64_t m_Launched = 0;
};

BandPool& Bands()
{
    static BandPool pool;
    return pool;
}

// Draws whose clipped bounds cover fewer pixels than this are drawn whole on the calling thread:
// waking the workers would cost more than the draw.
constexpr std::int64_t kBandMinPixels = 12 * 1024;
// Pixels of one band at least: every band sets up each primitive of the draw again.
constexpr std::int64_t kBandPixels = 4 * 1024;
// Rows of one band at least, so that a band's set-up stays small beside its pixels.
constexpr int kBandMinRows = 16;

struct SpanStart {
    double depthUnits;
    double depthStep;
    std::int64_t u, v, uStep, vStep; // texel units, 16 fractional bits
    std::int32_t c[4];               // a, r, g, b with 16 fractional bits
    std::int32_t cStep[4];
    bool gouraud;
};

inline int WrapCoord(std::int64_t t, int size, bool pow2)
{
    if (pow2)
        return static_cast<int>(t & (size - 1));
    std::int64_t m = t % size;
    if (m < 0)
        m += size;
    return static_cast<int>(m);
}

inline std::uint32_t RawAt(const DrawSetup& s, std::size_t index)
{
    return s.tex32 ? reinterpret_cast<const std::uint32_t*>(s.texRaw)[index]
                   : reinterpret_cast<const std::uint16_t*>(s.texRaw)[index];
}
inline std::uint32_t ExpandRaw(const DrawSetup& s, std::uint32_t raw) { return s.tex32 ? raw : s.expand[raw]; }
inline std::size_t TexIndex(const DrawSetup& s, int tx, int ty)
{
    return static_cast<std::size_t>(ty) * s.texStride + static_cast<std::size_t>(tx);
}

[[maybe_unused]] inline std::uint32_t Lerp8(std::uint32_t a, std::uint32_t b, std::uint32_t f) // f 0..256
{
    return (a * (256 - f) + b * f) >> 8;
}

// The bilinear mix of four texels (top left, top right, bottom left, bottom right) by 8-bit weights.
inline std::uint32_t BlendTexels(const DrawSetup& s, const std::size_t (&at)[4], std::uint32_t fx, std::uint32_t fy)
{
    std::uint32_t t[4];
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t raw = RawAt(s, at[i]);
        // keyed texels count as transparent black in the filter
        t[i] = s.keyed && raw == s.key ? 0u : ExpandRaw(s, raw);
    }
#if defined(__SSE2__)
    // The same products in 16-bit lanes: the left texels of both rows beside the right ones.
    const __m128i zero = _mm_setzero_si128();
    const __m128i left = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(t[2]), static_cast<int>(t[0])), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(t[3]), static_cast<int>(t[1])), zero);
    const __m128i rows = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<short>(256 - fx))),
                                                      _mm_mullo_epi16(right, _mm_set1_epi16(static_cast<short>(fx)))),
                                       8);
    const __m128i bottom = _mm_srli_si128(rows, 8);
    const __m128i mixed = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(rows, _mm_set1_epi16(static_cast<short>(256 - fy))),
                                                       _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fy)))),
                                         8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero)));
#else
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t top = Lerp8(Chan(t[0], shift), Chan(t[1], shift), fx);
        const std::uint32_t bottom = Lerp8(Chan(t[2], shift), Chan(t[3], shift), fx);
        out |= Lerp8(top, bottom, fy) << shift;
    }
    return out;
#endif
}

std::uint32_t SampleLinear(const DrawSetup& s, std::int64_t u, std::int64_t v)
{
    u -= 1 << 15;
    v -= 1 << 15;
    const int x0 = WrapCoord(u >> 16, s.texW, s.texPow2), x1 = WrapCoord((u >> 16) + 1, s.texW, s.texPow2);
    const int y0 = WrapCoord(v >> 16, s.texH, s.texPow2), y1 = WrapCoord((v >> 16) + 1, s.texH, s.texPow2);
    const std::uint32_t fx = static_cast<std::uint32_t>((u >> 8) & 0xFF), fy = static_cast<std::uint32_t>((v >> 8) & 0xFF);
    const std::size_t at[4] = {TexIndex(s, x0, y0), TexIndex(s, x1, y0), TexIndex(s, x0, y1), TexIndex(s, x1, y1)};
    return BlendTexels(s, at, fx, fy);
}

inline std::uint32_t DiffuseOf(const std::int32_t* c)
{
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out = out << 8 | static_cast<std::uint32_t>(std::clamp(c[i] >> 16, 0, 255));
    return out;
}

// The general pixel: every state honoured. Returns false when the pixel is discarded before depth.
// Three colour channels of a stage operation known when compiling (0: any, looked up per pixel).
template <int kOp>
inline std::uint32_t ColorOp3(TextureOp op, std::uint32_t c1, std::uint32_t c2)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t a = Chan(c1, shift), b = Chan(c2, shift);
        std::uint32_t r;
        if constexpr (kOp == static_cast<int>(TextureOp::Modulate))
            r = Mul8(a, b);
        else if constexpr (kOp == static_cast<int>(TextureOp::SelectArg1))
            r = a;
        else if constexpr (kOp == static_cast<int>(TextureOp::SelectArg2))
            r = b;
        else if constexpr (kOp == static_cast<int>(TextureOp::AddSmooth))
            r = std::min<std::uint32_t>(255, a + b - Mul8(a, b));
        else
            r = ApplyOp(op, a, b);
        out |= r << shift;
    }
    return out;
}

template <bool kTexture, bool kPow2, int kOp>
inline void ShadeSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& start)
{
    SpanStart a = start;
    std::uint16_t* crow = s.color->Row16(y);
    std::uint16_t* zrow = s.depth ? s.depth->Row16(y) : nullptr;
    const RasterState& st = *s.state;
    const std::uint32_t tf = st.textureFactor;
    // Upright sprites and quads with z per row have one depth along the row.
    const bool flatZ = a.depthStep == 0.0;
    std::uint32_t zFlat = DepthFromUnits(a.depthUnits);
    zFlat = zFlat > s.zBias ? zFlat - s.zBias : 0;
    for (int x = x0; x <= x1; ++x) {
        std::uint32_t texel = 0xFFFFFFFFu;
        if constexpr (kTexture) {
            const int tx = WrapCoord(a.u >> 16, s.texW, kPow2);
            const int ty = WrapCoord(a.v >> 16, s.texH, kPow2);
            const std::uint32_t raw = RawAt(s, TexIndex(s, tx, ty));
            texel = ExpandRaw(s, raw);
            bool skip = s.keyed && raw == s.key;
            if (!skip && s.linear)
                texel = SampleLinear(s, a.u, a.v);
            a.u += a.uStep;
            a.v += a.vStep;
            if (skip) {
                a.depthUnits += a.depthStep;
                if (a.gouraud)
                    for (int i = 0; i < 4; ++i)
                        a.c[i] += a.cStep[i];
                continue;
            }
        }
        const std::uint32_t diffuse = s.texelOnly ? 0xFFFFFFFFu : DiffuseOf(a.c);
        const double units = a.depthUnits;
        a.depthUnits += a.depthStep;
        if (a.gouraud)
            for (int i = 0; i < 4; ++i)
                a.c[i] += a.cStep[i];

        std::uint32_t src;
        if (s.texelOnly) {
            src = texel;
        } else {
            const std::uint32_t args[3] = {texel, diffuse, tf};
            const std::uint32_t c1 = args[s.argIndex[0]], c2 = args[s.argIndex[1]];
            const std::uint32_t a1 = args[s.argIndex[2]], a2 = args[s.argIndex[3]];
            src = ApplyOp(st.alphaOp, a1 >> 24, a2 >> 24) << 24 | ColorOp3<kOp>(st.colorOp, c1, c2);
        }
        if (s.alphaTest && !Passes(s.alphaMask, src >> 24, s.alphaRef))
            continue;
        std::uint32_t z = 0;
        if (zrow) {
            if (flatZ) {
                z = zFlat;
            } else {
                z = DepthFromUnits(units);
                z = z > s.zBias ? z - s.zBias : 0;
            }
            if (s.zTest && !Passes(s.zMask, z, zrow[x]))
                continue;
        }
        if (s.blend) {
            const std::uint32_t dst = ExpandTarget(crow[x], s.is565);
            const std::uint32_t sf = FactorWord(st.srcBlend, src, dst), df = FactorWord(st.destBlend, src, dst);
            std::uint32_t rgb[3];
            for (int i = 0; i < 3; ++i) {
                const int shift = 16 - 8 * i;
                const std::uint32_t sum = Chan(src, shift) * Chan(sf, shift) + Chan(dst, shift) * Chan(df, shift);
                rgb[i] = std::min<std::uint32_t>(255, sum / 255);
            }
            crow[x] = PackTarget(rgb[0], rgb[1], rgb[2], s.is565);
        } else {
            crow[x] = PackTarget(Chan(src, 16), Chan(src, 8), Chan(src, 0), s.is565);
        }
        if (zrow && s.zWrite)
            zrow[x] = static_cast<std::uint16_t>(z);
    }
}

// The alpha plane's mark of a keyed texel (no alpha reaches it).
constexpr std::uint16_t kKeyedTexel = 0x100;

// One row of the colour-plane span, every pointer at its first pixel: the target's colours and
// depths (zrow null without a depth buffer) and the colour, alpha, red-green and blue planes of its
// first texel, the texels rising (or falling) one a pixel, over count pixels at one depth z.
struct ColorPlaneRow {
    std::uint16_t* crow;
    std::uint16_t* zrow;
    const std::uint16_t *colors, *alphas, *redGreen, *blues;
    std::uint32_t z, zMask;
    int count;
    bool zTest, zWrite;
};

// One row of the DESTCOLOR span, every pointer at its first pixel: the target's colours and depths
// (zrow null without a depth buffer), the red, green and blue factor planes and the drawn plane
// (0 where keyed), over count pixels at one depth z.
struct DestColorRow {
    std::uint16_t* crow;
    std::uint16_t* zrow;
    const std::uint16_t *fr, *fg, *fb, *drawn;
    std::uint32_t z, zMask;
    int count;
    bool zTest, zWrite;
};

#if defined(__SSE2__)
namespace sse2lanes {
using Vec = __m128i;
struct L {
    static constexpr int kLanes = 8;
    static Vec Set(short v) { return _mm_set1_epi16(v); }
    static Vec Load(const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
    static void Store(std::uint16_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
    static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    static Vec Add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec MulLo(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    static Vec MulHiU(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
    static Vec Min(Vec a, Vec b) { return _mm_min_epi16(a, b); }
    static Vec CmpEq(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
    static Vec CmpGt(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
    template <int n>
    static Vec Srl(Vec a) { return _mm_srli_epi16(a, n); }
    template <int n>
    static Vec Sll(Vec a) { return _mm_slli_epi16(a, n); }
    static bool None(Vec a) { return _mm_movemask_epi8(a) == 0; }
    static Vec Index() { return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7); }
    static Vec Reverse(Vec a)
    {
        const Vec halves = _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2));
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(halves, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
    }
};
#include "platform/raster_lanes.h"
} // namespace sse2lanes
using sse2lanes::DepthTestLanes;
using sse2lanes::Div255;
using sse2lanes::PackLanes;
using sse2lanes::BlendOverLanes;
using sse2lanes::SrcAlphaBlendLanes;
using sse2lanes::UnpackLanes;
#endif

#if KORVELA_WIDE_LANES
// Every function of this namespace is compiled for AVX2 and runs only where the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2lanes {
using Vec = __m256i;
struct L {
    static constexpr int kLanes = 16;
    static Vec Set(short v) { return _mm256_set1_epi16(v); }
    static Vec Load(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
    static void Store(std::uint16_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static Vec Add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    static Vec MulLo(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    static Vec MulHiU(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
    static Vec Min(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
    static Vec CmpEq(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
    static Vec CmpGt(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
    template <int n>
    static Vec Srl(Vec a) { return _mm256_srli_epi16(a, n); }
    template <int n>
    static Vec Sll(Vec a) { return _mm256_slli_epi16(a, n); }
    static bool None(Vec a) { return _mm256_testz_si256(a, a) != 0; }
    static Vec Index() { return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static Vec Reverse(Vec a)
    {
        const Vec inHalves = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10,
                                              11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(a, inHalves), _MM_SHUFFLE(1, 0, 3, 2));
    }
};
#include "platform/raster_lanes.h"
} // namespace avx2lanes
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool ProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Whether the 16-pixel bodies run: the processor's answer unless AllowWideSpans turned them off.
// Relaxed: every drawing thread reads it; it changes only between draws.
std::atomic<bool> g_WideLanes{ProcessorHasAvx2()};
#endif

#if defined(__SSE2__)
// Eight pixels at a time of the direct sprite path: colours already in the target's format, the
// raw 16-bit pixels for the key, one depth for the whole run. Returns the first pixel left for the
// scalar loop.
// All pointers are at the run's first pixel.
inline int SpriteRun8(const std::uint16_t* src, const std::uint16_t* rawSrc, std::uint16_t* crow, std::uint16_t* zrow,
                      int count, std::uint32_t z, std::uint32_t zMask, bool keyed, std::uint32_t key, bool zWrite)
{
    const DepthTestLanes test(z, zMask);
    const __m128i zv = test.z;
    const __m128i keyOn = _mm_set1_epi16(keyed ? -1 : 0);
    const __m128i keyv = _mm_set1_epi16(static_cast<short>(key));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i color = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rawSrc + x));
        const __m128i keyedLanes = _mm_and_si128(_mm_cmpeq_epi16(raw, keyv), keyOn);
        __m128i* zp = reinterpret_cast<__m128i*>(zrow + x);
        __m128i* cp = reinterpret_cast<__m128i*>(crow + x);
        const __m128i old = _mm_loadu_si128(zp);
        const __m128i pass = test.Pass(old);
        const __m128i write = _mm_andnot_si128(keyedLanes, pass);
        const __m128i oldColor = _mm_loadu_si128(cp);
        _mm_storeu_si128(cp, _mm_or_si128(_mm_and_si128(write, color), _mm_andnot_si128(write, oldColor)));
        if (zWrite)
            _mm_storeu_si128(zp, _mm_or_si128(_mm_and_si128(write, zv), _mm_andnot_si128(write, old)));
    }
    return x;
}
#endif

// The common map case: a point-sampled, power-of-two texture whose texel is the colour, depth
// tested, no alpha test and no blending. Upright sprites and quads with z per row have one depth
// along a row (kFlatZ); axis-aligned ones read one texture row (kOneRow).
template <bool k565, bool kZWrite, bool kFlatZ, bool kOneRow, bool kLessEqual>
void FastSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& a)
{
    std::uint16_t* crow = s.color->Row16(y);
    std::uint16_t* zrow = s.depth->Row16(y);
    const std::uint32_t wMask = static_cast<std::uint32_t>(s.texW - 1), hMask = static_cast<std::uint32_t>(s.texH - 1);
    const std::uint32_t zMask = s.zMask, bias = s.zBias;
    const bool keyed = s.keyed;
    const std::uint32_t key = s.key;
    const std::uint16_t* display = s.display;
    const int texW = s.texW;
    const std::uint32_t row0 = static_cast<std::uint32_t>(a.v >> 16) & hMask;
    const std::uint16_t* texRow = display + static_cast<std::size_t>(row0) * texW;
    const std::size_t rawRow = static_cast<std::size_t>(row0) * s.texStride;
    double units = a.depthUnits;
    std::uint32_t z = 0;
    if constexpr (kFlatZ) {
        z = DepthFromUnits(units);
        z = z > bias ? z - bias : 0;
    }
    std::int64_t u = a.u;
    std::int64_t v = a.v;
    if constexpr (kOneRow && kFlatZ) {
        // One texel per pixel without wrapping inside the span: walk the texture row directly.
        // With a step between 0 and 2 texels, the texel index rises by exactly one per pixel when
        // it rises by the pixel count over the whole span (the game's 0.99999 edges give steps just
        // below one texel).
        const std::uint32_t tx0 = static_cast<std::uint32_t>(u >> 16) & wMask;
        const std::int64_t n = x1 - x0;
        if (a.uStep > 0 && a.uStep < 2 * 65536 && ((u + n * a.uStep) >> 16) - (u >> 16) == n &&
            tx0 + static_cast<std::uint32_t>(n) <= wMask) {
            const std::uint16_t* src = texRow + tx0;
            const std::size_t rawBase = rawRow + tx0;
            std::uint16_t* c = crow + x0;
            std::uint16_t* zp = zrow + x0;
            const int count = x1 - x0 + 1;
            int i = 0;
#if defined(__SSE2__)
            if (!s.tex32)
                i = SpriteRun8(src, reinterpret_cast<const std::uint16_t*>(s.texRaw) + rawBase, c, zp, count, z, zMask,
                               keyed, key, kZWrite);
#endif
            for (; i < count; ++i) {
                const std::uint32_t old = zp[i];
                const bool pass = kLessEqual ? z <= old : Passes(zMask, z, old);
                if (!pass || (keyed && RawAt(s, rawBase + static_cast<std::size_t>(i)) == key))
                    continue;
                c[i] = src[i];
                if constexpr (kZWrite)
                    zp[i] = static_cast<std::uint16_t>(z);
            }
            return;
        }
    }
    for (int x = x0; x <= x1; ++x) {
        const std::uint32_t tx = static_cast<std::uint32_t>(u >> 16) & wMask;
        u += a.uStep;
        std::uint16_t texel;
        std::size_t rawIndex;
        if constexpr (kOneRow) {
            texel = texRow[tx];
            rawIndex = rawRow + tx;
        } else {
            const std::uint32_t ty = static_cast<std::uint32_t>(v >> 16) & hMask;
            v += a.vStep;
            texel = display[static_cast<std::size_t>(ty) * texW + tx];
            rawIndex = static_cast<std::size_t>(ty) * s.texStride + tx;
        }
        if constexpr (!kFlatZ) {
            z = DepthFromUnits(units);
            units += a.depthStep;
            z = z > bias ? z - bias : 0;
        }
        if (keyed && RawAt(s, rawIndex) == key)
            continue;
        const std::uint32_t old = zrow[x];
        if constexpr (kLessEqual) {
            if (z > old)
                continue;
        } else if (!Passes(zMask, z, old)) {
            continue;
        }
        crow[x] = texel;
        if constexpr (kZWrite)
            zrow[x] = static_cast<std::uint16_t>(z);
    }
}

// A point-sampled, power-of-two texture whose texel is the colour, without depth, alpha test or
// blending (the fog's body): the picture in the target's format is copied, a run of one texel per
// pixel at a time.
template <bool kOneRow>
void CopySpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& a)
{
    std::uint16_t* crow = s.color->Row16(y);
    const std::uint32_t wMask = static_cast<std::uint32_t>(s.texW - 1), hMask = static_cast<std::uint32_t>(s.texH - 1);
    const bool keyed = s.keyed;
    const std::uint32_t key = s.key;
    const std::uint16_t* display = s.display;
    const int texW = s.texW;
    std::int64_t u = a.u, v = a.v;
    if constexpr (kOneRow) {
        const std::uint32_t row0 = static_cast<std::uint32_t>(v >> 16) & hMask;
        const std::uint16_t* texRow = display + static_cast<std::size_t>(row0) * texW;
        const std::size_t rawRow = static_cast<std::size_t>(row0) * s.texStride;
        // Runs of one texel per pixel up to the texture's right edge, then on from its left.
        int x = x0;
        while (x <= x1) {
            const std::uint32_t tx0 = static_cast<std::uint32_t>(u >> 16) & wMask;
            const std::int64_t left = x1 - x;
            const std::int64_t n = std::min<std::int64_t>(left, wMask - tx0);
            if (!(a.uStep > 0 && a.uStep < 2 * 65536 && ((u + n * a.uStep) >> 16) - (u >> 16) == n))
                break;
            const int count = static_cast<int>(n) + 1;
            if (!keyed) {
                std::memcpy(crow + x, texRow + tx0, static_cast<std::size_t>(count) * 2);
            } else {
                for (int i = 0; i < count; ++i)
                    if (RawAt(s, rawRow + tx0 + static_cast<std::size_t>(i)) != key)
                        crow[x + i] = texRow[tx0 + static_cast<std::uint32_t>(i)];
            }
            x += count;
            u += static_cast<std::int64_t>(count) * a.uStep;
        }
        for (; x <= x1; ++x) {
            const std::uint32_t tx = static_cast<std::uint32_t>(u >> 16) & wMask;
            u += a.uStep;
            if (!keyed || RawAt(s, rawRow + tx) != key)
                crow[x] = texRow[tx];
        }
        return;
    }
    for (int x = x0; x <= x1; ++x) {
        const std::uint32_t tx = static_cast<std::uint32_t>(u >> 16) & wMask;
        const std::uint32_t ty = static_cast<std::uint32_t>(v >> 16) & hMask;
        u += a.uStep;
        v += a.vStep;
        if (!keyed || RawAt(s, static_cast<std::size_t>(ty) * s.texStride + tx) != key)
            crow[x] = display[static_cast<std::size_t>(ty) * texW + tx];
    }
}

template <bool k565, bool kZWrite, bool kFlatZ, bool kOneRow>
void FastSpanFor(const DrawSetup& s, int y, int x0, int x1, const SpanStart& a)
{
    if (s.zFuncLessEqual)
        FastSpan<k565, kZWrite, kFlatZ, kOneRow, true>(s, y, x0, x1, a);
    else
        FastSpan<k565, kZWrite, kFlatZ, kOneRow, false>(s, y, x0, x1, a);
}

// Translucent sprites: a point-sampled, power-of-two texture whose texel is the colour, blended
// by its own alpha over the target (SRCALPHA, INVSRCALPHA), with any alpha and depth test.
template <bool k565>
void BlendSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& start)
{
    SpanStart a = start;
    std::uint16_t* crow = s.color->Row16(y);
    std::uint16_t* zrow = s.depth ? s.depth->Row16(y) : nullptr;
    const std::uint32_t wMask = static_cast<std::uint32_t>(s.texW - 1), hMask = static_cast<std::uint32_t>(s.texH - 1);
    const int texW = s.texW;
    (void)texW;
    const bool alphaTest = s.alphaTest, zTest = s.zTest, zWrite = s.zWrite;
    double units = a.depthUnits;
    for (int x = x0; x <= x1; ++x) {
        const std::uint32_t tx = static_cast<std::uint32_t>(a.u >> 16) & wMask;
        const std::uint32_t ty = static_cast<std::uint32_t>(a.v >> 16) & hMask;
        a.u += a.uStep;
        a.v += a.vStep;
        const double here = units;
        units += a.depthStep;
        const std::uint32_t raw = RawAt(s, TexIndex(s, static_cast<int>(tx), static_cast<int>(ty)));
        if (s.keyed && raw == s.key)
            continue;
        const std::uint32_t texel = ExpandRaw(s, raw);
        const std::uint32_t alpha = texel >> 24;
        if (alphaTest && !Passes(s.alphaMask, alpha, s.alphaRef))
            continue;
        std::uint32_t z = 0;
        if (zrow) {
            z = DepthFromUnits(here);
            z = z > s.zBias ? z - s.zBias : 0;
            if (zTest && !Passes(s.zMask, z, zrow[x]))
                continue;
        }
        if (alpha == 255) {
            crow[x] = PackTarget(Chan(texel, 16), Chan(texel, 8), Chan(texel, 0), k565);
        } else if (alpha != 0) {
            const std::uint32_t dst = ExpandTarget(crow[x], k565);
            const std::uint32_t inv = 255 - alpha;
            const std::uint32_t r = (Chan(texel, 16) * alpha + Chan(dst, 16) * inv) / 255;
            const std::uint32_t g = (Chan(texel, 8) * alpha + Chan(dst, 8) * inv) / 255;
            const std::uint32_t b = (Chan(texel, 0) * alpha + Chan(dst, 0) * inv) / 255;
            crow[x] = PackTarget(r, g, b, k565);
        }
        if (zrow && zWrite)
            zrow[x] = static_cast<std::uint16_t>(z);
    }
}

using SpanFn = void (*)(const DrawSetup&, int, int, int, const SpanStart&);

// How a stage span combines its colour with the target.
enum class BlendKind { None, SrcAlpha, DestColor, Additive, Any };

// A power-of-two texture under one diffuse colour for the whole draw, whose colour
// is the texel's combined with a constant (MODULATE, ADDSMOOTH or the texel itself) and whose alpha
// is the texel's (or the texel's times the constant's): the operations and the blend are resolved
// when compiling, the per-pixel work is a texel lookup, the tests and the blend of three channels.
// Gives the general pipeline's pixels.
// SampleLinear for a power-of-two texture: the same four texels, weights and rounding.
inline std::uint32_t SampleLinearPow2(const DrawSetup& s, std::int64_t u, std::int64_t v, std::uint32_t wMask,
                                      std::uint32_t hMask)
{
    u -= 1 << 15;
    v -= 1 << 15;
    const std::uint32_t x0 = static_cast<std::uint32_t>(u >> 16) & wMask, x1 = (x0 + 1) & wMask;
    const std::uint32_t y0 = static_cast<std::uint32_t>(v >> 16) & hMask, y1 = (y0 + 1) & hMask;
    const std::uint32_t fx = static_cast<std::uint32_t>((u >> 8) & 0xFF), fy = static_cast<std::uint32_t>((v >> 8) & 0xFF);
    const std::size_t stride = static_cast<std::size_t>(s.texStride);
    const std::size_t at[4] = {y0 * stride + x0, y0 * stride + x1, y1 * stride + x0, y1 * stride + x1};
    return BlendTexels(s, at, fx, fy);
}

// The stage result of one texel under a constant, as StageSpan computes it: r, g, b and alpha.
template <int kOp, bool kAlphaModulate>
inline void StageTexel(std::uint32_t texel, std::uint32_t kr, std::uint32_t kg, std::uint32_t kb,
                       std::uint32_t alphaConstant, std::uint32_t (&out)[4])
{
    std::uint32_t sr = Chan(texel, 16), sg = Chan(texel, 8), sb = Chan(texel, 0);
    if constexpr (kOp == static_cast<int>(TextureOp::Modulate)) {
        sr = Mul8(sr, kr), sg = Mul8(sg, kg), sb = Mul8(sb, kb);
    } else if constexpr (kOp == static_cast<int>(TextureOp::AddSmooth)) {
        sr = std::min<std::uint32_t>(255, sr + kr - Mul8(sr, kr));
        sg = std::min<std::uint32_t>(255, sg + kg - Mul8(sg, kg));
        sb = std::min<std::uint32_t>(255, sb + kb - Mul8(sb, kb));
    }
    std::uint32_t alpha = texel >> 24;
    if constexpr (kAlphaModulate)
        alpha = Mul8(alpha, alphaConstant);
    out[0] = sr, out[1] = sg, out[2] = sb, out[3] = alpha;
}

template <bool k565, int kOp, bool kAlphaModulate, BlendKind kBlend>
void StageSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& a)
{
    std::uint16_t* crow = s.color->Row16(y);
    std::uint16_t* zrow = s.depth ? s.depth->Row16(y) : nullptr;
    const RasterState& st = *s.state;
    const std::uint32_t wMask = static_cast<std::uint32_t>(s.texW - 1), hMask = static_cast<std::uint32_t>(s.texH - 1);
    const std::uint32_t constant = s.argIndex[1] == 2 ? st.textureFactor : s.diffuse;
    const std::uint32_t alphaConstant = (s.argIndex[3] == 2 ? st.textureFactor : s.diffuse) >> 24;
    const std::uint32_t kr = Chan(constant, 16), kg = Chan(constant, 8), kb = Chan(constant, 0);
    const bool keyed = s.keyed, alphaTest = s.alphaTest, zTest = s.zTest, zWrite = s.zWrite && zrow;
    const bool tex32 = s.tex32, linear = s.linear;
    const std::uint32_t key = s.key, zMask = s.zMask, bias = s.zBias;
    const std::uint32_t* expand = s.expand;
    const std::uint8_t* texRaw = s.texRaw;
    const std::size_t stride = static_cast<std::size_t>(s.texStride);
    const bool flatZ = a.depthStep == 0.0;
    std::uint32_t zFlat = DepthFromUnits(a.depthUnits);
    zFlat = zFlat > bias ? zFlat - bias : 0;
    double units = a.depthUnits;
    std::int64_t u = a.u, v = a.v;
    for (int x = x0; x <= x1; ++x) {
        const std::size_t index = static_cast<std::size_t>(static_cast<std::uint32_t>(v >> 16) & hMask) * stride +
                                  (static_cast<std::uint32_t>(u >> 16) & wMask);
        const std::int64_t pu = u, pv = v;
        u += a.uStep;
        v += a.vStep;
        const double here = units;
        units += a.depthStep;
        const std::uint32_t raw = tex32 ? reinterpret_cast<const std::uint32_t*>(texRaw)[index]
                                        : reinterpret_cast<const std::uint16_t*>(texRaw)[index];
        if (keyed && raw == key)
            continue;
        const std::uint32_t texel = linear ? SampleLinearPow2(s, pu, pv, wMask, hMask) : tex32 ? raw : expand[raw];
        std::uint32_t c[4];
        StageTexel<kOp, kAlphaModulate>(texel, kr, kg, kb, alphaConstant, c);
        const std::uint32_t sr = c[0], sg = c[1], sb = c[2], alpha = c[3];
        if (alphaTest && !Passes(s.alphaMask, alpha, s.alphaRef))
            continue;
        std::uint32_t z = 0;
        if (zrow) {
            if (flatZ) {
                z = zFlat;
            } else {
                z = DepthFromUnits(here);
                z = z > bias ? z - bias : 0;
            }
            if (zTest && !Passes(zMask, z, zrow[x]))
                continue;
        }
        if constexpr (kBlend == BlendKind::None) {
            crow[x] = PackTarget(sr, sg, sb, k565);
        } else if constexpr (kBlend == BlendKind::SrcAlpha) {
            if (alpha == 255) {
                crow[x] = PackTarget(sr, sg, sb, k565);
            } else if (alpha != 0) {
                const std::uint32_t dst = ExpandTarget(crow[x], k565), inv = 255 - alpha;
                crow[x] = PackTarget((sr * alpha + Chan(dst, 16) * inv) / 255, (sg * alpha + Chan(dst, 8) * inv) / 255,
                                     (sb * alpha + Chan(dst, 0) * inv) / 255, k565);
            }
        } else if constexpr (kBlend == BlendKind::DestColor) {
            const std::uint32_t dst = ExpandTarget(crow[x], k565), inv = 255 - alpha;
            const std::uint32_t dr = Chan(dst, 16), dg = Chan(dst, 8), db = Chan(dst, 0);
            crow[x] = PackTarget(std::min<std::uint32_t>(255, (sr * dr + dr * inv) / 255),
                                 std::min<std::uint32_t>(255, (sg * dg + dg * inv) / 255),
                                 std::min<std::uint32_t>(255, (sb * db + db * inv) / 255), k565);
        } else if constexpr (kBlend == BlendKind::Additive) {
            const std::uint32_t dst = ExpandTarget(crow[x], k565);
            crow[x] = PackTarget(std::min<std::uint32_t>(255, (sr * alpha + Chan(dst, 16) * 255) / 255),
                                 std::min<std::uint32_t>(255, (sg * alpha + Chan(dst, 8) * 255) / 255),
                                 std::min<std::uint32_t>(255, (sb * alpha + Chan(dst, 0) * 255) / 255), k565);
        } else {
            const std::uint32_t src = alpha << 24 | sr << 16 | sg << 8 | sb;
            const std::uint32_t dst = ExpandTarget(crow[x], k565);
            const std::uint32_t sf = FactorWord(st.srcBlend, src, dst), df = FactorWord(st.destBlend, src, dst);
            std::uint32_t rgb[3];
            for (int i = 0; i < 3; ++i) {
                const int shift = 16 - 8 * i;
                rgb[i] = std::min<std::uint32_t>(255, (Chan(src, shift) * Chan(sf, shift) + Chan(dst, shift) * Chan(df, shift)) / 255);
            }
            crow[x] = PackTarget(rgb[0], rgb[1], rgb[2], k565);
        }
        if (zWrite)
            zrow[x] = static_cast<std::uint16_t>(z);
    }
}

// One channel of the DESTCOLOR blend: min(255, trunc(d x f / 255)) for f in 0..510.
inline std::uint32_t DestColorChannel(std::uint32_t d, std::uint32_t f)
{
    return std::min<std::uint32_t>(255, d * f / 255);
}

// The DESTCOLOR/INVSRCALPHA span over the factor planes, for rows that read one texel per pixel
// along one texture row with one depth; other rows go to the stage span.
template <bool k565>
void DestColorSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& a)
{
    const std::uint32_t wMask = static_cast<std::uint32_t>(s.texW - 1), hMask = static_cast<std::uint32_t>(s.texH - 1);
    const std::uint32_t tx0 = static_cast<std::uint32_t>(a.u >> 16) & wMask;
    const std::int64_t n = x1 - x0;
    if (a.depthStep != 0.0 || a.vStep != 0 || !(a.uStep > 0 && a.uStep < 2 * 65536) ||
        ((a.u + n * a.uStep) >> 16) - (a.u >> 16) != n || tx0 + static_cast<std::uint32_t>(n) > wMask) {
        s.planeFallback(s, y, x0, x1, a);
        return;
    }
    std::uint16_t* crow = s.color->Row16(y) + x0;
    std::uint16_t* zrow = s.depth ? s.depth->Row16(y) + x0 : nullptr;
    const std::size_t w = static_cast<std::size_t>(s.texW);
    const std::uint16_t* row = s.factorPlanes + static_cast<std::size_t>(static_cast<std::uint32_t>(a.v >> 16) & hMask) * w * 4;
    const std::uint16_t* fr = row + tx0;
    const std::uint16_t* fg = fr + w;
    const std::uint16_t* fb = fg + w;
    const std::uint16_t* drawn = fb + w;
    std::uint32_t z = DepthFromUnits(a.depthUnits);
    z = z > s.zBias ? z - s.zBias : 0;
    const std::uint32_t zMask = s.zMask;
    const bool zTest = s.zTest && zrow, zWrite = s.zWrite && zrow;
    const int count = static_cast<int>(n) + 1;
    int i = 0;
#if defined(__SSE2__)
    const DestColorRow lanes{crow, zrow, fr, fg, fb, drawn, z, zMask, count, zTest, zWrite};
#if KORVELA_WIDE_LANES
    if (g_WideLanes.load(std::memory_order_relaxed))
        i = avx2lanes::DestColorLanesFrom<k565>(lanes, i);
#endif
    i = sse2lanes::DestColorLanesFrom<k565>(lanes, i);
#endif
    for (; i < count; ++i) {
        if (!drawn[i])
            continue;
        if (zTest && !Passes(zMask, z, zrow[i]))
            continue;
        const std::uint32_t dst = ExpandTarget(crow[i], k565);
        crow[i] = PackTarget(DestColorChannel(Chan(dst, 16), fr[i]), DestColorChannel(Chan(dst, 8), fg[i]),
                             DestColorChannel(Chan(dst, 0), fb[i]), k565);
        if (zWrite)
            zrow[i] = static_cast<std::uint16_t>(z);
    }
}

// What a texture's planes hold per texel.
enum class PlaneKind {
    // DESTCOLOR/INVSRCALPHA: the blend min(255, (s x d + d x (255 - alpha)) / 255) is
    // d x (s + 255 - alpha) / 255, so each texel gives one factor per channel and the pixel's work
    // is three products. Rows of four planes: red, green, blue factors, and 0xFFFF (0 where keyed).
    Factors,
    // Opaque and SRCALPHA/INVSRCALPHA: rows of four planes, the stage colour in RGB565 (or RGB555),
    // its alpha (kKeyedTexel where keyed), its red and green (red in the low byte) and its blue, so
    // that a translucent texel is blended without going back to the texture.
    Colors565,
    Colors555,
};

template <int kOp, bool kAlphaModulate, PlaneKind kKind>
void MakePlanes(const DrawSetup& s, std::uint32_t constant, std::uint32_t alphaConstant, std::uint16_t* planes)
{
    const std::uint32_t kr = Chan(constant, 16), kg = Chan(constant, 8), kb = Chan(constant, 0);
    const std::size_t w = static_cast<std::size_t>(s.texW);
    const std::size_t count = 4;
    for (int ty = 0; ty < s.texH; ++ty) {
        std::uint16_t* row = planes + static_cast<std::size_t>(ty) * w * count;
        for (std::size_t tx = 0; tx < w; ++tx) {
            const std::uint32_t raw = RawAt(s, static_cast<std::size_t>(ty) * s.texStride + tx);
            const bool keyed = s.keyed && raw == s.key;
            std::uint32_t c[4];
            StageTexel<kOp, kAlphaModulate>(ExpandRaw(s, raw), kr, kg, kb, alphaConstant, c);
            if constexpr (kKind == PlaneKind::Factors) {
                for (std::size_t i = 0; i < 3; ++i)
                    row[i * w + tx] = static_cast<std::uint16_t>(c[i] + 255 - c[3]);
                row[3 * w + tx] = keyed ? 0 : 0xFFFF;
            } else {
                row[tx] = PackTarget(c[0], c[1], c[2], kKind == PlaneKind::Colors565);
                row[w + tx] = keyed ? kKeyedTexel : static_cast<std::uint16_t>(c[3]);
                row[2 * w + tx] = static_cast<std::uint16_t>(c[0] | c[1] << 8);
                row[3 * w + tx] = static_cast<std::uint16_t>(c[2]);
            }
        }
    }
}

#if defined(__SSE2__)
// The depth test of eight stored depths against eight depths of their own: all ones in the
// lanes that pass.
inline __m128i DepthPass8(__m128i z, __m128i old, std::uint32_t zMask)
{
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i zs = _mm_xor_si128(z, bias), olds = _mm_xor_si128(old, bias);
    const __m128i less = _mm_cmpgt_epi16(olds, zs), greater = _mm_cmpgt_epi16(zs, olds);
    const __m128i equal = _mm_cmpeq_epi16(z, old);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(less, _mm_set1_epi16((zMask & 1) ? -1 : 0)),
                                     _mm_and_si128(equal, _mm_set1_epi16((zMask & 2) ? -1 : 0))),
                        _mm_and_si128(greater, _mm_set1_epi16((zMask & 4) ? -1 : 0)));
}
#endif

// The rows of a colour-plane draw that do not read one texel per pixel along one texture row with
// one depth: scaled and wrapping quads (the water's cells), lying or turned triangles (the fog's
// soft edges). Each pixel's texel and depth are stepped to as in the stage span, one by one; the
// key and depth tests and the blend then go eight pixels at a time from the planes, as on the
// straight rows, and give the stage span's values.
template <bool k565, bool kBlend>
void GatherPlaneSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& a)
{
    const std::uint32_t wMask = static_cast<std::uint32_t>(s.texW - 1), hMask = static_cast<std::uint32_t>(s.texH - 1);
    std::uint16_t* crow = s.color->Row16(y) + x0;
    std::uint16_t* zrow = s.depth ? s.depth->Row16(y) + x0 : nullptr;
    const std::size_t w = static_cast<std::size_t>(s.texW);
    const std::size_t rowStep = w * 4;
    const std::uint16_t* planes = s.colorPlanes;
    const std::uint32_t bias = s.zBias, zMask = s.zMask;
    const bool zTest = s.zTest && zrow, zWrite = s.zWrite && zrow;
    const bool flatZ = a.depthStep == 0.0;
    std::uint32_t zFlat = DepthFromUnits(a.depthUnits);
    zFlat = zFlat > bias ? zFlat - bias : 0;
    double units = a.depthUnits;
    std::int64_t u = a.u, v = a.v;
    const std::int64_t uStep = a.uStep, vStep = a.vStep;
    const double depthStep = a.depthStep;
    // The next pixel's texel (its place in the planes) and depth.
    auto next = [&](std::size_t& at, std::uint32_t& z) {
        at = static_cast<std::size_t>(static_cast<std::uint32_t>(v >> 16) & hMask) * rowStep +
             (static_cast<std::uint32_t>(u >> 16) & wMask);
        u += uStep;
        v += vStep;
        if (flatZ) {
            z = zFlat;
        } else {
            z = DepthFromUnits(units);
            z = z > bias ? z - bias : 0;
        }
        units += depthStep;
    };
    const int count = x1 - x0 + 1;
    int i = 0;
#if defined(__SSE2__)
    const __m128i keyedMark = _mm_set1_epi16(static_cast<short>(kKeyedTexel));
    const __m128i opaque = _mm_set1_epi16(255);
    const __m128i all = _mm_set1_epi16(-1);
    // The eight texels go straight into registers: eight narrow stores read back as one vector
    // would stall every group on the store buffer.
    std::size_t at[8];
    const auto gather = [&at](const std::uint16_t* plane) {
        return _mm_setr_epi16(static_cast<short>(plane[at[0]]), static_cast<short>(plane[at[1]]),
                              static_cast<short>(plane[at[2]]), static_cast<short>(plane[at[3]]),
                              static_cast<short>(plane[at[4]]), static_cast<short>(plane[at[5]]),
                              static_cast<short>(plane[at[6]]), static_cast<short>(plane[at[7]]));
    };
    for (; i + 8 <= count; i += 8) {
        std::uint32_t z[8];
        for (int k = 0; k < 8; ++k)
            next(at[k], z[k]);
        const __m128i al = gather(planes + w);
        const __m128i zv = _mm_setr_epi16(static_cast<short>(z[0]), static_cast<short>(z[1]), static_cast<short>(z[2]),
                                          static_cast<short>(z[3]), static_cast<short>(z[4]), static_cast<short>(z[5]),
                                          static_cast<short>(z[6]), static_cast<short>(z[7]));
        __m128i pass = _mm_andnot_si128(_mm_cmpeq_epi16(al, keyedMark), all);
        __m128i oldZ = all;
        if (zTest) {
            oldZ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zrow + i));
            pass = _mm_and_si128(pass, DepthPass8(zv, oldZ, zMask));
        }
        if (_mm_movemask_epi8(pass) == 0)
            continue;
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(crow + i));
        __m128i out = gather(planes);
        __m128i write = pass;
        if constexpr (kBlend) {
            write = _mm_andnot_si128(_mm_cmpeq_epi16(al, _mm_setzero_si128()), pass);
            if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi16(al, opaque), write)) != 0)
                out = SrcAlphaBlendLanes<k565>(old, al, gather(planes + 2 * w), gather(planes + 3 * w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(crow + i), _mm_or_si128(_mm_and_si128(write, out), _mm_andnot_si128(write, old)));
        if (zWrite)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(zrow + i), _mm_or_si128(_mm_and_si128(pass, zv), _mm_andnot_si128(pass, oldZ)));
    }
#endif
    for (; i < count; ++i) {
        std::size_t t;
        std::uint32_t z;
        next(t, z);
        const std::uint32_t al = planes[t + w];
        if (al == kKeyedTexel)
            continue;
        if (zTest && !Passes(zMask, z, zrow[i]))
            continue;
        if (!kBlend || al == 255) {
            crow[i] = planes[t];
        } else if (al != 0) {
            const std::uint32_t dst = ExpandTarget(crow[i], k565), inv = 255 - al;
            const std::uint32_t rg = planes[t + 2 * w];
            crow[i] = PackTarget(((rg & 0xFF) * al + Chan(dst, 16) * inv) / 255, ((rg >> 8) * al + Chan(dst, 8) * inv) / 255,
                                 (planes[t + 3 * w] * al + Chan(dst, 0) * inv) / 255, k565);
        }
        if (zWrite)
            zrow[i] = static_cast<std::uint16_t>(z);
    }
}

#if defined(__SSE2__)
// The colour-plane span's whole vectors from pixel i on, sixteen pixels at a time where the
// processor has AVX2, then eight; returns the first pixel left over.
template <bool k565, bool kBlend, bool kRising>
int ColorPlaneLanes(const ColorPlaneRow& row, int i)
{
#if KORVELA_WIDE_LANES
    if (g_WideLanes.load(std::memory_order_relaxed))
        i = avx2lanes::ColorPlaneLanesFrom<k565, kBlend, kRising>(row, i);
#endif
    return sse2lanes::ColorPlaneLanesFrom<k565, kBlend, kRising>(row, i);
}
#endif

// Opaque or SRCALPHA/INVSRCALPHA stage span over the colour planes, for rows that read one texel
// per pixel along one texture row with one depth (every upright unit sprite: the lit picture and
// the translucent player-colour overlay). Eight pixels at a time: the key and depth tests make one
// mask, opaque texels are copied, translucent ones blended from the planes' channels, all without
// a branch per pixel; the few pixels past the last eight go the same way one by one.
template <bool k565, int kOp, bool kAlphaModulate, bool kBlend>
void ColorPlaneSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& a)
{
    const std::uint32_t wMask = static_cast<std::uint32_t>(s.texW - 1), hMask = static_cast<std::uint32_t>(s.texH - 1);
    const std::uint32_t tx0 = static_cast<std::uint32_t>(a.u >> 16) & wMask;
    const std::int64_t n = x1 - x0;
    // One texel per pixel, rising (or falling, for mirrored sprites) without wrapping.
    const bool rising = a.uStep > 0 && a.uStep < 2 * 65536 && ((a.u + n * a.uStep) >> 16) - (a.u >> 16) == n &&
                        tx0 + static_cast<std::uint32_t>(n) <= wMask;
    const bool falling = a.uStep < 0 && a.uStep > -2 * 65536 && (a.u >> 16) - ((a.u + n * a.uStep) >> 16) == n &&
                         static_cast<std::int64_t>(tx0) >= n;
    if (a.depthStep != 0.0 || a.vStep != 0 || !(rising || falling)) {
        GatherPlaneSpan<k565, kBlend>(s, y, x0, x1, a);
        return;
    }
    const int dir = rising ? 1 : -1;
    std::uint16_t* crow = s.color->Row16(y) + x0;
    std::uint16_t* zrow = s.depth ? s.depth->Row16(y) + x0 : nullptr;
    const std::size_t w = static_cast<std::size_t>(s.texW);
    const std::uint32_t ty = static_cast<std::uint32_t>(a.v >> 16) & hMask;
    // Texel of pixel i: colors[dir x i], alphas[dir x i], redGreen[dir x i], blues[dir x i].
    const std::uint16_t* colors = s.colorPlanes + static_cast<std::size_t>(ty) * w * 4 + tx0;
    const std::uint16_t* alphas = colors + w;
    const std::uint16_t* redGreen = alphas + w;
    const std::uint16_t* blues = redGreen + w;
    std::uint32_t z = DepthFromUnits(a.depthUnits);
    z = z > s.zBias ? z - s.zBias : 0;
    const std::uint32_t zMask = s.zMask;
    const bool zTest = s.zTest && zrow, zWrite = s.zWrite && zrow;
    // Pixels whose texels leave the target as it is are not visited: keyed texels, and clear ones
    // when the blend and no depth write make them draw nothing.
    int i = 0, last = static_cast<int>(n);
    if (s.colorExtents) {
        const std::uint16_t* e = s.colorExtents + static_cast<std::size_t>(ty) * 4 + (kBlend && !zWrite ? 2 : 0);
        const int first = e[0], end = e[1], t0 = static_cast<int>(tx0);
        if (dir > 0) {
            i = std::max(0, first - t0);
            last = std::min(last, end - t0);
        } else {
            i = std::max(0, t0 - end);
            last = std::min(last, t0 - first);
        }
        if (first > end || i > last)
            return;
    }
    const int count = last + 1;
#if defined(__SSE2__)
    const ColorPlaneRow lanes{crow, zrow, colors, alphas, redGreen, blues, z, zMask, count, zTest, zWrite};
    i = rising ? ColorPlaneLanes<k565, kBlend, true>(lanes, i) : ColorPlaneLanes<k565, kBlend, false>(lanes, i);
#endif
    for (; i < count; ++i) {
        const int at = dir * i;
        const std::uint32_t al = alphas[at];
        if (al == kKeyedTexel)
            continue;
        if (zTest && !Passes(zMask, z, zrow[i]))
            continue;
        if (!kBlend || al == 255) {
            crow[i] = colors[at];
        } else if (al != 0) {
            const std::uint32_t dst = ExpandTarget(crow[i], k565), inv = 255 - al;
            const std::uint32_t rg = redGreen[at];
            crow[i] = PackTarget(((rg & 0xFF) * al + Chan(dst, 16) * inv) / 255, ((rg >> 8) * al + Chan(dst, 8) * inv) / 255,
                                 (blues[at] * al + Chan(dst, 0) * inv) / 255, k565);
        }
        if (zWrite)
            zrow[i] = static_cast<std::uint16_t>(z);
    }
}

#if defined(__SSE2__)
// a x b / 255 rounded to nearest per lane (Mul8), a and b 0..255.
inline __m128i Mul8x8(__m128i a, __m128i b)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// (a x (256 - f) + b x f) >> 8 per lane: one step of the bilinear mix (Lerp8).
inline __m128i Lerp8x8(__m128i a, __m128i b, __m128i f, __m128i inv)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, inv), _mm_mullo_epi16(b, f)), 8);
}
#endif

// The linear-filtered stage span over the channel planes (the shadows of aircraft): a point-sampled
// key and one depth per row, four texels mixed per pixel. For rows that read one texel column more
// per pixel along one pair of texture rows, eight pixels at a time: the mix weights step along the
// span in 16-bit lanes, the four texels of each pixel are read from the planes, and the key, depth,
// stage and blend work goes without a branch per pixel; pixels before and after such a run, and
// other rows, go to the stage span, which gives the same values pixel by pixel.
template <bool k565, bool kModulate, bool kAlphaModulate, bool kBlend>
void LinearSpan(const DrawSetup& s, int y, int x0, int x1, const SpanStart& start)
{
    SpanStart a = start;
    // Blended without depth writes, a pixel whose four texels are all clear draws nothing. When the
    // texture's outer columns are clear in both texel rows of the filter, and the row's left filter
    // column never leaves -1 .. width - 1, the row is cut to the pixels whose left column lies
    // between one before the first texel that is not clear and the last.
    if (kBlend && s.linearExtents && !(s.zWrite && s.depth) && a.vStep == 0 && a.depthStep == 0.0 && a.uStep != 0) {
        const std::int64_t n = x1 - x0, step = a.uStep, wMask = s.texW - 1;
        const std::uint32_t hMask = static_cast<std::uint32_t>(s.texH - 1);
        const std::uint32_t r0 = static_cast<std::uint32_t>((a.v - (1 << 15)) >> 16) & hMask, r1 = (r0 + 1) & hMask;
        const std::uint16_t* e0 = s.linearExtents + static_cast<std::size_t>(r0) * 2;
        const std::uint16_t* e1 = s.linearExtents + static_cast<std::size_t>(r1) * 2;
        const bool empty0 = e0[0] > e0[1], empty1 = e1[0] > e1[1];
        if (empty0 && empty1)
            return;
        const std::int64_t first = std::min<std::int64_t>(empty0 ? 0xFFFF : e0[0], empty1 ? 0xFFFF : e1[0]);
        const std::int64_t last = std::max<std::int64_t>(empty0 ? 0 : e0[1], empty1 ? 0 : e1[1]);
        const std::int64_t l0 = (a.u - (1 << 15)) >> 16, l1 = (a.u + n * step - (1 << 15)) >> 16;
        if (first >= 1 && last <= wMask - 1 && l0 >= -1 && l0 <= wMask && l1 >= -1 && l1 <= wMask) {
            // u within [low, high] for a left column within first - 1 .. last.
            const std::int64_t low = (first - 1) * 65536 + (1 << 15), high = (last + 1) * 65536 - 1 + (1 << 15);
            std::int64_t lo, hi;
            if (step > 0) {
                lo = CeilDiv(low - a.u, step);
                hi = FloorDiv(high - a.u, step);
            } else {
                lo = CeilDiv(high - a.u, step);
                hi = FloorDiv(low - a.u, step);
            }
            lo = std::max<std::int64_t>(lo, 0);
            hi = std::min(hi, n);
            if (lo > hi)
                return;
            a.u += lo * step;
            x1 = x0 + static_cast<int>(hi);
            x0 += static_cast<int>(lo);
        }
    }
#if defined(__SSE2__)
    const std::int64_t step = a.uStep;
    const bool rising = step > 0 && step < 2 * 65536, falling = step < 0 && step > -2 * 65536;
    if (a.depthStep != 0.0 || a.vStep != 0 || s.tex32 || !(rising || falling)) {
        s.planeFallback(s, y, x0, x1, a);
        return;
    }
    const std::int64_t wMask = s.texW - 1;
    const std::uint32_t hMask = static_cast<std::uint32_t>(s.texH - 1);
    // The pixels whose left texel column (of the filter) and nearest column both lie inside the
    // texture without wrapping, with the filter's right column too: lo .. hi of x0 .. x1.
    auto usable = [&](std::int64_t u) {
        const std::int64_t left = (u - (1 << 15)) >> 16, nearest = u >> 16;
        return left >= 0 && left + 1 <= wMask && nearest >= 0 && nearest <= wMask;
    };
    const int count = x1 - x0 + 1;
    int lo = 0;
    while (lo < count && !usable(a.u + lo * step))
        ++lo;
    int hi = count - 1;
    while (hi >= lo && !usable(a.u + hi * step))
        --hi;
    const int run = hi - lo + 1;
    const std::int64_t uLo = a.u + lo * step, uHi = a.u + hi * step;
    const std::int64_t dir = rising ? 1 : -1;
    // Both columns move by exactly one texel a pixel over the run (a step below two texels that
    // moves them by the run's length moves them by one each time).
    if (run < 8 || (((uHi - (1 << 15)) >> 16) - ((uLo - (1 << 15)) >> 16)) != dir * (run - 1) ||
        ((uHi >> 16) - (uLo >> 16)) != dir * (run - 1)) {
        s.planeFallback(s, y, x0, x1, a);
        return;
    }
    if (lo > 0)
        s.planeFallback(s, y, x0, x0 + lo - 1, a);
    std::uint16_t* crow = s.color->Row16(y) + x0 + lo;
    std::uint16_t* zrow = s.depth ? s.depth->Row16(y) + x0 + lo : nullptr;
    const std::size_t w = static_cast<std::size_t>(s.texW);
    const std::int64_t v = a.v - (1 << 15);
    const std::uint32_t y0 = static_cast<std::uint32_t>(v >> 16) & hMask, y1 = (y0 + 1) & hMask;
    const std::uint32_t fy = static_cast<std::uint32_t>((v >> 8) & 0xFF);
    const std::size_t leftLo = static_cast<std::size_t>((uLo - (1 << 15)) >> 16);
    // Channel c of the top and bottom texel rows at the run's first left column.
    const std::uint16_t* top[4];
    const std::uint16_t* bottom[4];
    for (std::size_t c = 0; c < 4; ++c) {
        top[c] = s.linearPlanes + static_cast<std::size_t>(y0) * w * 4 + c * w + leftLo;
        bottom[c] = s.linearPlanes + static_cast<std::size_t>(y1) * w * 4 + c * w + leftLo;
    }
    const std::uint16_t* keyRow = reinterpret_cast<const std::uint16_t*>(s.texRaw) +
                                  static_cast<std::size_t>(static_cast<std::uint32_t>(a.v >> 16) & hMask) * s.texStride +
                                  static_cast<std::size_t>(uLo >> 16);
    const RasterState& st = *s.state;
    const std::uint32_t constant = s.argIndex[1] == 2 ? st.textureFactor : s.diffuse;
    const std::uint32_t alphaConstant = (s.argIndex[3] == 2 ? st.textureFactor : s.diffuse) >> 24;
    std::uint32_t z = DepthFromUnits(a.depthUnits);
    z = z > s.zBias ? z - s.zBias : 0;
    const bool zTest = s.zTest && zrow, zWrite = s.zWrite && zrow;
    const DepthTestLanes test(z, s.zMask);
    const __m128i zv = test.z;
    const __m128i all = _mm_set1_epi16(-1);
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i keyOn = _mm_set1_epi16(s.keyed ? -1 : 0);
    const __m128i keyv = _mm_set1_epi16(static_cast<short>(s.key));
    const __m128i kr = _mm_set1_epi16(static_cast<short>(Chan(constant, 16)));
    const __m128i kg = _mm_set1_epi16(static_cast<short>(Chan(constant, 8)));
    const __m128i kb = _mm_set1_epi16(static_cast<short>(Chan(constant, 0)));
    const __m128i ka = _mm_set1_epi16(static_cast<short>(alphaConstant));
    const __m128i fyv = _mm_set1_epi16(static_cast<short>(fy)), fyInv = _mm_set1_epi16(static_cast<short>(256 - fy));
    // The low 16 bits of u - 0.5 at pixels i .. i + 7 of the run: the weight is their high byte.
    const auto step16 = static_cast<std::uint16_t>(step);
    const auto start16 = static_cast<std::uint16_t>(uLo - (1 << 15));
    __m128i frac = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(start16)),
                                 _mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(step16)), _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0)));
    const __m128i frac8 = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(step16 * 8u)));
    // Eight values of pixels i .. i + 7 from plane p, whose pixel j reads p[dir x j + shift].
    auto load8 = [dir](const std::uint16_t* plane, int i, int shift) {
        if (dir > 0)
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + i + shift));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane - i - 7 + shift));
        const __m128i halves = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(halves, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
    };
    int i = 0;
    for (; i + 8 <= run; i += 8, frac = _mm_add_epi16(frac, frac8)) {
        const __m128i raw = load8(keyRow, i, 0);
        __m128i pass = _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi16(raw, keyv), keyOn), all);
        __m128i oldZ = all;
        if (zTest) {
            oldZ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zrow + i));
            pass = _mm_and_si128(pass, test.Pass(oldZ));
        }
        if (_mm_movemask_epi8(pass) == 0)
            continue;
        const __m128i fx = _mm_srli_epi16(frac, 8), fxInv = _mm_sub_epi16(k256, fx);
        __m128i mixed[4];
        for (int c = 0; c < 4; ++c) {
            const __m128i t = Lerp8x8(load8(top[c], i, 0), load8(top[c], i, 1), fx, fxInv);
            const __m128i b = Lerp8x8(load8(bottom[c], i, 0), load8(bottom[c], i, 1), fx, fxInv);
            mixed[c] = Lerp8x8(t, b, fyv, fyInv);
        }
        __m128i al = mixed[0], sr = mixed[1], sg = mixed[2], sb = mixed[3];
        if constexpr (kModulate) {
            sr = Mul8x8(sr, kr);
            sg = Mul8x8(sg, kg);
            sb = Mul8x8(sb, kb);
        }
        if constexpr (kAlphaModulate)
            al = Mul8x8(al, ka);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(crow + i));
        // The pixels whose colour is written: a clear texel leaves the target's bits as they are.
        __m128i write = pass;
        __m128i out;
        if constexpr (kBlend) {
            write = _mm_andnot_si128(_mm_cmpeq_epi16(al, _mm_setzero_si128()), pass);
            // At alpha 255 the stage colour itself.
            out = BlendOverLanes<k565>(old, al, sr, sg, sb);
        } else {
            out = PackLanes<k565>(sr, sg, sb);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(crow + i), _mm_or_si128(_mm_and_si128(write, out), _mm_andnot_si128(write, old)));
        if (zWrite)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(zrow + i), _mm_or_si128(_mm_and_si128(pass, zv), _mm_andnot_si128(pass, oldZ)));
    }
    // The rest of the run and the pixels after it, one by one.
    const int rest = lo + i;
    if (rest < count) {
        SpanStart b = a;
        b.u = a.u + rest * step;
        s.planeFallback(s, y, x0 + rest, x1, b);
    }
#else
    s.planeFallback(s, y, x0, x1, a);
#endif
}

template <bool k565, int kOp, bool kAlphaModulate>
SpanFn StageSpanFor(BlendKind blend)
{
    switch (blend) {
    case BlendKind::None: return &StageSpan<k565, kOp, kAlphaModulate, BlendKind::None>;
    case BlendKind::SrcAlpha: return &StageSpan<k565, kOp, kAlphaModulate, BlendKind::SrcAlpha>;
    case BlendKind::DestColor: return &StageSpan<k565, kOp, kAlphaModulate, BlendKind::DestColor>;
    case BlendKind::Additive: return &StageSpan<k565, kOp, kAlphaModulate, BlendKind::Additive>;
    case BlendKind::Any: break;
    }
    return &StageSpan<k565, kOp, kAlphaModulate, BlendKind::Any>;
}

template <bool k565>
SpanFn StageSpanFor(int op, bool alphaModulate, BlendKind blend)
{
    constexpr int M = static_cast<int>(TextureOp::Modulate), S1 = static_cast<int>(TextureOp::SelectArg1),
                  AS = static_cast<int>(TextureOp::AddSmooth);
    if (op == M)
        return alphaModulate ? StageSpanFor<k565, M, true>(blend) : StageSpanFor<k565, M, false>(blend);
    if (op == AS)
        return alphaModulate ? StageSpanFor<k565, AS, true>(blend) : StageSpanFor<k565, AS, false>(blend);
    return alphaModulate ? StageSpanFor<k565, S1, true>(blend) : StageSpanFor<k565, S1, false>(blend);
}

// The stage operation a stage span resolves for this draw (colour op, and whether alpha is the
// texel's times the constant's), or false when its stage or texture needs the general pipeline.
bool StageOf(const DrawSetup& s, int& op, bool& alphaModulate)
{
    if (!s.hasTexture || !s.texPow2 || !s.constantDiffuse)
        return false;
    const RasterState& st = *s.state;
    const bool texFirst = st.colorArg1 == TextureArg::Texture && st.colorArg2 != TextureArg::Texture;
    if (st.colorOp == TextureOp::SelectArg1 && st.colorArg1 == TextureArg::Texture)
        op = static_cast<int>(TextureOp::SelectArg1);
    else if (texFirst && (st.colorOp == TextureOp::Modulate || st.colorOp == TextureOp::AddSmooth))
        op = static_cast<int>(st.colorOp);
    else
        return false;
    if (st.alphaOp == TextureOp::SelectArg1 && st.alphaArg1 == TextureArg::Texture)
        alphaModulate = false;
    else if (st.alphaOp == TextureOp::Modulate && st.alphaArg1 == TextureArg::Texture && st.alphaArg2 != TextureArg::Texture)
        alphaModulate = true;
    else
        return false;
    return true;
}

BlendKind BlendOf(const DrawSetup& s)
{
    const RasterState& st = *s.state;
    if (!s.blend)
        return BlendKind::None;
    if (st.srcBlend == BlendFactor::SrcAlpha && st.destBlend == BlendFactor::InvSrcAlpha)
        return BlendKind::SrcAlpha;
    if (st.srcBlend == BlendFactor::DestColor && st.destBlend == BlendFactor::InvSrcAlpha)
        return BlendKind::DestColor;
    if (st.srcBlend == BlendFactor::SrcAlpha && st.destBlend == BlendFactor::One)
        return BlendKind::Additive;
    return BlendKind::Any;
}

template <bool k565, int kOp, bool kAlphaModulate>
SpanFn ColorPlaneSpanFor(bool blend)
{
    return blend ? &ColorPlaneSpan<k565, kOp, kAlphaModulate, true> : &ColorPlaneSpan<k565, kOp, kAlphaModulate, false>;
}

template <bool k565>
SpanFn ColorPlaneSpanFor(int op, bool alphaModulate, bool blend)
{
    constexpr int M = static_cast<int>(TextureOp::Modulate), AS = static_cast<int>(TextureOp::AddSmooth);
    if (op == M)
        return alphaModulate ? ColorPlaneSpanFor<k565, M, true>(blend) : ColorPlaneSpanFor<k565, M, false>(blend);
    if (op == AS)
        return alphaModulate ? ColorPlaneSpanFor<k565, AS, true>(blend) : ColorPlaneSpanFor<k565, AS, false>(blend);
    return alphaModulate ? ColorPlaneSpanFor<k565, 0, true>(blend) : ColorPlaneSpanFor<k565, 0, false>(blend);
}

SpanFn ColorPlaneSpanFor(bool is565, int op, bool alphaModulate, bool blend)
{
    return is565 ? ColorPlaneSpanFor<true>(op, alphaModulate, blend) : ColorPlaneSpanFor<false>(op, alphaModulate, blend);
}

// The stage span for this draw, or null when its stage or texture needs the general pipeline.
SpanFn ChooseStageSpan(const DrawSetup& s)
{
    int op = 0;
    bool alphaModulate = false;
    if (!StageOf(s, op, alphaModulate))
        return nullptr;
    const BlendKind blend = BlendOf(s);
    if (s.linearPlanes) {
        const bool modulate = op == static_cast<int>(TextureOp::Modulate), blended = blend == BlendKind::SrcAlpha;
        static const SpanFn kLinear[2][2][2][2] = {
            {{{&LinearSpan<false, false, false, false>, &LinearSpan<false, false, false, true>},
              {&LinearSpan<false, false, true, false>, &LinearSpan<false, false, true, true>}},
             {{&LinearSpan<false, true, false, false>, &LinearSpan<false, true, false, true>},
              {&LinearSpan<false, true, true, false>, &LinearSpan<false, true, true, true>}}},
            {{{&LinearSpan<true, false, false, false>, &LinearSpan<true, false, false, true>},
              {&LinearSpan<true, false, true, false>, &LinearSpan<true, false, true, true>}},
             {{&LinearSpan<true, true, false, false>, &LinearSpan<true, true, false, true>},
              {&LinearSpan<true, true, true, false>, &LinearSpan<true, true, true, true>}}},
        };
        return kLinear[s.is565 ? 1 : 0][modulate ? 1 : 0][alphaModulate ? 1 : 0][blended ? 1 : 0];
    }
    if (blend == BlendKind::DestColor && s.factorPlanes)
        return s.is565 ? &DestColorSpan<true> : &DestColorSpan<false>;
    if ((blend == BlendKind::None || blend == BlendKind::SrcAlpha) && s.colorPlanes)
        return ColorPlaneSpanFor(s.is565, op, alphaModulate, blend == BlendKind::SrcAlpha);
    return s.is565 ? StageSpanFor<true>(op, alphaModulate, blend) : StageSpanFor<false>(op, alphaModulate, blend);
}

// Textures larger than this are drawn without planes: making them could cost more than the draw.
constexpr std::size_t kMaxPlaneTexels = 512 * 512;

// The channel planes of a linear-filtered stage draw of a 16-bit texture (a modulated or plain
// texel, opaque or SRCALPHA/INVSRCALPHA), kept with the texture like the colour planes; false when
// every table of the texture is read by recorded draws of the batch.
bool PrepareLinearPlanes(DrawSetup& s, int op, BlendKind blend)
{
    if (s.tex32 || (blend != BlendKind::None && blend != BlendKind::SrcAlpha) ||
        (op != static_cast<int>(TextureOp::Modulate) && op != static_cast<int>(TextureOp::SelectArg1)))
        return true;
    const std::size_t texels = static_cast<std::size_t>(s.texW) * static_cast<std::size_t>(s.texH);
    if (texels > kMaxPlaneTexels)
        return true;
    const SpanFn fallback = ChooseStageSpan(s);
    const std::uint64_t key = std::uint64_t{1} << 63 | std::uint64_t{1} << 44 | std::uint64_t{s.keyed} << 40;
    // Textures whose texel columns fit the extents' 16 bits carry the extents.
    const bool extents = s.texW <= 0x8000;
    bool fresh = false;
    std::uint16_t* planes = s.stateTexture->StageTable(
        key, s.keyed ? s.key : 0, texels * 4 + (extents ? static_cast<std::size_t>(s.texH) * 2 : 0), fresh, s.pin);
    if (planes == nullptr)
        return false;
    if (fresh) {
        const std::size_t w = static_cast<std::size_t>(s.texW);
        for (int ty = 0; ty < s.texH; ++ty) {
            std::uint16_t* row = planes + static_cast<std::size_t>(ty) * w * 4;
            for (std::size_t tx = 0; tx < w; ++tx) {
                const std::uint32_t raw = RawAt(s, static_cast<std::size_t>(ty) * s.texStride + tx);
                const std::uint32_t texel = s.keyed && raw == s.key ? 0u : ExpandRaw(s, raw);
                for (std::size_t c = 0; c < 4; ++c)
                    row[c * w + tx] = static_cast<std::uint16_t>(Chan(texel, 24 - 8 * static_cast<int>(c)));
            }
            if (extents) {
                std::uint16_t* e = planes + texels * 4 + static_cast<std::size_t>(ty) * 2;
                e[0] = 1;
                e[1] = 0;
                bool any = false;
                for (std::size_t tx = 0; tx < w; ++tx) {
                    if (row[tx] == 0) // the alpha plane
                        continue;
                    if (!any)
                        e[0] = static_cast<std::uint16_t>(tx);
                    e[1] = static_cast<std::uint16_t>(tx);
                    any = true;
                }
            }
        }
    }
    if (extents)
        s.linearExtents = planes + texels * 4;
    s.planeFallback = fallback;
    s.linearPlanes = planes;
    return true;
}

// Gives a stage draw its per-texel planes, kept with the texture: the factor planes of a
// DESTCOLOR/INVSRCALPHA draw, the colour planes of an opaque or SRCALPHA/INVSRCALPHA one. Runs on
// the drawing thread under HoldForDraw, before any band starts.
// false when every table of the texture is read by recorded draws of the batch (nothing set).
bool PreparePlanes(DrawSetup& s)
{
    int op = 0;
    bool alphaModulate = false;
    if (s.alphaTest || !StageOf(s, op, alphaModulate))
        return true;
    const BlendKind blend = BlendOf(s);
    if (s.linear)
        return PrepareLinearPlanes(s, op, blend);
    const bool factors = blend == BlendKind::DestColor;
    if (!factors && blend != BlendKind::None && blend != BlendKind::SrcAlpha)
        return true;
    const SpanFn fallback = ChooseStageSpan(s);
    const RasterState& st = *s.state;
    const std::uint32_t constant = (s.argIndex[1] == 2 ? st.textureFactor : s.diffuse) & 0xFFFFFFu;
    const std::uint32_t alphaConstant = (s.argIndex[3] == 2 ? st.textureFactor : s.diffuse) >> 24;
    const std::uint64_t key = std::uint64_t{1} << 63 | std::uint64_t{factors} << 42 | std::uint64_t{s.is565} << 41 |
                              std::uint64_t{s.keyed} << 40 | std::uint64_t{alphaModulate} << 36 | std::uint64_t(op) << 32 |
                              std::uint64_t{alphaModulate ? alphaConstant : 0} << 24 | constant;
    const std::size_t texels = static_cast<std::size_t>(s.texW) * static_cast<std::size_t>(s.texH);
    if (texels > kMaxPlaneTexels)
        return true;
    // Colour planes of textures whose texel columns fit the extents' 16 bits carry the extents.
    const bool extents = !factors && s.texW <= 0x8000;
    bool fresh = false;
    std::uint16_t* planes = s.stateTexture->StageTable(
        key, s.keyed ? s.key : 0, texels * 4 + (extents ? static_cast<std::size_t>(s.texH) * 4 : 0), fresh, s.pin);
    if (planes == nullptr)
        return false;
    if (fresh) {
        constexpr int M = static_cast<int>(TextureOp::Modulate), AS = static_cast<int>(TextureOp::AddSmooth);
        const int kind = op == M ? 1 : op == AS ? 2 : 0;
        using Maker = void (*)(const DrawSetup&, std::uint32_t, std::uint32_t, std::uint16_t*);
        // [planes: factors, colours 565, colours 555][operation][alpha modulated]
        constexpr PlaneKind F = PlaneKind::Factors, C6 = PlaneKind::Colors565, C5 = PlaneKind::Colors555;
        static const Maker kMakers[3][3][2] = {
            {{&MakePlanes<0, false, F>, &MakePlanes<0, true, F>},
             {&MakePlanes<M, false, F>, &MakePlanes<M, true, F>},
             {&MakePlanes<AS, false, F>, &MakePlanes<AS, true, F>}},
            {{&MakePlanes<0, false, C6>, &MakePlanes<0, true, C6>},
             {&MakePlanes<M, false, C6>, &MakePlanes<M, true, C6>},
             {&MakePlanes<AS, false, C6>, &MakePlanes<AS, true, C6>}},
            {{&MakePlanes<0, false, C5>, &MakePlanes<0, true, C5>},
             {&MakePlanes<M, false, C5>, &MakePlanes<M, true, C5>},
             {&MakePlanes<AS, false, C5>, &MakePlanes<AS, true, C5>}},
        };
        kMakers[factors ? 0 : s.is565 ? 1 : 2][kind][alphaModulate ? 1 : 0](s, constant, alphaConstant, planes);
        if (extents) {
            const std::size_t w = static_cast<std::size_t>(s.texW);
            for (int ty = 0; ty < s.texH; ++ty) {
                const std::uint16_t* alphas = planes + static_cast<std::size_t>(ty) * w * 4 + w;
                std::uint16_t* e = planes + texels * 4 + static_cast<std::size_t>(ty) * 4;
                e[0] = e[2] = 1;
                e[1] = e[3] = 0;
                bool any = false, anyVisible = false;
                for (std::size_t tx = 0; tx < w; ++tx) {
                    if (alphas[tx] == kKeyedTexel)
                        continue;
                    if (!any)
                        e[0] = static_cast<std::uint16_t>(tx);
                    e[1] = static_cast<std::uint16_t>(tx);
                    any = true;
                    if (alphas[tx] == 0)
                        continue;
                    if (!anyVisible)
                        e[2] = static_cast<std::uint16_t>(tx);
                    e[3] = static_cast<std::uint16_t>(tx);
                    anyVisible = true;
                }
            }
        }
    }
    if (extents && !factors)
        s.colorExtents = planes + texels * 4;
    s.planeFallback = fallback;
    if (factors)
        s.factorPlanes = planes;
    else
        s.colorPlanes = planes;
    return true;
}

SpanFn ChooseSpan(const DrawSetup& s, bool flatZ, bool oneRow)
{
    const bool fast = s.display && s.texPow2 && !s.linear && (s.texelOnly || s.constantModulate) && !s.alphaTest &&
                      !s.blend && s.depth && s.zTest;
    if (fast) {
        static const SpanFn kTable[16] = {
            &FastSpanFor<false, false, false, false>, &FastSpanFor<false, false, false, true>,
            &FastSpanFor<false, false, true, false>,  &FastSpanFor<false, false, true, true>,
            &FastSpanFor<false, true, false, false>,  &FastSpanFor<false, true, false, true>,
            &FastSpanFor<false, true, true, false>,   &FastSpanFor<false, true, true, true>,
            &FastSpanFor<true, false, false, false>,  &FastSpanFor<true, false, false, true>,
            &FastSpanFor<true, false, true, false>,   &FastSpanFor<true, false, true, true>,
            &FastSpanFor<true, true, false, false>,   &FastSpanFor<true, true, false, true>,
            &FastSpanFor<true, true, true, false>,    &FastSpanFor<true, true, true, true>,
        };
        return kTable[(s.is565 ? 8 : 0) + (s.zWrite ? 4 : 0) + (flatZ ? 2 : 0) + (oneRow ? 1 : 0)];
    }
    if (s.display && s.texPow2 && !s.linear && s.texelOnly && !s.alphaTest && !s.blend && !s.zTest)
        return oneRow ? &CopySpan<true> : &CopySpan<false>;
    const bool blendFast = !s.colorPlanes && s.hasTexture && s.texPow2 && !s.linear && s.texelOnly && s.blend &&
                           s.state->srcBlend == BlendFactor::SrcAlpha && s.state->destBlend == BlendFactor::InvSrcAlpha;
    if (blendFast)
        return s.is565 ? &BlendSpan<true> : &BlendSpan<false>;
    if (const SpanFn stage = ChooseStageSpan(s))
        return stage;
    // The general pipeline, with the stage's colour operation resolved for the common ones.
    const int texCase = !s.hasTexture ? 0 : (s.texPow2 ? 1 : 2);
    int opCase = 0;
    switch (s.state->colorOp) {
    case TextureOp::Modulate: opCase = 1; break;
    case TextureOp::SelectArg1: opCase = 2; break;
    case TextureOp::SelectArg2: opCase = 3; break;
    case TextureOp::AddSmooth: opCase = 4; break;
    default: opCase = 0; break;
    }
    constexpr int M = static_cast<int>(TextureOp::Modulate), S1 = static_cast<int>(TextureOp::SelectArg1),
                  S2 = static_cast<int>(TextureOp::SelectArg2), AS = static_cast<int>(TextureOp::AddSmooth);
    static const SpanFn kGeneral[3][5] = {
        {&ShadeSpan<false, false, 0>, &ShadeSpan<false, false, M>, &ShadeSpan<false, false, S1>,
         &ShadeSpan<false, false, S2>, &ShadeSpan<false, false, AS>},
        {&ShadeSpan<true, true, 0>, &ShadeSpan<true, true, M>, &ShadeSpan<true, true, S1>, &ShadeSpan<true, true, S2>,
         &ShadeSpan<true, true, AS>},
        {&ShadeSpan<true, false, 0>, &ShadeSpan<true, false, M>, &ShadeSpan<true, false, S1>,
         &ShadeSpan<true, false, S2>, &ShadeSpan<true, false, AS>},
    };
    return kGeneral[texCase][opCase];
}

// A vertex made ready for setup: snapped position and the attributes in the units spans use.
struct Prepared {
    std::int64_t X, Y; // sub-pixel
    double x, y;       // the snapped position in pixels
    double depthValue; // on its grid
    double depthUnits;
    double u, v;       // texel units
    double c[4];       // a, r, g, b
};

bool Prepare(const RasterVertex& in, const DrawSetup& s, Prepared& out)
{
    if (!std::isfinite(in.x) || !std::isfinite(in.y) || std::fabs(in.x) > kMaxCoord || std::fabs(in.y) > kMaxCoord)
        return false;
    out.X = FastFloor(static_cast<double>(in.x) * kSub + 0.5);
    out.Y = FastFloor(static_cast<double>(in.y) * kSub + 0.5);
    out.x = static_cast<double>(out.X) / kSub;
    out.y = static_cast<double>(out.Y) / kSub;
    out.depthValue = DepthValueOfZ(std::isnan(in.z) ? 1.0f : in.z);
    out.depthUnits = out.depthValue * kDepthScale;
    const double u = std::isfinite(in.u) ? in.u : 0.0, v = std::isfinite(in.v) ? in.v : 0.0;
    out.u = u * s.texW;
    out.v = v * s.texH;
    for (int i = 0; i < 4; ++i)
        out.c[i] = static_cast<double>((in.diffuse >> (24 - 8 * i)) & 0xFF);
    return true;
}

// Keeps u and v of a triangle near the origin (wrapping is periodic in whole texture sizes), so that
// the 16.16 steppers never overflow.
void RebaseTexCoords(Prepared* p, int n, const DrawSetup& s)
{
    if (!s.hasTexture)
        return;
    const double bu = std::floor(p[0].u / s.texW) * s.texW, bv = std::floor(p[0].v / s.texH) * s.texH;
    for (int i = 0; i < n; ++i) {
        p[i].u -= bu;
        p[i].v -= bv;
        p[i].u = std::clamp(p[i].u, -1.0e7, 1.0e7);
        p[i].v = std::clamp(p[i].v, -1.0e7, 1.0e7);
    }
}

inline std::int64_t ToFixed16(double v) { return FastFloor(v * 65536.0); }
inline std::int32_t ColorFixed(double v) { return static_cast<std::int32_t>(std::clamp(v, 0.0, 255.99) * 65536.0); }

void DrawTriangle(const DrawSetup& s, Prepared p0, Prepared p1, Prepared p2)
{
    // A band runs every triangle of its draw: those wholly above or below its rows cost no set-up.
    if (FloorDiv(std::max({p0.Y, p1.Y, p2.Y}) - kSub / 2, kSub) < s.clip.top - 1 ||
        CeilDiv(std::min({p0.Y, p1.Y, p2.Y}) - kSub / 2, kSub) > s.clip.bottom)
        return;
    std::int64_t area = (p1.X - p0.X) * (p2.Y - p0.Y) - (p2.X - p0.X) * (p1.Y - p0.Y);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(p1, p2);
        area = -area;
    }
    Prepared tri[3] = {p0, p1, p2};
    RebaseTexCoords(tri, 3, s);

    // Attribute gradients from the snapped positions.
    const double dx1 = tri[1].x - tri[0].x, dy1 = tri[1].y - tri[0].y;
    const double dx2 = tri[2].x - tri[0].x, dy2 = tri[2].y - tri[0].y;
    const double inv = 1.0 / (dx1 * dy2 - dx2 * dy1);
    auto grad = [&](double a0, double a1, double a2, double& ddx, double& ddy) {
        ddx = ((a1 - a0) * dy2 - (a2 - a0) * dy1) * inv;
        ddy = ((a2 - a0) * dx1 - (a1 - a0) * dx2) * inv;
    };
    double zdx, zdy, udx, udy, vdx, vdy, cdx[4], cdy[4];
    grad(tri[0].depthUnits, tri[1].depthUnits, tri[2].depthUnits, zdx, zdy);
    grad(tri[0].u, tri[1].u, tri[2].u, udx, udy);
    grad(tri[0].v, tri[1].v, tri[2].v, vdx, vdy);
    bool gouraud = false;
    for (int i = 0; i < 4; ++i) {
        grad(tri[0].c[i], tri[1].c[i], tri[2].c[i], cdx[i], cdy[i]);
        if (tri[0].c[i] != tri[1].c[i] || tri[0].c[i] != tri[2].c[i])
            gouraud = true;
    }

    // Edges a -> b with their fill-rule bias.
    struct Edge {
        std::int64_t ax, ay, dx, dy, bias;
        std::int64_t A, D; // A = -dy; D = |A| x sub-pixel steps
        double inv;
    } edges[3];
    for (int i = 0; i < 3; ++i) {
        const Prepared& a = tri[i];
        const Prepared& b = tri[(i + 1) % 3];
        Edge& e = edges[i];
        e.ax = a.X;
        e.ay = a.Y;
        e.dx = b.X - a.X;
        e.dy = b.Y - a.Y;
        const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.bias = topLeft ? 0 : 1;
        e.A = -e.dy;
        e.D = (e.A < 0 ? -e.A : e.A) * kSub;
        e.inv = e.D ? 1.0 / static_cast<double>(e.D) : 0.0;
    }

    const std::int64_t minY = std::min({tri[0].Y, tri[1].Y, tri[2].Y});
    const std::int64_t maxY = std::max({tri[0].Y, tri[1].Y, tri[2].Y});
    const std::int64_t minX = std::min({tri[0].X, tri[1].X, tri[2].X});
    const std::int64_t maxX = std::max({tri[0].X, tri[1].X, tri[2].X});
    // Pixel centres lie at (px + 0.5, py + 0.5).
    std::int64_t y0 = std::max<std::int64_t>(FloorDiv(minY - kSub / 2, kSub), s.clip.top);
    std::int64_t y1 = std::min<std::int64_t>(CeilDiv(maxY - kSub / 2, kSub), s.clip.bottom - 1);
    const std::int64_t bx0 = std::max<std::int64_t>(FloorDiv(minX - kSub / 2, kSub), s.clip.left);
    const std::int64_t bx1 = std::min<std::int64_t>(CeilDiv(maxX - kSub / 2, kSub), s.clip.right - 1);
    if (bx0 > bx1)
        return;
    const SpanFn span = ChooseSpan(s, zdx == 0.0, ToFixed16(vdx) == 0);

    for (std::int64_t py = y0; py <= y1; ++py) {
        const std::int64_t Py = py * kSub + kSub / 2;
        std::int64_t xs = bx0, xe = bx1;
        for (const Edge& e : edges) {
            // Inside: dx (Py - ay) - dy (Px - ax) - bias >= 0 with Px = 16 px + 8, that is
            // A x 16 px >= K.
            const std::int64_t C = e.dx * (Py - e.ay) + e.dy * e.ax;
            const std::int64_t K = e.bias - C - e.A * (kSub / 2);
            if (e.A > 0)
                xs = std::max(xs, -FloorDivFast(-K, e.D, e.inv)); // ceil(K / D)
            else if (e.A < 0)
                xe = std::min(xe, FloorDivFast(-K, e.D, e.inv)); // floor(K / -D)
            else if (C - e.bias < 0)
                xs = xe + 1;
        }
        if (xs > xe)
            continue;
        const double cx = static_cast<double>(xs) + 0.5 - tri[0].x;
        const double cy = static_cast<double>(py) + 0.5 - tri[0].y;
        SpanStart st{};
        st.depthUnits = tri[0].depthUnits + zdx * cx + zdy * cy;
        st.depthStep = zdx;
        st.u = ToFixed16(tri[0].u + udx * cx + udy * cy);
        st.v = ToFixed16(tri[0].v + vdx * cx + vdy * cy);
        st.uStep = ToFixed16(udx);
        st.vStep = ToFixed16(vdx);
        if (!s.texelOnly)
            for (int i = 0; i < 4; ++i) {
                st.c[i] = ColorFixed(tri[0].c[i] + cdx[i] * cx + cdy[i] * cy);
                st.cStep[i] = gouraud ? static_cast<std::int32_t>(cdx[i] * 65536.0) : 0;
            }
        st.gouraud = gouraud;
        s.pixels += static_cast<std::uint64_t>(xe - xs + 1);
        span(s, static_cast<int>(py), static_cast<int>(xs), static_cast<int>(xe), st);
    }
}

// A strip of four vertices forming a screen-aligned rectangle whose attributes lie in one plane
// (every sprite, tile and picture of the game) covers exactly the pixels its two triangles would
// cover, with the same values; drawing it row by row at full width halves the per-row work.
// false when the strip is not such a quad.
bool DrawAxisQuad(const DrawSetup& s, const Prepared* p)
{
    if (p[0].Y != p[1].Y || p[2].Y != p[3].Y || p[0].X != p[2].X || p[1].X != p[3].X)
        return false;
    if (p[0].X == p[1].X || p[0].Y == p[2].Y)
        return true; // nothing covered
    auto planar = [](double a0, double a1, double a2, double a3) { return a3 - a1 == a2 - a0; };
    if (!planar(p[0].depthValue, p[1].depthValue, p[2].depthValue, p[3].depthValue) ||
        !planar(p[0].u, p[1].u, p[2].u, p[3].u) || !planar(p[0].v, p[1].v, p[2].v, p[3].v))
        return false;
    bool gouraud = false;
    for (int i = 0; i < 4; ++i) {
        if (!planar(p[0].c[i], p[1].c[i], p[2].c[i], p[3].c[i]))
            return false;
        if (p[1].c[i] != p[0].c[i] || p[2].c[i] != p[0].c[i])
            gouraud = true;
    }
    Prepared q[4] = {p[0], p[1], p[2], p[3]};
    RebaseTexCoords(q, 4, s);
    const Prepared& o = q[0];
    const double w = q[1].x - o.x, h = q[2].y - o.y;
    const double zdx = (q[1].depthUnits - o.depthUnits) / w, zdy = (q[2].depthUnits - o.depthUnits) / h;
    const double udx = (q[1].u - o.u) / w, udy = (q[2].u - o.u) / h;
    const double vdx = (q[1].v - o.v) / w, vdy = (q[2].v - o.v) / h;
    double cdx[4], cdy[4];
    for (int i = 0; i < 4; ++i) {
        cdx[i] = (q[1].c[i] - o.c[i]) / w;
        cdy[i] = (q[2].c[i] - o.c[i]) / h;
    }
    // Pixel centres c + 0.5 within [low, high): c from ceil(low - 0.5) to ceil(high - 0.5) - 1.
    const std::int64_t xLo = std::min(q[0].X, q[1].X), xHi = std::max(q[0].X, q[1].X);
    const std::int64_t yLo = std::min(q[0].Y, q[2].Y), yHi = std::max(q[0].Y, q[2].Y);
    const std::int64_t x0 = std::max<std::int64_t>(CeilDiv(xLo - kSub / 2, kSub), s.clip.left);
    const std::int64_t x1 = std::min<std::int64_t>(CeilDiv(xHi - kSub / 2, kSub) - 1, s.clip.right - 1);
    const std::int64_t y0 = std::max<std::int64_t>(CeilDiv(yLo - kSub / 2, kSub), s.clip.top);
    const std::int64_t y1 = std::min<std::int64_t>(CeilDiv(yHi - kSub / 2, kSub) - 1, s.clip.bottom - 1);
    if (x0 > x1 || y0 > y1)
        return true;
    const SpanFn span = ChooseSpan(s, zdx == 0.0, ToFixed16(vdx) == 0);
    const double cx = static_cast<double>(x0) + 0.5 - o.x;
    // One colour for the whole quad (every sprite): worked out once, not per row.
    // What does not change from row to row is worked out once: the steps, and each attribute at the
    // row's first pixel but for the row's own term (the sums are left to right, so the values are
    // the ones summed whole per row).
    SpanStart flat{};
    if (!s.texelOnly && !gouraud)
        for (int i = 0; i < 4; ++i)
            flat.c[i] = ColorFixed(o.c[i]);
    flat.depthStep = zdx;
    flat.uStep = ToFixed16(udx);
    flat.vStep = ToFixed16(vdx);
    flat.gouraud = gouraud;
    const double z0 = o.depthUnits + zdx * cx, u0 = o.u + udx * cx, v0 = o.v + vdx * cx;
    double c0[4];
    for (int i = 0; i < 4; ++i) {
        c0[i] = o.c[i] + cdx[i] * cx;
        if (!s.texelOnly && gouraud)
            flat.cStep[i] = static_cast<std::int32_t>(cdx[i] * 65536.0);
    }
    const bool perRowColor = !s.texelOnly && gouraud;
    s.pixels += static_cast<std::uint64_t>(x1 - x0 + 1) * static_cast<std::uint64_t>(y1 - y0 + 1);
    for (std::int64_t py = y0; py <= y1; ++py) {
        const double cy = static_cast<double>(py) + 0.5 - o.y;
        SpanStart st = flat;
        st.depthUnits = z0 + zdy * cy;
        st.u = ToFixed16(u0 + udy * cy);
        st.v = ToFixed16(v0 + vdy * cy);
        if (perRowColor)
            for (int i = 0; i < 4; ++i)
                st.c[i] = ColorFixed(c0[i] + cdy[i] * cy);
        span(s, static_cast<int>(py), static_cast<int>(x0), static_cast<int>(x1), st);
    }
    return true;
}

// A line from a to b, half-open: the pixel whose centre the end point reaches is left to the next
// line, so that chained lines meet without a pixel drawn twice.
void DrawLine(const DrawSetup& s, Prepared a, Prepared b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double len = xMajor ? dx : dy;
    if (len == 0.0)
        return;
    const SpanFn span = ChooseSpan(s, false, false);
    Prepared pts[2] = {a, b};
    RebaseTexCoords(pts, 2, s);
    a = pts[0];
    b = pts[1];
    const double start = xMajor ? a.x : a.y, end = xMajor ? b.x : b.y;
    const double lo = std::min(start, end), hi = std::max(start, end);
    // Major coordinates c with the centre c + 0.5 in [start, end) (or (end, start] going back).
    std::int64_t c0 = static_cast<std::int64_t>(std::ceil(lo - 0.5));
    std::int64_t c1 = static_cast<std::int64_t>(std::ceil(hi - 0.5)) - 1;
    if (len < 0) { // going back: the start is included, the end excluded
        c0 = static_cast<std::int64_t>(std::floor(lo - 0.5)) + 1;
        c1 = static_cast<std::int64_t>(std::floor(hi - 0.5));
    }
    const int limLo = xMajor ? s.clip.left : s.clip.top;
    const int limHi = (xMajor ? s.clip.right : s.clip.bottom) - 1;
    c0 = std::max<std::int64_t>(c0, limLo);
    c1 = std::min<std::int64_t>(c1, limHi);
    for (std::int64_t c = c0; c <= c1; ++c) {
        const double t = (static_cast<double>(c) + 0.5 - start) / len;
        const double minor = xMajor ? a.y + dy * t : a.x + dx * t;
        const std::int64_t m = static_cast<std::int64_t>(std::floor(minor));
        const std::int64_t px = xMajor ? c : m, py = xMajor ? m : c;
        if (px < s.clip.left || px >= s.clip.right || py < s.clip.top || py >= s.clip.bottom)
            continue;
        SpanStart st{};
        st.depthUnits = a.depthUnits + (b.depthUnits - a.depthUnits) * t;
        st.u = ToFixed16(a.u + (b.u - a.u) * t);
        st.v = ToFixed16(a.v + (b.v - a.v) * t);
        for (int i = 0; i < 4; ++i)
            st.c[i] = ColorFixed(a.c[i] + (b.c[i] - a.c[i]) * t);
        ++s.pixels;
        span(s, static_cast<int>(py), static_cast<int>(px), static_cast<int>(px), st);
    }
}

void DrawPoint(const DrawSetup& s, const Prepared& p)
{
    const SpanFn span = ChooseSpan(s, false, false);
    const std::int64_t px = static_cast<std::int64_t>(std::floor(p.x)), py = static_cast<std::int64_t>(std::floor(p.y));
    if (px < s.clip.left || px >= s.clip.right || py < s.clip.top || py >= s.clip.bottom)
        return;
    Prepared q = p;
    RebaseTexCoords(&q, 1, s);
    SpanStart st{};
    st.depthUnits = q.depthUnits;
    st.u = ToFixed16(q.u);
    st.v = ToFixed16(q.v);
    for (int i = 0; i < 4; ++i)
        st.c[i] = ColorFixed(q.c[i]);
    ++s.pixels;
    span(s, static_cast<int>(py), static_cast<int>(px), static_cast<int>(px), st);
}

bool MakeSetup(const RenderTarget& target, const RasterState& state, DrawSetup& s)
{
    if (!target.color || target.color->Empty())
        return false;
    const PixelFormat cf = target.color->Format();
    if (cf != PixelFormat::RGB565 && cf != PixelFormat::RGB555)
        return false;
    s.color = target.color;
    s.is565 = cf == PixelFormat::RGB565;
    s.clip.left = std::max(0, target.viewport.left);
    s.clip.top = std::max(0, target.viewport.top);
    s.clip.right = std::min(target.color->Width(), target.viewport.right);
    s.clip.bottom = std::min(target.color->Height(), target.viewport.bottom);
    if (target.depth && target.depth->Format() == PixelFormat::Depth16 && !target.depth->Empty()) {
        s.depth = target.depth;
        s.clip.right = std::min(s.clip.right, target.depth->Width());
        s.clip.bottom = std::min(s.clip.bottom, target.depth->Height());
    }
    s.state = &state;
    // Without a Z-buffer, or with the depth test off, nothing touches depths at all.
    if (!s.depth || !state.zEnable)
        s.depth = nullptr;
    s.zTest = s.depth != nullptr;
    s.zWrite = s.depth != nullptr && state.zWrite;
    s.zMask = CompareMask(state.zFunc);
    s.zFuncLessEqual = state.zFunc == CompareFunc::LessEqual;
    s.zBias = std::min<std::uint32_t>(state.zBias, 16);
    s.alphaTest = state.alphaTest;
    s.alphaMask = CompareMask(state.alphaFunc);
    s.alphaRef = state.alphaRef & 0xFF;
    s.blend = state.alphaBlend;
    auto argIndex = [](TextureArg a) -> std::uint8_t {
        return a == TextureArg::Texture ? 0 : (a == TextureArg::TFactor ? 2 : 1);
    };
    s.argIndex[0] = argIndex(state.colorArg1);
    s.argIndex[1] = argIndex(state.colorArg2);
    s.argIndex[2] = argIndex(state.alphaArg1);
    s.argIndex[3] = argIndex(state.alphaArg2);
    if (state.texture) {
        const Texture& t = *state.texture;
        s.stateTexture = &t;
        s.hasTexture = true;
        s.texRaw = t.Pixels().Bits();
        s.tex32 = BytesPerPixel(t.Format()) == 4;
        s.texStride = t.Pixels().Pitch() / BytesPerPixel(t.Format());
        s.expand = Texture::ExpandTable(t.Format());
        s.texW = state.texture->Width();
        s.texH = state.texture->Height();
        s.texPow2 = (s.texW & (s.texW - 1)) == 0 && (s.texH & (s.texH - 1)) == 0;
        s.linear = state.magFilter == TextureFilter::Linear;
    }
    return true;
}

// Decides whether the stage's result is the texel unchanged for this draw's vertices.
bool TexelOnly(const RasterState& st, const RasterVertex* v, std::uint32_t count, const std::uint16_t* idx,
               std::uint32_t indexCount)
{
    if (!st.texture)
        return false;
    auto isTex = [](TextureArg a) { return a == TextureArg::Texture; };
    auto isDiffuse = [](TextureArg a) { return a == TextureArg::Diffuse || a == TextureArg::Current; };
    bool allWhite = true;
    const std::uint32_t n = idx ? indexCount : count;
    for (std::uint32_t i = 0; i < n && allWhite; ++i) {
        const std::uint32_t k = idx ? idx[i] : i;
        if (k < count && v[k].diffuse != 0xFFFFFFFFu)
            allWhite = false;
    }
    auto passes = [&](TextureOp op, TextureArg a1, TextureArg a2) {
        if (op == TextureOp::SelectArg1)
            return isTex(a1);
        if (op == TextureOp::SelectArg2)
            return isTex(a2);
        if (op == TextureOp::Modulate)
            return allWhite && ((isTex(a1) && isDiffuse(a2)) || (isDiffuse(a1) && isTex(a2)));
        return false;
    };
    return passes(st.colorOp, st.colorArg1, st.colorArg2) && passes(st.alphaOp, st.alphaArg1, st.alphaArg2);
}

// Whether the stage's colour is the texel times one diffuse colour shared by every vertex of the
// draw; the colour (0xRRGGBB) goes to color.
bool ConstantModulate(const RasterState& st, const RasterVertex* v, std::uint32_t count, const std::uint16_t* idx,
                      std::uint32_t indexCount, std::uint32_t& color)
{
    auto isTex = [](TextureArg a) { return a == TextureArg::Texture; };
    auto isDiffuse = [](TextureArg a) { return a == TextureArg::Diffuse || a == TextureArg::Current; };
    if (!st.texture || st.colorOp != TextureOp::Modulate ||
        !((isTex(st.colorArg1) && isDiffuse(st.colorArg2)) || (isDiffuse(st.colorArg1) && isTex(st.colorArg2))))
        return false;
    const std::uint32_t n = idx ? indexCount : count;
    bool first = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t k = idx ? idx[i] : i;
        if (k >= count)
            continue;
        const std::uint32_t rgb = v[k].diffuse & 0xFFFFFFu;
        if (first)
            color = rgb;
        else if (rgb != color)
            return false;
        first = false;
    }
    return !first;
}

// Whether every vertex the draw uses has one diffuse colour, alpha included; that colour goes to
// diffuse.
bool ConstantDiffuse(const RasterVertex* v, std::uint32_t count, const std::uint16_t* idx, std::uint32_t indexCount,
                     std::uint32_t& diffuse)
{
    const std::uint32_t n = idx ? indexCount : count;
    bool first = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t k = idx ? idx[i] : i;
        if (k >= count)
            continue;
        if (first)
            diffuse = v[k].diffuse;
        else if (v[k].diffuse != diffuse)
            return false;
        first = false;
    }
    return !first;
}

// One draw's primitives, run whole or one band of rows at a time.
struct DrawJob {
    static constexpr int kMaxBands = 128;
    DrawJob(const DrawSetup* setup, PrimitiveType type, const Prepared* prepared, const std::uint8_t* ok, std::uint32_t n)
        : setup(setup), type(type), prepared(prepared), ok(ok), n(n)
    {
    }
    const DrawSetup* setup;
    PrimitiveType type;
    const Prepared* prepared;
    const std::uint8_t* ok; // 1 for a vertex that is usable
    std::uint32_t n;
    int top = 0;
    int rows = 0;
    int bands = 0;
    // Written by each band before it is read; left unset for the many draws that are not banded.
    std::uint64_t bandPixels[kMaxBands];

    static void RunBand(void* context, int band)
    {
        DrawJob& job = *static_cast<DrawJob*>(context);
        DrawSetup s = *job.setup;
        s.pixels = 0;
        s.clip.top = job.top + static_cast<int>(static_cast<std::int64_t>(job.rows) * band / job.bands);
        s.clip.bottom = job.top + static_cast<int>(static_cast<std::int64_t>(job.rows) * (band + 1) / job.bands);
        job.RunPrimitives(s);
        job.bandPixels[band] = s.pixels;
    }

    void RunPrimitives(const DrawSetup& s) const
    {
        const std::uint32_t n = this->n;
        auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            if (!ok[a] || !ok[b] || !ok[c])
                return;
            switch (s.state->fillMode) {
            case FillMode::Solid:
                DrawTriangle(s, prepared[a], prepared[b], prepared[c]);
                break;
            case FillMode::Wireframe:
                DrawLine(s, prepared[a], prepared[b]);
                DrawLine(s, prepared[b], prepared[c]);
                DrawLine(s, prepared[c], prepared[a]);
                break;
            case FillMode::Point:
                DrawPoint(s, prepared[a]);
                DrawPoint(s, prepared[b]);
                DrawPoint(s, prepared[c]);
                break;
            }
        };
        switch (type) {
        case PrimitiveType::LineList:
            for (std::uint32_t i = 0; i + 1 < n; i += 2)
                if (ok[i] && ok[i + 1])
                    DrawLine(s, prepared[i], prepared[i + 1]);
            break;
        case PrimitiveType::TriangleList:
            for (std::uint32_t i = 0; i + 2 < n; i += 3) {
                // Two triangles a b c, c b d are the strip a b c d: a screen-aligned rectangle among
                // them (the fog's body) is drawn as the strip's quad, row by row at full width.
                if (i + 5 < n && s.state->fillMode == FillMode::Solid && ok[i] && ok[i + 1] && ok[i + 2] && ok[i + 5] &&
                    std::memcmp(&prepared[i + 2], &prepared[i + 3], sizeof(Prepared)) == 0 &&
                    std::memcmp(&prepared[i + 1], &prepared[i + 4], sizeof(Prepared)) == 0) {
                    const Prepared quad[4] = {prepared[i], prepared[i + 1], prepared[i + 2], prepared[i + 5]};
                    if (DrawAxisQuad(s, quad)) {
                        i += 3;
                        continue;
                    }
                }
                triangle(i, i + 1, i + 2);
            }
            break;
        case PrimitiveType::TriangleStrip:
            if (n == 4 && s.state->fillMode == FillMode::Solid && ok[0] && ok[1] && ok[2] && ok[3] &&
                DrawAxisQuad(s, prepared))
                break;
            for (std::uint32_t i = 0; i + 2 < n; ++i) {
                if (i % 2 == 0)
                    triangle(i, i + 1, i + 2);
                else
                    triangle(i + 1, i, i + 2);
            }
            break;
        case PrimitiveType::TriangleFan:
            for (std::uint32_t i = 1; i + 1 < n; ++i)
                triangle(0, i, i + 1);
            break;
        }
    }
};

// The draws of a frame recorded in order, with their state and prepared vertices, so that each
// drawing thread runs every one of them on its own rows of the colour and depth buffers. A pixel's
// value depends only on the draws that touch its row, in their order, so the picture is the one
// drawn draw by draw, byte for byte, whatever the number of threads.
struct RecordedDraw {
    RasterState state;
    DrawSetup setup; // its state pointer is set to the record's own state when it runs
    PrimitiveType type = PrimitiveType::TriangleList;
    std::size_t first = 0; // into the batch's prepared vertices
    std::uint32_t count = 0;
    int top = 0; // rows the draw can reach
    int bottom = 0;
    // A copy onto or from the colour buffer (into the batch's copies) in place of a draw, or -1.
    int copy = -1;
};

// A copy of a 16-bit rectangle between the colour buffer and another picture, run in its place
// among the draws: each band copies the colour buffer's rows it owns.
struct RecordedCopy {
    PixelBuffer* dst = nullptr;
    const PixelBuffer* src = nullptr;
    Rect from{};
    int x = 0;
    int y = 0;
    bool keyed = false;
    std::uint16_t key = 0;
};

class DrawBatch {
public:
    static constexpr int kMaxBands = 128;

    DrawBatch()
    {
        m_Draws.reserve(kStartDraws);
        m_Spans.reserve(kStartDraws);
        m_Prepared.reserve(kStartVertices);
        m_Ok.reserve(kStartVertices);
        m_Copies.reserve(kStartCopies);
    }

    bool Recording() const { return m_Recording; }
    bool Empty() const { return m_Draws.empty(); }
    std::uint64_t Pin() const { return m_Pin; }
    // The target's buffers, whether or not the draw tests depths: a draw without the depth test
    // onto the recorded colour buffer (the fog over the map) goes with the recorded draws.
    bool SameTarget(const PixelBuffer* color, const PixelBuffer* depth) const
    {
        if (m_Draws.empty())
            return true;
        if (color != m_Color)
            return false;
        if (!m_DepthOpen)
            return depth == m_Depth;
        // Only copies so far: the draw brings the depth buffer, unless a copy reads or writes it.
        for (const CopyBuffer& c : m_CopyBuffers)
            if (c.buffer == depth)
                return false;
        return true;
    }
    bool HoldsShares() const { return !m_Shared.empty(); }
    // Draws handed to the recording are counted here and added to the shared count when it runs
    // (or the counters are read or reset on this thread): a locked add a draw, just after the
    // record's stores, would wait for every one of them to reach memory.
    void CountDraw() { ++m_Handed; }
    std::uint64_t TakeHanded() { return std::exchange(m_Handed, 0); }
    std::uint64_t Handed() const { return m_Handed; }
    bool Shares(const Texture* t) const { return m_SharedSet.Contains(t); }

    void Start()
    {
        m_Recording = true;
        m_RunInFrame = 0;
        NewPin();
    }
    void Stop()
    {
        Run();
        m_Recording = false;
    }
    // A thread ending with draws recorded (its buffers may be gone) does not draw them: the drawing
    // threads stop at once.
    ~DrawBatch()
    {
        if (m_Launched) {
            m_Cancel.store(true, std::memory_order_relaxed);
            m_Closed.store(true, std::memory_order_release);
            Bands().Join();
            m_Launched = false;
        }
        g_RasterDraws.fetch_add(TakeHanded(), std::memory_order_relaxed);
        DropShares();
        ReleaseTextures();
    }

    // Makes room for a draw of n vertices or a copy. The drawing threads read the stores while this
    // thread adds to them, so a store never grows under them: a recording that would outgrow one
    // is run out first, and the stores grow while nothing reads them. Never under a texture's hold.
    void MakeRoom(std::size_t n)
    {
        const bool room = m_Draws.size() < m_Draws.capacity() && m_Prepared.size() + n <= m_Prepared.capacity() &&
                          m_Copies.size() < m_Copies.capacity();
        if (room)
            return;
        if (m_Launched)
            Run();
        m_Draws.reserve(std::max(m_Draws.capacity(), m_Draws.size() + 1) * 2);
        m_Spans.reserve(m_Draws.capacity());
        m_Prepared.reserve(std::max(m_Prepared.capacity(), m_Prepared.size() + n) * 2);
        m_Ok.reserve(m_Prepared.capacity());
        m_Copies.reserve(std::max(m_Copies.capacity(), m_Copies.size() + 1) * 2);
    }

    // Under the texture's hold (HoldForDraw or TryHoldForDraw): one share and one reference of
    // the texture for the whole recording, taken before any drawing thread can read it. The share
    // keeps writers off it, the reference keeps a texture released meanwhile alive until the
    // recording has run.
    void Keep(const Texture* texture)
    {
        if (texture != nullptr && m_SharedSet.Insert(texture)) {
            texture->ShareWhileHeld();
            m_Shared.push_back(texture);
            const_cast<Texture*>(texture)->AddRef();
            m_Textures.push_back(texture);
        }
    }

    // After Keep of the draw's texture and MakeRoom(n); the texture's hold may be let go first.
    void Add(const DrawSetup& s, PixelBuffer* depth, const RasterState& state, PrimitiveType type,
             const Prepared* prepared, const std::uint8_t* ok, std::uint32_t n, int top, int bottom)
    {
        if (m_Draws.empty()) {
            m_Color = s.color;
            m_Depth = depth;
        } else if (m_DepthOpen) {
            m_Depth = depth;
        }
        m_DepthOpen = false;
        RecordedDraw& d = m_Draws.emplace_back();
        d.state = state;
        d.setup = s;
        d.setup.state = nullptr;
        d.type = type;
        d.first = m_Prepared.size();
        d.count = n;
        d.top = top;
        d.bottom = bottom;
        m_Spans.push_back({top, bottom});
        m_Prepared.insert(m_Prepared.end(), prepared, prepared + n);
        m_Ok.insert(m_Ok.end(), ok, ok + n);
        m_Area += static_cast<std::int64_t>(bottom - top) * std::max(0, s.clip.right - s.clip.left);
        Publish();
    }

    // Whether a recorded draw or copy reads or writes buffer.
    bool Touches(const PixelBuffer& buffer) const
    {
        if (m_Draws.empty())
            return false;
        if (&buffer == m_Color || &buffer == m_Depth)
            return true;
        for (const CopyBuffer& c : m_CopyBuffers)
            if (c.buffer == &buffer)
                return true;
        return false;
    }

    // Records a copy onto or from the colour buffer; false when it cannot go with the draws. A copy
    // may start the recording (the static layer onto the frame before its draws, the frame onto
    // the screen after the last run): frame, or else dst, is then the colour buffer, and the depth
    // buffer is the first draw's.
    bool AddCopy(PixelBuffer& dst, const PixelBuffer& src, const Rect& from, int x, int y, bool keyed, std::uint16_t key,
                 PixelBuffer* frame)
    {
        if (&dst == &src || BytesPerPixel(dst.Format()) != 2 || BytesPerPixel(src.Format()) != 2)
            return false;
        const bool starting = m_Draws.empty();
        if (starting) {
            if (frame != nullptr && frame != &dst && frame != &src)
                return false;
            MakeRoom(0);
            m_Color = frame != nullptr ? frame : &dst;
            m_Depth = nullptr;
            m_DepthOpen = true;
        }
        const bool into = &dst == m_Color;
        if (into == (&src == m_Color))
            return false;
        // The other picture's rows are not the bands' rows: a picture the bands write is written
        // by one copy only and read by none, or two bands could reach one of its rows in either order.
        const PixelBuffer* other = into ? &src : static_cast<const PixelBuffer*>(&dst);
        if (other == m_Depth)
            return false;
        for (const CopyBuffer& c : m_CopyBuffers)
            if (c.buffer == other && (c.written || !into))
                return false;
        if (!starting) {
            // Making room may run what is recorded; the copy then goes at once.
            MakeRoom(0);
            if (m_Draws.empty())
                return false;
        }
        m_CopyBuffers.push_back({other, !into});
        RecordedDraw& d = m_Draws.emplace_back();
        d.copy = static_cast<int>(m_Copies.size());
        m_Copies.push_back({&dst, &src, from, x, y, keyed, key});
        d.top = into ? y : from.top;
        d.bottom = d.top + from.Height();
        m_Spans.push_back({d.top, d.bottom});
        m_Area += static_cast<std::int64_t>(from.Height()) * from.Width();
        Publish();
        return true;
    }

    // Runs every recorded draw, on the drawing threads when there is enough to share, and empties
    // the batch.
    void Run();

private:
    static constexpr std::size_t kStartDraws = 4096;
    static constexpr std::size_t kStartVertices = 32 * 1024;
    static constexpr std::size_t kStartCopies = 64;
    // Draws a drawing thread waits for before it takes a band while the recording goes on: fewer
    // would cost more in taking bands than the draws take.
    static constexpr std::uint32_t kSliceDraws = 24;
    // Records made visible to the drawing threads at a time: they poll the count without pause,
    // so each store of it takes the line from every one of them.
    static constexpr std::size_t kPublishDraws = 8;

    // The textures the recording shares, by address: open addressing, emptied with the recording.
    class PointerSet {
    public:
        bool Contains(const void* p) const
        {
            if (m_Count == 0)
                return false;
            for (std::size_t i = Hash(p);; i = (i + 1) & (m_Slots.size() - 1)) {
                if (m_Slots[i] == p)
                    return true;
                if (m_Slots[i] == nullptr)
                    return false;
            }
        }
        // false when p was in the set already.
        bool Insert(const void* p)
        {
            if ((m_Count + 1) * 2 > m_Slots.size()) {
                std::vector<const void*> old(std::max<std::size_t>(64, m_Slots.size() * 2), nullptr);
                old.swap(m_Slots);
                m_Count = 0;
                for (const void* q : old)
                    if (q != nullptr)
                        Insert(q);
            }
            for (std::size_t i = Hash(p);; i = (i + 1) & (m_Slots.size() - 1)) {
                if (m_Slots[i] == p)
                    return false;
                if (m_Slots[i] == nullptr) {
                    m_Slots[i] = p;
                    ++m_Count;
                    return true;
                }
            }
        }
        void Clear()
        {
            if (m_Count != 0)
                std::fill(m_Slots.begin(), m_Slots.end(), nullptr);
            m_Count = 0;
        }

    private:
        std::size_t Hash(const void* p) const
        {
            return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20) &
                   (m_Slots.size() - 1);
        }
        std::vector<const void*> m_Slots;
        std::size_t m_Count = 0;
    };

    // Each band of rows runs the published draws in order, one thread at a time: the thread that
    // claims busy runs the draws from done up to what is published, then moves done on.
    struct alignas(64) Band {
        std::atomic<bool> busy{false};
        // Atomic: draws this band has run; written by the thread that holds busy.
        std::atomic<std::uint32_t> done{0};
        // Only by the thread that holds busy, and by the recording thread once every band is done.
        std::uint64_t pixels = 0;
        double seconds = 0.0;
    };

    static void Pump(void* context, int slot)
    {
        static_cast<DrawBatch*>(context)->Pump(slot);
    }
    // A drawing thread's share of the launched run: bands with draws waiting, until the recording
    // is closed and every band has run every draw.
    void Pump(int slot);

    // Makes the last record visible to the drawing threads, and starts them once the recording
    // has enough to share.
    void Publish();
    void PublishAll();
    bool Launch();

    // Cuts rows top..bottom into m_Bands bands of about equal cost, by what each row cost when the
    // same run of an earlier frame drew the same rows; rows of equal count without one. Where the
    // cuts fall never changes a pixel.
    void CutBands(int top, int bottom);
    // Keeps what each row of this run cost, for the next frame's cuts.
    void LearnCosts();

    std::uint64_t RunRows(int top, int bottom, std::size_t from, std::size_t to);
    void RunCopy(const RecordedCopy& c, int top, int bottom) const;

    void NewPin();

    struct CopyBuffer {
        const PixelBuffer* buffer;
        bool written;
    };
    // The rows of each record, beside the records: every band looks at every record's rows.
    struct RowSpan {
        int top;
        int bottom;
    };

    void DropShares();
    // Drops the references of the recorded textures, the last one deleting a texture.
    void ReleaseTextures();

    bool m_Recording = false;
    // The recording holds only copies: the first draw sets the depth buffer.
    bool m_DepthOpen = false;
    std::uint64_t m_Pin = 0;
    // Draws handed since the shared count last took them. This thread only.
    std::uint64_t m_Handed = 0;
    // The stores below are written by this thread only, and only past what is published; the
    // drawing threads read only what is published. They never grow while the threads run.
    std::vector<RecordedDraw> m_Draws;
    std::vector<RowSpan> m_Spans;
    std::vector<Prepared> m_Prepared;
    std::vector<std::uint8_t> m_Ok;
    std::vector<RecordedCopy> m_Copies;
    // Atomic: records the drawing threads may run (release by this thread every few records, and
    // at launch and close).
    std::atomic<std::uint32_t> m_Published{0};
    // What this thread last published. This thread only.
    std::size_t m_Shown = 0;
    // Atomic: raised once nothing more is published; with m_Cancel, the threads run nothing more.
    std::atomic<bool> m_Closed{false};
    std::atomic<bool> m_Cancel{false};
    // This thread only: the drawing threads run the recording (Launch until Join).
    bool m_Launched = false;
    // The textures the draws read, one reference each; m_Shared, the same, while the recording
    // holds their shares (m_SharedSet the same by address). This thread only.
    std::vector<const Texture*> m_Textures;
    std::vector<const Texture*> m_Shared;
    PointerSet m_SharedSet;
    std::vector<const Texture*> m_Releasing;
    std::vector<CopyBuffer> m_CopyBuffers;
    PixelBuffer* m_Color = nullptr;
    PixelBuffer* m_Depth = nullptr;
    std::int64_t m_Area = 0;
    // Set before launch, read by the drawing threads.
    int m_Bands = 0;
    // Band b runs rows m_BandTop[b] .. m_BandTop[b + 1].
    int m_BandTop[kMaxBands + 1] = {};
    Band m_Band[kMaxBands];
    // What each row cost in the runs of the last frame, by the run's place within its frame (a frame
    // runs its draws when something reads the colour buffer, the same few times each frame).
    struct RowCosts {
        int top = 0;
        std::vector<double> perRow;
    };
    static constexpr int kCostRuns = 4;
    RowCosts m_Costs[kCostRuns];
    int m_RunInFrame = 0;
};

// Pins of recorded batches, unique over every thread. Atomic.
std::atomic<std::uint64_t> g_BatchPins{0};

// The calling thread's recording, made by its first BeginDrawBatch: each thread has its own, and
// only that thread touches it, but for the published records and the bands, which the drawing
// threads read and run while their owner records on or waits for them in Run.
// A plain pointer, so that surfaces freed after the thread's own objects still find it null.
thread_local DrawBatch* t_Batch = nullptr;
struct DrawBatchOwner {
    ~DrawBatchOwner()
    {
        DrawBatch* b = t_Batch;
        t_Batch = nullptr;
        delete b;
    }
};
thread_local DrawBatchOwner t_BatchOwner;

void DrawBatch::NewPin()
{
    m_Pin = g_BatchPins.fetch_add(1, std::memory_order_relaxed) + 1;
}

void DrawBatch::Publish()
{
    if (!m_Launched) {
        if (m_Area >= kBandMinPixels)
            Launch();
        return;
    }
    if (m_Draws.size() - m_Shown >= kPublishDraws)
        PublishAll();
}

void DrawBatch::PublishAll()
{
    m_Shown = m_Draws.size();
    m_Published.store(static_cast<std::uint32_t>(m_Shown), std::memory_order_release);
}

bool DrawBatch::Launch()
{
    const int threads = Bands().Threads();
    if (threads < 2 || m_Draws.empty())
        return false;
    // Every row of the colour buffer: later draws may reach any of them.
    const int top = 0;
    int bottom = m_Color->Height();
    if (m_Depth)
        bottom = std::min(bottom, m_Depth->Height());
    const int rows = bottom - top;
    if (rows < 2 * kBandMinRows)
        return false;
    // A few bands a thread, cut by cost, to even out what the cost of the last frame does not
    // foresee; each band runs the set-up of every draw that reaches its rows again.
    m_Bands = std::min({rows / kBandMinRows, threads * 3, kMaxBands});
    CutBands(top, bottom);
    for (int b = 0; b < m_Bands; ++b) {
        m_Band[b].done.store(0, std::memory_order_relaxed);
        m_Band[b].busy.store(false, std::memory_order_relaxed);
        m_Band[b].pixels = 0;
        m_Band[b].seconds = 0.0;
    }
    m_Closed.store(false, std::memory_order_relaxed);
    m_Cancel.store(false, std::memory_order_relaxed);
    PublishAll();
    m_Launched = Bands().Launch(threads - 1, &DrawBatch::Pump, this);
    return m_Launched;
}

void DrawBatch::Pump(int slot)
{
    const int bands = m_Bands;
    for (int spin = 0;;) {
        // Closed before published: once closed, what is published is all there is.
        const bool closed = m_Closed.load(std::memory_order_acquire);
        if (m_Cancel.load(std::memory_order_relaxed))
            return;
        const std::uint32_t published = m_Published.load(std::memory_order_acquire);
        bool left = false, ran = false;
        for (int k = 0; k < bands; ++k) {
            Band& band = m_Band[(slot * 3 + k) % bands];
            const std::uint32_t done = band.done.load(std::memory_order_acquire);
            if (done >= published)
                continue;
            left = true;
            if ((!closed && published - done < kSliceDraws) || band.busy.load(std::memory_order_relaxed) ||
                band.busy.exchange(true, std::memory_order_acquire))
                continue;
            const std::uint32_t from = band.done.load(std::memory_order_relaxed);
            const std::uint32_t to = m_Published.load(std::memory_order_acquire);
            if (from < to) {
                const int b = static_cast<int>(&band - m_Band);
                const auto start = std::chrono::steady_clock::now();
                band.pixels += RunRows(m_BandTop[b], m_BandTop[b + 1], from, to);
                band.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                band.done.store(to, std::memory_order_release);
                ran = true;
            }
            band.busy.store(false, std::memory_order_release);
        }
        if (closed && !left)
            return;
        if (ran)
            spin = 0;
        else
            Bands().Pause(spin++);
    }
}

std::uint64_t DrawBatch::RunRows(int top, int bottom, std::size_t from, std::size_t to)
{
    std::uint64_t pixels = 0;
    const RowSpan* spans = m_Spans.data();
    const RecordedDraw* draws = m_Draws.data();
    for (std::size_t i = from; i < to; ++i) {
        if (spans[i].bottom <= top || spans[i].top >= bottom)
            continue;
        const RecordedDraw& d = draws[i];
        if (d.copy >= 0) {
            RunCopy(m_Copies.data()[static_cast<std::size_t>(d.copy)], top, bottom);
            continue;
        }
        DrawSetup s = d.setup;
        s.state = &d.state;
        s.pixels = 0;
        s.clip.top = std::max(s.clip.top, top);
        s.clip.bottom = std::min(s.clip.bottom, bottom);
        if (s.clip.Empty())
            continue;
        DrawJob job{&s, d.type, m_Prepared.data() + d.first, m_Ok.data() + d.first, d.count};
        job.RunPrimitives(s);
        pixels += s.pixels;
    }
    return pixels;
}

void DrawBatch::RunCopy(const RecordedCopy& c, int top, int bottom) const
{
    const bool into = c.dst == m_Color;
    const int first = std::max(top, into ? c.y : c.from.top);
    const int last = std::min(bottom, (into ? c.y : c.from.top) + c.from.Height());
    const int w = c.from.Width();
    for (int row = first; row < last; ++row) {
        const int srcRow = into ? row - c.y + c.from.top : row;
        const int dstRow = into ? row : row - c.from.top + c.y;
        const std::uint16_t* sp = c.src->Row16(srcRow) + c.from.left;
        std::uint16_t* dp = c.dst->Row16(dstRow) + c.x;
        if (c.keyed)
            KeyedRow16(dp, sp, w, c.key);
        else
            std::memcpy(dp, sp, static_cast<std::size_t>(w) * 2);
    }
}

void DrawBatch::CutBands(int top, int bottom)
{
    const int rows = bottom - top;
    const RowCosts* costs = m_RunInFrame < kCostRuns ? &m_Costs[m_RunInFrame] : nullptr;
    double total = 0.0;
    if (costs && costs->top == top && static_cast<int>(costs->perRow.size()) == rows)
        for (double c : costs->perRow)
            total += c;
    m_BandTop[0] = top;
    if (!(total > 0.0)) {
        for (int b = 1; b <= m_Bands; ++b)
            m_BandTop[b] = top + static_cast<int>(static_cast<std::int64_t>(rows) * b / m_Bands);
        return;
    }
    // Each cut where the running cost reaches its share; every band keeps at least one row.
    double sum = 0.0;
    int row = 0;
    for (int b = 1; b < m_Bands; ++b) {
        const double share = total * b / m_Bands;
        const int last = rows - (m_Bands - b);
        while (row < last && (row < m_BandTop[b - 1] - top + 1 || sum + costs->perRow[static_cast<std::size_t>(row)] <= share))
            sum += costs->perRow[static_cast<std::size_t>(row++)];
        m_BandTop[b] = top + row;
    }
    m_BandTop[m_Bands] = bottom;
}

void DrawBatch::LearnCosts()
{
    if (m_RunInFrame >= kCostRuns)
        return;
    RowCosts& costs = m_Costs[m_RunInFrame];
    const int top = m_BandTop[0], rows = m_BandTop[m_Bands] - top;
    const bool same = costs.top == top && static_cast<int>(costs.perRow.size()) == rows;
    if (!same) {
        costs.top = top;
        costs.perRow.assign(static_cast<std::size_t>(rows), 0.0);
    }
    // Half the last frame and half this one: one band slowed by another process moves the cuts
    // only a little.
    for (int b = 0; b < m_Bands; ++b) {
        const int n = m_BandTop[b + 1] - m_BandTop[b];
        if (n <= 0)
            continue;
        const double each = m_Band[b].seconds / n;
        for (int r = m_BandTop[b] - top; r < m_BandTop[b + 1] - top; ++r) {
            double& c = costs.perRow[static_cast<std::size_t>(r)];
            c = same ? 0.5 * (c + each) : each;
        }
    }
}

void DrawBatch::Run()
{
    g_RasterDraws.fetch_add(TakeHanded(), std::memory_order_relaxed);
    if (m_Draws.empty())
        return;
    // The drawing threads have been running the draws since the recording had enough for them;
    // this thread now takes its part, and the run ends when every band has run every draw. The
    // textures stay as they are meanwhile: the recording holds a share of each since its first
    // draw of it.
    if (!m_Launched && m_Area >= kBandMinPixels)
        Launch();
    std::uint64_t pixels = 0;
    if (m_Launched) {
        PublishAll();
        m_Closed.store(true, std::memory_order_release);
        Pump(Bands().Threads());
        Bands().Join();
        m_Launched = false;
        for (int b = 0; b < m_Bands; ++b)
            pixels += m_Band[b].pixels;
        g_RasterBanded.fetch_add(m_Draws.size(), std::memory_order_relaxed);
        LearnCosts();
    } else {
        pixels = RunRows(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, m_Draws.size());
    }
    ++m_RunInFrame;
    g_RasterPixels.fetch_add(pixels, std::memory_order_relaxed);
    g_BatchRuns.fetch_add(1, std::memory_order_relaxed);
    DropShares();
    m_Draws.clear();
    m_Spans.clear();
    m_Prepared.clear();
    m_Ok.clear();
    m_Copies.clear();
    m_CopyBuffers.clear();
    m_Published.store(0, std::memory_order_relaxed);
    m_Shown = 0;
    m_Area = 0;
    NewPin();
    // Last: the last reference of a texture runs this thread's recording (empty by now) and
    // deletes it.
    ReleaseTextures();
}

void DrawBatch::DropShares()
{
    for (const Texture* t : m_Shared)
        t->DropShare();
    m_Shared.clear();
    m_SharedSet.Clear();
}

void DrawBatch::ReleaseTextures()
{
    m_Releasing.swap(m_Textures);
    m_Textures.clear();
    for (const Texture* t : m_Releasing)
        const_cast<Texture*>(t)->Release();
    m_Releasing.clear();
}

bool Draw(const RenderTarget& target, const RasterState& state, PrimitiveType type, const RasterVertex* vertices,
          std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount)
{
    if (!vertices)
        return false;
    const std::uint32_t n = indices ? indexCount : vertexCount;
    if (indices)
        for (std::uint32_t i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                return false;
    switch (type) {
    case PrimitiveType::LineList:
        if (n < 2 || n % 2 != 0)
            return false;
        break;
    case PrimitiveType::TriangleList:
        if (n < 3 || n % 3 != 0)
            return false;
        break;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
        if (n < 3)
            return false;
        break;
    default:
        return false;
    }
    DrawSetup s;
    if (!MakeSetup(target, state, s))
        return false;
    if (s.clip.Empty())
        return true;
    // Recorded when this thread records and there is more than one drawing thread; a draw on
    // other buffers than the recorded ones first runs those.
    DrawBatch* const batch = t_Batch;
    const bool record = batch != nullptr && batch->Recording() && Bands().Threads() > 1;
    PixelBuffer* const targetDepth =
        target.depth && target.depth->Format() == PixelFormat::Depth16 && !target.depth->Empty() ? target.depth : nullptr;
    if (record && !batch->SameTarget(s.color, targetDepth))
        batch->Run();
    if (record) {
        batch->MakeRoom(n);
        s.pin = batch->Pin();
    }

    // A texture being filled by another thread, or read by another thread's run, is waited for;
    // its texels and copies stay put while we draw. A recording that holds shares never waits:
    // it runs out first.
    std::unique_lock<std::mutex> texGuard;
    if (state.texture && state.texture->LockedByThisThread())
        return false;
    if (state.texture) {
        if (record && batch->HoldsShares()) {
            texGuard = state.texture->TryHoldForDraw(batch->Shares(state.texture));
            if (!texGuard.owns_lock()) {
                batch->Run();
                s.pin = batch->Pin();
            }
        }
        if (!texGuard.owns_lock())
            texGuard = state.texture->HoldForDraw();
        // The loader may set the key while it fills the texture: read it under the same lock.
        s.keyed = state.colorKey && state.texture->HasColorKey();
        s.key = state.texture->ColorKey();
    }
    s.texelOnly = TexelOnly(state, vertices, vertexCount, indices, indexCount);
    s.constantDiffuse = ConstantDiffuse(vertices, vertexCount, indices, indexCount, s.diffuse);
    // The texture's derived copies: when every one the draw could use is still read by recorded
    // draws, those run first and the draw takes its copy afresh, so that it is drawn exactly as it
    // would be at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool starved = false;
        s.display = nullptr;
        s.constantModulate = false;
        // The direct sprite path reads the picture in the target's format, made once per change.
        if (s.hasTexture && s.texPow2 && !s.linear && !s.alphaTest && !s.blend && s.depth && s.zTest) {
            if (s.texelOnly)
                s.display = state.texture->DisplayPixels(s.color->Format());
            else if ((s.constantModulate = ConstantModulate(state, vertices, vertexCount, indices, indexCount,
                                                            s.modulateColor))) {
                s.display = state.texture->DisplayPixels(s.color->Format(), s.modulateColor, s.pin);
                starved = s.display == nullptr;
            }
        } else if (s.hasTexture && s.texPow2 && !s.linear && !s.alphaTest && !s.blend && !s.zTest && s.texelOnly) {
            s.display = state.texture->DisplayPixels(s.color->Format());
        }
        if (!starved && s.hasTexture && !s.display)
            starved = !PreparePlanes(s);
        if (!starved || !record)
            break;
        texGuard.unlock();
        batch->Run();
        texGuard = state.texture->HoldForDraw();
        s.pin = batch->Pin();
        s.keyed = state.colorKey && state.texture->HasColorKey();
        s.key = state.texture->ColorKey();
    }

    // Most draws are a quad or a fan of a few points: keep them off the heap. The long lists (the
    // fog's body, thousands of vertices) reuse the thread's own store rather than allocate and free
    // pages every frame.
    constexpr std::uint32_t kLocal = 16;
    Prepared localPrepared[kLocal];
    std::uint8_t localOk[kLocal];
    Prepared* prepared = localPrepared;
    std::uint8_t* ok = localOk;
    if (n > kLocal) {
        // Only the owning thread touches its store, and no draw runs inside another on one thread.
        thread_local std::vector<Prepared> t_Prepared;
        thread_local std::vector<std::uint8_t> t_Ok;
        if (t_Prepared.size() < n) {
            t_Prepared.resize(n);
            t_Ok.resize(n);
        }
        prepared = t_Prepared.data();
        ok = t_Ok.data();
    }
    for (std::uint32_t i = 0; i < n; ++i)
        ok[i] = Prepare(vertices[indices ? indices[i] : i], s, prepared[i]) ? 1 : 0;

    if (record) {
        // The rows the draw's vertices can reach within the clip; a draw without a usable vertex
        // draws nothing.
        double minY = 1e30, maxY = -1e30;
        for (std::uint32_t i = 0; i < n; ++i)
            if (ok[i]) {
                minY = std::min(minY, prepared[i].y);
                maxY = std::max(maxY, prepared[i].y);
            }
        const int top = std::max(s.clip.top, static_cast<int>(std::floor(std::max(minY, -1e9))) - 1);
        const int bottom = std::min(s.clip.bottom, static_cast<int>(std::ceil(std::min(maxY, 1e9))) + 1);
        if (top < bottom) {
            batch->Keep(state.texture);
            // The texture is let go before the record is written: a locked operation after the
            // record's stores (the lock's release among them) waits for every one of them to reach
            // memory, while written first they settle as the caller prepares its next draw.
            if (texGuard.owns_lock())
                texGuard.unlock();
            batch->Add(s, targetDepth, state, type, prepared, ok, n, top, bottom);
        }
        batch->CountDraw();
        return true;
    }

    DrawJob job{&s, type, prepared, ok, n};
    std::uint64_t pixels = 0;
    bool banded = false;
    const int threads = Bands().Threads();
    if (threads > 1) {
        // The rows and columns the draw's vertices can reach within the clip.
        double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
        for (std::uint32_t i = 0; i < n; ++i)
            if (ok[i]) {
                minX = std::min(minX, prepared[i].x), maxX = std::max(maxX, prepared[i].x);
                minY = std::min(minY, prepared[i].y), maxY = std::max(maxY, prepared[i].y);
            }
        const int top = std::max(s.clip.top, static_cast<int>(std::floor(minY)) - 1);
        const int bottom = std::min(s.clip.bottom, static_cast<int>(std::ceil(maxY)) + 1);
        const int left = std::max(s.clip.left, static_cast<int>(std::floor(minX)) - 1);
        const int right = std::min(s.clip.right, static_cast<int>(std::ceil(maxX)) + 1);
        const std::int64_t area = static_cast<std::int64_t>(std::max(0, bottom - top)) * std::max(0, right - left);
        const int rows = bottom - top;
        if (area >= kBandMinPixels && rows >= 2 * kBandMinRows) {
            job.top = top;
            job.rows = rows;
            job.bands = std::min({rows / kBandMinRows, static_cast<int>(area / kBandPixels), threads * 2, DrawJob::kMaxBands});
            if (Bands().Run(job.bands, &DrawJob::RunBand, &job)) {
                banded = true;
                g_RasterBanded.fetch_add(1, std::memory_order_relaxed);
                for (int b = 0; b < job.bands; ++b)
                    pixels += job.bandPixels[b];
            }
        }
    }
    // Small draws, and draws while another thread holds the pool, run whole here.
    if (!banded) {
        job.RunPrimitives(s);
        pixels = s.pixels;
    }
    g_RasterDraws.fetch_add(1, std::memory_order_relaxed);
    g_RasterPixels.fetch_add(pixels, std::memory_order_relaxed);
    return true;
}

Rect ClipToBuffer(const PixelBuffer& b, Rect r)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, b.Width());
    r.bottom = std::min(r.bottom, b.Height());
    return r;
}

} // namespace

int OfferedCores()
{
#if defined(__linux__)
    // A process held to some cores (taskset, a container's share) gets no more threads than
    // those cores: more would only take turns on them.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void SetRasterThreads(int threads)
{
    FlushDrawBatch();
    Bands().Resize(threads);
}

void BeginDrawBatch()
{
    if (t_Batch == nullptr) {
        static_cast<void>(&t_BatchOwner);
        t_Batch = new DrawBatch;
    }
    t_Batch->Run();
    t_Batch->Start();
}

void EndDrawBatch()
{
    if (t_Batch != nullptr)
        t_Batch->Stop();
}

void FlushDrawBatch()
{
    DrawBatch* const batch = t_Batch;
    if (batch != nullptr && !batch->Empty())
        batch->Run();
}

void FlushDrawBatchFor(const PixelBuffer& buffer)
{
    DrawBatch* const batch = t_Batch;
    if (batch != nullptr && batch->Touches(buffer))
        batch->Run();
}

bool RecordCopy16(PixelBuffer& dst, const PixelBuffer& src, const Rect& from, int x, int y, bool keyed,
                  std::uint16_t key, PixelBuffer* frame)
{
    DrawBatch* const batch = t_Batch;
    return batch != nullptr && batch->Recording() && Bands().Threads() > 1 &&
           batch->AddCopy(dst, src, from, x, y, keyed, key, frame);
}

bool AllowWideSpans(bool allow)
{
#if KORVELA_WIDE_LANES
    g_WideLanes.store(allow && ProcessorHasAvx2(), std::memory_order_relaxed);
    return g_WideLanes.load(std::memory_order_relaxed);
#else
    (void)allow;
    return false;
#endif
}

int RasterThreads()
{
    return Bands().Threads();
}

RasterCounters ReadRasterCounters()
{
    const std::uint64_t handed = t_Batch != nullptr ? t_Batch->Handed() : 0;
    return {g_RasterDraws.load(std::memory_order_relaxed) + handed, g_RasterPixels.load(std::memory_order_relaxed),
            g_RasterBanded.load(std::memory_order_relaxed), g_BatchRuns.load(std::memory_order_relaxed)};
}

void ResetRasterCounters()
{
    if (t_Batch != nullptr)
        t_Batch->TakeHanded();
    g_RasterDraws.store(0, std::memory_order_relaxed);
    g_RasterPixels.store(0, std::memory_order_relaxed);
    g_RasterBanded.store(0, std::memory_order_relaxed);
    g_BatchRuns.store(0, std::memory_order_relaxed);
}

std::uint16_t DepthFromValue(double value)
{
    return static_cast<std::uint16_t>(DepthFromUnits(value * kDepthScale));
}

std::uint16_t DepthFromZ(float z)
{
    return static_cast<std::uint16_t>(DepthFromUnits(DepthValueOfZ(z) * kDepthScale));
}

bool DrawPrimitive(const RenderTarget& target, const RasterState& state, PrimitiveType type,
                   const RasterVertex* vertices, std::uint32_t vertexCount)
{
    return Draw(target, state, type, vertices, vertexCount, nullptr, 0);
}

bool DrawIndexedPrimitive(const RenderTarget& target, const RasterState& state, PrimitiveType type,
                          const RasterVertex* vertices, std::uint32_t vertexCount, const std::uint16_t* indices,
                          std::uint32_t indexCount)
{
    if (!indices)
        return false;
    return Draw(target, state, type, vertices, vertexCount, indices, indexCount);
}

void FillDepth(PixelBuffer& depth, const Rect& rect, std::uint16_t value)
{
    FlushDrawBatchFor(depth);
    if (depth.Format() != PixelFormat::Depth16)
        return;
    FillColor16(depth, rect, value);
}

void FillColor16(PixelBuffer& buffer, const Rect& rect, std::uint16_t value)
{
    FlushDrawBatchFor(buffer);
    if (BytesPerPixel(buffer.Format()) != 2)
        return;
    const Rect r = ClipToBuffer(buffer, rect);
    if (r.Empty())
        return;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(buffer.Row16(y) + r.left, buffer.Row16(y) + r.right, value);
}

void ClearDepth(PixelBuffer& depth, const Rect* rects, std::uint32_t rectCount, float z)
{
    const std::uint16_t value = DepthFromZ(z);
    if (!rects || rectCount == 0) {
        FillDepth(depth, Rect{0, 0, depth.Width(), depth.Height()}, value);
        return;
    }
    for (std::uint32_t i = 0; i < rectCount; ++i)
        FillDepth(depth, rects[i], value);
}

void BlitSelf16(PixelBuffer& buffer, Rect src, int x, int y)
{
    FlushDrawBatchFor(buffer);
    if (BytesPerPixel(buffer.Format()) != 2)
        return;
    // Clip the source to the buffer, then the destination, moving both together.
    if (src.left < 0) { x -= src.left; src.left = 0; }
    if (src.top < 0) { y -= src.top; src.top = 0; }
    if (x < 0) { src.left -= x; x = 0; }
    if (y < 0) { src.top -= y; y = 0; }
    src.right = std::min({src.right, buffer.Width(), src.left + (buffer.Width() - x)});
    src.bottom = std::min({src.bottom, buffer.Height(), src.top + (buffer.Height() - y)});
    if (src.Empty())
        return;
    const int w = src.Width(), h = src.Height();
    const std::size_t bytes = static_cast<std::size_t>(w) * 2;
    if (y > src.top) { // moving down: copy bottom rows first
        for (int r = h - 1; r >= 0; --r)
            std::memmove(buffer.Row16(y + r) + x, buffer.Row16(src.top + r) + src.left, bytes);
    } else {
        for (int r = 0; r < h; ++r)
            std::memmove(buffer.Row16(y + r) + x, buffer.Row16(src.top + r) + src.left, bytes);
    }
}

} // namespace plat
