// A damaged save of a running game is refused before the running game goes: the check walks the
// blocks of every chunk (the players' state and units blocks, their groups, queued records and
// pending group orders, and the units' link entries too) without keeping anything. The damage is a
// chunk cut at each boundary between the blocks its writers wrote (down to each unit image, each
// queued record, each group and each unit's link entry), the file cut there, and counts raised
// past the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "combat/game_state.h"
#include "combat/shots.h"
#include "combat/tower.h"
#include "core/archive.h"
#include "core/loader_thread.h"
#include "core/memory_stream.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "game/save_game.h"
#include "map/map_file.h"
#include "map/map_grid.h"
#include "map/trenches.h"
#include "movement/group.h"
#include "platform/bytes.h"
#include "players/command.h"
#include "players/game_cycle.h"
#include "players/group_manager.h"
#include "players/sim_checksum.h"
#include "players/strateg.h"
#include "units/unit.h"
#include "units/unit_types.h"

namespace {

// Where the writers of the save's blocks began and ended, as offsets into the raw image.
struct TBlockMarks {
    std::vector<std::size_t> boundaries;
    std::size_t timedEffects = 0; // the count of the delayed hits
    std::size_t shots = 0;        // the count of the shots
    std::size_t trenches = 0;     // the trench list's capacity and count
    std::size_t firstUnits = 0;   // where the first units block began
    // Inside the units blocks: the last written block's unit count, stored-group counts, queued
    // record count and group count, the order-queue count of some group, and the image of the
    // last unit written (its entry is the last of the link blocks).
    std::size_t unitCount = 0;
    std::size_t storedGroups = 0;
    std::size_t queued = 0;
    std::size_t groupCount = 0;
    std::size_t groupOrderQueue = 0;
    std::size_t lastImage = 0;
};

// Bytes a writer puts down, measured by writing to a scratch stream.
template <class Write>
std::size_t WrittenBytes(const Write& write)
{
    TOfStreamMemory scratch;
    write(scratch);
    return static_cast<std::size_t>(scratch.Pos());
}

// A unit's entry of the link blocks: a reference per set link, one per passenger, then "#".
std::size_t LinkEntryBytes(const TUnit& u)
{
    std::size_t refs = 0;
    for (const void* link : {static_cast<const void*>(u.AttackUnit), static_cast<const void*>(u.House),
                             static_cast<const void*>(u.HouseAttack), static_cast<const void*>(u.m_MyFutureTransporter),
                             static_cast<const void*>(u.m_MyTransporter), static_cast<const void*>(u.m_pContactUnit),
                             static_cast<const void*>(u.GunTarget)})
        refs += link != nullptr ? 1 : 0;
    if (u.m_pPassengers != nullptr)
        refs += u.m_PassengerCount;
    return refs * 3 + 1;
}

struct TChunkAt {
    std::size_t at; // the chunk header
    std::uint16_t id;
    std::uint32_t length;
    std::size_t Data() const { return at + SAVE_CHUNK_HEADER; }
    std::size_t End() const { return Data() + length; }
};

std::vector<TChunkAt> ChunksOf(const std::vector<std::uint8_t>& raw)
{
    std::vector<TChunkAt> chunks;
    for (std::size_t at = 0; at + SAVE_CHUNK_HEADER <= raw.size();) {
        const TChunkAt c{at, plat::ReadU16LE(&raw[at]), plat::ReadU32LE(&raw[at + 2])};
        chunks.push_back(c);
        at = c.End();
    }
    return chunks;
}

// The image with one chunk's data ending at the offset: the framing stays sound, so only the walk
// of the chunk's blocks can tell.
std::vector<std::uint8_t> CutChunk(const std::vector<std::uint8_t>& raw, const TChunkAt& chunk, std::size_t at)
{
    std::vector<std::uint8_t> cut(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(at));
    cut.insert(cut.end(), raw.begin() + static_cast<std::ptrdiff_t>(chunk.End()), raw.end());
    plat::WriteU32LE(&cut[chunk.at + 2], static_cast<std::uint32_t>(at - chunk.Data()));
    return cut;
}

class SaveCheckWalk : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        std::filesystem::create_directories(folder->Path() + "/Save");
        ClearLog();
    }
    void TearDown() override
    {
        SaveServices() = TSaveServices::Default();
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // The coast map's eight computer players a few hundred cycles in: units walk, shots fly.
    void PlayCoast(int cycles)
    {
        ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr)) << Log();
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
            g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
        for (int c = 0; c < cycles; ++c)
            NetworkFrame();
        // Every live player gets a marching group, so that each group manager holds a group with
        // members, slots and a path.
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p) {
            if (!IsPlayerInGame(p) || !g_Strateg[p]->GroupManager)
                continue;
            std::vector<TUnit*> members;
            for (TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr && members.size() < 4; u = u->m_pNext)
                if (u->Dead == 0 && u->m_pGroup == nullptr && u->Basic != nullptr && !u->Basic->IsShipUnit())
                    members.push_back(u);
            if (members.empty())
                continue;
            TGroup* g = g_Strateg[p]->GroupManager->CreateGroup();
            ASSERT_NE(g, nullptr);
            g->FormGroup(members.data(), static_cast<std::uint16_t>(members.size()), 1, 1, 0, GROUP_ORDER_GO,
                         static_cast<std::int32_t>(members[0]->X) + 200, static_cast<std::int32_t>(members[0]->Y) + 100, 0, 0, 1);
        }
        for (int c = 0; c < 5; ++c)
            NetworkFrame();
    }

    // The offsets inside a live player's units block just written from start: each unit image,
    // the stored groups, each queued record, the group manager, each group and the pending group
    // orders.
    static void MarkUnitsBlock(std::uint8_t p, const TOfStreamMemory& out, std::size_t start, TBlockMarks& marks)
    {
        const std::uint8_t* bytes = out.Data();
        std::size_t at = start;
        at += 2 + 2 * std::size_t{plat::ReadU16LE(bytes + at)} + 2;
        marks.unitCount = at;
        at += 4;
        for (const TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr; u = u->m_pNext) {
            marks.boundaries.push_back(at);
            marks.lastImage = at;
            at += UNIT_RECORD_SIZE + u->PathLength;
            for (std::uint8_t t = 0; u->Towers != nullptr && t < u->TowerCount; ++t)
                at += WrittenBytes([&](TOfStreamMemory& o) { u->Towers[t].Save(o); });
        }
        marks.boundaries.push_back(at);
        marks.storedGroups = at;
        std::size_t groups = at + 20;
        for (int g = 0; g < 10; ++g)
            if (const std::uint16_t n = plat::ReadU16LE(bytes + at + 2 * g); n != 0)
                groups += 1 + 2 * std::size_t{n};
        at = groups;
        marks.boundaries.push_back(at);
        marks.queued = at;
        const std::uint32_t records = plat::ReadU32LE(bytes + at);
        at += 4;
        for (std::uint32_t i = 0; i <= records; ++i, at += HEAP_ITEM_SIZE)
            marks.boundaries.push_back(at);
        at -= HEAP_ITEM_SIZE;
        marks.groupCount = at + 10;
        at += 12;
        for (const TGroup* g : PlayerGroups(p)) {
            marks.boundaries.push_back(at);
            marks.boundaries.push_back(at + GROUP_HEAD_BYTES);
            marks.groupOrderQueue = at + GROUP_HEAD_BYTES;
            at += WrittenBytes([&](TOfStreamMemory& o) { SaveGroup(*g, o); });
        }
        // Then the pending group orders, up to the block's end.
        marks.boundaries.push_back(at);
        EXPECT_LE(at, static_cast<std::size_t>(out.Pos()));
    }

    // The save of the running game with the offsets where its writers began and ended.
    std::vector<std::uint8_t> MarkedImage(TBlockMarks& marks)
    {
        TSaveServices& s = SaveServices();
        const TSaveServices real = s;
        auto around = [&marks](TOfStreamMemory& out, const auto& write) {
            marks.boundaries.push_back(static_cast<std::size_t>(out.Pos()));
            write();
            marks.boundaries.push_back(static_cast<std::size_t>(out.Pos()));
        };
        s.saveStrateg = [&](std::uint8_t p, TOfStreamMemory& out) { around(out, [&] { real.saveStrateg(p, out); }); };
        s.saveStrategUnits = [&](std::uint8_t p, TOfStreamMemory& out) {
            if (marks.firstUnits == 0)
                marks.firstUnits = static_cast<std::size_t>(out.Pos());
            const std::size_t start = static_cast<std::size_t>(out.Pos());
            around(out, [&] { real.saveStrategUnits(p, out); });
            MarkUnitsBlock(p, out, start, marks);
        };
        s.saveCraters = [&](TOfStreamMemory& out) { around(out, [&] { real.saveCraters(out); }); };
        s.saveEditorHouses = [&](TOfStreamMemory& out) { around(out, [&] { real.saveEditorHouses(out); }); };
        s.saveEffects = [&](TOfStreamMemory& out) {
            marks.timedEffects = static_cast<std::size_t>(out.Pos());
            around(out, [&] { SaveTimedEffects(out); });
            marks.shots = static_cast<std::size_t>(out.Pos());
            around(out, [&] { SaveShots(out); });
        };
        s.saveTrenchList = [&](TOfStreamMemory& out) {
            marks.trenches = static_cast<std::size_t>(out.Pos());
            bool ok = false;
            around(out, [&] { ok = real.saveTrenchList(out); });
            return ok;
        };
        TOfStreamMemory out;
        const bool built = BuildSaveImage(out);
        s = real;
        EXPECT_TRUE(built) << Log();
        return {out.Data(), out.Data() + out.Size()};
    }
};

} // namespace

