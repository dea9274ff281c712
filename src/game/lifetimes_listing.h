#pragma once
// What the three lifetime wirings share to join a module and write its state listing.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/lifetimes.h"

namespace lifetimes_listing {

using TLines = std::vector<std::string>;

inline std::string Num(long long value)
{
    return std::to_string(value);
}

inline void Join(const char* name, TLifetime lifetime, std::function<void()> reset, std::function<void(TLines&)> list)
{
    JoinLifetime({name, lifetime, std::move(reset), std::move(list)});
}

// A fixed-size text as the listing shows it: the text, and how many bytes after its end are not
// zero (a shorter text written over a longer one leaves its tail there).
template <typename TChar, std::size_t N>
std::string FixedText(const TChar (&text)[N])
{
    std::string shown;
    std::size_t n = 0;
    for (; n < N && text[n] != 0; ++n)
        shown += static_cast<char>(text[n] >= 0 && text[n] < 128 ? text[n] : '?');
    long long tail = 0;
    for (; n < N; ++n)
        tail += text[n] != 0 ? 1 : 0;
    return "'" + shown + "' tail " + Num(tail);
}

} // namespace lifetimes_listing
