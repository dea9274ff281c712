#pragma once
// A temporary folder of this benchmark process: the process id in its name keeps two benchmark runs
// on one machine from writing over each other's files.
#include <filesystem>
#include <string>

#include <unistd.h>

inline std::string BenchFolder(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
}
