// The PNG writer's files as another reader (Qt's) sees them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include "programs/screenshots/PngFile.h"

namespace oskiva {
namespace {

QImage Decode(const std::vector<std::uint8_t>& bytes) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                            "PNG");
}

TEST(PngFileTest, SmallImageReadsBackPixelForPixel) {
    const RgbImage image{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255,  //
                                1, 2, 3, 250, 251, 252, 0, 0, 0}};
    const std::vector<std::uint8_t> bytes = EncodePng(image);
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(bytes.size(), 12U);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8), signature);
    // The empty IEND chunk and its CRC-32 close the file.
    const std::vector<std::uint8_t> end{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 12, bytes.end()), end);

    const QImage decoded = Decode(bytes);
    ASSERT_EQ(decoded.size(), QSize(3, 2));
    EXPECT_EQ(decoded.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(decoded.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(decoded.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(decoded.pixel(0, 1), qRgb(1, 2, 3));
    EXPECT_EQ(decoded.pixel(1, 1), qRgb(250, 251, 252));
    EXPECT_EQ(decoded.pixel(2, 1), qRgb(0, 0, 0));
}

// 200 x 120 pixels are 72,120 bytes of rows: more than one stored block.
TEST(PngFileTest, ImageOverSeveralStoredBlocksReadsBack) {
    RgbImage image{200, 120, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.rgb.insert(image.rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                               static_cast<std::uint8_t>(x ^ y)});
        }
    }
    const QImage decoded = Decode(EncodePng(image));
    ASSERT_EQ(decoded.size(), QSize(200, 120));
    for (const auto& [x, y] : {std::pair{0, 0}, {199, 0}, {0, 119}, {150, 100}, {199, 119}}) {
        EXPECT_EQ(decoded.pixel(x, y), qRgb(x, y, x ^ y)) << x << "," << y;
    }
}

TEST(PngFileTest, ImageWhosePixelsDoNotMatchItsSizeGivesNoFile) {
    EXPECT_TRUE(EncodePng(RgbImage{2, 2, std::vector<std::uint8_t>(11)}).empty());
    EXPECT_TRUE(EncodePng(RgbImage{0, 0, {}}).empty());
    EXPECT_TRUE(EncodePng(RgbImage{-1, 3, std::vector<std::uint8_t>(9)}).empty());
    EXPECT_FALSE(WritePng("/nonexistent-folder/picture.png", RgbImage{1, 1, {0, 0, 0}}));
}

}  // namespace
}  // namespace oskiva
