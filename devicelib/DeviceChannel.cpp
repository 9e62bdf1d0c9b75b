// Framing, receiver, channel lifecycle, dispatcher and the one-shot probe.
#include "devicelib/DeviceChannel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "devicelib/DeviceIds.h"
#include "devicelib/commands/RequestTable.h"

namespace oskiva {

namespace {

constexpr int kWriteTimeoutMs = 500;
constexpr std::int32_t kReportLength = static_cast<std::int32_t>(kFrameLength);

}  // namespace

// ---------------------------------------------------------------------------
// Probe

DetectResult DetectDevice(DeviceDiscovery& discovery) {
    const auto present = [&discovery](std::int32_t productId) {
        // The transport closes when the pointer goes, whatever the outcome.
        return discovery.Open(VENDOR_ID, productId, kReportLength, kReportLength, 0) != nullptr;
    };
    if (present(PID_NORMAL)) return DETECT_NORMAL;
    if (present(PID_NORMAL_ALT)) return DETECT_NORMAL;
    if (present(PID_UPDATE)) return DETECT_UPDATE;
    return DETECT_NONE;
}

std::vector<AttachedDevice> ListDevices(DeviceDiscovery& discovery) {
    std::vector<AttachedDevice> devices;
    const auto add = [&](std::int32_t productId, DetectResult mode) {
        for (auto& found : discovery.List(VENDOR_ID, productId, kReportLength, kReportLength)) {
            const bool known = std::any_of(devices.begin(), devices.end(),
                                           [&found](const AttachedDevice& d) { return d.address == found.address; });
            if (!known) devices.push_back({std::move(found.address), std::move(found.serialNumber), mode});
        }
    };
    add(PID_NORMAL, DETECT_NORMAL);
    add(PID_NORMAL_ALT, DETECT_NORMAL);
    add(PID_UPDATE, DETECT_UPDATE);
    return devices;
}

// ---------------------------------------------------------------------------
// Lifecycle

DeviceChannel::DeviceChannel(const Clock& clock) : clock_(&clock) {}

DeviceChannel::~DeviceChannel() { Close(); }

std::unique_ptr<DeviceChannel> DeviceChannel::Create(DeviceDiscovery& discovery, ChannelType type,
                                                     EventCallback onEvent, const Clock& clock) {
    std::int32_t productId = 0;
    if (type == CHANNEL_NORMAL) {
        productId = PID_NORMAL;
    } else if (type == CHANNEL_UPDATE) {
        productId = PID_UPDATE;
    } else {
        return nullptr;
    }
    auto transport = discovery.Open(VENDOR_ID, productId, kReportLength, kReportLength, 0);
    if (!transport && productId == PID_NORMAL) {
        transport = discovery.Open(VENDOR_ID, PID_NORMAL_ALT, kReportLength, kReportLength, 0);
    }
    if (!transport) return nullptr;
    return CreateOver(std::move(transport), std::move(onEvent), clock);
}

std::unique_ptr<DeviceChannel> DeviceChannel::CreateOver(std::unique_ptr<ReportTransport> transport,
                                                         EventCallback onEvent, const Clock& clock) {
    if (!transport) return nullptr;
    std::unique_ptr<DeviceChannel> channel(new (std::nothrow) DeviceChannel(clock));
    if (!channel) return nullptr;
    // Buffers are zeroed: a request operation that reads past a short reply
    // sees zeros, never indeterminate bytes.
    channel->requestBuffer_.reset(new (std::nothrow) std::uint8_t[kRequestBufferSize]());
    channel->replyBuffer_.reset(new (std::nothrow) std::uint8_t[kReplyBufferSize]());
    if (!channel->requestBuffer_ || !channel->replyBuffer_) return nullptr;
    channel->eventCallback_ = std::move(onEvent);
    channel->device_ = std::move(transport);
    try {
        channel->assembler_ = std::make_unique<FrameAssembler>();
        DeviceChannel* self = channel.get();
        channel->receiver_ = std::thread([self] { self->ReceiveLoop(); });
    } catch (const std::bad_alloc&) {
        channel->Close();
        return nullptr;
    } catch (const std::system_error&) {
        channel->Close();
        return nullptr;
    }
    return channel;
}

std::int32_t DeviceChannel::Close() {
    if (receiver_.joinable()) {
        stopFlag_.store(true);
        device_->CancelRead();
        receiver_.join();
    }
    device_.reset();
    eventCallback_ = nullptr;
    streamCallback_.store(nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Dispatcher

std::int32_t DeviceChannel::Execute(std::int32_t id, CommandParams* params, std::int32_t* status) {
    std::lock_guard lock(channelLock_);
    std::int32_t result = RES_UNKNOWN_REQUEST;
    for (const RequestEntry& entry : RequestTable()) {
        if (entry.id == id) result = entry.operation(*this, params);
    }
    if (status != nullptr) {
        status[0] = statusWord1_;
        status[1] = statusWord2_;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Framing: the requesting side

std::int32_t DeviceChannel::Transact(const std::uint8_t* request, std::uint32_t length, std::int32_t timeoutMs) {
    {
        std::lock_guard lock(replyMutex_);
        replySignalled_ = false;
        replyDelivered_ = false;
        replyWanted_ = true;
    }
    const auto endWait = [this] {
        std::lock_guard lock(replyMutex_);
        replyWanted_ = false;
    };
    if (length == 0 || request == nullptr || !device_) {
        endWait();
        return RES_FAILED;
    }

    const std::span<const std::uint8_t> message(request, length);
    for (std::size_t index = 0; index < FrameCount(length); ++index) {
        CutFrame(message, index, kRequestFrames, outputFrame_);
        if (!device_->WriteReport(outputFrame_, kWriteTimeoutMs)) {
            endWait();
            return RES_TIMEOUT;
        }
    }

    bool signalled = false;
    bool delivered = false;
    {
        std::unique_lock lock(replyMutex_);
        const auto isSignalled = [this] { return replySignalled_; };
        if (timeoutMs < 0) {
            replyCondition_.wait(lock, isSignalled);
            signalled = true;
        } else {
            signalled = replyCondition_.wait_for(lock, clock_->RealDuration(Clock::Ms(timeoutMs)), isSignalled);
        }
        delivered = replyDelivered_;
        replyWanted_ = false;
    }
    if (!signalled) return RES_TIMEOUT;
    // A reply that arrived whole counts even when the device went away right
    // after it (a device leaving the bus on REQ_SET_MODE 0 does exactly that);
    // the receiver's end alone gives RES_STOPPED.
    if (!delivered && stopFlag_.load()) return RES_STOPPED;

    const MessageHeader reply = ReplyHeader();
    statusWord1_ = reply.Status1();
    statusWord2_ = reply.Status2();
    return reply.Status1() != 0 ? RES_DEVICE_ERROR : RES_OK;
}

// ---------------------------------------------------------------------------
// The receiving side

// The receiver's end: the stop flag is raised under the reply lock together
// with the signal, so a request that sees the channel stopped and only then
// resets the event cannot be woken by this signal: it times out instead.
void DeviceChannel::StopAndSignal() {
    {
        std::lock_guard lock(replyMutex_);
        stopFlag_.store(true);
        replySignalled_ = true;
    }
    replyCondition_.notify_all();
}

void DeviceChannel::DeliverReply(std::span<const std::uint8_t> reply) {
    {
        std::lock_guard lock(replyMutex_);
        // Only a request that waits takes a reply; one that arrives while none
        // waits is dropped (the next request resets the event anyway).
        if (!replyWanted_) return;
        std::memcpy(replyBuffer_.get(), reply.data(), reply.size());
        replyLength_ = reply.size();
        replySignalled_ = true;
        replyDelivered_ = true;
    }
    replyCondition_.notify_all();
}

void DeviceChannel::RaiseEvent(std::span<const std::uint8_t> message) {
    std::memcpy(eventMessage_.data(), message.data(), message.size());
    const std::optional<DeviceEvent> event = DecodeEvent(eventMessage_);
    if (event && eventCallback_) eventCallback_(event->kind, event->value);
}

void DeviceChannel::ReceiveLoop() {
    Frame frame{};
    while (!stopFlag_.load()) {
        if (!device_->ReadReport(frame)) {
            if (!stopFlag_.load() && !transferFlag_.load() && eventCallback_) {
                eventCallback_(EVENT_DEVICE_LOST, 0);
            }
            StopAndSignal();
            return;
        }
        const Assembled assembled = assembler_->Feed(frame);
        switch (assembled.what) {
        case Assembled::What::Reply:
            DeliverReply(assembled.bytes);
            break;
        case Assembled::What::Event:
            RaiseEvent(assembled.bytes);
            break;
        case Assembled::What::Stream:
            if (const StreamCallback callback = streamCallback_.load()) {
                const std::size_t streamLength = assembled.bytes.size() - 1;
                callback(assembled.bytes[0], reinterpret_cast<const char*>(assembled.bytes.data() + 1),
                         static_cast<std::int32_t>(streamLength));
            }
            break;
        case Assembled::What::Nothing:
            break;
        }
    }
}

}  // namespace oskiva
