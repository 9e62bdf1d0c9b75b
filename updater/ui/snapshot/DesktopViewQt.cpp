// The desktop on Qt: the application's modal widget and its top-level
// dialogs.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "updater/ui/WinDefs.h"
#include "updater/ui/qt/NativeDialog.h"
#include "updater/ui/snapshot/DesktopView.h"

namespace oskiva {

namespace {

// Reads the box's caption, text, icon and buttons; the OK button is dereferenced unchecked, so the
// box must have one.
MessageBoxView ViewOf(QMessageBox& box) {
    MessageBoxView view;
    view.caption = box.windowTitle().toStdString();
    view.text = box.text().toStdString();
    view.error = box.icon() == QMessageBox::Critical;
    view.okText = box.button(QMessageBox::Ok)->text().toStdString();
    if (const QAbstractButton* cancel = box.button(QMessageBox::Cancel)) {
        view.cancelText = cancel->text().toStdString();
    }
    view.defaultButton = box.defaultButton() == box.button(QMessageBox::Cancel) ? IDCANCEL : IDOK;
    return view;
}

}  // namespace

ModalWindow ActiveModal() {
    ModalWindow modal;
    // A modal widget that exists but is hidden counts as no modal window.
    QWidget* widget = QApplication::activeModalWidget();
    if (widget == nullptr || !widget->isVisible()) {
        return modal;
    }
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        modal.messageBox = ViewOf(*box);
    } else if (const auto* native = dynamic_cast<NativeDialog*>(widget)) {
        modal.dialog = native->Owner();
    }
    return modal;
}

void AnswerMessageBox(int buttonId) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && box->isVisible()) {
        // click() acts as a user's click and closes the box with that answer; any id other than
        // IDCANCEL presses OK.
        box->button(buttonId == IDCANCEL ? QMessageBox::Cancel : QMessageBox::Ok)->click();
    }
}

std::vector<DialogWindow*> VisibleDialogs(const DialogWindow* except) {
    std::vector<DialogWindow*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* native = dynamic_cast<NativeDialog*>(widget);
        // Dialogs with no owning DialogWindow, or the excluded one, are skipped.
        if (native != nullptr && native->isVisible() && native->Owner() != nullptr && native->Owner() != except) {
            dialogs.push_back(native->Owner());
        }
    }
    return dialogs;
}

}  // namespace oskiva
