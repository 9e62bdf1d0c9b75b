// The quit message is the system's own WM_QUIT: a nested loop that receives
// it (a modal dialog's, a message box's) posts it again and ends, so one
// quit ends every loop down to RunMessageLoop.
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <algorithm>
#include <vector>

#include "updater/ui/MessageLoop.h"
#include "updater/ui/win32/ModelessDialogs.h"

namespace oskiva {

namespace {

struct QuitState {
    bool posted = false;
    int exitCode = 0;
};

QuitState& Quit() {
    static QuitState state;
    return state;
}

std::vector<HWND>& ModelessDialogs() {
    static std::vector<HWND> dialogs;
    return dialogs;
}

bool IsMessageForModelessDialog(MSG& message) {
    for (HWND dialog : ModelessDialogs()) {
        if (PreTranslateDialogMessage(dialog, message) || IsDialogMessageW(dialog, &message) != FALSE) return true;
    }
    return false;
}

}  // namespace

void AddModelessDialog(WindowHandle dialog) {
    auto& dialogs = ModelessDialogs();
    if (std::find(dialogs.begin(), dialogs.end(), ToHwnd(dialog)) == dialogs.end()) {
        dialogs.push_back(ToHwnd(dialog));
    }
}

void RemoveModelessDialog(WindowHandle dialog) { std::erase(ModelessDialogs(), ToHwnd(dialog)); }

void PostQuitMessage(int exitCode) {
    Quit() = {true, exitCode};
    ::PostQuitMessage(exitCode);
}

int RunMessageLoop() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsMessageForModelessDialog(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    const int exitCode = Quit().posted ? Quit().exitCode : static_cast<int>(message.wParam);
    Quit() = {};
    return exitCode;
}

bool IsQuitPosted() { return Quit().posted; }

}  // namespace oskiva
