#pragma once
// A real war: the 8-player sample mission (Coast.mis) with every slot a computer player of the
// hardest level, played from its start on seed 1 for a given number of cycles as the simulation
// runner plays it, saved through the game's own save and loaded again. The runner makes the same
// save:
//
//     korvela-simrun GAME_FOLDER 'Data\Campaigns\Sample\Coast.mis' CYCLES --seed 1
//                    --computer 0,1,2,3,4,5,6,7 --level 3 --save-at CYCLES 'Save\war.svg'
//
// Playing tens of thousands of cycles takes a while, so the save is kept for the next run in the
// folder KORVELA_WAR_SAVES names (by default war-saves beside the benchmark program), one file per
// cycle count; a kept save the game no longer loads is made afresh. Remove the folder to play the
// war again after a change of the game's rules.
//
//     TWarGame war(24000);
//     if (!war.Ok()) { state.SkipWithError(war.Error().c_str()); return; }
//     ... NetworkFrame() ...
//     // the destructor frees the game and removes the game folder (the kept save stays)
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_display.h"
#include "bench_folder.h"
#include "core/app_state.h"
#include "core/random_table.h"
#include "devices/cursor_state.h"
#include "game/game_load.h"
#include "game/save_game.h"
#include "game/test_hooks.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "scene/map_view.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace war_game {

inline constexpr const char* kMission = "Data\\Campaigns\\Sample\\Coast.mis";
inline constexpr std::uint32_t kSeed = 1;
inline constexpr std::uint8_t kLevel = 3;

inline std::filesystem::path SaveFolder()
{
    if (const char* env = std::getenv("KORVELA_WAR_SAVES"); env != nullptr && *env != 0)
        return env;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::temp_directory_path() / "korvela-war-saves" : self.parent_path() / "war-saves";
}

inline int LivingUnits()
{
    int units = 0;
    for (int p = 0; p < g_wNumPlayer && p < UNIT_PLAYERS; ++p)
        for (const TUnit* u = FirstPlayerUnit(static_cast<std::uint8_t>(p)); u != nullptr; u = u->m_pNext)
            units += u->Dead == 0 ? 1 : 0;
    return units;
}

} // namespace war_game

class TWarGame {
public:
    explicit TWarGame(int cycles) : m_Folder(BenchFolder("korvela-bench-war"))
    {
        const std::filesystem::path kept = war_game::SaveFolder() / ("Coast-level3-seed1-" + std::to_string(cycles) + ".svg");
        std::error_code ec;
        // The war is played in the whole sample folder, as the runner plays it; a kept save loads
        // with the world's files alone, written in a fraction of the time.
        const bool haveKept = std::filesystem::is_regular_file(kept, ec);
        if (!(haveKept ? sampledata::WriteWorldFiles(m_Folder) : sampledata::WriteGameFolder(m_Folder))) {
            m_Error = "the game folder could not be written";
            return;
        }
        std::filesystem::create_directories(m_Folder + "/Save", ec);
        plat::SetGameRoot(m_Folder);
        // As the runner plays: a load draws no frame.
        m_Services = GameLoadServices();
        GameLoadServices().RenderFrame = [] {};
        SetViewSizeByScreen();
        const std::string local = m_Folder + "/Save/war.svg";
        if (std::filesystem::copy_file(kept, local, std::filesystem::copy_options::overwrite_existing, ec) && Load())
            return;
        if (haveKept && !sampledata::WriteGameFolder(m_Folder)) {
            m_Error = "the game folder could not be written";
            return;
        }
        if (!Play(cycles))
            return;
        std::filesystem::create_directories(kept.parent_path(), ec);
        // Written beside and renamed: two benchmark processes never read half a save.
        const std::filesystem::path part = kept.string() + "." + std::to_string(::getpid());
        if (std::filesystem::copy_file(local, part, std::filesystem::copy_options::overwrite_existing, ec))
            std::filesystem::rename(part, kept, ec);
        Load();
    }
    ~TWarGame()
    {
        if (m_Loaded)
            FreeGame();
        GameLoadServices() = m_Services;
        plat::SetGameRoot(".");
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    TWarGame(const TWarGame&) = delete;
    TWarGame& operator=(const TWarGame&) = delete;

    bool Ok() const { return m_Ok; }
    const std::string& Error() const { return m_Error; }
    // The living units of the players when the save was loaded.
    int Units() const { return m_Units; }

private:
    // The mission from its start, as the runner plays it, and the save after the last cycle.
    bool Play(int cycles)
    {
        g_RandSeed = war_game::kSeed;
        PrepareTestGame(war_game::kMission);
        m_Loaded = true;
        if (!LoadGame(war_game::kMission, false, nullptr)) {
            m_Error = "the mission could not be loaded";
            return false;
        }
        for (int p = 0; p < g_wNumPlayer; ++p)
            if (g_Strateg[p] != nullptr) {
                g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
                if (g_Strateg[p]->GroupManager)
                    g_Strateg[p]->GroupManager->HardLevel = war_game::kLevel;
            }
        // The machine's own player is slot 0, as the runner's.
        if (g_Strateg[0] != nullptr) {
            std::lock_guard lock(g_InputLock);
            MyPlayer = 0;
            MyStrateg = g_Strateg[0];
        }
        for (int c = 0; c < cycles; ++c)
            NetworkFrame();
        if (!SaveGameData("Save\\war.svg")) {
            m_Error = "the war could not be saved";
            return false;
        }
        FreeGame();
        m_Loaded = false;
        return true;
    }

    bool Load()
    {
        m_Loaded = true;
        if (!LoadGame("Save\\war.svg", true, nullptr)) {
            FreeGame();
            m_Loaded = false;
            m_Error = "the saved war could not be loaded";
            return false;
        }
        m_Units = war_game::LivingUnits();
        m_Error.clear();
        m_Ok = true;
        return true;
    }

    std::string m_Folder;
    std::string m_Error;
    TGameLoadServices m_Services;
    bool m_Loaded = false;
    bool m_Ok = false;
    int m_Units = 0;
};

// Whether the display and the war are ready; a benchmark that is not says why and is skipped.
inline bool WarBenchReady(benchmark::State& state, const TWarGame& war, const BenchDisplay& display)
{
    if (!display.Ok()) {
        state.SkipWithError("setup failed");
        return false;
    }
    if (!war.Ok()) {
        static std::string message;
        message = war.Error();
        state.SkipWithError(message.c_str());
        return false;
    }
    return true;
}
