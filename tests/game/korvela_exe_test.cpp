// Runs the real program in a sample game folder and checks its exit codes and its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "maps.h"
#include "missions.h"
#include "platform/single_instance.h"
#include "sample_data.h"
#include "sample_game.h"
#include "test_support.h"

namespace korvela_exe_test {

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::CopySampleGameFolder(game.Path())); }

    int Run(const std::string& args, const std::string& env = "")
    {
        return testsupport::RunGameProgram(game.Path(), env, args);
    }
    std::string Log() { return testsupport::ReadText(game / "ReportError.log"); }

    testsupport::TempDir game;
};

} // namespace

TEST_F(Program, BadCommandLineEndsWithCode2)
{
    EXPECT_EQ(Run("+editor"), 2);
}

TEST_F(Program, SecondCopyEndsWithCode1)
{
    // The lock lives in the runtime folder; each test has its own, so tests may run side by side.
    setenv("XDG_RUNTIME_DIR", game.Path().c_str(), 1);
    ASSERT_TRUE(plat::AcquireSingleInstance("Dorvane", "Dorvane "));
    EXPECT_EQ(Run(""), 1);
    plat::ReleaseSingleInstance();
}

namespace {

// Holds one port, for both TCP and UDP, until it goes out of scope.
class TakenPort {
public:
    TakenPort()
    {
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            tcp = Bind(SOCK_STREAM, 0);
            if (tcp < 0)
                continue;
            sockaddr_in a{};
            socklen_t len = sizeof a;
            getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len);
            const int p = ntohs(a.sin_port);
            udp = Bind(SOCK_DGRAM, p);
            if (udp >= 0) {
                listen(tcp, 1);
                port = p;
            } else {
                close(tcp);
            }
        }
    }
    ~TakenPort()
    {
        if (port) {
            close(tcp);
            close(udp);
        }
    }
    int port = 0;

private:
    static int Bind(int type, int port)
    {
        const int fd = socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return fd;
        if (fd >= 0)
            close(fd);
        return -1;
    }
    int tcp = -1;
    int udp = -1;
};

} // namespace

// The command line's host only searches and opens the create screen: the port is taken when the
// game is created there, so one held by another program does not stop the start. A join names a
// host to connect to; without one the start fails with code 3.
TEST_F(Program, TheCommandLineHostOpensTheCreateScreenAndAJoinWithoutAHostEndsWithCode3)
{
    const TakenPort taken;
    ASSERT_NE(taken.port, 0);
    EXPECT_EQ(Run("+host x +name me +port " + std::to_string(taken.port),
                  "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_FRAMES=20"),
              0);
    EXPECT_EQ(Log().find("IniDP"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Find Server"), std::string::npos) << Log();
    EXPECT_EQ(Run("+join +name me +port " + std::to_string(taken.port),
                  "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_FRAMES=20"),
              3);
    EXPECT_NE(Log().find("Client cannot join to game"), std::string::npos) << Log();
}

TEST_F(Program, RunsFramesAndQuitsCleanly)
{
    EXPECT_EQ(Run("+video 0", "KORVELA_TEST_FRAMES=20"), 0);
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
}

namespace {

// A 24-bit BMP the program wrote, as rows from the top of the screen.
struct TShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, top row first
};

bool ReadShot(const std::vector<std::uint8_t>& bmp, TShot& shot)
{
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 24)
        return false;
    shot.width = bmp[18] | bmp[19] << 8;
    shot.height = bmp[22] | bmp[23] << 8;
    const std::size_t row = (static_cast<std::size_t>(shot.width) * 3 + 3) & ~std::size_t{3};
    if (shot.width <= 0 || shot.height <= 0 || bmp.size() < 54 + row * shot.height)
        return false;
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint8_t* p = &bmp[54 + (shot.height - 1 - y) * row + 3 * x];
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x] = p[0] | p[1] << 8 | p[2] << 16;
        }
    return true;
}

// Pixels of the resource bar's text colour, RGB (255, 247, 153) as a 16-bit screen shows it, in
// the box of one of the bar's six numbers (laid out for a screen 1024 pixels wide) at its top.
int ResourceBarPixels(const TShot& shot, int layoutX)
{
    const int x0 = layoutX * shot.width / 1024;
    int count = 0;
    for (int y = 0; y < 30 && y < shot.height; ++y)
        for (int x = x0; x < x0 + 60 && x < shot.width; ++x) {
            const std::uint32_t c = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
            const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            if (r >= 240 && g >= 235 && b >= 140 && b <= 170)
                ++count;
        }
    return count;
}

// What the map shows in the band of the screen above the interface: how many pixels are not
// black, and how many colours they take. The cursor is a few hundred pixels of a few colours, so a
// frame whose map is not drawn cannot reach the limits below with it.
struct TMapBand {
    std::size_t lit = 0;
    std::size_t colours = 0;
    std::size_t pixels = 0;
};

