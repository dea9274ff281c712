#include "world/movement/path_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "core/error_log.h"
#include "world/map/layer_marks.h"
#include "world/map/map_grid.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_cache.h"
#include "world/players/game_cycle.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

std::int32_t g_PathWorkCounter = 0;

namespace {

constexpr std::uint8_t kForbiddenCost = 255;
constexpr float kStraightLineReach = 120.0f;
// Half-size of the window round: every cell the round can read (the start, the two cells of its
// column beside it, their neighbours, and a goal's neighbours for the trace) lies inside.
constexpr std::int32_t kWindowColumns = 2;
constexpr std::int32_t kWindowRows = 6;
// The map's outer ring: above every base, so every search reads it as blocked.
constexpr std::uint32_t kRingValue = 0xFFFFFFFFu;
// A cell a search blocks lies this far above its base: past any label (a path of kMaxPathSteps
// steps of the dearest step, a cost below 255 and a penalty up to 255, is below 2^22).
constexpr std::uint32_t kBlockedSpan = 1u << 22;
// Bases start again from the bottom before a search could write near the ring's value.
constexpr std::uint32_t kBaseCeiling = kRingValue - 4 * kBlockedSpan;
// Front buckets by label: more than any one step adds (a cost below 255 and a penalty up to 255).
constexpr std::uint32_t kBuckets = 512;
// A kept wave saves its front every this many value steps, to be taken up again from there.
constexpr std::uint32_t kCheckpointSpan = 128;
// The formation paths remembered for one state of the maps.
constexpr std::size_t kPointPathMemoLimit = 256;
// The front's order runs over [0, 2^63); the start owns all of it.
constexpr std::uint64_t kRootTag = std::uint64_t{1} << 62;
// Per mask of directions 1..8 (bit k for direction k): how many cells it holds, and how many
// halvings a range needs to be shared among them.
struct TShareShifts {
    std::uint8_t count[1u << kDirectionCount] = {};
    std::uint8_t shift[1u << kDirectionCount] = {};
    constexpr TShareShifts()
    {
        for (std::uint32_t m = 0; m < (1u << kDirectionCount); ++m) {
            std::uint32_t cells = 0;
            for (std::uint32_t v = m; v != 0; v &= v - 1)
                ++cells;
            std::uint8_t s = 0;
            while ((1u << s) < cells)
                ++s;
            count[m] = static_cast<std::uint8_t>(cells);
            shift[m] = s;
        }
    }
};
constexpr TShareShifts kShareShift;
static_assert(kDirectionCount == 9, "direction masks of 9 bits");

const char* const kMsgLimit = "Путь не найден Now>8000";
const char* const kMsgOverflowFindPath = "Переполнение массива в FindPath";
const char* const kMsgOverflowPointToPoint = "Переполнение массива в FindPathFromPointToPoint";

// Neighbour index offsets per row parity and direction, for the current map width.
struct TNeighbourOffsets {
    std::ptrdiff_t offset[2][kDirectionCount];
    std::uint32_t parity[2][kDirectionCount]; // the neighbour's row parity
    // What a front entry's cell (index times two plus row parity) adds to become its neighbour's,
    // modulo 2^32: one addition in place of the index, the shift and the parity.
    std::uint32_t entryStep[2][kDirectionCount];
    TNeighbourOffsets()
    {
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < kDirectionCount; ++k) {
                offset[p][k] = static_cast<std::ptrdiff_t>(g_DirDx[p][k].dy) * g_MapWidth + g_DirDx[p][k].dx;
                parity[p][k] = static_cast<std::uint32_t>((p + g_DirDx[p][k].dy) & 1);
                entryStep[p][k] = static_cast<std::uint32_t>(2 * offset[p][k] + parity[p][k] - p);
            }
    }
};

struct TWave {
    plat::Point start;
    plat::Point goal;
    bool goalMarked = true;                // false: the goal is a cell like any other
    const std::uint8_t* cost = g_DirWaveCost;
    const std::uint8_t* penalty = nullptr; // per cell, added to the cost of entering it
    bool ex = false;                       // directions of cost 255 neither label nor reach the goal
    bool window = false;                   // stop once the wave leaves the start's column
    bool reportLimit = true;
    std::uint32_t openAroundStart = 0;     // bit k: the start's neighbour k is open whatever the map says
    std::uint64_t* regions = nullptr;      // with a penalty: the regions of the cells stepped from
    std::uint32_t regionColumns = 0;
    // With a penalty, a wave to keep: the goal is a cell like any other, and once a neighbour of
    // it is labelled the wave runs on an eighth again as far, for later goals a little further
    // off (the goals of one side's groups lie close together). touch takes, per region, the
    // first step that stepped from a cell in it, last the latest.
    bool keep = false;
    std::uint32_t* touch = nullptr;
    std::uint32_t* last = nullptr;
    // With keep: the kept wave whose front is saved now and then, and whether the wave goes on from
    // the last front saved there (its labels below that front's step stand in the cells) rather
    // than from the start.
    TKeptWave* kept = nullptr;
    bool resume = false;
    // Out: every step up to this one ran (up to the limit, once the front ran out).
    mutable std::uint32_t ranThrough = 0;
    // Out: the front ran out within the limit, every cell the start reaches labelled.
    mutable bool ranOut = false;
    // Out, with ranOut on a wave grown from its start: the cells it labelled (each waited in the
    // front once and every one was taken), and the highest label (that of the last value step).
    mutable std::uint64_t labelled = 0;
    mutable std::uint32_t highestLabel = 0;
};

std::uint32_t RegionOf(std::uint32_t regionColumns, std::uint32_t column, std::uint32_t row)
{
    return (row >> kPathRegionRowShift) * regionColumns + (column >> kPathRegionColumnShift);
}

void MarkRegion(std::uint64_t* regions, std::uint32_t r)
{
    regions[r >> 6] |= std::uint64_t{1} << (r & 63);
}

void MarkRegion(std::uint64_t* regions, std::uint32_t regionColumns, std::uint32_t column, std::uint32_t row)
{
    MarkRegion(regions, RegionOf(regionColumns, column, row));
}

enum class TWaveEnd { Found, Failed, LeftWindow };

// The cells of one search over a pass map. Nothing is copied: a cell the search has not written
// reads as the pass map says (anything but 0 blocked), the outer ring as blocked, so that no wave
// reaches a cell whose neighbours lie outside the map. Each search writes its values above a base
// past everything earlier searches wrote, so nothing is cleared between searches.
class TSearchCells {
public:
    explicit TSearchCells(const std::uint16_t* pass) : TSearchCells(pass, PathBuffers().store, true) {}
    // restart false: reads what the store's last search wrote, as it left it.
    TSearchCells(const std::uint16_t* pass, TCellStore& store, bool restart) : m_Pass(pass), m_Store(store)
    {
        TCellStore& b = m_Store;
        if (b.cells.size() != g_MapCellCount || b.width != g_MapWidth) {
            b.cells.assign(g_MapCellCount, 0);
            b.width = g_MapWidth;
            b.top = 0;
            MarkRing(b);
        }
        m_Cells = b.cells.data();
        if (restart)
            Restart();
        else
            m_Base = b.base;
    }

    // Forgets every value written so far.
    void Restart()
    {
        TCellStore& b = m_Store;
        if (b.top >= kBaseCeiling) {
            for (std::uint32_t& c : b.cells)
                c = 0;
            MarkRing(b);
            b.top = 0;
        }
        b.base = b.top + 1;
        b.top = b.base;
        m_Base = b.base;
    }

    std::uint32_t* Raw() const { return m_Cells; }
    const std::uint16_t* Pass() const { return m_Pass; }
    std::uint32_t Base() const { return m_Base; }
    // Whether a search may enter the cell: not written by this search and open in the pass map.
    bool Open(std::size_t n) const { return m_Cells[n] <= m_Base && m_Pass[n] == 0; }
    // The label of a cell: 0 for one not labelled, above every label for a blocked one.
    std::uint32_t Label(std::size_t n) const
    {
        const std::uint32_t v = m_Cells[n];
        if (v > m_Base)
            return v - m_Base;
        return m_Pass[n] == 0 ? 0 : kBlockedSpan;
    }
    void SetLabel(std::size_t n, std::uint32_t label) { m_Cells[n] = m_Base + label; }
    void Block(std::size_t n)
    {
        m_Cells[n] = m_Base + kBlockedSpan;
        Wrote(kBlockedSpan);
    }
    // The cell reads as the pass map says again.
    void Unwrite(std::size_t n) { m_Cells[n] = m_Base; }
    // Labels up to this one may stand in the map.
    void Wrote(std::uint32_t highest)
    {
        TCellStore& b = m_Store;
        b.top = std::max(b.top, m_Base + highest);
    }

private:
    static void MarkRing(TCellStore& b)
    {
        const std::int32_t w = g_MapWidth, h = g_MapHeight;
        for (std::int32_t r : {0, 1, h - 2, h - 1})
            if (r >= 0 && r < h)
                std::fill_n(b.cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, r)), w, kRingValue);
        for (std::int32_t r = 0; r < h; ++r) {
            b.cells[CellIndex(0, r)] = kRingValue;
            b.cells[CellIndex(w - 1, r)] = kRingValue;
        }
    }

    const std::uint16_t* m_Pass;
    TCellStore& m_Store;
    std::uint32_t* m_Cells = nullptr;
    std::uint32_t m_Base = 0;
};

