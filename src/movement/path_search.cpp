#include "movement/path_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/error_log.h"
#include "map/map_grid.h"
#include "movement/directions.h"
#include "movement/passability.h"
#include "movement/path_cache.h"
#include "players/game_cycle.h"
#include "units/unit.h"
#include "units/unit_lists.h"

std::int32_t g_PathWorkCounter = 0;

namespace {

// Cell values of a search: 0 open, a label, the goal's mark, blocked.
constexpr std::uint32_t kGoalMark = 0xFFFFFFFEu;
constexpr std::uint32_t kBlockedCell = 0xFFFFFFFFu;
constexpr std::uint8_t kForbiddenCost = 255;
constexpr float kStraightLineReach = 120.0f;
// Half-size of the window round: every cell the round can read (the start, the two cells of its
// column beside it, their neighbours, and a goal's neighbours for the trace) lies inside.
constexpr std::int32_t kWindowColumns = 2;
constexpr std::int32_t kWindowRows = 6;
// The stamp of the map's outer ring: no search ever has it.
constexpr std::uint32_t kRingStamp = 0xFFFFFFFFu;
// Front buckets by label: more than any one step adds (a cost below 255 and a penalty up to 255).
constexpr std::uint32_t kBuckets = 512;
// Tags of the front's order lie below this.
constexpr std::uint64_t kTagEnd = std::uint64_t{1} << 62;

const char* const kMsgLimit = "Путь не найден Now>8000";
const char* const kMsgOverflowFindPath = "Переполнение массива в FindPath";
const char* const kMsgOverflowPointToPoint = "Переполнение массива в FindPathFromPointToPoint";

// Neighbour index offsets per row parity and direction, for the current map width.
struct TNeighbourOffsets {
    std::ptrdiff_t offset[2][kDirectionCount];
    std::uint32_t parity[2][kDirectionCount]; // the neighbour's row parity
    TNeighbourOffsets()
    {
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < kDirectionCount; ++k) {
                offset[p][k] = static_cast<std::ptrdiff_t>(g_DirDx[p][k].dy) * g_MapWidth + g_DirDx[p][k].dx;
                parity[p][k] = static_cast<std::uint32_t>((p + g_DirDx[p][k].dy) & 1);
            }
    }
};

struct TWave {
    plat::Point start;
    plat::Point goal;
    const std::uint8_t* cost = g_DirWaveCost;
    const std::uint8_t* penalty = nullptr; // per cell, added to the cost of entering it
    bool ex = false;                       // directions of cost 255 neither label nor reach the goal
    bool window = false;                   // stop once the wave leaves the start's column
    bool reportLimit = true;
};

enum class TWaveEnd { Found, Failed, LeftWindow };

// Node slots of entries that left the front, given to the next cells that enter it: the node
// store stays as large as the front, not as the cells reached. Main thread only, as the searches.
std::vector<std::int32_t> g_FreeWaveNodes;

// The cells of one search over a pass map. Nothing is copied: a cell the search has not written
// reads as the pass map says (anything but 0 blocked), the outer ring as blocked, so that no wave
// reaches a cell whose neighbours lie outside the map.
class TSearchCells {
public:
    explicit TSearchCells(const std::uint16_t* pass) : m_Pass(pass)
    {
        TPathBuffers& b = PathBuffers();
        if (b.cells.size() != g_MapCellCount || b.width != g_MapWidth) {
            b.cells.assign(g_MapCellCount, 0);
            b.width = g_MapWidth;
            b.stamp = 0;
            const std::int32_t w = g_MapWidth, h = g_MapHeight;
            const std::uint64_t ring = static_cast<std::uint64_t>(kRingStamp) << 32 | kBlockedCell;
            for (std::int32_t r : {0, 1, h - 2, h - 1})
                if (r >= 0 && r < h)
                    std::fill_n(b.cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, r)), w, ring);
            for (std::int32_t r = 0; r < h; ++r) {
                b.cells[CellIndex(0, r)] = ring;
                b.cells[CellIndex(w - 1, r)] = ring;
            }
        }
        m_Cells = b.cells.data();
        Restart();
    }

    // Forgets every value written so far.
    void Restart()
    {
        TPathBuffers& b = PathBuffers();
        if (++b.stamp == kRingStamp) { // after four billion searches the stamps start again
            for (std::uint64_t& c : b.cells)
                if (static_cast<std::uint32_t>(c >> 32) != kRingStamp)
                    c = 0;
            b.stamp = 1;
        }
        m_Stamp = b.stamp;
        m_High = static_cast<std::uint64_t>(m_Stamp) << 32;
    }

    std::uint32_t Get(std::size_t n) const
    {
        const std::uint64_t c = m_Cells[n];
        const std::uint32_t stamp = static_cast<std::uint32_t>(c >> 32);
        if (stamp == m_Stamp || stamp == kRingStamp)
            return static_cast<std::uint32_t>(c);
        return m_Pass[n] == 0 ? 0 : kBlockedCell;
    }
    void Set(std::size_t n, std::uint32_t value) { m_Cells[n] = m_High | value; }

