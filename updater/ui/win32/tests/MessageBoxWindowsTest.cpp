/*
 * Opens a real system message box through ShowMessageBox with no user input. A thread timer set
 * before the box opens fires inside the box's own modal loop. It reads the caption, button texts,
 * default frame and focus of the window the hook reported, then closes the box with WM_CLOSE or
 * posts the quit message. The tests check what they saw, the answer Answer derives, and that the
 * handle is cleared once the box has closed.
 */
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <gtest/gtest.h>

#include <string>

#include "updater/ui/MessageLoop.h"
#include "updater/ui/MessageBox.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/win32/tests/Win32TestSupport.h"

namespace oskiva {
namespace {

// What a timer saw of the open box before it acted on it. Timers run inside
// the box's own loop, on the UI thread.
struct SeenBox {
    std::string caption;
    std::string okText;
    std::string cancelText;
    int defaultId = 0;
    int focusId = 0;
    bool quitInstead = false;  // post the quit message rather than WM_CLOSE
};

// Set by the hook through options.openBoxWindow while the box is open; 0 before and after.
WindowHandle openBox = 0;
SeenBox seen;

std::string ItemText(HWND box, int id) {
    wchar_t text[128] = {};
    GetDlgItemTextW(box, id, text, 128);
    return Utf8Text(text);
}

// The button drawn with the default frame, which Enter presses.
int FramedDefaultButton(HWND box) {
    for (const int id : {IDOK, IDCANCEL}) {
        const HWND button = GetDlgItem(box, id);
        if (button != nullptr && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return id;
    }
    return 0;
}

void CALLBACK ActOnOpenBox(HWND, UINT, UINT_PTR timer, DWORD) {
    // A tick can come before the hook has reported the box; the timer is kept and tries again on
    // its next tick.
    if (openBox == 0) return;
    // Killed before acting, so each box is acted on only once.
    KillTimer(nullptr, timer);
    const HWND box = ToHwnd(openBox);
    wchar_t caption[128] = {};
    GetWindowTextW(box, caption, 128);
    seen.caption = Utf8Text(caption);
    seen.okText = ItemText(box, IDOK);
    seen.cancelText = GetDlgItem(box, IDCANCEL) != nullptr ? ItemText(box, IDCANCEL) : "";
    seen.defaultId = FramedDefaultButton(box);
    seen.focusId = GetDlgCtrlID(GetFocus());
    if (seen.quitInstead) {
        // The framework's PostQuitMessage also records the quit, so Answer returns 0, and the
        // later RunMessageLoop returns 6.
        PostQuitMessage(6);
    } else {
        // On a box with Cancel, closing gives IDCANCEL; on an OK-only box, Answer turns any close
        // into IDOK.
        PostWindowMessage(openBox, WM_CLOSE, 0, 0);
    }
}

int ShowBoxAndAct(UiLanguage language, MessageBoxButtons buttons, int defaultButton) {
    openBox = 0;
    // A thread timer with no window: its tick is dispatched by whichever loop is running, here the
    // box's.
    SetTimer(nullptr, 0, 10, ActOnOpenBox);
    MessageBoxOptions options;
    options.buttons = buttons;
    options.defaultButton = defaultButton;
    options.openBoxWindow = &openBox;
    const int answer = ShowMessageBox(0, language, "Text", options);
    EXPECT_EQ(openBox, 0u) << "the handle is cleared once the box has closed";
    return answer;
}

TEST(MessageBoxWindowsTest, CloseAnswersCancelAndTheTextsAreOurs) {
    OSKIVA_REQUIRE_DISPLAY();
    // Closing answers Cancel whatever the default button is, and an OK-only box shows no Cancel
    // text.
    const struct {
        UiLanguage language;
        MessageBoxButtons buttons;
        int defaultButton;
        int answer;
        const char* okText;
        const char* cancelText;
    } cases[] = {
        {UiLanguage::English, MessageBoxButtons::OkCancel, IDCANCEL, IDCANCEL, "OK", "Cancel"},
        {UiLanguage::Japanese, MessageBoxButtons::OkCancel, IDOK, IDCANCEL, "OK", "キャンセル"},
        {UiLanguage::SimplifiedChinese, MessageBoxButtons::Ok, IDOK, IDOK, "确定", ""},
        {UiLanguage::English, MessageBoxButtons::Ok, IDOK, IDOK, "OK", ""},
    };
    for (const auto& c : cases) {
        seen = {};
        EXPECT_EQ(ShowBoxAndAct(c.language, c.buttons, c.defaultButton), c.answer);
        EXPECT_EQ(seen.caption, "Oskiva FW-Updater");
        EXPECT_EQ(seen.okText, c.okText);
        EXPECT_EQ(seen.cancelText, c.cancelText);
        EXPECT_EQ(seen.defaultId, c.defaultButton);
        EXPECT_EQ(seen.focusId, c.defaultButton);
    }
}

TEST(MessageBoxWindowsTest, QuitWhileOpenEndsTheBoxWithZeroAndReachesTheLoop) {
    OSKIVA_REQUIRE_DISPLAY();
    seen = {};
    seen.quitInstead = true;
    EXPECT_EQ(ShowBoxAndAct(UiLanguage::English, MessageBoxButtons::OkCancel, IDOK), 0);
    // The box's loop posts the quit message again as it ends, so this loop receives it at once and
    // returns the recorded code.
    EXPECT_EQ(RunMessageLoop(), 6);
}

}  // namespace
}  // namespace oskiva
