#include "world/units/build_site.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "house_fixture.h"
#include "map/map_fixture.h"
#include "world/map/layer_marks.h"
#include "world/map/map_grid.h"
#include "world/units/unit.h"

namespace build_site_test {

using housetest::HouseWorld;
using housetest::ReasonText;

namespace {

// Where the refusal cases build: a flat, empty site in the middle of a 40 x 80 map.
constexpr std::int32_t kX = 20;
constexpr std::int32_t kY = 40;

std::u16string Reason()
{
    return CantBuildReason();
}

std::vector<plat::Point> Site(std::uint16_t type, std::int32_t x = kX, std::int32_t y = kY)
{
    const THouseType& t = HouseType(0, type);
    return AreaCells(GetNeighbourPoint({x, y}, 6), t.m_FootprintCells + 2, t.m_FootprintRows + 2);
}

TEST(BuildSite, AnEmptyFlatSiteIsAllowedAndLeavesNoReason)
{
    HouseWorld w;
    for (std::uint16_t type : {HOUSE_POWER_PLANT, HOUSE_BARRACKS, HOUSE_AIR_HANGAR, HOUSE_TANK_FACTORY, HOUSE_BARN})
        EXPECT_TRUE(CanBuildHouseAt(0, kX, kY, type, 0)) << type;
    EXPECT_EQ(Reason(), u"");
}

TEST(BuildSite, EachRefusalLeavesItsText)
{
    struct Case {
        const char* label;
        std::uint16_t type;
        std::function<void(HouseWorld&)> arrange;
        const char16_t* id;
        std::int32_t x = kX;
        std::int32_t y = kY;
    };
    const std::vector<Case> cases = {
        {"site cell beyond the border", HOUSE_PILLBOX, [](HouseWorld&) {}, u"IDS_CANTBUILD_CORNER_NEAR", 4, kY},
        {"resource ring beyond the border", HOUSE_PILLBOX, [](HouseWorld&) {}, u"IDS_CANTBUILD_CORNER_NEAR", 6, kY},
        {"a building on the site", HOUSE_BARRACKS, [](HouseWorld& w) { w.Place(1, kX, kY + 2, HOUSE_PILLBOX); },
         u"IDS_CANTBUILD_HAVE_HOUSE_NEAR"},
        {"an apron on the site", HOUSE_BARRACKS, [](HouseWorld& w) { w.SetCode(kX, kY, OBJECT_TANK_APRON); },
         u"IDS_CANTBUILD_HAVE_HOUSE_NEAR"},
        {"a resource point one cell beyond the site", HOUSE_BARRACKS,
         [](HouseWorld& w) {
             const plat::Point p = GetNeighbourPoint(GetNeighbourPoint(GetNeighbourPoint({kX, kY}, 6), 6), 6);
             w.SetCode(p.x, p.y, OBJECT_GOLD_POINT);
         },
         u"IDS_CANTBUILD_HAVE_RESOURCE_NEAR"},
        {"advanced path", HOUSE_BARRACKS,
         [](HouseWorld&) { HouseServices().advancedPathByte = [](std::int32_t x, std::int32_t y) -> std::uint8_t { return x == kX && y == kY ? 1 : 0; }; },
         u"IDS_CANTBUILD"},
        {"water", HOUSE_BARRACKS, [](HouseWorld& w) { w.water.insert({kX, kY}); }, u"IDS_CANTBUILD_ONWATER"},
        {"height range 21", HOUSE_BARRACKS, [](HouseWorld& w) { w.SetHeight(kX, kY, 21); }, u"IDS_CANTBUILD_HEIGHT"},
        {"six trees", HOUSE_BARRACKS,
         [](HouseWorld& w) {
             const auto site = Site(HOUSE_BARRACKS);
             for (int i = 0; i < 6; ++i)
                 w.SetCode(site[i].x, site[i].y, kObjectTreeFirst);
         },
         u"IDS_CANTBUILD_TREE_MANY"},
        {"oil maker beside its point", HOUSE_OIL_MAKER,
         [](HouseWorld& w) { w.SetCode(kX + 1, kY, OBJECT_OIL_POINT); }, u"IDS_CANTBUILD_RESOURCE_DEMAND"},
        {"lumber mill with 14 trees", HOUSE_LUMBER_MILL,
         [](HouseWorld& w) {
             for (int i = 0; i < 14; ++i)
                 w.SetCode(kX - 5 + i % 11, kY - 10 + i / 11, kObjectTreeFirst);
         },
         u"IDS_CANTBUILD_TREE_DEMAND"},
        {"second lumber mill", HOUSE_LUMBER_MILL,
         [](HouseWorld& w) {
             for (int i = 0; i < 20; ++i)
                 w.SetCode(kX - 5 + i % 11, kY - 10 + i / 11, kObjectTreeFirst);
             w.Place(0, kX + 3, kY + 10, HOUSE_LUMBER_MILL);
         },
         u"IDS_ALREADY_HAVE_LUMER_NEAR"},
        {"winter barn", HOUSE_BARN, [](HouseWorld&) { HouseServices().mapSeason = [] { return 3u; }; },
         u"IDS_CANTBUILD_BARN_WINTER"},
        {"tree on the airfield", HOUSE_AIR_HANGAR,
         [](HouseWorld& w) {
             const plat::Point p = ApronCells({kX, kY}, HouseType(0, HOUSE_AIR_HANGAR).m_FootprintRows, 6).back();
             w.SetCode(p.x, p.y, kObjectTreeFirst);
         },
         u"IDS_CANTBUILD_CLOSE_AIR"},
        {"tree on the tank apron", HOUSE_TANK_FACTORY,
         [](HouseWorld& w) {
             const plat::Point p = ApronCells({kX, kY}, HouseType(0, HOUSE_TANK_FACTORY).m_FootprintRows, 2).back();
             w.SetCode(p.x, p.y, kObjectTreeFirst);
         },
         u"IDS_CANTBUILD_CLOSE_TANK"},
        {"port on dry land", HOUSE_PORT, [](HouseWorld&) {}, u"IDS_CANT_BUILD_PORT"},
    };
    for (const Case& c : cases) {
        HouseWorld w;
        c.arrange(w);
        EXPECT_FALSE(CanBuildHouse(0, c.x, c.y, c.type, 0)) << c.label;
        EXPECT_EQ(Reason(), ReasonText(c.id)) << c.label;
    }
}

TEST(BuildSite, UnitsOnTheSite)
{
    HouseWorld w;
    TUnit own(0, 0), foreign(0, 0), flying(0, 0);
    own.Player = 0;
    foreign.Player = 1;
    flying.Player = 1;
    flying.Height = 50.0f;
    const std::uint32_t poz = kY * g_MapWidth + kX;
    own.HitPoints = foreign.HitPoints = flying.HitPoints = 10.0f;
    AddUnitToCell(poz, &own);
    AddUnitToCell(poz, &flying);
    EXPECT_TRUE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0)); // pushable own units and aircraft
    HouseServices().mayPushUnit = [](const TUnit*) { return false; };
    EXPECT_FALSE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0));
    EXPECT_EQ(Reason(), ReasonText(u"IDS_CANTBUILD_HAVE_UNIT_NEAR"));
    HouseServices().mayPushUnit = [](const TUnit*) { return true; };
    AddUnitToCell(poz, &foreign);
    EXPECT_FALSE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0));
    EXPECT_EQ(Reason(), ReasonText(u"IDS_CANTBUILD_HAVE_UNIT_NEAR"));
    for (TUnit* u : {&own, &flying, &foreign})
        RemoveUnitFromCell(poz, u);
}

