/*
 * Fills the window of a selected building with icons, texts and bars, and turns the clicks on them
 * into orders. OpenHousePanel makes the frame, BuildHousePanel fills it, and the buttons carry the
 * building, unit type or mode that their callbacks read back. In single play a callback runs the
 * order handler directly; in a network game it sends a message and changes nothing itself. The
 * handlers check player, building and amounts again, since an order may meet a building that has
 * changed after the click. They then ask for a rebuild of the panel through RefreshFor, so the
 * widgets are made anew and not updated in place.
 */
#include "ui/ingame/house_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "scene/map_view.h"
#include "ui/command_handlers.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/house_pages.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/mission_goals.h"
#include "ui/panel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "world/combat/unit_events.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/house_orders.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

constexpr std::int16_t kFrameHeight = 200;
// Distance from the bottom of the screen to the top of the frame. With a height of 200 it leaves
// 13 pixels below the frame: on a screen 768 high the panel runs from 555 to 755.
constexpr std::int16_t kFrameBottomGap = 213;
constexpr std::uint16_t kSlotRightBevel = 2;
constexpr std::uint16_t kSlotTopBevel = 3;
constexpr std::uint16_t kSlotDivider = 5;
constexpr std::uint16_t kSlotTimerBar = 9;
constexpr std::uint16_t kSlotMayFire = 11;
constexpr std::uint16_t kSlotNoFire = 12;
constexpr std::uint16_t kSlotLifeBar = 13;
constexpr std::uint16_t kSlotStar = 20;
constexpr std::uint16_t kSlotExit = 30;
constexpr std::uint16_t kSlotPopulation = 38;
constexpr std::uint16_t kSlotCancel = 69;
constexpr std::uint16_t kSlotUnitIcons = 300;
constexpr std::uint16_t kSlotHouseIcons = 400;
constexpr int kProductionSlots = 10;
constexpr int kMaxStars = 5;
// Experience is divided by this, cut to a whole number and held between 0 and kMaxStars: 125 gives
// 2 stars, 250 or more gives 5.
constexpr float kExperiencePerStar = 50.0f;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Unit types whose icon differs by nation. Both tables are read with the same index: type 16 of
// nation 2 gets slot 370 + 2 = 372 and picture 16 + 200 = 216.
constexpr std::uint16_t kNationalIconTypes[3] = {14, 16, 23};
constexpr std::uint16_t kNationalIconSlots[3] = {360, 370, 380};

TStrateg* PlayerOf(std::uint8_t player)
{
    // The test against 8 must come first, as it guards the index into g_Strateg. Numbers beyond
    // the players of the running game give null as well.
    return player < 8 && player < g_wNumPlayer ? g_Strateg[player] : nullptr;
}

// The player's building at an index, while it stands.
THouse* OwnHouse(std::uint8_t player, std::uint16_t index)
{
    // PlayerOf also vouches for the index into NumHouse, so it has to be tested before the
    // building count is read.
    if (PlayerOf(player) == nullptr || index >= NumHouse[player])
        return nullptr;
    THouse* h = HouseAt(g_pHouse[player], index);
    // Callers use Type() without a check of their own, so a record without a type is refused here
    // together with fallen buildings and those that have changed owner.
    if (h == nullptr || h->TypeRecord == nullptr || h->Destroyed != 0 || h->Owner != player)
        return nullptr;
    return h;
}

bool Produces(const THouse& h, std::uint16_t unitType)
{
    for (std::uint16_t u : h.Type().m_Units) {
        // The list ends at the first HOUSE_LIST_END; entries behind it are not looked at. A list
        // filled to the last place has no end mark and ends with the loop.
        if (u == HOUSE_LIST_END)
            return false;
        if (u == unitType)
            return true;
    }
    return false;
}

bool HasProductionList(const THouse& h)
{
    // An end mark in the first place means that the building produces nothing.
    return h.Type().m_Units[0] != HOUSE_LIST_END;
}

void RefreshFor(const THouse& h)
{
    // Handlers also run for other players' buildings, and those must not rebuild the panel on this
    // screen.
    if (h.Owner == MyPlayer)
        UpdateInterfacePanel(0);
}

// The building's panel from a button of it.
THouse* PanelHouse(const TButton* button)
{
    if (button == nullptr)
        return nullptr;
    // The production icons set no building of their own, so theirs comes from the panel, where
    // BuildHousePanel stores it. Other buttons carry it directly.
    THouse* h = button->m_House != nullptr ? button->m_House
                                           : (button->m_Parent != nullptr ? button->m_Parent->m_House : nullptr);
    // The panel can outlive the building's state, so a click is checked again. A building that
    // belongs to another player gives null, which makes its buttons do nothing.
    if (h == nullptr || h->TypeRecord == nullptr || h->Owner != MyPlayer || h->Destroyed != 0)
        return nullptr;
    return h;
}

