/*
 * Checks the software-drawn Direct3D layer: start-up and its failure paths, texture creation and
 * colour keys, render states, drawing, clearing, and the record of screen parts already covered by
 * opaque rectangles. Most tests install a device profile, open an in-memory back surface,
 * initialise the device and then inspect pixels, depths or log text. Device, Z-buffer and display
 * are reached through globals, so the profile and the surface must be in place before
 * initialisation, and the device must be freed before the surface goes. One test runs the same
 * start-up on a real display object and follows a change of mode.
 */
#include "devices/d3d_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_log.h"
#include "devices/display.h"
#include "sprite_pixels.h"
#include "test_support.h"

namespace d3d_device_test {

namespace {

// The log written since the object was made.
class LogSince {
public:
    // Remembers the log's length, not its text. Make the object before the call under test, since
    // earlier tests may have left the same messages in the log.
    LogSince() : m_Start(testsupport::ReadText(g_ErrorLog.FileName()).size()) {}
    std::string Text() const
    {
        const std::string all = testsupport::ReadText(g_ErrorLog.FileName());
        // If the file has become shorter than the remembered length, the answer is empty, where
        // substr would throw for a start past the end.
        return all.size() > m_Start ? all.substr(m_Start) : std::string();
    }

private:
    std::size_t m_Start;
};

// A display with a back surface of the given format, and the device profile restored afterwards.
class DeviceTest : public testing::Test {
protected:
    // Sets up what initialisation reads from globals. Calling it again replaces the back surface,
    // so an initialised device has to be freed first or its Z-buffer would be attached to a
    // surface that no longer exists.
    void Open(plat::PixelFormat format = plat::PixelFormat::RGB565, int w = 64, int h = 48)
    {
        m_Back = std::make_unique<plat::Surface>(w, h, format);
        g_pDD = &m_Display;
        g_pDDSBack = m_Back.get();
        g_ScreenWidth = static_cast<std::uint16_t>(w);
        g_ScreenHeight = static_cast<std::uint16_t>(h);
        // The channel layout the display derives from its back surface's masks.
        const bool is565 = format == plat::PixelFormat::RGB565;
        // In 565 red takes the top five bits from bit 11 and green has six; in 555 red starts at
        // bit 10 and green has five. Key colours and display conversions depend on these values.
        g_RedShift = is565 ? 11 : 10;
        g_GreenShift = 5;
        g_BlueShift = 0;
        g_RedBits = g_BlueBits = 5;
        g_GreenBits = is565 ? 6 : 5;
    }
    void TearDown() override
    {
        // Freeing comes first because it detaches the Z-buffer through g_pDDSBack, which is
        // cleared below. This also runs after a test has freed the device itself, so a second free
        // must do no harm.
        Direct3DFree();
        // The profile is global; without this, a test that removed devices or formats would make
        // later ones fail to initialise.
        SetD3DDeviceProfile(SoftwareDeviceProfile());
        g_pDDSBack = nullptr;
        g_pDD = nullptr;
        g_ScreenWidth = g_ScreenHeight = 0;
        g_RedShift = g_GreenShift = g_BlueShift = 0;
        g_RedBits = g_GreenBits = g_BlueBits = 0;
    }

