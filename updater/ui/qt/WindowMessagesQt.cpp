/*
 * Posted window messages on Qt rest on one process-wide, mutex-guarded map from handle to receiver
 * QObject. RegisterWindow and UnregisterWindow add and remove entries. PostWindowMessage looks the
 * handle up and, still under the lock, queues a WindowMessageEvent through Qt's event loop, so the
 * receiver handles it later on its own thread; an unknown handle makes the post return false.
 * MessageTarget ties one registration to its own lifetime and forwards each delivered message
 * event to a callback.
 */
#include "updater/ui/qt/QtWindowMessages.h"

#include <QCoreApplication>
#include <mutex>
#include <unordered_map>

namespace oskiva {

namespace {

// Live windows by handle. Posting holds the lock while it queues the event,
// and unregistering takes the same lock, so once a window has been removed no
// thread can queue anything more for its receiver.
class WindowRegistry {
public:
    static WindowRegistry& Instance() {
        static WindowRegistry registry;
        return registry;
    }

    WindowHandle Add(QObject* receiver) {
        std::lock_guard lock(mutex_);
        // Handles count up from 1, so a removed handle is not handed to a later window and 0 stays
        // free as the no-window value IsWindow rejects.
        const WindowHandle handle = nextHandle_++;
        windows_.emplace(handle, receiver);
        return handle;
    }

    void Remove(WindowHandle handle) {
        std::lock_guard lock(mutex_);
        windows_.erase(handle);
    }

    bool Contains(WindowHandle handle) {
        std::lock_guard lock(mutex_);
        return windows_.count(handle) != 0;
    }

    bool Post(WindowHandle handle, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(handle);
        if (it == windows_.end()) {
            return false;
        }
        // postEvent takes ownership of the event and queues it; the receiver gets it in
        // customEvent once its thread's event loop runs.
        QCoreApplication::postEvent(it->second, new WindowMessageEvent(message, wParam, lParam));
        return true;
    }

private:
    std::mutex mutex_;
    std::unordered_map<WindowHandle, QObject*> windows_;
    WindowHandle nextHandle_ = 1;
};

}  // namespace

WindowMessageEvent::WindowMessageEvent(std::uint32_t messageId, std::uintptr_t w, std::intptr_t l)
    : QEvent(EventType()), message(messageId), wParam(w), lParam(l) {}

QEvent::Type WindowMessageEvent::EventType() {
    // registerEventType runs only once, so every event carries the same type id that customEvent
    // compares against.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WindowHandle RegisterWindow(QObject* receiver) { return WindowRegistry::Instance().Add(receiver); }

void UnregisterWindow(WindowHandle window) { WindowRegistry::Instance().Remove(window); }

bool IsWindow(WindowHandle window) { return window != 0 && WindowRegistry::Instance().Contains(window); }

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    return WindowRegistry::Instance().Post(window, message, wParam, lParam);
}

MessageTarget::MessageTarget(QObject* parent, Handler handler)
    : QObject(parent), handler_(std::move(handler)), handle_(RegisterWindow(this)) {}

MessageTarget::~MessageTarget() { UnregisterWindow(handle_); }

void MessageTarget::customEvent(QEvent* event) {
    // Other custom events are ignored.
    if (event->type() == WindowMessageEvent::EventType()) {
        const auto* message = static_cast<WindowMessageEvent*>(event);
        handler_(message->message, message->wParam, message->lParam);
    }
}

}  // namespace oskiva
