// Posted window messages on Qt: every window that can receive messages has a
// WindowHandle in a registry of live windows. Posting looks the handle up and
// queues a WindowMessageEvent for the window's receiver, so messages reach the
// UI thread in posting order from any thread, and a post to a window that no
// longer exists is dropped (the post returns false). A receiver's pending
// messages are discarded with it.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>

#include "updater/control/Messages.h"

namespace oskiva {

// The event that carries a posted message.
class WindowMessageEvent final : public QEvent {
public:
    WindowMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    static QEvent::Type EventType();

    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// Registers `receiver` (a QObject living on the UI thread) and returns its new
// handle; handles are never reused. Call on the UI thread.
WindowHandle RegisterWindow(QObject* receiver);

// Removes a handle; later posts to it are dropped. Call on the UI thread
// before the receiver is destroyed.
void UnregisterWindow(WindowHandle window);

// True while the handle belongs to a live window.
bool IsWindow(WindowHandle window);

// Queues a message for the window; any thread. False when the window is gone.
bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);

// The MessagePoster that the worker threads are given.
class WindowMessagePoster final : public MessagePoster {
public:
    bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) override;
};

// A QObject that owns a handle for its lifetime and hands each posted message
// to a function; used by windows that are not dialogs (message boxes).
class MessageTarget final : public QObject {
public:
    using Handler = std::function<void(std::uint32_t, std::uintptr_t, std::intptr_t)>;

    MessageTarget(QObject* parent, Handler handler);
    ~MessageTarget() override;

    WindowHandle Handle() const { return handle_; }

protected:
    void customEvent(QEvent* event) override;

private:
    Handler handler_;
    WindowHandle handle_;
};

}  // namespace oskiva
