// One open connection to the device: the transport, the receiver thread that
// reassembles replies and stream messages and raises device events, and the
// dispatcher that runs requests by id.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "devicelib/Clock.h"
#include "devicelib/Protocol.h"
#include "devicelib/Transport.h"

namespace oskiva {

// Called on the receiver thread with (kind, value) for each device event.
using EventCallback = std::function<void(std::int32_t kind, std::int32_t value)>;

// The one-shot probe: which identity the device shows on the bus, if any.
// Opens and closes every interface it tries; leaves nothing open.
DetectResult DetectDevice(DeviceDiscovery& discovery);

class DeviceChannel {
public:
    // Largest reply or stream message the receiver collects: the smallest
    // multiple of the frame payload above 65,536 bytes.
    static constexpr std::size_t kMessageLimit = (65536 / kFramePayload + 1) * kFramePayload;  // 65,583
    static constexpr std::size_t kRequestBufferSize = 131070;
    static constexpr std::size_t kReplyBufferSize = 131072;
    static constexpr std::size_t kStreamBufferSize = 131070;

    // Opens a channel of the given type with its receiver running, or returns
    // nothing. `onEvent` becomes the channel's event callback. `clock` measures
    // the reply time-outs (tests pass a fast ScaledClock); it must outlive the channel.
    static std::unique_ptr<DeviceChannel> Create(DeviceDiscovery& discovery, ChannelType type,
                                                 EventCallback onEvent, const Clock& clock = RealClock());
    // Opens a channel over a transport that is already open (tests, tools).
    static std::unique_ptr<DeviceChannel> CreateOver(std::unique_ptr<ReportTransport> transport,
                                                     EventCallback onEvent, const Clock& clock = RealClock());

    ~DeviceChannel();
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    // Stops and joins the receiver and closes the transport. Returns 0.
    std::int32_t Close();

    // Runs request `id` of the request table with `params`; copies the status
    // words out when `status` is given. Serialised per channel.
    std::int32_t Execute(std::int32_t id, CommandParams* params, std::int32_t* status = nullptr);

    // --- Used by the request operations, under the channel lock. ---

    // Cuts `request` into frames, writes them, waits for the reply (`timeoutMs`
    // on the channel's clock; negative: without limit).
    std::int32_t Transact(const std::uint8_t* request, std::uint32_t length, std::int32_t timeoutMs);
    std::uint8_t* RequestBuffer() { return requestBuffer_.get(); }
    // The reply that completed the last Transact (valid after RES_OK or
    // RES_DEVICE_ERROR, until the next Transact).
    const std::uint8_t* ReplyBuffer() const { return replyBuffer_.get(); }
    // How many bytes of that reply really arrived. A device may declare more
    // data than it sends; the bytes past this count are left over from
    // earlier replies and must not be taken as this reply's.
    std::size_t ReplyLength() const { return replyLength_; }
    // True when the reply carries all the data its header declares.
    bool ReplyHoldsDeclaredData() const;
    void SetStreamCallback(StreamCallback callback) { streamCallback_.store(callback); }
    void SetTransferFlag(bool on) { transferFlag_.store(on); }
    bool TransferFlag() const { return transferFlag_.load(); }
    // Status bytes 1 and 2 of the last reply that completed a request.
    std::int32_t StatusWord1() const { return statusWord1_; }
    std::int32_t StatusWord2() const { return statusWord2_; }
    // True once the receiver has ended (device lost) or the channel is closing.
    bool Stopped() const { return stopFlag_.load(); }

    // The receiver thread's body; public so that tests can drive it.
    void ReceiveLoop();
    // Raises the event callback for the 63 payload bytes of an event frame.
    void DecodeEvent(const std::uint8_t* message);

private:
    explicit DeviceChannel(const Clock& clock);
    void StopAndSignal();
    void DeliverReply(const std::uint8_t* message, std::size_t length);

    std::mutex channelLock_;  // one request in flight
    std::unique_ptr<ReportTransport> device_;
    std::thread receiver_;
    std::atomic<bool> stopFlag_{false};

    // The reply event: manual reset, signalled by a complete reply, a short
    // reply, or the receiver's end.
    std::mutex replyMutex_;
    std::condition_variable replyCondition_;
    bool replySignalled_ = false;
    // Set (under replyMutex_) while a Transact may take a reply: from its
    // reset to the end of its wait. The receiver copies a completed reply into
    // the reply buffer only then, so it never writes that buffer while the
    // requesting thread reads it, whatever the device sends.
    bool replyWanted_ = false;
    bool replyDelivered_ = false;  // the event was signalled by a reply, not by the receiver's end
    std::size_t replyLength_ = 0;  // bytes of the delivered reply that arrived
    const Clock* clock_;

    std::atomic<bool> transferFlag_{false};
    std::size_t inputFrameLength_ = kFrameLength;
    std::size_t outputFrameLength_ = kFrameLength;

    std::array<std::uint8_t, kFrameLength> eventMessage_{};
    std::unique_ptr<std::uint8_t[]> streamBuffer_;
    std::unique_ptr<std::uint8_t[]> requestBuffer_;
    std::unique_ptr<std::uint8_t[]> replyBuffer_;    // the delivered reply (requesting thread)
    std::unique_ptr<std::uint8_t[]> collectBuffer_;  // the reply being collected (receiver)
    Frame outputFrame_{};
    Frame inputFrame_{};

    std::int32_t statusWord1_ = 0;
    std::int32_t statusWord2_ = 0;

    EventCallback eventCallback_;
    std::atomic<StreamCallback> streamCallback_{nullptr};
};

}  // namespace oskiva
