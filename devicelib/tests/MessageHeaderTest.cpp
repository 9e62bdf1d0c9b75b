// The message header against bytes written out by hand.
#include <gtest/gtest.h>

#include <array>

#include "devicelib/Message.h"

namespace oskiva {
namespace {

TEST(MessageHeaderTest, DecodesEveryField) {
    const std::uint8_t bytes[8] = {3, 0x06, 0x0B, 0x41, 0x13, 0x22, 0x10, 0x01};
    const MessageHeader header = MessageHeader::Decode(bytes);
    EXPECT_EQ(header.kind, 3);
    EXPECT_EQ(header.code, 0x0B06);
    EXPECT_EQ(header.value, 0x41);
    EXPECT_EQ(header.Status1(), 0x13);
    EXPECT_EQ(header.Status2(), 0x22);
    EXPECT_EQ(header.dataLength, 0x0110);
    EXPECT_EQ(header.MessageLength(), 280u);
    EXPECT_TRUE(header.Is(3, 0x0B06));
    EXPECT_FALSE(header.Is(1, 0x0B06));
    EXPECT_FALSE(header.Is(3, 0x060B));
}

TEST(MessageHeaderTest, EncodesLittleEndianAndLeavesTheDataAlone) {
    std::array<std::uint8_t, 10> bytes;
    bytes.fill(0xEE);
    MessageHeader header;
    header.kind = 2;
    header.code = 0x0901;
    header.value = 7;
    header.target = 1;
    header.dataLength = 10246;
    header.Encode(bytes.data());
    const std::array<std::uint8_t, 10> expected{2, 0x01, 0x09, 7, 1, 0, 0x06, 0x28, 0xEE, 0xEE};
    EXPECT_EQ(bytes, expected);
}

TEST(MessageHeaderTest, RepliesAnswerTheirRequestKind) {
    EXPECT_EQ(ReplyKindFor(0), 1);
    EXPECT_EQ(ReplyKindFor(2), 3);
}

}  // namespace
}  // namespace oskiva
