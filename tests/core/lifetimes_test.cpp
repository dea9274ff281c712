// The lifetimes' registry: the order a lifetime's begin and end reset its modules in, an outer
// lifetime's end ending the inner ones first, a module joined twice, a module refused, and the
// listing the lifetime tests compare.
#include "core/lifetimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/wiring.h"
#include "test_support.h"

namespace lifetimes_test {

namespace {

class Lifetimes : public ::testing::Test {
protected:
    // The registry holds only the test's modules; the wiring's come back after it.
    void SetUp() override { ForgetLifetimeModules(); }
    void TearDown() override
    {
        ForgetLifetimeModules();
        WireServices();
    }
    void Join(const std::string& name, TLifetime lifetime, int* value = nullptr)
    {
        ASSERT_TRUE(JoinLifetime({name, lifetime,
                                  [this, name, value] {
                                      resets.push_back(name);
                                      if (value != nullptr)
                                          *value = 0;
                                  },
                                  [name, value](std::vector<std::string>& lines) {
                                      lines.push_back(name + " " + std::to_string(value ? *value : -1));
                                  }}));
    }
    std::vector<std::string> resets;
};

} // namespace

TEST_F(Lifetimes, BeginResetsInJoinOrderEndInReverseAndAnOuterEndEndsTheOpenInnerOnesFirst)
{
    Join("fog", TLifetime::Game);
    Join("ports", TLifetime::Map);
    Join("menus", TLifetime::FrontEnd);
    Join("view", TLifetime::Game);
    Join("trenches", TLifetime::Map);

    BeginLifetime(TLifetime::Game);
    EXPECT_EQ(resets, (std::vector<std::string>{"fog", "view"}));
    EXPECT_TRUE(LifetimeOpen(TLifetime::Game));
    resets.clear();
    BeginLifetime(TLifetime::Map);
    EXPECT_EQ(resets, (std::vector<std::string>{"ports", "trenches"}));
    resets.clear();

    // The game's end takes its map with it, the map's modules first.
    EndLifetime(TLifetime::Game);
    EXPECT_EQ(resets, (std::vector<std::string>{"trenches", "ports", "view", "fog"}));
    EXPECT_FALSE(LifetimeOpen(TLifetime::Game));
    EXPECT_FALSE(LifetimeOpen(TLifetime::Map));
    resets.clear();

    // A closed inner lifetime is not ended again; a closed lifetime's own end still resets it
    // (a teardown after a start that failed half-way).
    EndLifetime(TLifetime::FrontEnd);
    EXPECT_EQ(resets, (std::vector<std::string>{"menus"}));
    resets.clear();
    EndLifetime(TLifetime::Map);
    EXPECT_EQ(resets, (std::vector<std::string>{"trenches", "ports"}));
    EXPECT_EQ(LifetimeModules(TLifetime::Game), (std::vector<std::string>{"fog", "view"}));
    EXPECT_TRUE(LifetimeModules(TLifetime::Program).empty());
    // Only a begin counts: a watcher tells a new game from the one it saw by the count.
    EXPECT_EQ(LifetimeBegins(TLifetime::Game), 1u);
    EXPECT_EQ(LifetimeBegins(TLifetime::Map), 1u);
    EXPECT_EQ(LifetimeBegins(TLifetime::FrontEnd), 0u);
    EXPECT_EQ(LifetimeBegins(static_cast<TLifetime>(LIFETIME_COUNT)), 0u);
}

TEST_F(Lifetimes, AModuleJoinedAgainIsReplacedInPlaceAndABadOneIsRefused)
{
    int first = 5, second = 7;
    Join("a", TLifetime::Game, &first);
    Join("b", TLifetime::Game);
    Join("a", TLifetime::Game, &second);
    EXPECT_EQ(LifetimeModules(TLifetime::Game), (std::vector<std::string>{"a", "b"}));
    BeginLifetime(TLifetime::Game);
    EXPECT_EQ(first, 5) << "the replaced module's reset no longer runs";
    EXPECT_EQ(second, 0);

    const struct {
        const char* what;
        TLifetimeModule module;
    } bad[] = {
        {"no name", {"", TLifetime::Game, [] {}, {}}},
        {"no reset", {"c", TLifetime::Game, {}, {}}},
        {"no lifetime", {"d", static_cast<TLifetime>(LIFETIME_COUNT), [] {}, {}}},
    };
    for (const auto& b : bad) {
        testsupport::WriteText("ReportError.log", "");
        EXPECT_FALSE(JoinLifetime(b.module)) << b.what;
        EXPECT_NE(testsupport::ReadText("ReportError.log").find("JoinLifetime"), std::string::npos) << b.what;
    }
    EXPECT_EQ(LifetimeModules(TLifetime::Game), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Lifetimes, TheListingNamesEachModuleOfTheLifetimeBeforeItsLines)
{
    int ports = 3, fog = 4;
    Join("ports", TLifetime::Map, &ports);
    Join("fog", TLifetime::Game, &fog);
    ASSERT_TRUE(JoinLifetime({"quiet", TLifetime::Map, [] {}, {}}));
    EXPECT_EQ(LifetimeStateListing(TLifetime::Map), "[ports]\nports 3\n[quiet]\n");
    EXPECT_EQ(LifetimeStateListing(TLifetime::Game), "[fog]\nfog 4\n");
    EXPECT_EQ(std::string(LifetimeName(TLifetime::FrontEnd)), "front end");
}

// The wiring joins every module once, in the same order however often it runs.
TEST_F(Lifetimes, TheWiringJoinsTheSameModulesWhenItRunsAgain)
{
    WireServices();
    std::vector<std::vector<std::string>> once;
    for (int l = 0; l < LIFETIME_COUNT; ++l)
        once.push_back(LifetimeModules(static_cast<TLifetime>(l)));
    WireServices();
    for (int l = 0; l < LIFETIME_COUNT; ++l)
        EXPECT_EQ(LifetimeModules(static_cast<TLifetime>(l)), once[l]) << LifetimeName(static_cast<TLifetime>(l));
    EXPECT_NE(std::find(once[0].begin(), once[0].end(), "music"), once[0].end());
    for (const char* name : {"chosen game", "campaign screens", "profile store"})
        EXPECT_NE(std::find(once[1].begin(), once[1].end(), name), once[1].end()) << name;
    for (const char* name : {"game", "advisor rows", "view", "fog", "editor"})
        EXPECT_NE(std::find(once[2].begin(), once[2].end(), name), once[2].end()) << name;
    for (const char* name : {"port points", "ground pictures", "trench list", "trench pieces", "water grid"})
        EXPECT_NE(std::find(once[3].begin(), once[3].end(), name), once[3].end()) << name;
}

} // namespace lifetimes_test
