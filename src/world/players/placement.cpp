// Where the computer players and the economy advisor put their buildings.
#include "world/players/placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/work_states.h"
#include "world/map/deep_cell.h"
#include "world/map/map_file.h"
#include "world/map/layer_marks.h"
#include "world/map/map_grid.h"
#include "world/map/unit_cell_marks.h"
#include "world/map/water.h"
#include "world/movement/directions.h"
#include "world/movement/movement_services.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/players/group_manager.h"
#include "world/players/house_orders.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/building_shapes.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

constexpr std::uint16_t kNoHouse = 65535;
// Placements are refused before this frame moves the base.
constexpr std::uint32_t kBaseMoveFrame = 10000;
// dy^2 + 4 dx^2 from this on: the worker is too far to start building.
constexpr std::int32_t kFarWorker = 500;
constexpr std::uint32_t kFarWorkerLimit = 40;
constexpr std::uint32_t kShorePoints = 20;
constexpr std::uint8_t kWorkFetchFood = 11;
constexpr std::uint8_t kWorkOwnWay = 10;
constexpr std::uint8_t kWorkAttack = 7;
constexpr std::uint8_t kWorkEnterHouse = 2;

TStrategAI* Planner(std::uint8_t player)
{
    return player < 8 && g_Strateg[player] ? g_Strateg[player]->Planner.get() : nullptr;
}

std::int32_t Manhattan(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by)
{
    return std::abs(ax - bx) + std::abs(ay - by);
}

plat::Point UnitCell(const TUnit* unit)
{
    return PixelDeepInCell(unit->X, unit->Y, unit->MapX, unit->MapY) ? plat::Point{unit->MapX, unit->MapY}
                                                                     : PixelToFlatCell(unit->X, unit->Y);
}

// The range [lo, lo + size] placed inside [min, max], slid where it sticks out.
void Slide(std::int32_t& lo, std::int32_t& hi, std::int32_t min, std::int32_t max)
{
    const std::int32_t size = hi - lo;
    if (lo < min) {
        lo = min;
        hi = min + size;
    }
    if (hi > max) {
        hi = max;
        lo = max - size;
    }
    lo = std::max(lo, min);
}

std::uint8_t NationOfPlayer(std::uint8_t player)
{
    return g_Strateg[player] ? g_Strateg[player]->Nation : 0;
}

// The special-point code each extraction building stands on.
std::uint16_t SpecialCodeFor(std::uint16_t type)
{
    switch (type) {
    case 10: return 9603;
    case 11: return 9602;
    case 13: return 9601;
    default: return 0;
    }
}

// Ports stand on the map's berths: the nearest to the base that the build-site rule accepts (the
// earlier in the map's list on a tie). A map without berths has no port site.
bool ChoosePortSite(plat::Point& out, std::uint8_t player, std::uint8_t nation, std::int32_t bx, std::int32_t by)
{
    std::vector<plat::Point> berths;
    for (const TPortPoint& p : g_PortPoints)
        berths.push_back({p.x, p.y});
    std::stable_sort(berths.begin(), berths.end(), [&](const plat::Point& a, const plat::Point& b) {
        return Manhattan(a.x, a.y, bx, by) < Manhattan(b.x, b.y, bx, by);
    });
    for (const plat::Point& p : berths)
        if (CanBuildHouse(player, p.x, p.y, HOUSE_PORT, nation)) {
            out = p;
            return true;
        }
    return false;
}

// A walk's cells waiting to be taken up, by their distance from the site: the nearest first, of
// those at one distance the last found. A walk stopped by a wall spreads along it from where it
// stopped, not round its worker again, and keeps heading for the site from the wall's end. Each
// distance keeps its storage from walk to walk.
class TWalkQueue {
public:
    // Empty, for distances below `count`.
    void Start(std::size_t count)
    {
        for (std::size_t d = m_Low; d < m_High; ++d)
            m_Cells[d].clear();
        if (m_Cells.size() < std::max<std::size_t>(count, 1))
            m_Cells.resize(std::max<std::size_t>(count, 1));
        m_Low = m_Cells.size();
        m_High = 0;
    }
    // Inline: a call at each cell a walk takes in costs the walk its storage pointers, read again
    // after it.
    __attribute__((always_inline)) void Push(std::size_t distance, const plat::Point& c)
    {
        // Beyond the last distance it was started for only the order suffers.
        distance = std::min(distance, m_Cells.size() - 1);
        m_Cells[distance].push_back(c);
        m_Low = std::min(m_Low, distance);
        m_High = std::max(m_High, distance + 1);
    }
    bool Pop(plat::Point& c)
    {
        while (m_Low < m_High && m_Cells[m_Low].empty())
            ++m_Low;
        if (m_Low >= m_High)
            return false;
        c = m_Cells[m_Low].back();
        m_Cells[m_Low].pop_back();
        return true;
    }

private:
    std::vector<std::vector<plat::Point>> m_Cells;
    // The distances [m_Low, m_High) may hold cells.
    std::size_t m_Low = 0;
    std::size_t m_High = 0;
};

// Which workers a way leads from to a site, over their pass map to the site's cell or one beside
// it. A step leads between open cells (free, in the playable area) and back, so the ground the
// site's open cells reach is the ground every way to the site ends on: a worker gets there when it
// stands on a site cell or beside that ground. Each worker's walk takes up the cell nearest the
// site of those it found (TWalkQueue); the site's own flood takes a step in turn with it. The walk
// gets there when it meets the flood's ground or a site cell, and a walk that ends without either
// has marked all the ground its worker can walk on, so the workers standing there are known
// without a walk of their own. A flood that ends first answers this worker and every later one. An
// enclosed site is known in the few cells around it instead of the whole land of the workers, and
// over open ground a walk heads straight for the site's flood, where one breadth first marked the
// whole disc round its worker on the way. The order the cells are taken up in changes what a walk
// marks on its way, never whether it gets there.
//
// A computer player asks about the same site many times a turn (each building type it is short
// of picks the nearest free cell again, and a far worker's site is asked twice), so what the walks
// found stays for the next search on the same site and pass map while no cell of the pass maps is
// written (and for one on another site whose open cells all lie on the ground found to reach the
// last, an open cell itself: the ground of both is one): the flood so far, the ground of every walk that got nowhere,
// and the ground of every walk from an open cell that got there (all of it one piece of ground
// with the site's). A walk from a blocked cell that got there may have marked a second piece
// beside it that does not: its ground tells nothing afterwards. Main thread only, as every
// placement.
class TSiteWalks {
public:
    // A walk's or a search's number, as the cells hold it. The walks over open ground read and
    // write these marks of a few thousand cells each, scattered over rows far apart: two bytes a
    // cell keep twice the ground in the cache that four did. The numbers run out after some
    // thousands of searches, and the marks are cleared to start them again (Clear).
    using TMark = std::uint16_t;

    // The storage of the walks and what a search leaves for the next one.
    struct TRoom {
        // The walk's cells to take up.
        TWalkQueue queue;
        std::vector<plat::Point> flood;
        // Per cell: the walk that marked it; at or below `base` it is from an earlier search.
        std::vector<TMark> seen;
        // Per cell: flooded when it holds `base`.
        std::vector<TMark> flooded;
        // Per walk since `base`: how it ended.
        std::vector<std::uint8_t> ends;
        std::uint32_t base = 0;
        std::uint32_t walk = 0;
        std::size_t floodAt = 0;
        bool floodStarted = false;
        // What the marks were worked out for; `kept` false: they serve this search alone.
        bool kept = false;
        plat::Point site{};
        const std::uint16_t* pass = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint64_t passWrites = 0;
    };

    // sitePass: the pass map the site's flood runs over, the one every worker asked about walks
    // on; without one each worker walks alone and nothing is kept. keep false: the room's marks
    // are neither taken nor left for another search.
    TSiteWalks(TRoom& room, const plat::Point& site, const std::uint16_t* sitePass, bool keep)
        : m_Room(room)
        , m_SitePass(sitePass)
    {
        m_Goal[0] = site;
        for (std::uint8_t k = 1; k < 9; ++k)
            m_Goal[k] = GetNeighbourPoint(site, k);
        for (int parity = 0; parity < 2; ++parity)
            for (std::uint8_t k = 1; k < 9; ++k)
                m_Offsets[parity][k] = static_cast<std::size_t>(
                    static_cast<std::ptrdiff_t>(g_DirDx[parity][k].dy) * static_cast<std::ptrdiff_t>(g_MapWidth) +
                    g_DirDx[parity][k].dx);
        TRoom& r = m_Room;
        const std::uint64_t writes = LayerWrites(TLayerGroup::Pass);
        const bool sameGround = keep && r.kept && sitePass != nullptr && r.pass == sitePass && r.width == g_MapWidth &&
                                r.height == g_MapHeight && r.passWrites == writes &&
                                r.seen.size() == g_MapCellCount && r.walk < kLastWalk;
        if (sameGround && r.site.x == site.x && r.site.y == site.y)
            return;
        if (sameGround && OnReachingGround()) {
            r.site = site;
            return;
        }
        if (r.seen.size() != g_MapCellCount || r.flooded.size() != g_MapCellCount || r.walk >= kLastWalk)
            Clear();
        StartSearch();
        r.kept = keep && sitePass != nullptr;
        r.site = site;
        r.pass = sitePass;
        r.width = g_MapWidth;
        r.height = g_MapHeight;
        r.passWrites = writes;
    }

