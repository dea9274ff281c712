#include "ui/widgets/text_renderer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/fonts.h"
#include "devices/display.h"
#include "platform/font.h"
#include "platform/surface.h"
#include "scene/minimap.h"

namespace text_renderer_test {

namespace {

// The display up (1024 x 768), a bold 16-pixel face as the renderer's font and the minimap
// hidden; a renderer of the test's own.
class TextRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_EQ(g_ScreenWidth, 1024);
        ASSERT_EQ(g_ScreenHeight, 768);
        font = plat::CreateFont({"DejaVu Sans", 16, 700, 204, false});
        ASSERT_NE(font, nullptr);
        savedFont = g_hFont3;
        g_hFont3 = font;
        savedMiniMap = g_bMiniMapShown;
        g_bMiniMapShown = 0;
    }
    void TearDown() override
    {
        g_bMiniMapShown = savedMiniMap;
        g_hFont3 = savedFont;
        plat::ReleaseFont(font);
        DirectDrawFree();
    }

    std::vector<std::int32_t> Heights() const
    {
        std::vector<std::int32_t> out;
        for (const auto& e : r.Entries())
            out.push_back(e.y);
        return out;
    }
    int Width(const std::u16string& text) const { return plat::MeasureTextWidth(font, text); }
    // The line limit of a 1024-pixel screen.
    static constexpr int kLimit = 1024 - 70;

    TTextRenderer r;
    plat::Font* font = nullptr;
    plat::Font* savedFont = nullptr;
    std::uint8_t savedMiniMap = 0;
};

std::u16string Numbered(const char* stem, int n)
{
    std::u16string out;
    for (const char* c = stem; *c; ++c)
        out += static_cast<char16_t>(*c);
    return out + static_cast<char16_t>(u'A' + n % 26) + static_cast<char16_t>(u'a' + n / 26);
}

} // namespace

TEST_F(TextRendererTest, TheThirtyFirstTextIsDroppedUntilADrawMakesRoom)
{
    for (int i = 0; i < TTextRenderer::MAX_ENTRIES; ++i)
        r.QueueText(10, 20 * i, Numbered("text ", i).c_str(), 1, 0xFFFFFF, 0);
    ASSERT_EQ(r.Count(), 30);
    r.QueueText(10, 700, u"the 31st", 5, 0xFFFFFF, 0);
    EXPECT_EQ(r.Count(), 30);
    r.DrawEntries();
    r.QueueText(10, 700, u"the 31st", 5, 0xFFFFFF, 0);
    EXPECT_EQ(r.Count(), 30) << "drawn texts with no frames left still hold their places until the next draw";
    r.DrawEntries();
    EXPECT_EQ(r.Count(), 0);
    r.QueueText(10, 700, u"the 31st", 5, 0xFFFFFF, 0);
    EXPECT_EQ(r.Count(), 1);
    r.FreeEntries();
    EXPECT_EQ(r.Count(), 0);
}

TEST_F(TextRendererTest, RefusesNullAndEmptyTextsAPlaceBelowTheScreenAndAMissingSurface)
{
    const std::u16string text = u"shown";
    r.QueueText(10, 100, nullptr, 10, 0xFFFFFF, 0);
    r.QueueText(10, 100, u"", 10, 0xFFFFFF, 0);
    r.QueueText(10, 768, text.c_str(), 10, 0xFFFFFF, 0);
    r.QueueText(10, 5000, text.c_str(), 10, 0xFFFFFF, 0);
    r.ShowMessageLine(nullptr, 0xFFFFFF);
    EXPECT_EQ(r.Count(), 0);
    r.QueueText(10, 767, text.c_str(), 10, 0xFFFFFF, 0);
    r.QueueText(10, -40, u"above the screen", 10, 0xFFFFFF, 0);
    EXPECT_EQ(r.Count(), 2);

    DirectDrawFree();
    r.QueueText(10, 300, u"no surface", 10, 0xFFFFFF, 0);
    r.ShowMessageLine(u"no surface either", 0xFFFFFF);
    r.DrawEntries();
    EXPECT_EQ(r.Count(), 2);
    ASSERT_TRUE(DirectDrawInit(nullptr, 0));
}