bool InWindow(const plat::Point& start, const plat::Point& p)
{
    return std::abs(p.x - start.x) <= kWindowColumns && std::abs(p.y - start.y) <= kWindowRows;
}

// A vehicle may leave the cells reserved around itself, unless another vehicle stands beside them.
// Returns the start's neighbours that open (bit per direction); the crowded ones are blocked.
std::uint32_t VehiclePrePass(TSearchCells& cells, const TUnit* unit, const plat::Point& start)
{
    std::uint32_t open = 0;
    if (g_pCellFlags == nullptr)
        return open;
    for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
        const plat::Point c = GetNeighbourPoint(start, k);
        if (!CellPointInMap(c))
            continue;
        const std::size_t poz = CellIndex(c.x, c.y);
        if (g_pCellFlags[poz] != ADVANCED_PATH_UNIT_BIT)
            continue;
        const bool crowded = AnyUnitAround(c, [unit](const TUnit& u) { return &u != unit && IsVehicleUnit(&u); });
        if (crowded) {
            cells.Block(poz);
            open &= ~(1u << k);
        } else {
            cells.Unwrite(poz);
            open |= 1u << k;
        }
    }
    return open;
}

// The dearest single step of a wave: its largest direction cost, with the largest penalty.
std::uint32_t DearestStep(const TWave& w)
{
    std::uint32_t dearest = 0;
    for (std::uint8_t k = 1; k < kDirectionCount; ++k)
        if (!(w.ex && w.cost[k] == kForbiddenCost))
            dearest = std::max<std::uint32_t>(dearest, w.cost[k]);
    if (w.penalty != nullptr)
        dearest += 255;
    return dearest;
}

// The highest label worth growing to: a path of kMaxPathSteps steps of the wave's dearest step.
std::uint32_t WaveLimit(const TWave& w)
{
    return std::max<std::uint32_t>(8000, static_cast<std::uint32_t>(kMaxPathSteps + 1) * DearestStep(w));
}

// The least a path from the start to the goal can cost on open ground (penalties only add): the
// cheapest step times the steps it needs, or, for the units' own costs (six directions of one cost,
// east and west of a dearer one, at most twice it), the exact open-ground cost. In the grid's diamond
// axes (a toward NE, b toward SE) north is a - b and east a + b.
std::uint32_t OpenGroundCost(const TWave& w, std::uint32_t cheapest)
{
    const std::int32_t dx = 2 * (w.goal.x - w.start.x) + (w.goal.y & 1) - (w.start.y & 1);
    const std::int32_t dy = w.goal.y - w.start.y;
    const std::int32_t a = (dx - dy) / 2;
    const std::int32_t b = (dx + dy) / 2;
    const auto most = static_cast<std::uint32_t>(std::max(std::abs(a), std::abs(b)));
    const auto least = static_cast<std::uint32_t>(std::min(std::abs(a), std::abs(b)));
    const std::uint8_t* c = w.cost;
    const bool units = !w.ex && c[1] == c[2] && c[1] == c[3] && c[1] == c[4] && c[1] == c[5] && c[1] == c[6]
        && c[7] == c[8] && c[7] >= c[1] && c[7] <= 2 * c[1];
    if (!units)
        return most * cheapest;
    if ((a > 0 && b > 0) || (a < 0 && b < 0))
        return least * c[7] + (most - least) * c[1];
    return most * c[1];
}

// Puts the front's places in order. Each entry's descendants share out the even range the last
// sharing-out gave it, so the places' leading bits (as many as it takes to number the entries)
// tell most of them apart: the places are counted out by those bits, and only the few that share
// a value are sorted among themselves. The places are distinct, so the order is the one any sort
// gives.
void SortPlaces(TPathBuffers& b, std::uint32_t shift)
{
    std::vector<TFrontPlace>& order = b.order;
    const std::size_t count = order.size();
    const auto byPlace = [](const TFrontPlace& x, const TFrontPlace& y) { return x.tag < y.tag; };
    constexpr std::uint32_t kMostBits = 20;
    if (count < 64) {
        std::sort(order.begin(), order.end(), byPlace);
        return;
    }
    const std::uint32_t bits = std::min(shift, kMostBits);
    const std::uint32_t drop = 63 - bits; // places lie below 2^63
    std::vector<std::uint32_t>& bins = b.bins;
    bins.assign((std::size_t{1} << bits) + 1, 0);
    for (const TFrontPlace& place : order)
        ++bins[(place.tag >> drop) + 1];
    for (std::size_t i = 1; i < bins.size(); ++i)
        bins[i] += bins[i - 1];
    std::vector<TFrontPlace>& spare = b.spare;
    spare.resize(count);
    for (const TFrontPlace& place : order)
        spare[bins[place.tag >> drop]++] = place;
    // Each value's count now stands at its end, where the next value's places begin.
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < bins.size(); ++i) {
        const std::size_t to = bins[i];
        if (to - from > 1)
            std::sort(spare.begin() + static_cast<std::ptrdiff_t>(from), spare.begin() + static_cast<std::ptrdiff_t>(to),
                      byPlace);
        from = to;
    }
    order.swap(spare);
}

// Even ranges for every entry still in the front, in its order: those of the value step at hand
// not yet taken (two runs), and those of every bucket up to a dearest step ahead.
void ShareAfresh(TPathBuffers& b, TWaveEntry* from1, TWaveEntry* to1, TWaveEntry* from2, TWaveEntry* to2,
                 std::uint32_t value, std::uint32_t dearest, std::uint32_t mask)
{
    std::vector<TFrontPlace>& order = b.order;
    order.clear();
    for (TWaveEntry* e = from1; e != to1; ++e)
        order.push_back({e->tag, e});
    for (TWaveEntry* e = from2; e != to2; ++e)
        order.push_back({e->tag, e});
    for (std::uint32_t l = value + 1; l <= value + dearest; ++l) {
        TWaveBucket& bk = b.buckets[l & mask];
        for (TWaveEntry* e = bk.entries.get(), *end = e + bk.size; e != end; ++e)
            order.push_back({e->tag, e});
    }
    std::uint32_t shift = 0;
    while ((std::size_t{1} << shift) < order.size())
        ++shift;
    SortPlaces(b, shift);
    const std::uint64_t range = (std::uint64_t{1} << 63) >> shift;
    std::uint64_t tag = range / 2;
    for (const TFrontPlace& place : order) {
        place.entry->tag = tag;
        tag += range;
    }
}

// Puts a value step's entries in the front's order where they stand; the first run (up to `second`)
// is in that order already. With a penalty most value steps find a few entries in three or four
// runs: inserting the later runs' entries costs less than a sort of them all. No two entries of a
// front share a place, so any sort gives the same order.
void SortRuns(TWaveEntry* first, TWaveEntry* second, TWaveEntry* last)
{
    constexpr std::ptrdiff_t kInsertUpTo = 24;
    if (last - first > kInsertUpTo) {
        std::sort(first, last, [](const TWaveEntry& x, const TWaveEntry& y) { return x.tag < y.tag; });
        return;
    }
    for (TWaveEntry* i = second; i != last; ++i) {
        if (!(i->tag < (i - 1)->tag))
            continue;
        const TWaveEntry moving = *i;
        TWaveEntry* j = i;
        do {
            *j = *(j - 1);
            --j;
        } while (j != first && moving.tag < (j - 1)->tag);
        *j = moving;
    }
}

// The row of a cell index: a multiplication by the width's reciprocal in place of a division, which
// a penalty wave would otherwise pay for every cell it steps from. Exact for every 32-bit index
// (the reciprocal is rounded up with 64 bits to spare); a width of 1 wraps it to 0.
struct TRowOfCell {
    std::uint64_t reciprocal;
    explicit TRowOfCell(std::uint32_t width) : reciprocal(~std::uint64_t{0} / std::max(width, 1u) + 1) {}
    std::uint32_t Of(std::uint32_t index) const
    {
        if (reciprocal == 0)
            return index;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(reciprocal) * index) >> 64);
    }
};

// Room for at least `more` entries after those a bucket holds.
void ReserveEntries(TWaveBucket& bk, std::uint32_t more)
{
    if (bk.capacity - bk.size >= more)
        return;
    const std::uint32_t capacity = std::max({bk.size + more, bk.capacity * 2, 64u});
    auto fresh = std::make_unique_for_overwrite<TWaveEntry[]>(capacity);
    std::copy_n(bk.entries.get(), bk.size, fresh.get());
    bk.entries = std::move(fresh);
    bk.capacity = capacity;
}

