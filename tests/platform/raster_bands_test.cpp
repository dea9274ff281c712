// Drawing in bands on the pool of drawing threads: many draws one after another, as a frame hands
// them over, drawn at once or recorded and run together, give the one-thread picture whatever the
// size of the pool. Built into the
// ThreadSanitizer program too, which watches the pool's hand-over between the drawing thread and
// its workers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/raster.h"
#include "platform/surface.h"
#include "platform/texture.h"

namespace raster_bands_test {

namespace {

using plat::PixelBuffer;
using plat::PixelFormat;
using plat::RasterVertex;

constexpr int kW = 320, kH = 240;

// Writes the bumpy translucent picture number seed, with keyed texels, into a 32 x 32 texture.
void Paint(plat::Texture* t, int seed)
{
    plat::TextureLock lock;
    EXPECT_TRUE(t->Lock(lock));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const unsigned v = static_cast<unsigned>(x * 37 + y * 91 + x * y * 7 + seed * 1013);
            reinterpret_cast<std::uint16_t*>(lock.bits + y * lock.pitch)[x] =
                (x + y + seed) % 11 == 0 ? std::uint16_t{0x0F0F} : static_cast<std::uint16_t>((v & 0x0FFF) | (4 + v % 12) << 12);
        }
    t->Unlock();
}

plat::Texture* MakeTexture(int seed = 0)
{
    plat::Texture* t = plat::Texture::Create(32, 32, PixelFormat::ARGB4444);
    Paint(t, seed);
    t->SetColorKey(0x0F0F);
    return t;
}

// Draw d of the sequence: a strip of quads across part of the target, placed, sized, tinted and
// filtered by d, so that large and small draws, banded and whole, follow each other.
std::vector<RasterVertex> Strip(int d)
{
    const int quads = 1 + d % 7;
    const float left = static_cast<float>((d * 53) % 200) - 40.0f, top = static_cast<float>((d * 29) % 180) - 30.0f;
    const float w = 20.0f + static_cast<float>((d * 17) % 90), h = 30.0f + static_cast<float>((d * 13) % 150);
    std::vector<RasterVertex> v;
    for (int q = 0; q <= quads; ++q)
        for (int row = 0; row < 2; ++row) {
            RasterVertex p{};
            p.x = left + w * static_cast<float>(q) + 0.37f;
            p.y = top + h * static_cast<float>(row) + static_cast<float>(q % 3) * 3.3f;
            p.z = 0.2f + 0.001f * static_cast<float>(d % 300) + 0.01f * static_cast<float>(row);
            p.diffuse = 0x80FFFFFFu ^ static_cast<std::uint32_t>(d * 0x010305);
            p.u = 0.1f * static_cast<float>(q) + 0.05f * static_cast<float>(d % 5);
            p.v = static_cast<float>(row) * 1.7f;
            v.push_back(p);
        }
    return v;
}

// Clears color and depth and gives the target over both.
plat::RenderTarget ClearedTarget(PixelBuffer& color, PixelBuffer& depth)
{
    plat::FillColor16(color, {0, 0, kW, kH}, 0x39E7);
    plat::FillDepth(depth, {0, 0, kW, kH}, 0xFFFF);
    plat::RenderTarget target;
    target.color = &color;
    target.depth = &depth;
    target.viewport = {0, 0, kW, kH};
    return target;
}

// Keyed, depth-tested and blended by the texels' alpha, as the frame's sprites.
plat::RasterState TranslucentSprites()
{
    plat::RasterState st;
    st.zEnable = true;
    st.zWrite = true;
    st.colorKey = true;
    st.alphaBlend = true;
    st.srcBlend = plat::BlendFactor::SrcAlpha;
    st.destBlend = plat::BlendFactor::InvSrcAlpha;
    st.colorOp = plat::TextureOp::Modulate;
    return st;
}

// The colour and depth rows, one after the other.
std::vector<std::uint16_t> Picture(const PixelBuffer& color, const PixelBuffer& depth)
{
    std::vector<std::uint16_t> picture;
    for (int y = 0; y < kH; ++y) {
        picture.insert(picture.end(), color.Row16(y), color.Row16(y) + kW);
        picture.insert(picture.end(), depth.Row16(y), depth.Row16(y) + kW);
    }
    return picture;
}

// batch: the draws are recorded and run at the end (or when the texture changes), as a frame's
// are; mixed: every fourth draw is opaque (the modulated copy's path) and the texture's pixels
// change half-way; fogged: every fifth draw tests no depths, as the fog over the map.
std::vector<std::uint16_t> Draw(int threads, plat::Texture* texture, std::uint64_t& banded, bool batch = false,
                                bool mixed = false, bool fogged = false)
{
    plat::SetRasterThreads(threads);
    plat::ResetRasterCounters();
    PixelBuffer color(kW, kH, PixelFormat::RGB565), depth(kW, kH, PixelFormat::Depth16);
    const plat::RenderTarget target = ClearedTarget(color, depth);
    plat::RasterState st = TranslucentSprites();
    st.texture = texture;
    if (batch)
        plat::BeginDrawBatch();
    for (int d = 0; d < 300; ++d) {
        st.magFilter = d % 2 ? plat::TextureFilter::Linear : plat::TextureFilter::Point;
        st.zFunc = d % 3 ? plat::CompareFunc::LessEqual : plat::CompareFunc::Always;
        st.alphaBlend = !(mixed && d % 4 == 0);
        st.zEnable = !(fogged && d % 5 == 0);
        if (!st.alphaBlend)
            st.magFilter = plat::TextureFilter::Point;
        if (mixed && d == 150) {
            plat::TextureLock lock;
            EXPECT_TRUE(texture->Lock(lock));
            for (int y = 0; y < 32; y += 3)
                reinterpret_cast<std::uint16_t*>(lock.bits + y * lock.pitch)[y] = 0xF0F0;
            texture->Unlock();
        }
        const std::vector<RasterVertex> v = Strip(d);
        EXPECT_TRUE(plat::DrawPrimitive(target, st, plat::PrimitiveType::TriangleStrip, v.data(),
                                        static_cast<std::uint32_t>(v.size())));
    }
    if (batch)
        plat::EndDrawBatch();
    banded = plat::ReadRasterCounters().banded;
    return Picture(color, depth);
}

TEST(RasterBands, BackToBackDrawsOnAnyPoolGiveTheOnePicture)
{
    plat::Texture* texture = MakeTexture();
    std::uint64_t banded = 0;
    const std::vector<std::uint16_t> one = Draw(1, texture, banded);
    EXPECT_EQ(banded, 0u);
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(Draw(threads, texture, banded) == one);
        EXPECT_GT(banded, 100u) << "most draws are large enough for bands";
    }
    // A pool made smaller and larger again between pictures keeps drawing the same.
    EXPECT_TRUE(Draw(8, texture, banded) == one);
    plat::SetRasterThreads(1);
    texture->Release();
}