private:
    const std::uint16_t* m_Pass;
    std::uint64_t* m_Cells = nullptr;
    std::uint32_t m_Stamp = 0;
    std::uint64_t m_High = 0;
};

bool InWindow(const plat::Point& start, const plat::Point& p)
{
    return std::abs(p.x - start.x) <= kWindowColumns && std::abs(p.y - start.y) <= kWindowRows;
}

// A vehicle may leave the cells reserved around itself, unless another vehicle stands beside them.
void VehiclePrePass(TSearchCells& cells, const TUnit* unit, const plat::Point& start)
{
    if (g_pCellFlags == nullptr)
        return;
    for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
        const plat::Point c = GetNeighbourPoint(start, k);
        if (!CellPointInMap(c))
            continue;
        const std::size_t poz = CellIndex(c.x, c.y);
        if (g_pCellFlags[poz] != ADVANCED_PATH_UNIT_BIT)
            continue;
        const bool crowded = AnyUnitAround(c, [unit](const TUnit& u) { return &u != unit && IsVehicleUnit(&u); });
        cells.Set(poz, crowded ? kBlockedCell : 0);
    }
}

// The highest label worth growing to: a path of kMaxPathSteps steps of the wave's dearest step.
std::uint32_t WaveLimit(const TWave& w)
{
    std::uint32_t dearest = 0;
    for (std::uint8_t k = 1; k < kDirectionCount; ++k)
        if (!(w.ex && w.cost[k] == kForbiddenCost))
            dearest = std::max<std::uint32_t>(dearest, w.cost[k]);
    if (w.penalty != nullptr)
        dearest += 255;
    return std::max<std::uint32_t>(8000, static_cast<std::uint32_t>(kMaxPathSteps + 1) * dearest);
}

