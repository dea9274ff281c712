#pragma once
// The game options window: scrolling speeds, the landscape filter, reduced animation (front menu
// only), water reflections, the local player's six economy and four war assistant options and,
// during a game, the war assistant's plan. Main thread only.
#include <cstdint>

#include "ui/widgets/window.h"

class TButton;
class TChoiceBox;
class TSlider;
class TToggle;
struct TNetData;

constexpr const char* GAME_OPTIONS_ARCHIVE_PATH = "Data\\Interface\\Menu\\GameOptions.les";
constexpr int GAME_OPTIONS_ECONOMY = 6;
constexpr int GAME_OPTIONS_WAR = 4;
constexpr int GAME_OPTIONS_PLANS = 6;
// The war plan that stands when no choice is made.
constexpr std::uint8_t GAME_OPTIONS_DEFAULT_PLAN = 2;

class TGameOptionsWindow : public TContainer {
public:
    // inGame: opened during a game (the war plan, no reduced-animation box), else from the front
    // menu (the reduced-animation box, no war plan).
    explicit TGameOptionsWindow(bool inGame);
    ~TGameOptionsWindow() override;

    bool m_InGame = false;
    TSlider* m_MouseScroll = nullptr;
    TSlider* m_KeyScroll = nullptr;
    TToggle* m_LandscapeFilter = nullptr;
    TToggle* m_ReducedAnimation = nullptr;
    TToggle* m_Reflections = nullptr;
    TToggle* m_Economy[GAME_OPTIONS_ECONOMY] = {};
    TToggle* m_War[GAME_OPTIONS_WAR] = {};
    TChoiceBox* m_Plan = nullptr;
};

// What the window's controls hold when Apply is pressed. An absent control is -1.
struct TGameOptionsChoice {
    float mouseScroll = 0.0f;
    float keyScroll = 0.0f;
    bool landscapeFilter = false;
    int reducedAnimation = -1;
    bool reflections = false;
    std::uint8_t economy[GAME_OPTIONS_ECONOMY] = {};
    std::uint8_t war[GAME_OPTIONS_WAR] = {};
    int plan = -1;
};

// A slider position as a scrolling speed: 1..100 (a slider at its left end gives 1, not 0).
std::uint8_t ScrollSpeedFromSlider(float position);
// The row of the advisor tables the window shows and edits: the local player's in a game, the
// settings' own row 0 in the front menu (no player record exists there).
int GameOptionsAdvisorRow(bool inGame);
// The two orders a network game sends: economy options in the six parameters; the plan (2 without
// a choice) in x and the war options in the first four parameters.
void FillAdvisorOrders(const TGameOptionsChoice& choice, TNetData& economy, TNetData& war);
// The handlers' stores: the player's row of the option tables, and the war plan of the player's
// group manager when it has one.
void SetEconomyAdvisorFlags(std::uint8_t player, const std::uint8_t values[GAME_OPTIONS_ECONOMY]);
void SetWarAdvisorFlags(std::uint8_t player, const std::uint8_t values[GAME_OPTIONS_WAR], std::uint8_t plan);
// Apply: the display settings at once, the assistant options through the orders (network game)
// or directly, then Data\GameInf.txt.
void ApplyGameOptions(const TGameOptionsChoice& choice, bool inGame, bool netGame);
TGameOptionsChoice ReadGameOptions(const TGameOptionsWindow& window);

// Opens the window on top of the stack (during a game when no front menu is open); null when it
// cannot be opened.
TGameOptionsWindow* ShowGameOptionsWindow();
void OnGameOptionsApply(TButton* button, std::int32_t x, std::int32_t y);
void OnGameOptionsCancel(TButton* button, std::int32_t x, std::int32_t y);
