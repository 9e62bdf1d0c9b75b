// Posted window messages. A WindowHandle is a window of the platform (on
// Win32 the HWND's value); posting queues the message for the window's
// thread, so messages reach it in posting order from any thread, and a post
// to a window that no longer exists is dropped (the post returns false).
#pragma once

#include <cstdint>

#include "updater/control/Messages.h"

namespace oskiva {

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

}  // namespace oskiva
