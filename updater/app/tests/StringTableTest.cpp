#include <gtest/gtest.h>

#include <set>

#include "updater/app/StringTable.h"
#include "updater/app/TextIds.h"
#include "updater/app/UiStrings.h"

namespace oskiva {
namespace {

TEST(StringTableTest, ProgramTableHasEveryTextInAllThreeLanguages) {
    const StringTable& table = ProgramStringTable();
    std::set<int> baseIds;
    for (const auto& [id, text] : table.Entries()) {
        baseIds.insert(id % 10000);
    }
    const std::set<int> expected{501, 502, 503, 504, 505, 506, 507, 599, 600, 601, 602, 603, 604,
                                 605, 606, 607, 4000, 4001, 4002, 4003, 4004, 4005, 4006, 5000, 5001, 5002};
    EXPECT_EQ(baseIds, expected);
    for (const int id : expected) {
        for (const int offset : {0, 10000, 20000}) {
            const std::string* text = table.Find(id + offset);
            ASSERT_NE(text, nullptr) << id + offset;
            EXPECT_FALSE(text->empty()) << id + offset;
        }
    }
    EXPECT_EQ(table.Entries().size(), expected.size() * 3);
}

TEST(StringTableTest, TextsInEachLanguage) {
    const struct {
        UiLanguage language;
        int id;
        const char* expected;
    } cases[] = {
        {UiLanguage::English, TEXT_OK, "OK"},
        {UiLanguage::SimplifiedChinese, TEXT_OK, "确定"},
        {UiLanguage::Japanese, TEXT_CANCEL, "キャンセル"},
        {UiLanguage::Japanese, TEXT_LICENCE_CAPTION, "Oskiva 使用許諾契約"},
        {UiLanguage::English, TEXT_READY_TO_START,
         "After closing all applications using Oskiva, press the \"Start\" button."},
        {UiLanguage::English, TEXT_NO_UPDATE_NEEDED, "No update needed. \r\n\r\nStart update?"},
        {UiLanguage::SimplifiedChinese, TEXT_DEVICE_NOT_FOUND, "找不到 Oskiva。\r\n请检查连接并重试。"},
        {UiLanguage::Other, TEXT_START, "&Start"},           // other locales read English
        {UiLanguage::NotChosen, TEXT_CLOSE, "Close"},        // so does the time before start-up
        {UiLanguage::English, 4007, ""},                     // a missing text is empty
        {UiLanguage::Japanese, 4007, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadUiString(c.language, c.id), c.expected) << c.id;
    }
}

TEST(StringTableTest, CaptionIsTheSameInEveryLanguage) {
    for (const UiLanguage language : {UiLanguage::NotChosen, UiLanguage::English, UiLanguage::Japanese,
                                      UiLanguage::SimplifiedChinese, UiLanguage::Other}) {
        EXPECT_EQ(BuildAppCaption(language), "Oskiva FW-Updater");
    }
}

TEST(StringTableTest, ParsesEscapesCommentsAndCrLf) {
    const auto table = StringTable::Parse("# comment\r\n\r\n  7 \"a \\\"b\\\" \\\\ c\\r\\n\"\r\n8 \"\"");
    ASSERT_TRUE(table);
    EXPECT_EQ(*table->Find(7), "a \"b\" \\ c\r\n");
    EXPECT_EQ(*table->Find(8), "");
    EXPECT_EQ(table->Find(9), nullptr);
}

TEST(StringTableTest, RejectsMalformedLinesWithTheirNumber) {
    const struct {
        const char* text;
        int errorLine;
    } cases[] = {
        {"1 \"a\"\n2 \"unterminated", 2},
        {"1 \"bad \\q escape\"", 1},
        {"1 \"a\"\n1 \"again\"", 2},           // duplicate id
        {"-1 \"negative\"", 1},
        {"99999999999 \"too big\"", 1},
        {"x \"not a number\"", 1},
        {"1 unquoted", 1},
        {"1 \"a\" \"b\"", 1},
        {"\"no id\"", 1},
        {"1 \"a\"\\", 1},
    };
    for (const auto& c : cases) {
        int errorLine = 0;
        EXPECT_FALSE(StringTable::Parse(c.text, &errorLine)) << c.text;
        EXPECT_EQ(errorLine, c.errorLine) << c.text;
    }
}

}  // namespace
}  // namespace oskiva
