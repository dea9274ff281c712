// A computer player on a sample mission puts up the first buildings of the sample template on
// sites the build-site rules accept, its port on one of the map's berths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "world/combat/work_states.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/players/game_cycle.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/players/template.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace placement_game_test {

namespace {

class PlacementGame : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        MyPlayer = 0;
        ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Test.mis", false, nullptr));
    }
    void TearDown() override
    {
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }
    // A player other than the local one with a planner based at its first building, rich enough
    // for anything.
    std::uint8_t ComputerPlayer()
    {
        for (std::uint8_t p = 1; p < 8; ++p) {
            TStrateg* s = g_Strateg[p];
            if (s == nullptr || s->Dead != 0 || NumHouse[p] == 0)
                continue;
            if (!s->Planner)
                s->Planner = std::make_unique<TComputerStrategAI>();
            const THouse* first = HouseAt(g_pHouse[p], 0);
            s->Planner->TargetX = s->Planner->HomeX = first->X;
            s->Planner->TargetY = s->Planner->HomeY = first->Y;
            for (auto& r : s->Res)
                r = {1e9, 1e9};
            return p;
        }
        return 255;
    }
};

TEST_F(PlacementGame, AComputerPlayersFirstBuildingsStandOnLegalSites)
{
    TTemplate plan;
    ASSERT_TRUE(plan.LoadTemplateFromBinaryFile("Data\\Template4.tpl"));
    ASSERT_GE(plan.LevelCount, 2);
    const std::uint8_t p = ComputerPlayer();
    ASSERT_LT(p, 8) << "the sample mission has a player with buildings besides the local one";
    const std::uint8_t nation = g_Strateg[p]->Nation;
    // The template starts from a town hall; the sample maps give a player its power plant only.
    plat::Point hall{};
    ASSERT_TRUE(ChooseSite(hall, p, HOUSE_WORKER_BUILDING));
    ASSERT_TRUE(CanBuildHouse(p, hall.x, hall.y, HOUSE_WORKER_BUILDING, nation));
    const std::uint16_t hallIndex = PlaceHouse(p, hall.x, hall.y, HOUSE_WORKER_BUILDING);
    ASSERT_NE(hallIndex, 65535);
    // Its workers have finished it.
    HouseArrives(HouseAt(g_pHouse[p], hallIndex));
    int placed = 0;
    // The buildings the first two levels must have: food and dwellings, then the lumber mill,
    // power, learning and the barracks.
    for (int level = 0; level < 2; ++level)
        for (const TTemplateEntry& e : plan.MustList(level)) {
            if (e.Kind != TEMPLATE_HOUSE)
                continue;
            for (std::uint16_t n = 0; n < e.Count; ++n) {
                SCOPED_TRACE(testing::Message() << "type " << e.Type << " #" << n);
                plat::Point site{};
                if (!ChooseSite(site, p, e.Type)) {
                    // Only an extractor may find no site: then no resource point of the map takes it.
                    ASSERT_TRUE(e.Type >= 10 && e.Type <= 13);
                    for (int i = 0; i < g_SpecialPointCount; ++i)
                        EXPECT_FALSE(CanBuildHouse(p, g_SpecialPoints[i].x, g_SpecialPoints[i].y, e.Type, nation));
                    continue;
                }
                EXPECT_TRUE(CanBuildHouse(p, site.x, site.y, e.Type, nation));
                const std::uint16_t index = PlaceHouse(p, site.x, site.y, e.Type);
                ASSERT_NE(index, 65535);
                const THouse* h = HouseAt(g_pHouse[p], index);
                EXPECT_EQ(h->HouseType, e.Type);
                EXPECT_EQ(h->X, site.x);
                EXPECT_EQ(h->Y, site.y);
                // Finished, as its workers will: a later entry may need it standing.
                HouseArrives(HouseAt(g_pHouse[p], index));
                ++placed;
            }
        }
    EXPECT_GE(placed, 3);
}

