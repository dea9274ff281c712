// The network screens look like a field signals office: riveted steel plates, a brass-rimmed
// board with the player rows, lit captions in the colour of the telegraph lamps.
#include "net_screen_data.h"

#include <algorithm>
#include <cmath>

#include "core_files.h"
#include "images.h"
#include "interface_art.h"
#include "sample_data.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

// Fills the parts of a Pic that nothing is drawn on, and tells SelectorItem that it has a caption
// and no flag. A player colour must therefore differ from it.
constexpr std::uint32_t kKey = 0xFF00FF;
// In the order of the files made from it: entry 0 becomes "mp_color1.bmp", entry 7
// "mp_color8.bmp".
constexpr std::uint32_t kPlayerColours[8] = {0xC82020, 0x2050D0, 0x20A040, 0xE0C020,
                                            0x8030B0, 0xE07020, 0x20B0B0, 0xE0E0E0};

// A picture under construction, 0xRRGGBB row by row. Set and Paste clip to its bounds; captions
// and rivets are drawn straight on px, with the width passed along.
struct Pic {
    int w, h;
    std::vector<std::uint32_t> px;
    Pic(int width, int height, std::uint32_t fill = kKey) : w(width), h(height), px(std::size_t(width) * height, fill) {}
    void Set(int x, int y, std::uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[std::size_t(y) * w + x] = c;
    }
    // Copies the pixels as they are, with no colour treated as see-through. The source must hold
    // sw * sh pixels, and what hangs over the edge is dropped by Set.
    void Paste(const std::vector<std::uint32_t>& src, int sw, int sh, int dx, int dy)
    {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                Set(dx + x, dy + y, src[std::size_t(y) * sw + x]);
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

TCaptionStyle Style(int height, std::uint32_t colour = 0xF0E6C8)
{
    TCaptionStyle s;
    s.height = height;
    s.colour = colour;
    return s;
}

// A sunken field on a picture: dark glass with a bevel.
void Sunken(Pic& p, int x0, int y0, int fw, int fh, std::uint32_t glass)
{
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            // Measured from the opposite corner, so the light falls on the inner sides and the
            // field looks pressed in.
            const float l = BevelLight(fw - 1 - x, fh - 1 - y, fw, fh, 3);
            std::uint32_t c = glass;
            // An exact comparison: a light of precisely 1 means the flat middle, anything else the
            // steel bevel. The glass then darkens downwards, by a quarter at most.
            if (l != 1.0f)
                c = Steel(l * 0.8f, HashUnit(x, y, 17));
            else
                Blend(c, 0x000000, 0.25f * static_cast<float>(y) / static_cast<float>(fh));
            p.Set(x0 + x, y0 + y, c);
        }
}

// Paints the plate, rivets and title shared by the four screens, then the fields and labels of the
// one asked for. Another number gives the plate and title alone.
std::vector<std::uint8_t> Background(int screen, const std::u16string& title)
{
    Pic p(1024, 768, 0);
    p.Paste(Plate(1024, 768, 10, 900 + static_cast<std::uint32_t>(screen)), 1024, 768, 0, 0);
    for (int x : {30, 994})
        for (int y = 30; y < 768; y += 120)
            Rivet(p.px, 1024, x, y);
    DrawCaption(p.px, 1024, 768, 512, 40, title, Style(46), true);
    switch (screen) {
    case 1:
        Sunken(p, 60, 188, 393, 373, 0x141C24);
        Sunken(p, 560, 380, 380, 180, 0x1A2028);
        DrawCaption(p.px, 1024, 768, 580, 404, u"Name", Style(20));
        DrawCaption(p.px, 1024, 768, 580, 442, u"Connection", Style(20));
        DrawCaption(p.px, 1024, 768, 580, 481, u"Address", Style(20));
        DrawCaption(p.px, 1024, 768, 580, 520, u"Port", Style(20));
        DrawCaption(p.px, 1024, 768, 70, 150, u"Player profiles", Style(24));
        break;
    case 2:
        Sunken(p, 47, 205, 380, 402, 0x141C24);
        DrawCaption(p.px, 1024, 768, 60, 172, u"Ping", Style(20));
        DrawCaption(p.px, 1024, 768, 150, 172, u"Mission", Style(20));
        DrawCaption(p.px, 1024, 768, 312, 172, u"Players", Style(20));
        // Joining and creating share the two fields on the right and at the bottom, so screen 2
        // runs on into the code of screen 3. The test on `screen` there keeps the mission field
        // and its label off the join screen.
        [[fallthrough]];
    case 3:
        Sunken(p, 556, 221, 321, 323, 0x101418);
        Sunken(p, 445, 557, 545, 177, 0x141C24);
        if (screen == 3) {
            Sunken(p, 60, 202, 384, 400, 0x141C24);
            DrawCaption(p.px, 1024, 768, 70, 164, u"Network missions", Style(24));
        }
        break;
    case 4:
        Sunken(p, 55, 130, 914, 440, 0x141C24);
        DrawCaption(p.px, 1024, 768, 70, 225, u"Player", Style(18));
        DrawCaption(p.px, 1024, 768, 290, 225, u"Nation", Style(18));
        DrawCaption(p.px, 1024, 768, 478, 225, u"Colour", Style(18));
        DrawCaption(p.px, 1024, 768, 630, 225, u"Team", Style(18));
        DrawCaption(p.px, 1024, 768, 770, 225, u"Ping", Style(18));
        DrawCaption(p.px, 1024, 768, 890, 225, u"Ready", Style(18));
        Sunken(p, 450, 590, 530, 140, 0x141C24);
        break;
    default:
        break;
    }
    return p.Bmp();
}

// A button of three frames side by side: normal, pressed, lit.
std::vector<std::uint8_t> Button(const std::u16string& caption, int w, int h, std::uint32_t seed)
{
    // The frames stand in one row, so the bitmap is three times as wide as the button and frame f
    // starts at f * w.
    Pic p(3 * w, h);
    for (int f = 0; f < 3; ++f) {
        const std::vector<std::uint32_t> plate = Plate(w, h, 3, seed + static_cast<std::uint32_t>(f));
        std::vector<std::uint32_t> face = plate;
        // The normal frame is blended by 0 and stays as it is; pressed goes 0.3 towards black, lit
        // 0.15 towards a warm white.
        for (auto& c : face)
            Blend(c, f == 1 ? 0x000000 : 0xFFF0C0, f == 1 ? 0.3f : f == 2 ? 0.15f : 0.0f);
        // The pressed caption moves one pixel right and down, which makes the button seem to sink.
        // The lit one is told apart by a brighter text.
        DrawCaption(face, w, h, w / 2 + (f == 1 ? 1 : 0), (h - 20) / 2 + (f == 1 ? 1 : 0), caption,
                    Style(18, f == 2 ? 0xFFFFC0 : 0xF0E6C8), true);
        p.Paste(face, w, h, f * w, 0);
    }
    return p.Bmp();
}

std::vector<std::uint8_t> Field(int w, int h)
{
    Pic p(w, h);
    Sunken(p, 0, 0, w, h, 0x18222C);
    return p.Bmp();
}

std::vector<std::uint8_t> Arrow(bool up, int s, int frames = 3)
{
    Pic p(frames * s, s);
    for (int f = 0; f < frames; ++f) {
        const std::vector<std::uint32_t> plate = Plate(s, s, 2, 40 + static_cast<std::uint32_t>(f));
        p.Paste(plate, s, s, f * s, 0);
        // Stacks rows of 2 * y + 1 pixels from the tip outwards. For an up arrow of size 20 the
        // tip is on row 5 and the widest row, 19 pixels, on row 14; a down arrow counts the same
        // rows upwards from 15.
        for (int y = 0; y < s / 2; ++y)
            for (int x = -y; x <= y; ++x) {
                const int yy = up ? s / 4 + y : s - s / 4 - y;
                p.Set(f * s + s / 2 + x, yy, f == 2 ? 0xFFE080 : 0xD0B060);
            }
    }
    return p.Bmp();
}

// A picture item of a selector: its normal half on the left, the highlighted one on the right.
std::vector<std::uint8_t> SelectorItem(int w, int h, const std::u16string& caption, std::uint32_t flag)
{
    Pic p(2 * w, h);
    // Both halves are drawn by the same code, so the picture is twice as wide as the item and the
    // second half differs just in its glass and caption colour.
    for (int half = 0; half < 2; ++half) {
        Pic face(w, h);
        Sunken(face, 0, 0, w, h, half == 1 ? 0x2A3A48 : 0x18222C);
        // A real colour draws the flag and ignores the caption; kKey draws the caption.
        if (flag != kKey) {
            // A flag on a pole in the player's colour.
            for (int y = 4; y < h - 4; ++y)
                face.Set(10, y, 0xC0C0C0);
            for (int y = 5; y < h / 2 + 3; ++y)
                for (int x = 11; x < w - 12; ++x) {
                    std::uint32_t c = flag;
                    // The sine lightens and darkens the cloth in vertical folds, by at most 0.15.
                    const float wave = 0.15f * std::sin(static_cast<float>(x) * 0.3f);
                    Blend(c, wave > 0 ? 0xFFFFFF : 0x000000, std::fabs(wave));
                    // A second, slower sine lifts or drops whole columns so that the edges ripple.
                    // The cast cuts it to one row either way, which keeps the cloth clear of the
                    // bevel.
                    face.Set(x, y + static_cast<int>(2 * std::sin(x * 0.2f)), c);
                }
        } else {
            DrawCaption(face.px, w, h, w / 2, (h - 18) / 2, caption, Style(16, half ? 0xFFFFC0 : 0xC8E4F6), true);
        }
        p.Paste(face.px, w, h, half * w, 0);
    }
    return p.Bmp();
}

std::vector<std::uint8_t> Lamp(std::uint32_t colour, const std::u16string& mark)
{
    Pic p(60, 30);
    const std::vector<std::uint32_t> plate = Plate(60, 30, 2, 77);
    p.Paste(plate, 60, 30, 0, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            // The lamp is a disc of radius 10 centred in the left half, which leaves the right
            // half for the mark.
            const float d = std::hypot(x - 15.0f, y - 15.0f);
            if (d < 10) {
                std::uint32_t c = colour;
                // The glow is strongest at the centre, 0.6 towards white, and is gone at a
                // distance of 6, where 0.6 - 6 / 10 reaches zero.
                Blend(c, 0xFFFFFF, std::max(0.0f, 0.6f - d / 10.0f));
                p.Set(x, y, c);
            }
        }
    DrawCaption(p.px, 60, 30, 44, 6, mark, Style(14), true);
    return p.Bmp();
}

std::vector<std::uint8_t> Panel(int w, int h, const std::u16string& title)
{
    Pic p(w, h, 0);
    p.Paste(Plate(w, h, 6, 555), w, h, 0, 0);
    Rivet(p.px, w, 10, 10);
    Rivet(p.px, w, w - 11, 10);
    // The message box passes an empty title and gets the bare plate with its two rivets.
    if (!title.empty())
        DrawCaption(p.px, w, h, w / 2, 14, title, Style(22), true);
    return p.Bmp();
}

// The trailing spaces of entries such as "Paused by " belong to the text and must survive editing.
const SampleString kStrings[] = {
    {u"MP_SOO_1", "Choose a mission first."},
    {u"MP_SOO_2", "Choose a game to join first."},
    {u"MP_SOO_3", "Send away"},
    {u"MP_SOO_4", "The host has sent you away."},
    {u"MP_SOO_5", "The game is full."},
    {u"MP_SOO_6", "A player of that name is already in the game."},
    {u"MP_SOO_8", "The game has already begun."},
    {u"MP_SOO_9", "The host no longer hears you."},
    {u"MP_SOO_11", "The connection to the host was lost."},
    {u"MP_SOO_12", "The game could not be joined."},
    {u"MP_SOO_13", "A player needs a name. Give yourself one first."},
    {u"MP_SOO_14", "The host has left the game."},
    {u"MP_PAUSED_BY", "Paused by "},
    {u"IDS_MPSOO_20", "The new game did not answer. Try again."},
    {u"MPS_STRING5", "This mission is not on your machine."},
    {u"MPS_START_FAILED", "The mission could not be loaded on your machine; you have left the game."},
    {u"MPS_STRING6", "Left the game: "},
    {u"MPS_STRING7", "Running "},
    {u"MPS_STRING8", "Waiting "},
    {u"MPS_STRING9", "Resumed "},
    {u"IDS_MESSAGE_A", "Attack!"},
    {u"IDS_MESSAGE_C", "Cover me!"},
    {u"IDS_MESSAGE_D", "Defend the base!"},
    {u"IDS_MESSAGE_H", "Help!"},
    {u"IDS_SERVER_UNACCESSIBLE", "The host cannot be reached"},
};

} // namespace

