// The frame assembler and the message collector on their own, without a
// channel or a thread: which frames complete which messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/Framing.h"
#include "devicelib/Message.h"

namespace oskiva {
namespace {

using What = Assembled::What;

Frame MakeFrame(std::uint8_t kind, std::vector<std::uint8_t> payload) {
    Frame frame{};
    frame[0] = kind;
    for (std::size_t i = 0; i < payload.size() && i < 63; ++i) frame[1 + i] = payload[i];
    return frame;
}

TEST(FrameAssemblerTest, OneFrameReplyCompletesAtOnce) {
    FrameAssembler assembler;
    // Data length 55: the largest that fits the first frame.
    const Assembled a = assembler.Feed(MakeFrame(0x83, {3, 0x06, 0x00, 0, 0, 0, 55, 0}));
    ASSERT_EQ(a.what, What::Reply);
    EXPECT_EQ(a.bytes.size(), 63u);
    EXPECT_EQ(a.bytes[0], 3);
}

TEST(FrameAssemblerTest, LongerReplyWaitsForItsLastFrame) {
    FrameAssembler assembler;
    // Data length 56: one byte more than a single frame carries.
    EXPECT_EQ(assembler.Feed(MakeFrame(0x83, {3, 0x06, 0x00, 0, 0, 0, 56, 0})).what, What::Nothing);
    EXPECT_EQ(assembler.Feed(MakeFrame(0x84, {0xAA})).what, What::Nothing);
    const Assembled a = assembler.Feed(MakeFrame(0x85, {0xBB}));
    ASSERT_EQ(a.what, What::Reply);
    ASSERT_EQ(a.bytes.size(), 189u);
    EXPECT_EQ(a.bytes[63], 0xAA);
    EXPECT_EQ(a.bytes[126], 0xBB);
}

TEST(FrameAssemblerTest, StrayAndForeignFramesAreDropped) {
    FrameAssembler assembler;
    for (const std::uint8_t kind : {0x00, 0x7F, 0x80, 0x81, 0x82, 0x84, 0x85, 0x86, 0x8F, 0xA1, 0xA2, 0xA3, 0xFF}) {
        EXPECT_EQ(assembler.Feed(MakeFrame(kind, {3, 0x06, 0, 0, 0, 0, 0, 0})).what, What::Nothing) << int{kind};
    }
}

TEST(FrameAssemblerTest, ANewFirstFrameStartsAfresh) {
    FrameAssembler assembler;
    assembler.Feed(MakeFrame(0x83, {3, 0x06, 0x00, 0, 0, 0, 200, 0}));
    const Assembled a = assembler.Feed(MakeFrame(0x83, {1, 0x01, 0x00, 0, 0, 0, 0, 0}));
    ASSERT_EQ(a.what, What::Reply);
    EXPECT_EQ(a.bytes[0], 1);
    EXPECT_EQ(assembler.Feed(MakeFrame(0x85, {})).what, What::Nothing);  // the first reply is gone
}

TEST(FrameAssemblerTest, ShortFramesAreShortRepliesOrEvents) {
    FrameAssembler assembler;
    // A one-frame message is handed on as the frame's own payload: the frames live here.
    const Frame shortReply = MakeFrame(0x9F, {4, 0x06, 0x00, 0, 19});
    const Assembled reply = assembler.Feed(shortReply);
    ASSERT_EQ(reply.what, What::Reply);
    EXPECT_EQ(reply.bytes.size(), 63u);
    EXPECT_EQ(reply.bytes[4], 19);
    const Frame eventFrame = MakeFrame(0x90, {3, 0x12, 0x34});
    const Assembled event = assembler.Feed(eventFrame);
    ASSERT_EQ(event.what, What::Event);
    EXPECT_EQ(event.bytes[1], 0x12);
}

TEST(FrameAssemblerTest, StreamMessagesEndWithATerminatedText) {
    FrameAssembler assembler;
    // L = 3: kind 7 and the text "hi".
    const Assembled one = assembler.Feed(MakeFrame(0xA0, {3, 0, 7, 'h', 'i', 'x'}));
    ASSERT_EQ(one.what, What::Stream);
    EXPECT_EQ(std::string(one.bytes.begin(), one.bytes.end()), std::string("\x07hi\0", 4));

    // L = 62: one more than a first frame holds; the message needs its last frame.
    std::vector<std::uint8_t> first{62, 0, 9};
    first.resize(63, 'a');
    EXPECT_EQ(assembler.Feed(MakeFrame(0xA0, first)).what, What::Nothing);
    const Assembled two = assembler.Feed(MakeFrame(0xA2, {'z', 'q'}));
    ASSERT_EQ(two.what, What::Stream);
    ASSERT_EQ(two.bytes.size(), 63u);
    EXPECT_EQ(two.bytes[0], 9);
    EXPECT_EQ(two.bytes[61], 'z');
    EXPECT_EQ(two.bytes[62], 0);  // 'q' lies past L and is cut off
}

TEST(FrameAssemblerTest, AMessagePastTheLimitIsDropped) {
    FrameAssembler assembler;
    assembler.Feed(MakeFrame(0x83, {3, 0x06, 0x00, 0, 0, 0, 0xFF, 0xFF}));
    // 65,583 bytes (1041 frames) is the most a reply may collect.
    for (int i = 0; i < 1039; ++i) ASSERT_EQ(assembler.Feed(MakeFrame(0x84, {})).what, What::Nothing);
    const Assembled atLimit = assembler.Feed(MakeFrame(0x85, {}));
    ASSERT_EQ(atLimit.what, What::Reply);
    EXPECT_EQ(atLimit.bytes.size(), 65583u);

    assembler.Feed(MakeFrame(0x83, {3, 0x06, 0x00, 0, 0, 0, 0xFF, 0xFF}));
    for (int i = 0; i < 1040; ++i) assembler.Feed(MakeFrame(0x84, {}));
    EXPECT_EQ(assembler.Feed(MakeFrame(0x85, {})).what, What::Nothing);
}

TEST(MessageCollectorTest, RequestsCollectUntilTheirLastFrame) {
    MessageCollector requests(kRequestFrames, DeclaredMessageLength);
    // Data length 55 fits the first frame: complete at once.
    EXPECT_EQ(requests.Feed(MakeFrame(0x80, {0, 0x01, 0x00, 0, 0, 0, 55, 0})).size(), 63u);
    // Data length 200 (208 bytes, four frames): complete with the 0x82 frame.
    EXPECT_TRUE(requests.Feed(MakeFrame(0x80, {0, 0x01, 0x09, 0, 0, 0, 200, 0})).empty());
    EXPECT_TRUE(requests.Feed(MakeFrame(0x81, {})).empty());
    EXPECT_TRUE(requests.Feed(MakeFrame(0x83, {})).empty());  // a reply's kind: not for this collector
    EXPECT_TRUE(requests.Feed(MakeFrame(0x81, {})).empty());
    EXPECT_EQ(requests.Feed(MakeFrame(0x82, {})).size(), 252u);
    // After a reset, middle and last frames count for nothing.
    requests.Feed(MakeFrame(0x80, {0, 0x01, 0x09, 0, 0, 0, 200, 0}));
    requests.Reset();
    EXPECT_TRUE(requests.Feed(MakeFrame(0x82, {})).empty());
}

}  // namespace
}  // namespace oskiva
