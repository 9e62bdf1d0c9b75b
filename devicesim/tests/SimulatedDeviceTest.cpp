// The simulated device and bus: matching, behaviour per mode, faults.
#include <gtest/gtest.h>

#include <atomic>

#include "devicelib/AddressedDiscovery.h"
#include "devicelib/TracingTransport.h"
#include "devicelib/tests/TestClock.h"
#include "devicesim/tests/SimSupport.h"
#include "updater/control/tests/TestSupport.h"
#include "updater/firmware/Crc16.h"
#include "tools/fwbuild/FwBuild.h"

namespace oskiva::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace test;

constexpr double kSpeedup = 200.0;

class SimTest : public ::testing::Test {
protected:
    std::unique_ptr<DeviceChannel> Open(ChannelType type, const Clock& clock = RealClock()) {
        return DeviceChannel::Create(bus_, type, events_.Callback(), clock);
    }
    // Sends a hand-made message; returns the Transact status.
    std::int32_t Raw(DeviceChannel& channel, const Bytes& message, std::int32_t timeoutMs = 5000) {
        return channel.Transact(message.data(), static_cast<std::uint32_t>(message.size()), timeoutMs);
    }

    ScaledClock simClock_{kSpeedup};
    SimulatedBus bus_{simClock_};
    EventLog events_;
};

// --- The bus ------------------------------------------------------------------

TEST_F(SimTest, OpenFollowsTheMatchingRuleAndIndex) {
    SimulatedDevice& first = bus_.Attach();
    SimulatedDevice& second = bus_.Attach();
    DeviceOptions odd;
    odd.vendorId = 0x1234;
    odd.normalProductId = 0x5678;
    odd.inputLength = 32;
    bus_.Attach(odd);

    const Frame ping{};  // kind 0: the device ignores it
    auto a = bus_.Open(VENDOR_ID, PID_NORMAL, 64, 64, 0);
    auto b = bus_.Open(VENDOR_ID, PID_NORMAL, 64, 64, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bus_.Open(VENDOR_ID, PID_NORMAL, 64, 64, 2), nullptr);
    ASSERT_TRUE(a->WriteReport(ping, 500));
    ASSERT_TRUE(b->WriteReport(ping, 500));
    ASSERT_TRUE(b->WriteReport(ping, 500));
    EXPECT_EQ(first.GetCounters().framesToDevice, 1u);
    EXPECT_EQ(second.GetCounters().framesToDevice, 2u);

    EXPECT_EQ(bus_.Open(VENDOR_ID, PID_UPDATE, 64, 64, 0), nullptr);
    EXPECT_EQ(bus_.Open(0x1234, 0x5678, 64, 64, 0), nullptr);  // other input length
    EXPECT_NE(bus_.Open(0x1234, 0x5678, 32, 64, 0), nullptr);
    EXPECT_NE(bus_.Open(0, 0, 0, 0, 2), nullptr);               // vendor 0, product 0: everything
    EXPECT_EQ(bus_.Open(0, 0, 0, 0, 3), nullptr);
    EXPECT_EQ(bus_.Open(VENDOR_ID, PID_NORMAL, 300, 64, 0), nullptr);  // over 256
}

TEST_F(SimTest, DetectSeesEachIdentity) {
    EXPECT_EQ(DetectDevice(bus_), DETECT_NONE);
    DeviceOptions alt;
    alt.normalProductId = PID_NORMAL_ALT;
    SimulatedDevice& device = bus_.Attach(alt);
    EXPECT_EQ(DetectDevice(bus_), DETECT_NORMAL);
    auto channel = Open(CHANNEL_NORMAL);  // falls back to the alternative id
    ASSERT_NE(channel, nullptr);
    channel.reset();
    DeviceOptions update;
    update.mode = Mode::Update;
    bus_.Attach(update);
    EXPECT_EQ(DetectDevice(bus_), DETECT_NORMAL);  // both: normal wins
    bus_.Detach(device);
    EXPECT_EQ(DetectDevice(bus_), DETECT_UPDATE);
}

