// The worker that notices the device coming and going: five times a second it
// asks which identity the device shows on the bus and reports each change.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "updater/control/Thread.h"
#include "devicelib/Protocol.h"
#include "devicelib/Transport.h"

namespace oskiva {

// The device state that the watcher reported last: -1 before its first
// report, else a DetectResult. Written by the watcher thread (and by the
// owner while the watcher is idle), read by the updater and the owner.
class LastDeviceState {
public:
    static constexpr DetectResult kNothingYet = -1;

    DetectResult Get() const { return value_.load(); }
    void Set(DetectResult state) { value_.store(state); }

private:
    std::atomic<DetectResult> value_{kNothingYet};
};

// Receives each reported state on the watcher thread; must only post.
using DeviceStateCallback = void (*)(DetectResult state, std::intptr_t context);

class CDeviceWatcher : public Thread {
public:
    static constexpr Clock::Ms kPollInterval{200};

    // `discovery` is what the watcher probes; it and `clock` must outlive the watcher.
    explicit CDeviceWatcher(DeviceDiscovery& discovery, const Clock& clock = RealClock());
    ~CDeviceWatcher() override;

    // Set before Start, never while the thread runs.
    void SetStateCallback(DeviceStateCallback callback, std::intptr_t context);

    // Stops the thread (20 s), then sets the state to 0 and removes the
    // callback. A poll that Stop gave up on reports and stores nothing after this.
    void StopAndReset();

    // The state this watcher reported last; the owner hands it to the updater.
    LastDeviceState& LastState() { return lastDeviceState_; }
    const LastDeviceState& LastState() const { return lastDeviceState_; }

protected:
    std::uint32_t Run() override;
    // Posts the quit message, so the thread ends without a further poll.
    void RequestStop() override;

private:
    void Poll(std::uint64_t generation);

    DeviceDiscovery& discovery_;
    LastDeviceState lastDeviceState_;

    // Orders the reports against StopAndReset: a report is stored and sent
    // under it, and StopAndReset retires the run under it.
    std::mutex lock_;
    DeviceStateCallback callback_ = nullptr;
    std::intptr_t context_ = 0;
    std::uint64_t generation_ = 0;  // runs of an older generation are retired
};

}  // namespace oskiva