// The free neighbours (bit per direction) of the start, whose neighbours in `open` may be entered
// whatever the map says, or of a cell beside the goal, which is entered whatever the map holds
// there. A call of its own, out of the way of the common case: a lambda of the wave taking its
// locals by reference would keep them in memory, and every label written would read them again.
[[gnu::noinline]] std::uint32_t FreeNearStartOrGoal(const std::uint32_t* cellv, const std::uint16_t* pass,
                                                    std::uint32_t base, std::size_t goal, std::uint32_t open,
                                                    std::size_t poz, const std::ptrdiff_t* off)
{
    std::uint32_t kids = 0;
    for (std::uint32_t k = 1; k < kDirectionCount; ++k) {
        const std::size_t n = poz + static_cast<std::size_t>(off[k]);
        if (cellv[n] > base)
            continue;
        if (pass[n] != 0 && n != goal && ((open >> k) & 1u) == 0)
            continue;
        kids |= 1u << k;
    }
    return kids;
}

// The front as it stands before the step `at`, into the kept wave. A call of its own, as the
// start's neighbours are, so that the wave's own locals stay in registers.
[[gnu::noinline]] void SaveFront(TKeptWave& kept, const TWaveBucket* buckets, std::uint32_t mask, std::uint32_t at,
                                 std::uint32_t dearest)
{
    for (std::uint32_t l = at; l <= at + dearest; ++l) {
        const TWaveBucket& bk = buckets[l & mask];
        if (bk.size == 0)
            continue;
        kept.savedBuckets.push_back({l, bk.size, bk.step, bk.runs, bk.second});
        kept.savedEntries.insert(kept.savedEntries.end(), bk.entries.get(), bk.entries.get() + bk.size);
    }
    kept.checkpoints.push_back({at, static_cast<std::uint32_t>(kept.savedBuckets.size()),
                                static_cast<std::uint32_t>(kept.savedEntries.size())});
}

