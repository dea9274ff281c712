/*
 * Builds the page of controls for one building on its panel and carries out the clicks on them.
 * AddHousePage chooses a builder by building type; the builder creates buttons that carry their
 * building and, where needed, an upgrade index or a place in the hangar. A callback reads these
 * back and checks that the building still belongs to the local player. It then sends an order in a
 * network game, or changes the game directly and refreshes the panel in single play. Price checks
 * made while building only shade buttons, and the panel must be rebuilt for them to change.
 */
#include "ui/ingame/house_pages.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/string_table.h"
#include "ui/command_handlers.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/diplomacy_window.h"
#include "ui/ingame/house_panel.h"
#include "ui/ingame/market_window.h"
#include "ui/ingame/upgrade_texts.h"
#include "ui/panel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "world/combat/unit_events.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

namespace {

// Some slots are bases to which an index is added: science index 4 uses 181 + 4 = 185, and a
// hangar icon uses 300 plus the unit type. The 19 science slots end at 199 and the 26 war slots at
// 295, just short of the next bases, 201 and 300, so adding research needs a look at these limits.
constexpr std::uint16_t kSlotTimerBar = 9;
constexpr std::uint16_t kSlotIdleWorkers = 15;
constexpr std::uint16_t kSlotDiplomacy = 84;
constexpr std::uint16_t kSlotScience = 181;
constexpr std::uint16_t kSlotWar = 270;
constexpr std::uint16_t kSlotMintBefore = 218;
constexpr std::uint16_t kSlotMintAfter = 219;
constexpr std::uint16_t kSlotSow = 251;
constexpr std::uint16_t kSlotUnitIcons = 300;
// The mint's page button: upgrade index 3 of its one-row table.
constexpr int kMintPageIndex = MINT_PAGE_UPGRADE_ID - UPGRADE_ID_FIRST;
// The science research that adds a special shell to its owner's stock: its button shows the stock.
constexpr int kSpecialShellResearch = 13;
constexpr double kSowPrice = 100.0;
constexpr float kElectricityShort = 0.1f;

// One x per science index; SciencePlace derives the y from the index. Indices 6 and 7 share x 195
// in the same row, which works because ScienceOffered lists at most one of them.
constexpr std::array<std::int16_t, 19> kScienceX = {195, 237, 279, 321, 363, 405, 195, 195, 279, 321,
                                                    363, 405, 195, 279, 321, 363, 405, 195, 237};
constexpr std::array<std::int16_t, 26> kWarX = {195, 240, 285, 330, 195, 240, 285, 330, 375, 195, 240, 285, 330,
                                                375, 420, 375, 420, 195, 240, 285, 330, 465, 510, 420, 465, 555};
// Must stay as long as kWarX, because WarPlace checks an index against kWarX alone. The rows do
// not follow the index order (index 15 is back in the top row), so y needs its own table.
constexpr std::array<std::int16_t, 26> kWarY = {5,  5,  5,  5,  50,  50,  50,  50,  50, 95, 95, 95, 95,
                                                95, 95, 5,  5,  140, 140, 140, 140, 95, 95, 50, 50, 95};

// A level family: its picture name, its first slot and where its progress icon sits below the
// button.
struct TLevelPage {
    std::uint16_t type;
    const char* picture;
    std::uint16_t slot;
    std::int16_t progressDrop;
};
// The picture and slot both grow with the level index: a dwelling at index 1 shows
// UpSmallHouse2.bmp in slot 212. The pillbox and bunker share one set of pictures and slots.
constexpr TLevelPage kLevelPages[] = {
    {HOUSE_POWER_PLANT, "UpPowerPlant", 201, 42}, {HOUSE_PILLBOX, "upwatchtower", 258, 40},
    {HOUSE_BUNKER, "upwatchtower", 258, 40},      {HOUSE_DWELLING, "UpSmallHouse", 211, 40},
    {HOUSE_IRON_MAKER, "UpGoldMaker", 221, 40},   {HOUSE_GOLD_MAKER, "UpGoldMaker", 231, 40},
    {HOUSE_OIL_MAKER, "UpOilMaker", 241, 40},     {HOUSE_WATCHTOWER, "UpWatchTower", 252, 40},
};

// A text id that is not found gives an empty string, so callers can append the result or take its
// c_str without a null test.
std::u16string Text(std::u16string_view id)
{
    const char16_t* t = GetResString(id);
    return t != nullptr ? std::u16string(t) : std::u16string();
}

// The button's own building wins; a button without one falls back to the building of the panel
// that holds it.
THouse* PanelHouse(const TButton* button)
{
    if (button == nullptr)
        return nullptr;
    if (button->m_House != nullptr)
        return button->m_House;
    return button->m_Parent != nullptr ? button->m_Parent->m_House : nullptr;
}

// The id test keeps UpgradeInProgress - UPGRADE_ID_FIRST from going negative in the pages that use
// it as an index. An upgrade with a lower id is not running in this sense, yet the academy and
// mint pages still treat the bare UpgradeRunning flag as busy.
bool Running(const THouse& h)
{
    return h.UpgradeRunning != 0 && h.UpgradeInProgress >= UPGRADE_ID_FIRST;
}

// The tooltip of an upgrade button: its help text, with the electricity note while the owner is
// short of power.
std::u16string UpgradeTooltip(const THouse& h, int index)
{
    std::u16string tip = UpgradeHelpText(h.HouseType, index);
    // The owner is tested first because it indexes the supply array; an owner of 8 or more gets
    // the plain help text.
    if (h.Owner < 8 && g_ElectricitySupply[h.Owner] < kElectricityShort)
        tip += Text(u"IDS_ELECT_DEMAND");
    return tip;
}

// Puts a thin bar, 5 high and without callbacks, on the panel. It reports on the building through
// m_House, and its m_ObjectMode holds a display mode, where an upgrade button keeps its index in
// that field.
void AddProgressIcon(TContainer* panel, THouse* house, std::int16_t x, std::int16_t y)
{
    TButton* bar = CreateIconButton(x, y, panel, "iconsUpgradeTimer.bmp", kSlotTimerBar, nullptr, nullptr, nullptr);
    if (bar == nullptr)
        return;
    bar->m_H = 5;
    bar->m_W = INFO_BAR_WIDTH;
    bar->m_Enabled = 0;
    bar->m_ObjectMode = BUTTON_OBJECT_INFO;
    bar->m_InfoKind = INFO_UPGRADE;
    bar->m_House = house;
}

// One upgrade button. A disabled one has no click; the running one cancels on a right click.
TButton* AddUpgradeButton(TContainer* panel, THouse* house, TPictureEntry picture, std::uint16_t slot, TPagePlace at,
                          int index, std::uint16_t duration, bool disabled, bool running,
                          const char16_t* caption = nullptr)
{
    const std::u16string tip = UpgradeTooltip(*house, index);
    TButton* b = CreateIconButton(at.x, at.y, panel, picture, slot, caption, tip.c_str(), UpgradeButtonClick);
    if (b == nullptr)
        return nullptr;
    // UpgradeButtonClick reads the index back from m_ObjectMode, so this field must hold the plain
    // row index, without UPGRADE_ID_FIRST added.
    b->m_ObjectMode = static_cast<std::uint32_t>(index);
    b->m_SecondValue = duration;
    b->m_House = house;
    if (disabled) {
        b->m_Shaded = 1;
        b->m_OnClick = nullptr;
    }
    // Set independently of the disabled state: a running upgrade is passed in as disabled too, so
    // its left click is gone while the right click still cancels it.
    if (running)
        b->m_OnRightClick = UpgradeButtonCancel;
    return b;
}

// Shows a single button: the running upgrade if there is one, otherwise the next level to buy.
void AddLevelPage(TContainer* panel, THouse* house, const TLevelPage& page)
{
    const std::span<const TUpgradeRow> rows = LevelFamily(house->HouseType);
    // The level reached is also the row of the next upgrade. With three rows, level 1 offers row
    // 1, whose picture number is 2, and level 3 offers nothing.
    int index = house->UpgradeLevel;
    const bool running = Running(*house);
    if (running)
        index = house->UpgradeInProgress - UPGRADE_ID_FIRST;
    else if (index >= static_cast<int>(rows.size()))
        return;
    // Covers the running case, where the id may lie outside this family's rows; rows is indexed
    // unchecked below.
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return;
    const TPagePlace at{195, 5};
    const std::string picture = page.picture + std::to_string(index + 1) + ".bmp";
    // While an upgrade runs its button is disabled whatever the owner can pay, so it cannot be
    // bought twice.
    const bool disabled = running || !UpgradeAffordable(house->Owner, rows[static_cast<std::size_t>(index)].cost);
    AddUpgradeButton(panel, house, picture.c_str(), static_cast<std::uint16_t>(page.slot + index), at, index,
                     rows[static_cast<std::size_t>(index)].duration, disabled, running);
    if (running)
        AddProgressIcon(panel, house, at.x, static_cast<std::int16_t>(at.y + page.progressDrop));
}

// Adds the running research first, with its progress bar, then a button for each research on
// offer. The science flag selects the archive, the places, the rows and the slots together, so
// these four must agree.
void AddAcademyPage(TContainer* panel, THouse* house, bool science)
{
    // Made before the first button, since the buttons below name their pictures only by number
    // within an archive.
    TInterfaceArchiveSwap archive(science ? PAGE_SCIENCE_ARCHIVE : PAGE_WAR_ARCHIVE);
    const std::uint8_t p = house->Owner;
    const bool busy = house->UpgradeRunning != 0;
    auto add = [&](int index, bool disabled, bool running) {
        const TPagePlace at = science ? SciencePlace(index) : WarPlace(index);
        const TUpgradeRow& row = science ? g_ScienceUpgrades[static_cast<std::size_t>(index)]
                                         : g_WarUpgrades[static_cast<std::size_t>(index)];
        const auto slot = static_cast<std::uint16_t>((science ? kSlotScience : kSlotWar) + index);
        // Only the special shell research gets a caption, the owner's current stock; for the
        // others the string stays empty and a null caption is passed.
        const std::u16string stock =
            science && index == kSpecialShellResearch && p < 8 ? PanelNumber(g_SpecialShells[p]) : std::u16string();
        // Picture numbers start at 1 while indices start at 0, so index 0 asks for picture 1.
        AddUpgradeButton(panel, house, TPictureEntry::Id(static_cast<std::uint16_t>(index + 1)), slot, at, index,
                         row.duration, disabled, running, stock.empty() ? nullptr : stock.c_str());
    };
    const int limit = science ? static_cast<int>(kScienceX.size()) : static_cast<int>(kWarX.size());
    // -1 stands for no running research and matches no offered index in the loop below.
    const int runningIndex = Running(*house) ? house->UpgradeInProgress - UPGRADE_ID_FIRST : -1;
    // The limit is the number of places in the layout table, which keeps a running id from beyond
    // the page off the panel.
    if (runningIndex >= 0 && runningIndex < limit) {
        add(runningIndex, true, true);
        const TPagePlace at = science ? SciencePlace(runningIndex) : WarPlace(runningIndex);
        AddProgressIcon(panel, house, at.x, static_cast<std::int16_t>(at.y + 40));
    }
    const std::vector<int> offered = science ? ScienceOffered(p, g_MapKind) : WarOffered(p);
    for (int index : offered) {
        // The running research already has its button, so an offer of the same index must not add
        // a second one on top of it.
        if (index == runningIndex)
            continue;
        const TUpgradeRow& row = science ? g_ScienceUpgrades[static_cast<std::size_t>(index)]
                                         : g_WarUpgrades[static_cast<std::size_t>(index)];
        // One research at a time: while the academy is busy the others stay visible but shaded,
        // even if affordable.
        add(index, busy || !UpgradeAffordable(p, row.cost), false);
    }
}

void AddMintPage(TContainer* panel, THouse* house)
{
    TInterfaceArchiveSwap archive(PANEL_GROUP_ARCHIVE);
    const std::uint8_t p = house->Owner;
    std::u16string note;
    if (p < 8 && g_ElectricitySupply[p] < kElectricityShort)
        note = Text(u"IDS_ELECT_DEMAND");
    // The upgrade is recorded per player, not per building, so once it is done each mint of that
    // player shows this plain picture and offers nothing to buy.
    if (p < 8 && g_MintUpgraded[p] != 0) {
        const std::u16string text = Text(u"IDS_MINT_AFTER_UPGRADE") + note;
        CreateTextButton(195, 5, panel, "MintAfter.bmp", kSlotMintAfter, nullptr, text.c_str());
        return;
    }
    const bool busy = house->UpgradeRunning != 0;
    const bool disabled = busy || !UpgradeAffordable(p, g_MintUpgrade.cost);
    AddUpgradeButton(panel, house, "MintBefore.bmp", kSlotMintBefore, {195, 5}, kMintPageIndex, g_MintUpgrade.duration,
                     disabled, false);
    if (Running(*house))
        AddProgressIcon(panel, house, 195, 45);
}

void AddSowPage(TContainer* panel, THouse* house)
{
    // Decides only the look, the tooltip and whether a click is possible. Gold may change before
    // the order runs, so PlaceStructureAndPay makes its own test.
    const bool poor = GetSpendableResource(house->Owner, RESOURCE_GOLD) < kSowPrice;
    const std::u16string tip = Text(poor ? u"IDS_SOW_CANNOT" : u"IDS_SOW");
    TButton* b = CreateIconButton(195, 5, panel, "MakeKukuruza.bmp", kSlotSow, nullptr, tip.c_str(), SowClick);
    if (b == nullptr)
        return;
    b->m_House = house;
    if (poor) {
        b->m_Shaded = 1;
        b->m_OnClick = nullptr;
    }
}

// Adds one button for each aircraft inside; with none, it returns before touching the archive.
void AddHangarPage(TContainer* panel, THouse* house)
{
    const std::vector<int> shown = HangarShownUnits(*house);
    if (shown.empty())
        return;
    TInterfaceArchiveSwap archive(PANEL_UNIT_ICONS_ARCHIVE);
    const int n = static_cast<int>(shown.size());
    for (int k = 0; k < n; ++k) {
        TUnit* u = house->Inside[shown[static_cast<std::size_t>(k)]];
        // Divides 400 pixels evenly, whatever the number of aircraft: three stand at x 195, 328
        // and 461. Multiplying before dividing keeps the rounding error from adding up.
        const auto x = static_cast<std::int16_t>(195 + k * 400 / n);
        TButton* b = CreateIconButton(x, 50, panel, TPictureEntry::Id(u->Type),
                                      static_cast<std::uint16_t>(kSlotUnitIcons + u->Type), nullptr,
                                      u->Basic->m_Name, HangarUnitClick);
        if (b == nullptr)
            continue;
        // This is the position in house->Inside, not the running number k: if the aircraft are at
        // positions 1 and 4, the second button stores 4. HangarUnitClick uses it to find the unit.
        b->m_SecondValue = static_cast<std::uint16_t>(shown[static_cast<std::size_t>(k)]);
        b->m_Unit = u;
        b->m_House = house;
    }
}

void AddWorkersPage(TContainer* panel, THouse* house)
{
    TInterfaceArchiveSwap archive(PANEL_GROUP_ARCHIVE);
    // Measured from the panel's lower edge, so the row follows the panel's height: a height of 150
    // gives y 107.
    const auto y = static_cast<std::int16_t>(panel->m_H - 43);
    const std::u16string workers = Text(u"IDS_FREE_WORKERS");
    if (TButton* b = CreateIconButton(195, y, panel, "workers.bmp", kSlotIdleWorkers, nullptr, workers.c_str(),
                                      IdleWorkersClick)) {
        b->m_Hotkey = 'w';
        b->m_House = house;
    }
    const std::u16string diplomacy = Text(u"IDS_DIPLOMACY_BTN");
    CreateIconButton(240, y, panel, "diplomatiy.bmp", kSlotDiplomacy, nullptr, diplomacy.c_str(),
                     DiplomacyButtonClick);
}

// An order about a building of the local player, in a network game.
void SendBuildingOrder(std::uint16_t commandClass, std::uint16_t id, const THouse& house, std::int32_t x,
                       std::int32_t y, const TUpgradeCost* row)
{
    TNetData* message = NewNetData(commandClass, id);
    message->PlayerSend = house.Owner;
    message->x = x;
    message->y = y;
    // Owner and index are packed into one number, owner 2 with index 37 giving 2037. The index
    // must stay below 1000 or it would read as another owner's building.
    message->houseRef = static_cast<std::uint16_t>(house.Owner * 1000 + house.Index);
    // The parameters are unsigned, so a negative cost is raised to 0 first; -1 would otherwise
    // turn into 4294967295. Without a row, no costs are written.
    if (row != nullptr)
        for (int k = 0; k < UPGRADE_COSTS; ++k)
            message->params[k] = static_cast<std::uint32_t>(std::max((*row)[static_cast<std::size_t>(k)], 0));
    SendCommand(message);
}

// The building of a page button, when it is still the local player's own.
THouse* OwnHouseOf(const TButton* button)
{
    // Checked at each click because the building may have been destroyed or changed hands since
    // the page was built.
    THouse* h = PanelHouse(button);
    if (h == nullptr || h->TypeRecord == nullptr || h->Owner != MyPlayer || h->Destroyed != 0)
        return nullptr;
    return h;
}

} // namespace

