// Feeds script texts to the scripted-input reader: a refused script leaves no events, an accepted
// one holds only events the feeder can push (frames in order, points and keys in range).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "game/input_script.h"
#include "game/test_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<TScriptEvent> events;
    std::string error;
    const bool ok = ParseInputScript({reinterpret_cast<const char*>(data), size}, events, error);
    if (!ok && (!events.empty() || error.empty()))
        std::abort();
    // Those counted from the start come first, those counted from the game after; each part in order.
    std::uint32_t frame = 0;
    bool afterGame = false;
    for (const TScriptEvent& e : events) {
        if (e.afterGame != afterGame) {
            if (!e.afterGame)
                std::abort();
            afterGame = true;
            frame = 0;
        }
        if (e.frame < 1 || e.frame > INPUT_SCRIPT_MAX_FRAME || e.frame < frame)
            std::abort();
        frame = e.frame;
        const bool key = e.action == TScriptAction::Key || e.action == TScriptAction::KeyDown ||
                         e.action == TScriptAction::KeyUp;
        if ((key && e.scancode <= 0) || e.x < 0 || e.y < 0 || e.x > INPUT_SCRIPT_MAX_COORDINATE ||
            e.y > INPUT_SCRIPT_MAX_COORDINATE || e.button > 1 || (e.action == TScriptAction::Text && e.text.empty()))
            std::abort();
        // A state's name becomes part of a file name: only the names the writer takes get through.
        if (e.action == TScriptAction::State && !IsTestStateName(e.text))
            std::abort();
    }
    return 0;
}
