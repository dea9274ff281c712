#include "world/units/build_site.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/error_log.h"
#include "core/string_table.h"
#include "world/map/layer_marks.h"
#include "world/map/map_grid.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"

char16_t g_CantBuildReason[CANT_BUILD_REASON_SIZE] = {};

namespace {

constexpr std::uint8_t kS = 6;

// The id of the last refusal whose text is not looked up yet (empty: the text stands). A computer
// player tests hundreds of cells a site and nobody reads why each was refused: the string table is
// asked once the text is read. Main thread only, as the text.
std::u16string_view g_UnreadRefusal;

bool Refuse(std::u16string_view id)
{
    g_UnreadRefusal = id;
    return false;
}

bool IsResourcePoint(std::uint16_t code)
{
    return code >= OBJECT_OIL_POINT && code <= OBJECT_IRON_POINT;
}

bool IsTree(std::uint16_t code)
{
    return code >= kObjectTreeFirst && code <= kObjectTreeLast;
}

bool IsPlayerHouse(std::uint16_t code)
{
    return code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast;
}

bool IsMaker(std::uint16_t type)
{
    return type == HOUSE_IRON_MAKER || type == HOUSE_GOLD_MAKER || type == HOUSE_OIL_MAKER;
}

bool IsBlockingObject(std::uint16_t code)
{
    if (IsTree(code))
        return HouseServices().mapObjectClass(code) == 1;
    if (code >= kObjectStoneFirst && code <= kObjectMiscLast)
        return HouseServices().mapObjectClass(code) == 0;
    return code >= OBJECT_CROP_FIRST && code <= OBJECT_CROP_LAST;
}

// A resource point or animated object the type may not take.
bool ResourceRefused(std::uint16_t code, std::uint16_t type)
{
    switch (code) {
    case OBJECT_OIL_POINT:
        return type != HOUSE_OIL_MAKER;
    case OBJECT_GOLD_POINT:
        return type != HOUSE_GOLD_MAKER;
    case OBJECT_IRON_POINT:
        return type != HOUSE_IRON_MAKER;
    default:
        return code >= OBJECT_CROP_FIRST && code <= OBJECT_CROP_LAST && !IsMaker(type) && type != HOUSE_BARN;
    }
}

std::uint16_t CellCode(const plat::Point& p)
{
    return CellPointInMap(p) ? g_pObjectMap[p.y * g_MapWidth + p.x] : 0;
}

std::uint8_t CellHeight(const plat::Point& p)
{
    return CellPointInMap(p) ? g_pHeightMap[p.y * g_MapWidth + p.x] : 0;
}

TUnit* const* CellUnits(const plat::Point& p)
{
    if (g_pUnitsMap == nullptr || !CellPointInMap(p))
        return nullptr;
    return g_pUnitsMap[p.y * g_MapWidth + p.x];
}

bool HasAnyUnit(const plat::Point& p)
{
    TUnit* const* list = CellUnits(p);
    return list != nullptr && list[0] != nullptr;
}

plat::Point Step(plat::Point p, std::uint8_t direction, int times)
{
    for (int i = 0; i < times; ++i)
        p = GetNeighbourPoint(p, direction);
    return p;
}

bool HouseOfTypeAt(const plat::Point& p, std::uint16_t type)
{
    const std::uint16_t code = CellCode(p);
    if (!IsPlayerHouse(code))
        return false;
    const THouse* h = HouseFromObjectCode(code);
    return h != nullptr && h->HouseType == type;
}

bool ApronRule(std::uint16_t type, std::int32_t x, std::int32_t y, std::uint8_t nation, TSiteNote& note)
{
    const THouseType& t = HouseType(nation, type);
    note.kind = kSiteNoteArea;
    for (const plat::Point& p : ApronCells({x, y}, t.m_FootprintRows, 2)) {
        if (!CellPointInMap(p) || (type == HOUSE_TANK_FACTORY && !IsInPlayableBorder(p.x, p.y)))
            return false;
        if (HasAnyUnit(p)) {
            note.kind = kSiteNoteNone;
            return Refuse(u"IDS_CANTBUILD_HAVE_UNIT_NEAR");
        }
        const std::uint16_t code = CellCode(p);
        if (HouseServices().shipPassValue(p.x, p.y) != 0 || IsTree(code))
            return Refuse(u"IDS_CANTBUILD_CLOSE_TANK");
        if (IsPlayerHouse(code))
            return Refuse(u"IDS_CANTBUILD_HAVE_HOUSE_NEAR");
    }
    return true;
}

bool AirfieldRule(std::int32_t x, std::int32_t y, std::uint8_t nation)
{
    const THouseType& t = HouseType(nation, HOUSE_AIR_HANGAR);
    for (const plat::Point& p : ApronCells({x, y}, t.m_FootprintRows, 6)) {
        if (!CellPointInMap(p))
            return false;
        const std::uint16_t code = CellCode(p);
        if (IsTree(code))
            return Refuse(u"IDS_CANTBUILD_CLOSE_AIR");
        if (IsPlayerHouse(code))
            return Refuse(u"IDS_CANTBUILD_HAVE_HOUSE_NEAR");
    }
    return true;
}

// The trees a lumber mill needs round it.
constexpr int kLumberTrees = 15;

// The box a lumber mill looks through for trees and another mill: 5 cells either way and 10 rows
// up and down, cut to the building area (so inside the map; empty on a map too small for one).
struct TLumberBox {
    std::int32_t x0, x1, y0, y1;
};

TLumberBox LumberBox(std::int32_t x, std::int32_t y)
{
    return {std::max(x - 5, 4), std::min(x + 5, g_MapWidth - 4), std::max(y - 10, 10), std::min(y + 10, g_MapHeight - 10)};
}

// The trees of each row of the object map left of each column: a box is counted a row at a time
// in two reads, where a search asks the lumber mill's box of thousands of sites, most of them new
// to it. The rows are counted by bands of a row of the ground's write blocks (g_BlockWrites), and a
// band any of whose blocks was written since it was counted is counted again when next read. Main
// thread only, as the test; the game's lifetime (ForgetTreeRows).
struct TTreeRows {
    const std::uint16_t* objects = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // width + 1 counts a row: at x, the trees of the columns before x.
    std::vector<std::uint16_t> left;
    // Per band: its rows counted since its blocks were last written.
    std::vector<std::uint8_t> counted;
    // The count of block writes the bands were held against.
    std::uint64_t writes = 0;
};
TTreeRows g_TreeRows;

// The bands written since the last reading are counted again when read next; a map of another
// size or place, or a write of a whole layer, has every band counted again.
void HoldTreeRows()
{
    TTreeRows& t = g_TreeRows;
    const TBlockWrites& b = g_BlockWrites;
    if (t.objects != g_pObjectMap || t.width != g_MapWidth || t.height != g_MapHeight) {
        t.objects = g_pObjectMap;
        t.width = g_MapWidth;
        t.height = g_MapHeight;
        t.left.assign(static_cast<std::size_t>(t.width + 1) * static_cast<std::size_t>(t.height), 0);
        t.counted.assign(static_cast<std::size_t>((t.height + kWriteBlock - 1) / kWriteBlock), 0);
    } else if (b.count != t.writes) {
        const std::vector<std::uint64_t>& blocks = b.blocks[static_cast<int>(TWriteArea::Ground)];
        if (b.whole > t.writes || b.count < t.writes || b.width != t.width || b.height != t.height ||
            blocks.size() < t.counted.size() * static_cast<std::size_t>(b.columns)) {
            std::fill(t.counted.begin(), t.counted.end(), 0);
        } else {
            for (std::size_t i = 0; i < t.counted.size() * static_cast<std::size_t>(b.columns); ++i)
                if (blocks[i] > t.writes)
                    t.counted[i / static_cast<std::size_t>(b.columns)] = 0;
        }
    }
    t.writes = b.count;
}

void CountTreeBand(std::size_t band)
{
    TTreeRows& t = g_TreeRows;
    const std::int32_t y1 = std::min<std::int32_t>(static_cast<std::int32_t>(band + 1) * kWriteBlock, t.height);
    for (std::int32_t y = static_cast<std::int32_t>(band) * kWriteBlock; y < y1; ++y) {
        const std::uint16_t* row = t.objects + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width);
        std::uint16_t* left = t.left.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width + 1);
        std::uint16_t trees = 0;
        left[0] = 0;
        for (std::int32_t x = 0; x < t.width; ++x) {
            trees = static_cast<std::uint16_t>(trees + (IsTree(row[x]) ? 1 : 0));
            left[x + 1] = trees;
        }
    }
    t.counted[band] = 1;
}

