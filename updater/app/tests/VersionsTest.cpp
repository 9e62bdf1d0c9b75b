#include <gtest/gtest.h>

#include "updater/app/Versions.h"

namespace oskiva {
namespace {

TEST(VersionsTest, VersionNumberOfTexts) {
    const struct {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"1.09", 0x10009}, {"1.10", 0x10100}, {"1.9", 0x10900},  {"12.34", 0xC0304},
        {"123.4", 0xC0400}, {"1.234", 0x10203}, {"---", 0},      {"", 0},
        {"2", 0x20000},    {".5", 0},          {"1.2.3", 0x10200}, {"1.0a", 0x10000},
        {"99.99", 0x630909},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionNumber(c.text), c.expected) << c.text;
    }
}

PackageVersions Package(const char* fwup, const char* normal, const char* dspBoot, const char* dspMain) {
    PackageVersions package;
    const char* versions[] = {fwup, normal, dspBoot, dspMain};
    for (std::size_t i = 0; i < kImageTypeCount; ++i) {
        package[i] = {versions[i] != nullptr, versions[i] != nullptr ? versions[i] : ""};
    }
    return package;
}

TEST(VersionsTest, IsUpdateNeeded) {
    const PackageVersions full = Package("1.09", "1.09", "1.09", "1.09");
    const struct {
        const char* what;
        VersionTexts device;
        PackageVersions package;
        bool expected;
    } cases[] = {
        {"same versions", {"1.09", "1.09", "1.09", "1.09"}, full, false},
        {"device older", {"1.09", "1.08", "1.09", "1.08"}, Package(nullptr, "1.09", nullptr, nullptr), true},
        {"device newer", {"1.10", "1.10", "1.10", "1.10"}, full, false},
        {"Normal and DspMain differ, both newer", {"2.00", "2.00", "2.00", "2.01"}, full, true},
        {"type not reported", {"---", "1.09", "1.09", "1.09"}, full, true},
        {"type not reported, package has no image of it", {"---", "1.09", "1.09", "1.09"},
         Package(nullptr, "1.09", "1.09", "1.09"), false},
        {"single minor digit ranks above two", {"1.10", "1.10", "1.10", "1.10"}, Package("1.9", nullptr, nullptr, nullptr), true},
        {"no device", {"", "", "", ""}, full, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUpdateNeeded(c.device, c.package), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace oskiva
