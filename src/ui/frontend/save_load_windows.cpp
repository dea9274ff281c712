/*
 * Builds the full-screen load and save screens and does the loading and saving behind them, for
 * saved games or, while g_bEditorMode is set, for editor maps. Each screen takes the place of the
 * window in g_MainMenuWindow, and callbacks find its list, name box and info lines again by tag.
 * Reading and writing go through SaveLoadServices, whose functions must be bound before these
 * screens are used. Leaving for the game goes through CloseAndResume, which flags the window for
 * closing and defers the display change; a load is deferred as a whole and ends in LoadGameFile,
 * which closes the window itself.
 */
#include "ui/frontend/save_load_windows.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/texture.h"
#include "scene/map_view.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"

// Set to 1 at the end of MakeSaveGameMenu, while a name can be typed, and cleared by
// CloseAndResume and by a successful LoadGameFile.
std::uint8_t g_bTextEntryOpen = 0;

namespace {

constexpr const char* kSinglePlayArchive = "Data\\Interface\\Menu\\singleplay.les";
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

// The windows' children are found again by these tags (kept in m_ObjectMode), so that nothing
// outside the window points at a child that closing the window destroys.
constexpr std::uint32_t kTagList = 111;
constexpr std::uint32_t kTagNameBox = 112;
constexpr std::uint32_t kTagPreview = 113;
constexpr std::uint32_t kTagInfoLine = 120; // five lines: 120..124
constexpr int kInfoLines = 5;

constexpr std::uint32_t kListTextColour = 44444;
constexpr std::uint32_t kListRowColour = 13165814;
constexpr std::uint32_t kListSelectedColour = 0xFADFF;
constexpr std::uint32_t kInfoColour = 0x99F7FF;
constexpr std::uint32_t kNameColour = 0xFF00;
// Shown in the name box when no row is selected; it passes IsValidSaveName, so Enter can save
// under it straight away.
constexpr char16_t kNoName[] = u"No_name";

// A notice of the string table, the file's name in place of its "%s".
std::u16string NoticeText(std::u16string_view id, const std::string& path)
{
    // Only the first "%s" is replaced, and a text without one is returned as it stands, so a
    // string table entry may leave the file name out.
    std::u16string text = GetResString(id);
    const std::size_t at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, plat::Utf8ToUtf16(path));
    return text;
}

// The front-screen pointer changes under the input lock: the mouse thread tests it.
void SetMainMenuWindow(TContainer* window)
{
    std::lock_guard lock(g_InputLock);
    g_MainMenuWindow = window;
}

// Returns the first child with the tag, or null when there is none or the window itself is null,
// so callers can pass g_MainMenuWindow unchecked. The result is untyped: a caller that casts it
// relies on the tag belonging to one kind of control.
TWindow* ChildTagged(TContainer* window, std::uint32_t tag)
{
    for (int i = 0; window != nullptr && i < window->m_ChildCount; ++i)
        if (window->m_Children[i] != nullptr && window->m_Children[i]->m_ObjectMode == tag)
            return window->m_Children[i];
    return nullptr;
}

// The full-screen window of the save and load screens, in place of the front screen; its pictures
// come from the single-player archive, which the caller holds in the interface slot.
TContainer* OpenScreen(const char* background)
{
    // The old front screen goes first. If opening the new one then fails, g_MainMenuWindow stays
    // null instead of pointing at a closed window.
    if (g_MainMenuWindow != nullptr) {
        CloseWindow(g_MainMenuWindow);
        SetMainMenuWindow(nullptr);
    }
    TContainer* window = OpenWindow(PICTURE_PRIVATE, TPictureEntry(background));
    if (window == nullptr)
        return nullptr;
    window->m_X = 0;
    window->m_Y = 0;
    window->m_W = 1024;
    window->m_H = 768;
    window->m_Modal = 1;
    SetMainMenuWindow(window);
    return window;
}

