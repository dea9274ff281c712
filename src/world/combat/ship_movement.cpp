/*
 * Moves ships one game cycle at a time and answers questions about their hulls, the water cells
 * they occupy and the way ahead. MakeMoveShip is the entry: it works out this cycle's step from
 * the velocity, Sail tests and applies it, then the target and the map cell are brought up to
 * date. GoalX/GoalY is where a ship is bound and StepX/StepY the end of its present leg;
 * StepTowardTarget plans a leg on a private copy of the ship grid, then sets the velocity, then
 * gets the ship under way, in that order. A ship whose goal equals its position counts as arrived,
 * which is how the stopping code holds it in place. The grid works in cells, while the hull tests
 * use outlines in map pixels.
 */
#include "world/combat/ship_movement.h"

#include <algorithm>
#include <cmath>

#include "core/app_state.h"
#include "core/random_table.h"
#include "world/combat/ship_geometry.h"
#include "world/combat/ships.h"
#include "world/combat/tower.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/map/water.h"
#include "world/movement/path_follow.h"
#include "world/units/house.h"
#include "world/units/ship_shapes.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

// Headings are in radians and distances in map pixels. Map y grows downward, so code that needs a
// plane with y up negates y first.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
// Turns radians into eighths of a circle: 1.0 gives 1.27, which truncates to direction 1.
constexpr float kOrientFactor = 1.2732395f; // 4 / pi
constexpr std::uint8_t kWorkShip = 14;
constexpr std::uint8_t kFreeWaterKind = 1;
constexpr std::uint8_t kCellClosed = 10;
constexpr std::uint8_t kCellShip = 15;
constexpr std::uint8_t kCellPassable = 9;
// StepTowardTarget waits 40 handler calls after each failed plan and allows ten such waits in a
// row, 400 calls in all, before it gives up.
constexpr std::uint16_t kRetryWait = 40;
constexpr std::uint8_t kMaxRetries = 10;

// Null when there is no water or the water holds no ship grid, so callers test the result before
// using it.
TShipGrid* Grid()
{
    return g_pWater != nullptr ? g_pWater->m_pShipGrid.get() : nullptr;
}

// The type is tested as well as life because callers go on to read Basic without another check.
bool Alive(const TUnit* u)
{
    return u != nullptr && u->Dead == 0 && u->Basic != nullptr;
}

float Dist(const TUnit* a, const TUnit* b)
{
    return PixelDistance(a->X, a->Y, b->X, b->Y);
}

void WavesIdle(TUnit* u)
{
    u->StartShipWaves();
}

void WavesMoving(TUnit* u)
{
    u->ResetShipWaves();
}

// Length and index are reset together with the drop, so they never describe a path the ship no
// longer has.
void ClearPath(TUnit* u)
{
    DropPath(u);
    u->PathLength = 0;
    u->PathIndex = -1;
}

// The end of a move: the ship lies still where it is and its move event runs.
void EndMove(TUnit* u, bool stopUnit)
{
    ClearPath(u);
    // With goal and position equal the next cycle finds the ship arrived, and Sail then only lets
    // it turn.
    u->StepX = u->GoalX = u->X;
    u->StepY = u->GoalY = u->Y;
    u->VX = u->VY = 0.0f;
    WavesIdle(u);
    u->Work = UNIT_NO_WORK;
    // A ship in contact ends its move backing and without EventUnitEndMove; only the other branch
    // raises that event. The flag is read here and cleared at the end, so the order matters.
    if (u->m_ShipContact != 0) {
        u->Upright = SHIP_MODE_BACKING;
        if (stopUnit) {
            if (!g_bEditorMode)
                StopUnit(u, 1);
        } else {
            // The velocity was zeroed above, so this call takes ShipSetUnderway's slow branch and
            // ends in StopUnit, except in the editor, where it does nothing.
            ShipSetUnderway(u);
        }
    } else {
        u->Upright = SHIP_MODE_FORWARD;
        EventUnitEndMove(u);
    }
    u->m_ShipContact = 0;
}

