/*
 * Decodes a ship's shape from two archive entries, one binary and one text, and passes ship part
 * and effect requests on to the unit type and the world event queue. Both parsers fill the same
 * TShipShape, and each writes to it only once its whole entry has been accepted. The binary parser
 * walks its entry strictly forwards through a bounds-checked reader, so the order of the reads is
 * the format itself. The remaining functions are thin forwards that tolerate a missing type.
 */
#include "world/units/ship_shapes.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "core/error_log.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"
#include "world/world_events.h"

namespace {

// 45 degrees in radians, the turn given to the boiling points.
constexpr float kQuarterPi = 0.7853982f;

// A little-endian reader that refuses to run past its bytes.
class TByteReader {
public:
    explicit TByteReader(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}
    bool U8(std::uint8_t& v)
    {
        if (m_At >= m_Bytes.size())
            return false;
        v = m_Bytes[m_At++];
        return true;
    }
    bool U16(std::uint16_t& v)
    {
        if (m_Bytes.size() - m_At < 2)
            return false;
        v = static_cast<std::uint16_t>(m_Bytes[m_At] | (m_Bytes[m_At + 1] << 8));
        m_At += 2;
        return true;
    }
    // Assembles the word from the highest byte down, so the bytes 00 00 80 3F give 0x3F800000,
    // which is 1.0. Infinity and NaN count as failure, although the position has already moved on
    // by then.
    bool F32(float& v)
    {
        if (m_Bytes.size() - m_At < 4)
            return false;
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | m_Bytes[m_At + i];
        m_At += 4;
        std::memcpy(&v, &u, 4);
        return std::isfinite(v);
    }
    bool Skip(std::size_t n)
    {
        if (m_Bytes.size() - m_At < n)
            return false;
        m_At += n;
        return true;
    }
    bool Bytes(std::vector<std::uint8_t>& out, std::size_t n)
    {
        if (m_Bytes.size() - m_At < n)
            return false;
        out.assign(m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_At), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_At + n));
        m_At += n;
        return true;
    }
    bool Point(TShipVec3& p)
    {
        if (!F32(p.x) || !F32(p.y) || !F32(p.z))
            return false;
        p = {p.x * SHIP_POINT_SCALE, p.y * SHIP_POINT_SCALE, p.z * SHIP_POINT_SCALE};
        return true;
    }
    std::size_t Left() const { return m_Bytes.size() - m_At; }

private:
    std::span<const std::uint8_t> m_Bytes;
    // Never passes m_Bytes.size(), because each read checks before it advances; the unsigned
    // subtractions in those checks therefore cannot wrap.
    std::size_t m_At = 0;
};

// Fills one tower in stored order. On false the record may be half filled, so the caller has to
// discard it.
bool ReadTower(TByteReader& r, TPartRecord& t)
{
    constexpr float kDegree = 0.017453292f;
    for (float& v : t.pivot)
        if (!r.F32(v))
            return false;
    if (!r.U8(t.sectorCount) || t.sectorCount > 2)
        return false;
    // Every sector slot is stored whatever sectorCount says, so all are read to stay in step.
    // Angles turn from degrees into radians: 90 becomes about 1.5708.
    for (auto& sector : t.sectors)
        for (float& v : sector) {
            if (!r.F32(v))
                return false;
            v *= kDegree;
        }
    if (!r.F32(t.startAngle))
        return false;
    t.startAngle *= kDegree;
    if (!r.U8(t.barrelCount) || t.barrelCount > TOWER_MAX_BARRELS)
        return false;
    if (!r.F32(t.turnStep) || !r.U8(t.shotType))
        return false;
    // Only the first barrel row comes from the file, again with all its slots, used or not.
    for (auto& barrel : t.barrels[0])
        for (float& v : barrel)
            if (!r.F32(v))
                return false;
    return true;
}

// A count byte, then that many scaled points; a count of 0 is valid and gives an empty list.
bool ReadPoints(TByteReader& r, std::vector<TShipVec3>& out)
{
    std::uint8_t n = 0;
    if (!r.U8(n))
        return false;
    out.resize(n);
    for (TShipVec3& p : out)
        if (!r.Point(p))
            return false;
    return true;
}

} // namespace

