#pragma once
// The world a widget needs: a display without a window and its 3-D device, the four interface
// fonts of the sample font list, the sample interface archive in the interface slot (written once
// per test program by the sample-data builder), an empty window stack, and recorders in place of
// the click sound and the text queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "game/wiring_interface.h"
#include "interface_pictures.h"
#include "platform/font.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "test_support.h"
#include "ui/widgets/widget_services.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

// The folder holding Data\Interface\Interface.les and the door's description.
inline const std::string& SampleInterfaceFolder()
{
    static testsupport::TempDir dir;
    static const bool written = sampledata::WriteInterfaceArchive(dir.Path());
    EXPECT_TRUE(written);
    return dir.Path();
}

struct TQueuedText {
    int x = 0;
    int y = 0;
    std::u16string text;
    int frames = 0;
    std::uint32_t colour = 0;
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetGameRoot(SampleInterfaceFolder());
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(Direct3DInit());
        g_hFont0 = plat::CreateFont({"DejaVu Sans", 14, 400, 204, false});
        g_hFont1 = plat::CreateFont({"DejaVu Sans", 12, 400, 204, false});
        g_hFont2 = plat::CreateFont({"DejaVu Serif", 16, 700, 204, false});
        g_hFont3 = plat::CreateFont({"DejaVu Serif", 20, 700, 204, false});
        g_hSelectionPen = plat::Pen{plat::kPenSolid, 2, 0x2828C8};
        ASSERT_TRUE(InitWindows());
        g_WindowPointer = {};
        FillSurface(g_pDDSBack, 0);
        WidgetServices().playClick = [this] { ++clicks; };
        WidgetServices().queueText = [this](int x, int y, std::u16string_view text, int frames, std::uint32_t colour,
                                            int) { queued.push_back({x, y, std::u16string(text), frames, colour}); };
    }
    void TearDown() override
    {
        WidgetServices() = WiredWidgetServices();
        CloseAllWindows();
        FreeInterfaceSlots();
        plat::ReleaseSurface(g_pButtonShadow);
        for (plat::Font** f : {&g_hFont0, &g_hFont1, &g_hFont2, &g_hFont3})
            plat::ReleaseFont(*f);
        g_WindowPointer = {};
        Direct3DFree();
        DirectDrawFree();
        plat::SetGameRoot(".");
    }

    // Runs f with an empty error log and returns what it logged.
    template <class F>
    static std::string LoggedBy(F&& f)
    {
        testsupport::WriteText(g_ErrorLog.FileName(), "");
        f();
        return testsupport::ReadText(g_ErrorLog.FileName());
    }

    static std::uint16_t Pixel(int x, int y) { return g_pDDSBack->Pixels().Row16(y)[x]; }
    static std::uint16_t PixelOf(const plat::Surface& s, int x, int y) { return s.Pixels().Row16(y)[x]; }
    static std::uint16_t Colour(std::uint32_t colorRef)
    {
        return MakeColor16(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
    }
    // How many pixels of the rectangle have the colour.
    static int CountColour(int x0, int y0, int w, int h, std::uint16_t colour)
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += Pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    // A container of the given size on the stack, as screens open theirs.
    static TContainer* OpenScreen(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h)
    {
        TContainer* c = OpenWindow(PICTURE_NONE, {});
        c->m_X = x;
        c->m_Y = y;
        c->m_W = w;
        c->m_H = h;
        return c;
    }
    // The pointer as the frame's window input copies it.
    static void PointerAt(std::int32_t x, std::int32_t y, bool leftHeld)
    {
        g_WindowPointer.x = x;
        g_WindowPointer.y = y;
        g_WindowPointer.leftHeld = leftHeld ? 1 : 0;
    }

    int clicks = 0;
    std::vector<TQueuedText> queued;
};
