// A discovery that sees one device only: the one at a given address. Open's
// index 0 is that device's first matching interface, so everything written for
// "the first device found" (the probe, a channel, the watcher, a connection)
// follows one device of several, across its mode switches, when handed this.
#pragma once

#include <algorithm>
#include <string>
#include <utility>

#include "devicelib/Transport.h"

namespace oskiva {

class AddressedDiscovery final : public DeviceDiscovery {
public:
    // `inner` must outlive this discovery.
    AddressedDiscovery(DeviceDiscovery& inner, std::string address) : inner_(inner), address_(std::move(address)) {}

    const std::string& Address() const { return address_; }

    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override {
        if (index != 0) return nullptr;
        return inner_.OpenAt(vendorId, productId, inputLength, outputLength, address_);
    }
    std::vector<FoundInterface> List(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                     std::int32_t outputLength) override {
        auto found = inner_.List(vendorId, productId, inputLength, outputLength);
        std::erase_if(found, [this](const FoundInterface& f) { return f.address != address_; });
        return found;
    }
    std::unique_ptr<ReportTransport> OpenAt(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                            std::int32_t outputLength, const std::string& address) override {
        if (address != address_) return nullptr;
        return inner_.OpenAt(vendorId, productId, inputLength, outputLength, address_);
    }

private:
    DeviceDiscovery& inner_;
    const std::string address_;
};

}  // namespace oskiva
