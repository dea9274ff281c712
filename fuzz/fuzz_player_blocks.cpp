// Feeds arbitrary bytes to the players' save readers: a player's state block, then on the same
// stream its units block, group manager with its groups and pending group orders, the link pass and
// the units' link entries, each also through the check of a save, which must agree with the load;
// and, apart, one group's block, also through its check. What is accepted must hold a difficulty of
// 0..3 and a player record in the slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/memory_stream.h"
#include "world/combat/tower.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/group_manager.h"
#include "world/players/player_saves.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Nation 0's type 0 has a turning part, so that unit images, their paths and their tower
    // blocks are read too.
    static const TBasicUnit* type = [] {
        auto* t = new TBasicUnit;
        t->m_PartCount = 1;
        t->m_Parts = new TPartRecord[1];
        t->m_Parts[0].mode = 1;
        t->m_Parts[0].barrelCount = 2;
        g_UnitTypes[0] = t;
        return t;
    }();
    (void)type;
    const auto n = static_cast<std::int32_t>(size);
    {
        g_wNumPlayer = 1;
        TIfStreamMemory in(data, n);
        if (LoadStrategAI(0, in)) {
            TStrateg* p = g_Strateg[0];
            if (p == nullptr || !p->GroupManager)
                std::abort();
            // The check of a save reads the same blocks first and must agree with the load on
            // every input: what it passes the load takes, what the load refuses it refuses, and
            // both end at the same byte.
            TCheckedPlayer checked;
            checked.inGame = true;
            checked.nation = p->Nation;
            TIfStreamMemory check(data, n);
            check.Seek(in.Pos());
            const bool checkedOk = CheckStrategUnits(0, check, checked);
            bool loaded = LoadStrateg(0, in) && p->GroupManager->Load(in);
            if (loaded) {
                if (p->GroupManager->HardLevel > 3)
                    std::abort();
                loaded = p->LoadSpecialHeap(in);
            }
            if (checkedOk != loaded || (loaded && check.Pos() != in.Pos()))
                std::abort();
            RelinkLoadedPlayers();
            const std::int32_t linksAt = in.Pos();
            const bool linked = ReadUnitLinkEntries(0, in, [](std::uint8_t, std::uint16_t) -> TUnit* { return nullptr; });
            if (loaded) {
                check.Seek(linksAt);
                if (CheckUnitLinkEntries(0, check, checked.units) != linked || (linked && check.Pos() != in.Pos()))
                    std::abort();
            }
        }
        ForgetLoadedUnitLinks();
        FreeGroups();
        ClearGlobalHeap();
        FreePlayerHouses(0);
    }
    {
        g_wNumPlayer = 1;
        g_Strateg[0] = new TStrateg;
        TGroup group(0);
        TIfStreamMemory in(data, n);
        TIfStreamMemory check(data, n);
        const bool checkedOk = CheckGroupBlock(0, check);
        const bool loaded = LoadGroup(group, in);
        if (loaded && group.SlotCount > group.Capacity)
            std::abort();
        if (checkedOk != loaded || (loaded && check.Pos() != in.Pos()))
            std::abort();
        ClearGlobalHeap();
    }
    return 0;
}
