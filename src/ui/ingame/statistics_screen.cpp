/*
 * Builds the full-screen statistics window and keeps its figures current. The constructor lays out
 * empty labels, adds one toggle for each listed player and stores their scores in
 * g_StatisticsPoints. Before each draw, DrawStatistics paints the row captions and refreshes the
 * labels for m_SelectedPlayer, so SelectStatisticsPlayer needs only to change the selection.
 * MakeStatisticsMenu also records the window in g_MainMenuWindow, and CloseStatistics clears that
 * again before going back to the menu.
 */
#include "ui/ingame/statistics_screen.h"

#include <cmath>
#include <mutex>
#include <string>

#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "world/players/market.h"
#include "world/players/player_statistics.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/parameter_files.h"

// Indexed by player number, not by toggle. The window's constructor fills in the listed players,
// so the score stays as it was on opening while the other figures are read afresh.
float g_StatisticsPoints[8] = {};

namespace {

constexpr std::uint32_t kTextColour = 0x99F7FF;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::int16_t kLabelWidth = 144;
constexpr std::int16_t kCaptionX = 55;
constexpr std::int16_t kHeaderX[5] = {255, 399, 544, 689, 834};
constexpr std::int16_t kResourceRows[4] = {172, 202, 232, 262};
constexpr std::int16_t kCountX[3] = {255, 400, 545};
constexpr std::int16_t kCountRows[2] = {346, 376};
// The goods of each column, for the market's totals.
constexpr std::uint8_t kColumnGood[5] = {GOOD_GOLD, GOOD_FOOD, GOOD_WOOD, GOOD_IRON, GOOD_OIL};
const char16_t* const kColumnIds[5] = {u"IDS_GOLD", u"IDS_FOOD", u"IDS_WOOD", u"IDS_IRON", u"IDS_OIL"};
// The sixth entry is the fallback for a nation number of 5 or more.
const char16_t* const kNationIds[6] = {u"MPS_RUSSIA_0",  u"MPS_ENGLAND_1", u"MPS_FRANCE_2",
                                       u"MPS_GERMANY_3", u"MPS_AUSTRIA_4", u"MPS_NULL"};
struct TCaption {
    std::int16_t y;
    const char16_t* id;
};
constexpr TCaption kCaptions[9] = {
    {172, u"IDS_STAT_EXTRACTED_RESOURCES"}, {202, u"IDS_STAT_SPENDED_RESOURCES"}, {232, u"IDS_STAT_BUIED_RESOURCES"},
    {262, u"IDS_STAT_SOLD_RESOURCES"},      {346, u"IDS_STAT_UNITS"},             {376, u"IDS_STAT_HOUSES"},
    {460, u"IDS_STAT_NATION"},              {490, u"IDS_STAT_DURATION"},          {520, u"IDS_STAT_POINTS"},
};

// Falls back to the identifier itself when the string table has no entry, so a missing text shows
// up on screen.
std::u16string Text(const char16_t* id)
{
    const char16_t* t = GetResString(id);
    return t != nullptr ? std::u16string(t) : std::u16string(id);
}

// Rounds to the nearest whole number, halves away from zero, so 12.5 shows as 13. Infinities and
// NaN show as 0, since llround has no defined result for them.
std::u16string Number(double v)
{
    const std::string s = std::to_string(std::isfinite(v) ? std::llround(v) : 0LL);
    return std::u16string(s.begin(), s.end());
}

TTextButton* AddLabel(TContainer* window, const std::u16string& text, std::int16_t x, std::int16_t y,
                      std::uint32_t colour = kTextColour)
{
    auto* label = window->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, text.c_str(), x, y), "MakeStatisticsMenu");
    if (label == nullptr)
        return nullptr;
    label->SetFont(g_hFont2, colour);
    label->m_W = kLabelWidth;
    label->m_Alignment = 2;
    return label;
}

