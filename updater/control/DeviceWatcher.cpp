#include "updater/control/DeviceWatcher.h"

#include "devicelib/DeviceChannel.h"

namespace oskiva {

CDeviceWatcher::CDeviceWatcher(DeviceDiscovery& discovery, const Clock& clock)
    : Thread(clock), discovery_(discovery) {}

CDeviceWatcher::~CDeviceWatcher() {
    StopAndReset();
    StopAndWaitForEnd();
}

void CDeviceWatcher::SetStateCallback(DeviceStateCallback callback, std::intptr_t context) {
    std::lock_guard lock(lock_);
    callback_ = callback;
    context_ = context;
}

void CDeviceWatcher::StopAndReset() {
    Stop(kStopTimeoutMs);
    std::lock_guard lock(lock_);
    ++generation_;
    lastDeviceState_.Set(DETECT_NONE);
    callback_ = nullptr;
    context_ = 0;
}

void CDeviceWatcher::RequestStop() {
    if (!PostThreadMessage(WM_QUIT)) running_.store(0);
}

std::uint32_t CDeviceWatcher::Run() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(lock_);
        generation = generation_;
    }
    for (;;) {
        const bool messageWaiting = WaitForThreadMessage(kPollInterval);
        const bool lastPass = running_.load() == 0;
        if (!messageWaiting) Poll(generation);
        while (const auto message = TakeThreadMessage()) {
            if (*message == WM_QUIT) {
                running_.store(0);
                return 0;
            }
            // No other message has a handler on this thread.
        }
        if (lastPass) return 0;
    }
}

void CDeviceWatcher::Poll(std::uint64_t generation) {
    const DetectResult state = DetectDevice(discovery_);

    std::lock_guard lock(lock_);
    if (generation != generation_) return;
    const DetectResult last = lastDeviceState_.Get();
    if (state == last) return;
    // A device that changed identity between two polls is first reported as
    // gone, and under its new identity at the next poll, so the owner closes
    // the old connection before it opens the new one.
    const bool wasPresent = last != DETECT_NONE && last != LastDeviceState::kNothingYet;
    const DetectResult reported = wasPresent ? DETECT_NONE : state;
    lastDeviceState_.Set(reported);
    if (callback_ != nullptr) callback_(reported, context_);
}

}  // namespace oskiva
