// The firmware transfer's messages, blocks, CRCs, progress and
// diagnostic lines, against a scripted device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/DeviceChannel.h"
#include "devicelib/FirmwareTransfer.h"
#include "devicelib/tests/ScriptedTransport.h"
#include "devicelib/tests/TestClock.h"
#include "updater/firmware/Crc16.h"
#include "tools/fwbuild/FwBuild.h"

namespace oskiva {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReplyFrames;
using test::ReplyMessage;

void RecordProgress(std::int32_t percent, std::intptr_t user) {
    reinterpret_cast<std::vector<int>*>(user)->push_back(percent);
}

std::uint16_t CodeOf(const Bytes& message) { return static_cast<std::uint16_t>(message[1] | (message[2] << 8)); }

class TransferTest : public ::testing::Test {
protected:
    // Returns the reply message for request number `index`, or nothing (no reply).
    using Answer = std::function<std::optional<Bytes>(std::size_t index, const Bytes& message)>;

    void SetUp() override {
        channel_ = DeviceChannel::CreateOver(
            std::make_unique<test::ScriptedTransport>(link_),
            [this](std::int32_t kind, std::int32_t value) { events_.emplace_back(kind, value); }, clock_);
        ASSERT_NE(channel_, nullptr);
        link_->SetResponder([this](const Frame& frame) { OnFrame(frame); });
    }
    void TearDown() override { channel_->Close(); }

    static std::optional<Bytes> OkAnswer(std::size_t, const Bytes& message) {
        switch (CodeOf(message)) {
        case 0x0900: return ReplyMessage(MSG_SET_REPLY, 0x0900, 0, {});
        case 0x0901: return ReplyMessage(MSG_SET_REPLY, 0x0901, 0, {0});
        case 0x0903: return ReplyMessage(MSG_SET_REPLY, 0x0903, 0, {});
        default: return std::nullopt;
        }
    }

    // Collects request messages from the written frames and answers each.
    void OnFrame(const Frame& frame) {
        if (frame[0] == FRAME_REQUEST_FIRST) {
            collecting_.assign(frame.begin() + 1, frame.end());
            expected_ = 8 + static_cast<std::size_t>(collecting_[6] | (collecting_[7] << 8));
        } else {
            collecting_.insert(collecting_.end(), frame.begin() + 1, frame.end());
        }
        const bool complete = frame[0] == FRAME_REQUEST_LAST || (frame[0] == FRAME_REQUEST_FIRST && expected_ <= 63);
        if (!complete) return;
        collecting_.resize(expected_);
        messages_.push_back(collecting_);
        flagDuringTransfer_ = flagDuringTransfer_ && channel_->TransferFlag();
        if (auto reply = answer_(messages_.size() - 1, collecting_)) {
            link_->Push(ReplyFrames(*reply));
        } else {
            clock_.fast = true;  // the request must time out: no need to wait for it
        }
    }

    std::int32_t Transfer(const Bytes& image, bool withProgress = true) {
        CommandParams params;
        params.image = image.data();
        params.imageLength = static_cast<std::uint32_t>(image.size());
        if (withProgress) {
            params.progress = RecordProgress;
            params.userValue = reinterpret_cast<std::intptr_t>(&progress_);
        }
        std::int32_t status[2] = {0, 0};
        testing::internal::CaptureStdout();
        const std::int32_t result = channel_->Execute(REQ_FIRMWARE_TRANSFER, &params, status);
        output_ = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(channel_->TransferFlag());
        return result;
    }

    std::vector<Bytes> LoadMessages() const {
        std::vector<Bytes> loads;
        for (const Bytes& m : messages_) {
            if (CodeOf(m) == 0x0901) loads.push_back(m);
        }
        return loads;
    }

    test::SwitchClock clock_;
    std::shared_ptr<test::ScriptedLink> link_ = std::make_shared<test::ScriptedLink>();
    std::unique_ptr<DeviceChannel> channel_;
    Answer answer_ = OkAnswer;
    Bytes collecting_;
    std::size_t expected_ = 0;
    std::vector<Bytes> messages_;
    std::vector<int> progress_;
    std::vector<std::pair<int, int>> events_;
    std::string output_;
    bool flagDuringTransfer_ = true;
};

Bytes ImageOfLength(std::uint32_t total, ImageType type = IMAGE_TYPE_NORMAL) {
    return fwbuild::BuildSampleImage(type, total - 48);
}

TEST_F(TransferTest, ImageOf10240BytesIsOneBlock) {
    const Bytes image = ImageOfLength(10240);
    ASSERT_EQ(Transfer(image), RES_OK);
    ASSERT_EQ(messages_.size(), 3u);

    const Bytes setInfo{0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x07, 0x00,  // MSG_SET 0x0900, data length 7
                        0x01,                                            // type 1
                        0x00, 0x28, 0x00, 0x00,                          // 10,240
                        image[40], image[41]};                           // body CRC of the header
    EXPECT_EQ(messages_[0], setInfo);

    const std::uint16_t crc = Crc16(image.data(), 10240, 0);
    Bytes load{0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0x06, 0x28,  // data length 10,246
               0x00, 0x00, 0x00, 0x00,                          // offset 0
               static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)};
    load.insert(load.end(), image.begin(), image.end());
    EXPECT_EQ(messages_[1], load);