TEST_F(TextRendererTest, ATooltipQueuedEveryFrameKeepsOneEntry)
{
    for (int frame = 0; frame < 6; ++frame) {
        r.QueueText(200, 300, u"Barracks", 1, 0xFFFFFF, 0);
        r.QueueText(200, 300, u"Barracks", 1, 0xFFFFFF, 0);
        r.DrawEntries();
        ASSERT_EQ(r.Count(), 1) << frame;
        EXPECT_EQ(r.Entries()[0].frames, 0) << frame;
    }
    // While a copy has frames left, another is a duplicate, whatever its colour or place.
    r.FreeEntries();
    r.QueueText(200, 300, u"Barracks", 5, 0xFFFFFF, 0);
    r.QueueText(400, 100, u"Barracks", 5, 0x0000FF, 1);
    EXPECT_EQ(r.Count(), 1);
}

// Messages that last stack away from each other from the message line downwards, and upwards
// with `upwards`, while they stay inside the band between the top and 220 pixels above the bottom;
// beyond it the text they would step away from gives way.
TEST_F(TextRendererTest, LastingTextsAtOneHeightStackUntilTheBandEnds)
{
    struct Case {
        const char* name;
        std::int32_t y;
        std::uint8_t upwards;
        int texts;
        std::vector<std::int32_t> heights;
        int givenWay; // index of the entry whose frames were set to 0, or -1
    };
    const Case cases[] = {
        {"down from the message line", 768 - 280, 0, 5, {488, 503, 518, 533, 533}, 3},
        {"up towards the top", 40, 1, 4, {40, 25, 10, 10}, 2},
        {"down, inside the band", 100, 0, 3, {100, 115, 130}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.FreeEntries();
        for (int i = 0; i < c.texts; ++i)
            r.QueueText(30, c.y, Numbered("message ", i).c_str(), 60, 0xFFFFFF, c.upwards);
        EXPECT_EQ(Heights(), c.heights);
        const auto entries = r.Entries();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i)
            EXPECT_EQ(entries[i].frames, i == c.givenWay ? 0 : 60) << i;
    }
    // The message line is such a text.
    r.FreeEntries();
    r.ShowMessageLine(u"Saved", 0xFFFFFF);
    r.ShowMessageLine(u"Loaded", 0xFFFFFF);
    EXPECT_EQ(Heights(), (std::vector<std::int32_t>{488, 503}));
    EXPECT_EQ(r.Entries()[0].x, 30);
    EXPECT_EQ(r.Entries()[1].frames, 60);
}

TEST_F(TextRendererTest, AOneFrameTextAtAMessagesHeightReplacesIt)
{
    r.ShowMessageLine(u"Game saved", 0xFFFFFF);
    r.QueueText(30, 768 - 280 + 4, u"tooltip", 1, 0xFFFFFF, 0);
    auto entries = r.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].frames, 0) << "the message gives way";
    EXPECT_EQ(entries[1].y, 768 - 280 + 4) << "the one-frame text stays where it was put";
    r.DrawEntries();
    entries = r.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, u"tooltip");
}

// Lines end before the limit (the screen width less 70, and 200 less with the minimap shown), at a
// space, comma, period or colon when there is one before the limit, else at the limit's character;
// every line takes at least one character.
TEST_F(TextRendererTest, TheLineCutRule)
{
    const std::u16string noBreaks(40, u'W');
    const std::size_t atLimit = TextLineCut(noBreaks, 200, font);
    ASSERT_LT(atLimit, noBreaks.size());
    EXPECT_LT(Width(noBreaks.substr(0, atLimit)), 200);
    EXPECT_GE(Width(noBreaks.substr(0, atLimit + 1)), 200) << "cut at the character that reaches the limit";

    const std::u16string spaced = u"WWWW WWWW,WWWWWWWWWWWWWWWWWWWWWWWW";
    EXPECT_EQ(TextLineCut(spaced, 200, font), 9u) << "back to the comma before the limit";
    EXPECT_EQ(TextLineCut(u"WWWW", 10000, font), 4u) << "a text that fits is not cut";
    EXPECT_EQ(TextLineCut(u"WWWW", 1, font), 1u) << "a character wider than the line is a line";
    EXPECT_EQ(TextLineCut(u"W W", 0, font), 1u);
    EXPECT_EQ(TextLineCut(u"W", -5, font), 1u);
    EXPECT_EQ(TextLineCut(u"\U0001F600\U0001F600", 1, font), 2u) << "a surrogate pair is never split";
}

