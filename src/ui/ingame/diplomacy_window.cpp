/*
 * Lets the local player change war and peace toward the others. ShowDiplomacyWindow copies the
 * current relations into g_DiplomacyChoice and g_DiplomacyTheirs and builds one row of toggles per
 * live opponent; the toggles then write to those arrays and leave the players' Relations alone. OK
 * hands g_DiplomacyChoice on: as an order in a network game, straight to SetDiplomacy otherwise.
 * SetDiplomacy is where Relations change, and it also closes the window, so in a network game OK
 * leaves the window open. Cancel closes it and the choices are read afresh at the next opening.
 */
#include "ui/ingame/diplomacy_window.h"

#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "ui/command_handlers.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"
#include "world/units/parameter_files.h"

std::uint8_t g_DiplomacyChoice[8] = {};
std::uint8_t g_DiplomacyTheirs[8] = {};
// The open diplomacy window (cleared by the window stack when it closes), so that an order that
// comes back later knows whether the in-game menu's slot still holds it.
TContainer* g_DiplomacyWindow = nullptr;

namespace {

constexpr std::uint32_t kHeadingColour = 0x99F7FF;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint16_t kDiplomacyOrder = 65;
constexpr std::int16_t kRowStep = 45;
const char16_t* const kNationIds[6] = {u"MPS_RUSSIA_0",  u"MPS_ENGLAND_1", u"MPS_FRANCE_2",
                                       u"MPS_GERMANY_3", u"MPS_AUSTRIA_4", u"MPS_NULL"};

// An id missing from the string table is shown as the id itself, so a caller gets text to display
// either way.
std::u16string Text(const char16_t* id)
{
    const char16_t* t = GetResString(id);
    return t != nullptr ? std::u16string(t) : std::u16string(id);
}

TTextButton* AddText(TContainer* window, const std::u16string& text, std::int16_t x, std::int16_t y, std::int16_t w,
                     std::uint32_t colour)
{
    auto* label = window->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, text.c_str(), x, y), "ShowDiplomacyWindow");
    if (label == nullptr)
        return nullptr;
    label->SetFont(g_hFont2, colour);
    label->m_Shadow = 1;
    label->m_W = w;
    label->m_Alignment = 2;
    return label;
}

TToggle* AddToggle(TContainer* window, std::int16_t x, std::int16_t y, int player, std::uint8_t peace,
                   TToggleCallback onClick)
{
    auto* toggle = window->AddOwnedChild(new TToggle(PICTURE_PRIVATE, "War_Peace.bmp"), "ShowDiplomacyWindow");
    if (toggle == nullptr)
        return nullptr;
    toggle->m_X = x;
    toggle->m_Y = y;
    // The player number travels in m_ObjectMode, and the toggle callbacks use it as their array
    // index.
    toggle->m_ObjectMode = static_cast<std::uint32_t>(player);
    // The toggle's second frame shows war.
    toggle->m_State = peace != 0 ? 0 : 1;
    toggle->m_OnClick = onClick;
    return toggle;
}

void AddButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, std::uint32_t key,
               TButtonCallback onClick)
{
    TButton* b = CreateMenuButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick);
    if (b == nullptr)
        return;
    b->m_W = static_cast<std::int16_t>(b->m_PictureWidth / 3);
    b->m_Hotkey = static_cast<std::uint8_t>(key);
}

// The window closes at the next drawing: its own button's callback is running.
void CloseDiplomacyWindow()
{
    // Both pointers are dropped at once although the window itself lives until the next drawing.
    // The menu slot is therefore free for another window immediately, and a second call finds
    // nothing to mark.
    if (g_InGameMenuWindow != nullptr)
        g_InGameMenuWindow->m_CloseMe = 1;
    g_InGameMenuWindow = nullptr;
    g_DiplomacyWindow = nullptr;
}

} // namespace

// Rows stand by player number, not by how many are shown, so a skipped player leaves a gap. For
// player 2 the step is 90: the name is at y 382 and both toggles at y 371. Player 7 ends up at 607
// and 596, still above the buttons at 690.
TDiplomacyRow DiplomacyRowPlace(int player)
{
    const auto step = static_cast<std::int16_t>(kRowStep * player);
    return {44, static_cast<std::int16_t>(292 + step), 445, static_cast<std::int16_t>(281 + step),
            574, static_cast<std::int16_t>(281 + step)};
}