TEST_F(SimTest, EachDeviceKeepsAPortOfItsOwnThroughModeSwitches) {
    DeviceOptions withSerial;
    withSerial.serialNumber = "SN-A";
    SimulatedDevice& a = bus_.Attach(withSerial);
    DeviceOptions inUpdateMode;
    inUpdateMode.mode = Mode::Update;
    SimulatedDevice& b = bus_.Attach(inUpdateMode);
    DeviceOptions alt;
    alt.normalProductId = PID_NORMAL_ALT;
    bus_.Attach(alt);

    const auto listed = [this] {
        std::vector<std::string> lines;
        for (const auto& d : ListDevices(bus_)) lines.push_back(d.address + " " + d.serialNumber + " " + std::to_string(d.mode));
        return lines;
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{"1-1 SN-A 1", "1-3  1", "1-2  2"}));

    AddressedDiscovery atA(bus_, "1-1");
    AddressedDiscovery atB(bus_, "1-2");
    AddressedDiscovery nowhere(bus_, "1-9");
    EXPECT_EQ(DetectDevice(atB), DETECT_UPDATE);
    EXPECT_EQ(DetectDevice(nowhere), DETECT_NONE);
    EXPECT_EQ(DeviceChannel::Create(atB, CHANNEL_NORMAL, events_.Callback(), simClock_), nullptr);

    auto channel = DeviceChannel::Create(atA, CHANNEL_NORMAL, events_.Callback(), simClock_);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(SetMode(*channel, 0), RES_OK);
    ASSERT_TRUE(WaitForDetect(atA, DETECT_UPDATE));
    EXPECT_EQ(a.CurrentMode(), Mode::Update);
    EXPECT_EQ(listed(), (std::vector<std::string>{"1-3  1", "1-1 SN-A 2", "1-2  2"}));

    bus_.Detach(b);
    EXPECT_EQ(DetectDevice(atB), DETECT_NONE);
    EXPECT_EQ(bus_.AddressOf(b), "1-2");
    EXPECT_EQ(bus_.AddressOf(bus_.Attach()), "1-4");  // a port is never handed out twice
}

// --- Normal mode --------------------------------------------------------------

TEST_F(SimTest, ReportsItsVersionsAndModeAndAnswersBusyForAWhile) {
    SimulatedDevice& device = bus_.Attach();
    device.SetVersion(3, "1.07");
    auto channel = Open(CHANNEL_NORMAL);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(GetVersion(*channel, 0), "1.08");
    EXPECT_EQ(GetVersion(*channel, 3), "1.07");

    device.AnswerBusy(2);
    for (int i = 0; i < 2; ++i) {
        std::int32_t result = 0;
        GetVersion(*channel, 1, &result);
        EXPECT_EQ(result, RES_DEVICE_ERROR);
        std::int32_t status[2] = {};
        CommandParams params;
        EXPECT_EQ(channel->Execute(99, &params, status), RES_UNKNOWN_REQUEST);
        EXPECT_EQ(status[0], 19);
    }
    EXPECT_EQ(GetVersion(*channel, 1), "1.08");

    CommandParams params;  // request id 2 reads the mode back: 1 normal
    ASSERT_EQ(channel->Execute(2, &params), RES_OK);
    EXPECT_EQ(params.block[0], 1);

    // An image type outside 0 to 3 is refused.
    std::int32_t result = 0;
    GetVersion(*channel, 4, &result);
    EXPECT_EQ(result, RES_DEVICE_ERROR);
    EXPECT_EQ(channel->StatusWord1(), STATUS_BAD_ARGUMENT);
}