// Labels grow from the start (1) in value steps. A cell is labelled by the first front entry that
// reaches it: the value of that entry plus the step's cost (and the cell's penalty). The entries
// of one value step are taken in the front's order: a reached cell takes its parent's place there,
// its brothers after it in direction order. Each entry owns a range of that order and shares it
// out among the cells it reaches, so that comparing two places is comparing two numbers; when a
// range is too narrow to share, the whole front is given even ranges afresh, in its order. The
// entries wait in buckets by label. Those one value step adds to a bucket come in the front's
// order, so a bucket holds a few such runs, merged when its value step comes.
//
// The eight neighbours of an entry are read without a branch each: whether each is free (not
// written by this search) and passable is gathered into a mask first, and only the cells that
// mask holds are written. Every value step knows beforehand which buckets it adds to, when no
// penalty comes on top, and writes there through plain pointers.
template <bool kPenalty, bool kEx, bool kWindow, bool kSplit>
TWaveEnd RunWaveOf(TSearchCells& cells, const TWave& w)
{
    const TNeighbourOffsets nb;
    TPathBuffers& b = PathBuffers();
    if (b.buckets.size() != kBuckets)
        b.buckets = std::vector<TWaveBucket>(kBuckets);
    TWaveBucket* const buckets = b.buckets.data();
    std::uint32_t* const cellv = cells.Raw();
    const std::uint16_t* const pass = cells.Pass();
    const std::uint32_t base = cells.Base();
    const std::uint8_t* const pen = w.penalty;
    std::uint32_t cost[kDirectionCount] = {};
    std::uint32_t allowed = 0;
    // The distinct costs: the buckets a value step adds to, when no penalty comes on top; for each
    // direction, which of them it adds to, and per distinct cost how many directions have it.
    std::uint32_t steps[kDirectionCount] = {};
    std::uint32_t stepOf[kDirectionCount] = {};
    std::uint32_t stepWays[kDirectionCount] = {};
    std::uint32_t stepCount = 0;
    for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
        cost[k] = w.cost[k];
        if (kEx && w.cost[k] == kForbiddenCost)
            continue;
        allowed |= 1u << k;
        const std::uint32_t s = static_cast<std::uint32_t>(std::find(steps, steps + stepCount, cost[k]) - steps);
        if (s == stepCount)
            steps[stepCount++] = cost[k];
        stepOf[k] = s;
        ++stepWays[s];
    }
    // The directions of each distinct cost. Two costs, every direction of the one before every
    // direction of the other (as the units' own costs are: the six slanting and upright ones, then
    // east and west), have a short way of their own: the order of places runs through the first
    // group, then the second.
    std::uint32_t stepMask[kDirectionCount] = {};
    for (std::uint32_t k = 1; k < kDirectionCount; ++k)
        if ((allowed >> k) & 1u)
            stepMask[stepOf[k]] |= 1u << k;
    const std::uint32_t limit = WaveLimit(w);
    const std::uint32_t dearest = DearestStep(w);
    // A blocked cell the wave looked at: above every label it can write, so that it reads as
    // blocked to the trace as well.
    const std::uint32_t blockedSpan = limit + dearest + 1;
    const std::uint32_t blockedMark = cells.Base() + blockedSpan;
    // Only as many buckets as one step can reach ahead take turns, so that those in use stay warm.
    std::uint32_t kBucketMask = 15;
    while (kBucketMask < dearest)
        kBucketMask = kBucketMask * 2 + 1;
    const std::size_t startPoz = CellIndex(w.start.x, w.start.y);
    // A marked goal is entered like an open cell whatever the map holds there; the value step
    // that reaches it gives it its label.
    const std::size_t goal = w.goalMarked ? CellIndex(w.goal.x, w.goal.y) : static_cast<std::size_t>(-1);
    const std::uint32_t width = static_cast<std::uint32_t>(g_MapWidth);
    const auto wide = static_cast<std::ptrdiff_t>(width);
    const TRowOfCell rows(width);
    // Read once: the stores of every step could otherwise alias them.
    std::uint64_t* const regionsOut = w.regions;
    std::uint32_t* const touchOut = w.touch;
    std::uint32_t* const lastOut = w.last;
    const std::uint32_t regionColumns = w.regionColumns;

    std::uint32_t value = 1;
    std::size_t pending = 1;
    std::size_t peak = 1;
    bool found = false;
    bool left = false;
    std::uint32_t openMask = w.openAroundStart;
    // The goal was reached by this value step: what the step still labels lies above every bound
    // the trace reads with, so the step ends there.
    bool touched = false;
    // The goal's label is settled before the wave reaches it: one above the least label of the
    // neighbours it may be entered from, once no later value step can write a label below that.
    // The steps up to the goal's own would only label cells above every bound the path is read
    // back through. Not in the window round, which has to see whether the wave leaves it first.
    // Before the step scanFrom no neighbour of the goal can hold a label.
    std::size_t goalFrom[kDirectionCount] = {};
    std::uint32_t goalFromCount = 0;
    std::uint32_t cheapest = ~0u;
    std::uint32_t dearestWay = 0;
    for (std::uint32_t k = 1; k < kDirectionCount; ++k)
        if ((allowed >> k) & 1u) {
            cheapest = std::min(cheapest, cost[k]);
            dearestWay = std::max(dearestWay, cost[k]);
        }
    std::int64_t scanFrom = std::numeric_limits<std::int64_t>::max();
    if (!kWindow && (goal != static_cast<std::size_t>(-1) || w.keep) && allowed != 0) {
        const auto goalPar = static_cast<std::uint32_t>(w.goal.y & 1);
        const std::size_t watched = CellIndex(w.goal.x, w.goal.y);
        for (std::uint32_t k = 1; k < kDirectionCount; ++k)
            if ((allowed >> g_ReverseDirection[k]) & 1u)
                goalFrom[goalFromCount++] = watched + static_cast<std::size_t>(nb.offset[goalPar][k]);
        if (!w.keep)
            scanFrom = std::int64_t{1} + OpenGroundCost(w, cheapest) - dearestWay - dearest;
    }
    // The cells the slow way takes: index - goalNear at most goalSpan. A neighbour of the goal lies
    // within 2 * width + 1 of it; the cells that step onto one, twice that. Only their steps can
    // label a neighbour of the goal, so the neighbours are read again only after a value step that
    // expanded one of them (or at the first, when a resumed wave's labels stand there already).
    const auto reach = 2 * static_cast<std::size_t>(width) + 1;
    const std::size_t nearGoal = goalFromCount != 0 ? 2 * reach : reach;
    const std::size_t goalSpan = 2 * nearGoal;
    const std::size_t goalNear = goalFromCount != 0 ? CellIndex(w.goal.x, w.goal.y) - nearGoal
                                 : goal == static_cast<std::size_t>(-1) ? goal - goalSpan - 1
                                                                        : goal - nearGoal;
    // The cells that take the slow way: all of them while the start's neighbours are still to be
    // opened (the start is the first cell expanded), then those near the goal. Two steps reach no
    // further than two columns, so of the rows about the goal only the goal's column and two on
    // either side take it (the column is worked out for the cells of those rows alone).
    std::size_t slowFrom = openMask != 0 ? 0 : goalNear;
    std::size_t slowSpan = openMask != 0 ? ~std::size_t{0} : goalSpan;
    const std::uint32_t goalColumns = static_cast<std::uint32_t>(w.goal.x) - 2;
    std::uint32_t slowColumns = openMask != 0 ? 0 : goalColumns;
    std::uint32_t slowColumnSpan = openMask != 0 ? ~0u : 4;
    bool goalSide = true;
    // The least label of the goal's neighbours so far: each is written once.
    std::uint32_t goalLeast = ~0u;
    // A wave to keep stops after this step.
    std::uint32_t keepTo = ~0u;
    w.ranThrough = 0;
    w.ranOut = false;
    std::uint64_t taken = 0;

    // A value step begins a run of entries in a bucket it adds to.
    auto openRun = [&](TWaveBucket& bk) {
        if (bk.size == 0) {
            bk.runs = 1;
        } else if (bk.step != value) {
            if (++bk.runs == 2)
                bk.second = bk.size;
        }
        bk.step = value;
    };

    std::uint32_t nextCheckpoint = kCheckpointSpan;
    auto saveFront = [&](std::uint32_t at) {
        SaveFront(*w.kept, buckets, kBucketMask, at, dearest);
        nextCheckpoint = at + kCheckpointSpan;
    };

    if (w.resume) {
        const TKeptWave& kept = *w.kept;
        const TWaveCheckpoint& from = kept.checkpoints.back();
        const std::size_t n = kept.checkpoints.size();
        std::uint32_t entry = n > 1 ? kept.checkpoints[n - 2].entries : 0;
        pending = 0;
        for (std::uint32_t i = n > 1 ? kept.checkpoints[n - 2].buckets : 0; i < from.buckets; ++i) {
            const TSavedBucket& saved = kept.savedBuckets[i];
            TWaveBucket& bk = buckets[saved.label & kBucketMask];
            ReserveEntries(bk, saved.size);
            std::copy_n(kept.savedEntries.begin() + entry, saved.size, bk.entries.get());
            for (std::uint32_t e = 0; e < saved.size; ++e)
                cellv[bk.entries[e].cell >> 1] = base + saved.label;
            entry += saved.size;
            bk.size = saved.size;
            bk.step = saved.step;
            bk.runs = saved.runs;
            bk.second = saved.second;
            pending += saved.size;
        }
        value = from.value;
        peak = pending;
        nextCheckpoint = value + kCheckpointSpan;
    } else {
        cells.SetLabel(startPoz, 1);
        openRun(buckets[1]);
        ReserveEntries(buckets[1], 1);
        buckets[1].entries[0] = {kRootTag, static_cast<std::uint32_t>(startPoz * 2 + static_cast<std::size_t>(w.start.y & 1))};
        buckets[1].size = 1;
    }
    TWaveEnd end = TWaveEnd::Failed;

    for (;;) {
        if (w.kept != nullptr && value >= nextCheckpoint)
            saveFront(value);
        // This value step's entries in the front's order: one or two runs taken side by side by
        // their places, or more sorted.
        TWaveBucket& bucket = buckets[value & kBucketMask];
        TWaveEntry* a = bucket.entries.get();
        TWaveEntry* aEnd = a + bucket.size;
        TWaveEntry* c = aEnd;
        TWaveEntry* cEnd = aEnd;
        if (bucket.runs == 2) {
            c = a + bucket.second;
            aEnd = c;
        } else if (bucket.runs > 2) {
            SortRuns(a, a + bucket.second, aEnd);
            c = cEnd = nullptr;
        }
        // Where this step's entries go, without a penalty: one write pointer per distinct cost.
        TWaveEntry* put[kDirectionCount] = {};
        TWaveBucket* dst[kDirectionCount] = {};
        if constexpr (!kPenalty) {
            const std::uint32_t due = bucket.size;
            for (std::uint32_t s = 0; s < (kSplit ? 2 : stepCount); ++s) {
                TWaveBucket& bk = buckets[(value + steps[s]) & kBucketMask];
                openRun(bk);
                ReserveEntries(bk, due * stepWays[s]);
                dst[s] = &bk;
                put[s] = bk.entries.get() + bk.size;
            }
        }
        // The labels of this step's two groups, when the costs fall into two.
        const std::uint32_t labels[2] = {base + value + steps[0], base + value + steps[1]};
        auto flush = [&] {
            if constexpr (!kPenalty)
                for (std::uint32_t s = 0; s < (kSplit ? 2 : stepCount); ++s)
                    dst[s]->size = static_cast<std::uint32_t>(put[s] - dst[s]->entries.get());
        };
        // The start, whose neighbours may open whatever the map says, and the cells beside the
        // goal, which is entered whatever the map holds there: out of the way of the common case.
        auto nearStartOrGoal = [&](std::size_t poz, const std::ptrdiff_t* off) __attribute__((always_inline)) {
            const std::uint32_t kids = FreeNearStartOrGoal(cellv, pass, base, goal, openMask, poz, off);
            openMask = 0; // only the start's own neighbours
            slowFrom = goalNear;
            slowSpan = goalSpan;
            slowColumns = goalColumns;
            slowColumnSpan = 4;
            goalSide = true;
            if (goal != static_cast<std::size_t>(-1))
                for (std::uint32_t m = kids & allowed; m != 0; m &= m - 1)
                    if (poz + static_cast<std::size_t>(off[__builtin_ctz(m)]) == goal)
                        touched = true;
            return kids;
        };
        // A cell a penalty wave reaches: labelled with the step's cost and its penalty, it waits in
        // the bucket of that label.
        auto waitPenalty = [&](std::size_t n, std::uint32_t k, const TWaveEntry& e) __attribute__((always_inline)) {
            const std::uint32_t label = value + cost[k] + pen[n];
            cellv[n] = base + label;
            TWaveBucket& bk = buckets[label & kBucketMask];
            openRun(bk);
            ReserveEntries(bk, 1);
            bk.entries[bk.size++] = e;
        };
        // Expands one entry, the head of its run; true when the places of the whole front were
        // shared out afresh, which moves every place still to come, or when the goal was reached.
        auto expand = [&](TWaveEntry* const at) __attribute__((always_inline)) -> bool {
            const std::uint32_t cp = at->cell;
            const std::size_t poz = cp >> 1;
            const std::uint32_t par = cp & 1u;
            const std::ptrdiff_t* const off = nb.offset[par];
            const std::uint32_t* const entryStep = nb.entryStep[par];
            if constexpr (kPenalty) {
                if (regionsOut != nullptr) {
                    const auto row = rows.Of(static_cast<std::uint32_t>(poz));
                    MarkRegion(regionsOut, regionColumns, static_cast<std::uint32_t>(poz) - row * width, row);
                } else if (touchOut != nullptr) {
                    const auto row = rows.Of(static_cast<std::uint32_t>(poz));
                    const std::uint32_t column = static_cast<std::uint32_t>(poz) - row * width;
                    const std::uint32_t region = RegionOf(regionColumns, column, row);
                    touchOut[region] = std::min(touchOut[region], value);
                    lastOut[region] = value;
                }
            }
            std::uint32_t kids;
            // Whether the value step ends after this entry: the goal was reached.
            bool stop = false;
            if (poz - slowFrom <= slowSpan
                && static_cast<std::uint32_t>(poz) - rows.Of(static_cast<std::uint32_t>(poz)) * width - slowColumns
                       <= slowColumnSpan) [[unlikely]] {
                kids = nearStartOrGoal(poz, off);
                stop = touched;
            } else {
                // Most neighbours are written already: each is one comparison against the cell's
                // own row pointers, and only a free one reads the pass map. The directions lie as
                // g_DirDx places them: the slanting ones a column further east on an odd row.
                kids = 0;
                std::uint32_t* const row = cellv + poz;
                std::uint32_t* const slant = row + par;
                const std::uint16_t* const passRow = pass + poz;
                const std::uint16_t* const passSlant = passRow + par;
                auto free = [&](std::uint32_t* at, const std::uint16_t* passAt, std::uint32_t k)
                                __attribute__((always_inline)) {
                    if (*at > base)
                        return;
                    if (*passAt != 0) {
                        // The cell's other neighbours then find it written and leave the pass
                        // map unread.
                        *at = blockedMark;
                        return;
                    }
                    kids |= 1u << k;
                };
                free(slant - wide, passSlant - wide, 1);
                free(slant + wide, passSlant + wide, 2);
                free(slant + wide - 1, passSlant + wide - 1, 3);
                free(slant - wide - 1, passSlant - wide - 1, 4);
                free(row - 2 * wide, passRow - 2 * wide, 5);
                free(row + 2 * wide, passRow + 2 * wide, 6);
                free(row + 1, passRow + 1, 7);
                free(row - 1, passRow - 1, 8);
            }
            if constexpr (kEx)
                kids &= allowed;
            if (kids == 0) {
                --pending;
                return stop;
            }
            if constexpr (kSplit) {
                // Most entries reach one cell: it takes the entry's place as it is.
                if ((kids & (kids - 1)) == 0) [[likely]] {
                    const std::uint32_t k = static_cast<std::uint32_t>(__builtin_ctz(kids));
                    const std::uint32_t kid = cp + entryStep[k];
                    const std::uint32_t group = (kids & stepMask[1]) != 0 ? 1 : 0;
                    cellv[kid >> 1] = labels[group];
                    *put[group]++ = {at->tag, kid};
                    return stop;
                }
            }
            if constexpr (kPenalty) {
                // Most entries of a penalty wave reach one cell, as most of the split waves' do.
                if ((kids & (kids - 1)) == 0) [[likely]] {
                    const std::uint32_t k = static_cast<std::uint32_t>(__builtin_ctz(kids));
                    const std::uint32_t kid = cp + entryStep[k];
                    waitPenalty(kid >> 1, k, {at->tag, kid});
                    return stop;
                }
            }
            // The reached cells share the entry's range, in direction order.
            const std::uint32_t shift = kShareShift.shift[kids];
            std::uint64_t tag = at->tag;
            std::uint64_t half = tag & (~tag + 1);
            bool reshared = false;
            if ((half >> shift) == 0) {
                flush();
                // The entry at hand among them: it still heads its run.
                ShareAfresh(b, a, aEnd, c, cEnd, value, dearest, kBucketMask);
                reshared = true;
                tag = at->tag;
                half = tag & (~tag + 1);
            }
            const std::uint64_t range = (half * 2) >> shift;
            std::uint64_t kidTag = tag - half + range / 2;
            pending += kShareShift.count[kids] - 1u;
            if constexpr (kSplit) {
                // The first cost's directions all come before the second's: each group is written
                // to its own bucket in a run of its own, with one label for all.
                for (std::uint32_t s = 0; s < 2; ++s) {
                    TWaveEntry* out = put[s];
                    const std::uint32_t label = base + value + steps[s];
                    for (std::uint32_t m = kids & stepMask[s]; m != 0; m &= m - 1) {
                        const std::uint32_t k = static_cast<std::uint32_t>(__builtin_ctz(m));
                        const std::uint32_t kid = cp + entryStep[k];
                        cellv[kid >> 1] = label;
                        *out++ = {kidTag, kid};
                        kidTag += range;
                    }
                    put[s] = out;
                }
            } else {
                while (kids != 0) {
                    const std::uint32_t k = static_cast<std::uint32_t>(__builtin_ctz(kids));
                    kids &= kids - 1;
                    const std::uint32_t kid = cp + entryStep[k];
                    const std::size_t n = kid >> 1;
                    const TWaveEntry e{kidTag, kid};
                    kidTag += range;
                    if constexpr (kPenalty) {
                        waitPenalty(n, k, e);
                    } else {
                        cellv[n] = base + value + cost[k];
                        *put[stepOf[k]]++ = e;
                    }
                    if constexpr (kWindow) {
                        const std::int32_t r = static_cast<std::int32_t>(n / width);
                        const std::int32_t col = static_cast<std::int32_t>(n % width);
                        left = left || std::max(std::abs(col - w.start.x), std::abs(r - w.start.y) / 2) > 0;
                    }
                }
            }
            return reshared || stop;
        };
        // The run whose head comes first goes on for as long as its entries come before the other
        // run's head: the places are compared once per entry, in a loop that mostly goes on. The
        // run at hand is always the first pair of pointers.
        while (!touched && (a != aEnd || c != cEnd)) {
            if (a == aEnd || (c != cEnd && c->tag < a->tag)) {
                std::swap(a, c);
                std::swap(aEnd, cEnd);
            }
            const std::uint64_t stop = c != cEnd ? c->tag : ~std::uint64_t{0};
            do {
                const bool moved = expand(a);
                ++a;
                if (moved)
                    break;
            } while (a != aEnd && a->tag < stop);
        }
        flush();
        taken += bucket.size;
        bucket.size = 0;
        peak = std::max(peak, pending);
        if (goal != static_cast<std::size_t>(-1) && cellv[goal] > base) {
            cellv[goal] = base + value + 1;
            found = true;
        }
        if (value + 1 > limit) {
            w.ranThrough = value;
            if (w.reportLimit)
                ReportError(kMsgLimit);
            break;
        }
        if (found) {
            end = TWaveEnd::Found;
            break;
        }
        if (left) {
            end = TWaveEnd::LeftWindow;
            break;
        }
        if (goalSide) {
            goalSide = false;
            for (std::uint32_t i = 0; i < goalFromCount; ++i) {
                const std::uint32_t v = cellv[goalFrom[i]];
                if (v > base && v < blockedMark)
                    goalLeast = std::min(goalLeast, v - base);
            }
        }
        if (static_cast<std::int64_t>(value) >= scanFrom) {
            const std::uint32_t least = goalLeast;
            if (least <= value + cheapest) {
                if (least + 1 > limit) {
                    if (w.reportLimit)
                        ReportError(kMsgLimit);
                    break;
                }
                cellv[goal] = base + least + 1;
                end = TWaveEnd::Found;
                break;
            }
        }
        if (w.keep) {
            if (keepTo == ~0u && goalLeast != ~0u)
                keepTo = std::min(limit, goalLeast + goalLeast / 8);
            if (value >= keepTo) {
                w.ranThrough = value;
                // The front for a later goal further off.
                if (w.kept != nullptr && pending != 0) {
                    std::uint32_t next = value + 1;
                    while (buckets[next & kBucketMask].size == 0)
                        ++next;
                    if (next <= limit)
                        saveFront(next);
                }
                break;
            }
        }
        if (pending == 0) {
            w.ranThrough = limit;
            w.ranOut = true;
            w.labelled = taken;
            w.highestLabel = value;
            break;
        }
        // Value steps with nothing due change nothing.
        do
            ++value;
        while (buckets[value & kBucketMask].size == 0);
        if (value > limit) {
            w.ranThrough = limit;
            if (w.reportLimit)
                ReportError(kMsgLimit);
            break;
        }
    }
    // What is left of the front waits in the buckets up to a dearest step ahead.
    for (std::uint32_t l = value; l <= value + dearest; ++l)
        buckets[l & kBucketMask].size = 0;
    cells.Wrote(blockedSpan);
    b.frontPeak = peak;
    return end;
}

