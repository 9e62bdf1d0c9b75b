#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include "updater/ui/WindowMessages.h"

namespace oskiva {

namespace {

// Handles that PostMessageW reads as something other than one window: none
// (the calling thread's queue) and every top-level window.
bool NamesOneWindow(WindowHandle window) { return window != 0 && ToHwnd(window) != HWND_BROADCAST; }

}  // namespace

bool IsWindow(WindowHandle window) { return NamesOneWindow(window) && ::IsWindow(ToHwnd(window)) != FALSE; }

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    return NamesOneWindow(window) && PostMessageW(ToHwnd(window), message, wParam, lParam) != FALSE;
}

}  // namespace oskiva
