/*
 * Keeps the pictures lying on the map and the sprite sets they are drawn from. The constructor
 * lays the sets out in one numbered row, and a set's frames are read from its archive when first
 * wanted. Pictures enter through AddPicture or LoadCraters, are shown from one list, and leave it
 * through DeletePicture or ClearPictures. A picture points at sprites its set owns, so the sets
 * must outlive the pictures. The free functions at the end pass calls on to g_pCraters, which
 * CreateCraters must have made for anything to be drawn or added.
 */
#include "scene/craters.h"

#include <cmath>
#include <cstdio>

#include "core/app_state.h"
#include "core/archive.h"
#include "world/world_events.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"
#include "devices/d3d_device.h"
#include "platform/paths.h"
#include "scene/map_view.h"
#include "world/combat/battle_services.h"
#include "world/map/map_grid.h"

TCraters* g_pCraters = nullptr;

namespace {

constexpr const char* kFlatArchive = "Data\\Objects\\Animation\\Craters\\Craters.les";
constexpr const char* kUprightArchive = "Data\\Objects\\Animation\\Craters\\Vertical.les";
constexpr const char* kBurstArchive = "Data\\Objects\\Animation\\Craters\\burst.les";
constexpr std::uint16_t kBurstEntry = 65535;

// Opens the archive in the animation slot just long enough to read its entry count. An archive
// that will not open counts as 0 entries, which the constructor takes as no sets of that kind.
std::uint32_t CountEntries(const char* path)
{
    if (!Load_LesHeader(LES_SLOT_ANIMATION, path))
        return 0;
    const std::uint32_t n = GetLesEntryCount(LES_SLOT_ANIMATION);
    CloseLes(LES_SLOT_ANIMATION);
    return n;
}

// The burst picture is entry 65535, the id the animation loader reads as "every frame", so it is
// read here: a ".444" entry becomes the set's single frame.
void LoadBurstPicture(TAnimationSprites& sprites)
{
    if (!Load_LesHeader(LES_SLOT_ANIMATION, kBurstArchive))
        return;
    std::uint32_t size = 0;
    std::uint8_t* entry = LoadLesEntry(LES_SLOT_ANIMATION, nullptr, kBurstEntry, &size);
    CloseLes(LES_SLOT_ANIMATION);
    if (entry == nullptr)
        return;
    // The entry starts with width and height as little-endian 16-bit values, followed by two bytes
    // per pixel: 64 by 32 needs 4 + 4096 bytes. Having at least 4 bytes also keeps size - 4 below
    // from wrapping round.
    if (size >= 4) {
        const auto w = static_cast<std::uint16_t>(entry[0] | (entry[1] << 8));
        const auto h = static_cast<std::uint16_t>(entry[2] | (entry[3] << 8));
        // The product is taken in 64 bits because 65535 * 65535 * 2 does not fit in 32.
        if (w > 0 && h > 0 && size - 4 >= std::uint64_t{w} * h * 2)
            if (plat::Texture* t = CreateTexture4444(entry + 4, w, h))
                sprites.AdoptFrames({t}, w, h);
    }
    FreeLesEntry(entry);
}

// A stored picture's values as a picture can hold them: points on the map or near it (a map is
// at most 4096 cells of 96 pixels), a finite frame position, pace and scale, flags 0 or 1.
bool PictureInRange(const TAnimationStruct& p)
{
    // That is 4194304 pixels, about ten times the 393216 of the widest map.
    constexpr float kReach = 1 << 22;
    constexpr float kLargestValue = 65536.0f;
    auto point = [&](float v) { return std::isfinite(v) && v > -kReach && v < kReach; };
    auto value = [&](float v) { return std::isfinite(v) && std::fabs(v) <= kLargestValue; };
    if (!point(p.m_X) || !point(p.m_Y) || !value(p.m_Speed) || !value(p.m_Position) || !value(p.m_Factor) ||
        p.m_bReverse > 1 || p.m_bFinished > 1)
        return false;
    for (const TCornerPoint& c : p.m_Corners)
        if (!point(c.x) || !point(c.y) || !point(c.h))
            return false;
    return true;
}

} // namespace