    bool Reaches(const TUnit* worker)
    {
        const std::uint16_t* pass = PassMapForUnit(worker);
        if (!pass || !PassMapsBuilt() || !CellPointInMap(m_Goal[0]))
            return true; // nothing to tell by: the way is left to the walk
        const plat::Point start{worker->MapX, worker->MapY};
        if (!CellPointInMap(start))
            return false;
        TRoom& r = m_Room;
        if (r.walk >= kLastWalk) {
            // Out of numbers within a search: the workers still to be asked about are asked
            // afresh, as in a search of their own.
            Clear();
            StartSearch();
        }
        // Before the marks: a blocked cell beside this site may carry the end of a walk to
        // another site.
        if (AtSite(start))
            return true;
        const std::size_t at = CellIndex(start.x, start.y);
        switch (End(r.seen[at])) {
        case kGotNowhere:
            return false; // ground an earlier walk covered without getting there
        case kGotThere:
            return true;
        default:
            break;
        }
        const bool flood = pass == m_SitePass;
        if (flood) {
            StartFlood();
            if (r.floodAt == r.flood.size())
                return BesideFlood(start);
            if (r.flooded[at] == r.base)
                return true;
        }
        // A walk over open ground marks tens of thousands of cells, and the workers are walked
        // for every site the players place: the queue keeps its storage, the cheap tests (seen,
        // blocked) come before the border band's, and the site's cells are worked out once.
        const std::uint32_t walk = ++r.walk;
        r.ends.push_back(kUnderWay);
        const bool openStart = pass[at] == 0 && IsCellInPlayableArea(start.x, start.y);
        // Every cell of the map lies fewer than this many half columns and rows from the site.
        r.queue.Start(2 * static_cast<std::size_t>(g_MapWidth) + static_cast<std::size_t>(g_MapHeight) + 2);
        r.queue.Push(SiteDistance(start), start);
        r.seen[at] = static_cast<TMark>(walk);
        // A mark is as wide as the map's width, so each mark written might be the width as far as
        // the compiler knows: the width and the marks' storage are read once a walk, not again at
        // every step.
        const std::size_t width = g_MapWidth;
        TMark* const seen = r.seen.data();
        const TMark* const flooded = r.flooded.data();
        plat::Point c;
        while (r.queue.Pop(c)) {
            if (AtSite(c))
                return Ended(openStart, true);
            const TDirStep* steps = g_DirDx[c.y & 1];
            const std::size_t* offsets = m_Offsets[c.y & 1];
            const std::size_t cell = static_cast<std::size_t>(c.y) * width + static_cast<std::size_t>(c.x);
            // The step in direction k; true when it gets there.
            const auto step = [&](std::uint8_t k) __attribute__((always_inline)) {
                const std::size_t index = cell + offsets[k];
                const std::uint32_t mark = seen[index];
                if (mark == walk || pass[index] != 0)
                    return false;
                const std::uint8_t end = End(mark);
                if (end == kGotNowhere)
                    return false;
                if (end == kGotThere || (flood && flooded[index] == r.base))
                    return true;
                seen[index] = static_cast<TMark>(walk);
                const plat::Point n{c.x + steps[k].dx, c.y + steps[k].dy};
                r.queue.Push(SiteDistance(n), n);
                return false;
            };
            bool there = false;
            if (InnerCell(c)) {
                for (std::uint8_t k = 1; k < 9 && !there; ++k)
                    there = step(k);
            } else {
                for (std::uint8_t k = 1; k < 9 && !there; ++k) {
                    const plat::Point n{c.x + steps[k].dx, c.y + steps[k].dy};
                    there = CellPointInMap(n) && IsCellInPlayableArea(n.x, n.y) && step(k);
                }
            }
            if (there)
                return Ended(openStart, true);
            if (flood && r.floodAt < r.flood.size()) {
                if (FloodStep(walk))
                    return Ended(openStart, true);
                if (r.floodAt == r.flood.size())
                    return Ended(openStart, BesideFlood(start));
            }
        }
        return Ended(openStart, false);
    }

private:
    // A cell's distance from the site in half columns and rows: a step goes two of them, one
    // each way or two one way.
    std::int32_t SiteDistance(const plat::Point& c) const
    {
        return std::abs(2 * (c.x - m_Goal[0].x) - (c.y & 1 ? 0 : 1) + (m_Goal[0].y & 1 ? 0 : 1)) + std::abs(c.y - m_Goal[0].y);
    }

    // The site's flood runs breadth first, a few rows apart at a time, each row in a line of its
    // own, and over open ground it reaches beyond what the cache holds: the marks and pass words
    // of the cell a few places on are fetched while the cells before it are tested. Only a guess
    // of what is read next, never a read that decides anything.
    static constexpr std::size_t kReadAhead = 6;

    void ReadAhead(const plat::Point& c, const std::uint16_t* pass) const
    {
        const std::int32_t height = static_cast<std::int32_t>(g_MapHeight);
        if (c.x < 0 || c.x >= static_cast<std::int32_t>(g_MapWidth) || height == 0)
            return;
        for (std::int32_t y = std::max(c.y - 2, 0); y <= std::min(c.y + 2, height - 1); ++y) {
            const std::size_t index = CellIndex(c.x, y);
            __builtin_prefetch(&m_Room.seen[index]);
            __builtin_prefetch(&m_Room.flooded[index]);
            __builtin_prefetch(&pass[index]);
        }
    }

    // The last number a walk or a search is given before the marks are cleared.
    static constexpr std::uint32_t kLastWalk = std::numeric_limits<TMark>::max();

    // Whether every open cell of this site lies on the ground found to reach the last site (its
    // flood, or a walk from an open cell that got there), one at least, and the last site's own
    // cell is open: the ground of the two sites is one, and whatever reached the one or not
    // reaches the other or not. Round a blocked site the open cells may lie on two pieces of
    // ground, and a site on one of them is reached from less.
    bool OnReachingGround() const
    {
        const TRoom& r = m_Room;
        if (!Open(r.site))
            return false;
        bool any = false;
        for (const plat::Point& g : m_Goal) {
            if (!Open(g))
                continue;
            const std::size_t index = CellIndex(g.x, g.y);
            if (r.flooded[index] != r.base && End(r.seen[index]) != kGotThere)
                return false;
            any = true;
        }
        return any;
    }

    // A search's own number, and no walk or flood of it yet.
    void StartSearch()
    {
        TRoom& r = m_Room;
        r.base = ++r.walk;
        r.ends.clear();
        r.flood.clear();
        r.floodAt = 0;
        r.floodStarted = false;
    }

    // Every cell unmarked and the numbers started again: what earlier searches left is lost.
    void Clear()
    {
        TRoom& r = m_Room;
        r.seen.assign(g_MapCellCount, 0);
        r.flooded.assign(g_MapCellCount, 0);
        r.walk = 0;
    }

    // How a walk of this search ended: its ground reaches the site or does not, or it tells
    // nothing (under way, or from a blocked cell that got there).
    static constexpr std::uint8_t kUnderWay = 0;
    static constexpr std::uint8_t kGotNowhere = 1;
    static constexpr std::uint8_t kGotThere = 2;

    std::uint8_t End(std::uint32_t mark) const
    {
        const TRoom& r = m_Room;
        return mark > r.base && mark - r.base - 1 < r.ends.size() ? r.ends[mark - r.base - 1] : kUnderWay;
    }

    bool Ended(bool openStart, bool there)
    {
        m_Room.ends.back() = !there ? kGotNowhere : openStart ? kGotThere : kUnderWay;
        return there;
    }

    bool AtSite(const plat::Point& c) const
    {
        for (const plat::Point& g : m_Goal)
            if (g.x == c.x && g.y == c.y)
                return true;
        return false;
    }

    bool Open(const plat::Point& n) const
    {
        return CellPointInMap(n) && m_SitePass[CellIndex(n.x, n.y)] == 0 && IsCellInPlayableArea(n.x, n.y);
    }

    // Whether every cell a step from c lies in the playable area (and so in the map): a step goes
    // at most one column and two rows. The walks and the flood test their steps from such a cell
    // without the range tests, which over open ground cost as much as the rest of the step.
    static bool InnerCell(const plat::Point& c)
    {
        return c.x - 1 >= PASS_BORDER_LEFT && c.x + 1 < g_MapWidth - PASS_BORDER_RIGHT && c.y - 2 >= PASS_BORDER_TOP &&
               c.y + 2 < g_MapHeight - PASS_BORDER_BOTTOM;
    }

    // The site's open cells, once for all its workers.
    void StartFlood()
    {
        TRoom& r = m_Room;
        if (r.floodStarted)
            return;
        r.floodStarted = true;
        for (const plat::Point& g : m_Goal) {
            if (!Open(g) || r.flooded[CellIndex(g.x, g.y)] == r.base)
                continue;
            r.flooded[CellIndex(g.x, g.y)] = static_cast<TMark>(r.base);
            r.flood.push_back(g);
        }
    }