// Called for every value before each draw, so the text is set only when it differs. A null label,
// which AddLabel may return, is skipped.
void SetLabel(TTextButton* label, const std::u16string& text)
{
    if (label != nullptr && label->Caption() != text)
        label->SetText(text.c_str());
}

// The constructor and SelectStatisticsPlayer must both use this test, because a toggle's index is
// the number of listed players before it.
bool Listed(const TStrateg* p)
{
    return p != nullptr && p->OutOfGame == 0;
}

TStatisticsWindow* WindowOf(TWindow* child)
{
    return child != nullptr ? dynamic_cast<TStatisticsWindow*>(child->m_Parent) : nullptr;
}

void SetMainMenuWindow(TContainer* window)
{
    std::lock_guard lock(g_InputLock);
    g_MainMenuWindow = window;
}

} // namespace

// Houses weigh 200 and units 50, each as a ratio of gains to losses. Adding 1 to the losses avoids
// division by zero, and zero gains count as 1. With 10 units killed, 3 houses destroyed, 4 units
// and 1 house lost, the sum is 300 + 100 = 400, which gives 800 for a living player and 200 for a
// dead one.
float StatisticsScore(std::uint32_t killed, std::uint32_t destroyed, std::uint32_t unitsLost, std::uint32_t housesLost,
                      bool alive)
{
    const double factor = alive ? 2.0 : 0.5;
    const double k = killed != 0 ? killed : 1;
    const double d = destroyed != 0 ? destroyed : 1;
    return static_cast<float>((d / (housesLost + 1.0) * 200.0 + k / (unitsLost + 1.0) * 50.0) * factor);
}

// 3725 seconds gives 1 hour, 2 minutes and 5 seconds, shown as "01:02:05". Hours are not wrapped
// at 24.
std::u16string FormatPlayTime(std::uint32_t seconds)
{
    const std::uint32_t hours = seconds / 3600;
    const std::uint32_t minutes = (seconds - hours * 3600) / 60;
    return plat::FormatW(u"%02d:%02d:%02d", static_cast<int>(hours), static_cast<int>(minutes),
                         static_cast<int>(seconds % 60));
}

// Toggles stand four to a row, 236 pixels apart. Index 3 lands at (756, 626) and index 5 starts
// from the second row's left edge at (284, 661).
TStatisticsPlace StatisticsTogglePlace(int i)
{
    if (i < 4)
        return {static_cast<std::int16_t>(i * 236 + 48), 626};
    return {static_cast<std::int16_t>((i - 4) * 236 + 48), 661};
}

