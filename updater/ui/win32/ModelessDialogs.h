// The modeless dialogs that the application's message loop serves: their
// keyboard messages (Tab, Enter, Esc, mnemonics) go through the dialog
// manager before they are dispatched. A dialog window adds itself when it is
// created and removes itself when it is destroyed; UI thread only.
#pragma once

#include "updater/control/Messages.h"

namespace oskiva {

void AddModelessDialog(WindowHandle dialog);
void RemoveModelessDialog(WindowHandle dialog);

}  // namespace oskiva
