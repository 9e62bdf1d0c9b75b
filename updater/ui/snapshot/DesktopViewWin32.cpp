// The desktop on Win32: the thread's top-level windows, among them our
// dialogs and the system's message boxes (dialog-manager windows that belong
// to no DialogWindow).
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include "updater/ui/snapshot/DesktopViewWin32.h"

#include <string>

#include "updater/ui/WinDefs.h"
#include "updater/ui/snapshot/DesktopView.h"
#include "updater/ui/win32/NativeDialog.h"

namespace oskiva {

namespace {

// The class name the dialog manager gives its dialogs and message boxes.
constexpr wchar_t kDialogClass[] = L"#32770";
// Looked up with GetDlgItem to read a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

std::wstring ClassOf(HWND window) {
    // Longer class names are cut to 63 characters; the names compared here are short.
    wchar_t name[64] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::string TextOf(HWND window) {
    // Texts longer than 4095 characters are cut; the UTF-8 result then passes through
    // WithLineFeeds.
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return WithLineFeeds(Utf8Text(text));
}

// The thread's top-level windows, front first.
std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    // The callback appends each window and returns TRUE so the enumeration goes on to the end.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The icon a message box shows: its one icon control's (the control's id
// differs between Windows and Wine).
HICON IconOf(HWND box) {
    HICON icon = nullptr;
    // Walks every child and keeps the last icon static found, so the icon control's id does not
    // matter.
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == std::wstring(L"Static") && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        }
    }
    return icon;
}

bool IsFramedDefault(HWND button) {
    return button != nullptr && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

MessageBoxView ViewOf(HWND box) {
    MessageBoxView view;
    view.caption = TextOf(box);
    view.text = TextOf(GetDlgItem(box, kMessageBoxTextId));
    const HICON icon = IconOf(box);
    // Compared by handle with the system's error icon; a box with no icon control reads as
    // information.
    view.error = icon != nullptr && icon == LoadIconA(nullptr, IDI_ERROR);
    view.okText = TextOf(GetDlgItem(box, IDOK));
    if (const HWND cancel = GetDlgItem(box, IDCANCEL)) {
        view.cancelText = TextOf(cancel);
    }
    // Cancel is reported as default only when it is styled as the default push button; otherwise,
    // also when there is no Cancel, the default is OK.
    view.defaultButton = IsFramedDefault(GetDlgItem(box, IDCANCEL)) ? IDCANCEL : IDOK;
    return view;
}

}  // namespace

bool IsDialogManagerWindow(HWND window) { return window != nullptr && ClassOf(window) == kDialogClass; }

HWND OpenMessageBox() {
    for (HWND window : ThreadWindows()) {
        // A visible dialog-class window owned by no DialogWindow is taken as a message box; the
        // first in enumeration order wins.
        if (IsWindowVisible(window) != FALSE && DialogWindowOf(window) == nullptr && IsDialogManagerWindow(window)) {
            return window;
        }
    }
    return nullptr;
}

// The window in front that takes input while the others are disabled.
ModalWindow ActiveModal() {
    ModalWindow modal;
    // A message box takes precedence over any dialog behind it.
    if (const HWND box = OpenMessageBox()) {
        modal.messageBox = ViewOf(box);
        return modal;
    }
    for (HWND window : ThreadWindows()) {
        DialogWindow* dialog = DialogWindowOf(window);
        // Only a dialog running a modal loop counts; a visible modeless dialog is passed over.
        if (dialog != nullptr && dialog->IsWindowVisible() && dialog->Native()->IsModalRunning()) {
            modal.dialog = dialog;
            break;
        }
    }
    return modal;
}

void AnswerMessageBox(int buttonId) {
    if (const HWND box = OpenMessageBox()) {
        const HWND button = GetDlgItem(box, buttonId);
        if (button != nullptr) {
            // Posting the same WM_COMMAND a click would send lets the box close through its own
            // handling after this returns; an id with no button does nothing.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        }
    }
}

std::vector<DialogWindow*> VisibleDialogs(const DialogWindow* except) {
    std::vector<DialogWindow*> dialogs;
    for (HWND window : ThreadWindows()) {
        DialogWindow* dialog = DialogWindowOf(window);
        // Hidden windows, the excluded dialog and windows of no DialogWindow are left out.
        if (dialog != nullptr && dialog != except && IsWindowVisible(window) != FALSE) {
            dialogs.push_back(dialog);
        }
    }
    return dialogs;
}

}  // namespace oskiva
