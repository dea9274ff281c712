/*
 * Keeps pending events in one file-local list that posting fills and taking empties; a flag limits
 * the overflow report to one until the next take or reset.
 */
#include "world/world_events.h"

#include <utility>

#include "core/error_log.h"

namespace {

std::vector<TWorldEvent> s_Events;
bool s_DropLogged = false;

} // namespace

void PostWorldEvent(TWorldEvent event)
{
    // Checked before appending, so the list holds at most 65536 events.
    if (s_Events.size() >= kMostWorldEvents) {
        if (!s_DropLogged)
            ReportErrorInt("World events: nobody took the list; dropped past", static_cast<long long>(kMostWorldEvents));
        s_DropLogged = true;
        return;
    }
    s_Events.push_back(std::move(event));
}

std::vector<TWorldEvent> TakeWorldEvents()
{
    s_DropLogged = false;
    return std::exchange(s_Events, {});
}

std::size_t WorldEventCount()
{
    return s_Events.size();
}

void ResetWorldEvents()
{
    s_Events.clear();
    s_DropLogged = false;
}
