// The building panel in the real program, played by an input script on the sample mission with a
// barracks, a science academy and a pillbox still under construction added beside the
// headquarters: the barracks' panel and five riflemen queued with Shift that come out of its door,
// research started, shown running and cancelled with its refund, and a construction cancelled and
// refunded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "map/map_device_fixture.h"
#include "maps.h"
#include "market_pictures.h"
#include "platform/paths.h"
#include "program_script.h"
#include "sample_data.h"
#include "sample_game.h"
#include "sample_program_fixture.h"
#include "scene/ground_effects.h"
#include "scene/map_view.h"
#include "ui/ingame/button_bar.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/market_window.h"
#include "world/combat/unit_orders.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/players/economy.h"
#include "world/players/house_orders.h"
#include "world/players/market.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/upgrades.h"

namespace house_panel_program_test {

namespace {

constexpr std::uint16_t kRifleman = 2;
// A dwelling beside them gives room for the new soldiers.
constexpr std::uint16_t kSiteTypes[4] = {HOUSE_BARRACKS, HOUSE_SCIENCE_ACADEMY, HOUSE_PILLBOX, HOUSE_DWELLING};
constexpr int kFrameGap = 213;

using testsupport::Click;
using testsupport::TPoint;

// Where a building's reference cell shows on the screen at the mission's opening view.
TPoint ScreenOf(std::int32_t cx, std::int32_t cy)
{
    return CellOnScreen(cx, cy, g_ViewPixelX, g_ViewPixelY);
}

struct TState {
    double res[5] = {}; // spendable, by resource index
    int siteLeft = 0;
    int scienceRunning = -1;
    std::uint16_t queued = 0;
};

class HousePanelGame : public MapDeviceTest {
protected:
    static constexpr const char* kMission = "Data\\Campaigns\\Sample\\Test.mis";

    // The game folder with its sites is made once for the suite (it takes most of a test's time)
    // and copied into each test's own folder.
    static void SetUpTestSuite() { s_Folder = new testsupport::TempDir; }
    static void TearDownTestSuite()
    {
        delete s_Folder;
        s_Folder = nullptr;
    }