    // One cell of the site's flood; true when it meets the ground of the walk under way (the
    // ground of a walk that got nowhere never gets there, so the flood cannot come upon it).
    bool FloodStep(std::uint32_t walk)
    {
        TRoom& r = m_Room;
        if (r.floodAt + kReadAhead < r.flood.size())
            ReadAhead(r.flood[r.floodAt + kReadAhead], m_SitePass);
        const plat::Point c = r.flood[r.floodAt++];
        const TDirStep* steps = g_DirDx[c.y & 1];
        const bool inner = InnerCell(c);
        // The width and the marks' storage read once a step, as a walk reads them (Reaches).
        const std::size_t width = g_MapWidth;
        const std::uint16_t* const sitePass = m_SitePass;
        const TMark* const seen = r.seen.data();
        TMark* const flooded = r.flooded.data();
        const std::uint32_t base = r.base;
        const std::size_t* offsets = m_Offsets[c.y & 1];
        const std::size_t cell = static_cast<std::size_t>(c.y) * width + static_cast<std::size_t>(c.x);
        // The step in direction k; true when it meets the walk.
        const auto step = [&](std::uint8_t k) __attribute__((always_inline)) {
            const std::size_t index = cell + offsets[k];
            if (sitePass[index] != 0 || flooded[index] == base)
                return false;
            if (seen[index] == walk)
                return true;
            flooded[index] = static_cast<TMark>(base);
            r.flood.push_back({c.x + steps[k].dx, c.y + steps[k].dy});
            return false;
        };
        if (inner) {
            for (std::uint8_t k = 1; k < 9; ++k)
                if (step(k))
                    return true;
            return false;
        }
        for (std::uint8_t k = 1; k < 9; ++k) {
            const plat::Point n{c.x + steps[k].dx, c.y + steps[k].dy};
            if (CellPointInMap(n) && IsCellInPlayableArea(n.x, n.y) && step(k))
                return true;
        }
        return false;
    }

    // With the flood over: whether a worker's first step gets onto the site's ground.
    bool BesideFlood(const plat::Point& start) const
    {
        const TDirStep* steps = g_DirDx[start.y & 1];
        for (std::uint8_t k = 1; k < 9; ++k) {
            const plat::Point n{start.x + steps[k].dx, start.y + steps[k].dy};
            if (CellPointInMap(n) && m_Room.flooded[CellIndex(n.x, n.y)] == m_Room.base)
                return true;
        }
        return false;
    }

    TRoom& m_Room;
    // The site's cell, then the cells beside it.
    plat::Point m_Goal[9];
    // By row parity and direction, how far a step moves a cell's index (modulo the size type's
    // range, a step back as well): an inner cell's neighbours are found without their column and
    // row.
    std::size_t m_Offsets[2][9] = {};
    const std::uint16_t* m_SitePass = nullptr;
};

// A player's workers of one kind in the order the nearest-worker search asks about them: by
// distance, the earlier in the unit list on a tie. Hundreds of workers are listed for each search
// and a few are asked about before one gets there: a heap hands them out one by one in that order
// instead of sorting them all. Main thread only, as every placement; nothing in it outlives a
// search.
class TNearestWorkers {
public:
    void Clear()
    {
        m_All.clear();
        m_Heap.clear();
    }
    void Add(std::int32_t distance, TUnit* unit)
    {
        m_All.push_back({distance, static_cast<std::uint32_t>(m_All.size()), unit});
    }
    bool Empty() const { return m_All.empty(); }
    // The first in the order.
    TUnit* Nearest() const
    {
        const TEntry* best = nullptr;
        for (const TEntry& e : m_All)
            if (best == nullptr || Before(e, *best))
                best = &e;
        return best != nullptr ? best->unit : nullptr;
    }
    // Hands them out from the first again.
    void Restart()
    {
        m_Heap = m_All;
        std::make_heap(m_Heap.begin(), m_Heap.end(), After);
    }
    // The next in the order; null after the last.
    TUnit* Next()
    {
        if (m_Heap.empty())
            return nullptr;
        std::pop_heap(m_Heap.begin(), m_Heap.end(), After);
        TUnit* unit = m_Heap.back().unit;
        m_Heap.pop_back();
        return unit;
    }

private:
    struct TEntry {
        std::int32_t distance;
        std::uint32_t listed;
        TUnit* unit;
    };
    static bool Before(const TEntry& a, const TEntry& b)
    {
        return a.distance != b.distance ? a.distance < b.distance : a.listed < b.listed;
    }
    // The heap's order: its top is the first of them.
    static bool After(const TEntry& a, const TEntry& b) { return Before(b, a); }

    std::vector<TEntry> m_All;
    std::vector<TEntry> m_Heap;
};

// The idle workers and the busy ones of the search under way; empty between searches.
TNearestWorkers g_NearestWorkers[2];

// The workers of a player's unit list, in its order. A player asks for a worker several times a
// turn (each building it is short of, and twice for a far worker's site), and most of its units
// are no workers: the searches read these few hundred in place of the thousand or more. A unit's
// type stays with it from its making, so the list holds while no unit list is written; a worker
// is still tested as every unit was (dead, its kind, its work) when it is read. Main thread only,
// as every placement; the game's lifetime (ForgetListedWorkers).
struct TListedWorkers {
    const TStrateg* owner = nullptr;
    std::uint64_t listWrites = 0;
    std::vector<TUnit*> units;
};
TListedWorkers g_ListedWorkers[8];

bool IsWorker(const TUnit* u)
{
    return u->Basic && u->Basic->m_Kind == UNIT_KIND_WORKER;
}

const std::vector<TUnit*>& ListedWorkers(std::uint8_t player)
{
    TListedWorkers& w = g_ListedWorkers[player];
    const TStrateg* owner = g_Strateg[player];
    if (w.owner == owner && w.listWrites == g_UnitListWrites)
        return w.units;
    w.units.clear();
    for (TUnit* u = owner->FirstUnit; u; u = u->m_pNext)
        if (IsWorker(u))
            w.units.push_back(u);
    w.owner = owner;
    w.listWrites = g_UnitListWrites;
    return w.units;
}

// How many workers ahead of the one it tests the nearest-worker search fetches records.
constexpr std::size_t kWorkersAhead = 4;

// What the walks to the last site asked about found, kept for the next search on it. Main thread
// only, as every placement; the game's lifetime (ForgetSiteWalks).
TSiteWalks::TRoom g_SiteWalkRoom;

// The answers of SiteCellStillRefuses within one site search. The sites round a cell refused for
// what stands on it all carry that cell's note, and a search over water or a wood asks about the
// same few hundred cells thousands of times. A search only reads the map, so an answer holds until
// the search ends; each search starts with none (Clear). Main thread only, as every placement.
class TCellVerdicts {
public:
    void Clear()
    {
        m_Used = 0;
        if (++m_Generation == 0) {
            m_Slots.fill(0);
            m_Generation = 1;
        }
    }

    // Whether the cell note `word` still refuses: the answer already given in this search, else
    // ask()'s, kept while there is room.
    template <class Ask>
    bool Refuses(std::uint32_t word, Ask&& ask)
    {
        std::uint32_t at = (word * 0x9E3779B1u) >> (32 - kBits);
        for (;; at = (at + 1) & (kSlots - 1)) {
            const std::uint64_t slot = m_Slots[at];
            if (slot >> 32 != m_Generation)
                break;
            if ((slot & kWordMask) == word)
                return (slot & kRefusedBit) != 0;
        }
        const bool refuses = ask();
        // Half full at most, so that a look-up always comes upon a free slot.
        if (m_Used < kSlots / 2) {
            m_Slots[at] = std::uint64_t{m_Generation} << 32 | (refuses ? kRefusedBit : 0) | word;
            ++m_Used;
        }
        return refuses;
    }

private:
    static constexpr int kBits = 12;
    static constexpr std::uint32_t kSlots = 1u << kBits;
    // A cell note's word leaves its top bit clear (kinds below 8): the answer goes there.
    static constexpr std::uint32_t kRefusedBit = 1u << 31;
    static constexpr std::uint32_t kWordMask = kRefusedBit - 1;
    static_assert(kSiteNoteWaterCell < 8 && kSiteNoteObjectCell < 8 && kSiteNoteFlagCell < 8 &&
                  kSiteNoteResourceCell < 8);

    // A slot: the search's generation, the answer's bit and the word; another generation's is free.
    std::array<std::uint64_t, kSlots> m_Slots{};
    std::uint32_t m_Generation = 0;
    std::uint32_t m_Used = 0;
};

TCellVerdicts g_CellVerdicts;

// The storage the last layout of a player's refusal notes for another box left (TSiteRefusals::
// Move), taken up by the next one; what it holds is never read. Main thread only, as every
// placement; the game's lifetime (ForgetSiteRefusals).
std::vector<std::uint32_t> g_SpareNotes;

