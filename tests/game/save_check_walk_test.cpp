// The damaged-save kit. A real save of the eight-player sample battle (groups with members and
// paths, a forming and an order deferred past the group budget, shells in flight, delayed hits,
// craters) is damaged every way a disk, a cut copy or a hand can damage it: each chunk cut at each
// boundary between the blocks its writers wrote (down to each unit image, queued record, group and
// unit's link entry) and the file cut there, each count raised past the data, chunks doubled,
// swapped and dropped, and a few hundred single fields set to values no game holds or to values a
// game may hold. Every case is refused by the check that runs before the running game goes, with
// its reason logged, or it loads into a game whose every value is in range and which plays on; the
// check of a refused case leaves the running game as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "animations.h"
#include "battle_save.h"
#include "core/archive.h"
#include "core/loader_thread.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core_files.h"
#include "effects_art.h"
#include "fog_pictures.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "game/save_game.h"
#include "game/wiring_interface.h"
#include "images.h"
#include "interface_pictures.h"
#include "land_textures.h"
#include "maps.h"
#include "missions.h"
#include "objects.h"
#include "parameters.h"
#include "platform/bytes.h"
#include "sample_data.h"
#include "scene/craters.h"
#include "span_images.h"
#include "templates.h"
#include "trench_pictures.h"
#include "water.h"
#include "world/combat/game_state.h"
#include "world/combat/house_events.h"
#include "world/combat/shots.h"
#include "world/combat/timed_signs.h"
#include "world/combat/tower.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/trenches.h"
#include "world/movement/group.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