// The list of names both windows show, at (x, y) of the window and the given size.
TListBox* AddNameList(TContainer* window, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                      TListBoxCallback onSelect)
{
    auto* list = window->AddOwnedChild(new TListBox(), "save list");
    if (list == nullptr)
        return nullptr;
    list->m_ObjectMode = kTagList;
    list->m_X = x;
    list->m_Y = y;
    list->m_W = w;
    list->m_H = h;
    list->SetFont(g_hFont2, kListTextColour);
    list->m_NewItemColor = kListRowColour;
    list->m_SelectedColor = kListSelectedColour;
    list->m_TextX = 8;
    list->m_TextY = 8;
    list->m_RowHeight = 22;
    // The scroll pictures are private ones, so they have to be created while the caller still
    // holds the single-player archive in the slot.
    list->m_DownButton = new TButton(PICTURE_PRIVATE, "SP_DownTel.bmp");
    list->m_UpButton = new TButton(PICTURE_PRIVATE, "SP_UPTel.bmp");
    list->m_Thumb = new TStaticText(PICTURE_PRIVATE, "SP_DvizokTel.bmp");
    const std::int16_t buttonW = list->m_DownButton->m_W;
    // The scroll controls stand in a strip at the right edge, as wide as the down button, which is
    // why that button must exist before this call. With a list 212 wide and a button of 20 the
    // strip runs from x 192 to 212.
    list->Place(static_cast<std::uint16_t>(w - buttonW), 6, static_cast<std::uint16_t>(w),
                static_cast<std::uint16_t>(h - 16));
    list->m_OnSelect = onSelect;
    list->m_Selected = -1;
    return list;
}

// Tells whether the folder held any name at all, not whether every name fitted: adding stops once
// AddString's result reaches LIST_BOX_MAX_ITEMS, and the rest are left out.
bool FillNameList(TListBox* list, bool editor)
{
    const std::vector<std::u16string> names = ListSaveNames(editor);
    for (const std::u16string& name : names) {
        if (list->AddString(name.c_str()) >= static_cast<std::int16_t>(LIST_BOX_MAX_ITEMS))
            break;
    }
    return !names.empty();
}

TEditBox* NameBoxOf(TContainer* window)
{
    TWindow* w = ChildTagged(window, kTagNameBox);
    // The kind is checked before the cast, so a child of another kind with this tag gives null.
    return w != nullptr && w->m_Kind == WK_EDIT_BOX ? static_cast<TEditBox*>(w) : nullptr;
}

// Shared by the save, the cancel and the load window's way back into the game. The display mode
// changes after the input step, with no window callback running.
void CloseAndResume()
{
    if (g_MainMenuWindow != nullptr) {
        // This runs from callbacks of the window's own buttons and name box, so the window is only
        // flagged here; closing it at once would destroy the control whose callback is still
        // running.
        g_MainMenuWindow->m_CloseMe = 1;
        SetMainMenuWindow(nullptr);
    }
    g_bTextEntryOpen = 0;
    // The gauge is a child of the window that is about to close, so the global pointer must not
    // outlive it.
    g_LoadingGauge = nullptr;
    // Nothing is captured: g_ScreenMode is read when the deferred step runs, not when the window
    // is closed.
    DeferScreenChange([] {
        SaveLoadServices().showGroupWindow();
        MenuServices().changeScreenMode(g_ScreenMode);
    });
    g_bPaused = 0;
}

void SaveButton(TButton*, std::int32_t, std::int32_t)
{
    SaveGameToFile();
}

void CancelButton(TButton*, std::int32_t, std::int32_t)
{
    CloseMenuAndResume();
}

void LoadButton(TButton*, std::int32_t, std::int32_t)
{
    MenuLoadSelectedRow();
}

void RevealList(TInfPicture* door, std::int32_t, std::int32_t)
{
    // CreateLoadGameWindow hides the list, and this end-of-animation callback of the door shows
    // it. Without it the rows would stay invisible.
    if (TWindow* list = ChildTagged(door->m_Parent, kTagList))
        list->m_Visible = 1;
}

void NoticeOk(TButton* button, std::int32_t, std::int32_t)
{
    if (button != nullptr && button->m_Parent != nullptr)
        button->m_Parent->m_CloseMe = 1;
}

std::string NarrowName(std::u16string_view name)
{
    return plat::Utf16ToUtf8(name);
}

std::string EditorMapPath(const std::string& path)
{
    // In editor mode LoadGameFile is given a bare name such as "Foo.dat"; the folder is added here
    // just to test that the file exists.
    return "Maps\\" + path;
}

} // namespace