// Labels grow from the start (1) in value steps. A cell is labelled by the first front entry that
// reaches it: the value of that entry plus the step's cost (and the cell's penalty). The entries
// of one value step are taken in the front's order: a reached cell takes its parent's place there,
// its brothers after it in direction order. The front is a list in that order, each entry tagged
// with a number that grows along it, and the entries wait in buckets by label, so that a value
// step visits only its own entries, taken by tag.
TWaveEnd RunWave(TSearchCells& cells, const TWave& w)
{
    const TNeighbourOffsets nb;
    TPathBuffers& b = PathBuffers();
    std::vector<TWaveNode>& nodes = b.nodes;
    if (b.buckets.size() != kBuckets)
        b.buckets.resize(kBuckets);
    for (std::vector<std::int32_t>& bucket : b.buckets)
        bucket.clear();
    nodes.clear();
    std::vector<std::int32_t>& freeNodes = g_FreeWaveNodes;
    freeNodes.clear();
    const std::uint32_t limit = WaveLimit(w);
    const std::size_t startPoz = CellIndex(w.start.x, w.start.y);
    cells.Set(startPoz, 1);
    nodes.push_back({kTagEnd / 2, static_cast<std::uint32_t>(startPoz), 1, -1, -1, static_cast<std::uint32_t>(w.start.y & 1)});
    b.buckets[1].push_back(0);
    std::int32_t head = 0;
    std::size_t pending = 1;
    std::uint32_t value = 1;
    bool found = false;
    bool left = false;

    // Tags evenly spread again along the front, when two neighbours have no room left between them.
    auto retag = [&] {
        std::size_t count = 0;
        for (std::int32_t i = head; i >= 0; i = nodes[static_cast<std::size_t>(i)].next)
            ++count;
        const std::uint64_t step = kTagEnd / (count + 1);
        std::uint64_t tag = step;
        for (std::int32_t i = head; i >= 0; i = nodes[static_cast<std::size_t>(i)].next, tag += step)
            nodes[static_cast<std::size_t>(i)].tag = tag;
    };

    for (;;) {
        std::vector<std::int32_t>& bucket = b.buckets[value % kBuckets];
        if (!bucket.empty()) {
            std::vector<std::int32_t>& due = b.due;
            due.swap(bucket);
            bucket.clear();
            if (due.size() > 1)
                std::sort(due.begin(), due.end(), [&nodes](std::int32_t x, std::int32_t y) {
                    return nodes[static_cast<std::size_t>(x)].tag < nodes[static_cast<std::size_t>(y)].tag;
                });
            for (std::size_t i = 0; i < due.size() && !found; ++i) {
                const std::int32_t at = due[i];
                const std::size_t poz = nodes[static_cast<std::size_t>(at)].cell;
                const std::uint32_t par = nodes[static_cast<std::size_t>(at)].parity;
                std::uint32_t childCell[kDirectionCount];
                std::uint32_t childLabel[kDirectionCount];
                std::uint32_t childParity[kDirectionCount];
                int children = 0;
                for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
                    const std::size_t n = poz + nb.offset[par][k];
                    const std::uint32_t cell = cells.Get(n);
                    if (cell != 0 && cell != kGoalMark)
                        continue;
                    if (w.ex && w.cost[k] == kForbiddenCost)
                        continue;
                    if (cell == kGoalMark) {
                        cells.Set(n, value + 1);
                        found = true;
                        break;
                    }
                    const std::uint32_t label = value + w.cost[k] + (w.penalty != nullptr ? w.penalty[n] : 0u);
                    cells.Set(n, label);
                    childCell[children] = static_cast<std::uint32_t>(n);
                    childLabel[children] = label;
                    childParity[children] = nb.parity[par][k];
                    ++children;
                    if (w.window && !left) {
                        const std::int32_t r = static_cast<std::int32_t>(n / g_MapWidth);
                        const std::int32_t c = static_cast<std::int32_t>(n % g_MapWidth);
                        left = std::max(std::abs(c - w.start.x), std::abs(r - w.start.y) / 2) > 0;
                    }
                }
                // The children take the entry's place in the front.
                std::uint64_t lo = 0, hi = kTagEnd;
                auto bounds = [&] {
                    const TWaveNode& self = nodes[static_cast<std::size_t>(at)];
                    lo = self.prev >= 0 ? nodes[static_cast<std::size_t>(self.prev)].tag : 0;
                    hi = self.next >= 0 ? nodes[static_cast<std::size_t>(self.next)].tag : kTagEnd;
                };
                bounds();
                if (hi - lo <= static_cast<std::uint64_t>(children) + 1) {
                    retag();
                    bounds();
                }
                const std::uint64_t step = (hi - lo) / (static_cast<std::uint64_t>(children) + 1);
                std::int32_t prev = nodes[static_cast<std::size_t>(at)].prev;
                const std::int32_t after = nodes[static_cast<std::size_t>(at)].next;
                for (int c = 0; c < children; ++c) {
                    const TWaveNode child{lo + step * static_cast<std::uint64_t>(c + 1), childCell[c], childLabel[c], prev,
                                          -1, childParity[c]};
                    std::int32_t index = 0;
                    if (freeNodes.empty()) {
                        index = static_cast<std::int32_t>(nodes.size());
                        nodes.push_back(child);
                    } else {
                        index = freeNodes.back();
                        freeNodes.pop_back();
                        nodes[static_cast<std::size_t>(index)] = child;
                    }
                    if (prev >= 0)
                        nodes[static_cast<std::size_t>(prev)].next = index;
                    else
                        head = index;
                    prev = index;
                    b.buckets[childLabel[c] % kBuckets].push_back(index);
                }
                if (prev >= 0)
                    nodes[static_cast<std::size_t>(prev)].next = after;
                else
                    head = after;
                if (after >= 0)
                    nodes[static_cast<std::size_t>(after)].prev = prev;
                freeNodes.push_back(at);
                pending = pending - 1 + static_cast<std::size_t>(children);
            }
        }
        ++value;
        if (value > limit) {
            if (w.reportLimit)
                ReportError(kMsgLimit);
            return TWaveEnd::Failed;
        }
        if (found)
            return TWaveEnd::Found;
        if (left)
            return TWaveEnd::LeftWindow;
        if (pending == 0)
            return TWaveEnd::Failed;
    }
}

