/*
 * Drives the background loader with stub services and checks run order, results, dropped requests
 * and shutdown. A Recorder usually stands behind the services: it logs what the worker runs and
 * can hold the worker inside one chosen id, which lets a test fill the queue while nothing is
 * taken from it. The usual order is HoldAt, Request, WaitStarted, more requests, Release, then a
 * wait for idle before the log is read. The recorder is declared before the loader, so the loader
 * is destroyed first, while its callbacks still have what they captured.
 */
#include "core/loader_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/random_table.h"
#include "platform/threads.h"

namespace loader_thread_test {

namespace {

// The loader never looks behind these pointers; the recorder only compares them.
template <typename T>
T* Tag(std::uintptr_t id)
{
    // The shift makes a distinct non-null address for each non-zero id, a multiple of 16: id 3
    // becomes 0x30. It must not be dereferenced.
    return reinterpret_cast<T*>(id << 4);
}

// An upper bound in milliseconds, so a lost wake-up fails the test after a minute instead of
// hanging it. The waits return as soon as their condition holds.
constexpr std::uint32_t kLongWaitMs = 60000;

// Records what the worker runs and lets a test hold the worker inside a chosen request.
class Recorder {
public:
    // What the id means depends on the kind: the work number of a unit request, the phase code of
    // a building request, or the part number of a ship request.
    struct Run {
        std::uint8_t kind;
        std::int64_t id;
    };

    // The callbacks capture this recorder's address, so it must outlive the loader that is given
    // them. A test may replace single callbacks in the returned struct before it builds the
    // loader.
    TLoaderServices Services()
    {
        TLoaderServices s;
        s.loadUnitPhases = [this](TBasicUnit*, std::uint32_t work) {
            Record(kLoadUnitPhases, work);
            return true;
        };
        // Negative phase codes stand for loads that fail.
        s.loadHouseSprites = [this](CHousePhaseGraphic*, THouseType*, std::int32_t code) {
            // Recording comes before the return, so a failing load is logged too, and a held load
            // has not yet given its result to the loader.
            Record(kLoadHouseSprites, code);
            return code >= 0;
        };
        s.shipPartsStep = [this](TShipData*, std::uint8_t part, std::uint8_t) { Record(kLoadShipPart, part); };
        // Only notes the requested time and does not sleep, so tests can compare exact values
        // without waiting.
        s.sleepMs = [this](std::uint32_t ms) {
            std::lock_guard lock(m_Mutex);
            m_Sleeps.push_back(ms);
        };
        s.requestRedraw = [this] { m_Redraws.fetch_add(1); };
        return s;
    }

    // The worker stops inside the request with this id until Release(id).
    void HoldAt(std::int64_t id)
    {
        // Call this before the request is posted. Record looks the gate up when the request runs,
        // and an id without a gate at that moment passes straight through.
        std::lock_guard lock(m_Mutex);
        auto& gate = m_Gates[id];
        gate.started = std::make_unique<plat::Event>(true, false);
        gate.release = std::make_unique<plat::Event>(true, false);
    }
    bool WaitStarted(std::int64_t id) { return Gate(id).started->Wait(kLongWaitMs); }
    void Release(std::int64_t id) { Gate(id).release->Set(); }

    std::vector<Run> Runs()
    {
        std::lock_guard lock(m_Mutex);
        return m_Runs;
    }
    std::vector<std::uint32_t> Sleeps()
    {
        std::lock_guard lock(m_Mutex);
        return m_Sleeps;
    }
    int Redraws() const { return m_Redraws.load(); }

private:
    struct GatePair {
        std::unique_ptr<plat::Event> started;
        std::unique_ptr<plat::Event> release;
    };

    // The lock covers the lookup alone. The reference stays valid afterwards because std::map does
    // not move its nodes when others are added, and nothing here erases one. An id never passed to
    // HoldAt makes at() throw.
    GatePair& Gate(std::int64_t id)
    {
        std::lock_guard lock(m_Mutex);
        return m_Gates.at(id);
    }

