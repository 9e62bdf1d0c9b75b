// What the desktop shows beyond one window's own calls: the modal window in
// front (a dialog or a message box), the dialogs shown now, and the answer to
// an open message box. One implementation per backend; the window tests, the
// dialog-state snapshots and the screenshot walk use it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "updater/ui/DialogWindow.h"

namespace oskiva {

// The message box shown now.
struct MessageBoxView {
    std::string caption;
    std::string text;
    bool error = false;          // the error icon, else the information icon
    std::string okText;
    std::optional<std::string> cancelText;  // nothing when the box has no Cancel
    int defaultButton = 0;       // IDOK or IDCANCEL
};

// The modal window in front now: a dialog, a message box, or nothing.
struct ModalWindow {
    DialogWindow* dialog = nullptr;
    std::optional<MessageBoxView> messageBox;
    bool Exists() const { return dialog != nullptr || messageBox.has_value(); }
};
ModalWindow ActiveModal();

// Clicks IDOK or IDCANCEL of the open message box.
void AnswerMessageBox(int buttonId);

// The visible dialog windows other than `except`, front first.
std::vector<DialogWindow*> VisibleDialogs(const DialogWindow* except = nullptr);

}  // namespace oskiva
