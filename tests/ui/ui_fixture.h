#pragma once
// Fixtures of the interface tests: a window that records the events it gets, and a game folder
// with a small interface archive and the display up.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archives.h"
#include "core/archive.h"
#include "core/game_folder_fixture.h"
#include "devices/display.h"
#include "images.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace uitest {

struct TEvent {
    std::string who;
    std::uint8_t code;
    std::int32_t x, y;
    std::uint32_t key;
};

class Recorder : public TWindow {
public:
    Recorder(std::string name, std::vector<TEvent>& log, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h)
        : m_Name(std::move(name)), m_Log(log)
    {
        m_X = x;
        m_Y = y;
        m_W = w;
        m_H = h;
    }
    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override
    {
        m_Log.push_back({m_Name, code, x, y, key});
        if (code == WE_PROBE)
            return m_ConsumeProbe;
        return m_Consume && code != WE_LEAVE && code != WE_MOVE;
    }

    bool m_Consume = false;
    bool m_ConsumeProbe = false;

private:
    std::string m_Name;
    std::vector<TEvent>& m_Log;
};

inline std::vector<std::uint8_t> SolidBmp(int w, int h, std::uint32_t rgb)
{
    return sampledata::MakeBmp24(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, rgb));
}

// Interface.les holds red.bmp and green.bmp (8 x 8), keyed.bmp (8 x 8: its left half blue, its
// right half the colour key) and entry id 999 (16 x 4); Other.les holds blue.bmp. The display is
// up (1024 x 768) and the window system initialised.
class InterfaceFolderTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        std::vector<std::uint32_t> keyed(64);
        for (int i = 0; i < 64; ++i)
            keyed[static_cast<std::size_t>(i)] = i % 8 < 4 ? 0x0000FF : 0xFF00FF;
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/Interface.les",
                                                {{"red.bmp", 1, SolidBmp(8, 8, 0xFF0000)},
                                                 {"green.bmp", 2, SolidBmp(8, 8, 0x00FF00)},
                                                 {"keyed.bmp", 3, sampledata::MakeBmp24(8, 8, keyed)},
                                                 {"wide.bmp", 999, SolidBmp(16, 4, 0x808080)},
                                                 {"thousand.bmp", 1000, SolidBmp(4, 4, 0x808080)}}));
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/Other.les",
                                                {{"blue.bmp", 1, SolidBmp(8, 8, 0x0000FF)}}));
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
    }
    void TearDown() override
    {
        CloseAllWindows();
        FreeInterfaceSlots();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }
};

} // namespace uitest
