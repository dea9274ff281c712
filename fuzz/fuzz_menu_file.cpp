// The menu description file's reader: any bytes give records or a refusal, never a crash.
#include <cstddef>
#include <cstdint>

#include "ui/frontend/menu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<TMenuRecord> menus;
    ParseMenuTxt({data, size}, menus);
    return 0;
}
