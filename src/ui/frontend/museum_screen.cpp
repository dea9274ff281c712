/*
 * Shows the picture gallery in one window and keeps what is drawn in step with the loaded list. A
 * control's callback changes only the filter, selection or picture index and then defers Show,
 * which builds the window the first time and refreshes it afterwards. The screen object and its
 * window end together: closing the window runs ForgetScreen, which clears the global and deletes
 * the screen. Picture names carry no archive of their own, so code that creates pictures first
 * swaps in the archive they come from.
 */
#include "ui/frontend/museum_screen.h"

#include <mutex>

#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/cursor_state.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

// Callbacks and deferred changes look the screen up here each time and test for null, because it
// may have been destroyed since they were set up.
TMuseumScreen* g_MuseumScreen = nullptr;

namespace {

constexpr std::uint32_t kTextColour = 0xC8C8C8;
constexpr std::uint16_t kRowHeight = 45;
constexpr std::uint16_t kListX = 659;
constexpr std::uint16_t kListWidth = 228;
constexpr std::uint16_t kCategories1Y = 184;
constexpr std::uint16_t kCategories2Y = 227;
constexpr std::uint16_t kExhibitsY = 272;
constexpr std::int16_t kPictureX = 625;
constexpr std::int16_t kPictureY = 369;
constexpr std::uint8_t kKeyEscape = 27;

// A choice box's selection as an index: its byte read unsigned, as lists hold up to 255 items (0..254),
// and -1 (the byte 255) when nothing is selected.
std::int32_t SelectionOf(const TChoiceBox& box)
{
    const std::uint8_t selected = box.GetSelected();
    return selected == 255 ? -1 : static_cast<std::int32_t>(selected);
}

void SetMainMenuWindow(TContainer* window)
{
    // The mouse thread tests the front-end window slot.
    std::lock_guard lock(g_InputLock);
    // Only the store is under the lock; callers that close the old window do so before calling.
    g_MainMenuWindow = window;
}

// One row more than the categories, for the box's own row: 4 categories give 5 * 45 = 225. The cap
// of 1000 rows keeps the product at 45,000, within 16 bits.
std::uint16_t CategoryListHeight(std::size_t count)
{
    return static_cast<std::uint16_t>(std::min<std::size_t>(count + 1, 1000) * kRowHeight);
}

// Returns null when the button cannot be created. MakeNextPrev stores that null as it is, so users
// of m_Next and m_Prev must test them.
TButton* AddButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, TButtonCallback onClick)
{
    TButton* b = CreateMenuButton(x, y, window, picture, PICTURE_PRIVATE, nullptr, nullptr, onClick);
    if (b == nullptr)
        return nullptr;
    // The picture holds the three frames side by side.
    b->m_W = static_cast<std::int16_t>(b->m_PictureWidth / 3);
    b->m_H = static_cast<std::int16_t>(b->m_PictureHeight);
    return b;
}

// Screen changes run after the frame's window input: Show removes and destroys the buttons whose
// callbacks ask for it.
void ShowLater()
{
    // The action looks the screen up again instead of capturing it, since another change deferred
    // in the same step, such as Back, may destroy it first.
    DeferScreenChange([] {
        if (g_MuseumScreen != nullptr)
            g_MuseumScreen->Show();
    });
}

// The window's end takes the screen with it, however the window is closed.
void ForgetScreen(TContainer*)
{
    TMuseumScreen* screen = g_MuseumScreen;
    // The global is cleared before the delete, so nothing can reach the screen through it during
    // destruction, and a second call finds null and does nothing.
    g_MuseumScreen = nullptr;
    if (screen != nullptr) {
        screen->m_Window = nullptr;
        delete screen;
    }
}

} // namespace

// With 45 units a row, 0 or fewer names give 45, 3 give 180, and 6 or more give 315.
std::int32_t MuseumExhibitListHeight(std::int32_t nameCount)
{
    return nameCount < 7 ? (std::max(nameCount, 0) + 1) * kRowHeight : 7 * kRowHeight;
}

// The matches are built with both filters at 0, so the first exhibit of that pair is current
// before any window exists.
TMuseumScreen::TMuseumScreen(const char* path)
    : TMuseumList(path)
{
    if (IsLoaded())
        RebuildMatches();
    else
        ReportError("Cant load museum");
}

// Closes no window: it runs either from the window's own end or when no window could be opened.
TMuseumScreen::~TMuseumScreen() = default;

// The two vectors are filled side by side, so one index names the same exhibit in both and in the
// exhibit box's rows. The matches are bare pointers to objects m_Entries owns and must be rebuilt
// if that list changes. A filter of -1 (nothing chosen) matches no exhibit, as the category bytes
// are never negative.
void TMuseumScreen::RebuildMatches()
{
    m_Names.clear();
    m_Matches.clear();
    for (const auto& e : m_Entries)
        if (e->category1 == m_Filter1 && e->category2 == m_Filter2) {
            m_Matches.push_back(e.get());
            m_Names.push_back(e->Name());
        }
    m_Selected = m_Matches.empty() ? -1 : 0;
    m_Current = m_Matches.empty() ? nullptr : m_Matches.front();
    m_Picture = 0;
}