    void SetUp() override
    {
        MapDeviceTest::SetUp();
        g_GameType = 0;
        MyPlayer = 0;
        if (std::filesystem::exists(*s_Folder / "Data")) {
            std::filesystem::copy(s_Folder->Path(), dir.Path(),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
            plat::InvalidatePathCache();
            SetViewSizeByScreen();
            return;
        }
        const std::uint8_t speed = g_GameSpeed;
        g_GameSpeed = 1;
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        g_GameSpeed = speed;
        plat::InvalidatePathCache();
        SetViewSizeByScreen();
        // Sites for the three buildings in the opening view, apart from each other and the units.
        ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
        const std::uint8_t nation = MyStrateg->Nation;
        std::vector<TPoint> units;
        for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext)
            units.push_back({static_cast<std::int32_t>(u->X) - g_ViewPixelX, static_cast<std::int32_t>(u->Y) - g_ViewPixelY});
        for (std::uint16_t i = 0; i < NumHouse[0]; ++i) {
            const THouse* h = HouseAt(g_pHouse[0], i);
            units.push_back(ScreenOf(h->X, h->Y));
        }
        const std::int32_t width = g_ScreenWidth, height = g_ScreenHeight;
        // The market's site is found with the others but built only by the market's own test.
        std::vector<std::uint16_t> types(std::begin(kSiteTypes), std::end(kSiteTypes));
        types.push_back(HOUSE_MARKET);
        for (std::uint16_t type : types) {
            bool found = false;
            for (std::int32_t sy = 200; sy < height - 260 && !found; sy += 24)
                for (std::int32_t sx = 100; sx < width - 120 && !found; sx += 48) {
                    bool free = true;
                    for (const TPoint& u : units)
                        free = free && std::hypot(u.x - sx, u.y - sy) > 120.0;
                    plat::Point c;
                    GetCellFromPoint(static_cast<float>(g_ViewPixelX + sx), static_cast<float>(g_ViewPixelY + sy), c);
                    if (!free || !CanBuildHouseAt(0, c.x, c.y, type, nation))
                        continue;
                    TMapHouseRecord h;
                    h.x = c.x;
                    h.y = c.y;
                    h.type = type;
                    h.strength = HouseType(nation, type).m_HitPoints;
                    if (type == HOUSE_PILLBOX) {
                        total = HouseType(nation, type).m_BuildWork;
                        h.state = static_cast<std::uint16_t>(total / 2);
                        h.strength = 1.0f;
                    }
                    units.push_back(ScreenOf(c.x, c.y));
                    found = true;
                    if (type == HOUSE_MARKET) {
                        marketSite = h;
                        continue;
                    }
                    sites.push_back(h);
                    screen.push_back(ScreenOf(c.x, c.y));
                }
            ASSERT_TRUE(found) << "a site for building type " << type;
        }
        siteCost = HouseType(nation, HOUSE_PILLBOX).m_Costs[2];
        FreeGame();
        WriteMap(sites);
        ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
        // A screen point over each building: its cell under the pointer holds the building.
        for (std::size_t k = 0; k < sites.size(); ++k) {
            screen[k] = PointOver(sites[k].x, sites[k].y);
            ASSERT_GE(screen[k].x, 0) << "a point over building " << k;
        }
        start = Snapshot();
        riflemenAtStart = Riflemen();
        roomAtStart = GetPopulationCap(0) - GetPopulation(0);
        riflemanAffordable = CanAffordUnit(0, kRifleman);
        FreeGame();
        std::filesystem::copy(dir.Path(), s_Folder->Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    static TState Snapshot()
    {
        TState s;
        for (int r = 0; r < 5; ++r)
            s.res[r] = MyStrateg->Res[r].spendable;
        for (std::uint16_t i = 0; i < NumHouse[0]; ++i) {
            const THouse* h = HouseAt(g_pHouse[0], i);
            if (h->HouseType == HOUSE_PILLBOX && h->Destroyed == 0)
                ++s.siteLeft;
            if (h->HouseType == HOUSE_SCIENCE_ACADEMY && h->UpgradeRunning != 0)
                s.scienceRunning = h->UpgradeInProgress - UPGRADE_ID_FIRST;
            if (h->HouseType == HOUSE_BARRACKS && h->BuildWork == 0)
                s.queued = h->QueueCount;
        }
        return s;
    }
    static int Riflemen()
    {
        int n = 0;
        for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext)
            n += u->Type == kRifleman ? 1 : 0;
        return n;
    }

    void WriteMap(const std::vector<TMapHouseRecord>& houses)
    {
        sampledata::SampleMap map = sampledata::MakeTestMap();
        for (const TMapHouseRecord& h : houses)
            map.data.houses[0].push_back(h);
        const std::vector<std::uint8_t> file = sampledata::BuildMapFile(map.data, map.tail, true);
        ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), "Maps/Test.dat", file.data(), file.size()));
    }
    // A screen point whose cell holds the local player's building standing at the cell; x -1 when
    // none is found.
    static TPoint PointOver(std::int32_t cx, std::int32_t cy)
    {
        std::uint16_t index = HOUSE_NONE;
        for (std::uint16_t i = 0; i < NumHouse[0]; ++i) {
            const THouse* h = HouseAt(g_pHouse[0], i);
            if (h->X == cx && h->Y == cy)
                index = i;
        }
        return index == HOUSE_NONE ? TPoint{-1, -1} : PointOverHouse(index);
    }

    int Run(const std::string& script, int frames, const std::string& shot)
    {
        return testsupport::PlayMission(dir.Path(), kMission, script, frames, shot);
    }
    TState Saved()
    {
        EXPECT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
        return MyStrateg != nullptr ? Snapshot() : TState{};
    }
    TPoint Panel(std::int32_t x, std::int32_t y) const
    {
        return {PANEL_X + x + 20, g_ScreenHeight - kFrameGap + y + 20};
    }

