// Mission files and random maps: the reader's refusals, the header's terminators, and what a
// mission or a random map gives the players (nations, teams, levels, resources, conditions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/game_folder_fixture.h"
#include "core/random_table.h"
#include "game/game_load.h"
#include "game/mission.h"
#include "missions.h"
#include "sample_game.h"
#include "ui/setup_screen.h"
#include "world/map/map_file.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"

namespace mission_test {

namespace {

// Every value says which row and slot it came from, so a mixed-up index shows in a failed check.
// The war template of slot i is i, and resource k of slot i is 100 * (k + 1) + i: row 2 of slot 1
// holds 301. Only slot 1 has a team, number 0; the others hold 255.
sampledata::MissionRecord TwoPlayerMission()
{
    sampledata::MissionRecord m;
    m.title = u"Title";
    m.briefing = u"Briefing";
    m.mapName = "Test.dat";
    for (int i = 0; i < 8; ++i) {
        m.players.warTemplate[i] = static_cast<std::uint8_t>(i);
        m.players.team[i] = static_cast<std::uint8_t>(i == 1 ? 0 : 255);
        for (int k = 0; k < 5; ++k)
            m.players.resources[k][i] = 100.0f * (k + 1) + i;
    }
    return m;
}

// The map loader replaced by a recorder that creates the players the map would have.
class MissionTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // The copy has to be taken before the first assignment below, because s refers to the
        // global services themselves and TearDown puts this copy back.
        saved = MissionServices();
        TMissionServices& s = MissionServices();
        // The arguments are recorded before failMap is looked at, so a failing map still leaves
        // its name behind. The failure returns before the heap is cleared, and no player is
        // created then.
        s.LoadMap = [this](const char* name, const TMapStartRecord* start) {
            mapName = name;
            hadStart = start != nullptr;
            // The record is copied so that a test can look at it after the load. Without a start
            // record the old contents stay, so hadStart has to be checked first.
            if (start)
                startRecord = *start;
            if (failMap)
                return false;
            ClearGlobalHeap();
            for (int i = 0; i < mapPlayers; ++i) {
                TMapPlayerRecord r;
                r.nation = static_cast<std::uint8_t>(i % 5);
                // With a start record the slot's own kind is used, 0 being replaced by 1. Without
                // one, slot 0 gets 4, the local player, and the other slots get 3.
                const std::uint8_t kind = start ? (start->slots[i].kind ? start->slots[i].kind : 1) : (i == 0 ? 4 : 3);
                CreateMapPlayer(r, kind);
            }
            return true;
        };
        s.ShowBriefing = [this](const std::u16string& text) { briefing = text; };
        s.PrepareMissionPath = [this](TGameSetup&) { ++prepared; };
        s.ProfileName = [] { return std::u16string(); };
        // A fixed clock makes the reseeding predictable: the random map test expects exactly 1234
        // as the new seed.
        s.CalendarSeconds = [] { return 1234u; };
        MyPlayer = 0;
        g_GameType = 0;
        g_GameMode = 0;
        g_StartResources = 1;
        g_bLandMap = 1;
        g_PortPoints.clear();
        // Each table entry holds its own index, so the draws that start at index 100 give 100,
        // 101, 102 and so on. A nation drawn mod 5 can then be worked out by hand: 0, 1, 2.
        for (std::size_t i = 0; i < kRandTableSize; ++i)
            g_RandTable[i] = static_cast<std::uint16_t>(i);
        g_RandIndex = 100;
    }
    // The replaced services capture this fixture, so they must be out of the global table before
    // the fixture is destroyed. The players and the map are released first, while the test folder
    // is still there.
    void TearDown() override
    {
        ClearGlobalHeap();
        FreeHousesAndUnitsMap();
        MissionServices() = saved;
        GameFolderTest::TearDown();
    }
    // Returns the bare name and not the full path, so the loaders under test get a path relative
    // to the test folder.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        testsupport::WriteText(dir / name, std::string(bytes.begin(), bytes.end()));
        return name;
    }

    TMissionServices saved;
    // Stays empty until the map loader is called, which lets a test prove that a refused mission
    // never got that far.
    std::string mapName;
    bool hadStart = false;
    TMapStartRecord startRecord;
    bool failMap = false;
    // Number of players the recorder creates. A test that reads g_Strateg[2] has to raise it to 3
    // before loading.
    int mapPlayers = 2;
    int prepared = 0;
    std::u16string briefing;
};

} // namespace

