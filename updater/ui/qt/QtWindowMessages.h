// Posted window messages on Qt: a registry of live windows by handle. Posting
// looks the handle up and queues a WindowMessageEvent for the window's
// receiver (a QObject on the UI thread).
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>

#include "updater/ui/WindowMessages.h"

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
