// The firmware package: up to four images laid back to back, walked into one
// ImageSlot per image type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "updater/firmware/FirmFile.h"
#include "updater/firmware/Image.h"

namespace oskiva {

inline constexpr std::size_t kMaxPackageImages = 4;

// One per image type, indexed by ImageType.
struct ImageSlot {
    std::vector<std::uint8_t> image;   // the whole image as stored, or empty
    std::uint32_t totalLength = 0;     // 0 when the slot is empty
    std::string versionText;           // empty unless the image passed its check

    bool Empty() const { return image.empty(); }
};
using ImageSlots = std::array<ImageSlot, kImageTypeCount>;

// One image found by the walk.
struct PackageImage {
    std::size_t offset = 0;              // of its first header byte in the package
    ImageType type = IMAGE_TYPE_NONE;
    std::uint32_t totalLength = 0;       // whole image, header included
    std::uint16_t bodyCrc = 0;           // the header's body CRC (offset 40)
    std::string headerVersion;           // the header's version text (up to 4 characters)
    ImageLoadResult check = LOAD_OK;     // CFirmFile::Load over exactly the image
};

// Why the walk stopped.
enum class WalkEnd {
    EndOfPackage,   // the images fill the package exactly
    UnknownMagic,   // the bytes at the position are no image
    Truncated,      // the declared image (or its header) is longer than what remains
    TooShort,       // declared whole-image length smaller than the header
    ImageLimit,     // four images taken and bytes remain
};
const char* WalkEndText(WalkEnd end);

struct PackageWalk {
    std::vector<PackageImage> images;    // in package order
    WalkEnd end = WalkEnd::EndOfPackage;
    std::size_t endOffset = 0;           // where the walk stopped

    // Every image passed its check and the walk consumed the whole package.
    bool AllOk() const;
};

// Walks the package and checks each image; reads nothing outside the package.
PackageWalk WalkFirmwarePackage(std::span<const std::uint8_t> package);

// Empties the four slots and fills them from the package: each image found
// by the walk goes into the slot of its type (a later image of a type takes
// the slot over), with its version text when it passes its check. Returns
// true when at least one slot holds an image copy, passed or not; false for
// an empty package, when no slot was filled, or when memory runs out.
bool LoadFirmwarePackage(std::span<const std::uint8_t> package, ImageSlots& slots);

}  // namespace oskiva