TEST(MissionPath, ExtensionIsComparedCaseSensitively)
{
    // The edge cases are a name that is nothing but the extension, which is accepted, and a
    // trailing blank or a null path, which are refused.
    const struct {
        const char* path;
        bool ok;
    } cases[] = {{"a.mis", true}, {"Data\\Campaigns\\x\\b.mis", true}, {"a.MIS", false}, {"a.Mis", false},
                 {".mis", true}, {"mis", false}, {"a.mi", false}, {"a.mis ", false}, {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsMissionPath(c.path), c.ok) << (c.path ? c.path : "null");
}

TEST_F(MissionTest, HeaderReaderForcesTheTerminators)
{
    sampledata::MissionRecord m = TwoPlayerMission();
    const std::u16string full80(80, u'T');
    const std::u16string full1000(1000, u'B');
    std::vector<std::uint8_t> file = sampledata::BuildMissionFile(m);
    // The writer keeps terminators; the file here fills both fields to their last character.
    for (std::size_t c = 0; c < 80; ++c)
        file[MISSION_TITLE_OFFSET + 2 * c] = 'T';
    // Two bytes per character with the low byte first: only the low byte is written, and the high
    // byte stays zero for these plain letters.
    for (std::size_t c = 0; c < 1000; ++c)
        file[MISSION_BRIEFING_OFFSET + 2 * c] = 'B';
    const std::string path = Write("full.mis", file);
    TMissionHeader header;
    ASSERT_TRUE(ReadMissionHeader(path.c_str(), header));
    // The last of the 80 characters gives way to the terminator, so 79 remain; in the same way the
    // briefing keeps 999 of its 1000.
    EXPECT_EQ(header.Title(), full80.substr(0, 79));
    EXPECT_EQ(header.Briefing(), full1000.substr(0, 999));
    EXPECT_EQ(header.MapName(), "Test.dat");

    // The bytes are the ones just read successfully, so only the extension's case can be the
    // reason for the refusal.
    EXPECT_FALSE(ReadMissionHeader(Write("full.MIS", file).c_str(), header));
    EXPECT_FALSE(ReadMissionHeader("missing.mis", header));
}

TEST_F(MissionTest, ShortOrInconsistentFilesAreRefusedWithALoggedError)
{
    sampledata::MissionRecord m = TwoPlayerMission();
    m.conditions[1].push_back(sampledata::SampleConditionRecord(1));
    const std::vector<std::uint8_t> good = sampledata::BuildMissionFile(m);
    // Each case ends one byte short of a boundary: the header, the player block, the whole file.
    // Only player 1 has a condition record, so the last cut falls into that record and the error
    // has to name player 1.
    const struct {
        const char* label;
        std::size_t keep;
        const char* logged;
    } cases[] = {
        {"header", MISSION_HEADER_SIZE - 1, "cut short in its header"},
        {"player block", MISSION_CONDITIONS_OFFSET - 1, "cut short in its player block"},
        {"conditions", good.size() - 1, "condition records of player 1"},
    };
    for (const auto& c : cases) {
        // The log is emptied for each case, otherwise a message from an earlier case could satisfy
        // the check.
        testsupport::WriteText("ReportError.log", "");
        const std::string path = Write(std::string(c.label) + ".mis", {good.begin(), good.begin() + c.keep});
        TMissionHeader header;
        EXPECT_FALSE(LoadMission(path.c_str(), header, nullptr)) << c.label;
        EXPECT_TRUE(Logged(c.logged)) << c.label << ": " << Log();
        // mapName is not reset between the cases, so one case that reaches the map loader makes
        // the later ones fail here too.
        EXPECT_TRUE(mapName.empty()) << c.label << ": the world was touched";
    }
    // A wrong extension or a missing file is refused without a word; the caller logs.
    testsupport::WriteText("ReportError.log", "");
    TMissionHeader header;
    EXPECT_FALSE(LoadMission(Write("x.MIS", good).c_str(), header, nullptr));
    EXPECT_FALSE(LoadMission("nothing.mis", header, nullptr));
    EXPECT_EQ(Log(), "");
}

TEST_F(MissionTest, AMissionGivesEachPlayerItsBlock)
{
    sampledata::MissionRecord m = TwoPlayerMission();
    m.conditions[0].push_back(sampledata::SampleConditionRecord(1));
    m.conditions[0].push_back(sampledata::SampleConditionRecord(2));
    const std::string path = Write("two.mis", sampledata::BuildMissionFile(m));
    TMissionHeader header;
    ASSERT_TRUE(LoadMission(path.c_str(), header, nullptr)) << Log();
    EXPECT_EQ(mapName, "Test.dat");
    // A null setup means a single-player mission: the map loader gets no start record, and the
    // recorder falls back to kinds 4 and 3.
    EXPECT_FALSE(hadStart);
    EXPECT_EQ(g_MissionTitle, u"Title");
    EXPECT_EQ(briefing, u"Briefing");
    ASSERT_EQ(g_wNumPlayer, 2);

    const TStrateg& p0 = *g_Strateg[0];
    const TStrateg& p1 = *g_Strateg[1];
    EXPECT_EQ(p0.Name, u"1"); // no profile name
    // The local player (level byte 4) plays template 2 whatever the block says.
    EXPECT_EQ(p0.WarTemplate, 2);
    EXPECT_EQ(p1.WarTemplate, 1);
    EXPECT_EQ(p1.GroupManager->WarTemplate, 1);
    EXPECT_EQ(p0.Team, 255);
    EXPECT_EQ(p1.Team, 0);
    // File order of the five arrays is slots 0, 2, 4, 3, 1.
    for (int k = 0; k < 5; ++k) {
        // For player 1 the five values run 101, 201, 301, 401, 501, so a swapped row or a
        // neighbour's column is caught.
        EXPECT_DOUBLE_EQ(p1.Res[k].spendable, m.players.resources[k][1]) << k;
        EXPECT_DOUBLE_EQ(p1.Res[k].recorded, p1.Res[k].spendable) << k;
    }
    ASSERT_EQ(p0.ConditionCount, 2);
    ASSERT_EQ(p0.Conditions.size(), 2 * MISSION_CONDITION_RECORD_SIZE);
    for (std::size_t r = 0; r < 2; ++r) {
        const std::uint8_t* rec = p0.Conditions.data() + r * MISSION_CONDITION_RECORD_SIZE;
        EXPECT_EQ(rec[0], 0) << "done flag cleared";
        EXPECT_EQ(rec[1], r + 1) << "the rest kept";
        std::uint32_t counter = 0;
        // The counter sits at a byte offset inside a plain byte buffer, so it is copied out rather
        // than read through a cast pointer, which could be misaligned.
        std::memcpy(&counter, rec + MISSION_CONDITION_COUNTER_OFFSET, 4);
        EXPECT_EQ(counter, 0u) << "running counter cleared";
    }
    EXPECT_EQ(p1.ConditionCount, 0);
    EXPECT_TRUE(p1.Conditions.empty());
    EXPECT_EQ(p0.MissionStage, 1);
    EXPECT_EQ(g_RandIndex, 100) << "a single-player mission draws nothing";
}

TEST_F(MissionTest, ANetworkMissionDrawsRandomNationsInPlayerOrderBeforeTheMap)
{
    const std::string path = Write("net.mis", sampledata::BuildMissionFile(TwoPlayerMission()));
    TGameSetup setup;
    setup.PlayerCount() = 2;
    // Nation 5 asks for a random one. Slots 0, 2, 3, 5 and 7 hold it and draw 100 to 104, which
    // mod 5 gives 0, 1, 2, 3, 4; slots 1, 4 and 6 keep 2, 0 and 1. All eight slots are drawn
    // although only two play, which is why the index ends at 105.
    const std::uint8_t nations[8] = {5, 2, 5, 5, 0, 5, 1, 5};
    for (int i = 0; i < 8; ++i)
        setup.Nation(i) = nations[i];
    setup.Level(0) = 4;
    setup.Level(1) = 7; // above 3: level 2
    setup.Team(0) = 0;  // none
    setup.Team(1) = 3;
    g_StartResources = 2;
    g_GameMode = GAME_MODE_EXTRA_OIL;
    TMissionHeader header;
    ASSERT_TRUE(LoadMission(path.c_str(), header, &setup)) << Log();
    // Five draws, values 100..104 of the table, mod 5, in player order.
    const std::uint8_t drawn[8] = {0, 2, 1, 2, 0, 3, 1, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(setup.Nation(i), drawn[i]) << i;
    EXPECT_EQ(g_RandIndex, 105);
    ASSERT_TRUE(hadStart);
    // The drawn nation is already in the start record, which shows that the drawing comes before
    // the map is loaded.
    EXPECT_EQ(startRecord.slots[2].nation, 1);
    // The start record carries the level as it was set up; the reduction of 7 to 2 shows only in
    // the group manager's HardLevel.
    EXPECT_EQ(startRecord.slots[1].kind, 7);
    EXPECT_EQ(startRecord.slots[2].kind, 0) << "beyond the player count";

    const TStrateg& p0 = *g_Strateg[0];
    const TStrateg& p1 = *g_Strateg[1];
    EXPECT_EQ(p0.Team, 255);
    // Setup teams count from 1 and the player's from 0, so 3 becomes 2, while 0 becomes 255, no
    // team.
    EXPECT_EQ(p1.Team, 2);
    EXPECT_EQ(p1.GroupManager->HardLevel, 2);
    EXPECT_EQ(p1.WarTemplate, 2) << "a network template below 2 becomes 2";
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(p1.Res[k].spendable, 100000.0) << k;
    // Start level 2 gives 100000 and the game mode adds 200000 here. A random map adds only 100000
    // at the same level, so the two expectations are not interchangeable.
    EXPECT_DOUBLE_EQ(p1.Res[4].spendable, 300000.0) << "game mode 3 adds to slot 4";
}

TEST_F(MissionTest, ANetworkMissionOnASeaMapPlaysTheNavalTemplates)
{
    const std::string path = Write("sea.mis", sampledata::BuildMissionFile(TwoPlayerMission()));
    for (const bool ports : {false, true}) {
        TGameSetup setup;
        setup.PlayerCount() = 2;
        // The sea flag and the port points are set inside the map loader, so the template can be
        // right only if it is chosen after the map has loaded. The lambda holds ports by reference
        // and is good for its own pass only; the next pass replaces it.
        MissionServices().LoadMap = [&](const char*, const TMapStartRecord*) {
            ClearGlobalHeap();
            CreateMapPlayer({}, 4);
            CreateMapPlayer({}, 3);
            g_bLandMap = 0;
            g_PortPoints.assign(ports ? 1 : 0, TPortPoint{});
            return true;
        };
        TMissionHeader header;
        ASSERT_TRUE(LoadMission(path.c_str(), header, &setup));
        // The file gives player 1 template 1, so both 4 and 5 come from the map: 5 when it has a
        // port point, 4 when it has none.
        EXPECT_EQ(g_Strateg[1]->WarTemplate, ports ? 5 : 4);
        EXPECT_EQ(g_Strateg[1]->GroupManager->WarTemplate, ports ? 5 : 4);
    }
}

TEST_F(MissionTest, AMapThatFailsEndsTheMission)
{
    failMap = true;
    const std::string path = Write("m.mis", sampledata::BuildMissionFile(TwoPlayerMission()));
    TMissionHeader header;
    EXPECT_FALSE(LoadMission(path.c_str(), header, nullptr));
    EXPECT_TRUE(Logged("MapInit() FAILED"));
    // The random map uses the same map loader, so the same failure has to end it as well.
    EXPECT_FALSE(LoadRandomMap());
}

TEST_F(MissionTest, RandomMapDrawsNationsFromTheOldTableThenReseeds)
{
    std::snprintf(g_RandomMapName, sizeof g_RandomMapName, "Hills.dat");
    g_SetupPlayerCount = 3;
    const std::uint8_t nations[3] = {5, 1, 5};
    for (int i = 0; i < 3; ++i) {
        g_SetupPlayers[i] = {};
        g_SetupPlayers[i].name[0] = static_cast<char16_t>(u'A' + i);
        g_SetupPlayers[i].nation = nations[i];
        g_SetupPlayers[i].colour = static_cast<std::uint8_t>(7 - i);
        g_SetupPlayers[i].team = static_cast<std::uint8_t>(i + 1);
        g_SetupPlayers[i].level = static_cast<std::uint8_t>(i == 0 ? 4 : i);
    }
    mapPlayers = 3;
    ASSERT_TRUE(LoadRandomMap()) << Log();
    // Slots 0 and 2 ask for a random nation and draw 100 and 101. These results hold only while
    // the fixture's table is in place, so the draws must come before the reseeding.
    EXPECT_EQ(g_SetupPlayers[0].nation, 0) << "100 mod 5";
    EXPECT_EQ(g_SetupPlayers[2].nation, 1) << "101 mod 5";
    EXPECT_EQ(g_RandSeed, 1234u);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(mapName, "Hills.dat");
    ASSERT_TRUE(hadStart);
    EXPECT_EQ(startRecord.slots[1].kind, 1);
    // The start record keeps the team number as set up, counted from 1.
    EXPECT_EQ(startRecord.slots[2].team, 3);
    EXPECT_EQ(startRecord.slots[3].kind, 0);
    EXPECT_EQ(startRecord.slots[3].team, 255) << "empty slots keep 255";
    EXPECT_EQ(std::u16string(startRecord.slots[3].name), u"ERROR");
    EXPECT_EQ(std::u16string(startRecord.slots[1].name), u"B");
    for (int i = 0; i < 3; ++i) {
        const TStrateg& p = *g_Strateg[i];
        EXPECT_EQ(p.WarTemplate, 2);
        EXPECT_EQ(p.GroupManager->HardLevel, i == 0 ? 2 : i) << "level 4 gives 2";
        EXPECT_EQ(p.ConditionCount, 0);
        EXPECT_DOUBLE_EQ(p.Res[0].spendable, 10000.0);
    }
}

TEST_F(MissionTest, RandomMapResourcesFollowTheLevelAndGameMode)
{
    std::snprintf(g_RandomMapName, sizeof g_RandomMapName, "Test.dat");
    g_SetupPlayerCount = 2;
    // Levels 0, 1 and 2 give 1000, 10000 and 100000, and 9 counts as 2. Game mode 3 adds 10000,
    // 50000 or 100000 to slot 4 alone, so level 1 ends at 60000 there. Slot 1 stands for the slots
    // without the addition.
    const struct {
        std::uint8_t level;
        std::uint32_t gameMode;
        double each;
        double slot4;
    } cases[] = {{0, 0, 1000, 1000},       {1, 0, 10000, 10000},    {2, 0, 100000, 100000},
                 {0, 3, 1000, 11000},      {1, 3, 10000, 60000},    {2, 3, 100000, 200000},
                 {9, 0, 100000, 100000}};
    for (const auto& c : cases) {
        g_StartResources = c.level;
        g_GameMode = c.gameMode;
        ASSERT_TRUE(LoadRandomMap());
        for (int p = 0; p < 2; ++p) {
            EXPECT_DOUBLE_EQ(g_Strateg[p]->Res[1].spendable, c.each) << int(c.level) << "/" << c.gameMode;
            EXPECT_DOUBLE_EQ(g_Strateg[p]->Res[4].spendable, c.slot4) << int(c.level) << "/" << c.gameMode;
            EXPECT_DOUBLE_EQ(g_Strateg[p]->Res[4].recorded, c.slot4);
        }
    }
}

// The campaigns replay the sample maps: a mission of theirs must give the computer players of a
// map the ways of war the map's own sample and network missions give them. The coast road of the
// campaigns once left out the sea-going way, so no computer player there ever built a port.
TEST_F(MissionTest, EverySampleMissionOnAMapGivesItsPlayersTheSameWaysOfWar)
{
    ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
    const std::filesystem::path root(dir.Path());
    struct Seen {
        std::string mission;
        std::vector<std::uint8_t> templates; // of the slots with a player
    };
    std::map<std::string, Seen> byMap;
    int missions = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "Data" / "Campaigns")) {
        if (entry.path().extension() != ".mis")
            continue;
        const std::vector<std::uint8_t> bytes = testsupport::ReadAll(entry.path().string());
        TMissionFile file;
        ASSERT_TRUE(ParseMissionFile(bytes, file, entry.path().string().c_str())) << entry.path();
        ++missions;
        std::vector<std::uint8_t> templates;
        // A slot counts as having a player when its first resource is above zero. The list is
        // packed, so with players in slots 0 and 3 their templates stand at positions 0 and 1.
        for (int i = 0; i < 8; ++i)
            if (file.players.resources[0][i] > 0.0f)
                templates.push_back(file.players.warTemplate[i]);
        const std::string mission = entry.path().lexically_relative(root).generic_string();
        // The first mission met on a map becomes the reference for the later ones. The directory
        // order is unspecified, so which mission that is may differ between systems.
        const auto [seen, first] = byMap.try_emplace(file.header.MapName(), Seen{mission, templates});
        if (first)
            continue;
        // Missions on one map may have different numbers of players; only the positions that both
        // have are compared.
        const std::size_t n = std::min(templates.size(), seen->second.templates.size());
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(int(templates[i]), int(seen->second.templates[i]))
                << mission << " and " << seen->second.mission << ", slot " << i;
    }
    // Guards against a test that compares nothing: if every mission had a map to itself, or none
    // were found, the loop above would pass without a single check.
    EXPECT_LT(byMap.size(), static_cast<std::size_t>(missions)) << "no two missions share a map";
}

} // namespace mission_test
