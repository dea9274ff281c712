/*
 * Shows the game options in a window and carries the player's choice back into the settings. The
 * constructor fills the controls from the global settings, and nothing is written back until
 * apply, so cancel only has to close the window. Apply first copies the controls into a
 * TGameOptionsChoice and then works from that copy alone. Scroll speeds and display options are
 * set directly, while advisor options are set directly or, in a net game, sent as orders. The same
 * window serves the front menu and a running game with slightly different controls.
 */
#include "ui/frontend/game_options_window.h"

#include <algorithm>
#include <cmath>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/strateg.h"

namespace {

constexpr std::uint32_t kLabelColour = 0x99F7FF;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::int16_t kLabelX = 60;
constexpr std::int16_t kControlX = 300;
constexpr std::int16_t kOptionLabelX = 600;
constexpr std::int16_t kOptionBoxX = 925;
constexpr std::int16_t kOptionStep = 34;

// A label's position is the column of its flag in g_AdvisorOptions and its place in the order's
// params. The war labels below follow the same rule, so reordering either table attaches the texts
// to other options.
const char16_t* const kEconomyLabels[GAME_OPTIONS_ECONOMY] = {u"IDS_GOP_ECONOM_1", u"IDS_GOP_ECONOM_2",
                                                              u"IDS_GOP_ECONOM_3", u"IDS_GOP_ECONOM_4",
                                                              u"IDS_GOP_ECONOM_5", u"IDS_GOP_ECONOM_6"};
const char16_t* const kWarLabels[GAME_OPTIONS_WAR] = {u"IDS_GOP_WAR_1", u"IDS_GOP_WAR_2", u"IDS_GOP_WAR_3",
                                                      u"IDS_GOP_WAR_4"};
// The position in this table is the plan number kept in WarTemplate, since the choice box's
// selected index is stored there unchanged.
const char16_t* const kPlanNames[GAME_OPTIONS_PLANS] = {u"IDS_GOP_WAR_TPL_1", u"IDS_GOP_WAR_TPL_2",
                                                        u"IDS_GOP_WAR_TPL_3", u"IDS_GOP_WAR_TPL_4",
                                                        u"IDS_GOP_WAR_TPL_5", u"IDS_GOP_WAR_TPL_6"};

// A text absent from the string table shows as its identifier, so callers never get null for a
// valid id.
const char16_t* Text(const char16_t* id)
{
    const char16_t* t = GetResString(id);
    return t != nullptr ? t : id;
}

// With centredWidth 0 the label keeps its own width. A positive value sets the width and
// alignment, as for the two advisor headings.
void AddLabel(TContainer* window, const char16_t* id, std::int16_t x, std::int16_t y, std::int16_t centredWidth = 0)
{
    auto* label = window->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, Text(id), x, y), "ShowGameOptionsWindow");
    if (label == nullptr)
        return;
    label->SetFont(g_hFont2, kLabelColour);
    label->m_Shadow = 1;
    if (centredWidth > 0) {
        label->m_W = centredWidth;
        label->m_Alignment = 2;
    }
}

// Turns a speed in hundredths into a slider position, 45 into 0.45; ScrollSpeedFromSlider goes the
// other way. The knob is placed after the value is set, as its position depends on it.
TSlider* AddSlider(TContainer* window, std::uint16_t y, std::uint8_t speed)
{
    auto* slider = window->AddOwnedChild(new TSlider(PICTURE_PRIVATE, "sliderback.bmp", kControlX, y, 256, 32),
                                         "ShowGameOptionsWindow");
    if (slider == nullptr)
        return nullptr;
    slider->SetLabel(PICTURE_PRIVATE, "slider.bmp");
    slider->m_Value = static_cast<float>(speed) * 0.01f;
    slider->PlaceKnob();
    return slider;
}

TToggle* AddCheckBox(TContainer* window, std::int16_t x, std::int16_t y, bool on)
{
    auto* toggle = window->AddOwnedChild(new TToggle(PICTURE_PRIVATE, "checkbox.bmp"), "ShowGameOptionsWindow");
    if (toggle == nullptr)
        return nullptr;
    toggle->m_X = x;
    toggle->m_Y = y;
    toggle->m_State = on ? 1 : 0;
    return toggle;
}

void AddButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, std::uint32_t key,
               TButtonCallback onClick)
{
    TButton* b = CreateMenuButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick);
    if (b == nullptr)
        return;
    // The button is a third as wide as its picture: a 300 pixel picture gives a 100 pixel button.
    b->m_W = static_cast<std::int16_t>(b->m_PictureWidth / 3);
    b->m_Hotkey = key;
}

// The cast is checked at run time, so a button whose parent is another kind of window gives null
// and the callbacks then do nothing.
TGameOptionsWindow* WindowOf(TButton* button)
{
    return button != nullptr ? dynamic_cast<TGameOptionsWindow*>(button->m_Parent) : nullptr;
}

// MyPlayer may lie outside the eight player slots, and a slot may be empty; both give null.
TStrateg* LocalPlayer()
{
    return MyPlayer < 8 ? g_Strateg[MyPlayer] : nullptr;
}

} // namespace

// Every child position assumes a 1024 by 768 window, which is centred on the back buffer: 1280 by
// 1024 puts it at (128, 128). Without a back buffer that same size is assumed and the window sits
// at (0, 0).
TGameOptionsWindow::TGameOptionsWindow(bool inGame)
    : TContainer(PICTURE_PRIVATE, "back.bmp")
    , m_InGame(inGame)
{
    m_Kind = WK_OPTIONS;
    m_Modal = 1;
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    m_X = static_cast<std::int16_t>((screenW - 1024) / 2);
    m_Y = static_cast<std::int16_t>((screenH - 768) / 2);
    AddButton(this, "apply.bmp", 313, 691, kKeyEnter, OnGameOptionsApply);
    AddButton(this, "cancel.bmp", 517, 691, kKeyEscape, OnGameOptionsCancel);

    AddLabel(this, u"IDS_GOP_MOUSE_SCROLLING", kLabelX, 146);
    m_MouseScroll = AddSlider(this, 140, g_MouseScrollSpeed);
    AddLabel(this, u"IDS_GOP_KBD_SCROLLING", kLabelX, 186);
    m_KeyScroll = AddSlider(this, 180, g_KeyScrollSpeed);
    AddLabel(this, u"IDS_GOP_LANDSCAPE_FILTER", kLabelX, 240);
    m_LandscapeFilter = AddCheckBox(this, kControlX, 234, g_bLandFilter != 0);
    // Offered only outside a game. In a game the pointer stays null, which ReadGameOptions reports
    // as -1 and ApplyGameOptions takes as "leave unchanged".
    if (!inGame) {
        AddLabel(this, u"IDS_GOP_POOR_ANIMATION", kLabelX, 274);
        m_ReducedAnimation = AddCheckBox(this, kControlX, 268, g_bReducedAnimation != 0);
    }
    AddLabel(this, u"IDS_GOP_REFLECTIONS", kLabelX, 308);
    m_Reflections = AddCheckBox(this, kControlX, 301, g_bWaterReflections != 0);

    // The same row function serves reading here and writing in ApplyGameOptions, so the boxes show
    // the flags that apply will replace.
    const int row = GameOptionsAdvisorRow(inGame);
    AddLabel(this, u"IDS_GOP_ECONOM_ADV", 560, 138, 420);
    // Rows are 34 pixels apart: the sixth label is at y 172 + 170 = 342, its box 7 pixels higher
    // at 335.
    for (int i = 0; i < GAME_OPTIONS_ECONOMY; ++i) {
        AddLabel(this, kEconomyLabels[i], kOptionLabelX, static_cast<std::int16_t>(172 + kOptionStep * i));
        m_Economy[i] = AddCheckBox(this, kOptionBoxX, static_cast<std::int16_t>(165 + kOptionStep * i),
                                   g_AdvisorOptions[row][i] != 0);
    }
    AddLabel(this, u"IDS_GOP_WAR_ADV", 560, 400, 420);
    // Captions the plan box made further down, which likewise exists only in a game.
    if (inGame)
        AddLabel(this, u"IDS_GOP_WAR_5", kOptionLabelX, 434);
    for (int i = 0; i < GAME_OPTIONS_WAR; ++i) {
        AddLabel(this, kWarLabels[i], kOptionLabelX, static_cast<std::int16_t>(468 + kOptionStep * i));
        m_War[i] = AddCheckBox(this, kOptionBoxX, static_cast<std::int16_t>(461 + kOptionStep * i),
                               g_WarAdvisorOptions[row][i] != 0);
    }
    if (inGame) {
        if ((m_Plan = AddOwnedChild(new TChoiceBox(1), "ShowGameOptionsWindow")) != nullptr) {
            m_Plan->SetCaption(PICTURE_PRIVATE, "combobox.bmp");
            m_Plan->SetFont(g_hFont3, kLabelColour);
            m_Plan->SetLayout(32);
            m_Plan->MarkPicturesForRelease();
            m_Plan->Place(745, 428, 212, 192);
            m_Plan->SetLabels(PICTURE_PRIVATE, "scrollerback.bmp", PICTURE_PRIVATE, "scrollerup.bmp", PICTURE_PRIVATE,
                              "scrollerup.bmp", PICTURE_PRIVATE, "scroller.bmp");
            m_Plan->SetOffsets(10, 8);
            for (const char16_t* name : kPlanNames)
                m_Plan->AddItem(Text(name));
            TStrateg* me = LocalPlayer();
            // Starts on the plan the local player's group manager is using, or on the first entry
            // when there is no such player or manager.
            m_Plan->SetSelected(me != nullptr && me->GroupManager ? me->GroupManager->WarTemplate : 0);
        }
    }
    MarkPicturesForRelease();
}