TEST(BuildSite, BoundariesThatAreStillAllowed)
{
    HouseWorld w;
    w.SetHeight(kX, kY, 20);
    EXPECT_TRUE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0)) << "height range 20";
    w.SetHeight(kX, kY, 0);
    const auto site = Site(HOUSE_BARRACKS);
    for (int i = 0; i < 5; ++i)
        w.SetCode(site[i].x, site[i].y, kObjectTreeFirst);
    EXPECT_TRUE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0)) << "five trees";
    for (int i = 0; i < 5; ++i)
        w.SetCode(site[i].x, site[i].y, kObjectFree);
    // An oil maker on its point, although the point lies inside its site.
    w.SetCode(kX, kY, OBJECT_OIL_POINT);
    EXPECT_TRUE(CanBuildHouse(0, kX, kY, HOUSE_OIL_MAKER, 0));
    w.SetCode(kX, kY, kObjectFree);
    for (int i = 0; i < 15; ++i)
        w.SetCode(kX - 5 + i % 11, kY - 10 + i / 11, kObjectTreeFirst);
    EXPECT_TRUE(CanBuildHouse(0, kX, kY, HOUSE_LUMBER_MILL, 0)) << "fifteen trees";
}

// A lumber mill needs fifteen trees and no other mill in the box 5 cells either way and 10 rows up
// and down; a building of another kind there, or a mill just outside, does not count.
TEST(BuildSite, LumberMillLooksThroughItsWholeBox)
{
    struct Case {
        const char* label;
        plat::Point cell;
        bool mill;
        int trees;
        const char16_t* id; // null: allowed
    };
    const std::vector<Case> cases = {
        {"mill in the box's last cell", {kX + 5, kY + 10}, true, 15, u"IDS_ALREADY_HAVE_LUMER_NEAR"},
        {"mill in the box's first column", {kX - 5, kY + 10}, true, 15, u"IDS_ALREADY_HAVE_LUMER_NEAR"},
        {"mill near the top right", {kX + 5, kY - 9}, true, 15, u"IDS_ALREADY_HAVE_LUMER_NEAR"},
        {"mill in the box with too few trees", {kX + 5, kY + 10}, true, 14, u"IDS_ALREADY_HAVE_LUMER_NEAR"},
        {"mill a column beyond", {kX + 6, kY + 10}, true, 15, nullptr},
        {"mill a row beyond", {kX, kY + 11}, true, 15, nullptr},
        {"barracks in the box", {kX + 5, kY + 10}, false, 15, nullptr},
        {"barracks in the box with too few trees", {kX + 5, kY + 10}, false, 14, u"IDS_CANTBUILD_TREE_DEMAND"},
    };
    for (const Case& c : cases) {
        HouseWorld w;
        // The buildings stand far below the box; one of their codes is written into the cell.
        THouse& h = w.Place(0, kX, kY + 30, c.mill ? HOUSE_LUMBER_MILL : HOUSE_BARRACKS);
        w.SetCode(c.cell.x, c.cell.y, PlayerHouseCode(0, static_cast<std::uint32_t>(&h - g_pHouse[0])));
        // The trees fill the box's first row and the next from its first column.
        for (int i = 0; i < c.trees; ++i)
            w.SetCode(kX - 5 + i % 11, kY - 10 + i / 11, kObjectTreeFirst);
        EXPECT_EQ(CanBuildHouse(0, kX, kY, HOUSE_LUMBER_MILL, 0), c.id == nullptr) << c.label;
        EXPECT_EQ(Reason(), c.id == nullptr ? u"" : ReasonText(c.id)) << c.label;
    }
}

