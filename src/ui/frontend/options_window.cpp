/*
 * Turns the current settings into sliders, switches and a resolution list, and turns the player's
 * changes back into settings. The constructor first copies the values that callbacks overwrite at
 * once, then builds the controls from the globals. Sound volume and both switches go straight into
 * the globals, while the speed and resolution controls get no callback here and are read when
 * OptionsApply runs. OptionsApply and OptionsCancel find the window through the pressed button's
 * parent, settle the globals and mark the window for closing. A control that could not be added
 * stays null, so its readers test for that.
 */
#include "ui/frontend/options_window.h"

#include <cmath>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/settings.h"
#include "devices/display.h"
#include "devices/music.h"
#include "devices/sound.h"
#include "ui/frontend/game_options_window.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/window_stack.h"

namespace {

constexpr const char* kModePictures[SCREEN_MODE_COUNT] = {"1024x768.bmp", "1152x864.bmp", "1280x960.bmp",
                                                          "1280x1024.bmp"};
constexpr std::uint16_t kOptionsDragBand = 42;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

// The cast gives null for a parent of another class as well as for no parent, and the callers then
// do nothing.
TOptionsWindow* OptionsOf(TWindow* child)
{
    return child != nullptr ? dynamic_cast<TOptionsWindow*>(child->m_Parent) : nullptr;
}

std::uint8_t Percent(float value)
{
    // The clamp keeps the product within 0 to 100, so the cast cannot overflow. The fraction is
    // dropped: 0.755 gives 75, and 1.3 gives 100.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 100.0f);
}

TSlider* AddSlider(TOptionsWindow* window, const char* track, std::uint16_t x, std::uint16_t y, float value,
                   TSliderCallback onChange)
{
    auto* slider = window->AddOwnedChild(new TSlider(PICTURE_PRIVATE, track, x, y, 291, 65), "TOptionsWindow");
    if (slider == nullptr)
        return nullptr;
    slider->SetLabel(PICTURE_PRIVATE, "slider.bmp");
    slider->m_Value = value;
    slider->PlaceKnob();
    // Attached last, so no callback is in place while the starting value is put in.
    slider->m_OnChange = onChange;
    return slider;
}

TToggle* AddToggle(TOptionsWindow* window, const char* picture, std::int16_t x, std::int16_t y, bool on,
                   TToggleCallback onClick)
{
    auto* toggle = window->AddOwnedChild(new TToggle(PICTURE_PRIVATE, picture), "TOptionsWindow");
    if (toggle == nullptr)
        return nullptr;
    toggle->m_X = x;
    toggle->m_Y = y;
    toggle->m_State = on ? 1 : 0;
    toggle->m_OnClick = onClick;
    return toggle;
}

void AddButton(TOptionsWindow* window, const char* picture, std::int16_t x, std::int16_t y, std::uint8_t key,
               TButtonCallback onClick)
{
    TButton* b = CreateIconButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick);
    if (b == nullptr)
        return;
    // The picture holds the three frames side by side.
    b->m_W = static_cast<std::int16_t>(b->m_PictureWidth / 3);
    b->m_H = static_cast<std::int16_t>(b->m_PictureHeight);
    b->m_Hotkey = key;
}

void CloseOptions(TOptionsWindow* window)
{
    // The button's own callback is running: the window closes at the next drawing.
    if (window != nullptr)
        window->m_CloseMe = 1;
}

} // namespace

int SpeedFromSlider(float value)
{
    // The scale runs backwards because a smaller frame budget is a faster game: 0 gives 90, 0.5
    // gives 60 and 1 gives 30. The result stays within 30 to 90, so OptionsApply can store it in a
    // byte.
    const float v = std::clamp(value, 0.0f, 1.0f);
    return static_cast<int>((1.0f - v) * static_cast<float>(OPTIONS_SLOWEST_SPEED - OPTIONS_FASTEST_SPEED) +
                            static_cast<float>(OPTIONS_FASTEST_SPEED));
}

float SliderFromSpeed(int speed)
{
    // The inverse of SpeedFromSlider: a budget of 45 gives (90 - 45) / 60 = 0.75. A budget outside
    // 30 to 90 puts the knob at the nearer end.
    return std::clamp(static_cast<float>(OPTIONS_SLOWEST_SPEED - speed) /
                          static_cast<float>(OPTIONS_SLOWEST_SPEED - OPTIONS_FASTEST_SPEED),
                      0.0f, 1.0f);
}