// Walks the research in a fixed order and lists what the player may start. With nothing taken or
// done, an ordinary map gives 0, 1, 3, 5, 6, 8 to 12 and 15 to 18; map kind 3 drops 0, 1 and 6
// from that list.
std::vector<int> ScienceOffered(std::uint8_t player, std::uint32_t mapKind)
{
    std::vector<int> out;
    if (player >= 8)
        return out;
    auto taken = [&](int i) { return ScienceTaken(player, i); };
    auto done = [&](int i) { return ScienceDone(player, i); };
    auto unlessTaken = [&](int i) {
        if (!taken(i))
            out.push_back(i);
    };
    if (mapKind != 3) {
        // Index 2 replaces 0 once 0 is done. While 0 is taken but not yet done neither appears, so
        // the second step cannot be started early. The pairs 3 and 4, and 6 and 7, work the same
        // way.
        unlessTaken(done(0) ? 2 : 0);
        unlessTaken(1);
    }
    unlessTaken(done(3) ? 4 : 3);
    unlessTaken(5);
    if (mapKind != 3)
        unlessTaken(done(6) ? 7 : 6);
    for (int i : {8, 9, 10, 11})
        unlessTaken(i);
    // From here on an index must be neither taken nor done, whereas the earlier ones are held back
    // by the taken mark alone.
    if (!taken(12) && !done(12))
        out.push_back(12);
    // Both depend on 12: they stay hidden until it is done.
    for (int i : {13, 14})
        if (done(12) && !taken(i) && !done(i))
            out.push_back(i);
    for (int i : {15, 16, 17, 18})
        if (!taken(i) && !done(i))
            out.push_back(i);
    return out;
}

