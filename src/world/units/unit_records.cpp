/*
 * Hands out and takes back TUnit-sized records from one block store, made on first use and never
 * destroyed.
 */
#include "world/units/unit_records.h"

#include "core/record_blocks.h"
#include "world/units/unit.h"

namespace {

TRecordBlocks& Room()
{
    static auto* room = new TRecordBlocks(sizeof(TUnit));
    return *room;
}

} // namespace

void* TakeUnitRecord()
{
    return Room().Take();
}

void GiveBackUnitRecord(void* record) noexcept
{
    Room().GiveBack(record);
}