bool Shift()
{
    // MyPlayer can lie outside the tables when no game runs, so it is tested before it serves as
    // an index.
    return MyPlayer < 8 && g_ShiftDown[MyPlayer] != 0;
}

bool Ctrl()
{
    return MyPlayer < 8 && g_CtrlDown[MyPlayer] != 0;
}

// An order about a building of the local player.
TNetData* BuildingOrder(std::uint16_t id, const THouse& h, std::uint8_t sender)
{
    TNetData* message = NewNetData(COMMAND_CLASS_OBJECTS, id);
    message->PlayerSend = sender;
    // Owner and index share one number: building 17 of player 2 becomes 2017. The index has to
    // stay below 1000, or the reference would name a building of the next player.
    message->houseRef = static_cast<std::uint16_t>(h.Owner * 1000 + h.Index);
    // The message is not sent yet, so that callers can add their own fields, such as the unit type
    // and count, before SendCommand.
    return message;
}

void AddPicture(TContainer* panel, std::uint16_t slot, const char* name, std::int16_t x, std::int16_t y,
                std::int16_t w, std::int16_t h)
{
    auto* picture = panel->AddOwnedChild(new TPictureWindow(slot, name), "OpenHousePanel");
    if (picture == nullptr)
        return;
    picture->m_X = x;
    picture->m_Y = y;
    picture->m_W = w;
    picture->m_H = h;
    // The bevels and stars are decoration and are not meant to take clicks.
    picture->m_Enabled = 0;
}

TButton* AddInfoBar(TContainer* panel, std::uint16_t slot, const char* name, std::int16_t x, std::int16_t y,
                    std::int16_t w, std::int16_t h, std::uint16_t kind, THouse* house)
{
    TButton* bar = CreateIconButton(x, y, panel, name, slot, nullptr, nullptr, nullptr);
    if (bar == nullptr)
        return nullptr;
    bar->m_W = w;
    bar->m_H = h;
    bar->m_Enabled = 0;
    // INFO_NONE leaves a plain bar tied to nothing. With another kind the bar remembers the
    // building and which of its values it shows; the width passed in is the value at the time of
    // building the panel.
    if (kind != INFO_NONE) {
        bar->m_ObjectMode = BUTTON_OBJECT_INFO;
        bar->m_InfoKind = kind;
        bar->m_House = house;
    }
    return bar;
}

int OrdinalOf(const THouse& h)
{
    int n = 0;
    // The building itself is included, so numbering starts at 1. With types A, B, A, A at indexes
    // 0 to 3, the building at index 3 is number 3 of its type. Destroyed is not looked at: a
    // fallen building still counts while its record is in the table.
    for (std::uint16_t i = 0; i < NumHouse[h.Owner] && i <= h.Index; ++i) {
        const THouse* other = HouseAt(g_pHouse[h.Owner], i);
        if (other != nullptr && other->HouseType == h.HouseType)
            ++n;
    }
    return n;
}

std::u16string UnitCostTip(const TBasicUnit& type)
{
    std::u16string tip = type.m_Name;
    tip += PanelText(u"IDS_COST");
    // Gold, food, iron, oil, wood, as the price is listed to the player.
    static const int kOrder[5] = {3, 0, 2, 4, 1};
    // Runs parallel to kOrder: entry 0 reads cost 3, which is gold, and entry 4 reads cost 1,
    // which is wood. Change both lists together.
    static const char16_t* const kNames[5] = {u"IDS_GOLD", u"IDS_FOOD", u"IDS_IRON", u"IDS_OIL", u"IDS_WOOD"};
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        // The cost is cut to a whole number before the test for zero, so a price below 1 is left
        // out of the tip.
        const auto amount = static_cast<long long>(type.m_Costs[kOrder[i]]);
        if (amount == 0)
            continue;
        tip += PanelText(kNames[i]) + u" (" + PanelNumber(amount) + u"), ";
        any = true;
    }
    // Each listed price ends in a comma and a space, and the last pair is cut off. For a free unit
    // nothing was added, and cutting would eat into the heading instead.
    if (any)
        tip.resize(tip.size() - 2);
    return tip;
}

