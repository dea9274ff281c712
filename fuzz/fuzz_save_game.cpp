// Feeds save games to the chunk reader: as raw chunk sequences to the loader, as a real save of a
// battle -- four players with buildings, units in formation groups, a forming and an order deferred
// past the group budget, shells in flight, delayed hits, trench pieces of both systems and craters
// of the store's sets, whose pictures are loaded -- with bytes changed and cut where the input
// says, and as files in a scratch game folder to the save list's readers, the check before a load
// and the whole load.
// Whatever the check takes, the load takes too: a save the check passed and the load refused would
// cost the quick load the running game.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archives.h"
#include "battle_save.h"
#include "core/memory_stream.h"
#include "device_once.h"
#include "effects_art.h"
#include "game/save_game.h"
#include "parameters.h"
#include "platform/bytes.h"
#include "platform/texture.h"
#include "sample_data.h"
#include "sample_types.h"
#include "scene/craters.h"
#include "scratch_root.h"
#include "world/combat/game_state.h"
#include "world/combat/shots.h"
#include "world/combat/timed_effects.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/trench_pieces.h"
#include "world/map/trenches.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

// Random bytes seldom frame a chunk, so most inputs are turned into chunks: each piece becomes a
// chunk of an id in 0..12 whose length may lie.
std::vector<std::uint8_t> MakeImage(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> raw;
    std::size_t pos = 1;
    while (pos + 3 <= size) {
        const std::uint16_t id = data[pos] % 13;
        std::size_t length = data[pos + 1] | (data[pos + 2] << 8);
        pos += 3;
        const std::size_t available = size - pos;
        const std::size_t take = length < available ? length : available;
        // The length field tells the truth unless the high bit of the id byte says otherwise.
        if ((data[pos - 3] & 0x80) == 0)
            length = take;
        raw.push_back(static_cast<std::uint8_t>(id));
        raw.push_back(0);
        std::uint8_t field[4];
        plat::WriteU32LE(field, static_cast<std::uint32_t>(length));
        raw.insert(raw.end(), field, field + 4);
        raw.insert(raw.end(), data + pos, data + pos + take);
        pos += take;
    }
    return raw;
}

void FreeWorld()
{
    // The players a load made go with their units and groups before the map they stand on; the
    // crater store keeps its sets and loses its pictures.
    FreeGroups();
    FreeShotList();
    FreeTimedEffects();
    ClearGlobalHeap();
    for (std::uint8_t p = 0; p < 8; ++p)
        FreePlayerHouses(p);
    if (g_pCraters != nullptr)
        g_pCraters->ClearPictures();
    g_TrenchList.Clear();
    ClearTrenchPieces(g_pTrenchPieces);
    DestroyMap();
}

constexpr std::uint8_t kBattlePlayers = 4;
constexpr std::uint16_t kRifleman = 2;


