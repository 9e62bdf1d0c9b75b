// Finding the device among the Windows HID interfaces and opening it.
//
// Interfaces are taken in enumeration order; Windows presents each top-level
// collection of a device as an interface of its own. An interface is judged
// once it is open, from its attributes (vendor and product id) and its
// capabilities (report lengths). A requested length of 64 matches an interface
// whose reports of that kind are 65 bytes long with their report ID, and 0
// matches only an interface without reports of that kind. Vendor and product 0
// take every interface that can be opened and described, whatever its ids and
// lengths. The index counts matching interfaces.
//
// An interface's address is the location path of the USB device it belongs
// to ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)"): the hub ports it is
// plugged into, which stay the same when the device comes back under another
// product id, where the interface's own instance id changes. An interface with
// no USB device above it is addressed by its device path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/Transport.h"
#include "devicelib/transport/WinHidApi.h"

namespace oskiva {

class WinHidDiscovery final : public DeviceDiscovery {
public:
    // `api` must outlive the discovery.
    explicit WinHidDiscovery(WinHidApi& api) : api_(api) {}

    // Lengths are data bytes per report (0 to 256); anything else fails at once.
    // The matching interface stays open as the transport; the others are closed.
    // Safe to call from several threads at a time.
    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId,
                                          std::int32_t inputLength, std::int32_t outputLength,
                                          std::int32_t index) override;
    // One entry per matching interface, like Open's index.
    std::vector<FoundInterface> List(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                     std::int32_t outputLength) override;
    std::unique_ptr<ReportTransport> OpenAt(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                            std::int32_t outputLength, const std::string& address) override;

private:
    template <typename Visit>
    void ForEachMatch(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                      std::int32_t outputLength, Visit visit);
    std::string AddressOf(const std::wstring& path);

    WinHidApi& api_;
};

}  // namespace oskiva
