/*
 * Draws the building panel's pictures in code and pairs them with archive names and ids, and holds
 * the panel's texts. A motif function paints strokes onto a 40 x 40 Sketch, a caption may go on
 * top, and PortraitButtonBmp turns the pixels into a bitmap entry. The backing plate and the
 * population icon skip that path and go straight to MakeBmp24. Two functions return entry lists
 * for the caller to put into an archive, while the research buttons are written here as two
 * archives of their own. Later strokes cover earlier ones, so the order of calls within a motif is
 * part of the drawing.
 */
#include "building_panel_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "images.h"
#include "interface_art.h"
#include "interface_pictures.h"
#include "panel_icons.h"

namespace sampledata {

namespace {

// Sketch indexes its pixels by this side without checking the vector's size, so a picture put into
// a Sketch from elsewhere must also be 40 x 40.
constexpr int kSide = 40;
constexpr std::uint32_t kKey = 0xFF00FF;

// A 40 x 40 drawing surface keyed in magenta, with the few strokes the symbols need.
struct Sketch {
    // A new sketch is entirely key colour, so whatever a motif leaves untouched stays keyed.
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(kSide * kSide, kKey);
    void Set(int x, int y, std::uint32_t c)
    {
        // Clipping here lets shapes run over the edge without writing outside px or wrapping into
        // the next row.
        if (x >= 0 && y >= 0 && x < kSide && y < kSide)
            px[static_cast<std::size_t>(y * kSide + x)] = c;
    }
    // A disc shaded from the top left.
    void Disc(float cx, float cy, float r, std::uint32_t c)
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Distances are measured from the pixel's centre, hence the half added here and in
                // Ring and Line. A disc at (20, 20) is therefore centred on the corner shared by
                // four pixels and comes out symmetrical.
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                if (dx * dx + dy * dy <= r * r) {
                    std::uint32_t p = c;
                    // The sign of dx + dy tells the lit upper left half from the shaded lower
                    // right one, and the strength grows with the distance from the diagonal
                    // between them, up to 0.35. With r = 12, a pixel at dx = dy = -6 gets 12 / 36
                    // = 0.33 of white.
                    Blend(p, (dx + dy) < 0 ? 0xFFFFFF : 0x000000, std::min(0.35f, std::fabs(dx + dy) / (3.0f * r)));
                    Set(x, y, p);
                }
            }
    }
    // The band of width w straddles the radius r, half inside and half outside. Coin's ring with r
    // = 10 and w = 1.5 takes the pixels whose centres lie between 9.25 and 10.75 from the middle.
    void Ring(float cx, float cy, float r, float w, std::uint32_t c)
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (std::fabs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r) < w * 0.5f)
                    Set(x, y, c);
    }
    // Both corners are included, so Flask's neck from 17 to 22 is six pixels wide. The top and
    // left edges are lightened and the others darkened for a raised look. The light test comes
    // first, so the top right and bottom left corners are light; swapped corners draw nothing.
    void Box(int x0, int y0, int x1, int y1, std::uint32_t c)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                std::uint32_t p = c;
                if (x == x0 || y == y0)
                    Blend(p, 0xFFFFFF, 0.3f);
                else if (x == x1 || y == y1)
                    Blend(p, 0x000000, 0.35f);
                Set(x, y, p);
            }
    }
    void Line(float x0, float y0, float x1, float y1, float w, std::uint32_t c)
    {
        // The lower bound of 1 keeps the division below from dividing by zero when both ends
        // coincide; such a line becomes a dot of diameter w.
        const float len = std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const float px0 = x + 0.5f - x0, py0 = y + 0.5f - y0;
                // t is the place along the line nearest to the pixel, 0 at the start and 1 at the
                // end. Clamping it gives the line round ends, because pixels beyond an end are
                // measured from that end.
                const float t = std::clamp((px0 * (x1 - x0) + py0 * (y1 - y0)) / (len * len), 0.0f, 1.0f);
                const float dx = px0 - t * (x1 - x0), dy = py0 - t * (y1 - y0);
                // Squared distances avoid a root: w * w * 0.25 is the square of half the width.
                // For the upright line at x = 20 with w = 3, columns 18 and 21 have centres
                // exactly 1.5 away and still count, so it is four pixels wide.
                if (dx * dx + dy * dy <= w * w * 0.25f)
                    Set(x, y, c);
            }
    }
    void Caption(std::u16string_view text, int y, int height, std::uint32_t colour)
    {
        // The text goes straight into px, so a caption has to follow the strokes it should stand
        // on.
        TCaptionStyle style;
        style.height = height;
        style.colour = colour;
        style.shadowOffset = 1;
        DrawCaption(px, kSide, kSide, kSide / 2, y, text, style, true);
    }
};

