/*
 * Feeds whole command lines to ParseCommandLine and checks what comes back: the return value, the
 * global flags, the network settings in g_pNetStart and the text of the error boxes. The fixture
 * installs RecordBox as the message box, so an error ends up in g_Boxes as a string the tests can
 * compare. Because the parser leaves its results in globals, ResetCommandLine runs before and
 * after every test, and tests that try several lines in a row mostly call it between them.
 */
#include "game/command_line.h"
#include "scene/static_layer.h"
#include "world/map/trench_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"

namespace command_line_test {

namespace {

std::vector<std::string> g_Boxes;
// Joins title and text with a bar, so one string comparison covers both.
void RecordBox(const char* title, const char* text)
{
    g_Boxes.push_back(std::string(title) + "|" + text);
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommandLine();
        g_Boxes.clear();
        SetCommandLineMessageBox(RecordBox);
    }
    void TearDown() override
    {
        ResetCommandLine();
        // RecordBox writes to this file's g_Boxes, so it is not left installed for later tests.
        SetCommandLineMessageBox(nullptr);
    }
};

const std::string kUsageBox =
    "Error|Unknown format command line. Use: Korvela.exe +param_type1 param1 +param_type2_param2";

} // namespace

TEST_F(CommandLine, EmptyLineIsAccepted)
{
    EXPECT_TRUE(ParseCommandLine(nullptr));
    EXPECT_TRUE(ParseCommandLine(""));
    EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(CommandLine, FlagsAndTheirValues)
{
    ASSERT_TRUE(ParseCommandLine("+editor 1 +video 0"));
    EXPECT_EQ(g_bEditorMenu, 1);
    EXPECT_EQ(g_bPlayVideo, 0);

    // The rows pin down how values are read: "off" still counts as 1 for +video, "2" gives 0 for
    // +radeon, and +hardlevel falls to 0 for "4" and for "01". A later "+video 1" does not undo
    // "+video 0".
    struct Case {
        const char* line;
        std::uint8_t* flag;
        std::uint8_t value;
    } cases[] = {
        {"+VIDEO 0", &g_bPlayVideo, 0},       {"+video off", &g_bPlayVideo, 1}, {"+hardlevel 2", &g_HardLevel, 2},
        {"+hardlevel 4", &g_HardLevel, 0},    {"+hardlevel 01", &g_HardLevel, 0}, {"+radeon 1", &g_bRadeon, 1},
        {"+radeon 2", &g_bRadeon, 0},         {"+zbufclear yes", &g_bZBufClear, 1}, {"+trench 0", &g_bTrench, 0},
        {"+museumload x +trench 1", &g_bTrench, 1}, {"+video 0 +video 1", &g_bPlayVideo, 0},
    };
    for (const auto& c : cases) {
        // Rows share flags: the first leaves g_bPlayVideo at 0 while the second expects 1.
        ResetCommandLine();
        ASSERT_TRUE(ParseCommandLine(c.line)) << c.line;
        EXPECT_EQ(*c.flag, c.value) << c.line;
    }
    EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(CommandLine, FormatErrors)
{
    const std::string longName = "+" + std::string(200, 'n') + " 1";
    const std::string longValue = "+video " + std::string(200, 'v');
    // The limit lies between these two: a value of 199 characters passes, one of 200 is a format
    // error.
    const std::string okLength = "+video " + std::string(199, 'v');
    for (const std::string& bad : {std::string("+editor"), std::string("editor 1"), longName, longValue}) {
        g_Boxes.clear();
        EXPECT_FALSE(ParseCommandLine(bad.c_str())) << bad;
        ASSERT_EQ(g_Boxes.size(), 1u) << bad;
        EXPECT_EQ(g_Boxes[0], kUsageBox);
    }
    EXPECT_TRUE(ParseCommandLine(okLength.c_str()));
}

TEST_F(CommandLine, TwentyFirstPairIsIgnored)
{
    std::string line;
    // Pairs +x0 to +x19 use up the twenty places, so +video 0 is the twenty-first and the flag
    // keeps its 1.
    for (int i = 0; i < 20; ++i)
        line += "+x" + std::to_string(i) + " 1 ";
    line += "+video 0";
    EXPECT_TRUE(ParseCommandLine(line.c_str()));
    EXPECT_EQ(g_bPlayVideo, 1);
    EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(CommandLine, NetworkStart)
{
    ASSERT_TRUE(ParseCommandLine("+join 127.0.0.5 +name Bob"));
    ASSERT_NE(g_pNetStart, nullptr);
    EXPECT_EQ(g_pNetStart->mode, 1u);
    EXPECT_EQ(std::u16string(g_pNetStart->address), u"127.0.0.5");
    EXPECT_EQ(g_pNetStart->port, 20005);
    EXPECT_EQ(g_pNetStart->name, u"Bob");
    EXPECT_EQ(g_bNetStart, 1);
    EXPECT_EQ(g_bPlayVideo, 0);

    ResetCommandLine();
    // With both options given, the address from the first one stays.
    ASSERT_TRUE(ParseCommandLine("+connect a +join b +name c"));
    EXPECT_EQ(std::u16string(g_pNetStart->address), u"a");

    ResetCommandLine();
    // The name arrives as Windows-1251 bytes and must come out as UTF-16. The host's own value "x"
    // is not kept as an address.
    ASSERT_TRUE(ParseCommandLine("+host x +name \xC8\xE2\xE0\xED +port 3000"));
    EXPECT_EQ(g_pNetStart->mode, 0u);
    EXPECT_EQ(g_pNetStart->port, 3000);
    EXPECT_EQ(g_pNetStart->name, u"Иван");
    EXPECT_EQ(g_pNetStart->address[0], 0);

    // Too large for 16 bits, trailing letters, and zero: each falls back to the default port
    // without failing the line.
    for (const char* badPort : {"+host x +name a +port 70000", "+host x +name a +port 12ab", "+host x +name a +port 0"}) {
        ResetCommandLine();
        ASSERT_TRUE(ParseCommandLine(badPort)) << badPort;
        EXPECT_EQ(g_pNetStart->port, DEFAULT_NET_PORT) << badPort;
    }
}

TEST_F(CommandLine, IniWinsOverTheNetworkOptions)
{
    // A +host without a name fails by itself, yet passes here because +ini comes with it.
    ASSERT_TRUE(ParseCommandLine("+ini anything +host x"));
    EXPECT_EQ(g_pNetStart, nullptr);
    EXPECT_EQ(g_bNetStart, 1);
    EXPECT_EQ(g_bPlayVideo, 0);
}

TEST_F(CommandLine, MissingNameMessages)
{
    // In the last row +host comes second, yet its message is the one shown.
    struct Case {
        const char* line;
        const char* box;
    } cases[] = {
        {"+host x +port 3000", "Error|Missing parametr name for host in command line"},
        {"+join x", "Error|Missing parametr name in command line for join"},
        {"+connect x", "Error|Missing parametr name in command line for connect"},
        {"+connect x +host y", "Error|Missing parametr name for host in command line"},
    };
    for (const auto& c : cases) {
        ResetCommandLine();
        g_Boxes.clear();
        EXPECT_FALSE(ParseCommandLine(c.line)) << c.line;
        ASSERT_EQ(g_Boxes.size(), 1u);
        EXPECT_EQ(g_Boxes[0], c.box);
        EXPECT_EQ(g_pNetStart, nullptr);
    }
}

} // namespace command_line_test
