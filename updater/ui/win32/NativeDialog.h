// The Win32 window of a DialogWindow: a dialog made by the platform's dialog
// manager from the binary template, whose dialog procedure hands the messages
// to the DialogWindow, and the fonts, icons and shortcuts it owns. For the
// Win32 backend and its tests; the dialogs never see it.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "updater/ui/DialogWindow.h"
#include "updater/ui/win32/WindowsApi.h"

namespace oskiva {

class NativeDialog final {
public:
    explicit NativeDialog(DialogWindow* owner) : owner_(owner) {}
    ~NativeDialog();
    NativeDialog(const NativeDialog&) = delete;
    NativeDialog& operator=(const NativeDialog&) = delete;

    HWND Window() const { return window_; }
    // The window of control `controlId`; nullptr when there is none.
    HWND Control(int controlId) const;
    // The DialogWindow of this window; nullptr once it has let go of it.
    DialogWindow* Owner() const { return owner_; }
    // True for a modal dialog until EndDialog.
    bool IsModalRunning() const { return modal_ && !modalEnded_; }

private:
    friend class DialogWindow;
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleCommand(WPARAM wParam, LPARAM lParam);
    INT_PTR HandleSysCommand(WPARAM wParam, LPARAM lParam);
    INT_PTR HandleCtlColorStatic(HDC dc, HWND control);
    // A font like the dialog's with `weight` and `height` (LOGFONT's), made
    // once per window and deleted with it.
    HFONT FontLike(LONG weight, LONG height);
    void RebuildShortcuts();
    // Enter, Esc, the shortcuts and input while the window is disabled, before
    // the dialog manager sees them; true when taken.
    bool PreTranslate(MSG& message);
    friend bool PreTranslateDialogMessage(HWND dialog, MSG& message);

    DialogWindow* owner_;
    HWND window_ = nullptr;
    bool modal_ = false;
    bool modalEnded_ = false;
    int focusedId_ = 0;  // the focus to come while the window is not active
    std::map<std::pair<LONG, LONG>, HFONT> fonts_;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::vector<ACCEL> shortcuts_;
    HACCEL shortcutTable_ = nullptr;
};

// The DialogWindow whose window `window` is; nullptr for any other window.
DialogWindow* DialogWindowOf(HWND window);

}  // namespace oskiva
