/*
 * Runs the error log against real files and compares what lands on disk with text built by hand.
 * Tests write either through a TLogFile of their own, whose path lies in the fixture's temporary
 * folder, or through the shared g_ErrorLog, whose file they empty first. FixedClock makes the date
 * line constant, so whole files can be compared byte for byte. g_ErrorLog outlives a test, so a
 * test that sets its clock has to reset it at the end. The threaded tests join their writers
 * before reading the file.
 */
#include "core/error_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "test_support.h"

namespace error_log_test {

namespace {

// Day, month, hour, minute and second are single digits, so the expected "03:07:2026  09:05:01"
// also proves zero padding and the day-before-month order.
plat::DateTime FixedClock()
{
    plat::DateTime t{};
    t.day = 3;
    t.month = 7;
    t.year = 2026;
    t.hour = 9;
    t.minute = 5;
    t.second = 1;
    return t;
}

class ErrorLog : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Initialised from dir, so dir has to stay declared above it.
    std::string path = dir / "ReportError.log";
};

} // namespace

TEST_F(ErrorLog, EntryIsDateLineThenMessage)
{
    TLogFile log(path.c_str());
    log.SetClock(FixedClock);
    log.Write("Unknown Hot Key");
    log.Write("");
    // An empty message still makes an entry: its date line, then a bare newline.
    EXPECT_EQ(testsupport::ReadText(path), "03:07:2026  09:05:01\t\nUnknown Hot Key\n03:07:2026  09:05:01\t\n\n");
}

TEST_F(ErrorLog, ConstructionEmptiesThePreviousRun)
{
    // The file needs contents before the log is constructed, or an empty result would prove
    // nothing.
    testsupport::WriteText(path, "old run\n");
    TLogFile log(path.c_str());
    EXPECT_EQ(testsupport::ReadText(path), "");
}

TEST_F(ErrorLog, WritersJoinAndCutTheirTexts)
{
    // The global writers go to g_ErrorLog; point a fresh log at our folder by writing through it.
    g_ErrorLog.SetClock(FixedClock);
    const std::string logPath = g_ErrorLog.FileName();
    // The comparison below covers the whole file, so entries left by earlier writes must go first.
    testsupport::WriteText(logPath, "");
    ReportError2("first", "");
    ReportErrorInt("Unknown Hot Key. _CommandID = ", -17);
    // The 2000 letters overfill the buffer by themselves, so nothing of "tail" is expected; the
    // text that survives is one byte shorter than the buffer constant.
    ReportError2(std::string(2000, 'a'), "tail");
    ReportErrorInt(std::string(1000, 'b'), 123456);
    const std::string text = testsupport::ReadText(logPath);
    const std::string head = "03:07:2026  09:05:01\t\n";
    std::string expected = head + "first\n" + head + "Unknown Hot Key. _CommandID = -17\n";
    expected += head + std::string(kReportError2Buffer - 1, 'a') + "\n";
    // The number is kept whole and the text gives way: 123456 takes 6 bytes, so the letters get
    // the buffer less 1 and less 6.
    expected += head + std::string(kReportErrorIntBuffer - 1 - 6, 'b') + "123456\n";
    EXPECT_EQ(text, expected);
    // Without this, later tests in the same process would still log with the fixed date.
    g_ErrorLog.SetClock(nullptr);
}

TEST_F(ErrorLog, CodePage1251MessagesBecomeUtf8)
{
    TLogFile log(path.c_str());
    log.SetClock(FixedClock);
    // These bytes are not valid UTF-8: EF opens a three-byte sequence, but E5 cannot continue one.
    // That is what sets this message apart from the next, which must not be converted a second
    // time.
    log.Write("\xEF\xE5\xF0\xE5\xE1\xEE\xF0"); // "перебор" in code page 1251
    log.Write("перебор");                        // already UTF-8
    const std::string head = "03:07:2026  09:05:01\t\n";
    EXPECT_EQ(testsupport::ReadText(path), head + "перебор\n" + head + "перебор\n");
}

