// Feeds arbitrary bytes to the reader of Data\Animation.anf.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scene/anim_slots.h"

// Parses the bytes and aborts if a slot's name fills its whole array, since it then has no
// terminating zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ParseAnimationList({data, size});
    for (const TAnimationSlot& slot : g_Animations)
        if (::strnlen(slot.m_Name, sizeof slot.m_Name) == sizeof slot.m_Name)
            std::abort();
    return 0;
}
