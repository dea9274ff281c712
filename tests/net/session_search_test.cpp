// Host searches on loopback: by address, by broadcast to several hosts sharing the discovery port
// on one machine, answers that follow the host's description, and a cancelled search whose late
// completion leaves the next search alone.
#include <gtest/gtest.h>

#include <set>

#include "net/session/session_client.h"
#include "net/session/session_server.h"
#include "net/session_fixture.h"

namespace session_search_test {

using namespace sessiontest;

namespace {

// Guid fills byte i with seed * 17 + i, so byte 0 is 17 here and 34 in kOtherApp. Bytes 8 to 11
// hold the process id in both.
const TSessionGuid kApp = Guid(1);
const TSessionGuid kOtherApp = Guid(2);

// The broadcast flag decides whether the host answers broadcast searches or only those sent to its
// address.
THostRequest Request(const TSessionGuid& app, const std::u16string& name, bool broadcast)
{
    THostRequest r;
    r.application = app;
    r.answerBroadcast = broadcast;
    r.desc.sessionName = name;
    r.desc.maxPlayers = 6;
    // Each byte gets its own value (0xA0, 0xA1 and so on), so a shifted or shortened copy in an
    // answer fails the comparison.
    for (std::size_t i = 0; i < r.desc.reserved.size(); ++i)
        r.desc.reserved[i] = static_cast<std::uint8_t>(0xA0 + i);
    return r;
}

// Works on a snapshot taken under the recorder's lock, so it may run while notices still arrive.
// The order is that of arrival: front is the oldest answer, back the newest.
std::vector<THostAnswer> Answers(TClientEvents& events, std::uint32_t handle)
{
    std::vector<THostAnswer> answers;
    for (const auto& e : events.Events())
        if (e.kind == TClientEvents::TKind::Answer && e.answer.handle == handle)
            answers.push_back(e.answer);
    return answers;
}

// Hosts of one application share its identifier, so the instance is what tells their answers
// apart.
std::size_t AnswersFrom(TClientEvents& events, std::uint32_t handle, const TSessionGuid& instance)
{
    std::size_t n = 0;
    for (const auto& a : Answers(events, handle))
        n += a.instance == instance;
    return n;
}

} // namespace

TEST(SessionSearchTest, ASearchByAddressHearsTheHostWithItsDescriptionAndAsksAgain)
{
    // The recorder is declared before the server, so it is destroyed after it and outlives its
    // notices.
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    ASSERT_TRUE(server.Host(Request(kApp, u"Coast", false)));

    TClientEvents events;
    TSessionClient client(events, LoopbackConfig());
    ASSERT_TRUE(client.Init());
    TEnumRequest request;
    request.application = kApp;
    request.address = "127.0.0.1";
    request.port = server.Port();
    const std::uint32_t handle = client.EnumHosts(request);
    ASSERT_NE(handle, 0u);
    // The search goes on until cancelled: the host answers every try.
    ASSERT_TRUE(WaitFor([&] { return Answers(events, handle).size() >= 3; }));
    // The index is valid because the wait saw three answers and the recorder only appends.
    const THostAnswer a = Answers(events, handle)[0];
    EXPECT_EQ(a.application, kApp);
    EXPECT_EQ(a.instance, server.Instance());
    EXPECT_EQ(a.sessionName, u"Coast");
    EXPECT_EQ(a.maxPlayers, 6u);
    EXPECT_EQ(a.currentPlayers, 0u);
    // The name plays no part in the reserved bytes, so an empty one gives the same pattern.
    EXPECT_EQ(a.reserved, Request(kApp, u"", false).desc.reserved);
    EXPECT_EQ(a.address, "127.0.0.1");
    EXPECT_EQ(a.port, server.Port());
    // A loose bound: the wait above gives up after 30 s, so no real round trip here can reach
    // 60000 ms.
    EXPECT_LT(a.roundTripMs, 60000u);

    // The answers follow the description and the players of the moment.
    TSessionDesc desc = server.GetApplicationDesc();
    // The change starts from the current description, so the other fields keep their values. This
    // byte goes from 0xA1 to 3.
    desc.reserved[1] = 3;
    desc.sessionName = u"Hills";
    server.SetApplicationDesc(desc);
    TClientEvents playerEvents;
    TSessionClient player(playerEvents, LoopbackConfig());
    ASSERT_TRUE(player.Init());
    TConnectRequest join;
    join.application = kApp;
    join.instance = a.instance;
    join.address = a.address;
    join.port = a.port;
    join.playerName = u"Anna";
    // Starts at a value other than the expected Ok, so an unwritten result cannot pass.
    TAsyncResult result = TAsyncResult::Busy;
    ASSERT_TRUE(playerEvents.WaitConnect(player.Connect(join), result));
    ASSERT_EQ(result, TAsyncResult::Ok);
    // Answers from before the change stay in the record, so only the newest counts, and that one
    // answer must show both the new name and the joined player.
    ASSERT_TRUE(WaitFor([&] {
        const auto answers = Answers(events, handle);
        return answers.back().currentPlayers == 1 && answers.back().sessionName == u"Hills";
    }));
    EXPECT_EQ(Answers(events, handle).back().reserved[1], 3);
}

TEST(SessionSearchTest, ABroadcastHearsEveryHostOfItsApplicationOnTheMachine)
{
    TServerEvents e1, e2, e3, e4;
    TSessionServer first(e1, LoopbackConfig());
    ASSERT_TRUE(first.Host(Request(kApp, u"First", true)));
    // The port is copied into the shared settings below, where 0 would mean picking one again.
    ASSERT_NE(first.DiscoveryPort(), 0);
    // The other hosts share the discovery port the first one picked.
    TSessionConfig shared = LoopbackConfig();
    shared.discoveryPort = first.DiscoveryPort();
    TSessionServer second(e2, shared);
    ASSERT_TRUE(second.Host(Request(kApp, u"Second", true)));
    TSessionServer foreign(e3, shared);
    ASSERT_TRUE(foreign.Host(Request(kOtherApp, u"Foreign", true)));
    // A host for the Internet answers only searches by its address.
    TSessionServer remote(e4, shared);
    ASSERT_TRUE(remote.Host(Request(kApp, u"Remote", false)));

    TClientEvents events;
    // The client needs the shared port too: its request names no address or port, which makes the
    // search a broadcast.
    TSessionClient client(events, shared);
    ASSERT_TRUE(client.Init());
    TEnumRequest request;
    request.application = kApp;
    const std::uint32_t handle = client.EnumHosts(request);
    // Two answers from each host show that one host does not take the search away from the other
    // on the shared port.
    ASSERT_TRUE(WaitFor([&] {
        return AnswersFrom(events, handle, first.Instance()) >= 2 && AnswersFrom(events, handle, second.Instance()) >= 2;
    }));
    ASSERT_TRUE(client.Cancel(handle));
    // Waiting for the completion first lets the loop below check the whole record of this search.
    ASSERT_TRUE(WaitFor([&] { return events.Count(TClientEvents::TKind::EnumComplete) == 1; }));
    for (const auto& a : Answers(events, handle)) {
        EXPECT_TRUE(a.instance == first.Instance() || a.instance == second.Instance());
        EXPECT_EQ(a.port, a.instance == first.Instance() ? first.Port() : second.Port());
        EXPECT_EQ(a.sessionName, a.instance == first.Instance() ? u"First" : u"Second");
    }
}

TEST(SessionSearchTest, ACancelledSearchCompletesItsOwnHandleOnly)
{
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    ASSERT_TRUE(server.Host(Request(kApp, u"Coast", true)));
    TSessionConfig config = LoopbackConfig();
    config.discoveryPort = server.DiscoveryPort();
    TClientEvents events;
    TSessionClient client(events, config);
    ASSERT_TRUE(client.Init());
    TEnumRequest request;
    request.application = kApp;

    const std::uint32_t old = client.EnumHosts(request);
    ASSERT_TRUE(WaitFor([&] { return !Answers(events, old).empty(); }));
    // The next search starts before the old one's completion has arrived.
    ASSERT_TRUE(client.Cancel(old));
    const std::uint32_t next = client.EnumHosts(request);
    ASSERT_NE(next, 0u);
    // Events are told apart by handle alone, so a reused one would make the checks below
    // meaningless.
    ASSERT_NE(next, old);
    ASSERT_TRUE(WaitFor([&] { return events.Count(TClientEvents::TKind::EnumComplete) == 1; }));
    std::size_t completedAt = 0;
    auto all = events.Events();
    // The wait saw a single completion, so this finds its position.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].kind == TClientEvents::TKind::EnumComplete)
            completedAt = i;
    EXPECT_EQ(all[completedAt].handle, old);
    EXPECT_EQ(all[completedAt].result, TAsyncResult::Cancelled);
    // Counted after the old completion: with 2 answers so far, the wait needs 5. Had that
    // completion ended the new search too, the count would stall and the wait fail.
    const std::size_t before = Answers(events, next).size();
    ASSERT_TRUE(WaitFor([&] { return Answers(events, next).size() >= before + 3; })) << "the new search goes on";
    all = events.Events();
    // The position found in the earlier snapshot still holds in this longer one, because events
    // are only appended.
    for (std::size_t i = completedAt + 1; i < all.size(); ++i)
        EXPECT_NE(all[i].handle, old) << "no answer of a completed search";
    EXPECT_EQ(events.Count(TClientEvents::TKind::EnumComplete), 1u);
    // Cancelling a finished search again does nothing.
    ASSERT_TRUE(client.Cancel(old));
    ASSERT_TRUE(client.Cancel(next));
    // Waited for before Close, so this completion comes from the cancel and not from closing.
    ASSERT_TRUE(WaitFor([&] { return events.Count(TClientEvents::TKind::EnumComplete) == 2; }));
    client.Close();
    // Set only after Close returned, since the recorder counts any notice that begins while it is
    // set as late.
    events.closed = true;
    const auto last = events.Events();
    EXPECT_EQ(last[last.size() - 1].handle, next);
    EXPECT_EQ(events.late, 0);
}

} // namespace session_search_test
