// Cutting requests into frames, reassembling replies and stream
// messages, events, device loss and time-outs, over a scripted loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devicelib/DeviceChannel.h"
#include "devicelib/tests/ScriptedTransport.h"
#include "devicelib/tests/TestClock.h"

namespace oskiva {
namespace {

using test::CutMessage;
using test::MakeFrame;
using test::ReplyFrames;
using test::ReplyMessage;
using Bytes = std::vector<std::uint8_t>;

struct StreamSeen {
    int kind;
    std::string text;  // the L - 1 text bytes
    int length;
    bool terminated;   // a 0 byte right behind the text
};
std::mutex g_streamMutex;
std::vector<StreamSeen> g_streams;

void RecordStream(std::int32_t kind, const char* text, std::int32_t length) {
    std::lock_guard lock(g_streamMutex);
    const std::size_t textLength = length > 0 ? static_cast<std::size_t>(length - 1) : 0;
    g_streams.push_back({kind, std::string(text, textLength), length, text[textLength] == 0});
}

class FramingTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard lock(g_streamMutex);
            g_streams.clear();
        }
        channel_ = DeviceChannel::CreateOver(
            std::make_unique<test::ScriptedTransport>(link_),
            [this](std::int32_t kind, std::int32_t value) {
                std::lock_guard lock(mutex_);
                events_.emplace_back(kind, value);
            },
            clock_);
        ASSERT_NE(channel_, nullptr);
    }
    void TearDown() override {
        if (channel_) channel_->Close();
    }

    std::vector<std::pair<int, int>> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<StreamSeen> Streams() {
        std::lock_guard lock(g_streamMutex);
        return g_streams;
    }
    // Answers every request with `frames` (pushed when its last frame is written).
    void AnswerWith(std::vector<Frame> frames) {
        link_->SetResponder([this, frames](const Frame& written) {
            if (written[0] != FRAME_REQUEST_MIDDLE) link_->Push(frames);
        });
    }
    std::int32_t Request8(std::int32_t timeoutMs = 5000) {
        const std::uint8_t request[8] = {MSG_GET, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
        return channel_->Transact(request, sizeof request, timeoutMs);
    }

    test::SwitchClock clock_;
    std::shared_ptr<test::ScriptedLink> link_ = std::make_shared<test::ScriptedLink>();
    std::unique_ptr<DeviceChannel> channel_;
    std::mutex mutex_;
    std::vector<std::pair<int, int>> events_;
};

// --- Cutting -------------------------------------------------------------