// The cells of a player's search square the build-site rules refused a building type on, each
// with what the refusal rests on. A computer player searches the same square for the same types
// turn after turn, and most of its cells are refused for a house, a tree, water or a flag that
// stays where it is: a kept refusal of one cell's object, flag or water is tested on that cell
// alone, and one that rests on an area (heights, trees counted, the type's own rule) stands while
// the object map and the height map (the apron's pass maps too) are not written inside the cells
// the rules read for it: a war writes the map somewhere nearly every turn, far from most sites.
// The units on the footprint are never kept: a refusal for them is tested afresh. The answers are
// the rules' own, so every choice is the same with or without what is kept.
class TSiteRefusals {
public:
    // What the last search of the square found and what each site it passed over was refused
    // for. A player that waits for a worker or for money searches the same square turn after turn
    // and finds the same site: while the notes it read stand (none taken away or changed since, the
    // cells they name still refusing) and the sites refused for what is not kept (the units there)
    // still refuse, every site before that one is refused again and the site itself is tested, in
    // the search's order, without walking the thousands of sites in between.
    struct TChoice {
        bool made = false;
        bool found = false;
        std::int32_t bx = 0;
        std::int32_t by = 0;
        TSiteSquare square{};
        // The count of the notes' changes it was made at (TKept::changes).
        std::uint64_t changes = 0;
        // The site chosen, or the last one tested when none was.
        plat::Point last{};
        // The cell notes that refused sites before it, and those sites refused for what is not
        // kept, in the search's order.
        std::vector<std::uint32_t> cells;
        std::vector<plat::Point> retest;
    };

    struct TKept {
        // One word a cell of `square`, the box round the squares searched lately, row by row: the
        // note's kind in the top bits, then the cell the refusal rests on (its index) or, for an
        // area, the epoch it was made in.
        std::vector<std::uint32_t> notes;
        TSiteSquare square{};
        std::uint8_t nation = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        const std::uint16_t* objects = nullptr;
        // The count of block writes (g_BlockWrites) the notes were last brought up to.
        std::uint64_t writes = 0;
        std::uint32_t epoch = 0;
        // Moves on whenever a note is taken away or the notes are laid out afresh (a search
        // itself only fills in notes of sites it tested again).
        std::uint64_t changes = 0;
        TChoice choice;
    };

    // kept null: nothing is kept, every cell is tested in full.
    TSiteRefusals(TKept* kept, std::uint8_t player, std::uint16_t type, std::uint8_t nation, const TSiteSquare& s)
        : m_Kept(kept)
        , m_Player(player)
        , m_Type(type)
        , m_Nation(nation)
    {
        if (m_Kept == nullptr || s.x1 < s.x0 || s.y1 < s.y0) {
            m_Kept = nullptr;
            return;
        }
        g_CellVerdicts.Clear();
        TKept& k = *m_Kept;
        const std::size_t cells = static_cast<std::size_t>(s.x1 - s.x0 + 1) * static_cast<std::size_t>(s.y1 - s.y0 + 1);
        const bool sameMap = !k.notes.empty() && k.nation == nation && k.width == g_MapWidth &&
                             k.height == g_MapHeight && k.objects == g_pObjectMap && k.epoch < kPayload;
        if (!sameMap) {
            k.notes.assign(cells, 0);
            k.nation = nation;
            k.width = g_MapWidth;
            k.height = g_MapHeight;
            k.objects = g_pObjectMap;
            k.epoch = 1;
            k.square = s;
            ++k.changes;
        } else if (s.x0 < k.square.x0 || s.y0 < k.square.y0 || s.x1 > k.square.x1 || s.y1 > k.square.y1) {
            // A base moves back and forth between a few points near each other: the notes are
            // kept for the box round the squares searched lately while it stays a few squares
            // large, and a base gone farther keeps those its new square shares with the box.
            const TSiteSquare box{std::min(s.x0, k.square.x0), std::min(s.y0, k.square.y0),
                                  std::max(s.x1, k.square.x1), std::max(s.y1, k.square.y1)};
            const std::size_t boxCells = static_cast<std::size_t>(box.x1 - box.x0 + 1) *
                                         static_cast<std::size_t>(box.y1 - box.y0 + 1);
            if (boxCells <= kKeptSquares * cells)
                Move(box, boxCells);
            else
                Move(s, cells);
        }
        if (g_BlockWrites.count != k.writes) {
            if (g_BlockWrites.whole > k.writes) {
                ++k.epoch;
                ++k.changes;
            } else {
                DropWritten(SiteAreaReach(type, nation));
            }
        }
        k.writes = g_BlockWrites.count;
    }

    // CanBuildHouse for a cell of the square.
    __attribute__((always_inline)) bool CanBuild(std::int32_t x, std::int32_t y)
    {
        if (m_Kept == nullptr)
            return CanBuildHouse(m_Player, x, y, m_Type, m_Nation);
        TKept& k = *m_Kept;
        std::uint32_t& word = k.notes[static_cast<std::size_t>(y - k.square.y0) * (k.square.x1 - k.square.x0 + 1) +
                                      static_cast<std::size_t>(x - k.square.x0)];
        m_Last = {x, y};
        m_LastSkipped = true;
        ++m_Tested;
        if (Stands(word))
            return false;
        // Most sites of a mill's search lack its trees: the quick test's refusal rests on the area
        // as the full test's area refusals do, and the last site it answers is tested in full by
        // Finish all the same.
        if (SiteAreaRefuses(m_Type, x, y)) {
            word = Word(TSiteNote{kSiteNoteArea, {}});
            return false;
        }
        return TestInFull(x, y, word);
    }

    // The answer of the last search of the same square round the same base when it still holds
    // (TChoice): 1 the site, 0 none, -1 not known, the square to be searched.
    int Again(std::int32_t bx, std::int32_t by, const TSiteSquare& s, plat::Point& out)
    {
        if (m_Kept == nullptr)
            return -1;
        const TChoice& c = m_Kept->choice;
        if (!c.made || c.bx != bx || c.by != by || c.square.x0 != s.x0 || c.square.y0 != s.y0 ||
            c.square.x1 != s.x1 || c.square.y1 != s.y1 || c.changes != m_Kept->changes)
            return -1;
        for (const std::uint32_t word : c.cells)
            if (!Stands(word))
                return -1;
        const bool again = std::none_of(c.retest.begin(), c.retest.end(),
                                        [&](const plat::Point& p) { return CanBuild(p.x, p.y); }) &&
                           CanBuild(c.last.x, c.last.y) == c.found;
        if (!again)
            return -1;
        if (c.found)
            out = c.last;
        return c.found ? 1 : 0;
    }

    // Begins what a search of the square in the ring order keeps for the next one.
    void StartChoice()
    {
        if (m_Kept == nullptr)
            return;
        TChoice& c = m_Kept->choice;
        c.made = false;
        c.cells.clear();
        c.retest.clear();
        m_Tested = 0;
        m_Choosing = true;
        // The cells asked about by a kept choice that no longer held are asked again, so that
        // each refusing cell of this search is noted.
        g_CellVerdicts.Clear();
    }

    // The search in the ring order ended: the site found, or none.
    void EndChoice(std::int32_t bx, std::int32_t by, const TSiteSquare& s, bool found)
    {
        if (m_Kept == nullptr || !m_Choosing || m_Tested == 0)
            return;
        m_Choosing = false;
        TChoice& c = m_Kept->choice;
        // The last site tested is tested again on its own.
        if (!c.retest.empty() && c.retest.back().x == m_Last.x && c.retest.back().y == m_Last.y)
            c.retest.pop_back();
        c.made = true;
        c.found = found;
        c.bx = bx;
        c.by = by;
        c.square = s;
        c.changes = m_Kept->changes;
        c.last = m_Last;
    }

    // After the search. The refusal text is what the last cell tested left: a search whose last
    // cell was refused by what was kept tests that cell once more, as the search without it did.
    void Finish()
    {
        if (m_LastSkipped)
            CanBuildHouse(m_Player, m_Last.x, m_Last.y, m_Type, m_Nation);
        m_LastSkipped = false;
    }

    TSiteRefusals(const TSiteRefusals&) = delete;
    TSiteRefusals& operator=(const TSiteRefusals&) = delete;

private:
    static constexpr int kShift = 28;
    // How many search squares' worth of cells the box of kept notes may grow to.
    static constexpr std::size_t kKeptSquares = 4;
    static constexpr std::uint32_t kPayload = (1u << kShift) - 1;

    // The full test of a site whose note does not stand, and its new note. Out of line: most sites of
    // a search are answered by their notes, and their test saves no registers for this one.
    __attribute__((noinline)) bool TestInFull(std::int32_t x, std::int32_t y, std::uint32_t& word)
    {
        m_LastSkipped = false;
        TSiteNote note;
        if (CanBuildHouseNoted(m_Player, x, y, m_Type, m_Nation, note))
            return true;
        word = Word(note);
        if (m_Choosing) {
            if (word == 0)
                m_Kept->choice.retest.push_back({x, y});
            else if (note.kind != kSiteNoteFixed && note.kind != kSiteNoteArea)
                m_Kept->choice.cells.push_back(word);
        }
        if (word != 0 && (note.kind == kSiteNoteObjectCell || note.kind == kSiteNoteFlagCell ||
                          note.kind == kSiteNoteWaterCell))
            Spread(note.cell, word);
        return false;
    }

