// Feeds arbitrary bytes to the hints file reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/ingame/hints.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::u16string> hints = ParseHints({data, size});
    std::size_t units = 0;
    for (const std::u16string& h : hints)
        units += h.size();
    // Every unit read came from the input.
    if (units * 2 + hints.size() * 4 > size)
        std::abort();
    return 0;
}
