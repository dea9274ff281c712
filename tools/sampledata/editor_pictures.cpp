// The map editor's toolbar: a tall riveted steel plate with a brass title band, grooves between
// the groups of buttons (file, modes, settings, exit), and a button per command, each with a small
// engraved sign of its tool beside the caption (a wave for water, a chequer for textures, hills
// for heights, a tree for objects, a helmet for units).
#include "editor_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "archives.h"
#include "editor_object_pictures.h"
#include "editor_tool_pictures.h"
#include "images.h"
#include "interface_art.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

// Paints the editor toolbar's plate and its three-frame button strips in memory and packs them,
// with the other editor windows' pictures, into two archives. Each picture starts as a Canvas
// filled with steel from Plate; grooves, wells, signs and captions are blended over it in painting
// order, and MakeBmp24 turns the pixels into file bytes. EditorPictures gathers the results as
// named, numbered entries, and WriteEditorFiles extends that list before writing it. Button
// positions in the plate and button sizes share the header's constants, so the wells and the
// strips must change together.
struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
    // Does no bounds check, unlike Put, so the caller must keep x and y inside the canvas.
    std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    // Clips to the canvas and clamps the opacity, so shapes may run over the edge and pass
    // negative coverage for pixels they miss.
    void Put(int x, int y, std::uint32_t c, float a)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            Blend(At(x, y), c, std::clamp(a, 0.0f, 1.0f));
    }
    // An anti-aliased line of the given width.
    void Line(float x0, float y0, float x1, float y1, float width, std::uint32_t c)
    {
        // The floor of 1 keeps the division below valid when both ends coincide; such a line
        // becomes a dot.
        const float len = std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
        // Stamps a soft disc every half pixel. At width 1.6 a stamp is opaque up to 0.3 pixels
        // from its centre and fades to nothing at 1.3; overlapping stamps build up, which hardens
        // the soft edge.
        for (float t = 0; t <= len; t += 0.5f) {
            const float cx = x0 + (x1 - x0) * t / len, cy = y0 + (y1 - y0) * t / len;
            for (int y = static_cast<int>(cy - width) - 1; y <= static_cast<int>(cy + width) + 1; ++y)
                for (int x = static_cast<int>(cx - width) - 1; x <= static_cast<int>(cx + width) + 1; ++x)
                    Put(x, y, c, width * 0.5f - std::hypot(x + 0.5f - cx, y + 0.5f - cy) + 0.5f);
        }
    }
};

// A groove pressed into the plate: dark above, lit below.
void Groove(Canvas& c, int x0, int x1, int y)
{
    // Overwrites rows y and y + 1 through the unchecked At, so y + 1 must still be a row of the
    // canvas and x1, which is excluded, at most its width.
    for (int x = x0; x < x1; ++x) {
        c.At(x, y) = Steel(0.4f, 0.5f);
        c.At(x, y + 1) = Steel(1.4f, 0.5f);
    }
}

std::vector<std::uint8_t> ToolbarBmp()
{
    constexpr int w = kEditorToolbarWidth, h = kEditorToolbarHeight;
    Canvas c(w, h);
    // Replaces the whole pixel buffer, so the plate must have exactly the canvas's size for At to
    // index it rightly.
    c.px = Plate(w, h, 4, 265);
    // Oil stains and wear toward the lower edge.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float n = ValueNoise(x / 23.0f, y / 31.0f, 266);
            // The stain deepens from nothing at the top to almost 0.10 at the bottom, and noisy
            // patches add another 0.10.
            c.Put(x, y, 0x0C0A06, 0.10f * (static_cast<float>(y) / h) + (n > 0.75f ? 0.10f : 0.0f));
        }
    // Rivets come after the stains so that they are not darkened by them. The rows work out at 10,
    // 159, 319 and 468.
    for (int cx : {10, w - 11})
        for (int cy : {10, h / 3, 2 * h / 3, h - 11})
            Rivet(c.px, w, cx, cy);
    // The buttons sit at x 25; grooves after the file group, the modes and the settings.
    Groove(c, 18, w - 18, 128);
    Groove(c, 18, w - 18, 327);
    Groove(c, 18, w - 18, 416);
    // Sunken wells under the buttons, so that they stand in the plate.
    const int ys[] = {17, 56, 97, 135, 174, 216, 256, 296, 336, 376, 431};
    for (int y0 : ys)
        for (int y = y0 - 2; y < y0 + kEditorButtonHeight + 2; ++y)
            for (int x = 23; x < 25 + kEditorButtonWidth + 2; ++x) {
                // The well reaches two pixels past the button on all sides. Only its top and left
                // edges get the dark shadow, as if lit from the upper left.
                const bool edge = y == y0 - 2 || x == 23;
                c.Put(x, y, edge ? 0x000000 : 0x101010, edge ? 0.55f : 0.35f);
            }
    return MakeBmp24(w, h, c.px);
}

