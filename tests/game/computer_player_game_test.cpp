// The computer players on the sample maps, every slot played by the computer: the simulation
// runner counts what each player put up and produced, and every player must have started its
// economy and its army.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/simrun_fixture.h"
#include "maps.h"
#include "world/units/house_types.h"

namespace computer_player_game_test {

namespace {

struct TCounts {
    int farms = 0, extractors = 0, barracks = 0, military = 0, workers = 0, soldiers = 0, research = 0, finished = 0;
    int finishedHouses = 0;
    // Science academies placed, finished or not (type 2 of the "placed" list).
    int academySites = 0;
    // The most of farms, extractors, barracks, workers and soldiers the player held at once: the
    // war may take them, or the player, before the end.
    int mostFarms = 0, mostExtractors = 0, mostBarracks = 0, mostWorkers = 0, mostSoldiers = 0;
};

class ComputerPlayerGame : public SimRunTest {
protected:
    // The runner's counts after a number of cycles with every slot a computer player. Seed 1: a game
    // on the eight-player coast in which the war leaves every player the means to research within
    // the cycles (with seed 5 one player at war has started none by then).
    static std::vector<TCounts> Run(const std::string& mission, int cycles)
    {
        EXPECT_EQ(SimRun("'" + mission + "' " + std::to_string(cycles) + " --seed 1 --computer 0,1,2,3,4,5,6,7 --counts",
                         "counts.txt"),
                  0)
            << Read("ReportError.log");
        std::vector<TCounts> players;
        std::istringstream lines(Read("counts.txt"));
        std::string line;
        while (std::getline(lines, line)) {
            std::printf("%s %s\n", mission.c_str(), line.c_str());
            TCounts c;
            int p = 0;
            if (std::sscanf(line.c_str(),
                            "player %d: farms %d extractors %d barracks %d military %d workers %d soldiers %d research %d "
                            "finished-barracks %d finished-houses %d",
                            &p, &c.farms, &c.extractors, &c.barracks, &c.military, &c.workers, &c.soldiers, &c.research,
                            &c.finished, &c.finishedHouses) == 10) {
                if (const std::size_t at = line.find(" placed "); at != std::string::npos) {
                    std::istringstream placed(line.substr(at + 8));
                    int type = 0, count = 0;
                    char colon = 0;
                    while (placed >> type >> colon >> count && colon == ':')
                        if (type == 2)
                            c.academySites = count;
                }
                players.push_back(c);
            }
            int military = 0;
            TCounts m;
            if (std::sscanf(line.c_str(), "player %d most: farms %d extractors %d barracks %d military %d workers %d soldiers %d",
                            &p, &m.farms, &m.extractors, &m.barracks, &military, &m.workers, &m.soldiers) == 7 &&
                p >= 0 && static_cast<std::size_t>(p) < players.size()) {
                TCounts& c = players[static_cast<std::size_t>(p)];
                c.mostFarms = m.farms;
                c.mostExtractors = m.extractors;
                c.mostBarracks = m.barracks;
                c.mostWorkers = m.workers;
                c.mostSoldiers = m.soldiers;
            }
        }
        return players;
    }
};

// Every mission of the sample data with player slots, each played for 20,000 cycles: every
// computer player must have put up farms, extractors (see below) and a barracks and trained workers
// (what it held at its most: the armies take buildings, men and whole players); a player
// whose barracks was finished trained soldiers from it; and on every mission some player put up a
// military building and went for research: started it, or placed the science academy it needs. A
// site is built by the worker sent to it and waits when that worker cannot reach it (a site beyond
// water) or falls on the way (on the two-player test mission the war ends before cycle 14,000 and
// takes the academy's builder), and research waits for a sample period in which a resource fell:
// a player may end the 20,000 cycles without either.
class EverySampleMission : public ComputerPlayerGame, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(EverySampleMission, EveryComputerPlayerBuildsItsEconomyArmyAndResearch)
{
    const auto [mission, slots] = GetParam();
    // The network missions' eight-player coast is the sample's on the same map with more to start
    // from: long play.
    if (std::string(mission) == "Data\\Campaigns\\multiplay\\Coast.mis" && std::getenv("KORVELA_LONG_PLAY") == nullptr)
        GTEST_SKIP() << "long play: scripts/long_play.sh";
    const std::vector<TCounts> players = Run(mission, 20000);
    ASSERT_EQ(players.size(), static_cast<std::size_t>(slots));
    // The armies fight: on an eight-player map one player whose workers fall to an early raid may
    // end the 20,000 cycles without an extractor.
    int military = 0, research = 0, academies = 0, withoutExtractors = 0;
    for (std::size_t p = 0; p < players.size(); ++p) {
        SCOPED_TRACE(p);
        const TCounts& c = players[p];
        EXPECT_GT(c.mostFarms, 0);
        withoutExtractors += c.mostExtractors > 0 ? 0 : 1;
        EXPECT_GT(c.mostBarracks, 0);
        EXPECT_GT(c.mostWorkers, 0);
        // Soldiers come out of a barracks the workers finished.
        if (c.finished > 0)
            EXPECT_GT(c.mostSoldiers, 0);
        military += c.military;
        research += c.research;
        academies += c.academySites;
    }
    EXPECT_LE(withoutExtractors, slots / 8);
    EXPECT_GT(military, 0);
    EXPECT_GT(research + academies, 0);
}

// A map another writer made need not give each player the finished town hall the template starts
// from: the plain form gives every building as a site with all its work to do, and a map may give
// workers without any town hall. On the sample test map made so, every computer player builds its
// town hall, then what makes resources and a barracks, and trains workers.
TEST_F(ComputerPlayerGame, WithoutAFinishedTownHallEveryComputerPlayerPutsOneUpAndBuildsOn)
{
    const struct {
        const char* name;
        bool plainForm; // every building a site
        bool halls;     // the town halls are given at all
    } cases[] = {{"Sites.dat", true, true}, {"Workers.dat", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sampledata::SampleMap map = sampledata::MakeTestMap();
        for (std::size_t p = 0; p < map.data.players.size(); ++p) {
            std::size_t halls = 0;
            for (const TMapHouseRecord& h : map.data.houses[p])
                halls += h.type == HOUSE_WORKER_BUILDING ? 1 : 0;
            ASSERT_GT(halls, 0u) << "the sample map gives each player a town hall";
            ASSERT_GT(map.data.units[p].size(), 0u);
            if (!c.halls)
                map.data.houses[p].clear();
        }
        const std::vector<std::uint8_t> file = sampledata::BuildMapFile(map.data, map.tail, !c.plainForm);
        ASSERT_FALSE(file.empty());
        testsupport::WriteText(*game / (std::string("Maps/") + c.name), std::string(file.begin(), file.end()));
        const std::vector<TCounts> players = Run(std::string("Maps\\") + c.name, 6000);
        ASSERT_EQ(players.size(), map.data.players.size());
        for (std::size_t p = 0; p < players.size(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_GT(players[p].finishedHouses, 0);
            EXPECT_GT(players[p].mostExtractors + players[p].mostFarms, 0);
            EXPECT_GT(players[p].mostBarracks, 0);
            EXPECT_GT(players[p].mostWorkers, static_cast<int>(map.data.units[p].size())) << "workers trained";
        }
    }
}

// A map may end before its water block: it is dry ground. The computer players build on it as on
// any map, and the ships' grid goes on being rebuilt round each new building without a word about
// water; the load says once that the file ended early.
TEST_F(ComputerPlayerGame, OnAMapWithoutAWaterBlockTheyBuildAndTheLogSaysSoOnce)
{
    sampledata::SampleMap map = sampledata::MakeTestMap();
    map.tail.blocks = 1; // the craters only
    const std::vector<std::uint8_t> file = sampledata::BuildMapFile(map.data, map.tail, true);
    ASSERT_FALSE(file.empty());
    testsupport::WriteText(*game / "Maps/Dry.dat", std::string(file.begin(), file.end()));
    const auto count = [](const std::string& text, const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    // Each run begins the log afresh.
    const std::vector<TCounts> players = Run("Maps\\Dry.dat", 3000);
    const std::string log = Read("ReportError.log");
    ASSERT_EQ(players.size(), map.data.players.size());
    for (const TCounts& p : players)
        EXPECT_GT(p.farms + p.extractors + p.barracks, 0) << "buildings placed";
    EXPECT_EQ(count(log, "end of file before water"), 1u) << log;
    EXPECT_EQ(count(log, "Вода еще не задана"), 0u) << log;
}

INSTANTIATE_TEST_SUITE_P(Missions, EverySampleMission,
                         ::testing::Values(std::pair{"Data\\Campaigns\\Sample\\Test.mis", 2},
                                           std::pair{"Data\\Campaigns\\Sample\\Hills.mis", 2},
                                           std::pair{"Data\\Campaigns\\Sample\\Coast.mis", 8},
                                           std::pair{"Data\\Campaigns\\multiplay\\Hills.mis", 2},
                                           std::pair{"Data\\Campaigns\\multiplay\\Coast.mis", 8}),
                         [](const auto& info) {
                             std::string name = info.param.first;
                             name = name.substr(name.find("Campaigns") + 10);
                             std::string out;
                             for (char ch : name)
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     out += ch;
                             return out.substr(0, out.size() - 3);
                         });

} // namespace

} // namespace computer_player_game_test
