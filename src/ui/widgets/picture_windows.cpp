/*
 * Draws animated pictures, gauges and a translucent shade. An animated picture reads its
 * description and frames once, in its constructor, and then moves its own position on in each
 * draw, so its speed counts per draw and not per second. A gauge holds its value to its range
 * while drawing and sizes the bar from it; the loading bar turns a percentage into such a value
 * and draws at once, outside the normal drawing of the windows. The shade goes through the
 * Direct3D device with a small texture it owns. The two globals only borrow their windows, so they
 * must be null once those are gone.
 */
#include "ui/widgets/picture_windows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/commented_reader.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/quads.h"
#include "platform/surface.h"
#include "platform/texture.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"

TGauge* g_LoadingGauge = nullptr;
TContainer* g_ShadeWindow = nullptr;

namespace {

// A description is five short numbers; anything much longer is not one.
constexpr std::size_t kMaxInfFileSize = 4096;
constexpr const char* kInfFolder = "Data\\Interface\\Menu\\";
constexpr int kShadeTextureSide = 4;
constexpr int kLoadingBarFull = 100;

bool ReadNumber(TIfStreamMemory& in, std::int32_t& value)
{
    char word[COMMENTED_WORD_BUFFER] = {};
    return ReadTextWord(in, word, sizeof word) && ParseDecimalWord(word, value);
}

// Takes 64 bits so that a caller's sum or difference cannot wrap before it is limited: 40000
// becomes 32767 rather than a negative number.
std::int16_t ClampI16(std::int64_t v)
{
    return static_cast<std::int16_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

} // namespace

// ---- TInfPicture --------------------------------------------------------------------------------------

std::string InfPicturePath(const std::string& name)
{
    return kInfFolder + name + ".inf";
}

std::string InfFrameEntryName(const std::string& name, int frame)
{
    return name + std::to_string(frame) + ".bmp";
}

// Fills `out` only after all five numbers have been read and checked, so a failure leaves it as
// the caller had it. Text after the fifth number is not looked at.
bool ParseInfPicture(std::span<const std::uint8_t> text, TInfPictureDesc& out, const std::string& who)
{
    TIfStreamMemory in(text.data(), static_cast<std::int32_t>(std::min<std::size_t>(text.size(), kMaxInfFileSize)));
    if (text.size() > kMaxInfFileSize) {
        ReportError(who + ": the picture description is longer than 4096 bytes");
        return false;
    }
    const char* names[5] = {"frame count", "width", "height", "x", "y"};
    std::int32_t values[5] = {};
    // The order is the format: value 0 is the frame count, 1 and 2 the size, 3 and 4 the position.
    // The range checks below rely on these indexes.
    for (int i = 0; i < 5; ++i) {
        if (!ReadNumber(in, values[i])) {
            ReportError(who + ": the picture description has no number for its " + names[i]);
            return false;
        }
    }
    const auto refuse = [&](const char* what, std::int32_t value) {
        ReportError(who + ": the picture description's " + what + " is out of range: " + std::to_string(value));
        return false;
    };
    if (values[0] < 0 || values[0] > std::numeric_limits<std::uint8_t>::max())
        return refuse(names[0], values[0]);
    for (int i = 1; i <= 2; ++i)
        if (values[i] < 0 || values[i] > std::numeric_limits<std::int16_t>::max())
            return refuse(names[i], values[i]);
    for (int i = 3; i <= 4; ++i)
        if (values[i] < std::numeric_limits<std::int16_t>::min() || values[i] > std::numeric_limits<std::int16_t>::max())
            return refuse(names[i], values[i]);
    out.frameCount = static_cast<std::uint8_t>(values[0]);
    out.w = static_cast<std::int16_t>(values[1]);
    out.h = static_cast<std::int16_t>(values[2]);
    out.x = static_cast<std::int16_t>(values[3]);
    out.y = static_cast<std::int16_t>(values[4]);
    return true;
}

TInfPicture::TInfPicture(const char* name)
    : TWindow(PICTURE_NONE, {})
{
    m_Kind = WK_INF_PICTURE;
    if (name == nullptr || name[0] == 0) {
        ReportError("TInfPicture: a picture without a name");
        return;
    }
    const std::string path = InfPicturePath(name);
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(path.c_str(), bytes, kMaxInfFileSize + 1)) {
        ReportError("TInfPicture: " + path + " does not open");
        return;
    }
    TInfPictureDesc desc;
    if (!ParseInfPicture(bytes, desc, "TInfPicture " + path))
        return;
    m_X = desc.x;
    m_Y = desc.y;
    m_W = desc.w;
    m_H = desc.h;
    // The list gets its full length first, so a frame that fails to load keeps its empty slot and
    // the later ones keep their numbers. With a count of 3 and the name "walk" the entries are
    // walk0.bmp, walk1.bmp and walk2.bmp. The early returns above leave the list empty, which Draw
    // tests for.
    m_Frames.resize(desc.frameCount);
    for (int i = 0; i < desc.frameCount; ++i) {
        const std::string entry = InfFrameEntryName(name, i);
        m_Frames[static_cast<std::size_t>(i)] = LoadInterfacePicture(TPictureEntry(entry.c_str()));
    }
}

