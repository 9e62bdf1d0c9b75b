// The raw request: a message the caller built whole goes out unchanged, and
// the reply comes back into the same buffer, never past its end.
#include <gtest/gtest.h>

#include "devicelib/DeviceChannel.h"
#include "devicelib/commands/tests/ScriptedRig.h"

namespace oskiva::test {
namespace {

// A request message with the given data length, its data bytes 01, 02, ...
Bytes RawMessage(std::size_t dataLength) {
    return Cat({Hex("02 34 12 07 09 00"), {static_cast<std::uint8_t>(dataLength & 0xFF), static_cast<std::uint8_t>(dataLength >> 8)},
                Seq(0x01, dataLength)});
}

TEST(RawRequest, SendsTheMessageAndCopiesTheReplyUpToTheBufferSize) {
    const Bytes reply = Reply(MSG_GET_REPLY, 0x1234, 0x21, Seq(0x80, 20));
    ScriptedRig rig([&reply](const Bytes&) { return ReplyFrames(reply); });
    Bytes message = RawMessage(4);  // 12 bytes
    CommandParams params;
    params.buffer = message;
    const Bytes sent = message;

    EXPECT_EQ(rig.Channel().Execute(REQ_RAW, &params), RES_OK);
    EXPECT_EQ(rig.Requests(), std::vector<Bytes>{sent});
    EXPECT_EQ(message, Bytes(reply.begin(), reply.begin() + 12));
}

TEST(RawRequest, SendsOnlyTheStatedMessageAndCopiesTheWholeShorterReply) {
    const Bytes reply = Reply(MSG_SET_REPLY, 0x1234, 0, Hex("AA"));
    ScriptedRig rig([&reply](const Bytes&) { return ReplyFrames(reply); });
    Bytes buffer = Cat({RawMessage(2), Bytes(20, 0xEE)});  // 10-byte message in a 30-byte buffer
    Bytes expected = buffer;
    std::copy(reply.begin(), reply.end(), expected.begin());
    CommandParams params;
    params.buffer = buffer;

    EXPECT_EQ(rig.Channel().Execute(REQ_RAW, &params), RES_OK);
    EXPECT_EQ(rig.Requests(), std::vector<Bytes>{RawMessage(2)});
    EXPECT_EQ(buffer, expected);
}

TEST(RawRequest, CopiesAnyReplyWithoutCheckingKindOrCode) {
    const Bytes reply = Reply(MSG_SET_REPLY, 0x9999, 0, Seq(0x10, 4));
    ScriptedRig rig([&reply](const Bytes&) { return ReplyFrames(reply); });
    Bytes message = Cat({RawMessage(0), Bytes(4, 0)});
    CommandParams params;
    params.buffer = message;
    EXPECT_EQ(rig.Channel().Execute(REQ_RAW, &params), RES_OK);
    EXPECT_EQ(message, reply);
}

TEST(RawRequest, RefusesBuffersThatCannotHoldTheMessageOrExceedTheLargest) {
    ScriptedRig rig([](const Bytes&) { return std::vector<Frame>{}; });
    struct Case {
        const char* name;
        Bytes buffer;
    };
    const Bytes fourDataBytes = RawMessage(4);
    const Case cases[] = {
        {"no buffer", {}},
        {"shorter than a header", Hex("02 34 12 07 09 00 00")},
        {"shorter than its stated data", Bytes(fourDataBytes.begin(), fourDataBytes.begin() + 11)},
        {"above 65543 bytes", Cat({RawMessage(65535), Hex("00")})},
    };
    for (const Case& c : cases) {
        Bytes buffer = c.buffer;
        CommandParams params;
        params.buffer = buffer;
        EXPECT_EQ(rig.Channel().Execute(REQ_RAW, &params), RES_BAD_ARGUMENT) << c.name;
        EXPECT_EQ(buffer, c.buffer) << c.name;
    }
    EXPECT_TRUE(rig.Requests().empty());
}

TEST(RawRequest, TheLargestMessageGoesThrough) {
    ScriptedRig rig([](const Bytes&) { return ReplyFrames(Reply(MSG_GET_REPLY, 0x1234, 0, {})); });
    Bytes message = RawMessage(65535);  // 65543 bytes
    CommandParams params;
    params.buffer = message;
    EXPECT_EQ(rig.Channel().Execute(REQ_RAW, &params), RES_OK);
    ASSERT_EQ(rig.Requests().size(), 1u);
    EXPECT_EQ(rig.Requests()[0], RawMessage(65535));
}

TEST(RawRequest, KeepsTheRequestOnFailureAndWaitsSixtySeconds) {
    const Bytes refused = Cat({Hex("03 34 12 00 05 00 00 00")});
    ScriptedRig erring([&refused](const Bytes&) { return ReplyFrames(refused); });
    Bytes message = RawMessage(3);
    CommandParams params;
    params.buffer = message;
    EXPECT_EQ(erring.Channel().Execute(REQ_RAW, &params), RES_DEVICE_ERROR);
    EXPECT_EQ(message, RawMessage(3));

    RecordingClock clock;
    ScriptedRig silent([](const Bytes&) { return std::vector<Frame>{}; }, clock);
    EXPECT_EQ(silent.Channel().Execute(REQ_RAW, &params), RES_TIMEOUT);
    EXPECT_EQ(clock.LastWaitMs(), 60000);
    EXPECT_EQ(message, RawMessage(3));
}

}  // namespace
}  // namespace oskiva::test