// Reads the path back from the goal: each step goes to the neighbour of smallest label not above
// the running bound (ties to the lowest direction code). With matching set, a neighbour is taken
// only when its label plus the cost of the step from it is the current label (the goal's finder
// differs by 1), and only over a direction whose cost is below 255. The path comes out start to
// goal; false when it would be longer than kMaxPathSteps or does not end on the start.
bool TraceBack(const TSearchCells& cells, const TWave& w, std::uint32_t goalLabel, bool matching,
               const char* overflowMessage, std::vector<std::uint8_t>& path)
{
    const TNeighbourOffsets nb;
    std::vector<std::uint8_t>& trace = PathBuffers().trace;
    trace.clear();
    std::size_t at = CellIndex(w.goal.x, w.goal.y);
    std::uint32_t par = static_cast<std::uint32_t>(w.goal.y & 1);
    std::uint32_t bound = goalLabel - 1;
    std::uint32_t label = goalLabel;
    bool first = true;
    while (bound > 0) {
        std::uint32_t best = 0;
        std::uint8_t bestK = 0;
        for (std::uint8_t k = kDirectionCount - 1; k >= 1; --k) {
            const std::uint32_t v = cells.Get(at + nb.offset[par][k]);
            if (v == 0 || v > bound || (bestK != 0 && v > best))
                continue;
            if (matching) {
                const std::uint8_t stepCost = w.cost[g_ReverseDirection[k]];
                if (stepCost >= kForbiddenCost || v + (first ? 1u : stepCost) != label)
                    continue;
            }
            best = v;
            bestK = k;
        }
        if (bestK != 0) {
            bound = best;
            label = best;
            at += nb.offset[par][bestK];
            par = nb.parity[par][bestK];
            trace.push_back(bestK);
            first = false;
            if (trace.size() > kMaxPathSteps) {
                ReportError(overflowMessage);
                return false;
            }
            if (best == 1)
                break;
        } else if (matching) {
            break;
        }
        // Nothing at or below the bound: the next smaller value is the largest label under it.
        --bound;
    }
    if (at != CellIndex(w.start.x, w.start.y))
        return false;
    path.resize(trace.size());
    for (std::size_t i = 0; i < trace.size(); ++i)
        path[i] = g_ReverseDirection[trace[trace.size() - 1 - i]];
    return true;
}

void StorePath(TUnit* unit, const std::vector<std::uint8_t>& path)
{
    delete[] unit->Path;
    unit->Path = new std::uint8_t[path.size()];
    std::copy(path.begin(), path.end(), unit->Path);
    unit->PathLength = static_cast<std::uint16_t>(path.size());
    unit->PathIndex = 0;
}

bool PathFromCache(TUnit* unit, const plat::Point& start, const plat::Point& goal)
{
    std::vector<std::uint8_t> path;
    TPathDesc desc;
    if (!g_PathHelper.Lookup(start, goal, path, desc))
        return false;
    if (!CPathHelper::Stitch(start, {desc.startX, desc.startY}, path, 0)
        || !CPathHelper::Stitch({desc.goalX, desc.goalY}, goal, path, 1) || path.empty()
        || path.size() > kMaxPathSteps)
        return false;
    StorePath(unit, path);
    g_PathWorkCounter += 2;
    return true;
}

// A goal with no open neighbour in the real pass map can never be reached: it is blocked there,
// so later requests for it fail at once.
void BlockEnclosedGoal(std::uint16_t* pass, const plat::Point& goal)
{
    for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
        const plat::Point n = GetNeighbourPoint(goal, k);
        if (CellPointInMap(n) && pass[CellIndex(n.x, n.y)] < PASS_BLOCKED)
            return;
    }
    pass[CellIndex(goal.x, goal.y)] = PASS_BLOCKED;
    MarkLayerCell(TLayerGroup::Pass, CellIndex(goal.x, goal.y));
}

bool PassMapsReady(const std::uint16_t* pass)
{
    return pass != nullptr && g_MapCellCount != 0;
}

