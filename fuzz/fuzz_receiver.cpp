// Fuzz target: the receiver of a DeviceChannel fed arbitrary frames through
// the transport interface, while the requesting side waits for replies and
// reads every reply it is handed up to its declared data length. Whatever the
// frames, nothing may be written or read outside the channel's buffers, every
// request must end, and Close must return.
//
// Input: a sequence of operations.
//   op 0x00-0xEF, 0xF2-0xFF: one frame of kind `op`; its payload is the next
//                             63 input bytes (fewer at the end: zeros follow).
//   op 0xF0 k:                one frame of kind k, payload as above.
//   op 0xF1 k c0 c1 f:        c0 + 256 * c1 (at most 4,000) frames of kind k,
//                             every payload byte f: long messages cheaply.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "devicelib/DeviceChannel.h"

namespace {

using oskiva::Frame;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<Frame> Decode(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxFrames = 20000;
    std::vector<Frame> frames;
    std::size_t pos = 0;
    const auto payload = [&](Frame& frame) {
        const std::size_t n = std::min<std::size_t>(oskiva::kFramePayload, size - pos);
        std::memcpy(&frame[1], data + pos, n);
        pos += n;
    };
    while (pos < size && frames.size() < kMaxFrames) {
        const std::uint8_t op = data[pos++];
        Frame frame{};
        if (op == 0xF1) {
            if (size - pos < 4) break;
            frame[0] = data[pos];
            const std::size_t count = std::min<std::size_t>(data[pos + 1] | (data[pos + 2] << 8), 4000);
            std::memset(&frame[1], data[pos + 3], oskiva::kFramePayload);
            pos += 4;
            for (std::size_t i = 0; i < count && frames.size() < kMaxFrames; ++i) frames.push_back(frame);
            continue;
        }
        if (op == 0xF0) {
            if (pos >= size) break;
            frame[0] = data[pos++];
        } else {
            frame[0] = op;
        }
        payload(frame);
        frames.push_back(frame);
    }
    return frames;
}

// Hands out the frames, one at a time, only while a request is out, so that
// replies meet a waiting request; fails the read at the end (unplug).
class FuzzTransport final : public oskiva::ReportTransport {
public:
    explicit FuzzTransport(std::vector<Frame> frames) : frames_(std::move(frames)) {}

    bool WriteReport(const Frame& frame, int) override {
        Check(frame[0] >= 0x80 && frame[0] <= 0x82);
        std::lock_guard lock(mutex_);
        if (ended_) return false;  // the receiver has gone: no request would ever end
        requestOut_ = true;
        cv_.notify_all();
        return true;
    }
    bool ReadReport(Frame& frame) override {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return cancelled_ || requestOut_; });
        if (cancelled_ || next_ == frames_.size()) {
            ended_ = true;
            return false;
        }
        frame = frames_[next_++];
        return true;
    }
    void CancelRead() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        cv_.notify_all();
    }
    void RequestDone() {
        std::lock_guard lock(mutex_);
        requestOut_ = false;
    }

private:
    std::vector<Frame> frames_;
    std::size_t next_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool requestOut_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
};

volatile std::uint32_t g_sink = 0;

void OnStream(std::int32_t kind, const char* text, std::int32_t length) {
    Check(kind >= 0 && kind <= 255 && length >= 0 && length <= 65535);
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < length; ++i) sum += static_cast<std::uint8_t>(text[i]);  // L - 1 text bytes and the 0
    if (length >= 1) Check(text[length - 1] == 0);
    g_sink = g_sink + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto owned = std::make_unique<FuzzTransport>(Decode(data, size));
    FuzzTransport* transport = owned.get();
    int lost = 0;
    auto channel = oskiva::DeviceChannel::CreateOver(
        std::move(owned),
        [&lost](std::int32_t kind, std::int32_t value) {
            Check((kind >= 1 && kind <= 8 && kind != 4 && kind != 6 && value >= 0 && value <= 65535) ||
                  (kind == oskiva::EVENT_DEVICE_LOST && value == 0));
            lost += kind == oskiva::EVENT_DEVICE_LOST;
        });
    Check(channel != nullptr);
    channel->SetStreamCallback(OnStream);

    const std::uint8_t request[8] = {oskiva::MSG_GET, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (;;) {
        const std::int32_t status = channel->Transact(request, sizeof request, -1);
        transport->RequestDone();
        if (status == oskiva::RES_STOPPED || status == oskiva::RES_TIMEOUT) break;
        Check(status == oskiva::RES_OK || status == oskiva::RES_DEVICE_ERROR);
        // Read the reply as a request operation would: its header, then as
        // many data bytes as it declares.
        const std::uint8_t* reply = channel->ReplyBuffer();
        const oskiva::MessageHeader header = channel->ReplyHeader();
        Check(header.MessageLength() <= oskiva::DeviceChannel::kReplyBufferSize);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < header.MessageLength(); ++i) sum += reply[i];
        g_sink = g_sink + sum;
        Check(channel->StatusWord1() == header.Status1() && channel->StatusWord2() == header.Status2());
    }
    // The transport has failed its last read; the receiver ends right after.
    while (!channel->Stopped()) std::this_thread::yield();
    Check(channel->Close() == 0);
    Check(lost == 1);
    return 0;
}