namespace save_check_walk_test {

namespace {

// Where the writers of the save's blocks began and ended, as offsets into the raw image.
struct TBlockMarks {
    std::vector<std::size_t> boundaries;
    // Where one record of a run ends and the next begins (unit images, queued records, building
    // records, units' link entries): the file is cut at a deterministic sample of them, the blocks
    // round them being cut at every boundary.
    std::vector<std::size_t> records;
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
    // The records a field change aims at: each unit image, group head, pending group order,
    // building record, shot record and crater picture; and the building and crater counts.
    std::vector<std::size_t> units;
    std::vector<std::size_t> groups;
    std::vector<std::size_t> pendingOrders;
    std::vector<std::size_t> houses;
    std::vector<std::size_t> shotRecords;
    std::vector<std::size_t> craters;
    std::size_t houseCounts = 0;
    std::size_t craterCount = 0;
};

// Bytes a writer puts down, measured by writing to a scratch stream.
template <class Write>
std::size_t WrittenBytes(const Write& write)
{
    // One scratch stream for every measure: a new stream clears a buffer of ten megabytes.
    static TOfStreamMemory scratch;
    if (scratch.Pos() > (1 << 20))
        scratch.Free();
    const std::int32_t start = scratch.Pos();
    write(scratch);
    return static_cast<std::size_t>(scratch.Pos() - start);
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

const TChunkAt& ChunkOf(const std::vector<TChunkAt>& chunks, std::uint16_t id)
{
    return *std::find_if(chunks.begin(), chunks.end(), [id](const TChunkAt& c) { return c.id == id; });
}

// The image with one chunk's data ending at the offset: the framing stays sound, so only the walk
// of the chunk's blocks can tell. The images are made into one buffer, case after case: a copy of
// a save each would hold gigabytes.
void CutChunk(const std::vector<std::uint8_t>& raw, const TChunkAt& chunk, std::size_t at, std::vector<std::uint8_t>& cut)
{
    cut.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(at));
    cut.insert(cut.end(), raw.begin() + static_cast<std::ptrdiff_t>(chunk.End()), raw.end());
    plat::WriteU32LE(&cut[chunk.at + 2], static_cast<std::uint32_t>(at - chunk.Data()));
}

class SaveCheckWalk : public SampleWorldTest {
protected:
    // The sample world without the pictures of units and buildings: a save holds none of them, and
    // drawing them takes most of the time the whole folder takes.
    static void SetUpTestSuite()
    {
        folder = new testsupport::TempDir;
        const std::string& out = folder->Path();
        using namespace sampledata;
        written = WriteFolderTree(out) && WriteCoreFiles(out) && WriteImages(out) && WriteInterfaceArchive(out) &&
                  WriteFogPictures(out) && WriteSpanImages(out) && WriteAnimations(out) &&
                  WriteEffectsArt(out) && WriteWaterFiles(out) && WriteTrenchFiles(out) && WriteParameterFiles(out) &&
                  WriteAnimationSlots(out) && WriteLandTextures(out) && WriteMapResources(out) && WriteObjects(out) &&
                  WriteMaps(out) && WriteMissions(out) && WriteTemplates(out);
    }
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        std::filesystem::create_directories(folder->Path() + "/Save");
        ClearLog();
        // The loads draw no frame: nothing here looks at one, and a frame costs more than a load.
        m_SavedLoad = GameLoadServices();
        GameLoadServices().RenderFrame = [] {};
        GameLoadServices().RenderMapView = [] {};
    }
    void TearDown() override
    {
        GameLoadServices() = m_SavedLoad;
        SaveServices() = WiredSaveServices();
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // The sample battle a little over a hundred cycles in: units walk, groups march, shells fly.
    void StartBattle()
    {
        ASSERT_TRUE(sampledata::StartSampleBattle(kBattleCycles)) << Log();
        std::size_t groups = 0;
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
            groups += PlayerGroups(p).size();
        ASSERT_GT(groups, 0u) << "no group to damage";
        ASSERT_NE(g_ShotList, nullptr) << "no shot to damage";
        ASSERT_GT(g_pCraters != nullptr ? g_pCraters->PictureCount() : 0, 0) << "no crater to damage";
    }

    // Every value of the running game in range: each unit, building, group, shot and crater
    // picture of a loaded game holds what a game can hold, and every group holds its owner's
    // living units only.
    static void ExpectGameInRange(const std::string& what)
    {
        SCOPED_TRACE(what);
        const std::uint16_t w = g_MapWidth;
        const std::uint16_t h = g_MapHeight;
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p) {
            const TStrateg* s = g_Strateg[p];
            ASSERT_NE(s, nullptr);
            for (const TUnit* u = s->FirstUnit; u != nullptr; u = u->m_pNext) {
                const char* bad = UnitValuesOutOfRange(*u, w, h);
                EXPECT_EQ(bad, nullptr) << "player " << int{p} << " unit " << u->m_Index << ": " << bad;
                EXPECT_EQ(u->Player, p);
                EXPECT_EQ(s->GetUnit(u->m_Index), u);
            }
            for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i) {
                const THouse& house = g_pHouse[p][i];
                const char* bad = HouseValuesOutOfRange(house);
                EXPECT_EQ(bad, nullptr) << "player " << int{p} << " building " << i << ": " << bad;
                EXPECT_TRUE(house.X >= 0 && house.Y >= 0 && house.X < w && house.Y < h);
            }
            for (const TGroup* g : PlayerGroups(p)) {
                const char* bad = GroupValuesOutOfRange(*g);
                EXPECT_EQ(bad, nullptr) << "player " << int{p} << " group " << g->Id << ": " << bad;
                for (const TUnit* member : g->Slots)
                    if (member != nullptr) {
                        EXPECT_EQ(member->Player, p);
                        EXPECT_EQ(member->m_pGroup, g);
                    }
            }
        }
        for (const TShot* shot = g_ShotList; shot != nullptr; shot = shot->next)
            EXPECT_TRUE(ShotValuesInRange(*shot));
        for (int i = 0; g_pCraters != nullptr && i < g_pCraters->PictureCount(); ++i) {
            const TGroundPicture* picture = g_pCraters->Picture(i);
            EXPECT_EQ(picture->m_bOwnsSprites, 0);
            EXPECT_TRUE(std::isfinite(picture->m_X) && std::isfinite(picture->m_Y));
        }
        EXPECT_LE(g_FrameCounter, 0x7FFFFFFFu);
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
        marks.boundaries.push_back(at);
        for (const TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr; u = u->m_pNext) {
            marks.records.push_back(at);
            marks.units.push_back(at);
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
            (i == 0 || i == records ? marks.boundaries : marks.records).push_back(at);
        at -= HEAP_ITEM_SIZE;
        marks.groupCount = at + 10;
        at += 12;
        for (const TGroup* g : PlayerGroups(p)) {
            marks.boundaries.push_back(at);
            marks.groups.push_back(at);
            marks.boundaries.push_back(at + GROUP_HEAD_BYTES);
            marks.groupOrderQueue = at + GROUP_HEAD_BYTES;
            at += WrittenBytes([&](TOfStreamMemory& o) { SaveGroup(*g, o); });
        }
        // Then the pending group orders, up to the block's end: a presence byte, then the record,
        // the group's id and owner and the units it lists.
        marks.boundaries.push_back(at);
        for (const std::size_t end = static_cast<std::size_t>(out.Pos()); at < end;) {
            marks.boundaries.push_back(at);
            if (bytes[at] == 0) {
                ++at;
                continue;
            }
            marks.pendingOrders.push_back(at + 1);
            at += 1 + 28 + 4 + 1 + 3 * std::size_t{plat::ReadU16LE(bytes + at + 1 + 20)};
        }
        EXPECT_EQ(at, static_cast<std::size_t>(out.Pos()));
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
        s.saveStrateg = [&](std::uint8_t p, TOfStreamMemory& out) {
            around(out, [&] { real.saveStrateg(p, out); });
            // The building counts and records follow the last state block.
            marks.houseCounts = static_cast<std::size_t>(out.Pos());
        };
        s.saveStrategUnits = [&](std::uint8_t p, TOfStreamMemory& out) {
            if (marks.firstUnits == 0) {
                marks.firstUnits = static_cast<std::size_t>(out.Pos());
                std::size_t at = marks.houseCounts + 16;
                marks.boundaries.push_back(at);
                for (std::uint8_t q = 0; q < g_wNumPlayer; ++q)
                    for (std::uint16_t i = 0; i < NumHouse[q]; ++i, at += HOUSE_RECORD_SIZE) {
                        marks.houses.push_back(at);
                        marks.records.push_back(at);
                    }
                marks.boundaries.push_back(at);
            }
            const std::size_t start = static_cast<std::size_t>(out.Pos());
            around(out, [&] { real.saveStrategUnits(p, out); });
            MarkUnitsBlock(p, out, start, marks);
        };
        s.saveCraters = [&](TOfStreamMemory& out) {
            marks.craterCount = static_cast<std::size_t>(out.Pos());
            around(out, [&] { real.saveCraters(out); });
            for (std::size_t at = marks.craterCount + 2; at < static_cast<std::size_t>(out.Pos()); at += ANIMATION_RECORD_SIZE)
                marks.craters.push_back(at);
        };
        s.saveEditorHouses = [&](TOfStreamMemory& out) { around(out, [&] { real.saveEditorHouses(out); }); };
        s.saveEffects = [&](TOfStreamMemory& out) {
            marks.timedEffects = static_cast<std::size_t>(out.Pos());
            around(out, [&] { SaveTimedEffects(out); });
            marks.shots = static_cast<std::size_t>(out.Pos());
            around(out, [&] { SaveShots(out); });
            std::size_t at = marks.shots + 4;
            for (const TShot* shot = g_ShotList; shot != nullptr; shot = shot->next) {
                marks.shotRecords.push_back(at);
                marks.boundaries.push_back(at);
                at += SHOT_RECORD_SIZE + (shot->source.Get() != nullptr ? 3 : 0);
            }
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
        std::vector<std::uint8_t> raw(out.Data(), out.Data() + out.Size());
        out.Free();
        return raw;
    }

    static constexpr int kBattleCycles = 30;
    TGameLoadServices m_SavedLoad;
};

} // namespace


TEST_F(SaveCheckWalk, EveryDamageIsRefusedBeforeTheRunningGameGoesOrLoadsAGameInRange)
{
    StartBattle();
    if (HasFatalFailure())
        return;
    TBlockMarks marks;
    const std::vector<std::uint8_t> good = MarkedImage(marks);
    ASSERT_TRUE(CheckSaveImage(good)) << Log();
    const std::vector<TChunkAt> chunks = ChunksOf(good);
    using TMake = std::function<void(std::vector<std::uint8_t>&)>;
    struct TCase {
        std::string name;
        TMake make;
        // Damage no game holds: the check must refuse it. Other cases may be taken, and load.
        bool mustRefuse = true;
        // A single field changed: the field's place, so that taken changes load together.
        std::size_t field = 0;
        // Damage of each kind also goes through the quick load itself.
        bool quick = false;
    };
    std::vector<TCase> cases;
    auto copy = [&good](std::vector<std::uint8_t>& raw) { raw.assign(good.begin(), good.end()); };

    // 1. Every boundary inside a chunk the load reads: the blocks' own, the map chunk's header and
    // layers, each unit's entry of the link blocks, and the chunks' last bytes; each chunk cut
    // there, and the file cut there.
    std::vector<std::size_t> cuts = marks.boundaries;
    std::size_t unitLinks = 0;
    for (const TChunkAt& c : chunks) {
        cuts.push_back(c.Data());
        cuts.push_back(c.End() - 1);
        if (c.id == SAVE_CHUNK_GAME_MAP) {
            const std::size_t cells = std::size_t{g_MapWidth} * g_MapHeight;
            cuts.push_back(c.Data() + 18);
            cuts.push_back(c.Data() + 18 + cells * (1 + MAP_CELL_BYTES + 2 + 1));
        }
        if (c.id == SAVE_CHUNK_LINKS) {
            const char tag[] = {'U', 'n', 'i', 't', 's'};
            const auto at = std::search(good.begin() + static_cast<std::ptrdiff_t>(c.Data()),
                                        good.begin() + static_cast<std::ptrdiff_t>(c.End()), std::begin(tag), std::end(tag));
            unitLinks = static_cast<std::size_t>(at - good.begin()) + sizeof tag;
            cuts.push_back(unitLinks - 1);
        }
    }
    ASSERT_GT(unitLinks, 0u);
    std::size_t entry = unitLinks;
    for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
        for (const TUnit* u = IsPlayerInGame(p) ? g_Strateg[p]->FirstUnit : nullptr; u != nullptr; u = u->m_pNext) {
            marks.records.push_back(entry);
            entry += LinkEntryBytes(*u);
        }
    // Every fifth boundary between records, from the first: a cut inside a run of records is
    // refused alike wherever it falls, and each check costs a walk of the whole save.
    std::sort(marks.records.begin(), marks.records.end());
    for (std::size_t i = 0; i < marks.records.size(); i += 5)
        cuts.push_back(marks.records[i]);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    int unitsCuts = 0;
    for (std::size_t cut : cuts)
        for (const TChunkAt& c : chunks) {
            // The information and the minimap picture are only shown in the save list.
            if (c.id == SAVE_CHUNK_INFO || c.id == SAVE_CHUNK_MINIMAP || cut < c.Data() || cut >= c.End())
                continue;
            const std::string where = "chunk " + std::to_string(c.id) + " at " + std::to_string(cut - c.Data());
            // The damage inside the units blocks and the units' link entries, which the check once
            // left to the load, goes through the quick load now and then.
            const bool units = (c.id == SAVE_CHUNK_GAME_MAP && cut >= marks.firstUnits) ||
                               (c.id == SAVE_CHUNK_LINKS && cut >= unitLinks);
            cases.push_back({"cut " + where, [&good, c, cut](auto& raw) { CutChunk(good, c, cut, raw); }, true, 0,
                             units && unitsCuts++ % 40 == 0});
            cases.push_back({"file ends in " + where,
                             [&good, cut](auto& raw) { raw.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)); }});
        }

    // 2. Counts raised past their data. The last units block written is followed only by the unit
    // id counter and the map's own buildings, so each of its counts claims more than the chunk holds.
    auto raised = [&](const std::string& name, std::size_t at, int bytes, std::uint32_t value, bool quick = false) {
        cases.push_back({name,
                         [copy, at, bytes, value](auto& raw) {
                             copy(raw);
                             if (bytes == 4)
                                 plat::WriteU32LE(&raw[at], value);
                             else
                                 plat::WriteU16LE(&raw[at], static_cast<std::uint16_t>(value));
                         },
                         true, 0, quick});
    };
    ASSERT_GT(marks.groupOrderQueue, 0u) << "no group to damage";
    raised("more unit images than a unit table holds", marks.unitCount, 4, 65001, true);
    raised("a stored group past the block", marks.storedGroups, 2, 65535, true);
    raised("queued records past the block", marks.queued, 4, 0x00FFFFFF, true);
    raised("groups past the block", marks.groupCount, 2, 65535, true);
    raised("a group's order queue past the block", marks.groupOrderQueue, 4, 0x00FFFFFF, true);
    // The last unit's entry ends the link blocks: a link its image claims beyond those written
    // runs past the chunk.
    for (const int slot : {208, 244, 252, 332, 336, 344, 356})
        if (plat::ReadU32LE(&good[marks.lastImage + slot]) == UNIT_LINK_NONE) {
            raised("a link the last unit's entry does not hold", marks.lastImage + slot, 4, 0, true);
            break;
        }
    raised("delayed hits past the block", marks.timedEffects, 4, plat::ReadU32LE(&good[marks.timedEffects]) + 100000);
    raised("one shot more than the block holds", marks.shots, 4, plat::ReadU32LE(&good[marks.shots]) + 1);
    cases.push_back({"trench pieces past the block", [copy, at = marks.trenches](auto& raw) {
                         copy(raw);
                         plat::WriteU16LE(&raw[at], kTrenchListMaxEntries);
                         plat::WriteU16LE(&raw[at + 2], kTrenchListMaxEntries);
                     }});
    ASSERT_GT(marks.houseCounts, 0u);
    for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
        raised("one building more than player " + std::to_string(p) + "'s records", marks.houseCounts + 2 * p, 2,
               plat::ReadU16LE(&good[marks.houseCounts + 2 * p]) + 1u);
    raised("buildings past a player's array", marks.houseCounts, 2, HOUSE_PLAYER_CAPACITY + 1);
    raised("craters past the block", marks.craterCount, 2, 65535);

    // 3. The file cut one byte into each chunk's header, each chunk doubled and each chunk the game
    // needs dropped; chunks in an order that writes into a map not read yet. The framing stays
    // sound while the game the save holds does not.
    auto chunkBytes = [&good](const TChunkAt& c, std::vector<std::uint8_t>& raw) {
        raw.insert(raw.end(), good.begin() + static_cast<std::ptrdiff_t>(c.at), good.begin() + static_cast<std::ptrdiff_t>(c.End()));
    };
    for (const TChunkAt& c : chunks) {
        const std::string id = std::to_string(c.id);
        if (c.at > 0)
            cases.push_back({"file ends one byte into the header of chunk " + id,
                             [&good, c](auto& raw) { raw.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.at + 1)); }});
        cases.push_back({"chunk " + id + " twice",
                         [copy, chunkBytes, c](auto& raw) {
                             copy(raw);
                             chunkBytes(c, raw);
                         },
                         true, 0, c.id == SAVE_CHUNK_GAME_MAP});
        // Only the save list reads the information and the minimap, and a save without the advisors'
        // options loads with every option on.
        const bool optional = c.id == SAVE_CHUNK_INFO || c.id == SAVE_CHUNK_MINIMAP || c.id == SAVE_CHUNK_ADVISORS;
        if (!optional)
            cases.push_back({"chunk " + id + " dropped",
                             [&chunks, chunkBytes, c](auto& raw) {
                                 raw.clear();
                                 for (const TChunkAt& other : chunks)
                                     if (other.id != c.id)
                                         chunkBytes(other, raw);
                             },
                             true, 0, c.id == SAVE_CHUNK_FRAME});
    }
    auto reordered = [&](std::vector<std::uint16_t> order) {
        return [&chunks, chunkBytes, order](auto& raw) {
            raw.clear();
            for (std::uint16_t id : order)
                chunkBytes(ChunkOf(chunks, id), raw);
        };
    };
    cases.push_back({"the link blocks before the map", reordered({0, 3, 1, 2, 4, 5, 6, 7, 8, 9}), true, 0, true});
    cases.push_back({"the trench list before the map", reordered({0, 6, 1, 3, 2, 4, 5, 7, 8, 9})});
    cases.push_back({"the movement state before the map", reordered({0, 10, 1, 3, 2, 4, 5, 6, 7, 8, 9})});
    cases.push_back({"the resource points before the map", reordered({0, 11, 1, 3, 2, 4, 5, 6, 7, 8, 9}), true});
    cases.push_back({"the information and the computer players swapped", reordered({9, 1, 3, 2, 4, 5, 6, 7, 8, 0, 10, 11})});
    cases.push_back({"the cycle state after the movement state", reordered({0, 1, 3, 2, 4, 5, 6, 7, 10, 8, 9, 11})});
    cases.push_back({"the file cut before the movement state", reordered({0, 1, 3, 2, 4, 5, 6, 7, 8, 9})});
    // The same game without the chunks only the save list and the advisors read.
    cases.push_back({"the optional chunks dropped", reordered({1, 3, 2, 4, 6, 8, 9, 10, 11}), false});

    // 4. A few hundred single fields, sampled alike on every run: each record kind's fields in
    // turn, over its records in turn, each set to a value in turn -- values no field of its width
    // holds in a game (NaN, infinities, 1e30, all bits set, an orient of 127, a flag of 7) and
    // values a game may hold.
    enum TWidth { kU8, kU16, kU32, kF32, kF64 };
    struct TField {
        int at;
        TWidth width;
        const char* name;
    };
    const std::vector<TField> unitFields = {
        {4, kU8, "animation"},       {5, kU8, "dead"},          {7, kU8, "frame phase"},     {28, kF32, "x"},
        {32, kF32, "y"},             {36, kF32, "height"},      {40, kF32, "ground height"}, {52, kF32, "speed x"},
        {60, kU16, "cell x"},        {62, kU16, "cell y"},      {64, kF32, "step x"},        {72, kF32, "goal x"},
        {96, kU32, "ordered x"},     {104, kF32, "frame"},      {108, kU8, "orient"},        {110, kU8, "wanted orient"},
        {116, kF32, "heading"},      {120, kU8, "next work"},   {121, kU8, "selected"},      {122, kU8, "owner"},
        {136, kU16, "type"},         {144, kU16, "index"},      {158, kU8, "halted"},        {172, kU8, "saved work"},
        {196, kU16, "path length"},  {198, kU16, "path index"}, {200, kU8, "work"},          {204, kU8, "target player"},
        {208, kU32, "target link"},  {212, kF32, "target x"},   {220, kF32, "hit points"},   {224, kU8, "attack points"},
        {234, kU8, "stored group"},  {244, kU32, "house link"}, {249, kU8, "target house player"},
        {280, kF32, "charge"},       {326, kU16, "passengers"}, {336, kU32, "transport link"},
        {364, kF32, "ship goal x"},  {372, kU32, "motion mode"}, {376, kU8, "face orient"},
    };
    const std::vector<TField> houseFields = {
        {0, kU32, "type index"},     {8, kU32, "cell x"},   {12, kU32, "cell y"},     {16, kF32, "door x"},
        {32, kU16, "build work"},    {34, kU16, "type"},    {36, kF32, "hit points"}, {40, kU8, "destroyed"},
        {42, kU16, "inside"},        {60, kU16, "queue"},   {68, kF32, "production"}, {72, kU8, "selected"},
        {80, kU8, "animations"},     {96, kF32, "upgrade"}, {112, kF32, "output"},    {128, kF32, "range"},
        {132, kU8, "target player"}, {141, kU8, "phase"},   {142, kU8, "variant"},    {172, kU32, "port side"},
        {176, kU32, "ship slot"},    {185, kU8, "finished held"},
    };
    const std::vector<TField> groupFields = {
        {28, kU16, "slot count"},   {30, kU16, "capacity"},     {32, kU16, "live count"},     {36, kU8, "formation kind"},
        {37, kU8, "spacing"},       {38, kU8, "columns"},       {40, kU16, "head"},           {42, kU8, "wanted orient"},
        {43, kU8, "busy"},          {44, kF32, "target x"},     {52, kF32, "width"},          {58, kU8, "formation mode"},
        {72, kU8, "owner"},         {73, kU8, "order kind"},    {80, kU32, "order x"},        {92, kF32, "speed"},
        {96, kF32, "speed factor"}, {100, kU8, "formation orient"}, {101, kU8, "disbanded"}, {104, kF32, "unslowed speed"},
    };
    const std::vector<TField> shotFields = {
        {32, kF64, "gravity"},   {40, kF64, "advance x"},   {72, kF64, "speed"},   {96, kF64, "length"},
        {156, kF32, "sub-step"}, {164, kF32, "time scale"}, {173, kU8, "owner"},   {180, kU8, "gas"},
        {184, kU32, "blast"},    {188, kU32, "whistle"},    {196, kU32, "damage"}, {202, kU8, "type"},
        {203, kU8, "picture"},   {204, kU8, "fragments"},   {212, kU32, "step"},   {240, kF32, "x"},
    };
    const std::vector<TField> craterFields = {
        {0, kU8, "set"},      {3, kF32, "speed"}, {7, kU8, "owns its set"}, {8, kF32, "position"},
        {22, kU8, "reverse"}, {24, kF32, "x"},    {28, kF32, "y"},          {36, kF32, "corner y"},
    };
    const std::vector<TField> orderFields = {
        {4, kU8, "order kind"},   {8, kU32, "x"},         {18, kU8, "columns"}, {19, kU8, "forming"},
        {20, kU16, "unit count"}, {28, kU32, "group id"}, {32, kU8, "owner"},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> floatValues = {nan, inf, -inf, 1e30f, -1e30f, 12.5f};
    const std::vector<std::uint32_t> u8Values = {0xFF, 0x7F, 7, 2, 0};
    const std::vector<std::uint32_t> u16Values = {0xFFFF, 0x8000, 1};
    const std::vector<std::uint32_t> u32Values = {0xFFFFFFFFu, 0x40000000u, 1};
    auto fieldCases = [&](const char* kind, const std::vector<std::size_t>& records, const std::vector<TField>& fields,
                          int count) {
        ASSERT_FALSE(records.empty()) << "no " << kind << " to damage";
        bool first = true;
        for (int n = 0; n < count; ++n) {
            const TField& f = fields[static_cast<std::size_t>(n) % fields.size()];
            const int round = n / static_cast<int>(fields.size()) + n;
            const std::size_t at = records[static_cast<std::size_t>(n * 7 + round) % records.size()] + static_cast<std::size_t>(f.at);
            std::uint8_t bytes[8] = {};
            int width = 1;
            std::string value;
            switch (f.width) {
            case kU8:
                bytes[0] = static_cast<std::uint8_t>(u8Values[static_cast<std::size_t>(round) % u8Values.size()]);
                value = std::to_string(bytes[0]);
                break;
            case kU16:
                width = 2;
                plat::WriteU16LE(bytes, static_cast<std::uint16_t>(u16Values[static_cast<std::size_t>(round) % u16Values.size()]));
                value = std::to_string(plat::ReadU16LE(bytes));
                break;
            case kU32:
                width = 4;
                plat::WriteU32LE(bytes, u32Values[static_cast<std::size_t>(round) % u32Values.size()]);
                value = std::to_string(plat::ReadU32LE(bytes));
                break;
            case kF32: {
                width = 4;
                const float v = floatValues[static_cast<std::size_t>(round) % floatValues.size()];
                std::memcpy(bytes, &v, 4);
                value = std::to_string(v);
                break;
            }
            case kF64: {
                width = 8;
                const double v = floatValues[static_cast<std::size_t>(round) % floatValues.size()];
                std::memcpy(bytes, &v, 8);
                value = std::to_string(v);
                break;
            }
            }
            const std::vector<std::uint8_t> set(bytes, bytes + width);
            cases.push_back({std::string(kind) + " " + f.name + " at " + std::to_string(at) + " = " + value,
                             [copy, at, set](auto& raw) {
                                 copy(raw);
                                 std::copy(set.begin(), set.end(), raw.begin() + static_cast<std::ptrdiff_t>(at));
                             },
                             false, at, first});
            first = false;
        }
    };
    fieldCases("unit", marks.units, unitFields, 110);
    fieldCases("building", marks.houses, houseFields, 44);
    fieldCases("group", marks.groups, groupFields, 40);
    fieldCases("shot", marks.shotRecords, shotFields, 32);
    fieldCases("crater", marks.craters, craterFields, 16);
    fieldCases("pending group order", marks.pendingOrders, orderFields, 14);
    if (HasFatalFailure())
        return;

    // Every case through the check, as the quick load runs it before it frees the running game: a
    // refusal is logged, and the check made no unit, drew nothing from the random table and
    // numbered nothing.
    const std::uint64_t before = SimulationChecksum();
    const std::uint8_t* heights = g_pHeightMap;
    const std::int32_t unitIds = g_UnitIdCounter;
    const std::uint16_t randIndex = g_RandIndex;
    std::vector<const TCase*> taken;
    std::vector<const TCase*> quick;
    std::vector<std::uint8_t> raw;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(raw);
        ClearLog();
        if (CheckSaveImage(raw)) {
            EXPECT_FALSE(c.mustRefuse) << "taken by the check";
            taken.push_back(&c);
            continue;
        }
        EXPECT_FALSE(Log().empty()) << "refused without a message";
        if (c.quick)
            quick.push_back(&c);
    }
    EXPECT_EQ(g_pHeightMap, heights);
    EXPECT_EQ(g_UnitIdCounter, unitIds);
    EXPECT_EQ(g_RandIndex, randIndex);
    EXPECT_EQ(SimulationChecksum(), before);
    EXPECT_GT(cases.size() - taken.size(), 400u);

    // Refused damage of each kind through the quick load itself: the file is refused and the game
    // plays on as it was.
    EXPECT_GT(quick.size(), 12u);
    for (const TCase* c : quick) {
        SCOPED_TRACE(c->name);
        c->make(raw);
        ASSERT_TRUE(SaveCompressedFile("Save\\bad.svg", raw.data(), static_cast<std::int32_t>(raw.size())));
        ClearLog();
        EXPECT_FALSE(ReplaceGameFromSave("Save\\bad.svg"));
        EXPECT_TRUE(Logged("the running game stays")) << Log();
        EXPECT_FALSE(Logged("LoadGame FAILED")) << Log();
        EXPECT_EQ(g_pHeightMap, heights);
        EXPECT_EQ(SimulationChecksum(), before);
    }
    ASSERT_TRUE(CheckSaveImage(good)) << Log();
    EXPECT_EQ(SimulationChecksum(), before);
    EXPECT_GT(marks.firstUnits, marks.boundaries.front());

    // What the check takes loads, into a game whose every value is in range and which plays on.
    // The single fields taken load together: all at once while the check takes them together,
    // else in halves (a path index may be taken only with its path's length); every other case
    // loads alone.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> loads;
    std::vector<const TCase*> fields;
    for (const TCase* c : taken) {
        if (c->field != 0) {
            fields.push_back(c);
            continue;
        }
        c->make(raw);
        loads.push_back({c->name, raw});
    }
    EXPECT_FALSE(fields.empty()) << "no field change was one a game may hold";
    std::function<void(std::vector<const TCase*>)> batch = [&](std::vector<const TCase*> set) {
        std::vector<std::uint8_t> joined = good;
        std::string names;
        for (const TCase* c : set) {
            c->make(raw);
            for (std::size_t k = c->field; k < c->field + 8 && k < raw.size(); ++k)
                if (raw[k] != good[k])
                    joined[k] = raw[k];
            names += c->name + "; ";
        }
        if (set.size() == 1 || CheckSaveImage(joined)) {
            loads.push_back({names, std::move(joined)});
            return;
        }
        const auto half = set.begin() + static_cast<std::ptrdiff_t>(set.size() / 2);
        batch({set.begin(), half});
        batch({half, set.end()});
    };
    if (!fields.empty())
        batch(fields);
    for (const auto& [name, image] : loads) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SaveCompressedFile("Save\\taken.svg", image.data(), static_cast<std::int32_t>(image.size())));
        ClearLog();
        ASSERT_TRUE(ReplaceGameFromSave("Save\\taken.svg")) << Log();
        ExpectGameInRange("as loaded");
        for (int c = 0; c < 5; ++c)
            NetworkFrame();
        ExpectGameInRange("five cycles on");
    }
}

