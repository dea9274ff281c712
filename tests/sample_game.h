#pragma once
// The sample game folder for tests that need a whole one. The build writes it once
// (tests/CMakeLists.txt) and each test copies it: writing it costs most of a real-program test's
// time under the sanitizers, a copy a fraction of a second.
#include <filesystem>
#include <string>
#include <system_error>

#include "core_files.h"
#include "platform/paths.h"
#include "sample_data.h"

namespace testsupport {

// Fills dir with the sample game folder, its Data/GameInf.txt written from this process's settings
// as WriteGameFolder writes it; writes the folder afresh when the build holds none.
inline bool CopySampleGameFolder(const std::string& dir)
{
#ifdef KORVELA_SAMPLE_GAME
    const std::filesystem::path from(KORVELA_SAMPLE_GAME);
    std::error_code ec;
    if (std::filesystem::is_directory(from / "Data", ec)) {
        std::filesystem::create_directories(dir, ec);
        std::filesystem::copy(from, dir,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              ec);
        plat::InvalidatePathCache();
        if (!ec)
            return sampledata::WriteGameInfo(dir);
    }
#endif
    return sampledata::WriteGameFolder(dir);
}

} // namespace testsupport
