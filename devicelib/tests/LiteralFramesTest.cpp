// Requests and replies as the bytes on the wire, frame kinds written out by
// hand: where one frame ends and the next begins, and which kind each frame
// carries. The library and the simulated device cut and collect frames with
// the same code and the same kinds, so a wrong kind or a wrong edge on one
// side is mirrored on the other; only bytes fixed here show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "devicelib/Framing.h"
#include "devicelib/Message.h"

namespace oskiva {
namespace {

using Bytes = std::vector<std::uint8_t>;
using What = Assembled::What;

// A message: the 8-byte header (kind, code, value 0, bytes 4 and 5 zero, data
// length) and `dataLength` data bytes 1, 2, 3, ... that are never 0, so a
// misplaced byte or a missing zero pad shows.
Bytes Message(std::uint8_t kind, std::uint8_t codeLow, std::uint8_t codeHigh, std::size_t dataLength) {
    Bytes message{kind,
                  codeLow,
                  codeHigh,
                  0x00,
                  0x00,
                  0x00,
                  static_cast<std::uint8_t>(dataLength & 0xFF),
                  static_cast<std::uint8_t>(dataLength >> 8)};
    for (std::size_t i = 0; i < dataLength; ++i) message.push_back(static_cast<std::uint8_t>(i % 251 + 1));
    return message;
}

// A frame of `kind` carrying message bytes [from, from + count), zeros after.
Frame Carrying(std::uint8_t kind, const Bytes& message, std::size_t from, std::size_t count) {
    Frame frame{};
    frame[0] = kind;
    std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(from), count, frame.begin() + 1);
    return frame;
}

// The frames the framing module cuts `message` into.
std::vector<Frame> Cut(const Bytes& message, FrameKinds kinds) {
    std::vector<Frame> frames(FrameCount(message.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) CutFrame(message, i, kinds, frames[i]);
    return frames;
}

// The FU_FWLOAD request of one whole block: set 0x0901, data length 10,246
// (0x2806), block offset 10,240 (0x2800), CRC 0x1234, then 10,240 block bytes.
Bytes FullBlockLoad() {
    Bytes message{0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0x06, 0x28, 0x00, 0x28, 0x00, 0x00, 0x34, 0x12};
    for (std::size_t i = 0; i < 10240; ++i) message.push_back(static_cast<std::uint8_t>(i % 251 + 1));
    return message;
}

TEST(LiteralFramesTest, RequestsOfOneTwoAndManyFrames) {
    struct Case {
        const char* what;
        Bytes message;
        std::size_t frames;
        std::size_t lastBytes;  // message bytes in the last frame
    };
    const Case cases[] = {
        {"8 bytes", Message(0x02, 0x06, 0x00, 0), 1, 8},
        {"63 bytes", Message(0x00, 0x1C, 0x00, 55), 1, 63},
        {"64 bytes", Message(0x00, 0x1C, 0x00, 56), 2, 1},
        {"126 bytes", Message(0x00, 0x1C, 0x00, 118), 2, 63},
        {"127 bytes", Message(0x00, 0x1C, 0x00, 119), 3, 1},
        {"FU_FWLOAD of a whole block, 10,254 bytes", FullBlockLoad(), 163, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Frame> frames = Cut(c.message, kRequestFrames);
        ASSERT_EQ(frames.size(), c.frames);

        // First 0x80, every frame between 0x81, last 0x82; 63 message bytes a
        // frame, the last one's rest zeros. A one-frame request is its 0x80 alone.
        std::vector<Frame> expected;
        for (std::size_t i = 0; i < c.frames; ++i) {
            const bool last = i + 1 == c.frames;
            const std::uint8_t kind = i == 0 ? 0x80 : (last ? 0x82 : 0x81);
            expected.push_back(Carrying(kind, c.message, 63 * i, last ? c.lastBytes : 63));
        }
        for (std::size_t i = 0; i < c.frames; ++i) ASSERT_EQ(frames[i], expected[i]) << "frame " << i;

        // The device collects the same literal frames back into the request.
        MessageCollector device(kRequestFrames, DeclaredMessageLength);
        for (std::size_t i = 0; i + 1 < c.frames; ++i) ASSERT_TRUE(device.Feed(expected[i]).empty()) << "frame " << i;
        const auto whole = device.Feed(expected.back());
        ASSERT_EQ(whole.size(), 63 * c.frames);
        EXPECT_TRUE(std::equal(c.message.begin(), c.message.end(), whole.begin()));
    }

    // The block load byte for byte where it matters: its header in the first
    // frame, a middle frame, and the 48 bytes and 15 zeros of its last frame.
    const Bytes load = FullBlockLoad();
    const std::vector<Frame> frames = Cut(load, kRequestFrames);
    const Bytes head{0x80, 0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0x06, 0x28, 0x00, 0x28, 0x00, 0x00, 0x34, 0x12, 0x01};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), frames[0].begin()));
    EXPECT_EQ(frames[81][0], 0x81);
    EXPECT_EQ(frames[81][1], load[5103]);
    EXPECT_EQ(frames[162][0], 0x82);
    EXPECT_EQ(frames[162][48], load[10253]);
    EXPECT_TRUE(std::all_of(frames[162].begin() + 49, frames[162].end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(LiteralFramesTest, RepliesAtTheEdgesOfOneTwoAndThreeFrames) {
    // A reply's header declares its data length; 55 data bytes fill the first
    // frame (8 + 55 = 63), 118 two frames, 181 three.
    struct Case {
        std::size_t dataLength;
        std::vector<std::uint8_t> kinds;
    };
    const Case cases[] = {
        {55, {0x83}},
        {56, {0x83, 0x85}},
        {118, {0x83, 0x85}},
        {119, {0x83, 0x84, 0x85}},
        {181, {0x83, 0x84, 0x85}},
        {182, {0x83, 0x84, 0x84, 0x85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataLength);
        const Bytes reply = Message(0x03, 0x06, 0x00, c.dataLength);
        std::vector<Frame> literal;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            literal.push_back(Carrying(c.kinds[i], reply, 63 * i, std::min<std::size_t>(63, reply.size() - 63 * i)));
        }

        // As the simulated device cuts it.
        EXPECT_EQ(Cut(reply, kReplyFrames), literal);

        // As the host puts it together: nothing until the last frame.
        FrameAssembler host;
        for (std::size_t i = 0; i + 1 < literal.size(); ++i) {
            EXPECT_EQ(host.Feed(literal[i]).what, What::Nothing) << "frame " << i;
        }
        const Assembled whole = host.Feed(literal.back());
        ASSERT_EQ(whole.what, What::Reply);
        ASSERT_EQ(whole.bytes.size(), 63 * c.kinds.size());
        EXPECT_TRUE(std::equal(reply.begin(), reply.end(), whole.bytes.begin()));
    }
}

}  // namespace
}  // namespace oskiva