    TDisplayDevice m_Display;
    std::unique_ptr<plat::Surface> m_Back;
};

TPixelFormatDesc Desc(plat::PixelFormat f) { return DescFromPixelFormat(f); }

TEST_F(DeviceTest, InitOnTheSoftwareDeviceSetsTheStartState)
{
    Open();
    ASSERT_TRUE(Direct3DInit());
    ASSERT_NE(g_pD3DDevice, nullptr);
    EXPECT_EQ(g_pD3DDevice->Kind(), D3DDeviceKind::Hal);
    ASSERT_NE(g_pZBuffer, nullptr);
    EXPECT_EQ(g_pDDSBack->AttachedDepth(), g_pZBuffer);
    EXPECT_EQ(g_pZBuffer->Format(), plat::PixelFormat::Depth16);
    EXPECT_EQ(g_pZBuffer->Width(), 64);
    // The new Z-buffer must start at the greatest depth everywhere, or the first draws with the
    // depth test on would be compared with leftover values.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(g_pZBuffer->Pixels().Row16(y)[x], 0xFFFF);
    // These are the states right after initialisation, before any drawing. Code that relies on a
    // state without setting it relies on this table.
    const struct {
        D3DState state;
        std::uint32_t value;
    } expected[] = {
        {D3DState::ColorKeyEnable, 1}, {D3DState::DestBlend, 6}, {D3DState::SrcBlend, 5},
        {D3DState::AlphaRef, 0},       {D3DState::AlphaFunc, 6}, {D3DState::AlphaBlendEnable, 0},
        {D3DState::AlphaTestEnable, 0}, {D3DState::ZEnable, 0},  {D3DState::ZWriteEnable, 0},
        {D3DState::Clipping, 0},
    };
    for (const auto& e : expected)
        EXPECT_EQ(g_pD3DDevice->GetRenderState(e.state), e.value) << static_cast<int>(e.state);
    EXPECT_EQ(g_pD3DDevice->Viewport().width, 64u);
    EXPECT_EQ(g_pD3DDevice->Viewport().height, 48u);
    EXPECT_EQ(g_bLinearMagFilter, 1);
    EXPECT_EQ(g_bTextureOpsSupported, 1);
    // The alpha masks tell the three formats apart: one top bit, the top four bits, and the top
    // eight bits.
    EXPECT_EQ(g_TexFormat1555.alphaMask, 0x8000u);
    EXPECT_EQ(g_TexFormat4444.alphaMask, 0xF000u);
    EXPECT_EQ(g_TexFormat8888.alphaMask, 0xFF000000u);

    // Free releases everything and detaches the Z-buffer; a second init works again.
    Direct3DFree();
    // The globals have to become null, not just be released, since other code uses them to reach
    // the device.
    EXPECT_EQ(g_pD3DDevice, nullptr);
    EXPECT_EQ(g_pZBuffer, nullptr);
    EXPECT_EQ(g_pD3D, nullptr);
    EXPECT_EQ(g_pDDSBack->AttachedDepth(), nullptr);
    EXPECT_TRUE(Direct3DInit());
}

TEST_F(DeviceTest, TextureFormatEnumeration)
{
    const TPixelFormatDesc f4444 = Desc(plat::PixelFormat::ARGB4444), f1555 = Desc(plat::PixelFormat::ARGB1555),
                           f8888 = Desc(plat::PixelFormat::ARGB8888), f565 = Desc(plat::PixelFormat::RGB565);
    TPixelFormatDesc f4444b = f4444;
    f4444b.redMask = 0x000F; // a second 4444 layout listed later
    // Red and blue have changed places with respect to the first 4444 layout, so the red mask
    // alone shows which of the two was kept.
    f4444b.blueMask = 0x0F00;
    TPixelFormatDesc rgba5551 = f1555;
    // The single alpha bit moves from the top to the bottom. It is the number of alpha bits that
    // makes this a 1555 format, not where the bit lies.
    rgba5551.alphaMask = 0x0001;
    TPixelFormatDesc noAlphaFlag = f1555;
    noAlphaFlag.flags = kPixelFlagRgb; // a mask without the alpha flag does not count
    struct Case {
        const char* name;
        std::vector<TPixelFormatDesc> formats;
        bool ok;
        // Null for rows that succeed; these compare the 4444 red mask instead. For failing rows
        // red4444 is not looked at.
        const char* log;
        std::uint32_t red4444;
    };
    // Both 1555 and 4444 are required, while 8888 and 565 may be absent. The order of the list
    // matters for 4444 alone, where a later entry replaces an earlier one.
    const Case cases[] = {
        {"all", {f565, f1555, f4444, f8888}, true, nullptr, 0x0F00},
        {"last 4444 wins", {f1555, f4444, f4444b}, true, nullptr, 0x000F},
        {"no 8888 is fine", {f4444, f1555}, true, nullptr, 0x0F00},
        {"alpha in bit 0 counts as 1555", {rgba5551, f4444}, true, nullptr, 0x0F00},
        {"no 1555", {f565, f4444, f8888}, false, "Pixel format 1555 not found!", 0},
        {"1555 without alpha flag", {noAlphaFlag, f4444}, false, "Pixel format 1555 not found!", 0},
        {"no 4444", {f1555, f8888}, false, "Pixel format 4444 not found!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TD3DDeviceProfile p = SoftwareDeviceProfile();
        p.textureFormats = c.formats;
        SetD3DDeviceProfile(p);
        Open();
        // Made after Open and before the initialisation, so a message from the previous row cannot
        // satisfy this one.
        LogSince log;
        EXPECT_EQ(Direct3DInit(), c.ok);
        if (c.log)
            EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
        else
            EXPECT_EQ(g_TexFormat4444.redMask, c.red4444);
        // Has to happen before the next Open replaces the back surface that the Z-buffer is
        // attached to.
        Direct3DFree();
    }
}

TEST_F(DeviceTest, ZBufferFormatChoice)
{
    const TPixelFormatDesc plain = Desc(plat::PixelFormat::Depth16);
    TPixelFormatDesc withStencil = plain;
    withStencil.flags |= kPixelFlagStencil;
    withStencil.greenMask = 0x1;
    TPixelFormatDesc deep = plain;
    deep.bitCount = 32;
    // Only a format whose flags are exactly "depth" and whose depth is 16 bits is taken; the
    // first one stops the enumeration.
    TPixelFormatDesc found;
    bool have = false;
    // True asks for the next format and false ends the enumeration. A rejected format returns true
    // and leaves the found flag alone.
    EXPECT_TRUE(ZBufferFormatCallback(withStencil, found, have));
    EXPECT_TRUE(ZBufferFormatCallback(deep, found, have));
    EXPECT_FALSE(have);
    EXPECT_FALSE(ZBufferFormatCallback(plain, found, have));
    EXPECT_TRUE(have);
    EXPECT_EQ(found.flags, kPixelFlagZBuffer);

    TD3DDeviceProfile p = SoftwareDeviceProfile();
    p.zBufferFormats = {withStencil, deep, plain};
    SetD3DDeviceProfile(p);
    Open();
    EXPECT_TRUE(Direct3DInit());
    Direct3DFree();

    // With nothing acceptable in the list, initialisation as a whole fails; it does not go on
    // without a Z-buffer.
    p.zBufferFormats = {withStencil, deep};
    SetD3DDeviceProfile(p);
    LogSince log;
    EXPECT_FALSE(Direct3DInit());
    EXPECT_NE(log.Text().find("EnumZBufferFormats() FAILED"), std::string::npos);
}

TEST_F(DeviceTest, DeviceFallbacksAndTheirLogLines)
{
    struct Case {
        bool hal, mmx, rgb;
        bool ok;
        // Compared only when initialisation succeeds, so its value in the failing row has no
        // effect.
        D3DDeviceKind kind;
        std::vector<std::string> lines;
    };
    // Devices are tried in the order HAL, MMX, RGB, and each failure adds its own line. The lists
    // need not be complete, since each named line is searched for by itself.
    const Case cases[] = {
        {false, true, true, true, D3DDeviceKind::Mmx, {"Failed to create a HAL device, trying MMX."}},
        {false, false, true, true, D3DDeviceKind::Rgb,
         {"Failed to create a HAL device, trying MMX.", "Failed to create an MMX device, trying RGB"}},
        {false, false, false, false, D3DDeviceKind::Rgb,
         {"Failed to create an MMX device, trying RGB", "Failed to create an RGB device.",
          "No Direct3D Devices are available"}},
    };
    for (const Case& c : cases) {
        TD3DDeviceProfile p = SoftwareDeviceProfile();
        p.halDevice = c.hal;
        p.mmxDevice = c.mmx;
        p.rgbDevice = c.rgb;
        SetD3DDeviceProfile(p);
        Open();
        LogSince log;
        ASSERT_EQ(Direct3DInit(), c.ok);
        if (c.ok)
            EXPECT_EQ(g_pD3DDevice->Kind(), c.kind);
        for (const std::string& line : c.lines)
            EXPECT_NE(log.Text().find(line), std::string::npos) << line;
        Direct3DFree();
    }
}

TEST_F(DeviceTest, InitWithoutADisplayFails)
{
    // Open has not been called yet, so there is no display object and the very first step of
    // initialisation fails.
    LogSince log;
    EXPECT_FALSE(Direct3DInit());
    EXPECT_NE(log.Text().find("Direct3D QueryInterface() Failed"), std::string::npos);
    // A back surface that already carries a Z-buffer cannot take another.
    Open();
    plat::Surface other(64, 48, plat::PixelFormat::Depth16);
    g_pDDSBack->AttachDepth(&other);
    // A second marker is needed because the first one would still include the messages of the
    // failed attempt above.
    LogSince log2;
    EXPECT_FALSE(Direct3DInit());
    EXPECT_NE(log2.Text().find("Attaching Z-buffer FAILED"), std::string::npos);
    // The local depth surface is destroyed when the test body ends, before TearDown runs.
    // Detaching it here keeps the back surface from pointing at it.
    g_pDDSBack->AttachDepth(nullptr);
}

// Sides grow to the next power of two, with 2 as the smallest result and 512 as the largest one
// rounded to. Anything above 512 is left as it is, so 513 stays 513 and the caller cannot count on
// a power of two.
TEST(D3DTextures, RoundUpToPowerOfTwo)
{
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0, 2}, {1, 2}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {255, 256}, {511, 512}, {512, 512}, {513, 513}, {1000, 1000},
    };
    for (auto [in, out] : cases) {
        std::uint16_t w = in, h = in;
        RoundUpToPowerOfTwo(w, h);
        EXPECT_EQ(w, out) << in;
        EXPECT_EQ(h, out) << in;
    }
    // Each side is treated on its own: 5 becomes 8 although the other side is too large to be
    // rounded.
    std::uint16_t w = 5, h = 700;
    RoundUpToPowerOfTwo(w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 700);
}

// The key is magenta, written in the texture's own layout for the 16-bit alpha formats. In 1555
// full red and blue give 0x7C00 + 0x1F = 0x7C1F, and in 4444 they give 0x0F0F with alpha 0. For
// 8888 the key is the display's 16-bit magenta, so it changes with the display: 0xF81F on 565 and
// 0x7C1F on 555.
TEST_F(DeviceTest, ColourKeyPerTextureFormat)
{
    struct Case {
        plat::PixelFormat display;
        plat::PixelFormat texture;
        std::uint32_t key;
    };
    const Case cases[] = {
        {plat::PixelFormat::RGB565, plat::PixelFormat::ARGB1555, 0x7C1F},
        {plat::PixelFormat::RGB555, plat::PixelFormat::ARGB1555, 0x7C1F},
        {plat::PixelFormat::RGB565, plat::PixelFormat::ARGB4444, 0x0F0F},
        {plat::PixelFormat::RGB555, plat::PixelFormat::ARGB4444, 0x0F0F},
        {plat::PixelFormat::RGB565, plat::PixelFormat::ARGB8888, 0xF81F},
        {plat::PixelFormat::RGB555, plat::PixelFormat::ARGB8888, 0x7C1F},
    };
    for (const Case& c : cases) {
        Open(c.display);
        // No device has been initialised here; the display object that Open installs is enough to
        // create textures.
        plat::Texture* t = CreateTexture(16, 8, Desc(c.texture));
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->HasColorKey());
        EXPECT_EQ(t->ColorKey(), c.key) << static_cast<int>(c.texture) << " on " << static_cast<int>(c.display);
        EXPECT_EQ(t->Format(), c.texture);
        t->Release();

        // This kind of texture takes the display's own format, so both its format and its key
        // follow the row's display.
        plat::Texture* s = CreateTextureSurface(4, 4);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Format(), c.display);
        EXPECT_EQ(s->ColorKey(), c.display == plat::PixelFormat::RGB565 ? 0xF81Fu : 0x7C1Fu);
        s->Release();
    }
    // A key passed by the caller is stored as given, not replaced by magenta.
    plat::Texture* own = CreateTextureWithAlpha(4, 4, Desc(plat::PixelFormat::ARGB4444), 0x1234);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ColorKey(), 0x1234u);
    own->Release();
    // Without a display object, or for a format the device does not draw, nothing is made.
    EXPECT_EQ(CreateTexture(4, 4, Desc(plat::PixelFormat::Depth16)), nullptr);
    EXPECT_EQ(CreateTexture(0, 4, Desc(plat::PixelFormat::ARGB4444)), nullptr);
    // Cleared last, because every creation above needs the display object.
    g_pDD = nullptr;
    EXPECT_EQ(CreateTexture(4, 4, Desc(plat::PixelFormat::ARGB4444)), nullptr);
}

