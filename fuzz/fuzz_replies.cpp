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
#include "devicelib/Framing.h"
#include "devicelib/Message.h"
#include "devicelib/commands/tests/ScriptedRig.h"
#include "updater/firmware/LittleEndian.h"

namespace {

using oskiva::Frame;
using oskiva::test::Bytes;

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
    message.resize(std::max(message.size(), oskiva::kMessageHeaderLength));
    if (oskiva::DeclaredMessageLength(message.data()) <= oskiva::kFramePayload) {
        message.resize(std::min(message.size(), oskiva::kFramePayload));
    } else {
        message.resize(std::max(message.size(), 2 * oskiva::kFramePayload));
    }
    std::vector<Frame> frames(oskiva::FrameCount(message.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) oskiva::CutFrame(message, i, oskiva::kReplyFrames, frames[i]);
    return frames;
}

oskiva::test::ScriptedRig& Rig() {
    // Waits run a hundred times faster than real time, in case a reply never completes.
    static const oskiva::ScaledClock clock(100.0);
    static oskiva::test::ScriptedRig rig([](const Bytes&) { return CompleteReplyFrames(nextReply); }, clock);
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
        if (nextReply.size() < oskiva::kMessageHeaderLength) nextReply.resize(oskiva::kMessageHeaderLength);
        oskiva::MessageHeader header = oskiva::MessageHeader::Decode(nextReply.data());
        if (flags & 1) {
            header.kind = oskiva::MSG_GET_REPLY;
            header.code = target.code;
        }
        if (flags & 2) header.dataLength = static_cast<std::uint16_t>(target.fixedReply + n);
        header.target = 0;  // status byte 1: a device error would end every exchange early
        header.Encode(nextReply.data());
        if (flags & 2) nextReply.resize(header.MessageLength(), 0x3C);
    }
    params.buffer = buffer;
    const oskiva::CommandParams before = params;
    const Bytes bufferBefore = buffer;

    oskiva::test::ScriptedRig& rig = Rig();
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