// Values a game cannot hold, each set in an otherwise sound save, are refused by name: by the check
// before the running game goes (which stays as it was), and by the load itself when it runs alone.
TEST_F(SaveCheckWalk, ValuesNoGameHoldsAreRefusedByName)
{
    StartBattle();
    if (HasFatalFailure())
        return;
    TBlockMarks marks;
    const std::vector<std::uint8_t> good = MarkedImage(marks);
    ASSERT_GE(marks.units.size(), 2u);
    ASSERT_FALSE(marks.houses.empty());
    const std::size_t firstUnit = marks.units[0];
    const std::size_t secondUnit = marks.units[1];
    const std::size_t house = marks.houses[0];
    const std::uint32_t houseType = plat::ReadU32LE(&good[house]);
    ASSERT_LT(houseType, static_cast<std::uint32_t>(HOUSE_TYPE_COUNT));
    ASSERT_GT(g_HouseTypes[houseType].m_HitPoints, 0) << "a building of a type without hit points";
    ASSERT_LT(g_HouseTypes[houseType].m_Capacity, 65535);
    struct TCase {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        const char* logged; // what the log names
    };
    auto u32 = [](std::uint32_t v) {
        std::vector<std::uint8_t> b(4);
        plat::WriteU32LE(b.data(), v);
        return b;
    };
    auto u16 = [](std::uint16_t v) {
        std::vector<std::uint8_t> b(2);
        plat::WriteU16LE(b.data(), v);
        return b;
    };
    const std::vector<TCase> cases = {
        {"a unit with another unit's id", secondUnit + 128, std::vector<std::uint8_t>(&good[firstUnit + 128], &good[firstUnit + 132]),
         "two units share the unit id"},
        {"a unit id the counter hands out again", secondUnit + 128, u32(0x7FFFFFF0u), "not below the unit id counter"},
        {"a transport state past the last", firstUnit + 228, u32(0xFFFFFFFFu), "transport state"},
        {"an attack index no unit table holds", firstUnit + 206, u16(0xFFFE), "attack index"},
        {"a building capacity past its type's", house + 102, u16(65535), "capacity"},
        {"a building of no maximum hit points", house + 104, u16(0), "maximum hit points"},
        {"a building of more maximum hit points than its type's and its own upgrades give", house + 104,
         u16(static_cast<std::uint16_t>(MostHouseHitPoints(g_HouseTypes[houseType].m_HitPoints) + 1)),
         "maximum hit points"},
    };
    const std::uint64_t before = SimulationChecksum();
    std::vector<std::uint8_t> raw;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        raw = good;
        std::copy(c.bytes.begin(), c.bytes.end(), raw.begin() + static_cast<std::ptrdiff_t>(c.at));
        ASSERT_NE(raw, good);
        ClearLog();
        EXPECT_FALSE(CheckSaveImage(raw));
        EXPECT_TRUE(Logged(c.logged)) << Log();
        ASSERT_TRUE(SaveCompressedFile((std::string("Save\\bad") + std::to_string(&c - cases.data()) + ".svg").c_str(), raw.data(),
                                       static_cast<std::int32_t>(raw.size())));
        ClearLog();
        EXPECT_FALSE(ReplaceGameFromSave((std::string("Save\\bad") + std::to_string(&c - cases.data()) + ".svg").c_str()));
        EXPECT_TRUE(Logged(c.logged)) << Log();
        EXPECT_TRUE(Logged("the running game stays")) << Log();
        EXPECT_EQ(SimulationChecksum(), before);
    }
    // A bunker that raised its own hit points twice holds more than its type gives: its save loads.
    raw = good;
    const std::uint16_t most = MostHouseHitPoints(g_HouseTypes[houseType].m_HitPoints);
    ASSERT_GT(most, g_HouseTypes[houseType].m_HitPoints);
    plat::WriteU16LE(&raw[house + 104], most);
    ClearLog();
    EXPECT_TRUE(CheckSaveImage(raw)) << Log();
    ASSERT_TRUE(SaveCompressedFile("Save\\raised.svg", raw.data(), static_cast<std::int32_t>(raw.size())));
    EXPECT_TRUE(ReplaceGameFromSave("Save\\raised.svg")) << Log();
    // The load alone, as a program that loads a save without the check does: the game it began is
    // freed, and the next load starts from nothing.
    FreeGame();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        EXPECT_FALSE(LoadGame((std::string("Save\\bad") + std::to_string(&c - cases.data()) + ".svg").c_str(), true, nullptr));
        EXPECT_TRUE(Logged(c.logged)) << Log();
        FreeGame();
    }
}