TEST_F(DeviceTest, CreateTexture4444CopiesRowsAtThePitchWithoutKey)
{
    Open();
    ASSERT_TRUE(Direct3DInit());
    const auto pixels = sampledata::MakeCoordinatePattern4444(5, 3); // odd width: the pitch is wider
    plat::Texture* t = CreateTexture4444(pixels.data(), 5, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->HasColorKey());
    // Five pixels take 10 bytes, but the texture's rows are longer. The source rows are packed, so
    // copying everything as one block would shift each row after the first.
    EXPECT_GT(t->Pixels().Pitch(), 10);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(t->Pixels().Row16(y)[x], pixels[y * 5 + x]);
    t->Release();
    EXPECT_EQ(CreateTexture4444(nullptr, 5, 3), nullptr);
}

TEST_F(DeviceTest, DeviceDrawsAndClearsThroughItsStates)
{
    Open();
    ASSERT_TRUE(Direct3DInit());
    TD3DDevice& dev = *g_pD3DDevice;
    // Out-of-range values are refused and change nothing.
    EXPECT_FALSE(dev.SetRenderState(D3DState::ZFunc, 0));
    EXPECT_FALSE(dev.SetRenderState(D3DState::ZFunc, 9));
    EXPECT_FALSE(dev.SetRenderState(D3DState::SrcBlend, 13));
    EXPECT_FALSE(dev.SetRenderState(D3DState::ZBias, 17));
    EXPECT_FALSE(dev.SetTextureStageState(0, D3DStageState::ColorOp, 12));
    EXPECT_FALSE(dev.SetTextureStageState(1, D3DStageState::ColorOp, 4));
    // The device's address merely serves as a non-null pointer. It is not a texture, so the call
    // must be refused because of its stage number before anything is read through it.
    EXPECT_FALSE(dev.SetTexture(1, reinterpret_cast<plat::Texture*>(&dev)));
    EXPECT_EQ(dev.GetRenderState(D3DState::ZFunc), 4u);

    // A keyed sprite drawn with the depth test on, then the Z-buffer cleared in one rectangle.
    const auto disc = sampledata::MakeKeyedDisc4444(16, 16, 15, 0, 0);
    plat::Texture* t = CreateTexture4444(disc.data(), 16, 16);
    ASSERT_NE(t, nullptr);
    // CreateTexture4444 sets no key, so without this line the disc's corners would be drawn as
    // part of the picture.
    t->SetColorKey(0x0F0F);
    ASSERT_TRUE(dev.SetTexture(0, t));
    // The caller's reference can go at once; the draw below still finds the texture because the
    // device holds it.
    t->Release(); // the device keeps its own reference
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZEnable, 1));
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZWriteEnable, 1));
    ASSERT_TRUE(dev.BeginScene());
    plat::RasterVertex q[4];
    // The corners run top left, top right, bottom left, bottom right, the order a strip of two
    // triangles needs. Bit 0 of the index picks the right side and bit 1 the bottom. The box is 16
    // pixels wide and high, one for each texel.
    const float xs[4] = {8, 24, 8, 24}, ys[4] = {4, 4, 20, 20};
    for (int i = 0; i < 4; ++i) {
        q[i].x = xs[i];
        q[i].y = ys[i];
        q[i].z = 0.5f;
        q[i].u = (i & 1) ? 0.99999f : 0.0f;
        q[i].v = (i & 2) ? 0.99999f : 0.0f;
    }
    ASSERT_TRUE(dev.DrawPrimitive(plat::PrimitiveType::TriangleStrip, q, 4, kDrawWait));
    ASSERT_TRUE(dev.EndScene());
    const plat::PixelBuffer& color = g_pDDSBack->Pixels();
    const plat::PixelBuffer& z = g_pZBuffer->Pixels();
    EXPECT_EQ(z.Row16(12)[16], plat::DepthFromZ(0.5f));
    // A texel equal to the key must leave the depth alone as well as the colour. Otherwise the
    // invisible corners of a sprite would hide what is drawn behind them later.
    EXPECT_EQ(z.Row16(4)[8], 0xFFFF); // keyed corner
    EXPECT_NE(color.Row16(12)[16], 0);
    EXPECT_EQ(color.Row16(4)[8], 0);

    const plat::Rect strip{0, 10, 64, 14};
    // The rectangle covers rows 10 to 13, its bottom row 14 being left out, so row 12 is reset and
    // row 15 keeps the sprite's depth. The given depth of 0.99999 already lands on the highest
    // 16-bit value.
    ASSERT_TRUE(dev.Clear(1, &strip, kClearZBuffer, 0, 0.99999f, 0));
    EXPECT_EQ(z.Row16(12)[16], 0xFFFF);
    EXPECT_EQ(z.Row16(15)[16], plat::DepthFromZ(0.5f));
    // A count of 0 with no rectangles clears the whole target. The 32-bit red is converted to the
    // surface's 565 layout, 0xF800.
    ASSERT_TRUE(dev.Clear(0, nullptr, kClearTarget, 0x00FF0000u, 1.0f, 0));
    EXPECT_EQ(color.Row16(0)[0], 0xF800);

    // The static layer's depth blits: a fill and a shift of the Z-buffer onto itself.
    EXPECT_TRUE(DepthFillSurface(g_pZBuffer, nullptr, 0xFFFFFFFFu));
    const plat::Rect r{0, 0, 4, 4};
    EXPECT_TRUE(DepthFillSurface(g_pZBuffer, &r, 0x1234));
    // Source and target overlap. The block at x 0..3 must end up at 4..7, and x 8 must receive the
    // old value of x 4. Copying from left to right within a row would carry 0x1234 on into x 8 and
    // beyond.
    EXPECT_TRUE(BltDepthSelf(g_pZBuffer, plat::Rect{0, 0, 60, 48}, 4, 0));
    EXPECT_EQ(z.Row16(2)[5], 0x1234);
    EXPECT_EQ(z.Row16(2)[8], 0xFFFF);
    // Depth fills refuse a colour surface, and the shift refuses a null one, by returning false.
    EXPECT_FALSE(DepthFillSurface(g_pDDSBack, nullptr, 0));
    EXPECT_FALSE(BltDepthSelf(nullptr, r, 0, 0));
}

