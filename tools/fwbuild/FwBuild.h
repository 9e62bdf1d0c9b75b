// Builds firmware images and packages in memory: the sample package that the
// build embeds, and sound or deliberately broken images for tests and fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "updater/firmware/Image.h"

namespace oskiva::fwbuild {

using Bytes = std::vector<std::uint8_t>;

// What an image is made of. The defaults give a sound image; the optional
// overrides break it on purpose.
struct ImageRecipe {
    ImageType type = IMAGE_TYPE_NORMAL;
    std::string version = "1.09";      // up to 12 bytes, NUL-padded
    Bytes body;                        // the body unscrambled
    std::uint32_t key0 = 0x5AC3E196;   // both zero: the body is stored unscrambled
    std::uint32_t key1 = 0x0F1E2D3C;
    std::uint32_t deviceWord = 0;
    std::uint32_t format = kImageFormat;

    std::optional<std::string> magic;             // 4 bytes in place of the type's magic
    std::optional<std::uint32_t> lengthField;     // in place of the length per type
    std::optional<std::uint16_t> bodyCrc;         // in place of Crc16 of the body
    std::optional<std::uint16_t> headerCrc;       // in place of Crc16 of bytes 0 to 45
};

// Header (magic, version, format, key words, length field per type, body CRC
// over the unscrambled body, header CRC) followed by the scrambled body.
Bytes BuildImage(const ImageRecipe& recipe);

// The images back to back.
Bytes BuildPackage(std::span<const Bytes> images);

// Recomputes the header CRC of the image at `image` (at least 48 bytes), for
// tests that patch a header field and want only that field to be wrong.
void SealHeader(std::span<std::uint8_t> image);

// Deterministic pseudo-random bytes (splitmix64), the same on every host.
Bytes PseudoRandomBytes(std::size_t length, std::uint64_t seed);

// The sample package: images of types 1, 2 and 3 in that order, "Normal" and
// "DspMain" version 1.09, "DspBoot" version 1.03, non-zero key words, body
// lengths multiples of 4.
inline constexpr const char* kSampleVersion = "1.09";
inline constexpr const char* kSampleDspBootVersion = "1.03";

struct SampleLayout {
    std::uint32_t normalBody;
    std::uint32_t dspBootBody;
    std::uint32_t dspMainBody;
};
// The embedded sample: the DspMain image is 582,404 bytes whole, which goes
// to the device in 57 blocks of 10,240 bytes, the last of 8,964.
inline constexpr SampleLayout kSampleLayout{327'680, 24'576, 582'356};
// A small package of the same shape for tests that want it quick.
inline constexpr SampleLayout kSmallSampleLayout{1'024, 256, 4'096};

// The recipe of the sample image of a type (0 to 3) with a body of `bodyLength` bytes.
ImageRecipe SampleImageRecipe(ImageType type, std::uint32_t bodyLength);
Bytes BuildSampleImage(ImageType type, std::uint32_t bodyLength);
Bytes BuildSamplePackage(const SampleLayout& layout = kSampleLayout);

}  // namespace oskiva::fwbuild