// Only clears the pointers. The widgets were handed over with AddOwnedChild, so deleting them here
// would free them twice.
TGameOptionsWindow::~TGameOptionsWindow()
{
    m_MouseScroll = m_KeyScroll = nullptr;
    m_LandscapeFilter = m_ReducedAnimation = m_Reflections = nullptr;
    m_Plan = nullptr;
}

// The result is always 1 to 100, so scrolling can't stop altogether: 0.5 gives 50, and 0 gives 1.
// NaN and infinity count as 0 and also give 1; NaN would pass through clamp unchanged, and
// converting it to int is undefined.
std::uint8_t ScrollSpeedFromSlider(float position)
{
    const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
    const int speed = static_cast<int>(p * 100.0f);
    return static_cast<std::uint8_t>(std::clamp(speed, 1, 100));
}

// In a game each player has a row of flags. The front menu uses row 0, as does a player number
// beyond the table.
int GameOptionsAdvisorRow(bool inGame)
{
    return inGame && MyPlayer < ADVISOR_PLAYERS ? MyPlayer : 0;
}

// Packs the choice into the two orders of a net game: flags go into params as 0 or 1, and the plan
// into war.x. A plan of -1, meaning no selection, is sent as the default plan.
void FillAdvisorOrders(const TGameOptionsChoice& choice, TNetData& economy, TNetData& war)
{
    for (int i = 0; i < GAME_OPTIONS_ECONOMY; ++i)
        economy.params[i] = choice.economy[i] != 0 ? 1 : 0;
    war.x = choice.plan >= 0 ? choice.plan : GAME_OPTIONS_DEFAULT_PLAN;
    for (int i = 0; i < GAME_OPTIONS_WAR; ++i)
        war.params[i] = choice.war[i] != 0 ? 1 : 0;
}

// A player number beyond the table is ignored, and any nonzero value is stored as 1.
void SetEconomyAdvisorFlags(std::uint8_t player, const std::uint8_t values[GAME_OPTIONS_ECONOMY])
{
    if (player >= ADVISOR_PLAYERS)
        return;
    for (int i = 0; i < GAME_OPTIONS_ECONOMY; ++i)
        g_AdvisorOptions[player][i] = values[i] != 0 ? 1 : 0;
}

// The flags are stored even when the player's slot is empty. The plan belongs to the group
// manager, so without one it is dropped.
void SetWarAdvisorFlags(std::uint8_t player, const std::uint8_t values[GAME_OPTIONS_WAR], std::uint8_t plan)
{
    if (player >= ADVISOR_PLAYERS)
        return;
    for (int i = 0; i < GAME_OPTIONS_WAR; ++i)
        g_WarAdvisorOptions[player][i] = values[i] != 0 ? 1 : 0;
    TStrateg* p = g_Strateg[player];
    if (p != nullptr && p->GroupManager)
        p->GroupManager->WarTemplate = plan;
}

