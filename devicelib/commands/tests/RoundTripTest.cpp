// Every set/get pair of the catalogue through the simulated device over the
// real framing: what a set sends, the matching get reads back into the same
// block bytes (and caller buffer).
#include <gtest/gtest.h>

#include "devicelib/DeviceChannel.h"
#include "devicelib/commands/Catalogue.h"
#include "devicesim/SimulatedDevice.h"

namespace oskiva::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Pair {
    std::int32_t setId;
    std::int32_t getId;
    std::vector<std::pair<int, int>> differences;  // block byte, value it holds after the get instead of the set's
};

std::ostream& operator<<(std::ostream& out, const Pair& p) { return out << p.setId << "/" << p.getId; }

constexpr int kTextEnd = 0;  // a text's terminating 0 byte
constexpr int kSetsValueByte = -1;  // the value byte that the set sent (block byte 0)

// Every pair but the mode (1/2), which the device model itself owns.
const Pair kPairs[] = {
    {3, 4, {}},     {11, 12, {}},   {14, 15, {}},   {16, 17, {}},   {18, 19, {}},   {20, 21, {}},
    {22, 23, {}},   {24, 25, {}},   {26, 27, {}},   {28, 29, {}},   {30, 31, {}},   {33, 34, {{20, kTextEnd}}},
    {35, 36, {}},   {38, 39, {}},   {41, 42, {}},   {43, 44, {}},   {45, 46, {}},   {47, 48, {}},
    {49, 50, {}},   {51, 52, {}},   {53, 54, {}},   {55, 56, {}},   {57, 58, {}},   {59, 60, {}},
    {61, 62, {}},   {63, 64, {}},   {65, 66, {}},   {67, 68, {}},   {69, 70, {}},   {71, 72, {}},
    {73, 74, {}},   {75, 76, {}},   {77, 78, {}},   {79, 80, {}},   {81, 82, {}},   {83, 84, {}},
    {96, 97, {}},   {104, 105, {}}, {106, 107, {}}, {108, 109, {}}, {110, 111, {}}, {116, 117, {}},
    {118, 119, {}}, {120, 121, {}}, {122, 123, {}}, {125, 126, {}}, {127, 128, {}}, {129, 130, {}},
    {135, 136, {{17, kTextEnd}}}, {137, 138, {}}, {139, 140, {}}, {141, 142, {}}, {144, 145, {{16, kTextEnd}}},
    {150, 151, {}}, {154, 155, {{1, kSetsValueByte}}}, {160, 161, {}}, {162, 163, {}},
};

constexpr std::uint8_t kScrambled = 0xEE;
constexpr std::size_t kCount = 40;  // n of the block transfers

class RoundTrip : public ::testing::TestWithParam<Pair> {
protected:
    std::shared_ptr<sim::SimulatedDevice> device_ = sim::SimulatedDevice::Make(RealClock());
    std::unique_ptr<DeviceChannel> channel_ = DeviceChannel::CreateOver(device_->Connect(), nullptr);
};

// Block bytes the get writes but does not send: before the get they are
// scrambled, so only the device's answer can restore them.
void ScrambleWhatTheGetReads(const commands::RequestRow& get, CommandParams& params) {
    std::array<bool, kCommandBlockSize> sent{};
    if (get.value == commands::Source::B0) sent[kValueByte] = true;
    for (const commands::ByteRange& range : get.data) {
        for (int i = 0; i < range.count; ++i) sent[range.first + i] = true;
    }
    for (const commands::Placement& placement : get.results) {
        for (int i = 0; i < placement.count; ++i) {
            if (!sent[placement.blockFirst + i]) params.block[placement.blockFirst + i] = kScrambled;
        }
    }
}

TEST_P(RoundTrip, TheGetReadsBackWhatTheSetSent) {
    const Pair& pair = GetParam();
    const commands::RequestRow* set = commands::FindRow(pair.setId);
    const commands::RequestRow* get = commands::FindRow(pair.getId);
    ASSERT_TRUE(set && get);

    CommandParams setParams;
    for (std::size_t i = 0; i < kCommandBlockSize; ++i) setParams.block[i] = static_cast<std::uint8_t>(0x31 + 5 * i);
    if (set->count.width != 0) {
        setParams.block[set->count.blockByte] = kCount;
        if (set->count.width == 2) setParams.block[set->count.blockByte + 1] = 0;
    }
    Bytes sent(kCount);
    for (std::size_t i = 0; i < kCount; ++i) sent[i] = static_cast<std::uint8_t>(0x80 + 3 * i);
    setParams.buffer = sent;
    ASSERT_EQ(channel_->Execute(pair.setId, &setParams), RES_OK);

    CommandParams getParams = setParams;
    ScrambleWhatTheGetReads(*get, getParams);
    Bytes read(kCount, kScrambled);
    getParams.buffer = read;
    ASSERT_EQ(channel_->Execute(pair.getId, &getParams), RES_OK);

    auto expected = setParams.block;
    for (const auto& [index, value] : pair.differences) {
        expected[index] = static_cast<std::uint8_t>(value == kSetsValueByte ? setParams.block[kValueByte] : value);
    }
    EXPECT_EQ(getParams.block, expected);
    if (commands::ReceivesTail(get->special)) {
        EXPECT_EQ(read, sent);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPair, RoundTrip, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<Pair>& param) {
                             return std::to_string(param.param.setId) + "_" + std::to_string(param.param.getId);
                         });

TEST(RoundTripDevice, GetsWithoutSetAnswerTheSameBytesEachTime) {
    auto device = sim::SimulatedDevice::Make(RealClock());
    auto channel = DeviceChannel::CreateOver(device->Connect(), nullptr);
    for (const std::int32_t id : {0, 7, 37, 94, 124, 143, 158, 164}) {
        CommandParams first;
        CommandParams second;
        ASSERT_EQ(channel->Execute(id, &first), RES_OK) << id;
        ASSERT_EQ(channel->Execute(id, &second), RES_OK) << id;
        EXPECT_EQ(first.block, second.block) << id;
    }
    for (const std::int32_t id : {89, 90, 98}) {
        Bytes buffer(1024);
        CommandParams params;
        params.buffer = buffer;
        EXPECT_EQ(channel->Execute(id, &params), RES_OK) << id;
    }
}

TEST(RoundTripDevice, RefusesARequestWhoseDataDoesNotFitItsCode) {
    auto device = sim::SimulatedDevice::Make(RealClock());
    auto channel = DeviceChannel::CreateOver(device->Connect(), nullptr);
    Bytes message{0x00, 0x02, 0x01, 0x05, 0x00, 0x00, 0x01, 0x00, 0x34};  // set 0x0102 with one data byte, not two
    CommandParams params;
    params.buffer = message;
    std::int32_t status[2] = {};
    EXPECT_EQ(channel->Execute(REQ_RAW, &params, status), RES_DEVICE_ERROR);
    EXPECT_EQ(status[0], sim::STATUS_BAD_ARGUMENT);
}

}  // namespace
}  // namespace oskiva::test