// On the coast map a player's port goes to the nearest of the map's berths the rules accept, and
// to nothing else: without an accepted berth there is no port site, whatever the coast allows.
TEST_F(PlacementGame, PortsOfTheCoastMapStandOnItsBerthsOnly)
{
    FreeGame();
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
    ASSERT_FALSE(g_PortPoints.empty());
    const std::uint8_t p = ComputerPlayer();
    ASSERT_LT(p, 8);
    const std::uint8_t nation = g_Strateg[p]->Nation;
    const TStrategAI& ai = *g_Strateg[p]->Planner;
    bool any = false;
    std::int32_t best = 0;
    for (const TPortPoint& b : g_PortPoints)
        if (CanBuildHouse(p, b.x, b.y, HOUSE_PORT, nation)) {
            const std::int32_t d = std::abs(b.x - ai.TargetX) + std::abs(b.y - ai.TargetY);
            best = any ? std::min(best, d) : d;
            any = true;
        }
    plat::Point port{};
    ASSERT_EQ(ChooseSite(port, p, HOUSE_PORT), any);
    if (!any)
        GTEST_SKIP() << "no berth of the sample coast map takes the sample port";
    EXPECT_TRUE(CanBuildHouse(p, port.x, port.y, HOUSE_PORT, nation));
    EXPECT_EQ(std::abs(port.x - ai.TargetX) + std::abs(port.y - ai.TargetY), best);
    EXPECT_TRUE(std::any_of(g_PortPoints.begin(), g_PortPoints.end(),
                            [&](const TPortPoint& b) { return b.x == port.x && b.y == port.y; }));
    EXPECT_NE(PlaceHouse(p, port.x, port.y, HOUSE_PORT), 65535);
}

// The worker chosen for a site may stand on the site itself. Placing the building clears its
// footprint, and the worker walks off as a unit leaving a building does; it is still the builder:
// once off the footprint it walks to the site to build it, not left to walk away from a paid site
// no one would come to. From a cell inside the footprint no way leads out until the walk off is
// done, so the errand waits for the end of that walk.
TEST_F(PlacementGame, AWorkerStandingOnTheSiteIsSentToBuildIt)
{
    const std::uint8_t p = ComputerPlayer();
    ASSERT_LT(p, 8);
    g_AdvisorOptions[p][0] = 1;
    TUnit* worker = nullptr;
    for (TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr && worker == nullptr; u = u->m_pNext)
        if (u->Dead == 0 && u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER)
            worker = u;
    ASSERT_NE(worker, nullptr) << "the computer player of the sample mission has a worker";
    const struct {
        std::uint16_t type;
        std::int32_t rowsUp; // the worker's cell: so many rows up the footprint from its reference cell
        const char* label;
    } cases[] = {{9, 0, "a dwelling, the worker on its reference cell"},
                 {HOUSE_BARRACKS, 0, "a barracks, the worker on its reference cell"},
                 {HOUSE_BARRACKS, 2, "a barracks, the worker in the middle of the footprint"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        plat::Point site{};
        ASSERT_TRUE(ChooseSite(site, p, c.type));
        // Idle, on the footprint: the nearest worker there is.
        const plat::Point at = CellPixel(site.x, site.y - c.rowsUp);
        worker->X = static_cast<float>(at.x + 48);
        worker->Y = static_cast<float>(at.y);
        worker->Work = UNIT_NO_WORK;
        worker->HasSavedOrder = 0;
        UpdateUnitCell(worker);
        ASSERT_EQ(FindNearestWorker(site.x, site.y, p), worker);
        const std::uint16_t before = NumHouse[p];
        ASSERT_TRUE(BuildHouse(p, c.type));
        ASSERT_EQ(NumHouse[p], before + 1);
        const THouse* house = HouseAt(g_pHouse[p], before);
        const std::uint16_t work = house->BuildWork;
        bool builder = false;
        for (int cycle = 0; cycle < 400 && !builder; ++cycle) {
            NetworkFrame();
            builder = (worker->Work == WORK_GO_TO_OBJECT && worker->WorkObject == PlayerHouseCode(p, before)) ||
                      house->BuildWork < work;
        }
        EXPECT_TRUE(builder) << "work " << int(worker->Work) << " at (" << worker->MapX << "," << worker->MapY << ")";
    }
}

// A farm asks for a level field below it. Each start of the hand-made sample maps has ground for
// its first two farms so close to its town hall that a worker there builds them at once: a hilly
// start whose nearest farm site lay far across sent its workers off towards it step after step,
// they never got there, and the player kept one farm all game while its army ate the food.
TEST_F(PlacementGame, EveryStartOfTheSampleMapsHasFarmlandBesideItsTownHall)
{
    for (const char* mission : {"Data\\Campaigns\\multiplay\\Valley.mis", "Data\\Campaigns\\Sample\\Hills.mis",
                                "Data\\Campaigns\\multiplay\\Forest.mis", "Data\\Campaigns\\multiplay\\Fields.mis",
                                "Data\\Campaigns\\multiplay\\Bay.mis", "Data\\Campaigns\\multiplay\\Coast.mis",
                                "Data\\Campaigns\\multiplay\\Plateau.mis"}) {
        FreeGame();
        ASSERT_TRUE(LoadGame(mission, false, nullptr)) << mission;
        int starts = 0;
        for (std::uint8_t p = 0; p < 8; ++p) {
            TStrateg* s = g_Strateg[p];
            const THouse* hall = nullptr;
            for (std::uint16_t i = 0; s != nullptr && g_pHouse[p] != nullptr && i < NumHouse[p] && hall == nullptr; ++i)
                if (HouseAt(g_pHouse[p], i)->HouseType == HOUSE_WORKER_BUILDING)
                    hall = HouseAt(g_pHouse[p], i);
            if (hall == nullptr)
                continue;
            ++starts;
            if (!s->Planner)
                s->Planner = std::make_unique<TComputerStrategAI>();
            s->Planner->TargetX = s->Planner->HomeX = hall->X;
            s->Planner->TargetY = s->Planner->HomeY = hall->Y;
            for (auto& r : s->Res)
                r = {1e9, 1e9};
            const plat::Point at{hall->X, hall->Y};
            for (int farm = 0; farm < 2; ++farm) {
                SCOPED_TRACE(testing::Message() << mission << " player " << int(p) << " farm " << farm);
                plat::Point site{};
                ASSERT_TRUE(ChooseSite(site, p, HOUSE_BARN));
                const std::int32_t dx = site.x - at.x;
                const std::int32_t dy = site.y - at.y;
                // The distance from which a worker starts building rather than being sent closer.
                EXPECT_LT(dy * dy + 4 * dx * dx, 500) << "site (" << site.x << "," << site.y << ") hall (" << at.x << "," << at.y << ")";
                ASSERT_NE(PlaceHouse(p, site.x, site.y, HOUSE_BARN), 65535);
            }
        }
        EXPECT_GE(starts, 2) << mission;
    }
}

} // namespace

