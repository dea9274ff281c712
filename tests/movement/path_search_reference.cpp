// The wave search as it stood before its labels, front and work map were reworked for speed:
// the whole pass map copied per search, 16-bit labels, every pending front entry carried through
// each value step, and the 8,000-step limit. The path-equality test holds today's searches to it.
#include "path_search_reference.h"

#include <algorithm>
#include <cstdlib>

#include "world/map/map_grid.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_search.h"

namespace pathref {

namespace {

constexpr std::uint16_t kGoalMark = 65534;
constexpr std::uint8_t kForbiddenCost = 255;
constexpr std::uint16_t kMaxWaveValue = 8000;
const char* const kMsgLimit = "limit";
const char* const kMsgOverflow = "overflow";

std::vector<std::uint16_t> g_RefWork;
std::vector<std::uint64_t> g_RefFrontA;
std::vector<std::uint64_t> g_RefFrontB;
std::vector<std::uint8_t> g_RefTrace;

// A front entry: the cell index, its label and its row parity, so that a value step reads the
// front in order without touching the work map for the entries it only carries.
constexpr std::uint64_t Pack(std::size_t poz, std::uint32_t label, std::uint32_t parity)
{
    return static_cast<std::uint64_t>(poz) | (static_cast<std::uint64_t>(label) << 32)
        | (static_cast<std::uint64_t>(parity) << 48);
}
constexpr std::size_t EntryCell(std::uint64_t e) { return static_cast<std::size_t>(e & 0xFFFFFFFFu); }
constexpr std::uint32_t EntryLabel(std::uint64_t e) { return static_cast<std::uint32_t>((e >> 32) & 0xFFFFu); }
constexpr std::uint32_t EntryParity(std::uint64_t e) { return static_cast<std::uint32_t>(e >> 48); }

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



// The work map takes the pass map's values (anything but 0 counting as blocked) on rows
// [r0, r1) and columns [c0, c1).
void CopyPassMap(std::uint16_t* work, const std::uint16_t* pass, std::int32_t c0, std::int32_t c1, std::int32_t r0,
                 std::int32_t r1)
{
    for (std::int32_t r = r0; r < r1; ++r) {
        const std::size_t row = CellIndex(c0, r);
        for (std::int32_t c = 0; c < c1 - c0; ++c)
            work[row + c] = pass[row + c] == 0 ? 0 : PASS_BLOCKED;
    }
}

// The whole pass map, with the map's outer ring blocked whatever the pass map holds there, so
// that no wave reaches a cell whose neighbours lie outside the map.
void CopyWholeMap(std::uint16_t* work, const std::uint16_t* pass)
{
    CopyPassMap(work, pass, 0, g_MapWidth, 0, g_MapHeight);
    const std::int32_t w = g_MapWidth;
    const std::int32_t h = g_MapHeight;
    for (std::int32_t r : {0, 1, h - 2, h - 1})
        if (r >= 0 && r < h)
            std::fill_n(work + CellIndex(0, r), w, PASS_BLOCKED);
    for (std::int32_t r = 0; r < h; ++r) {
        work[CellIndex(0, r)] = PASS_BLOCKED;
        work[CellIndex(w - 1, r)] = PASS_BLOCKED;
    }
}




// Labels grow from the start (1) in value steps; the front is kept in the order the cells were
// reached, and an entry whose label is not yet due is carried to the next front unchanged.
TWaveEnd RunWave(std::uint16_t* work, const TWave& w)
{
    const TNeighbourOffsets nb;
    std::vector<std::uint64_t>* cur = &g_RefFrontA;
    std::vector<std::uint64_t>* next = &g_RefFrontB;
    cur->clear();
    const std::size_t startPoz = CellIndex(w.start.x, w.start.y);
    work[startPoz] = 1;
    cur->push_back(Pack(startPoz, 1, static_cast<std::uint32_t>(w.start.y & 1)));
    std::uint32_t value = 1;
    bool found = false;
    bool left = false;
    for (;;) {
        next->clear();
        for (std::size_t i = 0; i < cur->size() && !found; ++i) {
            const std::uint64_t e = (*cur)[i];
            if (EntryLabel(e) != value) {
                next->push_back(e);
                continue;
            }
            const std::size_t poz = EntryCell(e);
            const std::uint32_t par = EntryParity(e);
            for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
                const std::size_t n = poz + nb.offset[par][k];
                std::uint16_t& cell = work[n];
                if (cell != 0 && cell != kGoalMark)
                    continue;
                if (w.ex && w.cost[k] == kForbiddenCost)
                    continue;
                if (cell == kGoalMark) {
                    cell = static_cast<std::uint16_t>(value + 1);
                    found = true;
                    break;
                }
                const std::uint32_t label = value + w.cost[k] + (w.penalty != nullptr ? w.penalty[n] : 0u);
                cell = static_cast<std::uint16_t>(label);
                next->push_back(Pack(n, label, nb.parity[par][k]));
                if (w.window && !left) {
                    const std::int32_t r = static_cast<std::int32_t>(n / g_MapWidth);
                    const std::int32_t c = static_cast<std::int32_t>(n % g_MapWidth);
                    left = std::max(std::abs(c - w.start.x), std::abs(r - w.start.y) / 2) > 0;
                }
            }
        }
        ++value;
        if (value > kMaxWaveValue) {
            if (w.reportLimit)
                static_cast<void>(kMsgLimit);
            return TWaveEnd::Failed;
        }
        if (found)
            return TWaveEnd::Found;
        if (left)
            return TWaveEnd::LeftWindow;
        if (next->empty())
            return TWaveEnd::Failed;
        std::swap(cur, next);
    }
}

// Reads the path back from the goal: each step goes to the neighbour of smallest label not above
// the running bound (ties to the lowest direction code). With matching set, a neighbour is taken
// only when its label plus the cost of the step from it is the current label (the goal's finder
// differs by 1), and only over a direction whose cost is below 255. The path comes out start to
// goal; false when it would be longer than kMaxPathSteps or does not end on the start.
bool TraceBack(const std::uint16_t* work, const TWave& w, std::uint32_t goalLabel, bool matching,
               const char* overflowMessage, std::vector<std::uint8_t>& path)
{
    const TNeighbourOffsets nb;
    std::vector<std::uint8_t>& trace = g_RefTrace;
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
            const std::uint32_t v = work[at + nb.offset[par][k]];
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
                static_cast<void>(overflowMessage);
                return false;
            }
            if (best == 1)
                break;
        } else if (matching) {
            break;
        }
        --bound;
    }
    if (at != CellIndex(w.start.x, w.start.y))
        return false;
    path.resize(trace.size());
    for (std::size_t i = 0; i < trace.size(); ++i)
        path[i] = g_ReverseDirection[trace[trace.size() - 1 - i]];
    return true;
}


} // namespace

std::int8_t SearchCells(const std::uint16_t* pass, plat::Point start, plat::Point goal, const std::uint8_t* cost,
                        const std::uint8_t* penalty, bool ex, std::vector<std::uint8_t>& path)
{
    path.clear();
    g_RefWork.assign(g_MapCellCount, PASS_BLOCKED);
    std::uint16_t* work = g_RefWork.data();
    TWave w;
    w.start = start;
    w.goal = goal;
    w.cost = cost;
    w.penalty = penalty;
    w.ex = ex;
    w.reportLimit = false;
    CopyWholeMap(work, pass);
    work[CellIndex(w.goal.x, w.goal.y)] = kGoalMark;
    if (RunWave(work, w) != TWaveEnd::Found)
        return 0;
    const std::size_t goalPoz = CellIndex(w.goal.x, w.goal.y);
    const std::uint32_t goalLabel = work[goalPoz];
    work[goalPoz] = PASS_BLOCKED;
    if (!TraceBack(work, w, goalLabel, w.ex, kMsgOverflow, path)) {
        path.clear();
        return 0;
    }
    return 1;
}

const std::vector<std::uint16_t>& LastWorkMap()
{
    return g_RefWork;
}

} // namespace pathref