std::vector<int> WarOffered(std::uint8_t player)
{
    std::vector<int> out;
    if (player >= 8)
        return out;
    for (int i = 0; i < WAR_OFFERED_UPGRADES; ++i)
        if (g_WarTaken[player][i] == 0 && g_WarDone[player][i] == 0)
            out.push_back(i);
    return out;
}

// The index ranges 0-5, 6-11, 12-16 and 17-18 form the rows at y 5, 50, 95 and 140. Index 8, for
// example, lands at (279, 50).
TPagePlace SciencePlace(int index)
{
    if (index < 0 || index >= static_cast<int>(kScienceX.size()))
        return {};
    const std::int16_t y = index < 6 ? 5 : index < 12 ? 50 : index < 17 ? 95 : 140;
    return {kScienceX[static_cast<std::size_t>(index)], y};
}

TPagePlace WarPlace(int index)
{
    if (index < 0 || index >= static_cast<int>(kWarX.size()))
        return {};
    return {kWarX[static_cast<std::size_t>(index)], kWarY[static_cast<std::size_t>(index)]};
}

// Gives positions rather than pointers, so that a button can store one and the click can look the
// unit up again. Empty places and units without a type record are skipped, and a building with no
// Inside array gives an empty list.
std::vector<int> HangarShownUnits(const THouse& house)
{
    std::vector<int> out;
    if (house.Inside == nullptr)
        return out;
    for (int i = 0; i < house.InsideCount; ++i) {
        const TUnit* u = house.Inside[i];
        if (u != nullptr && u->Basic != nullptr && u->Basic->m_bAir != 0)
            out.push_back(i);
    }
    return out;
}