// AddRect keeps one pixel less on each side than the rectangle covers, so a spot is called hidden
// only where the cover is certain. HidesPixels takes inclusive pixel bounds.
TEST(HiddenArea, RectanglesGiveUpAPixelEachSideAndMergeInTheirRows)
{
    THiddenArea area;
    area.Reset(40);
    area.AddRect(10, 4, 30, 20);   // centres 10.5 .. 29.5, 4.5 .. 19.5; kept: 11 .. 28, 5 .. 18
    area.AddRect(28, 10, 60, 30);  // overlaps the first from row 11 on
    area.AddRect(-5, -5, 3, 3);    // above the screen: only what lies inside is kept
    area.AddRect(5, 5, 5, 9);      // empty
    // The first two rectangles keep 11..28 and 29..58. These touch without overlapping and join
    // into 11..58, but just in rows 11 to 18, which both have; row 10 belongs to the first alone.
    // A query that reaches above the screen, or into a row with no cover, is not hidden.
    const struct {
        int x0, y0, x1, y1;
        bool hidden;
    } cases[] = {
        {11, 5, 28, 18, true},  {10, 5, 28, 18, false}, {11, 5, 29, 18, false}, {11, 4, 28, 18, false},
        {11, 11, 58, 18, true}, {11, 10, 58, 18, false}, {29, 11, 58, 28, true}, {29, 11, 58, 29, false},
        {0, 0, 1, 1, true},     {0, 0, 2, 1, false},    {5, 5, 5, 5, false},    {11, -1, 12, 6, false},
        {11, 39, 12, 40, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(area.HidesPixels(c.x0, c.y0, c.x1, c.y1), c.hidden) << c.x0 << "," << c.y0 << " .. " << c.x1 << "," << c.y1;
}

TEST_F(DeviceTest, DrawnRectanglesHideExactlyThePixelsTheDeviceDrawsForThem)
{
    // Bands sharing fractional edges, as the fog's body lays them, and lone rectangles at
    // fractions either side of pixel centres and sub-pixel steps: the area holds exactly the pixels
    // the two triangles of each rectangle cover, with no gap at the shared edges.
    Open(plat::PixelFormat::RGB565, 128, 96);
    ASSERT_TRUE(Direct3DInit());
    TD3DDevice& dev = *g_pD3DDevice;
    FillSurface(g_pDDSBack, 0);
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZEnable, 0));
    const struct {
        float left, top, right, bottom;
    } rects[] = {
        {70.455f, 8.471f, 128, 31.059f}, {41.909f, 31.059f, 128, 53.647f}, {0, 53.647f, 128, 76.235f},
        {3.53f, 2.47f, 20.03f, 6.97f},   {22.4688f, 2.5312f, 30.5312f, 7.4688f}, {-6.2f, 80.5f, 9.49f, 99.0f},
    };
    THiddenArea area;
    // Sets the number of rows and starts empty. The rows must match the screen height for the
    // comparison below to cover the whole surface.
    area.Reset(g_ScreenHeight);
    for (const auto& r : rects) {
        // Unlike AddRect, this gives up no margin. It has to apply the same pixel-centre rule as
        // the rasteriser, since one pixel too many would hide something that should show.
        area.AddDrawnRect(r.left, r.top, r.right, r.bottom);
        plat::RasterVertex v[6];
        // Two triangles that share the diagonal from top right to bottom left, listed separately
        // as a triangle list requires.
        const float xs[6] = {r.left, r.right, r.left, r.right, r.right, r.left};
        const float ys[6] = {r.top, r.top, r.bottom, r.top, r.bottom, r.bottom};
        for (int i = 0; i < 6; ++i) {
            v[i].x = xs[i];
            v[i].y = ys[i];
            v[i].diffuse = 0xFFFFFFFFu;
        }
        ASSERT_TRUE(dev.DrawPrimitive(plat::PrimitiveType::TriangleList, v, 6, kDrawWait));
    }
    const plat::PixelBuffer& color = g_pDDSBack->Pixels();
    int drawn = 0, differences = 0;
    for (int y = 0; y < g_ScreenHeight; ++y)
        for (int x = 0; x < g_ScreenWidth; ++x) {
            const bool on = color.Row16(y)[x] != 0;
            drawn += on;
            // Each pixel is asked about alone, so both a pixel drawn but not recorded and one
            // recorded but not drawn add to the count.
            differences += on != area.HidesPixels(x, y, x, y);
        }
    // Guards against an empty result: if neither the device nor the area had covered anything, the
    // two would agree without proving much.
    EXPECT_GT(drawn, 5000);
    EXPECT_EQ(differences, 0);
    EXPECT_TRUE(area.HidesPixels(72, 20, 127, 70)) << "no gap where the bands meet";

    // What the device says of a rectangle before anything is set up for it: off the viewport or
    // inside the area (with depth writes off) nothing of it shows.
    dev.SetHiddenArea(&area);
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZEnable, 1));
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZWriteEnable, 0));
    // The first row lies within the joined bands, while the second starts at x 30, left of the
    // cover. A box ending at -2.5 is off the viewport, but one ending at 0.5 may still touch its
    // first column.
    const struct {
        float left, top, right, bottom;
        bool nothing;
    } asks[] = {
        {80, 20, 110, 60, true},    {30, 20, 110, 60, false},   {-40, 10, -2.5f, 30, true}, {-40, 10, 0.5f, 30, false},
        {130, 10, 160, 30, true},   {60, -50, 90, -1.5f, true}, {60, 97.5f, 90, 120, true}, {10, 10, 20, 40, false},
    };
    for (const auto& a : asks)
        EXPECT_EQ(dev.ShowsNothingIn(a.left, a.top, a.right, a.bottom), a.nothing) << a.left << "," << a.top;
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZWriteEnable, 1));
    EXPECT_FALSE(dev.ShowsNothingIn(80, 20, 110, 60)) << "a draw writing depths is never left out under the area";
    EXPECT_TRUE(dev.ShowsNothingIn(130, 10, 160, 30)) << "off the viewport nothing shows whatever it writes";
    // The area is a local object, so the device has to let go of it before the test ends. The same
    // box that was hidden is then reported as possibly visible.
    dev.SetHiddenArea(nullptr);
    EXPECT_FALSE(dev.ShowsNothingIn(80, 20, 110, 60));
}

