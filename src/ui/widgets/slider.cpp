/*
 * Turns pointer events into a value and draws the track with the knob over it. A press starts a
 * drag, moves change the value while it lasts, and a release settles it. The knob's position is
 * kept in the parent's coordinates, like the slider's own, so code that moves the slider or sets
 * m_Value directly has to call PlaceKnob afterwards.
 */
#include "ui/widgets/slider.h"

#include <algorithm>

#include "devices/display.h"
#include "platform/surface.h"
#include "ui/widgets/text_windows.h"

TSlider::TSlider(std::uint16_t pictureId, TPictureEntry entry, std::uint16_t x, std::uint16_t y, std::uint16_t w,
                 std::uint16_t h)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_SLIDER;
    m_X = static_cast<std::int16_t>(x);
    m_Y = static_cast<std::int16_t>(y);
    m_W = static_cast<std::int16_t>(w);
    m_H = static_cast<std::int16_t>(h);
}

TSlider::~TSlider()
{
    delete m_Knob;
}

void TSlider::SetLabel(std::uint16_t pictureId, TPictureEntry entry)
{
    delete m_Knob;
    m_Knob = new TStaticText(pictureId, entry);
    // A change callback therefore has to be set after this call.
    m_OnChange = nullptr;
    if (m_Parent != nullptr)
        PlaceKnob();
}

void TSlider::MarkPicturesForRelease()
{
    m_ReleasePicture = 1;
    if (m_Knob != nullptr)
        m_Knob->m_ReleasePicture = 1;
}

void TSlider::PlaceKnob()
{
    if (m_Knob == nullptr)
        return;
    const float value = std::clamp(m_Value, 0.0f, 1.0f);
    // The knob travels the track's width less its own, so it stays inside at both ends: x 10,
    // width 110, knob width 10 and value 0.5 put it at 10 + 50 = 60.
    m_Knob->m_X = static_cast<std::int16_t>(m_X + static_cast<std::int32_t>((m_W - m_Knob->m_W) * value));
    m_Knob->m_Y = m_Y;
}

float TSlider::ValueAt(std::int32_t x) const
{
    // A track of no width has no points between its ends.
    if (m_W <= 0)
        return 0.0f;
    // Here the share is of the whole width, not of the knob's travel: with x 10 and width 110, a
    // pointer at 65 gives 55 / 110 = 0.5.
    return std::clamp(static_cast<float>(x - m_X) / static_cast<float>(m_W), 0.0f, 1.0f);
}

bool TSlider::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    switch (code) {
    case WE_LEFT_PRESS:
        // A press does not change the value, so the callback sees the one from before it.
        m_Dragging = 1;
        m_LastX = static_cast<std::int16_t>(x);
        m_LastY = static_cast<std::int16_t>(y);
        if (m_OnChange == nullptr)
            return false;
        m_OnChange(this, x, y);
        return true;
    case WE_LEFT_RELEASE:
        m_Dragging = 0;
        m_Value = ValueAt(x);
        PlaceKnob();
        return false;
    case WE_MOVE: {
        if (x == m_LastX && y == m_LastY)
            return false;
        m_LastX = static_cast<std::int16_t>(x);
        m_LastY = static_cast<std::int16_t>(y);
        if (g_WindowPointer.leftHeld == 0)
            m_Dragging = 0;
        if (m_Dragging == 0)
            return false;
        const float before = m_Value;
        m_Value = ValueAt(x);
        PlaceKnob();
        // Past either end ValueAt keeps giving the same 0 or 1, so dragging further out does not
        // call the callback again.
        if (m_Value == before || m_OnChange == nullptr)
            return false;
        m_OnChange(this, x, y);
        return true;
    }
    default:
        return false;
    }
}

void TSlider::Draw()
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    // A release the slider never saw (another window took it) ends the drag all the same.
    if (g_WindowPointer.leftHeld == 0)
        m_Dragging = 0;
    if (m_Picture)
        DrawPictureStretched(target, *m_Picture, sx, sy, m_W, m_H, true);
    // Taking off the slider's own position gives the parent's origin on the screen, to which the
    // knob's is added: 300 - 10 + 60 = 350.
    if (m_Knob != nullptr && m_Knob->m_Picture)
        DrawPictureStretched(target, *m_Knob->m_Picture, sx - m_X + m_Knob->m_X, sy - m_Y + m_Knob->m_Y, m_Knob->m_W,
                             m_Knob->m_H, true);
}