    // A footprint cell refused for what stands on it refuses every site whose footprint holds it:
    // the sites round it not known yet take its note, and the first test of each is the cell's.
    // A base searches a square the first time cell by cell, and water or a wood refuses the sites
    // side by side over it.
    void Spread(const plat::Point& cell, std::uint32_t word)
    {
        if (!m_BackMade) {
            // The way back from a footprint cell to its site, by the cell's row parity: the
            // footprint's shape depends on the site's row parity alone.
            m_BackMade = true;
            for (std::int32_t parity = 0; parity < 2; ++parity) {
                const plat::Point site{kBackOrigin, kBackOrigin + parity};
                for (const plat::Point& c : SiteFootprintCells(m_Type, m_Nation, site))
                    m_Back[c.y & 1].push_back({site.x - c.x, site.y - c.y});
            }
        }
        TKept& k = *m_Kept;
        const std::int32_t width = k.square.x1 - k.square.x0 + 1;
        for (const plat::Point& d : m_Back[cell.y & 1]) {
            const plat::Point s{cell.x + d.x, cell.y + d.y};
            if (s.x < k.square.x0 || s.x > k.square.x1 || s.y < k.square.y0 || s.y > k.square.y1)
                continue;
            std::uint32_t& known = k.notes[static_cast<std::size_t>(s.y - k.square.y0) * width +
                                           static_cast<std::size_t>(s.x - k.square.x0)];
            if (known == 0)
                known = word;
        }
    }

    // The notes laid out for another box: what was found on the cells both boxes hold stays, the
    // notes telling of cells, not of the box. A box is tens of thousands of cells and a base moves
    // every few turns: the new layout goes into storage kept from the last move (g_SpareNotes),
    // which grows only when a larger box comes, each cell written once, and the old one is kept
    // for the next.
    void Move(const TSiteSquare& s, std::size_t cells)
    {
        TKept& k = *m_Kept;
        std::vector<std::uint32_t>& notes = g_SpareNotes;
        notes.resize(cells);
        const std::size_t toWidth = static_cast<std::size_t>(s.x1 - s.x0 + 1);
        const std::size_t fromWidth = static_cast<std::size_t>(k.square.x1 - k.square.x0 + 1);
        // The columns both boxes hold, as offsets into a row of the new box.
        const std::int32_t x0 = std::max(s.x0, k.square.x0);
        const std::int32_t x1 = std::min(s.x1, k.square.x1);
        const std::size_t from = x0 <= x1 ? static_cast<std::size_t>(x0 - s.x0) : toWidth;
        const std::size_t to = x0 <= x1 ? static_cast<std::size_t>(x1 - s.x0) + 1 : toWidth;
        for (std::int32_t y = s.y0; y <= s.y1; ++y) {
            std::uint32_t* const row = notes.data() + static_cast<std::size_t>(y - s.y0) * toWidth;
            if (y < k.square.y0 || y > k.square.y1 || from == to) {
                std::fill(row, row + toWidth, 0u);
                continue;
            }
            const std::uint32_t* const old = k.notes.data() + static_cast<std::size_t>(y - k.square.y0) * fromWidth +
                                             static_cast<std::size_t>(x0 - k.square.x0);
            std::fill(row, row + from, 0u);
            std::copy(old, old + (to - from), row + from);
            std::fill(row + to, row + toWidth, 0u);
        }
        k.notes.swap(notes);
        k.square = s;
        ++k.changes;
    }

    // The area refusals of the square whose cells read a block written since the last search go.
    void DropWritten(const TSiteReach& reach)
    {
        TKept& k = *m_Kept;
        const TBlockWrites& b = g_BlockWrites;
        const std::int32_t width = k.square.x1 - k.square.x0 + 1;
        const bool pass = SiteRuleReadsPassMaps(m_Type);
        for (int area = 0; area < kWriteAreaCount; ++area) {
            if (area == static_cast<int>(TWriteArea::Pass) && !pass)
                continue;
            const std::vector<std::uint64_t>& blocks = b.blocks[area];
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                if (blocks[i] <= k.writes)
                    continue;
                // The block's cells, and the sites whose reach holds one of them.
                const std::int32_t bx0 = static_cast<std::int32_t>(i % static_cast<std::size_t>(b.columns)) * kWriteBlock;
                const std::int32_t by0 = static_cast<std::int32_t>(i / static_cast<std::size_t>(b.columns)) * kWriteBlock;
                const std::int32_t x0 = std::max(k.square.x0, bx0 - reach.x1);
                const std::int32_t x1 = std::min(k.square.x1, bx0 + kWriteBlock - 1 - reach.x0);
                const std::int32_t y0 = std::max(k.square.y0, by0 - reach.y1);
                const std::int32_t y1 = std::min(k.square.y1, by0 + kWriteBlock - 1 - reach.y0);
                for (std::int32_t y = y0; y <= y1; ++y)
                    for (std::int32_t x = x0; x <= x1; ++x) {
                        std::uint32_t& word = k.notes[static_cast<std::size_t>(y - k.square.y0) * width +
                                                      static_cast<std::size_t>(x - k.square.x0)];
                        if (word >> kShift == kSiteNoteArea) {
                            word = 0;
                            ++k.changes;
                        }
                    }
            }
        }
    }

    __attribute__((always_inline)) bool Stands(std::uint32_t word) const
    {
        const std::uint8_t kind = static_cast<std::uint8_t>(word >> kShift);
        const std::uint32_t payload = word & kPayload;
        switch (kind) {
        case kSiteNoteNone:
            return false;
        case kSiteNoteFixed:
            return true;
        case kSiteNoteArea:
            return payload == m_Kept->epoch;
        default:
            // Each cell the search found refusing is asked about once: the next search on the
            // same square asks about it again.
            return g_CellVerdicts.Refuses(word, [&] {
                const bool refuses = CellStillRefuses(kind, payload);
                if (refuses && m_Choosing)
                    m_Kept->choice.cells.push_back(word);
                return refuses;
            });
        }
    }

    __attribute__((noinline)) bool CellStillRefuses(std::uint8_t kind, std::uint32_t payload) const
    {
        TSiteNote note;
        note.kind = kind;
        note.cell = {static_cast<std::int32_t>(payload % static_cast<std::uint32_t>(g_MapWidth)),
                     static_cast<std::int32_t>(payload / static_cast<std::uint32_t>(g_MapWidth))};
        return SiteCellStillRefuses(note, m_Type);
    }

    std::uint32_t Word(const TSiteNote& note) const
    {
        std::uint32_t payload = 0;
        switch (note.kind) {
        case kSiteNoteNone:
        case kSiteNoteFixed:
            break;
        case kSiteNoteArea:
            payload = m_Kept->epoch;
            break;
        default:
            if (!CellPointInMap(note.cell) || CellIndex(note.cell.x, note.cell.y) >= kPayload)
                return 0;
            payload = static_cast<std::uint32_t>(CellIndex(note.cell.x, note.cell.y));
            break;
        }
        return static_cast<std::uint32_t>(note.kind) << kShift | payload;
    }

    // A site far from the map's edges for working out the way back (its row even).
    static constexpr std::int32_t kBackOrigin = 1 << 20;

    TKept* m_Kept;
    std::vector<plat::Point> m_Back[2];
    bool m_BackMade = false;
    std::uint8_t m_Player;
    std::uint16_t m_Type;
    std::uint8_t m_Nation;
    plat::Point m_Last{};
    bool m_LastSkipped = false;
    // A search in the ring order is under way (StartChoice) and what it finds is kept; the sites it
    // has tested so far.
    bool m_Choosing = false;
    std::size_t m_Tested = 0;
};

// The refusals kept per player and building type, one set for the types of one test (SiteTestTwin).
// Main thread only, as every placement; the game's lifetime (ForgetSiteRefusals).
TSiteRefusals::TKept g_SiteRefusals[8][HOUSE_TYPES_PER_SIDE];

} // namespace

bool InBuildingArea(std::int32_t x, std::int32_t y)
{
    return x >= 4 && x <= g_MapWidth - 4 && y >= 10 && y <= g_MapHeight - 10;
}

plat::Point CellPixel(std::int32_t x, std::int32_t y)
{
    return {(2 * x - (y % 2 == 0 ? 1 : 0)) * 48, y * 24};
}

TSiteSquare SiteSearchSquare(std::int32_t x, std::int32_t y, std::int32_t h)
{
    TSiteSquare s{x - h, y - 2 * h, x + h, y + 2 * h};
    Slide(s.x0, s.x1, 4, g_MapWidth - 4);
    Slide(s.y0, s.y1, 10, g_MapHeight - 10);
    return s;
}