// The worker chosen for a site, worked out another way: the ground split into the pieces its open
// cells make (free on the worker's pass map, in the playable area); a worker gets to the site when
// it stands on one of the site's cells (its own and the eight beside it) or beside the piece of an
// open one. The first that gets there among the idle workers, then among those fetching food,
// walking their own way or fighting, each kind by distance (the earlier in the unit list on a
// tie); when none does, the nearest.
class TGroundPieces {
public:
    TUnit* Chosen(std::int32_t x, std::int32_t y, std::uint8_t player)
    {
        std::vector<std::pair<std::int32_t, TUnit*>> idle, busy;
        for (TUnit* u = g_Strateg[player]->FirstUnit; u != nullptr; u = u->m_pNext) {
            if (u->Dead != 0 || u->Basic == nullptr || u->Basic->m_Kind != UNIT_KIND_WORKER)
                continue;
            const plat::Point c = PixelToFlatCell(u->X, u->Y);
            const std::int32_t d = std::abs(c.y - y) + 2 * std::abs(c.x - x);
            if (d >= 15000)
                continue;
            if (u->Work == UNIT_NO_WORK)
                idle.push_back({d, u});
            else if (u->Work == 11 || u->Work == 10 || u->Work == 7)
                busy.push_back({d, u});
        }
        const auto nearer = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(idle.begin(), idle.end(), nearer);
        std::stable_sort(busy.begin(), busy.end(), nearer);
        Rank = 0;
        for (const auto* list : {&idle, &busy})
            for (const auto& [d, u] : *list) {
                if (Reaches(u, {x, y}))
                    return u;
                ++Rank;
            }
        Rank = -1;
        return !idle.empty() ? idle.front().second : !busy.empty() ? busy.front().second : nullptr;
    }

