/*
 * Turns the local player's selection into the command panel at the bottom of the screen: unit
 * buttons, construction icons for builders, or the building panel that OpenHousePanel makes.
 * UpdateInterfacePanel is the centre: it either marks a rebuild as wanted or closes the old panel
 * and builds a new one from MyStrateg. Buttons carry their argument in m_ObjectMode, and their
 * callbacks read it back to send an order in a network game or run the handler directly in single
 * play. Because the panel keeps plain pointers to units and houses, ForgetPanelUnit and
 * ForgetPanelHouses must cut them before those objects go away.
 */
#include "ui/ingame/command_panel.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "scene/building_graphics.h"
#include "scene/placement_preview.h"
#include "ui/command_handlers.h"
#include "ui/ingame/button_bar.h"
#include "ui/ingame/house_panel.h"
#include "ui/ingame/map_mouse.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/player_services.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/house_orders.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

// The open panel, or null when none is shown. ClosePanel clears it, and both kinds of panel, units
// and building, are kept here.
TContainer* g_PanelWindow = nullptr;
std::uint8_t g_PanelDirty = 0;
std::uint8_t g_PanelHover = 0;
// Tells the gas order from the ordinary one: both fire-at-point buttons enter the same cursor
// mode, and only this flag differs.
std::uint8_t g_bFireWithGas = 0;

