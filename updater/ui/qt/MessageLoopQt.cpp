#include "updater/ui/MessageLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace oskiva {

namespace {

struct QuitState {
    bool posted = false;
    bool delivered = false;  // an event loop has already been told to exit
    int exitCode = 0;
};

QuitState& State() {
    static QuitState state;
    return state;
}

QEvent::Type QuitEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Receives the queued quit event; a child of the application object.
class QuitReceiver final : public QObject {
public:
    using QObject::QObject;

protected:
    void customEvent(QEvent* event) override {
        if (event->type() == QuitEventType()) {
            State().delivered = true;
            QCoreApplication::exit(State().exitCode);
        }
    }
};

QObject* Receiver() {
    static QPointer<QuitReceiver> receiver;
    if (receiver.isNull()) {
        receiver = new QuitReceiver(QCoreApplication::instance());
    }
    return receiver.data();
}

// Low priority: everything queued before the quit is handled first.
void QueueQuitEvent() {
    QCoreApplication::postEvent(Receiver(), new QEvent(QuitEventType()), Qt::LowEventPriority);
}

}  // namespace

void PostQuitMessage(int exitCode) {
    QuitState& state = State();
    state.exitCode = exitCode;
    if (!state.posted) {
        state.posted = true;
        QueueQuitEvent();
    }
}

int RunMessageLoop() {
    QuitState& state = State();
    if (state.delivered) {
        // A nested loop took the quit before this loop ran; queue it again so
        // that this loop starts (which clears the toolkit's exit flag) and ends.
        QueueQuitEvent();
    }
    const int loopCode = QCoreApplication::exec();
    const int exitCode = state.posted ? state.exitCode : loopCode;
    state = QuitState{};
    return exitCode;
}

bool IsQuitPosted() { return State().posted; }

}  // namespace oskiva
