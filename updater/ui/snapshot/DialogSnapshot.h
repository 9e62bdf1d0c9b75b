// The dialog-state snapshot of the desktop now (see SnapshotFormat.h): every
// visible dialog with its caption and controls, the open message box, and
// where the progress window sits against the main window.
#pragma once

#include <string>

#include "updater/ui/DialogWindow.h"

namespace oskiva {

// The snapshot's text, one line each, windows by template id, each window's
// controls in creation order, the message box last. `mainWindow` and
// `progressWindow` (either may be null) name the pair whose frame tops are
// compared while both are visible.
std::string DialogSnapshot(const DialogWindow* mainWindow, const DialogWindow* progressWindow);

}  // namespace oskiva