// The save of a small battle made once: four players with buildings and riflemen on a 60 x 120
// map, each player's riflemen in a group on the march, a forming and an order deferred, shells in
// flight, delayed hits, trench pieces and craters. The unit types, building types and the crater
// store (with the sample crater pictures) stay for the loads that follow. The check must pass it.
const std::vector<std::uint8_t>& RealSave()
{
    static const std::vector<std::uint8_t> image = [] {
        // The crater pictures are textures, made on the display device.
        const std::string& root = ScratchGameRoot("save");
        if (!OpenDeviceOnce() || !sampledata::WriteEffectsArt(root))
            std::abort();
        CreateCraters();
        ini_tshot();
        g_MapWidth = 60;
        g_MapHeight = 120;
        SetMapGeometry();
        for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
            g_pHeightMap[i] = static_cast<std::uint8_t>(40 + ((i * 37) >> 7) % 8);
        for (std::uint8_t nation = 0; nation < kBattlePlayers; ++nation) {
            for (const auto& t : sampledata::kSampleHouseTypes)
                HouseType(nation, t.type) = sampledata::SampleHouseRecord(nation, t);
            for (const auto& t : sampledata::kSampleUnitTypes)
                CreateUnitTypeFromParams(nation, t.type, sampledata::SampleUnitRecord(nation, t));
        }
        for (std::uint8_t p = 0; p < kBattlePlayers; ++p) {
            TMapPlayerRecord record;
            record.name[0] = static_cast<char16_t>(u'A' + p);
            record.nation = p;
            CreateMapPlayer(record, PLAYER_KIND_COMPUTER);
            for (int i = 0; i < 2; ++i) {
                THouse* t = CreateHouseRecord(6 + i * 12, 10 + p * 26, HOUSE_WATCHTOWER, p);
                if (t != nullptr)
                    AddHouse(p, t);
                delete t;
            }
        }
        MakeBasicMap();
        g_GroupOrderBudget = 1;
        for (std::uint8_t p = 0; p < kBattlePlayers; ++p) {
            std::vector<TUnit*> riflemen;
            for (int i = 0; i < 6; ++i) {
                const std::uint16_t index = CreateUnitAt(static_cast<float>(900 + 60 * (i % 3)),
                                                         static_cast<float>(400 + 620 * p + 40 * (i / 3)), p, kRifleman, 1);
                if (index != UNIT_NO_INDEX)
                    riflemen.push_back(g_Strateg[p]->GetUnit(index));
            }
            if (riflemen.size() < 6)
                std::abort();
            TGroupManager& manager = *g_Strateg[p]->GroupManager;
            g_GroupOrdersUsed = 0;
            TGroup* marching = manager.CreateGroup();
            marching->FormGroup(riflemen.data(), 4, 1, 1, 0, GROUP_ORDER_GO, 2400, 500 + 620 * p, 0, 0, 1);
            g_GroupOrdersUsed = g_GroupOrderBudget;
            marching->GiveOrder(GROUP_ORDER_GO, 3000, 700 + 620 * p, 0, 0);
            TGroup* waiting = manager.CreateGroup();
            waiting->FormGroup(riflemen.data() + 4, 2, 2, 1, 0, GROUP_ORDER_GO, 1800, 300 + 620 * p, 0, 0, 1);
            g_GroupOrdersUsed = 0;
            sampledata::FireSampleShell(riflemen[0], 500.0f, 200.0f, static_cast<std::uint8_t>(p), 2000.0f);
            sampledata::FireSampleShell(riflemen[1], -300.0f, 300.0f, 9, 2000.0f);
            TTimedEffect hit;
            hit.X = riflemen[2]->X + 40.0f;
            hit.Y = riflemen[2]->Y + 20.0f;
            hit.Delay = static_cast<std::uint16_t>(4 + p);
            hit.Shooter = riflemen[2];
            g_TimedEffects.push_back(hit);
            for (std::uint8_t set = 0; set < g_pCraters->SetCount(); set = static_cast<std::uint8_t>(set + 4))
                g_pCraters->AddPicture(600u + 90u * set, 300u + 620u * p, set);
        }
        g_TrenchList.AddTrenchEntry(0, 10, 20);
        g_TrenchList.AddTrenchEntry(1, 12, 20);
        // Pieces of the second trench system too; the system stays for the loads that follow.
        g_pTrenchPieces = new TTrenchPieces();
        for (std::uint16_t i = 0; i < 6; ++i)
            AddTrenchPiece(g_pTrenchPieces, static_cast<std::uint16_t>(20 + i), 40, static_cast<std::uint8_t>(i * 3 % 16));
        TOfStreamMemory out;
        BuildSaveImage(out);
        std::vector<std::uint8_t> raw(out.Data(), out.Data() + out.Size());
        out.Free();
        if (!CheckSaveImage(raw) || g_pCraters->PictureCount() == 0)
            std::abort();
        FreeWorld();
        return raw;
    }();
    return image;
}

// The real save with the input's changes: each 5 bytes set the byte at a 32-bit offset; a last
// piece of 4 bytes or less cuts the save at its offset.
std::vector<std::uint8_t> ChangedSave(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> raw = RealSave();
    std::size_t pos = 1;
    for (; pos + 5 <= size; pos += 5)
        raw[plat::ReadU32LE(data + pos) % raw.size()] = data[pos + 4];
    if (pos + 2 <= size)
        raw.resize(plat::ReadU16LE(data + pos) * 64u % raw.size());
    return raw;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& root = ScratchGameRoot("save");
    RealSave();
    std::vector<std::uint8_t> raw;
    if (size < 4 || data[0] % 3 == 0)
        raw.assign(data, data + size);
    else if (data[0] % 3 == 1)
        raw = MakeImage(data, size);
    else
        raw = ChangedSave(data, size);
    // What the check takes the load takes: the check reads every block as the load does.
    const bool checked = CheckSaveImage(raw);
    const bool loaded = ApplySaveImage(raw);
    if (checked && !loaded)
        __builtin_trap();
    FreeWorld();
    const std::vector<std::uint8_t> file = sampledata::BuildCompressedFile(raw);
    if (sampledata::WriteFileBytes(root, "Save/f.svg", file.data(), file.size())) {
        char16_t name[20];
        char16_t title[SAVE_TITLE_CHARS];
        char16_t mapTitle[SAVE_TITLE_CHARS];
        ReadSaveGameInfo("Save\\f.svg", name, 20, title, mapTitle);
        if (plat::Texture* preview = LoadSaveMiniMap("Save\\f.svg"))
            preview->Release();
        CheckSaveGameFile("Save\\f.svg");
    }
    return 0;
}