    const Bytes write{0x00, 0x03, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(messages_[2], write);

    EXPECT_EQ(progress_, (std::vector<int>{21, 100}));
    EXPECT_EQ(output_, "");
    EXPECT_TRUE(flagDuringTransfer_);
    EXPECT_EQ(link_->WrittenCount(), 1u + 163u + 1u);
}

TEST_F(TransferTest, ImageOf10241BytesIsTwoBlocksEachWithItsOwnCrc) {
    const Bytes image = ImageOfLength(10241);
    ASSERT_EQ(Transfer(image), RES_OK);
    ASSERT_EQ(messages_.size(), 5u);
    const auto loads = LoadMessages();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].size(), 14u + 10240u);
    EXPECT_EQ(loads[1].size(), 14u + 1u);
    // Second block: data length 7, offset 10,240, CRC of its one byte from seed 0.
    const std::uint16_t crc = Crc16(image.data() + 10240, 1, 0);
    const Bytes second{0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x28, 0x00, 0x00,
                       static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), image[10240]};
    EXPECT_EQ(loads[1], second);
    EXPECT_NE(crc, Crc16(image.data() + 10240, 1, Crc16(image.data(), 10240, 0)));  // not a running CRC
    EXPECT_EQ(progress_, (std::vector<int>{21, 97, 100}));
}

TEST_F(TransferTest, LargestSampleImageGoesIn57BlocksWithRisingProgress) {
    const Bytes image = fwbuild::BuildSampleImage(IMAGE_TYPE_DSPMAIN, 582356);
    ASSERT_EQ(image.size(), 582404u);
    ASSERT_EQ(Transfer(image), RES_OK);
    const auto loads = LoadMessages();
    ASSERT_EQ(loads.size(), 57u);
    EXPECT_EQ(loads.back().size(), 14u + 8964u);
    Bytes reassembled;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const std::uint32_t offset = loads[i][8] | (loads[i][9] << 8) | (loads[i][10] << 16) |
                                     (static_cast<std::uint32_t>(loads[i][11]) << 24);
        EXPECT_EQ(offset, i * 10240u);
        const std::uint16_t crc = static_cast<std::uint16_t>(loads[i][12] | (loads[i][13] << 8));
        EXPECT_EQ(crc, Crc16(loads[i].data() + 14, loads[i].size() - 14, 0));
        reassembled.insert(reassembled.end(), loads[i].begin() + 14, loads[i].end());
    }
    EXPECT_EQ(reassembled, image);
    ASSERT_GE(progress_.size(), 3u);
    EXPECT_EQ(progress_.front(), 21);
    EXPECT_EQ(progress_.back(), 100);
    for (std::size_t i = 1; i < progress_.size(); ++i) EXPECT_GT(progress_[i], progress_[i - 1]);
    EXPECT_LE(progress_[progress_.size() - 2], 98);
}

TEST_F(TransferTest, WithoutACallbackTheTransferRunsTheSame) {
    const Bytes image = ImageOfLength(20000);
    ASSERT_EQ(Transfer(image, false), RES_OK);
    EXPECT_EQ(messages_.size(), 5u);
    EXPECT_TRUE(progress_.empty());
}

TEST_F(TransferTest, ImagesThatFailTheCheckAreNeverAnnounced) {
    const Bytes good = ImageOfLength(4096);
    Bytes badBody = good;
    badBody[100] ^= 0x01;
    EXPECT_EQ(Transfer(badBody), RES_IMAGE_CRC);
    Bytes badHeader = good;
    badHeader[5] ^= 0x01;  // version byte: header CRC no longer matches
    EXPECT_EQ(Transfer(badHeader), RES_IMAGE_CRC);
    Bytes shortImage(good.begin(), good.begin() + 47);
    EXPECT_EQ(Transfer(shortImage), RES_BAD_IMAGE);
    Bytes truncated(good.begin(), good.end() - 1);  // header declares one byte more
    EXPECT_EQ(Transfer(truncated), RES_BAD_IMAGE);
    EXPECT_EQ(channel_->Execute(REQ_FIRMWARE_TRANSFER, nullptr), RES_BAD_ARGUMENT);
    EXPECT_EQ(link_->WrittenCount(), 0u);
    EXPECT_TRUE(progress_.empty());
}

// --- Error paths of the three messages --------------------------------------

enum class Failure { DeviceError, NoReply, WrongHeader };

struct ErrorCase {
    const char* name;
    std::size_t message;  // 0 FU_SETINFO, 1 FU_FWLOAD, 2 FU_WRITEFW
    Failure failure;
    std::int32_t status;
    const char* line;
    std::vector<int> progress;
};