TEST(RasterBands, ARecordedBatchGivesThePictureDrawnDrawByDraw)
{
    // Each draw has a colour of its own: more colours than a texture keeps tables for, so the
    // batch must keep the ones its draws read; the texture changing half-way runs what was
    // recorded first.
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "opaque and translucent draws, the texture changing" : "translucent draws");
        plat::Texture* reference = MakeTexture();
        std::uint64_t banded = 0;
        const std::vector<std::uint16_t> one = Draw(1, reference, banded, false, mixed);
        reference->Release();
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            plat::Texture* texture = MakeTexture();
            EXPECT_TRUE(Draw(threads, texture, banded, true, mixed) == one);
            if (threads > 1)
                EXPECT_GT(banded, 100u) << "the recorded draws ran in bands";
            texture->Release();
        }
    }
    plat::SetRasterThreads(1);
}

TEST(RasterBands, DrawsWithoutTheDepthTestGoWithTheRecordingOfTheirTarget)
{
    // Draws onto the recorded colour buffer that leave the depths alone are recorded with the
    // others: the recording runs no more often than without them (when a texture has no table left
    // for a new colour), and its picture is the one drawn at once.
    plat::Texture* reference = MakeTexture();
    std::uint64_t banded = 0;
    const std::vector<std::uint16_t> one = Draw(1, reference, banded, false, false, true);
    reference->Release();
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        plat::Texture* texture = MakeTexture();
        Draw(threads, texture, banded, true);
        const std::uint64_t runs = plat::ReadRasterCounters().batchRuns;
        texture->Release();
        texture = MakeTexture();
        EXPECT_TRUE(Draw(threads, texture, banded, true, false, true) == one);
        EXPECT_EQ(plat::ReadRasterCounters().batchRuns, runs);
        texture->Release();
    }
    plat::SetRasterThreads(1);
}

