// Fuzz target: CFirmFile::Load and the package walk over untrusted bytes.
// libFuzzer hands over exactly `size` bytes, so AddressSanitizer reports any
// read outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "updater/firmware/Crc16.h"
#include "updater/firmware/FirmFile.h"
#include "updater/firmware/Package.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void LoadOne(const std::uint8_t* data, std::size_t size) {
    oskiva::CFirmFile file;
    const oskiva::ImageLoadResult result = file.Load(data, size);
    Check(result == oskiva::LOAD_OK || result == oskiva::LOAD_MALFORMED || result == oskiva::LOAD_HEADER_CRC ||
          result == oskiva::LOAD_BODY_CRC);
    if (result == oskiva::LOAD_OK) {
        Check(file.GetImage().size() == file.GetTotalLength() && file.GetTotalLength() <= size);
        Check(file.GetType() >= 0 && file.GetType() < 4);
        char version[8];
        file.GetVersionText(version);
        Check(version[4] == 0 && version[7] == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes as one image, as given.
    LoadOne(data, size);

    // The same bytes with the first header's CRC made right, so that the
    // steps after the header CRC (magic, format, lengths, body) are reached
    // by most inputs rather than by the few that hit the CRC.
    if (size >= oskiva::kImageHeaderSize) {
        std::vector<std::uint8_t> sealed(data, data + size);
        const std::uint16_t crc = oskiva::Crc16(sealed.data(), oskiva::kHeaderCrcOffset, 0);
        sealed[oskiva::kHeaderCrcOffset] = static_cast<std::uint8_t>(crc);
        sealed[oskiva::kHeaderCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
        LoadOne(sealed.data(), sealed.size());
    }

    // The bytes as a package: the walk and the slots must agree.
    const std::span<const std::uint8_t> package(data, size);
    const oskiva::PackageWalk walk = oskiva::WalkFirmwarePackage(package);
    Check(walk.images.size() <= oskiva::kMaxPackageImages && walk.endOffset <= size);
    oskiva::ImageSlots slots;
    const bool loaded = oskiva::LoadFirmwarePackage(package, slots);
    Check(loaded == !walk.images.empty());
    for (const auto& image : walk.images) {
        const oskiva::ImageSlot& slot = slots[static_cast<std::size_t>(image.type)];
        Check(slot.totalLength == slot.image.size() && !slot.image.empty());
    }
    return 0;
}
