#pragma once
// What the tests that drive the real program share: the screen points of the controls the game's
// own code builds, the lines of a KORVELA_TEST_INPUT script that a hand's clicks, drags and keys
// make, and the program run in a game folder, waited for or in the background.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "test_support.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/single_player.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace testsupport {

// The front end's windows as the program builds them at its first screen size, from the copied
// folder's settings, texts and menu file, to read where the scripts click; the display too where
// the test has not opened it. Called under ASSERT_NO_FATAL_FAILURE.
inline void OpenFrontEnd(bool display = true)
{
    LoadGameInfo();
    ASSERT_GT(LoadResStrings(), 0u);
    if (display)
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
    ASSERT_TRUE(InitWindows());
    ReadMenuTxt();
}

inline void CloseFrontEnd(bool display = true)
{
    CloseAllWindows();
    FreeInterfaceSlots();
    FreeMenuTxt();
    if (display)
        DirectDrawFree();
}

// What measuring the single-player screens left of the profiles, forgotten before the windows
// close: the program reads its own.
inline void ForgetProfiles()
{
    RunDeferredScreenChanges();
    g_NetProfileControls = {};
    g_NetProfiles.clear();
    g_pCurNetProfile = nullptr;
}

// A point on the program's screen; x is -1 while the control it stands for was not found.
struct TPoint {
    std::int32_t x = -1, y = -1;
};

inline TPoint Centre(const TWindow& w)
{
    return {w.ScreenX() + w.m_W / 2, w.ScreenY() + w.m_H / 2};
}

// The first child of w that matches; nullptr when none does or there is no window.
inline TWindow* ChildWhere(TContainer* w, const std::function<bool(TWindow*)>& match)
{
    for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
        if (match(w->m_Children[i]))
            return w->m_Children[i];
    return nullptr;
}

// The children of a kind, in the order the window holds them.
inline std::vector<TWindow*> ChildrenOf(TContainer* w, std::uint8_t kind)
{
    std::vector<TWindow*> out;
    for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
        if (w->m_Children[i]->m_Kind == kind)
            out.push_back(w->m_Children[i]);
    return out;
}

// The nth of w's buttons whose click calls handler; with no handler, the nth button of all.
inline TButton* FindButton(TContainer* w, TButtonCallback handler, int nth = 0)
{
    return static_cast<TButton*>(ChildWhere(w, [handler, &nth](TWindow* c) {
        return c->m_Kind == WK_BUTTON && (handler == nullptr || static_cast<TButton*>(c)->m_OnClick == handler) &&
               nth-- == 0;
    }));
}

// The centre of that button, where a click presses it.
inline TPoint ButtonOf(TContainer* w, TButtonCallback handler, int nth = 0)
{
    const TButton* b = FindButton(w, handler, nth);
    return b != nullptr ? Centre(*b) : TPoint{};
}

// The centre of the child the window tags with id.
inline TPoint ChildById(TContainer* w, std::uint32_t id)
{
    const TWindow* c = ChildWhere(w, [id](TWindow* child) { return child->m_ObjectMode == id; });
    return c != nullptr ? Centre(*c) : TPoint{};
}

// A point on the text of a list's row, counted from the first row shown.
inline TPoint ListRow(const TListBox& list, int row)
{
    return {list.ScreenX() + list.m_TextX + 20, list.ScreenY() + list.m_TextY + row * list.m_RowHeight + list.m_RowHeight / 2};
}

// The centre of w's button that Enter presses: a load window's Load, a question's Yes.
inline TPoint EnterButtonOf(TContainer* w)
{
    const TWindow* b = ChildWhere(w, [](TWindow* c) { return c->m_Kind == WK_BUTTON && c->m_Hotkey == 13; });
    return b != nullptr ? Centre(*b) : TPoint{};
}

// The rows of a window's list, as the load and save windows show the saves and the maps: a point
// on the first row's text and the step to the next.
struct TListRows {
    TPoint first;
    std::int32_t rowHeight = 0;

    TPoint Row(int i) const { return {first.x, first.y + i * rowHeight}; }
};

inline TListRows ListRowsOf(TContainer* w)
{
    TListRows rows;
    if (const auto* list = static_cast<const TListBox*>(ChildWhere(w, [](TWindow* c) { return c->m_Kind == WK_LIST_BOX; }))) {
        rows.first = {list->ScreenX() + 40, list->ScreenY() + list->m_TextY + list->m_RowHeight / 2};
        rows.rowHeight = list->m_RowHeight;
    }
    return rows;
}

// The row of a mission on the open single-mission screen, found by its file's name (without the
// folder and the ending); not found when the screen is not open or does not list it.
inline TPoint MissionRow(const std::string& file)
{
    const TListBox* titles = MissionTitleList();
    const TListBox* files = MissionFileList();
    if (titles == nullptr || files == nullptr)
        return {};
    for (int row = 0; row < files->ItemCount(); ++row) {
        std::string name;
        for (const char16_t c : files->Item(static_cast<std::size_t>(row)))
            name += static_cast<char>(c);
        if (name == file)
            return ListRow(*titles, row);
    }
    return {};
}

// A click as the script gives it: the pointer comes at `frame`, the button goes down two frames
// later, in a frame of its own, and comes up at frame + release.
inline std::string Click(int frame, TPoint p, const char* button = "left", int release = 4)
{
    std::ostringstream s;
    s << frame << " move " << p.x << ' ' << p.y << '\n'
      << frame + 2 << " press " << button << '\n'
      << frame + release << " release " << button << '\n';
    return s.str();
}