    // Called by the service callbacks. The run is logged before the gate is reached, so a held
    // request already shows in Runs(). Gates match on the id alone, whatever the kind.
    void Record(std::uint8_t kind, std::int64_t id)
    {
        GatePair* gate = nullptr;
        {
            std::lock_guard lock(m_Mutex);
            m_Runs.push_back({kind, id});
            auto it = m_Gates.find(id);
            if (it != m_Gates.end())
                gate = &it->second;
        }
        // The wait must happen with the mutex free: Release takes the same mutex to find the gate,
        // so holding it here would block the very call that lets the worker go on.
        if (gate) {
            gate->started->Set();
            gate->release->Wait();
        }
    }

    std::mutex m_Mutex;
    std::vector<Run> m_Runs;
    std::vector<std::uint32_t> m_Sleeps;
    std::map<std::int64_t, GatePair> m_Gates;
    std::atomic<int> m_Redraws{0};
};

std::unique_ptr<TLoaderRequest> Unit(std::uint8_t priority, std::uint32_t work)
{
    return MakeUnitPhasesRequest(priority, Tag<TBasicUnit>(1), work);
}

// The code is what the recorder logs as the id, and its sign decides whether the stub load
// succeeds. The result value travels in the request for the loader's own use.
std::unique_ptr<TLoaderRequest> House(std::uint8_t priority, std::int32_t code, std::uint8_t result)
{
    return MakeHouseSpritesRequest(priority, Tag<CHousePhaseGraphic>(2), Tag<THouseType>(3), code, result);
}

// Reads the whole log from the working directory, including lines from earlier tests, so callers
// search for a message and do not compare the full text. A file that cannot be opened gives an
// empty string.
std::string ErrorLogText()
{
    std::ifstream in("ReportError.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lies far above the small ids the tests queue behind it, so none of those can run into its gate
// by accident.
constexpr std::uint32_t kHeld = 100000;

} // namespace

TEST(Loader, HigherPriorityRunsFirst)
{
    Recorder rec;
    TBackgroundLoader loader(rec.Services());
    rec.HoldAt(kHeld);
    // The worker must be inside this request before the others are posted. Otherwise it could take
    // an early low-priority one before the higher ones arrive.
    loader.Request(Unit(255, kHeld));
    ASSERT_TRUE(rec.WaitStarted(kHeld));
    loader.Request(Unit(10, 1));
    loader.Request(Unit(0, 2));
    loader.Request(Unit(10, 3));
    rec.Release(kHeld);
    ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));

    const auto runs = rec.Runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].id, kHeld);
    // No order is promised between equal priorities, so both orders of the two priority 10
    // requests are accepted.
    EXPECT_TRUE((runs[1].id == 1 && runs[2].id == 3) || (runs[1].id == 3 && runs[2].id == 1));
    EXPECT_EQ(runs[3].id, 2);
}

TEST(Loader, ManyQueuedRequestsRunEachOnceInPriorityOrder)
{
    // Orders that exercise ties, runs of equal priorities and a hole that walks to the bottom.
    TRandomGenerator random(2024);
    std::vector<std::vector<std::uint8_t>> sequences = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {5, 5, 5, 5, 5, 5, 5}, {0, 10, 0, 10, 0, 10, 10, 0}};
    // The fixed seed gives the same 300 priorities in every run. With only seven possible values,
    // ties are plentiful.
    std::vector<std::uint8_t> mixed;
    for (int i = 0; i < 300; ++i)
        mixed.push_back(static_cast<std::uint8_t>(random.Next() % 7));
    sequences.push_back(mixed);

    for (const auto& priorities : sequences) {
        Recorder rec;
        TBackgroundLoader loader(rec.Services());
        rec.HoldAt(kHeld);
        loader.Request(Unit(255, kHeld));
        ASSERT_TRUE(rec.WaitStarted(kHeld));
        // The work number is the index into priorities, which lets the checks below map each
        // logged run back to its priority.
        for (std::size_t i = 0; i < priorities.size(); ++i)
            loader.Request(Unit(priorities[i], static_cast<std::uint32_t>(i)));
        // The held request has already left the queue and is not part of this count.
        EXPECT_EQ(loader.QueuedCount(), priorities.size());
        rec.Release(kHeld);
        ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));

        const auto runs = rec.Runs();
        ASSERT_EQ(runs.size(), priorities.size() + 1);
        std::vector<int> seen(priorities.size(), 0);
        for (std::size_t r = 1; r < runs.size(); ++r) {
            const auto id = static_cast<std::size_t>(runs[r].id);
            ASSERT_LT(id, priorities.size());
            ++seen[id];
            // runs[0] is the held request, whose id is no index into priorities, so comparing with
            // the previous run starts at the second queued one.
            if (r > 1) {
                EXPECT_GE(priorities[static_cast<std::size_t>(runs[r - 1].id)], priorities[id]) << "run " << r;
            }
        }
        // Counting the entries equal to 1 catches a request that never ran as well as one that ran
        // twice.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(priorities.size()));
    }
}

