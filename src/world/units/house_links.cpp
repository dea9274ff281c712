/*
 * Writes, reads back and checks the variable-length part of a building's saved state. The entry
 * carries no counts of its own, so ReadHouseLinkCounts takes them from the fixed record and both
 * readers walk the bytes by them. WriteHouseLinks, ReadHouseLinks and CheckHouseLinks must pass
 * through the same sections in the same order, because one section of the wrong length shifts all
 * that follow. The closing separator is there to reveal such a shift.
 */
#include "world/units/house_links.h"

#include <vector>

#include "core/error_log.h"
#include "core/memory_stream.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/record_io.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace {

constexpr std::uint8_t kNoPlayer = 255;
constexpr std::uint16_t kNoIndex = 65535;

// A null unit is written as 255 and 65535 rather than left out, so a reference takes 3 bytes
// either way and the stored counts still describe the entry.
void WriteUnitReference(TOfStreamMemory& out, const TUnit* unit)
{
    out.WriteU8(unit != nullptr ? unit->Player : kNoPlayer);
    out.WriteU16(unit != nullptr ? unit->m_Index : kNoIndex);
}

// False means only that the bytes ran out. A reference with owner 255, or an empty finder, still
// uses up its 3 bytes and gives null with a true result.
bool ReadUnitReference(TIfStreamMemory& in, const TUnitFinder& findUnit, TUnit*& unit)
{
    std::uint8_t player = kNoPlayer;
    std::uint16_t index = kNoIndex;
    if (!in.ReadU8(player) || !in.ReadU16(index))
        return false;
    unit = player != kNoPlayer && findUnit ? findUnit(player, index) : nullptr;
    return true;
}

bool Refuse(const THouse& house, const char* what)
{
    ReportErrorInt(what, house.Index);
    return false;
}

} // namespace

THouseLinkCounts ReadHouseLinkCounts(std::span<const std::uint8_t, 192> record)
{
    const TRecordReader io(record.data());
    THouseLinkCounts counts;
    std::uint32_t ship = 0;
    io.Field(60, counts.queueCount);
    io.Field(42, counts.insideCount);
    io.Field(132, counts.targetPlayer);
    io.Field(HOUSE_RECORD_SHIP_SLOT, ship);
    // The slot serves only as a flag here: any nonzero value means that a ship reference follows
    // in the entry.
    counts.ship = ship != 0;
    return counts;
}

void WriteHouseLinks(const THouse& house, TOfStreamMemory& out)
{
    // The endless mark is not a length. Such a queue owns a single entry, so 65535 writes one u16
    // while a count of 3 writes three.
    const std::uint16_t queued = house.QueueCount == HOUSE_QUEUE_ENDLESS ? 1 : house.QueueCount;
    for (std::uint16_t i = 0; i < queued; ++i)
        out.WriteU16(house.Queue != nullptr ? house.Queue[i] : 0);
    out.Write(house.HandlerBytes, HOUSE_HANDLER_BYTES);
    // The player byte decides, not the pointer: a null TargetUnit with a player of 254 or less
    // still writes its 3 bytes, because the reader goes by the stored player byte as well.
    if (house.TargetPlayer < kNoPlayer)
        WriteUnitReference(out, house.TargetUnit);
    for (std::uint16_t i = 0; i < house.InsideCount; ++i)
        WriteUnitReference(out, house.Inside != nullptr ? house.Inside[i] : nullptr);
    for (std::uint8_t i = 0; i < house.AnimationCount; ++i)
        out.WriteU32(house.Animations != nullptr ? house.Animations[i].frameState : 0);
    if (house.ShipUnderConstruction != nullptr)
        WriteUnitReference(out, house.ShipUnderConstruction);
    out.WriteU8(HOUSE_LINK_SEPARATOR);
}