TEST_F(TextRendererTest, ALongTextBecomesLinesStackedUpwardsFromItsPlace)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::uint8_t miniMap;
        std::size_t lines; // 0: three or more
    };
    std::u16string words;
    while (Width(words) < 2 * kLimit + 100)
        words += u"Artillery shells the ridge, ";
    std::u16string betweenLimits;
    while (Width(betweenLimits) < kLimit - 100)
        betweenLimits += u'W';
    ASSERT_GT(Width(betweenLimits), kLimit - 200);
    const Case cases[] = {
        {"three lines or more of words", words, 0, 0},
        {"between the two limits, minimap hidden", betweenLimits, 0, 1},
        {"between the two limits, minimap shown", betweenLimits, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.FreeEntries();
        g_bMiniMapShown = c.miniMap;
        r.QueueText(50, 400, c.text.c_str(), 100, 0xFFFFFF, 0);
        const auto entries = r.Entries();
        if (c.lines == 0)
            ASSERT_GE(entries.size(), 3u);
        else
            ASSERT_EQ(entries.size(), c.lines);
        const std::size_t n = entries.size();
        std::u16string joined;
        for (std::size_t k = 0; k < n; ++k) {
            // The last line was queued first, at the text's own place; the first is on top.
            const auto& line = entries[n - 1 - k];
            EXPECT_EQ(line.y, 400 - 15 * static_cast<std::int32_t>(n - 1 - k)) << k;
            EXPECT_LT(Width(line.text), kLimit - (c.miniMap ? 200 : 0)) << k;
            if (k > 0 && c.text == words)
                EXPECT_TRUE(line.text[0] == u' ' || line.text[0] == u',') << "a line begins at its break";
            joined += line.text;
        }
        EXPECT_EQ(joined, c.text);
    }
}

// A text longer than 1999 characters is cut there; its lines go into the queue from the last, so a
// full queue keeps the text's end.
TEST_F(TextRendererTest, AVeryLongTextIsCutAndTheQueueKeepsItsLastLines)
{
    // Wide letters counting in binary: more lines than the queue holds, no two alike (a later one
    // would be a duplicate).
    std::u16string text;
    for (unsigned i = 1; text.size() < 2500; ++i)
        for (unsigned bit = 1u << 11; bit != 0; bit >>= 1)
            text += (i & bit) != 0 ? u'M' : u'W';
    g_bMiniMapShown = 1;
    r.QueueText(10, 500, text.c_str(), 10, 0xFFFFFF, 0);
    std::vector<std::u16string> lines;
    for (std::u16string_view rest = std::u16string_view(text).substr(0, TTextRenderer::MAX_TEXT_CHARS); !rest.empty();) {
        const std::size_t cut = TextLineCut(rest, kLimit - 200, font);
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
    }
    ASSERT_GT(lines.size(), 30u);
    const auto entries = r.Entries();
    ASSERT_EQ(entries.size(), 30u);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(entries[k].text, lines[lines.size() - 1 - k]) << k;
        EXPECT_EQ(entries[k].y, 500 - 15 * static_cast<std::int32_t>(k)) << k;
    }
}

TEST_F(TextRendererTest, DrawingShowsEachTextWithItsShadowAndCountsItsFramesDown)
{
    FillSurface(g_pDDSBack, MakeColor16(255, 255, 255));
    g_TextColor = 0x123456;
    const std::uint16_t red = MakeColor16(255, 0, 0);
    const std::uint16_t black = MakeColor16(0, 0, 0);
    r.QueueText(100, 100, u"HHHH", 2, 0x0000FF, 0);
    r.DrawEntries();
    int reds = 0, shadows = 0, shadowsLeftOfText = 0;
    for (int y = 95; y < 125; ++y)
        for (int x = 95; x < 170; ++x) {
            const std::uint16_t p = g_pDDSBack->Pixels().Row16(y)[x];
            reds += p == red;
            shadows += p == black;
            shadowsLeftOfText += p == black && x < 102;
        }
    EXPECT_GT(reds, 40);
    EXPECT_GT(shadows, 10) << "the shadow 2 right and 1 down shows beside the strokes";
    EXPECT_EQ(shadowsLeftOfText, 0);
    EXPECT_EQ(g_TextColor, 0x123456u) << "the surface text colour is left as it was";
    ASSERT_EQ(r.Entries()[0].frames, 1);

    // A lost drawing surface draws nothing and the texts keep their frames.
    g_pDDSBack->ForceLost();
    r.DrawEntries();
    g_pDDSBack->Restore();
    ASSERT_EQ(r.Count(), 1);
    EXPECT_EQ(r.Entries()[0].frames, 1);
    r.DrawEntries();
    EXPECT_EQ(r.Entries()[0].frames, 0);
    FillSurface(g_pDDSBack, MakeColor16(255, 255, 255));
    r.DrawEntries();
    EXPECT_EQ(r.Count(), 0) << "removed in the draw after its last frame, without being drawn";
    EXPECT_EQ(g_pDDSBack->Pixels().Row16(105)[101], MakeColor16(255, 255, 255));
    // Far-off places are nowhere on the screen.
    r.QueueText(INT32_MIN, INT32_MIN + 5, u"far", 3, 0x0000FF, 1);
    r.QueueText(INT32_MAX, 50, u"far too", 3, 0x0000FF, 0);
    r.DrawEntries();
    EXPECT_EQ(r.Count(), 2);
}

