/*
 * Builds the market page on a building panel and answers its clicks. The page is drawn from
 * MyPlayer's entry in g_Market: a sell icon with its offered amount and a buy icon for each good,
 * the computed value under the chosen target, the page buttons and the player list. Icon clicks
 * change the market state through the market functions; the trade and gift buttons act at once in
 * single play, but in a network game send the amounts as an order. The list's chosen row and
 * scroll live in globals, so a page built anew can restore them.
 */
#include "ui/ingame/market_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/windows.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/market.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/parameter_files.h"

namespace {

constexpr std::uint16_t kTradeOrder = 57;
constexpr std::uint16_t kGiftOrder = 58;
constexpr std::int16_t kSellY = 5;
constexpr std::int16_t kBuyY = 111;
constexpr std::int16_t kValueY = 96;
constexpr std::uint32_t kListColour = 0xC8E4F6;
constexpr std::uint32_t kListSelectedColour = 0x969696;

// One row serves both icons of a good: they share the column, picture and slot, and differ in
// height, tip and callbacks. Lookups go by the good field, so a row's place in the table need not
// match the good's number.
struct TGoodIcon {
    std::uint8_t good;
    std::int16_t x;
    const char* picture;
    std::uint16_t slot;
    const char16_t* sellTip;
    const char16_t* buyTip;
};
constexpr TGoodIcon kIcons[5] = {
    {GOOD_FOOD, 202, "IconsFood.bmp", 22, u"IDS_MARKET_SELL_FOOD", u"IDS_MARKET_BUY_FOOD"},
    {GOOD_GOLD, 273, "IconsGold.bmp", 26, u"IDS_MARKET_SELL_GOLD", u"IDS_MARKET_BUY_GOLD"},
    {GOOD_IRON, 345, "IconsIron.bmp", 23, u"IDS_MARKET_SELL_IRON", u"IDS_MARKET_BUY_IRON"},
    {GOOD_WOOD, 417, "IconsWood.bmp", 21, u"IDS_MARKET_SELL_WOOD", u"IDS_MARKET_BUY_WOOD"},
    {GOOD_OIL, 489, "IconsOil.bmp", 24, u"IDS_MARKET_SELL_OIL", u"IDS_MARKET_BUY_OIL"},
};

// Falls back to the id itself, so a missing string shows as its name and callers never get null
// from a valid id.
const char16_t* Text(const char16_t* id)
{
    const char16_t* t = GetResString(id);
    return t != nullptr ? t : id;
}

std::u16string Number(double v)
{
    // NaN and infinity become 0, because llround has no defined result for them. 12.5 gives "13".
    // The text is only digits and perhaps a minus sign, so widening it char by char is enough.
    const std::string s = std::to_string(std::isfinite(v) ? std::llround(v) : 0LL);
    return std::u16string(s.begin(), s.end());
}

std::uint32_t Rounded(float v)
{
    // Negative values must stop at 0 here, since the cast to unsigned would turn -1 into a huge
    // amount. 99.6 gives 100 and 0.4 gives 0.
    return std::isfinite(v) && v > 0.0f ? static_cast<std::uint32_t>(std::lround(v)) : 0;
}

int GoodOf(const TButton* button)
{
    // The -1 for a null button or a number outside the goods lets the callbacks refuse the click
    // before a good is used as an index.
    return button != nullptr && button->m_SecondValue < MARKET_GOODS ? button->m_SecondValue : -1;
}

TButton* AddIcon(TContainer* panel, const TGoodIcon& icon, std::int16_t y, const char16_t* tip,
                 TButtonCallback onClick, TButtonCallback onRightClick)
{
    TButton* b = CreateIconButton(icon.x, y, panel, icon.picture, icon.slot, nullptr, Text(tip), onClick);
    if (b == nullptr)
        return nullptr;
    // The callbacks receive the button but no good, so the good travels on the button and GoodOf
    // reads it back.
    b->m_SecondValue = icon.good;
    b->m_OnRightClick = onRightClick;
    return b;
}

// A page button from the market's own archive, showing the first of its three frames; a disabled
// one is shaded and takes no click.
void AddPageButton(TContainer* panel, const char* picture, std::int16_t x, std::uint16_t slot, const char16_t* tip,
                   TButtonCallback onClick, bool enabled)
{
    TButton* b = CreateMenuButton(x, 70, panel, picture, slot, nullptr, Text(tip), onClick);
    if (b == nullptr)
        return;
    b->m_W = static_cast<std::int16_t>(b->m_PictureWidth / 3);
    if (!enabled) {
        b->m_Shaded = 1;
        b->m_OnClick = nullptr;
    }
}

// The player list keeps its first visible row whenever it moves (a click, the arrows, the track),
// so the page, rebuilt often, opens where the player left it.
class TMarketPlayerList : public TListBox {
public:
    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override
    {
        // The base class moves the list first; reading m_FirstVisible before that would save the
        // old row. The row is saved even when the event was not handled.
        const bool handled = TListBox::HandleEvent(code, x, y, key);
        g_MarketListScroll = m_FirstVisible;
        return handled;
    }
};

void AddPlayerList(TContainer* panel)
{
    auto* list = panel->AddOwnedChild(new TMarketPlayerList(), "CreateMarketWindow");
    if (list == nullptr)
        return;
    // The background comes first because its picture gives the list its size, which the track
    // height and the scroll column below are worked out from.
    list->m_Background = new TStaticText(62, "IconsUnderPlayers.bmp");
    list->m_X = 621;
    list->m_Y = 5;
    list->m_W = static_cast<std::int16_t>(list->m_Background->m_PictureWidth);
    list->m_H = static_cast<std::int16_t>(list->m_Background->m_PictureHeight);
    list->SetFont(g_hFont1, kListColour);
    list->m_NewItemColor = kListColour;
    list->m_SelectedColor = kListSelectedColour;
    list->m_TextX = 6;
    list->m_TextY = 6;
    list->m_RowHeight = 16;
    list->m_DownButton = new TButton(63, "SliderBtnDown.bmp");
    list->m_UpButton = new TButton(64, "SliderBtnUp.bmp");
    list->m_Track = new TStaticText(66, "SliderBack.bmp");
    list->m_Thumb = new TStaticText(65, "Slider.bmp");
    const std::int16_t buttonW = list->m_DownButton->m_W;
    // The track and the thumb fill the list's scroll column, whatever size their pictures are: the
    // interface's slider pictures are drawn for a wide horizontal slider.
    if (buttonW > 0) {
        list->m_Track->m_W = buttonW;
        list->m_Track->m_H = static_cast<std::int16_t>(std::max(list->m_H - 4, 0));
        list->m_Thumb->m_W = buttonW;
    }
    // The column is as wide as the down button and ends at the list's right edge, with 2 pixels
    // left free above and below. A list 100 high gets a column from 2 to 98, which is the track's
    // height of 96.
    list->Place(static_cast<std::uint16_t>(list->m_W - buttonW), 2, static_cast<std::uint16_t>(list->m_W),
                static_cast<std::uint16_t>(list->m_H - 2));
    list->m_OnSelect = MarketSelectPlayer;
    int rows = 0;
    // Rows are added in MarketRowPlayer's order, so the same function later turns a selected row
    // back into a player. Its -1 past the last living player ends the loop.
    for (int row = 0;; ++row) {
        const int p = MarketRowPlayer(row);
        if (p < 0)
            break;
        list->AddString(GetPlayerName(static_cast<std::uint8_t>(p)).c_str());
        list->SetItemData(g_PlayerColorsGdi[p]);
        ++rows;
    }
    // The choice is stored as a row, and the list gets shorter when a player drops out. With three
    // rows left, a stored row 3 falls back to 0.
    if (g_MarketChosenRow >= rows)
        g_MarketChosenRow = 0;
    list->m_Selected = rows > 0 ? static_cast<std::int16_t>(g_MarketChosenRow) : -1;
    // Limits the saved scroll to what the present rows allow, so it must follow the filling of the
    // list. The inner max keeps a negative limit from becoming a huge unsigned row.
    list->m_FirstVisible = static_cast<std::uint16_t>(
        std::min<std::int32_t>(g_MarketListScroll, std::max<std::int32_t>(list->LargestFirst(), 0)));
}

void RebuildPage()
{
    UpdateInterfacePanel(0);
}

} // namespace

