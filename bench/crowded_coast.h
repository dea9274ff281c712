#pragma once
// The 8-player sample mission (Coast.mis) on a Coast map written with as many units as asked for:
// the sample Coast map from the sample-data builder, with workers added to each player's unit
// records on free dry cells round its headquarters (one unit a cell, nearest cells first, the
// players taking turns), written with the project's map writer into a temporary game folder and
// loaded as the game loads a mission, every slot a computer player. The units are the map's own,
// and the few a cell's pass maps refuse are made up for on the next free cells after the load, so
// the game holds exactly the count asked for (Units() says what it holds).
//
//     TCrowdedCoastGame game(4000);
//     if (!game.Ok()) { state.SkipWithError(game.Error().c_str()); return; }
//     ... NetworkFrame() ...
//     // the destructor frees the game and removes the folder
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "game/game_load.h"
#include "maps.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "scene/map_view.h"
#include "world/map/map_file.h"
#include "world/players/strateg.h"
#include "world/units/unit_lists.h"

namespace crowded_coast {

// The centre of a cell in world pixels, as the map's own unit records give it.
inline float CellPixelX(int x, int y)
{
    return static_cast<float>((2 * x - ((y & 1) != 0 ? 0 : 1)) * 48 + 48);
}
inline float CellPixelY(int y)
{
    return static_cast<float>(y * 24);
}

struct TCrowdedCoastMap {
    sampledata::SampleMap map;
    // Further free cells of each player, in the order they would have been given: a unit the load
    // refuses (a cell its pass maps close) is made up for on them.
    std::vector<TMapUnitRecord> spare[MAP_PLAYER_SLOTS];
};

// The sample Coast map with workers added until its players hold total units (fewer only when the
// map has not that many free cells).
inline TCrowdedCoastMap MakeCrowdedCoastMap(int total, int spares = 64)
{
    TCrowdedCoastMap crowded;
    crowded.map = sampledata::MakeCoastMap();
    sampledata::SampleMap& m = crowded.map;
    TMapFileData& d = m.data;
    const int w = d.width;
    const int h = d.height;
    const int players = static_cast<int>(d.players.size());
    if (players == 0 || w == 0 || h == 0 || players > MAP_PLAYER_SLOTS)
        return crowded;
    // Cells a unit may not be put on: water, objects, the ground round a building, the units the
    // map has already, the map's frame and the berths.
    std::vector<bool> taken(static_cast<std::size_t>(w) * h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TMapFileCell& c = d.cells[static_cast<std::size_t>(y) * w + x];
            if (c.height == MAP_WATER_HEIGHT || c.object != 0 || x < 5 || x > w - 6 || y < 12 || y > h - 13)
                taken[static_cast<std::size_t>(y) * w + x] = true;
        }
    auto takeAround = [&](int cx, int cy, int rx, int ry) {
        for (int y = std::max(0, cy - ry); y <= std::min(h - 1, cy + ry); ++y)
            for (int x = std::max(0, cx - rx); x <= std::min(w - 1, cx + rx); ++x)
                taken[static_cast<std::size_t>(y) * w + x] = true;
    };
    int have = 0;
    for (int p = 0; p < players; ++p) {
        for (const TMapHouseRecord& hr : d.houses[p])
            takeAround(hr.x, hr.y, 3, 8);
        for (const TMapUnitRecord& u : d.units[p]) {
            takeAround(static_cast<int>(u.x) / 96, static_cast<int>(u.y) / 24, 0, 0);
            ++have;
        }
    }
    for (const auto& port : m.tail.portPoints)
        takeAround(port.x, port.y, 2, 4);
    // Each player's free cells, nearest its headquarters first.
    std::vector<std::vector<std::uint32_t>> order(static_cast<std::size_t>(players));
    for (int p = 0; p < players; ++p) {
        if (d.houses[p].empty())
            continue;
        const float hx = CellPixelX(d.houses[p][0].x, d.houses[p][0].y);
        const float hy = CellPixelY(d.houses[p][0].y);
        std::vector<std::pair<float, std::uint32_t>> near;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto i = static_cast<std::uint32_t>(y * w + x);
                if (taken[i])
                    continue;
                const float dx = CellPixelX(x, y) - hx;
                const float dy = CellPixelY(y) - hy;
                near.emplace_back(dx * dx + dy * dy, i);
            }
        std::sort(near.begin(), near.end());
        for (const auto& n : near)
            order[static_cast<std::size_t>(p)].push_back(n.second);
    }
    std::vector<std::size_t> next(static_cast<std::size_t>(players), 0);
    int spare = 0;
    for (bool progress = true; have + spare < total + spares * players && progress;) {
        progress = false;
        for (int p = 0; p < players && have + spare < total + spares * players; ++p) {
            auto& list = order[static_cast<std::size_t>(p)];
            std::size_t& k = next[static_cast<std::size_t>(p)];
            while (k < list.size() && taken[list[k]])
                ++k;
            if (k == list.size())
                continue;
            const std::uint32_t i = list[k++];
            taken[i] = true;
            const int x = static_cast<int>(i % static_cast<std::uint32_t>(w));
            const int y = static_cast<int>(i / static_cast<std::uint32_t>(w));
            TMapUnitRecord u;
            u.x = CellPixelX(x, y);
            u.y = CellPixelY(y);
            u.type = 0;
            u.orient = static_cast<std::uint8_t>(1 + (x + y) % 8);
            if (have < total) {
                d.units[p].push_back(u);
                ++have;
            } else {
                crowded.spare[p].push_back(u);
                ++spare;
            }
            progress = true;
        }
    }
    return crowded;
}