TEST_F(ErrorLog, ConcurrentWritersLeaveWholeEntries)
{
    TLogFile log(path.c_str());
    log.SetClock(FixedClock);
    constexpr int kThreads = 8, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each writer repeats one letter of its own, so a mix of two writers inside an entry
            // is visible.
            for (int i = 0; i < kEach; ++i)
                log.Write(std::string(100, static_cast<char>('A' + t)));
        });
    for (auto& th : threads)
        th.join();
    const std::string text = testsupport::ReadText(path);
    const std::string head = "03:07:2026  09:05:01\t\n";
    std::size_t pos = 0;
    int entries = 0;
    while (pos < text.size()) {
        ASSERT_EQ(text.compare(pos, head.size(), head), 0) << "at " << pos;
        pos += head.size();
        // If the file stopped right after a date line, this would read the string's closing null
        // and the comparison below would fail, with no access out of range.
        const char c = text[pos];
        // 101 is the 100 letters plus the newline. The order of the writers is left open.
        ASSERT_EQ(text.compare(pos, 101, std::string(100, c) + "\n"), 0) << "at " << pos;
        pos += 101;
        ++entries;
    }
    // The walk above cannot notice entries that are missing altogether; the total of 8 * 50 = 400
    // does.
    EXPECT_EQ(entries, kThreads * kEach);
}

TEST_F(ErrorLog, OverlongMessageIsCut)
{
    TLogFile log(path.c_str());
    log.SetClock(FixedClock);
    log.Write(std::string(kMaxLogMessage + 500, 'z'));
    const std::string head = "03:07:2026  09:05:01\t\n";
    // The limit counts the message alone: the date line and the closing newline come on top of it.
    EXPECT_EQ(testsupport::ReadText(path), head + std::string(kMaxLogMessage, 'z') + "\n");
}

TEST_F(ErrorLog, UnwritableLogIsSkippedSilently)
{
    // The parent folders do not exist, so the file cannot be created; the constructor and Write
    // both have to put up with that.
    TLogFile log((dir.Path() + "/no/such/folder/log.txt").c_str());
    log.Write("lost"); // must not throw or crash
}

TEST_F(ErrorLog, CyrillicCutMidLetterStaysUtf8)
{
    TLogFile log(path.c_str());
    log.SetClock(FixedClock);
    // 'я' is two bytes; an odd limit falls inside the last letter that would fit.
    std::string cyrillic;
    while (cyrillic.size() < kMaxLogMessage + 10)
        cyrillic += "я";
    log.Write("x" + cyrillic);
    const std::string head = "03:07:2026  09:05:01\t\n";
    // The leading x puts each two-byte letter at an odd offset, so an even limit splits the last
    // one, which is then dropped whole. With a limit of 10, x and four letters stay, 9 bytes in
    // all.
    const std::string kept = "x" + cyrillic.substr(0, kMaxLogMessage - 2);
    EXPECT_EQ(testsupport::ReadText(path), head + kept + "\n");

    // The joined writers cut the same way.
    g_ErrorLog.SetClock(FixedClock);
    const std::string logPath = g_ErrorLog.FileName();
    testsupport::WriteText(logPath, "");
    ReportError2("z", std::string(cyrillic, 0, 2 * kReportError2Buffer));
    ReportErrorInt("z" + cyrillic.substr(0, 2 * kReportErrorIntBuffer), 7);
    std::string expected = head + "z" + cyrillic.substr(0, kReportError2Buffer - 2) + "\n";
    // The digit 7 and one reserved byte leave the buffer less 2 for text. After z that is an odd
    // number of bytes, so half a letter is dropped and the buffer less 4 remains for letters.
    expected += head + "z" + cyrillic.substr(0, kReportErrorIntBuffer - 4) + "7\n";
    EXPECT_EQ(testsupport::ReadText(logPath), expected);
    g_ErrorLog.SetClock(nullptr);
}