std::int16_t MarketIconX(int good)
{
    for (const TGoodIcon& icon : kIcons)
        if (icon.good == good)
            return icon.x;
    return -1;
}

int MarketRowPlayer(int row)
{
    // Counts only living players, so rows and slots drift apart: with slot 1 dead, row 0 is player
    // 0 and row 1 is player 2. The local player is counted too.
    int seen = 0;
    for (int p = 0; p < g_wNumPlayer && p < 8; ++p) {
        const TStrateg* s = g_Strateg[p];
        if (s == nullptr || s->OutOfGame != 0 || s->Dead != 0)
            continue;
        if (seen++ == row)
            return p;
    }
    return -1;
}

void CreateMarketWindow(THouse* house)
{
    CreateMarketWindow(g_PanelWindow, house);
}

void CreateMarketWindow(TContainer* panel, THouse* house)
{
    // The house is only checked for null. What the page shows comes from the player's g_Market
    // entry, so two markets of one player show the same trade.
    if (panel == nullptr || house == nullptr || MyPlayer >= 8) {
        ReportError("CreateMarketWindow: no building panel is open");
        return;
    }
    const TMarketState& m = g_Market[MyPlayer];
    for (const TGoodIcon& icon : kIcons) {
        // The amount sits directly below the icon, at the icon's height plus kSellY: an icon 40
        // high puts it at 45. Without the icon there is no amount either.
        if (TButton* sell = AddIcon(panel, icon, kSellY, icon.sellTip, MarketSellIconClick, MarketSellIconRightClick))
            CreateTextButton(static_cast<std::int16_t>(icon.x - 11), static_cast<std::int16_t>(sell->m_H + kSellY), panel,
                             "IconsNumbers.bmp", 39, Number(m.offer[icon.good]).c_str(), nullptr);
        AddIcon(panel, icon, kBuyY, icon.buyTip, MarketBuyIconClick, MarketBuyIconRightClick);
        // Only the target's column shows a value; the others get an empty number box.
        const std::u16string value = m.target == icon.good ? Number(m.value) : std::u16string();
        CreateTextButton(static_cast<std::int16_t>(icon.x - 11), kValueY, panel, "IconsNumbers.bmp", 39,
                         value.c_str(), nullptr);
    }
    const bool canPay = MarketCanPay(MyPlayer);
    const bool autoOn = m.autoTrade != 0;
    {
        // The inner block ends the swap object's life before the player list is made, so the swap
        // covers the three page buttons only.
        TInterfaceArchiveSwap archive(MARKET_ARCHIVE_PATH);
        AddPageButton(panel, "change.bmp", 210, 27, u"IDS_MARKET_CHANGE", MarketTradeNow, canPay && !autoOn);
        // Automatic trade is offered in single play only. Its button depends on payment alone, so
        // it stays clickable while automatic trade runs and the other two are disabled.
        if (!IsNetGame())
            AddPageButton(panel, "trade.bmp", 506, 28, u"IDS_MARKET_CHANGEALWAYS", MarketAutoTradeClick, canPay);
        AddPageButton(panel, "contribution.bmp", 349, 29, u"IDS_MARKET_SENDTOPLAYER", MarketSendToPlayerClick,
                      canPay && !autoOn);
    }
    AddPlayerList(panel);
}

