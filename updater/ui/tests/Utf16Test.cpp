#include <gtest/gtest.h>

#include "updater/ui/Utf16.h"

namespace oskiva {
namespace {

TEST(Utf16Test, WellFormedTextRoundTrips) {
    const std::string texts[] = {"", "OK", "キャンセル", "确定", "a\r\nb", "\xF0\x9F\x98\x80 (U+1F600)"};
    for (const std::string& text : texts) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToUtf16("\xE7\xA1\xAE"), std::u16string{0x786E});
}

TEST(Utf16Test, MalformedInputBecomesReplacementCharacters) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\x80" "b", u"a\uFFFDb"},                // stray continuation byte
        {"\xE3\x81", u"\uFFFD\uFFFD"},            // truncated at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xD800}), "x\xEF\xBF\xBD");   // unpaired high
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00, u'y'}), "\xEF\xBF\xBDy");   // lone low
}

}  // namespace
}  // namespace oskiva