TEST_F(FramingTest, EightByteRequestIsOneFirstFrameZeroPadded) {
    clock_.fast = true;
    const std::uint8_t request[8] = {0x02, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(channel_->Transact(request, 8, 0), RES_TIMEOUT);
    const auto written = link_->Written();
    ASSERT_EQ(written.size(), 1u);
    Frame expected{};
    const std::uint8_t head[9] = {0x80, 0x02, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(expected.data(), head, sizeof head);
    EXPECT_EQ(written[0], expected);
}

struct CutCase {
    std::uint32_t length;
    std::size_t frames;
    std::size_t lastBytes;  // message bytes in the last frame
};

class CuttingTest : public FramingTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CuttingTest, FramesCarryTheMessageInOrder) {
    const CutCase c = GetParam();
    Bytes request(c.length);
    for (std::size_t i = 0; i < request.size(); ++i) request[i] = static_cast<std::uint8_t>(i % 251 + 1);  // never 0
    clock_.fast = true;
    EXPECT_EQ(channel_->Transact(request.data(), c.length, 0), RES_TIMEOUT);

    const auto written = link_->Written();
    ASSERT_EQ(written.size(), c.frames);
    for (std::size_t f = 0; f < written.size(); ++f) {
        const std::uint8_t expectedKind =
            f == 0 ? FRAME_REQUEST_FIRST : (f + 1 == written.size() ? FRAME_REQUEST_LAST : FRAME_REQUEST_MIDDLE);
        EXPECT_EQ(written[f][0], expectedKind) << "frame " << f;
        const std::size_t used = f + 1 == written.size() ? c.lastBytes : kFramePayload;
        for (std::size_t b = 0; b < kFramePayload; ++b) {
            const std::uint8_t want = b < used ? request[f * kFramePayload + b] : 0;
            ASSERT_EQ(written[f][1 + b], want) << "frame " << f << " byte " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CuttingTest,
                         ::testing::Values(CutCase{8, 1, 8}, CutCase{63, 1, 63}, CutCase{64, 2, 1},
                                           CutCase{126, 2, 63}, CutCase{127, 3, 1}, CutCase{10254, 163, 48}),
                         [](const auto& tpi) { return "length" + std::to_string(tpi.param.length); });

TEST_F(FramingTest, EmptyRequestFailsAndWritesNothing) {
    const std::uint8_t request[1] = {0};
    EXPECT_EQ(channel_->Transact(request, 0, 5000), RES_FAILED);
    EXPECT_EQ(link_->WrittenCount(), 0u);
}

TEST_F(FramingTest, FailedWriteEndsTheRequestAtOnce) {
    link_->FailWritesFrom(1);
    const Bytes request(127, 0x11);
    EXPECT_EQ(channel_->Transact(request.data(), 127, 60000), RES_TIMEOUT);  // no wait for a reply
    EXPECT_EQ(link_->WrittenCount(), 1u);                                     // frames 2 and 3 not sent
}

// --- Reassembly -----------------------------------------------------------

TEST_F(FramingTest, ReplyWith55DataBytesCompletesWithItsFirstFrame) {
    Bytes data(55);
    std::iota(data.begin(), data.end(), 1);
    const Bytes reply = ReplyMessage(MSG_GET_REPLY, 0x0006, 0, data);
    ASSERT_EQ(ReplyFrames(reply).size(), 1u);
    AnswerWith(ReplyFrames(reply));
    ASSERT_EQ(Request8(), RES_OK);
    EXPECT_EQ(0, std::memcmp(channel_->ReplyBuffer(), reply.data(), reply.size()));
}

TEST_F(FramingTest, ReplyWith56DataBytesCompletesOnlyWithItsLastFrame) {
    Bytes data(56 + 63 * 3);
    std::iota(data.begin(), data.end(), 7);
    const Bytes reply = ReplyMessage(MSG_GET_REPLY, 0x0006, 0, data);
    auto frames = ReplyFrames(reply);  // 0x83, 0x84 x 3, 0x85
    ASSERT_EQ(frames.size(), 5u);
    const Frame last = frames.back();
    frames.pop_back();

    AnswerWith(frames);
    clock_.fast = true;
    EXPECT_EQ(Request8(5000), RES_TIMEOUT);  // the 0x84 frames never complete it
    ASSERT_TRUE(link_->WaitDrained());

    clock_.fast = false;
    AnswerWith({last});
    ASSERT_EQ(Request8(), RES_OK);
    EXPECT_EQ(0, std::memcmp(channel_->ReplyBuffer(), reply.data(), reply.size()));
}

TEST_F(FramingTest, StrayMiddleAndLastFramesChangeNothing) {
    AnswerWith({MakeFrame(FRAME_REPLY_MIDDLE, {1, 6, 0, 0, 0, 0, 0, 0}), MakeFrame(FRAME_REPLY_LAST, {1, 6, 0})});
    clock_.fast = true;
    EXPECT_EQ(Request8(), RES_TIMEOUT);
    ASSERT_TRUE(link_->WaitDrained());
    clock_.fast = false;
    AnswerWith(ReplyFrames(ReplyMessage(MSG_GET_REPLY, 0x0006, 0, Bytes(16, 'v'))));
    EXPECT_EQ(Request8(), RES_OK);
    EXPECT_EQ(channel_->ReplyBuffer()[8], 'v');
}

TEST_F(FramingTest, NewFirstFrameRestartsTheReply) {
    const Bytes longReply = ReplyMessage(MSG_GET_REPLY, 0x0006, 0, Bytes(100, 0xAA));
    auto frames = ReplyFrames(longReply);
    frames.pop_back();  // cut off: its last frame never comes
    const Bytes shortReply = ReplyMessage(MSG_GET_REPLY, 0x0006, 0, Bytes(16, 0x55));
    for (const Frame& f : ReplyFrames(shortReply)) frames.push_back(f);
    AnswerWith(frames);
    ASSERT_EQ(Request8(), RES_OK);
    EXPECT_EQ(0, std::memcmp(channel_->ReplyBuffer(), shortReply.data(), shortReply.size()));
}

// 65,583 bytes = 1,041 frames is the most a reply may collect.
std::vector<Frame> LongReplyFrames(std::size_t middles) {
    std::vector<Frame> frames;
    frames.push_back(MakeFrame(FRAME_REPLY_FIRST, {MSG_GET_REPLY, 0x06, 0x00, 0, 0, 0, 0xFF, 0xFF}));
    for (std::size_t i = 0; i < middles; ++i) {
        Frame f{};
        f[0] = FRAME_REPLY_MIDDLE;
        std::memset(&f[1], static_cast<int>(i % 200 + 1), kFramePayload);
        frames.push_back(f);
    }
    Frame last{};
    last[0] = FRAME_REPLY_LAST;
    std::memset(&last[1], 0xEE, kFramePayload);
    frames.push_back(last);
    return frames;
}

TEST_F(FramingTest, ReplyOfExactlyTheLimitIsDelivered) {
    static_assert(kCollectLimit == 65583);
    AnswerWith(LongReplyFrames(1039));  // 1 + 1039 + 1 frames = 65,583 bytes
    ASSERT_EQ(Request8(), RES_OK);
    const std::uint8_t* reply = channel_->ReplyBuffer();
    EXPECT_EQ(reply[63], 1);                       // first byte of the first middle frame
    EXPECT_EQ(reply[65583 - 1], 0xEE);             // last byte of the last frame
    EXPECT_EQ(reply[65583 - 63], 0xEE);
}

TEST_F(FramingTest, ReplyGrowingPastTheLimitIsNeverDelivered) {
    AnswerWith(LongReplyFrames(1040));  // 65,646 bytes
    clock_.fast = true;
    EXPECT_EQ(Request8(60000), RES_TIMEOUT);
    ASSERT_TRUE(link_->WaitDrained());
    // The receiver is still sound.
    clock_.fast = false;
    AnswerWith(ReplyFrames(ReplyMessage(MSG_GET_REPLY, 0x0006, 0, Bytes(16, 1))));
    EXPECT_EQ(Request8(), RES_OK);
}

TEST_F(FramingTest, ShortReplyWithStatusEndsWithDeviceErrorAndStatusWords) {
    AnswerWith({MakeFrame(0x97, {MSG_SHORT_REPLY, 0x06, 0x00, 0x00, 0x13, 0x22, 0x00, 0x00})});
    EXPECT_EQ(Request8(), RES_DEVICE_ERROR);
    EXPECT_EQ(channel_->StatusWord1(), 0x13);
    EXPECT_EQ(channel_->StatusWord2(), 0x22);

    // A request that fails before any reply keeps the status words.
    link_->SetResponder(nullptr);
    clock_.fast = true;
    EXPECT_EQ(Request8(), RES_TIMEOUT);
    EXPECT_EQ(channel_->StatusWord1(), 0x13);
    EXPECT_EQ(channel_->StatusWord2(), 0x22);
}

TEST_F(FramingTest, ReplyStatusByteOneMakesADeviceError) {
    AnswerWith(ReplyFrames(ReplyMessage(MSG_GET_REPLY, 0x0006, 19, {}, 0, 7)));
    EXPECT_EQ(Request8(), RES_DEVICE_ERROR);
    EXPECT_EQ(channel_->StatusWord1(), 19);
    EXPECT_EQ(channel_->StatusWord2(), 7);
    AnswerWith(ReplyFrames(ReplyMessage(MSG_GET_REPLY, 0x0006, 0, {}, 0, 0xFE)));
    EXPECT_EQ(Request8(), RES_OK);
    EXPECT_EQ(channel_->StatusWord1(), 0);
    EXPECT_EQ(channel_->StatusWord2(), 0xFE);
}

TEST_F(FramingTest, NoReplyTimesOut) {
    clock_.fast = true;
    EXPECT_EQ(Request8(120000), RES_TIMEOUT);
    EXPECT_EQ(link_->WrittenCount(), 1u);
}

// --- Events and stream messages ----------------------------------------------

TEST_F(FramingTest, EventsAreDecoded) {
    link_->Push(MakeFrame(0x90, {3, 0x01, 0x02}));   // big-endian: 258
    link_->Push(MakeFrame(0x9F, {6, 0x01, 0x02}));   // kind 6: nothing
    link_->Push(MakeFrame(0x91, {1, 0xFF}));
    link_->Push(MakeFrame(0x92, {2, 0x80}));
    link_->Push(MakeFrame(0x93, {5, 0x05}));
    link_->Push(MakeFrame(0x94, {7, 0x00}));
    link_->Push(MakeFrame(0x95, {8, 0x42}));
    link_->Push(MakeFrame(0x96, {0, 0x42}));         // kind 0: nothing
    link_->Push(MakeFrame(0x98, {255, 0x00}));       // only the library raises 255
    link_->Push(MakeFrame(0x99, {3, 0xFF, 0xFF}));
    ASSERT_TRUE(link_->WaitDrained());
    const std::vector<std::pair<int, int>> expected{{3, 258}, {1, 255}, {2, 128}, {5, 5}, {7, 0}, {8, 0x42}, {3, 65535}};
    EXPECT_EQ(Events(), expected);
}

TEST_F(FramingTest, UnknownFrameKindsAreDropped) {
    for (int kind : {0x00, 0x7F, 0x80, 0x81, 0x82, 0x86, 0x8F, 0xA3, 0xAF, 0xB0, 0xFF}) {
        link_->Push(MakeFrame(static_cast<std::uint8_t>(kind), {3, 1, 2}));
    }
    ASSERT_TRUE(link_->WaitDrained());
    EXPECT_TRUE(Events().empty());
}

TEST_F(FramingTest, StreamMessages) {
    channel_->SetStreamCallback(RecordStream);
    // L = 0: no kind byte; delivered with kind 0 and length 0.
    link_->Push(MakeFrame(FRAME_STREAM_FIRST, {0x00, 0x00, 0x33, 'x'}));
    // L = 61: one frame, kind 7, 60 text bytes.
    Bytes m61{61, 0, 7};
    for (int i = 0; i < 60; ++i) m61.push_back(static_cast<std::uint8_t>('a' + i % 26));
    link_->Push(CutMessage(m61, FRAME_STREAM_FIRST, FRAME_STREAM_MIDDLE, FRAME_STREAM_LAST));
    ASSERT_TRUE(link_->WaitDrained());
    ASSERT_EQ(Streams().size(), 2u);

    // L = 62: waits for its last frame, however many middles come first.
    Bytes m62{62, 0, 9};
    for (int i = 0; i < 61; ++i) m62.push_back(static_cast<std::uint8_t>('A' + i % 26));
    auto frames = CutMessage(m62, FRAME_STREAM_FIRST, FRAME_STREAM_MIDDLE, FRAME_STREAM_LAST);
    ASSERT_EQ(frames.size(), 2u);
    link_->Push(frames[0]);
    link_->Push(MakeFrame(FRAME_STREAM_MIDDLE, {}));
    ASSERT_TRUE(link_->WaitDrained());
    EXPECT_EQ(Streams().size(), 2u);
    link_->Push(frames[1]);
    ASSERT_TRUE(link_->WaitDrained());

    const auto seen = Streams();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, 0);
    EXPECT_EQ(seen[0].length, 0);
    EXPECT_EQ(seen[1].kind, 7);
    EXPECT_EQ(seen[1].length, 61);
    EXPECT_EQ(seen[1].text, std::string(m61.begin() + 3, m61.end()));
    EXPECT_TRUE(seen[1].terminated);
    EXPECT_EQ(seen[2].kind, 9);
    EXPECT_EQ(seen[2].length, 62);
    // The extra middle frame (zeros) became part of the message: the receiver
    // does not compare what it collected with L; a message ends with its last frame.
    EXPECT_EQ(seen[2].text, std::string(m62.begin() + 3, m62.begin() + 3 + 60) + std::string(1, '\0'));
    EXPECT_TRUE(seen[2].terminated);
}

TEST_F(FramingTest, StrayStreamFramesAndNoCallbackChangeNothing) {
    link_->Push(MakeFrame(FRAME_STREAM_MIDDLE, {5, 0, 1}));
    link_->Push(MakeFrame(FRAME_STREAM_LAST, {5, 0, 1}));
    link_->Push(MakeFrame(FRAME_STREAM_FIRST, {5, 0, 1, 'a', 'b', 'c', 'd'}));  // no callback installed
    ASSERT_TRUE(link_->WaitDrained());
    channel_->SetStreamCallback(RecordStream);
    link_->Push(MakeFrame(FRAME_STREAM_MIDDLE, {5, 0, 1}));
    ASSERT_TRUE(link_->WaitDrained());
    EXPECT_TRUE(Streams().empty());
}

TEST_F(FramingTest, StreamPastTheLimitIsDropped) {
    channel_->SetStreamCallback(RecordStream);
    link_->Push(MakeFrame(FRAME_STREAM_FIRST, {0xFF, 0xFF, 1}));
    for (int i = 0; i < 1041; ++i) link_->Push(MakeFrame(FRAME_STREAM_MIDDLE, {1}));
    link_->Push(MakeFrame(FRAME_STREAM_LAST, {1}));
    ASSERT_TRUE(link_->WaitDrained());
    EXPECT_TRUE(Streams().empty());
}

// --- Device loss -------------------------------------------------------------

TEST_F(FramingTest, DeviceLostDuringARequestStopsItAndRaisesOneEvent) {
    std::thread unplug([this] {
        while (link_->WrittenCount() == 0) std::this_thread::yield();
        link_->Unplug();
    });
    EXPECT_EQ(Request8(60000), RES_STOPPED);
    unplug.join();
    EXPECT_TRUE(channel_->Stopped());
    // Later requests fail: the transport refuses writes.
    EXPECT_EQ(Request8(), RES_TIMEOUT);
    channel_->Close();
    const std::vector<std::pair<int, int>> expected{{EVENT_DEVICE_LOST, 0}};
    EXPECT_EQ(Events(), expected);
}

TEST_F(FramingTest, DeviceLostDuringATransferRaisesNothing) {
    channel_->SetTransferFlag(true);
    std::thread unplug([this] {
        while (link_->WrittenCount() == 0) std::this_thread::yield();
        link_->Unplug();
    });
    EXPECT_EQ(Request8(60000), RES_STOPPED);
    unplug.join();
    channel_->Close();
    EXPECT_TRUE(Events().empty());
}

TEST_F(FramingTest, StoppedReceiverLeavesLaterRequestsToTimeOut) {
    // The transport still accepts writes but the receiver has ended.
    auto link = std::make_shared<test::ScriptedLink>();
    class ReadFails final : public ReportTransport {
    public:
        explicit ReadFails(std::shared_ptr<test::ScriptedLink> l) : link_(std::move(l)) {}
        bool WriteReport(const Frame& f, int) override { return link_->Write(f); }
        bool ReadReport(Frame&) override { return false; }
        void CancelRead() override {}
        std::shared_ptr<test::ScriptedLink> link_;
    };
    int lost = 0;
    auto channel = DeviceChannel::CreateOver(
        std::make_unique<ReadFails>(link), [&lost](std::int32_t kind, std::int32_t) { lost += kind == 255; }, clock_);
    ASSERT_NE(channel, nullptr);
    while (!channel->Stopped()) std::this_thread::yield();
    clock_.fast = true;
    const std::uint8_t request[8] = {MSG_SET, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(channel->Transact(request, 8, 5000), RES_TIMEOUT);
    EXPECT_EQ(link->WrittenCount(), 1u);
    channel->Close();
    EXPECT_EQ(lost, 1);
}

TEST_F(FramingTest, CloseEndsAWaitingReceiverWithoutAnEvent) {
    ASSERT_TRUE(link_->WaitDrained());  // the receiver waits in its read
    EXPECT_EQ(channel_->Close(), 0);
    EXPECT_EQ(channel_->Close(), 0);  // twice is harmless
    EXPECT_TRUE(Events().empty());
}

TEST(DecodeEventTest, KindsAndValues) {
    struct Case {
        std::uint8_t bytes[3];
        std::optional<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {{1, 0xFE, 9}, std::pair{1, 254}},  {{2, 7, 9}, std::pair{2, 7}},     {{3, 0x01, 0x02}, std::pair{3, 258}},
        {{3, 0xFF, 0xFF}, std::pair{3, 65535}}, {{5, 1, 0}, std::pair{5, 1}}, {{7, 2, 0}, std::pair{7, 2}},
        {{8, 3, 0}, std::pair{8, 3}},       {{4, 1, 2}, std::nullopt},       {{6, 1, 2}, std::nullopt},
        {{0, 1, 2}, std::nullopt},          {{9, 1, 2}, std::nullopt},       {{255, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::uint8_t message[63] = {c.bytes[0], c.bytes[1], c.bytes[2]};
        const auto event = DecodeEvent(message);
        ASSERT_EQ(event.has_value(), c.expected.has_value()) << int{c.bytes[0]};
        if (event) {
            EXPECT_EQ(std::pair(event->kind, event->value), *c.expected) << int{c.bytes[0]};
        }
    }
}

}  // namespace
}  // namespace oskiva
