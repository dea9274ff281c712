#include "core/service_table.h"

#include <mutex>
#include <set>
#include <string>

namespace {
std::mutex g_UnboundLogLock;              // guards g_UnboundLogged
std::set<std::string> g_UnboundLogged;    // slots already logged; lives for the program
} // namespace

bool ServiceBound(const char* slot, bool bound)
{
    if (bound)
        return true;
    std::lock_guard<std::mutex> lock(g_UnboundLogLock);
    if (g_UnboundLogged.insert(slot).second)
        ReportError(std::string(slot) + ": the service is not bound, the call is skipped");
    return false;
}
