/*
 * Makes, converts and frees orders in both their forms. A received message passes through
 * ReadNetData and NetDataToHeapItem into a record that names its objects by player and index, and
 * ResolveHeapItemRefs later turns those numbers into pointers. NetDataFields and HeapItemFields
 * hold the byte offsets for reading and writing alike, so the two directions cannot drift apart.
 */
#include "world/players/command.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/record_blocks.h"
#include "world/movement/group_orders.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/record_io.h"
#include "world/units/unit.h"

// Nothing below locks this directly, so a caller that frees or changes records still linked in a
// queue must already hold it.
plat::CriticalSection g_HeapLock;

namespace {

// One layout per record, read and written through the same table.
template <typename IO, typename Message>
void NetDataFields(const IO& io, Message& m)
{
    // The fields are packed without gaps: params starts at the odd offset 23 and its 24 bytes end
    // at 47, the wire size. Moving a field changes what other machines read.
    io.Field(0, m.cycle);
    io.Field(4, m.sequence);
    io.Field(6, m.PlayerSend);
    io.Field(7, m.commandClass);
    io.Field(8, m.id);
    io.Field(10, m.x);
    io.Field(14, m.y);
    io.Field(18, m.houseRef);
    io.Field(20, m.unitIndex);
    io.Field(22, m.unitPlayer);
    io.Array(23, m.params);
}

template <typename IO, typename Item>
void HeapItemFields(const IO& io, Item& h)
{
    // Offsets are those of the save game, not of the struct in memory. The gaps, such as 20 to 27
    // and 68 to 83, belong to no field and stay 0 in the image.
    io.Field(0, h.kind);
    io.Field(4, h.cikl);
    io.Field(8, h.sequence);
    io.Field(10, h.commandClass);
    io.Field(12, h.x);
    io.Field(16, h.y);
    io.Field(28, h.unitPlayer);
    io.Field(29, h.secondUnitPlayer);
    io.Field(30, h.unitIndex);
    io.Field(32, h.secondUnitIndex);
    io.Field(34, h.id);
    io.Field(40, h.houseIndex);
    io.Field(42, h.housePlayer);
    io.Array(44, h.params);
    io.Field(84, h.flag);
}

void NameUnit(TUnit* u, TUnit*& pointer, std::uint8_t& player, std::uint16_t& index)
{
    // A null unit leaves player and index untouched, so a new record keeps its "none" values 255
    // and 65535.
    pointer = u;
    if (u == nullptr)
        return;
    player = u->Player;
    index = u->m_Index;
}

TUnit* LiveUnit(std::uint8_t player, std::uint16_t index)
{
    // The numbers may come from a message or a save game, so the player is bounded before it
    // subscripts g_Strateg.
    if (player >= g_wNumPlayer || player >= 8 || index == COMMAND_NO_INDEX || g_Strateg[player] == nullptr)
        return nullptr;
    TUnit* u = g_Strateg[player]->GetUnit(index);
    return u != nullptr && u->Dead == 0 ? u : nullptr;
}

// Never destroyed (see record_blocks.h).
TRecordBlocks& HeapItemRoom()
{
    // Made on first use and kept to the end, so a record freed while the program exits still has
    // somewhere to go.
    static auto* room = new TRecordBlocks(sizeof(THeapItem));
    return *room;
}

} // namespace

// Serves the plain new in NewCommand. It also hides the placement form inside the class, which is
// why RenewCommandAt has to write ::new.
void* THeapItem::operator new(std::size_t size)
{
    return HeapItemRoom().TakeSized(size);
}

void THeapItem::operator delete(void* record, std::size_t size) noexcept
{
    HeapItemRoom().GiveBackSized(record, size);
}

TNetData* NewNetData(std::uint16_t commandClass, std::uint16_t id)
{
    auto* message = new TNetData;
    message->PlayerSend = MyPlayer;
    message->commandClass = static_cast<std::uint8_t>(commandClass);
    message->id = static_cast<std::uint16_t>(id & 0xFF);
    return message;
}

void SendKeyCommand(int commandId, std::uint8_t player, std::uint32_t value)
{
    // Tested before the cast, since NewNetData keeps only the low byte: 256 would go out as
    // command 0.
    if (commandId < 0 || commandId > 255) {
        ReportErrorInt("SendKeyCommand: no such command, ", commandId);
        return;
    }
    TNetData* message = NewNetData(COMMAND_CLASS_OBJECTS, static_cast<std::uint16_t>(commandId));
    // Replaces the local player that NewNetData has put in.
    message->PlayerSend = player;
    // x is signed, so larger values are capped: 0x80000000 is sent as 2147483647 and not as a
    // negative number.
    message->x = static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
    SendCommand(message);
}