TEST_F(ErrorLog, ManyEntriesOfEveryLengthLandWholeAndCut)
{
    // A flood from several threads, lengths from empty to past the cut: every entry is whole, in
    // its writer's order, and the file is exactly as long as the cut entries add up to.
    TLogFile log(path.c_str());
    log.SetClock(FixedClock);
    const std::string head = "03:07:2026  09:05:01\t\n";
    constexpr int kThreads = 4, kEach = 5000;
    // The lengths straddle the cut: one below, exactly at, one above and far beyond. There are
    // eight, so each writer uses each of them 5000 / 8 = 625 times.
    const std::size_t lengths[] = {0, 1, 80, 999, kMaxLogMessage - 1, kMaxLogMessage, kMaxLogMessage + 1,
                                   3 * kMaxLogMessage};
    const std::size_t kinds = sizeof lengths / sizeof lengths[0];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The writer's letter, then its entry number, padded to the length of its kind.
                std::string message = std::string(1, static_cast<char>('A' + t)) + std::to_string(i);
                // Taking the larger size keeps resize from cutting off the number: entry 1 asks
                // for length 1, but "A1" already has 2 and stays as it is.
                message.resize(std::max(message.size(), lengths[i % kinds]), '.');
                log.Write(message);
            }
        });
    for (auto& th : threads)
        th.join();

    std::uintmax_t expectedSize = 0;
    for (int i = 0; i < kEach; ++i) {
        const std::size_t length = std::max(std::to_string(i).size() + 1, lengths[i % kinds]);
        // The last 1 is the newline. Entry 0 is "A0", so it adds 22 + 2 + 1 = 25 bytes.
        expectedSize += head.size() + std::min(length, kMaxLogMessage) + 1;
    }
    expectedSize *= kThreads;
    EXPECT_EQ(std::filesystem::file_size(path), expectedSize);

    const std::string text = testsupport::ReadText(path);
    // Holds the entry number expected next from each writer. Threads may interleave freely, but
    // one writer's entries must appear in the order it wrote them.
    int next[kThreads] = {};
    std::size_t pos = 0;
    while (pos < text.size()) {
        ASSERT_EQ(text.compare(pos, head.size(), head), 0) << "at " << pos;
        pos += head.size();
        const std::size_t end = text.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        const std::string entry = text.substr(pos, end - pos);
        pos = end + 1;
        ASSERT_FALSE(entry.empty());
        const int t = entry[0] - 'A';
        // Guards the index into next below against a damaged first letter.
        ASSERT_TRUE(t >= 0 && t < kThreads) << entry.substr(0, 20);
        const int i = next[t]++;
        const std::string number = std::to_string(i);
        // A prefix match alone would take 123 for 12; the size and padding checks below rule that
        // out.
        ASSERT_EQ(entry.compare(1, number.size(), number), 0) << "writer " << t << " entry " << i;
        const std::size_t length = std::max(number.size() + 1, lengths[i % kinds]);
        ASSERT_EQ(entry.size(), std::min(length, kMaxLogMessage)) << "writer " << t << " entry " << i;
        ASSERT_EQ(entry.find_first_not_of('.', 1 + number.size()), std::string::npos);
    }
    // Entries lost from the end of a writer's run break no order, so the final counts are checked
    // too.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kEach) << "writer " << t;
}

TEST_F(ErrorLog, EntriesLandWhenTheProcessHasNoFileHandleToSpare)
{
    // A peer flooding the program with connections may leave no handle free; the log it writes
    // about them must still land, so it is held open and never opened per entry.
    TLogFile log(path.c_str());
    log.SetClock(FixedClock);
    log.Write("first");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit tight = old;
    // The limit is one above the highest permitted number: with 9 as the highest open handle it
    // becomes 10, and what is already open stays within it. The hard limit is unchanged, so the
    // old value can be restored later.
    tight.rlim_cur = static_cast<rlim_t>(highest + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Fill every free handle below the limit.
    std::vector<int> fillers;
    // open hands out the lowest free number, so this also fills gaps between older handles and
    // stops at the first failure.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    for (int i = 0; i < 3; ++i)
        log.Write("without a handle " + std::to_string(i));
    // Reading the log back needs a handle, so the fillers are closed and the limit restored first.
    for (int fd : fillers)
        ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    const std::string head = "03:07:2026  09:05:01\t\n";
    EXPECT_EQ(testsupport::ReadText(path), head + "first\n" + head + "without a handle 0\n" + head +
                                               "without a handle 1\n" + head + "without a handle 2\n");
}

TEST_F(ErrorLog, EntriesFollowTheNameWhenTheFileIsEmptiedRemovedOrReplaced)
{
    const std::string head = "03:07:2026  09:05:01\t\n";
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"emptied", [](const std::string& p) { testsupport::WriteText(p, ""); }},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }},
        {"replaced",
         [](const std::string& p) {
             // Writing beside the log and renaming over it puts a different file under the same
             // name, while a handle opened earlier would still refer to the old one.
             testsupport::WriteText(p + ".new", "other\n");
             std::filesystem::rename(p + ".new", p);
         }},
    };
    for (const Case& c : cases) {
        // A new log for each case empties what the previous case left under this path.
        TLogFile log(path.c_str());
        log.SetClock(FixedClock);
        log.Write("before");
        c.change(path);
        log.Write("after");
        // "before" is gone in all three cases. The replacement keeps its own "other" line, so the
        // log must append to a file it finds and not empty it again.
        const std::string kept = std::string(c.what) == "replaced" ? "other\n" : "";
        EXPECT_EQ(testsupport::ReadText(path), kept + head + "after\n") << c.what;
    }
}

} // namespace error_log_test
