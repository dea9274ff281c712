#pragma once
// Unit groups: several units moved as one body. A group keeps its members in numbered slots, lays
// the slots out as a formation (rows and columns turned to face an orient around a centre), walks
// the body along one path found for the whole group, keeps one speed for all (the slowest
// member's, a little reduced) and reacts when a member is attacked.
//
// Group actions that start movement are metered by the cycle's group budget (world/players/game_cycle.h):
// over the budget, forming and ordering are queued as commands 45 and 47 of the owner's queue for
// the next cycle, so every machine defers alike.
//
// Shared random table draws (the index advances by the count given):
// - each jittered slot of a layout: 2 draws on x, then 2 on y (the second of each pair skipped);
// - a slot that fails its validation: 1;
// - each front-row slot of a march step: 1 on x, 1 on y;
// - a layout without a head unit: 1 for the orient;
// - GoByOrder: 2 per member for kinds 0, 1 and 4.
//
// Threads: main thread only (the game cycle).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/movement/word_list.h"

class TUnit;
class TGroup;
class TStrateg;
struct THeapItem;
class TOfStreamMemory;
class TIfStreamMemory;

// Order kinds of a group.
constexpr std::uint8_t GROUP_ORDER_NONE = 0;
constexpr std::uint8_t GROUP_ORDER_GO = 1;
constexpr std::uint8_t GROUP_ORDER_HOUSE = 2;
constexpr std::uint8_t GROUP_ORDER_UNIT = 3;
constexpr std::uint8_t GROUP_ORDER_OBJECT = 4;
constexpr std::uint8_t GROUP_ORDER_ENTER = 6;

constexpr std::uint16_t GROUP_NO_HEAD = 65535;
constexpr std::uint8_t GROUP_NO_ORIENT = 255;
constexpr std::uint32_t GROUP_NEW_ID = 99999;

// The parts of a group the checksum keeps a digest of between cycles (TGroup::KeptMarks).
constexpr std::uint8_t GROUP_KEPT_SLOTS = 1; // the slots' members (by index) and points
constexpr std::uint8_t GROUP_KEPT_PATH = 2;  // the long path's points
constexpr std::uint8_t GROUP_KEPT_QUEUE = 4; // the order queue
constexpr std::uint8_t GROUP_KEPT_ALL = GROUP_KEPT_SLOTS | GROUP_KEPT_PATH | GROUP_KEPT_QUEUE;

// One queued order of a group.
struct TGroupOrderNode {
    std::uint8_t kind = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t a = 0;
    std::uint16_t b = 0;
};

// A unit that a queued record names, held as (player, index, unique id) and looked up when the
// record runs: a unit freed while the record waits is never reached, and an index given to a new
// unit meanwhile names nobody.
struct TGroupOrderUnit {
    std::uint8_t player = 255;
    std::uint16_t index = 65535;
    std::uint32_t uniqueId = 0;
    static TGroupOrderUnit Of(const TUnit* unit);
    // The living unit it names; null when it is gone.
    TUnit* Get() const;
};

// What a deferred forming (command 45) or order (command 47) carries: the 28-byte record's fields,
// the group by its owner and id (looked up when the record runs), and for a forming its units.
struct TGroupOrder {
    std::uint32_t groupId = 0;
    std::uint8_t owner = 0;
    bool forming = false;
    std::uint8_t kind = 0; // the order kind
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    std::uint8_t modeA = 0;
    std::uint8_t formKind = 0;
    std::uint8_t columns = 0;
    std::vector<TGroupOrderUnit> units;

    // Made in blocks (core/record_blocks.h): a war's waiting formings are read every cycle.
    static void* operator new(std::size_t size);
    static void operator delete(void* record, std::size_t size) noexcept;
};

class TGroup {
public:
    explicit TGroup(std::uint8_t owner);
    ~TGroup();
    TGroup(const TGroup&) = delete;
    TGroup& operator=(const TGroup&) = delete;
    // Made in blocks (core/record_blocks.h): the cycle and the checksum walk a war's thousands of
    // groups, which made one by one lay scattered over many pages.
    static void* operator new(std::size_t size);
    static void operator delete(void* record, std::size_t size) noexcept;