// Takes a snapshot of the controls that no longer depends on the window. A missing slider yields
// the current speed as a fraction, so applying it does not set a made-up speed; a missing check
// box reads as off, except for reduced animation.
TGameOptionsChoice ReadGameOptions(const TGameOptionsWindow& window)
{
    TGameOptionsChoice c;
    auto state = [](const TToggle* t) { return t != nullptr && t->m_State != 0; };
    c.mouseScroll = window.m_MouseScroll != nullptr ? window.m_MouseScroll->m_Value : g_MouseScrollSpeed * 0.01f;
    c.keyScroll = window.m_KeyScroll != nullptr ? window.m_KeyScroll->m_Value : g_KeyScrollSpeed * 0.01f;
    c.landscapeFilter = state(window.m_LandscapeFilter);
    c.reducedAnimation = window.m_ReducedAnimation != nullptr ? (state(window.m_ReducedAnimation) ? 1 : 0) : -1;
    c.reflections = state(window.m_Reflections);
    for (int i = 0; i < GAME_OPTIONS_ECONOMY; ++i)
        c.economy[i] = state(window.m_Economy[i]) ? 1 : 0;
    for (int i = 0; i < GAME_OPTIONS_WAR; ++i)
        c.war[i] = state(window.m_War[i]) ? 1 : 0;
    // The selection is tested before it is fetched, and -1 stands both for no plan box, as in the
    // front menu, and for nothing selected.
    c.plan = window.m_Plan != nullptr && window.m_Plan->m_Selected >= 0 ? window.m_Plan->GetSelected() : -1;
    return c;
}

// Display and scroll settings concern this machine alone and are set at once in every mode. Only
// the advisor options take a different path in a net game, and both paths end by saving the
// settings.
void ApplyGameOptions(const TGameOptionsChoice& choice, bool inGame, bool netGame)
{
    g_MouseScrollSpeed = ScrollSpeedFromSlider(choice.mouseScroll);
    g_KeyScrollSpeed = ScrollSpeedFromSlider(choice.keyScroll);
    g_bLandFilter = choice.landscapeFilter ? 1 : 0;
    if (choice.reducedAnimation >= 0)
        g_bReducedAnimation = choice.reducedAnimation != 0 ? 1 : 0;
    g_bWaterReflections = choice.reflections ? 1 : 0;
    if (inGame && netGame) {
        // The options change on every machine at once, when the orders execute.
        TNetData* economy = NewNetData(COMMAND_CLASS_GAME, COMMAND_ID_ECONOMY_ADVISOR);
        TNetData* war = NewNetData(COMMAND_CLASS_GAME, COMMAND_ID_WAR_ADVISOR);
        FillAdvisorOrders(choice, *economy, *war);
        SendCommand(economy);
        SendCommand(war);
    } else {
        const auto row = static_cast<std::uint8_t>(GameOptionsAdvisorRow(inGame));
        TStrateg* me = inGame ? LocalPlayer() : nullptr;
        // The chosen plan counts only in a game with a local group manager and a selection;
        // otherwise the default plan is passed.
        const std::uint8_t plan = me != nullptr && me->GroupManager && choice.plan >= 0
                                      ? static_cast<std::uint8_t>(choice.plan)
                                      : GAME_OPTIONS_DEFAULT_PLAN;
        SetWarAdvisorFlags(row, choice.war, plan);
        SetEconomyAdvisorFlags(row, choice.economy);
    }
    SaveGameInfo();
}

// It counts as in a game when no main menu window exists and there is a local player. The archive
// swap must be in place before the constructor runs, because that is where the window's pictures
// are named and loaded.
TGameOptionsWindow* ShowGameOptionsWindow()
{
    const bool inGame = g_MainMenuWindow == nullptr && MyStrateg != nullptr;
    TInterfaceArchiveSwap archive(GAME_OPTIONS_ARCHIVE_PATH);
    auto* window = new TGameOptionsWindow(inGame);
    // A null result means the stack did not take the window, so it still belongs to this function
    // and is deleted here.
    if (PushWindow(window) == nullptr) {
        ReportError("ShowGameOptionsWindow: 16 windows are open");
        delete window;
        return nullptr;
    }
    return window;
}

// The controls are read while the window still exists, and the mode it was opened in decides how
// they are applied.
void OnGameOptionsApply(TButton* button, std::int32_t, std::int32_t)
{
    TGameOptionsWindow* window = WindowOf(button);
    if (window == nullptr)
        return;
    ApplyGameOptions(ReadGameOptions(*window), window->m_InGame, IsNetGame());
    // The button's own callback is running: the window closes at the next drawing.
    window->m_CloseMe = 1;
}

// Nothing has to be undone, because moving the controls changes only the widgets.
void OnGameOptionsCancel(TButton* button, std::int32_t, std::int32_t)
{
    if (TGameOptionsWindow* window = WindowOf(button))
        window->m_CloseMe = 1;
}
