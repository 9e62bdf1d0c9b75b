// Posted window messages: every window that can receive messages has a
// WindowHandle. Posting queues the message for the window, so messages reach
// the UI thread in posting order from any thread, and a post to a window that
// no longer exists is dropped (the post returns false). A window's pending
// messages are discarded with it. Each backend keeps its own registry of live
// windows.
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
