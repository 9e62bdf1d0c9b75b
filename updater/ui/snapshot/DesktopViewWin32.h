// The desktop on Win32 as the test driver needs it beyond DesktopView.h: the
// dialog manager's windows and the open message box among the thread's
// windows.
#pragma once

#include "updater/ui/win32/WindowsApi.h"

namespace oskiva {

// True for a window of the dialog manager's class: our dialogs and the
// system's message boxes.
bool IsDialogManagerWindow(HWND window);

// The message box shown now by this thread; nullptr when there is none.
HWND OpenMessageBox();

}  // namespace oskiva
