// The computer players on maps the sample map generator makes at many sizes, with hills, a sea
// and a river, and no wood lot planted beside the starts: every slot a computer player, each must
// have started its economy: new workers and a farm, and in a long game finished buildings (the
// runner's line also tells the workers fetching food at the end); a player another defeated before
// the end shows what it built at its most. The smallest map runs here for a
// short game; the others (up to 300 x 600 with eight players) need long play and run only when
// KORVELA_LONG_PLAY is set (scripts/generated_maps.sh, on a Release build).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/simrun_fixture.h"
#include "maps.h"
#include "sample_data.h"
#include "world/map/map_file.h"

namespace generated_maps_game_test {

namespace {

struct TEconomy {
    int farms = 0, extractors = 0, workers = 0, finishedHouses = 0, gathering = 0;
    // The most farms and new workers the player held at once, and the cycle of its defeat (0: none).
    int mostFarms = 0, mostWorkers = 0;
    unsigned defeatedAt = 0;
};

struct TMapCase {
    int width, height, players;
    std::uint32_t seed;
    int cycles;
    bool longPlay; // only with KORVELA_LONG_PLAY
};

class GeneratedMaps : public SimRunTest, public ::testing::WithParamInterface<TMapCase> {
protected:
    // Writes the map into the game folder and plays it with every slot a computer player; one
    // line of counts per player.
    static std::vector<TEconomy> Play(const TMapCase& c, std::string& lines)
    {
        const std::string name = "Gen" + std::to_string(c.width) + "x" + std::to_string(c.height) + "p" +
                                 std::to_string(c.players) + ".dat";
        const sampledata::SampleMap map = sampledata::MakeGeneratedMap(c.width, c.height, c.players, c.seed);
        const std::vector<std::uint8_t> file = sampledata::BuildMapFile(map.data, map.tail, true);
        EXPECT_FALSE(file.empty());
        EXPECT_TRUE(sampledata::WriteFileBytes(game->Path(), "Maps/" + name, file.data(), file.size()));
        // A copy of the map into a game folder of one's own, for a look with the runner by hand.
        if (const char* keep = std::getenv("KORVELA_GENERATED_KEEP"))
            EXPECT_TRUE(sampledata::WriteFileBytes(keep, "Maps/" + name, file.data(), file.size()));
        EXPECT_EQ(SimRun("'Maps\\" + name + "' " + std::to_string(c.cycles) +
                             " --seed 3 --computer 0,1,2,3,4,5,6,7 --counts --army",
                         "counts.txt"),
                  0)
            << Read("ReportError.log");
        lines = Read("counts.txt");
        std::vector<TEconomy> players;
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line)) {
            TEconomy e;
            int p = 0, barracks = 0, military = 0, soldiers = 0, research = 0, finished = 0, ships = 0, transports = 0,
                aircraft = 0;
            double food0 = 0, food1 = 0;
            if (std::sscanf(line.c_str(),
                            "player %d: farms %d extractors %d barracks %d military %d workers %d soldiers %d research %d "
                            "finished-barracks %d finished-houses %d food %lf %lf ships %d transports %d aircraft %d "
                            "gathering %d",
                            &p, &e.farms, &e.extractors, &barracks, &military, &e.workers, &soldiers, &research,
                            &finished, &e.finishedHouses, &food0, &food1, &ships, &transports, &aircraft,
                            &e.gathering) == 16)
                players.push_back(e);
        }
        // The lines of the most each player held, then those of its army with the cycle of its defeat.
        in.clear();
        in.seekg(0);
        while (std::getline(in, line)) {
            int p = 0, farms = 0, extractors = 0, barracks = 0, military = 0, workers = 0, soldiers = 0, vehicles = 0,
                houses = 0, attacks = 0, alarms = 0;
            unsigned defeated = 0;
            if (std::sscanf(line.c_str(), "player %d most: farms %d extractors %d barracks %d military %d workers %d",
                            &p, &farms, &extractors, &barracks, &military, &workers) == 6 &&
                p >= 0 && static_cast<std::size_t>(p) < players.size()) {
                players[static_cast<std::size_t>(p)].mostFarms = farms;
                players[static_cast<std::size_t>(p)].mostWorkers = workers;
            } else if (std::sscanf(line.c_str(),
                                   "player %d: workers %d soldiers %d (guns and vehicles %d) buildings %d attacks %d "
                                   "alarms %d defeated-at %u",
                                   &p, &workers, &soldiers, &vehicles, &houses, &attacks, &alarms, &defeated) == 8 &&
                       p >= 0 && static_cast<std::size_t>(p) < players.size()) {
                players[static_cast<std::size_t>(p)].defeatedAt = defeated;
            }
        }
        return players;
    }
};