// The trees of a box inside the map.
int LumberBoxTrees(const TLumberBox& b)
{
    if (b.x0 > b.x1 || b.y0 > b.y1)
        return 0;
    HoldTreeRows();
    TTreeRows& t = g_TreeRows;
    for (std::int32_t band = b.y0 / kWriteBlock; band <= b.y1 / kWriteBlock; ++band)
        if (t.counted[static_cast<std::size_t>(band)] == 0)
            CountTreeBand(static_cast<std::size_t>(band));
    int trees = 0;
    const std::size_t stride = static_cast<std::size_t>(t.width + 1);
    const std::uint16_t* left = t.left.data() + static_cast<std::size_t>(b.y0) * stride;
    for (std::int32_t cy = b.y0; cy <= b.y1; ++cy, left += stride)
        trees += left[b.x1 + 1] - left[b.x0];
    return trees;
}

bool LumberRule(std::int32_t x, std::int32_t y)
{
    const TLumberBox b = LumberBox(x, y);
    // A mill anywhere in the box refuses whatever the trees, so the trees are counted straight
    // off the rows and only a box that holds a building is looked through for a mill.
    int trees = 0;
    bool houses = false;
    for (std::int32_t cy = b.y0; cy <= b.y1; ++cy) {
        const std::uint16_t* row = g_pObjectMap + static_cast<std::size_t>(cy) * g_MapWidth;
        for (std::int32_t cx = b.x0; cx <= b.x1; ++cx) {
            trees += IsTree(row[cx]) ? 1 : 0;
            houses |= IsPlayerHouse(row[cx]);
        }
    }
    if (houses)
        for (std::int32_t cy = b.y0; cy <= b.y1; ++cy)
            for (std::int32_t cx = b.x0; cx <= b.x1; ++cx)
                if (HouseOfTypeAt({cx, cy}, HOUSE_LUMBER_MILL))
                    return Refuse(u"IDS_ALREADY_HAVE_LUMER_NEAR");
    return trees < kLumberTrees ? Refuse(u"IDS_CANTBUILD_TREE_DEMAND") : true;
}