bool TMuseumScreen::SelectMatch()
{
    // The index belonged to the exhibit shown before, which may have had more pictures, so it
    // restarts even when the selection fails.
    m_Picture = 0;
    if (m_Selected < 0 || static_cast<std::size_t>(m_Selected) >= m_Matches.size()) {
        m_Current = nullptr;
        return false;
    }
    m_Current = m_Matches[static_cast<std::size_t>(m_Selected)];
    return true;
}

bool TMuseumScreen::NextPicture()
{
    if (m_Current == nullptr || m_Current->pictures.empty())
        return false;
    const std::int32_t count = static_cast<std::int32_t>(m_Current->pictures.size());
    // With 3 pictures, index 2 goes back to 0. A single picture stays at 0 and still counts as
    // success.
    m_Picture = m_Picture + 1 >= count ? 0 : m_Picture + 1;
    return true;
}

bool TMuseumScreen::PrevPicture()
{
    if (m_Current == nullptr || m_Current->pictures.empty())
        return false;
    const std::int32_t count = static_cast<std::int32_t>(m_Current->pictures.size());
    // With 3 pictures, index 0 gives -1 and so wraps to 2. The second test brings an index beyond
    // the list back to its last picture.
    m_Picture = m_Picture - 1 < 0 || m_Picture - 1 >= count ? count - 1 : m_Picture - 1;
    return true;
}

void TMuseumScreen::Show()
{
    if (m_Window == nullptr)
        Build();
    else
        Update();
    // Cleared only after Update has read it, so a request to keep the list holds for one Show.
    m_KeepList = false;
}

// Depends on Build holding the museum archive open around the call. The result may be null, in
// which case the caller leaves that list out.
TChoiceBox* TMuseumScreen::MakeChoiceBox(std::uint16_t y, std::uint16_t listHeight)
{
    auto* box = m_Window->AddOwnedChild(new TChoiceBox(1), "TMuseumScreen");
    if (box == nullptr)
        return nullptr;
    box->SetCaption(PICTURE_PRIVATE, "Combo_2.bmp");
    box->SetFont(g_hFont2, kTextColour);
    box->SetLayout(kRowHeight);
    box->SetLabels(PICTURE_PRIVATE, "palka.bmp", PICTURE_PRIVATE, "SliderDown.bmp", PICTURE_PRIVATE, "SliderUp.bmp",
                   PICTURE_PRIVATE, "Scroller.bmp");
    box->SetOffsets(20, 12);
    box->Place(kListX, y, kListWidth, listHeight);
    return box;
}

void TMuseumScreen::MakeNextPrev()
{
    // With fewer than two pictures there is nothing to leaf through. The members are left
    // untouched here, so Update sets them to null before calling.
    if (m_Current == nullptr || m_Current->pictures.size() < 2)
        return;
    m_Next = AddButton(m_Window, "Next.bmp", 778, 678, MuseumNext);
    m_Prev = AddButton(m_Window, "Prev.bmp", 604, 678, MuseumPrev);
}

