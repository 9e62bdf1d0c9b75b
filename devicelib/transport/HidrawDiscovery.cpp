#include "devicelib/transport/HidrawDiscovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/transport/HidDevice.h"
#include "devicelib/transport/ReportDescriptor.h"
#include "devicelib/transport/RequestedLengths.h"
#include "devicelib/transport/UniqueFd.h"

// The device watcher probes about five times a second, so a probe that finds
// nothing must stay cheap: no heap allocation, one directory listing, the
// uevent of an interface read only the first time it is seen, the report
// descriptor read and analysed only when the ids match, and the node opened
// only when a collection matches too.

namespace oskiva {
namespace {

// The kernel hands out at most 64 hidraw minors; the list keeps room for four
// times as many and, should a tree ever hold more, the lowest numbers.
constexpr std::size_t kMaxNodes = 256;
// The kernel's limit on a report descriptor; a longer one is analysed as far
// as these bytes go.
constexpr std::size_t kMaxDescriptorSize = 4096;
// Longest uevent line looked at; a longer line cannot be HID_ID and is skipped whole.
constexpr std::size_t kMaxUeventLine = 256;
constexpr std::string_view kNodePrefix = "hidraw";

struct Node {
    std::uint32_t number;
    std::uint64_t inode;  // of the sysfs entry: tells a new device from an old one
};

// The nodes with the lowest numbers, kept as a max-heap on the number while
// the directory is listed and sorted at the end.
struct NodeList {
    std::array<Node, kMaxNodes> nodes;
    std::size_t count = 0;

    static bool Lower(const Node& a, const Node& b) { return a.number < b.number; }

    void Add(const Node& node) {
        if (count == kMaxNodes) {
            if (!Lower(node, nodes.front())) return;
            std::pop_heap(nodes.begin(), nodes.begin() + count--, Lower);
        }
        nodes[count++] = node;
        std::push_heap(nodes.begin(), nodes.begin() + count, Lower);
    }
    std::span<const Node> Sorted() {
        std::sort_heap(nodes.begin(), nodes.begin() + count, Lower);
        return {nodes.data(), count};
    }
};

struct HidIds {
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
};

// "hidraw12" → 12; nothing for other names. The number is written back into
// paths, so only the kernel's own spelling is taken: no leading zero, and at
// most nine digits so that it fits.
std::optional<std::uint32_t> NodeNumber(std::string_view name) {
    if (!name.starts_with(kNodePrefix)) return std::nullopt;
    const std::string_view digits = name.substr(kNodePrefix.size());
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return number;
}

// Lists the hidraw nodes under the open sysfs directory, reading the entries
// into a buffer on the stack (opendir would allocate).
void ListNodes(int directory, NodeList& nodes) {
    alignas(dirent64) std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t got = ::getdents64(directory, buffer.data(), buffer.size());
        if (got <= 0) return;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            const auto number = NodeNumber(entry->d_name);
            if (number) nodes.Add({*number, entry->d_ino});
        }
    }
}

