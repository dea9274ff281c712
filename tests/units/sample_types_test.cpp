// The sample game's types stand at the numbers the game gives a role: the buildings the handlers,
// build-site rules and computer players read by number are the sample buildings of that role, and
// the buildings the computer players fill produce what they queue there.
#include "sample_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parameters.h"
#include "world/map/map_grid.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace sample_types_test {

using namespace sampledata;

namespace {

bool Produces(const THouseType& h, std::uint16_t unit)
{
    return std::find(std::begin(h.m_Units), std::end(h.m_Units), unit) != std::end(h.m_Units);
}

// The first building type of the nation whose list holds the unit, as the game looks it up.
int Producer(int nation, std::uint16_t unit)
{
    for (const SampleHouseType& t : kSampleHouseTypes) {
        const THouseType h = SampleHouseRecord(nation, t);
        for (std::uint16_t u : h.m_Units) {
            if (u == HOUSE_LIST_END)
                break;
            if (u == unit)
                return t.type;
        }
    }
    return -1;
}

} // namespace

TEST(SampleTypes, TheBuildingsTheGameNamesSitAtTheirNumbers)
{
    struct Row {
        std::uint8_t type;
        const char* graphic;
    };
    const Row rows[] = {
        {HOUSE_POWER_PLANT, "PowerPlant"},       {HOUSE_PILLBOX, "Pillbox"},
        {HOUSE_SCIENCE_ACADEMY, "ScienceAcademy"}, {HOUSE_ARTILLERY_WORKS, "ArtilleryWorks"},
        {HOUSE_BARRACKS, "Barracks"},            {HOUSE_WAR_ACADEMY, "WarAcademy"},
        {HOUSE_WORKER_BUILDING, "TownHall"},     {HOUSE_BUNKER, "Bunker"},
        {HOUSE_MARKET, "Market"},                {HOUSE_DWELLING, "Dwelling"},
        {HOUSE_IRON_MAKER, "IronMine"},          {HOUSE_GOLD_MAKER, "GoldMine"},
        {HOUSE_LUMBER_MILL, "LumberMill"},       {HOUSE_OIL_MAKER, "OilWell"},
        {HOUSE_MINT, "Mint"},                    {HOUSE_BARN, "Farm"},
        {HOUSE_FIELD_HOSPITAL, "FieldHospital"}, {HOUSE_HOSPITAL, "Hospital"},
        {HOUSE_TANK_FACTORY, "TankFactory"},     {HOUSE_AIR_HANGAR, "AirHangar"},
        {HOUSE_WATCHTOWER, "Watchtower"},        {HOUSE_PORT, "Port"},
        {HOUSE_UNIT_EMPLACEMENT, "HowitzerEmplacement"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(std::string(kSampleHouseTypes[r.type].graphic), r.graphic) << int(r.type);
    EXPECT_EQ(std::string(kSampleHouseTypes[HOUSE_BARRACKS].name), "Barracks");
    for (std::size_t i = 0; i < kSampleHouseTypes.size(); ++i)
        EXPECT_EQ(kSampleHouseTypes[i].type, i);
    for (std::size_t i = 0; i < kSampleUnitTypes.size(); ++i)
        EXPECT_EQ(kSampleUnitTypes[i].type, i);
}

TEST(SampleTypes, TheBuildingsTheComputerPlayersFillProduceWhatTheyQueue)
{
    struct Row {
        std::uint8_t house;
        std::vector<std::uint16_t> units; // queued there by the computer players
    };
    const Row rows[] = {
        {HOUSE_BARRACKS, {2, 3, 5, 6}},     // riflemen, and grenadiers, guns, machine gunners when rich
        {HOUSE_WORKER_BUILDING, {0}},       // workers
        {HOUSE_PORT, {17, 18, 19, 20}},     // the ships
    };
    for (int nation = 0; nation < kSampleNations; ++nation)
        for (const Row& r : rows) {
            const THouseType h = SampleHouseRecord(nation, kSampleHouseTypes[r.house]);
            for (std::uint16_t u : r.units) {
                EXPECT_TRUE(Produces(h, u)) << "nation " << nation << " building " << int(r.house) << " unit " << u;
                EXPECT_EQ(Producer(nation, u), r.house) << "nation " << nation << " unit " << u;
            }
        }
    // Every building the barracks needs stands before it can, and the buildings that guard or heal
    // a base come after it.
    const THouseType barracks = SampleHouseRecord(0, kSampleHouseTypes[HOUSE_BARRACKS]);
    EXPECT_EQ(barracks.m_RequiredHouses[0], HOUSE_WORKER_BUILDING);
    for (std::uint8_t t : {HOUSE_PILLBOX, HOUSE_WAR_ACADEMY, HOUSE_WATCHTOWER, HOUSE_FIELD_HOSPITAL})
        EXPECT_EQ(SampleHouseRecord(0, kSampleHouseTypes[t]).m_RequiredHouses[0], HOUSE_BARRACKS) << int(t);
}

TEST(SampleTypes, TheUnitsTheGameNamesHaveTheirKinds)
{
    const auto isAir = [](std::uint8_t k) { return k == 1 || k == 11 || k == 12; };
    const auto isShip = [](std::uint8_t k) { return k >= 13 && k <= 15; };
    const auto isGun = [](std::uint8_t k) { return k == 4 || k == 10; };
    EXPECT_EQ(kSampleUnitTypes[0].kind, 6);  // the worker
    EXPECT_EQ(kSampleUnitTypes[14].kind, 3); // the tank with ten rounds
    EXPECT_EQ(kSampleUnitTypes[17].kind, 13); // the troop ship
    for (int u : {4, 16})
        EXPECT_EQ(kSampleUnitTypes[u].kind, 5) << u; // horsemen
    for (int u : {11, 12})
        EXPECT_TRUE(isAir(kSampleUnitTypes[u].kind)) << u;
    for (int u = 17; u <= 20; ++u)
        EXPECT_TRUE(isShip(kSampleUnitTypes[u].kind)) << u;
    for (int u : {5, 21, 22, 23})
        EXPECT_TRUE(isGun(kSampleUnitTypes[u].kind)) << u; // guns that fire gas shells, the emplacement's
}

namespace {

// The cell a building trains onto, worked out as a new building record does: the door below the
// reference cell's corner by the anchor, the exit offset from the door.
plat::Point ExitCell(const THouseType& h, plat::Point reference)
{
    const TFloatPoint ref = HouseReferencePixel(reference.x, reference.y);
    const float doorX = ref.x - h.m_AnchorX + h.m_DoorX;
    const float doorY = ref.y - h.m_AnchorY + h.m_DoorY;
    return PixelToFlatCell(doorX + static_cast<float>(h.m_ExitX - h.m_DoorX),
                           doorY + static_cast<float>(h.m_ExitY - h.m_DoorY));
}

// The direction code of one step south (same column, two rows down).
constexpr std::uint8_t kStepSouth = 6;

bool Holds(const std::vector<plat::Point>& cells, plat::Point c)
{
    return std::any_of(cells.begin(), cells.end(), [c](plat::Point p) { return p.x == c.x && p.y == c.y; });
}

} // namespace

// A building trains nothing while its exit cell is blocked. Every training building's exit lies
// beside its footprint, where no building of any type can stand later: every site whose footprint
// would cover the exit has the first building inside the ring its site test reads, and is refused.
// On an even and an odd row (the diamond rows step differently).
TEST(SampleTypes, NoLaterBuildingCanTakeAnExit)
{
    for (const SampleHouseType& a : kSampleHouseTypes) {
        if (a.type == HOUSE_PORT || a.type == HOUSE_AIR_HANGAR)
            continue; // the berth and the airfield are their own exits
        const THouseType ha = SampleHouseRecord(0, a);
        for (const plat::Point at : {plat::Point{40, 80}, plat::Point{40, 81}}) {
            SCOPED_TRACE(testing::Message() << a.name << " at row " << at.y);
            const std::vector<plat::Point> footprint = FootprintCells(at, ha.m_FootprintRows, ha.m_FootprintCells);
            const plat::Point exit = ExitCell(ha, at);
            EXPECT_FALSE(Holds(footprint, exit)) << "the exit lies under the building";
            for (const SampleHouseType& b : kSampleHouseTypes) {
                const THouseType hb = SampleHouseRecord(0, b);
                // Every reference cell whose footprint (at most four by four) can reach the exit.
                for (int y = exit.y - 10; y <= exit.y + 10; ++y)
                    for (int x = exit.x - 5; x <= exit.x + 5; ++x) {
                        if (!Holds(FootprintCells({x, y}, hb.m_FootprintRows, hb.m_FootprintCells), exit))
                            continue;
                        const std::vector<plat::Point> scan = AreaCells(
                            GetNeighbourPoint({x, y}, kStepSouth), hb.m_FootprintCells + 2, hb.m_FootprintRows + 2);
                        const bool refused = std::any_of(footprint.begin(), footprint.end(),
                                                         [&](plat::Point c) { return Holds(scan, c); });
                        EXPECT_TRUE(refused) << b.name << " at " << x << "," << y << " covers the exit";
                    }
            }
        }
    }
}

} // namespace sample_types_test
