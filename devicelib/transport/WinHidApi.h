// The Windows HID and device-setup calls that the Windows transport and
// discovery rest on, narrowed to what they need. The transport's and the
// discovery's own logic (matching, counting, the report ID rule, report
// buffers, time-outs, cancelling) is plain C++ over this interface, so tests
// drive it with a fake on any platform; only WinHidApiWindows.cpp makes the
// real calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace oskiva {

// What an interface tells of itself through its attributes and capabilities.
struct WinHidInterfaceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Whole reports as Windows moves them: the report ID byte, then the data.
    // 0 when the interface has no reports of the kind.
    std::uint16_t inputReportByteLength = 0;
    std::uint16_t outputReportByteLength = 0;
    // The report IDs of the first output button control and of the first output
    // value control the HID parser lists; nothing when there is none.
    std::optional<std::uint8_t> firstOutputButtonReportId;
    std::optional<std::uint8_t> firstOutputValueReportId;
};

enum class IoDirection { Read, Write };

// How an overlapped transfer began.
enum class IoStart { Completed, Pending, Failed };

// Why a wait for a pending transfer ended.
enum class IoWait { Done, Cancelled, TimedOut, Failed };

// One opened interface: its handle, one overlapped block with its own event per
// direction, and a cancel event that only SignalCancel sets and nothing resets.
// A read and a write may run at the same time on two threads; each direction
// has at most one transfer at a time.
class WinHidInterface {
public:
    // Closes the interface. No transfer may be pending.
    virtual ~WinHidInterface() = default;

    // Attributes and capabilities; nothing when any of them cannot be had.
    virtual std::optional<WinHidInterfaceInfo> Describe() = 0;

    // Starts an overlapped read into `buffer` or write of `report`. The buffer
    // must stay put until the transfer has ended (Done, or Abandon).
    virtual IoStart BeginRead(std::span<std::uint8_t> buffer) = 0;
    virtual IoStart BeginWrite(std::span<const std::uint8_t> report) = 0;
    // Waits until the pending transfer of `direction` ends, the cancel event is
    // set, or `timeoutMs` passes (negative: no limit). A transfer that ended
    // wins over a cancel set at the same time.
    virtual IoWait Wait(IoDirection direction, int timeoutMs) = 0;
    // Cancels the pending transfer of `direction` and waits until it has ended.
    virtual void Abandon(IoDirection direction) = 0;
    // The byte count of the ended transfer of `direction`; nothing when it failed.
    virtual std::optional<std::size_t> Result(IoDirection direction) = 0;

    // Sets the cancel event: every Wait from now on returns at once.
    virtual void SignalCancel() = 0;

    // The serial number string the device reports; empty when it reports none.
    virtual std::wstring SerialNumber() = 0;
};

// A device node of the system's device tree.
struct WinDeviceNode {
    std::wstring instanceId;    // "USB\VID_1209&PID_0001\5&1A2B3C&0&2"
    std::wstring locationPath;  // the first of its location paths; empty when it has none
};

class WinHidApi {
public:
    virtual ~WinHidApi() = default;

    // The device paths of the present HID interfaces in enumeration order, up
    // to the first one that cannot be listed.
    virtual std::vector<std::wstring> InterfacePaths() = 0;
    // Opens an interface for overlapped reading and writing, shared with other
    // readers and writers; nothing when it cannot be opened.
    virtual std::unique_ptr<WinHidInterface> Open(const std::wstring& path) = 0;
    // The device nodes above the one an interface belongs to, its parent
    // first, up to the root; nothing when the interface is gone.
    virtual std::vector<WinDeviceNode> Ancestors(const std::wstring& path) = 0;
};

#ifdef _WIN32
// hid.dll and SetupAPI, for as long as the process runs.
WinHidApi& SystemWinHidApi();
#endif

}  // namespace oskiva