TSaveLoadServices& SaveLoadServices()
{
    // Bound by the game's wiring at start-up.
    static TSaveLoadServices services;
    return services;
}

// ---- names, paths and texts ----------------------------------------------------------------------

std::string SaveFilePath(std::u16string_view name, bool editor)
{
    // The name "Foo_1" gives "Save\Foo_1.svg" in the game and "Maps\Foo_1.dat" in the editor. The
    // name is not checked here; SaveGameToFile calls IsValidSaveName first.
    return (editor ? "Maps\\" : "Save\\") + NarrowName(name) + (editor ? ".dat" : ".svg");
}

bool IsValidSaveName(std::u16string_view name)
{
    // The length counts UTF-16 units, which equals characters for any name that passes the loop
    // below. As dots and separators are refused, an accepted name cannot lead SaveFilePath out of
    // its folder.
    if (name.empty() || name.size() > SAVE_NAME_MAX_CHARS)
        return false;
    for (const char16_t c : name) {
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

std::vector<std::u16string> ListSaveNames(bool editor)
{
    // Names come in the order the directory gives them, unsorted, and are not tested with
    // IsValidSaveName, so a file copied in by hand can be listed under a name the save window
    // would refuse.
    std::vector<std::u16string> out;
    const std::string folder = plat::ResolvePath(editor ? "Maps" : "Save");
    const std::string extension = editor ? ".dat" : ".svg";
    std::error_code ec;
    // The error_code form keeps a missing folder from throwing; it then counts as a folder without
    // saves.
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (!it->is_regular_file(ec))
            continue;
        const std::string file = it->path().filename().string();
        // A file called just ".svg" has no name to show. The test also keeps the unsigned
        // subtraction below from wrapping when a file name is shorter than the extension.
        if (file.size() <= extension.size())
            continue;
        // The extension is compared in lower case, so "GAME.SVG" is listed too, while the stem
        // "GAME" keeps its own case.
        std::string tail = file.substr(file.size() - extension.size());
        for (char& c : tail)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail != extension)
            continue;
        const std::string stem = file.substr(0, file.size() - extension.size());
        // A file name on disk can be any bytes; one that is not UTF-8 could not be converted for
        // the list and is passed over.
        if (!plat::IsValidUtf8(stem))
            continue;
        out.push_back(plat::Utf8ToUtf16(stem));
    }
    return out;
}

std::u16string SaveDateText(const std::tm& local)
{
    char text[40];
    // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 (tm_mon 2, tm_year 124) gives
    // "05.03.2024".
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return plat::Utf8ToUtf16(text);
}

std::u16string SaveTimeText(const std::tm& local)
{
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return plat::Utf8ToUtf16(text);
}

bool ScreenSizeOfMode(std::uint8_t mode, std::int32_t& width, std::int32_t& height)
{
    static constexpr std::int32_t kSizes[4][2] = {{1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}};
    // Modes 0 to 3 index the table, mode 2 giving 1280 by 960. For any other mode width and height
    // are left untouched.
    if (mode >= 4)
        return false;
    width = kSizes[mode][0];
    height = kSizes[mode][1];
    return true;
}