    static inline std::vector<TMapHouseRecord> sites;
    static inline TMapHouseRecord marketSite;
    static inline std::vector<TPoint> screen;
    static inline std::uint16_t total = 0;
    static inline float siteCost = 0.0f;
    static inline TState start;
    static inline int riflemenAtStart = 0;
    static inline int roomAtStart = 0;
    static inline bool riflemanAffordable = false;
    static testsupport::TempDir* s_Folder;
};

testsupport::TempDir* HousePanelGame::s_Folder = nullptr;

TEST_F(HousePanelGame, ShiftClickQueuesFiveRiflemenThatComeOutOfTheBarracks)
{
    ASSERT_EQ(sites.size(), 4u);
    // The rifleman is the second entry of the barracks' production row.
    const TPoint barracks = screen[0];
    std::ostringstream script;
    script << Click(20, barracks) << "34 keydown Shift\n"
           << Click(36, Panel(195 + 42, 7)) << "44 keyup Shift\n"
           << "60 key F5\n";
    ASSERT_EQ(Run(script.str(), 64, "barracks.bmp"), 0) << Log();
    const TState queued = Saved();
    EXPECT_EQ(queued.queued, 5) << "Shift asked for five; room " << roomAtStart << ", affordable " << riflemanAffordable;
    FreeGame();
    // Long enough for the five to be trained and walk out.
    std::ostringstream later;
    later << Click(20, barracks) << "34 keydown Shift\n"
          << Click(36, Panel(195 + 42, 7)) << "44 keyup Shift\n"
          << "2390 key F5\n";
    ASSERT_EQ(Run(later.str(), 2400, "riflemen.bmp"), 0) << Log();
    ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
    // The first ones have come out of the door and the rest of the five are still queued (the
    // opening's power shortage slows the training).
    const int out = Riflemen() - riflemenAtStart;
    EXPECT_GE(out, 2) << "riflemen came out";
    EXPECT_EQ(out + Snapshot().queued, 5);
}

TEST_F(HousePanelGame, ResearchStartsShowsItsProgressAndIsCancelledWithItsRefund)
{
    ASSERT_EQ(sites.size(), 4u);
    const TPoint academy = screen[1];
    const TUpgradeRow& first = g_ScienceUpgrades[0];
    std::ostringstream begin;
    begin << Click(20, academy) << Click(36, Panel(195, 5)) << "300 key F5\n";
    ASSERT_EQ(Run(begin.str(), 304, "research.bmp"), 0) << Log();
    const TState running = Saved();
    EXPECT_EQ(running.scienceRunning, 0);
    EXPECT_LT(running.res[RESOURCE_FOOD], start.res[RESOURCE_FOOD] - first.cost[0] * 0.9);
    FreeGame();

    std::ostringstream cancel;
    cancel << begin.str().substr(0, begin.str().rfind("300 key F5")) << Click(300, Panel(195, 5), "right")
           << Click(330, screen[2]) << Click(346, Panel(5, 200 - 45)) << "380 key F5\n";
    ASSERT_EQ(Run(cancel.str(), 384, "cancelled.bmp"), 0) << Log();
    const TState after = Saved();
    EXPECT_EQ(after.scienceRunning, -1) << "the right click cancelled the research";
    // The unused share of the price came back: most of it (the research had only begun), never
    // more than was paid.
    EXPECT_GT(after.res[RESOURCE_FOOD], running.res[RESOURCE_FOOD] + first.cost[0] * 0.6);
    EXPECT_LE(after.res[RESOURCE_FOOD], start.res[RESOURCE_FOOD]);
    // The pillbox's site is gone and its unbuilt half of the iron came back once; iron is not
    // gathered in the opening, so the amount is exact.
    EXPECT_EQ(after.siteLeft, 0);
    const double refund = std::trunc(static_cast<double>(total / 2) * siteCost / total);
    EXPECT_GT(refund, 0.0);
    EXPECT_DOUBLE_EQ(after.res[RESOURCE_IRON], start.res[RESOURCE_IRON] + refund);
}

