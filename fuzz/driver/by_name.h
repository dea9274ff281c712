#pragma once
// The fuzz targets share one program; it is started by the name of the target it runs.
#include <cstddef>
#include <cstdint>

struct TFuzzTarget {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Written by the build, one row for each fuzz_<name>.cpp.
extern const TFuzzTarget kFuzzTargets[];
extern const std::size_t kFuzzTargetCount;

// The target whose name is the last part of path (a link named fuzz_bmp runs fuzz_bmp), or null.
const TFuzzTarget* FindFuzzTarget(const char* path);