    // Builds the group of the listed units (see the throttle above).
    void FormGroup(TUnit* const* units, std::uint16_t count, std::uint8_t modeA, std::uint8_t kind,
                   std::uint8_t columns, std::uint8_t orderKind, std::int32_t x, std::int32_t y, std::uint8_t a,
                   std::uint16_t b, std::uint8_t formationMode);
    void GiveOrder(std::uint8_t kind, std::int32_t x, std::int32_t y, std::uint8_t a, std::uint16_t b);
    // The replay of a deferred order or forming. A forming whose turn has not come puts its
    // record (the queue item with its order) back at the end of the owner's queue and says true.
    void GiveOrderFromRecord(const TGroupOrder& record);
    bool ReplayForming(THeapItem& record);
    // False when the group became empty.
    bool RemoveUnit(TUnit* unit);
    // Lays the slots out for the wanted orient around the order point; send also moves the members.
    void MoveInFormation(bool send);
    void OnAttacked(std::int32_t x, std::int32_t y, TUnit* attacker);
    // Hands the current order to the members one by one (the group gives up its formation).
    void GoByOrder(bool keepMembers);
    void ClearOrderQueue();
    void QueueOrder(const TGroupOrderNode& node);
    void SelectUnits();
    void DeselectUnits();
    bool HasUnitOfType(std::uint16_t type) const;
    // Once per cycle. Nearly every group a cycle is a forming waiting for its turn, whose step
    // only counts its alarm down: that part is in line.
    void MoveStep()
    {
        if (AlarmCountdown > 0)
            --AlarmCountdown;
        if (Busy == 0 && Disbanded == 0)
            Step();
    }
    // Whether the group waits for its turn (a forming or an order left to the next cycle's budget).
    const std::uint8_t& BusyFlag() const { return Busy; }
    // Whether the group was given up; the owner's pass destroys it once it no longer waits.
    const std::uint8_t& DisbandedFlag() const { return Disbanded; }
    // A waiting forming's record is put back only while its group waits and was not given up.
    bool IsWaiting() const { return Busy != 0 && Disbanded == 0; }
    // Cycles until the group reacts to an attack again.
    const std::uint32_t& AlarmLeft() const { return AlarmCountdown; }
    // The two values the owner's pass asks first; written only through these, which tell the pass
    // (see UpdateGroups). The busy flag and the disbanded flag are also written only through their
    // setters, which tell the owner's index of groups whether the group waits (see
    // KeepFormingsWaiting).
    void SetBusy(std::uint8_t busy);
    void SetDisbanded(std::uint8_t disbanded);
    void SetAlarmCountdown(std::uint32_t cycles);
    // A group whose move step does nothing: it waits for its turn and no alarm counts down. A war
    // keeps a couple of thousand of them; the owner's pass walks only the others.
    bool Dormant() const { return Busy != 0 && AlarmCountdown == 0; }

