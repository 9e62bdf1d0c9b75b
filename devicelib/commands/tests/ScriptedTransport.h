// A transport that plays the device from a script: it records every request
// message the channel writes and answers each with the frames a responder
// function returns. Also a clock that records the reply wait it is asked for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/DeviceChannel.h"
#include "devicelib/Transport.h"
#include "devicelib/tests/ScriptedTransport.h"

namespace oskiva::testing {

using Bytes = std::vector<std::uint8_t>;

// "02 00 0A" -> {0x02, 0x00, 0x0A}
Bytes Hex(std::string_view text);
// first, first + 1, ... (count bytes, wrapping at 256)
Bytes Seq(std::uint8_t first, std::size_t count);
Bytes Cat(std::initializer_list<Bytes> parts);
// A reply message: kind, code, value byte, status bytes 0, data length, data.
Bytes Reply(std::uint8_t kind, std::uint16_t code, std::uint8_t value, const Bytes& data);

// The frames that carry a reply message (one frame up to 63 bytes).
using test::ReplyFrames;
// A one-frame short reply (kind 4) with the given status byte 1.
std::vector<Frame> ShortReplyFrames(std::uint16_t code, std::uint8_t status);

// Given one complete request message, the frames the device sends back (none: silence).
using Responder = std::function<std::vector<Frame>(const Bytes& request)>;

struct Script {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Frame> toHost;
    std::vector<Bytes> requests;
    Bytes collecting;
    bool cancelled = false;
    bool readerWaiting = false;  // the receiver waits in ReadReport: it is done with every earlier frame
    Responder responder;
};

class ScriptedTransport final : public ReportTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    bool WriteReport(const Frame& frame, int timeoutMs) override;
    bool ReadReport(Frame& frame) override;
    void CancelRead() override;

private:
    std::shared_ptr<Script> script_;
};

// A channel over a scripted transport.
class ScriptedRig {
public:
    explicit ScriptedRig(Responder responder, const Clock& clock = RealClock());
    DeviceChannel& Channel() { return *channel_; }
    std::vector<Bytes> Requests();
    void ClearRequests();
    // Frames the device sends unasked, before the next reply.
    void Push(const Frame& frame);
    // Returns once the receiver has handled every frame sent so far.
    void WaitUntilHandled();

private:
    std::shared_ptr<Script> script_ = std::make_shared<Script>();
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

}  // namespace oskiva::testing