TEST(Loader, BuildingResultRedrawAndThrottle)
{
    struct Case {
        const char* name;
        std::size_t waiting; // requests queued behind the building load when it finishes
        std::int32_t code;   // negative: the load fails
        std::uint8_t value;
        std::uint32_t sleep;
        int redraws;
    };
    // The throttle starts at five waiting requests. A hidden building still throttles but asks for
    // no redraw, and a failed load does neither, even with six waiting.
    const Case cases[] = {
        {"six waiting, visible", 6, 1, 1, kLoaderThrottleMs, 1},
        {"five waiting, hidden", 5, 1, 0, kLoaderThrottleMs, 0},
        {"four waiting, visible", 4, 1, 1, 0, 1},
        {"six waiting, failed load", 6, -1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        Recorder rec;
        TBackgroundLoader loader(rec.Services());
        constexpr std::int32_t kBuilding = 7;
        constexpr std::uint32_t kNext = 200000;
        // A failing case uses -7 in place of 7, which makes the recorder report failure. The gate
        // is set on the same signed code.
        const std::int32_t code = c.code < 0 ? -kBuilding : kBuilding;
        rec.HoldAt(code);
        // The second gate stops the worker right after the building load, so the counts and the
        // result stay still while Poll is checked.
        rec.HoldAt(kNext);
        loader.Request(House(255, code, c.value));
        ASSERT_TRUE(rec.WaitStarted(code)) << c.name;
        // Priority 200 puts this ahead of the priority 0 fillers, so it is the request the worker
        // takes next.
        loader.Request(Unit(200, kNext));
        // Starts at 1 because kNext is one of the waiting requests. For six waiting the filler ids
        // are 1 to 5, clear of both gates.
        for (std::size_t i = 1; i < c.waiting; ++i)
            loader.Request(Unit(0, static_cast<std::uint32_t>(i)));
        rec.Release(code);
        // The worker has finished the building load and taken the next request.
        ASSERT_TRUE(rec.WaitStarted(kNext)) << c.name;
        // The expected count still includes kNext, although the worker has already taken it: six
        // means kNext and five fillers.
        EXPECT_EQ(loader.WaitingCount(), c.waiting) << c.name;

        EXPECT_EQ(loader.Poll(), c.sleep) << c.name;
        EXPECT_EQ(rec.Redraws(), c.redraws) << c.name;
        EXPECT_EQ(rec.Sleeps(), c.sleep ? std::vector<std::uint32_t>{c.sleep} : std::vector<std::uint32_t>{}) << c.name;
        EXPECT_EQ(loader.Poll(), 0u) << c.name << ": the result is taken once";

        rec.Release(kNext);
        ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs)) << c.name;
        EXPECT_EQ(loader.Throttle(), 0) << c.name;
    }
}

TEST(Loader, ALaterLoadDoesNotTakeBackAPendingRedraw)
{
    struct Case {
        const char* name;
        std::int32_t laterCode;
        std::uint8_t laterValue;
    };
    const Case cases[] = {{"hidden building", 2, 0}, {"failed load", -2, 1}};
    for (const auto& c : cases) {
        Recorder rec;
        TBackgroundLoader loader(rec.Services());
        // Loads a visible building, which leaves a redraw pending. No Poll comes before the second
        // load, so both outcomes meet in the loader before either is collected.
        loader.Request(House(1, 1, 1));
        ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
        loader.Request(House(1, c.laterCode, c.laterValue));
        ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
        loader.Poll();
        EXPECT_EQ(rec.Redraws(), 1) << c.name;
    }
}

