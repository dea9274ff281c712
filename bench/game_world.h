#pragma once
// The 8-player sample mission loaded as the game loads it, at one screen mode, with the view by the
// local player's base and the sea, where the fog of war hides part of the view, trench pieces along
// the water and 1,000 units of the seven other players in view (anywhere on it, or only where the
// fog leaves them in sight). Each benchmark makes its own and frees it: nothing of one run is left
// for the next.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_display.h"
#include "bench_folder.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "game/game_load.h"
#include "game/game_main.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "scene/fog.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "world/map/map_grid.h"
#include "world/map/trenches.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

class GameFrameWorld {
public:
    static constexpr int kUnits = 1000;

    enum class Placing { AnywhereInView, InSight };

    explicit GameFrameWorld(int mode, Placing placing = Placing::AnywhereInView)
    {
        if (m_Dir.empty() || !sampledata::WriteWorldFiles(m_Dir))
            return;
        plat::SetGameRoot(m_Dir);
        m_Display = std::make_unique<BenchDisplay>(mode);
        if (!m_Display->Ok())
            return;
        SetViewSizeByScreen();
        g_GameType = 0;
        MyPlayer = 0;
        // The fog of war on, as a game starts: what the local player does not see is hidden.
        m_FogWas = g_bFogOfWar;
        g_bFogOfWar = 1;
        if (!LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr))
            return;
        m_Loaded = true;
        if (!ViewOnBase() || !AddUnits(placing))
            return;
        LayTrenches();
        g_bMapViewDirty = 1;
        m_Ok = true;
    }
    ~GameFrameWorld()
    {
        g_UnitsDrawSorted.clear();
        g_TrenchList.Clear();
        if (m_Loaded)
            FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        m_Display.reset();
        g_bFogOfWar = m_FogWas;
        plat::SetGameRoot(".");
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    GameFrameWorld(const GameFrameWorld&) = delete;
    GameFrameWorld& operator=(const GameFrameWorld&) = delete;

    bool Ok() const { return m_Ok; }
    int Trenches() const { return m_Trenches; }
    int WaterCellsInView() const { return m_WaterCells; }
    // The share of the view the fog hides (0..1).
    double HiddenShare() const { return m_Hidden; }

private:
    // The view near the local player's first building with the sea in view and the edge of what
    // the player sees across it: moved from the base toward the sea, up and down, until water is in
    // view and the fog hides between three and seven tenths of the screen (the nearest view with water
    // when none does).
    bool ViewOnBase()
    {
        if (!g_pHouse[MyPlayer] || NumHouse[MyPlayer] == 0 || !g_pWater)
            return false;
        const THouse& base = g_pHouse[MyPlayer][0];
        const int maxX = std::max(0, g_MapWidth - g_ViewCols - 2), maxY = std::max(0, g_MapHeight - g_ViewRows - 10);
        int firstX = -1, firstY = -1;
        for (int shift = 0; shift < g_MapWidth; shift += 2)
            for (const int rise : {0, -g_ViewRows / 2, g_ViewRows / 2, -int{g_ViewRows}, int{g_ViewRows}})
                for (int side : {-1, 1}) {
                    const int x = std::clamp(base.X - g_ViewCols / 2 + side * shift, 0, maxX);
                    const int y = std::clamp((base.Y - g_ViewRows / 2 + rise) & ~1, 0, maxY);
                    g_ViewX = static_cast<std::uint16_t>(x);
                    g_ViewY = static_cast<std::uint16_t>(y);
                    // A sixth of the view's water cells or more: the sea and the land both show.
                    if (CountWaterCells() * 6 < g_pWater->m_VisibleCols * g_pWater->m_VisibleRows)
                        continue;
                    if (firstX < 0)
                        firstX = x, firstY = y;
                    ScrollMap(0, 0);
                    const double hidden = MeasureHiddenShare();
                    if (hidden >= 0.3 && hidden <= 0.7) {
                        m_WaterCells = CountWaterCells();
                        m_Hidden = hidden;
                        return true;
                    }
                }
        if (firstX < 0)
            return false;
        g_ViewX = static_cast<std::uint16_t>(firstX);
        g_ViewY = static_cast<std::uint16_t>(firstY);
        ScrollMap(0, 0);
        m_WaterCells = CountWaterCells();
        m_Hidden = MeasureHiddenShare();
        return true;
    }
    // The share of the view the local player does not see, from the fog as a full pass makes it.
    static double MeasureHiddenShare()
    {
        RequestFullFogPass();
        UpdateFog();
        FogGridFromView();
        // The grid points on screen: point (gx, gy) lies at ((gx - 11) x cell width, (gy - 11) x
        // cell height).
        int seen = 0, unseen = 0;
        for (int gy = 11; gy < g_FogGridHeight && (gy - 11) * g_FogCellHeight < g_ScreenHeight; ++gy)
            for (int gx = 11; gx < g_FogGridWidth && (gx - 11) * g_FogCellWidth < g_ScreenWidth; ++gx) {
                const std::uint8_t v = FogGridCell(gx, gy);
                seen += v == FOG_SEEN;
                unseen += v == FOG_UNSEEN;
            }
        return seen + unseen > 0 ? static_cast<double>(unseen) / (seen + unseen) : 0.0;
    }
    int CountWaterCells() const
    {
        int n = 0;
        for (int r = 0; r < g_pWater->m_VisibleRows; ++r)
            for (int c = 0; c < g_pWater->m_VisibleCols; ++c)
            {
                const int column = 2 * g_ViewX + c, row = g_ViewY + r;
                if (column < g_pWater->m_Width && row < g_pWater->m_Height && g_pWater->Cell(column, row) != 0)
                    ++n;
            }
        return n;
    }
    // Trench lines across the view, laid by the mouse's trench tool: pieces take only the tiles by
    // the water, so lines go across the view row after row until a few dozen pieces lie in it.
    void LayTrenches()
    {
        for (int row = 2; row + 2 < g_ViewRows && g_TrenchList.Count() < kTrenchPieces; row += 4) {
            const int y = (g_ViewY + row) & ~1;
            g_TrenchList.TrenchFindPath({g_ViewX + 1, y}, {g_ViewX + g_ViewCols - 2, y});
        }
        m_Trenches = g_TrenchList.Count();
    }
    static constexpr int kTrenchPieces = 40;
    // Whether the fog leaves the whole neighbourhood of a screen point in sight: every fog grid
    // point within a unit's largest picture around it (grid point (gx, gy) lies at ((gx - 11) x
    // cell width, (gy - 11) x cell height)).
    static bool InSightAround(int sx, int sy)
    {
        const int gx0 = 11 + static_cast<int>(static_cast<float>(std::max(0, sx - 96)) / g_FogCellWidth);
        const int gx1 = 12 + static_cast<int>(static_cast<float>(sx + 96) / g_FogCellWidth);
        const int gy0 = 11 + static_cast<int>(static_cast<float>(std::max(0, sy - 160)) / g_FogCellHeight);
        const int gy1 = 12 + static_cast<int>(static_cast<float>(sy + 48) / g_FogCellHeight);
        for (int gy = gy0; gy <= gy1; ++gy)
            for (int gx = gx0; gx <= gx1; ++gx)
                if (gx >= g_FogGridWidth || gy >= g_FogGridHeight || FogGridCell(gx, gy) != FOG_SEEN)
                    return false;
        return true;
    }
    // Riflemen, machine gunners, field guns, tanks and fighters of every player, spread over the
    // view's land in screen order, as the unit walk hands them to the scene.
    bool AddUnits(Placing placing)
    {
        static constexpr std::uint16_t kTypes[] = {2, 2, 2, 6, 5, 14, 14, 11};
        const std::int32_t left = g_ViewX * 96, top = g_ViewY * 24;
        std::uint32_t seed = 4242;
        // A point on the view's screen.
        const auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            const float x = static_cast<float>(left + 32 + (seed >> 8) % static_cast<std::uint32_t>(g_ScreenWidth - 64));
            seed = seed * 1664525u + 1013904223u;
            const float y = static_cast<float>(top + 48 + (seed >> 8) % static_cast<std::uint32_t>(g_ScreenHeight - 64));
            return std::pair<float, float>{x, y};
        };
        std::vector<TUnit*> mission;
        for (int p = 0; p < g_wNumPlayer; ++p)
            for (TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr; u = u->m_pNext)
                mission.push_back(u);
        int made = 0;
        for (int i = 0; made < kUnits && i < 50 * kUnits; ++i) {
            const auto [x, y] = next();
            const std::uint16_t type = kTypes[i % 8];
            if (type != 11 && g_pWater->GetWaterKind(static_cast<std::int32_t>(x) / 96, static_cast<std::int32_t>(y) / 24) != 0)
                continue;
            if (placing == Placing::InSight
                && !InSightAround(static_cast<int>(x) - left, static_cast<int>(y) - top))
                continue;
            // The other players' units: the local player's would clear the fog around them, and
            // a crowd of them clears the whole view; the fog goes on hiding what the local
            // player's buildings do not see.
            const auto player = static_cast<std::uint8_t>(1 + made % (g_wNumPlayer - 1));
            // Placed as a map file's units are, without the stay test: the crowd is for drawing,
            // and the passability maps of a loaded game are made by its first cycle.
            TUnit* u = CreateUnit(x, y, type, g_Strateg[player]->Nation);
            if (u == nullptr || AddUnitToPlayer(player, u) == UNIT_NO_INDEX)
                continue;
            ++made;
        }
        if (!g_Loader.WaitUntilIdleFor(60000))
            return false;
        // The mission's own units, wherever they stand, join the crowd in sight.
        if (placing == Placing::InSight)
            for (TUnit* u : mission) {
                for (int i = 0; i < 50 * kUnits; ++i) {
                    const auto [x, y] = next();
                    if (g_pWater->GetWaterKind(static_cast<std::int32_t>(x) / 96, static_cast<std::int32_t>(y) / 24) != 0
                        || !InSightAround(static_cast<int>(x) - left, static_cast<int>(y) - top))
                        continue;
                    const plat::Point cell = PixelToFlatCell(x, y);
                    u->X = x;
                    u->Y = y;
                    u->MapX = static_cast<std::uint16_t>(cell.x);
                    u->MapY = static_cast<std::uint16_t>(cell.y);
                    break;
                }
            }
        for (int p = 0; p < g_wNumPlayer; ++p)
            for (TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr; u = u->m_pNext)
                g_UnitsDrawSorted.push_back({u, 0, 0});
        std::sort(g_UnitsDrawSorted.begin(), g_UnitsDrawSorted.end(), [](const TUnitDrawRecord& a, const TUnitDrawRecord& b) {
            return a.unit->Y < b.unit->Y || (a.unit->Y == b.unit->Y && a.unit->X < b.unit->X);
        });
        return made == kUnits;
    }

    std::string m_Dir = BenchFolder("korvela-bench-frame");
    std::unique_ptr<BenchDisplay> m_Display;
    bool m_Loaded = false;
    bool m_Ok = false;
    int m_WaterCells = 0;
    double m_Hidden = 0.0;
    int m_Trenches = 0;
    std::uint8_t m_FogWas = 0;
};