    // The data of the group, in its saved order.
    std::vector<TUnit*> Slots;
    std::vector<std::int32_t> SlotX, SlotY;
    std::vector<std::uint8_t> SlotBytes;
    std::vector<std::int32_t> PathX, PathY;
    std::vector<std::uint8_t> PathOrient;
    std::uint16_t PathIndex = 0;
    std::uint16_t SlotCount = 0;
    std::uint16_t Capacity = 0;
    std::uint16_t LiveCount = 0;
    std::uint16_t HalfCount = 0;
    std::uint8_t FormationKind = 1;
    std::uint8_t SpacingFactor = 1;
    std::uint8_t Columns = 1;
    std::uint16_t HeadPoz = GROUP_NO_HEAD;
    float TargetX = 0.0f, TargetY = 0.0f;
    std::uint8_t SlowedCounter = 0;
    std::uint8_t WantedOrient = GROUP_NO_ORIENT;
    float FormationWidth = -10.0f;
    std::uint16_t StepCountdown = 0;

private:
    std::uint8_t Busy = 0;
    // Whether the owner's pass has the group among those it walks, and where the group stands in
    // its owner's list, counted up as groups are made (0: in no list). Work storage of the pass,
    // never saved; they fill what lay unused before the queue.
    bool InPass = false;
    std::uint32_t ListRank = 0;
    // Written only through the group's own functions, which mark it for the checksum; read through
    // Orders(). (It stays where it stands among the values: the checksum reads the values by the
    // words they lie in.)
    std::vector<TGroupOrderNode> OrderQueue;

public:
    std::uint8_t FormationMode = 1;
    std::uint8_t Selected = 0;
    std::uint8_t WindowFlag = 0;

private:
    std::uint32_t AlarmCountdown = 0;

public:
    std::uint8_t VehicleGroup = 0;
    std::uint8_t GatherRetries = 0;
    std::uint16_t ReactionCounter = 0;
    std::uint8_t HasKind7 = 0, HasKind10 = 0;
    std::uint8_t FormingOrderKind = 0;
    // The owner and the id are written only where the owner's list of groups is marked changed
    // (a new group, a load, a move to another slot), so that its index is made again from them.
    std::uint8_t Owner = 0;
    std::uint8_t OrderKind = 0, OrderA = 0;
    std::uint16_t OrderB = 0;
    std::int32_t OrderX = 0, OrderY = 0;
    std::uint32_t Id = GROUP_NEW_ID;
    std::uint8_t FormationActive = 1;
    std::uint16_t Counter = 0;

private:
    std::uint8_t Disbanded = 0;

public:
    float Speed = 10.0f;
    float SpeedFactor = 1.0f;
    std::uint8_t FormationOrient = 5;
    TWordList Records;

    // What the checksum kept of the slot arrays and of the path arrays, and which of the two were
    // written since it last read them: reading the arrays (and each member's index, scattered in
    // memory) every cycle cost more than all the rest of the group. Every writer of a slot's member
    // or point, of the path, or of a member's table index marks its part; the checksum alone reads
    // the digests and clears the marks. Work storage of the checksum, not the group's state: never
    // saved, and a group made or loaded has every part marked.
    std::uint64_t KeptSlotsDigest = 0;
    std::uint64_t KeptPathDigest = 0;
    std::uint8_t KeptMarks = GROUP_KEPT_ALL;
    void MarkSlots() { KeptMarks |= GROUP_KEPT_SLOTS; }
    void MarkPath() { KeptMarks |= GROUP_KEPT_PATH; }
    // The whole group's digest as the checksum last took it, with the lanes its values' words left
    // before the rest was added: while those lanes come out the same and no part is marked, the
    // digest is what it was (it follows from the lanes and the parts alone). Almost every group of
    // a long war is unchanged from one cycle to the next; the values are read every time, so a
    // value written anywhere is never missed.
    std::uint64_t KeptHeadLanes[4] = {};
    std::uint64_t KeptDigest = 0;

    // The queued orders, in their order.
    const std::vector<TGroupOrderNode>& Orders() const { return OrderQueue; }
    // The queue for a writer outside the group's own functions, marked for the checksum as it is
    // handed out: take it again for each change, never keep it past the cycle.
    std::vector<TGroupOrderNode>& ChangeOrders()
    {
        KeptMarks |= GROUP_KEPT_QUEUE;
        return OrderQueue;
    }