TEST_F(DeviceTest, DrawsInsideTheHiddenAreaAreLeftOutUnlessTheyWriteDepth)
{
    Open(plat::PixelFormat::RGB565, 256, 128);
    ASSERT_TRUE(Direct3DInit());
    TD3DDevice& dev = *g_pD3DDevice;
    FillSurface(g_pDDSBack, 0);
    ASSERT_TRUE(DepthFillSurface(g_pZBuffer, nullptr, 0xFFFFFFFFu));
    THiddenArea area;
    area.Reset(g_ScreenHeight);
    // With the one-pixel margin this hides x 1..198 and y 1..98. The quad from 20 to 60 lies
    // inside and the one from 180 to 220 crosses the edge.
    area.AddRect(0, 0, 200, 100);
    dev.SetHiddenArea(&area);
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZEnable, 1));
    // Draws a solid quad at depth 0.5 and returns the device's result. That result is true for a
    // quad left out as hidden too, so success does not mean that pixels were written.
    auto quad = [&](float x0, float y0, float x1, float y1) {
        plat::RasterVertex q[4];
        const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        for (int i = 0; i < 4; ++i) {
            q[i].x = xs[i];
            q[i].y = ys[i];
            q[i].z = 0.5f;
            q[i].diffuse = 0xFFFF0000u;
        }
        return dev.DrawPrimitive(plat::PrimitiveType::TriangleStrip, q, 4, kDrawWait);
    };
    const plat::PixelBuffer& color = g_pDDSBack->Pixels();
    const plat::PixelBuffer& z = g_pZBuffer->Pixels();
    // The three quads lie apart from each other, so a pixel found drawn belongs to the row being
    // tested and not to an earlier one.
    const struct {
        const char* name;
        std::uint32_t zWrite;
        float x0, y0, x1, y1;
        bool drawn;
    } cases[] = {
        {"inside, no depth written", 0, 20, 20, 60, 60, false},
        {"across the edge", 0, 180, 20, 220, 60, true},
        {"inside, depth written", 1, 100, 20, 140, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dev.SetRenderState(D3DState::ZWriteEnable, c.zWrite));
        // The counter keeps running for the device, so the difference taken around one draw is
        // compared.
        const std::uint64_t hidden = dev.HiddenDraws();
        ASSERT_TRUE(quad(c.x0, c.y0, c.x1, c.y1));
        const int cx = static_cast<int>(c.x0) + 5, cy = static_cast<int>(c.y0) + 5;
        EXPECT_EQ(color.Row16(cy)[cx] != 0, c.drawn);
        EXPECT_EQ(dev.HiddenDraws() - hidden, c.drawn ? 0u : 1u);
        // The Z-buffer was filled with 0xFFFF, so any other value means this quad wrote its depth.
        // The quad across the edge is drawn but must leave the depth unchanged.
        EXPECT_EQ(z.Row16(cy)[cx] != 0xFFFF, c.drawn && c.zWrite != 0);
    }
    // Without the area everything is drawn again.
    dev.SetHiddenArea(nullptr);
    ASSERT_TRUE(dev.SetRenderState(D3DState::ZWriteEnable, 0));
    // The same place as the first row, which was left out and is therefore still black; any colour
    // there now comes from this draw.
    ASSERT_TRUE(quad(20, 20, 60, 60));
    EXPECT_NE(color.Row16(25)[25], 0);
}

} // namespace