TEST_P(GeneratedMaps, EveryComputerPlayerBuildsItsEconomy)
{
    const TMapCase c = GetParam();
    if (c.longPlay && std::getenv("KORVELA_LONG_PLAY") == nullptr)
        GTEST_SKIP() << "long play: scripts/generated_maps.sh";
    std::string lines;
    TMapCase run = c;
    // A longer or shorter game, or another map of the same size, for a look by hand.
    if (const char* cycles = std::getenv("KORVELA_GENERATED_CYCLES"))
        run.cycles = std::atoi(cycles);
    if (const char* seed = std::getenv("KORVELA_GENERATED_SEED"))
        run.seed = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
    const std::vector<TEconomy> players = Play(run, lines);
    std::printf("%s", lines.c_str());
    ASSERT_EQ(players.size(), static_cast<std::size_t>(c.players)) << lines;
    for (std::size_t p = 0; p < players.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "player " << p);
        const TEconomy& e = players[p];
        // Computer players make war on one another, and on the smaller maps one may be defeated
        // before the end: it has nothing left to count then, and shows only what it built.
        if (e.defeatedAt != 0) {
            EXPECT_GT(e.mostWorkers, 0);
            EXPECT_GT(e.mostFarms, 0);
            continue;
        }
        // The template's first level: more hands and a farm; in a long game buildings finished.
        EXPECT_GT(e.workers, 0);
        EXPECT_GT(e.farms, 0);
        // In a long game buildings are finished, and at its end the player still has a worker
        // fetching food: the economy did not stall.
        if (c.longPlay) {
            EXPECT_GT(e.finishedHouses, 0);
            EXPECT_GT(e.gathering, 0);
        }
    }
}

// Every start lies on dry ground with the ground round it, where the town hall stands, its exit
// sends out the workers and the first units stand: a hall whose exit lies in a river trains nobody, and its player
// never gets past its first workers. The map is only made here, not played, at every size.
TEST(GeneratedMapStarts, TheTownHallAndTheGroundRoundItAreDry)
{
    for (const TMapCase& c : {TMapCase{32, 64, 2, 7, 0, false}, TMapCase{48, 128, 3, 12, 0, false},
                              TMapCase{96, 288, 4, 13, 0, false}, TMapCase{160, 480, 6, 14, 0, false},
                              TMapCase{300, 600, 8, 15, 0, false}}) {
        const sampledata::SampleMap map = sampledata::MakeGeneratedMap(c.width, c.height, c.players, c.seed);
        const TMapFileData& d = map.data;
        for (int p = 0; p < c.players; ++p) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " player " << p);
            ASSERT_FALSE(d.houses[p].empty());
            const TMapHouseRecord& hall = d.houses[p].front();
            EXPECT_EQ(hall.type, 6);
            int wet = 0;
            for (int y = hall.y - 8; y <= hall.y + 10; ++y)
                for (int x = hall.x - 2; x <= hall.x + 2; ++x)
                    if (x >= 0 && y >= 0 && x < c.width && y < c.height &&
                        d.cells[static_cast<std::size_t>(y) * c.width + x].height == MAP_WATER_HEIGHT)
                        ++wet;
            EXPECT_EQ(wet, 0);
        }
    }
}

