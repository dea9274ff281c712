// The buildings' reflections in a whole frame of the sample mission: a building of a reflected kind
// standing above the water changes the frame only on the water in front of it, other kinds and the
// setting off change nothing, and the picture is the same whatever the number of drawing threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "devices/quads.h"
#include "game/frame_drawing.h"
#include "game/game_load.h"
#include "map/map_device_fixture.h"
#include "platform/raster.h"
#include "sample_game.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace house_reflection_frame_test {

namespace {

constexpr const char* kMission = "Data\\Campaigns\\Sample\\Test.mis";

class HouseReflectionFrameTest : public MapDeviceTest {
protected:
    void SetUp() override
    {
        MapDeviceTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        SetViewSizeByScreen();
        g_GameType = 0;
        MyPlayer = 0;
        savedReflections = g_bWaterReflections;
    }
    void TearDown() override
    {
        g_bWaterReflections = savedReflections;
        FreeGame();
        // The view's list of buildings points into the freed game.
        g_VisibleHouses.clear();
        g_bMapViewDirty = 1;
        g_Loader.WaitUntilIdleFor(10000);
        plat::SetRasterThreads(1);
        MapDeviceTest::TearDown();
    }

    struct Picture {
        std::vector<std::uint16_t> color;
        std::vector<std::uint16_t> depth;
        int width = 0;
    };
    static void Copy(const plat::PixelBuffer& b, std::vector<std::uint16_t>& out)
    {
        out.clear();
        for (int y = 0; y < b.Height(); ++y)
            out.insert(out.end(), b.Row16(y), b.Row16(y) + b.Width());
    }

    // The mission with a building of the given type put up for the local player on dry ground
    // whose front lies on the water, the view on it. False when the map has no such place.
    bool Stage(std::uint16_t type)
    {
        FreeGame();
        g_VisibleHouses.clear();
        g_Loader.WaitUntilIdleFor(10000);
        if (!LoadGame(kMission, false, nullptr) || g_pWater == nullptr)
            return false;
        for (std::int32_t cy = 12; cy < g_MapHeight - 16; ++cy)
            for (std::int32_t cx = 4; cx < g_MapWidth - 4; ++cx) {
                bool fits = true;
                for (std::int32_t dy = -4; dy <= 0 && fits; dy += 2)
                    fits = !g_pWater->IsTileOnWater(cx, cy + dy);
                for (std::int32_t dy = 2; dy <= 8 && fits; dy += 2)
                    fits = g_pWater->IsTileOnWater(cx, cy + dy);
                if (!fits)
                    continue;
                // Put up finished, as the map loader puts up a map's buildings.
                TMapHouseRecord record;
                record.x = cx;
                record.y = cy;
                record.type = type;
                const plat::Point at = GetCoordsUseTile({cx, cy});
                const std::uint16_t before = NumHouse[0];
                if (!MapServices().AddMapHouse(0, at.x, at.y, record) || NumHouse[0] != before + 1)
                    return false;
                house = before;
                g_ViewX = static_cast<std::uint16_t>(std::clamp(cx - g_ViewCols / 2, 0, std::max(0, g_MapWidth - g_ViewCols - 2)));
                g_ViewY = static_cast<std::uint16_t>(
                    std::clamp((cy - g_ViewRows / 3) & ~1, 0, std::max(0, g_MapHeight - g_ViewRows - 10)));
                ScrollMap(0, 0);
                // The first frame asks for the building's pictures; the next ones show them.
                g_FrameCounter = 7;
                g_bMapViewDirty = 1;
                RenderFrame();
                g_Loader.WaitUntilIdleFor(60000);
                waterFrames.clear();
                HoldWater(true);
                return true;
            }
        return false;
    }

    // Every frame steps the water's animation on; the frames compared here all show the step the
    // first of them showed.
    void HoldWater(bool take)
    {
        std::size_t i = 0;
        for (auto* set : {&g_pWater->m_WaterAnim, &g_pWater->m_CoastWaterAnim})
            for (TWaterAnimation& a : *set) {
                if (take)
                    waterFrames.push_back(a.currentFrame);
                else if (i < waterFrames.size())
                    a.currentFrame = waterFrames[i];
                ++i;
            }
    }

