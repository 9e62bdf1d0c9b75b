// The box is the system's own message box, so that its layout, icon, sound,
// keyboard handling and default button are the platform's. A hook on the UI
// thread sees the box as it is activated, before it is drawn, and puts our
// texts on its buttons.
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include "updater/ui/MessageBox.h"

#include "updater/app/TextIds.h"
#include "updater/app/UiStrings.h"
#include "updater/ui/DialogWindow.h"
#include "updater/ui/MessageLoop.h"

namespace oskiva {

namespace {

// The box being opened on this thread: what its hook needs.
struct OpeningBox {
    HHOOK hook = nullptr;
    UiLanguage language = UiLanguage::English;
    bool hasCancel = false;
    WindowHandle* openBoxWindow = nullptr;
};

thread_local OpeningBox* openingBox = nullptr;

void RemoveHook(OpeningBox& box) {
    if (box.hook != nullptr) UnhookWindowsHookEx(box.hook);
    box.hook = nullptr;
    openingBox = nullptr;
}

// The first window activated after the hook is installed is the box.
LRESULT CALLBACK RetitleBoxHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && openingBox != nullptr) {
        OpeningBox& box = *openingBox;
        const HWND window = reinterpret_cast<HWND>(wParam);
        if (box.openBoxWindow != nullptr) *box.openBoxWindow = ToWindowHandle(window);
        SetDlgItemTextW(window, IDOK, WideText(LoadUiString(box.language, TEXT_OK)).c_str());
        if (box.hasCancel) SetDlgItemTextW(window, IDCANCEL, WideText(LoadUiString(box.language, TEXT_CANCEL)).c_str());
        RemoveHook(box);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

UINT BoxStyle(const MessageBoxOptions& options) {
    const bool hasCancel = options.buttons == MessageBoxButtons::OkCancel;
    UINT style = hasCancel ? MB_OKCANCEL : MB_OK;
    style |= options.icon == MessageBoxIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    if (hasCancel && options.defaultButton == IDCANCEL) style |= MB_DEFBUTTON2;
    return style;
}

// The box's answer in our terms: a box with only OK answers OK however it
// closed (Esc, WM_CLOSE), and a box that the quit message ended answers 0.
int Answer(int result, const MessageBoxOptions& options) {
    if (IsQuitPosted() || result == 0) return 0;
    if (options.buttons == MessageBoxButtons::Ok) return IDOK;
    return result == IDOK ? IDOK : IDCANCEL;
}

}  // namespace

int ShowMessageBox(const DialogWindow* owner, UiLanguage language, const std::string& text,
                   const MessageBoxOptions& options) {
    OpeningBox box{nullptr, language, options.buttons == MessageBoxButtons::OkCancel, options.openBoxWindow};
    OpeningBox* const outerBox = openingBox;
    openingBox = &box;
    box.hook = SetWindowsHookExW(WH_CBT, RetitleBoxHook, nullptr, GetCurrentThreadId());
    const HWND ownerWindow = owner != nullptr ? ToHwnd(owner->Handle()) : nullptr;
    const int result = MessageBoxW(ownerWindow, WideText(WithLineFeeds(text)).c_str(),
                                   WideText(BuildAppCaption(language)).c_str(), BoxStyle(options));
    RemoveHook(box);
    openingBox = outerBox;
    if (options.openBoxWindow != nullptr) *options.openBoxWindow = 0;
    return Answer(result, options);
}

}  // namespace oskiva
