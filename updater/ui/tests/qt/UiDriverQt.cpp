// The test driver on Qt: QTest's keys and mouse, Qt's event loop, and the
// modal widget in front.
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "updater/ui/qt/NativeDialog.h"
#include "updater/ui/qt/QtText.h"
#include "updater/ui/tests/UiDriver.h"
#include "updater/ui/WinDefs.h"

namespace oskiva::test {

namespace {

// Qt's offscreen platform unless the run asks for another, so that the
// windows can be built and driven without a display; set before main makes
// the application object.
[[maybe_unused]] const bool kOffscreenPlatform = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

// Maps the driver's keys to Qt keys; a value outside the switch gives Qt::Key_unknown.
Qt::Key QtKey(Key key) {
    switch (key) {
        case Key::Enter:
            return Qt::Key_Return;
        case Key::Escape:
            return Qt::Key_Escape;
        case Key::Space:
            return Qt::Key_Space;
        case Key::Tab:
            return Qt::Key_Tab;
        case Key::F1:
            return Qt::Key_F1;
    }
    return Qt::Key_unknown;
}

NativeDialog* NativeOf(const DialogWindow& window) { return window.Native(); }

// Gives the message box in front, or null when the active modal widget is not a visible
// QMessageBox.
QMessageBox* OpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible() ? box : nullptr;
}

}  // namespace

// Passes the text through ToQString and back, so tests compare against text as converted for Qt.
std::string AsShown(const std::string& text) { return ToQString(text).toStdString(); }

// Sends the posted events first, then lets the event loop handle whatever those produced.
void DeliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// qWaitFor keeps processing events while it polls; the result is false only after 60 seconds
// without done becoming true.
bool WaitUntil(const std::function<bool()>& done) {
    constexpr int kHangGuardMs = 60000;
    return QTest::qWaitFor(done, kHangGuardMs);
}

void RunSoon(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// The action is queued before DoModal starts, so the zero-delay timer fires inside the dialog's
// modal loop; the action must end the dialog, or DoModal does not return.
int RunModal(DialogWindow& dialog, const std::function<void()>& whileOpen) {
    RunSoon(whileOpen);
    return dialog.DoModal();
}

void PressKey(DialogWindow& window, Key key) {
    QWidget* focused = NativeOf(window)->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : NativeOf(window), QtKey(key));
}

void PressKeyOn(DialogWindow& window, int controlId, Key key) {
    // Focus moves to the control first, as it would for a user, before the key goes straight to
    // it.
    window.GotoDlgCtrl(controlId);
    QTest::keyClick(NativeOf(window)->Control(controlId), QtKey(key));
}

void MouseClick(DialogWindow& window, int controlId) {
    QTest::mouseClick(NativeOf(window)->Control(controlId), Qt::LeftButton);
}

void PressCloseBox(DialogWindow& window) {
    // Sent synchronously, so the dialog's close handling has run by the time this returns.
    QCloseEvent event;
    QApplication::sendEvent(NativeOf(window), &event);
}

void Activate(DialogWindow& window) {
    window.ShowWindow(true);
    NativeOf(window)->activateWindow();
    QApplication::setActiveWindow(NativeOf(window));
}

bool IsActiveWindow(const DialogWindow& window) {
    return NativeOf(window) != nullptr && NativeOf(window)->isActiveWindow();
}

bool IsShownModal(const DialogWindow& window) {
    return NativeOf(window) != nullptr && NativeOf(window)->isVisible() && NativeOf(window)->isModal();
}

void Paint(DialogWindow& window) { NativeOf(window)->grab(); }

bool IsDrawnGrey(DialogWindow& window, int controlId) {
    // Paints first so the palette reflects the current state, then compares the control's text
    // colour in its current group with the window's disabled text colour.
    Paint(window);
    const QWidget* control = NativeOf(window)->Control(controlId);
    return control->palette().color(control->palette().currentColorGroup(), QPalette::WindowText) ==
           NativeOf(window)->palette().color(QPalette::Disabled, QPalette::WindowText);
}

Size ClientSize(const DialogWindow& window) { return FromQSize(NativeOf(window)->size()); }

int TextWidth(const DialogWindow& window, int controlId, const std::string& text) {
    // Measured in the control's own font, which may differ from the dialog's, as it does for bold
    // items.
    return QFontMetrics(NativeOf(window)->Control(controlId)->font()).horizontalAdvance(QString::fromStdString(text));
}

void PressKeyOnMessageBox(Key key) {
    if (QMessageBox* box = OpenBox()) {
        QTest::keyClick(box, QtKey(key));
    }
}

}  // namespace oskiva::test