std::shared_ptr<plat::Surface> PictureOfTexture(plat::Texture* texture)
{
    // Takes over the caller's reference: a texture passed in is released on every path, also when
    // no picture comes out, so the caller must not use or release it afterwards. The result is a
    // copy of the pixels and does not depend on the texture.
    if (texture == nullptr)
        return nullptr;
    // The picture is made in the back buffer's format, or in RGB565 when there is no back buffer
    // yet.
    const plat::PixelFormat target = g_pDDSBack != nullptr ? g_pDDSBack->Format() : plat::PixelFormat::RGB565;
    std::shared_ptr<plat::Surface> picture;
    plat::TextureLock lock;
    // Both sides hold 16-bit pixels; anything else is not a picture this window can show.
    if (plat::BytesPerPixel(target) == 2 && texture->Lock(lock)) {
        if (plat::BytesPerPixel(lock.format) == 2)
            picture = std::make_shared<plat::Surface>(lock.width, lock.height, target);
        plat::LockedArea area;
        if (picture && picture->Lock(nullptr, area)) {
            for (int y = 0; y < lock.height; ++y)
                for (int x = 0; x < lock.width; ++x) {
                    // The pitch is the length of a row in bytes and may exceed width * 2, so rows
                    // are stepped by pitch and pixels by 2. The two sides have separate pitches.
                    const std::uint8_t* from = lock.bits + static_cast<std::size_t>(y) * lock.pitch + x * 2;
                    const std::uint32_t colour =
                        plat::PixelToColorRef(lock.format, static_cast<std::uint32_t>(from[0] | (from[1] << 8)));
                    // Two 16-bit formats can divide their bits differently, so each pixel goes
                    // through a colour value instead of being copied as it is.
                    const std::uint32_t pixel = plat::ColorRefToPixel(target, colour);
                    std::uint8_t* to = area.bits + static_cast<std::size_t>(y) * area.pitch + x * 2;
                    // The low byte is stored first, matching how the source pixel was put
                    // together: 0xF81F is written as 1F, F8.
                    to[0] = static_cast<std::uint8_t>(pixel);
                    to[1] = static_cast<std::uint8_t>(pixel >> 8);
                }
            picture->Unlock();
        } else {
            // Reached when the texture is not 16-bit or the new surface could not be locked; the
            // caller then gets null, not an unfilled picture.
            picture.reset();
        }
        texture->Unlock();
    }
    texture->Release();
    return picture;
}

// ---- the load window -----------------------------------------------------------------------------

TContainer* CreateLoadGameWindow()
{
    const bool editor = g_bEditorMode != 0;
    g_MainMenuShown = 0;
    // The screen's pictures come from the single-player archive; the interface archive is back in
    // the slot on every way out of here.
    TInterfaceArchiveSwap library(kSinglePlayArchive);
    TContainer* window = OpenScreen("SP_Fon_P6.bmp");
    if (window == nullptr) {
        ReportError("CreateLoadGameWindow: the window stack is full");
        return nullptr;
    }
    if (TButton* load = CreateMenuButton(647, 108, window, "butload.bmp", PICTURE_PRIVATE, nullptr, nullptr, LoadButton))
        load->m_Hotkey = kKeyEnter;
    if (TButton* back =
            CreateMenuButton(747, 108, window, "butcancel.bmp", PICTURE_PRIVATE, nullptr, nullptr, LoadWindowBack))
        back->m_Hotkey = kKeyEscape;
    // The door plays forward once the screen is up, and its end callback uncovers the list. If the
    // door could not be added, nothing here would show the list.
    if (auto* door = window->AddOwnedChild(new TInfPicture("Door_"), "CreateLoadGameWindow")) {
        door->m_X = 524;
        door->m_Y = 348;
        door->m_PlayMode = INF_FORWARD;
        door->m_Speed = 0.5f;
        door->m_OnEnd = RevealList;
    }
    TListBox* list = AddNameList(window, 664, 417, 212, 304, ShowSaveGameInfo);
    if (list != nullptr)
        list->m_Visible = 0;
    CreateTextButton(439, 27, window, "loadmission.bmp", PICTURE_PRIVATE, nullptr, nullptr);
    CreateTextButton(663, 336, window, "miss_name.bmp", PICTURE_PRIVATE, nullptr, nullptr);
    if (auto* frame = window->AddOwnedChild(new TStaticText(), "CreateLoadGameWindow")) {
        frame->m_X = 153;
        frame->m_Y = 125;
        frame->m_W = 294;
        frame->m_H = 296;
    }
    if (auto* preview = window->AddOwnedChild(new TPictureWindow(), "CreateLoadGameWindow")) {
        preview->m_ObjectMode = kTagPreview;
        // Centres the 200 by 200 preview in the 294 by 296 frame at (153, 125): x is 153 + 47 =
        // 200 and y is 125 + 48 = 173.
        preview->m_X = 153 + (294 - 200) / 2;
        preview->m_Y = 125 + (296 - 200) / 2;
        preview->m_W = 200;
        preview->m_H = 200;
    }
    const bool any = list != nullptr && FillNameList(list, editor);
    window->MarkPicturesForRelease();
    if (list != nullptr)
        list->MarkPicturesForRelease();
    // With no saves there is nothing to load or describe, so the gauge and info lines are not
    // made. Code that looks for them must accept their absence, as setLine in ShowSaveGameInfo
    // does.
    if (!any)
        return window;
    if (auto* gauge = window->AddOwnedChild(new TGauge(PICTURE_PRIVATE, "PB_Back1.bmp"), "CreateLoadGameWindow")) {
        gauge->m_X = 54;
        gauge->m_Y = 688;
        gauge->SetLabel(PICTURE_PRIVATE, "PB_Img1.bmp");
        gauge->m_BarX = 22;
        gauge->m_BarY = 11;
        // The bar is given by its edges within the gauge, 22 to 446 across and 11 to 35 down,
        // which makes it 424 by 24.
        gauge->m_BarW = 446 - 22;
        gauge->m_BarH = 35 - 11;
        gauge->m_Min = 0;
        gauge->m_Max = 100;
        gauge->m_Value = 0;
        // The gauge joins the window after MarkPicturesForRelease has run, so its picture is
        // marked by hand.
        gauge->m_ReleasePicture = 1;
        // The window owns the gauge and this is a borrowed pointer; CloseAndResume, LoadGameFile
        // and LoadWindowBack clear it when they leave the window.
        g_LoadingGauge = gauge;
    }
    for (int i = 0; i < kInfoLines; ++i) {
        auto* line = window->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, u"", 135, static_cast<std::int16_t>(450 + 20 * i)),
                                           "CreateLoadGameWindow");
        if (line == nullptr)
            continue;
        // Line i gets tag 120 + i, and ShowSaveGameInfo fills the lines by the same sum: date,
        // time, then the three texts read from the save.
        line->m_ObjectMode = kTagInfoLine + static_cast<std::uint32_t>(i);
        line->m_TextColor = kInfoColour;
        line->m_W = 331;
    }
    return window;
}