TEST_F(HousePanelGame, TheMarketSellsFoodForGoldAndTheDiplomacyWindowDeclaresWar)
{
    // The market stands beside the other buildings, and the first computer player starts as the
    // player's ally (one team), so that war can be declared on it.
    std::vector<TMapHouseRecord> houses = sites;
    houses.push_back(marketSite);
    WriteMap(houses);
    const std::filesystem::path mission = dir / "Data/Campaigns/Sample/Test.mis";
    std::vector<std::uint8_t> bytes = testsupport::ReadAll(mission.string());
    constexpr std::size_t kTeams = 2340 + 188;
    ASSERT_GT(bytes.size(), kTeams + 2);
    bytes[kTeams] = bytes[kTeams + 1] = 1;
    testsupport::WriteText(mission.string(), std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    ASSERT_EQ(g_Strateg[0]->Relations[1], 1);
    ASSERT_EQ(g_Strateg[1]->Relations[0], 1);
    const TPoint market = PointOver(marketSite.x, marketSite.y);
    ASSERT_GE(market.x, 0);
    TPoint hall{-1, -1};
    for (std::uint16_t i = 0; i < NumHouse[0] && hall.x < 0; ++i) {
        const THouse* h = HouseAt(g_pHouse[0], i);
        if (h->HouseType == HOUSE_WORKER_BUILDING)
            hall = PointOver(h->X, h->Y);
    }
    ASSERT_GE(hall.x, 0) << "the town hall shows in the opening view";
    FreeGame();

    // The diplomacy window stands centred; player 1's row, our toggle, and OK.
    const std::int32_t wx = (g_ScreenWidth - sampledata::kDiplomacyWidth) / 2;
    const std::int32_t wy = (g_ScreenHeight - sampledata::kDiplomacyHeight) / 2;
    const TPoint toggle{wx + 445 + sampledata::kWarPeaceWidth / 2, wy + 281 + 45 + sampledata::kWarPeaceHeight / 2};
    const TPoint ok{wx + 351 + sampledata::kDialogButtonWidth / 2, wy + 690 + sampledata::kDialogButtonHeight / 2};
    std::ostringstream script;
    // A step of food to sell, gold to buy, trade; then the town hall's diplomacy button.
    script << Click(20, market) << Click(36, Panel(MarketIconX(GOOD_FOOD), 5))
           << Click(50, Panel(MarketIconX(GOOD_GOLD), 111)) << Click(64, Panel(210, 70)) << Click(80, hall)
           << Click(96, Panel(240, 200 - 43)) << Click(112, toggle) << Click(128, ok) << "150 key F5\n";
    ASSERT_EQ(Run(script.str(), 156, "market.bmp"), 0) << Log();
    if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
        std::filesystem::copy_file(dir / "market.bmp", std::filesystem::path(keep) / "market.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
    EXPECT_FLOAT_EQ(g_Market[0].sold[GOOD_FOOD], 100.0f);
    EXPECT_NEAR(g_Market[0].bought[GOOD_GOLD], 100.0f / 21.0f, 1e-3f) << "the rates: 21 food for a gold";
    EXPECT_EQ(g_Strateg[0]->Relations[1], 0) << "war declared";
    EXPECT_EQ(g_Strateg[1]->Relations[0], 0) << "the computer player answers war with war";
}

// Escape goes to the dialog on top, which closes on it (the question answered No); only when no
// window takes the key does the game's own Escape open the in-game menu. The dialogs that pause
// single play leave it running again, so that the F5 after them saves; with the dialog still up
// (or the in-game menu opened over it) the game stays paused and nothing is saved.
TEST_F(HousePanelGame, EscapeClosesTheDialogOnTop)
{
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    const TFrameButtonRect& help = ButtonBarRect(BAR_HELP);
    const TPoint hints{(help.left + help.right) / 2, (help.top + help.bottom) / 2};
    TPoint hall{-1, -1};
    for (std::uint16_t i = 0; i < NumHouse[0] && hall.x < 0; ++i) {
        const THouse* h = HouseAt(g_pHouse[0], i);
        if (h->HouseType == HOUSE_WORKER_BUILDING)
            hall = PointOver(h->X, h->Y);
    }
    ASSERT_GE(hall.x, 0) << "the town hall shows in the opening view";
    ASSERT_GT(help.right, help.left);
    FreeGame();
    const std::string diplomacy = Click(20, hall) + Click(36, Panel(240, 200 - 43));
    struct Case {
        const char* name;
        std::string open;
        const char* keys;
        bool saved;
    } cases[] = {
        {"the mission window", "20 key F1\n", "60 key Escape\n", true},
        {"the pause window", "20 key Pause\n", "60 key Escape\n", true},
        {"the quick load's question", "20 key F6\n", "60 key Escape\n", true},
        {"the hint window", Click(20, hints), "60 key Escape\n", true},
        {"the diplomacy window", diplomacy, "60 key Escape\n", true},
        // Once the window is gone the next Escape is the game's: its menu pauses the game.
        {"the diplomacy window, then the menu", diplomacy, "60 key Escape\n66 key Escape\n", false},
        {"no dialog: the in-game menu", "", "60 key Escape\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "Save/QuickSave.svg");
        ASSERT_EQ(Run(c.open + c.keys + "80 key F5\n", 90, "escape.bmp"), 0) << Log();
        EXPECT_EQ(std::filesystem::exists(dir / "Save/QuickSave.svg"), c.saved);
    }
}

// The diplomacy window takes the mouse as a hand gives it, each press and its release within one
// frame: our toggle declares war and OK sends it, or Cancel drops it.
TEST_F(HousePanelGame, TheDiplomacyWindowTakesQuickClicks)
{
    const std::filesystem::path mission = dir / "Data/Campaigns/Sample/Test.mis";
    std::vector<std::uint8_t> bytes = testsupport::ReadAll(mission.string());
    constexpr std::size_t kTeams = 2340 + 188;
    ASSERT_GT(bytes.size(), kTeams + 2);
    bytes[kTeams] = bytes[kTeams + 1] = 1;
    testsupport::WriteText(mission.string(), std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    ASSERT_EQ(g_Strateg[0]->Relations[1], 1);
    TPoint hall{-1, -1};
    for (std::uint16_t i = 0; i < NumHouse[0] && hall.x < 0; ++i) {
        const THouse* h = HouseAt(g_pHouse[0], i);
        if (h->HouseType == HOUSE_WORKER_BUILDING)
            hall = PointOver(h->X, h->Y);
    }
    ASSERT_GE(hall.x, 0);
    FreeGame();
    const std::int32_t wx = (g_ScreenWidth - sampledata::kDiplomacyWidth) / 2;
    const std::int32_t wy = (g_ScreenHeight - sampledata::kDiplomacyHeight) / 2;
    const TPoint toggle{wx + 445 + sampledata::kWarPeaceWidth / 2, wy + 281 + 45 + sampledata::kWarPeaceHeight / 2};
    const TPoint ok{wx + 351 + sampledata::kDialogButtonWidth / 2, wy + 690 + sampledata::kDialogButtonHeight / 2};
    const TPoint cancel{wx + 146 + sampledata::kDialogButtonWidth / 2, wy + 690 + sampledata::kDialogButtonHeight / 2};
    const auto quick = [](int frame, TPoint p) {
        std::ostringstream s;
        s << frame << " move " << p.x << ' ' << p.y << "\n" << frame + 2 << " press left\n" << frame + 2 << " release left\n";
        return s.str();
    };
    const std::string open = quick(20, hall) + quick(36, Panel(240, 200 - 43));
    // The window as it stands, our toggle turned to war.
    ASSERT_EQ(Run(open + quick(60, toggle), 70, "diplomacy.bmp"), 0) << Log();
    struct Case {
        const char* name;
        TPoint button;
        int relation;
    } cases[] = {{"OK", ok, 0}, {"Cancel", cancel, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "Save/QuickSave.svg");
        ASSERT_EQ(Run(open + quick(60, toggle) + quick(76, c.button) + "100 key F5\n", 106, ""), 0) << Log();
        ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
        EXPECT_EQ(g_Strateg[0]->Relations[1], c.relation);
        FreeGame();
    }
}

// The colour of a pixel of a 24-bit shot (bottom-up rows, BGR); -1 for a point outside it.
std::int32_t ShotPixel(const std::vector<std::uint8_t>& bmp, std::int32_t x, std::int32_t y)
{
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 24)
        return -1;
    const std::int32_t width = bmp[18] | bmp[19] << 8;
    const std::int32_t height = bmp[22] | bmp[23] << 8;
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    if (x < 0 || y < 0 || x >= width || y >= height || bmp.size() < 54 + row * static_cast<std::size_t>(height))
        return -1;
    const std::uint8_t* p = &bmp[54 + static_cast<std::size_t>(height - 1 - y) * row + 3 * static_cast<std::size_t>(x)];
    return p[0] | p[1] << 8 | p[2] << 16;
}

// A building of a firing type shows its range ring round it while it is selected.
TEST_F(HousePanelGame, ASelectedPillboxShowsItsRangeRing)
{
    ASSERT_EQ(sites.size(), 4u);
    ASSERT_EQ(Run("20 move 10 10\n", 40, "plain.bmp"), 0) << Log();
    ASSERT_EQ(Run(Click(20, screen[2]), 40, "ring.bmp"), 0) << Log();
    const std::vector<std::uint8_t> plain = testsupport::ReadAll(dir / "plain.bmp");
    const std::vector<std::uint8_t> ring = testsupport::ReadAll(dir / "ring.bmp");
    // Where the ring lies on the screen: the pillbox's centre and range, on the opening view.
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    const THouse* pillbox = nullptr;
    for (std::uint16_t i = 0; i < NumHouse[0]; ++i)
        if (HouseAt(g_pHouse[0], i)->HouseType == HOUSE_PILLBOX)
            pillbox = HouseAt(g_pHouse[0], i);
    ASSERT_NE(pillbox, nullptr);
    ASSERT_GT(pillbox->Range, 0.0f);
    const TFloatPoint centre = HouseCentre(pillbox);
    TRing expected;
    expected.Set(centre.x, centre.y, 0.0f, pillbox->Range, nullptr);
    int seen = 0, changed = 0;
    for (std::uint16_t i = 0; i < expected.Count(); ++i) {
        const TRingPoint& p = expected.Point(i);
        const auto x = static_cast<std::int32_t>(p.x) - g_ViewPixelX;
        const auto y = static_cast<std::int32_t>(p.y - p.z) - g_ViewPixelY;
        if (y < 40 || y > g_ScreenHeight - kFrameGap - 20 || x < 10 || x > g_ScreenWidth - 10)
            continue;
        ++seen;
        bool differs = false;
        for (std::int32_t dy = -2; dy <= 2 && !differs; ++dy)
            for (std::int32_t dx = -2; dx <= 2 && !differs; ++dx)
                differs = ShotPixel(plain, x + dx, y + dy) != ShotPixel(ring, x + dx, y + dy);
        changed += differs ? 1 : 0;
    }
    ASSERT_GT(seen, 20) << "the ring lies on the screen";
    // The band is dashed: three quarters of it are drawn, the gaps keyed out.
    EXPECT_GT(changed * 2, seen) << changed << " of " << seen << " points of the ring were drawn";
}

} // namespace

} // namespace house_panel_program_test
