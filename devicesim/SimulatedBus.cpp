#include "devicesim/SimulatedBus.h"

#include <algorithm>

namespace oskiva::sim {

SimulatedBus::SimulatedBus(const Clock& clock) : clock_(clock) {}

SimulatedDevice& SimulatedBus::Attach(DeviceOptions options) {
    auto device = SimulatedDevice::Make(clock_, std::move(options));
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
    return *device;
}

void SimulatedBus::Detach(SimulatedDevice& device) {
    std::shared_ptr<SimulatedDevice> removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(devices_.begin(), devices_.end(),
                                     [&device](const auto& d) { return d.get() == &device; });
        if (it == devices_.end()) return;
        removed = *it;
        devices_.erase(it);
        detached_.push_back(removed);
    }
    removed->Unplug(std::nullopt);
}

std::vector<SimulatedDevice*> SimulatedBus::Devices() const {
    std::lock_guard lock(mutex_);
    std::vector<SimulatedDevice*> devices;
    for (const auto& d : devices_) devices.push_back(d.get());
    return devices;
}

std::unique_ptr<ReportTransport> SimulatedBus::Open(std::int32_t vendorId, std::int32_t productId,
                                                    std::int32_t inputLength, std::int32_t outputLength,
                                                    std::int32_t index) {
    if (inputLength > 256 || outputLength > 256 || index < 0) return nullptr;
    std::vector<std::shared_ptr<SimulatedDevice>> devices;
    {
        std::lock_guard lock(mutex_);
        devices = devices_;
    }
    std::int32_t seen = 0;
    for (const auto& device : devices) {
        if (!device->Matches(vendorId, productId, inputLength, outputLength)) continue;
        if (seen == index) return device->Connect();
        ++seen;
    }
    return nullptr;
}

}  // namespace oskiva::sim
