// The request bytes and the result placement of single rows, written out by
// hand from the catalogue. The block holds 0x10 + i in byte i (so b0 = 10,
// b1 = 11, ..., b184 = C8) unless a case sets a byte; a caller buffer holds
// C0, C1, ...
#include <gtest/gtest.h>

#include "devicelib/DeviceChannel.h"
#include "devicelib/commands/tests/ScriptedRig.h"

namespace oskiva::test {
namespace {

// Reply bytes rFirst..rLast land in block bytes bFirst..bLast; rFirst -1: a 0 byte into bFirst.
struct Moved {
    int replyFirst;
    int replyLast;
    int blockFirst;
};
Moved R(int replyFirst, int replyLast, int blockFirst, int /*blockLast*/) { return {replyFirst, replyLast, blockFirst}; }
Moved Nul(int block) { return {-1, -1, block}; }
// Reply bytes from `replyFirst` on, `count` of them, land in the caller buffer from its start.
struct ToBuffer {
    int replyFirst = 0;
    int count = 0;
};

struct LiteralCase {
    const char* name;
    int id;
    std::vector<std::pair<int, int>> blockBytes;  // set before the call
    std::size_t bufferSize;
    Bytes request;
    Bytes reply;
    std::vector<Moved> results;
    ToBuffer toBuffer;
    int timeoutMs;
};

std::ostream& operator<<(std::ostream& out, const LiteralCase& c) { return out << c.name; }

CommandParams PreparedParams(const LiteralCase& c, Bytes& buffer) {
    CommandParams params;
    for (std::size_t i = 0; i < params.block.size(); ++i) params.block[i] = static_cast<std::uint8_t>(0x10 + i);
    for (const auto& [index, value] : c.blockBytes) params.block[index] = static_cast<std::uint8_t>(value);
    buffer = Seq(0xC0, c.bufferSize);
    params.buffer = buffer;
    return params;
}

const LiteralCase kCases[] = {
    {"id0", 0, {}, 0, Hex("02 00 00 10 C8 00 03 00 11 12 13"), Reply(3, 0x0000, 0, Seq(0xA0, 3)), {R(8, 10, 4, 6)}, {}, 5000},
    {"id1", 1, {{0, 0}}, 0, Hex("00 01 00 00 C8 00 00 00"), Reply(1, 0x0001, 0, {}), {}, {}, 5000},
    {"id2", 2, {}, 0, Hex("02 01 00 00 C8 00 00 00"), Reply(3, 0x0001, 0x5A, {}), {R(3, 3, 0, 0)}, {}, 5000},
    {"id3", 3, {}, 0, Hex("00 02 00 10 C8 00 00 00"), Reply(1, 0x0002, 0, {}), {}, {}, 5000},
    {"id6", 6, {}, 0, Hex("00 04 00 10 C8 00 00 00"), Reply(1, 0x0004, 0, {}), {}, {}, 60000},
    {"id7", 7, {}, 0, Hex("02 05 00 00 C8 00 00 00"), Reply(3, 0x0005, 0, Seq(0x20, 76)),
     {R(8, 47, 0, 39), Nul(40), R(48, 51, 41, 44), Nul(45), R(52, 67, 46, 61), Nul(62), R(68, 83, 63, 78), Nul(79)},
     {}, 5000},
    {"id8", 8, {{0, 2}}, 0, Hex("02 06 00 02 C8 00 00 00"), Reply(3, 0x0006, 0, Seq(0x31, 16)),
     {R(8, 23, 4, 19), Nul(20)}, {}, 5000},
    {"id17", 17, {}, 0, Hex("02 0F 00 00 C8 00 00 00"), Reply(3, 0x000F, 0, Hex("78 56 34 12")), {R(8, 11, 0, 3)}, {}, 5000},
    {"id26", 26, {}, 0, Hex("00 16 00 10 C8 00 00 00"), Reply(1, 0x0016, 0, {}), {}, {}, 5000},
    {"id29", 29, {}, 0, Hex("02 17 00 00 C8 00 00 00"), Reply(3, 0x0017, 0, Hex("AB CD")), {R(8, 9, 0, 1)}, {}, 5000},
    {"id34", 34, {}, 0, Hex("02 1C 00 00 C8 00 00 00"), Reply(3, 0x001C, 0, Seq(0x41, 20)), {R(8, 27, 0, 19), Nul(20)}, {}, 5000},
    {"id37", 37, {}, 0, Hex("02 31 00 00 C8 00 00 00"), Reply(3, 0x0031, 0, Seq(0x60, 27)),
     {R(8, 8, 0, 0), R(9, 9, 1, 1), R(10, 10, 2, 2), R(11, 14, 4, 7), R(15, 16, 8, 9), R(17, 18, 10, 11), R(19, 22, 12, 15),
      R(23, 26, 16, 19), R(27, 30, 20, 23), R(31, 34, 24, 27)},
     {}, 5000},
    {"id44", 44, {{0, 5}}, 0, Hex("02 02 01 05 C8 00 00 00"), Reply(3, 0x0102, 0, Hex("34 12")), {R(8, 9, 2, 3)}, {}, 5000},
    {"id52", 52, {}, 0, Hex("02 06 01 10 C8 00 01 00 11"), Reply(3, 0x0106, 0, Seq(0x70, 18)),
     {R(8, 8, 1, 1), R(9, 9, 2, 2), R(10, 25, 4, 19)}, {}, 5000},
    {"id75", 75, {}, 0, Hex("00 14 01 10 00 00 00 00"), Reply(1, 0x0114, 0, {}), {}, {}, 5000},
    {"id89", 89, {}, 1024, Hex("02 04 02 10 C8 00 00 00"), Reply(3, 0x0204, 0, Seq(0x00, 1024)), {}, {8, 1024}, 5000},
    {"id92", 92, {}, 0, Hex("02 07 02 00 00 00 00 00"), Reply(3, 0x0207, 0, Seq(0x90, 5)), {R(8, 11, 0, 3), R(12, 12, 4, 4)}, {}, 5000},
    {"id94", 94, {}, 0, Hex("02 01 03 00 C8 00 04 00 10 11 12 13"), Reply(3, 0x0301, 0, Seq(0x01, 180)),
     {R(12, 187, 4, 179), Nul(180)}, {}, 5000},
    {"id98", 98, {}, 1030, Hex("02 04 03 10 C8 00 00 00"), Reply(3, 0x0304, 0, Seq(0x33, 1024)), {}, {8, 1024}, 30000},
    {"id104_n0", 104, {{8, 0}, {9, 0}}, 0, Hex("00 00 08 10 C8 00 06 00 14 15 16 17 00 00"), Reply(1, 0x0800, 0, {}), {}, {}, 120000},
    {"id104_n100", 104, {{8, 100}, {9, 0}}, 100, Cat({Hex("00 00 08 10 C8 00 6A 00 14 15 16 17 64 00"), Seq(0xC0, 100)}),
     Reply(1, 0x0800, 0, {}), {}, {}, 120000},
    {"id105_n16", 105, {{8, 16}, {9, 0}}, 20, Hex("02 00 08 10 C8 00 06 00 14 15 16 17 10 00"), Reply(3, 0x0800, 0, Seq(0x50, 22)),
     {}, {14, 16}, 30000},
    {"id109_n300", 109, {{8, 0x2C}, {9, 0x01}}, 300, Hex("02 02 08 10 C8 00 06 00 14 15 16 17 2C 01"),
     Reply(3, 0x0802, 0, Seq(0x05, 306)), {}, {14, 300}, 30000},
    {"id115_n3", 115, {{0, 3}, {1, 0}}, 0, Hex("00 07 08 00 C8 00 03 00 12 13 14"), Reply(1, 0x0807, 0, {}), {}, {}, 5000},
    {"id122_n254", 122, {{2, 254}}, 254, Cat({Hex("00 0B 08 10 00 00 00 01 11 FE"), Seq(0xC0, 254)}), Reply(1, 0x080B, 0, {}),
     {}, {}, 5000},
    {"id123_n4", 123, {{2, 4}}, 8, Hex("02 0B 08 10 00 00 02 00 11 04"), Reply(3, 0x080B, 0, Hex("77 09 A0 A1 A2 A3")),
     {R(8, 9, 1, 2)}, {10, 4}, 5000},
    {"id124", 124, {}, 0, Hex("02 0C 08 00 00 00 00 00"), Reply(3, 0x080C, 0, Seq(0x80, 48)), {R(8, 55, 0, 47)}, {}, 5000},
    {"id126", 126, {}, 0, Hex("02 0D 08 00 00 00 01 00 10"), Reply(3, 0x080D, 0, Hex("E1 E2")), {R(8, 8, 0, 0), R(9, 9, 2, 2)},
     {}, 5000},
    {"id127_n2", 127, {{4, 2}}, 2, Hex("00 0E 08 10 00 00 05 00 12 13 02 C0 C1"), Reply(1, 0x080E, 0, {}), {}, {}, 5000},
    {"id128_n5", 128, {{4, 5}}, 5, Hex("02 0E 08 10 00 00 03 00 12 13 05"), Reply(3, 0x080E, 0, Seq(0xD0, 8)), {R(8, 9, 2, 3)},
     {11, 5}, 5000},
    {"id130", 130, {}, 0, Hex("02 0F 08 00 00 00 00 00"), Reply(3, 0x080F, 0, Hex("01 02 03 04")), {R(8, 11, 0, 3)}, {}, 5000},
    {"id136", 136, {{0, 2}}, 0, Hex("02 01 0A 02 C8 00 00 00"), Reply(3, 0x0A01, 0, Seq(0x61, 16)), {R(8, 23, 1, 16), Nul(17)},
     {}, 5000},
    {"id140", 140, {}, 0, Hex("02 03 0A 10 C8 00 01 00 11"), Reply(3, 0x0A03, 0, Hex("F1 F2 F3")), {R(9, 10, 2, 3)}, {}, 5000},
    {"id143", 143, {}, 0, Hex("02 05 0A 00 C8 00 00 00"), Reply(3, 0x0A05, 0, Seq(0xB0, 16)),
     {R(8, 15, 0, 7), R(16, 17, 8, 9), R(18, 21, 11, 14), R(22, 23, 15, 16)}, {}, 5000},
    {"id145", 145, {}, 0, Hex("02 06 0A 00 C8 00 00 00"), Reply(3, 0x0A06, 0, Seq(0x30, 16)), {R(8, 23, 0, 15), Nul(16)}, {}, 5000},
    {"id149", 149, {}, 0, Hex("00 02 0B 10 C8 00 06 00 11 12 14 15 16 17"), Reply(1, 0x0B02, 0, {}), {}, {}, 5000},
    {"id152", 152, {}, 0, Hex("00 04 0B 10 C8 00 00 00"), Reply(1, 0x0B04, 0, Hex("09")), {R(8, 8, 1, 1)}, {}, 20000},
    {"id153", 153, {{0, 1}}, 0, Hex("00 05 0B 01 C8 00 00 00"), Reply(1, 0x0B05, 0, Hex("02")), {R(8, 8, 1, 1)}, {}, 20000},
    {"id155", 155, {}, 0, Hex("02 06 0B 00 C8 00 00 00"), Reply(3, 0x0B06, 7, {}), {R(3, 3, 1, 1)}, {}, 5000},
    {"id158", 158, {}, 0, Hex("02 02 0E 00 C8 00 00 00"), Reply(3, 0x0E02, 0, Seq(0x41, 36)),
     {R(8, 23, 0, 15), Nul(16), R(24, 43, 17, 36), Nul(37)}, {}, 5000},
    {"id164", 164, {}, 0, Hex("02 09 F0 00 C8 00 00 00"), Reply(3, 0xF009, 0, Seq(0x21, 7)),
     {R(8, 9, 0, 1), R(10, 11, 2, 3), R(12, 12, 4, 4), R(13, 13, 5, 5), R(14, 14, 6, 6)}, {}, 5000},
};

class LiteralRequest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralRequest, SendsTheCatalogueBytesAndPlacesTheReply) {
    const LiteralCase& c = GetParam();
    ScriptedRig rig([&c](const Bytes&) { return ReplyFrames(c.reply); });
    Bytes buffer;
    CommandParams params = PreparedParams(c, buffer);
    auto expectedBlock = params.block;
    for (const Moved& m : c.results) {
        if (m.replyFirst < 0) {
            expectedBlock[m.blockFirst] = 0;
        } else {
            std::copy(c.reply.begin() + m.replyFirst, c.reply.begin() + m.replyLast + 1, expectedBlock.begin() + m.blockFirst);
        }
    }
    Bytes expectedBuffer = buffer;
    std::copy_n(c.reply.begin() + c.toBuffer.replyFirst, c.toBuffer.count, expectedBuffer.begin());

    EXPECT_EQ(rig.Channel().Execute(c.id, &params), RES_OK);
    EXPECT_EQ(rig.Requests(), std::vector<Bytes>{c.request});
    EXPECT_EQ(params.block, expectedBlock);
    EXPECT_EQ(buffer, expectedBuffer);
}

TEST_P(LiteralRequest, WaitsTheRowsTimeOutAndLeavesBlockAndBufferWhenNoReplyComes) {
    const LiteralCase& c = GetParam();
    RecordingClock clock;
    ScriptedRig rig([](const Bytes&) { return std::vector<Frame>{}; }, clock);
    Bytes buffer;
    CommandParams params = PreparedParams(c, buffer);
    const CommandParams before = params;
    const Bytes bufferBefore = buffer;

    EXPECT_EQ(rig.Channel().Execute(c.id, &params), RES_TIMEOUT);
    EXPECT_EQ(clock.LastWaitMs(), c.timeoutMs);
    EXPECT_EQ(params.block, before.block);
    EXPECT_EQ(buffer, bufferBefore);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, LiteralRequest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LiteralCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace oskiva::test