// None draws nothing and leaves a button with its caption alone.
enum class Sign { None, Wave, Chequer, Hills, Tree, Helmet, Door, Sheet, Folder, Disk, Gear, Scroll };

void DrawSign(Canvas& c, int ox, int oy, Sign sign, std::uint32_t ink)
{
    // A 16 x 16 sign with its top-left corner at (ox, oy).
    switch (sign) {
    case Sign::Wave:
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 16; ++i) {
                // Each piece ends at the height where the next begins, so the short lines join
                // into one curve.
                const float y0 = oy + 5 + 6 * k + 2.0f * std::sin(i * 0.8f);
                const float y1 = oy + 5 + 6 * k + 2.0f * std::sin((i + 1) * 0.8f);
                c.Line(ox + i, y0, ox + i + 1, y1, 1.6f, k == 0 ? 0x80B8E0 : ink);
            }
        break;
    case Sign::Chequer:
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                c.Put(ox + x, oy + y, ((x / 4 + y / 4) % 2 == 0) ? 0x5A8A3A : 0xB89A5A, 0.9f);
        break;
    case Sign::Hills:
        c.Line(ox, oy + 14, ox + 5, oy + 4, 1.8f, ink);
        c.Line(ox + 5, oy + 4, ox + 9, oy + 10, 1.8f, ink);
        c.Line(ox + 9, oy + 10, ox + 12, oy + 6, 1.8f, ink);
        c.Line(ox + 12, oy + 6, ox + 16, oy + 14, 1.8f, ink);
        break;
    case Sign::Tree:
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 16; ++x)
                if (std::hypot(x - 7.5f, y - 5.5f) < 5.5f)
                    c.Put(ox + x, oy + y, 0x3A6A2A, 0.95f);
        // The trunk is drawn after the crown and overlaps its lowest row.
        c.Line(ox + 8, oy + 10, ox + 8, oy + 16, 2.0f, 0x6A4A2A);
        break;
    case Sign::Helmet:
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 16; ++x)
                if (std::hypot(x - 7.5f, (y - 9.5f) * 1.3f) < 7.5f)
                    c.Put(ox + x, oy + 2 + y, 0x5A6048, 0.95f);
        c.Line(ox, oy + 12, ox + 16, oy + 12, 1.8f, ink);
        break;
    case Sign::Door:
        c.Line(ox + 3, oy + 1, ox + 3, oy + 15, 1.6f, ink);
        c.Line(ox + 3, oy + 1, ox + 12, oy + 1, 1.6f, ink);
        c.Line(ox + 12, oy + 1, ox + 12, oy + 15, 1.6f, ink);
        c.Line(ox + 8, oy + 8, ox + 16, oy + 8, 1.6f, 0xD04030);
        break;
    case Sign::Sheet:
        c.Line(ox + 3, oy + 1, ox + 3, oy + 15, 1.4f, ink);
        c.Line(ox + 3, oy + 15, ox + 13, oy + 15, 1.4f, ink);
        c.Line(ox + 13, oy + 5, ox + 13, oy + 15, 1.4f, ink);
        c.Line(ox + 3, oy + 1, ox + 9, oy + 1, 1.4f, ink);
        c.Line(ox + 9, oy + 1, ox + 13, oy + 5, 1.4f, ink);
        break;
    case Sign::Folder:
        c.Line(ox + 1, oy + 4, ox + 15, oy + 4, 1.6f, ink);
        c.Line(ox + 1, oy + 4, ox + 1, oy + 14, 1.6f, ink);
        c.Line(ox + 1, oy + 14, ox + 15, oy + 14, 1.6f, ink);
        c.Line(ox + 15, oy + 4, ox + 15, oy + 14, 1.6f, ink);
        c.Line(ox + 1, oy + 2, ox + 6, oy + 2, 1.6f, ink);
        break;
    case Sign::Disk:
        for (int y = 1; y < 15; ++y)
            for (int x = 1; x < 15; ++x)
                c.Put(ox + x, oy + y, 0x283040, 0.9f);
        for (int y = 2; y < 6; ++y)
            for (int x = 4; x < 12; ++x)
                c.Put(ox + x, oy + y, 0xC8C8C8, 0.9f);
        break;
    case Sign::Gear:
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float dx = x - 7.5f, dy = y - 7.5f, r = std::hypot(dx, dy);
                // The cosine of eight times the angle peaks eight times a turn, giving eight teeth
                // of radius 7.5 with gaps at 5.8; the test below leaves a hole of radius 2.2.
                const float tooth = std::cos(std::atan2(dy, dx) * 8.0f) > 0.3f ? 7.5f : 5.8f;
                if (r < tooth && r > 2.2f)
                    c.Put(ox + x, oy + y, ink, 0.95f);
            }
        break;
    case Sign::Scroll:
        for (int k = 0; k < 4; ++k)
            c.Line(ox + 2, oy + 3 + 3.5f * k, ox + 14, oy + 3 + 3.5f * k, 1.2f, ink);
        break;
    case Sign::None:
        break;
    }
}