bool BarnRule(std::int32_t x, std::int32_t y, std::uint8_t nation, TSiteNote& note)
{
    if (HouseServices().mapSeason() == 3) {
        note.kind = kSiteNoteNone;
        return Refuse(u"IDS_CANTBUILD_BARN_WINTER");
    }
    const THouseType& t = HouseType(nation, HOUSE_BARN);
    const plat::Point start{x, y + 8};
    if (!IsInPlayableBorder(start.x, start.y))
        return false;
    const std::uint8_t h0 = CellHeight({x, y});
    for (const plat::Point& p : AreaCells(start, t.m_FootprintCells + 10, t.m_FootprintRows + 8)) {
        if (!IsInPlayableBorder(p.x, p.y))
            continue;
        const std::uint16_t code = CellCode(p);
        if (IsPlayerHouse(code))
            return Refuse(u"IDS_CANTBUILD_HAVE_HOUSE_NEAR");
        if (IsResourcePoint(code))
            return Refuse(u"IDS_CANTBUILD_HAVE_RESOURCE_NEAR");
        if (std::abs(static_cast<int>(CellHeight(p)) - h0) > 10)
            return Refuse(u"IDS_CANTBUILD_HEIGHT");
        for (std::uint8_t d = 1; d <= 8; ++d)
            if (IsResourcePoint(CellCode(GetNeighbourPoint(p, d))))
                return Refuse(u"IDS_CANTBUILD_HAVE_RESOURCE_NEAR");
    }
    return true;
}

bool PortRule(std::int32_t x, std::int32_t y, std::uint8_t nation)
{
    const std::int32_t yc = y - HouseType(nation, HOUSE_PORT).m_FootprintCells / 2;
    for (std::int32_t cy = yc - 18; cy <= yc + 17; ++cy)
        for (std::int32_t cx = x - 9; cx <= x + 9; ++cx)
            if (HouseOfTypeAt({cx, cy}, HOUSE_PORT))
                return Refuse(u"IDS_CANTBUILD_HAVE_HOUSE_NEAR");
    return true;
}