// Shows the current frame first and steps afterwards, so the starting position is seen before it
// changes. The fraction of the position is dropped when the frame is picked: at speed 0.5 each
// frame stays for two draws.
void TInfPicture::Draw()
{
    if (m_Frames.empty())
        return;
    const float count = static_cast<float>(m_Frames.size());
    if (m_Position >= 0.0f && m_Position < count) {
        const TPictureRef& frame = m_Frames[static_cast<std::size_t>(m_Position)];
        if (frame && g_pDDSBack != nullptr)
            DrawPictureStretched(g_pDDSBack, *frame, ScreenX(), ScreenY(), m_W, m_H, true);
    }
    bool ended = false;
    if (m_PlayMode == INF_FORWARD) {
        m_Position += m_Speed;
        // With 4 frames and speed 1 the position goes 3, 4 and, without a loop, back to 3. The
        // next draw reaches 4 again, which is why the end is reported repeatedly.
        if (m_Position >= count) {
            // Without a loop it stays on the last frame it showed.
            m_Position = m_Loop != 0 ? 0.0f : m_Position - m_Speed;
            ended = true;
        }
    } else if (m_PlayMode == INF_BACKWARD) {
        m_Position -= m_Speed;
        if (m_Position <= 0.0f) {
            m_Position = m_Loop != 0 ? count - 1.0f : 0.0f;
            ended = true;
        }
    }
    // The callback may close the screen; nothing of the picture is touched after it.
    if (ended && m_OnEnd != nullptr)
        m_OnEnd(this, 0, 0);
}

// ---- TGauge -------------------------------------------------------------------------------------------

TGauge::TGauge(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_GAUGE;
    m_W = static_cast<std::int16_t>(m_PictureWidth);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
}

// The global is cleared only when it points to this very gauge, so destroying another gauge leaves
// the loading bar attached.
TGauge::~TGauge()
{
    delete m_Bar;
    if (g_LoadingGauge == this)
        g_LoadingGauge = nullptr;
}

// The old bar is deleted, so a pointer obtained from Bar() earlier is no longer valid. The new bar
// is kept even when its picture is missing; DrawOn then leaves it out.
bool TGauge::SetLabel(std::uint16_t pictureId, TPictureEntry entry)
{
    delete m_Bar;
    m_Bar = new TStaticText(pictureId, entry);
    return static_cast<bool>(m_Bar->m_Picture);
}

// Scales `full` by the value's share of the range and rounds down: range 0..100, value 25 and full
// 200 give 50. DrawOn uses it twice, for the width on the target and for the part of the picture
// to show.
std::int32_t TGauge::FilledWidth(std::int32_t full) const
{
    const std::int64_t range = static_cast<std::int64_t>(m_Max) - m_Min;
    // Without a range the value is both ends at once: full. A range the wrong way round holds
    // nothing.
    if (range == 0)
        return full;
    if (range < 0)
        return 0;
    // The value is limited here as well because m_Value is public and this may be called before
    // DrawOn has corrected it.
    const std::int64_t part = std::clamp<std::int64_t>(static_cast<std::int64_t>(m_Value) - m_Min, 0, range);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(full) * part / range);
}