TStatisticsWindow::TStatisticsWindow()
    : TContainer(PICTURE_PRIVATE, "Back.bmp")
{
    m_X = 0;
    m_Y = 0;
    m_W = static_cast<std::int16_t>(g_pDDSBack ? g_pDDSBack->Width() : 1024);
    m_H = static_cast<std::int16_t>(g_pDDSBack ? g_pDDSBack->Height() : 768);
    m_Modal = 1;
    // Before the children: the captions lie on the background and the labels show this frame's
    // values.
    m_OnBeforeDraw = DrawStatistics;

    for (int c = 0; c < 5; ++c) {
        AddLabel(this, Text(kColumnIds[c]), kHeaderX[c], 142);
        // Columns are 144.8 apart, rounded to whole pixels: 255, 400, 545, 689, 834.
        const auto x = static_cast<std::int16_t>(std::lround(c * 144.8 + 255));
        for (int r = 0; r < 4; ++r)
            m_Resources[r][c] = AddLabel(this, u"", x, kResourceRows[r]);
    }
    AddLabel(this, Text(u"IDS_STAT_TOTAL"), 255, 316);
    AddLabel(this, Text(u"IDS_STAT_LOSSES"), 399, 316);
    AddLabel(this, Text(u"IDS_STAT_KILLED"), 544, 316);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m_Counts[r][c] = AddLabel(this, u"", kCountX[c], kCountRows[r]);
    m_Nation = AddLabel(this, u"", 255, 460);
    m_Duration = AddLabel(this, u"", 255, 490);
    m_Points = AddLabel(this, u"", 255, 520);
    if (TButton* close = CreateMenuButton(404, 720, this, "Close.bmp", PICTURE_PRIVATE, nullptr, nullptr,
                                          CloseStatistics)) {
        close->m_W = 205;
        close->m_H = 28;
        close->m_Hotkey = kKeyEscape;
    }

    for (int p = 0; p < g_wNumPlayer && p < 8; ++p) {
        TStrateg* player = g_Strateg[p];
        if (!Listed(player))
            continue;
        // The first listed player becomes the selection, which matches the first toggle being
        // switched on after the loop.
        if (m_SelectedPlayer == STATISTICS_NO_PLAYER)
            m_SelectedPlayer = static_cast<std::uint8_t>(p);
        // Placed by the count of toggles so far, not by player number, so players who are skipped
        // leave no gaps.
        const TStatisticsPlace place = StatisticsTogglePlace(m_ToggleCount);
        auto* toggle = AddOwnedChild(new TToggle(PICTURE_PRIVATE, "Player.bmp"), "MakeStatisticsMenu");
        if (toggle == nullptr)
            break;
        toggle->m_X = place.x;
        toggle->m_Y = place.y;
        toggle->m_State = 0;
        // Carries the player number to SelectStatisticsPlayer, as the toggle's index may differ
        // from it.
        toggle->m_ObjectMode = static_cast<std::uint32_t>(p);
        toggle->m_OnClick = SelectStatisticsPlayer;
        m_Toggles[m_ToggleCount++] = toggle;
        if (TTextButton* name = AddLabel(this, GetPlayerName(static_cast<std::uint8_t>(p)), place.x,
                                         static_cast<std::int16_t>(place.y - 1), g_PlayerColorsGdi[p])) {
            name->m_W = toggle->m_W;
            name->m_H = toggle->m_H;
            // The name lies over the toggle: clicks go through to it.
            name->m_Enabled = 0;
        }
        // Only a living player's play time is brought up to date; a dead player's stays at its
        // last value.
        const bool alive = player->Dead == 0;
        if (alive)
            player->UpdatePlayTime();
        g_StatisticsPoints[p] = StatisticsScore(player->UnitsKilled, g_HouseCounters[p].destroyed, player->UnitsLost,
                                                g_HouseCounters[p].lost, alive);
    }
    if (m_ToggleCount > 0)
        m_Toggles[0]->m_State = 1;
    MarkPicturesForRelease();
}

TStatisticsWindow::~TStatisticsWindow() = default;

TContainer* MakeStatisticsMenu()
{
    TStatisticsWindow* window = nullptr;
    {
        // The block keeps the archive in place while the constructor loads the window's pictures,
        // and ends it before the window is pushed.
        TInterfaceArchiveSwap archive(STATISTICS_ARCHIVE_PATH);
        window = new TStatisticsWindow();
    }
    // A refused window was not taken over by the stack, so it is deleted here.
    if (PushWindow(window) == nullptr) {
        ReportError("MakeStatisticsMenu: 16 windows are open");
        delete window;
        return nullptr;
    }
    // Kept as the full-screen front window: the map neither scrolls nor takes clicks under it.
    SetMainMenuWindow(window);
    return window;
}