void MarketSellIconClick(TButton* button, std::int32_t, std::int32_t)
{
    if (GoodOf(button) >= 0)
        MarketAddStep(MyPlayer, GoodOf(button));
}

void MarketSellIconRightClick(TButton* button, std::int32_t, std::int32_t)
{
    if (GoodOf(button) >= 0)
        MarketSubStep(MyPlayer, GoodOf(button));
}

void MarketBuyIconClick(TButton* button, std::int32_t, std::int32_t)
{
    if (GoodOf(button) >= 0)
        MarketSelectTarget(MyPlayer, GoodOf(button));
}

void MarketBuyIconRightClick(TButton*, std::int32_t, std::int32_t)
{
    // Does the same for every buy icon, as the button is not looked at.
    ResetMarketPanel(0, 0, 0);
}

void MarketTradeNow(TButton*, std::int32_t, std::int32_t)
{
    if (MyPlayer >= 8)
        return;
    TMarketState& m = g_Market[MyPlayer];
    // The button was enabled when the page was built, and the player's means may have changed
    // since, so payment is checked again. A failed check also ends automatic trade.
    if (!MarketCanPay(MyPlayer)) {
        m.autoTrade = 0;
        RebuildPage();
        return;
    }
    if (IsNetGame()) {
        // The trade is only requested here; neither the market state nor the page changes on this
        // path. The order holds whole numbers, so the value and amounts are rounded, while single
        // play below passes them unrounded.
        TNetData* order = NewNetData(COMMAND_CLASS_GAME, kTradeOrder);
        order->x = m.target;
        order->y = static_cast<std::int32_t>(Rounded(m.value));
        for (int g = 0; g < 5; ++g)
            order->params[g] = Rounded(m.offer[g]);
        SendCommand(order);
        return;
    }
    // The arguments run gold, wood, food, oil, iron, unlike the order's params, which follow the
    // goods' own numbers. Keep the two apart when changing either.
    MarketSell(MyPlayer, m.offer[GOOD_GOLD], m.offer[GOOD_WOOD], m.offer[GOOD_FOOD], m.offer[GOOD_OIL],
               m.offer[GOOD_IRON], m.target, m.value);
    // Cleared before the rebuild, because the page reads autoTrade to decide which buttons are
    // enabled.
    m.autoTrade = 0;
    RebuildPage();
}

