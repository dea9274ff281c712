// The gallery file's reader: any bytes give a list or a refusal, never a crash; what is read is
// written back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/frontend/museum.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TMuseumList list;
    if (!list.Read({data, size}))
        return 0;
    std::vector<std::uint8_t> bytes;
    if (!list.Write(bytes))
        std::abort();
    TMuseumList again;
    std::vector<std::uint8_t> twice;
    if (!again.Read(bytes) || !again.Write(twice) || twice != bytes)
        std::abort();
    return 0;
}
