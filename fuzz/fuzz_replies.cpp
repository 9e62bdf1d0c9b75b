// Feeds arbitrary replies to the raw request (168), the block reads (105,
// 109, 123, 128) and a bulk read (89). Input: [0] which request, [1-2] the
// count (raw: the buffer size), [3] how far the caller buffer differs from the
// count, [4] bit 0: make kind and code match, bit 1: make the data length
// match; the rest is the reply message. Every caller buffer is exactly sized,
// so the sanitizers see any write past it; a failed request must leave block
// and buffer as they were.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devicelib/Clock.h"
#include "devicelib/DeviceChannel.h"
#include "devicelib/commands/tests/ScriptedTransport.h"
#include "firmware/LittleEndian.h"

namespace {

using oskiva::Frame;
using oskiva::testing::Bytes;

struct Target {
    std::int32_t id;
    std::uint16_t code;
    std::size_t fixedReply;  // reply data length besides the count
};
constexpr Target kTargets[] = {
    {oskiva::REQ_RAW, 0, 0}, {105, 0x0800, 6}, {109, 0x0802, 6}, {123, 0x080B, 2}, {128, 0x080E, 3}, {89, 0x0204, 0},
};

// The reply the scripted device sends next.
Bytes nextReply;

// Frames that always complete a reply by the receiver's rules, so no request
// waits for its time-out: one frame for a stated data length up to 55, else
// a first frame, middles and a last one.
std::vector<Frame> CompleteReplyFrames(Bytes message) {
    message.resize(std::max<std::size_t>(message.size(), 8));
    const std::size_t stated = message[6] | message[7] << 8;
    std::vector<Frame> frames;
    if (stated <= 55) {
        Frame frame{};
        frame[0] = oskiva::FRAME_REPLY_FIRST;
        std::copy_n(message.begin(), std::min<std::size_t>(message.size(), oskiva::kFramePayload), frame.begin() + 1);
        return {frame};
    }
    message.resize(std::max<std::size_t>(message.size(), 2 * oskiva::kFramePayload));
    frames = oskiva::testing::ReplyFrames(message);
    return frames;
}

oskiva::testing::ScriptedRig& Rig() {
    // Waits run a hundred times faster than real time, in case a reply never completes.
    static const oskiva::ScaledClock clock(100.0);
    static oskiva::testing::ScriptedRig rig([](const Bytes&) { return CompleteReplyFrames(nextReply); }, clock);
    return rig;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const Target& target = kTargets[data[0] % std::size(kTargets)];
    const std::size_t count = data[1] | data[2] << 8;
    const int slack = static_cast<std::int8_t>(data[3]);
    const std::uint8_t flags = data[4];
    nextReply.assign(data + 5, data + size);

    oskiva::CommandParams params;
    Bytes buffer;
    if (target.id == oskiva::REQ_RAW) {
        // A request whose stated data length is |slack|, in a buffer of `count` bytes (up to 65,535 + 8 + 255).
        buffer.assign(count + (flags >> 2), 0);
        const std::uint8_t header[8] = {2, 0x34, 0x12, 0, 0, 0, static_cast<std::uint8_t>(std::abs(slack)), 0};
        std::copy_n(header, std::min(buffer.size(), sizeof header), buffer.begin());
    } else {
        const std::size_t n = target.id == 89 ? 1024 : (target.fixedReply == 6 ? count : count & 0xFF);
        buffer.assign(static_cast<std::size_t>(std::max<long>(0, static_cast<long>(n) + slack)), 0xA5);
        oskiva::WriteLe16(&params.block[8], static_cast<std::uint16_t>(n));  // the counts of 105 and 109
        params.block[2] = static_cast<std::uint8_t>(n);  // 123
        params.block[4] = static_cast<std::uint8_t>(n);  // 128
        if (nextReply.size() < 8) nextReply.resize(8);
        if (flags & 1) {
            nextReply[0] = oskiva::MSG_GET_REPLY;
            oskiva::WriteLe16(&nextReply[1], target.code);
        }
        if (flags & 2) {
            const std::size_t length = target.fixedReply + n;
            oskiva::WriteLe16(&nextReply[6], static_cast<std::uint16_t>(length));
            nextReply.resize(8 + length, 0x3C);
        }
        nextReply[4] = 0;  // a device error would end every exchange early
    }
    params.buffer = buffer;
    const oskiva::CommandParams before = params;
    const Bytes bufferBefore = buffer;

    oskiva::testing::ScriptedRig& rig = Rig();
    const std::int32_t status = rig.Channel().Execute(target.id, &params);
    rig.WaitUntilHandled();
    rig.ClearRequests();

    Check(params.buffer.data() == before.buffer.data() && params.buffer.size() == before.buffer.size());
    Check(params.streamCallback == nullptr && params.image == nullptr);
    if (status != oskiva::RES_OK) {
        Check(params.block == before.block);
        Check(buffer == bufferBefore);
    }
    return 0;
}
