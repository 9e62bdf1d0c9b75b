/*
 * Turns an icon resource into a pixmap of a requested size. ReadDirectory checks the icon file
 * header, reads every directory entry's width and byte range, and rejects the whole file if any
 * range falls outside the data. IconFromData then takes the entry whose width equals the requested
 * size; otherwise it takes the widest entry and scales it. Entries are decoded as PNG only, so an
 * entry in any other format gives a null pixmap.
 */
#include "updater/ui/qt/Icons.h"

#include <QImage>
#include <optional>
#include <vector>

#include "updater/res/Resources.h"

namespace oskiva {

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::uint16_t kIconFileType = 1;

struct IconEntry {
    int size;  // pixels; 0 in the file stands for 256
    std::span<const std::uint8_t> image;
};

// Little-endian: the first byte is the low one, so the bytes 0x10 0x00 read as 16.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(ReadU16(bytes, offset)) |
           (static_cast<std::uint32_t>(ReadU16(bytes, offset + 2)) << 16);
}

std::optional<std::vector<IconEntry>> ReadDirectory(std::span<const std::uint8_t> data) {
    // Reserved field zero and type 1 mark an icon file; anything shorter than the header or with
    // other values is refused.
    if (data.size() < kDirectoryHeaderSize || ReadU16(data, 0) != 0 || ReadU16(data, 2) != kIconFileType) {
        return std::nullopt;
    }
    const std::size_t count = ReadU16(data, 4);
    // An empty directory is refused, so front() in IconFromData always has an entry. Six header
    // bytes plus sixteen per entry must fit, e.g. 3 entries need 54 bytes.
    if (count == 0 || data.size() < kDirectoryHeaderSize + count * kDirectoryEntrySize) {
        return std::nullopt;
    }
    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectoryHeaderSize + i * kDirectoryEntrySize;
        // Both fields are widened to 64 bits, so the sum below cannot wrap and let a range pass
        // that ends past the data.
        const std::uint64_t length = ReadU32(data, at + 8);
        const std::uint64_t offset = ReadU32(data, at + 12);
        if (offset + length > data.size()) {
            return std::nullopt;
        }
        // The width byte is used as the square size; the value 0 stands for 256.
        const int width = data[at] == 0 ? 256 : data[at];
        entries.push_back({width, data.subspan(offset, length)});
    }
    return entries;
}

// Decoding that fails leaves the image null, so the pixmap is null too.
QPixmap Decode(const IconEntry& entry) {
    QImage image;
    image.loadFromData(entry.image.data(), static_cast<int>(entry.image.size()), "PNG");
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap IconFromData(std::span<const std::uint8_t> iconData, int size) {
    const auto entries = ReadDirectory(iconData);
    if (!entries) {
        return {};
    }
    // The widest entry is tracked as a fallback; on equal widths the earlier entry is kept.
    const IconEntry* largest = &entries->front();
    for (const IconEntry& entry : *entries) {
        if (entry.size == size) {
            return Decode(entry);
        }
        if (entry.size > largest->size) {
            largest = &entry;
        }
    }
    const QPixmap picture = Decode(*largest);
    // A null picture is returned unscaled. Otherwise it is stretched to exactly size x size, e.g.
    // a 256-pixel entry becomes 48 x 48.
    return picture.isNull() ? picture
                            : picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap LoadIconResource(int iconId, int size) {
    const auto data = oskiva::res::FindResource(res::kTypeIcon, iconId);
    return data ? IconFromData(*data, size) : QPixmap();
}

}  // namespace oskiva