TOptionsWindow::TOptionsWindow()
    : TContainer(PICTURE_PRIVATE, "back.bmp")
{
    m_Kind = WK_OPTIONS;
    // Taken before any control exists, since the callbacks write these three globals directly. The
    // music volume needs no copy: its callback does not assign g_MusicVolume, which OptionsApply
    // sets.
    m_SavedSoundVolume = g_SoundVolume;
    m_SavedSoundOn = g_bSoundOn;
    m_SavedMusicOn = g_bMusicOn;
    // Without a back buffer the window is centred on a 1024 by 768 screen.
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    m_X = static_cast<std::int16_t>(screenW / 2 - m_W / 2);
    m_Y = static_cast<std::int16_t>(screenH / 2 - m_H / 2);
    m_Modal = 1;

    m_MusicVolume = AddSlider(this, "green.bmp", 314, 160, static_cast<float>(g_MusicVolume) * 0.01f, OptionsMusicVolume);
    m_SoundVolume = AddSlider(this, "blue.bmp", 317, 230, static_cast<float>(g_SoundVolume) * 0.01f, OptionsSoundVolume);
    m_GameSpeed = AddSlider(this, "red.bmp", 315, 67, SliderFromSpeed(g_GameSpeed), nullptr);
    // A network game keeps its speed: the slider is disabled, and OptionsApply skips a disabled
    // slider.
    if (m_GameSpeed != nullptr && IsNetGame())
        m_GameSpeed->m_Enabled = 0;

    if ((m_Resolution = AddOwnedChild(new TSelector, "TOptionsWindow")) != nullptr) {
        m_Resolution->m_X = 370;
        m_Resolution->m_Y = 332;
        m_Resolution->m_W = 185;
        m_Resolution->m_H = 47;
        // Unavailable modes are left out, so an entry's index is not its mode. With modes 0 and 2
        // available, m_ModeOfEntry is {0, 2} and entry 1 means mode 2. A mode is recorded once
        // AddItem has taken its picture, which keeps list and vector in step.
        for (std::uint8_t mode = 0; mode < SCREEN_MODE_COUNT; ++mode)
            if (g_ModeAvailable[mode] != 0 && m_Resolution->AddItem(PICTURE_PRIVATE, kModePictures[mode]) != 255)
                m_ModeOfEntry.push_back(mode);
        m_Resolution->MakeSelectorButton(PICTURE_PRIVATE, "comboboxbutton.bmp");
    }
    m_Music = AddToggle(this, "greenbox.bmp", 602, 159, g_bMusicOn != 0, OptionsMusicToggle);
    m_Sound = AddToggle(this, "bluebox.bmp", 602, 232, g_bSoundOn != 0, OptionsSoundToggle);
    AddButton(this, "cancel.bmp", 468, 422, kKeyEscape, OptionsCancel);
    AddButton(this, "apply.bmp", 109, 422, kKeyEnter, OptionsApply);
    AddButton(this, "gameoptionsbtn.bmp", 94, 470, 0, OpenGameOptionsFromOptions);
    SetDragRect(0, 0, static_cast<std::uint16_t>(m_W), kOptionsDragBand);
    MarkPicturesForRelease();
}

TOptionsWindow::~TOptionsWindow()
{
    // Nothing is deleted here, because the controls were handed over with AddOwnedChild; these are
    // just extra pointers to them.
    m_MusicVolume = m_SoundVolume = m_GameSpeed = nullptr;
    m_Resolution = nullptr;
    m_Music = m_Sound = nullptr;
}

void TOptionsWindow::SelectScreenMode(std::uint8_t mode)
{
    if (m_Resolution == nullptr)
        return;
    for (std::size_t i = 0; i < m_ModeOfEntry.size(); ++i)
        if (m_ModeOfEntry[i] == mode) {
            m_Resolution->SetSelected(static_cast<std::uint8_t>(i));
            return;
        }
    // The mode has no entry. OptionsApply would now store the first entry's mode unless the player
    // picks another.
    m_Resolution->SetSelected(0);
}