// Whether the directions fall into two groups of one cost each, every direction of the first
// before every direction of the second (as the units' own costs do).
bool SplitCosts(const std::uint8_t* cost)
{
    std::uint32_t k = 2;
    while (k < kDirectionCount && cost[k] == cost[1])
        ++k;
    if (k == kDirectionCount)
        return false;
    for (std::uint32_t j = k + 1; j < kDirectionCount; ++j)
        if (cost[j] != cost[k])
            return false;
    return true;
}

TWaveEnd RunWave(TSearchCells& cells, const TWave& w)
{
    if (w.ex)
        return RunWaveOf<false, true, false, false>(cells, w);
    if (w.penalty != nullptr)
        return RunWaveOf<true, false, false, false>(cells, w);
    if (w.window)
        return RunWaveOf<false, false, true, false>(cells, w);
    if (SplitCosts(w.cost))
        return RunWaveOf<false, false, false, true>(cells, w);
    return RunWaveOf<false, false, false, false>(cells, w);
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
    // The labels are read straight from the cells: every bound lies below kBlockedSpan, so a cell
    // this search did not write (open or blocked), a blocked mark and the ring all lie above it,
    // and the pass map need not be read. When no neighbour is at or below the bound, no lower
    // bound finds one either, and the path ends there.
    const std::uint32_t* const cellv = cells.Raw();
    const std::uint32_t base = cells.Base();
    std::uint32_t bound = goalLabel - 1;
    std::uint32_t label = goalLabel;
    for (;;) {
        const std::ptrdiff_t* const off = nb.offset[par];
        std::uint32_t best = bound + 1;
        std::uint32_t bestK = 0;
        for (std::uint32_t k = 1; k < kDirectionCount; ++k) {
            const std::uint32_t v = cellv[at + static_cast<std::size_t>(off[k])];
            if (v <= base || v - base >= best)
                continue;
            if (matching) {
                const std::uint8_t stepCost = w.cost[g_ReverseDirection[k]];
                if (stepCost >= kForbiddenCost || v - base + (label == goalLabel ? 1u : stepCost) != label)
                    continue;
            }
            best = v - base;
            bestK = k;
        }
        if (bestK == 0)
            break;
        at += static_cast<std::size_t>(off[bestK]);
        par = nb.parity[par][bestK];
        trace.push_back(static_cast<std::uint8_t>(bestK));
        if (trace.size() > kMaxPathSteps) {
            ReportError(overflowMessage);
            return false;
        }
        if (best == 1)
            break;
        bound = best - 1;
        label = best;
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
    std::vector<std::uint8_t>& path = PathBuffers().path;
    TPathDesc desc;
    if (!g_PathHelper.Lookup(start, goal, path, desc))
        return false;
    if (!CPathHelper::Stitch(start, {desc.startX, desc.startY}, path, 0)
        || !CPathHelper::Stitch({desc.goalX, desc.goalY}, goal, path, 1) || path.empty()
        || path.size() > kMaxPathSteps)
        return false;
    // A cached path may have been cut since it was found (a building put up, a trench dug). Taken
    // as it is, it walks the unit into the cut, and the search it falls back to there starts near
    // the cached start again and hands out the same path: the unit walks back and forth between
    // its start and the cut. Such a path is forgotten and the wave finds a way.
    plat::Point at = start;
    for (const std::uint8_t code : path) {
        at = GetNeighbourPoint(at, code);
        if (!IsCellInPlayableArea(at.x, at.y) || g_pLandPassMap[CellIndex(at.x, at.y)] != 0) {
            g_PathHelper.Drop(desc);
            return false;
        }
    }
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

// Whether every step costs what the step back costs: a component's cells then reach each other at
// the same cost both ways, and a search from any of them labels the component whole.
bool StepsCostBothWays(const std::uint8_t* cost)
{
    for (std::uint8_t k = 1; k < kDirectionCount; ++k)
        if (cost[k] != cost[g_ReverseDirection[k]])
            return false;
    return true;
}

void ResetUnreachableMemo(TUnreachableMemo& m, const std::uint16_t* pass)
{
    m.width = g_MapWidth;
    m.passCopy.assign(pass, pass + g_MapCellCount);
    m.passWrites = LayerWrites(TLayerGroup::Pass);
    m.component.assign(g_MapCellCount, 0);
    m.alive.fill(false);
    m.components = 0;
}

// Brings the copy up to the pass map: a component that holds a cell opened or blocked since, or
// lies beside one, may have grown or split, and is forgotten; the others stand as they were.
void UpdateUnreachableMemo(TUnreachableMemo& m, const std::uint16_t* pass)
{
    if (m.width != g_MapWidth || m.passCopy.size() != g_MapCellCount || m.component.size() != g_MapCellCount) {
        ResetUnreachableMemo(m, pass);
        return;
    }
    // No write to the pass maps since the copy was last brought up: no cell can differ.
    const std::uint64_t passWrites = LayerWrites(TLayerGroup::Pass);
    if (m.passWrites == passWrites)
        return;
    m.passWrites = passWrites;
    const auto width = static_cast<std::size_t>(g_MapWidth);
    for (std::int32_t r = 0; r < g_MapHeight; ++r) {
        std::uint16_t* const copy = m.passCopy.data() + static_cast<std::size_t>(r) * width;
        const std::uint16_t* const now = pass + static_cast<std::size_t>(r) * width;
        if (std::memcmp(copy, now, width * sizeof(*pass)) == 0)
            continue;
        for (std::int32_t c = 0; c < g_MapWidth; ++c) {
            if (copy[c] == now[c])
                continue;
            copy[c] = now[c];
            for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
                const plat::Point n = GetNeighbourPoint({c, r}, k);
                if (CellPointInMap(n))
                    m.alive[m.component[CellIndex(n.x, n.y)]] = false;
            }
        }
    }
}

// A land wave that failed having labelled every cell its start reaches notes those cells as one
// component (from a blocked start, the components of its open neighbours, as one). A search later
// answered from it must run out below the limit as well, for it would report nothing. A cell is
// labelled from whichever neighbour steps first, so a label is at most the dearest step times the
// steps to the cell: no more steps than the component has cells, and, when the noted start is
// open, no more than the way through that start, each half of it at most the noted labels over
// the cheapest step. A blocked start or goal adds a step.
void NoteUnreachable(const TSearchCells& cells, const TWave& w)
{
    if (!w.ranOut || !StepsCostBothWays(w.cost))
        return;
    const std::uint16_t* pass = cells.Pass();
    const std::size_t start = CellIndex(w.start.x, w.start.y);
    const bool openStart = pass[start] == 0;
    const std::uint32_t limit = WaveLimit(w);
    const std::uint64_t dearest = DearestStep(w);
    const std::uint64_t cheapest = std::max<std::uint64_t>(1, *std::min_element(w.cost + 1, w.cost + kDirectionCount));
    const std::uint32_t* const v = cells.Raw();
    // A cell holds a label of this wave when its value less the base, less one, lies below the
    // limit (the labels from 1 up to the limit); the scan runs over the whole map without a branch.
    const std::uint32_t first = cells.Base() + 1;
    // The cells the wave labelled and its highest label, as it counted them.
    const std::uint64_t count = w.labelled;
    const std::uint64_t top = w.highestLabel;
    const bool throughStart = openStart && (2 * (top / cheapest + 1) + 2) * dearest < limit;
    const bool bySize = (count + 2) * dearest < limit;
    if (!throughStart && !bySize)
        return;
    TUnreachableMemo& m = PathBuffers().unreachable;
    if (m.components == std::numeric_limits<std::uint8_t>::max())
        ResetUnreachableMemo(m, pass);
    else
        UpdateUnreachableMemo(m, pass);
    const std::uint8_t id = static_cast<std::uint8_t>(m.components + 1);
    std::uint8_t* const component = m.component.data();
    const std::uint8_t atStart = component[start];
    // The count read once: the byte stores could otherwise alias it.
    const std::size_t cellCount = g_MapCellCount;
    for (std::size_t n = 0; n < cellCount; ++n) {
        const auto take = static_cast<std::uint8_t>(0u - static_cast<std::uint32_t>(v[n] - first < limit));
        component[n] = static_cast<std::uint8_t>(component[n] ^ ((component[n] ^ id) & take));
    }
    if (!openStart)
        component[start] = atStart;
    m.components = id;
    m.alive[id] = true;
}

// Whether a land wave from the start, over the map as the memo's copy holds it, would end
// without reaching the goal: every component it enters is known, and no neighbour of the goal
// (nor the goal) lies in one.
bool UnreachableInCopy(const TUnreachableMemo& m, const plat::Point& start, const plat::Point& goal)
{
    std::uint8_t entered[kDirectionCount];
    std::uint32_t count = 0;
    const std::size_t s = CellIndex(start.x, start.y);
    if (m.passCopy[s] == 0) {
        entered[count++] = m.component[s];
    } else {
        for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
            const plat::Point n = GetNeighbourPoint(start, k);
            if (n.x == goal.x && n.y == goal.y)
                return false;
            const std::size_t poz = CellIndex(n.x, n.y);
            if (m.passCopy[poz] == 0)
                entered[count++] = m.component[poz];
        }
    }
    for (std::uint32_t i = 0; i < count; ++i)
        if (!m.alive[entered[i]])
            return false;
    for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
        const plat::Point n = GetNeighbourPoint(goal, k);
        if (!CellPointInMap(n))
            continue;
        const std::uint8_t id = m.component[CellIndex(n.x, n.y)];
        for (std::uint32_t i = 0; i < count; ++i)
            if (entered[i] == id)
                return false;
    }
    return true;
}

