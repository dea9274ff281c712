#pragma once
// A knob on a track giving a value from 0 at the track's left edge to 1 at its right edge, set by
// pressing and dragging. Main thread only.
#include <cstdint>

#include "ui/widgets/window.h"

class TStaticText;
class TSlider;

using TSliderCallback = void (*)(TSlider* slider, std::int32_t x, std::int32_t y);

class TSlider : public TWindow {
public:
    // The picture is the track; the slider covers (x, y, w, h) of its parent.
    TSlider(std::uint16_t pictureId, TPictureEntry entry, std::uint16_t x, std::uint16_t y, std::uint16_t w,
            std::uint16_t h);
    ~TSlider() override;

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;
    // While the knob is dragged: the pointer past either end holds it at that end.
    bool HoldsPointer() const override { return m_Dragging != 0; }

    // Replaces the knob picture and clears the change callback; places the knob when the slider
    // has a parent already.
    void SetLabel(std::uint16_t pictureId, TPictureEntry entry);
    void MarkPicturesForRelease();
    // Puts the knob where the value says, on the slider's row.
    void PlaceKnob();
    const TStaticText* Knob() const { return m_Knob; }

    std::uint8_t m_Dragging = 0;
    std::int16_t m_LastX = 0;
    std::int16_t m_LastY = 0;
    TSliderCallback m_OnChange = nullptr;
    float m_Value = 0.5f;

private:
    // The value at a point of the parent: the share of the track left of it, 0..1.
    float ValueAt(std::int32_t x) const;

    TStaticText* m_Knob = nullptr;
};
