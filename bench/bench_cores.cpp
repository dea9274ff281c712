/*
 * Parses core lists and benchmark plans, tracks how far a run has come through its plan, and moves
 * the process's threads between cores through the Linux affinity calls. The plan parser hands each
 * entry's cores to the list parser, which returns them ascending and without repeats, so two lists
 * of the same cores compare equal. The follower makes no system call: it only answers which cores
 * come next, and its caller passes a non-empty answer on to be pinned. Failures come back as text
 * in the caller's error string.
 */
#include "bench_cores.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include <sched.h>
#include <sys/types.h>

namespace {

// Digits only, since from_chars alone would take a minus sign. A number too large for an int fails
// in from_chars, and the CPU_SETSIZE limit keeps the result a valid index into a cpu_set_t.
bool ParseCoreNumber(std::string_view text, int& core)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), core);
    return ec == std::errc() && end == text.data() + text.size() && core < CPU_SETSIZE;
}

cpu_set_t CoreSet(const TBenchCores& cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    return set;
}

} // namespace

// Ranges are not folded back: cores 4 to 7 give "4,5,6,7".
std::string BenchCoresText(const TBenchCores& cores)
{
    std::string text;
    for (int core : cores) {
        if (!text.empty())
            text += ',';
        text += std::to_string(core);
    }
    return text;
}

bool ParseBenchCores(std::string_view text, TBenchCores& cores, std::string& error)
{
    // Filled again only after the last item parsed, so a failure leaves the list empty.
    cores.clear();
    std::set<int> found;
    std::size_t start = 0;
    // The <= lets an empty item at the end be seen: "6," gives "6" and then "", which is refused,
    // as is an empty text.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        // Split at the first dash, so "4-7-9" leaves "7-9" as the last core and fails the digit
        // test.
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        const bool ok = dash == std::string_view::npos
                            ? ParseCoreNumber(item, first) && (last = first, true)
                            : ParseCoreNumber(item.substr(0, dash), first) &&
                                  ParseCoreNumber(item.substr(dash + 1), last) && first <= last;
        if (!ok) {
            error = "\"" + std::string(text) + "\" is not a list of cores (\"6\", \"6,7\", \"4-7\"; each below " +
                    std::to_string(CPU_SETSIZE) + ")";
            return false;
        }
        // The set drops repeats and sorts: "4-6,5" gives 4, 5, 6.
        for (int core = first; core <= last; ++core)
            found.insert(core);
        start = comma + 1;
    }
    cores.assign(found.begin(), found.end());
    return true;
}

bool ParseBenchCorePlan(std::string_view text, const TBenchCores& allowed, std::vector<TBenchCoreStep>& plan,
                        std::string& error)
{
    plan.clear();
    std::size_t start = 0;
    // As in the core list, a ';' at the end leaves an empty entry, which is an error; a plan that
    // parses has at least one step.
    while (start <= text.size()) {
        const std::size_t semicolon = std::min(text.find(';', start), text.size());
        const std::string_view entry = text.substr(start, semicolon - start);
        start = semicolon + 1;
        const std::size_t at = entry.rfind('@');
        if (at == std::string_view::npos || at == 0) {
            error = "entry " + std::to_string(plan.size() + 1) + " \"" + std::string(entry) +
                    "\" is not a benchmark's name and its cores (NAME@CORES)";
            plan.clear();
            return false;
        }
        TBenchCoreStep step{std::string(entry.substr(0, at)), {}};
        if (!ParseBenchCores(entry.substr(at + 1), step.cores, error)) {
            error = step.name + "'s cores: " + error;
            plan.clear();
            return false;
        }
        for (int core : step.cores) {
            // The binary search needs allowed in ascending order, as ProcessBenchCores returns it.
            if (!std::binary_search(allowed.begin(), allowed.end(), core)) {
                error = step.name + "'s core " + std::to_string(core) + " is not one of this process's cores " +
                        BenchCoresText(allowed);
                plan.clear();
                return false;
            }
        }
        plan.push_back(std::move(step));
    }
    return true;
}

