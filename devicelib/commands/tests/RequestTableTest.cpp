// Behaviour shared by every entry of the request table: its order, the
// refusal without a block, the refusal of a reply that does not match, and
// the refusal of counts and buffers a request cannot carry.
#include <gtest/gtest.h>

#include <atomic>

#include "devicelib/DeviceChannel.h"
#include "devicelib/commands/RequestTable.h"
#include "devicelib/commands/tests/ScriptedRig.h"
#include "devicesim/CatalogueAnswers.h"

namespace oskiva::test {
namespace {

std::vector<std::int32_t> TableOrder() {
    std::vector<std::int32_t> ids;
    const auto append = [&ids](int first, int last) {
        for (int id = first; id <= last; ++id) ids.push_back(id);
    };
    append(0, 32);
    append(35, 39);
    append(33, 34);
    append(40, 98);
    append(104, 168);
    return ids;
}

std::vector<Frame> Silence(const Bytes&) { return {}; }

TEST(RequestTable, HoldsTheIdsInTableOrder) {
    std::vector<std::int32_t> ids;
    for (const RequestEntry& entry : RequestTable()) ids.push_back(entry.id);
    EXPECT_EQ(ids, TableOrder());
}

TEST(RequestTable, EveryRequestWithoutBlockIsRefusedAndSendsNothing) {
    ScriptedRig rig(Silence);
    for (const std::int32_t id : TableOrder()) {
        EXPECT_EQ(rig.Channel().Execute(id, nullptr), RES_BAD_ARGUMENT) << "id " << id;
    }
    EXPECT_TRUE(rig.Requests().empty());
}

TEST(RequestTable, IdsWithoutEntryAreUnknownAndSendNothing) {
    ScriptedRig rig(Silence);
    for (const std::int32_t id : {99, 100, 101, 102, 103, 169, -1}) {
        CommandParams params;
        std::int32_t status[2] = {-1, -1};
        EXPECT_EQ(rig.Channel().Execute(id, &params, status), RES_UNKNOWN_REQUEST) << "id " << id;
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 0);
    }
    EXPECT_TRUE(rig.Requests().empty());
}

// The ids that the catalogue interpreter runs: all but the firmware transfer
// and the raw request, which have exchanges of their own.
std::vector<std::int32_t> CatalogueIds() {
    std::vector<std::int32_t> ids = TableOrder();
    std::erase_if(ids, [](std::int32_t id) { return id == REQ_FIRMWARE_TRANSFER || id == REQ_RAW; });
    return ids;
}

// A block whose counts are small (b0-1 = 0x40, b2 = 0x42, b4 = 0x44,
// b8-9 = 0x48) so that every variable-length request fits a 1024-byte buffer.
struct Arguments {
    CommandParams params;
    Bytes buffer = Seq(0xC0, 1024);

