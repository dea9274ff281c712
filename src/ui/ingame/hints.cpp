/*
 * Loads the game's hints from a file and shows them one at a time in a window with previous and
 * next buttons. ReloadHints fills g_Hints, g_HintIndex picks the current one, and ShowHintWindow
 * builds the window for it. Stepping does not change the open window: Step moves the index, lets
 * the old window go and opens a new one. The start-up toggle's state is saved to g_bShowHints on
 * each way out, before the pointer to it is dropped. Outside network games the window pauses the
 * game until its close button is pressed.
 */
#include "ui/ingame/hints.h"

#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/fonts.h"
#include "core/memory_stream.h"
#include "core/settings.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"

TContainer* g_HintWindow = nullptr;

namespace {

// A hints file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxHintsFile = 8u << 20;
constexpr std::uint32_t kNumberColour = 0xC8E4F6;
constexpr std::uint32_t kHintTextColour = 0x052639;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::size_t kShiftStep = 5;

std::vector<std::u16string> g_Hints;
std::size_t g_HintIndex = 0;
// Belongs to the hint window and is valid only as long as that is, so the two pointers are cleared
// together.
TToggle* g_HintStartToggle = nullptr;

std::u16string Number(std::size_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The toggle's state goes to the setting whenever the window goes, so that a step to the next
// hint keeps what the player chose.
void KeepStartSetting()
{
    if (g_HintStartToggle != nullptr)
        g_bShowHints = g_HintStartToggle->m_State != 0 ? 1 : 0;
}

void OnHintWindowDestroyed(TContainer* window)
{
    // A window let go by LetHintWindowGo is destroyed later, when Step may already have opened the
    // next one. Without this test the old window's end would clear the pointers to the new one.
    if (window != g_HintWindow)
        return;
    KeepStartSetting();
    g_HintWindow = nullptr;
    g_HintStartToggle = nullptr;
}

// Asks the window to close at the next drawing (a callback of its own is running) and forgets it.
void LetHintWindowGo()
{
    if (g_HintWindow == nullptr)
        return;
    // Must come before the pointers are cleared, and before a following ShowHintWindow, which sets
    // the new toggle from g_bShowHints.
    KeepStartSetting();
    g_HintWindow->m_CloseMe = 1;
    g_HintWindow = nullptr;
    g_HintStartToggle = nullptr;
}

bool ShiftHeld()
{
    return MyPlayer < 8 && g_ShiftDown[MyPlayer] != 0;
}

void Step(bool next)
{
    const std::size_t count = g_Hints.size();
    g_HintIndex = next ? NextHintIndex(g_HintIndex, count, ShiftHeld()) : PrevHintIndex(g_HintIndex, count, ShiftHeld());
    // The old window has to be forgotten first, because ShowHintWindow returns at once while
    // g_HintWindow is set.
    LetHintWindowGo();
    ShowHintWindow();
}

} // namespace

// The file is a 32-bit count, then per hint a 32-bit length in UTF-16 units and the units
// themselves, so a hint of three units takes 4 + 6 = 10 bytes. A damaged file gives an empty list,
// not the hints read so far.
std::vector<std::u16string> ParseHints(std::span<const std::uint8_t> file)
{
    std::vector<std::u16string> hints;
    // The stream takes its size as a signed 32-bit number, so a larger file could not be passed on
    // correctly.
    if (file.size() > static_cast<std::size_t>(INT32_MAX)) {
        ReportError("ReadHints: the hints file is too large");
        return hints;
    }
    TIfStreamMemory in(file.data(), static_cast<std::int32_t>(file.size()));
    std::uint32_t count = 0;
    if (!in.ReadU32(count)) {
        ReportError("ReadHints: the hints file has no count");
        return hints;
    }
    // Every record takes at least its four length bytes.
    if (count > static_cast<std::uint32_t>(in.Remaining()) / 4) {
        ReportError("ReadHints: the hints file declares more hints than it holds");
        return hints;
    }
    // The count has been checked against the file's size, so this can't reserve wildly: 100 bytes
    // left allow 25 hints at most.
    hints.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t n = 0;
        // The remaining bytes are halved instead of doubling n, because n * 2 could wrap:
        // 0x80000000 doubled is 0 in 32 bits and would pass.
        if (!in.ReadU32(n) || n > static_cast<std::uint32_t>(in.Remaining()) / 2) {
            ReportError("ReadHints: the hints file ends inside a hint");
            return {};
        }
        std::u16string text(n, u'\0');
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint16_t unit = 0;
            if (!in.ReadU16(unit)) {
                ReportError("ReadHints: the hints file ends inside a hint");
                return {};
            }
            text[k] = static_cast<char16_t>(unit);
        }
        // A zero inside ends the hint, as it would end the text on the screen.
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        hints.push_back(std::move(text));
    }
    return hints;
}

std::size_t ReadHints(const char* path, std::vector<std::u16string>& out)
{
    // Cleared first, so a file that can't be read leaves an empty list and not the previous hints.
    out.clear();
    std::vector<std::uint8_t> file;
    if (!ReadGameFile(path, file, kMaxHintsFile)) {
        ReportError2("ReadHints: cannot read ", path);
        return 0;
    }
    out = ParseHints(file);
    return out.size();
}

void ReloadHints()
{
    ReadHints(HINTS_FILE, g_Hints);
    // The player keeps the place in the list across a reload unless the new list is too short for
    // it.
    if (g_HintIndex >= g_Hints.size())
        g_HintIndex = 0;
}