void ShowSaveGameInfo(TListBox* list, std::int32_t, std::int32_t)
{
    if (list == nullptr)
        return;
    TContainer* window = list->m_Parent;
    TWindow* preview = ChildTagged(window, kTagPreview);
    // Cleared before the selection is looked at, so the picture of the row chosen before does not
    // stay when nothing is selected or the new preview cannot be had.
    if (preview != nullptr)
        preview->m_Picture.reset();
    const char16_t* selected = list->GetSelectedString();
    if (selected == nullptr)
        return;
    TSaveLoadServices& s = SaveLoadServices();
    const bool editor = g_bEditorMode != 0;
    const std::string path = SaveFilePath(selected, editor);
    if (editor) {
        // The preview lies beside the map: for "Foo" it is "Maps\Foo_m.min". The info lines are
        // not touched in editor mode.
        if (preview != nullptr)
            preview->m_Picture = PictureOfTexture(s.mapPreview("Maps\\" + NarrowName(selected) + "_m.min"));
        return;
    }
    if (preview != nullptr)
        preview->m_Picture = PictureOfTexture(s.savePreview(path));
    const auto setLine = [window](int i, const std::u16string& text) {
        if (TWindow* w = ChildTagged(window, kTagInfoLine + static_cast<std::uint32_t>(i)))
            static_cast<TTextButton*>(w)->SetText(text.c_str());
    };
    // Lines left from the save shown before would be read as this one's.
    for (int i = 0; i < 5; ++i)
        setLine(i, std::u16string());
    // Date and time are the file's last modification in local time, not something stored in the
    // save, so copying a file may change what is shown here.
    struct stat st {};
    if (stat(plat::ResolvePath(path).c_str(), &st) != 0) {
        ReportError2("ShowSaveGameInfo: cannot open ", path);
        return;
    }
    const std::time_t written = st.st_mtime;
    std::tm local{};
    localtime_r(&written, &local);
    setLine(0, SaveDateText(local));
    setLine(1, SaveTimeText(local));
    std::u16string name, title, mapTitle;
    // When the save's own texts cannot be read, the date and time stay and the other three lines
    // remain empty.
    if (!s.readSaveInfo(path, name, title, mapTitle))
        return;
    setLine(2, name);
    setLine(3, title);
    setLine(4, mapTitle);
}

