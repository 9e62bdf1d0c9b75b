// The firmware image format: the four image types and the 48-byte
// image header that starts every image of the firmware package.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace oskiva {

// Index of the slots, version rows and version requests; -1 is "no type yet".
using ImageType = std::int32_t;
inline constexpr ImageType IMAGE_TYPE_NONE = -1;
inline constexpr ImageType IMAGE_TYPE_FWUP = 0;
inline constexpr ImageType IMAGE_TYPE_NORMAL = 1;
inline constexpr ImageType IMAGE_TYPE_DSPBOOT = 2;
inline constexpr ImageType IMAGE_TYPE_DSPMAIN = 3;
inline constexpr std::size_t kImageTypeCount = 4;

struct ImageTypeInfo {
    ImageType type;
    std::string_view label;     // row label under which the main dialog shows the type
    std::string_view magic;     // the 4 ASCII bytes at header offset 0, in file order
    bool lengthCountsHeader;    // header length field counts the whole image (else the body only)
};

inline constexpr std::array<ImageTypeInfo, kImageTypeCount> kImageTypes{{
    {IMAGE_TYPE_FWUP, "Fwup", "FWUP", true},
    {IMAGE_TYPE_NORMAL, "Normal", "UAMC", true},
    {IMAGE_TYPE_DSPBOOT, "DspBoot", "DSPB", false},
    {IMAGE_TYPE_DSPMAIN, "DspMain", "DSPA", false},
}};

// The row label of a type ("Normal"), or "" for a value that is no type.
std::string_view ImageTypeLabel(ImageType type);

// The type whose magic the four bytes are, or IMAGE_TYPE_NONE.
ImageType ImageTypeFromMagic(std::span<const std::uint8_t, 4> magic);

// The whole-image length (header included) that a header's length field
// declares for a type: the field itself for types 0 and 1, field + 48 for
// types 2 and 3. 64-bit, so that field + 48 cannot wrap. Nothing for a value
// that is no type.
std::optional<std::uint64_t> WholeImageLength(ImageType type, std::uint32_t lengthField);

// The length field that a type's header carries for a body of `bodyLength` bytes.
std::uint32_t LengthFieldFor(ImageType type, std::uint32_t bodyLength);

inline constexpr std::size_t kImageHeaderSize = 48;
inline constexpr std::uint32_t kImageFormat = 3;
inline constexpr std::size_t kImageVersionSize = 12;
inline constexpr std::size_t kHeaderCrcOffset = 46;  // the header CRC covers bytes 0 to 45

// The 48-byte header; every integer little-endian. Read from and written to
// bytes field by field, never by casting.
struct ImageHeader {
    std::array<std::uint8_t, 4> magic{};                 //  0
    std::array<char, kImageVersionSize> version{};       //  4: ASCII, NUL-padded; 4 characters used
    std::uint32_t format = 0;                            // 16: must be 3
    std::uint32_t key0 = 0;                              // 20: descrambles even body words
    std::uint32_t key1 = 0;                              // 24: descrambles odd body words
    std::uint32_t reserved0 = 0;                         // 28
    std::uint32_t deviceWord = 0;                        // 32: for the device, not interpreted
    std::uint32_t length = 0;                            // 36: whole image (types 0, 1) or body (2, 3)
    std::uint16_t bodyCrc = 0;                           // 40: Crc16 of the descrambled body
    std::array<std::uint8_t, 4> reserved1{};             // 42
    std::uint16_t headerCrc = 0;                         // 46: Crc16 of bytes 0 to 45

    static ImageHeader Parse(std::span<const std::uint8_t, kImageHeaderSize> bytes);
    std::array<std::uint8_t, kImageHeaderSize> Serialize() const;

    ImageType Type() const;                              // from the magic
    std::optional<std::uint64_t> WholeLength() const;    // WholeImageLength of type and length field
    std::uint16_t ComputeHeaderCrc() const;              // Crc16 of the serialised bytes 0 to 45
    std::string_view VersionText() const;                // up to 4 characters, stops at a NUL
};

}  // namespace oskiva
