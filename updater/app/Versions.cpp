#include "updater/app/Versions.h"

namespace oskiva {

namespace {

constexpr int kDigitsPerPart = 2;
constexpr int kMajorShift = 16;
constexpr int kFirstMinorDigitShift = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint32_t VersionNumber(std::string_view text) {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool inMajor = true;
    int digitsTaken = 0;
    bool digitSeen = false;
    for (const char c : text) {
        if (IsDigit(c)) {
            digitSeen = true;
            const auto digit = static_cast<std::uint32_t>(c - '0');
            if (digitsTaken < kDigitsPerPart) {
                if (inMajor) {
                    major = major * 10 + digit;
                } else {
                    minor += digit << (digitsTaken == 0 ? kFirstMinorDigitShift : 0);
                }
                ++digitsTaken;
            }
        } else if (c == '.' && digitSeen && inMajor) {
            inMajor = false;
            digitsTaken = 0;
        } else {
            break;
        }
    }
    return (major << kMajorShift) | minor;
}

bool IsUpdateNeeded(const VersionTexts& currentVersion, const PackageVersions& package) {
    if (currentVersion[IMAGE_TYPE_NORMAL] != currentVersion[IMAGE_TYPE_DSPMAIN]) {
        return true;
    }
    for (std::size_t type = 0; type < kImageTypeCount; ++type) {
        if (package[type].hasImage &&
            VersionNumber(package[type].version) > VersionNumber(currentVersion[type])) {
            return true;
        }
    }
    return false;
}

}  // namespace oskiva