bool CanBuildHouseTypeRule(std::uint8_t nation, std::uint16_t type, std::int32_t x, std::int32_t y, TSiteNote& note)
{
    if (!IsInPlayableBorder(x, y)) {
        ReportError("Как я вам построю дом за пределами карты?");
        return false;
    }
    if (SiteRuleReadsPassMaps(type))
        return ApronRule(type, x, y, nation, note);
    switch (type) {
    case HOUSE_IRON_MAKER:
        return CellCode({x, y}) == OBJECT_IRON_POINT || Refuse(u"IDS_CANTBUILD_RESOURCE_DEMAND");
    case HOUSE_GOLD_MAKER:
        return CellCode({x, y}) == OBJECT_GOLD_POINT || Refuse(u"IDS_CANTBUILD_RESOURCE_DEMAND");
    case HOUSE_OIL_MAKER:
        return CellCode({x, y}) == OBJECT_OIL_POINT || Refuse(u"IDS_CANTBUILD_RESOURCE_DEMAND");
    case HOUSE_LUMBER_MILL:
        return LumberRule(x, y);
    case HOUSE_BARN:
        return BarnRule(x, y, nation, note);
    case HOUSE_AIR_HANGAR:
        return AirfieldRule(x, y, nation);
    case HOUSE_PORT:
        return PortRule(x, y, nation);
    default:
        return true;
    }
}

} // namespace

void SetCantBuildReason(std::u16string_view id)
{
    g_UnreadRefusal = {};
    const char16_t* text = GetResString(id);
    std::size_t n = 0;
    if (text != nullptr)
        for (; n + 1 < CANT_BUILD_REASON_SIZE && text[n] != 0; ++n)
            g_CantBuildReason[n] = text[n];
    std::fill(g_CantBuildReason + n, std::end(g_CantBuildReason), u'\0');
}

void ForgetCantBuildReason()
{
    g_UnreadRefusal = {};
    std::fill(std::begin(g_CantBuildReason), std::end(g_CantBuildReason), u'\0');
}

const char16_t* CantBuildReason()
{
    if (!g_UnreadRefusal.empty())
        SetCantBuildReason(g_UnreadRefusal);
    return g_CantBuildReason;
}

bool IsInPlayableBorder(std::int32_t x, std::int32_t y)
{
    return x >= 4 && y > 9 && x < g_MapWidth - 3 && y < g_MapHeight - 9;
}

namespace {

// What a footprint cell's object alone refuses.
bool FootprintCodeRefuses(std::uint16_t code, std::uint16_t type)
{
    if ((code == OBJECT_TANK_APRON || code == OBJECT_AIRFIELD) && !IsMaker(type))
        return true;
    return IsPlayerHouse(code) || ResourceRefused(code, type);
}

// Where the footprint loop of the site test starts, and its rows and cells a row.
struct TFootprintArea {
    plat::Point start;
    int rows;
    int perRow;
};

TFootprintArea FootprintArea(const THouseType& t, const plat::Point& site)
{
    return {Step(site, kS, 1), t.m_FootprintCells + 2, t.m_FootprintRows + 2};
}

bool NoteCell(TSiteNote& note, std::uint8_t kind, const plat::Point& p)
{
    note.kind = kind;
    note.cell = p;
    return false;
}

} // namespace

bool CanBuildHouse(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation)
{
    TSiteNote note;
    return CanBuildHouseNoted(player, x, y, type, nation, note);
}