    Picture Draw(bool reflections, int threads)
    {
        HoldWater(false);
        g_bWaterReflections = reflections ? 1 : 0;
        plat::SetRasterThreads(threads);
        g_bMapViewDirty = 1;
        RenderFrame();
        Picture p;
        Copy(g_pDDSBack->Pixels(), p.color);
        Copy(g_pZBuffer->Pixels(), p.depth);
        p.width = g_pDDSBack->Pixels().Width();
        plat::SetRasterThreads(1);
        return p;
    }

    std::uint16_t house = HOUSE_NONE;
    std::uint8_t savedReflections = 0;
    std::vector<float> waterFrames;
};

TEST_F(HouseReflectionFrameTest, AReflectedKindChangesOnlyTheWaterInFrontOfIt)
{
    for (std::uint16_t type : {std::uint16_t{1}, std::uint16_t{0}, std::uint16_t{HOUSE_PORT}}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(Stage(type)) << "a shore in the sample map takes the building";
        const Picture off = Draw(false, 1);
        const Picture on = Draw(true, 1);
        ASSERT_EQ(on.color.size(), off.color.size());
        EXPECT_TRUE(on.depth == off.depth) << "reflections write no depth";
        // Where the building stands on screen, and how far its reflection can reach.
        const THouse* h = HouseAt(g_pHouse[0], house);
        ASSERT_NE(h, nullptr);
        plat::RasterVertex quad[4];
        ASSERT_TRUE(h->MakeDrawQuad(quad)) << "the building's picture is loaded";
        const float height = quad[2].y - quad[0].y;
        int changed = 0, outside = 0, offWater = 0;
        for (std::size_t i = 0; i < on.color.size(); ++i) {
            if (on.color[i] == off.color[i])
                continue;
            ++changed;
            const int x = static_cast<int>(i % static_cast<std::size_t>(on.width));
            const int y = static_cast<int>(i / static_cast<std::size_t>(on.width));
            if (x < quad[0].x - 40 || x > quad[1].x + 40 || y < quad[0].y || y > quad[2].y + height + 200)
                ++outside;
            // The water's own depth at that pixel, as its row's plane stores it.
            const std::uint16_t water = plat::DepthFromZ(WaterDepth(static_cast<float>(y)));
            const int d = static_cast<int>(on.depth[i]) - static_cast<int>(water);
            if (d < -16 || d > 16)
                ++offWater;
        }
        EXPECT_GT(changed, 200) << "the reflection shows";
        EXPECT_EQ(outside, 0) << "nothing changes away from the building";
        EXPECT_EQ(offWater, 0) << "the reflection lies on the water only";
    }
}

TEST_F(HouseReflectionFrameTest, OtherKindsAndTheSettingOffLeaveTheFrameAsItWas)
{
    // Barracks stand by the water too, but cast no reflection.
    ASSERT_TRUE(Stage(HOUSE_BARRACKS));
    const Picture off = Draw(false, 1);
    const Picture on = Draw(true, 1);
    EXPECT_TRUE(on.color == off.color);
    // The same frame drawn again with the setting off is the same byte for byte.
    ASSERT_TRUE(Stage(1));
    const Picture first = Draw(false, 1);
    const Picture again = Draw(false, 1);
    EXPECT_TRUE(first.color == again.color);
}

TEST_F(HouseReflectionFrameTest, TheReflectedFrameIsTheSameWithOneAndFourThreads)
{
    ASSERT_TRUE(Stage(1));
    const Picture one = Draw(true, 1);
    const Picture four = Draw(true, 4);
    EXPECT_TRUE(one.color == four.color);
    EXPECT_TRUE(one.depth == four.depth);
    const Picture off = Draw(false, 1);
    EXPECT_FALSE(one.color == off.color) << "the frame held a reflection";
}

} // namespace

} // namespace house_reflection_frame_test
