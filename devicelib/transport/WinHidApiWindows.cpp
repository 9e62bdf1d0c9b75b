// The HID and device-setup calls of Windows behind WinHidApi.
#include "devicelib/transport/WinHidApi.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
// mingw-w64's HID headers declare their functions without C linkage.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <array>
#include <cstdlib>
#include <utility>

namespace oskiva {
namespace {

// Owns a Win32 handle (file or event) and closes it once.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() {
        if (Valid()) ::CloseHandle(handle_);
    }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle& operator=(UniqueHandle&&) = delete;

    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_ = nullptr;
};

HANDLE NewManualResetEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// The report ID of the first output control the HID parser lists, asking
// `getCaps` (HidP_GetButtonCaps or HidP_GetValueCaps) for all `count` of them.
template <typename Caps, typename GetCaps>
std::optional<std::uint8_t> FirstReportId(GetCaps getCaps, USHORT count, PHIDP_PREPARSED_DATA preparsed) {
    if (count == 0) return std::nullopt;
    std::vector<Caps> caps(count);
    USHORT length = count;
    if (getCaps(HidP_Output, caps.data(), &length, preparsed) != HIDP_STATUS_SUCCESS || length == 0)
        return std::nullopt;
    return caps[0].ReportID;
}

class WindowsHidInterface final : public WinHidInterface {
public:
    static std::unique_ptr<WindowsHidInterface> Open(const std::wstring& path) {
        UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (!file.Valid()) return nullptr;
        auto opened = std::unique_ptr<WindowsHidInterface>(new WindowsHidInterface(std::move(file)));
        if (!opened->events_[0].Valid() || !opened->events_[1].Valid() || !opened->cancel_.Valid()) return nullptr;
        return opened;
    }

    std::optional<WinHidInterfaceInfo> Describe() override {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!::HidD_GetPreparsedData(file_.Get(), &preparsed)) return std::nullopt;
        WinHidInterfaceInfo info;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        HIDP_CAPS caps{};
        const bool described =
            ::HidD_GetAttributes(file_.Get(), &attributes) && ::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
        if (described) {
            info.vendorId = attributes.VendorID;
            info.productId = attributes.ProductID;
            info.inputReportByteLength = caps.InputReportByteLength;
            info.outputReportByteLength = caps.OutputReportByteLength;
            info.firstOutputButtonReportId =
                FirstReportId<HIDP_BUTTON_CAPS>(::HidP_GetButtonCaps, caps.NumberOutputButtonCaps, preparsed);
            info.firstOutputValueReportId =
                FirstReportId<HIDP_VALUE_CAPS>(::HidP_GetValueCaps, caps.NumberOutputValueCaps, preparsed);
        }
        ::HidD_FreePreparsedData(preparsed);
        if (!described) return std::nullopt;
        return info;
    }

    IoStart BeginRead(std::span<std::uint8_t> buffer) override {
        OVERLAPPED& block = Block(IoDirection::Read);
        return Started(::ReadFile(file_.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &block));
    }

    IoStart BeginWrite(std::span<const std::uint8_t> report) override {
        OVERLAPPED& block = Block(IoDirection::Write);
        return Started(::WriteFile(file_.Get(), report.data(), static_cast<DWORD>(report.size()), nullptr, &block));
    }

    IoWait Wait(IoDirection direction, int timeoutMs) override {
        // The transfer's event comes first: when both are set, the transfer wins.
        const std::array<HANDLE, 2> events = {Event(direction), cancel_.Get()};
        const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        switch (::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, limit)) {
        case WAIT_OBJECT_0: return IoWait::Done;
        case WAIT_OBJECT_0 + 1: return IoWait::Cancelled;
        case WAIT_TIMEOUT: return IoWait::TimedOut;
        default: return IoWait::Failed;
        }
    }

    void Abandon(IoDirection direction) override {
        OVERLAPPED& block = blocks_[Slot(direction)];
        ::CancelIoEx(file_.Get(), &block);  // fails only when the transfer has already ended
        DWORD bytes = 0;
        ::GetOverlappedResult(file_.Get(), &block, &bytes, TRUE);
    }

    std::optional<std::size_t> Result(IoDirection direction) override {
        DWORD bytes = 0;
        if (!::GetOverlappedResult(file_.Get(), &blocks_[Slot(direction)], &bytes, FALSE)) return std::nullopt;
        return bytes;
    }

    void SignalCancel() override { ::SetEvent(cancel_.Get()); }

    std::wstring SerialNumber() override {
        // A USB string descriptor holds at most 126 characters; one more for the NUL.
        std::array<wchar_t, 127> text{};
        if (!::HidD_GetSerialNumberString(file_.Get(), text.data(), static_cast<ULONG>(sizeof text))) return {};
        text.back() = L'\0';
        return text.data();
    }

