#include "core/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/log.h"
#include "platform/text.h"

namespace {

// A log holds its file open from its first entry until it is destroyed (the program's log: at the
// program's exit), so that a flood of entries costs no file open each; every entry is one
// unbuffered appending write, so the log still survives a crash up to its last entry. Before each
// entry the name is looked up again: a file emptied, removed or replaced by someone else (or a
// working folder changed, as tests do) gets the entry at its name, not in a file nobody sees.
struct THeldFile {
    int fd = -1;
    unsigned long long device = 0, inode = 0;
};
// The held file of each log. The table is read and written only under g_HeldFilesMutex; an entry's
// file is written only under its own log's m_Mutex, which is always taken before the table's.
std::mutex g_HeldFilesMutex;
std::map<const TLogFile*, THeldFile> g_HeldFiles;

// The log's file open at its name (opened again when the name now names another file); -1 when
// the file cannot be opened. Runs under the log's m_Mutex.
int HoldFileAtName(const TLogFile* log, const std::string& name)
{
    THeldFile held;
    {
        std::lock_guard lock(g_HeldFilesMutex);
        held = g_HeldFiles[log];
    }
    struct stat atName {};
    if (held.fd >= 0 && ::stat(name.c_str(), &atName) == 0 &&
        static_cast<unsigned long long>(atName.st_dev) == held.device &&
        static_cast<unsigned long long>(atName.st_ino) == held.inode)
        return held.fd;
    if (held.fd >= 0)
        ::close(held.fd);
    held = {};
    held.fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    struct stat opened {};
    if (held.fd >= 0 && ::fstat(held.fd, &opened) != 0) {
        ::close(held.fd);
        held.fd = -1;
    }
    held.device = static_cast<unsigned long long>(opened.st_dev);
    held.inode = static_cast<unsigned long long>(opened.st_ino);
    std::lock_guard lock(g_HeldFilesMutex);
    g_HeldFiles[log] = held;
    return held.fd;
}

} // namespace

// After the table of held files: it must outlive the program's log.
TLogFile g_ErrorLog("ReportError.log");

namespace {

// Cuts a text to at most maxBytes. A UTF-8 text is cut before the letter that would be split, so
// the cut text is still read as UTF-8 and not mistaken for code page 1251 (one byte a letter).
std::string_view CutText(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    if (plat::IsValidUtf8(text)) {
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    return text.substr(0, end);
}

// The platform layer logs through its own sink; from static initialisation on it is this log.
const bool g_PlatformLogSinkInstalled = [] {
    plat::SetLogSink(ReportError);
    return true;
}();

} // namespace

TLogFile::TLogFile(const char* fileName)
    : m_FileName(fileName ? fileName : "")
    , m_Clock(plat::GetLocalDateTime)
{
    if (std::FILE* f = std::fopen(m_FileName.c_str(), "wb"))
        std::fclose(f);
}

TLogFile::~TLogFile()
{
    std::lock_guard own(m_Mutex);
    std::lock_guard lock(g_HeldFilesMutex);
    const auto held = g_HeldFiles.find(this);
    if (held == g_HeldFiles.end())
        return;
    if (held->second.fd >= 0)
        ::close(held->second.fd);
    g_HeldFiles.erase(held);
}

void TLogFile::SetClock(std::function<plat::DateTime()> clock)
{
    std::lock_guard lock(m_Mutex);
    m_Clock = clock ? std::move(clock) : std::function<plat::DateTime()>(plat::GetLocalDateTime);
}

void TLogFile::Write(std::string_view message)
{
    message = CutText(message, kMaxLogMessage);
    // Messages written in the code are UTF-8 already; texts taken from data files are code page
    // 1251, which is practically never valid UTF-8, so the check tells the two apart.
    const std::string utf8 = plat::IsValidUtf8(message) ? std::string(message) : plat::Cp1251ToUtf8(message);

    std::lock_guard lock(m_Mutex);
    const plat::DateTime t = m_Clock();
    char header[96];
    std::snprintf(header, sizeof header, "%02d:%02d:%02d  %02d:%02d:%02d\t\n", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
    // One buffer, one write: an entry is never split between writers of other processes either.
    std::string entry = header;
    entry += utf8;
    entry += '\n';
    const int fd = HoldFileAtName(this, m_FileName);
    if (fd < 0)
        return;
    // An appending write to a regular file is whole; the loop only finishes one a signal cut short.
    std::size_t at = 0;
    while (at < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + at, entry.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += static_cast<std::size_t>(n);
    }
}

void ReportError(std::string_view message)
{
    g_ErrorLog.Write(message);
}

void ReportError2(std::string_view first, std::string_view second)
{
    std::string joined;
    joined.reserve(first.size() + second.size());
    joined.append(first).append(second);
    g_ErrorLog.Write(CutText(joined, kReportError2Buffer - 1));
}

void ReportErrorInt(std::string_view message, long long number)
{
    const std::string digits = std::to_string(number);
    // The number is what the entry is about: cut the text, never the digits.
    const std::size_t room = kReportErrorIntBuffer - 1;
    std::string joined(CutText(message, room > digits.size() ? room - digits.size() : 0));
    joined += digits;
    g_ErrorLog.Write(joined);
}

void NetDebugTrace(const char*, const char*) {}
