/*
 * Builds the text snapshot of what the desktop shows now. It takes the visible dialogs, orders
 * them by template id, and writes a window line with the caption plus one line per control with
 * text, visibility, enabled and bold state and text colour. Then it adds the progress-window line
 * when both named windows are shown, and the message box line when one is in front. Quoting and
 * the "-px" field name follow SnapshotFormat, so a later comparison drops the offset value.
 */
#include "updater/ui/snapshot/DialogSnapshot.h"

#include <algorithm>
#include <cstdio>

#include "updater/ui/snapshot/DesktopView.h"
#include "updater/ui/snapshot/SnapshotFormat.h"

namespace oskiva {

namespace {

using snapshot::Quoted;

// A window without a template is written and sorted as id 0.
int TemplateIdOf(const DialogWindow& window) { return window.Template() ? window.Template()->id : 0; }

std::string ColorField(const std::optional<Rgb>& color) {
    if (!color) {
        return "none";
    }
    // Six hex digits plus the terminator; e.g. red 255, green 0, blue 16 gives "ff0010".
    char hex[7];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", color->red, color->green, color->blue);
    return hex;
}

std::string Flag(bool on) { return on ? "1" : "0"; }

std::string WindowLines(const DialogWindow& window) {
    const std::string windowId = std::to_string(TemplateIdOf(window));
    std::string lines = "window " + windowId + " caption " + Quoted(window.GetWindowText()) + '\n';
    for (const int id : window.ItemIds()) {
        lines += "control " + windowId + ' ' + std::to_string(id) + " text " + Quoted(window.GetDlgItemText(id)) +
                 " visible " + Flag(window.IsItemVisible(id)) + " enabled " + Flag(window.IsItemEnabled(id)) +
                 " bold " + Flag(window.IsItemBold(id)) + " color " + ColorField(window.ItemTextColor(id)) + '\n';
    }
    return lines;
}

std::string MessageBoxLine(const MessageBoxView& box) {
    std::string line = "messagebox caption " + Quoted(box.caption) + " text " + Quoted(box.text) + " icon " +
                       (box.error ? "error" : "information") + " buttons " + Quoted(box.okText);
    if (box.cancelText) {
        line += ' ' + Quoted(*box.cancelText);
    }
    return line + " default " + (box.defaultButton == IDCANCEL ? "cancel" : "ok") + '\n';
}

bool IsShown(const DialogWindow* window) { return window != nullptr && window->IsWindowVisible(); }

}  // namespace

std::string DialogSnapshot(const DialogWindow* mainWindow, const DialogWindow* progressWindow) {
    std::vector<DialogWindow*> windows = VisibleDialogs();
    // stable_sort keeps the front-first order of VisibleDialogs among windows with the same
    // template id.
    std::stable_sort(windows.begin(), windows.end(), [](const DialogWindow* a, const DialogWindow* b) {
        return TemplateIdOf(*a) < TemplateIdOf(*b);
    });
    std::string text;
    for (const DialogWindow* window : windows) {
        text += WindowLines(*window);
    }
    if (IsShown(mainWindow) && IsShown(progressWindow)) {
        // A positive offset means the progress frame sits lower; e.g. tops 120 and 100 give offset
        // 20 and level 0. Only the level flag survives comparison; the -px value is dropped.
        const int offset = progressWindow->GetWindowRect().top - mainWindow->GetWindowRect().top;
        text += "progress-top level " + Flag(offset == 0) + " offset-px " + std::to_string(offset) + '\n';
    }
    if (const ModalWindow modal = ActiveModal(); modal.messageBox) {
        text += MessageBoxLine(*modal.messageBox);
    }
    return text;
}

}  // namespace oskiva