void AddProductionRow(TContainer* panel, THouse* house, const TStrateg& s)
{
    TInterfaceArchiveSwap archive(PANEL_UNIT_ICONS_ARCHIVE);
    const THouseType& t = house->Type();
    // Place in the row of the unit now at the head of the queue; -1 while none is found. The
    // progress bar is put under that icon after the loop.
    int headEntry = -1;
    for (int i = 0; i < kProductionSlots; ++i) {
        const std::uint16_t u = t.m_Units[i];
        if (u == HOUSE_LIST_END)
            break;
        const TBasicUnit* typeRecord = u < UNIT_TYPES_PER_NATION ? GetUnitType(s.Nation, u) : nullptr;
        // A skipped entry still uses up its place, because the x position follows the list index:
        // the icon of entry 3 stands at 195 + 3 * 42 = 321 whatever came before it.
        if (typeRecord == nullptr)
            continue;
        const TBasicUnit& type = *typeRecord;
        std::uint16_t slot = static_cast<std::uint16_t>(kSlotUnitIcons + u);
        std::uint16_t picture = u;
        for (int k = 0; k < 3; ++k)
            if (u == kNationalIconTypes[k]) {
                slot = static_cast<std::uint16_t>(kNationalIconSlots[k] + s.Nation);
                picture = static_cast<std::uint16_t>(u + 100 * s.Nation);
            }
        const std::u16string tip = UnitCostTip(type);
        const int queued = QueuedOfType(*house, u);
        // In endless production QueueCount is a mark and not a length, and the first queue entry
        // names the type. The icon then shows "0", while a type with nothing queued shows no
        // caption at all.
        const bool continuous = house->QueueCount == HOUSE_QUEUE_ENDLESS && house->Queue != nullptr &&
                                house->Queue[0] == u;
        const std::u16string caption = continuous ? u"0" : (queued > 0 ? PanelNumber(queued) : std::u16string());
        TButton* b = CreateIconButton(static_cast<std::int16_t>(195 + 42 * i), 7, panel, TPictureEntry::Id(picture),
                                      slot, caption.empty() ? nullptr : caption.c_str(), tip.c_str(),
                                      OnUnitCreateClick);
        if (b == nullptr)
            continue;
        b->m_ObjectMode = BUTTON_OBJECT_NONE;
        // Both click callbacks read the unit type from here; the building's index goes into
        // m_InfoKind, though the button is no info bar.
        b->m_SecondValue = u;
        b->m_InfoKind = house->Index;
        b->m_OnRightClick = OnUnitQueueRightClick;
        // Only the left click is taken away when the player can't pay. The right click stays, so
        // units already queued can still be taken out. The price is tested again when the order is
        // carried out.
        if (!CanAffordUnit(MyPlayer, u)) {
            b->m_Shaded = 1;
            b->m_OnClick = nullptr;
        }
        // Keeps the first match, should the production list name a type twice.
        if (house->QueueCount != 0 && house->Queue != nullptr && house->Queue[0] == u && headEntry < 0)
            headEntry = i;
    }
    if (headEntry >= 0)
        AddInfoBar(panel, kSlotLifeBar, "IconsUpgradetimer.bmp", static_cast<std::int16_t>(195 + 42 * headEntry), 47,
                   INFO_BAR_WIDTH, 4, INFO_PRODUCTION, house);
}

void AddAttackModes(TContainer* panel, THouse* house)
{
    TInterfaceArchiveSwap archive(PANEL_GROUP_ARCHIVE);
    static const std::int16_t kModeX[5] = {195, 240, 285, 330, 375};
    for (int i = 0; i < 5; ++i) {
        const TAttackModeButton& m = PANEL_ATTACK_MODES[i];
        const std::u16string tip = PanelText(m.houseTip);
        TButton* b = CreateIconButton(kModeX[i], 150, panel, m.picture, m.slot, nullptr, tip.c_str(), OnHouseAttackMode);
        if (b == nullptr)
            continue;
        // OnHouseAttackMode reads the mode back from this field.
        b->m_ObjectMode = m.mode;
        b->m_Hotkey = static_cast<std::uint8_t>(m.key);
        // UnitMode is a signed byte, so it is made unsigned before the comparison. Without the
        // cast a mode above 127 would compare as negative and its button would never be framed.
        b->m_Framed = static_cast<std::uint8_t>(house->UnitMode) == m.mode ? 1 : 0;
    }
}