    std::uint16_t PathLength() const { return static_cast<std::uint16_t>(PathX.size()); }

private:
    friend const char* GroupValuesOutOfRange(const TGroup& group);
    friend void SaveGroup(const TGroup& group, TOfStreamMemory& out);
    friend bool LoadGroup(TGroup& group, TIfStreamMemory& in);
    bool Throttled(bool forming, const TGroupOrderNode& order, TGroupOrder* forming45);
    // The action waits for the next cycle's budget: the item, made over, carries the record to
    // the end of the owner's queue.
    void WaitForTurn(TStrateg& owner, THeapItem& item, TGroupOrder* record, bool forming, const TGroupOrderNode& order);
    // The cycle's step after the alarm's count-down, of a group neither busy nor disbanded.
    void Step();
    void ReleaseMembers();
    void StoreOrder(std::uint8_t kind, std::int32_t x, std::int32_t y, std::uint8_t a, std::uint16_t b);
    void OrderStep();
    void ComputeFormationPath();
    void EvaluateCoords();
    void ChooseHead();
    void LayOut(std::int32_t ox, std::int32_t oy, bool anchorSlot0);
    void SendMembers(bool send);
    bool ValidateSlot(std::uint16_t i);
    void RecomputeSpeed();
    void RecomputeKinds();
    void SlowDown(std::uint8_t counter);
    void MarchStep();
    void Gather();
    bool OrderSpecificStep();
    std::uint16_t SlowestIgnored = 0;
    float UnslowedSpeed = 10.0f;
    // Puts a listed group that is not dormant among the groups the owner's pass walks.
    void Wake();
    // Tells the owner's index of groups whether the group waits now.
    void NoteWaiting();
    // Empties the owner's pass: its groups are about to be destroyed or handed over.
    static void ForgetPass(std::uint8_t owner);
    friend void UpdateGroups(std::uint8_t owner);
    friend TGroup* NewGroup(std::uint8_t owner);
    friend void FreePlayerGroups(std::uint8_t owner);
    friend void MovePlayerGroups(std::uint8_t from, std::uint8_t to);
    friend void FreeGroups();
};

// The groups of every player (owned here until the group manager owns them).
TGroup* NewGroup(std::uint8_t owner);
const std::vector<TGroup*>& PlayerGroups(std::uint8_t owner);
bool IsLiveGroup(const TGroup* group);
// The owner's group of that id; null when it was destroyed.
TGroup* FindPlayerGroup(std::uint8_t owner, std::uint32_t id);
// Every group of the player is destroyed, its members let go first: the player's units are about
// to be freed (a defeat, a departure, a player record freed).
void FreePlayerGroups(std::uint8_t owner);
// The groups of player from become player to's (whose own are freed first): the player took a
// lower slot.
void MovePlayerGroups(std::uint8_t from, std::uint8_t to);
// The move step of each group of the player; disbanded groups are destroyed.
void UpdateGroups(std::uint8_t owner);
// The groups UpdateGroups walks, in the order it walks them: every group of the owner's list that
// is not dormant, and perhaps some that fell dormant since, in list order.
const std::vector<TGroup*>& GroupsInPass(std::uint8_t owner);
// Cycles until the local player hears of another group under attack (shared by all groups).
std::uint32_t GroupAlarmCountdown();
// A unit leaving its group for good (death, a building, a transport).
void LeaveGroup(TUnit* unit);
// A group's own block of the owner's group-manager save: its value fields as a 128-byte head,
// its order queue, its members by the owner's table index, slot points and bytes, and its path.
// Loading refuses (logged, false) a block cut short or with counts or members out of range; the
// group is changed only when the whole block was read.
constexpr std::int32_t GROUP_HEAD_BYTES = 128;
constexpr std::int32_t GROUP_ORDER_NODE_BYTES = 16;
void SaveGroup(const TGroup& group, TOfStreamMemory& out);
bool LoadGroup(TGroup& group, TIfStreamMemory& in);
// The first of the group's values that no group can hold (a column count of 0, a flag of 2, an
// orient of 8 or more, a point or speed that is not finite or lies far off any map, a count past
// its slots), named; null when every value is in range. The loader refuses such a block.
const char* GroupValuesOutOfRange(const TGroup& group);
// Reads a group's block as LoadGroup does and keeps nothing: false (logged) when LoadGroup would
// refuse it. No group, unit or player of the running game is touched.
bool CheckGroupBlock(std::uint8_t owner, TIfStreamMemory& in);
