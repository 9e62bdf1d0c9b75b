/*
 * Checks that icon resource 128 loads as a square pixmap at each requested size, transparent at
 * its corner and opaque at its centre, and that an unknown id, altered icon bytes or empty data
 * give a null pixmap.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "updater/res/Resources.h"
#include "updater/ui/qt/Icons.h"

namespace oskiva {
namespace {

TEST(IconsTest, ProgramIconAtTheSizesTheWindowsUse) {
    // 20 sits beside 16, 32 and 48, so a size outside those three is checked as well.
    for (const int size : {16, 32, 48, 20}) {
        const QPixmap icon = LoadIconResource(128, size);
        ASSERT_FALSE(icon.isNull()) << size;
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    const QImage image = LoadIconResource(128, 48).toImage();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);       // transparent corner
    EXPECT_GT(image.pixelColor(24, 24).alpha(), 200);   // drawn centre
    EXPECT_TRUE(LoadIconResource(4711, 48).isNull());
}

TEST(IconsTest, MalformedIconDataGivesNoPicture) {
    const auto icon = res::FindResource(res::kTypeIcon, 128);
    ASSERT_TRUE(icon);
    const std::vector<std::uint8_t> good(icon->begin(), icon->end());
    // Each copy alters one thing in otherwise intact data, so each null result comes from a single
    // rejected field.
    auto truncated = good;
    truncated.resize(good.size() / 2);  // entries beyond the end
    auto wrongType = good;
    wrongType[2] = 2;
    auto noEntries = good;
    noEntries[4] = noEntries[5] = 0;
    auto hugeOffset = good;
    hugeOffset[6 + 12 + 3] = 0xFF;
    for (const auto* data : {&truncated, &wrongType, &noEntries, &hugeOffset}) {
        EXPECT_TRUE(IconFromData(*data, 48).isNull());
    }
    EXPECT_TRUE(IconFromData({}, 48).isNull());
}

}  // namespace
}  // namespace oskiva
