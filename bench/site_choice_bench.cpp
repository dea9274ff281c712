// The site choice of a real war (war_game.h): every living computer player looks for a site for
// each building type placed on open ground, round its base and round three points a score of cells
// away, as a base moved to the quietest of a few points and back leaves its planner to do, turn
// after turn; and the base move a run of failed sites brings about. The argument is the cycle the
// war was saved at: 29,000 and 42,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_display.h"
#include "war_game.h"
#include "world/players/computer_player.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/units/house_types.h"

namespace {

void BM_WarSiteChoice(benchmark::State& state)
{
    BenchDisplay display;
    TWarGame war(static_cast<int>(state.range(0)));
    if (!WarBenchReady(state, war, display))
        return;
    struct TSearch {
        std::int32_t x, y;
        std::uint8_t player;
    };
    std::vector<TSearch> searches;
    constexpr std::int32_t kAway[][2] = {{0, 0}, {-20, 0}, {0, 20}, {20, -20}};
    for (std::uint8_t p = 0; p < 8 && p < g_wNumPlayer; ++p) {
        const TStrateg* s = g_Strateg[p];
        if (s == nullptr || s->Dead != 0 || !s->Planner || s->Planner->TargetX == STRATEG_AI_UNSET)
            continue;
        for (const auto& d : kAway)
            if (InBuildingArea(s->Planner->TargetX + d[0], s->Planner->TargetY + d[1]))
                searches.push_back({s->Planner->TargetX + d[0], s->Planner->TargetY + d[1], p});
    }
    // The types sited on open ground: not the extraction buildings on their special points nor
    // the ports on their berths.
    std::vector<std::uint16_t> types;
    for (std::uint16_t t = 1; t < HOUSE_TYPES_PER_SIDE; ++t)
        if (t != 10 && t != 11 && t != 13 && t != HOUSE_PORT)
            types.push_back(t);
    std::int64_t found = 0;
    for (auto _ : state)
        for (const TSearch& s : searches) {
            TStrategAI& ai = *g_Strateg[s.player]->Planner;
            const std::int32_t x = ai.TargetX, y = ai.TargetY;
            for (std::uint16_t t : types) {
                // No failure count reaches a base move: every search starts from the point set.
                ai.TargetX = s.x;
                ai.TargetY = s.y;
                ai.FailedSites = 0;
                plat::Point site{};
                found += ChooseSite(site, s.player, t) ? 1 : 0;
            }
            ai.TargetX = x;
            ai.TargetY = y;
        }
    benchmark::DoNotOptimize(found);
    state.counters["searches"] = static_cast<double>(searches.size() * types.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(searches.size() * types.size()));
}
// The base move of a computer player whose sites keep failing, for every living computer player of
// the war: the quietest of the random cells nearest to its base. Each move starts from the base
// the war has, the wants as they were.
void BM_WarBaseChoice(benchmark::State& state)
{
    BenchDisplay display;
    TWarGame war(static_cast<int>(state.range(0)));
    if (!WarBenchReady(state, war, display))
        return;
    std::vector<std::uint8_t> players;
    for (std::uint8_t p = 0; p < 8 && p < g_wNumPlayer; ++p) {
        const TStrateg* s = g_Strateg[p];
        if (s != nullptr && s->Dead == 0 && s->Planner && s->Planner->TargetX != STRATEG_AI_UNSET)
            players.push_back(p);
    }
    std::int64_t moved = 0;
    for (auto _ : state)
        for (std::uint8_t p : players) {
            TStrategAI& ai = *g_Strateg[p]->Planner;
            const std::int32_t x = ai.TargetX, y = ai.TargetY, hx = ai.HomeX, hy = ai.HomeY;
            const std::uint16_t wanted = ai.WantedHouses[6];
            // Home and target alike: no draw goes back home instead.
            ai.HomeX = x;
            ai.HomeY = y;
            moved += ChooseNewBase(p, 1) ? 1 : 0;
            ai.TargetX = x;
            ai.TargetY = y;
            ai.HomeX = hx;
            ai.HomeY = hy;
            ai.WantedHouses[6] = wanted;
        }
    benchmark::DoNotOptimize(moved);
    state.counters["players"] = static_cast<double>(players.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(players.size()));
}

// A fixed count: the war is loaded once for each run.
BENCHMARK(BM_WarSiteChoice)->Arg(29000)->Arg(42000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarBaseChoice)->Arg(29000)->Arg(42000)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