void WriteNetData(const TNetData& message, std::span<std::uint8_t, NET_DATA_WIRE_SIZE> out)
{
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    NetDataFields(TRecordWriter(out.data()), message);
}

bool ReadNetData(std::span<const std::uint8_t> bytes, TNetData& message)
{
    if (bytes.size() < NET_DATA_WIRE_SIZE)
        return false;
    // Read into a separate message, then assigned whole; link is carried over so that the message
    // keeps its place in a list.
    TNetData read;
    NetDataFields(TRecordReader(bytes.data()), read);
    read.link = message.link;
    message = read;
    return true;
}

THeapItem* NewCommand(std::uint16_t commandClass, std::uint8_t id, float x, float y)
{
    auto* item = new THeapItem;
    RenewCommand(*item, commandClass, id, x, y);
    return item;
}

void RenewCommand(THeapItem& item, std::uint16_t commandClass, std::uint8_t id, float x, float y)
{
    RenewCommandAt(item, kadr_now, commandClass, id, x, y);
}

THeapItem* NewCommandForObjects(std::uint16_t commandClass, std::uint8_t id, float x, float y, TUnit* secondUnit,
                                TUnit* unit, THouse* house)
{
    THeapItem* item = NewCommand(commandClass, id, x, y);
    NameUnit(secondUnit, item->secondUnit, item->secondUnitPlayer, item->secondUnitIndex);
    NameUnit(unit, item->unit, item->unitPlayer, item->unitIndex);
    item->house = house;
    if (house != nullptr) {
        item->housePlayer = house->Owner;
        item->houseIndex = house->Index;
    }
    return item;
}

void FreeHeapItem(THeapItem* item)
{
    if (item == nullptr)
        return;
    // groupOrder is a void pointer, so it needs its own release function, while the message can be
    // deleted directly.
    delete item->message;
    if (item->groupOrder != nullptr)
        FreeGroupOrder(item->groupOrder);
    delete item;
}

void FreeHeapList(THeapItem* head)
{
    while (head != nullptr) {
        // Taken before the record is freed, as next lies inside it.
        THeapItem* next = head->next;
        FreeHeapItem(head);
        head = next;
    }
}

THeapItem* NetDataToHeapItem(const TNetData& message)
{
    THeapItem* item = NewCommand(message.commandClass, static_cast<std::uint8_t>(message.id & 0xFF),
                                 static_cast<float>(message.x), static_cast<float>(message.y));
    item->kind = HEAP_KIND_RECEIVED;
    // Replaces the current cycle stamped by NewCommand with the one the message carries.
    item->cikl = message.cycle;
    item->sequence = message.sequence;
    std::copy(std::begin(message.params), std::end(message.params), item->params);
    // 3012 splits into player 3 and house 12. The "none" value 65535 has to be caught first, or it
    // would become player 65 and house 535.
    if (message.houseRef != COMMAND_NO_HOUSE_REF) {
        item->housePlayer = static_cast<std::uint8_t>(std::min(message.houseRef / 1000, 255));
        item->houseIndex = static_cast<std::uint16_t>(message.houseRef % 1000);
    }
    item->unitPlayer = message.unitPlayer;
    item->unitIndex = message.unitIndex;
    return item;
}

void ResolveHeapItemRefs(THeapItem& item)
{
    item.unit = LiveUnit(item.unitPlayer, item.unitIndex);
    item.secondUnit = LiveUnit(item.secondUnitPlayer, item.secondUnitIndex);
    // Cleared first, so that a failed check below leaves null and not a pointer from an earlier
    // call.
    item.house = nullptr;
    const std::uint8_t p = item.housePlayer;
    // p is bounded before NumHouse and g_pHouse are read with it.
    if (p < g_wNumPlayer && p < 8 && item.houseIndex < NumHouse[p]) {
        THouse* house = HouseAt(g_pHouse[p], item.houseIndex);
        if (house != nullptr && house->TypeRecord != nullptr && house->Destroyed == 0)
            item.house = house;
    }
}

void WriteHeapItem(const THeapItem& item, std::span<std::uint8_t, HEAP_ITEM_SIZE> out)
{
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    HeapItemFields(TRecordWriter(out.data()), item);
}

TRecordValueSpans HeapItemValueSpans()
{
    // A default record will do: the places of the fields are wanted, not their values.
    const THeapItem item;
    TRecordValueSpans spans;
    HeapItemFields(TRecordSpanner(&item, spans), item);
    return spans;
}

bool ReadHeapItem(std::span<const std::uint8_t> bytes, THeapItem& item)
{
    if (bytes.size() < HEAP_ITEM_SIZE)
        return false;
    THeapItem read;
    HeapItemFields(TRecordReader(bytes.data()), read);
    // Only next survives the assignment. message and groupOrder become null, so an item that owns
    // payloads must have given them up before the call.
    read.next = item.next;
    item = read;
    return true;
}
