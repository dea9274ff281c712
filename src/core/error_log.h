#pragma once
// The plain-text error log, held open for appending from the first entry on: each entry is one
// unbuffered write (it survives a crash up to the last entry) and a flood costs no file open each.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/clock.h"

class TLogFile {
public:
    // Creates or empties the file.
    explicit TLogFile(const char* fileName);
    ~TLogFile();

    // Appends one entry; a log that cannot be written is skipped silently. Messages are UTF-8 or
    // code page 1251 texts and are written as UTF-8.
    void Write(std::string_view message);

    const std::string& FileName() const { return m_FileName; }

    // Tests fix the clock the date line is made from.
    void SetClock(std::function<plat::DateTime()> clock);

private:
    std::string m_FileName;
    std::function<plat::DateTime()> m_Clock;
    std::mutex m_Mutex; // keeps entries from several threads whole; guards m_File
    // Held from the first entry until the log is destroyed (the program's log: at the program's
    // exit), so that a flood of entries costs no file open each and still lands when the process
    // has no handle to spare.
    plat::AppendFile m_File;
};

extern TLogFile g_ErrorLog;

// Longest message written by one entry; longer ones are cut.
constexpr std::size_t kMaxLogMessage = 4000;
// The joined texts of ReportError2 and ReportErrorInt are built in buffers of these sizes.
constexpr std::size_t kReportError2Buffer = 1000;
constexpr std::size_t kReportErrorIntBuffer = 340;

void ReportError(std::string_view message);
void ReportError2(std::string_view first, std::string_view second);
void ReportErrorInt(std::string_view message, long long number);
// Trace entry point of the game-listing code; does nothing.
void NetDebugTrace(const char* label, const char* text);
