/*
 * Checks that start-up wiring leaves no world or device service unbound, and that a slot emptied
 * afterwards is counted and named in the error log. Each step runs with the log emptied first and
 * read back after it, so both the returned count and the written text can be compared. The service
 * tables are global state shared by the tests, so each test wires before it looks, and the one
 * that empties slots wires once more at its end.
 */
#include "game/wiring_world.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/error_log.h"
#include "devices/quads.h"
#include "devices/video.h"
#include "game/wiring.h"
#include "test_support.h"

namespace wiring_world_test {

namespace {

std::string LogAfter(const std::function<void()>& step)
{
    testsupport::WriteText(g_ErrorLog.FileName(), "");
    step();
    return testsupport::ReadText(g_ErrorLog.FileName());
}

} // namespace

TEST(WorldWiring, EveryWorldAndDeviceSlotIsBoundAfterWiring)
{
    WireServices();
    std::size_t unbound = 0;
    const std::string log = LogAfter([&] { unbound = ReportUnboundWorldServices(); });
    EXPECT_EQ(unbound, 0u) << log;
    // This shorter text matches both forms of the report, the one that names a slot within a table
    // and the one for a single function that has no slot name.
    EXPECT_EQ(log.find("not bound"), std::string::npos) << log;
}

// A slot a module left empty is named, with its table, at start-up: one case per kind of seam
// (an accessor's table, a global table of function pointers, a setter's table, a setter's function).
TEST(WorldWiring, AnEmptiedSlotIsNamedInTheLog)
{
    // The first text only labels the case in a failure trace; the last one is what the log must
    // contain.
    struct Case {
        const char* what;
        std::function<void()> empty;
        const char* logged;
    };
    // How a slot is emptied depends on its seam: tables behind an accessor and global tables are
    // changed in place, while a service held behind a setter is replaced by passing an empty one.
    const Case cases[] = {
        {"the map loader's pass maps", [] { MapServices().MakeBasicMap = nullptr; },
         "TMapServices: the service MakeBasicMap is not bound"},
        {"the game's load of a save through the map loader", [] { MapServices().LoadGameData = nullptr; },
         "TMapServices: the service LoadGameData is not bound"},
        {"the mouse's command queue", [] { g_MouseServices.addCommand = nullptr; },
         "TMouseServices: the service addCommand is not bound"},
        {"the mouse thread's hook into the map mouse", [] { g_MouseHooks.rightButton = nullptr; },
         "TMouseHooks: the service rightButton is not bound"},
        {"the sprites' ground height", [] { SetSpriteLandHeight(nullptr); },
         "SpriteLandHeight: the service is not bound"},
        {"the view's test for a front window", [] { MapViewServices().FrontWindowOpen = nullptr; },
         "TMapViewServices: the service FrontWindowOpen is not bound"},
        {"the water's plain texture", [] { g_WaterServices.plainTexture = nullptr; },
         "TWaterServices: the service plainTexture is not bound"},
        {"the units' sight test", [] {
             // This table is handed over whole through its setter, so the case takes the wired
             // set, clears one member and sets it again. Passing a default table instead could
             // leave other slots empty too, and the count would no longer be 1.
             TUnitDrawServices draw = WiredUnitDrawServices();
             draw.unseen = nullptr;
             SetUnitDrawServices(draw);
         },
         "TUnitDrawServices: the service unseen is not bound"},
        {"the ship list's step", [] { MapDrawServices().StepShipList = nullptr; },
         "TMapDrawServices: the service StepShipList is not bound"},
        {"the films' display switch", [] { SetVideoDisplaySwitch({}); }, "VideoDisplaySwitch: the service is not bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wiring at the top of each round refills the slot the previous case emptied, including
        // those emptied through setters; without it the counts would add up from case to case.
        WireWorldServices();
        c.empty();
        std::size_t unbound = 0;
        const std::string log = LogAfter([&] { unbound = ReportUnboundWorldServices(); });
        EXPECT_EQ(unbound, 1u) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // The last case's slot is still empty when the loop ends, so the tables are bound once more,
    // and the count of 0 shows that wiring repairs it.
    WireWorldServices();
    EXPECT_EQ(ReportUnboundWorldServices(), 0u);
}

} // namespace wiring_world_test