TUnit* FindNearestWorker(std::int32_t x, std::int32_t y, std::uint8_t player)
{
    if (player >= 8 || !g_Strateg[player])
        return nullptr;
    // The workers of each kind by distance, the earlier in the unit list on a tie. The nearest a
    // way leads from to the site is chosen: one that none leads from (shut in by water, slopes or
    // buildings) would never come, and a site placed for it would wait for good. When none can get
    // there the nearest is chosen all the same, and the site waits as the far-worker rule has it.
    TNearestWorkers& idle = g_NearestWorkers[0];
    TNearestWorkers& busy = g_NearestWorkers[1];
    // The lists keep their room between searches, never the units: a unit may be gone by the next.
    struct TForgetWorkers {
        TNearestWorkers& idle;
        TNearestWorkers& busy;
        ~TForgetWorkers()
        {
            idle.Clear();
            busy.Clear();
        }
    } forget{idle, busy};
    // The site's flood serves workers on one pass map; a walk that ends early on the flood's word
    // leaves its ground unmarked, which a walk on another map would otherwise have skipped.
    const std::uint16_t* sitePass = nullptr;
    bool onePass = true;
    const std::vector<TUnit*>& workers = ListedWorkers(player);
    for (std::size_t i = 0; i < workers.size(); ++i) {
        // The records lie far apart and each is read in three places: fetched a few workers
        // ahead, they come while the ones before are tested.
        if (i + kWorkersAhead < workers.size()) {
            const TUnit* ahead = workers[i + kWorkersAhead];
            __builtin_prefetch(&ahead->Dead);
            __builtin_prefetch(&ahead->MapX);
            __builtin_prefetch(&ahead->Work);
        }
        TUnit* u = workers[i];
        if (u->Dead || !IsWorker(u))
            continue;
        // A worker at other work is never chosen: its cell is not worked out.
        const bool free = u->Work == UNIT_NO_WORK;
        if (!free && u->Work != kWorkFetchFood && u->Work != kWorkOwnWay && u->Work != kWorkAttack)
            continue;
        const plat::Point c = UnitCell(u);
        const std::int32_t d = std::abs(c.y - y) + 2 * std::abs(c.x - x);
        if (d >= 15000)
            continue;
        (free ? idle : busy).Add(d, u);
        const std::uint16_t* pass = PassMapForUnit(u);
        onePass = onePass && (sitePass == nullptr || pass == sitePass);
        sitePass = pass;
    }
    // A player without a worker to send asks as often as the others: its search must leave the
    // walks kept for theirs.
    if (idle.Empty() && busy.Empty())
        return nullptr;
    const auto choose = [&](TSiteWalks::TRoom& room, bool keep) -> TUnit* {
        TSiteWalks walks(room, {x, y}, onePass ? sitePass : nullptr, keep);
        for (TNearestWorkers* list : {&idle, &busy}) {
            list->Restart();
            while (TUnit* u = list->Next())
                if (walks.Reaches(u))
                    return u;
        }
        return !idle.Empty() ? idle.Nearest() : !busy.Empty() ? busy.Nearest() : nullptr;
    };
    TUnit* chosen = choose(g_SiteWalkRoom, true);
#ifdef KORVELA_CHECK_SITE_WALKS
    // The marks kept from earlier searches must answer as walks made afresh do.
    static TSiteWalks::TRoom fresh;
    if (choose(fresh, false) != chosen) {
        ReportError("FindNearestWorker: the kept walks chose another worker");
        std::abort();
    }
#endif
    return chosen;
}

void SendWorkerTowards(TUnit* worker, const plat::Point& site)
{
    if (!worker)
        return;
    const plat::Point c = UnitCell(worker);
    const double dx = site.x - c.x;
    const double dy = site.y - c.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d - 7.0 < 1.0)
        return;
    plat::Point target{c.x + static_cast<std::int32_t>((d - 7.0) * dx / d),
                       c.y + static_cast<std::int32_t>((d - 7.0) * dy / d)};
    if (!InBuildingArea(target.x, target.y) || !IsLandCellFree(static_cast<std::uint32_t>(CellIndex(target.x, target.y))))
        target = FindFreeCellNear(target.x, target.y);
    const plat::Point p = CellPixel(target.x, target.y);
    GoToPoint(worker, static_cast<float>(p.x), static_cast<float>(p.y), 1);
}

void OrderWorkerToBuild(TUnit* worker, std::uint16_t houseIndex)
{
    if (worker)
        GoToObject(worker, worker, houseIndex, 0);
}

std::uint16_t PlaceHouse(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type)
{
    if (player >= 8 || !g_Strateg[player] || !CanAffordHouse(player, type))
        return kNoHouse;
    THouse* templ = CreateHouseRecord(x, y, type, NationOfPlayer(player));
    if (!templ)
        return kNoHouse;
    const std::uint16_t index = AddHouse(player, templ);
    delete templ;
    if (index == kNoHouse)
        return kNoHouse;
    if (index >= 901)
        ReportError("Too much houses");
    PayForHouse(player, index);
    if (THouse* h = HouseAt(g_pHouse[player], index))
        h->ShowPhase(HOUSE_STATE_CONSTRUCTION, 0);
    return index;
}

bool ChooseSite(plat::Point& out, std::uint8_t player, std::uint16_t type)
{
    TStrategAI* ai = Planner(player);
    if (!ai || ai->TargetX == STRATEG_AI_UNSET)
        return false;
    const std::uint8_t nation = NationOfPlayer(player);
    const std::int32_t bx = ai->TargetX;
    const std::int32_t by = ai->TargetY;
    if (const std::uint16_t code = SpecialCodeFor(type)) {
        std::int32_t best = -1;
        for (int i = 0; i < g_SpecialPointCount; ++i) {
            const TMapPoint& p = g_SpecialPoints[i];
            if (GetObjectFromMap(plat::Point{p.x, p.y}) != code || !CanBuildHouse(player, p.x, p.y, type, nation))
                continue;
            const std::int32_t d = Manhattan(p.x, p.y, bx, by);
            if (best < 0 || d < best) {
                best = d;
                out = {p.x, p.y};
            }
        }
        return best >= 0;
    }
    if (type == HOUSE_PORT)
        return ChoosePortSite(out, player, nation, bx, by);
    const bool tower = type == 21;
    const std::int32_t step = tower ? 3 : 1;
    const TSiteSquare s = SiteSearchSquare(bx, by, static_cast<std::int32_t>(ai->SiteHalfSize));
    std::int32_t best = -1;
    // The types whose test is one keep one set of notes: a base short of several of them searches
    // the same square for each, and finds the same site.
    TSiteRefusals refusals(player < 8 && type < HOUSE_TYPES_PER_SIDE ? &g_SiteRefusals[player][SiteTestTwin(type, nation)]
                                                                     : nullptr,
                           player, type, nation, s);
    if (tower) {
        // Towers spread out to the farthest cell of the grid (the later on a tie).
        for (std::int32_t x = s.x0; x <= s.x1; x += step)
            for (std::int32_t y = s.y0; y <= s.y1; y += step) {
                const std::int32_t d = Manhattan(x, y, bx, by);
                if ((best >= 0 && d < best) || !refusals.CanBuild(x, y))
                    continue;
                best = d;
                out = {x, y};
            }
    } else if (const int again = refusals.Again(bx, by, s, out); again >= 0) {
        best = again > 0 ? 0 : -1;
    } else {
        // The rest keep close: the nearest buildable cell, the first in column-then-row order on a
        // tie. Rings of growing distance, each walked in that order, find it without testing the
        // farther cells (the build-site test is the costly part of a computer player's step).
        refusals.StartChoice();
        const std::int32_t far = std::max(std::abs(s.x0 - bx), std::abs(s.x1 - bx)) +
                                 std::max(std::abs(s.y0 - by), std::abs(s.y1 - by));
        for (std::int32_t d = 0; d <= far && best < 0; ++d)
            for (std::int32_t x = std::max(s.x0, bx - d); x <= std::min(s.x1, bx + d) && best < 0; ++x) {
                const std::int32_t r = d - std::abs(x - bx);
                for (int side = 0; side < (r > 0 ? 2 : 1); ++side) {
                    const std::int32_t y = side == 0 ? by - r : by + r;
                    if (y < s.y0 || y > s.y1 || !refusals.CanBuild(x, y))
                        continue;
                    best = d;
                    out = {x, y};
                    break;
                }
            }
        refusals.EndChoice(bx, by, s, best >= 0);
    }
    refusals.Finish();
    if (best >= 0)
        return true;
    ++ai->FailedSites;
    if (ai->FailedSites >= (tower ? 13u : 9u)) {
        ChooseNewBase(player, 1);
        ai->FailedSites = 0;
    } else if (ai->FailedSites % 3 == 0) {
        ChooseNewBase(player, 0);
    }
    return false;
}

bool BuildHouse(std::uint8_t player, std::uint16_t type)
{
    TStrategAI* ai = Planner(player);
    if (!ai || !g_AdvisorOptions[player][0] || !CanAffordHouse(player, type))
        return false;
    plat::Point site{};
    if (!ChooseSite(site, player, type))
        return false;
    TUnit* worker = FindNearestWorker(site.x, site.y, player);
    if (!worker)
        return false;
    const plat::Point c = UnitCell(worker);
    const std::int32_t dx = site.x - c.x;
    const std::int32_t dy = site.y - c.y;
    if (dy * dy + 4 * dx * dx >= kFarWorker) {
        if (worker->Work != UNIT_WORK_LEAVE_HOUSE)
            SendWorkerTowards(worker, site);
        const std::uint8_t work = worker->Work;
        worker->Work = kWorkEnterHouse; // out of the next search
        TUnit* second = FindNearestWorker(site.x, site.y, player);
        if (second && second->Work != UNIT_WORK_LEAVE_HOUSE)
            SendWorkerTowards(second, site);
        worker->Work = work;
        if (++ai->FarWorkers > kFarWorkerLimit && !ChooseNewBase(player, 0))
            ChooseNewBase(player, 1);
        return false;
    }
    // A worker already leaving a building or entering one keeps to it. The placement itself clears
    // the footprint of the player's own units, which walk off it as units leaving a building do:
    // the worker chosen for the site is one of them when it stood there, and it is the builder
    // all the same (left to walk off, it would never come back, and the paid site would wait).
    const std::uint8_t work = worker->Work;
    const std::uint16_t index = PlaceHouse(player, site.x, site.y, type);
    ai->FarWorkers = 0;
    if (index == kNoHouse)
        return false;
    if (work != UNIT_WORK_LEAVE_HOUSE && work != kWorkEnterHouse) {
        const THouse* house = HouseAt(g_pHouse[player], index);
        if (worker->Work == UNIT_WORK_LEAVE_HOUSE && worker->House == house) {
            // Pushed off the footprint: it first walks off (no way leads out of a footprint's
            // inner cells), then takes the errand up where its walk ends, as a worker pushed
            // off on its way to another site does.
            const TFloatPoint centre = HouseCentre(house);
            worker->SavedGoalX = centre.x;
            worker->SavedGoalY = centre.y;
            worker->SavedWork = static_cast<std::int8_t>(WORK_GO_TO_OBJECT);
            worker->SavedWorkObject = PlayerHouseCode(player, index);
            worker->HasSavedOrder = 1;
        } else {
            OrderWorkerToBuild(worker, index);
        }
    }
    return true;
}