std::uint8_t TOptionsWindow::SelectedScreenMode() const
{
    // With nothing to choose from, the current mode comes back, so OptionsApply leaves it as it
    // was.
    if (m_Resolution == nullptr || m_ModeOfEntry.empty())
        return g_ScreenMode;
    const std::size_t entry = m_Resolution->GetSelected();
    return entry < m_ModeOfEntry.size() ? m_ModeOfEntry[entry] : m_ModeOfEntry.front();
}

TOptionsWindow* OpenOptionsWindow()
{
    // Has to stand before the constructor runs, which names its pictures as PICTURE_PRIVATE.
    TInterfaceArchiveSwap archive(OPTIONS_ARCHIVE_PATH);
    auto* window = new TOptionsWindow;
    if (PushWindow(window) == nullptr) {
        ReportError("OpenOptionsWindow: 16 windows are open");
        // The stack did not take the window, so it still belongs to this function.
        delete window;
        return nullptr;
    }
    window->SelectScreenMode(g_ScreenMode);
    return window;
}

void OptionsMusicVolume(TSlider* slider, std::int32_t, std::int32_t)
{
    SetMusicVolume(Percent(slider->m_Value));
}

void OptionsSoundVolume(TSlider* slider, std::int32_t, std::int32_t)
{
    g_SoundVolume = Percent(slider->m_Value);
}

void OptionsMusicToggle(TToggle* toggle, std::int32_t, std::int32_t)
{
    if (g_bMusicOn != 0) {
        g_bMusicOn = 0;
        StopMusic();
    } else {
        g_bMusicOn = 1;
        ResumeMusic();
    }
    // The switch shows the global rather than counting its own clicks, so the two cannot drift
    // apart.
    toggle->m_State = g_bMusicOn;
}

void OptionsSoundToggle(TToggle* toggle, std::int32_t, std::int32_t)
{
    // Without a sound manager the setting keeps its value and the switch shows off.
    if (g_pSoundManager != nullptr)
        g_bSoundOn = g_bSoundOn != 0 ? 0 : 1;
    toggle->m_State = g_pSoundManager != nullptr ? g_bSoundOn : 0;
}

void OptionsApply(TButton* button, std::int32_t, std::int32_t)
{
    TOptionsWindow* window = OptionsOf(button);
    if (window == nullptr)
        return;
    g_ScreenMode = window->SelectedScreenMode();
    if (window->m_GameSpeed != nullptr && window->m_GameSpeed->m_Enabled != 0) {
        g_GameSpeed = static_cast<std::uint8_t>(SpeedFromSlider(window->m_GameSpeed->m_Value));
        g_StartGameSpeed = g_GameSpeed;
    }
    if (window->m_MusicVolume != nullptr)
        g_MusicVolume = Percent(window->m_MusicVolume->m_Value);
    CloseOptions(window);
    // Opened in a game, the new mode takes effect now; in the front end, when the next game starts.
    if (g_MainMenuWindow == nullptr)
        DeferScreenChange([] {
            // The mode is read from the global when the deferred step runs, not captured at the
            // click.
            MenuServices().changeScreenMode(g_ScreenMode);
            MenuServices().afterModeChange();
        });
    SaveGameInfo();
}

void OptionsCancel(TButton* button, std::int32_t, std::int32_t)
{
    TOptionsWindow* window = OptionsOf(button);
    if (window == nullptr)
        return;
    g_SoundVolume = window->m_SavedSoundVolume;
    g_bSoundOn = window->m_SavedSoundOn;
    // Music is started or stopped just when the switch differs from its saved state, so an
    // unchanged one does not disturb what is playing.
    if (window->m_SavedMusicOn != g_bMusicOn) {
        g_bMusicOn = window->m_SavedMusicOn;
        if (g_bMusicOn != 0)
            ResumeMusic();
        else
            StopMusic();
    }
    // Undoes what the slider's callback passed on; g_MusicVolume is still the value from before
    // unless OptionsApply ran.
    SetMusicVolume(g_MusicVolume);
    CloseOptions(window);
}

void OpenGameOptionsFromOptions(TButton*, std::int32_t, std::int32_t)
{
    ShowGameOptionsWindow();
}