// Every draw handed over is counted once, drawn at once or recorded; the recording thread reads
// its recorded draws counted before they have run, and a reset while it records forgets those
// handed before the reset, as it does draws drawn at once.
TEST(RasterBands, EveryDrawHandedOverIsCountedOnceRecordedOrNot)
{
    struct Case {
        int threads;
        bool batch;
    };
    plat::Texture* texture = MakeTexture();
    for (const Case c : {Case{1, false}, Case{4, false}, Case{1, true}, Case{2, true}, Case{4, true}, Case{8, true}}) {
        SCOPED_TRACE(testing::Message() << c.threads << (c.batch ? " threads, recorded" : " threads, at once"));
        plat::SetRasterThreads(c.threads);
        plat::ResetRasterCounters();
        PixelBuffer color(kW, kH, PixelFormat::RGB565), depth(kW, kH, PixelFormat::Depth16);
        const plat::RenderTarget target = ClearedTarget(color, depth);
        plat::RasterState st = TranslucentSprites();
        st.texture = texture;
        if (c.batch)
            plat::BeginDrawBatch();
        for (int d = 0; d < 100; ++d) {
            if (d == 40) {
                EXPECT_EQ(plat::ReadRasterCounters().draws, 40u);
                plat::ResetRasterCounters();
            }
            const std::vector<RasterVertex> v = Strip(d);
            EXPECT_TRUE(plat::DrawPrimitive(target, st, plat::PrimitiveType::TriangleStrip, v.data(),
                                            static_cast<std::uint32_t>(v.size())));
        }
        EXPECT_EQ(plat::ReadRasterCounters().draws, 60u) << "before the recording ran";
        if (c.batch)
            plat::EndDrawBatch();
        EXPECT_EQ(plat::ReadRasterCounters().draws, 60u) << "after the recording ran";
        EXPECT_GT(plat::ReadRasterCounters().pixels, 0u);
    }
    plat::SetRasterThreads(1);
    texture->Release();
}

// A frame of more textures than a thread could hold locks for (the frame's units and fog), recorded
// and run in one go while other threads fill and let go of them. others: a thread holding a
// reference to every texture lets go of it once the draws are recorded (the recording alone keeps
// them), and another rewrites the first half with their own pixels, again and again, while the
// recording runs. The same picture as drawn at once, with no race and no texture freed early.
std::vector<std::uint16_t> DrawManyTextures(int threads, bool others)
{
    constexpr int kTextures = 96, kWritten = kTextures / 2;
    std::vector<plat::Texture*> textures;
    for (int k = 0; k < kTextures; ++k)
        textures.push_back(MakeTexture(k));
    plat::SetRasterThreads(threads);
    PixelBuffer color(kW, kH, PixelFormat::RGB565), depth(kW, kH, PixelFormat::Depth16);
    const plat::RenderTarget target = ClearedTarget(color, depth);
    plat::RasterState st = TranslucentSprites();

    std::atomic<bool> recorded{false}, stop{false};
    std::thread releaser, writer;
    if (others) {
        for (int k = 0; k < kTextures; ++k)
            textures[static_cast<std::size_t>(k)]->AddRef();
        for (int k = 0; k < kWritten; ++k)
            textures[static_cast<std::size_t>(k)]->AddRef();
        releaser = std::thread([&] {
            while (!recorded.load())
                std::this_thread::yield();
            for (plat::Texture* t : textures)
                t->Release();
        });
        writer = std::thread([&] {
            for (int round = 0; round < 1000 && !stop.load(); ++round)
                for (int k = 0; k < kWritten; ++k)
                    Paint(textures[static_cast<std::size_t>(k)], k);
            for (int k = 0; k < kWritten; ++k)
                textures[static_cast<std::size_t>(k)]->Release();
        });
    }
    plat::BeginDrawBatch();
    for (int d = 0; d < 300; ++d) {
        st.texture = textures[static_cast<std::size_t>(d % kTextures)];
        st.magFilter = d % 2 ? plat::TextureFilter::Linear : plat::TextureFilter::Point;
        const std::vector<RasterVertex> v = Strip(d);
        EXPECT_TRUE(plat::DrawPrimitive(target, st, plat::PrimitiveType::TriangleStrip, v.data(),
                                        static_cast<std::uint32_t>(v.size())));
    }
    // This thread lets go of its own references with the draws still recorded.
    for (plat::Texture* t : textures)
        t->Release();
    if (others) {
        recorded.store(true);
        releaser.join();
    }
    plat::EndDrawBatch();
    if (others) {
        stop.store(true);
        writer.join();
    }
    plat::SetRasterThreads(1);
    return Picture(color, depth);
}

