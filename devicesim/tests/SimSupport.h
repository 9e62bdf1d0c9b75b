// Shared pieces of the simulated device's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devicelib/DeviceChannel.h"
#include "devicesim/SimulatedBus.h"

namespace oskiva::sim::test {

// Polls the bus (real time, at most `limit`) until DetectDevice gives `wanted`.
inline bool WaitForDetect(DeviceDiscovery& bus, DetectResult wanted,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (DetectDevice(bus) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The events a channel raised, thread-safe.
class EventLog {
public:
    EventCallback Callback() {
        return [this](std::int32_t kind, std::int32_t value) {
            std::lock_guard lock(mutex_);
            events_.emplace_back(kind, value);
        };
    }
    std::vector<std::pair<int, int>> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int Count(int kind) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& e : events_) n += e.first == kind;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int>> events_;
};

inline std::string GetVersion(DeviceChannel& channel, int type, std::int32_t* result = nullptr) {
    CommandParams params;
    params.block[0] = static_cast<std::uint8_t>(type);
    const std::int32_t status = channel.Execute(REQ_GET_VERSION, &params);
    if (result != nullptr) *result = status;
    if (status != RES_OK) return {};
    return std::string(reinterpret_cast<const char*>(&params.block[4]));
}

inline std::int32_t SetMode(DeviceChannel& channel, int value) {
    CommandParams params;
    params.block[0] = static_cast<std::uint8_t>(value);
    return channel.Execute(REQ_SET_MODE, &params);
}

inline std::int32_t TransferImage(DeviceChannel& channel, const std::vector<std::uint8_t>& image,
                                  ProgressCallback progress = nullptr, std::intptr_t user = 0) {
    CommandParams params;
    params.image = image.data();
    params.imageLength = static_cast<std::uint32_t>(image.size());
    params.progress = progress;
    params.userValue = user;
    return channel.Execute(REQ_FIRMWARE_TRANSFER, &params);
}

}  // namespace oskiva::sim::test
