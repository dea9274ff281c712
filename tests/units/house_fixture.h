/*
 * Sets up a small game world for building tests in the game's own global tables, and puts the
 * saved type table and services back when it goes. Code under test works on those globals, while
 * its calls to other subsystems land in lambdas that count, record, answer or do nothing. Tests
 * steer the answers through public members such as water, freePoints and affordable, and read the
 * recorded calls afterwards. Because the state is global, two such worlds must not exist at the
 * same time.
 */
#pragma once
// A small map with the sample building types of side 0, empty player arrays and recording
// stand-ins for what buildings call in other subsystems.
#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/string_table.h"
#include "map/map_fixture.h"
#include "parameters.h"
#include "sample_strings.h"
#include "sample_types.h"
#include "scene/building_graphics.h"
#include "scene/map_view.h"
#include "world/map/map_grid.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"

namespace housetest {

class HouseWorld {
public:
    explicit HouseWorld(std::uint16_t width = 40, std::uint16_t height = 80)
    {
        map.emplace(width, height);
        std::copy(std::begin(g_HouseTypes), std::end(g_HouseTypes), m_SavedTypes.begin());
        // The whole table is blanked first, so a type without a sample is empty instead of keeping
        // what the table held before.
        for (THouseType& t : g_HouseTypes)
            t = THouseType{};
        for (const auto& s : sampledata::kSampleHouseTypes) {
            THouseType& t = HouseType(0, s.type);
            t = sampledata::SampleHouseRecord(0, s);
            // The three overrides give the sample types of side 0 the same figures, so expected
            // values do not depend on which type a test places: two such buildings together need
            // 5.0 power, for example.
            t.m_BuildWork = 100;
            t.m_RuinPhaseCount = 2;
            t.m_PowerNeed = 2.5f;
        }
        // Neutral types keep the work, ruin phases and power need of their sample records.
        for (const auto& s : sampledata::kSampleNeutralHouseTypes)
            HouseType(HOUSE_NEUTRAL_SIDE, s.type) = sampledata::SampleHouseRecord(HOUSE_NEUTRAL_SIDE, s);
        // Arrays are allocated at full capacity with a count of 0, so NumHouse and not the array
        // tells which entries are real buildings.
        for (int p = 0; p < 8; ++p) {
            g_pHouse[p] = NewHouseArray(HOUSE_PLAYER_CAPACITY);
            NumHouse[p] = 0;
            g_HouseCounters[p] = {};
        }
        // The copy must come before the assignments below, since s refers to the live table and
        // not to a copy.
        m_SavedServices = HouseServices();
        THouseServices& s = HouseServices();
        // The set is read at call time, so a test can add water cells after the world is built.
        s.isWater = [this](std::int32_t x, std::int32_t y) { return water.count({x, y}) != 0; };
        s.redrawMiniMap = [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {};
        s.rebuildShipGrid = [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {};
        s.clearCellPassability = [](std::int32_t, std::int32_t) {};
        s.recomputePassability = [](std::int32_t, std::int32_t, std::int32_t) {};
        s.isCellFreeForUnit = [](std::int32_t, std::int32_t) { return true; };
        s.clampRallyIntoShipGrid = [](THouse*) {};
        // The fixture's trees stop building and vehicles (class 1); other objects are class 0.
        s.mapObjectClass = [](std::uint16_t code) -> std::uint8_t {
            return code >= kObjectTreeFirst && code <= kObjectTreeLast ? 1 : 0;
        };
        s.freePointsAroundHouse = [this](const THouse*) { return freePoints; };
        s.removeUnitFromGame = [this](TUnit* u) { removed.push_back(u); };
        s.mayPushUnit = [](const TUnit* u) { return u->Dead == 0; };
        s.pushUnitOut = [this](TUnit* u, const THouse*, TFloatPoint p) { pushed.push_back({u, p}); };
        s.getUnitOutOfHouse = [](THouse*, TUnit*) {};
        s.leaveHouse = [](TUnit*) {};
        // The two position values are dropped; lift and delay are kept in call order.
        s.explosion = [this](float, float, float lift, std::uint32_t delay) { explosions.push_back({lift, delay}); };
        s.houseLeaveHandler = [this](THouse*) { ++leaveHandlers; };
        s.leaveGroups = [](THouse*) {};
        s.playDestructionSound = [](THouse*) {};
        s.refreshPanel = [] {};
        s.takeEmplacementUnitGraphic = [](THouse*) {};
        s.releaseEmplacementUnitGraphic = [](THouse*) {};
        s.releasePhasePictures = [](THouse& h) { h.ReleaseAllPhases(); };
        s.canAfford = [this](std::uint8_t, std::uint16_t) { return affordable; };
        s.pay = [this](std::uint8_t, std::uint16_t) { ++payments; };
        s.sendWorkers = [](std::uint8_t, THouse*) {};
        s.isComputerPlayer = [](std::uint8_t) { return false; };
        s.advisorWorkers = [](std::uint8_t) { return true; };
        s.nation = [](std::uint8_t) -> std::uint8_t { return 0; };
        // Lowering and raising mirror each other, so a balanced pair such as +2.5 and -2.5 brings
        // a player's demand back to 0.
        s.lowerPowerDemand = [this](std::uint8_t p, float need) { powerDemand[p] -= need; };
        s.raisePowerDemand = [this](std::uint8_t p, float need) { powerDemand[p] += need; };
        s.houseComeHandler = [this](THouse*) { ++comeHandlers; };
        s.tellGroupManager = [this](THouse*) {
            ++alarms;
            return true;
        };
        s.showRangeRing = [](const THouse*, float) {};
        // The counts are global and would otherwise carry over from an earlier test.
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), 0);
        sampledata::FillStringTable(g_ResStrings);
    }
    ~HouseWorld()
    {
        // The map's release frees the house arrays, which give back their phases to the types
        // that are still in place (through the services, restored after).
        for (std::uint8_t p = 0; p < 8; ++p)
            FreePlayerHouses(p);
        HouseServices() = m_SavedServices;
        map.reset();
        // The graphics hang on the sample types, so they are freed before the saved records
        // overwrite the table; the other order would lose them.
        for (THouseType& t : g_HouseTypes)
            CHousePhaseGraphic::Free(t);
        std::copy(m_SavedTypes.begin(), m_SavedTypes.end(), std::begin(g_HouseTypes));
    }
    // The service lambdas hold this object's address and the destructor restores globals, so a
    // copy would record into the first object and restore twice.
    HouseWorld(const HouseWorld&) = delete;
    HouseWorld& operator=(const HouseWorld&) = delete;

