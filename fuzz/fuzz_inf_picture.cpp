// Feeds arbitrary text to the reader of animated-picture descriptions. What it accepts must be in
// the ranges the picture's fields hold, and written out again it must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/widgets/picture_windows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TInfPictureDesc desc;
    if (!ParseInfPicture({data, size}, desc, "fuzz"))
        return 0;
    if (desc.w < 0 || desc.h < 0)
        std::abort();
    const std::string text = std::to_string(desc.frameCount) + " " + std::to_string(desc.w) + " " +
        std::to_string(desc.h) + " " + std::to_string(desc.x) + " " + std::to_string(desc.y);
    TInfPictureDesc again;
    if (!ParseInfPicture({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, again, "fuzz") ||
        again.frameCount != desc.frameCount || again.w != desc.w || again.h != desc.h || again.x != desc.x ||
        again.y != desc.y)
        std::abort();
    return 0;
}