namespace {

TEST(D3DWithDisplay, StartsOnTheDisplaysBackSurfaceAndFollowsAModeChange)
{
    // Start-up order: the display, then the device; a mode change frees the device first.
    ASSERT_TRUE(DirectDrawInit(nullptr, 0));
    ASSERT_TRUE(Direct3DInit());
    ASSERT_NE(g_pZBuffer, nullptr);
    EXPECT_EQ(g_pDDSBack->AttachedDepth(), g_pZBuffer);
    EXPECT_EQ(g_pZBuffer->Width(), g_ScreenWidth);
    EXPECT_EQ(g_pZBuffer->Height(), g_ScreenHeight);
    plat::Texture* t = CreateTextureSurface(8, 8);
    ASSERT_NE(t, nullptr);
    // The expected key is computed from the channel layout that the real display has set up, so it
    // holds for either 16-bit format.
    EXPECT_EQ(t->ColorKey(), MakeColor16(255, 0, 255));
    t->Release();

    // The Z-buffer is attached to the back surface, so the device is freed while that surface
    // still exists. The new mode and its back buffer must then be in place before the device
    // starts again, because it takes its size from them.
    Direct3DFree();
    ReleaseScreenSurfaces();
    ASSERT_TRUE(SetScreenMode(1));
    ASSERT_TRUE(CreateBackBuffer());
    ASSERT_TRUE(Direct3DInit());
    // The sizes belong to the new mode, which shows that nothing sized for the old one was kept.
    EXPECT_EQ(g_pZBuffer->Width(), 1152);
    EXPECT_EQ(g_pD3DDevice->Viewport().height, 864u);
    Direct3DFree();
    // No fixture cleans up here, so the display is freed by hand, after the device that depends on
    // it.
    DirectDrawFree();
}

} // namespace