void MenuLoadSelectedRow()
{
    // Reads the list of whatever window is in front at the moment; without a list or a selected
    // row it does nothing.
    TListBox* list = static_cast<TListBox*>(ChildTagged(g_MainMenuWindow, kTagList));
    const char16_t* selected = list != nullptr ? list->GetSelectedString() : nullptr;
    if (selected == nullptr)
        return;
    const bool editor = g_bEditorMode != 0;
    // The map loader adds the Maps folder itself.
    const std::string path = editor ? NarrowName(selected) + ".dat" : SaveFilePath(selected, false);
    // The running game is replaced after the input step, with no window callback running.
    DeferScreenChange([path] {
        std::u16string reason;
        // Taken before the load, as a failed load may already have freed the running game.
        // Comparing it with the state afterwards separates that case from a load refused early,
        // where the old game is still there to return to.
        const bool hadGame = SaveLoadServices().gameLoaded();
        if (LoadGameFile(path, &reason)) {
            g_bPaused = 0;
            return;
        }
        if (!reason.empty())
            ShowNoticeBox(reason.c_str());
        // A game freed for a load that then failed is not played half built.
        if (hadGame && !SaveLoadServices().gameLoaded() && g_bEditorMode == 0)
            MenuServices().exitToMenu();
    });
}

bool LoadGameFile(const char* path)
{
    // A null path is refused, and the caller learns only that the load failed, not why.
    return path != nullptr && LoadGameFile(std::string(path), nullptr);
}

bool LoadGameFile(const std::string& path, std::u16string* reason)
{
    // The path is a bare map file name in editor mode and a full "Save\..." path otherwise. On
    // failure the window stays open and the reason is filled in if asked for; on success the
    // window is closed, the display mode set and the view matched to the screen.
    TSaveLoadServices& s = SaveLoadServices();
    const bool editor = g_bEditorMode != 0;
    // Always returns false, so a failing step can store its text and leave in one statement.
    const auto refuse = [reason](std::u16string text) {
        if (reason != nullptr)
            *reason = std::move(text);
        return false;
    };
    if (!plat::FileExists(plat::ResolvePath(editor ? EditorMapPath(path) : path)))
        return refuse(NoticeText(u"IDS_LOAD_NOT_OPENED", path));
    if (editor) {
        g_FrameCounter = 0;
        if (!s.loadEditorMap(path)) {
            ReportError("LoadMap() FAILED");
            return refuse(NoticeText(u"IDS_LOAD_MAP_FAILED", path));
        }
    } else {
        // Everything that can refuse the load is asked before the running game goes.
        std::int32_t width = 0, height = 0;
        if (!ScreenSizeOfMode(g_ScreenMode, width, height)) {
            ReportError("Wrong ScreenMode!!!");
            return refuse(GetResString(u"IDS_LOAD_SCREEN_MODE"));
        }
        if (!s.checkSave(path))
            return refuse(NoticeText(u"IDS_LOAD_DAMAGED", path));
        g_FrameCounter = 0;
        // The size of the chosen mode is in place while loadSave runs, for mode 0 that is 1024 by
        // 768; the old one is kept to be put back if the load fails.
        const std::uint16_t oldWidth = g_ScreenWidth, oldHeight = g_ScreenHeight;
        g_ScreenWidth = static_cast<std::uint16_t>(width);
        g_ScreenHeight = static_cast<std::uint16_t>(height);
        if (!s.loadSave(path)) {
            // The screen did not change: its size is the one it has.
            g_ScreenWidth = oldWidth;
            g_ScreenHeight = oldHeight;
            ReportError("LoadGame FAILED");
            return refuse(NoticeText(u"IDS_LOAD_FAILED", path));
        }
    }
    if (g_MainMenuWindow != nullptr) {
        // The window is closed outright here, not flagged, so this function must not run inside
        // one of its callbacks. MenuLoadSelectedRow sees to that by deferring the call.
        CloseWindow(g_MainMenuWindow);
        SetMainMenuWindow(nullptr);
    }
    g_LoadingGauge = nullptr;
    s.hideGroupWindow();
    s.showGroupWindow();
    MenuServices().changeScreenMode(g_ScreenMode);
    // A mode the display could not take leaves it at another size: the view follows the screen.
    if (g_pDDSBack != nullptr &&
        (g_pDDSBack->Width() != g_ScreenWidth || g_pDDSBack->Height() != g_ScreenHeight)) {
        g_ScreenWidth = static_cast<std::uint16_t>(g_pDDSBack->Width());
        g_ScreenHeight = static_cast<std::uint16_t>(g_pDDSBack->Height());
        SetViewSizeByScreen();
    }
    // Comes after the display change, so the follow-up work on a loaded game finds the final
    // screen size.
    if (!editor)
        s.afterLoad();
    g_bTextEntryOpen = 0;
    return true;
}