TEST(Loader, StopDropsWaitingRequestsAndLetsTheRunningOneFinish)
{
    Recorder rec;
    TBackgroundLoader loader(rec.Services());
    loader.Stop(); // nothing queued: nothing happens
    EXPECT_TRUE(loader.IsIdle());

    rec.HoldAt(kHeld);
    loader.Request(Unit(1, kHeld));
    ASSERT_TRUE(rec.WaitStarted(kHeld));
    // These have a higher priority than the held request and would run next if Stop left them in
    // the queue.
    for (std::uint32_t i = 0; i < 5; ++i)
        loader.Request(Unit(9, i));
    loader.Request(House(9, 3, 1));
    loader.Request(MakeShipPartRequest(9, Tag<TShipData>(4), 1, 2));
    EXPECT_FALSE(loader.IsIdle());
    // The held request alone keeps the loader from being idle, so this short wait has to time out.
    EXPECT_FALSE(loader.WaitUntilIdleFor(1));
    // Returns while the request is still held, so Stop does not wait for the running load.
    loader.Stop();
    EXPECT_EQ(loader.QueuedCount(), 0u);
    rec.Release(kHeld);
    ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
    ASSERT_EQ(rec.Runs().size(), 1u);
    EXPECT_EQ(rec.Runs()[0].id, kHeld);
}

TEST(Loader, ResumeOnAnEmptyQueueKeepsTheWorkerIdle)
{
    Recorder rec;
    TBackgroundLoader loader(rec.Services());
    EXPECT_TRUE(loader.IsIdle());
    // Wakes the worker with nothing to run. The ship request further down then shows that it still
    // takes work afterwards.
    loader.Resume();
    ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
    EXPECT_TRUE(rec.Runs().empty());
    loader.Request(MakeShipPartRequest(3, Tag<TShipData>(4), 2, 6));
    ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
    ASSERT_EQ(rec.Runs().size(), 1u);
    EXPECT_EQ(rec.Runs()[0].kind, kLoadShipPart);
    EXPECT_EQ(rec.Runs()[0].id, 2);
}

TEST(Loader, ALoaderMayPostRequestsAndIdleWaitsForThem)
{
    Recorder rec;
    TLoaderServices services = rec.Services();
    TBackgroundLoader* self = nullptr;
    std::atomic<int> done{0};
    services.loadUnitPhases = [&](TBasicUnit*, std::uint32_t work) {
        // The next request is posted while this one is still running, so the loader is never idle
        // before the chain ends. Work numbers 0 to 20 make 21 runs.
        if (work < 20)
            self->Request(Unit(1, work + 1));
        done.fetch_add(1);
        return true;
    };
    TBackgroundLoader loader(services);
    // The callback reads self through a reference, so it must be set before the first request is
    // posted.
    self = &loader;
    loader.Request(Unit(1, 0));
    ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
    EXPECT_EQ(done.load(), 21);
}

TEST(Loader, RequestsWithoutTheirPayloadAreLoggedAndSkipped)
{
    Recorder rec;
    TBackgroundLoader loader(rec.Services());
    // The kind announces a building request but no building payload is filled in, so the loader
    // has to check the payload as well as the kind.
    auto bare = std::make_unique<TLoaderRequest>();
    bare->kind = kLoadHouseSprites;
    loader.Request(std::move(bare));
    loader.Request(MakeUnitPhasesRequest(1, nullptr, 3));
    loader.Request(MakeShipPartRequest(1, nullptr, 1, 1));
    auto unknown = std::make_unique<TLoaderRequest>();
    unknown->kind = 7;
    loader.Request(std::move(unknown));
    loader.Request(nullptr);
    loader.Request(Unit(0, 5)); // the worker goes on
    ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
    ASSERT_EQ(rec.Runs().size(), 1u);
    EXPECT_EQ(rec.Runs()[0].id, 5);
    // The skipped building request must not leave a result behind that would ask for a redraw.
    loader.Poll();
    EXPECT_EQ(rec.Redraws(), 0);
    const std::string log = ErrorLogText();
    EXPECT_NE(log.find("Loader: building sprite request without a phase graphic"), std::string::npos);
    EXPECT_NE(log.find("Loader: unit phase request without a unit type"), std::string::npos);
    EXPECT_NE(log.find("Loader: ship part request without ship data"), std::string::npos);
}