TEST(RasterBands, ARecordingOfManyTexturesOthersFillAndLetGoOfGivesThePictureDrawnAtOnce)
{
    const std::vector<std::uint16_t> one = DrawManyTextures(1, false);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(DrawManyTextures(threads, true) == one);
    }
}

// A frame with the copies a game frame makes between its colour buffer and other surfaces: a keyed
// picture onto it, a piece of it into a small surface (the cursor's background), a picture onto it
// that changes half-way, the small surface back onto it, and the whole of it onto the screen.
// Returns the screen, the frame, its depths and the small surface; runs, how often the recording ran.
std::vector<std::uint16_t> DrawWithCopies(int threads, plat::Texture* texture, std::uint64_t& runs)
{
    plat::SetRasterThreads(threads);
    plat::ResetRasterCounters();
    plat::Surface back(kW, kH, PixelFormat::RGB565), zbuffer(kW, kH, PixelFormat::Depth16);
    plat::Surface screen(kW, kH, PixelFormat::RGB565), under(64, 48, PixelFormat::RGB565), picture(96, 80, PixelFormat::RGB565);
    {
        plat::LockedArea a;
        EXPECT_TRUE(picture.Lock(nullptr, a));
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x)
                reinterpret_cast<std::uint16_t*>(a.bits + y * a.pitch)[x] =
                    (x * y) % 7 == 0 ? std::uint16_t{0xF81F} : static_cast<std::uint16_t>(x * 683 + y * 1291);
        picture.Unlock();
        picture.SetColorKey(0xF81F);
    }
    back.ColorFill(nullptr, 0x39E7);
    plat::FillDepth(zbuffer.DrawTarget(), {0, 0, kW, kH}, 0xFFFF);
    plat::RenderTarget target;
    target.color = &back.DrawTarget();
    target.depth = &zbuffer.DrawTarget();
    target.viewport = {0, 0, kW, kH};
    plat::RasterState st;
    st.zEnable = true;
    st.colorKey = true;
    st.alphaBlend = true;
    st.srcBlend = plat::BlendFactor::SrcAlpha;
    st.destBlend = plat::BlendFactor::InvSrcAlpha;
    st.texture = texture;
    plat::BeginDrawBatch();
    for (int d = 0; d < 120; ++d) {
        // One tint for every draw: the texture keeps its table for the whole frame, and only the
        // copies decide when the recording runs.
        std::vector<RasterVertex> v = Strip(d);
        for (RasterVertex& p : v)
            p.diffuse = 0xC0E0F0FFu;
        EXPECT_TRUE(plat::DrawPrimitive(target, st, plat::PrimitiveType::TriangleStrip, v.data(),
                                        static_cast<std::uint32_t>(v.size())));
        if (d == 40)
            EXPECT_TRUE(back.BltFast(30, 50, picture, nullptr, true));
        if (d == 95) {
            const plat::Rect piece{100, 90, 164, 138};
            EXPECT_TRUE(under.BltFast(0, 0, back, &piece, false));
        }
        if (d == 80) {
            const plat::Rect part{8, 4, 96, 80};
            EXPECT_TRUE(back.BltFast(200, 150, picture, &part, false));
        }
        if (d == 90) {
            plat::LockedArea a;
            EXPECT_TRUE(picture.Lock(nullptr, a));
            for (int y = 0; y < 80; y += 2)
                reinterpret_cast<std::uint16_t*>(a.bits + y * a.pitch)[y] = 0x07E0;
            picture.Unlock();
            EXPECT_TRUE(back.BltFast(150, 20, picture, nullptr, true));
        }
        if (d == 100)
            EXPECT_TRUE(back.BltFast(10, 170, under, nullptr, false));
    }
    EXPECT_TRUE(screen.BltFast(0, 0, back, nullptr, false));
    plat::EndDrawBatch();
    runs = plat::ReadRasterCounters().batchRuns;
    std::vector<std::uint16_t> out;
    for (const plat::Surface* s : {&screen, &back, &zbuffer, &under})
        for (int y = 0; y < s->Height(); ++y)
            out.insert(out.end(), s->Pixels().Row16(y), s->Pixels().Row16(y) + s->Width());
    return out;
}

