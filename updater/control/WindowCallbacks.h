// The callbacks that the main window hands its workers: each turns a worker's
// report into a posted message, so the workers never touch a window.
#pragma once

#include <atomic>
#include <cstdint>

#include "updater/control/Messages.h"
#include "devicelib/Protocol.h"

namespace oskiva {

class CFirmUpdater;

// Where PostDeviceState posts: the main window.
struct DeviceStateTarget {
    MessagePoster* poster = nullptr;
    WindowHandle window = 0;
};

// The watcher's state callback: posts WM_DEVICE_STATE (state, 0) to the
// target's window. `context` is a DeviceStateTarget*; 0 posts nothing.
void PostDeviceState(DetectResult state, std::intptr_t context);

// Where ReportUpdateProgress posts, and the updater whose position it reads.
struct UpdateProgressTarget {
    MessagePoster* poster = nullptr;
    std::atomic<WindowHandle> progressWindow{0};  // set by the window thread, read by the updater
    const CFirmUpdater* updater = nullptr;
};

// The overall percentage of a value for the current image: each image has an
// equal share of the bar. Unsigned arithmetic; 0 when there are no images.
std::uint32_t OverallUpdatePercent(std::uint32_t value, std::uint32_t imageIndex, std::uint32_t imageCount);

// The progress callback of every plan entry: posts WM_UPDATE_PROGRESS
// (overall percentage, 0) to the progress window. `context` is an
// UpdateProgressTarget*; 0 posts nothing.
void ReportUpdateProgress(std::int32_t value, std::intptr_t context);

}  // namespace oskiva