// ---- the save window -----------------------------------------------------------------------------

TContainer* MakeSaveGameMenu()
{
    const bool editor = g_bEditorMode != 0;
    // Must stay alive until the last private picture below is created; its destructor puts the
    // slot back on each return.
    TInterfaceArchiveSwap library(kSinglePlayArchive);
    TContainer* window = OpenScreen("Back.bmp");
    if (window == nullptr) {
        ReportError("MakeSaveGameMenu: the window stack is full");
        return nullptr;
    }
    CreateTextButton(224, 28, window, "Save.bmp", PICTURE_PRIVATE, nullptr, nullptr);
    CreateTextButton(663, 336, window, "Game_Name.bmp", PICTURE_PRIVATE, nullptr, nullptr);
    if (TButton* cancel =
            CreateMenuButton(747, 108, window, "butcancel.bmp", PICTURE_PRIVATE, nullptr, nullptr, CancelButton)) {
        cancel->m_W = 100;
        cancel->m_H = 95;
        cancel->m_Hotkey = kKeyEscape;
    }
    // No Enter hotkey is set here as on the load button: the name box has the focus and
    // SaveNameKey handles Enter itself.
    if (TButton* save = CreateMenuButton(647, 108, window, "butsave.bmp", PICTURE_PRIVATE, nullptr, nullptr, SaveButton)) {
        save->m_W = 100;
        save->m_H = 95;
    }
    TListBox* list = AddNameList(window, 664, 416, 212, 303, SaveNameFromList);
    auto* box = window->AddOwnedChild(new TEditBox(PICTURE_PRIVATE, "Edit.bmp"), "MakeSaveGameMenu");
    if (box != nullptr) {
        box->m_ObjectMode = kTagNameBox;
        box->m_X = 660;
        box->m_Y = 700;
        box->m_W = 193;
        box->m_H = 30;
        box->m_TextX = 6;
        box->m_TextY = 10;
        box->m_TextAreaW = 193;
        box->m_TextAreaH = 30;
        // The same limit IsValidSaveName applies, so the two have to change together.
        box->m_MaxLength = SAVE_NAME_MAX_CHARS;
        box->m_CanFocus = 1;
        box->SetFont(g_hFont2, kNameColour);
        box->m_OnKey = SaveNameKey;
    }
    if (list != nullptr)
        FillNameList(list, editor);
    if (box != nullptr) {
        const char16_t* selected = list != nullptr ? list->GetSelectedString() : nullptr;
        box->SetText(selected != nullptr ? selected : kNoName);
        window->SetFocusChild(box);
    }
    // The set-up is finished even on a fresh installation with no save yet: the typed name must
    // never reach the game's hot keys.
    window->MarkPicturesForRelease();
    if (list != nullptr)
        list->MarkPicturesForRelease();
    g_bTextEntryOpen = 1;
    return window;
}

void SaveNameFromList(TListBox* list, std::int32_t, std::int32_t)
{
    const char16_t* selected = list != nullptr ? list->GetSelectedString() : nullptr;
    if (selected == nullptr)
        return;
    // Picking a row copies its name for overwriting or editing; nothing is saved yet. The focus
    // goes back to the box so that typing and Enter work right after the click.
    if (TEditBox* box = NameBoxOf(list->m_Parent)) {
        box->SetText(selected);
        list->m_Parent->SetFocusChild(box);
    }
}