void AddUnitsInside(TContainer* panel, THouse* house, std::uint8_t nation)
{
    // A building without an array of units counts as empty, whatever InsideCount says.
    const int n = house->Inside != nullptr ? house->InsideCount : 0;
    if (n > 0) {
        const std::u16string tip = PanelText(u"IDS_HOUSE_FREE_UNIT");
        TInterfaceArchiveSwap archive(PANEL_UNIT_ICONS_ARCHIVE);
        const auto y = static_cast<std::int16_t>(panel->m_H - 45);
        for (int i = 0; i < n; ++i) {
            TUnit* u = house->Inside[i];
            // Aircraft get no icon but still count in n and keep their index, so they leave a gap
            // in the row.
            if (u == nullptr || u->Basic == nullptr || u->Basic->m_bAir != 0)
                continue;
            const std::int16_t x = InsideUnitX(i, n);
            std::uint16_t slot = static_cast<std::uint16_t>(kSlotUnitIcons + u->Type);
            std::uint16_t picture = u->Type;
            // The nation is limited to 0 to 5 here, which keeps the slots of the three types
            // apart, as their bases lie only 10 from each other.
            for (int k = 0; k < 3; ++k)
                if (u->Type == kNationalIconTypes[k] && nation < 6) {
                    slot = static_cast<std::uint16_t>(kNationalIconSlots[k] + nation);
                    picture = static_cast<std::uint16_t>(u->Type + 100 * nation);
                }
            TButton* b = CreateIconButton(x, y, panel, TPictureEntry::Id(picture), slot, nullptr, tip.c_str(),
                                          OnFreeUnitClick);
            if (b == nullptr)
                continue;
            b->m_SecondValue = static_cast<std::uint16_t>(i);
            b->m_Unit = u;
            b->m_House = house;
            const int stars = std::clamp(static_cast<int>(u->m_Experience / kExperiencePerStar), 0, kMaxStars);
            for (int k = 0; k < stars; ++k)
                AddPicture(panel, kSlotStar, "upstar.bmp", static_cast<std::int16_t>(x + 10 * k), y, 8, 8);
            const auto barY = static_cast<std::int16_t>(panel->m_H - 4);
            AddInfoBar(panel, kSlotTimerBar, "iconsupgradetimer.bmp", x, barY, INFO_BAR_WIDTH, 3, INFO_NONE, nullptr);
            // The maximum differs per player, hence the check before the index. A unit with a
            // player outside the table gives InfoBarWidth a maximum of 0.
            const double maxHp = u->Player < UNIT_PLAYERS ? u->Basic->MaxHitPoints[u->Player] : 0;
            if (TButton* life = AddInfoBar(panel, kSlotLifeBar, "iconslife.bmp", x, barY,
                                           static_cast<std::int16_t>(InfoBarWidth(u->HitPoints, maxHp)), 3, INFO_NONE,
                                           nullptr)) {
                // AddInfoBar can tie a bar only to a building, so it is called with INFO_NONE and
                // the link to the unit is made by hand.
                life->m_ObjectMode = BUTTON_OBJECT_INFO;
                life->m_InfoKind = INFO_UNIT_HEALTH;
                life->m_Unit = u;
            }
        }
    }
    // The button shows what a click will do and not the present state. With KeepInside at 0 it
    // carries mode 15, which runs GroupCommandOn and sets KeepInside to 1; the rebuilt panel then
    // offers mode 16. The switch is there even when nobody is inside.
    const bool mayFire = house->KeepInside == 0;
    const std::u16string tip = PanelText(mayFire ? u"IDS_UNIT_CAN_FIRE" : u"IDS_UNIT_NO_FIRE");
    TButton* fire = CreateIconButton(5, static_cast<std::int16_t>(panel->m_H - 90), panel,
                                     mayFire ? "MayFire.bmp" : "NoFire.bmp", mayFire ? kSlotMayFire : kSlotNoFire,
                                     nullptr, tip.c_str(), OnHouseFireClick);
    if (fire != nullptr) {
        fire->m_Hotkey = mayFire ? 'c' : 'n';
        fire->m_House = house;
        fire->m_ObjectMode = mayFire ? 15 : 16;
    }
}