// Draws the whole set anew on each call. The fixed pictures use the ids 1 to 30 and the colours
// start at 40, so up to nine more can be added in between before the two ranges meet.
std::vector<LesSource> NetScreenPictures()
{
    std::vector<LesSource> out{
        {"mp_fon_p1.bmp", 1, Background(1, u"NETWORK GAME")},
        {"mp_fon_p2.bmp", 2, Background(2, u"JOIN A GAME")},
        {"mp_fon_p3.bmp", 3, Background(3, u"CREATE A GAME")},
        {"mp_fon_p4.bmp", 4, Background(4, u"GAME SETUP")},
        {"mp_player14.bmp", 5, Field(172, 35)},
        {"mp_connection_lan.bmp", 6, SelectorItem(150, 35, u"Local network", kKey)},
        {"mp_connection_internet.bmp", 7, SelectorItem(150, 35, u"Internet", kKey)},
        {"mp_rubin_btn3.bmp", 8, Arrow(false, 22)},
        {"downbtn3.bmp", 9, Arrow(false, 20)},
        {"upbtn3.bmp", 10, Arrow(true, 20)},
        {"downbtn1.bmp", 11, Arrow(false, 18, 1)},
        {"upbtn1.bmp", 12, Arrow(true, 18, 1)},
        {"mp_dvizoklist.bmp", 13, Field(20, 30)},
        {"mp_addbtn3.bmp", 14, Button(u"Add", 180, 44, 61)},
        {"mp_delbtn3.bmp", 15, Button(u"Delete", 180, 44, 62)},
        {"mp_continuebtn3.bmp", 16, Button(u"Continue", 180, 50, 63)},
        {"mp_returnbtn3.bmp", 17, Button(u"Return", 180, 50, 64)},
        {"mp_createbtn3.bmp", 18, Button(u"Create", 180, 50, 65)},
        {"mp_joinbtn3.bmp", 19, Button(u"Join", 180, 36, 66)},
        {"mp_bstart.bmp", 20, Button(u"Start / Ready", 180, 50, 67)},
        {"mp_okbtn3.bmp", 21, Button(u"OK", 120, 40, 68)},
        {"mp_player4.bmp", 22, Field(190, 30)},
        {"mp_plaer4_vert.bmp", 23, Field(18, 120)},
        {"mp_ready.bmp", 24, Lamp(0x30D040, u"ready")},
        {"mp_noready.bmp", 25, Lamp(0xD03020, u"wait")},
        {"mp_comp.bmp", 26, Lamp(0x4080E0, u"AI")},
        {"mp_messagebox.bmp", 27, Panel(500, 200, u"")},
        {"sendmesback.bmp", 28, Panel(330, 160, u"Message")},
        {"sendmessend.bmp", 29, Button(u"Send", 100, 36, 69)},
        {"sendmescancel.bmp", 30, Button(u"Cancel", 100, 36, 70)},
    };
    // The file names count from 1 and the ids from 40: colour 0 is "mp_color1.bmp" with id 40,
    // colour 7 is "mp_color8.bmp" with id 47.
    for (int c = 0; c < 8; ++c)
        out.push_back({"mp_color" + std::to_string(c + 1) + ".bmp", static_cast<std::uint16_t>(40 + c),
                       SelectorItem(93, 30, u"", kPlayerColours[c])});
    return out;
}