// Whether a land wave from the start would fail to reach the goal, as known from the components
// noted on the pass map as it is. The start and the goal lie in the playable area.
bool KnownUnreachable(const std::uint16_t* pass, const plat::Point& start, const plat::Point& goal)
{
    TUnreachableMemo& m = PathBuffers().unreachable;
    if (m.components == 0 || m.component.size() != g_MapCellCount || m.passCopy.size() != g_MapCellCount
        || m.width != g_MapWidth)
        return false;
    // The copy is brought up to date only for an answer it gives.
    if (!UnreachableInCopy(m, start, goal))
        return false;
    UpdateUnreachableMemo(m, pass);
    return UnreachableInCopy(m, start, goal);
}

// A kept wave read a changed cell only when it stepped from a neighbour of it, at that neighbour's
// label, and what it wrote there (if anything) is a label at least the cheapest step and the cell's
// lesser penalty above that: every label below it is what a wave over the maps as they are now
// writes. `floor` is that lesser penalty.
void MarkChangedCell(std::vector<TKeptWave>& waves, std::int32_t column, std::int32_t row, std::uint32_t floor)
{
    for (TKeptWave& kept : waves) {
        if (kept.ranThrough == 0)
            continue;
        const std::uint32_t base = kept.store.base;
        for (std::uint8_t k = 1; k < kDirectionCount; ++k) {
            const plat::Point n = GetNeighbourPoint({column, row}, k);
            if (!CellPointInMap(n))
                continue;
            const std::uint32_t v = kept.store.cells[CellIndex(n.x, n.y)];
            if (v > base && v - base < kept.blockedSpan) {
                kept.sound = std::min(kept.sound, v - base + kept.cheapest + floor);
                kept.readFrom = std::min(kept.readFrom, v - base);
            }
        }
    }
}