void TGauge::Draw()
{
    DrawOn(g_pDDSBack);
}

void TGauge::DrawOn(plat::Surface* target)
{
    // The limits are written back to m_Value, even when there is no surface to draw on. The lower
    // limit comes last, so it wins when the minimum is above the maximum.
    if (m_Value > m_Max)
        m_Value = m_Max;
    if (m_Value < m_Min)
        m_Value = m_Min;
    if (target == nullptr)
        return;
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    if (m_Picture)
        DrawPictureStretched(target, *m_Picture, sx, sy, m_W, m_H, true);
    if (m_Bar == nullptr || !m_Bar->m_Picture)
        return;
    // At least one pixel is drawn each way, so an empty gauge still shows a sliver of its bar.
    const std::int32_t w = std::max(FilledWidth(m_BarW), 1);
    const std::int32_t h = std::max<std::int32_t>(m_BarH, 1);
    // The source is cut by the same share as the target, so the bar is uncovered rather than
    // squeezed: at half, a 64-pixel picture on a bar of 200 gives its left 32 columns to 100
    // pixels.
    const plat::Rect src{0, 0, std::max(FilledWidth(m_Bar->m_PictureWidth), 1), m_Bar->m_PictureHeight};
    DrawPictureStretched(target, *m_Bar->m_Picture, src, sx + m_BarX, sy + m_BarY, w, h, true);
}

namespace {
// The progress last shown, which the map loader's steps add to. Main thread only.
int g_LoadingBarValue = 0;
} // namespace

void DrawLoadingBar(int value)
{
    // Stored before the gauge is looked for, so progress keeps adding up while no gauge is open.
    g_LoadingBarValue = std::clamp(value, 0, kLoadingBarFull);
    TGauge* gauge = g_LoadingGauge;
    if (gauge == nullptr || g_pDDSPrimary == nullptr)
        return;
    // A percentage becomes a point in the gauge's own range: 40 on a gauge of 0..50 gives 0 + 50 x
    // 40 / 100 = 20.
    const std::int64_t share = std::clamp(value, 0, kLoadingBarFull);
    gauge->m_Value = ClampI16(gauge->m_Min + (static_cast<std::int64_t>(gauge->m_Max) - gauge->m_Min) * share / kLoadingBarFull);
    gauge->DrawOn(g_pDDSPrimary);
    PresentFront();
}

void AdvanceLoadingBar(int amount)
{
    // Limiting the amount first keeps the sum at 200 or less, so it cannot overflow. A negative
    // amount counts as 0, so this call does not move the bar back.
    DrawLoadingBar(g_LoadingBarValue + std::clamp(amount, 0, kLoadingBarFull));
}

// ---- TShadeWindow -------------------------------------------------------------------------------------

std::uint8_t ShadeOpacity(float percent)
{
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(percent))
        return 0;
    // The result fits the four alpha bits of a texel: 100 gives 15, and 50 gives 7.5, cut to 7.
    return static_cast<std::uint8_t>(std::clamp(percent, 0.0f, 100.0f) * 0.15f);
}

// Turns the edges into a position and a size, with the differences taken in 64 bits. Without a
// device there is no texture; the window still exists but Draw does nothing.
TShadeWindow::TShadeWindow(const std::int32_t rect[4], float percent)
    : TContainer(PICTURE_NONE, {})
    , m_Opacity(ShadeOpacity(percent))
{
    m_X = ClampI16(rect[0]);
    m_Y = ClampI16(rect[1]);
    m_W = ClampI16(static_cast<std::int64_t>(rect[2]) - rect[0]);
    m_H = ClampI16(static_cast<std::int64_t>(rect[3]) - rect[1]);
    // Black texels whose top nibble is the opacity.
    std::uint8_t texels[kShadeTextureSide * kShadeTextureSide * 2] = {};
    // A texel is two bytes, low byte first, so the odd bytes carry the alpha in their upper half:
    // opacity 7 gives 0x70. The even bytes stay zero.
    for (int i = 0; i < kShadeTextureSide * kShadeTextureSide; ++i)
        texels[2 * i + 1] = static_cast<std::uint8_t>(m_Opacity << 4);
    if (g_pD3DDevice != nullptr)
        m_Texture = CreateTexture4444(texels, kShadeTextureSide, kShadeTextureSide);
}

