// The probe, channel creation, Execute and the status codes.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "devicelib/DeviceChannel.h"
#include "devicelib/DeviceIds.h"
#include "devicelib/tests/ScriptedTransport.h"

namespace oskiva {
namespace {

using test::MakeFrame;

// Opens a scripted transport for the product ids it is told are present and
// records every Open it is asked for.
class FakeDiscovery final : public DeviceDiscovery {
public:
    explicit FakeDiscovery(std::set<std::int32_t> present) : present_(std::move(present)) {}
    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override {
        calls.emplace_back(vendorId, productId, inputLength, outputLength, index);
        if (vendorId != VENDOR_ID || !present_.contains(productId)) return nullptr;
        return std::make_unique<test::ScriptedTransport>(std::make_shared<test::ScriptedLink>());
    }
    std::vector<std::tuple<int, int, int, int, int>> calls;

private:
    std::set<std::int32_t> present_;
};

TEST(DetectDevice, ProbesNormalThenAltThenUpdate) {
    FakeDiscovery none({});
    EXPECT_EQ(DetectDevice(none), DETECT_NONE);
    const std::vector<std::tuple<int, int, int, int, int>> all{
        {VENDOR_ID, PID_NORMAL, 64, 64, 0}, {VENDOR_ID, PID_NORMAL_ALT, 64, 64, 0}, {VENDOR_ID, PID_UPDATE, 64, 64, 0}};
    EXPECT_EQ(none.calls, all);

    FakeDiscovery alt({PID_NORMAL_ALT});
    EXPECT_EQ(DetectDevice(alt), DETECT_NORMAL);
    FakeDiscovery update({PID_UPDATE});
    EXPECT_EQ(DetectDevice(update), DETECT_UPDATE);
    FakeDiscovery both({PID_NORMAL_ALT, PID_UPDATE});
    EXPECT_EQ(DetectDevice(both), DETECT_NORMAL);
}

TEST(ChannelCreate, UnknownTypeGivesNothing) {
    FakeDiscovery discovery({PID_NORMAL, PID_UPDATE});
    EXPECT_EQ(DeviceChannel::Create(discovery, 3, nullptr), nullptr);
    EXPECT_EQ(DeviceChannel::Create(discovery, 0, nullptr), nullptr);
    EXPECT_TRUE(discovery.calls.empty());
}

TEST(ChannelCreate, NormalFallsBackToTheAlternativeId) {
    FakeDiscovery discovery({PID_NORMAL_ALT});
    auto channel = DeviceChannel::Create(discovery, CHANNEL_NORMAL, nullptr);
    ASSERT_NE(channel, nullptr);
    const std::vector<std::tuple<int, int, int, int, int>> expected{{VENDOR_ID, PID_NORMAL, 64, 64, 0},
                                                                    {VENDOR_ID, PID_NORMAL_ALT, 64, 64, 0}};
    EXPECT_EQ(discovery.calls, expected);
    EXPECT_EQ(channel->Close(), 0);
}

TEST(ChannelCreate, UpdateNeverTriesTheNormalIds) {
    FakeDiscovery discovery({PID_NORMAL, PID_NORMAL_ALT});
    EXPECT_EQ(DeviceChannel::Create(discovery, CHANNEL_UPDATE, nullptr), nullptr);
    const std::vector<std::tuple<int, int, int, int, int>> expected{{VENDOR_ID, PID_UPDATE, 64, 64, 0}};
    EXPECT_EQ(discovery.calls, expected);
}

class ExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        channel_ = DeviceChannel::CreateOver(std::make_unique<test::ScriptedTransport>(link_), nullptr);
        ASSERT_NE(channel_, nullptr);
    }
    std::shared_ptr<test::ScriptedLink> link_ = std::make_shared<test::ScriptedLink>();
    std::unique_ptr<DeviceChannel> channel_;
};

TEST_F(ExecuteTest, UnknownIdSendsNothingButCopiesTheStatusWords) {
    // An earlier reply left status bytes 0x13 and 0x22.
    link_->SetResponder([this](const Frame&) {
        link_->Push(MakeFrame(0x90, {MSG_SHORT_REPLY, 0x06, 0x00, 0x00, 0x13, 0x22}));
    });
    const std::uint8_t request[8] = {MSG_GET, 0x06, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(channel_->Transact(request, 8, 5000), RES_DEVICE_ERROR);
    link_->ClearWritten();

    CommandParams params;
    std::int32_t status[2] = {-1, -1};
    for (std::int32_t id : {99, 100, 103, 169, -1, 1000}) {
        EXPECT_EQ(channel_->Execute(id, &params, status), RES_UNKNOWN_REQUEST) << id;
        EXPECT_EQ(status[0], 0x13);
        EXPECT_EQ(status[1], 0x22);
    }
    EXPECT_EQ(channel_->Execute(99, nullptr, nullptr), RES_UNKNOWN_REQUEST);
    EXPECT_EQ(link_->WrittenCount(), 0u);
}

TEST_F(ExecuteTest, NoBlockIsABadArgumentAndSendsNothing) {
    std::int32_t status[2] = {-1, -1};
    for (std::int32_t id : {REQ_SET_MODE, REQ_GET_VERSION, REQ_FIRMWARE_TRANSFER, REQ_FWUP_STATUS}) {
        EXPECT_EQ(channel_->Execute(id, nullptr, status), RES_BAD_ARGUMENT) << id;
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 0);
    }
    EXPECT_EQ(link_->WrittenCount(), 0u);
}

TEST_F(ExecuteTest, GetVersionRoundTripOverTheTable) {
    link_->SetResponder([this](const Frame& written) {
        // Literal request bytes: MSG_GET, code 0x0006, value = type 2, target 0x07.
        const Frame expected = MakeFrame(FRAME_REQUEST_FIRST, {0x02, 0x06, 0x00, 0x02, 0x07, 0x00, 0x00, 0x00});
        if (written != expected) return;
        link_->Push(MakeFrame(FRAME_REPLY_FIRST, {0x03, 0x06, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, '1', '.', '0', '8',
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Z'}));
    });
    CommandParams params;
    params.block[0] = 2;
    params.block[184] = 7;
    params.block[20] = 0xFF;
    std::int32_t status[2] = {-1, -1};
    ASSERT_EQ(channel_->Execute(REQ_GET_VERSION, &params, status), RES_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(&params.block[4]), "1.08");
    EXPECT_EQ(params.block[19], 'Z');
    EXPECT_EQ(params.block[20], 0);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
}

TEST(StatusName, NamesEveryCode) {
    const std::vector<std::pair<std::int32_t, const char*>> names{
        {0, "RES_OK"},            {-1, "RES_FAILED"},         {-2, "RES_MODE_TIMEOUT"}, {-3, "RES_NO_MEMORY"},
        {-4, "RES_NO_CHANNEL"},   {-5, "RES_UNKNOWN_REQUEST"}, {-7, "RES_TIMEOUT"},     {-9, "RES_BAD_IMAGE"},
        {-10, "RES_BAD_ARGUMENT"}, {-11, "RES_STOPPED"},       {-12, "RES_BAD_REPLY"},  {-13, "RES_DEVICE_ERROR"},
        {-14, "RES_IMAGE_CRC"},   {-15, "RES_LOAD_FAILED"},    {-16, "RES_WRITE_FAILED"}};
    for (const auto& [code, name] : names) EXPECT_STREQ(StatusName(code), name);
    for (std::int32_t unused : {-6, -8, -17, 1, 19}) EXPECT_STREQ(StatusName(unused), "RES_UNKNOWN");
}

}  // namespace
}  // namespace oskiva
