/*
 * Paints the sample buildings in code and packs the pictures into .les archives.
 * WriteBuildingGraphics walks two type tables, BuildHouseArchiveEntries has DrawPhase paint the
 * finished, construction and ruin pictures of a type, and AddPhase encodes each of them. A picture
 * is a Canvas that the drawing functions fill through FillPolygon and Put; a later pixel replaces
 * an earlier one with no depth test, so the order of the calls decides what hides what. Positions
 * come from a Plan, the four footprint corners on screen with y growing downwards. Surface
 * variation comes from Noise, which depends on its arguments alone.
 */
#include "building_graphics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "span_images.h"

namespace sampledata {

namespace {

// Channels are plain ints because shading and noise may push them below 0 or above 255;
// Canvas::Put clamps them when the pixel is stored.
struct Rgb {
    int r, g, b;
};

// How one building type looks: walls, roof and the details that tell it apart.
struct HouseLook {
    int wallHeight;  // pixels
    // A flat roof is painted at wall height whatever this says; the value still counts when
    // DrawPhase fits the building into the sprite and when it sizes the tower.
    int roofHeight;  // pixels above the wall top
    int roofStyle;   // 0 gable, 1 flat with parapet, 2 pyramid
    Rgb wall;
    Rgb roof;
    int chimneys;    // tall stacks at the back
    bool tower;      // a narrow tower rising from the middle
    bool slits;      // firing slits instead of windows
};

// Neutral buildings number their types separately, so the same t.type gives a different look in
// each switch. The neutral switch returns on every path, its default included, and never falls
// through to the second one. A type without a case of its own gets the default look of its switch.
HouseLook LookOf(const SampleHouseType& t, bool neutral)
{
    const Rgb brick{150, 72, 52}, stone{150, 146, 132}, concrete{128, 128, 118}, timber{128, 92, 56},
        plaster{196, 184, 150};
    const Rgb slate{70, 76, 92}, tile{160, 64, 40}, copper{84, 140, 116}, tar{52, 50, 48}, thatch{190, 160, 80};
    if (neutral) {
        switch (t.type) {
        case 0: return {10, 34, 2, thatch, thatch, 0, false, false};
        case 1: return {14, 16, 2, stone, tile, 0, false, false};
        case 2: return {34, 30, 0, plaster, thatch, 1, false, false};
        case 3: return {30, 20, 2, timber, slate, 0, true, false};
        case 4: return {32, 28, 0, stone, slate, 0, true, false};
        default: return {28, 0, 1, stone, tar, 0, false, false};
        }
    }
    switch (t.type) {
    case 0: return {44, 6, 1, brick, tar, 2, false, false};         // power plant
    case 1: return {16, 6, 1, concrete, concrete, 0, false, true};  // pillbox
    case 2: return {40, 26, 2, plaster, copper, 0, false, false};   // science academy
    case 3: return {36, 10, 1, brick, tar, 1, false, false};        // artillery works
    case 4: return {34, 26, 0, brick, slate, 0, false, false};      // barracks
    case 5: return {40, 26, 0, stone, copper, 0, true, false};      // war academy
    case 6: return {42, 30, 2, stone, slate, 0, true, false};       // town hall
    case 7: return {14, 4, 1, concrete, concrete, 0, false, true};  // bunker
    case 8: return {26, 24, 0, timber, tile, 0, false, false};      // market
    case 9: return {28, 26, 0, plaster, tile, 1, false, false};     // dwelling
    case 10: return {26, 18, 0, timber, slate, 0, true, false};     // iron mine: head frame
    case 11: return {26, 18, 0, timber, tile, 0, true, false};      // gold mine
    case 12: return {24, 24, 0, timber, timber, 1, false, false};   // lumber mill
    case 13: return {20, 0, 1, tar, tar, 0, true, false};           // oil well: derrick
    case 14: return {34, 22, 2, stone, copper, 0, false, false};    // mint
    case 15: return {24, 30, 0, timber, thatch, 0, false, false};   // farm
    case 16: return {26, 26, 0, timber, slate, 0, false, false};    // stables
    case 17: return {22, 18, 0, plaster, plaster, 0, false, false}; // field hospital: tents
    case 18: return {38, 22, 0, plaster, tile, 0, false, false};    // hospital
    case 19: return {40, 14, 1, brick, slate, 3, false, false};     // tank factory
    case 20: return {30, 40, 0, concrete, slate, 0, false, false};  // air hangar
    case 21: return {70, 16, 2, timber, slate, 0, false, false};    // watchtower
    case 22: return {30, 16, 1, stone, tar, 1, true, false};        // port
    case 23: return {32, 12, 1, concrete, tar, 0, false, false};    // ordnance depot
    default: return {16, 8, 1, concrete, concrete, 0, false, true}; // howitzer emplacement
    }
}

// A deterministic hash for surface noise, so the pictures are the same on every run.
int Noise(int x, int y, int salt)
{
    // The casts to unsigned make negative coordinates and overflowing products wrap in a defined
    // way, so a pixel left of the sprite still hashes to the same value each time.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low five bits give 0..31, so the result lies in -16..15. DrawRubble and the port's
    // crates add 16 back and count on exactly this range.
    return static_cast<int>(h & 31) - 16;
}

// One picture being painted: the colour sprite with its per-pixel heights, and the player-colour
// overlay. Both pictures share size and pixel index, so one index addresses the same spot in
// either.
struct Canvas {
    int width = 0;
    int rows = 0;
    SpanPicture colour;
    SpanPicture mask; // the player-colour overlay (white where the player colour shows)