// Many tests asked before the text is read (as a computer player asks of every cell it weighs):
// the text read is the last test's, an allowed site reads empty, and a text set or forgotten since
// an unread refusal is what reads.
TEST(BuildSite, TheTextReadIsThatOfTheLastTestAsked)
{
    HouseWorld w;
    w.water.insert({kX, kY});
    w.SetHeight(kX + 10, kY, 21);
    EXPECT_FALSE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0));
    EXPECT_FALSE(CanBuildHouse(0, kX + 10, kY, HOUSE_BARRACKS, 0));
    EXPECT_EQ(Reason(), ReasonText(u"IDS_CANTBUILD_HEIGHT"));
    EXPECT_FALSE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0));
    EXPECT_TRUE(CanBuildHouse(0, kX, kY + 20, HOUSE_BARRACKS, 0));
    EXPECT_EQ(Reason(), u"");
    EXPECT_FALSE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0));
    SetCantBuildReason(u"IDS_CANTBUILD_TREE_MANY");
    EXPECT_EQ(Reason(), ReasonText(u"IDS_CANTBUILD_TREE_MANY"));
    EXPECT_FALSE(CanBuildHouse(0, kX, kY, HOUSE_BARRACKS, 0));
    ForgetCantBuildReason();
    EXPECT_EQ(Reason(), u"");
}

