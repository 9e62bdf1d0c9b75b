// A channel whose device is a script: every request message the channel
// writes is recorded and answered with the frames a responder function
// returns. Also a clock that records the reply wait it is asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/DeviceChannel.h"
#include "devicelib/Framing.h"
#include "devicelib/Message.h"
#include "devicelib/Transport.h"
#include "devicelib/tests/ScriptedTransport.h"

namespace oskiva::test {

using Bytes = std::vector<std::uint8_t>;

// "02 00 0A" -> {0x02, 0x00, 0x0A}
Bytes Hex(std::string_view text);
// first, first + 1, ... (count bytes, wrapping at 256)
Bytes Seq(std::uint8_t first, std::size_t count);
Bytes Cat(std::initializer_list<Bytes> parts);
// A reply message: kind, code, value byte, status bytes 0, data length, data.
Bytes Reply(std::uint8_t kind, std::uint16_t code, std::uint8_t value, const Bytes& data);

// A one-frame short reply (kind 4) with the given status byte 1.
std::vector<Frame> ShortReplyFrames(std::uint16_t code, std::uint8_t status);

// Given one complete request message, the frames the device sends back (none: silence).
using Responder = std::function<std::vector<Frame>(const Bytes& request)>;

// A channel over the scripted transport, with the device played by a
// responder that answers each whole request message.
class ScriptedRig {
public:
    explicit ScriptedRig(Responder responder, const Clock& clock = RealClock());
    DeviceChannel& Channel() { return *channel_; }
    std::vector<Bytes> Requests();
    void ClearRequests();
    // Frames the device sends unasked, before the next reply.
    void Push(const Frame& frame) { link_->Push(frame); }
    // Returns once the receiver has handled every frame sent so far.
    void WaitUntilHandled() { link_->WaitDrained(); }

private:
    // Runs on the writing thread for every frame the channel writes.
    void OnFrameWritten(const Frame& frame);

    Responder responder_;
    MessageCollector collector_{kRequestFrames, DeclaredMessageLength};
    std::mutex mutex_;  // guards requests_
    std::vector<Bytes> requests_;
    std::shared_ptr<ScriptedLink> link_ = std::make_shared<ScriptedLink>();
    std::unique_ptr<DeviceChannel> channel_;
};

// A clock whose waits end at once; it remembers the last wait asked for, in
// its own milliseconds (the request's time-out).
class RecordingClock final : public Clock {
public:
    Ms Now() const override { return RealClock().Now(); }
    std::chrono::nanoseconds RealDuration(Ms d) const override {
        lastWaitMs_.store(d.count());
        return std::chrono::nanoseconds(0);
    }
    std::int64_t LastWaitMs() const { return lastWaitMs_.load(); }

private:
    mutable std::atomic<std::int64_t> lastWaitMs_{-1};
};

}  // namespace oskiva::test