    Canvas(int w, int h)
        : width(w), rows(h)
    {
        for (SpanPicture* p : {&colour, &mask}) {
            p->width = w;
            p->rows = h;
            // A fresh canvas is fully transparent; a pixel counts as part of the sprite once Put
            // has set its opaque flag.
            p->opaque.assign(static_cast<std::size_t>(w) * h, 0);
            p->rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
            p->heights.assign(static_cast<std::size_t>(w) * h, 0);
        }
    }

    // The single way a pixel reaches the canvas. It replaces colour, height and overlay together,
    // so the last call for a spot wins in all three. Points outside the canvas are dropped, which
    // lets callers draw past the edges without checks of their own.
    void Put(int x, int y, Rgb c, int height, bool playerColour = false)
    {
        if (x < 0 || y < 0 || x >= width || y >= rows)
            return;
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        colour.opaque[i] = 1;
        colour.rgb[i * 3] = static_cast<std::uint8_t>(std::clamp(c.r, 0, 255));
        colour.rgb[i * 3 + 1] = static_cast<std::uint8_t>(std::clamp(c.g, 0, 255));
        colour.rgb[i * 3 + 2] = static_cast<std::uint8_t>(std::clamp(c.b, 0, 255));
        colour.heights[i] = static_cast<std::uint16_t>(std::max(height, 0));
        // Written for ordinary pixels too: when something is painted over a flag or band, the
        // overlay there has to go, or the player colour would show through what now covers it.
        mask.opaque[i] = playerColour ? 1 : 0;
        if (playerColour) {
            mask.rgb[i * 3] = mask.rgb[i * 3 + 1] = mask.rgb[i * 3 + 2] = 255;
            mask.heights[i] = colour.heights[i];
        }
    }
};

// A point on screen in pixels, kept fractional so that edges are rounded once, in FillPolygon.
struct P {
    double x, y;
};

// Noise is added after the light factor, so dark faces get as much grain as bright ones. The
// result may leave 0..255 and can be shaded again before Put clamps it.
Rgb Shade(Rgb c, double light, int noise)
{
    return {static_cast<int>(c.r * light) + noise, static_cast<int>(c.g * light) + noise,
            static_cast<int>(c.b * light) + noise};
}

// Fills a convex polygon; paint decides each pixel's colour (and whether it is drawn).
template <class Paint>
void FillPolygon(Canvas& cv, const std::vector<P>& poly, Paint paint)
{
    double top = 1e9, bottom = -1e9;
    for (const P& p : poly) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    for (int y = std::max(0, static_cast<int>(std::floor(top))); y <= std::min(cv.rows - 1, static_cast<int>(bottom)); ++y) {
        const double sy = y + 0.5;
        // A row that no edge crosses keeps these values, so its span is empty and nothing is
        // painted.
        double left = 1e9, right = -1e9;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const P& a = poly[i];
            const P& b = poly[(i + 1) % poly.size()];
            // Half-open test: an edge owns its upper end but not its lower one, so a corner shared
            // by two edges is not missed or counted twice on the same side. Horizontal edges never
            // pass, which also keeps the division below from dividing by zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                const double x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // A pixel belongs to the span when its centre lies in [left, right). With left 2.0 and
        // right 5.0 this paints x = 2, 3 and 4. Polygons that share an edge therefore meet without
        // a gap or a doubled column.
        for (int x = std::max(0, static_cast<int>(std::ceil(left - 0.5))); x < std::min(cv.width, static_cast<int>(std::ceil(right - 0.5))); ++x)
            paint(x, y);
    }
}

// The ground plan: the front corner F, and the steps along the rows (north-east) and cells
// (north-west) of the footprint.
struct Plan {
    P front, right, left, back;
};

// One step along the rows moves 48 right and 24 up, one along the cells 48 left and 24 up. The
// front corner is shifted so that the footprint is centred: with 3 rows and 2 cells it sits 24
// left of the middle, and the plan reaches 120 pixels to either side. Four pixel rows stay free
// below it.
Plan PlanOf(const SampleHouseType& t, int width, int rows)
{
    const double cx = width / 2.0 - (t.rows - t.cells) * 24.0;
    const P f{cx, rows - 4.0};
    return {f, {f.x + t.rows * 48.0, f.y - t.rows * 24.0}, {f.x - t.cells * 48.0, f.y - t.cells * 24.0},
            {f.x + t.rows * 48.0 - t.cells * 48.0, f.y - (t.rows + t.cells) * 24.0}};
}

// Screen y grows downwards, so rising by h means subtracting it.
P Up(P p, double h)
{
    return {p.x, p.y - h};
}

P Lerp(P a, P b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Walls: the two faces the viewer sees, lit from the left, with windows or slits and a player
// band under the eaves.
void DrawWalls(Canvas& cv, const Plan& pl, double height, const HouseLook& look, bool band, bool charred, int salt)
{
    const auto face = [&](P a, P b, double light, int faceSalt) {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        FillPolygon(cv, {a, b, Up(b, height), Up(a, height)}, [&](int x, int y) {
            // Where the column lies along the edge, 0 at a and 1 at b. This needs a and b to
            // differ in x, which holds for both faces as long as the footprint has at least one
            // row and one cell.
            const double t = std::clamp((x + 0.5 - a.x) / (b.x - a.x), 0.0, 1.0);
            const double baseY = a.y + (b.y - a.y) * t;
            const double above = baseY - (y + 0.5);
            const int h = static_cast<int>(above);
            Rgb c = Shade(look.wall, light, Noise(x, y, salt + faceSalt) / 2);
            // Courses of brick or stone.
            if (static_cast<int>(above) % 6 == 0)
                c = Shade(c, 0.85, 0);
            const double along = t * len;
            const bool windowRow = look.slits ? (above > height * 0.55 && above < height * 0.7)
                                              : (above > height * 0.35 && above < height * 0.7);
            // Windows are 11 pixels wide in a 24 pixel rhythm and slits 12 in 28, measured along
            // the edge. The limits of 8 pixels from either end keep openings off the corners.
            const bool windowCol = look.slits ? (static_cast<int>(along) % 28 < 12) : (static_cast<int>(along) % 24 > 12);
            if (!charred && windowRow && windowCol && along > 8 && along < len - 8)
                c = look.slits ? Rgb{20, 20, 22} : Rgb{70 + Noise(x, 1, 3) / 2, 90, 120};
            // Soot is darkest at the foot: the factor grows from 0.45 there to 0.65 at the top.
            // The max keeps a wall of no height from dividing by zero.
            if (charred)
                c = Shade(c, 0.45 + 0.2 * (above / std::max(height, 1.0)), Noise(x, y, 9));
            // Four pixels just under the wall top. They are painted near white and also go into
            // the overlay.
            const bool isBand = band && above > height - 5 && above <= height - 1;
            if (isBand)
                c = {235, 235, 235};
            cv.Put(x, y, c, h, isBand);
        });
    };
    face(pl.left, pl.front, 1.0, 1);
    face(pl.front, pl.right, 0.68, 2);
}

// Paints the roof over walls that already stand, starting from the footprint raised to wall
// height. Faces on the far side go first so that the near ones cover them.
void DrawRoof(Canvas& cv, const Plan& pl, double wall, const HouseLook& look, int salt)
{
    const P f = Up(pl.front, wall), r = Up(pl.right, wall), l = Up(pl.left, wall), b = Up(pl.back, wall);
    const auto paintFlat = [&](double light, double lift) {
        // light and lift are captured by value because they are parameters of the outer lambda and
        // are gone once it returns; the rest lives as long as DrawRoof.
        return [&, light, lift](int x, int y) {
            Rgb c = Shade(look.roof, light, Noise(x, y, salt) / 2);
            if ((x + y) % 9 == 0)
                c = Shade(c, 0.9, 0);
            cv.Put(x, y, c, static_cast<int>(wall + lift));
        };
    };
    if (look.roofStyle == 1 || look.roofHeight == 0) {
        FillPolygon(cv, {f, r, b, l}, paintFlat(0.9, 0));
        // A parapet along the front edges.
        FillPolygon(cv, {l, f, Up(f, 4), Up(l, 4)}, paintFlat(0.75, 2));
        FillPolygon(cv, {f, r, Up(r, 4), Up(f, 4)}, paintFlat(0.55, 2));
        return;
    }
    const double rh = look.roofHeight;
    if (look.roofStyle == 2) {
        // The apex stands over the middle of the footprint. All four slopes store the height
        // halfway up the roof, not one that changes by pixel: a wall of 40 with a roof of 26 gives
        // 53.
        const P apex = Up(Lerp(f, b, 0.5), rh);
        FillPolygon(cv, {l, b, apex}, paintFlat(0.8, rh / 2));
        FillPolygon(cv, {b, r, apex}, paintFlat(0.6, rh / 2));
        FillPolygon(cv, {l, f, apex}, paintFlat(1.05, rh / 2));
        FillPolygon(cv, {f, r, apex}, paintFlat(0.72, rh / 2));
        return;
    }
    // Gable: the ridge runs along the longer side.
    const bool alongRows = std::hypot(r.x - f.x, r.y - f.y) >= std::hypot(l.x - f.x, l.y - f.y);
    if (alongRows) {
        // The ridge joins the middles of the two short sides, raised by the roof height. The far
        // slope is painted first, then the near one, then the visible gable triangle in the wall's
        // colour and light, so that it reads as part of the wall below.
        const P r0 = Up(Lerp(f, l, 0.5), rh), r1 = Up(Lerp(r, b, 0.5), rh);
        FillPolygon(cv, {l, b, r1, r0}, paintFlat(0.85, rh / 2));
        FillPolygon(cv, {f, r, r1, r0}, paintFlat(0.7, rh / 2));
        FillPolygon(cv, {l, f, r0}, [&](int x, int y) { cv.Put(x, y, Shade(look.wall, 1.0, Noise(x, y, salt)), static_cast<int>(wall)); });
    } else {
        const P r0 = Up(Lerp(f, r, 0.5), rh), r1 = Up(Lerp(l, b, 0.5), rh);
        FillPolygon(cv, {r, b, r1, r0}, paintFlat(0.6, rh / 2));
        FillPolygon(cv, {f, l, r1, r0}, paintFlat(1.0, rh / 2));
        FillPolygon(cv, {f, r, r0}, [&](int x, int y) { cv.Put(x, y, Shade(look.wall, 0.68, Noise(x, y, salt)), static_cast<int>(wall)); });
    }
}

// A box seen from its front corner, with base as the centre of its floor: the floor is w wide and
// w / 2 deep on screen. Just the two near faces are painted, no lid. The stored height is the
// box's own h, without the height of whatever it stands on.
void DrawBox(Canvas& cv, P base, double w, double h, Rgb colour, int salt, bool player = false)
{
    FillPolygon(cv, {{base.x - w / 2, base.y}, {base.x, base.y + w / 4}, {base.x, base.y + w / 4 - h}, {base.x - w / 2, base.y - h}},
                [&](int x, int y) { cv.Put(x, y, Shade(colour, 1.0, Noise(x, y, salt)), static_cast<int>(h), player); });
    FillPolygon(cv, {{base.x, base.y + w / 4}, {base.x + w / 2, base.y}, {base.x + w / 2, base.y - h}, {base.x, base.y + w / 4 - h}},
                [&](int x, int y) { cv.Put(x, y, Shade(colour, 0.65, Noise(x, y, salt)), static_cast<int>(h), player); });
}

void DrawFlag(Canvas& cv, P foot)
{
    for (int i = 0; i < 22; ++i)
        cv.Put(static_cast<int>(foot.x), static_cast<int>(foot.y) - i, {60, 50, 40}, 40 + i);
    // The cloth hangs from the pole's top and narrows by a pixel every two rows, from 12 wide to
    // 9. It goes into the overlay; the pole does not.
    for (int r = 0; r < 8; ++r)
        for (int c = 1; c <= 12 - r / 2; ++c)
            cv.Put(static_cast<int>(foot.x) + c, static_cast<int>(foot.y) - 21 + r, {240, 240, 240}, 60, true);
}

// Scaffolding poles and planks around a building going up.
void DrawScaffold(Canvas& cv, const Plan& pl, double height)
{
    const Rgb wood{150, 110, 60};
    for (const P& p : {pl.left, pl.front, pl.right, Lerp(pl.left, pl.front, 0.5), Lerp(pl.front, pl.right, 0.5)})
        for (int i = 0; i < static_cast<int>(height) + 10; ++i)
            cv.Put(static_cast<int>(p.x), static_cast<int>(p.y) - i + 2, Shade(wood, 1.0, Noise(i, 0, 7) / 3), i);
    // A plank level every 12 pixels, starting 8 above the ground and ending less than 8 above the
    // wall.
    for (double level = 8; level < height + 8; level += 12)
        for (const auto& [a, b] : {std::pair{pl.left, pl.front}, std::pair{pl.front, pl.right}})
            for (double t = 0; t <= 1.0; t += 0.005) {
                const P p = Up(Lerp(a, b, t), level);
                cv.Put(static_cast<int>(p.x), static_cast<int>(p.y) + 2, {120, 86, 48}, static_cast<int>(level));
            }
}

// Scatters small heaps over the plan. Place, size and colour all come from Noise of the heap's
// number and salt, so another salt gives another arrangement.
void DrawRubble(Canvas& cv, const Plan& pl, int salt, int amount)
{
    for (int i = 0; i < amount; ++i) {
        // Noise plus 16 is 0..31, so u and v run from 0 to 31/32 and a heap's foot stays within
        // the plan.
        const double u = (Noise(i, 1, salt) + 16) / 32.0;
        const double v = (Noise(i, 2, salt) + 16) / 32.0;
        const P p = Lerp(Lerp(pl.front, pl.right, u), Lerp(pl.left, pl.back, u), v);
        // Sizes run from 3 to 8. A heap of size 8 is 17 pixels wide at the foot and 9 at the top,
        // and gets lighter as it rises.
        const int size = 3 + (Noise(i, 3, salt) + 16) / 6;
        const Rgb c{90 + Noise(i, 4, salt), 80 + Noise(i, 4, salt), 70 + Noise(i, 5, salt)};
        for (int dy = -size; dy <= 0; ++dy)
            for (int dx = -size + (-dy) / 2; dx <= size - (-dy) / 2; ++dx)
                cv.Put(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy, Shade(c, 0.8 + 0.04 * (-dy), Noise(dx, dy, i)), -dy);
    }
}

// The building stands on its footprint with a yard around it.
Plan Inset(const Plan& p, double scale)
{
    const P c = Lerp(p.front, p.back, 0.5);
    const auto in = [&](P q) { return P{c.x + (q.x - c.x) * scale, c.y + (q.y - c.y) * scale}; };
    return {in(p.front), in(p.right), in(p.left), in(p.back)};
}

// One phase drawn: which state, how far built.
Canvas DrawPortPhase(const SampleHouseType& t, int state, int variant);

// state 0 is the finished building, 1 a construction stage and 2 a ruin; variant picks the stage
// or the degree of ruin. The port is sent away first, before the rule for the last stage, because
// DrawPortPhase handles that stage itself.
Canvas DrawPhase(const SampleHouseType& t, bool neutral, int state, int variant)
{
    if (!neutral && t.type == 22)
        return DrawPortPhase(t, state, variant);
    // A worker's building keeps the picture of its last construction stage once it is finished
    // (only a loaded game picks the finished picture), so that stage is the building complete.
    if (state == 1 && variant == kSampleHouseConstructionStages - 1)
        return DrawPhase(t, neutral, 0, 0);
    Canvas cv(t.width, t.height);
    HouseLook look = LookOf(t, neutral);
    const Plan ground = PlanOf(t, t.width, t.height);
    const Plan pl = Inset(ground, 0.8);
    // Walls, roof, tower and flag must stay inside the sprite.
    const double room = pl.back.y - 24.0 - (look.tower ? 30.0 : 0.0);
    if (look.wallHeight + look.roofHeight > room && room > 8) {
        // Wall and roof shrink by the same factor, so proportions hold. For a wall of 42 and a
        // roof of 30 in a room of 46 the factor is about 0.64, giving 26 and 19; cutting to whole
        // pixels keeps the sum within the room. With a room of 8 or less the heights stay as they
        // are and Put drops what falls outside.
        const double k = room / (look.wallHeight + look.roofHeight);
        look.wallHeight = static_cast<int>(look.wallHeight * k);
        look.roofHeight = static_cast<int>(look.roofHeight * k);
    }
    const int salt = t.type * 31 + (neutral ? 7 : 0);
    // A trodden ground patch under every phase anchors the building on the map.
    FillPolygon(cv, {ground.front, ground.right, ground.back, ground.left}, [&](int x, int y) {
        cv.Put(x, y, {110 + Noise(x, y, 5) / 2, 98 + Noise(x, y, 6) / 2, 70}, 0);
    });
    const bool player = !neutral;
    if (state == 1) { // construction stages
        // The walls rise by an equal share per stage.
        const double built = look.wallHeight * (variant + 1) / static_cast<double>(kSampleHouseConstructionStages);
        DrawWalls(cv, pl, built, look, false, false, salt);
        // The stage before the last also gets a roof at half its height, set on the walls as far
        // as they are built.
        if (variant == kSampleHouseConstructionStages - 2) {
            HouseLook open = look;
            open.roofHeight = look.roofHeight / 2;
            DrawRoof(cv, pl, built, open, salt);
        }
        DrawScaffold(cv, pl, built);
        if (player)
            DrawFlag(cv, pl.front);
        return cv;
    }
    if (state == 2) { // ruins
        // The first ruin keeps 45 percent of the wall under 40 heaps, the later one 12 percent
        // under 70: a wall of 40 is left at 18 or 4.8.
        const double left = variant == 0 ? look.wallHeight * 0.45 : look.wallHeight * 0.12;
        DrawWalls(cv, pl, left, look, false, true, salt);
        DrawRubble(cv, pl, salt + variant, variant == 0 ? 40 : 70);
        return cv;
    }
    DrawWalls(cv, pl, look.wallHeight, look, player, false, salt);
    for (int i = 0; i < look.chimneys; ++i) {
        // Stacks are spaced evenly along a line across the back half: one stands in the middle,
        // two at a third and two thirds. They start 6 pixels below the wall top and are painted
        // before the roof, which covers their feet where it overlaps them.
        const P foot = Up(Lerp(Lerp(pl.left, pl.back, 0.5), Lerp(pl.right, pl.back, 0.5), (i + 1.0) / (look.chimneys + 1)),
                          look.wallHeight - 6);
        DrawBox(cv, foot, 12, 40, {120, 60, 46}, salt + i);
    }
    DrawRoof(cv, pl, look.wallHeight, look, salt);
    // From here on things stand over the middle of the roof, so they follow DrawRoof. The tower
    // rises 30 above the roof height, and the flag is planted at its top, or at roof height
    // without one.
    const P centre = Up(Lerp(pl.front, pl.back, 0.5), look.wallHeight);
    if (look.tower)
        DrawBox(cv, {centre.x, centre.y + 6}, 22, look.roofHeight + 30, Shade(look.wall, 0.9, 0), salt + 3);
    if (player)
        DrawFlag(cv, Up(centre, look.tower ? look.roofHeight + 30 : look.roofHeight));
    return cv;
}

// ---- the port: a stone quay over the shore, a basin with a moored hull, cranes and a warehouse --

// A point of the footprint: u along the rows (front towards right), v along the cells (front
// towards left), both 0..1.
P At(const Plan& g, double u, double v)
{
    return {g.front.x + (g.right.x - g.front.x) * u + (g.left.x - g.front.x) * v,
            g.front.y + (g.right.y - g.front.y) * u + (g.left.y - g.front.y) * v};
}

// Cuts a smaller plan out of g. u0 must be below u1 and v0 below v1, or front and back change
// places and the faces come out wrong.
Plan SubPlan(const Plan& g, double u0, double v0, double u1, double v1)
{
    return {At(g, u0, v0), At(g, u1, v0), At(g, u0, v1), At(g, u1, v1)};
}

P Lift(P p, double h)
{
    return {p.x, p.y - h};
}

// The deck's height in pixels. What stands on the quay has its footprint points lifted by this
// first.
constexpr double kQuayHeight = 8;

// The quay's deck of dressed stone slabs with its sea-stained face along the two near sides.
void DrawQuay(Canvas& cv, const Plan& g, bool charred)
{
    const Rgb face{96, 92, 84}, slab{150, 146, 134};
    const auto paintFace = [&](P a, P b, double light) {
        FillPolygon(cv, {a, b, Lift(b, kQuayHeight), Lift(a, kQuayHeight)}, [&](int x, int y) {
            const double t = std::clamp((x + 0.5 - a.x) / (b.x - a.x), 0.0, 1.0);
            const double above = a.y + (b.y - a.y) * t - (y + 0.5);
            Rgb c = Shade(face, light, Noise(x, y, 41) / 2);
            if (above < 3) // the weed line the tide leaves
                c = Shade({52, 70, 48}, light, Noise(x, y, 42) / 3);
            // A vertical joint at every fifteenth of the face, each a sixtieth of its length wide.
            if (static_cast<int>(t * 60) % 4 == 0)
                c = Shade(c, 0.82, 0);
            cv.Put(x, y, c, static_cast<int>(std::max(0.0, above)));
        });
    };
    paintFace(g.left, g.front, 0.95);
    paintFace(g.front, g.right, 0.66);
    const Plan d{Lift(g.front, kQuayHeight), Lift(g.right, kQuayHeight), Lift(g.left, kQuayHeight), Lift(g.back, kQuayHeight)};
    FillPolygon(cv, {d.front, d.right, d.back, d.left}, [&](int x, int y) {
        // Slab joints: lines along both footprint directions (the diamond's diagonals on screen).
        const double a = (x - d.front.x) / 2.0 + (y - d.front.y);
        const double b = -(x - d.front.x) / 2.0 + (y - d.front.y);
        Rgb c = Shade(slab, 1.0, Noise(x / 3, y / 3, 43) / 2 + Noise(x, y, 44) / 4);
        // Both values are mostly negative here. floor keeps the spacing even across zero, where
        // plain truncation would map everything between -1 and 1 to 0 and double that joint's
        // width.
        if (static_cast<int>(std::floor(a)) % 12 == 0 || static_cast<int>(std::floor(b)) % 12 == 0)
            c = Shade(c, 0.78, 0);
        if (charred)
            c = Shade(c, 0.6, Noise(x, y, 45) / 2);
        cv.Put(x, y, c, static_cast<int>(kQuayHeight));
    });
}

// The basin cut into the quay along its near right side, with the water in it.
Plan BasinOf(const Plan& g)
{
    return SubPlan(g, 0.07, 0.06, 0.93, 0.34);
}

void DrawBasin(Canvas& cv, const Plan& g)
{
    const Plan b = BasinOf(g);
    const Plan top{Lift(b.front, kQuayHeight), Lift(b.right, kQuayHeight), Lift(b.left, kQuayHeight), Lift(b.back, kQuayHeight)};
    // The water is painted at the level of the deck on screen but stored with height 0.
    FillPolygon(cv, {top.front, top.right, top.back, top.left}, [&](int x, int y) {
        Rgb c{34 + Noise(x, y, 51) / 4, 70 + Noise(x, y, 52) / 4, 92 + Noise(x, y, 53) / 3};
        if ((x / 3 + y * 2) % 17 == 0)
            c = {92, 130, 150}; // ripples
        cv.Put(x, y, c, 0);
    });
    // The basin's far walls in shadow.
    FillPolygon(cv, {top.left, top.back, Lift(top.back, -6), Lift(top.left, -6)}, [&](int x, int y) {
        cv.Put(x, y, Shade({70, 68, 62}, 0.7, Noise(x, y, 54) / 3), 2);
    });
    FillPolygon(cv, {top.back, top.right, Lift(top.right, -6), Lift(top.back, -6)}, [&](int x, int y) {
        cv.Put(x, y, Shade({70, 68, 62}, 0.5, Noise(x, y, 55) / 3), 2);
    });
}

// A steamer moored in the basin: black hull with a red boot-top, a grey deck, a bridge and a
// funnel in the owner's colour.
void DrawMooredHull(Canvas& cv, const Plan& g)
{
    const Plan b = BasinOf(g);
    // Points in the basin's own 0..1 coordinates, at a waterline 2 pixels below the deck.
    const auto in = [&](double u, double v) { return Lift(At(b, u, v), kQuayHeight - 2); };
    const double hull = 14;
    const P bow = in(0.97, 0.5), stern = in(0.05, 0.5);
    // R marks the side near the viewer, at v 0.22, and L the far one, at 0.78. The far points are
    // needed for the deck alone, since the far side of the hull cannot be seen.
    const P bowL = in(0.85, 0.78), bowR = in(0.85, 0.22), sternL = in(0.1, 0.78), sternR = in(0.1, 0.22);
    // The side the viewer sees, from stern to bow along the near edge.
    FillPolygon(cv, {stern, sternR, Lift(sternR, hull), Lift(stern, hull)}, [&](int x, int y) {
        cv.Put(x, y, Shade({40, 40, 44}, 0.9, Noise(x, y, 61) / 3), 6);
    });
    FillPolygon(cv, {sternR, bowR, Lift(bowR, hull), Lift(sternR, hull)}, [&](int x, int y) {
        const double t = std::clamp((x + 0.5 - sternR.x) / (bowR.x - sternR.x), 0.0, 1.0);
        const double above = sternR.y + (bowR.y - sternR.y) * t - (y + 0.5);
        Rgb c = Shade({44, 44, 48}, 0.75, Noise(x, y, 62) / 3);
        if (above < 4)
            c = Shade({150, 50, 40}, 0.8, Noise(x, y, 63) / 3);
        if (static_cast<int>(t * 40) % 5 == 0 && above > 8 && above < 10)
            c = {200, 196, 160}; // portholes
        cv.Put(x, y, c, static_cast<int>(above));
    });
    FillPolygon(cv, {bowR, bow, Lift(bow, hull + 2), Lift(bowR, hull)}, [&](int x, int y) {
        cv.Put(x, y, Shade({44, 44, 48}, 0.6, Noise(x, y, 64) / 3), 8);
    });
    // The deck.
    FillPolygon(cv, {Lift(stern, hull), Lift(sternR, hull), Lift(bowR, hull), Lift(bow, hull + 2), Lift(bowL, hull), Lift(sternL, hull)},
                [&](int x, int y) { cv.Put(x, y, Shade({150, 128, 96}, 1.0, Noise(x, y, 65) / 3), static_cast<int>(hull)); });
    // Bridge, funnel and masts.
    DrawBox(cv, Lift(in(0.42, 0.5), hull), 34, 16, {210, 206, 196}, 66);
    DrawBox(cv, Lift(in(0.6, 0.5), hull), 14, 26, {60, 58, 56}, 67);
    // Painted over the funnel from 16 to 24 of its 26 pixels, leaving a dark rim above the band.
    DrawBox(cv, Lift(in(0.6, 0.5), hull + 16), 14, 8, {235, 235, 235}, 68, true); // the owner's band
    for (double u : {0.2, 0.8}) {
        const P foot = Lift(in(u, 0.5), hull);
        for (int i = 0; i < 40; ++i)
            cv.Put(static_cast<int>(foot.x), static_cast<int>(foot.y) - i, {70, 56, 40}, static_cast<int>(hull) + i);
    }
}

// A travelling crane: a lattice tower on the quay, its jib reaching over the basin with a hook.
void DrawCrane(Canvas& cv, const Plan& g, double u, double v, int salt)
{
    const P foot = Lift(At(g, u, v), kQuayHeight);
    const Rgb steel{120, 72, 46};
    const double tower = 74;
    DrawBox(cv, foot, 16, 10, {80, 80, 84}, salt);
    for (int i = 10; i < tower; ++i)
        for (int dx = -4; dx <= 4; ++dx) {
            // Two legs at the outer columns with crossing braces between them: even rows follow
            // one diagonal and odd rows the other, each repeating every 8 pixels.
            const bool lattice = dx == -4 || dx == 4 || (i + dx * (i % 2 == 0 ? 1 : -1)) % 8 == 0;
            if (lattice)
                cv.Put(static_cast<int>(foot.x) + dx, static_cast<int>(foot.y) - i, Shade(steel, dx < 0 ? 1.0 : 0.7, Noise(i, dx, salt) / 3),
                       i);
        }
    DrawBox(cv, Lift(foot, tower), 18, 12, {150, 140, 110}, salt + 1, true); // the cab in the owner's colour
    // The jib runs out level over the basin.
    const P top = Lift(foot, tower + 12);
    // v 0.16 lies inside the basin, which spans 0.06 to 0.34, so the hook hangs over the water
    // wherever along the quay the crane stands.
    const P tip = Lift(At(g, u + 0.04, 0.16), kQuayHeight + tower + 8);
    for (double t = 0; t <= 1.0; t += 0.004) {
        const P p = Lerp(top, tip, t);
        cv.Put(static_cast<int>(p.x), static_cast<int>(p.y), Shade(steel, 0.9, 0), static_cast<int>(tower + 12));
        cv.Put(static_cast<int>(p.x), static_cast<int>(p.y) + 1, Shade(steel, 0.6, 0), static_cast<int>(tower + 12));
    }
    for (int i = 0; i < 40; ++i)
        cv.Put(static_cast<int>(tip.x), static_cast<int>(tip.y) + i, {40, 40, 40}, static_cast<int>(tower + 12 - i));
    DrawBox(cv, {tip.x, tip.y + 44}, 6, 5, {60, 60, 60}, salt + 2);
}

// The port has no neutral form: DrawPhase sends it here for player buildings alone, so flag and
// bands are painted without a check. The quay and basin come first in every state, as the base for
// all the rest.
Canvas DrawPortPhase(const SampleHouseType& t, int state, int variant)
{
    Canvas cv(t.width, t.height);
    const Plan g = PlanOf(t, t.width, t.height);
    const HouseLook shed{36, 22, 0, {150, 72, 52}, {70, 76, 92}, 0, false, false};
    const Plan store = SubPlan(g, 0.1, 0.62, 0.9, 0.94);
    const Plan storeTop{Lift(store.front, kQuayHeight), Lift(store.right, kQuayHeight), Lift(store.left, kQuayHeight),
                        Lift(store.back, kQuayHeight)};
    const int salt = t.type * 31;
    DrawQuay(cv, g, state == 2);
    DrawBasin(cv, g);
    // The last stage is the port all but done: cranes up and a hull in the basin.
    if (state == 1 && variant == kSampleHouseConstructionStages - 1)
        state = 0;
    if (state == 1) { // the quay first, then the warehouse rising behind scaffolding
        // Dividing by one more than the number of stages keeps the rising warehouse clearly below
        // its full 36 pixels until the finished picture.
        const double built = shed.wallHeight * (variant + 1) / (kSampleHouseConstructionStages + 1.0);
        DrawWalls(cv, storeTop, built, shed, false, false, salt);
        DrawScaffold(cv, storeTop, built);
        if (variant >= 2)
            DrawCrane(cv, g, 0.3, 0.48, salt + 5);
        DrawFlag(cv, Lift(At(g, 0.5, 0.5), kQuayHeight));
        return cv;
    }
    if (state == 2) { // ruins: burnt walls, rubble on the quay, the hull sunk to its deck
        DrawWalls(cv, storeTop, variant == 0 ? shed.wallHeight * 0.45 : shed.wallHeight * 0.12, shed, false, true, salt);
        DrawRubble(cv, SubPlan(Inset(g, 0.9), 0.1, 0.4, 0.9, 0.95), salt + variant, variant == 0 ? 60 : 100);
        return cv;
    }
    // Crates and bollards on the quay between the basin and the warehouse.
    for (int i = 0; i < 9; ++i) {
        // The noise adds at most 31/800, about 0.039, which is less than half the spacing of 0.08,
        // so crates shift a little but keep their order. Their heights cycle through 9, 12 and 15.
        const double u = 0.18 + 0.08 * i + (Noise(i, 1, salt) + 16) / 800.0;
        const P p = Lift(At(g, u, 0.5 + (i % 3) * 0.03), kQuayHeight);
        DrawBox(cv, p, 12, 9 + i % 3 * 3, i % 2 ? Rgb{150, 112, 64} : Rgb{110, 120, 90}, salt + 20 + i);
    }
    for (int i = 0; i < 6; ++i)
        DrawBox(cv, Lift(At(g, 0.12 + 0.15 * i, 0.38), kQuayHeight), 5, 6, {40, 40, 44}, salt + 40 + i);
    DrawWalls(cv, storeTop, shed.wallHeight, shed, true, false, salt);
    DrawRoof(cv, storeTop, shed.wallHeight, shed, salt);
    DrawFlag(cv, Up(Lerp(storeTop.front, storeTop.back, 0.5), shed.wallHeight + shed.roofHeight));
    DrawCrane(cv, g, 0.3, 0.48, salt + 5);
    DrawCrane(cv, g, 0.72, 0.48, salt + 9);
    // The hull lies nearest the viewer and comes last, so it covers the parts of the cranes' hooks
    // and lines that hang behind it.
    DrawMooredHull(cv, g);
    return cv;
}

// Each phase takes the codes from code to code + 3: sprite, texture, height map and player
// overlay. The overlay is left out when the caller does not want one or when no pixel carries the
// player colour.
void AddPhase(std::vector<LesSource>& entries, std::uint16_t code, const Canvas& cv, bool overlay)
{
    const std::string base = "phase" + std::to_string(code);
    entries.push_back({base + ".img", code, EncodeIMg(cv.colour)});
    entries.push_back({base + ".tex", static_cast<std::uint16_t>(code + 1),
                       EncodeHouseTexture(cv.width, cv.rows, cv.colour.opaque, cv.colour.rgb)});
    entries.push_back({base + ".hmap", static_cast<std::uint16_t>(code + 2), EncodeHMap(cv.colour)});
    const bool any = std::find(cv.mask.opaque.begin(), cv.mask.opaque.end(), 1) != cv.mask.opaque.end();
    if (overlay && any)
        entries.push_back({base + "_mask.img", static_cast<std::uint16_t>(code + 3), EncodeIMg(cv.mask)});
}

} // namespace

// Writes a 16 byte header, made of the tag, width, rows and four zero words, then one 16-bit
// little-endian value per pixel, row by row. opaque must hold width * rows entries and rgb three
// times as many. The size fields keep 16 bits, so larger dimensions would be cut.
std::vector<std::uint8_t> EncodeHouseTexture(int width, int rows, const std::vector<std::uint8_t>& opaque,
                                             const std::vector<std::uint8_t>& rgb)
{
    std::vector<std::uint8_t> out = {'H', 'T', 'E', 'X'};
    const auto put16 = [&](int v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    put16(width);
    put16(rows);
    put16(0);
    put16(0);
    put16(0);
    put16(0);
    for (int i = 0; i < width * rows; ++i) {
        if (opaque[static_cast<std::size_t>(i)] == 0) {
            put16(0);
            continue;
        }
        const int r = rgb[static_cast<std::size_t>(i) * 3] >> 4;
        const int g = rgb[static_cast<std::size_t>(i) * 3 + 1] >> 4;
        const int b = rgb[static_cast<std::size_t>(i) * 3 + 2] >> 4;
        // Four bits each of alpha, red, green and blue, with alpha full. The colour {150, 72, 52}
        // becomes 0xF943. Opaque black is 0xF000 and so stays distinct from the 0 of a transparent
        // pixel.
        put16(0xF000 | (r << 8) | (g << 4) | b);
    }
    return out;
}

// Draws the type as a player's building. From the overlay it hands over just the flags that say
// where the player colour shows.
HousePortrait DrawFinishedHouse(const SampleHouseType& type)
{
    const Canvas cv = DrawPhase(type, false, 0, 0);
    return {cv.width, cv.rows, cv.colour.opaque, cv.colour.rgb, cv.mask.opaque, cv.colour.heights};
}

// The finished picture has code 0, construction stages 10, 20 and so on, ruins 50, 60 and so on.
// More than four construction stages would run into the ruins' codes. Ruins and neutral buildings
// get no overlay.
std::vector<LesSource> BuildHouseArchiveEntries(const SampleHouseType& type, bool neutral)
{
    std::vector<LesSource> entries;
    AddPhase(entries, 0, DrawPhase(type, neutral, 0, 0), !neutral);
    for (int v = 0; v < kSampleHouseConstructionStages; ++v)
        AddPhase(entries, static_cast<std::uint16_t>((v + 1) * 10), DrawPhase(type, neutral, 1, v), !neutral);
    for (int v = 0; v < kSampleHouseRuins; ++v)
        AddPhase(entries, static_cast<std::uint16_t>((v + 5) * 10), DrawPhase(type, neutral, 2, v), false);
    return entries;
}

// Writes one archive per type, named after its graphic, first for the player types and then for
// the neutral ones. It stops at the first archive that fails and returns false; those written
// before it are not removed.
bool WriteBuildingGraphics(const std::string& outDir)
{
    for (const SampleHouseType& t : kSampleHouseTypes)
        if (!WriteLesArchive(outDir, std::string("Data\\Objects\\Houses\\") + t.graphic + ".les",
                             BuildHouseArchiveEntries(t, false)))
            return false;
    for (const SampleHouseType& t : kSampleNeutralHouseTypes)
        if (!WriteLesArchive(outDir, std::string("Data\\Objects\\Houses\\") + t.graphic + ".les",
                             BuildHouseArchiveEntries(t, true)))
            return false;
    return true;
}

} // namespace sampledata