TBenchCoreFollower::TBenchCoreFollower(std::vector<TBenchCoreStep> plan) : m_Plan(std::move(plan))
{
    std::set<int> all;
    for (const TBenchCoreStep& step : m_Plan)
        all.insert(step.cores.begin(), step.cores.end());
    m_All.assign(all.begin(), all.end());
}

TBenchCores TBenchCoreFollower::Start()
{
    return MoveTo(m_Plan.empty() ? TBenchCores{} : m_Plan.front().cores);
}

// Records the answer as the current cores whether or not the caller's move then succeeds.
TBenchCores TBenchCoreFollower::MoveTo(const TBenchCores& cores)
{
    if (cores.empty() || cores == m_Current)
        return {};
    m_Current = cores;
    return cores;
}

// With the plan A@6;B@6;C@7, Start answers 6, A's end answers nothing because B shares its core,
// B's end answers 7, and C's end answers nothing.
TBenchCores TBenchCoreFollower::Finished(std::string_view name, std::string& error)
{
    // A name reported twice in a row must not advance the plan a second time.
    if (m_Lost || name == m_Last)
        return {};
    m_Last = std::string(name);
    if (m_Next < m_Plan.size() && m_Plan[m_Next].name == name) {
        ++m_Next;
        return MoveTo(m_Next < m_Plan.size() ? m_Plan[m_Next].cores : TBenchCores{});
    }
    m_Lost = true;
    error = std::string(name) + " ran where the plan has " +
            (m_Next < m_Plan.size() ? m_Plan[m_Next].name : std::string("no more benchmarks")) +
            ": every later benchmark runs on all the plan's cores " + BenchCoresText(m_All);
    return MoveTo(m_All);
}

bool TBenchCoreFollower::Ended(std::string& error) const
{
    // A lost plan was already reported by Finished, so it is not reported again here.
    if (m_Lost || m_Next == m_Plan.size())
        return true;
    // With five steps and m_Next at 2, the third is named and 5 - 2 - 1 = 2 follow it.
    error = "the plan's " + m_Plan[m_Next].name + " and " + std::to_string(m_Plan.size() - m_Next - 1) +
            " after it did not run";
    return false;
}

TBenchCores ProcessBenchCores(std::string& error)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        error = std::string("the process's cores cannot be read: ") + std::strerror(errno);
        return {};
    }
    TBenchCores cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    return cores;
}

bool PinProcessToBenchCores(const TBenchCores& cores, std::string& error)
{
    const cpu_set_t set = CoreSet(cores);
    if (sched_setaffinity(0, sizeof(set), &set) != 0) {
        error = "cannot move to cores " + BenchCoresText(cores) + ": " + std::strerror(errno);
        return false;
    }
    // A thread another thread starts while the list is walked inherits its starter's old cores:
    // walk again until a walk finds no thread not yet moved (a thread pool at rest starts none).
    std::set<pid_t> moved;
    // Success takes a walk that meets no new thread, so there are at least two walks; the limit of
    // 16 ends the search if threads keep appearing.
    for (int walk = 0; walk < 16; ++walk) {
        std::error_code ec;
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            pid_t tid = 0;
            const std::string name = entry.path().filename().string();
            if (std::from_chars(name.data(), name.data() + name.size(), tid).ec != std::errc() ||
                !moved.insert(tid).second)
                continue;
            // Set even for a thread that has just ended, which costs at most one more walk.
            found = true;
            // A thread that ended since the walk began is no longer there to move.
            if (sched_setaffinity(tid, sizeof(set), &set) != 0 && errno != ESRCH) {
                error = "cannot move thread " + std::to_string(tid) + " to cores " + BenchCoresText(cores) + ": " +
                        std::strerror(errno);
                return false;
            }
        }
        // Tested before found: a folder that could not be opened also yields no threads and would
        // otherwise pass for success.
        if (ec) {
            error = "the process's threads cannot be listed: " + ec.message();
            return false;
        }
        if (!found)
            return true;
    }
    // Threads moved so far stay on the new cores; nothing is moved back on failure.
    error = "threads kept starting while the process moved to cores " + BenchCoresText(cores);
    return false;
}
