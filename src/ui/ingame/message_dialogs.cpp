#include "ui/ingame/message_dialogs.h"

#include "core/app_state.h"
#include "core/fonts.h"
#include "devices/display.h"
#include "net/net_events.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"

namespace {

constexpr std::uint32_t kConfirmTextColour = 0x1E1E1E;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

} // namespace

TContainer* ShowConfirmBox(std::int32_t x, std::int32_t y, const char16_t* text, TButtonCallback onYes,
                           TButtonCallback onNo)
{
    if (g_bPaused && g_InGameMenuWindow == nullptr)
        return nullptr;
    if (!IsNetGame())
        g_bPaused = 1;
    TInterfaceArchiveSwap archive(CONFIRM_ARCHIVE_PATH);
    auto* box = new TContainer(PICTURE_PRIVATE, "back.bmp");
    if (PushWindow(box) == nullptr) {
        delete box;
        return nullptr;
    }
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    box->m_X = static_cast<std::int16_t>(x < 0 && y < 0 ? (screenW - box->m_W) / 2 : x);
    box->m_Y = static_cast<std::int16_t>(x < 0 && y < 0 ? (screenH - box->m_H) / 2 : y);
    box->m_Modal = 1;
    if (auto* view = box->AddOwnedChild(new TTextView, "ShowConfirmBox")) {
        view->m_X = 58;
        view->m_Y = 55;
        view->m_W = 330;
        view->m_H = 106;
        view->SetFont(g_hFont2, kConfirmTextColour);
        const std::int32_t rect[4] = {1, 1, view->m_W - 1, view->m_H - 1};
        view->SetViewRect(rect);
        view->m_Shadow = 0;
        view->SetText(text, 1);
    }
    if (TButton* yes = CreateMenuButton(29, 187, box, "yes.bmp", PICTURE_PRIVATE, nullptr, nullptr, onYes))
        yes->m_Hotkey = kKeyEnter;
    if (TButton* no = CreateMenuButton(230, 187, box, "no.bmp", PICTURE_PRIVATE, nullptr, nullptr, onNo))
        no->m_Hotkey = kKeyEscape;
    box->MarkPicturesForRelease();
    return box;
}

void CloseParentWindow(TButton* button, std::int32_t, std::int32_t)
{
    if (g_InGameMenuWindow != nullptr) {
        g_InGameMenuWindow->m_CloseMe = 1;
        g_InGameMenuWindow = nullptr;
    }
    if (!IsNetGame())
        g_bPaused = 0;
    if (button != nullptr && button->m_Parent != nullptr)
        button->m_Parent->m_CloseMe = 1;
}