private:
    explicit WindowsHidInterface(UniqueHandle file)
        : file_(std::move(file)),
          events_{UniqueHandle(NewManualResetEvent()), UniqueHandle(NewManualResetEvent())},
          cancel_(NewManualResetEvent()) {}

    static std::size_t Slot(IoDirection direction) { return direction == IoDirection::Read ? 0 : 1; }
    HANDLE Event(IoDirection direction) const { return events_[Slot(direction)].Get(); }

    // A fresh overlapped block at offset 0 with the direction's own event;
    // ReadFile and WriteFile reset the event as they start.
    OVERLAPPED& Block(IoDirection direction) {
        OVERLAPPED& block = blocks_[Slot(direction)];
        block = OVERLAPPED{};
        block.hEvent = Event(direction);
        return block;
    }

    static IoStart Started(BOOL completed) {
        if (completed) return IoStart::Completed;
        return ::GetLastError() == ERROR_IO_PENDING ? IoStart::Pending : IoStart::Failed;
    }

    UniqueHandle file_;
    std::array<UniqueHandle, 2> events_;
    UniqueHandle cancel_;
    std::array<OVERLAPPED, 2> blocks_{};
};

struct DeviceInfoSetDeleter {
    void operator()(void* set) const { ::SetupDiDestroyDeviceInfoList(set); }
};

// The device path of an interface of the set, and the device node it belongs
// to when `node` is given; nothing when it cannot be had.
std::optional<std::wstring> InterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                                            DEVINST* node = nullptr) {
    DWORD size = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;
    std::unique_ptr<void, decltype(&std::free)> buffer(std::calloc(1, size), &std::free);
    if (!buffer) return std::nullopt;
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.get());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);  // the fixed part only
    SP_DEVINFO_DATA deviceData{};
    deviceData.cbSize = sizeof deviceData;
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, &deviceData)) {
        return std::nullopt;
    }
    if (node != nullptr) *node = deviceData.DevInst;
    return std::wstring(detail->DevicePath);
}

// The device path of member `member` of the set; nothing when it cannot be had.
std::optional<std::wstring> InterfacePath(HDEVINFO set, const GUID& hidClass, DWORD member) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    // Fails with ERROR_NO_MORE_ITEMS past the last member.
    if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, member, &interfaceData)) return std::nullopt;
    return InterfaceDetail(set, interfaceData);
}

// The device node an interface belongs to.
std::optional<DEVINST> NodeOfInterface(const std::wstring& path) {
    const HDEVINFO set = ::SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::unique_ptr<void, DeviceInfoSetDeleter> destroySet(set);
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!::SetupDiOpenDeviceInterfaceW(set, path.c_str(), 0, &interfaceData)) return std::nullopt;
    DEVINST node = 0;
    if (!InterfaceDetail(set, interfaceData, &node)) return std::nullopt;
    return node;
}

std::wstring InstanceId(DEVINST node) {
    std::array<wchar_t, MAX_DEVICE_ID_LEN + 1> id{};
    if (::CM_Get_Device_IDW(node, id.data(), MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return id.data();
}

// The first string of the node's location paths (a list of strings, each
// ended by a NUL, the list by another).
std::wstring FirstLocationPath(DEVINST node) {
    ULONG bytes = 0;
    if (::CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_PATHS, nullptr, nullptr, &bytes, 0) !=
            CR_BUFFER_SMALL ||
        bytes == 0) {
        return {};
    }
    // Zero-filled, with a NUL beyond the end, so the first string always ends.
    std::vector<wchar_t> paths(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_PATHS, nullptr, paths.data(), &bytes, 0) !=
        CR_SUCCESS) {
        return {};
    }
    return paths.data();
}

class WindowsHidApi final : public WinHidApi {
public:
    std::vector<std::wstring> InterfacePaths() override {
        GUID hidClass;
        ::HidD_GetHidGuid(&hidClass);
        const HDEVINFO set = ::SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return {};
        const std::unique_ptr<void, DeviceInfoSetDeleter> destroySet(set);
        std::vector<std::wstring> paths;
        for (DWORD member = 0;; ++member) {
            auto path = InterfacePath(set, hidClass, member);
            if (!path) break;
            paths.push_back(std::move(*path));
        }
        return paths;
    }

    std::unique_ptr<WinHidInterface> Open(const std::wstring& path) override {
        return WindowsHidInterface::Open(path);
    }

    std::vector<WinDeviceNode> Ancestors(const std::wstring& path) override {
        // Deeper than any chain of USB hubs and controllers; a guard against a loop.
        constexpr std::size_t kDeepestTree = 32;
        const auto own = NodeOfInterface(path);
        if (!own) return {};
        std::vector<WinDeviceNode> ancestors;
        DEVINST node = *own;
        DEVINST parent = 0;
        while (ancestors.size() < kDeepestTree && ::CM_Get_Parent(&parent, node, 0) == CR_SUCCESS) {
            ancestors.push_back({InstanceId(parent), FirstLocationPath(parent)});
            node = parent;
        }
        return ancestors;
    }
};

}  // namespace

WinHidApi& SystemWinHidApi() {
    static WindowsHidApi api;
    return api;
}

}  // namespace oskiva