namespace {

// Raised by UpdateInterfacePanel(false); the frame's drawing rebuilds the panel while it is up.
std::uint8_t g_PanelRebuildWanted = 0;
// Set while one of the panel's own callbacks runs: a rebuild asked for then only marks the panel,
// so the button whose callback runs is never destroyed under it.
int g_PanelCallbackDepth = 0;
// Set while the panel shows the builders' construction icons, whose letters are their keys; the
// panel that sets it clears it when it closes. Main thread only.
std::uint8_t g_PanelOffersBuildings = 0;

// Holds the callback depth up for one scope, so each early return of a callback lowers it again.
// It is a count rather than a flag, so a nested callback that ends does not release the outer one.
struct TCallbackGuard {
    TCallbackGuard() { ++g_PanelCallbackDepth; }
    ~TCallbackGuard() { --g_PanelCallbackDepth; }
};

constexpr std::uint16_t kSlotLeftBevel = 1;
constexpr std::uint16_t kSlotRightBevel = 2;
constexpr std::uint16_t kSlotTopBevel = 3;
constexpr std::uint16_t kSlotBottomBevel = 4;
constexpr std::uint16_t kSlotDivider = 5;
constexpr std::uint16_t kSlotTimerBar = 9;
constexpr std::uint16_t kSlotStop = 10;
constexpr std::uint16_t kSlotMayFire = 11;
constexpr std::uint16_t kSlotNoFire = 12;
constexpr std::uint16_t kSlotLifeBar = 13;
constexpr std::uint16_t kSlotFormGroup = 16;
constexpr std::uint16_t kSlotUnload = 17;
constexpr std::uint16_t kSlotDisband = 18;
constexpr std::uint16_t kSlotFireAtPoint = 19;
constexpr std::uint16_t kSlotStar = 20;
constexpr std::uint16_t kSlotGasFire = 81;
// A unit icon's slot is this base plus the unit type, except for the national types below.
constexpr std::uint16_t kSlotUnitIcons = 300;
constexpr std::uint16_t kSlotHouseIcons = 400;

constexpr std::uint8_t kKindBuilder = 6;
// Unit types whose icon differs between nations, and the slot base of each.
constexpr std::uint16_t kNationalIconTypes[3] = {14, 16, 23};
// The nation number, 0 to 5, is added to the base, so the three ranges 360-365, 370-375 and
// 380-385 do not overlap.
constexpr std::uint16_t kNationalIconSlots[3] = {360, 370, 380};
// Gas artillery.
constexpr std::uint16_t kGasGunTypes[3] = {5, 21, 22};
// The science research that brings gas shells.
constexpr int kGasResearch = 16;
// The pontoon tool's picture in the building icons.
constexpr std::uint16_t kPontoonPicture = 101;
constexpr int kMaxStars = 5;
// Whole steps only: 120 experience gives 2 stars, and anything from 250 up gives the full 5.
constexpr float kExperiencePerStar = 50.0f;

// Indexed by house type: x and y offsets inside the icon area, then the hotkey, where 0 means
// none. Columns and rows are 45 pixels apart. The letters must stay in step with kCostTextKeys,
// which prints them in the tips.
const TConstructionIcon kConstructionIcons[HOUSE_TYPES_PER_SIDE] = {
    {5, 50, 'e'},   {365, 5, 'x'},  {140, 95, 'q'}, {185, 95, 0},   {95, 5, 'b'},   {230, 95, 'u'}, {5, 5, 'c'},
    {365, 50, 'y'}, {320, 50, 'm'}, {50, 5, 'h'},   {95, 50, 'i'},  {50, 50, 'g'},  {140, 50, 'l'}, {185, 50, 'o'},
    {275, 50, 'd'}, {230, 50, 'f'}, {185, 5, 'r'},  {5, 95, 'k'},   {50, 95, 'n'},  {230, 5, 't'},  {275, 5, 'j'},
    {320, 5, 'w'},  {95, 95, 'p'},  {140, 5, 's'},  {275, 95, 'v'},
};
// The key the cost text names for each type (type 3 has no key of its own, yet its text names E).
const char kCostTextKeys[HOUSE_TYPES_PER_SIDE + 1] = "EXQEBUCYMHIGLODFRKNTJWPSV";


// The unit's attack mode as the panel numbers it (the unit keeps 255 as -1).
std::uint8_t AttackModeOf(const TUnit& u)
{
    return static_cast<std::uint8_t>(u.Stance);
}

int StarsOf(const TUnit& u)
{
    // The cast drops the fraction and the clamp keeps the result within 0 to 5, so negative
    // experience shows no stars and 400 shows 5, not 8.
    const int stars = static_cast<int>(u.m_Experience / kExperiencePerStar);
    return std::clamp(stars, 0, kMaxStars);
}

// Sends the order in a network game; in single play the caller runs the handler at once.
bool SendIfNetGame(std::uint16_t commandClass, std::uint16_t id, std::int32_t x)
{
    // False means nothing was sent and the caller has to carry out the order itself; true means it
    // must not, or the order would be given twice.
    if (!IsNetGame())
        return false;
    TNetData* message = NewNetData(commandClass, id);
    message->PlayerSend = MyPlayer;
    // x is the order's single argument, such as an attack mode or a unit type; orders without one
    // pass 0.
    message->x = x;
    SendCommand(message);
    return true;
}

// A picture of the panel that takes no input.
void AddPicture(TContainer* panel, std::uint16_t slot, const char* name, std::int16_t x, std::int16_t y,
                std::int16_t w, std::int16_t h)
{
    auto* picture = panel->AddOwnedChild(new TPictureWindow(slot, name), "UpdateInterfacePanel");
    if (picture == nullptr)
        return;
    picture->m_X = x;
    picture->m_Y = y;
    picture->m_W = w;
    picture->m_H = h;
    picture->m_Enabled = 0;
}

// A bar: a button that takes no input, sized by its owner or by the object it shows.
TButton* AddBar(TContainer* panel, std::uint16_t slot, const char* name, std::int16_t x, std::int16_t y,
                std::int16_t w, std::int16_t h)
{
    // Made without caption, tip or click callback. The size is written afterwards because
    // CreateIconButton takes only a position.
    TButton* bar = CreateIconButton(x, y, panel, name, slot, nullptr, nullptr, nullptr);
    if (bar == nullptr)
        return nullptr;
    bar->m_W = w;
    bar->m_H = h;
    bar->m_Enabled = 0;
    return bar;
}

// A key of 0 leaves the button without a hotkey. The result is null when the button could not be
// made, so callers test it before setting more fields.
TButton* AddCommandButton(TContainer* panel, std::int16_t x, std::int16_t y, const char* picture, std::uint16_t slot,
                          char key, TButtonCallback onClick, const char16_t* caption = nullptr)
{
    TButton* b = CreateIconButton(x, y, panel, picture, slot, caption, nullptr, onClick);
    if (b != nullptr)
        b->m_Hotkey = static_cast<std::uint8_t>(key);
    return b;
}

// Opens the empty frame for a unit selection: four bevels around the 610 by 200 area and a divider
// at x 188. Icons and unit information go to the left of the divider, commands and construction
// icons to the right. Returns null if no window could be opened.
TContainer* OpenUnitFrame()
{
    TContainer* panel = OpenWindow(PICTURE_NONE, {});
    if (panel == nullptr)
        return nullptr;
    // The panel is placed from the bottom edge, so a screen height that is still 0 would put it
    // off the top; 768 stands in for it.
    const std::int32_t screenH = g_ScreenHeight != 0 ? g_ScreenHeight : 768;
    panel->m_X = PANEL_X;
    panel->m_Y = static_cast<std::int16_t>(screenH - PANEL_BOTTOM_GAP);
    panel->m_W = PANEL_W;
    panel->m_H = PANEL_H;
    panel->m_Modal = 0;
    AddPicture(panel, kSlotLeftBevel, "lbevel.bmp", 0, 0, 4, 200);
    AddPicture(panel, kSlotRightBevel, "rbevel.bmp", 606, 0, 4, 200);
    AddPicture(panel, kSlotTopBevel, "tbevel.bmp", 0, 0, 610, 4);
    AddPicture(panel, kSlotBottomBevel, "bbevel.bmp", 0, 196, 610, 4);
    AddPicture(panel, kSlotDivider, "rbevel.bmp", 188, 0, 4, 196);
    return panel;
}

// What one walk of the selection gathers.
struct TSelectionSums {
    int count = 0;
    double hitPoints = 0.0;
    double maxHitPoints = 0.0;
    int stars = 0;
    int grenades = 0;
    // types, typeCounts and typeRecords run in parallel: the same index means the same unit type,
    // in the order the types first appear in the selection.
    std::vector<std::uint16_t> types;
    std::vector<int> typeCounts;
    std::vector<const TBasicUnit*> typeRecords;
    bool gasArtillery = false;
    bool inGroup = false;
    bool carries = false;
    int carried = 0;
    bool canLead = false;
    // Not opposites: a mixed selection sets both, and then both fire buttons are framed.
    bool mayFire = false;
    bool mayNotFire = false;
    bool sameMode = true;
    std::uint8_t mode = 0;
    // Borrowed from the selection, not owned; stays null when no unit was counted.
    const TUnit* first = nullptr;
};

// Walks the selection list once and collects what the panel's parts need, so that they all work
// from the same figures.
TSelectionSums GatherSelection(const TStrateg& s)
{
    TSelectionSums sums;
    for (const TSelectionNode* n = s.SelectionHead; n != nullptr; n = n->next) {
        const TUnit* u = n->unit;
        // A unit without a type record is left out of every sum, so count can be lower than the
        // length of the list, even 0.
        if (u == nullptr || u->Basic == nullptr)
            continue;
        const TBasicUnit& type = *u->Basic;
        // The first counted unit sets the mode that the others are compared with; one that differs
        // clears sameMode for good.
        if (sums.count == 0) {
            sums.first = u;
            sums.mode = AttackModeOf(*u);
        } else if (AttackModeOf(*u) != sums.mode) {
            sums.sameMode = false;
        }
        ++sums.count;
        sums.hitPoints += u->HitPoints;
        // Maximum hit points are kept per player, so the owner's number is checked before it is
        // used as an index; an owner out of range adds 0.
        sums.maxHitPoints += u->Player < UNIT_PLAYERS ? type.MaxHitPoints[u->Player] : 0;
        sums.stars += StarsOf(*u);
        // Each unit's ammo is cut to a whole number before it is added: 2.7 and 1.6 give 3, not 4.
        if (u->Ammo >= 1.0f)
            sums.grenades += static_cast<int>(u->Ammo);
        const auto at = std::find(sums.types.begin(), sums.types.end(), u->Type);
        if (at == sums.types.end()) {
            sums.types.push_back(u->Type);
            sums.typeCounts.push_back(1);
            sums.typeRecords.push_back(&type);
        } else {
            ++sums.typeCounts[static_cast<std::size_t>(at - sums.types.begin())];
        }
        for (std::uint16_t gas : kGasGunTypes)
            sums.gasArtillery |= u->Type == gas;
        // canLead needs a unit that is in no group and whose type may be in one. A selection of
        // grouped and free units can therefore offer both the form and the disband button.
        if (u->m_pGroup != nullptr)
            sums.inGroup = true;
        else if (type.CanBeInGroup())
            sums.canLead = true;
        if (u->m_PassengerCount != 0) {
            sums.carries = true;
            sums.carried += u->m_PassengerCount;
        }
        if (u->m_bMaySearch != 0)
            sums.mayFire = true;
        else
            sums.mayNotFire = true;
    }
    return sums;
}

// Fills the right side for any selection that is not purely builders. The stop and fire buttons
// are always added; the others depend on the sums, the nation, the research and the shell stock.
void AddUnitCommandButtons(TContainer* panel, const TStrateg& s, const TSelectionSums& sums)
{
    AddCommandButton(panel, 195, 6, "stop.bmp", kSlotStop, 's', OnPanelStop);
    if (TButton* b = AddCommandButton(panel, 236, 6, "nofire.bmp", kSlotNoFire, 'n', OnPanelForbidFire))
        b->m_Framed = sums.mayNotFire ? 1 : 0;
    if (TButton* b = AddCommandButton(panel, 277, 6, "mayfire.bmp", kSlotMayFire, 'c', OnPanelAllowFire))
        b->m_Framed = sums.mayFire ? 1 : 0;
    {
        // The inner block limits the archive swap to the group and attack-mode pictures; the
        // fire-at-point pictures further down are asked for after it has ended.
        TInterfaceArchiveSwap archive(PANEL_GROUP_ARCHIVE);
        if (sums.canLead)
            AddCommandButton(panel, 515, 150, "creategroup.bmp", kSlotFormGroup, 0, OnPanelFormGroup);
        if (sums.inGroup)
            AddCommandButton(panel, 560, 150, "dismissgroup.bmp", kSlotDisband, 0, OnPanelDisbandGroup);
        if (sums.carries) {
            const std::u16string carried = PanelNumber(sums.carried);
            AddCommandButton(panel, 470, 150, "freefromtransport.bmp", kSlotUnload, 't', OnPanelUnload,
                             carried.c_str());
        }
        static const std::int16_t kModeX[5] = {195, 240, 285, 330, 375};
        for (int i = 0; i < 5; ++i) {
            const TAttackModeButton& m = PANEL_ATTACK_MODES[i];
            const std::u16string tip = PanelText(m.unitTip);
            TButton* b = CreateIconButton(kModeX[i], 150, panel, m.picture, m.slot, nullptr, tip.c_str(),
                                          OnPanelAttackMode);
            if (b == nullptr)
                continue;
            // OnPanelAttackMode reads the mode back from here, so one callback serves all five
            // buttons.
            b->m_ObjectMode = m.mode;
            b->m_Hotkey = static_cast<std::uint8_t>(m.key);
            // Framed only when the whole selection shares this mode; with mixed modes none of the
            // five is framed.
            b->m_Framed = sums.count > 0 && sums.sameMode && sums.mode == m.mode ? 1 : 0;
        }
    }
    // Offered for a single unit type only, which is also what makes index 0 stand for the whole
    // selection.
    if (sums.types.size() == 1) {
        const TBasicUnit& type = *sums.typeRecords[0];
        const std::uint16_t t = sums.types[0];
        const bool gunKind = type.m_Kind == 3 || type.m_Kind == 5 || type.m_Kind == 8 || type.m_Kind == 9 ||
                             type.m_Kind == 10 || type.IsShipUnit();
        // These types get no fire-at-point button even if their kind would allow it. Type 11 is
        // excluded for nation 1 alone; other nations' type 11 is judged by its kind.
        const bool transport = t == 17 || t == 24 || (s.Nation == 1 && t == 11);
        if (gunKind && !transport)
            AddCommandButton(panel, 195, 47, "firetopoint.bmp", kSlotFireAtPoint, 'p', OnPanelFireAtPoint);
    }
    const std::uint8_t p = MyPlayer;
    // One gas gun in a mixed selection is enough, but the research must be done and shells in
    // stock. The player number is tested first because it indexes g_SpecialShells. The stock
    // becomes the button's caption.
    if (sums.gasArtillery && p < 8 && ScienceDone(p, kGasResearch) && g_SpecialShells[p] != 0) {
        const std::u16string stock = PanelNumber(g_SpecialShells[p]);
        AddCommandButton(panel, 238, 47, "firetopointgas.bmp", kSlotGasFire, 0, OnPanelGasFire, stock.c_str());
    }
}

// Shows what the builders can put up: one icon for each house type of the nation, then the pontoon
// tool. What the player can afford is judged at the moment of building, so OnBuildingIconClick
// checks it again.
void AddConstructionIcons(TContainer* panel, const TStrateg& s)
{
    const std::uint8_t p = MyPlayer;
    const std::uint8_t nation = s.Nation;
    // An unknown nation gives 0, which leaves only the pontoon tool. The cap keeps t within the
    // icon table.
    const int count = nation < HOUSE_SIDES ? std::min<int>(g_NationHouseTypeCount[nation], HOUSE_TYPES_PER_SIDE) : 0;
    TInterfaceArchiveSwap archive(PANEL_HOUSE_ICONS_ARCHIVE);
    for (int t = 0; t < count; ++t) {
        if (t == 15 && g_MapKind == 3)
            continue;
        // Type 14 is offered only while the player's count of it is 0.
        if (t == 14 && p < 8 && g_HouseTypeCount[p][14] != 0)
            continue;
        const TConstructionIcon place = ConstructionIconOf(static_cast<std::uint16_t>(t));
        const std::u16string tip = BuildingCostText(p, static_cast<std::uint16_t>(t));
        // The table's offsets count from (190, 7): type 4 with offset (95, 5) lands at (285, 12).
        TButton* b = CreateIconButton(static_cast<std::int16_t>(190 + place.x), static_cast<std::int16_t>(7 + place.y),
                                      panel, TPictureEntry::Id(static_cast<std::uint16_t>(t)),
                                      static_cast<std::uint16_t>(kSlotHouseIcons + t), nullptr, tip.c_str(),
                                      OnBuildingIconClick);
        if (b == nullptr)
            continue;
        b->m_ObjectMode = static_cast<std::uint32_t>(t);
        // Three outcomes: no picture hides the icon and makes it inert; too few resources shades
        // it and drops its click; otherwise it gets its hotkey. A shaded icon keeps its tip, so
        // the cost can still be read, but has no key.
        if (!b->m_Picture) {
            b->m_Visible = 0;
            b->m_Enabled = 0;
            b->m_OnClick = nullptr;
        } else if (!CanAffordHouse(p, static_cast<std::uint16_t>(t))) {
            b->m_Shaded = 1;
            b->m_OnClick = nullptr;
        } else {
            b->m_Hotkey = static_cast<std::uint8_t>(place.key);
        }
    }
    const std::u16string tip = PanelText(u"IDS_PONTON");
    TButton* tool = CreateIconButton(195, 147, panel, TPictureEntry::Id(kPontoonPicture), PICTURE_PRIVATE, nullptr,
                                     tip.c_str(), OnBuildingIconClick);
    if (tool != nullptr) {
        // The tool's code takes the place of a house type in m_ObjectMode, so the same click
        // callback handles both. It follows the same hidden and shaded rules but never gets a
        // hotkey.
        tool->m_ObjectMode = PLACE_PONTOON_TOOL;
        if (!tool->m_Picture) {
            tool->m_Visible = 0;
            tool->m_Enabled = 0;
            tool->m_OnClick = nullptr;
        } else if (!CanAffordHouse(p, PLACE_PONTOON_TOOL)) {
            tool->m_Shaded = 1;
            tool->m_OnClick = nullptr;
        }
    }
}

// The row of unit-type icons; the y of the last row.
int AddUnitTypeIcons(TContainer* panel, const TStrateg& s, const TSelectionSums& sums)
{
    const int n = static_cast<int>(sums.types.size());
    // With no icons the result is the y of the first row, so the information below still has a
    // valid place.
    int lastY = 7;
    const std::u16string prefix = PanelText(u"IDS_UNIT_SELECT_THIS_GROUP");
    TInterfaceArchiveSwap archive(PANEL_UNIT_ICONS_ARCHIVE);
    for (int i = 0; i < n; ++i) {
        const std::uint16_t t = sums.types[static_cast<std::size_t>(i)];
        const TIconPlace place = PanelIconPlace(i, n);
        lastY = place.y;
        std::uint16_t slot = static_cast<std::uint16_t>(kSlotUnitIcons + t);
        std::uint16_t picture = t;
        // A national type takes its own slot and picture: type 16 for nation 2 uses slot 372 and
        // picture 216. From nation 6 on the ordinary slot and picture stay.
        for (int k = 0; k < 3; ++k)
            if (t == kNationalIconTypes[k] && s.Nation < 6) {
                slot = static_cast<std::uint16_t>(kNationalIconSlots[k] + s.Nation);
                picture = static_cast<std::uint16_t>(t + 100 * s.Nation);
            }
        const std::u16string tip = prefix + sums.typeRecords[static_cast<std::size_t>(i)]->m_Name;
        const int count = sums.typeCounts[static_cast<std::size_t>(i)];
        const std::u16string caption = count > 1 ? PanelNumber(count) : std::u16string();
        TButton* b = CreateIconButton(place.x, place.y, panel, TPictureEntry::Id(picture), slot,
                                      count > 1 ? caption.c_str() : nullptr, tip.c_str(), OnUnitIconClick);
        if (b == nullptr)
            continue;
        // Sets the same count again, now with its font and in the top left corner of the icon. A
        // lone unit shows no number.
        if (count > 1)
            b->SetCaption(caption.c_str(), g_hFont0, b->m_CaptionColor, CAPTION_TOP_LEFT);
        // Both the left and the right click callback read the unit type from here.
        b->m_ObjectMode = t;
        b->m_OnRightClick = OnUnitIconRightClick;
    }
    return lastY;
}

// Places 8-pixel stars 10 pixels apart: three from x0 5 stand at 5, 15 and 25. They all share one
// slot number, so a single star cannot be told apart by it.
void AddStars(TContainer* panel, int stars, std::int16_t x0, std::int16_t y)
{
    for (int i = 0; i < stars; ++i)
        AddPicture(panel, kSlotStar, "upstar.bmp", static_cast<std::int16_t>(10 * i + x0), y, 8, 8);
}

// Writes the block under the icons, with y0 as its top. One unit gets its name, nation, own stars
// and a life bar tied to it; several get a count, average stars and a bar of their summed health.
void AddUnitInformation(TContainer* panel, const TStrateg& s, const TSelectionSums& sums, std::int16_t y0)
{
    if (sums.count == 1 && sums.first != nullptr) {
        const TUnit& u = *sums.first;
        if (u.Ammo >= 1.0f) {
            const std::u16string text = PanelText(u"IDS_GRENADE") + u" " + PanelNumber(static_cast<long long>(u.Ammo));
            CreateInfoText(5, static_cast<std::int16_t>(y0 + 28), panel, text.c_str());
        }
        CreateInfoText(5, static_cast<std::int16_t>(y0 + 2), panel, u.Basic->m_Name);
        const std::u16string nation = PanelText(NationNameId(s.Nation));
        CreateInfoText(5, static_cast<std::int16_t>(y0 + 14), panel, nation.c_str());
        AddStars(panel, StarsOf(u), 5, 7);
        if (TButton* life = AddBar(panel, kSlotLifeBar, "iconslife.bmp", 5, y0, INFO_BAR_WIDTH, 3)) {
            life->m_ObjectMode = BUTTON_OBJECT_INFO;
            life->m_InfoKind = INFO_UNIT_HEALTH;
            // The bar keeps a pointer to the live unit, which is why ForgetPanelUnit has to clear
            // it before the unit is freed. The cast is needed because the selection was walked
            // through const pointers.
            life->m_Unit = const_cast<TUnit*>(&u);
            life->m_W = static_cast<std::int16_t>(InfoBarWidth(u.HitPoints, u.Player < UNIT_PLAYERS ? u.Basic->MaxHitPoints[u.Player] : 0));
        }
        return;
    }
    const std::u16string selected = PanelNumber(sums.count) + u" " + PanelText(u"IDS_UNIT_SELECTED");
    CreateInfoText(5, static_cast<std::int16_t>(y0 + 5), panel, selected.c_str());
    // Whole-number average: 5 stars over 2 units show 2, while 1 star over 3 units gives 0 and the
    // experience line is left out.
    const int average = sums.count > 0 ? sums.stars / sums.count : 0;
    if (average != 0) {
        const std::u16string experience = PanelText(u"IDS_UNIT_EXPERIENCE");
        CreateInfoText(5, static_cast<std::int16_t>(y0 + 32), panel, experience.c_str());
        AddStars(panel, average, 55, static_cast<std::int16_t>(y0 + 36));
    }
    // A full-width bar at the same place as the life bar, which is added after it and is shorter
    // when health is missing.
    AddBar(panel, kSlotTimerBar, "iconsupgradetimer.bmp", 5, static_cast<std::int16_t>(y0 + 2), INFO_BAR_WIDTH, 3);
    // A summed maximum below 1 would divide by zero or nearly so, and counts as full health.
    // Otherwise 150 of 200 hit points fill three quarters of the width; the clamp holds the bar
    // inside its limits when hit points exceed the maximum.
    const double share = sums.maxHitPoints < 1.0 ? 1.0 : sums.hitPoints / sums.maxHitPoints;
    const auto width = static_cast<std::int16_t>(std::clamp(INFO_BAR_WIDTH * share, 0.0, double(INFO_BAR_WIDTH)));
    AddBar(panel, kSlotLifeBar, "iconslife.bmp", 5, static_cast<std::int16_t>(y0 + 2), width, 3);
    if (sums.grenades != 0) {
        const std::u16string text = PanelText(u"IDS_GRENADE") + u" " + PanelNumber(sums.grenades);
        CreateInfoText(5, static_cast<std::int16_t>(y0 + 18), panel, text.c_str());
    }
}

// Fills an open frame from one walk of the selection. If no unit could be counted, the frame stays
// empty.
void BuildUnitPanel(TContainer* panel, const TStrateg& s)
{
    const TSelectionSums sums = GatherSelection(s);
    if (sums.count == 0)
        return;
    // Construction icons need a selection of builders of one type only; a single other unit among
    // them brings the ordinary command buttons instead.
    const bool builders = sums.types.size() == 1 && sums.typeRecords[0]->m_Kind == kKindBuilder;
    g_PanelOffersBuildings = builders ? 1 : 0;
    if (builders)
        AddConstructionIcons(panel, s);
    else
        AddUnitCommandButtons(panel, s, sums);
    const int lastY = AddUnitTypeIcons(panel, s, sums);
    panel->m_ObjectMode = static_cast<std::uint32_t>(sums.count);
    // Another borrowed pointer that ForgetPanelUnit must clear. It is the head of the list, which
    // need not be the first counted unit.
    panel->m_Unit = s.SelectionHead != nullptr ? s.SelectionHead->unit : nullptr;
    // The information starts 40 pixels below the top of the last icon row: with one row at 7 it
    // begins at 47.
    AddUnitInformation(panel, s, sums, static_cast<std::int16_t>(lastY + 40));
}

// Takes the panel down if there is one; calling it with none open does no harm.
void ClosePanel()
{
    g_PanelOffersBuildings = 0;
    if (g_PanelWindow != nullptr) {
        TContainer* panel = g_PanelWindow;
        // Cleared before CloseWindow, so code that runs during the closing finds no panel instead
        // of one being destroyed.
        g_PanelWindow = nullptr;
        CloseWindow(panel);
    }
}

} // namespace