// Reads up to `capacity` bytes of a sysfs file; the byte count or nothing.
std::optional<std::size_t> ReadSysfsFile(int directory, const char* path, void* buffer, std::size_t capacity) {
    UniqueFd file(::openat(directory, path, O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return std::nullopt;
    std::size_t total = 0;
    while (total < capacity) {
        const ssize_t got = ::read(file.Get(), static_cast<char*>(buffer) + total, capacity - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// Reads a file line by line through buffers on the stack. A line longer than
// kMaxUeventLine is skipped whole: handing on its start or its rest as a line
// of its own could let a fragment pass for a key.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line without its newline; nothing at the end of the file or on
    // a read error.
    std::optional<std::string_view> Next() {
        std::size_t length = 0;
        bool tooLong = false;
        for (;;) {
            if (next_ == filled_ && !Fill()) {
                if (length == 0 || tooLong) return std::nullopt;
                return std::string_view(line_.data(), length);  // the last line, without a newline
            }
            const char c = chunk_[next_++];
            if (c == '\n' && !tooLong) return std::string_view(line_.data(), length);
            if (c == '\n') {
                length = 0;
                tooLong = false;
            } else if (length == line_.size()) {
                tooLong = true;
            } else if (!tooLong) {
                line_[length++] = c;
            }
        }
    }

private:
    bool Fill() {
        for (;;) {
            const ssize_t got = ::read(fd_, chunk_.data(), chunk_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            next_ = 0;
            filled_ = static_cast<std::size_t>(got);
            return true;
        }
    }

    int fd_;
    std::array<char, 1024> chunk_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::array<char, kMaxUeventLine> line_;
};

// Parses one hex field of HID_ID ("00001209"); advances past it.
std::optional<std::uint32_t> HexField(std::string_view& text) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && digits < 8; ++digits) {
        const char c = text[digits];
        int nibble;
        if (c >= '0' && c <= '9') nibble = c - '0';
        else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        else break;
        value = value << 4 | static_cast<std::uint32_t>(nibble);
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

constexpr std::string_view kHidIdKey = "HID_ID=";

// Parses the uevent line "HID_ID=bus:vendor:product".
std::optional<HidIds> ParseHidId(std::string_view line) {
    std::string_view rest = line.substr(kHidIdKey.size());
    const auto bus = HexField(rest);
    if (!bus || !rest.starts_with(':')) return std::nullopt;
    rest.remove_prefix(1);
    const auto vendor = HexField(rest);
    if (!vendor || !rest.starts_with(':')) return std::nullopt;
    rest.remove_prefix(1);
    const auto product = HexField(rest);
    if (!product || !rest.empty()) return std::nullopt;
    return HidIds{*vendor, *product};
}

std::optional<HidIds> ReadIds(int sysfs, std::uint32_t node) {
    std::array<char, PATH_MAX> path;
    std::snprintf(path.data(), path.size(), "hidraw%u/device/uevent", node);
    UniqueFd file(::openat(sysfs, path.data(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return std::nullopt;
    LineReader lines(file.Get());
    while (const auto line = lines.Next())
        if (line->starts_with(kHidIdKey)) return ParseHidId(*line);
    return std::nullopt;
}

std::optional<ReportLayout> ReadLayout(int sysfs, std::uint32_t node) {
    std::array<char, PATH_MAX> path;
    std::snprintf(path.data(), path.size(), "hidraw%u/device/report_descriptor", node);
    // One byte beyond the limit tells a descriptor that goes on past it.
    std::array<std::uint8_t, kMaxDescriptorSize + 1> descriptor;
    const auto length = ReadSysfsFile(sysfs, path.data(), descriptor.data(), descriptor.size());
    if (!length) return std::nullopt;
    if (*length > kMaxDescriptorSize)
        return ParseReportDescriptor(std::span(descriptor.data(), kMaxDescriptorSize), DescriptorEnd::CutShort);
    return ParseReportDescriptor(std::span(descriptor.data(), *length));
}

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

// Names a node the user may not open, once per node and process: without the
// udev rule every probe would fail the same way.
void ReportNoPermission(DiagnosticSink* diagnostics, const char* node) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    const std::lock_guard lock(mutex);
    if (!reported.emplace(node).second || diagnostics == nullptr) return;
    diagnostics->Line(std::string("oskiva: no permission to open ") + node +
                      ", which carries the device; the udev rule " + kUdevRuleName +
                      " is not installed or not loaded\n");
}

// "1-2.3": bus 1, port 2 of its root hub, port 3 of the hub there.
bool IsUsbPortName(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos) return false;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash), isDigit)) return false;
    bool digitBefore = false;
    for (const char c : name.substr(dash + 1)) {
        if (isDigit(c)) {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

// The device's serial number as sysfs gives it: the first line, at most the
// 126 characters a USB string descriptor holds, control characters shown as '?'.
std::string ReadSerialNumber(const std::filesystem::path& usbDevice) {
    constexpr std::size_t kMaxSerial = 126;
    UniqueFd directory(::open(usbDevice.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.Valid()) return {};
    std::array<char, kMaxSerial> text;
    const auto length = ReadSysfsFile(directory.Get(), "serial", text.data(), text.size());
    std::string serial;
    for (std::size_t i = 0; length && i < *length && text[i] != '\n'; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        serial += byte < 0x20 || byte == 0x7F ? '?' : text[i];
    }
    return serial;
}

// The USB device that a HID device belongs to. sysfs places the HID device of
// a USB interface under that interface ("1-2.3:1.0"), which sits under its USB
// device ("1-2.3"), whose name is the port path. Nothing for a HID device that
// is not on USB.
std::optional<FoundInterface> UsbPortOf(const std::string& hidDevice) {
    std::error_code error;
    const auto real = std::filesystem::canonical(hidDevice, error);
    if (error) return std::nullopt;
    const auto usbInterface = real.parent_path();
    const auto usbDevice = usbInterface.parent_path();
    const std::string port = usbDevice.filename().string();
    if (!IsUsbPortName(port) || !usbInterface.filename().string().starts_with(port + ":")) return std::nullopt;
    return FoundInterface{port, ReadSerialNumber(usbDevice)};
}

}  // namespace

HidrawDiscovery::HidrawDiscovery(HidrawRoots roots, DiagnosticSink* diagnostics)
    : roots_(std::move(roots)), diagnostics_(diagnostics) {}

bool HidrawDiscovery::IdsMatch(int sysfs, std::uint32_t node, std::uint64_t inode, std::uint32_t vendor,
                               std::uint32_t product) {
    CachedIds& slot = idCache_[node % kCacheSlots];
    {
        const std::lock_guard lock(cacheMutex_);
        if (inode != 0 && slot.inode == inode && slot.node == node)
            return slot.vendor == vendor && slot.product == product;
    }
    const auto ids = ReadIds(sysfs, node);
    if (!ids) return false;  // not remembered: an unreadable uevent may be a device still being set up
    {
        const std::lock_guard lock(cacheMutex_);
        slot = {inode, node, ids->vendor, ids->product};
    }
    return ids->vendor == vendor && ids->product == product;
}

// Calls `visit(node, fd, layout, matches)` for every interface, in node order,
// that has collections matching the ids and lengths and can be opened, until
// it returns true; `matches` tells a matching collection. Returns whether a
// visit returned true.
template <typename Visit>
bool HidrawDiscovery::ForEachMatch(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                   std::int32_t outputLength, Visit visit) {
    if (!RequestedLengthsValid(inputLength, outputLength)) return false;

    UniqueFd sysfs(::open(roots_.sysfs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sysfs.Valid()) return false;
    NodeList nodes;
    ListNodes(sysfs.Get(), nodes);

    const bool anyInterface = vendorId == 0 && productId == 0;
    const auto matches = [&](const CollectionReports& collection) {
        return anyInterface || (RequestedLengthMatches(inputLength, collection.InputReportLength()) &&
                                RequestedLengthMatches(outputLength, collection.OutputReportLength()));
    };
    for (const auto& [node, inode] : nodes.Sorted()) {
        if (!anyInterface && !IdsMatch(sysfs.Get(), node, inode, static_cast<std::uint32_t>(vendorId),
                                       static_cast<std::uint32_t>(productId)))
            continue;
        const auto layout = ReadLayout(sysfs.Get(), node);
        if (!layout) continue;
        if (std::none_of(layout->collections.begin(), layout->collections.end(), matches)) continue;

        std::array<char, PATH_MAX> path;
        std::snprintf(path.data(), path.size(), "%s/hidraw%u", roots_.dev.c_str(), node);
        UniqueFd fd(::open(path.data(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid()) {
            if (!anyInterface && IsPermissionError(errno)) ReportNoPermission(diagnostics_, path.data());
            continue;  // an interface that cannot be opened has no matching collection
        }
        if (visit(node, fd, *layout, matches)) return true;
    }
    return false;
}

std::unique_ptr<ReportTransport> HidrawDiscovery::Open(std::int32_t vendorId, std::int32_t productId,
                                                       std::int32_t inputLength, std::int32_t outputLength,
                                                       std::int32_t index) {
    if (index < 0) return nullptr;
    std::unique_ptr<ReportTransport> opened;
    std::int32_t skip = index;
    ForEachMatch(vendorId, productId, inputLength, outputLength,
                 [&](std::uint32_t, UniqueFd& fd, const ReportLayout& layout, const auto& matches) {
                     for (const auto& collection : layout.collections) {
                         if (!matches(collection) || skip-- != 0) continue;
                         opened = HidDevice::Adopt(std::move(fd), ReportFormat::From(collection, layout.usesReportIds));
                         return true;
                     }
                     return false;
                 });
    return opened;
}

std::vector<FoundInterface> HidrawDiscovery::List(std::int32_t vendorId, std::int32_t productId,
                                                  std::int32_t inputLength, std::int32_t outputLength) {
    std::vector<FoundInterface> found;
    ForEachMatch(vendorId, productId, inputLength, outputLength,
                 [&](std::uint32_t node, UniqueFd&, const ReportLayout& layout, const auto& matches) {
                     const auto place = PlaceOf(node);
                     const auto count = std::count_if(layout.collections.begin(), layout.collections.end(), matches);
                     found.insert(found.end(), static_cast<std::size_t>(count), place);
                     return false;
                 });
    return found;
}

std::unique_ptr<ReportTransport> HidrawDiscovery::OpenAt(std::int32_t vendorId, std::int32_t productId,
                                                         std::int32_t inputLength, std::int32_t outputLength,
                                                         const std::string& address) {
    std::unique_ptr<ReportTransport> opened;
    ForEachMatch(vendorId, productId, inputLength, outputLength,
                 [&](std::uint32_t node, UniqueFd& fd, const ReportLayout& layout, const auto& matches) {
                     if (PlaceOf(node).address != address) return false;
                     const auto collection = std::find_if(layout.collections.begin(), layout.collections.end(), matches);
                     opened = HidDevice::Adopt(std::move(fd), ReportFormat::From(*collection, layout.usesReportIds));
                     return true;
                 });
    return opened;
}

FoundInterface HidrawDiscovery::PlaceOf(std::uint32_t node) const {
    const std::string nodeName = "hidraw" + std::to_string(node);
    const auto port = UsbPortOf(roots_.sysfs + "/" + nodeName + "/device");
    if (!port) return {nodeName, {}};
    return {port->address, port->serialNumber};
}

}  // namespace oskiva