std::vector<std::uint8_t> ButtonBmp(std::u16string_view caption, Sign sign, std::uint32_t seed)
{
    // Three frames side by side: normal, pressed (sunk, caption one pixel down-right), hover.
    constexpr int w = kEditorButtonWidth, h = kEditorButtonHeight;
    Canvas c(w * 3, h);
    const std::vector<std::uint32_t> plate = Plate(w, h, 2, seed);
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = plate[static_cast<std::size_t>(y) * w + x];
                if (f == 1)
                    p = Steel(BevelLight(w - 1 - x, h - 1 - y, w, h, 2) * 0.8f,
                              ValueNoise(x / 9.0f, y / 1.5f, seed));
                else if (f == 2)
                    Blend(p, 0xFFFFFF, 0.12f);
                c.At(f * w + x, y) = p;
            }
    TCaptionStyle style;
    style.height = 15;
    style.serif = false;
    for (int f = 0; f < 3; ++f) {
        const int shift = f == 1 ? 1 : 0;
        style.colour = f == 2 ? 0xFFE48A : 0xE8DCB8;
        // The sign covers columns 7 to 22 of its frame and the caption starts at 30, leaving 98
        // pixels for text, or 97 when pressed. Clipping is to the whole strip, not the frame, so a
        // wider caption could reach the next one.
        DrawSign(c, f * w + 7 + shift, 5 + shift, sign, f == 2 ? 0xFFE48A : 0xD8CCA8);
        DrawCaption(c.px, c.w, c.h, f * w + 30 + shift, (h - style.height) / 2 - 2 + shift, caption, style, false);
    }
    return MakeBmp24(w * 3, h, c.px);
}

} // namespace

std::vector<LesSource> EditorPictures()
{
    struct Item {
        const char* name;
        std::u16string_view caption;
        Sign sign;
    };
    // The order here sets the archive numbers and the steel seeds, so an entry put in the middle
    // shifts all those after it.
    const Item items[] = {
        {"exit.bmp", u"Exit", Sign::Door},         {"new.bmp", u"New map", Sign::Sheet},
        {"load.bmp", u"Load", Sign::Folder},       {"save.bmp", u"Save", Sign::Disk},
        {"water.bmp", u"Water", Sign::Wave},       {"textures.bmp", u"Textures", Sign::Chequer},
        {"heights.bmp", u"Heights", Sign::Hills},  {"objects.bmp", u"Objects", Sign::Tree},
        {"units.bmp", u"Units", Sign::Helmet},     {"options.bmp", u"Options", Sign::Gear},
        {"properties.bmp", u"Properties", Sign::Scroll},
    };
    std::vector<LesSource> out;
    out.push_back({"background.bmp", 1, ToolbarBmp()});
    std::uint16_t id = 2;
    for (const Item& item : items)
        out.push_back({item.name, id++, ButtonBmp(item.caption, item.sign, 300u + id)});
    return out;
}

bool WriteEditorFiles(const std::string& outDir)
{
    std::vector<LesSource> pictures = EditorPictures();
    // Must follow EditorPictures, because the first numbers it gives are 400 plus the list's
    // length, starting at 412 after these twelve entries.
    AddEditorToolPictures(pictures);
    // Comes last because names already held win: the tool windows' 24-pixel arrows stay and the
    // object window's 25-pixel ones are dropped.
    AddMissingPictures(pictures, EditorObjectPictures());
    // Both archives get the same list. The first failed write stops the rest, and files already
    // written stay in place.
    return WriteLesArchive(outDir, kEditorToolbarArchive, pictures) && WriteLesArchive(outDir, kEditorArchive, pictures)
        && WriteFillDescription(outDir) && WriteEditorObjectFiles(outDir);
}

} // namespace sampledata