// Each row holds slot, picture, hotkey, mode and the tips for units and for houses.
// AddUnitCommandButtons pairs the rows by index with its five x positions, so the order here is
// the order on screen.
const TAttackModeButton PANEL_ATTACK_MODES[5] = {
    {121, "attypefire.bmp", 'f', ATTACK_MODE_FIRE, u"IF_ONLY_FIRE", u"IF_ONLY_FIRE_HOUSE"},
    {122, "attypefight.bmp", 'h', ATTACK_MODE_FIGHT, u"IF_ONLY_FIGHT", u"IF_ONLY_FIGHT_HOUSE"},
    {123, "attypegrenade.bmp", 'g', ATTACK_MODE_GRENADES, u"IF_ONLY_GRFIGHT", u"IF_ONLY_GRFIGHT_HOUSE"},
    {124, "attypeundefined.bmp", 'j', ATTACK_MODE_AUTO, u"IF_ONLY_AUTOATTACK", u"IF_ONLY_AUTOATTACK_HOUSE"},
    {125, "defend.bmp", 'd', ATTACK_MODE_DEFEND, u"IDS_DEFEND_ONLY", u"IDS_DEFEND_ONLY_HOUSE"},
};

// Returns an own copy, and an empty string when the id has no text, so callers can join the result
// without a null test.
std::u16string PanelText(std::u16string_view id)
{
    const char16_t* t = GetResString(id);
    return t != nullptr ? std::u16string(t) : std::u16string();
}