void AddHousePage(TContainer* panel, THouse* house)
{
    if (panel == nullptr || house == nullptr || house->TypeRecord == nullptr)
        return;
    // The level families are looked up first and end the call on a match, so a type listed in
    // kLevelPages never reaches the switch; a case added there for such a type would not run.
    for (const TLevelPage& page : kLevelPages)
        if (page.type == house->HouseType) {
            AddLevelPage(panel, house, page);
            return;
        }
    switch (house->HouseType) {
    case HOUSE_SCIENCE_ACADEMY:
        AddAcademyPage(panel, house, true);
        break;
    case HOUSE_WAR_ACADEMY:
        AddAcademyPage(panel, house, false);
        break;
    case HOUSE_WORKER_BUILDING:
        AddWorkersPage(panel, house);
        break;
    case HOUSE_MARKET:
        CreateMarketWindow(panel, house);
        break;
    case HOUSE_MINT:
        AddMintPage(panel, house);
        break;
    case HOUSE_BARN:
        AddSowPage(panel, house);
        break;
    case HOUSE_AIR_HANGAR:
        AddHangarPage(panel, house);
        break;
    default:
        break;
    }
}

bool CheckStructureCells(const THouse* house, std::int32_t x, std::int32_t y, std::uint8_t fieldLength)
{
    if (house == nullptr || fieldLength == 0)
        return false;
    constexpr std::uint8_t kSouth = 6;
    constexpr std::uint8_t kNorthEast = 1;
    plat::Point c = GetNeighbourPoint({house->X, house->Y}, kSouth);
    for (int i = 0; i < fieldLength; ++i) {
        // The step comes before the test, which is what leaves the starting neighbour out: a
        // length of 3 tests the first, second and third cells beyond it.
        c = GetNeighbourPoint(c, kNorthEast);
        if (c.x == x && c.y == y)
            return true;
    }
    return false;
}

void UpgradeButtonClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = OwnHouseOf(button);
    if (h == nullptr)
        return;
    const int index = static_cast<int>(button->m_ObjectMode);
    // The id must fit in one byte; without this test the cast below would wrap a large index round
    // to a different upgrade.
    if (index < 0 || index + UPGRADE_ID_FIRST > 255)
        return;
    const auto id = static_cast<std::uint8_t>(index + UPGRADE_ID_FIRST);
    const TUpgradeRow* row = HouseUpgradeRow(h, id);
    if (row == nullptr)
        return;
    if (IsNetGame()) {
        // The order carries the upgrade id in x, the duration in y and the costs in the
        // parameters.
        SendBuildingOrder(COMMAND_CLASS_OBJECTS, 21, *h, id, row->duration, &row->cost);
        return;
    }
    StartPaidUpgrade(h, id);
    UpdateInterfacePanel(0);
}

void UpgradeButtonCancel(TButton* button, std::int32_t, std::int32_t)
{
    // The button's index is not read: whatever the building is running at the moment of the click
    // is cancelled.
    THouse* h = OwnHouseOf(button);
    if (h == nullptr)
        return;
    if (IsNetGame()) {
        // The row may be missing, for example if the upgrade ended before the click; the order is
        // then sent without costs.
        const TUpgradeRow* row = HouseUpgradeRow(h, h->UpgradeInProgress);
        SendBuildingOrder(COMMAND_CLASS_OBJECTS, 22, *h, 0, 0, row != nullptr ? &row->cost : nullptr);
        return;
    }
    CancelRunningUpgrade(h);
    UpdateInterfacePanel(0);
}