void BuildHousePanel(TContainer* panel, THouse* house, const TStrateg& s)
{
    const THouseType& t = house->Type();
    panel->m_ObjectMode = house->Index;
    // Needed by PanelHouse: production icons have no building of their own and would do nothing
    // without this.
    panel->m_House = house;
    {
        // The inner braces end the archive swap right after the icon, before the sections below
        // make swaps of their own.
        TInterfaceArchiveSwap archive(PANEL_HOUSE_ICONS_ARCHIVE);
        const std::u16string tip = std::u16string(t.m_Name) + PanelText(u"IDS_HOUSE_ICON_RIGHT_CLICK");
        TButton* icon = CreateIconButton(5, 7, panel, TPictureEntry::Id(house->HouseType),
                                         static_cast<std::uint16_t>(kSlotHouseIcons + house->HouseType), nullptr,
                                         tip.c_str(), OnHouseIconClick);
        if (icon != nullptr) {
            icon->m_ObjectMode = house->HouseType;
            icon->m_OnRightClick = OnHouseIconRightClick;
            icon->m_House = house;
        }
    }
    if (house->HouseType == HOUSE_WORKER_BUILDING || house->HouseType == HOUSE_DWELLING) {
        CreateTextButton(47, 9, panel, "IconsCountUnits.bmp", kSlotPopulation, nullptr, nullptr);
        const std::u16string text = PanelNumber(GetPopulation(house->Owner)) + PanelText(u"IDS_HOUSE_FROM") +
                                    PanelNumber(GetPopulationCap(house->Owner));
        CreateInfoText(65, 12, panel, text.c_str());
    }
    // The number in brackets tells buildings of one type apart, as in "name (2)" for the second
    // one in the player's table.
    const std::u16string name = std::u16string(t.m_Name) + u" (" + PanelNumber(OrdinalOf(*house)) + u")";
    CreateInfoText(5, 52, panel, name.c_str());
    const std::u16string nation = PanelText(NationNameId(s.Nation));
    CreateInfoText(5, 64, panel, nation.c_str());
    // BuildWork is the work still to do, so 0 means finished. Only a finished building shows
    // defence, occupancy, production and its page.
    if (house->BuildWork == 0) {
        const std::u16string defence = PanelText(u"IDS_UNIT_DEFEND") + PanelNumber(t.m_HitPoints);
        CreateInfoText(5, 77, panel, defence.c_str());
        if (t.m_Capacity != 0) {
            const std::u16string inside = PanelText(u"IDS_HOUSE_IN") + PanelNumber(house->InsideCount) + PanelText(u"IDS_BRACKETS") +
                                          PanelNumber(t.m_Capacity) + PanelText(u"IDS_BRACKETS_CLOSE");
            CreateInfoText(5, 91, panel, inside.c_str());
        }
        AddInfoBar(panel, kSlotLifeBar, "Iconslife.bmp", 5, 49,
                   static_cast<std::int16_t>(InfoBarWidth(house->HitPoints, house->MaxHitPoints)), 3,
                   INFO_HOUSE_HEALTH, house);
        AddProductionRow(panel, house, s);
        // An exit point makes sense only where units can come out, either newly made or from
        // inside.
        if (HasProductionList(*house) || t.m_Capacity != 0) {
            const std::u16string tip = PanelText(u"IDS_HOUSE_SET_EXIT_POINT");
            TButton* exit = CreateIconButton(static_cast<std::int16_t>(panel->m_W - 45),
                                             static_cast<std::int16_t>(panel->m_H - 43), panel, "Set_Exit.bmp",
                                             kSlotExit, nullptr, tip.c_str(), OnSetExitClick);
            if (exit != nullptr)
                exit->m_ObjectMode = house->Index;
        }
        if (house->UpgradeRunning != 0 && house->UpgradeFlag != 0)
            AddInfoBar(panel, kSlotTimerBar, "IconsUpgradeTimer.bmp", 195, static_cast<std::int16_t>(panel->m_H - 5),
                       INFO_BAR_WIDTH, 5, INFO_UPGRADE, house);
        AddHousePage(panel, house);
    } else {
        const std::u16string building = PanelText(u"IDS_HOUSE_NOW_BUILD");
        CreateInfoText(5, 77, panel, building.c_str());
        // The bar shows work done, which is the total less the rest: with 200 in all and 50 left
        // it is filled to 150 of 200.
        const double total = t.m_BuildWork;
        AddInfoBar(panel, kSlotLifeBar, "Iconslife.bmp", 5, 49,
                   static_cast<std::int16_t>(InfoBarWidth(total - house->BuildWork, total)), 3, INFO_CONSTRUCTION,
                   house);
        TInterfaceArchiveSwap archive(PANEL_GROUP_ARCHIVE);
        const std::u16string tip = PanelText(u"IDS_HOUSE_BUILD_CANCEL");
        TButton* cancel = CreateIconButton(5, static_cast<std::int16_t>(panel->m_H - 45), panel, "Cancel.bmp",
                                           kSlotCancel, nullptr, tip.c_str(), OnCancelConstructionClick);
        if (cancel != nullptr)
            cancel->m_House = house;
    }
    // Worker buildings produce too, but get no attack modes.
    if (house->HouseType != HOUSE_WORKER_BUILDING && HasProductionList(*house) && house->BuildWork == 0)
        AddAttackModes(panel, house);
    if (house->BuildWork == 0)
        AddUnitsInside(panel, house, s.Nation);
}

// Cancels a building under construction with the refund of the work not done; true when it did.
bool CancelConstruction(THouse* h)
{
    // Finished and already destroyed buildings are refused, so a repeated order for the same
    // building pays no second refund.
    if (h == nullptr || h->TypeRecord == nullptr || h->BuildWork == 0 || h->Destroyed != 0 || h->Owner >= 8)
        return false;
    double refund[5] = {};
    // The refund is worked out and paid before the building goes, while BuildWork still tells how
    // much was left.
    ConstructionRefund(*h, refund);
    for (int k = 0; k < 5; ++k)
        AddResourceAmount(h->Owner, PRICE_RESOURCE[k], refund[k]);
    DestroyHouse(h, HOUSE_NO_DESTROYER);
    // Position and owner are read after DestroyHouse, so this relies on the record staying in
    // place when a building falls.
    if (IsCellNearView(h->X, h->Y))
        g_bMapViewDirty = 1;
    RefreshFor(*h);
    return true;
}

} // namespace

