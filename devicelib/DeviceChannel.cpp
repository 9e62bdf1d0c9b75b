// Framing, receiver, channel lifecycle, dispatcher and the one-shot probe.
#include "devicelib/DeviceChannel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "devicelib/DeviceIds.h"
#include "devicelib/commands/RequestTable.h"
#include "firmware/LittleEndian.h"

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
    channel->streamBuffer_.reset(new (std::nothrow) std::uint8_t[kStreamBufferSize]());
    channel->requestBuffer_.reset(new (std::nothrow) std::uint8_t[kRequestBufferSize]());
    channel->replyBuffer_.reset(new (std::nothrow) std::uint8_t[kReplyBufferSize]());
    channel->collectBuffer_.reset(new (std::nothrow) std::uint8_t[kReplyBufferSize]());
    if (!channel->streamBuffer_ || !channel->requestBuffer_ || !channel->replyBuffer_ || !channel->collectBuffer_) {
        return nullptr;
    }
    channel->eventCallback_ = std::move(onEvent);
    channel->inputFrameLength_ = kFrameLength;
    channel->outputFrameLength_ = kFrameLength;
    channel->device_ = std::move(transport);
    try {
        DeviceChannel* self = channel.get();
        channel->receiver_ = std::thread([self] { self->ReceiveLoop(); });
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

    const std::size_t payload = outputFrameLength_ - 1;
    std::uint32_t sent = 0;
    bool first = true;
    while (sent < length) {
        const std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::size_t>(payload, length - sent));
        const bool last = sent + chunk == length;
        outputFrame_[0] = first ? FRAME_REQUEST_FIRST : (last ? FRAME_REQUEST_LAST : FRAME_REQUEST_MIDDLE);
        std::memcpy(&outputFrame_[1], request + sent, chunk);
        if (chunk < payload) std::memset(&outputFrame_[1 + chunk], 0, payload - chunk);
        if (!device_->WriteReport(outputFrame_, kWriteTimeoutMs)) {
            endWait();
            return RES_TIMEOUT;
        }
        sent += chunk;
        first = false;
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

    const std::uint8_t* reply = replyBuffer_.get();
    statusWord1_ = reply[4];
    statusWord2_ = reply[5];
    return reply[4] != 0 ? RES_DEVICE_ERROR : RES_OK;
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

bool DeviceChannel::ReplyHoldsDeclaredData() const {
    const std::size_t declared = 8 + static_cast<std::size_t>(ReadLe16(&replyBuffer_[6]));
    return declared <= replyLength_;
}

void DeviceChannel::DeliverReply(const std::uint8_t* message, std::size_t length) {
    {
        std::lock_guard lock(replyMutex_);
        // Only a request that waits takes a reply; one that arrives while none
        // waits is dropped (the next request resets the event anyway).
        if (!replyWanted_) return;
        std::memcpy(replyBuffer_.get(), message, length);
        replyLength_ = length;
        replySignalled_ = true;
        replyDelivered_ = true;
    }
    replyCondition_.notify_all();
}

void DeviceChannel::ReceiveLoop() {
    const std::size_t payload = inputFrameLength_ - 1;
    const std::size_t limit = (65536 / payload + 1) * payload;  // 65,583 for 64-byte frames
    const std::size_t singleReplyData = payload - 8;            // 55
    const std::size_t singleStreamLength = payload - 2;         // 61
    std::uint8_t* const collect = collectBuffer_.get();
    std::uint8_t* const stream = streamBuffer_.get();

    bool replyCollecting = false;
    std::size_t replyCount = 0;
    bool streamCollecting = false;
    std::size_t streamCount = 0;
    std::size_t streamLength = 0;

    while (!stopFlag_.load()) {
        if (!device_->ReadReport(inputFrame_)) {
            if (!stopFlag_.load() && !transferFlag_.load() && eventCallback_) {
                eventCallback_(EVENT_DEVICE_LOST, 0);
            }
            StopAndSignal();
            return;
        }
        const std::uint8_t kind = inputFrame_[0];
        const std::uint8_t* const data = &inputFrame_[1];

        switch (kind & 0xF0) {
        case 0x80: {
            bool complete = false;
            if (kind == FRAME_REPLY_FIRST) {
                std::memcpy(collect, data, payload);
                replyCount = payload;
                if (ReadLe16(collect + 6) > singleReplyData) {
                    replyCollecting = true;
                } else {
                    replyCollecting = false;
                    complete = true;
                }
            } else if ((kind == FRAME_REPLY_MIDDLE || kind == FRAME_REPLY_LAST) && replyCollecting) {
                // replyCount never exceeds the limit here (checked below after
                // every append), so this writes below limit + 63 < buffer size.
                std::memcpy(collect + replyCount, data, payload);
                replyCount += payload;
                if (kind == FRAME_REPLY_LAST) {
                    replyCollecting = false;
                    complete = true;
                }
            }
            if (replyCount > limit) {
                replyCount = 0;
                replyCollecting = false;
            } else if (complete) {
                DeliverReply(collect, replyCount);
            }
            break;
        }
        case 0x90:
            if (data[0] == MSG_SHORT_REPLY) {
                DeliverReply(data, payload);
            } else {
                std::memcpy(eventMessage_.data(), data, payload);
                DecodeEvent(eventMessage_.data());
            }
            break;
        case 0xA0: {
            bool complete = false;
            if (kind == FRAME_STREAM_FIRST) {
                std::memcpy(stream, data, payload);
                streamCount = payload;
                streamLength = ReadLe16(stream);
                if (streamLength > singleStreamLength) {
                    streamCollecting = true;
                } else {
                    streamCollecting = false;
                    complete = true;
                }
            } else if ((kind == FRAME_STREAM_MIDDLE || kind == FRAME_STREAM_LAST) && streamCollecting) {
                std::memcpy(stream + streamCount, data, payload);
                streamCount += payload;
                if (kind == FRAME_STREAM_LAST) {
                    streamCollecting = false;
                    complete = true;
                }
            }
            if (streamCount > limit) {
                streamCount = 0;
                streamCollecting = false;
            } else if (complete) {
                // 2 + L is at most 65,537: inside the 131,070-byte buffer.
                stream[2 + streamLength] = 0;
                if (const StreamCallback callback = streamCallback_.load()) {
                    callback(stream[2], reinterpret_cast<const char*>(stream + 3),
                             static_cast<std::int32_t>(streamLength));
                }
            }
            break;
        }
        default:
            break;  // any other kind is dropped
        }
    }
}

void DeviceChannel::DecodeEvent(const std::uint8_t* message) {
    const std::uint8_t kind = message[0];
    std::int32_t value = 0;
    switch (kind) {
    case 1:
    case 2:
    case 5:
    case 7:
    case 8:
        value = message[1];
        break;
    case 3:
        value = message[1] * 256 + message[2];  // the one big-endian field of the protocol
        break;
    default:
        return;
    }
    if (eventCallback_) eventCallback_(kind, value);
}

}  // namespace oskiva