void IdleWorkersClick(TButton*, std::int32_t, std::int32_t)
{
    LocalOrNetPlayerAction(0, 0, 0);
}

// The three arguments are unused; the action always concerns MyPlayer, so no building has to be
// checked.
void LocalOrNetPlayerAction(int, int, int)
{
    if (IsNetGame()) {
        TNetData* message = NewNetData(COMMAND_CLASS_OBJECTS, 50);
        message->PlayerSend = MyPlayer;
        SendCommand(message);
        return;
    }
    SelectIdleWorkers(MyPlayer);
    UpdateInterfacePanel(0);
}

void DiplomacyButtonClick(TButton*, std::int32_t, std::int32_t)
{
    if (IsNetGame()) {
        TNetData* message = NewNetData(COMMAND_CLASS_GAME, 70);
        message->PlayerSend = MyPlayer;
        SendCommand(message);
    } else {
        ClearSelection(MyPlayer);
        UpdateInterfacePanel(0);
    }
    // Outside the branch on purpose: the window is local interface and opens at once in both
    // modes, without waiting for the order.
    ShowDiplomacyWindow();
}

void SowClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = OwnHouseOf(button);
    if (h == nullptr)
        return;
    if (IsNetGame()) {
        SendBuildingOrder(COMMAND_CLASS_OBJECTS, 74, *h, 0, 0, nullptr);
        return;
    }
    // No panel refresh is needed here, since PlaceStructureAndPay does it when the owner is the
    // local player.
    PlaceStructureAndPay(h);
}

