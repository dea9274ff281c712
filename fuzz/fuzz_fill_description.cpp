// Feeds arbitrary text to the editor's fill description reader: whatever it accepts holds only
// texture indexes below the count, weights within (0, 1] and a run length of at most 9.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/editor_textures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t count = size > 0 ? data[0] : 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TFillDescription d = ParseFillDescription(text, count);
    if (d.error == TFillError::None || d.error == TFillError::OverlayIndex) {
        for (const auto& [index, weight] : d.base)
            if (index >= count || !(weight > 0.0 && weight <= 1.0))
                __builtin_trap();
        if (d.run > 9)
            __builtin_trap();
        for (const auto& [index, weight] : d.overlay)
            if (index >= count || !(weight > 0.0 && weight <= 1.0))
                __builtin_trap();
    }
    return 0;
}
