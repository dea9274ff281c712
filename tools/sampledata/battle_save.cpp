#include "battle_save.h"

#include <algorithm>

#include "core/memory_stream.h"
#include "game/game_load.h"
#include "game/save_game.h"
#include "game/world_event_delivery.h"
#include "game/test_hooks.h"
#include "scene/craters.h"
#include "world/combat/shots.h"
#include "world/combat/timed_effects.h"
#include "world/movement/group.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace sampledata {

namespace {

constexpr std::uint16_t kRiflemanType = 2;
constexpr int kRiflemen = 8;

// Up to count free walking units of the player, not yet in a group.
std::vector<TUnit*> FreeWalkers(std::uint8_t p, std::size_t count)
{
    std::vector<TUnit*> units;
    for (TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr && units.size() < count; u = u->m_pNext)
        if (u->Dead == 0 && u->m_pGroup == nullptr && u->Basic != nullptr && !u->Basic->IsShipUnit() &&
            u->Basic->ClosePath == 0 && u->Basic->CanBeInGroup())
            units.push_back(u);
    return units;
}


} // namespace

// A shell from the unit toward a point beside it, owned by the unit's player.
void FireSampleShell(TUnit* from, float dx, float dy, std::uint8_t type, float maxRange)
{
    TShotParams params;
    params.startX = from->X;
    params.startY = from->Y;
    params.startZ = 20.0f;
    params.aimX = from->X + dx;
    params.aimY = from->Y + dy;
    params.aimZ = 20.0f;
    params.maxRange = maxRange;
    params.owner = from->Player;
    params.source = from;
    params.type = type;
    auto* shot = new TShot;
    if (!BuildShot(params, *shot)) {
        delete shot;
        return;
    }
    shot->next = g_ShotList;
    if (g_ShotList != nullptr)
        g_ShotList->prev = shot;
    g_ShotList = shot;
}

bool StartSampleBattle(int cycles)
{
    PrepareTestGame(kBattleMission);
    if (!LoadGame(kBattleMission, false, nullptr))
        return false;
    for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
        g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
    // As the game's frame does: what the cycles opened (the craters) is handed to drawing.
    for (int c = 0; c < cycles; ++c) {
        NetworkFrame();
        DeliverWorldEvents();
    }

    for (std::uint8_t p = 0; p < g_wNumPlayer; ++p) {
        if (!IsPlayerInGame(p) || !g_Strateg[p]->GroupManager)
            continue;
        TGroupManager& manager = *g_Strateg[p]->GroupManager;
        // Riflemen beside the player's first unit: the start gives workers only.
        if (const TUnit* first = g_Strateg[p]->FirstUnit) {
            const float x = first->X;
            const float y = first->Y;
            for (int i = 0; i < kRiflemen; ++i)
                CreateUnitAt(x + 40.0f * static_cast<float>(i % 4) - 60.0f, y + 30.0f * static_cast<float>(i / 4) + 60.0f,
                             p, kRiflemanType, 0);
        }
        // A group marching in formation, one waiting for its forming and one for its order.
        std::vector<TUnit*> marching = FreeWalkers(p, 4);
        if (!marching.empty()) {
            TGroup* g = manager.CreateGroup();
            g_GroupOrdersUsed = 0;
            g->FormGroup(marching.data(), static_cast<std::uint16_t>(marching.size()), 1, 1, 0, GROUP_ORDER_GO,
                         static_cast<std::int32_t>(marching[0]->X) + 300, static_cast<std::int32_t>(marching[0]->Y) + 150,
                         0, 0, 1);
        }
        std::vector<TUnit*> waiting = FreeWalkers(p, 2);
        if (!waiting.empty()) {
            TGroup* g = manager.CreateGroup();
            g_GroupOrdersUsed = g_GroupOrderBudget;
            g->FormGroup(waiting.data(), static_cast<std::uint16_t>(waiting.size()), 2, 1, 0, GROUP_ORDER_GO,
                         static_cast<std::int32_t>(waiting[0]->X) - 200, static_cast<std::int32_t>(waiting[0]->Y) + 100,
                         0, 0, 1);
        }
        if (!manager.Groups().empty()) {
            g_GroupOrdersUsed = g_GroupOrderBudget;
            TGroup* first = manager.Groups().front();
            first->GiveOrder(GROUP_ORDER_GO, first->OrderX + 600, first->OrderY + 300, 0, 0);
        }
        g_GroupOrdersUsed = 0;
        // Shells of the player's first unit in flight, a delayed hit, and the craters of the
        // shells that fell before.
        if (TUnit* u = g_Strateg[p]->FirstUnit) {
            FireSampleShell(u, 500.0f, 200.0f, static_cast<std::uint8_t>(p % 6), 3000.0f);
            FireSampleShell(u, -300.0f, 400.0f, 9, 3000.0f);
            TTimedEffect hit;
            hit.X = u->X + 40.0f;
            hit.Y = u->Y + 20.0f;
            hit.Delay = static_cast<std::uint16_t>(3 + p);
            hit.Shooter = u;
            g_TimedEffects.push_back(hit);
            if (g_pCraters != nullptr)
                for (std::uint8_t set = 0; set < g_pCraters->SetCount(); set = static_cast<std::uint8_t>(set + 5))
                    g_pCraters->AddPicture(static_cast<std::uint32_t>(u->X) + 60u * set, static_cast<std::uint32_t>(u->Y) + 30u, set);
        }
    }
    // A few cycles more: the groups set out, the shells fly.
    for (int c = 0; c < 3; ++c)
        NetworkFrame();
    return true;
}

std::vector<std::uint8_t> RunningGameSaveImage()
{
    TOfStreamMemory out;
    std::vector<std::uint8_t> raw;
    if (BuildSaveImage(out))
        raw.assign(out.Data(), out.Data() + out.Size());
    out.Free();
    return raw;
}

} // namespace sampledata
