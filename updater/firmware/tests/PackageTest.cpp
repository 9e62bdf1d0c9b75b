#include "updater/firmware/Package.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tools/fwbuild/FwBuild.h"
#include "updater/res/Resources.h"

namespace oskiva {
namespace {

using fwbuild::Bytes;

Bytes Image(ImageType type, std::uint32_t body = 64) { return fwbuild::BuildSampleImage(type, body); }

Bytes Package(std::initializer_list<Bytes> images) { return fwbuild::BuildPackage(std::vector<Bytes>(images)); }

bool SlotHolds(const ImageSlot& slot, const Bytes& image) {
    return slot.totalLength == image.size() && slot.image == image;
}

TEST(LoadFirmwarePackage, FillsSlots1To3FromTheSampleShape) {
    const Bytes normal = Image(1, 1024), dspBoot = Image(2, 256), dspMain = Image(3, 4096);
    ImageSlots slots;
    ASSERT_TRUE(LoadFirmwarePackage(Package({normal, dspBoot, dspMain}), slots));
    EXPECT_TRUE(slots[0].Empty());
    EXPECT_EQ(slots[0].totalLength, 0u);
    EXPECT_TRUE(SlotHolds(slots[1], normal));
    EXPECT_TRUE(SlotHolds(slots[2], dspBoot));
    EXPECT_TRUE(SlotHolds(slots[3], dspMain));
    EXPECT_EQ(slots[1].versionText, "1.09");
    EXPECT_EQ(slots[2].versionText, "1.03");
    EXPECT_EQ(slots[3].versionText, "1.09");
}

TEST(LoadFirmwarePackage, EmptyPackageOrUnknownFirstMagicFillsNothing) {
    ImageSlots slots;
    EXPECT_FALSE(LoadFirmwarePackage({}, slots));
    Bytes package = Package({Image(1), Image(2)});
    package[0] = 'X';
    EXPECT_FALSE(LoadFirmwarePackage(package, slots));
    for (const auto& slot : slots) EXPECT_TRUE(slot.Empty());
    EXPECT_EQ(WalkFirmwarePackage(package).end, WalkEnd::UnknownMagic);
}

TEST(LoadFirmwarePackage, AnImageThatFailsItsCheckStillFillsItsSlot) {
    const Bytes normal = Image(1), dspMain = Image(3);
    Bytes dspBoot = Image(2);
    dspBoot[48 + 10] ^= 0x40;
    ImageSlots slots;
    ASSERT_TRUE(LoadFirmwarePackage(Package({normal, dspBoot, dspMain}), slots));
    EXPECT_TRUE(SlotHolds(slots[2], dspBoot));
    EXPECT_EQ(slots[2].versionText, "");
    EXPECT_EQ(slots[1].versionText, "1.09");
    EXPECT_EQ(slots[3].versionText, "1.09");
    // Only the check failed; a header CRC failure is found by the check too.
    Bytes badHeader = Image(1);
    badHeader[5] = '7';
    ASSERT_TRUE(LoadFirmwarePackage(badHeader, slots));
    EXPECT_TRUE(SlotHolds(slots[1], badHeader));
    EXPECT_EQ(slots[1].versionText, "");
    EXPECT_EQ(WalkFirmwarePackage(badHeader).images.at(0).check, LOAD_HEADER_CRC);
}

// The walk reads nothing past the end of the package: an image that declares
// more bytes than remain is dropped and the walk ends.
TEST(LoadFirmwarePackage, DropsATruncatedImageAndKeepsTheOnesBefore) {
    const Bytes normal = Image(1), dspBoot = Image(2);
    Bytes package = Package({normal, dspBoot, Image(3)});
    for (std::size_t cut : {1u, 100u, 64u + 48u - 47u}) {  // inside the body, inside the header
        Bytes truncated(package.begin(), package.end() - static_cast<std::ptrdiff_t>(cut));
        ImageSlots slots;
        ASSERT_TRUE(LoadFirmwarePackage(truncated, slots)) << cut;
        EXPECT_TRUE(SlotHolds(slots[1], normal));
        EXPECT_TRUE(SlotHolds(slots[2], dspBoot));
        EXPECT_TRUE(slots[3].Empty()) << cut;
        const PackageWalk walk = WalkFirmwarePackage(truncated);
        EXPECT_EQ(walk.end, WalkEnd::Truncated);
        EXPECT_EQ(walk.endOffset, normal.size() + dspBoot.size());
        EXPECT_FALSE(walk.AllOk());
    }
    ImageSlots slots;
    EXPECT_FALSE(LoadFirmwarePackage(Bytes(normal.begin(), normal.end() - 1), slots));
}

TEST(LoadFirmwarePackage, ALaterImageOfATypeTakesTheSlotOver) {
    fwbuild::ImageRecipe recipe = fwbuild::SampleImageRecipe(1, 128);
    recipe.version = "2.00";
    const Bytes first = Image(1), second = fwbuild::BuildImage(recipe);
    ImageSlots slots;
    ASSERT_TRUE(LoadFirmwarePackage(Package({first, second}), slots));
    EXPECT_TRUE(SlotHolds(slots[1], second));
    EXPECT_EQ(slots[1].versionText, "2.00");
    // A failing later image takes the slot over with no version text.
    Bytes broken = second;
    broken.back() ^= 1;
    ASSERT_TRUE(LoadFirmwarePackage(Package({first, broken}), slots));
    EXPECT_TRUE(SlotHolds(slots[1], broken));
    EXPECT_EQ(slots[1].versionText, "");
}

TEST(LoadFirmwarePackage, ReadsAtMostFourImages) {
    const Bytes fifth = Image(0, 8);
    const Bytes package = Package({Image(0), Image(1), Image(2), Image(3), fifth});
    ImageSlots slots;
    ASSERT_TRUE(LoadFirmwarePackage(package, slots));
    EXPECT_TRUE(SlotHolds(slots[0], Image(0)));
    const PackageWalk walk = WalkFirmwarePackage(package);
    EXPECT_EQ(walk.images.size(), 4u);
    EXPECT_EQ(walk.end, WalkEnd::ImageLimit);
    EXPECT_EQ(walk.endOffset, package.size() - fifth.size());
}

TEST(WalkFirmwarePackage, StopsWhereNoImageCanBe) {
    const Bytes normal = Image(1);
    struct Case {
        const char* name;
        Bytes tail;
        WalkEnd end;
    };
    fwbuild::ImageRecipe tiny = fwbuild::SampleImageRecipe(1, 0);
    tiny.lengthField = 0;  // would never advance
    const Case cases[] = {
        {"exact", {}, WalkEnd::EndOfPackage},
        {"garbage", Bytes(100, 0xFF), WalkEnd::UnknownMagic},
        {"three bytes", Bytes{'U', 'A', 'M'}, WalkEnd::Truncated},
        {"a magic alone", Bytes{'D', 'S', 'P', 'A'}, WalkEnd::Truncated},
        {"length below the header", fwbuild::BuildImage(tiny), WalkEnd::TooShort},
    };
    for (const Case& c : cases) {
        Bytes package = normal;
        package.insert(package.end(), c.tail.begin(), c.tail.end());
        const PackageWalk walk = WalkFirmwarePackage(package);
        EXPECT_EQ(walk.end, c.end) << c.name;
        ASSERT_EQ(walk.images.size(), 1u) << c.name;
        EXPECT_EQ(walk.images[0].check, LOAD_OK);
        EXPECT_EQ(walk.endOffset, normal.size());
        EXPECT_EQ(walk.AllOk(), c.end == WalkEnd::EndOfPackage) << c.name;
    }
}

TEST(LoadFirmwarePackage, EmptiesSlotsOfAnEarlierLoad) {
    ImageSlots slots;
    ASSERT_TRUE(LoadFirmwarePackage(Package({Image(0), Image(1)}), slots));
    ASSERT_TRUE(LoadFirmwarePackage(Image(3), slots));
    for (ImageType type : {0, 1, 2}) {
        EXPECT_TRUE(slots[static_cast<std::size_t>(type)].Empty());
        EXPECT_EQ(slots[static_cast<std::size_t>(type)].versionText, "");
    }
    EXPECT_FALSE(slots[3].Empty());
}

TEST(EmbeddedPackage, WalksIntoCheckedSlots) {
    const auto package = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
    ASSERT_TRUE(package.has_value());
    const PackageWalk walk = WalkFirmwarePackage(*package);
    EXPECT_TRUE(walk.AllOk());
    ImageSlots slots;
    ASSERT_TRUE(LoadFirmwarePackage(*package, slots));
#ifdef OSKIVA_SAMPLE_PACKAGE
    // The generated sample: types 1, 2, 3 in that order, lengths filling the
    // package, bodies multiples of 4, DspMain sent in 57 blocks.
    ASSERT_EQ(walk.images.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(walk.images[i].type, static_cast<ImageType>(i + 1));
        EXPECT_EQ((walk.images[i].totalLength - 48) % 4, 0u);
    }
    EXPECT_TRUE(slots[0].Empty());
    EXPECT_EQ(slots[1].versionText, "1.09");
    EXPECT_EQ(slots[2].versionText, "1.03");
    EXPECT_EQ(slots[3].versionText, "1.09");
    EXPECT_EQ(slots[3].totalLength, 582'404u);
    EXPECT_EQ(slots[3].totalLength / 10'240 + 1, 57u);
    EXPECT_EQ(slots[3].totalLength % 10'240, 8'964u);
    EXPECT_EQ(std::accumulate(slots.begin(), slots.end(), std::size_t{0},
                              [](std::size_t sum, const ImageSlot& s) { return sum + s.totalLength; }),
              package->size());
    const Bytes sample = fwbuild::BuildSamplePackage();
    EXPECT_TRUE(std::equal(package->begin(), package->end(), sample.begin(), sample.end()));
#endif
}

}  // namespace
}  // namespace oskiva