TEST_F(SimTest, UpdateMessagesAreRefusedInNormalMode) {
    bus_.Attach();
    auto channel = Open(CHANNEL_NORMAL);
    ASSERT_NE(channel, nullptr);
    const Bytes image = fwbuild::BuildSampleImage(IMAGE_TYPE_NORMAL, 256);
    testing::internal::CaptureStdout();
    EXPECT_EQ(TransferImage(*channel, image), RES_LOAD_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error : receive error response. (FU_SETINFO) [0x05]\n");
}

TEST_F(SimTest, ModeSwitchLeavesTheBusAndComesBackUnderTheUpdateId) {
    SimulatedDevice& device = bus_.Attach();
    auto channel = Open(CHANNEL_NORMAL);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(SetMode(*channel, 0), RES_OK);
    // The device leaves after its reply, on a thread of its own: the channel's
    // receiver reports it gone. Then it comes back under the update id.
    ASSERT_TRUE(oskiva::test::Eventually([&] { return events_.Count(EVENT_DEVICE_LOST) == 1; }));
    ASSERT_TRUE(WaitForDetect(bus_, DETECT_UPDATE));
    EXPECT_EQ(device.ProductId(), PID_UPDATE);
    channel->Close();
    EXPECT_EQ(events_.Count(EVENT_DEVICE_LOST), 1);
    EXPECT_EQ(events_.Events().size(), 1u);

    channel = Open(CHANNEL_UPDATE);
    ASSERT_NE(channel, nullptr);
    CommandParams params;
    ASSERT_EQ(channel->Execute(2, &params), RES_OK);
    EXPECT_EQ(params.block[0], 0);
    EXPECT_EQ(SetMode(*channel, 0), RES_OK);  // already there: stays
    EXPECT_TRUE(device.Present());
    ASSERT_EQ(SetMode(*channel, 1), RES_OK);
    ASSERT_TRUE(WaitForDetect(bus_, DETECT_NORMAL));
    EXPECT_EQ(device.CurrentMode(), Mode::Normal);
}

TEST_F(SimTest, UnknownCodesAreAnsweredWithAnErrorOrByTheCatalogue) {
    bus_.Attach();
    auto channel = Open(CHANNEL_NORMAL);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Raw(*channel, {MSG_GET, 0x77, 0x77, 0, 0, 0, 0, 0}), RES_DEVICE_ERROR);
    EXPECT_EQ(channel->StatusWord1(), STATUS_UNKNOWN_REQUEST);
    EXPECT_EQ(channel->ReplyBuffer()[0], MSG_GET_REPLY);
    EXPECT_EQ(channel->ReplyBuffer()[1], 0x77);
}

// --- Faults -----------------------------------------------------------------

TEST_F(SimTest, ReplyFaults) {
    SimulatedDevice& device = bus_.Attach();
    oskiva::test::SwitchClock clock;
    auto channel = Open(CHANNEL_NORMAL, clock);
    ASSERT_NE(channel, nullptr);

    struct Case {
        Fault fault;
        std::uint8_t status;
        std::int32_t expected;
    };
    const Case cases[] = {
        {Fault::ErrorStatus, 0x33, RES_DEVICE_ERROR}, {Fault::WrongKind, 0, RES_BAD_REPLY},
        {Fault::WrongCode, 0, RES_BAD_REPLY},         {Fault::WrongLength, 0, RES_BAD_REPLY},
        {Fault::ShortReply, 0, RES_BAD_REPLY},        {Fault::ShortReply, 7, RES_DEVICE_ERROR},
    };
    for (const Case& c : cases) {
        device.InjectFault(CODE_VERSION, c.fault, 1, c.status);
        CommandParams params;
        params.block.fill(0xCC);
        params.block[0] = 1;
        EXPECT_EQ(channel->Execute(REQ_GET_VERSION, &params), c.expected) << static_cast<int>(c.fault);
        for (int i = 4; i <= 20; ++i) ASSERT_EQ(params.block[i], 0xCC);  // nothing copied back
        if (c.expected == RES_DEVICE_ERROR) {
            EXPECT_EQ(channel->StatusWord1(), c.status);
        }
        EXPECT_EQ(GetVersion(*channel, 1), "1.08");  // one request only
    }

    // A fault for another code leaves this one alone; kAnyCode takes the next request.
    device.InjectFault(CODE_FWUP_STATUS, Fault::ErrorStatus, 1, 0x44);
    EXPECT_EQ(GetVersion(*channel, 1), "1.08");
    device.InjectFault(kAnyCode, Fault::WrongCode, 1);
    std::int32_t result = 0;
    GetVersion(*channel, 1, &result);
    EXPECT_EQ(result, RES_BAD_REPLY);

    // A dropped reply times out; a slow one arrives late.
    device.InjectFault(CODE_VERSION, Fault::DropReply);
    clock.fast = true;
    GetVersion(*channel, 1, &result);
    EXPECT_EQ(result, RES_TIMEOUT);
    device.InjectFault(CODE_VERSION, Fault::SlowReply, 1, 0, Ms(60000));  // 300 ms real
    GetVersion(*channel, 1, &result);
    EXPECT_EQ(result, RES_TIMEOUT);
    clock.fast = false;
    // The late reply comes while nobody waits and is dropped; the next request is answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(GetVersion(*channel, 2), "1.02");
    device.InjectFault(CODE_VERSION, Fault::SlowReply, 1, 0, Ms(2000));  // 10 ms real
    EXPECT_EQ(GetVersion(*channel, 2), "1.02");
    EXPECT_EQ(device.GetCounters().repliesDropped, 1u);
}

