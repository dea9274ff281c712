// A loaded game is the saved game, at any cycle: the eight-player sample mission and each sample
// map, every slot a computer player, are played by the simulation runner without a break and saved
// on the way; each save, loaded, starts with the checksum of the moment of saving and plays on with
// the uninterrupted game's trail. The short form of scripts/save_campaign.sh (README).
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "simrun_fixture.h"

namespace save_at_cycles_test {

namespace {

// NewMap.dat, the editor's blank map, holds no players: there is no game on it to save.
// Short enough for the sanitizers' build (the eight-player mission takes the most, some 30 s): the
// script plays saves at 1,000 to 30,000 cycles and 20,000 cycles after each.
constexpr int kSaves[] = {1000, 3000};
constexpr int kAfter = 1000;
// Every cycle is played; the checksum (which costs more than a cycle) is compared every kEvery-th:
// a game that went astray stays astray.
constexpr int kEvery = 25;

struct TTrail {
    std::map<std::string, std::string> marks;  // "saved <frame>" or "loaded" -> the checksum line
    std::vector<std::string> lines;            // the cycles' lines
};

TTrail ParseTrail(const std::string& text)
{
    TTrail t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("saved ", 0) == 0)
            t.marks["saved " + line.substr(6, line.find(' ', 6) - 6)] = line.substr(6);
        else if (line.rfind("loaded ", 0) == 0)
            t.marks["loaded"] = line.substr(7);
        else
            t.lines.push_back(line);
    }
    return t;
}

int Frame(const std::string& line)
{
    return std::atoi(line.c_str());
}

class SaveAtCycles : public SimRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveAtCycles, LoadedGamePlaysOnAsTheSavedOne)
{
    const std::string played = GetParam();
    const std::string options = " --seed 5 --computer 0,1,2,3,4,5,6,7 --every " + std::to_string(kEvery);
    std::string saves;
    for (int at : kSaves)
        saves += " --save-at " + std::to_string(at) + " 'Save\\at" + std::to_string(at) + ".svg'";
    std::filesystem::create_directories(*game / "Save");
    const int last = kSaves[std::size(kSaves) - 1];
    ASSERT_EQ(SimRun("'" + played + "' " + std::to_string(last + kAfter) + options + saves, "whole.txt"), 0)
        << Read("ReportError.log");
    const TTrail whole = ParseTrail(Read("whole.txt"));

    for (int at : kSaves) {
        SCOPED_TRACE("save at " + std::to_string(at));
        ASSERT_EQ(SimRun("- " + std::to_string(kAfter) + options + " --load 'Save\\at" + std::to_string(at) + ".svg'",
                         "loaded.txt"),
                  0)
            << Read("ReportError.log");
        const TTrail loaded = ParseTrail(Read("loaded.txt"));
        const auto saved = whole.marks.find("saved " + std::to_string(at));
        ASSERT_NE(saved, whole.marks.end());
        EXPECT_EQ(loaded.marks.at("loaded"), saved->second);
        std::vector<std::string> want;
        for (const std::string& line : whole.lines)
            if (Frame(line) > at && Frame(line) <= at + kAfter)
                want.push_back(line);
        ASSERT_EQ(want.size(), static_cast<std::size_t>(kAfter / kEvery));
        ASSERT_EQ(loaded.lines.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(loaded.lines[i], want[i]) << "the loaded game went its own way";
    }
}

INSTANTIATE_TEST_SUITE_P(SampleGames, SaveAtCycles,
                         ::testing::Values("Data\\Campaigns\\Sample\\Coast.mis", "Maps\\Test.dat", "Maps\\Hills.dat",
                                           "Maps\\Coast.dat", "Maps\\Fields.dat", "Maps\\Battle.map"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(name.find_last_of('\\') + 1);
                             name = name.substr(0, name.find('.'));
                             return (info.index == 0 ? "Mission" : "Map") + name;
                         });

} // namespace

} // namespace save_at_cycles_test