TEST(BuildSite, ReferenceOutsideTheBorderKeepsTheOldReason)
{
    HouseWorld w;
    SetCantBuildReason(u"IDS_CANTBUILD_HEIGHT");
    EXPECT_FALSE(CanBuildHouse(0, 3, kY, HOUSE_PILLBOX, 0));
    EXPECT_EQ(Reason(), ReasonText(u"IDS_CANTBUILD_HEIGHT"));
}

TEST(BuildSite, PortNeedsWaterLandAndAnOpenSideAndLimitsItsHeightAt50)
{
    HouseWorld w;
    // A port big enough to hold 50 water and 20 land cells in its site.
    HouseType(0, HOUSE_PORT).m_FootprintRows = 7;
    HouseType(0, HOUSE_PORT).m_FootprintCells = 7;
    const auto site = Site(HOUSE_PORT);
    // Site cell (k, j): k steps north-east, j north-west of the cell south of the reference; the
    // first six north-east steps are water, so the footprint's first row and their east
    // neighbours are too.
    for (int j = 0; j < 9; ++j)
        for (int k = 0; k < 6; ++k)
            w.water.insert({site[j * 9 + k].x, site[j * 9 + k].y});
    const plat::Point land = site[8];
    w.SetHeight(land.x, land.y, 50);
    EXPECT_TRUE(CanBuildHouse(0, kX, kY, HOUSE_PORT, 0)) << std::string(Reason().begin(), Reason().end()).size();
    w.SetHeight(land.x, land.y, 51);
    EXPECT_FALSE(CanBuildHouse(0, kX, kY, HOUSE_PORT, 0));
    EXPECT_EQ(Reason(), ReasonText(u"IDS_CANTBUILD_HEIGHT"));
}

// The trees of a lumber mill's box round (x, y), cell by cell: 5 cells either way and 10 rows up
// and down, cut to the building area.
int TreesAround(std::int32_t x, std::int32_t y)
{
    int trees = 0;
    for (std::int32_t cy = std::max(y - 10, 10); cy <= std::min(y + 10, g_MapHeight - 10); ++cy)
        for (std::int32_t cx = std::max(x - 5, 4); cx <= std::min(x + 5, g_MapWidth - 4); ++cx)
            trees += g_pObjectMap[cy * g_MapWidth + cx] >= kObjectTreeFirst && g_pObjectMap[cy * g_MapWidth + cx] <= kObjectTreeLast;
    return trees;
}