// The point-to-point searches share everything after their checks.
std::int8_t SearchBetweenCells(const std::uint16_t* passMap, TWave& w, const char* overflowMessage,
                               std::vector<std::uint8_t>& path)
{
    TSearchCells cells(passMap);
    cells.Set(CellIndex(w.goal.x, w.goal.y), kGoalMark);
    if (RunWave(cells, w) != TWaveEnd::Found)
        return 0;
    const std::size_t goalPoz = CellIndex(w.goal.x, w.goal.y);
    const std::uint32_t goalLabel = cells.Get(goalPoz);
    cells.Set(goalPoz, kBlockedCell);
    if (!TraceBack(cells, w, goalLabel, w.ex, overflowMessage, path)) {
        path.clear();
        return 0;
    }
    return 1;
}

} // namespace

bool StraightLineFree(const TUnit* unit, const std::uint16_t* pass)
{
    const float dx = unit->GoalX - unit->X;
    const float dy = unit->GoalY - unit->Y;
    if (std::sqrt(dx * dx + dy * dy) >= kStraightLineReach)
        return false;
    for (int i = 0; i < 4; ++i) {
        const float q = static_cast<float>(i) / 4.0f;
        const plat::Point c = PixelToFlatCell(unit->X + dx * q, unit->Y + dy * q);
        if (!CellPointInMap(c) || pass[CellIndex(c.x, c.y)] != 0)
            return false;
    }
    return true;
}

std::int8_t FindPathChecked(TUnit* unit, std::int32_t x, std::int32_t y)
{
    if (unit == nullptr)
        return 0;
    if (!CellPointInMap({x, y})) {
        ReportError("FindPath");
        return 0;
    }
    const std::size_t poz = CellIndex(x, y);
    const bool usable = IsCellUsableByUnit(unit, static_cast<std::uint32_t>(poz))
        || (IsVehicleUnit(unit) && g_pCellFlags != nullptr && g_pCellFlags[poz] == ADVANCED_PATH_UNIT_BIT);
    if (!usable || !IsCellInPlayableArea(x, y)) {
        ++unit->m_PathRetries;
        return 0;
    }
    delete[] unit->Path;
    unit->Path = nullptr;
    unit->PathLength = 0;
    unit->PathIndex = 0;
    unit->VX = 0.0f;
    unit->VY = 0.0f;
    if (x == unit->MapX && y == unit->MapY)
        return -1;
    return FindPath(unit, x, y);
}

std::int8_t FindPath(TUnit* unit, std::int32_t x, std::int32_t y)
{
    if (unit == nullptr)
        return 0;
    const bool vehicle = IsVehicleUnit(unit);
    std::uint16_t* pass = vehicle ? g_pVehiclePassMap : g_pLandPassMap;
    if (!PassMapsReady(pass)) {
        ReportError("FindPath: no pass maps");
        return 0;
    }
    const plat::Point start{unit->MapX, unit->MapY};
    const plat::Point goal{x, y};
    if (!IsCellInPlayableArea(start.x, start.y) || !IsCellInPlayableArea(goal.x, goal.y)) {
        ReportError("FindPath: start or goal outside the playable area");
        ++unit->m_PathRetries;
        return 0;
    }
    if (start.x == goal.x && start.y == goal.y)
        return -1;
    if (!vehicle && StraightLineFree(unit, pass))
        return -1;
    if (!vehicle && PathFromCache(unit, start, goal))
        return 1;

    TWave w;
    w.start = start;
    w.goal = goal;
    const std::int32_t d = std::abs(goal.x - start.x) + std::abs(goal.y - start.y) / 2;
    TSearchCells cells(pass);
    TWaveEnd end = TWaveEnd::LeftWindow;
    // A goal next to the start is looked for among the cells around the start alone first.
    if (d < g_MapWidth / 15) {
        if (vehicle)
            VehiclePrePass(cells, unit, start);
        if (InWindow(start, goal))
            cells.Set(CellIndex(goal.x, goal.y), kGoalMark);
        w.window = true;
        end = RunWave(cells, w);
    }
    if (end == TWaveEnd::LeftWindow) {
        g_PathWorkCounter += d;
        cells.Restart();
        if (vehicle)
            VehiclePrePass(cells, unit, start);
        cells.Set(CellIndex(goal.x, goal.y), kGoalMark);
        w.window = false;
        end = RunWave(cells, w);
    }
    std::vector<std::uint8_t> path;
    if (end == TWaveEnd::Found
        && TraceBack(cells, w, cells.Get(CellIndex(goal.x, goal.y)), false, kMsgOverflowFindPath, path)) {
        StorePath(unit, path);
        if (!vehicle)
            g_PathHelper.Add(start, goal, path);
        return 1;
    }
    BlockEnclosedGoal(pass, goal);
    ++unit->m_PathRetries;
    return 0;
}

