// The test driver on Win32: keys and clicks posted to the windows as the
// system posts the user's input, so that they pass the message loops'
// dialog handling; the thread's own queue; the system's message boxes found
// among the thread's windows.
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <chrono>
#include <map>

#include "updater/ui/snapshot/DesktopViewWin32.h"
#include "updater/ui/tests/UiDriver.h"
#include "updater/ui/win32/ModelessDialogs.h"
#include "updater/ui/win32/NativeDialog.h"

namespace oskiva::test {

namespace {

constexpr UINT kQuitMessage = 0x0012;  // WM_QUIT, whose macro WindowsApi.h takes back

WPARAM VirtualKey(Key key) {
    switch (key) {
        case Key::Enter:
            return VK_RETURN;
        case Key::Escape:
            return VK_ESCAPE;
        case Key::Space:
            return VK_SPACE;
        case Key::Tab:
            return VK_TAB;
        case Key::F1:
            return VK_F1;
    }
    return 0;
}

HWND WindowOf(const DialogWindow& window) { return window.Native() != nullptr ? window.Native()->Window() : nullptr; }

// A key as the keyboard gives it: down and up, posted to the window with the focus.
void PostKey(HWND target, Key key) {
    PostMessageW(target, WM_KEYDOWN, VirtualKey(key), 1);
    PostMessageW(target, WM_KEYUP, VirtualKey(key), static_cast<LPARAM>(0xC0000001));
    DeliverPosted();
}

HWND FocusIn(HWND window) {
    const HWND focus = GetFocus();
    return focus != nullptr && (focus == window || IsChild(window, focus) != FALSE) ? focus : window;
}

// Each action of RunSoon, by the id of its timer.
std::map<UINT_PTR, std::function<void()>>& SoonActions() {
    static std::map<UINT_PTR, std::function<void()>> actions;
    return actions;
}

void CALLBACK RunSoonAction(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    KillTimer(nullptr, id);
    const auto it = SoonActions().find(id);
    if (it == SoonActions().end()) return;
    const std::function<void()> action = std::move(it->second);
    SoonActions().erase(it);
    action();
}

}  // namespace

std::string AsShown(const std::string& text) { return WithLineFeeds(text); }

void DeliverPosted() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == kQuitMessage) {  // left for the loop that ends on it
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (IsDialogManagerWindow(root) &&
            (PreTranslateDialogMessage(root, message) || IsDialogMessageW(root, &message) != FALSE)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool WaitUntil(const std::function<bool()>& done) {
    constexpr auto kHangGuard = std::chrono::seconds(60);
    constexpr DWORD kPollMs = 5;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_ALLINPUT);
        DeliverPosted();
    }
    return true;
}

void RunSoon(std::function<void()> action) {
    const UINT_PTR id = SetTimer(nullptr, 0, 0, RunSoonAction);
    if (id != 0) SoonActions()[id] = std::move(action);
}

int RunModal(DialogWindow& dialog, const std::function<void()>& whileOpen) {
    RunSoon(whileOpen);
    return dialog.DoModal();
}

void PressKey(DialogWindow& window, Key key) { PostKey(FocusIn(WindowOf(window)), key); }

void PressKeyOn(DialogWindow& window, int controlId, Key key) {
    window.GotoDlgCtrl(controlId);
    PostKey(GetDlgItem(WindowOf(window), controlId), key);
}

// The system gives a disabled or hidden control no mouse input.
void MouseClick(DialogWindow& window, int controlId) {
    const HWND control = GetDlgItem(WindowOf(window), controlId);
    if (control == nullptr || IsWindowEnabled(control) == FALSE || IsWindowVisible(control) == FALSE) return;
    RECT rect{};
    GetClientRect(control, &rect);
    const LPARAM centre = MAKELPARAM(rect.right / 2, rect.bottom / 2);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(control, WM_LBUTTONUP, 0, centre);
    DeliverPosted();
}

void PressCloseBox(DialogWindow& window) {
    SendMessageW(WindowOf(window), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Activate(DialogWindow& window) {
    window.ShowWindow(true);
    SetForegroundWindow(WindowOf(window));
    SetActiveWindow(WindowOf(window));
    DeliverPosted();
}

bool IsActiveWindow(const DialogWindow& window) {
    return WindowOf(window) != nullptr && GetActiveWindow() == WindowOf(window);
}

bool IsShownModal(const DialogWindow& window) {
    return window.Native() != nullptr && window.IsWindowVisible() && window.Native()->IsModalRunning();
}

void Paint(DialogWindow& window) {
    RedrawWindow(WindowOf(window), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// A control disabled on its own is drawn grey by the system.
bool IsDrawnGrey(DialogWindow& window, int controlId) {
    Paint(window);
    const HWND control = GetDlgItem(WindowOf(window), controlId);
    return control != nullptr && IsWindowEnabled(control) == FALSE;
}

Size ClientSize(const DialogWindow& window) {
    RECT rect{};
    GetClientRect(WindowOf(window), &rect);
    return {rect.right, rect.bottom};
}

int TextWidth(const DialogWindow& window, int controlId, const std::string& text) {
    const HWND control = GetDlgItem(WindowOf(window), controlId);
    const HDC dc = GetDC(control);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring wide = WideText(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx;
}

void PressKeyOnMessageBox(Key key) {
    if (const HWND box = OpenMessageBox()) {
        PostMessageW(FocusIn(box), WM_KEYDOWN, VirtualKey(key), 1);
        PostMessageW(FocusIn(box), WM_KEYUP, VirtualKey(key), static_cast<LPARAM>(0xC0000001));
    }
}

}  // namespace oskiva::test