std::u16string Digits(int n)
{
    // Decimal digits and the minus sign are ASCII, so widening each char by itself gives valid
    // UTF-16.
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The motifs of research: what a player reads at a glance.
void Flask(Sketch& s)
{
    // The neck covers columns 17 to 22, the width with which the body below begins.
    s.Box(17, 6, 22, 16, 0xB8C8D0);
    for (int y = 16; y < 33; ++y) {
        // Integer steps widen the body from half = 3 at row 16 to 3 + 16 * 9 / 17 = 11 at row 32,
        // which is 6 pixels at the top and 22 at the bottom. Rows below 22 are green as the
        // liquid.
        const int half = 3 + (y - 16) * 9 / 17;
        for (int x = 20 - half; x <= 19 + half; ++x)
            s.Set(x, y, y > 22 ? 0x58B848 : 0xC0D4DC);
    }
}
void Gear(Sketch& s)
{
    for (int k = 0; k < 8; ++k) {
        // 0.7854 is a quarter of pi, so the eight spokes stand 45 degrees apart.
        const float a = k * 0.7854f;
        s.Line(20, 20, 20 + 15 * std::cos(a), 20 + 15 * std::sin(a), 5, 0x8A8E90);
    }
    // The hub comes after the spokes and hides their inner parts; with a radius of 11 against a
    // reach of 15, just the ends stay visible as teeth.
    s.Disc(20, 20, 11, 0xA8ACAE);
    s.Disc(20, 20, 4, 0x404448);
}
void Shell(Sketch& s)
{
    s.Box(15, 16, 25, 33, 0xC89838);
    // The tip overlaps the top rows of the case and must follow it to look round; the rim below
    // likewise covers the case's foot.
    s.Disc(20, 14, 6, 0x8C9498);
    s.Box(14, 31, 26, 34, 0xA07028);
}
void Wing(Sketch& s)
{
    s.Line(6, 20, 34, 20, 5, 0x7C6A48);
    s.Line(20, 8, 20, 32, 3, 0x5C4A30);
    s.Line(14, 30, 26, 30, 3, 0x7C6A48);
    s.Disc(20, 10, 3, 0x404040);
}
void Mask(Sketch& s)
{
    s.Disc(20, 18, 12, 0x6A7A5A);
    // The eyepieces lie within the face disc and would vanish if drawn before it.
    s.Disc(15, 15, 4, 0x202820);
    s.Disc(25, 15, 4, 0x202820);
    s.Box(17, 26, 23, 34, 0x4A5440);
}
void Cross(Sketch& s)
{
    s.Disc(20, 20, 14, 0xF0ECE0);
    s.Box(17, 10, 23, 30, 0xC02020);
    s.Box(10, 17, 30, 23, 0xC02020);
}
void Coin(Sketch& s)
{
    s.Disc(20, 20, 13, 0xD8B040);
    s.Ring(20, 20, 10, 1.5f, 0x9C7A20);
}
void Sabres(Sketch& s)
{
    s.Line(8, 32, 32, 8, 3, 0xD0D4D8);
    s.Line(8, 8, 32, 32, 3, 0xD0D4D8);
    // The hilts go over the lower ends of the crossed blades.
    s.Box(6, 30, 11, 35, 0x9C7A20);
    s.Box(29, 30, 34, 35, 0x9C7A20);
}
void Helmet(Sketch& s)
{
    // The dome is the upper half of an ellipse centred at (20, 26). Scaling the height by 1.3
    // shrinks the radius of 15 to about 11.5 rows, so the dome begins at row 14 and runs down into
    // the brim drawn after it.
    for (int y = 8; y < 26; ++y)
        for (int x = 6; x < 34; ++x)
            if (std::hypot(x + 0.5f - 20.0f, (y + 0.5f - 26.0f) * 1.3f) < 15.0f)
                s.Set(x, y, 0x5E6A48);
    s.Box(4, 25, 35, 28, 0x4C5638);
}
void Barrel(Sketch& s)
{
    s.Disc(14, 28, 7, 0x5C4A30);
    s.Line(14, 26, 34, 10, 5, 0x50585C);
    // The rim is drawn last, so it stays whole where the gun's lower end crosses the wheel.
    s.Ring(14, 28, 7, 1.5f, 0x303030);
}

using Motif = void (*)(Sketch&);
// An entry's position sets its button: index 0 becomes science1.bmp, with id 1 and the digit 1 on
// it. Inserting a motif in the middle renumbers the ones behind it, so new ones belong at the end.
const Motif kScienceMotifs[] = {Flask, Gear, Flask, Gear, Gear, Gear, Cross, Cross, Shell, Shell,
                                Wing, Wing, Mask,  Mask, Shell, Flask, Shell, Cross, Coin};
// Numbered by position as well; the 26 entries give war1.bmp to war26.bmp, the same range as the
// IDS_UPACADWARHELP texts.
const Motif kWarMotifs[] = {Sabres, Helmet, Sabres, Helmet, Barrel, Barrel, Barrel, Barrel, Barrel,
                            Helmet, Sabres, Helmet, Barrel, Barrel, Wing,   Helmet, Sabres, Barrel,
                            Barrel, Wing,   Helmet, Wing,   Coin,   Barrel, Wing,   Helmet};

// The tint colours just the number; the callers use it to tell the academies apart, pale blue for
// science and light orange for war.
std::vector<std::uint8_t> ResearchButton(Motif motif, int number, std::uint32_t tint, std::uint32_t seed)
{
    Sketch s;
    motif(s);
    s.Caption(Digits(number), 24, 13, tint);
    return PortraitButtonBmp(s.px, kSide, seed);
}

// A level's button: the building's portrait, an arrow up and the level it reaches.
std::vector<std::uint8_t> LevelButton(std::uint8_t houseType, int level, std::uint32_t seed)
{
    Sketch s;
    // The portrait replaces the whole keyed surface, so it has to come before the arrow and the
    // caption and must hold kSide * kSide pixels.
    s.px = HousePortraitIcon(houseType);
    s.Line(33, 22, 33, 6, 4, 0x48C040);
    // The two short strokes start at the shaft's upper end and slope down to both sides as the
    // arrow's head, reaching almost to the right edge.
    s.Line(33, 5, 27, 12, 3, 0x48C040);
    s.Line(33, 5, 39, 12, 3, 0x48C040);
    s.Caption(Digits(level), 24, 13, 0xF0E090);
    return PortraitButtonBmp(s.px, kSide, seed);
}

// For pictures that need no number; a caption has to be part of the motif, as in Worker, or be
// added by hand, as for the finished mint.
std::vector<std::uint8_t> SymbolButton(Motif motif, std::uint32_t seed)
{
    Sketch s;
    motif(s);
    return PortraitButtonBmp(s.px, kSide, seed);
}

void Worker(Sketch& s)
{
    s.Disc(20, 9, 5, 0xD8A880);
    s.Box(14, 14, 26, 27, 0x6A5A3A);
    s.Box(15, 27, 19, 36, 0x4A3E28);
    s.Box(21, 27, 25, 36, 0x4A3E28);
    s.Line(27, 16, 35, 8, 2, 0x8C6A40);
    s.Line(32, 6, 38, 11, 3, 0x909090);
    // The question mark is drawn last because it stands over the figure.
    s.Caption(u"?", 18, 14, 0xF0E090);
}
void Handshake(Sketch& s)
{
    s.Line(4, 24, 16, 20, 6, 0x4A5A7A);
    s.Line(36, 24, 24, 20, 6, 0x7A4A3A);
    // The hands' disc hides the inner ends of both sleeves, which come in from the left and right
    // edges.
    s.Disc(20, 20, 6, 0xD8A880);
}
void ExitFlag(Sketch& s)
{
    s.Line(12, 6, 12, 36, 3, 0x6A5030);
    for (int y = 7; y < 19; ++y)
        for (int x = 13; x < 13 + (19 - y) * 2 && x < 34; ++x)
            s.Set(x, y, 0xC83020);
    // The ring around the staff's foot reaches below the last row, so its lower edge is cut off.
    s.Ring(12, 35, 6, 1.5f, 0x48C040);
}
void CancelCross(Sketch& s)
{
    s.Disc(20, 20, 14, 0x8A2A1A);
    s.Line(12, 12, 28, 28, 5, 0xF0E0D0);
    s.Line(28, 12, 12, 28, 5, 0xF0E0D0);
}
void Corn(Sketch& s)
{
    for (int k = 0; k < 4; ++k) {
        // The four stalks stand at x = 8, 16, 24 and 32. Each gets its grains after its own line,
        // at heights 12 to 24, so the ears cover the stalk.
        const float x = 8.0f + 8.0f * k;
        s.Line(x, 36, x, 10, 2, 0x5C8A30);
        for (int j = 0; j < 4; ++j)
            s.Disc(x, 12.0f + 4.0f * j, 2.2f, 0xE0C040);
    }
}
void MintPress(Sketch& s)
{
    s.Box(8, 26, 32, 34, 0x5A5E60);
    s.Box(17, 6, 23, 22, 0x7A7E80);
    // The coin overlaps both the die above and the base below, and so is drawn after them.
    s.Disc(20, 24, 6, 0xD8B040);
}

// The panel's backing: a worn plate with a darker field where the buttons sit.
std::vector<std::uint8_t> PanelBack()
{
    constexpr int w = 730, h = 200;
    std::vector<std::uint32_t> px = Plate(w, h, 2, 611);
    for (int y = 4; y < h - 4; ++y)
        for (int x = 192; x < w - 6; ++x)
            Blend(px[static_cast<std::size_t>(y * w + x)], 0x1A1C18, 0.35f);
    // The rivets follow the darkening because the right pair, at x = 720, lies inside the dark
    // field and would otherwise be dimmed.
    for (int cx : {8, 180, w - 10})
        for (int cy : {10, h - 10})
            Rivet(px, w, cx, cy);
    return MakeBmp24(w, h, px);
}

// Encoded without a button frame, so the pixels around the figure keep the magenta key.
std::vector<std::uint8_t> PopulationIcon()
{
    constexpr int w = 16, h = 16;
    std::vector<std::uint32_t> px(w * h, kKey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The head ends at row 6 and the body starts at row 7, so the two shapes do not
            // overlap.
            const bool head = std::hypot(x - 7.5f, y - 3.5f) < 3.0f;
            // The shoulders widen by one pixel on each side every two rows: row 7 covers columns 6
            // to 8, row 14 covers 3 to 11.
            const bool body = y >= 7 && y < 15 && std::abs(x - 7) < 2 + (y - 7) / 2;
            if (head)
                px[static_cast<std::size_t>(y * w + x)] = 0xE0B890;
            else if (body)
                px[static_cast<std::size_t>(y * w + x)] = 0x7A6A48;
        }
    return MakeBmp24(w, h, px);
}

// Some texts are fragments, such as the opening and closing brackets, and the spaces at their ends
// belong to them. The science help texts count from 0 and the war ones from 1, while the picture
// names of both academies count from 1.
const SampleString kPanelStrings[] = {
    {u"IDS_HOUSE_ICON_RIGHT_CLICK", " - right click: demolish, or cancel the construction"},
    {u"IDS_HOUSE_FROM", " of "},
    {u"IDS_UNIT_DEFEND", "Defence: "},
    {u"IDS_HOUSE_IN", "Inside: "},
    {u"IDS_BRACKETS", " ("},
    {u"IDS_BRACKETS_CLOSE", ")"},
    {u"IDS_HOUSE_SET_EXIT_POINT", "Set the exit point of new units"},
    {u"IDS_HOUSE_NOW_BUILD", "Under construction"},
    {u"IDS_HOUSE_BUILD_CANCEL", "Cancel the construction (the unbuilt part is refunded)"},
    {u"IDS_HOUSE_FREE_UNIT", "Let this unit out"},
    {u"IDS_UNIT_CAN_FIRE", "The garrison may fire (C)"},
    {u"IDS_UNIT_NO_FIRE", "The garrison holds its fire (N)"},
    {u"IDS_BUILD_MORE_HOUSE", "Build more dwellings: the population has reached its limit"},
    {u"IF_ONLY_FIRE_HOUSE", "Fire from range only (F)"},
    {u"IF_ONLY_FIGHT_HOUSE", "The garrison comes out to fight (H)"},
    {u"IF_ONLY_GRFIGHT_HOUSE", "The garrison fights with grenades (G)"},
    {u"IF_ONLY_AUTOATTACK_HOUSE", "The garrison chooses its attack (J)"},
    {u"IDS_DEFEND_ONLY_HOUSE", "Hold the building and defend only (D)"},
    {u"IDS_ELECT_DEMAND", " Not enough electricity: build power plants."},
    {u"IDS_MINT_UPGRADE", "Steam presses: the mint strikes more gold"},
    {u"IDS_MINT_AFTER_UPGRADE", "The mint works with steam presses"},
    {u"IDS_SOW", "Sow the fields (100 gold)"},
    {u"IDS_SOW_CANNOT", "Sowing the fields needs 100 gold"},
    {u"IDS_FREE_WORKERS", "Select the idle workers (W)"},
    {u"IDS_DIPLOMACY_BTN", "Diplomacy"},
    // Science.
    {u"IDS_UPACADNAUKHELP0", "Chemistry: better explosives"},
    {u"IDS_UPACADNAUKHELP1", "Metallurgy: stronger steel"},
    {u"IDS_UPACADNAUKHELP2", "High explosives"},
    {u"IDS_UPACADNAUKHELP3", "Engineering: faster construction"},
    {u"IDS_UPACADNAUKHELP4", "Advanced engineering"},
    {u"IDS_UPACADNAUKHELP5", "Mechanisation"},
    {u"IDS_UPACADNAUKHELP6", "Field medicine"},
    {u"IDS_UPACADNAUKHELP7", "Hospitals and surgery"},
    {u"IDS_UPACADNAUKHELP8", "Ballistics: more accurate shells"},
    {u"IDS_UPACADNAUKHELP9", "Fire control"},
    {u"IDS_UPACADNAUKHELP10", "Aeronautics"},
    {u"IDS_UPACADNAUKHELP11", "Aircraft engines"},
    {u"IDS_UPACADNAUKHELP12", "Chemical weapons: gas shells"},
    {u"IDS_UPACADNAUKHELP13", "A charge of gas shells"},
    {u"IDS_UPACADNAUKHELP14", "Gas masks"},
    {u"IDS_UPACADNAUKHELP15", "Armour plate"},
    {u"IDS_UPACADNAUKHELP16", "Special shells"},
    {u"IDS_UPACADNAUKHELP17", "Field hygiene"},
    {u"IDS_UPACADNAUKHELP18", "Banking: more gold"},
    {u"IDS_UPACADNAUKHELP19", "Reserved"},
    // War.
    {u"IDS_UPACADWARHELP1", "Marksmanship"},
    {u"IDS_UPACADWARHELP2", "Gunnery drill"},
    {u"IDS_UPACADWARHELP3", "Bayonet training"},
    {u"IDS_UPACADWARHELP4", "Trench raids"},
    {u"IDS_UPACADWARHELP5", "Machine-gun tactics"},
    {u"IDS_UPACADWARHELP6", "Field artillery"},
    {u"IDS_UPACADWARHELP7", "Heavy artillery"},
    {u"IDS_UPACADWARHELP8", "Howitzers"},
    {u"IDS_UPACADWARHELP9", "Mortars"},
    {u"IDS_UPACADWARHELP10", "Storm troops"},
    {u"IDS_UPACADWARHELP11", "Fortification: stronger shelters"},
    {u"IDS_UPACADWARHELP12", "Camouflage"},
    {u"IDS_UPACADWARHELP13", "Concrete bunkers"},
    {u"IDS_UPACADWARHELP14", "Armoured cars"},
    {u"IDS_UPACADWARHELP15", "Air combat"},
    {u"IDS_UPACADWARHELP16", "Cavalry"},
    {u"IDS_UPACADWARHELP17", "Officer school"},
    {u"IDS_UPACADWARHELP18", "Naval gunnery"},
    {u"IDS_UPACADWARHELP19", "Coastal guns"},
    {u"IDS_UPACADWARHELP20", "Bombers"},
    {u"IDS_UPACADWARHELP21", "General staff"},
    {u"IDS_UPACADWARHELP22", "Reconnaissance flights"},
    {u"IDS_UPACADWARHELP23", "War loans"},
    {u"IDS_UPACADWARHELP24", "Tanks"},
    {u"IDS_UPACADWARHELP25", "Heavy bombers"},
    {u"IDS_UPACADWARHELP26", "Combined arms"},
    // Levels.
    {u"IDS_POWERPLANTHELP0", "Power plant, second boiler"},
    {u"IDS_POWERPLANTHELP1", "Power plant, third boiler"},
    {u"IDS_POWERPLANTHELP2", "Power plant, turbines"},
    {u"IDS_POWERPLANTHELP3", "Power plant, high pressure"},
    {u"IDS_POWERPLANTHELP4", "Power plant, new generators"},
    {u"IDS_POWERPLANTHELP5", "Power plant, full capacity"},
    {u"IDS_SMALLHOUSEHELP0", "Dwelling: a second floor"},
    {u"IDS_SMALLHOUSEHELP1", "Dwelling: a third floor"},
    {u"IDS_SMALLHOUSEHELP2", "Dwelling: an annex"},
    {u"IDS_SMALLHOUSEHELP3", "Dwelling: a courtyard"},
    {u"IDS_SMALLHOUSEHELP4", "Dwelling: a wing"},
    {u"IDS_SMALLHOUSEHELP5", "Dwelling: a block"},
    {u"IDS_UPIRONMAKERHELP0", "Mine: deeper shafts"},
    {u"IDS_UPIRONMAKERHELP1", "Mine: steam pumps"},
    {u"IDS_UPIRONMAKERHELP2", "Mine: rail carts"},
    {u"IDS_UPIRONMAKERHELP3", "Mine: pneumatic drills"},
    {u"IDS_UPIRONMAKERHELP4", "Mine: electric hoists"},
    {u"IDS_UPIRONMAKERHELP5", "Mine: full mechanisation"},
    {u"IDS_UPOILMAKERHELP0", "Oil: a second derrick"},
    {u"IDS_UPOILMAKERHELP1", "Oil: steam pumps"},
    {u"IDS_UPOILMAKERHELP2", "Oil: deeper wells"},
    {u"IDS_UPOILMAKERHELP3", "Oil: a refinery"},
    {u"IDS_UPOILMAKERHELP4", "Oil: pipelines"},
    {u"IDS_UPOILMAKERHELP5", "Oil: cracking towers"},
    {u"IDS_UPWATCHTOWERHELP0", "Watchtower: a heavier gun"},
    {u"IDS_UPWATCHTOWERHELP1", "Watchtower: armour"},
    {u"IDS_UPWATCHTOWERHELP2", "Watchtower: a range finder"},
    {u"IDS_UPWATCHTOWERHELP3", "Watchtower: a second gun"},
    {u"IDS_UPDOTHELP0", "Pillbox: thicker walls"},
    {u"IDS_UPDOTHELP1", "Pillbox: a heavier gun"},
    {u"IDS_UPDOTHELP2", "Pillbox: concrete"},
    {u"IDS_UPDOTHELP3", "Pillbox: steel cupola"},
    {u"IDS_UPGRADEBASICHELP0", "Barracks: drill ground"},
    {u"IDS_UPGRADEBASICHELP1", "Barracks: firing range"},
    {u"IDS_UPGRADEBASICHELP2", "Barracks: quarters"},
    {u"IDS_UPGRADEBASICHELP3", "Workshop: lathes"},
    {u"IDS_UPGRADEBASICHELP4", "Workshop: cranes"},
    {u"IDS_UPGRADEBASICHELP5", "Workshop: assembly line"},
};

} // namespace