void SaveNameKey(TEditBox* box, std::uint32_t key)
{
    if (box == nullptr)
        return;
    // The box has taken the key; a typed character a file name must not hold goes again at once.
    const std::u16string& text = box->Text();
    // Only the last character is tested, since a key adds one at the end: typing "-" after "Foo"
    // leaves "Foo" again. A bad character further in, taken over from the list, is caught by
    // SaveGameToFile instead.
    if (!text.empty()) {
        const char16_t c = text.back();
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!ok)
            box->DeleteLastChar();
    }
    if (key == kKeyEnter)
        SaveGameToFile();
    else if (key == kKeyEscape)
        // The focused box takes every key, the cancel button's Escape too.
        CloseMenuAndResume();
}

bool SaveGameToFile()
{
    // Called by the save button and by Enter in the box. Every failure returns false and leaves
    // the window open with the typed name, so the player can correct it and try again.
    TEditBox* box = NameBoxOf(g_MainMenuWindow);
    if (box == nullptr)
        return false;
    const std::u16string name = box->Text();
    if (!IsValidSaveName(name)) {
        ReportError2("Save game: a save name is 1 to 15 letters, digits or underscores: ", NarrowName(name));
        ShowNoticeBox(GetResString(u"IDS_SAVE_NAME_INVALID"));
        return false;
    }
    const bool editor = g_bEditorMode != 0;
    const std::string path = SaveFilePath(name, editor);
    TSaveLoadServices& s = SaveLoadServices();
    // An existing file of that name is replaced only by a new one written whole.
    const bool ok = editor ? s.saveEditorMap(path) : s.saveGame(path);
    if (!ok) {
        ReportError2("Save game: the file could not be written: ", path);
        ShowNoticeBox(NoticeText(u"IDS_SAVE_FAILED", path).c_str());
        return false;
    }
    CloseAndResume();
    return true;
}

void CloseMenuAndResume()
{
    CloseAndResume();
}

void LoadWindowBack(TButton*, std::int32_t, std::int32_t)
{
    // With a game in memory or the editor running there is something to go back to; otherwise the
    // load screen was reached from the menus and leads to the main menu.
    if (SaveLoadServices().gameLoaded() || g_bEditorMode != 0) {
        CloseAndResume();
        return;
    }
    // CloseAndResume clears this pointer on the other path; here it has to be done before the
    // window is left.
    g_LoadingGauge = nullptr;
    MenuToMainMenu(nullptr, 0, 0);
}

// ---- the notice ----------------------------------------------------------------------------------

TContainer* ShowNoticeBox(const char16_t* text)
{
    // The notice can appear while another screen's archive was in use, so it brings in its own for
    // the two pictures and gives the slot back on return.
    TInterfaceArchiveSwap archive(CONFIRM_ARCHIVE_PATH);
    auto* box = new TContainer(PICTURE_PRIVATE, "notice.bmp");
    if (PushWindow(box) == nullptr) {
        // A box the stack did not take has no other owner, so it is deleted here.
        delete box;
        ReportError("ShowNoticeBox: the window stack is full");
        return nullptr;
    }
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    // The size is not set here, so centring relies on the box having taken it from its picture
    // when constructed. A box 400 wide on a 1280 screen starts at x 440.
    box->m_X = static_cast<std::int16_t>((screenW - box->m_W) / 2);
    box->m_Y = static_cast<std::int16_t>((screenH - box->m_H) / 2);
    box->m_Modal = 1;
    if (auto* view = box->AddOwnedChild(new TTextView, "ShowNoticeBox")) {
        view->m_X = 58;
        view->m_Y = 55;
        view->m_W = 330;
        view->m_H = 106;
        view->SetFont(g_hFont2, 0x1E1E1E);
        // One pixel in from each edge of the view: {1, 1, 329, 105} for 330 by 106.
        const std::int32_t rect[4] = {1, 1, view->m_W - 1, view->m_H - 1};
        view->SetViewRect(rect);
        view->m_Shadow = 0;
        view->SetText(text, 1);
    }
    // Enter closes the notice as a click does; NoticeOk only flags the box, as the button being
    // handled belongs to it.
    if (TButton* ok = CreateMenuButton(130, 187, box, "ok.bmp", PICTURE_PRIVATE, nullptr, nullptr, NoticeOk))
        ok->m_Hotkey = kKeyEnter;
    box->MarkPicturesForRelease();
    return box;
}
