#include "devicelib/Framing.h"

#include <algorithm>
#include <cstring>

#include "devicelib/Message.h"
#include "updater/firmware/LittleEndian.h"

namespace oskiva {

void CutFrame(std::span<const std::uint8_t> message, std::size_t index, FrameKinds kinds, Frame& frame) {
    const std::size_t count = FrameCount(message.size());
    frame[0] = index == 0 ? kinds.first : (index + 1 == count ? kinds.last : kinds.middle);
    const std::size_t offset = index * kFramePayload;
    const std::size_t chunk = std::min(kFramePayload, message.size() - offset);
    std::memcpy(&frame[1], message.data() + offset, chunk);
    std::memset(&frame[1 + chunk], 0, kFramePayload - chunk);
}

MessageCollector::MessageCollector(FrameKinds kinds, DeclaredLength declaredLength, std::size_t limit)
    : kinds_(kinds),
      declaredLength_(declaredLength),
      limit_(limit),
      // Zeroed: a reader past a short message sees zeros, never indeterminate bytes.
      buffer_(new std::uint8_t[limit + kFramePayload]()) {}

std::span<const std::uint8_t> MessageCollector::Feed(const Frame& frame) {
    const std::uint8_t kind = frame[0];
    const std::uint8_t* const payload = &frame[1];
    bool complete = false;
    if (kind == kinds_.first) {
        std::memcpy(buffer_.get(), payload, kFramePayload);
        count_ = kFramePayload;
        collecting_ = declaredLength_(buffer_.get()) > kFramePayload;
        complete = !collecting_;
    } else if ((kind == kinds_.middle || kind == kinds_.last) && collecting_) {
        // count_ never exceeds the limit here (checked below after every
        // append), so this writes inside the limit + one payload.
        std::memcpy(buffer_.get() + count_, payload, kFramePayload);
        count_ += kFramePayload;
        if (kind == kinds_.last) {
            collecting_ = false;
            complete = true;
        }
    } else {
        return {};
    }
    if (count_ > limit_) {
        count_ = 0;
        collecting_ = false;
        return {};
    }
    return complete ? std::span<const std::uint8_t>(buffer_.get(), count_) : std::span<const std::uint8_t>();
}

namespace {

// A stream message opens with its length L (kind byte and text), then the kind.
std::size_t DeclaredStreamLength(const std::uint8_t* message) { return 2 + ReadLe16(message); }

bool IsShortFrame(std::uint8_t kind) { return (kind & 0xF0) == FRAME_SHORT; }

}  // namespace

std::optional<DeviceEvent> DecodeEvent(std::span<const std::uint8_t> message) {
    const std::uint8_t kind = message[0];
    switch (kind) {
    case 1:
    case 2:
    case 5:
    case 7:
    case 8:
        return DeviceEvent{kind, message[1]};
    case 3:
        return DeviceEvent{kind, message[1] * 256 + message[2]};
    default:
        return std::nullopt;
    }
}

FrameAssembler::FrameAssembler()
    : replies_(kReplyFrames, DeclaredMessageLength), streams_(kStreamFrames, DeclaredStreamLength) {}

Assembled FrameAssembler::Feed(const Frame& frame) {
    const std::uint8_t kind = frame[0];
    if (IsShortFrame(kind)) {
        const std::span<const std::uint8_t> payload(&frame[1], kFramePayload);
        return {payload[0] == MSG_SHORT_REPLY ? Assembled::What::Reply : Assembled::What::Event, payload};
    }
    if (const auto reply = replies_.Feed(frame); !reply.empty()) return {Assembled::What::Reply, reply};
    if (const auto stream = streams_.Feed(frame); !stream.empty()) {
        // L + 3 is at most 65,538: inside the collector's buffer.
        std::uint8_t* const message = streams_.Buffer();
        const std::size_t streamLength = ReadLe16(message);
        message[2 + streamLength] = 0;
        return {Assembled::What::Stream, std::span<const std::uint8_t>(message + 2, streamLength + 1)};
    }
    return {};
}

}  // namespace oskiva
