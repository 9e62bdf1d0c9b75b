#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "updater/ui/UiTimer.h"

namespace oskiva {

// The timer belongs to the application object, so that it goes with the
// application even when the UiTimer outlives it.
struct UiTimer::State {
    QPointer<QTimer> timer = new QTimer(QCoreApplication::instance());
};

UiTimer::UiTimer(int milliseconds, std::function<void()> tick) : state_(std::make_unique<State>()) {
    QObject::connect(state_->timer, &QTimer::timeout, std::move(tick));
    state_->timer->start(milliseconds);
}

UiTimer::~UiTimer() { delete state_->timer.data(); }

void UiTimer::Stop() {
    if (!state_->timer.isNull()) {
        state_->timer->stop();
    }
}

}  // namespace oskiva