TCraters::TCraters()
{
    // The caps keep the whole row at 200 + 50 + 1 = 251 sets at most, so a set number fits in a
    // byte.
    m_FlatCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(CountEntries(kFlatArchive), 200));
    m_UprightCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(CountEntries(kUprightArchive), 50));
    // Without the flat archive there is nothing to draw from: the store stays without sets.
    if (m_FlatCount == 0)
        return;
    // The row runs flat, upright, burst. With 10 flat and 4 upright entries, sets 0 to 9 are flat,
    // 10 to 13 upright and 14 is the burst picture, which also takes the upright kind.
    const int total = m_FlatCount + m_UprightCount + 1;
    for (int i = 0; i < total; ++i) {
        auto* s = new TCraterSet;
        s->index = static_cast<std::uint8_t>(i);
        s->kind = i < m_FlatCount ? ANIMATION_LYING : ANIMATION_UPRIGHT;
        s->sprites.m_Id = s->index;
        s->sprites.m_Location = s->kind;
        m_Sets.push_back(s);
    }
    if (g_bEditorMode != 0)
        for (int i = 0; i < total; ++i)
            EnsureSet(static_cast<std::uint8_t>(i));
}

TCraters::~TCraters()
{
    ClearPictures();
    for (TCraterSet* s : m_Sets)
        delete s;
}

bool TCraters::EnsureSet(std::uint8_t i)
{
    if (i >= m_Sets.size())
        return false;
    TCraterSet& s = *m_Sets[i];
    if (!s.tried) {
        // Marked before loading, so a set whose load fails is not read from disk again on each
        // frame that asks for it.
        s.tried = true;
        if (i < m_FlatCount)
            s.sprites.LoadAnimationFromArhive(kFlatArchive, ANIMATION_FORMAT_4444, i);
        else if (i < m_FlatCount + m_UprightCount)
            s.sprites.LoadAnimationFromArhive(kUprightArchive, ANIMATION_FORMAT_4444,
                                              static_cast<std::uint16_t>(i - m_FlatCount));
        else
            LoadBurstPicture(s.sprites);
        // The id is the number in the row, not in the archive: with 10 flat sets, set 12 is loaded
        // from upright entry 2 but keeps id 12.
        s.sprites.m_Id = s.index;
        s.sprites.m_Location = s.kind;
    }
    return s.sprites.m_Count > 0 && s.sprites.FrameTexture(0) != nullptr;
}

const TAnimationSprites* TCraters::SetSprites(std::uint8_t i)
{
    return EnsureSet(i) ? &m_Sets[i]->sprites : nullptr;
}

std::uint16_t TCraters::LifeOf(std::uint8_t set, std::uint8_t kind)
{
    // Tested before the kind, so set 2 gets 2 even when it is a lying one.
    if (set == 2)
        return 2;
    return kind == ANIMATION_LYING ? CRATER_LIFE_LYING : 0;
}

// Returns the new picture, which stays the store's, or null when it is refused.
TGroundPicture* TCraters::AddPicture(std::uint32_t x, std::uint32_t y, std::uint8_t set)
{
    if (set >= m_Sets.size())
        return nullptr;
    if (g_bEditorMode != 0 && m_Pictures.size() >= CRATER_EDITOR_LIMIT) {
        BattleServices().queueText(50, 320, u"Can't add more 300 pictures. Clear unnecessary.", 100, 0xffffff);
        return nullptr;
    }
    // The margins are compared as signed values: a point left of or above the map is refused.
    const std::int64_t sx = static_cast<std::int32_t>(x), sy = static_cast<std::int32_t>(y);
    // On a map 100 cells wide the limit is 9600 - 192 = 9408, so x may run from 193 to 9407; with
    // 100 rows it is 2400 - 72 = 2328, so y may run from 73 to 2327.
    if (sx >= std::int64_t{g_MapWidth} * 96 - CRATER_MARGIN_X || sy >= std::int64_t{g_MapHeight} * 24 - CRATER_MARGIN_Y
        || sx < CRATER_MARGIN_X + 1 || sy < CRATER_MARGIN_Y + 1)
        return nullptr;
    // The same set twice on one point is refused; different sets may share a point.
    for (const TGroundPicture* p : m_Pictures)
        if (p->set == set && static_cast<std::int64_t>(p->m_X) == sx && static_cast<std::int64_t>(p->m_Y) == sy)
            return nullptr;
    // Comes after the cheap refusals, so a point that is turned down does not cause a load from
    // disk.
    if (!EnsureSet(set))
        return nullptr;
    auto* p = new TGroundPicture;
    p->set = set;
    // LoadCraters restores set from m_Type, so the two must stay equal.
    p->m_Type = set;
    p->SetSprites(&m_Sets[set]->sprites, false);
    p->SetCoord(static_cast<float>(sx), static_cast<float>(sy));
    p->m_Repeat = LifeOf(set, m_Sets[set]->kind);
    m_Pictures.push_back(p);
    return p;
}