bool AdvisorBuildHouse(std::uint8_t player, std::uint16_t type)
{
    if (!Planner(player) || !CanAffordHouse(player, type))
        return false;
    plat::Point site{};
    if (!ChooseSite(site, player, type))
        return false;
    const std::uint16_t index = PlaceHouse(player, site.x, site.y, type);
    if (index == kNoHouse)
        return false;
    for (TSelectionNode* n = g_Strateg[player]->SelectionHead; n; n = n->next) {
        TUnit* u = n->unit;
        if (u && u->Type == 0 && u->Work != UNIT_WORK_LEAVE_HOUSE && u->Work != kWorkEnterHouse)
            OrderWorkerToBuild(u, index);
    }
    return true;
}

bool ChooseNewBase(std::uint8_t player, int mode)
{
    TStrategAI* ai = Planner(player);
    if (!ai || g_FrameCounter < kBaseMoveFrame || ai->TargetX == STRATEG_AI_UNSET)
        return false;
    const std::int32_t W = g_MapWidth;
    const std::int32_t H = g_MapHeight;
    auto inMap = [&](std::int32_t x, std::int32_t y) { return x >= 0 && x < W && y >= 0 && y < H; };
    if ((ai->HomeX != ai->TargetX || ai->HomeY != ai->TargetY) && inMap(ai->HomeX, ai->HomeY) &&
        RandomDraw() < 16000) {
        ai->TargetX = ai->HomeX;
        ai->TargetY = ai->HomeY;
        ai->FarWorkers = 0;
        return true;
    }
    std::vector<plat::Point> kept;
    for (int i = 0; i < 8; ++i) {
        const TDirStep step = g_DirPixelStep[(RandomDraw() & 7) + 1];
        const plat::Point c{ai->TargetX + step.dx / 24 * 20, ai->TargetY + step.dy / 24 * 20};
        if (inMap(c.x, c.y))
            kept.push_back(c);
    }
    if (kept.empty())
        return false;
    if (mode == 0) {
        const plat::Point c = kept[RandomDraw() % kept.size()];
        ai->TargetX = c.x;
        ai->TargetY = c.y;
    } else {
        // The random cells lie 20 cells inside every border; a map too small for that has none.
        if (W <= 40 || H <= 40)
            return false;
        const plat::Point base{ai->TargetX, ai->TargetY};
        std::vector<std::pair<std::int32_t, plat::Point>> cells;
        for (int i = 0; i < 100; ++i) {
            const std::int32_t x = RandomDraw() % (W - 40) + 20;
            const std::int32_t y = RandomDraw() % (H - 40) + 20;
            const std::int32_t d = Manhattan(x, y, base.x, base.y);
            auto at = std::find_if(cells.begin(), cells.end(), [d](const auto& e) { return e.first > d; });
            cells.insert(at, {d, {x, y}});
        }
        // The 20 nearest, their areas mostly overlapping, are scored together.
        constexpr std::size_t kNearest = 20;
        std::array<plat::Point, kNearest> nearest{};
        std::array<std::int32_t, kNearest> scores{};
        for (std::size_t i = 0; i < kNearest; ++i)
            nearest[i] = cells[i].second;
        EnemyPresences(player, nearest.data(), kNearest, base, scores.data());
        std::int32_t best = 0;
        plat::Point chosen{};
        for (std::size_t i = 0; i < kNearest; ++i)
            if (i == 0 || scores[i] < best) {
                best = scores[i];
                chosen = nearest[i];
            }
        ai->TargetX = chosen.x;
        ai->TargetY = chosen.y;
    }
    ai->WantedHouses[6] = static_cast<std::uint16_t>(ai->WantedHouses[6] + 2);
    ai->FarWorkers = 0;
    return true;
}

