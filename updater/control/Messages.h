// Posted window messages: how the worker threads reach the windows of the
// application without knowing them. The application hands the control layer a
// MessagePoster; tests hand it a recording one.
#pragma once

#include <cstdint>

namespace oskiva {

// An opaque window handle; 0 is no window.
using WindowHandle = std::uintptr_t;

inline constexpr std::uint32_t WM_APP = 0x8000;
inline constexpr std::uint32_t WM_DEVICE_NOTIFY = WM_APP + 1;    // device event kind, event value
inline constexpr std::uint32_t WM_UPDATE_PROGRESS = WM_APP + 2;  // overall percentage 0..100, 0
inline constexpr std::uint32_t WM_UPDATE_DONE = WM_APP + 3;      // 1 success / 0 failure, 0
inline constexpr std::uint32_t WM_DEVICE_STATE = WM_APP + 4;     // DetectResult 0, 1 or 2, 0

// Queues a message for a window; delivered later on the window's (UI) thread,
// in posting order. Safe to call from any thread. False when the window is gone.
class MessagePoster {
public:
    virtual ~MessagePoster() = default;
    virtual bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
};

}  // namespace oskiva
