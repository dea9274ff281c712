#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "world/world_events.h"

namespace world_events_test {

namespace {

std::string LogText()
{
    std::ifstream in("ReportError.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TWorldEvent Numbered(std::uint32_t id)
{
    TWorldEvent event;
    event.id = id;
    return event;
}

} // namespace

// The floors above read the events in the order the cycle made them, each once.
TEST(WorldEvents, ATakeHandsOverEveryEventInOrderOnce)
{
    ResetWorldEvents();
    for (std::uint32_t i = 1; i <= 3; ++i)
        PostWorldEvent(Numbered(i));
    const auto events = TakeWorldEvents();
    ASSERT_EQ(events.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(events[i].id, i + 1);
    EXPECT_TRUE(TakeWorldEvents().empty());
}

// A world stepped with nobody reading its news (a tool, a test) keeps a bounded list and says once
// that it dropped some; a take starts the count again.
TEST(WorldEvents, AListNobodyTakesStopsAtItsBoundAndSaysSoOnce)
{
    ResetWorldEvents();
    std::ofstream("ReportError.log", std::ios::trunc).close();
    for (std::size_t i = 0; i < kMostWorldEvents + 10; ++i)
        PostWorldEvent(Numbered(static_cast<std::uint32_t>(i)));
    EXPECT_EQ(WorldEventCount(), kMostWorldEvents);
    const std::string log = LogText();
    const std::string line = "World events: nobody took the list";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once";
    const auto events = TakeWorldEvents();
    EXPECT_EQ(events.back().id, kMostWorldEvents - 1) << "the newest were kept in place of the oldest";
    PostWorldEvent(Numbered(7));
    EXPECT_EQ(WorldEventCount(), 1u);
    ResetWorldEvents();
    EXPECT_EQ(WorldEventCount(), 0u);
}

} // namespace world_events_test