TEST(Loader, ShutdownEndsTheWorkerBetweenRequestsAndDropsTheRest)
{
    Recorder rec;
    TBackgroundLoader loader(rec.Services());
    rec.HoldAt(kHeld);
    loader.Request(Unit(1, kHeld));
    ASSERT_TRUE(rec.WaitStarted(kHeld));
    loader.Request(Unit(1, 1));
    loader.Request(Unit(1, 2));
    // Shutdown gets its own thread because it may wait for the held request, which this thread
    // releases only later.
    std::thread shutdown([&] { loader.Shutdown(); });
    while (loader.QueuedCount() != 0) // the shutdown has begun and dropped the waiting requests
        std::this_thread::yield();
    // Releasing before the queue is empty would let the worker pick up request 1 or 2, and the
    // single-run check below would fail.
    rec.Release(kHeld);
    shutdown.join();
    EXPECT_TRUE(loader.IsIdle());
    loader.Request(Unit(1, 3)); // after shutdown: dropped, never run
    loader.Resume();
    EXPECT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
    ASSERT_EQ(rec.Runs().size(), 1u);
    EXPECT_EQ(rec.Runs()[0].id, kHeld);
    loader.Shutdown(); // a second shutdown is harmless
}

// A request posted just as the worker runs out of work must wake it: every one of these waits
// for idle would hang if a wake-up were lost between the worker's last look at the queue and its
// sleep.
TEST(LoaderStress, RequestPostedAsTheWorkerGoesIdleIsNeverLost)
{
    Recorder rec;
    TLoaderServices services = rec.Services();
    std::atomic<int> done{0};
    services.loadUnitPhases = [&](TBasicUnit*, std::uint32_t) {
        done.fetch_add(1);
        return true;
    };
    TBackgroundLoader loader(services);
    constexpr int kRounds = 5000;
    for (int i = 0; i < kRounds; ++i) {
        loader.Request(Unit(1, static_cast<std::uint32_t>(i)));
        // Yielding in every second round shifts the timing, so posts meet the worker at different
        // points on its way to sleep.
        if (i % 2 == 0)
            std::this_thread::yield();
        ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs)) << "round " << i;
        // The exact count shows that idle means the request has finished, not merely left the
        // queue.
        ASSERT_EQ(done.load(), i + 1);
    }
}