std::vector<LesSource> BuildingPanelPictures()
{
    std::vector<LesSource> out{
        {"wndback1.bmp", 600, PanelBack()},
        {"iconscountunits.bmp", 601, PopulationIcon()},
        {"set_exit.bmp", 602, SymbolButton(ExitFlag, 612)},
        {"makekukuruza.bmp", 603, SymbolButton(Corn, 613)},
    };
    // A level family: the stem of its file names, the building type whose portrait it shows and
    // the number of its buttons.
    struct Family {
        const char* name;
        std::uint8_t type;
        int levels;
    };
    // The pillboxes' pages read the watch tower's pictures by their lower-case name.
    const Family families[] = {{"uppowerplant", 0, 6}, {"upwatchtower", 21, 4}, {"upsmallhouse", 9, 6},
                               {"upgoldmaker", 11, 6}, {"upoilmaker", 13, 6}};
    // The ids run on through all families: 6 + 4 + 6 + 6 + 6 levels take 620 to 647, within the
    // range reserved for these pictures. A new family in the middle shifts the ids behind it.
    std::uint16_t id = 620;
    for (const Family& f : families)
        for (int level = 1; level <= f.levels; ++level)
            out.push_back({f.name + std::to_string(level) + ".bmp", id++,
                           LevelButton(f.type, level, static_cast<std::uint32_t>(700 + id))});
    return out;
}