std::u16string PanelNumber(long long n)
{
    std::u16string out;
    const std::string s = std::to_string(n);
    // Digits and the minus sign have the same codes in both character types, so copying them one
    // by one is enough.
    out.assign(s.begin(), s.end());
    return out;
}

const char16_t* NationNameId(std::uint8_t nation)
{
    static const char16_t* const names[6] = {u"MPS_RUSSIA_0", u"MPS_ENGLAND_1", u"MPS_FRANCE_2",
                                             u"MPS_GERMANY_3", u"MPS_AUSTRIA_4", u"MPS_NULL"};
    // Anything from 5 up shares the last entry, so an odd nation number never reads past the
    // table.
    return names[std::min<int>(nation, 5)];
}

// Never returns 0, since the caller divides by it. Up to 5 types fit one row and up to 14 take
// five columns; beyond that a third of the types plus one keeps it to three rows, as with 20 types
// in 7 columns.
int PanelIconColumns(int types)
{
    if (types <= 5)
        return std::max(types, 1);
    if (types <= 14)
        return 5;
    return types / 3 + 1;
}

TIconPlace PanelIconPlace(int index, int types)
{
    // The row is 150 pixels wide whatever the number of columns. For index 7 of 12 there are 5
    // columns 30 apart, so the icon is in column 2 of row 1, at (65, 50).
    const int c = PanelIconColumns(types);
    const int spacing = 150 / c;
    return {static_cast<std::int16_t>((index % c) * spacing + 5), static_cast<std::int16_t>((index / c) * 43 + 7)};
}

