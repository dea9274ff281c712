#pragma once
// A service table is a struct of slots (std::function or plain function pointers) through which a
// lower floor calls what stands above it. The game's wiring binds every slot at start-up; a slot
// left empty is reported there, by name, instead of being skipped where it is called.
//
// Each table lists its slots for the check:
//     template <class Visit> void ForEachSlot(Visit&& visit) { visit("Name", Name); ... }
// and keeps the list whole with KORVELA_SLOT_COUNT(Table, n) beside it.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/error_log.h"

// Every slot of a table is a std::function (all of one size) or a function pointer; when a table
// holds only std::function slots, its size tells how many there are, and a slot added without its
// line in ForEachSlot fails to compile.
#define KORVELA_SLOT_COUNT(Table, n) \
    static_assert(sizeof(Table) == (n) * sizeof(std::function<void()>), #Table " lists every slot in ForEachSlot")

// The names of the table's empty slots, in the order the table lists them.
template <class Table>
std::vector<const char*> UnboundSlots(Table& table)
{
    std::vector<const char*> names;
    table.ForEachSlot([&](const char* name, const auto& slot) {
        if (!static_cast<bool>(slot))
            names.push_back(name);
    });
    return names;
}

// Logs each empty slot as "<table>: the service <slot> is not bound"; the number of them.
template <class Table>
std::size_t ReportUnboundSlots(const char* tableName, Table& table)
{
    const std::vector<const char*> names = UnboundSlots(table);
    for (const char* name : names)
        ReportError(std::string(tableName) + ": the service " + name + " is not bound");
    return names.size();
}

// For a call site that may meet an empty slot (a test's partial stand-in table): true when the slot
// is bound; an empty one is logged once per slot name ("<slot>: the service is not bound, the call
// is skipped"), never skipped silently. Safe from any thread.
bool ServiceBound(const char* slot, bool bound);
#define KORVELA_BOUND(table, slot) ServiceBound(#slot, static_cast<bool>((table).slot))