    // A building placed from a template, as the build order does after its checks.
    THouse& Place(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type)
    {
        THouse* t = CreateHouseRecord(x, y, type, 0);
        const std::uint16_t index = AddHouse(player, t);
        // The template still belongs to this method after AddHouse. The building to use is the one
        // in the player's array, and the returned reference points into that array.
        delete t;
        EXPECT_NE(index, HOUSE_NONE);
        return g_pHouse[player][index];
    }
    // Cells are stored row by row: on a map 40 wide, cell (10, 20) is element 20 * 40 + 10 = 810.
    // Coordinates are not checked, so they must lie on the map.
    std::uint16_t Code(std::int32_t x, std::int32_t y) const { return g_pObjectMap[y * g_MapWidth + x]; }
    void SetCode(std::int32_t x, std::int32_t y, std::uint16_t code) { g_pObjectMap[y * g_MapWidth + x] = code; }
    std::uint8_t Height(std::int32_t x, std::int32_t y) const { return g_pHeightMap[y * g_MapWidth + x]; }
    void SetHeight(std::int32_t x, std::int32_t y, std::uint8_t h) { g_pHeightMap[y * g_MapWidth + x] = h; }

    // Optional so that the destructor can release the map at a fixed point, after the services are
    // back and before the types are.
    std::optional<maptest::TestMap> map;
    std::set<std::pair<std::int32_t, std::int32_t>> water;
    std::vector<TFloatPoint> freePoints;
    std::vector<TUnit*> removed;
    std::vector<std::pair<TUnit*, TFloatPoint>> pushed;
    std::vector<std::pair<float, std::uint32_t>> explosions;
    int leaveHandlers = 0;
    int comeHandlers = 0;
    int payments = 0;
    int alarms = 0;
    bool affordable = true;
    float powerDemand[8] = {};

private:
    std::array<THouseType, HOUSE_TYPE_COUNT> m_SavedTypes{};
    THouseServices m_SavedServices;
};

// The text a refusal id leaves in g_CantBuildReason.
inline std::u16string ReasonText(std::u16string_view id)
{
    return GetResString(id);
}

} // namespace housetest