TMapBand MapBand(const TShot& shot)
{
    TMapBand band;
    std::vector<bool> seen(1u << 24);
    for (int y = shot.height / 10; y < shot.height * 6 / 10; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t c = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
            ++band.pixels;
            if (c == 0)
                continue;
            ++band.lit;
            if (!seen[c]) {
                seen[c] = true;
                ++band.colours;
            }
        }
    return band;
}

std::vector<std::string> SampleGames()
{
    std::vector<std::string> games = sampledata::SampleMissionPaths();
    games.push_back("Maps\\Hills.dat");
    return games;
}

// One game a case, so that each stays short.
class PlayedGame : public Program, public ::testing::WithParamInterface<std::string> {};

} // namespace

TEST_P(PlayedGame, ShowsTheMapInItsLastFrame)
{
    const std::string& played = GetParam();
    // Seeded, so that the same script draws the same frame: a game started without a seed takes
    // the calendar time and so do its random choices.
    const std::string env = "KORVELA_TEST_MISSION='" + played + "' KORVELA_TEST_SEED=1 KORVELA_TEST_FRAMES=120 "
                            "KORVELA_TEST_SHOT=shot.bmp";
    EXPECT_EQ(Run("+video 0", env), 0) << played;
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << played << ": " << Log();
    TShot shot;
    ASSERT_TRUE(ReadShot(testsupport::ReadAll(game / "shot.bmp"), shot)) << played;
    const TMapBand band = MapBand(shot);
    EXPECT_GT(band.lit, band.pixels / 4) << played << ": the map is not drawn";
    EXPECT_GT(band.colours, 64u) << played << ": the map is a few flat colours";
    // The local player's gold, food, wood, iron and oil, then the population.
    for (int x : {109, 242, 384, 670, 807, 940})
        EXPECT_GT(ResourceBarPixels(shot, x), 0) << played << ": no resource number at " << x;
}