void DrawStatistics(TContainer* container)
{
    auto* window = dynamic_cast<TStatisticsWindow*>(container);
    if (window == nullptr)
        return;
    if (g_pDDSBack != nullptr) {
        plat::DrawContext dc(g_pDDSBack);
        if (dc) {
            if (g_hFont2 != nullptr)
                dc.SelectFont(g_hFont2);
            dc.SetBkMode(plat::kBkTransparent);
            dc.SetTextAlign(plat::kTextAlignLeft | plat::kTextAlignTop);
            dc.SetTextColor(kTextColour);
            // Captions are drawn straight onto the back surface, so their window-relative places
            // are shifted by the window's screen position.
            for (const TCaption& c : kCaptions)
                dc.TextOut(window->ScreenX() + kCaptionX, window->ScreenY() + c.y, Text(c.id));
        }
    }
    const std::uint8_t p = window->m_SelectedPlayer;
    const TStrateg* player = p < 8 ? g_Strateg[p] : nullptr;
    if (player == nullptr)
        return;
    const TMarketState& market = g_Market[p];
    for (int c = 0; c < STAT_COLUMNS; ++c) {
        const std::uint8_t good = kColumnGood[c];
        const double extracted = ExtractedTotal(*player, c);
        // Spending is not counted directly but follows from the balance: all that came in, less
        // what is still in stock and what was sold. Starting with 1000, extracting 500, buying
        // 200, holding 600 and selling 100 gives 1000 spent.
        const double spent = StartingAmount(*player, c) + extracted + market.bought[good] -
                             player->Res[STAT_COLUMN_RESOURCE[c]].spendable - market.sold[good];
        SetLabel(window->m_Resources[0][c], Number(extracted));
        SetLabel(window->m_Resources[1][c], Number(spent));
        SetLabel(window->m_Resources[2][c], Number(market.bought[good]));
        SetLabel(window->m_Resources[3][c], Number(market.sold[good]));
    }
    const THouseCounters& houses = g_HouseCounters[p];
    // The unit total is the living plus the lost: 40 alive and 10 lost shows 50. The cast comes
    // before the addition, so the sum is made in double and cannot wrap.
    const double counts[2][3] = {{static_cast<double>(player->LiveUnits) + player->UnitsLost,
                                  static_cast<double>(player->UnitsLost), static_cast<double>(player->UnitsKilled)},
                                 {static_cast<double>(houses.placed), static_cast<double>(houses.lost),
                                  static_cast<double>(houses.destroyed)}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            SetLabel(window->m_Counts[r][c], Number(counts[r][c]));
    SetLabel(window->m_Nation, Text(kNationIds[player->Nation < 5 ? player->Nation : 5]));
    SetLabel(window->m_Duration, FormatPlayTime(player->PlayTime));
    SetLabel(window->m_Points, Number(g_StatisticsPoints[p]));
}

void SelectStatisticsPlayer(TToggle* toggle, std::int32_t, std::int32_t)
{
    TStatisticsWindow* window = WindowOf(toggle);
    if (window == nullptr || toggle->m_ObjectMode >= 8)
        return;
    // The old toggle is switched off before the new one goes on, so one stays lit even when the
    // same player is clicked again.
    if (window->m_SelectedToggle < window->m_ToggleCount)
        window->m_Toggles[window->m_SelectedToggle]->m_State = 0;
    const auto player = static_cast<std::uint8_t>(toggle->m_ObjectMode);
    window->m_SelectedPlayer = player;
    std::uint8_t index = 0;
    // Turns the player number into a toggle index by counting the listed players before it: with
    // players 0, 2 and 3 listed, player 3 gets index 2.
    for (int q = 0; q < player && q < g_wNumPlayer; ++q)
        if (Listed(g_Strateg[q]))
            ++index;
    window->m_SelectedToggle = index;
    if (index < window->m_ToggleCount)
        window->m_Toggles[index]->m_State = 1;
}

void CloseStatistics(TButton* button, std::int32_t, std::int32_t)
{
    TStatisticsWindow* window = WindowOf(button);
    if (window != nullptr)
        window->m_CloseMe = 1;
    // The window is only flagged to close, so the shared pointer is cleared now, and only if it
    // still names this window.
    if (g_MainMenuWindow == window)
        SetMainMenuWindow(nullptr);
    MenuBackToMenu(nullptr, 0, 0);
}