TEST_F(SaveCheckWalk, DamagedSavesAreRefusedBeforeTheRunningGameGoes)
{
    PlayCoast(300);
    TBlockMarks marks;
    const std::vector<std::uint8_t> good = MarkedImage(marks);
    ASSERT_TRUE(CheckSaveImage(good)) << Log();
    const std::vector<TChunkAt> chunks = ChunksOf(good);

    // Every boundary inside a chunk the load reads: the blocks' own, the map chunk's header and
    // layers, and the chunks' last bytes.
    std::vector<std::size_t> cuts = marks.boundaries;
    for (const TChunkAt& c : chunks) {
        cuts.push_back(c.Data());
        cuts.push_back(c.End() - 1);
        if (c.id == SAVE_CHUNK_GAME_MAP) {
            const std::size_t cells = std::size_t{g_MapWidth} * g_MapHeight;
            cuts.push_back(c.Data() + 18);
            cuts.push_back(c.Data() + 18 + cells * (1 + MAP_CELL_BYTES + 2 + 1));
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Where the units' entries of the link blocks begin: after the "Units" tag.
    std::size_t unitLinks = 0;
    for (const TChunkAt& c : chunks)
        if (c.id == SAVE_CHUNK_LINKS) {
            const char tag[] = {'U', 'n', 'i', 't', 's'};
            const auto at = std::search(good.begin() + static_cast<std::ptrdiff_t>(c.Data()),
                                        good.begin() + static_cast<std::ptrdiff_t>(c.End()), std::begin(tag), std::end(tag));
            unitLinks = static_cast<std::size_t>(at - good.begin()) + sizeof tag;
            cuts.push_back(unitLinks - 1);
        }
    ASSERT_GT(unitLinks, 0u);
    // Each unit's entry of the link blocks, in the order the units blocks wrote the units.
    std::size_t entry = unitLinks;
    for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
        for (const TUnit* u = IsPlayerInGame(p) ? g_Strateg[p]->FirstUnit : nullptr; u != nullptr; u = u->m_pNext) {
            cuts.push_back(entry);
            entry += LinkEntryBytes(*u);
        }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // The damage inside the units blocks and the units' link entries, which the check once left to
    // the load: each of these also goes through the quick load.
    struct TCase {
        std::string name;
        std::vector<std::uint8_t> raw;
        bool units = false;
    };
    std::vector<TCase> cases;
    for (std::size_t cut : cuts)
        for (const TChunkAt& c : chunks) {
            // The information and the minimap picture are only shown in the save list.
            if (c.id == SAVE_CHUNK_INFO || c.id == SAVE_CHUNK_MINIMAP || cut < c.Data() || cut >= c.End())
                continue;
            const std::string where = "chunk " + std::to_string(c.id) + " at " + std::to_string(cut - c.Data());
            const bool units = (c.id == SAVE_CHUNK_GAME_MAP && cut >= marks.firstUnits) ||
                               (c.id == SAVE_CHUNK_LINKS && cut >= unitLinks);
            cases.push_back({"cut " + where, CutChunk(good, c, cut), units});
            // A file cut short fails its framing before any block is walked.
            cases.push_back({"file ends in " + where, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}});
        }
    auto raised = [&](const char* name, std::size_t at, int bytes, std::uint32_t value, bool units = false) {
        std::vector<std::uint8_t> raw = good;
        if (bytes == 4)
            plat::WriteU32LE(&raw[at], value);
        else
            plat::WriteU16LE(&raw[at], static_cast<std::uint16_t>(value));
        cases.push_back({name, raw, units});
    };
    // The last units block written is followed only by the unit id counter and the map's own
    // buildings, so each of these counts claims more than the chunk holds.
    ASSERT_GT(marks.groupOrderQueue, 0u) << "no group to damage";
    const struct {
        const char* name;
        std::size_t at;
        int bytes;
        std::uint32_t value;
    } kUnitsBlockCounts[] = {
        {"more unit images than a unit table holds", marks.unitCount, 4, 65001},
        {"a stored group past the block", marks.storedGroups, 2, 65535},
        {"queued records past the block", marks.queued, 4, 0x00FFFFFF},
        {"groups past the block", marks.groupCount, 2, 65535},
        {"a group's order queue past the block", marks.groupOrderQueue, 4, 0x00FFFFFF},
    };
    for (const auto& c : kUnitsBlockCounts)
        raised(c.name, c.at, c.bytes, c.value, true);
    // The last unit's entry ends the link blocks: a link its image claims beyond those written
    // runs past the chunk.
    for (const int slot : {208, 244, 252, 332, 336, 344, 356})
        if (plat::ReadU32LE(&good[marks.lastImage + slot]) == UNIT_LINK_NONE) {
            raised("a link the last unit's entry does not hold", marks.lastImage + slot, 4, 0, true);
            break;
        }
    raised("delayed hits past the block", marks.timedEffects, 4, plat::ReadU32LE(&good[marks.timedEffects]) + 100000);
    raised("one shot more than the block holds", marks.shots, 4, plat::ReadU32LE(&good[marks.shots]) + 1);
    {
        std::vector<std::uint8_t> raw = good;
        plat::WriteU16LE(&raw[marks.trenches], kTrenchListMaxEntries);
        plat::WriteU16LE(&raw[marks.trenches + 2], kTrenchListMaxEntries);
        cases.push_back({"trench pieces past the block", raw});
    }
    ASSERT_GT(cases.size(), 2u * 2 * 8);

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        EXPECT_FALSE(CheckSaveImage(c.raw));
        EXPECT_FALSE(Log().empty()) << "refused without a message";
    }

    // Through the quick load: the file is refused and the game plays on as it was. The check made
    // no unit, drew nothing from the random table and numbered nothing.
    const std::uint64_t before = SimulationChecksum();
    const std::uint8_t* heights = g_pHeightMap;
    const std::int32_t unitIds = g_UnitIdCounter;
    const std::size_t firstBlock = marks.boundaries.front();
    std::vector<const TCase*> quick = {&cases.front(), &cases[cases.size() / 2], &cases.back()};
    for (const TCase& c : cases)
        if (c.units)
            quick.push_back(&c);
    ASSERT_GT(quick.size(), 3u + std::size(kUnitsBlockCounts));
    for (const TCase* c : quick) {
        SCOPED_TRACE(c->name);
        ASSERT_TRUE(SaveCompressedFile("Save\\bad.svg", c->raw.data(), static_cast<std::int32_t>(c->raw.size())));
        ClearLog();
        EXPECT_FALSE(ReplaceGameFromSave("Save\\bad.svg"));
        EXPECT_TRUE(Logged("the running game stays")) << Log();
        EXPECT_FALSE(Logged("LoadGame FAILED")) << Log();
        EXPECT_EQ(g_pHeightMap, heights);
        EXPECT_EQ(g_UnitIdCounter, unitIds);
        EXPECT_EQ(SimulationChecksum(), before);
    }
    // The good save passes the check and the running game is still untouched by it.
    ASSERT_TRUE(CheckSaveImage(good)) << Log();
    EXPECT_EQ(g_UnitIdCounter, unitIds);
    EXPECT_EQ(SimulationChecksum(), before);
    EXPECT_GT(firstBlock, 0u);
    EXPECT_GT(marks.firstUnits, firstBlock);
}
