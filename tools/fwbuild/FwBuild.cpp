#include "tools/fwbuild/FwBuild.h"

#include <algorithm>
#include <stdexcept>

#include "updater/firmware/Crc16.h"

namespace oskiva::fwbuild {

Bytes BuildImage(const ImageRecipe& recipe) {
    ImageHeader header;
    std::string magic;
    if (recipe.magic) {
        magic = *recipe.magic;
    } else if (recipe.type >= 0 && recipe.type < static_cast<ImageType>(kImageTypeCount)) {
        magic = kImageTypes[static_cast<std::size_t>(recipe.type)].magic;
    } else {
        throw std::invalid_argument("an image of no type needs a magic");
    }
    if (magic.size() != 4) throw std::invalid_argument("magic must be 4 bytes");
    if (recipe.version.size() > kImageVersionSize) throw std::invalid_argument("version longer than 12 bytes");
    std::copy(magic.begin(), magic.end(), header.magic.begin());
    std::copy(recipe.version.begin(), recipe.version.end(), header.version.begin());
    header.format = recipe.format;
    header.key0 = recipe.key0;
    header.key1 = recipe.key1;
    header.deviceWord = recipe.deviceWord;
    const auto bodyLength = static_cast<std::uint32_t>(recipe.body.size());
    header.length = recipe.lengthField ? *recipe.lengthField : LengthFieldFor(recipe.type, bodyLength);
    header.bodyCrc = recipe.bodyCrc ? *recipe.bodyCrc : Crc16(recipe.body, 0);
    header.headerCrc = recipe.headerCrc ? *recipe.headerCrc : header.ComputeHeaderCrc();

    const auto headerBytes = header.Serialize();
    Bytes image(headerBytes.begin(), headerBytes.end());
    image.insert(image.end(), recipe.body.begin(), recipe.body.end());
    DescrambleWords(image.data() + kImageHeaderSize, recipe.body.size(), recipe.key0, recipe.key1);
    return image;
}

Bytes BuildPackage(std::span<const Bytes> images) {
    Bytes package;
    for (const auto& image : images) package.insert(package.end(), image.begin(), image.end());
    return package;
}

void SealHeader(std::span<std::uint8_t> image) {
    if (image.size() < kImageHeaderSize) throw std::invalid_argument("image shorter than a header");
    const std::uint16_t crc = Crc16(image.data(), kHeaderCrcOffset, 0);
    image[kHeaderCrcOffset] = static_cast<std::uint8_t>(crc);
    image[kHeaderCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
}

Bytes PseudoRandomBytes(std::size_t length, std::uint64_t seed) {
    Bytes bytes(length);
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < length; i += 8) {
        state += 0x9E3779B97F4A7C15ull;  // splitmix64
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (std::size_t k = 0; k < 8 && i + k < length; ++k) bytes[i + k] = static_cast<std::uint8_t>(z >> (8 * k));
    }
    return bytes;
}

ImageRecipe SampleImageRecipe(ImageType type, std::uint32_t bodyLength) {
    if (type < 0 || type >= static_cast<ImageType>(kImageTypeCount)) throw std::invalid_argument("no such image type");
    const auto t = static_cast<std::uint32_t>(type);
    ImageRecipe recipe;
    recipe.type = type;
    recipe.version = type == IMAGE_TYPE_DSPBOOT ? kSampleDspBootVersion : kSampleVersion;
    recipe.body = PseudoRandomBytes(bodyLength, 0x05C1'7A00ull + t);
    recipe.key0 = 0x6B1D'4E20u + 0x0101'0101u * t;  // non-zero, different per type
    recipe.key1 = 0xA3C5'9F17u ^ (0x1000'0001u * (t + 1));
    recipe.deviceWord = 0x0100u + t;
    return recipe;
}

Bytes BuildSampleImage(ImageType type, std::uint32_t bodyLength) {
    return BuildImage(SampleImageRecipe(type, bodyLength));
}

Bytes BuildSamplePackage(const SampleLayout& layout) {
    const Bytes images[] = {
        BuildSampleImage(IMAGE_TYPE_NORMAL, layout.normalBody),
        BuildSampleImage(IMAGE_TYPE_DSPBOOT, layout.dspBootBody),
        BuildSampleImage(IMAGE_TYPE_DSPMAIN, layout.dspMainBody),
    };
    return BuildPackage(images);
}

}  // namespace oskiva::fwbuild