TEST(LoaderStress, SeveralPostersAndAnIdleWaiter)
{
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 1500;
    Recorder rec;
    TLoaderServices services = rec.Services();
    std::atomic<int> unitRuns{0};
    std::atomic<int> houseRuns{0};
    std::atomic<int> unitsPosted{0};
    std::atomic<int> housesPosted{0};
    TBackgroundLoader* self = nullptr;
    services.loadUnitPhases = [&](TBasicUnit*, std::uint32_t work) {
        // Some unit loads ask for one more, as a loader of shared graphics may.
        if (work % 100 == 1) {
            // Work numbers 1, 101, up to 1401 each post one more. The follow-up, such as 2 or 102,
            // does not match the condition, so the chain stops there.
            unitsPosted.fetch_add(1);
            self->Request(Unit(0, work + 1));
        }
        unitRuns.fetch_add(1);
        return true;
    };
    services.loadHouseSprites = [&](CHousePhaseGraphic*, THouseType*, std::int32_t code) {
        houseRuns.fetch_add(1);
        return code % 3 != 0;
    };
    services.sleepMs = [](std::uint32_t) {};
    TBackgroundLoader loader(services);
    self = &loader;

    std::atomic<bool> posting{true};
    std::atomic<int> idleSeen{0};
    std::thread waiter([&] {
        // Stands for the main thread: polls every frame and waits for idle now and then.
        while (posting.load()) {
            loader.Poll();
            if (loader.WaitUntilIdleFor(2))
                idleSeen.fetch_add(1);
            (void)loader.WaitingCount();
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            // Each poster has its own generator, seeded 1 to 4, so the threads share no random
            // state.
            TRandomGenerator random(static_cast<std::uint32_t>(p + 1));
            for (int i = 0; i < kPerPoster; ++i) {
                const auto priority = static_cast<std::uint8_t>(random.Next() % 16);
                if (i % 10 == 0) {
                    housesPosted.fetch_add(1);
                    loader.Request(House(priority, i, static_cast<std::uint8_t>(i & 1)));
                } else {
                    unitsPosted.fetch_add(1);
                    loader.Request(Unit(priority, static_cast<std::uint32_t>(i)));
                }
                if (random.Next() % 64 == 0)
                    std::this_thread::yield();
            }
        });
    // The posters must be finished before the final idle wait; otherwise idle could be just a
    // pause between two posts.
    for (auto& t : posters)
        t.join();
    ASSERT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
    posting.store(false);
    waiter.join();

    // Each poster sends 1350 units directly, 5400 in all. The 15 nested ones per poster bring the
    // total to 5460.
    EXPECT_GT(unitsPosted.load(), kPosters * (kPerPoster - kPerPoster / 10)); // some were nested
    EXPECT_EQ(houseRuns.load(), housesPosted.load());
    EXPECT_EQ(unitRuns.load(), unitsPosted.load());
    EXPECT_EQ(loader.QueuedCount(), 0u);
    EXPECT_TRUE(loader.IsIdle());
}

TEST(LoaderStress, LoadersComeAndGoWhileBusy)
{
    // Teardown while the worker is busy or just starting must neither hang nor touch freed state.
    for (int round = 0; round < 200; ++round) {
        // Both objects are destroyed at the end of every round with no wait for idle, so the
        // loader's destructor meets a worker in whatever state it has reached.
        Recorder rec;
        TBackgroundLoader loader(rec.Services());
        for (int i = 0; i < round % 7; ++i)
            loader.Request(Unit(static_cast<std::uint8_t>(i), static_cast<std::uint32_t>(i)));
        if (round % 3 == 0)
            loader.Resume();
    }
}

TEST(Loader, EveryDroppedRequestIsToldOnceAndNeverRuns)
{
    // Requests dropped by Stop, by Shutdown, and requests made after Shutdown.
    enum class How { Stop, Shutdown, AfterShutdown };
    for (How how : {How::Stop, How::Shutdown, How::AfterShutdown}) {
        Recorder rec;
        std::vector<std::int32_t> dropped;
        TLoaderServices services = rec.Services();
        // Shutdown takes the queue before the worker may finish the request it holds; the held
        // request is let go only once the queue was taken, so no queued request can start first.
        services.dropped = [&](TLoaderRequest& r) {
            // Only building requests are noted. The held unit request is already running and
            // should never arrive here.
            if (const auto* house = std::get_if<THouseSpritesPayload>(&r.payload))
                dropped.push_back(house->phaseCode);
            if (how == How::Shutdown)
                rec.Release(kHeld);
        };
        TBackgroundLoader loader(services);
        rec.HoldAt(kHeld);
        loader.Request(Unit(255, kHeld));
        ASSERT_TRUE(rec.WaitStarted(kHeld));
        // The queue is empty during this shutdown, so nothing is dropped yet. The release comes
        // from another thread because Shutdown may wait for the held request.
        if (how == How::AfterShutdown) {
            std::thread release([&] { rec.Release(kHeld); });
            loader.Shutdown();
            release.join();
        }
        for (std::int32_t code : {10, 20, 30})
            loader.Request(House(5, code, 0));
        if (how == How::Stop)
            loader.Stop();
        if (how == How::Shutdown) {
            loader.Shutdown();
        } else if (how == How::Stop) {
            rec.Release(kHeld);
            EXPECT_TRUE(loader.WaitUntilIdleFor(kLongWaitMs));
        }
        // The order in which requests are dropped does not matter here. After sorting, a missing
        // or repeated code still breaks the comparison.
        std::sort(dropped.begin(), dropped.end());
        EXPECT_EQ(dropped, (std::vector<std::int32_t>{10, 20, 30})) << static_cast<int>(how);
        // Only the held request is a unit load, so a building kind in the log would mean that a
        // dropped request ran.
        for (const auto& run : rec.Runs())
            EXPECT_EQ(run.kind, kLoadUnitPhases) << static_cast<int>(how);
        loader.Shutdown();
    }
}

} // namespace loader_thread_test
