// A scripted loopback transport for framing tests: records every frame the
// channel writes, hands the receiver the frames a test (or a responder run on
// each write) queues, and can fail writes or "unplug".
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "devicelib/Protocol.h"
#include "devicelib/Transport.h"

namespace oskiva::test {

class ScriptedLink {
public:
    // Runs on the writing thread after each accepted write, without the lock held.
    using Responder = std::function<void(const Frame& written)>;

    void Push(const Frame& frame) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(frame);
        }
        cv_.notify_all();
    }
    void Push(const std::vector<Frame>& frames) {
        for (const Frame& f : frames) Push(f);
    }
    // Reads fail once the queued frames are read; writes fail at once.
    void Unplug() {
        {
            std::lock_guard lock(mutex_);
            unplugged_ = true;
        }
        cv_.notify_all();
    }
    void SetResponder(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    // Writes number `n` (0-based) and later fail.
    void FailWritesFrom(std::size_t n) {
        std::lock_guard lock(mutex_);
        failWritesFrom_ = n;
    }
    std::vector<Frame> Written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    std::size_t WrittenCount() const {
        std::lock_guard lock(mutex_);
        return written_.size();
    }
    void ClearWritten() {
        std::lock_guard lock(mutex_);
        written_.clear();
    }
    // Waits (real time) until the receiver has taken every queued frame and waits again.
    bool WaitDrained(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return incoming_.empty() && readerWaiting_; });
    }

    bool Write(const Frame& frame) {
        Responder responder;
        {
            std::lock_guard lock(mutex_);
            if (unplugged_ || cancelled_) return false;
            if (written_.size() >= failWritesFrom_) return false;
            written_.push_back(frame);
            responder = responder_;
        }
        if (responder) responder(frame);
        return true;
    }
    bool Read(Frame& frame) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (cancelled_) return false;
            if (!incoming_.empty()) {
                frame = incoming_.front();
                incoming_.pop_front();
                return true;
            }
            if (unplugged_) return false;
            readerWaiting_ = true;
            cv_.notify_all();
            cv_.wait(lock);
            readerWaiting_ = false;
        }
    }
    void Cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        cv_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Frame> incoming_;
    std::vector<Frame> written_;
    Responder responder_;
    std::size_t failWritesFrom_ = SIZE_MAX;
    bool unplugged_ = false;
    bool cancelled_ = false;
    bool readerWaiting_ = false;
};

class ScriptedTransport final : public ReportTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedLink> link) : link_(std::move(link)) {}
    bool WriteReport(const Frame& frame, int) override { return link_->Write(frame); }
    bool ReadReport(Frame& frame) override { return link_->Read(frame); }
    void CancelRead() override { link_->Cancel(); }

private:
    std::shared_ptr<ScriptedLink> link_;
};

// A frame of `kind` whose payload starts with `bytes` (the rest 0).
inline Frame MakeFrame(std::uint8_t kind, std::initializer_list<std::uint8_t> bytes = {}) {
    Frame frame{};
    frame[0] = kind;
    std::size_t i = 1;
    for (std::uint8_t b : bytes) frame[i++] = b;
    return frame;
}

// A whole message cut into frames of the three given kinds (first, middle,
// last; a message of up to 63 bytes is one `first` frame).
inline std::vector<Frame> CutMessage(const std::vector<std::uint8_t>& message, std::uint8_t first,
                                     std::uint8_t middle, std::uint8_t last) {
    std::vector<Frame> frames;
    for (std::size_t sent = 0; sent < message.size(); sent += kFramePayload) {
        const std::size_t chunk = std::min(kFramePayload, message.size() - sent);
        Frame frame{};
        frame[0] = sent == 0 ? first : (sent + chunk == message.size() ? last : middle);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(sent), chunk, frame.begin() + 1);
        frames.push_back(frame);
    }
    return frames;
}

// A reply message: header (kind, code, value, status 1, status 2, length) and data.
inline std::vector<std::uint8_t> ReplyMessage(std::uint8_t kind, std::uint16_t code, std::uint8_t status1,
                                              std::vector<std::uint8_t> data, std::uint8_t value = 0,
                                              std::uint8_t status2 = 0) {
    std::vector<std::uint8_t> m(8 + data.size());
    m[0] = kind;
    m[1] = static_cast<std::uint8_t>(code);
    m[2] = static_cast<std::uint8_t>(code >> 8);
    m[3] = value;
    m[4] = status1;
    m[5] = status2;
    m[6] = static_cast<std::uint8_t>(data.size());
    m[7] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), m.begin() + 8);
    return m;
}

inline std::vector<Frame> ReplyFrames(const std::vector<std::uint8_t>& message) {
    return CutMessage(message, FRAME_REPLY_FIRST, FRAME_REPLY_MIDDLE, FRAME_REPLY_LAST);
}

}  // namespace oskiva::test