void ShowDiplomacyWindow()
{
    if (MyPlayer >= 8 || g_Strateg[MyPlayer] == nullptr)
        return;
    // The slot is emptied before the new window opens, so a failure to open below leaves it null
    // and not pointing at a closed window.
    if (g_InGameMenuWindow != nullptr) {
        CloseWindow(g_InGameMenuWindow);
        g_InGameMenuWindow = nullptr;
    }
    // The private pictures named below come from this archive, so the swap has to last until the
    // rows are built; it ends when the function returns, on the error path too.
    TInterfaceArchiveSwap archive(DIPLOMACY_ARCHIVE_PATH);
    TContainer* window = OpenWindow(PICTURE_PRIVATE, "Back.bmp");
    if (window == nullptr) {
        ReportError("ShowDiplomacyWindow: 16 windows are open");
        return;
    }
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    // Centred on the back buffer, or on 1024 by 768 when there is none: a window 800 wide on a
    // 1024 screen starts at x 112.
    window->m_X = static_cast<std::int16_t>((screenW - window->m_W) / 2);
    window->m_Y = static_cast<std::int16_t>((screenH - window->m_H) / 2);
    window->m_Modal = 1;
    g_InGameMenuWindow = window;
    g_DiplomacyWindow = window;
    TrackWindowPointer(&g_DiplomacyWindow);
    // The loop below skips the local player's own row, so its entry is set here; OK sends the row
    // as a whole, own entry included.
    g_DiplomacyChoice[MyPlayer] = 1;

    AddButton(window, "Cancel.bmp", 146, 690, kKeyEscape, OnDiplomacyCancel);
    AddButton(window, "Ok.bmp", 351, 690, kKeyEnter, OnDiplomacyOk);
    AddText(window, Text(u"IDS_DIPLOMACY_PLAYERNAME"), 44, 248, 360, kHeadingColour);
    AddText(window, Text(u"IDS_DIPLOMACY_PLAERS_RELATION"), 405, 240, 256, kHeadingColour);
    AddText(window, Text(u"IDS_DIPLOMACY_OUR"), 405, 253, 128, kHeadingColour);
    AddText(window, Text(u"IDS_DIPLOMACY_TO_US"), 534, 253, 128, kHeadingColour);

    const TStrateg* me = g_Strateg[MyPlayer];
    // The arrays hold eight players, hence the second bound beside the player count.
    for (int q = 0; q < g_wNumPlayer && q < 8; ++q) {
        const TStrateg* p = g_Strateg[q];
        if (q == MyPlayer || p == nullptr || p->Dead != 0)
            continue;
        const TDiplomacyRow row = DiplomacyRowPlace(q);
        // Nations 0 to 4 have a name; a higher number takes entry 5, MPS_NULL.
        const std::u16string name =
            GetPlayerName(static_cast<std::uint8_t>(q)) + u" (" + Text(kNationIds[p->Nation < 5 ? p->Nation : 5]) + u")";
        AddText(window, name, row.nameX, row.nameY, 360, g_PlayerColorsGdi[q]);
        // Relations may hold a nonzero value other than 1; the choice is reduced to 1 or 0 so that
        // toggles and orders deal with two values.
        g_DiplomacyChoice[q] = me->Relations[q] != 0 ? 1 : 0;
        AddToggle(window, row.ourX, row.ourY, q, g_DiplomacyChoice[q], OnOurRelationToggle);
        // The same relation seen from the other side: the other player's entry for us. Its toggle
        // is disabled below, as the local player can't decide it.
        g_DiplomacyTheirs[q] = p->Relations[MyPlayer] != 0 ? 1 : 0;
        if (TToggle* theirs = AddToggle(window, row.theirX, row.theirY, q, g_DiplomacyTheirs[q], OnTheirRelationToggle))
            theirs->m_Enabled = 0;
    }
    window->MarkPicturesForRelease();
}

void OnOurRelationToggle(TToggle* toggle, std::int32_t, std::int32_t)
{
    // The reverse of the mapping in AddToggle: frame 0 is peace and stores 1, the other frame is
    // war and stores 0. The bound keeps the index inside the array.
    if (toggle != nullptr && toggle->m_ObjectMode < 8)
        g_DiplomacyChoice[toggle->m_ObjectMode] = toggle->m_State == 0 ? 1 : 0;
}

void OnTheirRelationToggle(TToggle* toggle, std::int32_t, std::int32_t)
{
    if (toggle != nullptr && toggle->m_ObjectMode < 8)
        g_DiplomacyTheirs[toggle->m_ObjectMode] = toggle->m_State == 0 ? 1 : 0;
}

void OnDiplomacyOk(TButton*, std::int32_t, std::int32_t)
{
    if (MyPlayer >= 8)
        return;
    if (IsNetGame()) {
        // Nothing changes here until the order comes back, on every machine at once.
        TNetData* order = NewNetData(COMMAND_CLASS_GAME, kDiplomacyOrder);
        // The eight flags are spread over params[0] to params[5], then x and y. A row of
        // 1,0,1,1,1,1,0,1 travels as params 1,0,1,1,1,1 with x 0 and y 1; whoever unpacks the
        // order must keep this layout.
        for (int k = 0; k < 6; ++k)
            order->params[k] = g_DiplomacyChoice[k] != 0 ? 1 : 0;
        order->x = g_DiplomacyChoice[6] != 0 ? 1 : 0;
        order->y = g_DiplomacyChoice[7] != 0 ? 1 : 0;
        SendCommand(order);
        return;
    }
    // Without a network there is no order to wait for: the relations change and the window closes
    // within this call.
    SetDiplomacy(MyPlayer, g_DiplomacyChoice);
}

void OnDiplomacyCancel(TButton*, std::int32_t, std::int32_t)
{
    CloseDiplomacyWindow();
}

// Writes one player's whole row of relations; players at or beyond g_wNumPlayer keep their
// entries. If player 0 passes 1,0,1 and player 1 is a live computer player, then player 0 is at
// war with 1 and player 1 with 0. Peace is not answered in kind: setting an entry back to 1 leaves
// the other side's entry as it was.
void SetDiplomacy(std::uint8_t player, const std::uint8_t relations[8])
{
    if (player >= 8 || g_Strateg[player] == nullptr || relations == nullptr)
        return;
    if (MyPlayer < 8)
        g_DiplomacyChoice[MyPlayer] = 1;
    TStrateg* p = g_Strateg[player];
    for (int q = 0; q < g_wNumPlayer && q < 8; ++q) {
        // A player is always at peace with itself, whatever the row says.
        p->Relations[q] = q == player || relations[q] != 0 ? 1 : 0;
        TStrateg* other = g_Strateg[q];
        // A computer player answers war with war at once; a person decides for himself.
        if (p->Relations[q] == 0 && other != nullptr && other->Dead == 0 && other->Kind == PLAYER_KIND_COMPUTER)
            other->Relations[player] = 0;
    }
    // In a network game the slot may hold the in-game menu by the time the order runs.
    if (player == MyPlayer && g_DiplomacyWindow != nullptr && g_InGameMenuWindow == g_DiplomacyWindow)
        CloseDiplomacyWindow();
}
