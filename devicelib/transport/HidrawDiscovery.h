// Finding the device among the hidraw interfaces of the system and opening it.
//
// Interfaces are taken in the order of their node numbers (hidraw0, hidraw1,
// hidraw2, ...), and within an interface its top-level collections in
// descriptor order: a collection is what the device's Windows counterpart sees
// as an interface of its own. Each node is judged from sysfs without opening
// it: the ids from device/uevent (HID_ID=bus:vendor:product) and the report
// lengths of each collection from device/report_descriptor. A requested length
// of 64 matches a collection whose largest report of that kind carries 64 data
// bytes, and 0 matches only a collection without reports of that kind. Vendor
// and product 0 take every collection of every interface that can be opened,
// whatever its ids and lengths. The index counts matching collections.
//
// An interface's address is the port path of the USB device it belongs to
// ("1-2.3"), with the device's serial number when it has one; an interface not
// on USB is addressed by its node name ("hidraw4").
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicelib/Diagnostics.h"
#include "devicelib/Transport.h"

namespace oskiva {

// Where the interfaces are looked up; tests point both at a fake tree.
struct HidrawRoots {
    std::string sysfs = "/sys/class/hidraw";
    std::string dev = "/dev";
};

// The name of the udev rule that grants the logged-in user the device's nodes.
inline constexpr const char* kUdevRuleName = "70-oskiva-fw-updater.rules";

class HidrawDiscovery final : public DeviceDiscovery {
public:
    // Interfaces that match but may not be opened are named on `diagnostics`
    // (standard error unless the application hands its own; null: nowhere),
    // once per node and process. The sink must outlive the discovery.
    explicit HidrawDiscovery(HidrawRoots roots = {}, DiagnosticSink* diagnostics = &StandardErrorDiagnostics());

    // Lengths are data bytes per report (0 to 256); anything else fails at once.
    // Safe to call from several threads at a time; allocates only once the ids match.
    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId,
                                          std::int32_t inputLength, std::int32_t outputLength,
                                          std::int32_t index) override;
    // One entry per matching collection, like Open's index.
    std::vector<FoundInterface> List(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                     std::int32_t outputLength) override;
    std::unique_ptr<ReportTransport> OpenAt(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                            std::int32_t outputLength, const std::string& address) override;

private:
    template <typename Visit>
    bool ForEachMatch(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                      std::int32_t outputLength, Visit visit);
    FoundInterface PlaceOf(std::uint32_t node) const;

    // The ids of an interface, remembered with the inode number of its sysfs
    // entry. sysfs numbers every entry afresh when a device is added, so a
    // node number that a new device reuses comes with a new inode and misses.
    struct CachedIds {
        std::uint64_t inode = 0;  // 0: empty
        std::uint32_t node = 0;
        std::uint32_t vendor = 0;
        std::uint32_t product = 0;
    };
    static constexpr std::size_t kCacheSlots = 64;  // the kernel's number of hidraw minors

    bool IdsMatch(int sysfs, std::uint32_t node, std::uint64_t inode, std::uint32_t vendor, std::uint32_t product);

    HidrawRoots roots_;
    DiagnosticSink* diagnostics_;
    std::mutex cacheMutex_;
    std::array<CachedIds, kCacheSlots> idCache_{};
};

}  // namespace oskiva
