#include "updater/firmware/FirmFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "updater/firmware/Crc16.h"
#include "tools/fwbuild/FwBuild.h"

namespace oskiva {
namespace {

using fwbuild::Bytes;
using fwbuild::ImageRecipe;

ImageRecipe Sample(ImageType type, std::uint32_t body = 256) { return fwbuild::SampleImageRecipe(type, body); }

std::string Version(const CFirmFile& file) {
    char text[8];
    file.GetVersionText(text);
    return std::string(text, 8);
}

// Load over a buffer of exactly `available` bytes of its own, so that the
// sanitizer build catches any read past the bytes given.
ImageLoadResult LoadExactly(CFirmFile& file, const Bytes& image, std::size_t available) {
    Bytes exact(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(available, image.size())));
    exact.resize(available);
    return file.Load(exact.data(), exact.size());
}

TEST(CFirmFile, StartsEmpty) {
    CFirmFile file;
    EXPECT_EQ(file.GetType(), IMAGE_TYPE_NONE);
    EXPECT_TRUE(file.GetImage().empty());
    EXPECT_EQ(Version(file), std::string(8, '\0'));
}

TEST(CFirmFile, AcceptsSoundImagesOfEveryTypeAndKeepsTheStoredBytes) {
    for (ImageType type = 0; type < 4; ++type) {
        const ImageRecipe recipe = Sample(type, 250);  // 250: ends in a partial word
        const Bytes image = fwbuild::BuildImage(recipe);
        CFirmFile file;
        ASSERT_EQ(LoadExactly(file, image, image.size()), LOAD_OK) << type;
        EXPECT_EQ(file.GetType(), type);
        EXPECT_EQ(file.GetTotalLength(), image.size());
        EXPECT_EQ(file.GetBodyCrc(), Crc16(recipe.body));
        EXPECT_EQ(Version(file), std::string(type == 2 ? "1.03" : "1.09") + std::string(4, '\0'));
        // The kept copy is the stored, scrambled image, not the descrambled body.
        EXPECT_TRUE(std::equal(file.GetImage().begin(), file.GetImage().end(), image.begin(), image.end()));
        EXPECT_FALSE(std::equal(recipe.body.begin(), recipe.body.end(), image.begin() + 48));
    }
}

TEST(CFirmFile, KeepsOnlyTheWholeImageWhenMoreBytesAreAvailable) {
    Bytes image = fwbuild::BuildImage(Sample(IMAGE_TYPE_DSPBOOT));
    const std::size_t whole = image.size();
    image.resize(whole + 100, 0xEE);
    CFirmFile file;
    ASSERT_EQ(file.Load(image.data(), image.size()), LOAD_OK);
    EXPECT_EQ(file.GetImage().size(), whole);
}

TEST(CFirmFile, AcceptsAnEmptyBody) {
    const Bytes image = fwbuild::BuildImage(Sample(IMAGE_TYPE_DSPMAIN, 0));
    CFirmFile file;
    EXPECT_EQ(LoadExactly(file, image, 48), LOAD_OK);
}

// Images whose key words are both zero are stored unscrambled: the body CRC is
// computed over the stored body and compared with offset 40.
TEST(CFirmFile, ChecksTheBodyCrcOfUnscrambledImages) {
    ImageRecipe recipe = Sample(IMAGE_TYPE_NORMAL);
    recipe.key0 = recipe.key1 = 0;
    Bytes image = fwbuild::BuildImage(recipe);
    ASSERT_TRUE(std::equal(recipe.body.begin(), recipe.body.end(), image.begin() + 48));
    CFirmFile file;
    EXPECT_EQ(LoadExactly(file, image, image.size()), LOAD_OK);
    image[100] ^= 1;
    EXPECT_EQ(LoadExactly(file, image, image.size()), LOAD_BODY_CRC);
}

TEST(CFirmFile, OneKeyWordNonZeroStillDescrambles) {
    ImageRecipe recipe = Sample(IMAGE_TYPE_NORMAL);
    recipe.key0 = 0;
    const Bytes image = fwbuild::BuildImage(recipe);
    CFirmFile file;
    EXPECT_EQ(LoadExactly(file, image, image.size()), LOAD_OK);
}

struct RejectCase {
    const char* name;
    std::function<void(ImageRecipe&)> change;      // on the recipe before it is built
    std::function<void(Bytes&)> damage;          // on the built image
    std::ptrdiff_t available;                    // relative to the image size
    ImageLoadResult expected;
    ImageType typeAfter;                         // GetType after the failed Load
};

TEST(CFirmFile, RejectsBrokenImagesWithTheFirstFailingStep) {
    const auto none = [](auto&) {};
    const RejectCase cases[] = {
        {"nothing given", none, [](Bytes& b) { b.clear(); }, 0, LOAD_MALFORMED, IMAGE_TYPE_NONE},
        {"47 bytes", none, [](Bytes& b) { b.resize(47); }, 0, LOAD_MALFORMED, IMAGE_TYPE_NONE},
        {"header CRC wrong, all else wrong too",
         [](ImageRecipe& s) { s.magic = "ABCD"; s.format = 2; s.lengthField = 0xFFFFFFFF; s.headerCrc = 0x1234; },
         none, 0, LOAD_HEADER_CRC, IMAGE_TYPE_NONE},
        {"one header byte changed", none, [](Bytes& b) { b[30] ^= 0x80; }, 0, LOAD_HEADER_CRC, IMAGE_TYPE_NONE},
        {"unknown magic", [](ImageRecipe& s) { s.magic = "UAMD"; }, none, 0, LOAD_MALFORMED, IMAGE_TYPE_NONE},
        {"format 2", [](ImageRecipe& s) { s.format = 2; }, none, 0, LOAD_MALFORMED, IMAGE_TYPE_NORMAL},
        {"one byte short", none, none, -1, LOAD_MALFORMED, IMAGE_TYPE_NORMAL},
        {"type 1 length below the header", [](ImageRecipe& s) { s.lengthField = 47; }, none, 0, LOAD_MALFORMED,
         IMAGE_TYPE_NORMAL},
        {"type 1 length 0", [](ImageRecipe& s) { s.lengthField = 0; }, none, 0, LOAD_MALFORMED, IMAGE_TYPE_NORMAL},
        {"type 1 length u32 max", [](ImageRecipe& s) { s.lengthField = 0xFFFFFFFF; }, none, 0, LOAD_MALFORMED,
         IMAGE_TYPE_NORMAL},
        {"type 3 length u32 max: + 48 must not wrap",
         [](ImageRecipe& s) { s.type = IMAGE_TYPE_DSPMAIN; s.lengthField = 0xFFFFFFFF; }, none, 0, LOAD_MALFORMED,
         IMAGE_TYPE_DSPMAIN},
        {"type 3 length u32 max - 47: + 48 must not wrap to 0",
         [](ImageRecipe& s) { s.type = IMAGE_TYPE_DSPMAIN; s.lengthField = 0xFFFFFFD0; }, none, 0, LOAD_MALFORMED,
         IMAGE_TYPE_DSPMAIN},
        {"type 2 length field holds the total",
         [](ImageRecipe& s) { s.type = IMAGE_TYPE_DSPBOOT; s.lengthField = 256 + 48; }, none, 0, LOAD_MALFORMED,
         IMAGE_TYPE_DSPBOOT},
        {"type 3 length field holds the total",
         [](ImageRecipe& s) { s.type = IMAGE_TYPE_DSPMAIN; s.lengthField = 256 + 48; }, none, 0, LOAD_MALFORMED,
         IMAGE_TYPE_DSPMAIN},
        {"first body byte", none, [](Bytes& b) { b[48] ^= 1; }, 0, LOAD_BODY_CRC, IMAGE_TYPE_NORMAL},
        {"last body byte", none, [](Bytes& b) { b.back() ^= 0x80; }, 0, LOAD_BODY_CRC, IMAGE_TYPE_NORMAL},
        {"body CRC field", [](ImageRecipe& s) { s.bodyCrc = 0; }, none, 0, LOAD_BODY_CRC, IMAGE_TYPE_NORMAL},
        {"wrong key word", none,
         [](Bytes& b) { b[20] ^= 1; fwbuild::SealHeader(b); }, 0, LOAD_BODY_CRC, IMAGE_TYPE_NORMAL},
    };
    for (const RejectCase& c : cases) {
        ImageRecipe recipe = Sample(IMAGE_TYPE_NORMAL);
        c.change(recipe);
        Bytes image = fwbuild::BuildImage(recipe);
        c.damage(image);
        CFirmFile file;
        const auto available = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(image.size()) + c.available);
        EXPECT_EQ(LoadExactly(file, image, available), c.expected) << c.name;
        EXPECT_EQ(file.GetType(), c.typeAfter) << c.name;
        EXPECT_TRUE(file.GetImage().empty()) << c.name;
    }
}