// A valid setting is a whole number from 1 to 64, with blanks around it allowed. Anything else is
// ignored, not moved into range: "65" on 8 processors gives 7, not 64.
TEST(DrawingThreads, TheSettingWinsWhenValidElseTheMachineLessOne)
{
    struct Case {
        const char* setting; // null: not set
        unsigned hardware;
        int threads;
    };
    // Without a usable setting one processor is left over, with the result held to 1..64: 8 gives
    // 7, 200 gives 64, and 1 gives 1. A count of 0, which the standard library reports when the
    // number is unknown, also gives 1 and must not wrap below zero.
    const Case cases[] = {
        {nullptr, 8, 7}, {nullptr, 1, 1}, {nullptr, 0, 1}, {nullptr, 200, 64},
        {"3", 8, 3},     {" 12 ", 2, 12}, {"64", 8, 64},   {"1", 16, 1},
        {"0", 8, 7},     {"65", 8, 7},    {"-2", 8, 7},    {"two", 4, 3}, {"", 4, 3}, {"123", 4, 3},
    };
    for (const Case& c : cases) {
        const std::string value = c.setting ? c.setting : "";
        // The function receives a pointer to the text, and null means that no setting exists at
        // all.
        EXPECT_EQ(DrawingThreadsFor(c.setting ? &value : nullptr, c.hardware), c.threads)
            << (c.setting ? c.setting : "(none)") << " on " << c.hardware;
    }
}

} // namespace d3d_device_test