std::vector<LesSource> BuildingPanelGroupPictures()
{
    // The finished mint is the same press with a green OK, built by hand because SymbolButton adds
    // no caption.
    Sketch after;
    MintPress(after);
    after.Caption(u"OK", 24, 12, 0x88E070);
    // These ids repeat those of BuildingPanelPictures, so the two lists must not be put into one
    // archive.
    return {
        {"cancel.bmp", 600, SymbolButton(CancelCross, 621)},
        {"mintbefore.bmp", 601, SymbolButton(MintPress, 622)},
        {"mintafter.bmp", 602, PortraitButtonBmp(after.px, kSide, 623)},
        {"workers.bmp", 603, SymbolButton(Worker, 624)},
        {"diplomatiy.bmp", 604, SymbolButton(Handshake, 625)},
    };
}

bool WriteResearchArchives(const std::string& outDir)
{
    // Both lists are completed before anything is written. The seeds, 800 to 818 and 850 to 875,
    // do not overlap.
    std::vector<LesSource> science, war;
    for (int i = 0; i < static_cast<int>(std::size(kScienceMotifs)); ++i)
        science.push_back({"science" + std::to_string(i + 1) + ".bmp", static_cast<std::uint16_t>(i + 1),
                           ResearchButton(kScienceMotifs[i], i + 1, 0xA8E0F8, static_cast<std::uint32_t>(800 + i))});
    for (int i = 0; i < static_cast<int>(std::size(kWarMotifs)); ++i)
        war.push_back({"war" + std::to_string(i + 1) + ".bmp", static_cast<std::uint16_t>(i + 1),
                       ResearchButton(kWarMotifs[i], i + 1, 0xF8C080, static_cast<std::uint32_t>(850 + i))});
    // If the science archive fails, the war archive is not attempted; if the war archive fails,
    // the science one has already been written.
    return WriteLesArchive(outDir, "Data/Interface/UpgradesAcad.les", science) &&
           WriteLesArchive(outDir, "Data/Interface/UpgradesWar.les", war);
}

std::span<const SampleString> BuildingPanelStrings()
{
    // The span points at the constant table, which lives as long as the program, so callers may
    // keep it.
    return kPanelStrings;
}

} // namespace sampledata