TConstructionIcon ConstructionIconOf(std::uint16_t type)
{
    return type < HOUSE_TYPES_PER_SIDE ? kConstructionIcons[type] : TConstructionIcon{};
}

// Builds a construction icon's tip: name, the costs that are not zero, the key in brackets, then
// any required houses the player still lacks.
std::u16string BuildingCostText(std::uint8_t player, std::uint16_t type)
{
    const TStrateg* s = player < 8 ? g_Strateg[player] : nullptr;
    // An empty text for a bad player, nation or type. The test also covers the later indexing of
    // kCostTextKeys and g_HouseTypeCount.
    if (s == nullptr || s->Nation >= HOUSE_SIDES || type >= HOUSE_TYPES_PER_SIDE)
        return {};
    const THouseType& t = HouseType(s->Nation, type);
    std::u16string text = t.m_Name;
    text += PanelText(u"IDS_COST");
    // The type keeps its costs as food, wood, iron, gold, oil; the text names them food, gold,
    // wood, iron, oil.
    static const int kOrder[5] = {0, 3, 1, 2, 4};
    static const char16_t* const kNames[5] = {u"IDS_FOOD", u"IDS_GOLD", u"IDS_WOOD", u"IDS_IRON", u"IDS_OIL"};
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        // Costs are cut to whole numbers, so one below 1 counts as none and is not listed.
        const auto amount = static_cast<long long>(t.m_Costs[kOrder[i]]);
        if (amount == 0)
            continue;
        text += PanelText(kNames[i]) + u"(" + PanelNumber(amount) + u"), ";
        any = true;
    }
    // The key in brackets brings its own blank: the last ", " goes whole, or the text would show two.
    if (any)
        text.resize(text.size() - 2);
    text += u" (";
    text += static_cast<char16_t>(kCostTextKeys[type]);
    text += u"). ";
    bool missing = false;
    // The list ends at HOUSE_LIST_END, or at the end of the array if it is full.
    for (std::uint16_t required : t.m_RequiredHouses) {
        if (required == HOUSE_LIST_END)
            break;
        // A house the player already has is not mentioned, and a number outside the count table is
        // skipped before it can be used as an index.
        if (required >= kHouseTypeCountTypes || g_HouseTypeCount[player][required] != 0)
            continue;
        // The introducing words come before the first missing house, the separator before each
        // later one.
        text += PanelText(missing ? u"IDS_STROKE" : u"IDS_HOUSE_REQUIRE_FOR_BUILD");
        text += HouseType(s->Nation, required).m_Name;
        missing = true;
    }
    // The ". " after the key is there to lead into the missing houses; with none missing it is
    // cut, so the text ends at the closing bracket.
    if (!missing)
        text.resize(text.size() - 2);
    return text;
}