void FreeHints()
{
    CloseHintWindow();
    g_Hints.clear();
    g_HintIndex = 0;
}

const std::vector<std::u16string>& Hints()
{
    return g_Hints;
}

std::size_t HintIndex()
{
    return g_HintIndex;
}

void SetHintIndex(std::size_t index)
{
    g_HintIndex = index < g_Hints.size() ? index : 0;
}

// Running past the end goes to the first hint instead of carrying the rest over: from index 10 of
// 12 with shift, 15 becomes 0, not 3.
std::size_t NextHintIndex(std::size_t index, std::size_t count, bool shift)
{
    if (count == 0)
        return 0;
    const std::size_t next = index + (shift ? kShiftStep : 1);
    return next >= count ? 0 : next;
}

// The mirror of NextHintIndex: a step past the start lands on the last hint. Of 12 hints with
// shift, index 7 goes to 2 and index 3 to 11. The comparison comes before the subtraction because
// the unsigned index would wrap below zero.
std::size_t PrevHintIndex(std::size_t index, std::size_t count, bool shift)
{
    if (count == 0)
        return 0;
    const std::size_t step = shift ? kShiftStep : 1;
    return index >= count || index < step ? count - 1 : index - step;
}

void ShowHintWindow()
{
    if (g_HintWindow != nullptr)
        return;
    if (!IsNetGame())
        g_bPaused = 1;
    TInterfaceArchiveSwap archive(HINTS_ARCHIVE_PATH);
    auto* window = new TContainer(PICTURE_PRIVATE, "back.bmp");
    // Ownership passes to the stack only on success; a refused window is deleted here.
    if (PushWindow(window) == nullptr) {
        ReportError("ShowHintWindow: 16 windows are open");
        delete window;
        return;
    }
    g_HintWindow = window;
    window->m_X = 50;
    window->m_Y = 50;
    window->m_OnDestroy = OnHintWindowDestroyed;
    if (auto* toggle = window->AddOwnedChild(new TToggle(PICTURE_PRIVATE, "startup2.bmp"), "ShowHintWindow")) {
        toggle->m_X = 44;
        toggle->m_Y = 268;
        toggle->m_State = g_bShowHints != 0 ? 1 : 0;
        g_HintStartToggle = toggle;
    }
    // Two buttons share one callback so that Enter and Escape both close the window.
    if (TButton* b = CreateMenuButton(6, 300, window, "close.bmp", PICTURE_PRIVATE, nullptr, nullptr, OnHintClose))
        b->m_Hotkey = kKeyEnter;
    if (TButton* b = CreateMenuButton(427, 5, window, "closeup.bmp", PICTURE_PRIVATE, nullptr, nullptr, OnHintClose))
        b->m_Hotkey = kKeyEscape;
    CreateMenuButton(154, 300, window, "prev.bmp", PICTURE_PRIVATE, nullptr, nullptr, OnHintPrev);
    CreateMenuButton(303, 300, window, "next.bmp", PICTURE_PRIVATE, nullptr, nullptr, OnHintNext);
    const std::size_t count = g_Hints.size();
    // With no hints the window shows 0 of 0 and an empty text.
    const std::u16string current = Number(count == 0 ? 0 : g_HintIndex + 1);
    const std::u16string total = Number(count);
    // The left label is the current number, the right one the total. The index counts from 0 and
    // the display from 1, so index 4 of 20 reads 5 and 20.
    for (auto [x, text] : {std::pair{150, &current}, std::pair{350, &total}})
        if (auto* label = window->AddOwnedChild(
                new TTextButton(PICTURE_NONE, {}, text->c_str(), static_cast<std::int16_t>(x), 5), "ShowHintWindow"))
            label->SetFont(g_hFont2, kNumberColour);
    if (auto* view = window->AddOwnedChild(new TTextView, "ShowHintWindow")) {
        view->m_X = 0;
        view->m_Y = 47;
        view->m_W = 449;
        view->m_H = 198;
        view->SetFont(g_hFont2, kHintTextColour);
        const std::int32_t rect[4] = {25, 20, 404, 188};
        view->SetViewRect(rect);
        const std::int32_t up[4] = {423, 0, 448, 14};
        const std::int32_t down[4] = {423, 182, 448, 196};
        view->SetScrollRects(up, down);
        view->SetScrollChild(new TStaticText(PICTURE_PRIVATE, "sp_dvizoklist.bmp"));
        view->SetText(count == 0 ? u"" : g_Hints[g_HintIndex < count ? g_HintIndex : 0].c_str(), 1);
    }
    window->MarkPicturesForRelease();
}

// Among the ways the window goes, this is the one that ends the pause; a step to another hint
// leaves the game paused.
void OnHintClose(TButton*, std::int32_t, std::int32_t)
{
    LetHintWindowGo();
    if (!IsNetGame())
        g_bPaused = 0;
}

void OnHintNext(TButton*, std::int32_t, std::int32_t)
{
    Step(true);
}

void OnHintPrev(TButton*, std::int32_t, std::int32_t)
{
    Step(false);
}

// Closes at once, unlike LetHintWindowGo, so it is not for the window's own button callbacks. With
// g_HintWindow cleared before CloseWindow, OnHintWindowDestroyed takes the window for a forgotten
// one and returns, which is why the setting is saved here.
void CloseHintWindow()
{
    if (g_HintWindow == nullptr)
        return;
    TContainer* window = g_HintWindow;
    KeepStartSetting();
    g_HintWindow = nullptr;
    g_HintStartToggle = nullptr;
    CloseWindow(window);
}
