// The modeless dialogs that the application's message loop serves: their
// keyboard messages (Tab, Enter, Esc, mnemonics) go through the dialog
// manager before they are dispatched. A dialog window adds itself when it is
// created and removes itself when it is destroyed; UI thread only.
#pragma once

#include "updater/control/Messages.h"
#include "updater/ui/win32/WindowsApi.h"

namespace oskiva {

void AddModelessDialog(WindowHandle dialog);
void RemoveModelessDialog(WindowHandle dialog);

// A message for `dialog` or one of its controls, seen before the dialog
// manager: when `dialog` is a DialogWindow's, it takes Enter and Esc by the
// framework's rules, the window's shortcuts, and the user's input while the
// window is disabled. True when the message is taken. Defined by the dialog
// window's backend (DialogWindowWin32.cpp).
bool PreTranslateDialogMessage(HWND dialog, MSG& message);

}  // namespace oskiva