// A text queued under the frame's left edge (a panel tooltip at x 30), one that would run past the
// right edge (the button bar's tooltip beside the minimap, a long chat line) and one above the
// screen are all drawn whole, clear of the frame's edges.
TEST_F(TextRendererTest, EveryTextIsDrawnWholeOnTheScreen)
{
    struct Case {
        std::int32_t x, width, placed;
    } cases[] = {
        {30, 100, TEXT_SCREEN_LEFT},
        {200, 100, 200},
        {900, 300, 1024 - TEXT_SCREEN_RIGHT - 300},
        {100, 2000, TEXT_SCREEN_LEFT},
        {INT32_MIN, 10, TEXT_SCREEN_LEFT},
        {INT32_MAX, 10, 1024 - TEXT_SCREEN_RIGHT - 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLineScreenX(c.x, c.width, 1024), c.placed) << c.x << " " << c.width;

    FillSurface(g_pDDSBack, MakeColor16(255, 255, 255));
    const std::uint16_t red = MakeColor16(255, 0, 0);
    r.QueueText(30, 300, u"Iron mine", 2, 0x0000FF, 0);
    r.QueueText(1000, 400, u"Show the minimap", 2, 0x0000FF, 0);
    r.QueueText(400, -40, u"Above", 2, 0x0000FF, 0);
    r.DrawEntries();
    int outside = 0, rows[3] = {};
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            if (g_pDDSBack->Pixels().Row16(y)[x] != red)
                continue;
            outside += x < TEXT_SCREEN_LEFT || x >= 1024 - TEXT_SCREEN_RIGHT ? 1 : 0;
            rows[y < 100 ? 0 : y < 350 ? 1 : 2] += 1;
        }
    EXPECT_EQ(outside, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(rows[k], 40) << "text " << k << " is drawn";
}

// The network threads queue texts while the main thread queues and draws: the queue stays whole
// (ThreadSanitizer watches the accesses), and a text queued on the other thread is drawn.
TEST_F(TextRendererTest, AnotherThreadQueuesWhileTheMainThreadDraws)
{
    r.DrawEntries(); // the main thread shows the renderer the screen
    std::atomic<bool> seen{false};
    std::thread network([&] {
        for (int i = 0; i < 400; ++i) {
            r.QueueText(300, 40 + (i % 20) * 12, Numbered("net ", i).c_str(), 2, 0x00FF00, i % 2);
            if (i % 50 == 0)
                r.ShowMessageLine(u"Player joined", 0xFFFFFF);
            if (i % 97 == 0)
                r.FreeEntries();
        }
        // The end marker lasts until the main thread has seen it, however slowly either runs.
        while (!seen.load()) {
            r.QueueText(600, 600, u"network done", 0xFFFF, 0x00FF00, 0);
            std::this_thread::yield();
        }
    });
    for (int frame = 0; !seen.load(); ++frame) {
        r.QueueText(20, 20 + (frame % 30) * 11, u"main", 1, 0xFFFFFF, 0);
        r.DrawEntries();
        for (const auto& e : r.Entries())
            if (e.text == u"network done")
                seen = true;
        if (frame % 64 == 0)
            std::this_thread::yield();
    }
    network.join();
    EXPECT_TRUE(seen.load());
    EXPECT_LE(r.Count(), 30);
}

} // namespace text_renderer_test