// The cells reached from a cell over dry ground, on the diamond grid's neighbours: across, two
// rows up and down, and the four corners.
std::vector<bool> DryReach(const TMapFileData& d, int fromX, int fromY)
{
    const int w = d.width;
    const int h = d.height;
    auto dry = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && d.cells[static_cast<std::size_t>(y) * w + x].height != MAP_WATER_HEIGHT;
    };
    std::vector<bool> seen(d.cells.size(), false);
    std::vector<std::pair<int, int>> open{{fromX, fromY}};
    seen[static_cast<std::size_t>(fromY) * w + fromX] = true;
    while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        const int right = x + ((y & 1) != 0 ? 1 : 0);
        const int left = x - ((y & 1) != 0 ? 0 : 1);
        for (const auto& [nx, ny] : {std::pair{x - 1, y}, std::pair{x + 1, y}, std::pair{x, y - 2}, std::pair{x, y + 2},
                                     std::pair{left, y - 1}, std::pair{right, y - 1}, std::pair{left, y + 1},
                                     std::pair{right, y + 1}}) {
            if (!dry(nx, ny) || seen[static_cast<std::size_t>(ny) * w + nx])
                continue;
            seen[static_cast<std::size_t>(ny) * w + nx] = true;
            open.emplace_back(nx, ny);
        }
    }
    return seen;
}

// A river runs the whole length of a generated map, and the building sites of a player beside it
// soon lie on both banks: the workers sent across must find a way. Every start reaches every other
// over dry ground (the river's fords), at every size.
TEST(GeneratedMapStarts, EveryStartReachesEveryOtherOverDryGround)
{
    for (const TMapCase& c : {TMapCase{32, 64, 2, 7, 0, false}, TMapCase{48, 128, 3, 12, 0, false},
                              TMapCase{96, 288, 4, 13, 0, false}, TMapCase{160, 480, 6, 14, 0, false},
                              TMapCase{300, 600, 8, 15, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const sampledata::SampleMap map = sampledata::MakeGeneratedMap(c.width, c.height, c.players, c.seed);
        const TMapFileData& d = map.data;
        const std::vector<bool> seen = DryReach(d, d.houses[0].front().x, d.houses[0].front().y);
        for (int p = 1; p < c.players; ++p) {
            const TMapHouseRecord& hall = d.houses[p].front();
            EXPECT_TRUE(seen[static_cast<std::size_t>(hall.y) * c.width + hall.x]) << "player " << p;
        }
    }
}

// Gold, iron and oil come only from buildings on the map's special sites. On the hand-made sample
// maps every start has a site of each kind of its own, a short walk over dry ground away: three
// sites for a whole map of eight players left most of them without gold for good.
TEST(SampleMapStarts, EveryStartHasAGoldAnIronAndAnOilSiteInReach)
{
    const struct {
        const char* name;
        sampledata::SampleMap (*make)();
    } maps[] = {{"Coast", sampledata::MakeCoastMap},   {"Forest", sampledata::MakeForestMap},
                {"Bay", sampledata::MakeBayMap},       {"Fields", sampledata::MakeFieldsMap},
                {"Valley", sampledata::MakeValleyMap}, {"Plateau", sampledata::MakePlateauMap},
                {"Hills", sampledata::MakeHillsMap},   {"Battle", sampledata::MakeBattleMap}};
    for (const auto& m : maps) {
        const sampledata::SampleMap map = m.make();
        const TMapFileData& d = map.data;
        for (std::size_t p = 0; p < d.players.size(); ++p) {
            SCOPED_TRACE(testing::Message() << m.name << " player " << p);
            ASSERT_FALSE(d.houses[p].empty());
            const TMapHouseRecord& hall = d.houses[p].front();
            const std::vector<bool> seen = DryReach(d, hall.x, hall.y);
            for (const std::uint16_t code : {std::uint16_t{9601}, std::uint16_t{9602}, std::uint16_t{9603}}) {
                bool near = false;
                for (int y = 0; y < d.height && !near; ++y)
                    for (int x = 0; x < d.width && !near; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * d.width + x;
                        // A cell across is as far as four rows down.
                        near = d.cells[i].object == code && seen[i] &&
                               4 * std::abs(x - hall.x) + std::abs(y - hall.y) <= 80;
                    }
                EXPECT_TRUE(near) << "site " << code;
            }
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<TMapCase>& info)
{
    const TMapCase& c = info.param;
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + std::to_string(c.players) + "players";
}

INSTANTIATE_TEST_SUITE_P(Sizes, GeneratedMaps,
                         ::testing::Values(TMapCase{32, 64, 2, 7, 1500, false}, TMapCase{48, 128, 3, 12, 20000, true},
                                           TMapCase{96, 288, 4, 13, 20000, true}, TMapCase{160, 480, 6, 14, 20000, true},
                                           TMapCase{300, 600, 8, 15, 20000, true}),
                         CaseName);

} // namespace

} // namespace generated_maps_game_test