// The drawing on several threads gives one thread's picture, the recording running `runs` times.
void ExpectOneThreadsPicture(std::vector<std::uint16_t> (*draw)(int, plat::Texture*, std::uint64_t&),
                             std::uint64_t runs)
{
    plat::Texture* texture = MakeTexture();
    std::uint64_t ran = 0;
    const std::vector<std::uint16_t> one = draw(1, texture, ran);
    EXPECT_EQ(ran, 0u);
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(draw(threads, texture, ran) == one);
        EXPECT_EQ(ran, runs);
    }
    plat::SetRasterThreads(1);
    texture->Release();
}

TEST(RasterBands, CopiesRecordedWithTheDrawsGiveThePictureCopiedAtOnce)
{
    // The picture changing and the small surface read after a copy wrote it run what was
    // recorded; the copies onto and from the frame and onto the screen do not.
    ExpectOneThreadsPicture(DrawWithCopies, 3);
}

// A frame whose recordings start with a copy, as a game frame's do: the kept map picture onto the
// frame before any draw, then the draws (the first of them bringing the depth buffer), a piece of
// the frame read and written by hand (the minimap's dots), a keyed picture onto it and more draws,
// and last, with nothing else recorded, the frame onto the screen. Returns the screen, the frame
// and its depths; runs, how often the recording ran.
std::vector<std::uint16_t> DrawFromACopy(int threads, plat::Texture* texture, std::uint64_t& runs)
{
    plat::SetRasterThreads(threads);
    plat::ResetRasterCounters();
    plat::Surface screen(kW, kH, PixelFormat::RGB565), zbuffer(kW, kH, PixelFormat::Depth16);
    plat::Surface layer(kW, kH, PixelFormat::RGB565), picture(96, 80, PixelFormat::RGB565);
    plat::Surface* back = screen.CreateBackBuffer();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            layer.Pixels().Row16(y)[x] = static_cast<std::uint16_t>(x * 211 + y * 1733);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 96; ++x)
            picture.Pixels().Row16(y)[x] =
                (x + 2 * y) % 5 == 0 ? std::uint16_t{0xF81F} : static_cast<std::uint16_t>(x * 977 + y * 59);
    picture.SetColorKey(0xF81F);
    plat::FillDepth(zbuffer.DrawTarget(), {0, 0, kW, kH}, 0xFFFF);
    plat::RenderTarget target;
    target.color = &back->DrawTarget();
    target.depth = &zbuffer.DrawTarget();
    target.viewport = {0, 0, kW, kH};
    plat::RasterState st = TranslucentSprites();
    st.texture = texture;
    auto draw = [&](int from, int to) {
        for (int d = from; d < to; ++d) {
            std::vector<RasterVertex> v = Strip(d);
            for (RasterVertex& p : v)
                p.diffuse = 0xC0E0F0FFu;
            EXPECT_TRUE(plat::DrawPrimitive(target, st, plat::PrimitiveType::TriangleStrip, v.data(),
                                            static_cast<std::uint32_t>(v.size())));
        }
    };
    plat::BeginDrawBatch();
    EXPECT_TRUE(back->BltFast(0, 0, layer, nullptr, false));
    draw(0, 60);
    plat::LockedArea a;
    const plat::Rect piece{200, 140, 264, 204};
    EXPECT_TRUE(back->Lock(&piece, a));
    for (int y = 0; y < 64; y += 3)
        reinterpret_cast<std::uint16_t*>(a.bits + y * a.pitch)[y] = 0x07E0;
    back->Unlock();
    EXPECT_TRUE(back->BltFast(40, 60, picture, nullptr, true));
    draw(60, 90);
    // The frame is read: what is recorded runs, and the screen's copy starts the next recording.
    static_cast<void>(back->Pixels());
    EXPECT_TRUE(screen.Flip());
    plat::EndDrawBatch();
    runs = plat::ReadRasterCounters().batchRuns;
    std::vector<std::uint16_t> out;
    for (const plat::Surface* s : {&screen, back, &zbuffer})
        for (int y = 0; y < s->Height(); ++y)
            out.insert(out.end(), s->Pixels().Row16(y), s->Pixels().Row16(y) + s->Width());
    return out;
}

TEST(RasterBands, RecordingsThatStartWithACopyGiveThePictureCopiedAtOnce)
{
    // The lock, the read and the end: the copies that start a recording go with it, and the
    // first draw after the kept picture's copy takes the depth buffer without a run.
    ExpectOneThreadsPicture(DrawFromACopy, 3);
}

} // namespace

} // namespace raster_bands_test
