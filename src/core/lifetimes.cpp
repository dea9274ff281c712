/*
 * Keeps one registry of modules and runs their reset callbacks when a lifetime begins or ends.
 * JoinLifetime fills the list, BeginLifetime walks it forwards and EndLifetime backwards, each
 * picking out the modules of its own lifetime. The open flags tell EndLifetime which inner
 * lifetimes to end first. The begin counters are left alone by an end and go back to zero only in
 * ForgetLifetimeModules.
 */
#include "core/lifetimes.h"

#include <algorithm>

#include "core/error_log.h"

namespace {

struct TRegistry {
    std::vector<TLifetimeModule> modules;
    bool open[LIFETIME_COUNT] = {};
    unsigned begins[LIFETIME_COUNT] = {};
};

// Main thread only (see the header).
TRegistry& Registry()
{
    // Built on first use, so a module joining during static initialisation finds it ready.
    static TRegistry registry;
    return registry;
}

int Index(TLifetime lifetime)
{
    return static_cast<int>(lifetime);
}

bool Valid(TLifetime lifetime)
{
    return Index(lifetime) >= 0 && Index(lifetime) < LIFETIME_COUNT;
}

} // namespace

const char* LifetimeName(TLifetime lifetime)
{
    switch (lifetime) {
    case TLifetime::Program:
        return "program";
    case TLifetime::FrontEnd:
        return "front end";
    case TLifetime::Game:
        return "game";
    case TLifetime::Map:
        return "map";
    }
    return "?";
}

bool JoinLifetime(TLifetimeModule module)
{
    if (module.name.empty() || !module.reset || !Valid(module.lifetime)) {
        ReportError("JoinLifetime: the module \"" + module.name + "\" has no name, no reset or no lifetime; it is refused");
        return false;
    }
    auto& modules = Registry().modules;
    const auto same = std::find_if(modules.begin(), modules.end(),
                                   [&](const TLifetimeModule& m) { return m.name == module.name; });
    // A replacement keeps the old place, and so its turn among the resets, even when it names
    // another lifetime.
    if (same != modules.end())
        *same = std::move(module);
    else
        modules.push_back(std::move(module));
    return true;
}

void BeginLifetime(TLifetime lifetime)
{
    if (!Valid(lifetime))
        return;
    // A module's reset may join or replace a module; the loop reads the list by index.
    auto& modules = Registry().modules;
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i].lifetime == lifetime)
            modules[i].reset();
    // Set after the resets, so a reset that asks LifetimeOpen still sees the state from before
    // this begin.
    Registry().open[Index(lifetime)] = true;
    ++Registry().begins[Index(lifetime)];
}

void EndLifetime(TLifetime lifetime)
{
    if (!Valid(lifetime))
        return;
    // The order of the enumerators is the nesting order: ending Game (2) looks only at Map (3).
    // Each nested call clears its own flag, so no inner lifetime is ended twice.
    for (int inner = LIFETIME_COUNT - 1; inner > Index(lifetime); --inner)
        if (Registry().open[inner])
            EndLifetime(static_cast<TLifetime>(inner));
    auto& modules = Registry().modules;
    // The size is tested again at each step because a reset may have shortened the list.
    for (std::size_t i = modules.size(); i-- > 0;)
        if (i < modules.size() && modules[i].lifetime == lifetime)
            modules[i].reset();
    Registry().open[Index(lifetime)] = false;
}

bool LifetimeOpen(TLifetime lifetime)
{
    return Valid(lifetime) && Registry().open[Index(lifetime)];
}

unsigned LifetimeBegins(TLifetime lifetime)
{
    return Valid(lifetime) ? Registry().begins[Index(lifetime)] : 0;
}

std::vector<std::string> LifetimeModules(TLifetime lifetime)
{
    std::vector<std::string> names;
    for (const TLifetimeModule& m : Registry().modules)
        if (m.lifetime == lifetime)
            names.push_back(m.name);
    return names;
}

std::string LifetimeStateListing(TLifetime lifetime)
{
    std::string text;
    for (const TLifetimeModule& m : Registry().modules) {
        if (m.lifetime != lifetime)
            continue;
        text += "[" + m.name + "]\n";
        std::vector<std::string> lines;
        // Unlike the reset, the listing is optional; a module without one shows only its name
        // line.
        if (m.list)
            m.list(lines);
        for (const std::string& line : lines)
            text += line + "\n";
    }
    return text;
}

void ForgetLifetimeModules()
{
    Registry() = TRegistry{};
}