std::vector<std::uint8_t> NetMessagesFile()
{
    static const char16_t* const kLines[] = {
        u"Good luck and have fun!", u"Attack now!", u"Hold the line!", u"Send reinforcements!",
        u"I need resources.", u"Enemy tanks are coming!", u"Watch the coast!", u"Retreat!",
        u"Well played.", u"Good game.",
    };
    // The byte order mark of little-endian UTF-16; the text after it has to keep that order.
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    for (const char16_t* line : kLines) {
        for (const char16_t* c = line; *c != 0; ++c) {
            // Splitting the unit by hand, low byte first, gives the same file whatever the byte
            // order of the machine: u'A' becomes 41 00.
            out.push_back(static_cast<std::uint8_t>(*c & 0xFF));
            out.push_back(static_cast<std::uint8_t>(*c >> 8));
        }
        // The last line is ended like the others, and no terminating zero follows it.
        for (char16_t c : {u'\r', u'\n'}) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(0);
        }
    }
    return out;
}

// A view of the static table, so it stays valid for the whole run and the caller frees nothing.
std::span<const SampleString> NetScreenStrings()
{
    return kStrings;
}

bool WriteNetScreenFiles(const std::string& outDir)
{
    const std::vector<std::uint8_t> messages = NetMessagesFile();
    // The && stops at the first failure: if the archive cannot be written, the message file is not
    // attempted.
    return WriteLesArchive(outDir, kMultiplayArchive, NetScreenPictures()) &&
           WriteFileBytes(outDir, kNetMessagesFile, messages.data(), messages.size());
}

} // namespace sampledata
