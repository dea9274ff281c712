// A frame of the sample mission drawn with 1, 2, 4 and 8 drawing threads: the same picture, the same
// depths and the same screen (copied in bands with the frame's draws), byte for byte, whatever the
// number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "devices/display.h"
#include "game/frame_drawing.h"
#include "game/game_load.h"
#include "game/game_main.h"
#include "game/sample_world_fixture.h"
#include "platform/raster.h"
#include "sample_data.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace frame_bands_test {

namespace {

// Loads the same mission afresh for each thread count, draws three frames over a fixed crowd of
// units and compares the pixels with those of a one-thread run. Draw resets the globals a frame
// depends on (draw list, frame counter, view) before it renders, so that the thread count is what
// differs between runs. The pictures are copies, since the next run draws into the same surfaces.
class FrameBandsTest : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        MyPlayer = 0;
    }
    void TearDown() override
    {
        // The list holds raw unit pointers, so it is emptied before the game that owns the units
        // is freed.
        g_UnitsDrawSorted.clear();
        FreeGame();
        // The view's list of buildings points into the freed game: the next frame drawn by
        // another test must not walk it.
        g_VisibleHouses.clear();
        g_bMapViewDirty = 1;
        g_Loader.WaitUntilIdleFor(10000);
        // The thread count is global and would otherwise carry over into the next test.
        plat::SetRasterThreads(1);
        MapDeviceTest::TearDown();
    }

    // An empty color means the mission did not load; an empty screen means there was no primary
    // surface.
    struct Picture {
        std::vector<std::uint16_t> color;
        std::vector<std::uint16_t> depth;
        std::vector<std::uint16_t> screen;
        plat::RasterCounters work;
    };

    // Copies row by row, Width() pixels each, so padding between rows never enters the comparison.
    static void Copy(const plat::PixelBuffer& b, std::vector<std::uint16_t>& out)
    {
        out.clear();
        for (int y = 0; y < b.Height(); ++y)
            out.insert(out.end(), b.Row16(y), b.Row16(y) + b.Width());
    }

    // The mission loaded afresh, the view on the local player's base with units of every player
    // around it, and three frames drawn with the given number of threads.
    Picture Draw(int threads)
    {
        Picture p;
        g_UnitsDrawSorted.clear();
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        // Each run draws frames 1, 2 and 3, so whatever is timed by the counter falls alike.
        g_FrameCounter = 0;
        if (!LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr) || !g_pHouse[MyPlayer])
            return p;
        const THouse& base = g_pHouse[MyPlayer][0];
        // Centres the base, then clamps: with 14 columns, a base at X 5 gives -2, hence 0. The
        // inner max keeps the upper bound from falling below 0 on a small map, which std::clamp
        // does not allow.
        g_ViewX = static_cast<std::uint16_t>(std::clamp(base.X - g_ViewCols / 2, 0, std::max(0, g_MapWidth - g_ViewCols - 2)));
        // The row is rounded down to even before clamping: with 44 rows, Y 45 gives 23, then 22.
        g_ViewY = static_cast<std::uint16_t>(std::clamp((base.Y - g_ViewRows / 2) & ~1, 0, std::max(0, g_MapHeight - g_ViewRows - 10)));
        ScrollMap(0, 0);
        const float left = static_cast<float>(g_ViewX * 96), top = static_cast<float>(g_ViewY * 24);
        static constexpr std::uint16_t kTypes[] = {2, 6, 5, 14};
        // Positions come from the index, not from chance, so every run gets the same crowd. On a
        // 1024-wide screen, unit 10 has 970 % 944 = 26 and stands at left + 66.
        for (int i = 0; i < 64; ++i) {
            const auto player = static_cast<std::uint8_t>(i % g_wNumPlayer);
            TUnit* u = CreateUnit(left + 40.0f + static_cast<float>((i * 97) % (g_ScreenWidth - 80)),
                                  top + 60.0f + static_cast<float>((i * 53) % (g_ScreenHeight - 120)), kTypes[i % 4],
                                  g_Strateg[player]->Nation);
            if (u != nullptr)
                AddUnitToPlayer(player, u);
        }
        // Loading that finished between frames would make pictures differ by timing rather than by
        // threads.
        g_Loader.WaitUntilIdleFor(60000);
        for (int player = 0; player < g_wNumPlayer; ++player)
            for (TUnit* u = g_Strateg[player]->FirstUnit; u != nullptr; u = u->m_pNext)
                g_UnitsDrawSorted.push_back({u, 0, 0});
        std::sort(g_UnitsDrawSorted.begin(), g_UnitsDrawSorted.end(), [](const TUnitDrawRecord& a, const TUnitDrawRecord& b) {
            return a.unit->Y < b.unit->Y || (a.unit->Y == b.unit->Y && a.unit->X < b.unit->X);
        });
        g_bMapViewDirty = 1;
        plat::SetRasterThreads(threads);
        // Reset after loading, so the counters cover just the three frames.
        plat::ResetRasterCounters();
        for (int frame = 0; frame < 3; ++frame) {
            ++g_FrameCounter;
            RenderFrame();
        }
        p.work = plat::ReadRasterCounters();
        Copy(g_pDDSBack->Pixels(), p.color);
        Copy(g_pZBuffer->Pixels(), p.depth);
        if (g_pDDSPrimary)
            Copy(g_pDDSPrimary->Pixels(), p.screen);
        return p;
    }

};

TEST_F(FrameBandsTest, TheSampleFrameIsTheSameWithOneTwoFourAndEightThreads)
{
    const Picture one = Draw(1);
    ASSERT_FALSE(one.color.empty());
    EXPECT_GE(g_UnitsDrawSorted.size(), 64u);
    EXPECT_GT(one.work.draws, 500u);
    EXPECT_GT(one.work.pixels, static_cast<std::uint64_t>(g_ScreenWidth) * g_ScreenHeight);
    EXPECT_EQ(one.work.banded, 0u) << "one thread draws every draw whole";
    ASSERT_EQ(one.screen.size(), one.color.size()) << "the frame is shown";
    for (int threads : {2, 4, 8}) {
        const Picture many = Draw(threads);
        ASSERT_EQ(many.color.size(), one.color.size()) << threads;
        // Without banded draws the equalities below would prove nothing about threading.
        EXPECT_GT(many.work.banded, 0u) << threads << " threads: large draws are cut into bands";
        // Equal totals also reveal bands that overlap, which the final picture could hide.
        EXPECT_EQ(many.work.pixels, one.work.pixels) << threads;
        EXPECT_TRUE(many.color == one.color) << threads << " threads: the picture differs";
        EXPECT_TRUE(many.depth == one.depth) << threads << " threads: the depths differ";
        EXPECT_TRUE(many.screen == one.screen) << threads << " threads: the screen differs";
    }
}

} // namespace

} // namespace frame_bands_test
