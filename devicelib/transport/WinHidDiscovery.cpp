#include "devicelib/transport/WinHidDiscovery.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "devicelib/transport/RequestedLengths.h"
#include "devicelib/transport/WinHidDevice.h"

namespace oskiva {

namespace {

// UTF-8 of Windows text (UTF-16, or code points where wchar_t is wider), up to
// its first NUL. A control character or a broken surrogate becomes '?', so
// what a device reports cannot steer the terminal it is printed on.
std::string ShownText(std::wstring_view text) {
    std::string shown;
    const auto append = [&shown](char32_t c) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = '?';
        if (c < 0x80) {
            shown += static_cast<char>(c);
        } else if (c < 0x800) {
            shown += static_cast<char>(0xC0 | (c >> 6));
            shown += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            shown += static_cast<char>(0xE0 | (c >> 12));
            shown += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            shown += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            shown += static_cast<char>(0xF0 | (c >> 18));
            shown += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            shown += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            shown += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < text.size() && text[i] != L'\0'; ++i) {
        const auto unit = static_cast<char32_t>(text[i]);
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        const char32_t next = i + 1 < text.size() ? static_cast<char32_t>(text[i + 1]) : 0;
        if (high && next >= 0xDC00 && next < 0xE000) {
            append(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            append(unit);
        }
    }
    return shown;
}

// A USB device's own node ("USB\VID_1209&PID_0001\..."), not the node of one
// of its interfaces ("USB\VID_1209&PID_0001&MI_02\...").
bool IsUsbDeviceNode(std::wstring_view instanceId) {
    std::wstring id(instanceId.substr(0, instanceId.find(L'\\', 4)));
    std::transform(id.begin(), id.end(), id.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return id.starts_with(L"USB\\") && id.find(L"&MI_") == std::wstring::npos;
}

}  // namespace

// Calls `visit(path, hid, info)` for every interface, in enumeration order,
// that opens and matches the ids and lengths, until it returns true.
template <typename Visit>
void WinHidDiscovery::ForEachMatch(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                   std::int32_t outputLength, Visit visit) {
    if (!RequestedLengthsValid(inputLength, outputLength)) return;
    const bool anyInterface = vendorId == 0 && productId == 0;
    const auto matches = [&](const WinHidInterfaceInfo& info) {
        return anyInterface || (info.vendorId == vendorId && info.productId == productId &&
                                RequestedLengthMatches(inputLength, info.inputReportByteLength) &&
                                RequestedLengthMatches(outputLength, info.outputReportByteLength));
    };
    for (const auto& path : api_.InterfacePaths()) {
        auto hid = api_.Open(path);
        if (!hid) continue;
        const auto info = hid->Describe();
        if (!info || !matches(*info)) continue;
        if (visit(path, hid, *info)) return;
    }
}

std::unique_ptr<ReportTransport> WinHidDiscovery::Open(std::int32_t vendorId, std::int32_t productId,
                                                       std::int32_t inputLength, std::int32_t outputLength,
                                                       std::int32_t index) {
    if (index < 0) return nullptr;
    std::unique_ptr<ReportTransport> opened;
    std::int32_t matchesSeen = 0;
    ForEachMatch(vendorId, productId, inputLength, outputLength,
                 [&](const std::wstring&, std::unique_ptr<WinHidInterface>& hid, const WinHidInterfaceInfo& info) {
                     if (matchesSeen++ != index) return false;
                     opened = std::make_unique<WinHidDevice>(std::move(hid), info);
                     return true;
                 });
    return opened;
}

std::vector<FoundInterface> WinHidDiscovery::List(std::int32_t vendorId, std::int32_t productId,
                                                  std::int32_t inputLength, std::int32_t outputLength) {
    std::vector<FoundInterface> found;
    ForEachMatch(vendorId, productId, inputLength, outputLength,
                 [&](const std::wstring& path, std::unique_ptr<WinHidInterface>& hid, const WinHidInterfaceInfo&) {
                     found.push_back({AddressOf(path), ShownText(hid->SerialNumber())});
                     return false;
                 });
    return found;
}

std::unique_ptr<ReportTransport> WinHidDiscovery::OpenAt(std::int32_t vendorId, std::int32_t productId,
                                                         std::int32_t inputLength, std::int32_t outputLength,
                                                         const std::string& address) {
    std::unique_ptr<ReportTransport> opened;
    ForEachMatch(vendorId, productId, inputLength, outputLength,
                 [&](const std::wstring& path, std::unique_ptr<WinHidInterface>& hid, const WinHidInterfaceInfo& info) {
                     if (AddressOf(path) != address) return false;
                     opened = std::make_unique<WinHidDevice>(std::move(hid), info);
                     return true;
                 });
    return opened;
}

std::string WinHidDiscovery::AddressOf(const std::wstring& path) {
    for (const WinDeviceNode& node : api_.Ancestors(path)) {
        if (!IsUsbDeviceNode(node.instanceId)) continue;
        if (node.locationPath.empty()) break;
        return ShownText(node.locationPath);
    }
    return ShownText(path);
}

}  // namespace oskiva
