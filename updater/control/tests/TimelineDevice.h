// A device on a virtual timeline, for tests that try a time limit to the
// millisecond without spending the real time.
//
// Time moves only when the code under test waits. A sleep or a poll moves it
// by the whole wait (SleepClock). A wait for a reply moves it to the moment
// the reply leaves the device when that lies within the wait, and by the
// whole wait otherwise, in which case the reply never arrives (ReplyClock).
// Whatever the machine's load, a device that answers at the limit is on time
// and one that answers a millisecond later is late.
//
// The device answers every request it knows, shows an identity on the bus
// (what the device watcher reports) that changes at set times and after a
// mode switch or a restart, and writes that identity into a LastDeviceState
// as time moves, in place of the watcher. Its connection keeps working while
// it is "away": the updater learns of comings and goings only through the
// reported state.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/DeviceIds.h"
#include "devicelib/Framing.h"
#include "devicelib/Message.h"
#include "devicelib/Transport.h"
#include "devicesim/CatalogueAnswers.h"
#include "updater/control/DeviceWatcher.h"

namespace oskiva::test {

struct DeviceBehaviour {
    using Ms = Clock::Ms;

    // How long the device takes to accept each frame written to it.
    Ms frameAccept{0};
    // By request code: from the request's last frame to the reply (0 when not listed).
    std::map<std::uint16_t, Ms> answerAfter;
    // Requests that arrive before this moment are answered with status byte 1 = 0x05.
    Ms busyUntil{0};
    // REQ_SET_MODE 0 in normal mode: the device leaves when it answers and
    // comes back under its update-mode identity this much later.
    Ms backAfterModeSwitch{0};
    // When set, after answering FU_WRITEFW the device restarts: it stays for
    // `stay`, is away for `away`, comes back in update mode and is busy for `rest`.
    struct Restart {
        Ms stay{0};
        Ms away{0};
        Ms rest{0};
    };
    std::optional<Restart> restartAfterStore;
    // Connections open whatever the identity (for the updater's connection);
    // otherwise only under the identity shown at that moment (for probes).
    bool openWhatever = false;
};

class TimelineDevice final : public DeviceDiscovery {
public:
    using Ms = Clock::Ms;

    // `reported`, when given, receives the identity shown each time time moves.
    TimelineDevice(DeviceBehaviour behaviour, DetectResult startState, LastDeviceState* reported = nullptr)
        : behaviour_(std::move(behaviour)), startState_(startState), reported_(reported) {
        if (reported_ != nullptr) reported_->Set(startState_);
    }

    Ms Now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // The identity shown from `at` on (set before the code under test runs).
    void ShowAt(Ms at, DetectResult state) {
        std::lock_guard lock(mutex_);
        changes_.emplace(at, state);
        MoveTo(now_);
    }
    // Called, outside the device's lock, each time a sleep or poll has moved
    // time (set before the code under test runs).
    void OnPass(std::function<void(Ms now)> hook) { onPass_ = std::move(hook); }

    // A sleep or poll of `d`.
    void Pass(Ms d) {
        Ms now{};
        {
            std::lock_guard lock(mutex_);
            MoveTo(now_ + d);
            now = now_;
        }
        if (onPass_) onPass_(now);
    }
    // A wait of up to `d` for the reply to the last request; true when the
    // reply leaves the device within it.
    bool WaitForReply(Ms d) {
        std::lock_guard lock(mutex_);
        const Ms end = now_ + d;
        const bool answered = replyDue_ && *replyDue_ <= end;
        MoveTo(answered ? std::max(now_, *replyDue_) : end);
        if (answered) replyDue_.reset();
        return answered;
    }

    std::unique_ptr<ReportTransport> Open(std::int32_t, std::int32_t productId, std::int32_t, std::int32_t,
                                          std::int32_t index) override {
        std::lock_guard lock(mutex_);
        if (index != 0) return nullptr;
        const DetectResult shown = StateAt(now_);
        const bool matches = (shown == DETECT_NORMAL && productId == PID_NORMAL) ||
                             (shown == DETECT_UPDATE && productId == PID_UPDATE);
        if (!matches && !behaviour_.openWhatever) return nullptr;
        return std::make_unique<Link>(*this);
    }

private:
    struct Outgoing {
        Frame frame;
        Ms due;
    };

    class Link final : public ReportTransport {
    public:
        explicit Link(TimelineDevice& device) : device_(device) {}
        bool WriteReport(const Frame& frame, int timeoutMs) override { return device_.HostWrite(frame, timeoutMs); }
        bool ReadReport(Frame& frame) override { return device_.HostRead(cancelled_, frame); }
        void CancelRead() override { device_.Cancel(cancelled_); }

    private:
        TimelineDevice& device_;
        bool cancelled_ = false;  // guarded by the device's lock
    };

    // --- All below under mutex_ ---

    DetectResult StateAt(Ms t) const {
        auto next = changes_.upper_bound(t);
        return next == changes_.begin() ? startState_ : std::prev(next)->second;
    }
    void MoveTo(Ms t) {
        now_ = t;
        if (reported_ != nullptr) reported_->Set(StateAt(now_));
        cv_.notify_all();
    }

