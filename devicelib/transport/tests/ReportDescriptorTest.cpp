#include "devicelib/transport/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oskiva {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A vendor-defined interface with one 64-byte input and one 64-byte output
// report and no report IDs: the device's own shape.
const Bytes kVendor64 = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor Defined 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Var, Abs)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Var, Abs)
    0xC0,              // End Collection
};

// The boot keyboard: 8-byte input (modifiers, reserved, six keys) and the
// 1-byte LED output (5 LED bits and 3 bits of padding).
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,  // Generic Desktop, Keyboard, Collection (Application)
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,  //   Key Codes, Usage Min/Max (modifiers)
    0x15, 0x00, 0x25, 0x01,              //   Logical 0..1
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  //   8 x 1 bit Input (modifiers)
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,  //   1 x 8 bit Input (Constant: reserved)
    0x95, 0x05, 0x75, 0x01,              //   5 x 1 bit
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05,  //   LEDs, Usage Min/Max
    0x91, 0x02,                          //   Output (LEDs)
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,  //   1 x 3 bit Output (Constant: padding)
    0x95, 0x06, 0x75, 0x08,              //   6 x 8 bit
    0x15, 0x00, 0x25, 0x65,              //   Logical 0..101
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65,  //   Key Codes, Usage Min/Max
    0x81, 0x00,                          //   Input (Data, Array: keys)
    0xC0,                                // End Collection
};

// A mouse with report IDs: report 1 is the pointer (3 button bits, 5 bits of
// padding, X, Y, wheel: 4 bytes), report 2 a consumer control (2 bytes), and
// report 3 a 2-byte feature for resolution. Push and Pop wrap the wheel.
const Bytes kMouseWithIds = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,  // Generic Desktop, Mouse, Collection (Application)
    0x85, 0x01,                          //   Report ID (1)
    0x09, 0x01, 0xA1, 0x00,              //   Pointer, Collection (Physical)
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03,  //     Buttons 1..3
    0x15, 0x00, 0x25, 0x01,              //     Logical 0..1
    0x95, 0x03, 0x75, 0x01, 0x81, 0x02,  //     3 x 1 bit Input
    0x95, 0x01, 0x75, 0x05, 0x81, 0x03,  //     1 x 5 bit Input (padding)
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31,  //     X, Y
    0x15, 0x81, 0x25, 0x7F,              //     Logical -127..127
    0x75, 0x08, 0x95, 0x02, 0x81, 0x06,  //     2 x 8 bit Input (Relative)
    0xA4,                                //     Push
    0x09, 0x38, 0x95, 0x01, 0x81, 0x06,  //       Wheel: 1 x 8 bit Input
    0xB4,                                //     Pop (count back to 2)
    0xC0,                                //   End Collection
    0x85, 0x03,                          //   Report ID (3)
    0x09, 0x48, 0x75, 0x10, 0x95, 0x01,  //   Resolution multiplier, 1 x 16 bit
    0xB1, 0x02,                          //   Feature
    0xC0,                                // End Collection
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,  // Consumer, Consumer Control, Collection (Application)
    0x85, 0x02,                          //   Report ID (2)
    0x19, 0x00, 0x2A, 0x3C, 0x02,        //   Usage Min/Max
    0x15, 0x00, 0x26, 0x3C, 0x02,        //   Logical 0..572
    0x95, 0x01, 0x75, 0x10, 0x81, 0x00,  //   1 x 16 bit Input (Array)
    0xC0,                                // End Collection
};

