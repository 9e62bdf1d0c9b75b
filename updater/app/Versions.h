// Firmware version texts: their numeric order and whether the device needs
// an update. Free of Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/firmware/Image.h"

namespace oskiva {

// One version text per ImageType, as the device reported them ("1.09", "---"
// when it gave none, empty while no device is connected).
using VersionTexts = std::array<std::string, kImageTypeCount>;

// What the package offers for one ImageType.
struct PackageVersion {
    bool hasImage = false;  // the slot holds an image copy
    std::string version;    // the image's version text
};
using PackageVersions = std::array<PackageVersion, kImageTypeCount>;

// The number by which version texts are ordered: major in the high 16 bits,
// minor in the low 16. At most two digits of each part count; the first minor
// digit weighs 0x100 and the second 1, so "1.9" ranks above "1.10". Scanning
// stops at the first character that is neither a digit nor the one full stop
// after the major digits. "---" and "" give 0.
std::uint32_t VersionNumber(std::string_view text);

// True when the device's "Normal" and "DspMain" version texts differ, or when
// for any type that the package has an image of, the package's version is
// above the device's.
bool IsUpdateNeeded(const VersionTexts& currentVersion, const PackageVersions& package);

}  // namespace oskiva