class TransferErrorTest : public TransferTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(TransferErrorTest, EndsAtOnceWithItsStatusAndLine) {
    const ErrorCase c = GetParam();
    answer_ = [c](std::size_t index, const Bytes& message) -> std::optional<Bytes> {
        if (index != c.message) return OkAnswer(index, message);
        const std::uint16_t code = CodeOf(message);
        switch (c.failure) {
        case Failure::DeviceError: return ReplyMessage(MSG_SET_REPLY, code, c.message == 1 ? 0xA0 : 0x05, {});
        case Failure::NoReply: return std::nullopt;
        case Failure::WrongHeader:
            if (c.message == 0) return ReplyMessage(MSG_SET_REPLY, code, 0, {0});   // data length 1
            if (c.message == 1) return ReplyMessage(MSG_SET_REPLY, code, 0, {});    // data length 0
            return ReplyMessage(MSG_GET_REPLY, code, 0, {});                        // kind 3
        }
        return std::nullopt;
    };
    const Bytes image = ImageOfLength(10240 * 2);
    EXPECT_EQ(Transfer(image), c.status);
    EXPECT_EQ(output_, c.line);
    EXPECT_EQ(messages_.size(), c.message + 1);  // nothing sent after the failure
    EXPECT_EQ(progress_, c.progress);
    if (c.failure == Failure::DeviceError) {
        EXPECT_EQ(channel_->StatusWord1(), c.message == 1 ? 0xA0 : 0x05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TransferErrorTest,
    ::testing::Values(
        ErrorCase{"SetInfoDeviceError", 0, Failure::DeviceError, RES_LOAD_FAILED,
                  "error : receive error response. (FU_SETINFO) [0x05]\n", {}},
        ErrorCase{"SetInfoNoReply", 0, Failure::NoReply, RES_LOAD_FAILED,
                  "error : send or receive error. (FU_SETINFO) [-7]\n", {}},
        ErrorCase{"SetInfoLength1", 0, Failure::WrongHeader, RES_BAD_REPLY,
                  "error : invalid response header receive. (FU_SETINFO)\n", {}},
        ErrorCase{"LoadDeviceError", 1, Failure::DeviceError, RES_LOAD_FAILED,
                  "\nerror : receive error response. (FU_FWLOAD) [0xA0]\n", {21}},
        ErrorCase{"LoadNoReply", 1, Failure::NoReply, RES_LOAD_FAILED,
                  "\nerror : send or receive error. (FU_FWLOAD) [-7]\n", {21}},
        ErrorCase{"LoadLength0", 1, Failure::WrongHeader, RES_BAD_REPLY,
                  "\nerror : invalid response header receive. (FU_FWLOAD)\n", {21}},
        ErrorCase{"WriteDeviceError", 2, Failure::DeviceError, RES_WRITE_FAILED,
                  "\nerror : receive error response. (FU_WRITEFW) [0x05]\n", {21}},
        ErrorCase{"WriteNoReply", 2, Failure::NoReply, RES_WRITE_FAILED,
                  "\nerror : send or receive error. (FU_WRITEFW) [-7]\n", {21}},
        ErrorCase{"WriteKind3", 2, Failure::WrongHeader, RES_BAD_REPLY,
                  "\nerror : invalid response header receive. (FU_WRITEFW)\n", {21}}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

TEST_F(TransferTest, DeviceLostDuringTheTransferIsAStoppedLoadAndNoEvent) {
    answer_ = [this](std::size_t index, const Bytes& message) -> std::optional<Bytes> {
        if (index == 1) {
            link_->Unplug();
            return std::nullopt;
        }
        return OkAnswer(index, message);
    };
    clock_.fast = false;
    const Bytes image = ImageOfLength(4096);
    EXPECT_EQ(Transfer(image), RES_LOAD_FAILED);
    EXPECT_EQ(output_, "\nerror : send or receive error. (FU_FWLOAD) [-11]\n");
    channel_->Close();
    EXPECT_TRUE(events_.empty());
}

TEST_F(TransferTest, FailedWriteIsASendErrorOfItsMessage) {
    link_->FailWritesFrom(1 + 20);  // FU_SETINFO and 20 frames of the first FU_FWLOAD
    const Bytes image = ImageOfLength(10240);
    EXPECT_EQ(Transfer(image), RES_LOAD_FAILED);
    EXPECT_EQ(output_, "\nerror : send or receive error. (FU_FWLOAD) [-7]\n");
    EXPECT_EQ(link_->WrittenCount(), 21u);
}

// The image check's results become the library's status codes, for the
// transfer and the updater alike.
TEST(LoadResultToStatus, TranslatesEveryCheckResult) {
    const std::pair<std::int32_t, std::int32_t> rows[] = {
        {0, RES_OK},          {-7, RES_IMAGE_CRC}, {-8, RES_IMAGE_CRC}, {-5, RES_BAD_IMAGE},
        {-6, RES_BAD_IMAGE},  {-1, RES_NO_MEMORY}, {-2, RES_FAILED},    {1, RES_FAILED}};
    for (const auto& [result, status] : rows) EXPECT_EQ(LoadResultToStatus(result), status) << result;
}

}  // namespace
}  // namespace oskiva