// A composite audio-control interface of a headset: report 1 telephony input
// (hook switch, mute, flash: 3 bits + 5 padding = 1 byte), report 2 LED output
// (off-hook, mute, ring: 1 byte), report 5 consumer volume input (2 bits +
// 6 padding = 1 byte), report 6 a vendor 32-byte input and 32-byte output
// block, report 7 a 16-byte vendor feature.
const Bytes kAudioControl = {
    0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01,        // Telephony, Headset, Collection (Application)
    0x85, 0x01,                                //   Report ID (1)
    0x15, 0x00, 0x25, 0x01,                    //   Logical 0..1
    0x09, 0x20, 0x09, 0x2F, 0x09, 0x21,        //   Hook Switch, Phone Mute, Flash
    0x75, 0x01, 0x95, 0x03, 0x81, 0x02,        //   3 x 1 bit Input
    0x95, 0x05, 0x81, 0x03,                    //   5 x 1 bit Input (padding)
    0x85, 0x02,                                //   Report ID (2)
    0x05, 0x08, 0x09, 0x17, 0x09, 0x09, 0x09, 0x18,  // LEDs: Off-Hook, Mute, Ring
    0x95, 0x03, 0x91, 0x22,                    //   3 x 1 bit Output
    0x95, 0x05, 0x91, 0x03,                    //   5 x 1 bit Output (padding)
    0xC0,                                      // End Collection
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,        // Consumer Control, Collection (Application)
    0x85, 0x05,                                //   Report ID (5)
    0x09, 0xE9, 0x09, 0xEA,                    //   Volume Up, Volume Down
    0x75, 0x01, 0x95, 0x02, 0x81, 0x02,        //   2 x 1 bit Input
    0x95, 0x06, 0x81, 0x03,                    //   6 x 1 bit Input (padding)
    0xC0,                                      // End Collection
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,  // Vendor, Collection (Application)
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  //   Logical 0..255, 8 bit
    0x85, 0x06, 0x95, 0x20,                    //   Report ID (6), 32 bytes
    0x09, 0x02, 0x81, 0x02,                    //   Input
    0x09, 0x03, 0x91, 0x02,                    //   Output
    0x85, 0x07, 0x95, 0x10,                    //   Report ID (7), 16 bytes
    0x09, 0x04, 0xB1, 0x02,                    //   Feature
    0xFE, 0x02, 0x10, 0xAA, 0xBB,              //   a long item, skipped whole
    0xC0,                                      // End Collection
};

struct LayoutCase {
    std::string name;
    Bytes descriptor;
    ReportLayout expected;
};

class RealDescriptors : public testing::TestWithParam<LayoutCase> {};

TEST_P(RealDescriptors, GiveLargestReportPerKindAndIdUse) {
    const auto& param = GetParam();
    const auto layout = ParseReportDescriptor(param.descriptor);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->largestInput, param.expected.largestInput);
    EXPECT_EQ(layout->largestOutput, param.expected.largestOutput);
    EXPECT_EQ(layout->largestFeature, param.expected.largestFeature);
    EXPECT_EQ(layout->usesReportIds, param.expected.usesReportIds);
    EXPECT_EQ(layout->outputReportId, param.expected.outputReportId);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, RealDescriptors,
    testing::Values(LayoutCase{"Vendor64", kVendor64, {64, 64, 0, false, 0}},
                    LayoutCase{"BootKeyboard", kBootKeyboard, {8, 1, 0, false, 0}},
                    LayoutCase{"MouseWithIds", kMouseWithIds, {4, 0, 2, true, 0}},
                    LayoutCase{"AudioControl", kAudioControl, {32, 32, 16, true, 2}}),
    [](const auto& tested) { return tested.param.name; });

struct MalformedCase {
    std::string name;
    Bytes descriptor;
};

class MalformedDescriptors : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptors, AreRefused) { EXPECT_FALSE(ParseReportDescriptor(GetParam().descriptor)); }

INSTANTIATE_TEST_SUITE_P(
    Parser, MalformedDescriptors,
    testing::Values(MalformedCase{"ShortItemCutOff", {0x75, 0x08, 0x96, 0x40}},
                    MalformedCase{"LongItemHeaderCutOff", {0xFE, 0x05}},
                    MalformedCase{"LongItemDataCutOff", {0xFE, 0x05, 0x10, 0x01, 0x02}},
                    MalformedCase{"ReportIdZero", {0x85, 0x00}},
                    MalformedCase{"ReportIdAboveByte", {0x86, 0x00, 0x01}},
                    MalformedCase{"PopWithoutPush", {0xB4}},
                    MalformedCase{"PushTooDeep", Bytes(17, 0xA4)}),
    [](const auto& tested) { return tested.param.name; });

TEST(ReportDescriptor, SaturatesHugeSizesInsteadOfOverflowing) {
    // Report Size 0xFFFFFFFF times Report Count 0xFFFFFFFF, declared twice.
    const Bytes huge = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02};
    const auto layout = ParseReportDescriptor(huge);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->largestInput, kMaxReportBytes);
}

TEST(ReportDescriptor, EmptyDescriptorHasNoReports) {
    const auto layout = ParseReportDescriptor({});
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->largestInput, 0u);
    EXPECT_EQ(layout->largestOutput, 0u);
    EXPECT_FALSE(layout->usesReportIds);
}

}  // namespace
}  // namespace oskiva