namespace {

// The score's box round a cell: inside the building area, which lies inside the map, so that its
// rows are read straight from the layers. A map smaller than the building area leaves it empty.
struct TPresenceBox {
    std::int32_t x0, y0, x1, y1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
    std::int64_t Cells() const { return Empty() ? 0 : std::int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

TPresenceBox PresenceBox(const plat::Point& cell)
{
    return {std::max(cell.x - 20, 4), std::max(cell.y - 40, 10), std::min(cell.x + 20, g_MapWidth - 4),
            std::min(cell.y + 40, g_MapHeight - 10)};
}

// The midpoints toward the base that a score at depth 0 adds.
plat::Point TowardBase(const plat::Point& cell, const plat::Point& base)
{
    return {(cell.x + base.x) / 2, (cell.y + base.y) / 2};
}

// Whether the player is at war with the owner byte, for every byte: a scan asks it once, not once
// a unit.
using TEnemyOwners = std::array<bool, 256>;

TEnemyOwners EnemyOwners(std::uint8_t player)
{
    TEnemyOwners enemy{};
    for (std::size_t owner = 0; owner < enemy.size(); ++owner)
        enemy[owner] = IsEnemy(player, static_cast<std::uint8_t>(owner));
    return enemy;
}

// A cell's share of the enemy score from the object standing there: an enemy building.
std::int32_t HousePresence(const TEnemyOwners& enemy, std::uint16_t code)
{
    if (code < kObjectPlayerHouseFirst || code > kObjectPlayerHouseLast)
        return 0;
    const std::uint32_t owner = HouseCodePlayer(code);
    const std::uint32_t index = HouseCodeIndex(code);
    if (owner >= 8 || !g_pHouse[owner] || index >= NumHouse[owner] || !enemy[owner])
        return 0;
    const THouse* h = HouseAt(g_pHouse[owner], index);
    if (!h || h->Destroyed)
        return 0;
    switch (h->HouseType) {
    case 1: case 4: case 7: case 16: case 19: case 21: case 23: return 100;
    default: return 10;
    }
}

// The cells of one row a scan reads, x0..x1; none when x0 > x1.
struct TRowSpan {
    std::int32_t x0, x1;
};

// Work storage of the scans below, kept so that a large union is not asked of the heap (and its
// pages faulted in) at every call; nothing in it outlives a call. Main thread only.
std::vector<std::int32_t> g_PresenceSums;
std::vector<std::int32_t> g_PresenceGrid;
std::vector<TRowSpan> g_PresenceSpans;
struct TPresenceList {
    std::size_t slot; // the cell's place in the scan's grid
    std::size_t cell;
    const TCellUnits* list;
};
std::vector<TPresenceList> g_PresenceLists;
struct TPresenceUnit {
    std::size_t slot;
    const TUnit* unit;
};
std::vector<TPresenceUnit> g_PresenceUnits;

// Writes each cell's share of the enemy score over the box into grid[(y - box.y0) * stride + x -
// box.x0]: an enemy building standing there, and the living enemy units listed there; for the
// cells of row y outside spans[y - box.y0] (which lies inside the box), 0.
// Only the cells the unit marks say may hold somebody have their lists read: most cells of a war's
// map have a block that is empty. The lists and the units lie all over memory, so they are read in
// rounds, each first asking for all that the next one reads: the waits overlap instead of following
// each other.
void ScoreCells(std::uint8_t player, const TPresenceBox& box, const TRowSpan* spans, std::int32_t* grid,
                std::size_t stride)
{
    const TEnemyOwners enemy = EnemyOwners(player);
    TCellUnits* const* units = g_pUnitsMap;
    std::vector<TPresenceList>& lists = g_PresenceLists;
    lists.clear();
    const std::size_t columns = static_cast<std::size_t>(box.x1 - box.x0 + 1);
    for (std::int32_t y = box.y0; y <= box.y1; ++y) {
        std::int32_t* const line = grid + static_cast<std::size_t>(y - box.y0) * stride;
        const TRowSpan span = spans[y - box.y0];
        if (span.x0 > span.x1) {
            std::fill_n(line, columns, 0);
            continue;
        }
        const std::size_t from = static_cast<std::size_t>(span.x0 - box.x0);
        const std::size_t to = static_cast<std::size_t>(span.x1 - box.x0);
        std::fill(line, line + from, 0);
        std::fill(line + to + 1, line + columns, 0);
        const std::size_t first = CellIndex(box.x0, y);
        const std::uint16_t* objects = g_pObjectMap + first;
        // A building covers a run of cells of one code.
        std::uint16_t lastCode = kObjectFree;
        std::int32_t lastScore = 0;
        for (std::size_t x = from; x <= to; ++x) {
            const std::uint16_t code = objects[x];
            std::int32_t score = 0;
            if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) {
                if (code != lastCode) {
                    lastCode = code;
                    lastScore = HousePresence(enemy, code);
                }
                score = lastScore;
            }
            line[x] = score;
        }
        if (units != nullptr)
            ForMarkedUnitCells(first + from, first + to, [&](std::size_t cell) {
                __builtin_prefetch(&units[cell]);
                lists.push_back({static_cast<std::size_t>(line - grid) + (cell - first), cell, nullptr});
                return true;
            });
    }
    std::size_t kept = 0;
    for (const TPresenceList& l : lists)
        if (const TCellUnits* list = units[l.cell]) {
            __builtin_prefetch(list);
            lists[kept++] = {l.slot, l.cell, list};
        }
    lists.resize(kept);
    std::vector<TPresenceUnit>& listed = g_PresenceUnits;
    listed.clear();
    for (const TPresenceList& l : lists)
        for (int i = 0; i < kCellUnitCapacity && l.list[i]; ++i) {
            const TUnit* u = l.list[i];
            __builtin_prefetch(&u->Dead);
            __builtin_prefetch(&u->Player);
            listed.push_back({l.slot, u});
        }
    for (const TPresenceUnit& l : listed)
        if (!l.unit->Dead && enemy[l.unit->Player])
            ++grid[l.slot];
}

std::int32_t BoxPresence(std::uint8_t player, const TPresenceBox& box)
{
    if (g_pObjectMap == nullptr || box.Empty())
        return 0;
    const std::size_t cells = static_cast<std::size_t>(box.Cells());
    if (g_PresenceGrid.size() < cells)
        g_PresenceGrid.resize(cells);
    g_PresenceSpans.assign(static_cast<std::size_t>(box.y1 - box.y0 + 1), {box.x0, box.x1});
    ScoreCells(player, box, g_PresenceSpans.data(), g_PresenceGrid.data(), static_cast<std::size_t>(box.x1 - box.x0 + 1));
    return std::accumulate(g_PresenceGrid.begin(), g_PresenceGrid.begin() + static_cast<std::ptrdiff_t>(cells), 0);
}

} // namespace

std::int32_t EnemyPresence(std::uint8_t player, const plat::Point& cell, const plat::Point& base, int depth)
{
    std::int32_t score = BoxPresence(player, PresenceBox(cell));
    if (depth <= 1)
        score += EnemyPresence(player, TowardBase(cell, base), base, depth + 1);
    return score;
}

void EnemyPresences(std::uint8_t player, const plat::Point* cells, std::size_t count, const plat::Point& base,
                    std::int32_t* scores)
{
    // An attack group's gathering points come ten at a time; more are scored ten by ten, each
    // point's score being its own.
    constexpr std::size_t kTogether = 10;
    if (count > kTogether) {
        EnemyPresences(player, cells, kTogether, base, scores);
        EnemyPresences(player, cells + kTogether, count - kTogether, base, scores + kTogether);
        return;
    }
    // Each cell's box and its two midpoints' boxes.
    std::array<TPresenceBox, 3 * kTogether> boxes;
    for (std::size_t i = 0; i < count; ++i) {
        const plat::Point mid = TowardBase(cells[i], base);
        boxes[i * 3] = PresenceBox(cells[i]);
        boxes[i * 3 + 1] = PresenceBox(mid);
        boxes[i * 3 + 2] = PresenceBox(TowardBase(mid, base));
    }
    TPresenceBox all{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                     std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    std::int64_t each = 0;
    for (const TPresenceBox& b : std::span(boxes.data(), count * 3))
        if (!b.Empty()) {
            all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
            each += b.Cells();
        }
    // Boxes apart from each other read no cell twice: each is read alone.
    if (g_pObjectMap == nullptr || all.Empty() || all.Cells() >= each) {
        for (std::size_t i = 0; i < count; ++i)
            scores[i] = EnemyPresence(player, cells[i], base, 0);
        return;
    }
    // Nearby points' boxes overlap: the union is read once into sums of the cells above and to the
    // left of each corner, and a box's score is four of them.
    const std::size_t width = static_cast<std::size_t>(all.x1 - all.x0 + 2);
    const std::size_t height = static_cast<std::size_t>(all.y1 - all.y0 + 2);
    std::vector<std::int32_t>& sums = g_PresenceSums;
    if (sums.size() < width * height)
        sums.resize(width * height);
    // Each cell's score goes to its place in the sums first, and the sums are then made in place.
    // Of each row only the cells some box holds are read: the others count in no box's sum.
    std::vector<TRowSpan>& spans = g_PresenceSpans;
    spans.assign(height - 1, {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()});
    for (const TPresenceBox& b : std::span(boxes.data(), count * 3))
        for (std::int32_t y = b.y0; !b.Empty() && y <= b.y1; ++y) {
            TRowSpan& row = spans[static_cast<std::size_t>(y - all.y0)];
            row = {std::min(row.x0, b.x0), std::max(row.x1, b.x1)};
        }
    std::fill(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(width), 0);
    for (std::size_t y = 1; y < height; ++y)
        sums[y * width] = 0;
    ScoreCells(player, all, spans.data(), sums.data() + width + 1, width);
    for (std::size_t y = 1; y < height; ++y) {
        std::int32_t* line = sums.data() + y * width;
        const std::int32_t* above = line - width;
        std::int32_t left = 0;
        for (std::size_t at = 1; at < width; ++at) {
            left += line[at];
            line[at] = above[at] + left;
        }
    }
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return sums[static_cast<std::size_t>(y - all.y0) * width + static_cast<std::size_t>(x - all.x0)];
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t score = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const TPresenceBox& b = boxes[i * 3 + k];
            if (!b.Empty())
                score += at(b.x1 + 1, b.y1 + 1) - at(b.x0, b.y1 + 1) - at(b.x1 + 1, b.y0) + at(b.x0, b.y0);
        }
        scores[i] = score;
    }
}

void ComputeShorePoints(std::uint8_t player)
{
    TStrategAI* ai = Planner(player);
    if (!ai)
        return;
    ai->ShoreX.clear();
    ai->ShoreY.clear();
    if (ai->TargetX == STRATEG_AI_UNSET)
        return;
    // On a mostly-land map only the sea-going war template lands troops (the transports run for
    // no other there); a map without water yields no point from the walk below.
    const TStrateg* record = g_Strateg[player];
    const std::uint8_t war = record->GroupManager ? record->GroupManager->WarTemplate : record->WarTemplate;
    if (g_bLandMap != 0 && war != 5)
        return;
    const plat::Point start = CellPixel(ai->TargetX, ai->TargetY);
    const double sx = start.x + 48.0;
    const double sy = start.y;
    for (std::uint32_t i = 0; i < kShorePoints; ++i) {
        const double a = i * 3.14159265358979 / 10.0;
        const double stepX = 100.0 * std::cos(a);
        const double stepY = 100.0 * std::sin(a);
        for (int k = 1;; ++k) {
            const float px = static_cast<float>(sx + k * stepX);
            const float py = static_cast<float>(sy + k * stepY);
            const plat::Point c = PixelToFlatCell(px, py);
            if (!InBuildingArea(c.x, c.y))
                break;
            if (MovementMapServices().isWater(c.x, c.y)) {
                ai->ShoreX.push_back(static_cast<std::int32_t>(px));
                ai->ShoreY.push_back(static_cast<std::int32_t>(py));
                break;
            }
        }
    }
}

void NearShorePoint(std::uint8_t player, plat::Point& out, std::int32_t x, std::int32_t y, std::uint32_t n)
{
    TStrategAI* ai = Planner(player);
    if (!ai)
        return;
    if (ai->ShoreX.empty() || n == 0) {
        out = CellPixel(ai->TargetX, ai->TargetY);
        return;
    }
    std::vector<std::pair<std::int64_t, std::size_t>> byDistance;
    for (std::size_t i = 0; i < ai->ShoreX.size(); ++i) {
        const std::int64_t dx = ai->ShoreX[i] - x;
        const std::int64_t dy = ai->ShoreY[i] - y;
        byDistance.push_back({dx * dx + dy * dy, i});
    }
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t pick = RandomDraw() % std::min<std::size_t>(n, byDistance.size());
    out = {ai->ShoreX[byDistance[pick].second], ai->ShoreY[byDistance[pick].second]};
}

void ForgetSiteWalks()
{
    g_SiteWalkRoom = TSiteWalks::TRoom{};
}

void ForgetListedWorkers()
{
    for (TListedWorkers& w : g_ListedWorkers)
        w = TListedWorkers{};
}

std::size_t KeptListedWorkers()
{
    std::size_t units = 0;
    for (const TListedWorkers& w : g_ListedWorkers)
        units += w.units.size();
    return units;
}

std::size_t KeptSiteWalkCells()
{
    return g_SiteWalkRoom.seen.size();
}

void ForgetSiteRefusals()
{
    for (auto& types : g_SiteRefusals)
        for (TSiteRefusals::TKept& kept : types)
            kept = TSiteRefusals::TKept{};
    g_SpareNotes = std::vector<std::uint32_t>{};
}

std::size_t KeptSiteRefusalCells()
{
    std::size_t cells = g_SpareNotes.size();
    for (const auto& types : g_SiteRefusals)
        for (const TSiteRefusals::TKept& kept : types)
            cells += kept.notes.size();
    return cells;
}