// The angle from a to b, both in the plane with y up, in [0, 2 pi).
float AngleBetween(float ax, float ay, float bx, float by)
{
    // Counted counter-clockwise from a to b. With a = (1, 0) and b = (0, -1) the difference is
    // -1.571, and one turn added makes it 4.712.
    float a = std::atan2(by, bx) - std::atan2(ay, ax);
    while (a < 0.0f)
        a += kTwoPi;
    while (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

// The pointer leads into the grid's own list, so it holds only until that list changes. Null means
// the ship has no entry.
const TShipGrid::TShipEntry* OwnEntry(const TShipGrid& grid, const TUnit* ship)
{
    for (const TShipGrid::TShipEntry& e : grid.m_Ships)
        if (e.ship == ship)
            return &e;
    return nullptr;
}

bool PointCell(const TShipGrid& grid, float x, float y, std::int32_t& c, std::int32_t& r)
{
    // Written as a negated comparison so that a NaN coordinate is refused as well as a negative
    // one. On failure c and r keep the caller's values.
    if (!(x >= 0.0f) || !(y >= 0.0f))
        return false;
    // The bounds are compared while the values are still doubles, so a huge coordinate is rejected
    // before the cast to a 32-bit integer could overflow.
    const double fc = std::trunc(static_cast<double>(x * grid.m_FactorX));
    const double fr = std::trunc(static_cast<double>(y * grid.m_FactorY));
    if (fc >= grid.m_Width || fr >= grid.m_Height)
        return false;
    c = static_cast<std::int32_t>(fc);
    r = static_cast<std::int32_t>(fr);
    return true;
}

// The cells a ship has claimed on the grid, less those another ship claims too: lifting them lets
// the ship test its own way without lifting a neighbour's.
struct TOwnCells {
    // Stays false for a ship without a grid entry or grid fields; Lifted then answers false for
    // every cell and nothing is opened.
    bool valid = false;
    TShipCellRect own;
    std::vector<TShipCellRect> others;
    static bool Inside(const TShipCellRect& rc, std::int32_t c, std::int32_t r)
    {
        // Both ends of a claim rectangle belong to it.
        return c >= rc.c0 && c <= rc.c1 && r >= rc.r0 && r <= rc.r1;
    }
    bool Lifted(std::int32_t c, std::int32_t r) const
    {
        if (!valid || !Inside(own, c, r))
            return false;
        for (const TShipCellRect& o : others)
            if (Inside(o, c, r))
                return false;
        return true;
    }
};

TOwnCells OwnCells(const TShipGrid& grid, const TUnit* ship)
{
    TOwnCells out;
    const TShipGrid::TShipEntry* e = ship != nullptr ? OwnEntry(grid, ship) : nullptr;
    TShipGridFields f;
    if (e == nullptr || !GetShipGridFields(ship, f))
        return out;
    out.valid = true;
    out.own = grid.ClaimRect(e->column, e->row, f.type, TShipGrid::HeadingSector(f.heading));
    // Only living ships whose claims overlap this one are kept. If the rows overlap too, own
    // columns 3 to 5 and a neighbour's 5 to 8 share column 5, which then stays closed, while 3 and
    // 4 can be lifted.
    for (const TShipGrid::TShipEntry& o : grid.m_Ships) {
        TShipGridFields of;
        if (o.ship == ship || !GetShipGridFields(o.ship, of) || of.dead)
            continue;
        const TShipCellRect rc = grid.ClaimRect(o.column, o.row, of.type, TShipGrid::HeadingSector(of.heading));
        if (rc.c0 <= out.own.c1 && rc.c1 >= out.own.c0 && rc.r0 <= out.own.r1 && rc.r1 >= out.own.r0)
            out.others.push_back(rc);
    }
    return out;
}

// The next-point test with the ship's own cells lifted.
bool NextPointFree(const TOwnCells& own, const TShipGrid& grid, float x, float y, std::uint8_t& value)
{
    std::int32_t c = 0, r = 0;
    // A point off the grid is reported as a closed cell, which makes Sail plan a new leg instead
    // of testing for a ship in the way.
    if (!PointCell(grid, x, y, c, r)) {
        value = kCellClosed;
        return false;
    }
    value = grid.CellValue(c, r);
    // The caller receives the lifted value too, so a ship's own claim never shows up as an
    // obstacle.
    if (value == kCellShip && own.Lifted(c, r))
        value = 0;
    return value == 0 || value == SHIP_CELL_SHORE;
}

} // namespace

float ShipWrapAngle(float a)
{
    return WrapAngle(a);
}

// Takes a velocity in map pixels, y down. Heading 0 points up the map and grows counter-clockwise
// as seen on screen: (0, -10) gives 0, (-10, 0) gives pi/2, (0, 10) gives pi and (10, 0) gives 3
// pi/2. Only the direction counts, so ShipFireAt also passes a plain offset.
float ShipVelocityHeading(float vx, float vy)
{
    return ShipWrapAngle(std::atan2(vy, -vx) + kPi / 2.0f);
}

// --- geometry ---

TShipVec3 ShipTurn(const TShipVec3& p, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

float ShipDrawingAngle(const TShipShape* data, const TUnit* ship)
{
    // The frame count comes from the shape, then from the unit type, and at last is 1, so the
    // division below never meets zero.
    std::uint8_t frames = data != nullptr ? data->hullFrames : 0;
    if (frames == 0 && ship->Basic != nullptr)
        frames = ship->Basic->TurnSteps();
    if (frames == 0)
        frames = 1;
    const float step = kPi / 4.0f / static_cast<float>(frames);
    // Rounds down to a drawn frame. With 2 frames the step is 0.3927, and a heading of 1.0 becomes
    // 2 * 0.3927 = 0.7854.
    return std::floor(ship->Heading / step) * step;
}

namespace {

void KeelOf(const TShipShape* data, TShipVec3& k0, TShipVec3& k1)
{
    // Both keel ends are needed, so a shape with fewer than two points is treated like a missing
    // one.
    if (data != nullptr && data->keel.size() >= 2) {
        k0 = data->keel[0];
        k1 = data->keel[1];
    } else {
        // A type without ship data gets a keel of a middling hull.
        k0 = {0.0f, -80.0f, 0.0f};
        k1 = {0.0f, 80.0f, 0.0f};
    }
}

TShipVec3 PlaceOnMap(const TUnit* ship, const TShipVec3& local, float angle, float lower)
{
    // The point is turned about the ship's own centre before it is projected; the other way round,
    // the hull would be bent out of shape. GroundHeight raises the result on the screen and lower
    // moves it down.
    const TShipVec3 p = ShipProject(ShipTurn(local, angle));
    return {ship->X + p.x, ship->Y - ship->GroundHeight + p.y + lower, 0.0f};
}

float Cross(const TShipVec3& o, const TShipVec3& a, const TShipVec3& b)
{
    // The sign tells on which side of the line from o to a the point b lies; zero means on the
    // line.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool SeparatedOnAxes(const TShipQuad& a, const TShipQuad& b)
{
    // A separating axis test: both outlines are projected onto the normal of each side of a, and a
    // gap on one normal proves that they do not meet. It relies on both being convex. The normals
    // need no unit length because only values on the same axis are compared.
    for (int i = 0; i < 4; ++i) {
        const TShipVec3& p = a[i];
        const TShipVec3& q = a[(i + 1) % 4];
        const float nx = -(q.y - p.y), ny = q.x - p.x;
        float amin = 1e30f, amax = -1e30f, bmin = 1e30f, bmax = -1e30f;
        for (const TShipVec3& v : a) {
            const float d = v.x * nx + v.y * ny;
            amin = std::min(amin, d);
            amax = std::max(amax, d);
        }
        for (const TShipVec3& v : b) {
            const float d = v.x * nx + v.y * ny;
            bmin = std::min(bmin, d);
            bmax = std::max(bmax, d);
        }
        // The comparison is strict, so outlines that merely touch are not separated and count as
        // meeting.
        if (amax < bmin || bmax < amin)
            return true;
    }
    return false;
}

} // namespace

TShipQuad ShipHullOutline(const TShipShape* data, const TUnit* ship)
{
    TShipVec3 k0, k1;
    KeelOf(data, k0, k1);
    // A vector square to the keel, brought to length 40, so the hull is 80 wide before projection.
    // The fallback keel gives (-160, 0), cut to (-40, 0). A keel without length leaves it zero and
    // skips the division.
    float ax = -(k1.y - k0.y), ay = k1.x - k0.x;
    const float len = std::sqrt(ax * ax + ay * ay);
    if (len > 0.0f) {
        ax = ax / len * 40.0f;
        ay = ay / len * 40.0f;
    }
    const TShipVec3 across{ax, ay, 0.0f};
    const float angle = ShipDrawingAngle(data, ship);
    // The corners go up one side and back down the other. ShipQuadContains and the axis test
    // depend on this order; swapping two would cross the sides.
    return {PlaceOnMap(ship, ShipVecAdd(k0, across), angle, 55.0f), PlaceOnMap(ship, ShipVecAdd(k1, across), angle, 55.0f),
            PlaceOnMap(ship, ShipVecSub(k1, across), angle, 55.0f), PlaceOnMap(ship, ShipVecSub(k0, across), angle, 55.0f)};
}

TShipVec3 ShipNearestKeelPoint(const TShipShape* data, const TUnit* ship, float x, float y)
{
    TShipVec3 k0, k1;
    KeelOf(data, k0, k1);
    const float angle = ShipDrawingAngle(data, ship);
    const TShipVec3 a = ShipProject(ShipTurn(k0, angle));
    const TShipVec3 b = ShipProject(ShipTurn(k1, angle));
    TShipVec3 best{};
    float bestD = 1e30f;
    for (int i = 0; i < 20; ++i) {
        const float t = static_cast<float>(i) * 0.05f;
        // These points leave out GroundHeight and the lowering that the hull outline applies, and
        // carry the keel's own height in z.
        const TShipVec3 p{ship->X + a.x + (b.x - a.x) * t, ship->Y + a.y + (b.y - a.y) * t,
                          k0.z + (k1.z - k0.z) * t};
        const float d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        // The strict comparison lets the earlier sample win a tie. The last sample lies at 0.95,
        // so the far keel end itself is never returned.
        if (d < bestD) {
            bestD = d;
            best = p;
        }
    }
    return best;
}

bool ShipQuadContains(const TShipQuad& q, float x, float y)
{
    const TShipVec3 p{x, y, 0.0f};
    bool neg = false, pos = false;
    for (int i = 0; i < 4; ++i) {
        const float c = Cross(q[i], q[(i + 1) % 4], p);
        // A point inside lies on the same side of all four sides, whichever way round the corners
        // run. A point on an edge adds neither sign and counts as inside.
        neg = neg || c < 0.0f;
        pos = pos || c > 0.0f;
    }
    return !(neg && pos);
}

bool ShipQuadsIntersect(const TShipQuad& a, const TShipQuad& b)
{
    // Each call tries only the normals of its first outline, so both orders are needed before the
    // hulls can be said to meet.
    return !SeparatedOnAxes(a, b) && !SeparatedOnAxes(b, a);
}

// --- look-ups ---

bool FindShipTooClose(const TUnit* ship)
{
    if (!Alive(ship) || !ship->Basic->IsShipUnit())
        return false;
    // The cheap pass comes first: a living ship nearer than 100 pixels is too close whatever its
    // hull looks like.
    for (const TUnit* o : g_ShipUnits)
        if (o != ship && Alive(o) && Dist(ship, o) < 100.0f)
            return true;
    const TShipQuad own = ShipHullOutline(ShipShapeOf(ship), ship);
    // Hull outlines are built only for ships within 1000 pixels.
    for (auto it = g_ShipUnits.rbegin(); it != g_ShipUnits.rend(); ++it) {
        const TUnit* o = *it;
        if (o == ship || !Alive(o) || Dist(ship, o) >= 1000.0f)
            continue;
        if (ShipQuadsIntersect(own, ShipHullOutline(ShipShapeOf(o), o)))
            return true;
    }
    return false;
}

TUnit* FindShipAtPoint(float x, float y, std::uint8_t player)
{
    // Runs from the back of the list, so where hulls overlap the ship listed last is the one
    // found.
    for (auto it = g_ShipUnits.rbegin(); it != g_ShipUnits.rend(); ++it) {
        TUnit* o = *it;
        if (!Alive(o) || PixelDistance(o->X, o->Y, x, y) >= 600.0f)
            continue;
        // With a real player only that player's enemies are found; UNIT_NO_PLAYER or above
        // switches the filter off.
        if (player < UNIT_NO_PLAYER && !IsEnemy(player, o->Player))
            continue;
        if (ShipQuadContains(ShipHullOutline(ShipShapeOf(o), o), x, y))
            return o;
    }
    return nullptr;
}

const TUnit* ShipQuery(float x, float y, std::uint8_t player)
{
    return FindShipAtPoint(x, y, player);
}

// --- the planner ---

bool MakeShipPlanGrid(const TUnit* ship, TShipPlanGrid& out)
{
    const TShipGrid* grid = Grid();
    if (grid == nullptr || grid->m_Width == 0 || grid->m_Height == 0)
        return false;
    out.width = static_cast<std::int32_t>(grid->m_Width);
    out.height = static_cast<std::int32_t>(grid->m_Height);
    // The planner gets its own copy of the cells, so lifting the ship's claim below does not open
    // them for other ships.
    out.cells = grid->m_Cells;
    if (ship == nullptr || ship->Basic == nullptr)
        return true;
    const TOwnCells own = OwnCells(*grid, ship);
    if (!own.valid)
        return true;
    // A claim can reach past the grid near the map's edge, so rows and columns are cut to the grid
    // before they index the cells.
    for (std::int32_t r = std::max(own.own.r0, 0); r <= own.own.r1 && r < out.height; ++r)
        for (std::int32_t c = std::max(own.own.c0, 0); c <= own.own.c1 && c < out.width; ++c) {
            std::uint8_t& v = out.cells[static_cast<std::size_t>(r) * out.width + c];
            if (v == kCellShip && own.Lifted(c, r))
                v = 0;
        }
    return true;
}

bool ShipLineClear(const TShipPlanGrid& grid, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1)
{
    // Bresenham's line with dy kept negative. From (0, 0) to (3, 1) it visits (1, 0), (2, 1) and
    // (3, 1): the starting cell is never tested, the last one is.
    const std::int32_t dx = std::abs(c1 - c0), dy = -std::abs(r1 - r0);
    const std::int32_t sx = c0 < c1 ? 1 : -1, sy = r0 < r1 ? 1 : -1;
    std::int32_t err = dx + dy;
    std::int32_t c = c0, r = r0;
    for (int step = 0; c != c1 || r != r1; ) {
        const std::int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            c += sx;
        }
        if (e2 <= dx) {
            err += dx;
            r += sy;
        }
        ++step;
        const std::uint8_t v = grid.At(c, r);
        // Values up to 9 let a straight line through, while the search in ShipPlan enters only 0
        // and some ship cells. A straight leg can therefore cross cells that a detour avoids.
        if (v <= kCellPassable)
            continue;
        // Ship cells are ignored in the first two steps, next to the ship itself, and from the
        // fifteenth on; between them they block the line.
        if (v == kCellShip && (step <= 2 || step >= 15))
            continue;
        return false;
    }
    return true;
}

bool ShipPlan(const TShipPlanGrid& grid, std::int32_t sc, std::int32_t sr, std::int32_t gc, std::int32_t gr,
              std::int32_t& outC, std::int32_t& outR)
{
    // The goal is the default answer, so a false result leaves it in the outputs; callers have to
    // look at the return value.
    outC = gc;
    outR = gr;
    if ((sc == gc && sr == gr) || ShipLineClear(grid, sc, sr, gc, gr))
        return true;
    // Column and row steps share one index and must stay paired: the search adds a step to move
    // away from the goal and the walk back subtracts the same one.
    static constexpr std::int32_t kDc[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr std::int32_t kDr[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    const std::size_t count = static_cast<std::size_t>(grid.width) * grid.height;
    if (gc < 0 || gr < 0 || gc >= grid.width || gr >= grid.height || sc < 0 || sr < 0 || sc >= grid.width || sr >= grid.height)
        return false;
    // Each cell enters the queue at most once, so a queue of the grid's size never overflows.
    std::vector<std::uint8_t> from(count, 0); // 1..8: the step that reached the cell, 9 the goal
    std::vector<std::int32_t> queue(count);
    std::size_t head = 0, tail = 0;
    const auto index = [&](std::int32_t c, std::int32_t r) { return static_cast<std::size_t>(r) * grid.width + c; };
    const auto passable = [&](std::int32_t c, std::int32_t r) {
        const std::uint8_t v = grid.At(c, r);
        if (v == 0)
            return true;
        if (v != kCellShip)
            return false;
        // Another ship's cell counts as open beside the start and again beyond 15 cells, columns
        // and rows added: an offset of (8, 8) gives 16 and is open, (7, 8) gives 15 and is closed.
        const std::int32_t ac = std::abs(c - sc), ar = std::abs(r - sr);
        return (ac <= 1 && ar <= 1) || ac > 15 || ar > 15 || ac + ar > 15;
    };
    // The breadth-first search runs from the goal to the start, so the marks can be followed
    // forward from the ship without reversing a path. The goal cell is entered without a test.
    from[index(gc, gr)] = 9;
    queue[tail++] = static_cast<std::int32_t>(index(gc, gr));
    bool reached = false;
    while (head < tail && !reached) {
        const std::int32_t cell = queue[head++];
        const std::int32_t c = cell % grid.width, r = cell / grid.width;
        for (int d = 0; d < 8; ++d) {
            const std::int32_t nc = c + kDc[d], nr = r + kDr[d];
            if (nc < 0 || nr < 0 || nc >= grid.width || nr >= grid.height || from[index(nc, nr)] != 0)
                continue;
            // The start is accepted whatever its value, since a cell shared with a neighbour can
            // still be marked as a ship.
            const bool isStart = nc == sc && nr == sr;
            if (!isStart && !passable(nc, nr))
                continue;
            // Stored plus one because 0 means not visited. A cell reached by index 0, one row
            // above the goal, gets 1, and the walk finds the goal again by subtracting -1 from the
            // row.
            from[index(nc, nr)] = static_cast<std::uint8_t>(d + 1);
            if (isStart) {
                reached = true;
                break;
            }
            queue[tail++] = static_cast<std::int32_t>(index(nc, nr));
        }
    }
    if (!reached)
        return false;
    // Follow the chain from the start toward the goal; keep the farthest cell still in sight.
    std::int32_t lastC = sc, lastR = sr, c = sc, r = sr;
    // The walk ends at the goal mark; the count only bounds the loop, as a chain cannot be longer
    // than the grid has cells.
    for (std::size_t guard = 0; guard < count; ++guard) {
        const std::uint8_t step = from[index(c, r)];
        if (step == 9)
            break;
        c -= kDc[step - 1];
        r -= kDr[step - 1];
        // Sight is always measured from the start, because the ship will sail this leg in a
        // straight line.
        if (ShipLineClear(grid, sc, sr, c, r)) {
            lastC = c;
            lastR = r;
            continue;
        }
        // The two cells are neighbours, so the halves round down to the smaller column and row:
        // from (4, 4) and (3, 5) comes (3, 4), a last try to get slightly farther.
        const std::int32_t mc = (lastC + c) / 2, mr = (lastR + r) / 2;
        if (ShipLineClear(grid, sc, sr, mc, mr)) {
            lastC = mc;
            lastR = mr;
        }
        break;
    }
    outC = lastC;
    outR = lastR;
    return true;
}

bool FreeShipPointToward(TUnit* ship, float* x, float* y)
{
    const TShipGrid* grid = Grid();
    TShipPlanGrid plan;
    if (ship == nullptr || x == nullptr || y == nullptr || grid == nullptr || !MakeShipPlanGrid(ship, plan))
        return false;
    std::int32_t sc = 0, sr = 0, gc = 0, gr = 0;
    if (!PointCell(*grid, ship->X, ship->Y, sc, sr) || !PointCell(*grid, *x, *y, gc, gr))
        return false;
    std::int32_t c = 0, r = 0;
    if (!ShipPlan(plan, sc, sr, gc, gr, c, r))
        return false;
    // Answers within three cells of the edge are refused, even on a clear straight line. A grid
    // 100 wide allows columns 3 to 96.
    if (c < 3 || r < 3 || c >= plan.width - 3 || r >= plan.height - 3)
        return false;
    // A planned cell is turned into its centre: column 4 with cells 33 wide gives 4 * 33 + 16 =
    // 148. If the plan ends in the ship's own cell, the caller's point stays as it was.
    if (c != sc || r != sr) {
        *x = static_cast<float>(c * static_cast<std::int32_t>(grid->m_CellWidth) + static_cast<std::int32_t>(grid->m_CellWidth) / 2);
        *y = static_cast<float>(r * static_cast<std::int32_t>(grid->m_CellHeight) + static_cast<std::int32_t>(grid->m_CellHeight) / 2);
    }
    return true;
}

bool FreeShipPointToward(TUnit* ship)
{
    if (ship == nullptr)
        return false;
    // Works on copies, so a failed plan leaves StepX and StepY alone; StepTowardTarget compares
    // them with the goal afterwards. GoalX and GoalY are never changed here.
    float x = ship->GoalX, y = ship->GoalY;
    if (!FreeShipPointToward(ship, &x, &y))
        return false;
    ship->StepX = x;
    ship->StepY = y;
    return true;
}

// --- turning and yielding ---

bool ShipTurnStep(TUnit* ship)
{
    // The result is true only when the ship turned this cycle, and Sail then does not move a ship
    // going forward. Without a velocity there is no heading to turn to.
    if (std::fabs(ship->VX) < 0.01f && std::fabs(ship->VY) < 0.01f)
        return false;
    const float step = ship->Basic->TurnStep;
    const float wanted = ShipVelocityHeading(ship->VX, ship->VY);
    float diff = wanted - ship->Heading;
    // Brings the difference to the shorter way round: from heading 6.0 to 0.2 it is -5.8, which
    // becomes 0.483, so the ship turns up through zero.
    while (diff > kPi)
        diff -= kTwoPi;
    while (diff < -kPi)
        diff += kTwoPi;
    // A remainder smaller than one step is left as it is, otherwise the ship would swing back and
    // forth across the wanted heading.
    if (std::fabs(diff) < step || step <= 0.0f)
        return false;
    const float angle = ShipWrapAngle(ship->Heading + (diff >= 0.0f || diff == -kPi ? step : -step));
    const std::int8_t old = ship->Orient;
    const std::uint8_t orient = static_cast<std::uint8_t>(static_cast<int>(angle * kOrientFactor) % UNIT_ORIENTS);
    // The picture is asked for; the simulation never waits for pictures to load.
    if (ship->m_ShipParts0[orient] == 0) {
        GetShipPart(ship->Basic, SHIP_PART_HULL, orient);
        ship->m_ShipParts0[orient] = 1;
    }
    const std::uint8_t frames = std::max<std::uint8_t>(ship->Basic->TurnSteps(), 1);
    // The frame within the direction: with 8 frames and an angle of 1.0, direction 1 begins at
    // 0.785 and the rest comes to 2.19, so frame 2.
    ship->NumSprite = static_cast<float>(static_cast<int>(
        static_cast<float>(frames) * (angle - static_cast<float>(orient) * kPi / 4.0f) * kOrientFactor));
    ship->m_OrientTag = static_cast<std::uint8_t>(old);
    ship->Heading = angle;
    ship->Orient = static_cast<std::int8_t>(orient);
    // Hull parts other than those of the new and the previous direction are given back. The flag
    // is set with each request and cleared with each return, which keeps the two calls paired.
    for (std::uint8_t o = 0; o < UNIT_ORIENTS; ++o) {
        if (o == orient || o == static_cast<std::uint8_t>(old) || ship->m_ShipParts0[o] == 0)
            continue;
        ReturnShipPart(ship->Basic, SHIP_PART_HULL, o);
        ship->m_ShipParts0[o] = 0;
    }
    return true;
}

bool ShipBlocksWay(TUnit* ship, TUnit* other)
{
    if (other->Work == kWorkShip && (other->Basic == nullptr || !other->Basic->IsShipUnit()))
        return false;
    // y is negated here and below, so both vectors lie in the y-up plane that AngleBetween
    // expects.
    const float vx = ship->VX, vy = -ship->VY;
    const float rx = other->X - ship->X, ry = -(other->Y - ship->Y);
    const float toOther = AngleBetween(vx, vy, rx, ry);
    // Only ships ahead can be in the way, and the sector is uneven: up to 60 degrees to the left
    // of the course and 30 to the right (5.76 is 330 degrees).
    if (toOther >= kPi / 3.0f && toOther <= 5.759587f)
        return false;
    const float d = Dist(ship, other);
    if (d < 250.0f)
        return true;
    // Nearer the bow the distance grows: 400 pixels for a ship in work state 14, 700 for others.
    // The right-hand limit of 315 degrees is already met by whatever passed the sector test.
    if (toOther < kPi / 4.0f || toOther > 5.4977875f) {
        if (other->Work == kWorkShip ? d < 400.0f : d < 700.0f)
            return true;
    }
    if ((ship->Type >= 19 || other->Type >= 20) && d < 400.0f)
        return true;
    // From here the two courses decide. Nearly the same course (under 22.5 degrees) or nearly
    // opposite (157.5 to 202.5) does not block; crossing courses do, up to 292.5 degrees. Sailing
    // up while the other heads left gives 90 degrees and blocks.
    const float wx = 100.0f * std::cos(other->Heading + kPi / 2.0f);
    const float wy = 100.0f * std::sin(other->Heading + kPi / 2.0f);
    const float a = AngleBetween(vx, vy, wx, wy);
    if (a < 0.3926991f)
        return false;
    if (a <= 2.7488937f)
        return true;
    if (a < 3.5342917f)
        return false;
    return a <= 5.105088f;
}

bool IsShipBlocked(TUnit* ship)
{
    if (g_ShipUnits.size() < 2)
        return false;
    for (TUnit* o : g_ShipUnits) {
        if (o == ship || !Alive(o))
            continue;
        const float d = Dist(ship, o);
        if (d >= 900.0f)
            continue;
        // A type of 19 or more on either side counts within the full 900 pixels, two ships of type
        // 18 only below 500, and other pairs below 600.
        const float near = ship->Type == 18 && o->Type == 18 ? 500.0f : 600.0f;
        if (!(ship->Type >= 19 || o->Type >= 19 || d < near))
            continue;
        if (ShipBlocksWay(ship, o))
            return true;
    }
    return false;
}

// --- stopping and starting ---

void ShipStop(TUnit* ship)
{
    if (ship == nullptr)
        return;
    WavesIdle(ship);
    ship->Work = UNIT_NO_WORK;
    if (ship->m_ShipContact == 0) {
        ship->Upright = SHIP_MODE_FORWARD;
        EventUnitEndMove(ship);
    } else {
        ship->Upright = SHIP_MODE_BACKING;
        if (!g_bEditorMode) {
            if (std::fabs(ship->VX) + std::fabs(ship->VY) >= 1.0f) {
                ship->Work = UNIT_NO_WORK;
                ship->WorkObject = SHIP_RAMP_CYCLES;
            } else {
                StopUnit(ship, 1);
            }
        }
    }
    ship->m_ShipContact = 0;
}

// A ship whose building is cancelled leaves the slip with its waves at rest, as a stopped ship's.
void StopShipEffect(TUnit* ship)
{
    if (ship != nullptr && ship->Basic != nullptr && ship->Basic->IsShipUnit())
        WavesIdle(ship);
}

void ShipSetUnderway(TUnit* ship)
{
    if (ship == nullptr || g_bEditorMode)
        return;
    // The caller must set the velocity first: components that add up to less than 1 are taken as
    // standing, and the ship is stopped instead of started.
    if (std::fabs(ship->VX) + std::fabs(ship->VY) < 1.0f) {
        ship->m_ShipContact = 0;
        StopUnit(ship, 1);
        return;
    }
    if (ship->Work == SHIP_WORK_STARTING)
        return;
    if (ship->Upright != SHIP_MODE_BACKING)
        WavesMoving(ship);
    ship->WorkObject = SHIP_RAMP_CYCLES;
    ship->Work = UNIT_NO_WORK;
}

void ShipFireAt(TUnit* ship, float x, float y, std::uint8_t arrived, std::uint8_t atBuilding)
{
    // No shot is made here; the ship is only halted and pointed at its target. A ship of type 18
    // more than 900 pixels from a target that is not a building sails on unchanged.
    if (arrived == 0) {
        if (ship->Type == 18 && atBuilding == 0 && PixelDistance(ship->X, ship->Y, x, y) > 900.0f)
            return;
        // Comes before the velocity is set below, because EndMove zeroes it.
        EndMove(ship, false);
    }
    const float dx = x - ship->X, dy = y - ship->Y;
    const float heading = ShipVelocityHeading(dx, dy);
    float diff = std::fabs(heading - ship->Heading);
    // Takes the shorter way round: headings 0.1 and 6.2 differ by 6.1, which becomes 0.18. That is
    // under the limit of 13.5 degrees, so the ship need not turn.
    diff = std::min(diff, kTwoPi - diff);
    if (diff > 0.23561947f) {
        // A velocity along the target heading: the turn steps turn the ship; being arrived, it
        // does not move.
        const float len = std::sqrt(dx * dx + dy * dy);
        // The length is fixed at 10: a target 300 right and 400 down gives (6, 8).
        ship->VX = len > 0.0f ? 10.0f * dx / len : 0.0f;
        ship->VY = len > 0.0f ? 10.0f * dy / len : 0.0f;
    } else {
        ship->VX = ship->VY = 0.0f;
    }
}

// --- orders' ship steps ---

void StepTowardTarget(TUnit* ship)
{
    if (ship == nullptr || ship->Basic == nullptr)
        return;
    // While m_bHold is set nothing is planned and the present leg is kept.
    if (ship->m_bHold == 0 && !FreeShipPointToward(ship)) {
        // The old leg did not lead to the goal itself, so the move is handed to GoToPoint with the
        // same goal.
        if (PixelDistance(ship->StepX, ship->StepY, ship->GoalX, ship->GoalY) > 1.0f) {
            GoToPoint(ship, ship->GoalX, ship->GoalY, 1);
            return;
        }
        if (ship->m_PathRetries < kMaxRetries) {
            ++ship->m_PathRetries;
            SetVelocityToWaypoint(ship);
            // MakeMoveShip counts this down without sailing and then calls here again, because the
            // retry count is no longer zero.
            ship->WaitCount = kRetryWait;
            return;
        }
        // The goal stays out of reach: the ship gives up and its move ends with its event.
        ship->m_PathRetries = 0;
        // Path, goal and velocity are settled before ShipStop, so its event meets a ship already
        // at rest at its goal.
        ClearPath(ship);
        ship->StepX = ship->GoalX = ship->X;
        ship->StepY = ship->GoalY = ship->Y;
        ship->VX = ship->VY = 0.0f;
        ShipStop(ship);
        return;
    }
    // A plan that succeeds clears the count, so only failures in a row lead to giving up.
    ship->m_PathRetries = 0;
    SetVelocityToWaypoint(ship);
    ShipSetUnderway(ship);
    ship->StopAtEnd = 0;
}

void ShipMoveStep(TUnit* ship)
{
    StepTowardTarget(ship);
}

namespace {
// Unlike EndMove this leaves the work state and the waves alone and raises no event.
void StopHere(TUnit* ship)
{
    ClearPath(ship);
    ship->StepX = ship->GoalX = ship->X;
    ship->StepY = ship->GoalY = ship->Y;
    ship->VX = ship->VY = 0.0f;
}
} // namespace

void FreePixelCoordForShip(TUnit* ship)
{
    const TShipGrid* grid = Grid();
    if (ship == nullptr || grid == nullptr)
        return;
    if (grid->TestPixelForShip(kFreeWaterKind, ship->GoalX, ship->GoalY))
        return;
    const float dx = ship->X - ship->GoalX, dy = ship->Y - ship->GoalY;
    // The number of one-pixel steps to search from the goal back toward the ship. At 1000 pixels a
    // transport tries 200 points and another ship 10.
    const float d = std::sqrt(dx * dx + dy * dy) * (ship->Type == UNIT_TYPE_TRANSPORT_SHIP ? 0.2f : 0.01f);
    const bool transport = ship->Type == UNIT_TYPE_TRANSPORT_SHIP;
    // Fewer than two steps are not worth a search: a transport within 10 pixels of its goal, or
    // another ship within 200, stays where it is. This also keeps the division by len below away
    // from zero.
    if (d < 2.0f) {
        StopHere(ship);
        if (transport) {
            // The offset runs from goal to ship, so this point lies behind the ship, a tenth of
            // the distance farther from the goal.
            ship->m_ShipGoalX = ship->X + dx * 0.1f;
            ship->m_ShipGoalY = ship->Y + dy * 0.1f;
        }
        return;
    }
    const float len = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / len, uy = dy / len;
    float x = ship->GoalX, y = ship->GoalY;
    const int steps = static_cast<int>(d);
    for (int i = 0; i < steps; ++i) {
        x += ux;
        y += uy;
        const std::uint8_t v = grid->IsPixelFreeForShip(kFreeWaterKind, x, y) ? 0 : grid->GetPixelCellForShip(x, y);
        // A ship cell is accepted within 200 pixels of the ship, where the ship's own claim may be
        // what marks it.
        if (v == 0 || (v == kCellShip && PixelDistance(ship->X, ship->Y, x, y) < 200.0f)) {
            ship->StepX = ship->GoalX = x;
            ship->StepY = ship->GoalY = y;
            if (transport) {
                // One pixel back along the search, on the side of the old goal.
                ship->m_ShipGoalX = x - ux;
                ship->m_ShipGoalY = y - uy;
            }
            return;
        }
    }
    StopHere(ship);
}

bool ShipGoalIsFreeWater(const TUnit* ship)
{
    const TShipGrid* grid = Grid();
    return ship != nullptr && grid != nullptr && grid->IsPixelFreeForShip(10, ship->GoalX, ship->GoalY);
}

bool ShipRoomAt(float x, float y, std::int32_t radius)
{
    const TShipGrid* grid = Grid();
    std::int32_t c = 0, r = 0;
    // Without water nothing of the ships' grid stands in the way.
    if (grid == nullptr)
        return true;
    if (!PointCell(*grid, x, y, c, r))
        return false;
    // The square has 2 * radius + 1 cells a side, so radius 2 tests 25 cells. The clamp bounds the
    // work and turns a negative radius into the centre cell alone.
    radius = std::clamp(radius, 0, 64);
    for (std::int32_t j = r - radius; j <= r + radius; ++j)
        for (std::int32_t i = c - radius; i <= c + radius; ++i)
            if (grid->CellValue(i, j) != SHIP_CELL_FREE)
                return false;
    return true;
}

// --- the per-cycle handler ---

namespace {

void PlanNextLeg(TUnit* ship)
{
    // With the leg set to the goal, a failed plan in StepTowardTarget goes to its waiting retries
    // and not to GoToPoint.
    ship->StepX = ship->GoalX;
    ship->StepY = ship->GoalY;
    StepTowardTarget(ship);
}

void Advance(TUnit* ship, float sx, float sy)
{
    ship->X += sx;
    ship->Y += sy;
}

// Whether the step would bring the ship's hull onto another ship's hull while closing on it. The
// grid's tags and the yield test leave a ship free to sail into a neighbour that crosses its bow
// from the side; this keeps hulls apart. A ship moving away from another is never held.
bool StepMeetsHull(TUnit* ship, float sx, float sy)
{
    const float nx = ship->X + sx, ny = ship->Y + sy;
    TShipQuad next{};
    bool made = false;
    for (const TUnit* o : g_ShipUnits) {
        if (o == ship || !Alive(o))
            continue;
        const float now = Dist(ship, o);
        // A step that does not shorten the distance is let through, so ships whose hulls already
        // overlap can still part.
        if (now > 600.0f || PixelDistance(nx, ny, o->X, o->Y) >= now)
            continue;
        if (!made) {
            // ShipHullOutline reads the position from the ship, so the ship is put at the next
            // point for the call and must be put back at once. The outline is built once, and only
            // if some ship is near enough to need it.
            const float x = ship->X, y = ship->Y;
            ship->X = nx;
            ship->Y = ny;
            next = ShipHullOutline(ShipShapeOf(ship), ship);
            ship->X = x;
            ship->Y = y;
            made = true;
        }
        if (ShipQuadsIntersect(next, ShipHullOutline(ShipShapeOf(o), o)))
            return true;
    }
    return false;
}

void Targets(TUnit* ship, bool arrived)
{
    // A player number outside the table falls back to slot 0 so that the range look-up stays in
    // bounds.
    const std::uint8_t owner = ship->Player < UNIT_PLAYERS ? ship->Player : 0;
    const float range = static_cast<float>(ship->Basic->Range[owner]);
    // A unit target goes before a building. In range the ship is halted and turned; out of range
    // the attack order is given again, and since this runs every cycle the ship follows a target
    // that moves.
    if (TUnit* t = ship->AttackUnit) {
        if (t->Dead == 0) {
            if (PixelDistance(ship->X, ship->Y, t->X, t->Y) <= range)
                ShipFireAt(ship, t->X, t->Y, arrived ? 1 : 0, 0);
            else
                OrderAttackUnit(ship, t, 1);
        } else {
            CancelOrderAndStop(ship);
        }
    } else if (THouse* h = ship->HouseAttack) {
        if (h->Destroyed == 0) {
            const TFloatPoint c = HouseCentre(h);
            if (PixelDistance(ship->X, ship->Y, c.x, c.y) <= range)
                ShipFireAt(ship, c.x, c.y, arrived ? 1 : 0, 1);
            else
                AttackHouse(ship, ship, h, 0, 0);
        } else {
            CancelOrderAndStop(ship);
        }
    }
}

void RefreshPlace(TUnit* ship)
{
    const plat::Point cell = PixelToFlatCell(ship->X, ship->Y);
    // The unit is relisted only when its cell changed, and never for a negative cell.
    if (cell.x >= 0 && cell.y >= 0 && (cell.x != ship->MapX || cell.y != ship->MapY))
        MoveUnitToCell(cell.x, cell.y, ship);
    GetObjectAt(ship);
}

// Steps 4 to 6 of a cycle: the hold, the blocking tests and the move itself.
void Sail(TUnit* ship, bool arrived, float sx, float sy)
{
    const float speed = UnitSpeed(ship);
    const bool backing = ship->Upright == SHIP_MODE_BACKING || ship->m_ShipContact != 0;
    // During a hold the ship neither turns nor plans. It slides along its step until the leg's end
    // is within one cycle's travel, which ends the hold.
    if (ship->m_bHold != 0) {
        if (IsShipBlocked(ship))
            return;
        if (!StepMeetsHull(ship, sx, sy))
            Advance(ship, sx, sy);
        if (PixelDistance(ship->X, ship->Y, ship->StepX, ship->StepY) <= speed)
            ship->m_bHold = 0;
        return;
    }
    if (!arrived) {
        const TShipGrid* grid = Grid();
        std::uint8_t value = 0;
        const TOwnCells own = grid != nullptr ? OwnCells(*grid, ship) : TOwnCells{};
        if (grid != nullptr && !NextPointFree(own, *grid, ship->X + sx, ship->Y + sy, value)) {
            const float wanted = ShipVelocityHeading(ship->VX, ship->VY);
            const float left = ShipWrapAngle(wanted - ship->Heading);
            // The water ahead matters only once the ship points nearly along its course; while it
            // is still turning, the next point is not where it will go.
            if (left < ship->Basic->TurnStep) {
                if (value == kCellClosed) {
                    PlanNextLeg(ship);
                    return;
                }
                if (IsShipBlocked(ship)) {
                    std::uint8_t ahead = 0;
                    // Looks ten steps ahead: a step of (3, 4) probes a point 50 pixels away. If
                    // that point is free, the ship carries on despite the occupied cell in front.
                    if (!NextPointFree(own, *grid, ship->X + sx * 10.0f, ship->Y + sy * 10.0f, ahead)) {
                        // The draw decides between lying still for this cycle and planning round
                        // the obstacle; either way the ship does not move now.
                        if (RandomDraw() > 4999) {
                            WavesIdle(ship);
                            ship->m_pContactUnit = nullptr;
                        } else {
                            PlanNextLeg(ship);
                        }
                        return;
                    }
                }
            }
        }
    }
    // The draw stands last in the condition, so only a transport with riders takes a number. About
    // one cycle in five passes.
    if (ship->Type == UNIT_TYPE_TRANSPORT_SHIP && ship->m_PassengerCount > 0 && ship->m_pPassengers != nullptr
        && RandomDraw() % 5 == 1) {
        // The riders go with the ship: their point is the ship's, so the cell they are listed in
        // and the point they stand on agree.
        for (std::uint16_t i = 0; i < ship->m_PassengerCount && i < ship->PassengerCapacity(); ++i)
            if (TUnit* p = ship->m_pPassengers[i]) {
                p->X = ship->X;
                p->Y = ship->Y;
                MoveUnitToCell(ship->MapX, ship->MapY, p);
            }
    }
    if (arrived) {
        // An arrived ship can still hold a velocity from ShipFireAt, and this turns it toward its
        // target on the spot.
        ShipTurnStep(ship);
        WavesIdle(ship);
        return;
    }
    const float toGoal = PixelDistance(ship->X, ship->Y, ship->StepX, ship->StepY);
    // Within two cycles' travel the leg counts as finished: at speed 8 that is 16 pixels, so the
    // ship does not overshoot the point.
    if (toGoal > 2.0f * speed) {
        // A backing ship keeps its heading, because its velocity still points the forward way and
        // a turn step would swing it round.
        if (backing) {
            if (!StepMeetsHull(ship, sx, sy))
                Advance(ship, sx, sy);
        } else if (!ShipTurnStep(ship) && !StepMeetsHull(ship, sx, sy)) {
            Advance(ship, sx, sy);
        }
        return;
    }
    // More than 100 pixels left means that only a leg of a detour is done. Anything nearer counts
    // as the end of the whole move.
    if (PixelDistance(ship->StepX, ship->StepY, ship->GoalX, ship->GoalY) > 100.0f) {
        PlanNextLeg(ship);
        return;
    }
    EndMove(ship, true);
}

} // namespace

void MakeMoveShip(TUnit* ship)
{
    if (ship == nullptr || ship->Basic == nullptr)
        return;
    // In this work state the ship neither waits nor sails; its target and map place are still kept
    // up to date below.
    if (ship->Work != kWorkShip) {
        ship->UpdateTowers();
        if (ship->WaitCount != 0) {
            if (--ship->WaitCount == 0) {
                WavesMoving(ship);
                if (ship->m_PathRetries != 0)
                    StepTowardTarget(ship);
            }
        } else {
            // Taken before Sail, which can change both the position and the goal.
            const bool arrived = PixelDistance(ship->X, ship->Y, ship->GoalX, ship->GoalY) < 1.0f;
            float sx = ship->VX, sy = ship->VY;
            if (ship->Upright == SHIP_MODE_BACKING) {
                // Only the local step is reversed. VX and VY keep the forward course, from which
                // the heading is worked out.
                sx = -sx;
                sy = -sy;
                ship->m_ShipContact = 0;
            }
            if (ship->Work == SHIP_WORK_STOPPING) {
                if (ship->WorkObject > 0)
                    --ship->WorkObject;
                if (ship->WorkObject == 0) {
                    ship->Work = UNIT_NO_WORK;
                    // A backing ship had its contact cleared above, so its stop ends forward with
                    // the event; only a ship that was going forward into a contact changes to
                    // backing here.
                    if (ship->m_ShipContact != 0) {
                        ship->Upright = SHIP_MODE_BACKING;
                        ShipSetUnderway(ship);
                    } else {
                        ship->Upright = SHIP_MODE_FORWARD;
                        EventUnitEndMove(ship);
                    }
                    ship->m_ShipContact = 0;
                } else {
                    // The step shrinks with the cycles left: 10 give half of it, 5 a quarter.
                    sx *= static_cast<float>(ship->WorkObject) * 0.05f;
                    sy *= static_cast<float>(ship->WorkObject) * 0.05f;
                }
            } else if (ship->Work == SHIP_WORK_STARTING) {
                if (ship->WorkObject > 0)
                    --ship->WorkObject;
                if (ship->WorkObject == 0) {
                    ship->Work = UNIT_NO_WORK;
                } else {
                    // The opposite ramp, growing with the cycles done: 5 give a quarter of the
                    // step. At zero the step is left whole.
                    const float f = static_cast<float>(SHIP_RAMP_CYCLES - ship->WorkObject) * 0.05f;
                    sx *= f;
                    sy *= f;
                }
            } else {
                ship->m_ShipContact = 0;
            }
            Sail(ship, arrived, sx, sy);
        }
    }
    // Arrival is measured again because Sail may have moved the ship or ended its move.
    if (ship->Dead == 0)
        Targets(ship, PixelDistance(ship->X, ship->Y, ship->GoalX, ship->GoalY) < 1.0f);
    RefreshPlace(ship);
}

// --- the ship list ---

void ShipListInit()
{
    // The list is the game's: the units' reset emptied it, and the ships the mission or the save
    // made since are in it. A game lists its ships in the order they were made, a save's ships were
    // made in the save's order; their ids, given as ships are made, put them back in the game's.
    std::stable_sort(g_ShipUnits.begin(), g_ShipUnits.end(), [](const TUnit* a, const TUnit* b) {
        // Ids are compared as unsigned, so a negative one sorts after all the positive ones. Equal
        // ids keep their present order.
        return static_cast<std::uint32_t>(a->m_UniqueId) < static_cast<std::uint32_t>(b->m_UniqueId);
    });
}

// A ship is drawn by its unit type in the merged pass, like every other unit, and moved by the game
// cycle: the list holds nothing for a frame to clear or to step.
void ShipListClear() {}

void ShipListStep() {}

// Empties the list only; the units it pointed to are not destroyed here.
void ShipListFree()
{
    g_ShipUnits.clear();
}