bool ParseShipRecord(std::span<const std::uint8_t> entry, TShipShape& data)
{
    TByteReader r(entry);
    std::uint8_t layers = 0, n = 0, k = 0, towers = 0, m = 0;
    // The && chain stops at the first failure, so no later field is read from a wrong position.
    // With n = 3 the two skips pass 3 and then 4 bytes.
    bool ok = r.U8(layers) && layers >= 1 && layers <= SHIP_MAX_LAYERS && r.U8(n) && r.Skip(n)
        && r.Skip(static_cast<std::size_t>(n) + 1) && r.U8(k) && r.U8(towers) && towers <= SHIP_MAX_TOWERS;
    // Left empty when the header failed, so the loop below does not run.
    std::vector<TPartRecord> towerRecords(ok ? towers : 0);
    for (std::size_t i = 0; ok && i < towerRecords.size(); ++i)
        ok = ReadTower(r, towerRecords[i]);
    // m entries of 13 bytes are passed over; m = 2 skips 26.
    ok = ok && r.U8(m) && r.Skip(static_cast<std::size_t>(m) * 13);
    std::vector<TShipVec3> keel, outline;
    // The keel needs at least two points, while the outline may be empty.
    ok = ok && ReadPoints(r, keel) && keel.size() >= 2 && ReadPoints(r, outline);
    std::uint8_t hull = 0, construction = 0, wreck = 0;
    ok = ok && r.U8(hull) && hull >= 1 && r.U8(construction) && construction >= 1 && r.U8(wreck) && wreck >= 1;
    // Four tables of k bytes each, k being the count read in the header.
    std::vector<std::uint8_t> tables[4];
    for (auto& t : tables)
        ok = ok && r.Bytes(t, k);
    if (!ok) {
        ReportError("Ship archive: entry 0 is cut short or holds a bad count");
        return false;
    }
    // Nothing before this point touches data, so a refused entry leaves the shape as it was.
    data.layerCount = layers;
    data.hullFrames = hull;
    data.constructionFrames = construction;
    data.wreckFrames = wreck;
    data.towers = std::move(towerRecords);
    data.keel = std::move(keel);
    data.outline = std::move(outline);
    for (int i = 0; i < 4; ++i)
        data.tables[i] = std::move(tables[i]);
    return true;
}

// Reads whitespace-separated text: two integers, then six floats forming two points. The first
// integer is read only to get past it.
bool ParseShipBoiling(std::span<const std::uint8_t> entry, TShipShape& data)
{
    std::istringstream in(std::string(entry.begin(), entry.end()));
    long first = 0, count = 0;
    float v[6] = {};
    if (!(in >> first >> count) || count < 0 || count > 1000) {
        ReportError("Ship archive: the boiling entry is not readable");
        return false;
    }
    for (float& f : v)
        if (!(in >> f) || !std::isfinite(f)) {
            ReportError("Ship archive: the boiling entry is not readable");
            return false;
        }
    data.boilingCount = static_cast<std::int32_t>(count);
    for (int i = 0; i < 2; ++i) {
        // Scaled like the binary points, then turned: v[0..2] make the first point and v[3..5] the
        // second.
        const TShipVec3 p{v[i * 3] * SHIP_POINT_SCALE, v[i * 3 + 1] * SHIP_POINT_SCALE, v[i * 3 + 2] * SHIP_POINT_SCALE};
        data.boiling[i] = ShipTurn(p, kQuarterPi);
    }
    data.hasBoiling = true;
    return true;
}

// Null when there is no ship or it has no type, so callers must test the result.
const TShipShape* ShipShapeOf(const TUnit* ship)
{
    return ship != nullptr && ship->Basic != nullptr ? ship->Basic->ShipShape() : nullptr;
}

// A missing type reports state 0.
std::uint8_t ShipPartState(TBasicUnit* type, std::uint8_t kind, std::uint8_t orient)
{
    return type != nullptr ? type->ShipPartLoadState(kind, orient) : 0;
}

void GetShipPart(TBasicUnit* type, std::uint8_t kind, std::uint8_t orient)
{
    if (type != nullptr)
        type->HoldShipPart(kind, orient);
}

void ReturnShipPart(TBasicUnit* type, std::uint8_t kind, std::uint8_t orient)
{
    if (type != nullptr)
        type->GiveBackShipPart(kind, orient);
}

void InitShipParts(TUnit* unit)
{
    if (unit != nullptr && unit->Basic != nullptr)
        unit->Basic->InitShipParts(unit);
}

// The event carries the ship's unique id, not a pointer, with the orientation as its value.
void PostShipBoiling(const TUnit& ship, std::uint8_t orient)
{
    PostWorldEvent({.kind = TWorldEventKind::ShipBoiling, .player = ship.Player, .id = ship.UniqueId(), .value = orient});
}

// The value is 1 for a moving ship and 0 for one at rest.
void PostShipWaves(const TUnit& ship, bool moving)
{
    PostWorldEvent({.kind = TWorldEventKind::ShipWaves, .player = ship.Player, .id = ship.UniqueId(), .value = moving ? 1 : 0});
}
