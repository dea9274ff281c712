#pragma once
// The end-of-game statistics: a full-screen window kept in g_MainMenuWindow that shows, for one
// player at a time, the resources extracted, spent, bought and sold, the units and buildings, the
// nation, the time played and the score.
//
// Threads: main thread only.
#include <cstdint>
#include <string>

#include "ui/widgets/window.h"

class TButton;
class TTextButton;
class TToggle;

constexpr const char* STATISTICS_ARCHIVE_PATH = "Data\\Interface\\Statistics.les";
// The selected player before any is chosen.
constexpr std::uint8_t STATISTICS_NO_PLAYER = 100;

// Each player's score, computed when the screen opens.
extern float g_StatisticsPoints[8];

class TStatisticsWindow : public TContainer {
public:
    TStatisticsWindow();
    ~TStatisticsWindow() override;

    // Rows extracted, spent, bought, sold; columns gold, food, wood, iron, oil.
    TTextButton* m_Resources[4][5] = {};
    // Rows units, buildings; columns total, lost, killed or destroyed.
    TTextButton* m_Counts[2][3] = {};
    TTextButton* m_Nation = nullptr;
    TTextButton* m_Duration = nullptr;
    TTextButton* m_Points = nullptr;
    TToggle* m_Toggles[8] = {};
    std::uint8_t m_ToggleCount = 0;
    std::uint8_t m_SelectedPlayer = STATISTICS_NO_PLAYER;
    std::uint8_t m_SelectedToggle = 0;
};

// The score: (d / (buildings lost + 1) x 200 + k / (units lost + 1) x 50) x (2 alive, 0.5 dead),
// with k the enemy units killed and d the enemy buildings destroyed, each 1 when 0.
float StatisticsScore(std::uint32_t killed, std::uint32_t destroyed, std::uint32_t unitsLost, std::uint32_t housesLost,
                      bool alive);
// Seconds as hours:minutes:seconds, "%02d:%02d:%02d".
std::u16string FormatPlayTime(std::uint32_t seconds);
// The place of the i-th player toggle: four to a row, the fifth on in a second row.
struct TStatisticsPlace {
    std::int16_t x;
    std::int16_t y;
};
TStatisticsPlace StatisticsTogglePlace(int i);

// Builds the statistics screen of the game that just ended; the window, or null when none opened.
TContainer* MakeStatisticsMenu();
// The window's drawing: the row captions, and the labels filled for the selected player.
void DrawStatistics(TContainer* window);
void SelectStatisticsPlayer(TToggle* toggle, std::int32_t x, std::int32_t y);
// The close button: the window closes at the next drawing and the main menu comes back.
void CloseStatistics(TButton* button, std::int32_t x, std::int32_t y);
