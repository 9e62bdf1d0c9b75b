// The two narrow interfaces that carry the framing: one open report transport,
// and the discovery that opens one. The Linux HID transport and the simulated
// bus both implement them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/Protocol.h"

namespace oskiva {

// One open device interface moving whole 64-byte frames (the report data after
// the report ID). A read and a write may run at the same time on two threads.
class ReportTransport {
public:
    virtual ~ReportTransport() = default;

    // Sends one output report carrying `frame`; false when it did not go out
    // within `timeoutMs` milliseconds or the device is gone.
    virtual bool WriteReport(const Frame& frame, int timeoutMs) = 0;
    // Reads one input report into `frame`, waiting without limit; false when the
    // device is gone or the read was cancelled.
    virtual bool ReadReport(Frame& frame) = 0;
    // Makes a waiting ReadReport return false promptly; later reads and writes fail.
    virtual void CancelRead() = 0;
};

// Where a matching interface sits on the bus. The address names the port the
// device is plugged into (on USB the bus and the chain of hub ports), so it
// stays the same when the device leaves and comes back under another product
// id, as it does on every mode switch.
struct FoundInterface {
    std::string address;
    std::string serialNumber;  // empty when the device reports none

    bool operator==(const FoundInterface&) const = default;
};

// Finds and opens device interfaces. Lengths are data bytes per report, without
// the report ID; 0 for a length means "no reports of that kind".
class DeviceDiscovery {
public:
    virtual ~DeviceDiscovery() = default;

    // Opens the index-th interface matching the ids and lengths (vendorId and
    // productId both 0 match every interface), or returns nothing.
    virtual std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId,
                                                  std::int32_t inputLength, std::int32_t outputLength,
                                                  std::int32_t index) = 0;

    // The interfaces Open would count for these ids and lengths, in its order.
    // A discovery that cannot tell where interfaces sit lists none.
    virtual std::vector<FoundInterface> List(std::int32_t /*vendorId*/, std::int32_t /*productId*/,
                                             std::int32_t /*inputLength*/, std::int32_t /*outputLength*/) {
        return {};
    }
    // Opens the first matching interface at `address`, or returns nothing.
    virtual std::unique_ptr<ReportTransport> OpenAt(std::int32_t /*vendorId*/, std::int32_t /*productId*/,
                                                    std::int32_t /*inputLength*/, std::int32_t /*outputLength*/,
                                                    const std::string& /*address*/) {
        return nullptr;
    }
};

}  // namespace oskiva