    Arguments() {
        for (std::size_t i = 0; i < params.block.size(); ++i) params.block[i] = static_cast<std::uint8_t>(0x40 + i);
        params.block[1] = 0;
        params.block[9] = 0;
        params.buffer = buffer;
    }
};

// The simulated device's answer to a request, changed by `change`.
Responder DeviceAnswer(std::function<std::vector<Frame>(Bytes)> change) {
    return [change = std::move(change)](const Bytes& request) {
        sim::CatalogueState state;
        Bytes reply(DeviceChannel::kReplyBufferSize);
        reply.resize(sim::AnswerCatalogueRequest(state, request, reply));
        return change(reply);
    };
}

TEST(RequestTable, EveryRowAcceptsTheSimulatedDevicesAnswer) {
    ScriptedRig rig(DeviceAnswer([](Bytes reply) { return ReplyFrames(reply); }));
    for (const std::int32_t id : CatalogueIds()) {
        Arguments arguments;
        EXPECT_EQ(rig.Channel().Execute(id, &arguments.params), RES_OK) << "id " << id;
    }
}

void SetDataLength(Bytes& reply, std::size_t length) {
    reply.resize(8 + length, 0x5A);
    reply[6] = static_cast<std::uint8_t>(length & 0xFF);
    reply[7] = static_cast<std::uint8_t>(length >> 8);
}

std::size_t DataLength(const Bytes& reply) { return reply[6] | reply[7] << 8; }

struct BadAnswer {
    const char* name;
    std::function<std::vector<Frame>(Bytes)> change;
    std::int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const BadAnswer& a) { return out << a.name; }

const BadAnswer kBadAnswers[] = {
    {"OtherReplyKind", [](Bytes r) { r[0] ^= MSG_SET_REPLY ^ MSG_GET_REPLY; return ReplyFrames(r); }, RES_BAD_REPLY},
    {"OtherCode", [](Bytes r) { ++r[1]; return ReplyFrames(r); }, RES_BAD_REPLY},
    {"OneDataByteMore", [](Bytes r) { SetDataLength(r, DataLength(r) + 1); return ReplyFrames(r); }, RES_BAD_REPLY},
    {"OneDataByteLessOrTwoMore",
     [](Bytes r) {
         const std::size_t length = DataLength(r);
         SetDataLength(r, length == 0 ? 2 : length - 1);
         return ReplyFrames(r);
     },
     RES_BAD_REPLY},
    {"ShortReply", [](Bytes r) { return ShortReplyFrames(static_cast<std::uint16_t>(r[1] | r[2] << 8), 0); }, RES_BAD_REPLY},
    {"DeviceError", [](Bytes r) { r[4] = 0x13; return ReplyFrames(r); }, RES_DEVICE_ERROR},
};

class MismatchedReply : public ::testing::TestWithParam<BadAnswer> {};

TEST_P(MismatchedReply, IsRefusedAndLeavesBlockAndBufferAsTheyWere) {
    ScriptedRig rig(DeviceAnswer(GetParam().change));
    for (const std::int32_t id : CatalogueIds()) {
        Arguments arguments;
        const CommandParams before = arguments.params;
        const Bytes bufferBefore = arguments.buffer;
        EXPECT_EQ(rig.Channel().Execute(id, &arguments.params), GetParam().expected) << "id " << id;
        EXPECT_EQ(arguments.params.block, before.block) << "id " << id;
        EXPECT_EQ(arguments.buffer, bufferBefore) << "id " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, MismatchedReply, ::testing::ValuesIn(kBadAnswers),
                         [](const ::testing::TestParamInfo<BadAnswer>& param) { return std::string(param.param.name); });

// A reply whose last frame comes before all the data it declares: the bytes
// it never sent would be whatever an earlier reply left behind, so the reply
// is refused rather than handed on as this request's result.
TEST(RequestTable, ReplyEndingBeforeItsDeclaredDataIsRefused) {
    ScriptedRig rig(DeviceAnswer([](Bytes reply) {
        std::vector<Frame> frames = ReplyFrames(reply);
        if (frames.size() > 2) frames.erase(frames.begin() + 1, frames.end() - 1);
        return frames;
    }));
    Arguments arguments;
    const Bytes bufferBefore = arguments.buffer;
    EXPECT_EQ(rig.Channel().Execute(89, &arguments.params), RES_BAD_REPLY);  // bulk read of 1024 bytes
    EXPECT_EQ(arguments.buffer, bufferBefore);
}

// Counts beyond the format, and caller buffers smaller than the count, are
// refused before anything is sent.
struct Refusal {
    const char* name;
    std::int32_t id;
    std::vector<std::pair<int, int>> blockBytes;
    std::size_t bufferSize;
};

TEST(RequestTable, CountsAndBuffersThatDoNotFitAreRefusedBeforeSending) {
    const Refusal refusals[] = {
        {"bulk read, buffer of 1023", 89, {}, 1023},
        {"bulk read, no buffer", 98, {}, 0},
        {"block read, buffer below n", 105, {{8, 16}, {9, 0}}, 15},
        {"block write, buffer below n", 104, {{8, 16}, {9, 0}}, 15},
        {"block read, n above 65529", 109, {{8, 0xFA}, {9, 0xFF}}, 65530},
        {"block write, n above 65529", 108, {{8, 0xFF}, {9, 0xFF}}, 65535},
        {"byte-count read, buffer below n", 123, {{2, 5}}, 4},
        {"byte-count write, buffer below n", 127, {{4, 5}}, 4},
        {"block data beyond the block", 115, {{0, 187}, {1, 0}}, 0},
    };
    ScriptedRig rig(Silence);
    for (const Refusal& refusal : refusals) {
        CommandParams params;
        for (const auto& [index, value] : refusal.blockBytes) params.block[index] = static_cast<std::uint8_t>(value);
        Bytes buffer(refusal.bufferSize, 0xEE);
        params.buffer = buffer;
        const CommandParams before = params;
        EXPECT_EQ(rig.Channel().Execute(refusal.id, &params), RES_BAD_ARGUMENT) << refusal.name;
        EXPECT_EQ(params.block, before.block) << refusal.name;
        EXPECT_EQ(buffer, Bytes(refusal.bufferSize, 0xEE)) << refusal.name;
    }
    EXPECT_TRUE(rig.Requests().empty());
}

TEST(RequestTable, TheLargestBlockTransfersGoThrough) {
    ScriptedRig rig(DeviceAnswer([](Bytes reply) { return ReplyFrames(reply); }));
    CommandParams params;
    params.block[8] = 0xF9;  // n = 65529
    params.block[9] = 0xFF;
    Bytes data = Seq(0x01, 65529);
    params.buffer = data;
    EXPECT_EQ(rig.Channel().Execute(104, &params), RES_OK);
    ASSERT_EQ(rig.Requests().size(), 1u);
    EXPECT_EQ(rig.Requests()[0].size(), 65543u);
    EXPECT_EQ(rig.Channel().Execute(105, &params), RES_OK);

    params.block[0] = 186;  // 0x0807 with all of b2-187
    params.block[1] = 0;
    EXPECT_EQ(rig.Channel().Execute(115, &params), RES_OK);
    EXPECT_EQ(rig.Requests().back().size(), 8u + 186u);
}

// Request 26 fills or empties the stream callback slot, whatever the exchange's outcome.
std::atomic<int> streamCalls{0};
void CountStream(std::int32_t, const char*, std::int32_t) { ++streamCalls; }

TEST(RequestTable, StreamCallbackRequestSetsTheSlotEvenWithoutReply) {
    Frame stream{};
    stream[0] = FRAME_STREAM_FIRST;
    stream[1] = 1;  // text length
    stream[3] = 1;  // stream kind
    stream[4] = 'a';
    RecordingClock clock;  // the unanswered requests end at once
    ScriptedRig rig(Silence, clock);
    const int before = streamCalls.load();

    CommandParams params;
    params.block[0] = 1;
    params.streamCallback = &CountStream;
    EXPECT_EQ(rig.Channel().Execute(26, &params), RES_TIMEOUT);
    rig.Push(stream);
    rig.WaitUntilHandled();
    EXPECT_EQ(streamCalls.load(), before + 1);

    params.block[0] = 0;
    EXPECT_EQ(rig.Channel().Execute(26, &params), RES_TIMEOUT);
    rig.Push(stream);
    rig.WaitUntilHandled();
    EXPECT_EQ(streamCalls.load(), before + 1);
}

}  // namespace
}  // namespace oskiva::test