std::int16_t HousePanelWidth(std::uint16_t houseType)
{
    switch (houseType) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 16:
    case 19:
    case 20:
    case 22:
    case 23:
        // The left column takes 190 pixels and ends at the divider at 188; the second number is
        // the room to its right. Here 420 is exactly ten production icons of 42 pixels.
        return 190 + 420;
    case 6:
        return 190 + 140;
    case 8:
        return 190 + 540;
    default:
        return 190 + 100;
    }
}

std::uint16_t CreateCountFor(bool shift, bool ctrl)
{
    // Both keys together must be tested first, otherwise the pair would count as Ctrl alone and
    // give 50.
    if (shift && ctrl)
        return HOUSE_QUEUE_ENDLESS;
    return ctrl ? 50 : shift ? 5 : 1;
}

std::uint16_t QueueCountFor(bool shift, bool ctrl)
{
    // There is no endless case here: with both keys held Shift is found first and the result is 5.
    return shift ? 5 : ctrl ? 50 : 1;
}

int QueuedOfType(const THouse& h, std::uint16_t unitType)
{
    if (h.Queue == nullptr || h.QueueCount == 0)
        return 0;
    // The endless mark must not be used as a length, or the count below would read far past the
    // end of the queue.
    if (h.QueueCount == HOUSE_QUEUE_ENDLESS)
        return h.Queue[0] == unitType ? 1 : 0;
    return static_cast<int>(std::count(h.Queue, h.Queue + h.QueueCount, unitType));
}

void ConstructionRefund(const THouse& h, double out[5])
{
    const THouseType& t = h.Type();
    for (int k = 0; k < 5; ++k) {
        out[k] = 0.0;
        // A type without build work gives five zeros and avoids a division by zero.
        if (t.m_BuildWork == 0)
            continue;
        // Limits the rest to the full work, so the refund can't exceed the price. With 50 of 200
        // left and a cost of 75 it is 50 * 75 / 200 = 18.75, cut to 18.
        const double remaining = std::min<double>(h.BuildWork, t.m_BuildWork);
        out[k] = std::trunc(remaining * static_cast<double>(t.m_Costs[k]) / t.m_BuildWork);
    }
}

std::int16_t InsideUnitX(int index, int count)
{
    if (count <= 0)
        return 5;
    // Up to four units stand 41 pixels apart, since 41 * 4 + 6 = 170 is below 190. Five would need
    // 211, so they move together to 150 / 5 = 30 pixels and the last one stands at 125. This keeps
    // the row inside the left column.
    const int spacing = 41 * count + 6 < 190 ? 41 : 150 / count;
    return static_cast<std::int16_t>(5 + index * spacing);
}

TContainer* OpenHousePanel(THouse* house)
{
    // A demolished or cancelled building stays selected until the selection notices; it has no
    // panel any more.
    if (house == nullptr || house->TypeRecord == nullptr || house->Owner >= 8 || house->Destroyed != 0)
        return nullptr;
    const TStrateg* s = PlayerOf(house->Owner);
    if (s == nullptr)
        return nullptr;
    TContainer* panel = OpenWindow(PICTURE_PRIVATE, TPictureEntry("WndBack1.bmp"));
    if (panel == nullptr)
        return nullptr;
    // Falls back to 768 while no screen height is known, which puts the top at 555.
    const std::int32_t screenH = g_ScreenHeight != 0 ? g_ScreenHeight : 768;
    panel->m_X = 10;
    panel->m_Y = static_cast<std::int16_t>(screenH - kFrameBottomGap);
    // Position and size must be set before any child is added: the bevels and many buttons are
    // placed from m_W and m_H.
    panel->m_W = HousePanelWidth(house->HouseType);
    panel->m_H = kFrameHeight;
    panel->m_Modal = 0;
    AddPicture(panel, kSlotRightBevel, "RBevel.bmp", static_cast<std::int16_t>(panel->m_W - 4), 0, 4, kFrameHeight);
    AddPicture(panel, kSlotTopBevel, "TBevel.bmp", 0, 0, panel->m_W, 4);
    AddPicture(panel, kSlotDivider, "RBevel.bmp", 188, 0, 4, kFrameHeight);
    BuildHousePanel(panel, house, *s);
    return panel;
}

// ---- the order handlers ---------------------------------------------------------------------------

