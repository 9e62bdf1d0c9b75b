// Helpers of the tests that drive the whole application: finding the windows
// that it opens by itself (licence, message boxes, About box) and acting on
// them from inside their own event loops.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "updater/ui/WinDefs.h"

namespace oskiva::test {

// The control `controlId` of a window that DialogWindow built (each control
// carries its id in this property).
inline QAbstractButton* FindButton(QWidget* window, int controlId) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->property("oskivaControlId").toInt() == controlId) {
            return button;
        }
    }
    return nullptr;
}

inline bool IsLicence(QWidget* window) { return window->findChild<QTextEdit*>() != nullptr; }
inline bool IsMessageBox(QWidget* window) { return qobject_cast<QMessageBox*>(window) != nullptr; }

// The licence's accept choice, then OK.
inline void AcceptLicence(QWidget* licence) {
    constexpr int kAccept = 1002;
    FindButton(licence, kAccept)->click();
    FindButton(licence, IDOK)->click();
}

// Runs `action` once on the first modal window for which `matches` holds, as
// soon as it shows. The look happens from the event loop, so it also runs
// inside the nested loop of the window itself. Nothing runs after the object
// is gone.
class WhenModal {
public:
    using Matcher = std::function<bool(QWidget*)>;
    using Action = std::function<void(QWidget*)>;

    WhenModal(Matcher matches, Action action) : matches_(std::move(matches)), action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(1);
    }
    WhenModal(const WhenModal&) = delete;
    WhenModal& operator=(const WhenModal&) = delete;

    bool Ran() const { return ran_; }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || !matches_(modal)) {
            return;
        }
        timer_.stop();
        ran_ = true;
        action_(modal);
    }

    Matcher matches_;
    Action action_;
    QTimer timer_;
    bool ran_ = false;
};

// Handles events until `done` holds; false only after a bound that a hung
// test alone reaches. A guard against hangs, not a timing assertion.
inline bool WaitUntil(const std::function<bool()>& done) {
    constexpr int kHangGuardMs = 60000;
    return QTest::qWaitFor(done, kHangGuardMs);
}

}  // namespace oskiva::test