// With 0 it only asks for a rebuild; otherwise it replaces the panel at once, unless a callback is
// running or a modal dialog is on top, when the request is kept for later.
void UpdateInterfacePanel(std::uint8_t rebuild)
{
    if (rebuild == 0 || g_PanelCallbackDepth != 0) {
        g_PanelRebuildWanted = 1;
        return;
    }
    // In the editor or during teardown nothing is built, and a request already raised is left as
    // it is.
    if (g_bEditorMode != 0 || g_bTearingDown != 0)
        return;
    // A new panel goes on top of the stack: over a modal dialog (the in-game menu, a message) it
    // would take the dialog's input, so the rebuild waits until the dialog is gone.
    if (g_WindowTop != nullptr && g_WindowTop != g_PanelWindow && g_WindowTop->m_Modal != 0) {
        g_PanelRebuildWanted = 1;
        return;
    }
    // Lowered before the work starts, so a request raised while the new panel is being built is
    // not lost.
    g_PanelRebuildWanted = 0;
    ClosePanel();
    TStrateg* s = MyStrateg;
    // The old panel is already closed here, so a missing or dead player is left with none.
    if (s == nullptr || s->Dead != 0)
        return;
    // Selected units win over a selected house when both are set.
    if (s->NumSelectedUnits != 0 && s->SelectionHead != nullptr) {
        TContainer* panel = OpenUnitFrame();
        if (panel == nullptr)
            return;
        g_PanelWindow = panel;
        BuildUnitPanel(panel, *s);
        return;
    }
    if (s->SelectedHouseFlag != 1)
        return;
    // The selected house is kept as an index, which can point past the player's houses. That is
    // reported and no panel opens, since looking it up would read beyond the list.
    if (s->g_wNumSelectedHouse >= NumHouse[MyPlayer]) {
        ReportError("MyStrateg->g_wNumSelectedHouse >= NumHouse[MyPlayer]");
        return;
    }
    THouse* house = HouseAt(g_pHouse[MyPlayer], s->g_wNumSelectedHouse);
    if (house == nullptr)
        return;
    g_PanelWindow = OpenHousePanel(house);
}

