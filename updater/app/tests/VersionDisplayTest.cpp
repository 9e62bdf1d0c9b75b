#include <gtest/gtest.h>

#include <array>
#include <string>

#include "updater/app/VersionDisplay.h"

namespace oskiva {
namespace {

TEST(VersionDisplayTest, ShownCurrentVersion) {
    const struct {
        const char* what;
        VersionTexts device;
        const char* shown;
    } cases[] = {
        {"all agree", {"1.09", "1.09", "1.03", "1.09"}, "1.09"},
        {"DspMain differs", {"1.09", "1.09", "1.03", "1.08"}, "---"},
        {"Normal missing", {"1.09", "---", "1.03", "1.09"}, "---"},
        {"Fwup missing", {"---", "1.09", "1.03", "1.09"}, "---"},
        {"DspBoot missing", {"1.09", "1.09", "---", "1.09"}, "---"},
        {"Normal and DspMain both missing", {"1.09", "---", "1.03", "---"}, "---"},
        {"no device", {"", "", "", ""}, ""},
        {"texts compared exactly", {"1.09", "1.09", "1.03", "1.090"}, "---"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownCurrentVersion(c.device), c.shown) << c.what;
    }
}

TEST(VersionDisplayTest, VersionTextFromDeviceStopsAtNulOrFourCharacters) {
    const struct {
        std::array<char, 5> reply;
        const char* text;
    } cases[] = {
        {{'1', '.', '0', '9', '\0'}, "1.09"},
        {{'1', '.', '9', '\0', 'x'}, "1.9"},
        {{'\0', '1', '2', '3', '\0'}, ""},
        {{'1', '.', '0', '9', 'x'}, "1.09"},  // never more than four characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionTextFromDevice(c.reply), c.text);
    }
}

// The device's bytes are shown as Latin-1 characters, whatever they are.
TEST(VersionDisplayTest, VersionBytesBecomeLatin1CharactersInUtf8) {
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"1.09", "1.09"},
        {"", ""},
        {"1.\xE9", "1.\xC3\xA9"},                          // é
        {"\x80\xFF", "\xC2\x80\xC3\xBF"},                // the ends of the upper half
        {std::string("1\0" "9", 3), std::string("1\0" "9", 3)},  // a NUL stays a NUL
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Latin1ToUtf8(c.bytes), c.utf8);
    }
}

}  // namespace
}  // namespace oskiva