void MarketAutoTradeClick(TButton*, std::int32_t, std::int32_t)
{
    MarketAutoTrade(MyPlayer);
}

void MarketSendToPlayerClick(TButton*, std::int32_t, std::int32_t)
{
    if (MyPlayer >= 8)
        return;
    // The row is resolved at the click, against the players living now. An answer of -1 means that
    // the row names nobody, and nothing is given.
    const int receiver = MarketRowPlayer(g_MarketChosenRow);
    if (receiver < 0)
        return;
    MarketComputeValue(MyPlayer);
    if (!MarketCanPay(MyPlayer))
        return;
    const TMarketState& m = g_Market[MyPlayer];
    if (IsNetGame()) {
        TNetData* order = NewNetData(COMMAND_CLASS_GAME, kGiftOrder);
        // Here x carries the receiving player, where the trade order carries the target good.
        order->x = receiver;
        for (int g = 0; g < 5; ++g)
            order->params[g] = Rounded(m.offer[g]);
        SendCommand(order);
        return;
    }
    MarketExchange(MyPlayer, receiver, m.offer[GOOD_GOLD], m.offer[GOOD_WOOD], m.offer[GOOD_FOOD], m.offer[GOOD_OIL],
                   m.offer[GOOD_IRON]);
}

void MarketSelectPlayer(TListBox* list, std::int32_t, std::int32_t)
{
    if (list == nullptr || MyPlayer >= 8)
        return;
    g_Market[MyPlayer].autoTrade = 0;
    // A list without a selection reports -1, which as an unsigned byte would be row 255; it
    // becomes row 0 instead.
    g_MarketChosenRow = list->m_Selected >= 0 && list->m_Selected < 8 ? static_cast<std::uint8_t>(list->m_Selected) : 0;
    g_MarketListScroll = list->m_FirstVisible;
}
