#pragma once
// Where two raw saves first differ, named by the chunk and the offset inside its data, so a failing
// comparison of saves says which part of the game differs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

inline std::string FirstSaveDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n && a.size() == b.size())
        return "";
    for (std::size_t at = 0; at + 6 <= a.size();) {
        const std::size_t end = at + 6 + plat::ReadU32LE(&a[at + 2]);
        if (i < end)
            return "chunk " + std::to_string(plat::ReadU16LE(&a[at])) + " at " + std::to_string(i - at - 6);
        at = end;
    }
    return "byte " + std::to_string(i);
}