bool CanBuildHouseNoted(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation,
                        TSiteNote& note)
{
    note = TSiteNote{};
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES || g_pObjectMap == nullptr)
        return false;
    if (!IsInPlayableBorder(x, y))
        return false;
    g_UnreadRefusal = {};
    g_CantBuildReason[0] = 0;
    const THouseType& t = HouseType(nation, type);
    const int rows = t.m_FootprintRows;
    const int cells = t.m_FootprintCells;
    const bool maker = IsMaker(type);
    int hmin = CellHeight({x, y});
    int hmax = hmin;
    int blocking = 0;
    int water = 0;
    int land = 0;
    const plat::Point origin{x, y};

    // Each refusal says what it rests on: a refusal for one cell's object, flag or water stands
    // while that cell still refuses, whatever else changed.
    const TFootprintArea area = FootprintArea(t, origin);
    const bool footprintFree = ForEachAreaCell(area.start, area.rows, area.perRow, [&](const plat::Point& p) {
        if (!IsInPlayableBorder(p.x, p.y))
            return NoteCell(note, kSiteNoteFixed, p) || Refuse(u"IDS_CANTBUILD_CORNER_NEAR");
        const std::uint16_t code = CellCode(p);
        if ((code == OBJECT_TANK_APRON || code == OBJECT_AIRFIELD) && !maker)
            return NoteCell(note, kSiteNoteObjectCell, p) || Refuse(u"IDS_CANTBUILD_HAVE_HOUSE_NEAR");
        if (IsPlayerHouse(code))
            return NoteCell(note, kSiteNoteObjectCell, p) || Refuse(u"IDS_CANTBUILD_HAVE_HOUSE_NEAR");
        blocking += IsBlockingObject(code) ? 1 : 0;
        if (ResourceRefused(code, type))
            return NoteCell(note, kSiteNoteObjectCell, p) || Refuse(u"IDS_CANTBUILD_HAVE_RESOURCE_NEAR");
        if (!maker && HouseServices().advancedPathByte(p.x, p.y) == 1)
            return NoteCell(note, kSiteNoteFlagCell, p) || Refuse(u"IDS_CANTBUILD");
        if (HouseServices().isWater(p.x, p.y)) {
            if (type != HOUSE_PORT)
                return NoteCell(note, kSiteNoteWaterCell, p) || Refuse(u"IDS_CANTBUILD_ONWATER");
            ++water;
        } else {
            ++land;
        }
        if (TUnit* const* list = CellUnits(p)) {
            for (int i = 0; i < kCellUnitCapacity && list[i] != nullptr; ++i) {
                const TUnit* u = list[i];
                if (u->Dead != 0 || u->HitPoints <= 0.0f || u->Height >= 1.0f)
                    continue;
                if (u->Player != player || !HouseServices().mayPushUnit(u))
                    return Refuse(u"IDS_CANTBUILD_HAVE_UNIT_NEAR"); // the units there are not kept
            }
        }
        const int h = CellHeight(p);
        hmin = std::min(hmin, h);
        hmax = std::max(hmax, h);
        return true;
    });
    if (!footprintFree)
        return false;

    // From here on every refusal rests on the objects and heights of an area, the rules of the
    // type's own (ApronRule, BarnRule) say when theirs rest on more.
    note.kind = kSiteNoteArea;
    if (type == HOUSE_PORT && (land < 20 || water < 50 || GetPortWaterSide(origin, t) == PORT_SIDE_NONE))
        return Refuse(u"IDS_CANT_BUILD_PORT");

    const bool surroundsFree = ForEachAreaCell(Step(origin, kS, 3), cells + 6, rows + 6, [&](const plat::Point& p) {
        if (!IsInPlayableBorder(p.x, p.y))
            return NoteCell(note, kSiteNoteFixed, p) || Refuse(u"IDS_CANTBUILD_CORNER_NEAR");
        if (ResourceRefused(CellCode(p), type))
            return NoteCell(note, kSiteNoteResourceCell, p) || Refuse(u"IDS_CANTBUILD_HAVE_RESOURCE_NEAR");
        return true;
    });
    if (!surroundsFree)
        return false;

    if (type == HOUSE_PORT) {
        if (hmax - hmin > 50)
            return Refuse(u"IDS_CANTBUILD_HEIGHT");
        if (blocking > 5)
            return Refuse(u"IDS_CANTBUILD_TREE_MANY");
    } else {
        bool refused = false;
        if (hmax - hmin >= 21 && !maker)
            refused = !Refuse(u"IDS_CANTBUILD_HEIGHT");
        if (blocking > 5 && !maker && type != HOUSE_LUMBER_MILL)
            refused = !Refuse(u"IDS_CANTBUILD_TREE_MANY");
        if (refused)
            return false;
    }
    if (CanBuildHouseTypeRule(nation, type, x, y, note)) {
        note = TSiteNote{};
        return true;
    }
    return false;
}

std::vector<plat::Point> SiteFootprintCells(std::uint16_t type, std::uint8_t nation, const plat::Point& site)
{
    std::vector<plat::Point> out;
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES)
        return out;
    const TFootprintArea area = FootprintArea(HouseType(nation, type), site);
    ForEachAreaCell(area.start, area.rows, area.perRow, [&](const plat::Point& p) {
        out.push_back(p);
        return true;
    });
    return out;
}

bool SiteRuleReadsPassMaps(std::uint16_t type)
{
    return type == 16 || type == HOUSE_TANK_FACTORY;
}

namespace {

// Whether the type's test reads nothing of its own: no rule of its type (CanBuildHouseTypeRule
// falls through), and the resources, water and flags refuse it as they refuse any building.
bool CommonRuleOnly(std::uint16_t type)
{
    return !IsMaker(type) && type != HOUSE_PORT && type != HOUSE_BARN && type != HOUSE_LUMBER_MILL &&
           type != HOUSE_AIR_HANGAR && !SiteRuleReadsPassMaps(type);
}

} // namespace