TShadeWindow::~TShadeWindow()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
}

void TShadeWindow::Draw()
{
    if (m_Visible == 0 || g_pD3DDevice == nullptr || m_Texture == nullptr)
        return;
    TD3DDevice& d = *g_pD3DDevice;
    // Read now and put back after the quad, so that later textured drawing does not inherit the
    // shade's stage settings. The render states are not saved here; blending is simply switched
    // off at the end.
    const std::uint32_t colorOp = d.GetTextureStageState(D3DStageState::ColorOp);
    const std::uint32_t colorArg = d.GetTextureStageState(D3DStageState::ColorArg1);
    const std::uint32_t alphaOp = d.GetTextureStageState(D3DStageState::AlphaOp);
    const std::uint32_t alphaArg = d.GetTextureStageState(D3DStageState::AlphaArg1);
    d.BeginScene();
    d.SetRenderState(D3DState::ZEnable, 0);
    d.SetRenderState(D3DState::AlphaTestEnable, 0);
    d.SetRenderState(D3DState::ColorKeyEnable, 0);
    d.SetRenderState(D3DState::AlphaBlendEnable, 1);
    // As the texels are black, this only darkens what is already there: opacity 7 of 15 leaves
    // 8/15 of its brightness.
    d.SetRenderState(D3DState::SrcBlend, static_cast<std::uint32_t>(plat::BlendFactor::SrcAlpha));
    d.SetRenderState(D3DState::DestBlend, static_cast<std::uint32_t>(plat::BlendFactor::InvSrcAlpha));
    // The texel alone, whatever light the sprite template carries.
    d.SetTextureStageState(0, D3DStageState::ColorOp, static_cast<std::uint32_t>(plat::TextureOp::SelectArg1));
    d.SetTextureStageState(0, D3DStageState::ColorArg1, static_cast<std::uint32_t>(plat::TextureArg::Texture));
    d.SetTextureStageState(0, D3DStageState::AlphaOp, static_cast<std::uint32_t>(plat::TextureOp::SelectArg1));
    d.SetTextureStageState(0, D3DStageState::AlphaArg1, static_cast<std::uint32_t>(plat::TextureArg::Texture));
    DrawQuad2D(m_Texture, m_X, m_Y, m_W, m_H);
    d.SetTextureStageState(0, D3DStageState::ColorOp, colorOp);
    d.SetTextureStageState(0, D3DStageState::ColorArg1, colorArg);
    d.SetTextureStageState(0, D3DStageState::AlphaOp, alphaOp);
    d.SetTextureStageState(0, D3DStageState::AlphaArg1, alphaArg);
    d.SetRenderState(D3DState::AlphaBlendEnable, 0);
    d.EndScene();
}

// When a shade is already up, it is returned as it is, and the new rectangle and percentage are
// ignored.
TContainer* ShowShadeWindow(const std::int32_t rect[4], float percent)
{
    if (g_ShadeWindow != nullptr)
        return g_ShadeWindow;
    auto* shade = new TShadeWindow(rect, percent);
    // A refused window still belongs to this function, so it is deleted here.
    if (PushWindow(shade) == nullptr) {
        delete shade;
        return nullptr;
    }
    TrackWindowPointer(&g_ShadeWindow);
    g_ShadeWindow = shade;
    return shade;
}

void CloseShadeWindow()
{
    TContainer* shade = g_ShadeWindow;
    // Emptied before the close, so code that runs during it already finds no shade.
    g_ShadeWindow = nullptr;
    CloseWindow(shade);
}