void CreateUnitsInHouse(std::uint8_t player, std::uint16_t index, std::uint16_t unitType, std::uint16_t count)
{
    // Pays for and queues units one at a time, and stops at the first that can't be paid for or
    // queued. An order for 5 with resources for 3 therefore queues 3.
    THouse* h = OwnHouse(player, index);
    if (h == nullptr || h->BuildWork != 0)
        return;
    // Type and count come from outside, so the building's own list decides what it may make.
    if (!Produces(*h, unitType)) {
        ReportError("OnUnitCreateClick - cannot build this unit");
        return;
    }
    auto refuse = [&] {
        // Only a full population is explained, and only to the player who ordered. Lack of
        // resources ends the order without a message.
        if (player == MyPlayer && GetPopulation(player) >= GetPopulationCap(player)) {
            const std::u16string text = PanelText(u"IDS_BUILD_MORE_HOUSE");
            ShowMessageLine(text.c_str(), kWhite);
        }
    };
    const bool continuous = count == HOUSE_QUEUE_ENDLESS;
    // Endless production is a single entry, paid once here and marked by the last argument of
    // AddUnitToHouseQueue.
    const int times = continuous ? 1 : count;
    for (int i = 0; i < times; ++i) {
        if (!CanAffordUnit(player, unitType)) {
            refuse();
            break;
        }
        if (!PayForUnit(player, unitType))
            break;
        if (!AddUnitToHouseQueue(player, index, unitType, continuous ? 1 : 0)) {
            // The unit was paid for just before, so a queue that doesn't take it must give the
            // price back.
            RefundUnit(player, unitType);
            break;
        }
    }
    RefreshFor(*h);
}

void AddUnitsToQueue(std::uint8_t player, std::uint16_t index, std::uint16_t unitType, std::uint16_t count)
{
    THouse* h = OwnHouse(player, index);
    if (h == nullptr)
        return;
    // Nothing more can come out than is queued.
    const int times = std::min<int>(count, QueuedOfType(*h, unitType));
    // The limit is fixed before the loop because the queue changes with each call. Asking for 50
    // with 3 queued makes 3 calls; in endless production the type counts as 1, so there is one
    // call.
    for (int i = 0; i < times; ++i)
        PushUnitToHouseQueue(player, index, unitType, 1);
    RefreshFor(*h);
}

void HouseCommandA(THouse* house, TUnit* unit)
{
    if (house == nullptr || unit == nullptr || house->Inside == nullptr)
        return;
    // Compares pointers only, so a unit that has already left is refused without being read. In
    // network play the order can arrive after that has happened.
    if (std::find(house->Inside, house->Inside + house->InsideCount, unit) == house->Inside + house->InsideCount)
        return;
    GetUnitOutOfHouse(house, unit);
    RefreshFor(*house);
}

void GroupCommandOff(THouse* house)
{
    if (house == nullptr || house->TypeRecord == nullptr)
        return;
    // The flag is also what AddUnitsInside reads to choose the button, so it has to change before
    // the refresh at the end.
    house->KeepInside = 0;
    for (int i = 0; house->Inside != nullptr && i < house->InsideCount; ++i) {
        TUnit* u = house->Inside[i];
        if (u == nullptr)
            continue;
        u->m_bMaySearch = 0;
        // Turning the search off would not end an order a unit already has, so that is cancelled
        // as well.
        CancelOrderAndStop(u);
        u->Reload = 0;
    }
    RefreshFor(*house);
}

void GroupCommandOn(THouse* house)
{
    if (house == nullptr || house->TypeRecord == nullptr)
        return;
    house->KeepInside = 1;
    TStrateg* s = PlayerOf(house->Owner);
    for (int i = 0; house->Inside != nullptr && i < house->InsideCount; ++i) {
        TUnit* u = house->Inside[i];
        if (u == nullptr)
            continue;
        u->m_bMaySearch = 1;
        u->Reload = 0;
        // Marks the grid around each unit for the building's owner. The flags above are set even
        // if the owner is no player of this game.
        if (s != nullptr)
            s->MarkGrid(u->X, u->Y, 30);
    }
    RefreshFor(*house);
}

void SetHouseOption(std::uint8_t player, std::int32_t option)
{
    // The order names no building: the one this player has selected is taken. In a network game
    // the result therefore depends on that selection being the same on all machines.
    const TStrateg* s = PlayerOf(player);
    if (s == nullptr || s->SelectedHouseFlag != 1 || !IsAttackMode(option))
        return;
    THouse* h = OwnHouse(player, s->g_wNumSelectedHouse);
    if (h == nullptr)
        return;
    // Keeps the low eight bits in a signed byte; AddAttackModes turns them back before it
    // compares.
    h->UnitMode = static_cast<std::int8_t>(static_cast<std::uint8_t>(option));
    RefreshFor(*h);
}

