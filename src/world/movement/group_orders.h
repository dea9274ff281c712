#pragma once
// The group orders that command records carry (ids 45 and 47), and what the groups ask of the
// interface.
#include <cstdint>


class TGroup;
struct THeapItem;

// Runs the group order a command record carries (command 47): a disbanded group only clears its
// busy flag. A group destroyed since the record was queued is skipped. The payload stays the
// record's.
void GiveGroupOrderFromRecord(void* payload);
// Runs a deferred forming of a group (command 45) the same way. True when the group's turn has
// not come: the record went back to the end of its owner's queue, payload and all.
bool ReplayGroupForming(THeapItem& record);
// While the cycle's group budget is spent: the run of formings from first on whose replay would
// only put them back at the end of the queue of player, their groups' owner (each group found,
// not disbanded, busy). Each is made over as the replay makes it over and left where it is in
// the run, linked to the next as it was; the last of them (count says how many), null when the
// first is not one. dueOnly (a network game's heap) ends the run at a record that is outgoing or
// not due this cycle.
THeapItem* KeepFormingsWaiting(THeapItem& first, std::uint8_t player, bool dueOnly, std::uint32_t& count);
// The map cell of the group's first member; false for a group without members.
bool GetGroupCell(const TGroup* group, std::int32_t& column, std::int32_t& row);

// Frees a group-order payload a record owns.
void FreeGroupOrder(void* payload);

// What the local player hears of its groups, as world events the interface takes after the
// frame's cycles: a group under attack, at the cell of its first member (alarm list and the
// message "IDS_GROUP_UNDER_ATTACK").
void AnnounceGroupUnderAttack(std::int32_t column, std::int32_t row);