// Brings the copy of a row up to date. A cell that changed in a way a search can read marks in
// `changed` the regions whose cells step onto it or stand on it (a step reaches one column and two
// rows), and caps the kept waves. A search reads a cell as open or blocked (every nonzero pass
// value blocks alike), and its penalty only when it enters it: a cell blocked before and after
// reads the same whatever its penalty, for no wave enters it but a search for it as its goal,
// whose label the goal's own penalty never counts toward.
void MarkChangedRow(const std::uint16_t* pass, std::uint16_t* passCopy, const std::uint8_t* penalty,
                    std::uint8_t* penaltyCopy, std::int32_t row, const TPathRegions& regions,
                    std::vector<std::uint64_t>& changed, std::vector<TKeptWave>& waves)
{
    const std::int32_t last = g_MapWidth - 1;
    const std::int32_t r0 = std::max(0, row - 2);
    const std::int32_t r1 = std::min(g_MapHeight - 1, row + 2);
    for (std::int32_t c = 0; c <= last; ++c) {
        const bool blockedBefore = passCopy[c] != 0;
        const bool blockedNow = pass[c] != 0;
        passCopy[c] = pass[c];
        std::uint8_t penaltyBefore = 0;
        std::uint8_t penaltyNow = 0;
        if (penalty != nullptr) {
            penaltyBefore = penaltyCopy[c];
            penaltyNow = penalty[c];
            penaltyCopy[c] = penaltyNow;
        }
        if (blockedBefore == blockedNow && (blockedNow || penaltyBefore == penaltyNow))
            continue;
        MarkChangedCell(waves, c, row, std::min(penaltyBefore, penaltyNow));
        for (std::int32_t r : {r0, r1})
            for (std::int32_t x : {std::max(0, c - 1), std::min(last, c + 1)})
                MarkRegion(changed.data(), regions.columns, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(r));
    }
}

// The formation searches' answers on this pass map as it is: all of them forgotten when another
// map or another size is asked about, else those whose regions a changed cell reaches.
TPointPathMemo& PointPathMemo(const std::uint16_t* passMap)
{
    TPointPathMemo& memo = PathBuffers().pointPaths[passMap == g_pLandPassMap ? 0 : 1];
    const std::size_t cells = g_MapCellCount;
    const bool comparable = memo.pass == passMap && memo.width == g_MapWidth && memo.passCopy.size() == cells
                            && (g_pLandPenalty != nullptr ? memo.penaltyCopy.size() == cells : memo.penaltyCopy.empty());
    const std::uint64_t passWrites = LayerWrites(TLayerGroup::Pass);
    if (!comparable) {
        memo.waves.clear();
        memo.pass = passMap;
        memo.width = g_MapWidth;
        memo.passWrites = passWrites;
        memo.passCopy.assign(passMap, passMap + cells);
        if (g_pLandPenalty != nullptr)
            memo.penaltyCopy.assign(g_pLandPenalty, g_pLandPenalty + cells);
        else
            memo.penaltyCopy.clear();
        memo.paths.clear();
        return memo;
    }
    // No write to the pass maps since the copies were last brought up: no cell can differ.
    if (memo.passWrites == passWrites)
        return memo;
    memo.passWrites = passWrites;
    const TPathRegions regions = PathRegions();
    std::vector<std::uint64_t>& changed = PathBuffers().changed;
    changed.assign(regions.words, 0);
    bool any = false;
    const auto width = static_cast<std::size_t>(g_MapWidth);
    for (std::int32_t r = 0; r < g_MapHeight; ++r) {
        const std::size_t at = static_cast<std::size_t>(r) * width;
        const bool passDiffers = std::memcmp(memo.passCopy.data() + at, passMap + at, width * sizeof(*passMap)) != 0;
        const bool penaltyDiffers =
            g_pLandPenalty != nullptr && std::memcmp(memo.penaltyCopy.data() + at, g_pLandPenalty + at, width) != 0;
        if (passDiffers || penaltyDiffers) {
            MarkChangedRow(passMap + at, memo.passCopy.data() + at, g_pLandPenalty != nullptr ? g_pLandPenalty + at : nullptr,
                           g_pLandPenalty != nullptr ? memo.penaltyCopy.data() + at : nullptr, r, regions, changed,
                           memo.waves);
            any = true;
        }
    }
    if (any)
        std::erase_if(memo.paths, [&](const auto& entry) {
            const std::vector<std::uint64_t>& read = entry.second.regions;
            for (std::size_t i = 0; i < read.size() && i < changed.size(); ++i)
                if ((read[i] & changed[i]) != 0)
                    return true;
            return false;
        });
    return memo;
}

// The point-to-point searches share everything after their checks.
std::int8_t SearchBetweenCells(const std::uint16_t* passMap, TWave& w, const char* overflowMessage,
                               std::vector<std::uint8_t>& path)
{
    TSearchCells cells(passMap);
    cells.Unwrite(CellIndex(w.goal.x, w.goal.y));
    if (RunWave(cells, w) != TWaveEnd::Found)
        return 0;
    // The goal's label is above every bound the trace reads with, as a blocked cell would be.
    const std::uint32_t goalLabel = cells.Label(CellIndex(w.goal.x, w.goal.y));
    if (!TraceBack(cells, w, goalLabel, w.ex, overflowMessage, path)) {
        path.clear();
        return 0;
    }
    return 1;
}

// The kept waves of a memo, and the starts remembered as asked from.
constexpr std::size_t kKeptWaveLimit = 8;
constexpr std::size_t kSeenStartLimit = 16;

// The kept wave of the start, else a slot to grow one in (the least recently used) when the start
// was asked from lately, else none: most starts are asked from once, and a wave grown past its
// goal costs more than the search alone. Those asked from once do not push a kept wave out.
TKeptWave* KeptWaveOf(TPointPathMemo& memo, std::size_t start)
{
    ++memo.clock;
    for (TKeptWave& kept : memo.waves)
        if (kept.start == start) {
            kept.used = memo.clock;
            return &kept;
        }
    if (std::find(memo.seenStarts.begin(), memo.seenStarts.end(), start) == memo.seenStarts.end()) {
        if (memo.seenStarts.size() < kSeenStartLimit) {
            memo.seenStarts.push_back(start);
        } else {
            memo.seenStarts[memo.seenNext] = start;
            memo.seenNext = (memo.seenNext + 1) % kSeenStartLimit;
        }
        return nullptr;
    }
    if (memo.waves.size() < kKeptWaveLimit) {
        memo.waves.emplace_back();
    } else {
        auto oldest = std::min_element(memo.waves.begin(), memo.waves.end(),
                                       [](const TKeptWave& x, const TKeptWave& y) { return x.used < y.used; });
        if (oldest != memo.waves.end() - 1)
            std::swap(*oldest, memo.waves.back());
    }
    TKeptWave& fresh = memo.waves.back();
    fresh.start = start;
    fresh.ranThrough = 0;
    fresh.ranOut = false;
    fresh.used = memo.clock;
    return &fresh;
}

enum class TKeptAnswer { Path, NoWay, Unknown };

// The path to the wave's goal read from a kept wave, when the wave holds it: the goal's label is
// one above the least label of its neighbours, the step of that label ran, and nothing the steps
// up to it read has changed. A search for the goal alone would label every cell up to that label
// as the kept wave did and stop there. Fills the regions those steps stepped from.
// A wave that labelled every cell the start reaches, none of them changed since, and none beside
// the goal, tells that no search reaches it; a search for it would run out the same way, within
// the limit and so without a report.
// Unknown leaves the question to a search.
TKeptAnswer PathFromKeptWave(const std::uint16_t* passMap, TKeptWave& kept, const TWave& w, const TPathRegions& regions,
                             std::vector<std::uint64_t>& read, std::vector<std::uint8_t>& path)
{
    if (kept.ranThrough == 0)
        return TKeptAnswer::Unknown;
    const TNeighbourOffsets nb;
    const std::uint32_t base = kept.store.base;
    const std::size_t goal = CellIndex(w.goal.x, w.goal.y);
    const auto goalPar = static_cast<std::uint32_t>(w.goal.y & 1);
    std::uint32_t least = ~0u;
    for (std::uint32_t k = 1; k < kDirectionCount; ++k) {
        const std::uint32_t v = kept.store.cells[goal + static_cast<std::size_t>(nb.offset[goalPar][k])];
        if (v > base && v - base < kept.blockedSpan)
            least = std::min(least, v - base);
    }
    if (least == ~0u)
        return kept.ranOut && kept.sound == ~0u ? TKeptAnswer::NoWay : TKeptAnswer::Unknown;
    if (least > kept.ranThrough || least >= kept.sound || least + 1 > WaveLimit(w))
        return TKeptAnswer::Unknown;
    TSearchCells cells(passMap, kept.store, false);
    std::vector<std::uint8_t> found;
    if (!TraceBack(cells, w, least + 1, false, kMsgOverflowPointToPoint, found))
        return TKeptAnswer::Unknown;
    path = std::move(found);
    read.assign(regions.words, 0);
    for (std::size_t r = 0; r < kept.touch.size(); ++r)
        if (kept.touch[r] <= least)
            MarkRegion(read.data(), static_cast<std::uint32_t>(r));
    return TKeptAnswer::Path;
}

