// Every test process works in a folder of its own. CTest runs the tests of one program side by
// side as separate processes, and the error log that tests read is written in the current folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/random_table.h"
#include "game/wiring.h"

namespace {

struct OwnWorkingFolder {
    std::string path;
    OwnWorkingFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvela-run-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (mkdtemp(buf.data()) && chdir(buf.data()) == 0)
            path = buf.data();
    }
    ~OwnWorkingFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
} g_OwnWorkingFolder;

// Every test program starts as the game does: every service table bound. A test that wants a
// stand-in puts it in itself.
struct WiredServices : ::testing::Environment {
    void SetUp() override { WireServices(); }
};
[[maybe_unused]] ::testing::Environment* const g_WiredServices =
    ::testing::AddGlobalTestEnvironment(new WiredServices);

// Every test starts from the seed a fresh process has: many tests choose a seed for the game they
// play and leave it behind, and a later test's game (a ship's choice whether to give way or wait)
// would otherwise depend on which ran before it in the process.
struct FreshSeed : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { g_RandSeed = 0; }
};
[[maybe_unused]] const bool g_FreshSeed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSeed);
    return true;
}();

} // namespace