// A drag with the left button from one point through another to a third, each step in a frame of
// its own.
inline std::string Drag(int frame, TPoint from, TPoint via, TPoint to)
{
    std::ostringstream s;
    s << frame << " move " << from.x << ' ' << from.y << '\n'
      << frame + 2 << " press left\n"
      << frame + 4 << " move " << via.x << ' ' << via.y << '\n'
      << frame + 6 << " move " << to.x << ' ' << to.y << '\n'
      << frame + 8 << " release left\n";
    return s.str();
}

inline std::string Drag(int frame, TPoint from, TPoint to)
{
    return Drag(frame, from, {(from.x + to.x) / 2, (from.y + to.y) / 2}, to);
}

// The frame a hand drags round what stands between left and right, top and bottom: it starts
// above the heads, so that the press lands on no one, and passes through the middle.
inline std::string FrameDrag(int frame, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    return Drag(frame, {left - 30, top - 40}, {(left + right) / 2, (top + bottom) / 2}, {right + 30, bottom + 20});
}

// A drop-down's row chosen with the button held, as hands choose it: pressed on the box, the
// pointer brought onto the row (from `above` pixels over its middle) and moved on it before the
// release, so that the list sees the pointer move over the row.
inline std::string Choose(int frame, TPoint box, TPoint row, int above = 0)
{
    std::ostringstream s;
    s << frame << " move " << box.x << ' ' << box.y << '\n'
      << frame + 2 << " press left\n"
      << frame + 4 << " move " << row.x << ' ' << row.y - above << '\n'
      << frame + 6 << " move " << row.x + 1 << ' ' << row.y << '\n'
      << frame + 8 << " release left\n";
    return s.str();
}

// A key pressed `times` times, `step` frames apart.
inline std::string Keys(int frame, const char* name, int times = 1, int step = 2)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += std::to_string(frame + step * i) + " key " + name + '\n';
    return s;
}

// Text typed a character at a time, `step` frames apart.
inline std::string Typed(int frame, const std::string& text, int step = 2)
{
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i)
        s += std::to_string(frame + step * static_cast<int>(i)) + " text " + text[i] + '\n';
    return s;
}

// The real program in the game folder with the script, written there as `file` and named to the
// program ahead of env; its exit status.
inline int RunScript(const std::string& folder, const std::string& script, const std::string& env,
                     const std::string& args = "+video 0", const std::string& file = "script.txt")
{
    WriteText(folder + "/" + file, script);
    return RunGameProgram(folder, "KORVELA_TEST_INPUT=" + file + " " + env, args);
}

// A shot the program left in the folder, copied to the folder the environment variable keep names
// (under the name as, or its own) for a person to look at; nothing when it is unset.
inline void KeepShot(const std::string& folder, const std::string& shot, const char* keep = "KORVELA_KEEP_SHOTS",
                     const std::string& as = "")
{
    const char* into = std::getenv(keep);
    const std::filesystem::path from = std::filesystem::path(folder) / shot;
    if (into != nullptr && !shot.empty() && std::filesystem::exists(from))
        std::filesystem::copy_file(from, std::filesystem::path(into) / (as.empty() ? shot : as),
                                   std::filesystem::copy_options::overwrite_existing);
}

// The program started on a mission (its path in the game folder) with the seed the program tests
// play with; env adds the test's own settings.
inline int RunMission(const std::string& folder, const std::string& mission, const std::string& env)
{
    return RunGameProgram(folder, "KORVELA_TEST_MISSION='" + mission + "' KORVELA_TEST_SEED=3 " + env);
}

// The mission played by the script for `frames` frames; the last is shown in `shot` when one is
// named, and kept for a person to look at where KORVELA_KEEP_SHOTS names a folder.
inline int PlayMission(const std::string& folder, const std::string& mission, const std::string& script, int frames,
                       const std::string& shot)
{
    WriteText(folder + "/input.txt", script);
    std::string env = "KORVELA_TEST_FRAMES=" + std::to_string(frames) + " KORVELA_TEST_INPUT=input.txt";
    if (!shot.empty())
        env += " KORVELA_TEST_SHOT=" + shot;
    const int status = RunMission(folder, mission, env);
    KeepShot(folder, shot);
    return status;
}

// A real program started in the background in a game folder; ended by its own end, by Stop, or
// as stalled when it has drawn no frame for the limit (see TWatchedProgram).
class TProgram : public TWatchedProgram {
public:
    TProgram(const std::string& folder, const std::string& env, const std::string& args = "",
             TStallClock::duration limit = kStallLimit)
        : TWatchedProgram(folder,
                          "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 XDG_RUNTIME_DIR='" + folder +
                              "' XDG_CONFIG_HOME='" + folder + "' " + env + " exec '" + std::string(KORVELA_BINARY_DIR) +
                              "/korvela' +video 0" + (args.empty() ? "" : " " + args) + " >/dev/null 2>&1",
                          limit)
    {
    }

    // The resident memory of the game, in kilobytes; 0 when it cannot be read.
    long ResidentKb() const
    {
        if (Pid() <= 0)
            return 0;
        std::istringstream status(ReadText("/proc/" + std::to_string(Pid()) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }
};

} // namespace testsupport