void TMuseumScreen::Build()
{
    {
        // This swap ends with the block, before ShowPicture opens the pictures archive and
        // ShowText makes its own swap.
        TInterfaceArchiveSwap museum(MUSEUM_ARCHIVE_PATH);
        if (!museum.Opened())
            ReportError(std::string("TMuseumScreen: cannot open ") + MUSEUM_ARCHIVE_PATH);
        m_Window = OpenWindow(PICTURE_PRIVATE, TPictureEntry("Museum.bmp"));
        // m_Window staying null is how OpenMuseumScreen learns that it must return to the front
        // menu.
        if (m_Window == nullptr) {
            ReportError("TMuseumScreen: 16 windows are open");
            return;
        }
        SetMainMenuWindow(m_Window);
        m_Window->m_X = 0;
        m_Window->m_Y = 0;
        m_Window->m_Modal = 1;
        // From here on, closing the window deletes this object, so no member may be used after
        // that.
        m_Window->m_OnDestroy = ForgetScreen;

        if (TButton* back = AddButton(m_Window, "Back.bmp", 188, 678, MuseumBack))
            back->m_Hotkey = kKeyEscape;
        MakeNextPrev();

        if ((m_Categories1Box = MakeChoiceBox(kCategories1Y, CategoryListHeight(m_Categories1.size()))) != nullptr) {
            for (const std::u16string& name : m_Categories1)
                m_Categories1Box->AddItem(name.c_str());
            m_Categories1Box->SetSelected(static_cast<std::uint8_t>(m_Filter1));
            // Attached after the items and the selection are in place, so filling the box cannot
            // trigger the callback. The other two boxes keep the same order.
            m_Categories1Box->m_OnClose = MuseumCategory1Chosen;
        }
        if ((m_Categories2Box = MakeChoiceBox(kCategories2Y, CategoryListHeight(m_Categories2.size()))) != nullptr) {
            for (const std::u16string& name : m_Categories2)
                m_Categories2Box->AddItem(name.c_str());
            m_Categories2Box->SetSelected(static_cast<std::uint8_t>(m_Filter2));
            m_Categories2Box->m_OnClose = MuseumCategory2Chosen;
        }
        const auto exhibitHeight = static_cast<std::uint16_t>(MuseumExhibitListHeight(static_cast<std::int32_t>(m_Names.size())));
        if ((m_ExhibitBox = MakeChoiceBox(kExhibitsY, exhibitHeight)) != nullptr) {
            for (const std::u16string& name : m_Names)
                m_ExhibitBox->AddItem(name.c_str());
            // With no match, -1 would become 255 in a byte, the value SelectionOf reads as nothing
            // selected; row 0 is used instead.
            m_ExhibitBox->SetSelected(static_cast<std::uint8_t>(m_Selected < 0 ? 0 : m_Selected));
            m_ExhibitBox->m_OnClose = MuseumExhibitChosen;
        }
    }
    ShowPicture();
    ShowText();
    // Comes last, when all the children made by Build exist. Those added later set
    // m_ReleasePicture themselves.
    m_Window->MarkPicturesForRelease();
}

void TMuseumScreen::ShowPicture()
{
    // An empty slot in the list counts as having no picture, although its index is valid.
    const bool has = m_Current != nullptr && m_Picture >= 0 &&
                     static_cast<std::size_t>(m_Picture) < m_Current->pictures.size() &&
                     !m_Current->pictures[static_cast<std::size_t>(m_Picture)].empty();
    TStaticText* picture = nullptr;
    if (has) {
        TInterfaceArchiveSwap pictures(MUSEUM_PICTURES_PATH);
        if (!pictures.Opened())
            ReportError(std::string("TMuseumScreen: cannot open ") + MUSEUM_PICTURES_PATH);
        picture = new TStaticText(PICTURE_PRIVATE,
                                  TPictureEntry(m_Current->pictures[static_cast<std::size_t>(m_Picture)].c_str()));
        picture->m_X = kPictureX;
        picture->m_Y = kPictureY;
        picture->m_ReleasePicture = 1;
    }
    // An exhibit without a picture clears the window rather than leaving another exhibit's up.
    if (m_PictureWindow != nullptr) {
        // Once the old picture has been replaced or removed, it is this code's to delete, and the
        // member takes the new one or null. If the window reports failure, the old pointer is
        // dropped without a delete and the new picture is added as a fresh child below.
        if (picture != nullptr ? m_Window->ReplaceChild(m_PictureWindow, picture)
                               : m_Window->RemoveChildWindow(m_PictureWindow)) {
            delete m_PictureWindow;
            m_PictureWindow = picture;
            return;
        }
        m_PictureWindow = nullptr;
    }
    if (picture != nullptr)
        m_PictureWindow = m_Window->AddOwnedChild(picture, "TMuseumScreen");
}

void TMuseumScreen::ShowText()
{
    const bool has = m_Current != nullptr && !m_Current->text.empty();
    if (!has) {
        // No text: the view is emptied, not left with another exhibit's.
        if (m_TextView != nullptr)
            m_TextView->SetText(nullptr, 1);
        return;
    }
    // The view is made for the first exhibit that has a text and reused afterwards. If it cannot
    // be added the member stays null, and the next exhibit with a text tries again.
    if (m_TextView == nullptr) {
        TInterfaceArchiveSwap museum(MUSEUM_ARCHIVE_PATH);
        auto* view = new TTextView();
        view->m_X = 45;
        view->m_Y = 128;
        view->m_W = 500;
        view->m_H = 528;
        view->SetFont(g_hFont2, kTextColour);
        const std::int32_t viewRect[4] = {32, 39, 459, 491};
        const std::int32_t up[4] = {476, 37, 496, 59};
        const std::int32_t down[4] = {476, 470, 496, 492};
        view->SetViewRect(viewRect);
        view->SetScrollRects(up, down);
        auto* thumb = new TStaticText(PICTURE_PRIVATE, TPictureEntry("sp_dvizoklist.bmp"));
        thumb->m_ReleasePicture = 1;
        view->SetScrollChild(thumb);
        m_TextView = m_Window->AddOwnedChild(view, "TMuseumScreen");
        if (m_TextView == nullptr)
            return;
    }
    m_TextView->SetText(m_Current->text.c_str(), 1);
}

