#include "updater/firmware/Image.h"

#include <gtest/gtest.h>

#include <array>

namespace oskiva {
namespace {

TEST(ImageType, MagicsAndLabelsAsTheTable) {
    struct Row {
        const char* magic;
        ImageType type;
        const char* label;
    };
    const Row rows[] = {{"FWUP", 0, "Fwup"}, {"UAMC", 1, "Normal"}, {"DSPB", 2, "DspBoot"},
                        {"DSPA", 3, "DspMain"}, {"dspa", -1, ""}, {"DSP\0", -1, ""}};
    for (const Row& row : rows) {
        std::array<std::uint8_t, 4> magic{};
        std::copy_n(row.magic, 4, magic.begin());
        EXPECT_EQ(ImageTypeFromMagic(magic), row.type) << row.magic;
        EXPECT_EQ(ImageTypeLabel(row.type), row.label);
    }
}

TEST(ImageType, WholeLengthCountsTheHeaderForTypes2And3WithoutWrapping) {
    EXPECT_EQ(WholeImageLength(0, 100), 100u);
    EXPECT_EQ(WholeImageLength(1, 100), 100u);
    EXPECT_EQ(WholeImageLength(2, 100), 148u);
    EXPECT_EQ(WholeImageLength(3, 0xFFFFFFFF), 0xFFFFFFFFull + 48);
    EXPECT_EQ(WholeImageLength(-1, 100), std::nullopt);
    EXPECT_EQ(LengthFieldFor(1, 100), 148u);
    EXPECT_EQ(LengthFieldFor(3, 100), 100u);
}

TEST(ImageHeader, ParsesLittleEndianFieldsAtTheirOffsets) {
    std::array<std::uint8_t, 48> bytes{};
    const char text[] = "DSPA1.09";
    std::copy_n(text, 8, bytes.begin());
    for (std::size_t i = 16; i < 48; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const ImageHeader h = ImageHeader::Parse(bytes);
    EXPECT_EQ(h.Type(), IMAGE_TYPE_DSPMAIN);
    EXPECT_EQ(h.VersionText(), "1.09");
    EXPECT_EQ(h.format, 0x13121110u);
    EXPECT_EQ(h.key0, 0x17161514u);
    EXPECT_EQ(h.key1, 0x1B1A1918u);
    EXPECT_EQ(h.reserved0, 0x1F1E1D1Cu);
    EXPECT_EQ(h.deviceWord, 0x23222120u);
    EXPECT_EQ(h.length, 0x27262524u);
    EXPECT_EQ(h.bodyCrc, 0x2928);
    EXPECT_EQ(h.reserved1, (std::array<std::uint8_t, 4>{0x2A, 0x2B, 0x2C, 0x2D}));
    EXPECT_EQ(h.headerCrc, 0x2F2E);
    EXPECT_EQ(h.Serialize(), bytes);
}

}  // namespace
}  // namespace oskiva
