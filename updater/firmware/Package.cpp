#include "updater/firmware/Package.h"

#include <limits>
#include <new>

namespace oskiva {

const char* WalkEndText(WalkEnd end) {
    switch (end) {
    case WalkEnd::EndOfPackage: return "end of package";
    case WalkEnd::UnknownMagic: return "unknown magic";
    case WalkEnd::Truncated: return "image longer than the bytes that remain";
    case WalkEnd::TooShort: return "image length shorter than its header";
    case WalkEnd::ImageLimit: return "bytes after the fourth image";
    }
    return "?";
}

bool PackageWalk::AllOk() const {
    if (end != WalkEnd::EndOfPackage || images.empty()) return false;
    for (const auto& image : images) {
        if (image.check != LOAD_OK) return false;
    }
    return true;
}

PackageWalk WalkFirmwarePackage(std::span<const std::uint8_t> package) {
    PackageWalk walk;
    CFirmFile check;  // one object serves the whole walk
    std::size_t position = 0;
    for (;;) {
        const std::size_t remaining = package.size() - position;
        if (remaining == 0) {
            walk.end = WalkEnd::EndOfPackage;
            break;
        }
        if (walk.images.size() == kMaxPackageImages) {
            walk.end = WalkEnd::ImageLimit;
            break;
        }
        const std::uint8_t* at = package.data() + position;
        if (remaining >= 4 && ImageTypeFromMagic(std::span<const std::uint8_t, 4>(at, 4)) == IMAGE_TYPE_NONE) {
            walk.end = WalkEnd::UnknownMagic;
            break;
        }
        // The walk reads nothing beyond the package. Bytes too few for a
        // header, or an image that declares more bytes than remain, are not a
        // whole image of this package: such an image is dropped (no slot, no
        // check) and the walk ends there; the images before it stay.
        if (remaining < kImageHeaderSize) {
            walk.end = WalkEnd::Truncated;
            break;
        }
        const ImageHeader header = ImageHeader::Parse(std::span<const std::uint8_t, kImageHeaderSize>(at, kImageHeaderSize));
        const std::uint64_t whole = *header.WholeLength();
        // A length below the header's own size would walk back into the same
        // bytes; the walk cannot go on from such an image either.
        if (whole < kImageHeaderSize) {
            walk.end = WalkEnd::TooShort;
            break;
        }
        if (whole > remaining || whole > std::numeric_limits<std::uint32_t>::max()) {
            walk.end = WalkEnd::Truncated;
            break;
        }
        PackageImage image;
        image.offset = position;
        image.type = header.Type();
        image.totalLength = static_cast<std::uint32_t>(whole);
        image.bodyCrc = header.bodyCrc;
        image.headerVersion = std::string(header.VersionText());
        image.check = check.Load(at, static_cast<std::size_t>(whole));
        walk.images.push_back(std::move(image));
        position += static_cast<std::size_t>(whole);
    }
    walk.endOffset = position;
    return walk;
}

bool LoadFirmwarePackage(std::span<const std::uint8_t> package, ImageSlots& slots) {
    if (package.empty()) return false;
    // Every slot starts empty, its version text too: a text belongs to the
    // image in its slot, so a second load never shows a text of the first.
    for (auto& slot : slots) slot = ImageSlot{};
    try {
        const PackageWalk walk = WalkFirmwarePackage(package);
        for (const auto& image : walk.images) {
            ImageSlot& slot = slots[static_cast<std::size_t>(image.type)];  // a later image of a type takes the slot over
            const auto bytes = package.subspan(image.offset, image.totalLength);
            slot.image.assign(bytes.begin(), bytes.end());
            slot.totalLength = image.totalLength;
            slot.versionText = image.check == LOAD_OK ? image.headerVersion : std::string();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const auto& slot : slots) {
        if (!slot.Empty()) return true;
    }
    return false;
}

}  // namespace oskiva
