#pragma once
// Shared helpers of the test programs.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "watched_program.h"

namespace testsupport {

// A fresh folder under the system temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::string& path, const std::string& text)
{
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary) << text;
}

inline TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvela-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    m_Path = mkdtemp(buf.data()) ? buf.data() : "";
}

inline TempDir::~TempDir()
{
    std::error_code ec;
    if (!m_Path.empty())
        std::filesystem::remove_all(m_Path, ec);
}

// Where KORVELA_KEEP_RUNS names a folder, what a program run left for comparing two builds of the
// game: its pictures and its checksum trail, in a folder of the running test, a number a run
// (scripts/compare_runs.sh compares two such folders).
inline void KeepRun(const std::string& folder, const std::string& env, std::filesystem::file_time_type started)
{
    const char* keep = std::getenv("KORVELA_KEEP_RUNS");
    if (keep == nullptr || *keep == 0)
        return;
    namespace fs = std::filesystem;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path base = fs::path(keep) / (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "none");
    int run = 1;
    while (fs::exists(base / std::to_string(run)))
        ++run;
    const fs::path into = base / std::to_string(run);
    std::error_code ec;
    fs::create_directories(into, ec);
    std::string trail;
    if (const auto at = env.find("KORVELA_TEST_HASH="); at != std::string::npos)
        trail = env.substr(at + 18, env.find(' ', at) == std::string::npos ? std::string::npos : env.find(' ', at) - at - 18);
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.last_write_time(ec) < started)
            continue;
        const fs::path relative = fs::relative(entry.path(), folder, ec);
        if (entry.path().extension() != ".bmp" && relative.string() != trail)
            continue;
        std::string name = relative.string();
        for (char& c : name)
            if (c == '/')
                c = '_';
        fs::copy_file(entry.path(), into / name, fs::copy_options::overwrite_existing, ec);
    }
}

#ifdef KORVELA_BINARY_DIR
// The real program of this build run headless in a game folder, with its own runtime folder (so
// programs of tests running side by side never meet) and the environment settings given before it
// (`KORVELA_TEST_FRAMES=100 ...`); its exit code, or -1 when it did not end by itself (it stalled:
// see TWatchedProgram).
inline int RunGameProgram(const std::string& folder, const std::string& env, const std::string& args = "+video 0")
{
    const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 XDG_RUNTIME_DIR='" + folder + "' " +
                            env + " exec '" + std::string(KORVELA_BINARY_DIR) + "/korvela' " + args + " >/dev/null 2>&1";
    const auto started = std::filesystem::file_time_type::clock::now();
    const int status = RunWatched(folder, cmd);
    KeepRun(folder, env, started);
    return status;
}
#endif

} // namespace testsupport
