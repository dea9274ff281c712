#pragma once
// The real programs the tests run (the game, the simulation runner), watched by how far they say
// they have got (KORVELA_TEST_PROGRESS): a program is ended as hung only when its count has stood
// still for the stall limit. A busy machine makes a run slower, never a failure.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

using TStallClock = std::chrono::steady_clock;

// No frame in five minutes is a hang on any machine, however loaded.
inline constexpr TStallClock::duration kStallLimit = std::chrono::minutes(5);

// The rule alone: fed at each look the count the program has written (none before its first),
// it says whether the program still moves. The count must change within the limit of the start
// and then of each change.
class TProgressWatch {
public:
    TProgressWatch(TStallClock::duration limit, TStallClock::time_point start) : m_Limit(limit), m_LastMove(start) {}

    // False once the count has stood still (or not come) for the limit.
    bool Look(std::optional<std::uint32_t> count, TStallClock::time_point now)
    {
        if (count && count != m_Count) {
            m_Count = count;
            m_LastMove = now;
        }
        return now - m_LastMove < m_Limit;
    }
    std::optional<std::uint32_t> Count() const { return m_Count; }

private:
    TStallClock::duration m_Limit;
    TStallClock::time_point m_LastMove;
    std::optional<std::uint32_t> m_Count;
};

// The count a program wrote to its progress file; none while the file is missing or empty.
inline std::optional<std::uint32_t> ReadProgress(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0 || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

// A shell command run in the background in a folder, with KORVELA_TEST_PROGRESS naming a file of
// that folder. The command ends by exec'ing the program (`... exec 'korvela' ... >/dev/null`), so
// that the signals reach the program itself; it runs in a process group of its own and dies with
// the test's process. Each look (Running, Wait) reaps a program that ended and ends one that
// stalled: SIGTERM, then SIGKILL when that does not end it within the limit either.
class TWatchedProgram {
public:
    TWatchedProgram(const std::string& folder, const std::string& command, TStallClock::duration limit = kStallLimit)
        : m_Folder(folder), m_Limit(limit), m_Watch(limit, TStallClock::now())
    {
        // Programs of one test process never share a file, whatever folders they run in.
        static std::atomic<unsigned> s_Runs{0};
        m_ProgressPath = folder + "/.progress-" + std::to_string(getpid()) + "-" + std::to_string(++s_Runs);
        unlink(m_ProgressPath.c_str());
        // Everything the child needs is made before the fork: after it only exec and calls safe in
        // a copy of a threaded process run.
        const std::string script = "cd '" + folder + "' && " + command;
        const std::string progress = "KORVELA_TEST_PROGRESS=" + m_ProgressPath;
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "KORVELA_TEST_PROGRESS=", 22) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(progress.c_str()));
        env.push_back(nullptr);
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        const pid_t parent = getpid();
        m_Pid = fork();
        if (m_Pid == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            execve("/bin/sh", const_cast<char* const*>(argv), env.data());
            _exit(127);
        }
        if (m_Pid < 0) {
            std::printf("%s: the program could not be started\n", folder.c_str());
            return;
        }
        // Both sides set the group, so that a signal sent right after the fork finds it.
        setpgid(m_Pid, m_Pid);
        m_PidFd = static_cast<int>(syscall(SYS_pidfd_open, m_Pid, 0));
    }
    ~TWatchedProgram()
    {
        Stop();
        if (m_PidFd >= 0)
            close(m_PidFd);
        unlink(m_ProgressPath.c_str());
    }
    TWatchedProgram(const TWatchedProgram&) = delete;
    TWatchedProgram& operator=(const TWatchedProgram&) = delete;

    // Looks once: false when the program has ended, by itself or ended here as stalled.
    bool Running()
    {
        if (m_Pid <= 0)
            return false;
        if (Reap(WNOHANG))
            return false;
        if (!m_Watch.Look(ReadProgress(m_ProgressPath), TStallClock::now())) {
            m_Stalled = true;
            const double seconds = std::chrono::duration<double>(m_Limit).count();
            if (m_Watch.Count())
                std::printf("%s: the program stalled at frame %u (no progress for %.1f s); it is ended\n", m_Folder.c_str(),
                            *m_Watch.Count(), seconds);
            else
                std::printf("%s: the program stalled before its first frame (none in %.1f s); it is ended\n",
                            m_Folder.c_str(), seconds);
            std::fflush(stdout);
            // A hung program gets a moment to end by the signal; it does not need the limit.
            End(std::chrono::seconds(10));
            return false;
        }
        return true;
    }

    // Waits until the program ends by itself or stalls: its exit code, or -1 when it did not end
    // by itself (stalled, or a signal ended it).
    int Wait()
    {
        while (Running())
            Pause();
        return m_Code;
    }

    // Ends a program that still runs, as a person closing it would (SIGTERM), and waits for it.
    void Stop()
    {
        if (Running())
            End(m_Limit);
    }

    bool Stalled() const { return m_Stalled; }
    // The last count the program wrote; none before its first.
    std::optional<std::uint32_t> Progress() const { return m_Watch.Count(); }
    const std::string& ProgressPath() const { return m_ProgressPath; }
    pid_t Pid() const { return m_Pid; }
    const std::string& Folder() const { return m_Folder; }
    // The exit code once it ended by itself, -1 otherwise.
    int Code() const { return m_Code; }

