#include <gtest/gtest.h>

#include <map>
#include <string>

#include "updater/app/UiLanguage.h"

namespace oskiva {
namespace {

TEST(LanguageTest, LocaleIdentifierChoosesLanguage) {
    const struct {
        LocaleId locale;
        UiLanguage expected;
    } cases[] = {
        {0x0411, UiLanguage::Japanese},           // Japanese
        {0x0804, UiLanguage::SimplifiedChinese},  // Chinese, People's Republic of China
        {0x0404, UiLanguage::Other},              // Chinese, Taiwan
        {0x0C04, UiLanguage::Other},              // Chinese, Hong Kong
        {0x1004, UiLanguage::Other},              // Chinese, Singapore
        {0x0004, UiLanguage::Other},              // Chinese without sublanguage
        {0x0409, UiLanguage::English},            // English, United States
        {0x0809, UiLanguage::English},            // English, United Kingdom
        {0x0407, UiLanguage::Other},              // German
        {0x007F, UiLanguage::Other},              // invariant
        {0x10411, UiLanguage::Japanese},          // sort id bits above 0xFFFF are ignored
        {0x10804, UiLanguage::SimplifiedChinese},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageFromLocaleId(c.locale), c.expected) << std::hex << c.locale;
    }
}

TEST(LanguageTest, OffsetsOfTheLanguages) {
    EXPECT_EQ(LanguageOffset(UiLanguage::NotChosen), 0);
    EXPECT_EQ(LanguageOffset(UiLanguage::English), 0);
    EXPECT_EQ(LanguageOffset(UiLanguage::Japanese), 10000);
    EXPECT_EQ(LanguageOffset(UiLanguage::SimplifiedChinese), 20000);
    EXPECT_EQ(LanguageOffset(UiLanguage::Other), 0);
}

TEST(LanguageTest, PosixLocaleNameGivesIdentifier) {
    const struct {
        const char* name;
        LocaleId expected;
    } cases[] = {
        {"ja_JP.UTF-8", 0x0411}, {"ja", 0x0411},          {"zh_CN.UTF-8", 0x0804},
        {"zh_CN", 0x0804},       {"zh", 0x0804},          {"zh_TW.UTF-8", 0x0404},
        {"zh_HK", 0x0C04},       {"zh_SG.GB2312", 0x1004}, {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},       {"en", 0x0409},          {"en-AU", 0x0C09},
        {"de_DE@euro", 0x0407},  {"de_AT.UTF-8", 0x0C07}, {"fr_CA", 0x0C0C},
        {"pt_BR", 0x0416},       {"C", kLocaleInvariant}, {"C.UTF-8", kLocaleInvariant},
        {"POSIX", kLocaleInvariant}, {"", kLocaleInvariant}, {"tlh_XX", kLocaleCustomUnspecified},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleIdFromName(c.name), c.expected) << c.name;
    }
}

TEST(LanguageTest, UserLocaleFromTheFirstSetVariable) {
    const struct {
        std::map<std::string, std::string> environment;
        UiLanguage expected;
    } cases[] = {
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, UiLanguage::Japanese},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "ja_JP"}}, UiLanguage::SimplifiedChinese},
        {{{"LANG", "zh_TW.UTF-8"}}, UiLanguage::Other},
        {{{"LANG", "en_GB.UTF-8"}}, UiLanguage::English},
        {{}, UiLanguage::Other},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(LanguageFromLocaleId(UserDefaultLocaleId(lookup)), c.expected);
    }
}

}  // namespace
}  // namespace oskiva
