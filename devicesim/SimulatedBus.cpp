#include "devicesim/SimulatedBus.h"

#include <algorithm>

namespace oskiva::sim {

SimulatedBus::SimulatedBus(const Clock& clock) : clock_(clock) {}

SimulatedDevice& SimulatedBus::Attach(DeviceOptions options) {
    auto device = SimulatedDevice::Make(clock_, std::move(options));
    std::lock_guard lock(mutex_);
    devices_.push_back({device, "1-" + std::to_string(++portsUsed_)});
    return *device;
}

void SimulatedBus::Detach(SimulatedDevice& device) {
    std::shared_ptr<SimulatedDevice> removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(devices_.begin(), devices_.end(),
                                     [&device](const Port& port) { return port.device.get() == &device; });
        if (it == devices_.end()) return;
        removed = it->device;
        detached_.push_back(*it);
        devices_.erase(it);
    }
    removed->Unplug(std::nullopt);
}

std::vector<SimulatedDevice*> SimulatedBus::Devices() const {
    std::lock_guard lock(mutex_);
    std::vector<SimulatedDevice*> devices;
    for (const auto& port : devices_) devices.push_back(port.device.get());
    return devices;
}

std::string SimulatedBus::AddressOf(const SimulatedDevice& device) const {
    std::lock_guard lock(mutex_);
    for (const auto* ports : {&devices_, &detached_})
        for (const auto& port : *ports)
            if (port.device.get() == &device) return port.address;
    return {};
}

std::vector<SimulatedBus::Port> SimulatedBus::Matching(std::int32_t vendorId, std::int32_t productId,
                                                       std::int32_t inputLength, std::int32_t outputLength) const {
    if (inputLength > 256 || outputLength > 256) return {};
    std::vector<Port> ports;
    {
        std::lock_guard lock(mutex_);
        ports = devices_;
    }
    // Matches takes the device's own lock, so it runs outside the bus's.
    std::erase_if(ports, [&](const Port& port) {
        return !port.device->Matches(vendorId, productId, inputLength, outputLength);
    });
    return ports;
}

std::unique_ptr<ReportTransport> SimulatedBus::Open(std::int32_t vendorId, std::int32_t productId,
                                                    std::int32_t inputLength, std::int32_t outputLength,
                                                    std::int32_t index) {
    if (index < 0) return nullptr;
    const auto ports = Matching(vendorId, productId, inputLength, outputLength);
    if (static_cast<std::size_t>(index) >= ports.size()) return nullptr;
    return ports[static_cast<std::size_t>(index)].device->Connect();
}

std::vector<FoundInterface> SimulatedBus::List(std::int32_t vendorId, std::int32_t productId,
                                               std::int32_t inputLength, std::int32_t outputLength) {
    std::vector<FoundInterface> found;
    for (const auto& port : Matching(vendorId, productId, inputLength, outputLength))
        found.push_back({port.address, port.device->SerialNumber()});
    return found;
}

std::unique_ptr<ReportTransport> SimulatedBus::OpenAt(std::int32_t vendorId, std::int32_t productId,
                                                      std::int32_t inputLength, std::int32_t outputLength,
                                                      const std::string& address) {
    for (const auto& port : Matching(vendorId, productId, inputLength, outputLength))
        if (port.address == address) return port.device->Connect();
    return nullptr;
}

}  // namespace oskiva::sim