// True while letters belong to the panel: with a house selected or construction icons shown. An
// ordinary unit panel gives false even though its buttons have hotkeys.
bool PanelHoldsKeys()
{
    const TStrateg* s = MyStrateg;
    return g_PanelWindow != nullptr && s != nullptr && (s->SelectedHouseFlag != 0 || g_PanelOffersBuildings != 0);
}

// Stays true while a rebuild is being put off, for instance behind a modal dialog, so asking again
// later is enough to get it done.
bool PanelWantsUpdate()
{
    return g_PanelRebuildWanted != 0;
}

// Closes the panel for good: the flag is dropped after the closing, so a pending request does not
// bring the panel back.
void ClearPanelIcons()
{
    ClosePanel();
    g_PanelRebuildWanted = 0;
    // The mission log outlives every window closing (the interface's reload closes them all): the
    // game's teardown frees it with the message queue, and the next game makes its own.
}

namespace {

// A panel child whose unit or building is gone: hidden, disabled, and its info and clicks dropped,
// so nothing reads the object before the rebuild.
void LetGoOfChild(TWindow* child)
{
    child->m_Unit = nullptr;
    child->m_Visible = 0;
    child->m_Enabled = 0;
    // Only buttons have an info kind and click callbacks; a plain picture or text window is done
    // after the common fields.
    if (auto* b = dynamic_cast<TButton*>(child)) {
        b->m_InfoKind = INFO_NONE;
        b->m_OnClick = nullptr;
        b->m_OnRightClick = nullptr;
    }
}

} // namespace

// Only compares addresses and never reads the unit. The affected children stay in the panel,
// hidden, until the rebuild replaces them.
void ForgetPanelUnit(TUnit* unit)
{
    if (unit == nullptr || g_PanelWindow == nullptr)
        return;
    // The panel points at units for its bars and garrison icons; a freed one must not be read
    // before the rebuild, which waits while a modal dialog is up.
    bool held = false;
    if (g_PanelWindow->m_Unit == unit) {
        g_PanelWindow->m_Unit = nullptr;
        held = true;
    }
    for (int i = 0; i < g_PanelWindow->m_ChildCount; ++i) {
        TWindow* child = g_PanelWindow->m_Children[i];
        if (child != nullptr && child->m_Unit == unit) {
            LetGoOfChild(child);
            held = true;
        }
    }
    // A unit the panel did not point at causes no rebuild.
    if (held)
        g_PanelRebuildWanted = 1;
}

// Does for a whole block of houses what ForgetPanelUnit does for one unit: with count 3 it covers
// houses[0] to houses[2].
void ForgetPanelHouses(const THouse* houses, std::uint32_t count)
{
    if (houses == nullptr || count == 0 || g_PanelWindow == nullptr)
        return;
    // As for a unit: the building panel's bars and buttons read their building at every draw and
    // click until the rebuild, which waits while a modal dialog is up.
    auto in = [houses, count](const THouse* h) {
        // The standard comparison objects give a total order even for pointers into different
        // arrays, where plain < promises nothing; a child's house may well lie outside this block.
        // The end is exclusive.
        return h != nullptr && std::less_equal<const THouse*>()(houses, h) && std::less<const THouse*>()(h, houses + count);
    };
    bool held = false;
    if (in(g_PanelWindow->m_House)) {
        g_PanelWindow->m_House = nullptr;
        held = true;
    }
    for (int i = 0; i < g_PanelWindow->m_ChildCount; ++i) {
        TWindow* child = g_PanelWindow->m_Children[i];
        if (child == nullptr || !in(child->m_House))
            continue;
        // LetGoOfChild clears only the unit pointer, so the house pointer has to be cleared here.
        child->m_House = nullptr;
        LetGoOfChild(child);
        held = true;
    }
    if (held)
        g_PanelRebuildWanted = 1;
}

