#pragma once
// Windows that show pictures rather than take input: an animated picture described by a small
// text file under Data\Interface\Menu\, a gauge whose bar fills in proportion to a value (also
// the loading bar, drawn straight to the visible surface), and the translucent dark shade pushed
// on the window stack under a dialog. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/widgets/window.h"

namespace plat {
class Texture;
}
class TStaticText;
class TInfPicture;

using TInfPictureCallback = void (*)(TInfPicture* picture, std::int32_t x, std::int32_t y);

// The description of an animated picture: five decimal numbers separated by white space.
struct TInfPictureDesc {
    std::uint8_t frameCount = 0;
    std::int16_t w = 0;
    std::int16_t h = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};
// false (logged, naming `who`) when the text does not hold five numbers in range: a frame count of
// 0..255, a width and height of 0..32767, a position of -32768..32767.
bool ParseInfPicture(std::span<const std::uint8_t> text, TInfPictureDesc& out, const std::string& who);
// "Data\Interface\Menu\<name>.inf"
std::string InfPicturePath(const std::string& name);
// "<name><frame>.bmp", the archive entry of one frame.
std::string InfFrameEntryName(const std::string& name, int frame);

// Play modes of an animated picture.
enum : std::uint8_t { INF_STILL = 0, INF_FORWARD = 1, INF_BACKWARD = 2 };

class TInfPicture : public TWindow {
public:
    // Reads the description and the frames from the archive in the interface slot; a description
    // that is missing or bad (logged) leaves the picture without frames, drawing nothing.
    explicit TInfPicture(const char* name);

    void Draw() override;

    std::uint8_t FrameCount() const { return static_cast<std::uint8_t>(m_Frames.size()); }
    // A frame that could not be read is null and is skipped when drawn.
    const TPictureRef& Frame(std::size_t i) const { return m_Frames[i]; }

    float m_Position = 0.0f;
    float m_Speed = 1.0f;
    std::uint8_t m_Loop = 0;
    std::uint8_t m_PlayMode = INF_STILL;
    // Called with (picture, 0, 0) each time the animation reaches its end: in every draw once a
    // picture that does not loop has reached it.
    TInfPictureCallback m_OnEnd = nullptr;

private:
    std::vector<TPictureRef> m_Frames;
};

class TGauge : public TWindow {
public:
    explicit TGauge(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});
    ~TGauge() override;

    void Draw() override;
    // Draws the gauge on a surface (the back surface, or the visible one for the loading bar).
    void DrawOn(plat::Surface* target);
    // Replaces the bar picture; true when the new bar has a picture.
    bool SetLabel(std::uint16_t pictureId, TPictureEntry entry);
    // The bar's width for the value: bar width x (value - minimum) / (maximum - minimum), 0..bar
    // width; a gauge without a range is full, one whose range runs the wrong way round empty.
    std::int32_t FilledWidth(std::int32_t full) const;
    const TStaticText* Bar() const { return m_Bar; }

    std::int16_t m_BarX = 0;
    std::int16_t m_BarY = 0;
    std::int16_t m_BarW = 0;
    std::int16_t m_BarH = 0;
    std::int16_t m_Min = 0;
    std::int16_t m_Max = 100;
    std::int16_t m_Value = 0;

private:
    TStaticText* m_Bar = nullptr;
};

// The loading gauge of the screen that starts a game; null when none is open (a gauge clears it
// when it is destroyed). Main thread only.
extern TGauge* g_LoadingGauge;
// Shows the loading progress (0..100, mapped to the gauge's range) on the loading gauge, drawn on
// the visible surface at once; nothing without a gauge.
void DrawLoadingBar(int value);
// Adds to the progress last shown (the map loader's steps) and shows it.
void AdvanceLoadingBar(int amount);

// The opacity nibble of a shade of `percent` (0..100; outside held to it): trunc(percent x 0.15).
std::uint8_t ShadeOpacity(float percent);

class TShadeWindow : public TContainer {
public:
    // rect: left, top, right, bottom on the screen.
    TShadeWindow(const std::int32_t rect[4], float percent);
    ~TShadeWindow() override;
    void Draw() override;
    std::uint8_t Opacity() const { return m_Opacity; }

private:
    plat::Texture* m_Texture = nullptr;
    std::uint8_t m_Opacity = 0;
};

// The one shade on the stack, or null. Cleared when its window is closed.
extern TContainer* g_ShadeWindow;
// Pushes a shade over the rectangle when there is none; the shade (the one already there, or null
// when the stack is full).
TContainer* ShowShadeWindow(const std::int32_t rect[4], float percent);
void CloseShadeWindow();
