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
#include <string>
#include <thread>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/Framing.h"
#include "devicelib/Protocol.h"
#include "devicelib/RequestContext.h"
#include "devicelib/Transport.h"

namespace oskiva {

// Called on the receiver thread with (kind, value) for each device event.
using EventCallback = std::function<void(std::int32_t kind, std::int32_t value)>;

// The one-shot probe: which identity the device shows on the bus, if any.
// Opens and closes every interface it tries; leaves nothing open. Of several
// devices it finds the first; through an AddressedDiscovery, the one device.
DetectResult DetectDevice(DeviceDiscovery& discovery);

// A device on the bus, in the mode it shows there.
struct AttachedDevice {
    std::string address;
    std::string serialNumber;  // empty when the device reports none
    DetectResult mode = DETECT_NONE;
};

// Every device on the bus, once per address, in the order DetectDevice tries
// them (normal mode first), so the first entry is the device it finds.
std::vector<AttachedDevice> ListDevices(DeviceDiscovery& discovery);

class DeviceChannel final : public RequestContext {
public:
    static constexpr std::size_t kRequestBufferSize = 131070;
    static constexpr std::size_t kReplyBufferSize = 131072;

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

    // --- The request operations' side (RequestContext), under the channel lock. ---

    std::int32_t Transact(const std::uint8_t* request, std::uint32_t length, std::int32_t timeoutMs) override;
    std::uint8_t* RequestBuffer() override { return requestBuffer_.get(); }
    const std::uint8_t* ReplyBuffer() const override { return replyBuffer_.get(); }
    std::size_t ReplyLength() const override { return replyLength_; }
    std::int32_t StatusWord1() const override { return statusWord1_; }
    std::int32_t StatusWord2() const override { return statusWord2_; }
    void SetStreamCallback(StreamCallback callback) override { streamCallback_.store(callback); }
    void SetTransferFlag(bool on) override { transferFlag_.store(on); }
    bool TransferFlag() const { return transferFlag_.load(); }
    // True once the receiver has ended (device lost) or the channel is closing.
    bool Stopped() const { return stopFlag_.load(); }

private:
    explicit DeviceChannel(const Clock& clock);
    // The receiver thread's body: reads frames until the device fails or the
    // channel stops, and hands on what they complete.
    void ReceiveLoop();
    void StopAndSignal();
    void DeliverReply(std::span<const std::uint8_t> reply);
    void RaiseEvent(std::span<const std::uint8_t> message);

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

    std::array<std::uint8_t, kFrameLength> eventMessage_{};
    std::unique_ptr<std::uint8_t[]> requestBuffer_;
    std::unique_ptr<std::uint8_t[]> replyBuffer_;  // the delivered reply (requesting thread)
    std::unique_ptr<FrameAssembler> assembler_;    // what the receiver collects
    Frame outputFrame_{};

    std::int32_t statusWord1_ = 0;
    std::int32_t statusWord2_ = 0;

    EventCallback eventCallback_;
    std::atomic<StreamCallback> streamCallback_{nullptr};
};

}  // namespace oskiva