// The quick area refusal a searcher asks before the full test refuses a lumber mill wherever its
// box holds fewer than fifteen trees, and nothing the full test accepts, whatever the type. The
// trees it keeps counted by row follow every change of the map made through the game's writers
// since the last question: trees felled and planted across the rows where its counts are kept
// apart, a whole layer replaced, and a new map of the same size in the old one's place.
TEST(BuildSite, TheQuickAreaRefusalFollowsEveryTreeWritten)
{
    const auto strew = [](int seed) {
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x)
                if ((x * 7 + y * 13 + seed) % 15 == 0)
                    g_pObjectMap[y * g_MapWidth + x] = static_cast<std::uint16_t>(kObjectTreeFirst + (x + y) % 400);
    };
    const auto expectFreshAnswers = [](const char* label) {
        SCOPED_TRACE(label);
        int refused = 0;
        int allowed = 0;
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x) {
                const bool quick = SiteAreaRefuses(HOUSE_LUMBER_MILL, x, y);
                const bool inArea = x >= 4 && x <= g_MapWidth - 4 && y >= 10 && y <= g_MapHeight - 10;
                if (inArea)
                    ASSERT_EQ(quick, TreesAround(x, y) < 15) << x << "," << y;
                for (std::uint16_t type = 0; type < HOUSE_TYPES_PER_SIDE; ++type)
                    if (SiteAreaRefuses(type, x, y))
                        ASSERT_FALSE(CanBuildHouse(0, x, y, type, 0)) << type << " at " << x << "," << y;
                if (inArea)
                    (quick ? refused : allowed) += 1;
            }
        // Boxes short of trees and boxes with enough both.
        EXPECT_GT(refused, 100);
        EXPECT_GT(allowed, 100);
    };
    HouseWorld w;
    strew(0);
    expectFreshAnswers("a strewn map");
    // A wood planted across the rows 15 and 16, then half of it felled, then a tree in the last
    // counted column of a row and one in its first.
    for (std::int32_t y = 12; y < 20; ++y)
        for (std::int32_t x = 10; x < 22; ++x)
            SetObjectMap(plat::Point{x, y}, kObjectTreeFirst);
    expectFreshAnswers("a wood planted");
    for (std::int32_t y = 12; y < 20; y += 2)
        for (std::int32_t x = 10; x < 22; ++x)
            SetObjectMap(plat::Point{x, y}, kObjectFree);
    expectFreshAnswers("half the wood felled");
    SetObjectMap(plat::Point{g_MapWidth - 1, 40}, kObjectTreeFirst);
    SetObjectMap(plat::Point{0, 41}, kObjectTreeFirst);
    SetObjectMap(plat::Point{15, 41}, kObjectTreeLast);
    expectFreshAnswers("trees at the rows' ends");
    std::fill(g_pObjectMap, g_pObjectMap + g_MapCellCount, kObjectFree);
    strew(5);
    MarkAllLayerRows();
    expectFreshAnswers("the whole layer replaced");
}

TEST(BuildSite, TheQuickAreaRefusalReadsANewMapInTheOldOnesPlace)
{
    for (int seed : {0, 7, 11}) {
        SCOPED_TRACE(seed);
        HouseWorld w;
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x)
                if ((x * 7 + y * 13 + seed) % 15 == 0)
                    w.SetCode(x, y, kObjectTreeFirst);
        for (std::int32_t y = 10; y <= g_MapHeight - 10; ++y)
            for (std::int32_t x = 4; x <= g_MapWidth - 4; ++x)
                ASSERT_EQ(SiteAreaRefuses(HOUSE_LUMBER_MILL, x, y), TreesAround(x, y) < 15) << x << "," << y;
    }
}

// A map strewn with everything the site test reads: trees, stones, buildings' cells, resource
// points, crops, an apron, water, flags, slopes and a foreign unit.
void StrewEverything(HouseWorld& w, std::set<std::pair<std::int32_t, std::int32_t>>& flags, TUnit& foreign)
{
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x) {
            // A wood thick enough to refuse a site for its trees alone.
            if (x >= 8 && x < 14 && y >= 20 && y < 32) {
                w.SetCode(x, y, (x + y) % 3 == 0 ? kObjectStoneFirst : kObjectTreeFirst);
                continue;
            }
            switch ((x * 73 + y * 151) % 1009) {
            case 0: case 1: case 2: w.SetCode(x, y, kObjectTreeFirst); break;
            case 3: w.SetCode(x, y, kObjectStoneFirst); break;
            case 4: w.SetCode(x, y, kObjectPlayerHouseFirst + 3); break;
            case 5: w.SetCode(x, y, OBJECT_GOLD_POINT); break;
            case 6: w.SetCode(x, y, OBJECT_OIL_POINT); break;
            case 7: w.SetCode(x, y, OBJECT_CROP_FIRST); break;
            case 8: w.SetCode(x, y, OBJECT_TANK_APRON); break;
            case 9: w.water.insert({x, y}); break;
            case 10: flags.insert({x, y}); break;
            case 11: w.SetHeight(x, y, 30); break;
            default: break;
            }
        }
    HouseServices().advancedPathByte = [&flags](std::int32_t x, std::int32_t y) -> std::uint8_t {
        return flags.count({x, y}) != 0 ? 1 : 0;
    };
    foreign.Player = 1;
    foreign.HitPoints = 10.0f;
    AddUnitToCell(static_cast<std::uint32_t>(kY * g_MapWidth + kX), &foreign);
}