// Runs a wave to keep past the goal of goalWave, from its start or (resume) on from the last
// front the kept wave saved.
void RunKeptWave(const std::uint16_t* passMap, TKeptWave& kept, const TWave& goalWave, const TPathRegions& regions,
                 bool resume)
{
    TWave w = goalWave;
    w.goalMarked = false;
    w.keep = true;
    w.reportLimit = false;
    w.regions = nullptr;
    w.regionColumns = regions.columns;
    w.touch = kept.touch.data();
    w.last = kept.last.data();
    w.kept = &kept;
    w.resume = resume;
    TSearchCells cells(passMap, kept.store, !resume);
    RunWave(cells, w);
    kept.ranThrough = w.ranThrough;
    kept.ranOut = w.ranOut;
    kept.blockedSpan = WaveLimit(w) + DearestStep(w) + 1;
    kept.cheapest = *std::min_element(w.cost + 1, w.cost + kDirectionCount);
    kept.sound = ~0u;
    kept.readFrom = ~0u;
}

// Grows a wave from the start to keep, past the goal of w.
void GrowKeptWave(const std::uint16_t* passMap, TKeptWave& kept, const TWave& goalWave, const TPathRegions& regions)
{
    kept.touch.assign(static_cast<std::size_t>(regions.words) * 64, ~0u);
    kept.last.assign(kept.touch.size(), 0);
    kept.checkpoints.clear();
    kept.savedBuckets.clear();
    kept.savedEntries.clear();
    RunKeptWave(passMap, kept, goalWave, regions, false);
}

// Takes a kept wave up again, past the goal of w, from the last front it saved before the first
// step that read a cell changed since: the steps before that front ran as a wave over the maps as
// they are now runs them, and what later steps wrote is forgotten (the blocked marks with it: a
// mark stands for what the pass map says, and the map is read again in their place). false when
// no such front was saved.
bool ResumeKeptWave(const std::uint16_t* passMap, TKeptWave& kept, const TWave& goalWave, const TPathRegions& regions)
{
    if (kept.ranThrough == 0)
        return false;
    while (!kept.checkpoints.empty() && kept.checkpoints.back().value > kept.readFrom)
        kept.checkpoints.pop_back();
    if (kept.checkpoints.empty())
        return false;
    const TWaveCheckpoint& from = kept.checkpoints.back();
    kept.savedBuckets.resize(from.buckets);
    kept.savedEntries.resize(from.entries);
    const std::uint32_t base = kept.store.base;
    const std::uint32_t forgetFrom = base + from.value;
    const std::uint32_t forgetTo = base + kept.blockedSpan;
    // What the steps from the front's on wrote lies in the regions they stepped from or beside them
    // (a step reaches one column and two rows): only those are looked through. The labels below
    // the front's step stand; those at or above it that the front held are written again from it.
    const auto columns = static_cast<std::int32_t>(regions.columns);
    const auto rows = static_cast<std::int32_t>(regions.rows);
    std::vector<std::uint8_t>& look = PathBuffers().look;
    look.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    for (std::int32_t rr = 0; rr < rows; ++rr)
        for (std::int32_t rc = 0; rc < columns; ++rc) {
            if (kept.last[static_cast<std::size_t>(rr * columns + rc)] < from.value)
                continue;
            for (std::int32_t y = std::max(0, rr - 1); y <= std::min(rows - 1, rr + 1); ++y)
                for (std::int32_t x = std::max(0, rc - 1); x <= std::min(columns - 1, rc + 1); ++x)
                    look[static_cast<std::size_t>(y * columns + x)] = 1;
        }
    // Side by side regions are looked through row by row as one run of cells, and every cell of a
    // run is written, its value or the base: the memory is read in order and the loop has no branch.
    const std::uint32_t forgetSpan = forgetTo - forgetFrom;
    for (std::int32_t rr = 0; rr < rows; ++rr) {
        const std::uint8_t* const lookRow = look.data() + static_cast<std::size_t>(rr) * static_cast<std::size_t>(columns);
        const std::int32_t r0 = rr << kPathRegionRowShift;
        const std::int32_t r1 = std::min<std::int32_t>(g_MapHeight, (rr + 1) << kPathRegionRowShift);
        for (std::int32_t rc = 0; rc < columns;) {
            if (lookRow[rc] == 0) {
                ++rc;
                continue;
            }
            std::int32_t runEnd = rc + 1;
            while (runEnd < columns && lookRow[runEnd] != 0)
                ++runEnd;
            const std::int32_t c0 = rc << kPathRegionColumnShift;
            const std::int32_t c1 = std::min<std::int32_t>(g_MapWidth, runEnd << kPathRegionColumnShift);
            for (std::int32_t r = r0; r < r1; ++r) {
                std::uint32_t* const v = &kept.store.cells[CellIndex(c0, r)];
                for (std::int32_t i = 0; i < c1 - c0; ++i)
                    v[i] = v[i] - forgetFrom <= forgetSpan ? base : v[i];
            }
            rc = runEnd;
        }
    }
    // A region stepped from before the front's step was last stepped from at the latest just before it.
    for (std::size_t r = 0; r < kept.touch.size(); ++r) {
        if (kept.last[r] < from.value)
            continue;
        kept.last[r] = kept.touch[r] < from.value ? from.value - 1 : 0;
    }
    for (std::uint32_t& first : kept.touch)
        if (first >= from.value)
            first = ~0u;
    RunKeptWave(passMap, kept, goalWave, regions, true);
    return true;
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
            w.openAroundStart = VehiclePrePass(cells, unit, start);
        w.goalMarked = InWindow(start, goal);
        if (w.goalMarked)
            cells.Unwrite(CellIndex(goal.x, goal.y));
        w.window = true;
        end = RunWave(cells, w);
    }
    if (end == TWaveEnd::LeftWindow) {
        g_PathWorkCounter += d;
        if (!vehicle && KnownUnreachable(pass, start, goal)) {
            end = TWaveEnd::Failed;
        } else {
            cells.Restart();
            w.openAroundStart = vehicle ? VehiclePrePass(cells, unit, start) : 0;
            w.goalMarked = true;
            cells.Unwrite(CellIndex(goal.x, goal.y));
            w.window = false;
            end = RunWave(cells, w);
            if (!vehicle && end == TWaveEnd::Failed)
                NoteUnreachable(cells, w);
        }
    }
    std::vector<std::uint8_t>& path = PathBuffers().path;
    if (end == TWaveEnd::Found
        && TraceBack(cells, w, cells.Label(CellIndex(goal.x, goal.y)), false, kMsgOverflowFindPath, path)) {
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
    TPointPathMemo& memo = PointPathMemo(passMap);
    const std::uint64_t key = std::uint64_t{CellIndex(w.start.x, w.start.y)} * g_MapCellCount + CellIndex(w.goal.x, w.goal.y);
    if (const auto known = memo.paths.find(key); known != memo.paths.end()) {
        path = known->second.path;
        return 1;
    }
    const TPathRegions regions = PathRegions();
    std::vector<std::uint64_t>& read = PathBuffers().regions;
    // Without a penalty the wave runs without noting where it went: its answer holds for the
    // whole map as it is.
    std::int8_t found = 0;
    bool fromKept = false;
    if (w.penalty != nullptr) {
        TKeptWave* const kept = KeptWaveOf(memo, CellIndex(w.start.x, w.start.y));
        if (kept != nullptr) {
            TKeptAnswer answer = PathFromKeptWave(passMap, *kept, w, regions, read, path);
            if (answer == TKeptAnswer::Unknown) {
                if (!ResumeKeptWave(passMap, *kept, w, regions))
                    GrowKeptWave(passMap, *kept, w, regions);
                answer = PathFromKeptWave(passMap, *kept, w, regions, read, path);
            }
            if (answer == TKeptAnswer::NoWay)
                return 0;
            fromKept = answer == TKeptAnswer::Path;
        }
        found = fromKept ? 1 : 0;
    }
    if (!fromKept) {
        read.assign(regions.words, w.penalty != nullptr ? 0 : ~std::uint64_t{0});
        w.regions = read.data();
        w.regionColumns = regions.columns;
        found = SearchBetweenCells(passMap, w, kMsgOverflowPointToPoint, path);
    }
    // A failure is searched again each time: it reports why.
    if (found == 1) {
        // The path is read back from the goal, beside the cells the wave stepped from.
        MarkRegion(read.data(), regions.columns, static_cast<std::uint32_t>(w.goal.x), static_cast<std::uint32_t>(w.goal.y));
        if (memo.paths.size() >= kPointPathMemoLimit)
            memo.paths.clear();
        memo.paths.emplace(key, TPointPathAnswer{path, read});
    }
    return found;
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
            if (!cells.Open(n) || reached[n] != 0)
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