// Repeats the checks of the button in full, because it takes any player's building and cannot rely
// on a local click having tested it. Only a barn with no BuildWork left and not destroyed may sow.
void PlaceStructureAndPay(THouse* house)
{
    if (house == nullptr || house->TypeRecord == nullptr || house->Owner >= 8 || house->HouseType != HOUSE_BARN ||
        house->BuildWork != 0 || house->Destroyed != 0)
        return;
    // The price is asked again on the order's cycle: sowing is never bought on credit.
    if (GetSpendableResource(house->Owner, RESOURCE_GOLD) < kSowPrice)
        return;
    // Reached only after all the tests, so the field and the payment go together: no refusal can
    // leave one without the other.
    WriteHouseCells(house);
    AddResourceAmount(house->Owner, RESOURCE_GOLD, -kSowPrice);
    if (house->Owner == MyPlayer)
        UpdateInterfacePanel(0);
}

void HangarUnitClick(TButton* button, std::int32_t, std::int32_t)
{
    THouse* h = OwnHouseOf(button);
    // The stored position may be out of date, as units can have left since the page was built, so
    // it is compared with the present count before use.
    if (h == nullptr || h->Inside == nullptr || button->m_SecondValue >= h->InsideCount)
        return;
    TUnit* u = h->Inside[button->m_SecondValue];
    if (u == nullptr || u->Work != STAY_IN_HOUSE)
        return;
    if (IsNetGame()) {
        TNetData* message = NewNetData(COMMAND_CLASS_OBJECTS, 19);
        message->PlayerSend = h->Owner;
        // The order names the building and the unit by numbers, as a pointer has no meaning on
        // another machine.
        message->houseRef = static_cast<std::uint16_t>(h->Owner * 1000 + h->Index);
        message->unitIndex = u->m_Index;
        message->unitPlayer = u->Player;
        SendCommand(message);
        return;
    }
    HouseCommandB(h, u);
}

// Sends one unit out of the building. The tests repeat those of the click because a unit may have
// left between the click and the moment an order is carried out.
void HouseCommandB(THouse* house, TUnit* unit)
{
    if (house == nullptr || unit == nullptr || unit->Work != STAY_IN_HOUSE || house->Inside == nullptr)
        return;
    // Proves that the unit is in this very building: its STAY_IN_HOUSE state alone could refer to
    // another one.
    if (std::find(house->Inside, house->Inside + house->InsideCount, unit) == house->Inside + house->InsideCount)
        return;
    GetUnitOutOfHouse(house, unit);
    LeaveHouse(unit, house);
    // Only a selected building of the local player can have its page on show, so other cases skip
    // the rebuild.
    if (house->Owner == MyPlayer && house->Selected != 0)
        UpdateInterfacePanel(0);
}

void AcademyFinishWarUpgrade(THouse* house, const std::uint32_t*)
{
    // The refund comes from the row the building runs, never from the amounts an order carries.
    CancelRunningUpgrade(house);
}

// Cancels the running research instead of completing it, and ignores the amounts passed in, as the
// war version does.
void AcademyFinishScienceUpgrade(THouse* house, const std::uint32_t*)
{
    CancelRunningUpgrade(house);
}

// Also a cancel, but through CancelBasicUpgrade rather than the call the two academies use.
void FinishHouseUpgrade(THouse* house)
{
    CancelBasicUpgrade(house);
}