// A type and its twin answer alike at every cell of a map strewn with everything the test reads:
// the answer, what the refusal rests on and its text. So do they after a type's footprint grows,
// which parts it from a twin of the old size. Types with a rule of their own are nobody's twin.
TEST(BuildSite, TypesOfOneTwinAnswerAlikeAtEveryCell)
{
    for (const std::uint16_t own : {HOUSE_IRON_MAKER, HOUSE_GOLD_MAKER, HOUSE_OIL_MAKER, HOUSE_LUMBER_MILL, HOUSE_BARN,
                                    HOUSE_TANK_FACTORY, std::uint8_t{16}, HOUSE_AIR_HANGAR, HOUSE_PORT}) {
        HouseWorld w;
        EXPECT_EQ(SiteTestTwin(own, 0), own) << own;
        for (std::uint16_t type = 0; type < HOUSE_TYPES_PER_SIDE; ++type)
            EXPECT_TRUE(type == own || SiteTestTwin(type, 0) != own) << type << " " << own;
    }
    const struct {
        const char* label;
        bool grow;
    } cases[] = {{"the sample footprints", false}, {"a twin's footprint grown by a row", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HouseWorld w;
        std::set<std::pair<std::int32_t, std::int32_t>> flags;
        TUnit foreign(0, 0);
        StrewEverything(w, flags, foreign);
        std::vector<std::pair<std::uint16_t, std::uint16_t>> twins;
        for (std::uint16_t type = 0; type < HOUSE_TYPES_PER_SIDE; ++type)
            if (const std::uint16_t twin = SiteTestTwin(type, 0); twin != type)
                twins.push_back({type, twin});
        ASSERT_FALSE(twins.empty()) << "the sample types have twins";
        if (c.grow) {
            const std::uint16_t grown = twins.front().first;
            ++HouseType(0, grown).m_FootprintRows;
            EXPECT_NE(SiteTestTwin(grown, 0), twins.front().second);
            twins.clear();
            for (std::uint16_t type = 0; type < HOUSE_TYPES_PER_SIDE; ++type)
                if (const std::uint16_t twin = SiteTestTwin(type, 0); twin != type)
                    twins.push_back({type, twin});
        }
        for (const auto& [type, twin] : twins) {
            SCOPED_TRACE(std::to_string(type) + " and its twin " + std::to_string(twin));
            EXPECT_LT(twin, type);
            int accepted = 0;
            int refused = 0;
            for (std::int32_t y = 0; y < g_MapHeight; ++y)
                for (std::int32_t x = 0; x < g_MapWidth; ++x) {
                    TSiteNote a;
                    TSiteNote b;
                    const bool typeAnswer = CanBuildHouseNoted(0, x, y, type, 0, a);
                    const std::u16string typeText = Reason();
                    const bool twinAnswer = CanBuildHouseNoted(0, x, y, twin, 0, b);
                    ASSERT_EQ(typeAnswer, twinAnswer) << x << "," << y;
                    ASSERT_EQ(a.kind, b.kind) << x << "," << y;
                    ASSERT_EQ(a.cell.x, b.cell.x) << x << "," << y;
                    ASSERT_EQ(a.cell.y, b.cell.y) << x << "," << y;
                    ASSERT_EQ(typeText, Reason()) << x << "," << y;
                    (typeAnswer ? accepted : refused) += 1;
                }
            EXPECT_GT(accepted, 50);
            EXPECT_GT(refused, 50);
        }
        RemoveUnitFromCell(static_cast<std::uint32_t>(kY * g_MapWidth + kX), &foreign);
    }
}

} // namespace

} // namespace build_site_test
