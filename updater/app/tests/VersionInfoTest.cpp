#include <gtest/gtest.h>

#include "updater/app/VersionInfo.h"

namespace oskiva {
namespace {

TEST(VersionInfoTest, ProgramResourceGivesNameVersionAndAboutLine) {
    VersionInfo info;
    ReadVersionInfo(info);
    EXPECT_EQ(info.productName, "Oskiva FW-Updater");
    EXPECT_EQ(info.major, 1u);
    EXPECT_EQ(info.minor, 0u);
    EXPECT_EQ(info.build, 1u);
    EXPECT_EQ(FormatAboutLine(info), "Oskiva FW-Updater  Version 1.01");
}

TEST(VersionInfoTest, AboutLinePrintsEachNumberInDecimal) {
    const struct {
        VersionInfo info;
        const char* expected;
    } cases[] = {
        {{"X", 2, 3, 4}, "X  Version 2.34"},
        {{"X", 2, 3, 12}, "X  Version 2.312"},
        {{"", 0, 0, 0}, "  Version 0.00"},  // without a version resource
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAboutLine(c.info), c.expected);
    }
}

TEST(VersionInfoTest, MissingOrMalformedPartsLeaveFieldsAsTheyWere) {
    const VersionInfo before{"Before", 7, 8, 9};
    const struct {
        const char* what;
        const char* resource;
        VersionInfo expected;
    } cases[] = {
        {"empty resource", "", before},
        {"name under the first translation only",
         "\\VarFileInfo\\Translation=0411 04b0\n\\StringFileInfo\\040904b0\\ProductName=English\n"
         "\\StringFileInfo\\041104b0\\ProductName=Japanese\n",
         {"Japanese", 7, 8, 9}},
        {"no translation: version still read", "\\ProductVersion=2.3.4.5\n", {"Before", 2, 3, 4}},
        {"malformed translation", "\\VarFileInfo\\Translation=409 4b0\n\\StringFileInfo\\040904b0\\ProductName=N\n",
         before},
        {"version part above 16 bits", "\\ProductVersion=1.65536.0.0\n", before},
        {"version with three parts", "\\ProductVersion=1.2.3\n", before},
        {"version with a sign", "\\ProductVersion=1.-2.3.4\n", before},
    };
    for (const auto& c : cases) {
        VersionInfo info = before;
        ReadVersionInfo(c.resource, info);
        EXPECT_EQ(info.productName, c.expected.productName) << c.what;
        EXPECT_EQ(info.major, c.expected.major) << c.what;
        EXPECT_EQ(info.minor, c.expected.minor) << c.what;
        EXPECT_EQ(info.build, c.expected.build) << c.what;
    }
}

TEST(VersionInfoTest, LongProductNameIsCutToSixtyFourCharacters) {
    std::string name;
    for (int i = 0; i < 70; ++i) {
        name += "é";  // two bytes a character
    }
    VersionInfo info;
    ReadVersionInfo("\\VarFileInfo\\Translation=0409 04b0\n\\StringFileInfo\\040904b0\\ProductName=" + name, info);
    EXPECT_EQ(info.productName, name.substr(0, 128));
}

}  // namespace
}  // namespace oskiva
