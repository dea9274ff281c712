#pragma once
// A temporary folder of this benchmark process: the process id in its name keeps two benchmark runs
// on one machine from writing over each other's files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/paths.h"

// Empty when the system's temporary folder cannot be had (TMPDIR naming a folder that does not
// exist), said once on standard error: a benchmark given no folder writes nothing and reports an
// error.
inline std::string BenchFolder(const std::string& name)
{
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        static const bool told = [&ec] {
            std::fprintf(stderr, "korvela_bench: no temporary folder: %s\n", ec.message().c_str());
            return true;
        }();
        static_cast<void>(told);
        return {};
    }
    return (temp / (name + "-" + std::to_string(::getpid()))).string();
}

// A game folder of this process's own, written by write(folder) and made the game root while it
// lives; removed, and the root put back to ".", when it goes.
class BenchGameRoot {
public:
    template <class Write>
    BenchGameRoot(const std::string& name, Write write) : m_Dir(BenchFolder(name))
    {
        m_Ok = !m_Dir.empty() && write(m_Dir);
        if (m_Ok)
            plat::SetGameRoot(m_Dir);
    }
    ~BenchGameRoot()
    {
        plat::SetGameRoot(".");
        std::error_code ec;
        if (!m_Dir.empty())
            std::filesystem::remove_all(m_Dir, ec);
    }
    BenchGameRoot(const BenchGameRoot&) = delete;
    BenchGameRoot& operator=(const BenchGameRoot&) = delete;

    bool Ok() const { return m_Ok; }

private:
    std::string m_Dir;
    bool m_Ok = false;
};