std::int8_t FindPathFromPointToPoint(const std::uint16_t* passMap, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                     std::int32_t y1, std::vector<std::uint8_t>& path)
{
    path.clear();
    if (!PassMapsReady(passMap)) {
        ReportError("FindPathFromPointToPoint: no pass map");
        return 0;
    }
    TWave w;
    w.start = PixelToFlatCell(static_cast<float>(x0), static_cast<float>(y0));
    w.goal = PixelToFlatCell(static_cast<float>(x1), static_cast<float>(y1));
    if (w.start.x == w.goal.x && w.start.y == w.goal.y)
        return -1;
    if (!IsCellInPlayableArea(w.start.x, w.start.y) || !IsCellInPlayableArea(w.goal.x, w.goal.y))
        return 0;
    g_PathWorkCounter += g_PathBudget;
    w.penalty = g_pLandPenalty;
    return SearchBetweenCells(passMap, w, kMsgOverflowPointToPoint, path);
}

void MarkReachableCells(const std::uint16_t* passMap, std::int32_t c0, std::int32_t r0, std::vector<std::uint8_t>& reached)
{
    reached.assign(g_MapCellCount, 0);
    if (!PassMapsReady(passMap) || !IsCellInPlayableArea(c0, r0))
        return;
    // The outer ring reads as blocked and keeps every step of the fill on the map.
    const TSearchCells cells(passMap);
    const TNeighbourOffsets nb;
    std::vector<std::uint64_t>& front = PathBuffers().stack;
    front.clear();
    const std::size_t start = CellIndex(c0, r0);
    reached[start] = 1;
    front.push_back(static_cast<std::uint64_t>(start) << 1 | static_cast<std::uint64_t>(r0 & 1));
    while (!front.empty()) {
        const std::uint64_t e = front.back();
        front.pop_back();
        const auto par = static_cast<std::uint32_t>(e & 1);
        for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
            const std::size_t n = static_cast<std::size_t>(e >> 1) + nb.offset[par][k];
            if (cells.Get(n) != 0 || reached[n] != 0)
                continue;
            reached[n] = 1;
            front.push_back(static_cast<std::uint64_t>(n) << 1 | nb.parity[par][k]);
        }
    }
}

bool IsGoalReached(const std::vector<std::uint8_t>& reached, std::int32_t c, std::int32_t r)
{
    const plat::Point goal{c, r};
    if (reached.size() != g_MapCellCount || !CellPointInMap(goal))
        return false;
    for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
        const plat::Point n = GetNeighbourPoint(goal, k);
        if (CellPointInMap(n) && reached[CellIndex(n.x, n.y)] != 0)
            return true;
    }
    return false;
}

std::int8_t FindPathFromPointToPointEx(const std::uint16_t* passMap, std::int32_t c0, std::int32_t r0,
                                       std::int32_t c1, std::int32_t r1, const std::uint8_t cost[9],
                                       std::vector<std::uint8_t>& path)
{
    path.clear();
    if (!PassMapsReady(passMap) || cost == nullptr) {
        ReportError("FindPathFromPointToPointEx: no pass map or costs");
        return 0;
    }
    // A step of cost 0 would leave a label where it is, and the front would never move on.
    for (std::uint8_t k = 1; k < kDirectionCount; ++k)
        if (cost[k] == 0) {
            ReportError("FindPathFromPointToPointEx: a direction costs 0");
            return 0;
        }
    TWave w;
    w.start = {c0, r0};
    w.goal = {c1, r1};
    if (c0 == c1 && r0 == r1)
        return -1;
    if (!IsCellInPlayableArea(c0, r0) || !IsCellInPlayableArea(c1, r1))
        return 0;
    w.cost = cost;
    w.ex = true;
    w.reportLimit = false;
    return SearchBetweenCells(passMap, w, kMsgOverflowPointToPoint, path);
}