// The index must be valid. Later pictures move down one place and keep their order, so a loop that
// deletes must look at the same index again.
void TCraters::DeletePicture(std::size_t i)
{
    delete m_Pictures[i];
    m_Pictures.erase(m_Pictures.begin() + static_cast<std::ptrdiff_t>(i));
}

void TCraters::DrawCraters()
{
    for (std::size_t i = 0; i < m_Pictures.size();) {
        TGroundPicture* p = m_Pictures[i];
        EnsureSet(p->set);
        p->Show();
        // Read after Show, so a picture already marked finished is still shown once more before it
        // goes.
        if (p->m_bFinished != 0)
            DeletePicture(i);
        else
            ++i;
    }
}

// Takes nothing off the list: a picture that finishes here stays until the next DrawCraters.
void TCraters::DrawCratersPass2()
{
    for (TGroundPicture* p : m_Pictures)
        p->Show();
}

void TCraters::ClearPictures()
{
    for (TGroundPicture* p : m_Pictures)
        delete p;
    m_Pictures.clear();
}

void TCraters::SaveCraters(TOfStreamMemory& out) const
{
    out.WriteU16(static_cast<std::uint16_t>(m_Pictures.size()));
    for (const TGroundPicture* p : m_Pictures)
        p->Save(out);
}

// The old pictures go first, even if the block then proves bad. On failure the pictures read
// before the broken record stay in the store.
bool TCraters::LoadCraters(TIfStreamMemory& in)
{
    ClearPictures();
    std::uint16_t n = 0;
    if (!in.ReadU16(n))
        return false;
    for (std::uint16_t i = 0; i < n; ++i) {
        auto* p = new TGroundPicture;
        if (!p->Load(in)) {
            delete p;
            ReportError("LoadCraters: the block ends inside a picture");
            return false;
        }
        // Every value of the record is one a picture can have: finite, on or near the map.
        if (!PictureInRange(*p)) {
            delete p;
            ReportError("LoadCraters: a picture's values are out of range");
            return false;
        }
        // A picture of a set this game does not have would draw from nothing: it is left out.
        if (p->m_Type >= m_Sets.size()) {
            ReportErrorInt("LoadCraters: a picture of an unknown set is left out, set ", p->m_Type);
            delete p;
            // The record has already been read in full, so the stream stands at the next one.
            continue;
        }
        p->set = p->m_Type;
        EnsureSet(p->set);
        // The record keeps its own frame range and corners; only the set is bound again, and it is
        // the store's.
        p->m_pSprites = &m_Sets[p->set]->sprites;
        p->m_bOwnsSprites = 0;
        // Life is given afresh whatever the record held: a lying picture of a set other than 2
        // starts again at 5000.
        p->m_Repeat = LifeOf(p->set, m_Sets[p->set]->kind);
        m_Pictures.push_back(p);
    }
    return true;
}

// The count comes before the pictures, so the list is walked twice with the same test.
void TCraters::SavePictures(TOfStreamMemory& out, const plat::Rect& rect) const
{
    std::uint16_t n = 0;
    auto inside = [&](const TGroundPicture* p) {
        // Right and bottom edges are left out, so a picture on the line between two adjoining
        // areas belongs to one of them.
        return p->m_X >= rect.left && p->m_X < rect.right && p->m_Y >= rect.top && p->m_Y < rect.bottom;
    };
    for (const TGroundPicture* p : m_Pictures)
        n += inside(p) ? 1 : 0;
    out.WriteU16(n);
    for (const TGroundPicture* p : m_Pictures) {
        if (!inside(p))
            continue;
        out.WriteF32(p->m_X - static_cast<float>(rect.left));
        out.WriteF32(p->m_Y - static_cast<float>(rect.top));
        out.WriteU8(p->set);
    }
}

bool TCraters::SavePictures(const std::string& path, const plat::Rect& rect) const
{
    TOfStreamMemory out;
    SavePictures(out, rect);
    return plat::WriteFileAtomic(plat::ResolvePath(path), out.Data(), static_cast<std::size_t>(out.Size()));
}

// Adds to the pictures already there, unlike LoadCraters. One that AddPicture refuses is passed
// over, and the result is still true.
bool TCraters::LoadPictures(TIfStreamMemory& in, const plat::Point& origin)
{
    std::uint16_t n = 0;
    if (!in.ReadU16(n)) {
        ReportError("LoadPictures: the picture block is missing");
        return false;
    }
    for (std::uint16_t i = 0; i < n; ++i) {
        float x = 0, y = 0;
        std::uint8_t set = 0;
        if (!in.ReadF32(x) || !in.ReadF32(y) || !in.ReadU8(set)) {
            ReportError("LoadPictures: the block ends inside a picture");
            return false;
        }
        const double px = origin.x + static_cast<double>(x), py = origin.y + static_cast<double>(y);
        // Checked before the casts, since converting a negative or too large value to an unsigned
        // integer is undefined. What passes but exceeds the signed range, such as 3.0e9, turns
        // negative in AddPicture and is refused there.
        if (!std::isfinite(px) || !std::isfinite(py) || px < 0.0 || py < 0.0 || px > 4.0e9 || py > 4.0e9)
            continue;
        AddPicture(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py), set);
    }
    return true;
}

