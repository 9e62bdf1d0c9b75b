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
    // nothing. `onEvent` becomes the channel's event callback.
    static std::unique_ptr<DeviceChannel> Create(DeviceDiscovery& discovery, ChannelType type,
                                                 EventCallback onEvent);
    // Opens a channel over a transport that is already open (tests, tools).
    static std::unique_ptr<DeviceChannel> CreateOver(std::unique_ptr<ReportTransport> transport,
                                                     EventCallback onEvent);

    ~DeviceChannel();
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    // Stops and joins the receiver and closes the transport. Returns 0.
    std::int32_t Close();

    // Runs request `id` of the request table with `params`; copies the status
    // words out when `status` is given. Serialised per channel.
    std::int32_t Execute(std::int32_t id, CommandParams* params, std::int32_t* status = nullptr);

    // --- Used by the request operations, under the channel lock. ---

    // Cuts `request` into frames, writes them, waits for the reply.
    std::int32_t Transact(const std::uint8_t* request, std::uint32_t length, std::int32_t timeoutMs);
    std::uint8_t* RequestBuffer() { return requestBuffer_.get(); }
    const std::uint8_t* ReplyBuffer() const { return replyBuffer_.get(); }
    void SetStreamCallback(StreamCallback callback) { streamCallback_.store(callback); }
    void SetTransferFlag(bool on) { transferFlag_.store(on); }

    // The receiver thread's body; public so that tests can drive it.
    void ReceiveLoop();
    // Raises the event callback for the 63 payload bytes of an event frame.
    void DecodeEvent(const std::uint8_t* message);

private:
    DeviceChannel();

    std::mutex channelLock_;  // one request in flight
    std::unique_ptr<ReportTransport> device_;
    std::thread receiver_;
    std::atomic<bool> stopFlag_{false};

    // The reply event: manual reset, signalled by a complete reply, a short
    // reply, or the receiver's end.
    std::mutex replyMutex_;
    std::condition_variable replyCondition_;
    bool replySignalled_ = false;

    std::atomic<bool> transferFlag_{false};
    std::size_t inputFrameLength_ = kFrameLength;
    std::size_t outputFrameLength_ = kFrameLength;

    std::array<std::uint8_t, kFrameLength> eventMessage_{};
    std::unique_ptr<std::uint8_t[]> streamBuffer_;
    std::unique_ptr<std::uint8_t[]> requestBuffer_;
    std::unique_ptr<std::uint8_t[]> replyBuffer_;
    Frame outputFrame_{};
    Frame inputFrame_{};

    std::int32_t statusWord1_ = 0;
    std::int32_t statusWord2_ = 0;

    EventCallback eventCallback_;
    std::atomic<StreamCallback> streamCallback_{nullptr};
};

}  // namespace oskiva