    bool HostWrite(const Frame& frame, int timeoutMs) {
        std::lock_guard lock(mutex_);
        if (behaviour_.frameAccept > Ms(timeoutMs)) {
            MoveTo(now_ + Ms(timeoutMs));
            return false;
        }
        MoveTo(now_ + behaviour_.frameAccept);
        const auto request = requests_.Feed(frame);
        if (!request.empty()) Answer(request);
        return true;
    }
    bool HostRead(const bool& cancelled, Frame& frame) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return cancelled || (!outgoing_.empty() && outgoing_.front().due <= now_); });
        if (cancelled) return false;
        frame = outgoing_.front().frame;
        outgoing_.pop_front();
        return true;
    }
    void Cancel(bool& cancelled) {
        std::lock_guard lock(mutex_);
        cancelled = true;
        cv_.notify_all();
    }

    // `collected` is the request with the zeros of its last frame.
    void Answer(std::span<const std::uint8_t> collected) {
        const MessageHeader asked = MessageHeader::Decode(collected.data());
        const auto request = collected.first(std::min(collected.size(), asked.MessageLength()));
        const auto delay = behaviour_.answerAfter.find(asked.code);
        const Ms due = now_ + (delay == behaviour_.answerAfter.end() ? Ms(0) : delay->second);

        std::vector<std::uint8_t> reply = Reply(asked, request);
        if (now_ < behaviour_.busyUntil) {
            reply.resize(kMessageHeaderLength);
            reply[4] = 0x05;
            reply[6] = reply[7] = 0;
        } else if (asked.code == 0x0001 && asked.kind == MSG_SET && asked.value == 0 &&
                   StateAt(now_) == DETECT_NORMAL) {
            changes_.emplace(due, DETECT_NONE);
            changes_.emplace(due + behaviour_.backAfterModeSwitch, DETECT_UPDATE);
        } else if (asked.code == 0x0903 && behaviour_.restartAfterStore) {
            const DeviceBehaviour::Restart& restart = *behaviour_.restartAfterStore;
            changes_.emplace(due + restart.stay, DETECT_NONE);
            changes_.emplace(due + restart.stay + restart.away, DETECT_UPDATE);
            behaviour_.busyUntil = due + restart.stay + restart.away + restart.rest;
        }

        // A reply the host stopped waiting for is never sent.
        outgoing_.clear();
        for (std::size_t i = 0; i < FrameCount(reply.size()); ++i) {
            Outgoing out{{}, due};
            CutFrame(reply, i, kReplyFrames, out.frame);
            outgoing_.push_back(out);
        }
        replyDue_ = due;
        MoveTo(now_);
    }

    std::vector<std::uint8_t> Reply(const MessageHeader& asked, std::span<const std::uint8_t> request) {
        std::vector<std::uint8_t> reply(kLargestMessage);
        std::size_t length = 0;
        const auto fixed = [&](std::uint16_t dataLength) {
            MessageHeader header;
            header.kind = ReplyKindFor(asked.kind);
            header.code = asked.code;
            header.dataLength = dataLength;
            header.Encode(reply.data());
            return header.MessageLength();  // data bytes stay 0, or as filled in below
        };
        switch (asked.code) {
        case 0x0001:  // mode
        case 0x0900:  // FU_SETINFO
        case 0x0903:  // FU_WRITEFW
            length = fixed(0);
            break;
        case 0x0901:  // FU_FWLOAD
        case 0x0B05:  // update status: 0, installed
            length = fixed(1);
            break;
        case 0x0006:  // version
            length = fixed(16);
            reply[8] = '1';
            reply[9] = '.';
            reply[10] = '0';
            reply[11] = '8';
            break;
        default:
            length = sim::AnswerCatalogueRequest(catalogue_, request, reply);
            if (length == 0) length = fixed(0);
            break;
        }
        reply.resize(length);
        return reply;
    }

    DeviceBehaviour behaviour_;
    const DetectResult startState_;
    LastDeviceState* const reported_;
    std::function<void(Ms)> onPass_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Ms now_{0};
    std::multimap<Ms, DetectResult> changes_;
    MessageCollector requests_{kRequestFrames, DeclaredMessageLength};
    std::deque<Outgoing> outgoing_;
    std::optional<Ms> replyDue_;
    sim::CatalogueState catalogue_;
};

// The clock of whatever sleeps and polls: each wait passes in full on the
// device's timeline and lasts a few microseconds of real time.
class SleepClock final : public Clock {
public:
    explicit SleepClock(TimelineDevice& device) : device_(device) {}
    Ms Now() const override { return device_.Now(); }
    std::chrono::nanoseconds RealDuration(Ms d) const override {
        device_.Pass(d);
        return std::chrono::microseconds(10);
    }

private:
    TimelineDevice& device_;
};

// The clock of a channel's reply waits: a reply that leaves the device within
// the wait ends it (the real bound only guards against a hang); otherwise the
// wait ends at once, late.
class ReplyClock final : public Clock {
public:
    explicit ReplyClock(TimelineDevice& device) : device_(device) {}
    Ms Now() const override { return device_.Now(); }
    std::chrono::nanoseconds RealDuration(Ms d) const override {
        return device_.WaitForReply(d) ? std::chrono::nanoseconds(std::chrono::seconds(30))
                                       : std::chrono::nanoseconds(0);
    }

private:
    TimelineDevice& device_;
};

}  // namespace oskiva::test
