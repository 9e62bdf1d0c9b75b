/*
 * Shows a modal message box owned by a dialog's window, with OK and optionally Cancel, labelled in
 * the caller's language. While the box runs, OpenBoxRecord publishes the box's message handle
 * through the options, so a WM_CLOSE posted to that handle presses the escape button. The result
 * is IDOK, IDCANCEL or 0.
 */
#include "updater/ui/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include "updater/ui/qt/NativeDialog.h"
#include "updater/ui/qt/QtText.h"
#include "updater/ui/WinDefs.h"
#include "updater/ui/qt/QtWindowMessages.h"
#include "updater/app/TextIds.h"

namespace oskiva {

namespace {

QMessageBox::Icon QtIcon(MessageBoxIcon icon) {
    return icon == MessageBoxIcon::Error ? QMessageBox::Critical : QMessageBox::Information;
}

// Keeps the caller's open-box handle while the box is shown.
class OpenBoxRecord {
public:
    // Writes the handle at construction and clears it to 0 at destruction, so the caller's record
    // is valid only while exec runs; a null record is skipped.
    OpenBoxRecord(WindowHandle* record, WindowHandle box) : record_(record) {
        if (record_ != nullptr) {
            *record_ = box;
        }
    }
    ~OpenBoxRecord() {
        if (record_ != nullptr) {
            *record_ = 0;
        }
    }
    OpenBoxRecord(const OpenBoxRecord&) = delete;
    OpenBoxRecord& operator=(const OpenBoxRecord&) = delete;

private:
    WindowHandle* record_;
};

}  // namespace

int ShowMessageBox(const DialogWindow* owner, UiLanguage language, const std::string& text,
                   const MessageBoxOptions& options) {
    QMessageBox box(QtIcon(options.icon), AppCaption(language), ToQString(text));
    // Plain text, so markup in the message is shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(LoadUiText(language, TEXT_OK));
    QPushButton* cancel = nullptr;
    if (options.buttons == MessageBoxButtons::OkCancel) {
        cancel = box.addButton(QMessageBox::Cancel);
        cancel->setText(LoadUiText(language, TEXT_CANCEL));
    }
    // Cancel is the default only when asked for and present; otherwise OK is the default.
    box.setDefaultButton(options.defaultButton == IDCANCEL && cancel != nullptr ? cancel : ok);
    // With no Cancel button, Escape or a posted WM_CLOSE presses OK and the result is IDOK.
    QPushButton* escape = cancel != nullptr ? cancel : ok;
    box.setEscapeButton(escape);
    // Both native windows are created first, because windowHandle() stays null until then.
    if (QWidget* ownerWidget = owner != nullptr ? WidgetOf(*owner) : nullptr) {
        ownerWidget->winId();
        box.winId();
        box.windowHandle()->setTransientParent(ownerWidget->windowHandle());
    }
    // WM_CLOSE posted to the box presses its escape button.
    auto* target = new MessageTarget(&box, [escape](std::uint32_t message, std::uintptr_t, std::intptr_t) {
        if (message == WM_CLOSE) {
            escape->click();
        }
    });
    const OpenBoxRecord record(options.openBoxWindow, target->Handle());
    box.exec();
    // Anything else, such as no button pressed, gives 0.
    if (box.clickedButton() == ok) {
        return IDOK;
    }
    return box.clickedButton() == cancel && cancel != nullptr ? IDCANCEL : 0;
}

}  // namespace oskiva