private:
    // True when the program has ended (and is reaped); blocks with flags 0.
    bool Reap(int flags)
    {
        int status = 0;
        const pid_t got = waitpid(m_Pid, &status, flags);
        if (got == 0)
            return false;
        m_Code = got == m_Pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_Pid = -1;
        return true;
    }

    // Sleeps a few hundred milliseconds, or less when the program ends meanwhile.
    void Pause() const
    {
        constexpr int kLookMs = 250;
        if (m_PidFd >= 0) {
            pollfd p{m_PidFd, POLLIN, 0};
            poll(&p, 1, kLookMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
        }
    }

    // SIGTERM to the program's group; SIGKILL when it has not ended within the grace after it.
    void End(TStallClock::duration grace)
    {
        kill(-m_Pid, SIGTERM);
        const auto sent = TStallClock::now();
        while (!Reap(WNOHANG)) {
            if (TStallClock::now() - sent >= grace) {
                kill(-m_Pid, SIGKILL);
                Reap(0);
                break;
            }
            Pause();
        }
        m_Code = -1;
    }

    std::string m_Folder;
    std::string m_ProgressPath;
    TStallClock::duration m_Limit;
    TProgressWatch m_Watch;
    pid_t m_Pid = -1;
    int m_PidFd = -1;
    int m_Code = -1;
    bool m_Stalled = false;
};

// A command watched in the folder until it ends by itself or stalls: its exit code, or -1.
inline int RunWatched(const std::string& folder, const std::string& command, TStallClock::duration limit = kStallLimit)
{
    TWatchedProgram program(folder, command, limit);
    return program.Wait();
}

// Whether one of the programs was ended as stalled (each looked at once more first).
inline bool AnyStalled(std::initializer_list<TWatchedProgram*> programs)
{
    bool stalled = false;
    for (TWatchedProgram* p : programs) {
        p->Running();
        stalled = stalled || p->Stalled();
    }
    return stalled;
}

// Waits for done(), looking every few hundred milliseconds. False when it can no longer come: a
// program stalled, or none of them runs any more and done() still does not hold.
template <class Done>
bool WaitWhileAdvancing(std::initializer_list<TWatchedProgram*> programs, Done done)
{
    for (;;) {
        const bool finished = done();
        bool running = false;
        for (TWatchedProgram* p : programs)
            running = p->Running() || running;
        if (std::any_of(programs.begin(), programs.end(), [](TWatchedProgram* p) { return p->Stalled(); }))
            return false;
        if (finished)
            return true;
        if (!running)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace testsupport