// Writes the world files and the crowded Coast map into folder.
inline bool WriteCrowdedCoastFolder(const std::string& folder, const TCrowdedCoastMap& crowded)
{
    if (!sampledata::WriteWorldFiles(folder))
        return false;
    const auto file = sampledata::BuildMapFile(crowded.map.data, crowded.map.tail, true);
    return !file.empty() && sampledata::WriteFileBytes(folder, "Maps/Coast.dat", file.data(), file.size());
}

inline int CountPlayerUnits()
{
    int units = 0;
    for (int p = 0; p < g_wNumPlayer && p < UNIT_PLAYERS; ++p)
        units += NumUnits[p];
    return units;
}

} // namespace crowded_coast

// The loaded game; the destructor frees it and the folder. The caller keeps the display (a
// BenchDisplay) alive round it.
class TCrowdedCoastGame {
public:
    explicit TCrowdedCoastGame(int total, const char* folderName = "korvela-bench-crowded")
        : m_Folder(BenchFolder(folderName))
    {
        const crowded_coast::TCrowdedCoastMap crowded = crowded_coast::MakeCrowdedCoastMap(total);
        if (m_Folder.empty() || !crowded_coast::WriteCrowdedCoastFolder(m_Folder, crowded)) {
            m_Error = "the game folder could not be written";
            return;
        }
        plat::SetGameRoot(m_Folder);
        SetViewSizeByScreen();
        g_GameType = 0;
        m_Loaded = true;
        if (!LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr)) {
            m_Error = "the mission could not be loaded";
            return;
        }
        for (int p = 0; p < g_wNumPlayer; ++p)
            if (g_Strateg[p] != nullptr)
                g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
        // What the load refused is made up for on the players' next free cells, in turn.
        std::size_t next[MAP_PLAYER_SLOTS] = {};
        for (bool progress = true; progress && crowded_coast::CountPlayerUnits() < total;) {
            progress = false;
            for (int p = 0; p < g_wNumPlayer && p < MAP_PLAYER_SLOTS && crowded_coast::CountPlayerUnits() < total; ++p)
                while (next[p] < crowded.spare[p].size()) {
                    const TMapUnitRecord& u = crowded.spare[p][next[p]++];
                    progress = true;
                    if (CreateMapUnitFromRecord(p, u))
                        break;
                }
        }
        m_Units = crowded_coast::CountPlayerUnits();
        if (m_Units != total) {
            m_Error = "the map holds " + std::to_string(m_Units) + " units, not " + std::to_string(total);
            return;
        }
        m_Ok = true;
    }
    ~TCrowdedCoastGame()
    {
        if (m_Loaded)
            FreeGame();
        plat::SetGameRoot(".");
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    TCrowdedCoastGame(const TCrowdedCoastGame&) = delete;
    TCrowdedCoastGame& operator=(const TCrowdedCoastGame&) = delete;

    bool Ok() const { return m_Ok; }
    const std::string& Error() const { return m_Error; }
    // The units of the players when the game was loaded.
    int Units() const { return m_Units; }

private:
    std::string m_Folder;
    std::string m_Error;
    bool m_Loaded = false;
    bool m_Ok = false;
    int m_Units = 0;
};
