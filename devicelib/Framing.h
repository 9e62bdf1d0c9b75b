// Messages over 64-byte frames: cutting a message into frames, and putting
// frames back together into requests, replies, events and stream messages.
// Nothing here knows threads or transports; the channel's receiver and the
// simulated device feed frames in as they read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "devicelib/Protocol.h"

namespace oskiva {

// The kinds of the first, middle and last frame of one sort of message. A
// message that fits one frame travels as its first frame alone.
struct FrameKinds {
    std::uint8_t first;
    std::uint8_t middle;
    std::uint8_t last;
};
inline constexpr FrameKinds kRequestFrames{FRAME_REQUEST_FIRST, FRAME_REQUEST_MIDDLE, FRAME_REQUEST_LAST};
inline constexpr FrameKinds kReplyFrames{FRAME_REPLY_FIRST, FRAME_REPLY_MIDDLE, FRAME_REPLY_LAST};
inline constexpr FrameKinds kStreamFrames{FRAME_STREAM_FIRST, FRAME_STREAM_MIDDLE, FRAME_STREAM_LAST};

// Largest reply, request or stream message a collector keeps: the smallest
// multiple of the frame payload above 65,536 bytes (65,583).
inline constexpr std::size_t kCollectLimit = (65536 / kFramePayload + 1) * kFramePayload;

// How many frames a message of `length` bytes takes.
constexpr std::size_t FrameCount(std::size_t length) { return (length + kFramePayload - 1) / kFramePayload; }

// Builds frame `index` of `message` into `frame`: its kind, the next 63
// bytes of the message, zeros behind the message's end.
void CutFrame(std::span<const std::uint8_t> message, std::size_t index, FrameKinds kinds, Frame& frame);

// Collects one sort of message from its frames into a buffer of its own. A
// first frame always starts afresh; middle and last frames count only while
// a message is being collected; a message that grows past the limit is
// dropped without notice.
class MessageCollector {
public:
    // Reads, from the first payload of a message, the whole length it declares.
    using DeclaredLength = std::size_t (*)(const std::uint8_t* message);

    MessageCollector(FrameKinds kinds, DeclaredLength declaredLength, std::size_t limit = kCollectLimit);

    // Takes one frame of any kind. Returns the whole message once its last
    // frame (or, for a message that fits one frame, its first) has arrived:
    // every payload byte collected, so a multiple of 63 bytes. Otherwise empty.
    std::span<const std::uint8_t> Feed(const Frame& frame);
    // Forgets a message being collected.
    void Reset() {
        count_ = 0;
        collecting_ = false;
    }

    // The collector's buffer: limit + one payload, so a message's terminating
    // byte or a reader of its declared length stays inside.
    std::uint8_t* Buffer() { return buffer_.get(); }
    std::size_t Capacity() const { return limit_ + kFramePayload; }

private:
    FrameKinds kinds_;
    DeclaredLength declaredLength_;
    std::size_t limit_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t count_ = 0;
    bool collecting_ = false;
};

// A device event: its kind and the value it carries.
struct DeviceEvent {
    std::int32_t kind;
    std::int32_t value;
};

// The event in the 63 payload bytes of an event frame, or nothing for a kind
// that carries none (kinds 1, 2, 5, 7 and 8 carry byte 1; kind 3 bytes 1 and
// 2, the protocol's one big-endian field).
std::optional<DeviceEvent> DecodeEvent(std::span<const std::uint8_t> message);

// What one input frame completed.
struct Assembled {
    enum class What { Nothing, Reply, Event, Stream };
    What what = What::Nothing;
    // Reply: the reply as it arrived (a short reply: its 63 payload bytes,
    // inside the frame that was fed in).
    // Event: the 63 payload bytes of the event frame (inside that frame).
    // Stream: the kind byte, the text, then a 0 byte (length L + 1).
    std::span<const std::uint8_t> bytes;
};

// The receiving side of the framing: fed the device's frames one at a time,
// it yields replies, events and stream messages. Frames of any other kind are
// dropped.
class FrameAssembler {
public:
    FrameAssembler();
    Assembled Feed(const Frame& frame);

private:
    MessageCollector replies_;
    MessageCollector streams_;
};

}  // namespace oskiva
