// A simulated USB bus: the DeviceDiscovery on which simulated devices appear.
// Hand it to DetectDevice, DeviceChannel::Create, the device watcher or the
// application in place of the Linux HID discovery.
//
// Each device sits on a port of its own, numbered in attach order like the
// ports of a hub on bus 1 ("1-1", "1-2", ...); it keeps its port, and so its
// address, through every mode switch and restart.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/Transport.h"
#include "devicesim/SimulatedDevice.h"

namespace oskiva::sim {

class SimulatedBus final : public DeviceDiscovery {
public:
    // `clock` times every device of the bus; it must outlive the bus and every
    // transport opened on it.
    explicit SimulatedBus(const Clock& clock = RealClock());

    // Plugs in a new device (present at once, in options.mode). The reference
    // stays valid as long as the bus lives.
    SimulatedDevice& Attach(DeviceOptions options = {});
    // Takes a device off the bus for good (its open transports fail).
    void Detach(SimulatedDevice& device);
    // The devices attached, in attach order (the bus's enumeration order).
    std::vector<SimulatedDevice*> Devices() const;
    // The address of a device attached to this bus (also once detached).
    std::string AddressOf(const SimulatedDevice& device) const;

    // The discovery matching rule over the present devices, in attach order.
    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override;
    std::vector<FoundInterface> List(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                     std::int32_t outputLength) override;
    std::unique_ptr<ReportTransport> OpenAt(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                            std::int32_t outputLength, const std::string& address) override;

    const Clock& GetClock() const { return clock_; }

private:
    struct Port {
        std::shared_ptr<SimulatedDevice> device;
        std::string address;
    };
    // The present devices matching the ids and lengths, in enumeration order.
    std::vector<Port> Matching(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                               std::int32_t outputLength) const;

    const Clock& clock_;
    mutable std::mutex mutex_;
    int portsUsed_ = 0;
    std::vector<Port> devices_;
    std::vector<Port> detached_;  // kept alive for references held by tests
};

}  // namespace oskiva::sim