void ToggleHouseFireMode(THouse* house)
{
    if (house == nullptr || house->TypeRecord == nullptr || house->Destroyed != 0)
        return;
    // Under construction the building is cancelled right here, on every machine alike: no second
    // order is sent, so the refund is paid once.
    if (house->BuildWork != 0) {
        CancelConstruction(house);
        return;
    }
    // Despite the name, this is the demolition of a finished building. The hit points are set to
    // the ruin's starting value before DestroyHouse takes over.
    house->HitPoints = HOUSE_HP_RUIN_START;
    g_bMapViewDirty = 1;
    DestroyHouse(house, HOUSE_NO_DESTROYER);
    RaiseMissionEvent(house->Owner, MISSION_EVENT_UNIT_UPDATE2);
    RefreshFor(*house);
}

void HouseTransferResources(THouse* house, const std::uint32_t*)
{
    // The refund is the building's own remaining work times its type's costs: amounts an order
    // carries are never paid out.
    CancelConstruction(house);
}

// ---- the callbacks ------------------------------------------------------------------------------

void OnHouseIconClick(TButton*, std::int32_t, std::int32_t)
{
    // Left click on the icon only has the panel rebuilt; it is local and needs no order.
    UpdateInterfacePanel(0);
}

void OnHouseIconRightClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = PanelHouse(button);
    if (h == nullptr)
        return;
    // In a network game nothing is changed here, so that the demolition happens through the order
    // and not twice on this machine.
    if (IsNetGame()) {
        SendCommand(BuildingOrder(63, *h, MyPlayer));
        return;
    }
    ToggleHouseFireMode(h);
}

void OnUnitCreateClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = PanelHouse(button);
    if (h == nullptr)
        return;
    const std::uint16_t type = button->m_SecondValue;
    const std::uint16_t count = CreateCountFor(Shift(), Ctrl());
    if (IsNetGame()) {
        TNetData* message = BuildingOrder(17, *h, MyPlayer);
        // The message reuses its coordinates for the unit type and the count; endless production
        // travels as the count HOUSE_QUEUE_ENDLESS.
        message->x = type;
        message->y = count;
        SendCommand(message);
        return;
    }
    CreateUnitsInHouse(MyPlayer, h->Index, type, count);
}

void OnUnitQueueRightClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = PanelHouse(button);
    if (h == nullptr)
        return;
    const std::uint16_t type = button->m_SecondValue;
    // The icon is shared with the left click but the keys mean something else: Shift and Ctrl
    // together take out 5 and do not start endless production.
    const std::uint16_t count = QueueCountFor(Shift(), Ctrl());
    if (IsNetGame()) {
        TNetData* message = BuildingOrder(18, *h, MyPlayer);
        message->x = type;
        message->y = count;
        SendCommand(message);
        return;
    }
    AddUnitsToQueue(MyPlayer, h->Index, type, count);
}

void OnFreeUnitClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = PanelHouse(button);
    if (h == nullptr || button->m_Unit == nullptr)
        return;
    TUnit* u = button->m_Unit;
    if (IsNetGame()) {
        TNetData* message = BuildingOrder(24, *h, MyPlayer);
        // The unit is named by index and player, as a pointer has no meaning on another machine.
        message->unitIndex = u->m_Index;
        message->unitPlayer = u->Player;
        SendCommand(message);
        return;
    }
    HouseCommandA(h, u);
}

void OnHouseFireClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = PanelHouse(button);
    if (h == nullptr)
        return;
    // 15 and 16 are the modes set by AddUnitsInside and also the ids of the two orders, so they
    // must be changed in both places.
    const bool allow = button->m_ObjectMode == 15;
    if (IsNetGame()) {
        SendCommand(BuildingOrder(allow ? 15 : 16, *h, h->Owner));
        return;
    }
    (allow ? GroupCommandOn : GroupCommandOff)(h);
}

void OnHouseAttackMode(TButton* button, std::int32_t, std::int32_t)
{
    if (button == nullptr)
        return;
    const auto mode = static_cast<std::int32_t>(button->m_ObjectMode);
    if (IsNetGame()) {
        TNetData* message = NewNetData(COMMAND_CLASS_OBJECTS, 60);
        message->PlayerSend = MyPlayer;
        // No building is named in this message; SetHouseOption finds it through the sender's
        // selection.
        message->x = mode;
        SendCommand(message);
        return;
    }
    SetHouseOption(MyPlayer, mode);
}

void OnSetExitClick(TButton*, std::int32_t, std::int32_t)
{
    // This only changes the cursor. The point itself is set by the next click on the map, which
    // the map mouse code handles in this mode.
    SetCursorMode(CURSOR_MODE_RALLY_POINT);
}

void OnCancelConstructionClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = PanelHouse(button);
    if (h == nullptr)
        return;
    if (IsNetGame()) {
        SendCommand(BuildingOrder(23, *h, MyPlayer));
        return;
    }
    // The amounts are not used by the handler, so null is enough.
    HouseTransferResources(h, nullptr);
}