    // Of the last choice: the place in the order of the worker that gets there, -1 when none does.
    int Rank = -1;

private:
    bool Reaches(const TUnit* u, const plat::Point& site)
    {
        const std::uint16_t* pass = PassMapForUnit(u);
        if (pass == nullptr || !PassMapsBuilt() || !CellPointInMap(site))
            return true;
        const plat::Point start{u->MapX, u->MapY};
        if (!CellPointInMap(start))
            return false;
        const std::vector<int>& piece = Pieces(pass);
        for (std::uint8_t g = 0; g < 9; ++g) {
            const plat::Point goal = GetNeighbourPoint(site, g);
            if (goal.x == start.x && goal.y == start.y)
                return true;
            if (!CellPointInMap(goal) || piece[CellIndex(goal.x, goal.y)] == 0)
                continue;
            for (std::uint8_t k = 1; k < 9; ++k) {
                const plat::Point n = GetNeighbourPoint(start, k);
                if (CellPointInMap(n) && piece[CellIndex(n.x, n.y)] == piece[CellIndex(goal.x, goal.y)])
                    return true;
            }
        }
        return false;
    }

    // Each open cell's piece (from 1), 0 for the rest; made once per pass map.
    const std::vector<int>& Pieces(const std::uint16_t* pass)
    {
        std::vector<int>& piece = m_Pieces[pass];
        if (!piece.empty())
            return piece;
        piece.assign(g_MapCellCount, 0);
        const auto open = [&](const plat::Point& c) {
            return CellPointInMap(c) && pass[CellIndex(c.x, c.y)] == 0 && IsCellInPlayableArea(c.x, c.y);
        };
        int next = 0;
        std::vector<plat::Point> front;
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x) {
                if (!open({x, y}) || piece[CellIndex(x, y)] != 0)
                    continue;
                piece[CellIndex(x, y)] = ++next;
                front.assign(1, {x, y});
                for (std::size_t i = 0; i < front.size(); ++i)
                    for (std::uint8_t k = 1; k < 9; ++k) {
                        const plat::Point n = GetNeighbourPoint(front[i], k);
                        if (!open(n) || piece[CellIndex(n.x, n.y)] != 0)
                            continue;
                        piece[CellIndex(n.x, n.y)] = next;
                        front.push_back(n);
                    }
            }
        return piece;
    }

    std::map<const std::uint16_t*, std::vector<int>> m_Pieces;
};

// Across a played war, for every player and sites all over the map (land, sea, river banks, the
// bases as they grow), the worker the placement chooses is the one the ground's pieces name.
TEST_F(PlacementGame, TheWorkerChosenForASiteIsTheFirstTheGroundLetsGetThere)
{
    FreeGame();
    g_RandSeed = 1;
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
    for (int p = 0; p < g_wNumPlayer; ++p)
        g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
    int reached = 0; // a worker got there
    int nowhere = 0; // none could
    for (int checkpoint = 1; checkpoint <= 3; ++checkpoint) {
        for (int c = 0; c < 600; ++c)
            NetworkFrame();
        TGroundPieces pieces;
        for (std::uint8_t p = 0; p < 8; ++p) {
            if (g_Strateg[p] == nullptr || g_Strateg[p]->Dead != 0)
                continue;
            for (std::int32_t y = 12; y < g_MapHeight - 10; y += 31)
                for (std::int32_t x = 5; x < g_MapWidth - 4; x += 13) {
                    TUnit* want = pieces.Chosen(x, y, p);
                    ASSERT_EQ(FindNearestWorker(x, y, p), want)
                        << "cycle " << g_FrameCounter << ", player " << int(p) << ", site " << x << "," << y;
                    reached += pieces.Rank >= 0 ? 1 : 0;
                    nowhere += want != nullptr && pieces.Rank < 0 ? 1 : 0;
                }
        }
    }
    // Both answers came up: the sites lay on the workers' land and beyond it.
    EXPECT_GT(reached, 0);
    EXPECT_GT(nowhere, 0);
}

} // namespace placement_game_test