// Translates the shared placing value for callers: 0 and up is a house type, -2 is the tool,
// anything else means nothing is being placed.
std::uint16_t ChosenBuildingType()
{
    std::lock_guard lock(g_InputLock);
    if (g_PlacingHouseType >= 0)
        return static_cast<std::uint16_t>(g_PlacingHouseType);
    return g_PlacingHouseType == -2 ? PLACE_PONTOON_TOOL : PLACE_NOTHING;
}

// Makes the clicked icon's house type or tool the one being placed. Each chosen house type holds
// one reference on its graphics, taken here and given back when another choice replaces it.
void OnBuildingIconClick(TButton* button, std::int32_t, std::int32_t)
{
    if (button == nullptr)
        return;
    TCallbackGuard guard;
    const auto type = static_cast<std::uint16_t>(button->m_ObjectMode);
    const bool tool = type == PLACE_TRENCH_TOOL || type == PLACE_PONTOON_TOOL;
    if (!tool && type >= HOUSE_TYPES_PER_SIDE)
        return;
    // The icon shows what was affordable when the panel was built; resources may have been spent
    // since.
    if (!CanAffordHouse(MyPlayer, type))
        return;
    const std::int16_t wanted = tool ? std::int16_t{-2} : static_cast<std::int16_t>(type);
    {
        std::lock_guard lock(g_InputLock);
        // Choosing the same thing again must stop here, or the preview would end and a second
        // reference would be taken for nothing.
        if (g_PlacingHouseType == wanted)
            return;
    }
    EndPlacementPreview();
    // The new type's reference is taken before the old one is given back; the previous choice's
    // reference is released, never taken again, so switching types leaks nothing.
    if (!tool)
        AddRefHousePhaseGraphic(type);
    std::int16_t previous = -1;
    {
        // Reading the old value and storing the new one under one lock ensures that the reference
        // given back belongs to exactly the choice replaced, even if it changed since the first
        // check. Going from 4 to 7 releases 4; -1 and -2 hold no house graphics, so nothing is
        // released for them.
        std::lock_guard lock(g_InputLock);
        previous = g_PlacingHouseType;
        g_PlacingHouseType = wanted;
        if (previous >= 0)
            ReleaseHousePhaseGraphic(static_cast<std::uint16_t>(previous));
    }
}

// The pattern of the order buttons: the guard turns any rebuild the handler asks for into a mark,
// then the order is sent as a numbered command or, in single play, run directly for MyPlayer.
void OnPanelStop(TButton*, std::int32_t, std::int32_t)
{
    TCallbackGuard guard;
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 3, 0))
        SelectedUnitsStop(MyPlayer);
}

void OnPanelForbidFire(TButton*, std::int32_t, std::int32_t)
{
    TCallbackGuard guard;
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 4, 0))
        SelectedUnitsForbidFire(MyPlayer);
}

void OnPanelAllowFire(TButton*, std::int32_t, std::int32_t)
{
    TCallbackGuard guard;
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 5, 0))
        SelectedUnitsAllowFire(MyPlayer);
}

void OnPanelFormGroup(TButton*, std::int32_t, std::int32_t)
{
    TCallbackGuard guard;
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 51, 0))
        SelectedUnitsFormGroup(MyPlayer);
}

void OnPanelDisbandGroup(TButton*, std::int32_t, std::int32_t)
{
    TCallbackGuard guard;
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 52, 0))
        SelectedUnitsDisbandGroup(MyPlayer);
}

void OnPanelUnload(TButton*, std::int32_t, std::int32_t)
{
    TCallbackGuard guard;
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 55, 0))
        SelectedUnitsUnload(MyPlayer);
}

void OnPanelAttackMode(TButton* button, std::int32_t, std::int32_t)
{
    if (button == nullptr)
        return;
    TCallbackGuard guard;
    // The mode that AddUnitCommandButtons stored in the button; it is sent as the command's
    // argument or passed to the handler.
    const auto mode = static_cast<std::int32_t>(button->m_ObjectMode);
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 56, mode))
        SetSelectedUnitsOption(MyPlayer, mode);
}

void OnPanelFireAtPoint(TButton*, std::int32_t, std::int32_t)
{
    // No order goes out yet: this only sets local state for the cursor mode. The flag is reset
    // each time, or an earlier gas click would still count.
    g_bFireWithGas = 0;
    SetCursorMode(CURSOR_MODE_FIRE_AT_POINT);
}

void OnPanelGasFire(TButton*, std::int32_t, std::int32_t)
{
    g_bFireWithGas = 1;
    SetCursorMode(CURSOR_MODE_FIRE_AT_POINT);
}

void OnUnitIconClick(TButton* button, std::int32_t, std::int32_t)
{
    if (button == nullptr)
        return;
    TCallbackGuard guard;
    // The unit type of the clicked icon, which goes along as the argument of command 41 or to
    // SetPlayerOption.
    const auto type = static_cast<std::int32_t>(button->m_ObjectMode);
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 41, type))
        SetPlayerOption(MyPlayer, type);
}

void OnUnitIconRightClick(TButton* button, std::int32_t, std::int32_t)
{
    if (button == nullptr)
        return;
    TCallbackGuard guard;
    const auto type = static_cast<std::int32_t>(button->m_ObjectMode);
    // In a network game the function ends with the sent command: neither the deselection nor the
    // mark below happens here. In single play the type is checked before it is narrowed to 16
    // bits.
    if (!SendIfNetGame(COMMAND_CLASS_SELECTION, 62, type) && type >= 0 && type < UNIT_TYPES_PER_NATION) {
        DeselectByKind(MyPlayer, static_cast<std::uint16_t>(type));
        // Asks with 0 because the clicked button belongs to the panel and must outlive its own
        // callback.
        UpdateInterfacePanel(0);
    }
}