TEST(CFirmFile, AType3HeaderWithTheTotalPassesWhen48MoreBytesFollow) {
    // The field is taken as the body length, so the 48 extra bytes become body
    // and the CRC no longer matches: the check reads them, and only them.
    ImageRecipe recipe = Sample(IMAGE_TYPE_DSPMAIN);
    recipe.lengthField = 256 + 48;
    Bytes image = fwbuild::BuildImage(recipe);
    CFirmFile file;
    EXPECT_EQ(LoadExactly(file, image, image.size() + 48), LOAD_BODY_CRC);
}

TEST(CFirmFile, AFailedLoadKeepsTheEarlierImage) {
    const Bytes good = fwbuild::BuildImage(Sample(IMAGE_TYPE_DSPBOOT));
    ImageRecipe badRecipe = Sample(IMAGE_TYPE_DSPMAIN);
    badRecipe.version = "2.00";
    Bytes bad = fwbuild::BuildImage(badRecipe);
    bad[60] ^= 1;
    CFirmFile file;
    ASSERT_EQ(file.Load(good.data(), good.size()), LOAD_OK);
    EXPECT_EQ(file.Load(bad.data(), bad.size()), LOAD_BODY_CRC);
    EXPECT_EQ(file.GetType(), IMAGE_TYPE_DSPMAIN);  // set at the magic
    EXPECT_TRUE(std::equal(file.GetImage().begin(), file.GetImage().end(), good.begin(), good.end()));
    EXPECT_EQ(file.GetTotalLength(), good.size());
    EXPECT_EQ(Version(file).substr(0, 4), "1.03");
}

TEST(CFirmFile, ASuccessfulLoadReplacesTheCopy) {
    const Bytes first = fwbuild::BuildImage(Sample(IMAGE_TYPE_DSPBOOT, 64));
    const Bytes second = fwbuild::BuildImage(Sample(IMAGE_TYPE_NORMAL, 128));
    CFirmFile file;
    ASSERT_EQ(file.Load(first.data(), first.size()), LOAD_OK);
    ASSERT_EQ(file.Load(second.data(), second.size()), LOAD_OK);
    EXPECT_TRUE(std::equal(file.GetImage().begin(), file.GetImage().end(), second.begin(), second.end()));
    EXPECT_EQ(Version(file).substr(0, 4), "1.09");
}

TEST(CFirmFile, VersionTextIsTheFirstFourCharactersThenNuls) {
    ImageRecipe recipe = Sample(IMAGE_TYPE_NORMAL);
    recipe.version = "1.09-beta.77";
    const Bytes image = fwbuild::BuildImage(recipe);
    CFirmFile file;
    ASSERT_EQ(file.Load(image.data(), image.size()), LOAD_OK);
    EXPECT_EQ(Version(file), std::string("1.09\0\0\0\0", 8));
}

}  // namespace
}  // namespace oskiva