TEST_F(SimTest, ChatterBetweenRepliesReachesTheCallbacksAndDisturbsNothing) {
    static std::atomic<int> streams{0};
    streams = 0;
    DeviceOptions options;
    options.mode = Mode::Update;
    SimulatedDevice& device = bus_.Attach(options);
    device.SetChatter(Chatter{2, 2, 5});
    auto channel = Open(CHANNEL_UPDATE);
    ASSERT_NE(channel, nullptr);
    channel->SetStreamCallback([](std::int32_t, const char* text, std::int32_t length) {
        if (length > 1 && std::strlen(text) == static_cast<std::size_t>(length - 1)) ++streams;
    });
    const Bytes image = fwbuild::BuildSampleImage(IMAGE_TYPE_DSPBOOT, 30000);
    ASSERT_EQ(TransferImage(*channel, image), RES_OK);
    EXPECT_EQ(device.Image(2), image);
    channel->Close();
    const Counters counters = device.GetCounters();
    EXPECT_EQ(counters.replies, 1u + 3u * 2u);
    EXPECT_EQ(static_cast<std::uint64_t>(events_.Events().size()), counters.eventsSent);
    EXPECT_EQ(static_cast<std::uint64_t>(streams.load()), counters.streamsSent);
    EXPECT_EQ(counters.garbageSent, 5u * counters.replies);
}

TEST_F(SimTest, UnsolicitedEventsAndStreams) {
    SimulatedDevice& device = bus_.Attach();
    auto channel = Open(CHANNEL_NORMAL);
    ASSERT_NE(channel, nullptr);
    device.SendEvent(3, 0x0102);
    device.SendEvent(8, 0x42);
    device.SendEvent(6, 1);  // not an event kind the library knows
    // The events precede the reply of a request sent after them.
    EXPECT_EQ(GetVersion(*channel, 0), "1.08");
    const std::vector<std::pair<int, int>> expected{{3, 258}, {8, 0x42}};
    EXPECT_EQ(events_.Events(), expected);
}

TEST_F(SimTest, DeviceChecksBlocksAndTheWholeImage) {
    DeviceOptions options;
    options.mode = Mode::Update;
    SimulatedDevice& device = bus_.Attach(options);
    auto channel = Open(CHANNEL_UPDATE);
    ASSERT_NE(channel, nullptr);
    const Bytes image = fwbuild::BuildSampleImage(IMAGE_TYPE_NORMAL, 100);  // 148 bytes
    const auto setInfo = [&](std::uint16_t crc) {
        return Bytes{0, 0x00, 0x09, 0, 0, 0, 7, 0, 1, 148, 0, 0, 0, static_cast<std::uint8_t>(crc),
                     static_cast<std::uint8_t>(crc >> 8)};
    };
    const auto load = [&](std::uint32_t offset, std::uint32_t n, std::uint16_t crc) {
        Bytes m(14 + n);
        const std::uint8_t head[14] = {0, 0x01, 0x09, 0, 0, 0, static_cast<std::uint8_t>(n + 6), 0,
                                       static_cast<std::uint8_t>(offset), 0, 0, 0, static_cast<std::uint8_t>(crc),
                                       static_cast<std::uint8_t>(crc >> 8)};
        std::copy(std::begin(head), std::end(head), m.begin());
        std::copy(image.begin() + offset, image.begin() + offset + n, m.begin() + 14);
        return m;
    };
    const Bytes write{0, 0x03, 0x09, 0, 0, 0, 0, 0};
    const std::uint16_t bodyCrc = static_cast<std::uint16_t>(image[40] | (image[41] << 8));

    EXPECT_EQ(Raw(*channel, write), RES_DEVICE_ERROR);  // nothing announced
    EXPECT_EQ(channel->StatusWord1(), STATUS_SEQUENCE);
    ASSERT_EQ(Raw(*channel, setInfo(bodyCrc)), RES_OK);
    EXPECT_EQ(Raw(*channel, load(0, 100, static_cast<std::uint16_t>(Crc16(image.data(), 100, 0) ^ 1))),
              RES_DEVICE_ERROR);
    EXPECT_EQ(channel->StatusWord1(), STATUS_BLOCK_CRC);
    EXPECT_EQ(Raw(*channel, load(100, 48, Crc16(image.data() + 100, 48, 0))), RES_DEVICE_ERROR);
    EXPECT_EQ(channel->StatusWord1(), STATUS_BLOCK_OFFSET);
    ASSERT_EQ(Raw(*channel, load(0, 100, Crc16(image.data(), 100, 0))), RES_OK);
    ASSERT_EQ(Raw(*channel, write), RES_OK);
    ASSERT_EQ(Raw(*channel, load(100, 48, Crc16(image.data() + 100, 48, 0))), RES_OK);
    ASSERT_EQ(Raw(*channel, write), RES_OK);
    EXPECT_EQ(device.Image(1), image);
    EXPECT_EQ(device.Version(1), "1.09");

    // Announced with another body CRC: the last FU_WRITEFW refuses the image,
    // which it has already written over the stored one: no valid image is left.
    ASSERT_EQ(Raw(*channel, setInfo(bodyCrc ^ 0x0101)), RES_OK);
    ASSERT_EQ(Raw(*channel, load(0, 148, Crc16(image.data(), 148, 0))), RES_OK);
    EXPECT_EQ(Raw(*channel, write), RES_DEVICE_ERROR);
    EXPECT_EQ(channel->StatusWord1(), STATUS_IMAGE_CHECK);
    EXPECT_TRUE(device.Image(1).empty());
    EXPECT_EQ(GetVersion(*channel, 1), "---");
}

