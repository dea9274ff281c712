#pragma once
// Shared helpers of the test programs.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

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

#ifdef KORVELA_BINARY_DIR
// The real program of this build run headless in a game folder, with its own runtime folder (so
// programs of tests running side by side never meet) and the environment settings given before it
// (`KORVELA_TEST_FRAMES=100 ...`); its exit code, or -1 when it did not end by itself. The time-out
// only guards against a program that never ends.
inline int RunGameProgram(const std::string& folder, const std::string& env, const std::string& args = "+video 0")
{
    const std::string cmd = "cd '" + folder + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 XDG_RUNTIME_DIR='" +
                            folder + "' " + env + " timeout 900 '" + std::string(KORVELA_BINARY_DIR) + "/korvela' " + args +
                            " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

} // namespace testsupport