bool TCraters::LoadPictures(const std::string& path, const plat::Point& origin)
{
    TIfStreamMemory in(path.c_str());
    if (!LoadPictures(in, origin)) {
        ReportError2("LoadPictures: cannot read ", path);
        return false;
    }
    return true;
}

// Compares squared distances, with no limit on how far the nearest may be. On a tie the earlier
// picture goes; an empty list gives false.
bool TCraters::DeleteNearest(float x, float y)
{
    double best = -1.0;
    std::size_t pick = 0;
    for (std::size_t i = 0; i < m_Pictures.size(); ++i) {
        const double dx = m_Pictures[i]->m_X - x, dy = m_Pictures[i]->m_Y - y;
        const double d = dx * dx + dy * dy;
        if (best < 0.0 || d < best) {
            best = d;
            pick = i;
        }
    }
    if (best < 0.0)
        return false;
    DeletePicture(pick);
    return true;
}

namespace {

// A square, not a circle, with its edge included: at reach 10, a picture 10 across and 9 down is
// within, one 11 across is not. PicturesNear and DeleteNear share it, so they pick the same
// pictures.
bool Within(const TGroundPicture& p, float x, float y, float reach)
{
    return std::fabs(p.m_X - x) <= reach && std::fabs(p.m_Y - y) <= reach;
}

} // namespace

// The pointers stay the store's and go stale once those pictures are deleted.
std::vector<const TGroundPicture*> TCraters::PicturesNear(float x, float y, float reach) const
{
    std::vector<const TGroundPicture*> out;
    for (const TGroundPicture* p : m_Pictures)
        if (Within(*p, x, y, reach))
            out.push_back(p);
    return out;
}

int TCraters::DeleteNear(float x, float y, float reach)
{
    int n = 0;
    for (std::size_t i = 0; i < m_Pictures.size();)
        if (Within(*m_Pictures[i], x, y, reach)) {
            DeletePicture(i);
            ++n;
        } else {
            ++i;
        }
    return n;
}

void TCraters::RemoveInvisible()
{
    for (std::size_t i = 0; i < m_Pictures.size();)
        if (!m_Pictures[i]->IsVisible())
            DeletePicture(i);
        else
            ++i;
}

std::uint16_t TCraters::CountVisible() const
{
    std::uint16_t n = 0;
    for (const TGroundPicture* p : m_Pictures)
        n += p->IsVisible() ? 1 : 0;
    return n;
}

// ---- the game's store ----------------------------------------------------------------------------

void CreateCraters()
{
    delete g_pCraters;
    g_pCraters = new TCraters;
}

void FreeCraters()
{
    // Also clears the pointer, so later calls take their no-store branch.
    delete g_pCraters;
    g_pCraters = nullptr;
}

// Without a store an empty block is still written, so whatever follows it in the stream stays
// where LoadCraters expects it.
void SaveCraters(TOfStreamMemory& out)
{
    if (g_pCraters != nullptr)
        g_pCraters->SaveCraters(out);
    else
        out.WriteU16(0);
}

bool LoadCraters(TIfStreamMemory& in)
{
    if (g_pCraters != nullptr)
        return g_pCraters->LoadCraters(in);
    // Without a store (the map tools) the block is read and passed over.
    TCraters none;
    // The pictures read here die with the temporary store; what remains is the stream's new
    // position and the result.
    return none.LoadCraters(in);
}

void DrawCraters()
{
    if (g_pCraters != nullptr)
        g_pCraters->DrawCraters();
}

void DrawCratersPass2()
{
    if (g_pCraters != nullptr)
        g_pCraters->DrawCratersPass2();
}

// The event's value is the set number, cut to a byte. A refusal by AddPicture is ignored, so the
// burst then leaves no picture.
void OpenCrater(const TWorldEvent& event)
{
    if (g_pCraters != nullptr)
        g_pCraters->AddPicture(static_cast<std::uint32_t>(event.x), static_cast<std::uint32_t>(event.y),
                               static_cast<std::uint8_t>(event.value));
}
