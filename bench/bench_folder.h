#pragma once
// A temporary folder of this benchmark process: the process id in its name keeps two benchmark runs
// on one machine from writing over each other's files.
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/paths.h"

inline std::string BenchFolder(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
}

// A game folder of this process's own, written by write(folder) and made the game root while it
// lives; removed, and the root put back to ".", when it goes.
class BenchGameRoot {
public:
    template <class Write>
    BenchGameRoot(const std::string& name, Write write) : m_Dir(BenchFolder(name))
    {
        m_Ok = write(m_Dir);
        plat::SetGameRoot(m_Dir);
    }
    ~BenchGameRoot()
    {
        plat::SetGameRoot(".");
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    BenchGameRoot(const BenchGameRoot&) = delete;
    BenchGameRoot& operator=(const BenchGameRoot&) = delete;

    bool Ok() const { return m_Ok; }

private:
    std::string m_Dir;
    bool m_Ok = false;
};
