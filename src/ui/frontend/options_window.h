#pragma once
// The options window: music and sound volumes, the game speed, the display resolution, and
// whether music and sounds play. Volumes and switches are heard at once and Cancel takes them
// back; Apply keeps them, applies the speed and the resolution and writes the settings file. Main
// thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "ui/widgets/window.h"

class TButton;
class TSlider;
class TSelector;
class TToggle;

constexpr const char* OPTIONS_ARCHIVE_PATH = "Data\\Interface\\Menu\\Options.les";
// The game speed runs from this slowest frame budget (left end of its slider) to the fastest.
constexpr int OPTIONS_SLOWEST_SPEED = 90;
constexpr int OPTIONS_FASTEST_SPEED = 30;

// The frame budget of a speed slider value (0..1), and the value of a budget.
int SpeedFromSlider(float value);
float SliderFromSpeed(int speed);

class TOptionsWindow : public TContainer {
public:
    TOptionsWindow();
    ~TOptionsWindow() override;

    // Selects the entry of a fixed display mode (the first entry when the display lacks it).
    void SelectScreenMode(std::uint8_t mode);
    // The fixed display mode (0..3) of the selected entry.
    std::uint8_t SelectedScreenMode() const;
    // The fixed modes the resolution entries stand for, in entry order.
    const std::vector<std::uint8_t>& ModeOfEntry() const { return m_ModeOfEntry; }

    TSlider* m_MusicVolume = nullptr;
    TSlider* m_SoundVolume = nullptr;
    TSlider* m_GameSpeed = nullptr;
    TSelector* m_Resolution = nullptr;
    TToggle* m_Music = nullptr;
    TToggle* m_Sound = nullptr;

    // What Cancel brings back.
    std::uint8_t m_SavedSoundVolume = 0;
    std::uint8_t m_SavedSoundOn = 0;
    std::uint8_t m_SavedMusicOn = 0;

private:
    std::vector<std::uint8_t> m_ModeOfEntry;
};

// Builds the window from the options archive, centred and modal, on top of the stack, its
// resolution set to the player's mode. Null when the stack is full.
TOptionsWindow* OpenOptionsWindow();

void OptionsMusicVolume(TSlider* slider, std::int32_t x, std::int32_t y);
void OptionsSoundVolume(TSlider* slider, std::int32_t x, std::int32_t y);
void OptionsMusicToggle(TToggle* toggle, std::int32_t x, std::int32_t y);
void OptionsSoundToggle(TToggle* toggle, std::int32_t x, std::int32_t y);
void OptionsApply(TButton* button, std::int32_t x, std::int32_t y);
void OptionsCancel(TButton* button, std::int32_t x, std::int32_t y);
void OpenGameOptionsFromOptions(TButton* button, std::int32_t x, std::int32_t y);