bool ReadHouseLinks(THouse& house, const THouseLinkCounts& counts, TIfStreamMemory& in, const TUnitFinder& findUnit)
{
    const std::uint16_t queued = counts.queueCount == HOUSE_QUEUE_ENDLESS ? 1 : counts.queueCount;
    // This must come before the loop below, which ignores the result of ReadU16. Three entries
    // need 6 remaining bytes.
    if (std::int64_t{queued} * 2 > in.Remaining())
        return Refuse(house, "Houses: the production queue is cut short, building ");
    // The queue, handler bytes, target, garrison and ship are gathered in locals and moved into
    // the house only after the separator has matched, so a refused entry leaves those members as
    // they were.
    std::vector<std::uint16_t> queue(queued);
    for (std::uint16_t& type : queue) {
        in.ReadU16(type);
        if (type >= UNIT_TYPES_PER_NATION)
            return Refuse(house, "Houses: a queued unit type beyond the table, building ");
    }
    std::uint8_t handler[HOUSE_HANDLER_BYTES] = {};
    if (in.Read(handler, HOUSE_HANDLER_BYTES) != HOUSE_HANDLER_BYTES)
        return Refuse(house, "Houses: the building's state is cut short, building ");
    TUnit* target = nullptr;
    if (counts.targetPlayer < kNoPlayer && !ReadUnitReference(in, findUnit, target))
        return Refuse(house, "Houses: the target is cut short, building ");
    std::vector<TUnit*> inside;
    for (std::uint16_t i = 0; i < counts.insideCount; ++i) {
        TUnit* unit = nullptr;
        if (!ReadUnitReference(in, findUnit, unit))
            return Refuse(house, "Houses: the units inside are cut short, building ");
        // Unresolved units are squeezed out instead of leaving null slots: five stored references
        // with two unknown units give an InsideCount of 3.
        if (unit != nullptr)
            inside.push_back(unit);
    }
    if (house.Animations != nullptr)
        ReportError("Откуда здесь взялись анимации?");
    // The counts say nothing about animations. Their number comes from the building's type, so the
    // records have to be attached before their frame states can be read.
    AttachTypeAnimations(house);
    for (std::uint8_t i = 0; i < house.AnimationCount; ++i)
        if (!in.ReadU32(house.Animations[i].frameState))
            return Refuse(house, "Houses: the animation states are cut short, building ");
    TUnit* ship = nullptr;
    if (counts.ship && !ReadUnitReference(in, findUnit, ship))
        return Refuse(house, "Houses: the ship under construction is cut short, building ");
    std::uint8_t separator = 0;
    if (!in.ReadU8(separator) || separator != HOUSE_LINK_SEPARATOR)
        return Refuse(house, "Houses: a building's entry does not end with its separator, building ");

    delete[] house.Queue;
    house.Queue = nullptr;
    house.QueueCount = 0;
    if (!queue.empty()) {
        house.Queue = new std::uint16_t[queue.size()];
        std::copy(queue.begin(), queue.end(), house.Queue);
        // The vector holds one entry for an endless queue, so the mark is restored from the
        // counts; storing the size 1 would turn it into a single ordinary order.
        house.QueueCount = counts.queueCount == HOUSE_QUEUE_ENDLESS ? HOUSE_QUEUE_ENDLESS : queued;
    }
    std::copy(std::begin(handler), std::end(handler), house.HandlerBytes);
    house.TargetUnit = target;
    // Keeps the player byte and the pointer in step, so the next save writes no reference for a
    // target that is gone.
    if (target == nullptr)
        house.TargetPlayer = kNoPlayer;
    delete[] house.Inside;
    house.Inside = nullptr;
    house.InsideCount = 0;
    if (!inside.empty()) {
        house.Inside = new TUnit*[inside.size()];
        std::copy(inside.begin(), inside.end(), house.Inside);
        house.InsideCount = static_cast<std::uint16_t>(inside.size());
    }
    house.ShipUnderConstruction = ship;
    return true;
}

// Walks the entry with the same limits as ReadHouseLinks but takes the animation count from the
// caller, as it has no building. With two queued types, no target, one unit inside, two animations
// and no ship it uses 4 + 10 + 3 + 8 + 1 = 26 bytes.
bool CheckHouseLinks(const THouseLinkCounts& counts, std::uint8_t animations, TIfStreamMemory& in)
{
    auto refuse = [](const char* what) {
        ReportError(what);
        return false;
    };
    const std::uint16_t queued = counts.queueCount == HOUSE_QUEUE_ENDLESS ? 1 : counts.queueCount;
    for (std::uint16_t i = 0; i < queued; ++i) {
        std::uint16_t type = 0;
        if (!in.ReadU16(type))
            return refuse("Houses: the production queue is cut short");
        if (type >= UNIT_TYPES_PER_NATION)
            return refuse("Houses: a queued unit type beyond the table");
    }
    std::uint8_t handler[HOUSE_HANDLER_BYTES] = {};
    if (in.Read(handler, HOUSE_HANDLER_BYTES) != HOUSE_HANDLER_BYTES)
        return refuse("Houses: the building's state is cut short");
    TUnit* unit = nullptr;
    // The null finder makes each reference resolve to nothing, so no unit has to exist yet and the
    // shared variable is never used.
    if (counts.targetPlayer < kNoPlayer && !ReadUnitReference(in, nullptr, unit))
        return refuse("Houses: the target is cut short");
    for (std::uint16_t i = 0; i < counts.insideCount; ++i)
        if (!ReadUnitReference(in, nullptr, unit))
            return refuse("Houses: the units inside are cut short");
    for (std::uint8_t i = 0; i < animations; ++i) {
        std::uint32_t state = 0;
        if (!in.ReadU32(state))
            return refuse("Houses: the animation states are cut short");
    }
    if (counts.ship && !ReadUnitReference(in, nullptr, unit))
        return refuse("Houses: the ship under construction is cut short");
    std::uint8_t separator = 0;
    if (!in.ReadU8(separator) || separator != HOUSE_LINK_SEPARATOR)
        return refuse("Houses: a building's entry does not end with its separator");
    return true;
}