std::uint16_t SiteTestTwin(std::uint16_t type, std::uint8_t nation)
{
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES || !CommonRuleOnly(type))
        return type;
    const THouseType& t = HouseType(nation, type);
    for (std::uint16_t other = 0; other < type; ++other) {
        const THouseType& o = HouseType(nation, other);
        if (CommonRuleOnly(other) && o.m_FootprintRows == t.m_FootprintRows && o.m_FootprintCells == t.m_FootprintCells)
            return other;
    }
    return type;
}

namespace {

TSiteReach Sum(const TSiteReach& a, const TSiteReach& b)
{
    return {a.x0 + b.x0, a.y0 + b.y0, a.x1 + b.x1, a.y1 + b.y1};
}

TSiteReach Union(const TSiteReach& a, const TSiteReach& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Where n steps one way can lead, from a cell of either row parity.
TSiteReach Steps(std::uint8_t direction, int n)
{
    const TDirStep& even = g_DirDx[0][direction];
    const TDirStep& odd = g_DirDx[1][direction];
    n = std::max(n, 0);
    return {std::min(even.dx, odd.dx) * n, std::min(even.dy, odd.dy) * n, std::max(even.dx, odd.dx) * n,
            std::max(even.dy, odd.dy) * n};
}

// The cells ForEachRowCell walks from a start somewhere in `start`.
TSiteReach RowCells(const TSiteReach& start, int rows, int perRow, std::uint8_t along, std::uint8_t across)
{
    return Sum(start, Sum(Steps(along, perRow - 1), Steps(across, rows - 1)));
}

constexpr TSiteReach kOrigin{};
// One step any way.
constexpr TSiteReach kBeside{-1, -2, 1, 2};
constexpr std::uint8_t kNE = 1, kSE = 2, kNW = 4, kEast = 7;

} // namespace

TSiteReach SiteAreaReach(std::uint16_t type, std::uint8_t nation)
{
    if (type >= HOUSE_TYPES_PER_SIDE || nation >= HOUSE_SIDES)
        return kOrigin;
    const THouseType& t = HouseType(nation, type);
    const int rows = t.m_FootprintRows;
    const int cells = t.m_FootprintCells;
    // The footprint's heights and blocking objects (the origin's height among them).
    TSiteReach reach = Union(kOrigin, RowCells(Steps(kS, 1), cells + 2, rows + 2, kNE, kNW));
    if (type == HOUSE_PORT) {
        // The water side's footprint cells and their east neighbours; the other ports around.
        reach = Union(reach, Sum(RowCells(kOrigin, rows, cells, kNW, kNE), Union(kOrigin, Steps(kEast, 1))));
        reach = Union(reach, TSiteReach{-9, -cells / 2 - 18, 9, -cells / 2 + 17});
    } else if (SiteRuleReadsPassMaps(type)) {
        reach = Union(reach, RowCells(Steps(kSE, 2), 2, rows, kNE, kNW));
    } else if (type == HOUSE_AIR_HANGAR) {
        reach = Union(reach, RowCells(Steps(kSE, 6), 6, rows, kNE, kNW));
    } else if (type == HOUSE_LUMBER_MILL) {
        reach = Union(reach, TSiteReach{-5, -10, 5, 10});
    } else if (type == HOUSE_BARN) {
        reach = Union(reach, Sum(RowCells(TSiteReach{0, 8, 0, 8}, cells + 10, rows + 8, kNE, kNW), kBeside));
    }
    return reach;
}

bool SiteAreaRefuses(std::uint16_t type, std::int32_t x, std::int32_t y)
{
    // Whatever else the full test finds, a mill without its trees is refused.
    return type == HOUSE_LUMBER_MILL && g_pObjectMap != nullptr && LumberBoxTrees(LumberBox(x, y)) < kLumberTrees;
}

void ForgetTreeRows()
{
    g_TreeRows = TTreeRows{};
}

std::size_t KeptTreeRowCells()
{
    return g_TreeRows.left.size();
}

bool SiteCellStillRefuses(const TSiteNote& note, std::uint16_t type)
{
    const plat::Point& p = note.cell;
    switch (note.kind) {
    case kSiteNoteObjectCell:
        return FootprintCodeRefuses(CellCode(p), type);
    case kSiteNoteResourceCell:
        return ResourceRefused(CellCode(p), type);
    case kSiteNoteFlagCell:
        return !IsMaker(type) && HouseServices().advancedPathByte(p.x, p.y) == 1;
    case kSiteNoteWaterCell:
        return type != HOUSE_PORT && HouseServices().isWater(p.x, p.y);
    default:
        return false;
    }
}

bool CanBuildHouseAt(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation)
{
    return CanBuildHouse(player, x, y, type, nation);
}
