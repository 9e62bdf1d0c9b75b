#include "updater/firmware/Image.h"

#include <algorithm>

#include "updater/firmware/Crc16.h"
#include "updater/firmware/LittleEndian.h"

namespace oskiva {
namespace {

const ImageTypeInfo* FindType(ImageType type) {
    for (const auto& info : kImageTypes) {
        if (info.type == type) return &info;
    }
    return nullptr;
}

}  // namespace

std::string_view ImageTypeLabel(ImageType type) {
    const ImageTypeInfo* info = FindType(type);
    return info ? info->label : std::string_view{};
}

ImageType ImageTypeFromMagic(std::span<const std::uint8_t, 4> magic) {
    for (const auto& info : kImageTypes) {
        if (std::equal(magic.begin(), magic.end(), info.magic.begin(), info.magic.end(),
                       [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); })) {
            return info.type;
        }
    }
    return IMAGE_TYPE_NONE;
}

std::optional<std::uint64_t> WholeImageLength(ImageType type, std::uint32_t lengthField) {
    const ImageTypeInfo* info = FindType(type);
    if (!info) return std::nullopt;
    return info->lengthCountsHeader ? std::uint64_t{lengthField} : std::uint64_t{lengthField} + kImageHeaderSize;
}

std::uint32_t LengthFieldFor(ImageType type, std::uint32_t bodyLength) {
    const ImageTypeInfo* info = FindType(type);
    const bool countsHeader = !info || info->lengthCountsHeader;
    return countsHeader ? bodyLength + static_cast<std::uint32_t>(kImageHeaderSize) : bodyLength;
}

ImageHeader ImageHeader::Parse(std::span<const std::uint8_t, kImageHeaderSize> bytes) {
    const std::uint8_t* p = bytes.data();
    ImageHeader h;
    std::copy_n(p, 4, h.magic.begin());
    std::transform(p + 4, p + 4 + kImageVersionSize, h.version.begin(),
                   [](std::uint8_t byte) { return static_cast<char>(byte); });
    h.format = ReadLe32(p + 16);
    h.key0 = ReadLe32(p + 20);
    h.key1 = ReadLe32(p + 24);
    h.reserved0 = ReadLe32(p + 28);
    h.deviceWord = ReadLe32(p + 32);
    h.length = ReadLe32(p + 36);
    h.bodyCrc = ReadLe16(p + 40);
    std::copy_n(p + 42, 4, h.reserved1.begin());
    h.headerCrc = ReadLe16(p + kHeaderCrcOffset);
    return h;
}

std::array<std::uint8_t, kImageHeaderSize> ImageHeader::Serialize() const {
    std::array<std::uint8_t, kImageHeaderSize> bytes{};
    std::uint8_t* p = bytes.data();
    std::copy(magic.begin(), magic.end(), p);
    std::transform(version.begin(), version.end(), p + 4, [](char c) { return static_cast<std::uint8_t>(c); });
    WriteLe32(p + 16, format);
    WriteLe32(p + 20, key0);
    WriteLe32(p + 24, key1);
    WriteLe32(p + 28, reserved0);
    WriteLe32(p + 32, deviceWord);
    WriteLe32(p + 36, length);
    WriteLe16(p + 40, bodyCrc);
    std::copy(reserved1.begin(), reserved1.end(), p + 42);
    WriteLe16(p + kHeaderCrcOffset, headerCrc);
    return bytes;
}

ImageType ImageHeader::Type() const { return ImageTypeFromMagic(magic); }

std::optional<std::uint64_t> ImageHeader::WholeLength() const { return WholeImageLength(Type(), length); }

std::uint16_t ImageHeader::ComputeHeaderCrc() const {
    const auto bytes = Serialize();
    return Crc16(bytes.data(), kHeaderCrcOffset, 0);
}

std::string_view ImageHeader::VersionText() const {
    const std::size_t used = 4;
    const auto end = std::find(version.begin(), version.begin() + used, '\0');
    return std::string_view(version.data(), static_cast<std::size_t>(end - version.begin()));
}

}  // namespace oskiva