void TMuseumScreen::Update()
{
    ShowPicture();
    // The buttons are remade at each update because the new exhibit may have more or fewer than
    // two pictures. Iterating over the members' addresses lets the loop set them to null, and a
    // button is deleted only if the window let go of it.
    for (TButton** b : {&m_Next, &m_Prev})
        if (*b != nullptr) {
            if (m_Window->RemoveChildWindow(*b))
                delete *b;
            *b = nullptr;
        }
    {
        TInterfaceArchiveSwap museum(MUSEUM_ARCHIVE_PATH);
        MakeNextPrev();
        if (m_Next != nullptr)
            m_Next->m_ReleasePicture = 1;
        if (m_Prev != nullptr)
            m_Prev->m_ReleasePicture = 1;
    }
    ShowText();
    // Skipped when an exhibit was picked or a picture turned, which keeps the player's row. After
    // a category change the names are new, and row 0 agrees with the selection RebuildMatches
    // made.
    if (!m_KeepList && m_ExhibitBox != nullptr) {
        m_ExhibitBox->Clear();
        for (const std::u16string& name : m_Names)
            m_ExhibitBox->AddItem(name.c_str());
        m_ExhibitBox->SetSelected(0);
        // The list's height follows the new number of exhibits.
        m_ExhibitBox->Place(kListX, kExhibitsY, kListWidth,
                            static_cast<std::uint16_t>(MuseumExhibitListHeight(static_cast<std::int32_t>(m_Names.size()))));
    }
}

void OpenMuseumScreen()
{
    if (g_MuseumScreen != nullptr)
        return;
    if (g_MainMenuWindow != nullptr) {
        CloseWindow(g_MainMenuWindow);
        SetMainMenuWindow(nullptr);
    }
    g_MuseumScreen = new TMuseumScreen(MUSEUM_FILE_PATH);
    g_MuseumScreen->Show();
    // The global is tested again because the window's end may have cleared it during Show. Without
    // a window ForgetScreen never runs, so the screen is deleted here.
    if (g_MuseumScreen != nullptr && g_MuseumScreen->m_Window == nullptr) {
        // No window could be opened: back to the front menu rather than an empty screen.
        delete g_MuseumScreen;
        g_MuseumScreen = nullptr;
        MakeMenu(0, &g_MainMenuWindow);
    }
}

// The matches change at once, but the windows only at the deferred Show. m_KeepList is not set,
// because the exhibit list must be refilled.
void MuseumCategory1Chosen(TChoiceBox* box, std::int32_t, std::int32_t)
{
    TMuseumScreen* s = g_MuseumScreen;
    if (s == nullptr || box == nullptr)
        return;
    s->m_Filter1 = SelectionOf(*box);
    s->RebuildMatches();
    ShowLater();
}

void MuseumCategory2Chosen(TChoiceBox* box, std::int32_t, std::int32_t)
{
    TMuseumScreen* s = g_MuseumScreen;
    if (s == nullptr || box == nullptr)
        return;
    s->m_Filter2 = SelectionOf(*box);
    s->RebuildMatches();
    ShowLater();
}

void MuseumExhibitChosen(TChoiceBox* box, std::int32_t, std::int32_t)
{
    TMuseumScreen* s = g_MuseumScreen;
    if (s == nullptr || box == nullptr)
        return;
    s->m_Selected = SelectionOf(*box);
    // The result can be ignored: without a match m_Current is null, and the next Show clears the
    // picture and the text.
    s->SelectMatch();
    s->m_KeepList = true;
    ShowLater();
}

void MuseumNext(TButton*, std::int32_t, std::int32_t)
{
    TMuseumScreen* s = g_MuseumScreen;
    // Without pictures nothing has changed, so no redraw is asked for.
    if (s == nullptr || !s->NextPicture())
        return;
    s->m_KeepList = true;
    ShowLater();
}

void MuseumPrev(TButton*, std::int32_t, std::int32_t)
{
    TMuseumScreen* s = g_MuseumScreen;
    if (s == nullptr || !s->PrevPicture())
        return;
    s->m_KeepList = true;
    ShowLater();
}

void MuseumBack(TButton*, std::int32_t, std::int32_t)
{
    // The window goes after the input step; its end destroys the screen.
    DeferScreenChange([] {
        // The slot is compared with the screen's own window, so that some other window placed
        // there meanwhile is not closed. CloseWindow destroys the screen, so it must not be used
        // after this call.
        if (g_MainMenuWindow != nullptr && g_MuseumScreen != nullptr && g_MainMenuWindow == g_MuseumScreen->m_Window) {
            CloseWindow(g_MainMenuWindow);
            SetMainMenuWindow(nullptr);
        }
        MakeMenu(0, &g_MainMenuWindow);
    });
}