TEST_F(SimTest, FwupImageRestartsTheDeviceWhichReportsItsResult) {
    DeviceOptions options;
    options.mode = Mode::Update;
    SimulatedDevice& device = bus_.Attach(options);
    auto channel = Open(CHANNEL_UPDATE);
    ASSERT_NE(channel, nullptr);
    const Bytes image = fwbuild::BuildSampleImage(IMAGE_TYPE_FWUP, 2000);
    ASSERT_EQ(TransferImage(*channel, image), RES_OK);
    EXPECT_FALSE(device.Present());  // restarting
    channel->Close();
    ASSERT_TRUE(WaitForDetect(bus_, DETECT_UPDATE));
    EXPECT_EQ(device.Image(0), image);
    EXPECT_EQ(device.Version(0), "1.09");

    channel = Open(CHANNEL_UPDATE);
    ASSERT_NE(channel, nullptr);
    CommandParams params;
    params.block[0] = 1;
    params.block[1] = 0xEE;
    ASSERT_EQ(channel->Execute(REQ_FWUP_STATUS, &params), RES_OK);
    EXPECT_EQ(params.block[1], 0);
    device.SetFwupResult(2);
    ASSERT_EQ(channel->Execute(REQ_FWUP_STATUS, &params), RES_OK);
    EXPECT_EQ(params.block[1], 2);
}

TEST_F(SimTest, UnplugDuringAnOrdinaryRequestRaisesOneLostEvent) {
    SimulatedDevice& device = bus_.Attach();
    auto channel = Open(CHANNEL_NORMAL);
    ASSERT_NE(channel, nullptr);
    device.UnplugAfterFrames(FrameDirection::FromDevice, 0);
    std::int32_t result = 0;
    GetVersion(*channel, 0, &result);
    EXPECT_EQ(result, RES_STOPPED);
    GetVersion(*channel, 0, &result);
    EXPECT_EQ(result, RES_TIMEOUT);  // the transport refuses the write
    channel->Close();
    EXPECT_EQ(events_.Count(EVENT_DEVICE_LOST), 1);
    EXPECT_EQ(DetectDevice(bus_), DETECT_NONE);  // it stays away
}

TEST_F(SimTest, TracingDiscoveryReportsEveryFrameInOrder) {
    bus_.Attach();
    std::vector<std::pair<FrameDirection, Frame>> trace;
    TracingDiscovery tracing(bus_, [&trace](FrameDirection direction, const Frame& frame) {
        trace.emplace_back(direction, frame);
    });
    auto channel = DeviceChannel::Create(tracing, CHANNEL_NORMAL, nullptr);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(GetVersion(*channel, 1), "1.08");
    channel->Close();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].first, FrameDirection::ToDevice);
    EXPECT_EQ(trace[0].second[0], FRAME_REQUEST_FIRST);
    EXPECT_EQ(trace[0].second[2], 0x06);
    EXPECT_EQ(trace[1].first, FrameDirection::FromDevice);
    EXPECT_EQ(trace[1].second[0], FRAME_REPLY_FIRST);
    EXPECT_EQ(trace[1].second[9], '1');
}

}  // namespace
}  // namespace oskiva::sim