// A game saved at any cycle is the game that goes on: with a gas cloud spreading, shells in
// flight, a trench being dug, research running and both assistants on, the loaded game has the
// saved checksum and plays on cycle for cycle as the saving game did, save after save.
TEST_F(SaveCheckWalk, AGameSavedAtAnyCycleLoadsAndPlaysOnAsTheSavedGame)
{
    StartBattle();
    if (HasFatalFailure())
        return;
    const TUnit* first = g_Strateg[0]->FirstUnit;
    ASSERT_NE(first, nullptr);
    TTimedSignDesc gas;
    gas.kind = TIMED_SIGN_GAS;
    gas.x = static_cast<std::int32_t>(first->X) + 60;
    gas.y = static_cast<std::int32_t>(first->Y);
    gas.lifetime = 600;
    gas.radius = 60;
    gas.growth = 1;
    gas.density = 3;
    gas.damage = 2;
    gas.damageRadius = 20;
    AddTimedSign(gas);
    for (std::uint8_t p = 0; p < 2; ++p) {
        g_CompAssist[p] = 1;
        g_WarAssist[p] = 1;
    }
    // Research at the second player's town hall.
    THouse* hall = nullptr;
    for (std::uint16_t i = 0; g_pHouse[1] != nullptr && i < NumHouse[1] && hall == nullptr; ++i)
        if (g_pHouse[1][i].HouseType == HOUSE_WORKER_BUILDING && g_pHouse[1][i].IsFinished())
            hall = &g_pHouse[1][i];
    ASSERT_NE(hall, nullptr);
    ASSERT_TRUE(StartHouseUpgrade(hall, 400, UPGRADE_ID_FIRST) || SetHouseTimer(hall, 400, UPGRADE_ID_FIRST));
    // A trench line beside the third player's first unit, and that unit sent to dig its first piece.
    TUnit* digger = g_Strateg[2]->FirstUnit;
    ASSERT_NE(digger, nullptr);
    plat::Point cell{};
    GetCellFromPoint(digger->X, digger->Y, cell);
    const std::uint16_t trenchesBefore = g_TrenchList.Count();
    g_TrenchList.TrenchFindPath({cell.x + 3, cell.y + 4}, {cell.x + 3, cell.y + 14});
    ASSERT_GT(g_TrenchList.Count(), trenchesBefore) << "no trench laid";
    GoToObject(digger, nullptr, static_cast<std::uint16_t>(kObjectTrenchListFirst + trenchesBefore), 0);

    constexpr int kStride = 9;
    constexpr int kGoOn = 40;
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        for (int c = 0; c < kStride; ++c)
            NetworkFrame();
        ASSERT_NE(TTimedSignList::Signs(), nullptr);
        EXPECT_FALSE(TTimedSignList::Signs()->empty()) << "the cloud is still there";
        EXPECT_NE(hall->UpgradeInProgress, 0) << "the research still runs";
        ClearLog();
        ASSERT_TRUE(SaveGameData("Save\\on.svg")) << Log();
        const std::uint64_t saved = SimulationChecksum();
        std::vector<std::uint64_t> trail;
        for (int c = 0; c < kGoOn; ++c) {
            NetworkFrame();
            trail.push_back(SimulationChecksum());
        }
        ASSERT_TRUE(ReplaceGameFromSave("Save\\on.svg")) << Log();
        hall = nullptr;
        for (std::uint16_t i = 0; g_pHouse[1] != nullptr && i < NumHouse[1] && hall == nullptr; ++i)
            if (g_pHouse[1][i].UpgradeInProgress != 0)
                hall = &g_pHouse[1][i];
        ASSERT_NE(hall, nullptr) << "the research came back";
        EXPECT_EQ(g_CompAssist[1], 1);
        EXPECT_EQ(g_WarAssist[0], 1);
        ASSERT_EQ(SimulationChecksum(), saved) << "the loaded game is the saved one";
        for (int c = 0; c < kGoOn; ++c) {
            NetworkFrame();
            ASSERT_EQ(SimulationChecksum(), trail[c]) << "cycle " << c + 1 << " after the load";
        }
    }
}

} // namespace save_check_walk_test
