// The application's message boxes: captioned with the application caption
// (BuildAppCaption) and with OK and Cancel buttons that read texts 599 and
// 601, all in the given language. While a box is open it has a WindowHandle;
// posting WM_CLOSE to it closes the box as its Cancel button would (as OK
// when it has only OK).
#pragma once

#include <string>

#include "updater/app/UiLanguage.h"
#include "updater/control/Messages.h"
#include "updater/ui/WinDefs.h"

namespace oskiva {

class DialogWindow;

enum class MessageBoxIcon { Information, Error };
enum class MessageBoxButtons { Ok, OkCancel };

struct MessageBoxOptions {
    MessageBoxIcon icon = MessageBoxIcon::Information;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    int defaultButton = IDOK;  // or IDCANCEL
    // When given, holds the open box's handle from just before the box is
    // shown until it has closed, and 0 afterwards.
    WindowHandle* openBoxWindow = nullptr;
};

// Shows `text` (UTF-8) in a modal box in front of `owner` (none: centred on the
// screen) and waits until it closes. Returns IDOK or IDCANCEL, or 0 when the
// quit message ended the wait.
int ShowMessageBox(const DialogWindow* owner, UiLanguage language, const std::string& text,
                   const MessageBoxOptions& options = {});

}  // namespace oskiva
