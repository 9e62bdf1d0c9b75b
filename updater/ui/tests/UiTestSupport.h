// Helpers of the window tests.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <functional>

#include "updater/ui/DialogWindow.h"

namespace oskiva::test {

// Runs `whileOpen` from inside the dialog's own event loop, once it is shown,
// and returns DoModal's result.
inline int RunModal(DialogWindow& dialog, const std::function<void()>& whileOpen) {
    QTimer::singleShot(0, whileOpen);
    return dialog.DoModal();
}

// Handles everything queued so far, posted messages included.
inline void DeliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace oskiva::test