INSTANTIATE_TEST_SUITE_P(SampleGames, PlayedGame, ::testing::ValuesIn(SampleGames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

namespace {

// Pixels of the map band in the colours of a shell crater's bowl: very dark, reddish brown. The
// fog's rim darkens the ground to such colours too, so a count means something only against a
// picture of the same view.
std::size_t CraterPixels(const TShot& shot)
{
    std::size_t n = 0;
    for (int y = shot.height / 10; y < shot.height * 6 / 10; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t c = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
            const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            if (c != 0 && r < 48 && g < 32 && b < 32 && r > b)
                ++n;
        }
    return n;
}

} // namespace

// Two batteries of mortars in reach of each other (the battle map's own mission): the shells they
// trade burst and leave craters
// in the opening view. The same view before the first volley is the measure.
TEST_F(Program, ASampleBattleLeavesCratersInItsPicture)
{
    const std::string battle = "KORVELA_TEST_MISSION='Data\\Campaigns\\Western\\Guns.mis' KORVELA_TEST_SEED=1 ";
    // The mortars shell the enemy's buildings in reach from the start: the first volley lands a
    // little after frame 60 when their pictures load at once, later on a busy machine, never
    // earlier; 600 frames leave room for several.
    ASSERT_EQ(Run("+video 0", battle + "KORVELA_TEST_FRAMES=50 KORVELA_TEST_SHOT=before.bmp"), 0) << Log();
    ASSERT_EQ(Run("+video 0", battle + "KORVELA_TEST_FRAMES=600 KORVELA_TEST_SHOT=after.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    TShot before, after;
    ASSERT_TRUE(ReadShot(testsupport::ReadAll(game / "before.bmp"), before));
    ASSERT_TRUE(ReadShot(testsupport::ReadAll(game / "after.bmp"), after));
    const std::size_t quiet = CraterPixels(before), shelled = CraterPixels(after);
    // A crater's dark bowl is some tens of such pixels; one volley leaves several in view.
    EXPECT_GT(shelled, quiet + 100) << "before the volleys " << quiet << ", after " << shelled;
}

TEST_F(Program, TheUnitsFileListsWhereThePlayersUnitsStand)
{
    const std::string env = "KORVELA_TEST_MISSION='Data\\Campaigns\\Sample\\Coast.mis' KORVELA_TEST_FRAMES=20 "
                            "KORVELA_TEST_UNITS=units.txt";
    ASSERT_EQ(Run("+video 0", env), 0) << Log();
    const std::string text = testsupport::ReadText(game / "units.txt");
    // Eight players of five workers each: player, unique id, x and y.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 40) << text;
    unsigned player = 9;
    unsigned id = 0;
    double x = 0.0;
    double y = 0.0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%u %u %lf %lf", &player, &id, &x, &y), 4) << text;
    EXPECT_EQ(player, 0u);
    EXPECT_GT(x, 0.0);
    EXPECT_GT(y, 0.0);
}

// A map that holds pieces of the second trench system, played with the trench option: the pieces
// the map lays stand in the game's picture, and again in the picture of its save loaded. The same map without them, from the same seed and the
// same frame, is the measure; a row of crossings below the first town hall, where the opening view
// looks.
TEST_F(Program, TheTrenchPiecesAMapHoldsStandInAGameWithTheTrenchOption)
{
    sampledata::SampleMap map = sampledata::MakeTestMap();
    const sampledata::SampleMap bare = map;
    ASSERT_FALSE(map.data.houses[0].empty());
    const TMapHouseRecord& hall = map.data.houses[0][0];
    constexpr std::uint16_t kCross = 11000 + 14;
    int laid = 0;
    for (int dy = 6; dy <= 7; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int x = hall.x + dx, y = hall.y + dy;
            if (x < 2 || y < 2 || x >= map.data.width - 2 || y >= map.data.height - 2)
                continue;
            TMapFileCell& c = map.data.cells[static_cast<std::size_t>(y) * map.data.width + x];
            if (c.object == 0) {
                c.object = kCross;
                ++laid;
            }
        }
    ASSERT_GT(laid, 6);
    for (const auto& [name, m] : {std::pair<const char*, const sampledata::SampleMap*>{"Dug.dat", &map}, std::pair<const char*, const sampledata::SampleMap*>{"Bare.dat", &bare}}) {
        const std::vector<std::uint8_t> file = sampledata::BuildMapFile(m->data, m->tail, true);
        ASSERT_FALSE(file.empty());
        testsupport::WriteText(game / (std::string("Maps/") + name), std::string(file.begin(), file.end()));
    }
    // Each game is also saved, and its save played again with the option: the pieces come back.
    testsupport::WriteText(game / "save.txt", "20 key F5\n");
    const std::string common = "KORVELA_TEST_SEED=3 KORVELA_TEST_FRAMES=40 KORVELA_TEST_INPUT=save.txt ";
    for (const char* name : {"Dug", "Bare"}) {
        const std::string shot = std::string(name) == "Dug" ? "dug.bmp" : "bare.bmp";
        ASSERT_EQ(Run("+video 0 +trench 1",
                      common + "KORVELA_TEST_MISSION='Maps\\" + name + ".dat' KORVELA_TEST_SHOT=" + shot),
                  0)
            << Log();
        EXPECT_EQ(Log().find("trench"), std::string::npos) << Log();
        ASSERT_TRUE(std::filesystem::exists(game / "Save/QuickSave.svg")) << name;
        std::filesystem::rename(game / "Save/QuickSave.svg", game / (std::string("Save/") + name + ".svg"));
    }
    for (const char* name : {"Dug", "Bare"}) {
        ASSERT_EQ(Run("+video 0 +trench 1", "KORVELA_TEST_FRAMES=20 KORVELA_TEST_MISSION='Save\\" + std::string(name) +
                                                ".svg' KORVELA_TEST_SHOT=" + name + "Loaded.bmp"),
                  0)
            << Log();
        EXPECT_EQ(Log().find("trench"), std::string::npos) << Log();
    }
    if (const char* keep = std::getenv("KORVELA_TRENCH_SHOTS"))
        for (const char* shot : {"dug.bmp", "bare.bmp", "DugLoaded.bmp", "BareLoaded.bmp"})
            std::system(("cp '" + (game / shot) + "' '" + keep + "/'").c_str());
    const auto differing = [this](const char* a, const char* b) {
        TShot one, other;
        EXPECT_TRUE(ReadShot(testsupport::ReadAll(game / a), one));
        EXPECT_TRUE(ReadShot(testsupport::ReadAll(game / b), other));
        EXPECT_EQ(one.pixels.size(), other.pixels.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < one.pixels.size() && i < other.pixels.size(); ++i)
            differ += one.pixels[i] != other.pixels[i] ? 1 : 0;
        return differ;
    };
    // A piece's sandbag rim and channel cover some hundreds of pixels.
    const std::size_t played = differing("dug.bmp", "bare.bmp");
    EXPECT_GT(played, static_cast<std::size_t>(laid) * 200) << played << " pixels differ";
    // The save loaded shows what the game showed, not holes where the pieces stood: what differs
    // is the game's few frames of life and the message line, not the pieces.
    const std::size_t loaded = differing("DugLoaded.bmp", "dug.bmp");
    EXPECT_LT(loaded, played / 4) << loaded << " pixels differ from the game that was saved";
    EXPECT_GT(differing("DugLoaded.bmp", "BareLoaded.bmp"), static_cast<std::size_t>(laid) * 200);
}

} // namespace korvela_exe_test
