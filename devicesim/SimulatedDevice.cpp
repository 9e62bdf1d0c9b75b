#include "devicesim/SimulatedDevice.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <span>

#include "devicelib/Framing.h"
#include "devicelib/Message.h"
#include "updater/firmware/Crc16.h"
#include "updater/firmware/FirmFile.h"
#include "updater/firmware/LittleEndian.h"

namespace oskiva::sim {

namespace {

constexpr std::size_t kPayload = kFrameLength - 1;
constexpr std::size_t kMessageCapacity = 131072;          // request and reply buffers
constexpr std::uint32_t kLargestImage = 64u * 1024 * 1024;  // FU_SETINFO refuses more
constexpr std::size_t kQueueLimit = 1u << 16;             // frames waiting per connection

const char* ModeName(Mode mode) { return mode == Mode::Normal ? "normal" : "update"; }

}  // namespace

// One host connection: the frames waiting for it, each with the clock time
// from which it may be read. Guarded by the device's mutex.
struct SimulatedDevice::Link {
    struct Entry {
        Frame frame;
        Ms due;
    };
    std::condition_variable cv;
    std::vector<Entry> slots;  // ring buffer; grows, never shrinks
    std::size_t head = 0;
    std::size_t count = 0;
    bool cancelled = false;
    bool detached = false;  // the device left: frames due up to detachAt still arrive
    Ms detachAt{0};

    void Push(const Frame& frame, Ms due) {
        if (count == slots.size()) {
            if (slots.size() >= kQueueLimit) return;  // nobody reads this connection: drop
            std::vector<Entry> grown(std::max<std::size_t>(64, slots.size() * 2));
            for (std::size_t i = 0; i < count; ++i) grown[i] = slots[(head + i) % slots.size()];
            slots.swap(grown);
            head = 0;
        }
        slots[(head + count) % slots.size()] = Entry{frame, due};
        ++count;
    }
    Entry& Front() { return slots[head]; }
    void Pop() {
        head = (head + 1) % slots.size();
        --count;
    }
};

class SimulatedDevice::Transport final : public ReportTransport {
public:
    Transport(std::shared_ptr<SimulatedDevice> device, std::shared_ptr<Link> link)
        : device_(std::move(device)), link_(std::move(link)) {}
    ~Transport() override { device_->RemoveLink(link_.get()); }
    bool WriteReport(const Frame& frame, int /*timeoutMs: the model never stalls a write*/) override {
        return device_->HostWrite(*link_, frame);
    }
    bool ReadReport(Frame& frame) override { return device_->HostRead(*link_, frame); }
    void CancelRead() override { device_->CancelLink(*link_); }

private:
    std::shared_ptr<SimulatedDevice> device_;
    std::shared_ptr<Link> link_;
};

// ---------------------------------------------------------------------------

std::shared_ptr<SimulatedDevice> SimulatedDevice::Make(const Clock& clock, DeviceOptions options) {
    return std::shared_ptr<SimulatedDevice>(new SimulatedDevice(clock, std::move(options)));
}

SimulatedDevice::SimulatedDevice(const Clock& clock, DeviceOptions options)
    : clock_(clock),
      options_(std::move(options)),
      requests_(kRequestFrames, DeclaredMessageLength),
      reply_(new std::uint8_t[kMessageCapacity]()) {
    mode_ = options_.mode;
    versions_ = options_.versions;
}

SimulatedDevice::~SimulatedDevice() = default;

void SimulatedDevice::Note(std::string text) const { log_.push_back(std::move(text)); }

std::int32_t SimulatedDevice::CurrentProductId() const {
    if (!present_) return 0;
    return mode_ == Mode::Normal ? options_.normalProductId : options_.updateProductId;
}

void SimulatedDevice::Advance(Ms now) const {
    if (!present_ && comesBack_ && now >= returnAt_) {
        present_ = true;
        mode_ = returnMode_;
        Note(std::string("back on the bus in ") + ModeName(mode_) + " mode");
    }
}

void SimulatedDevice::ResetTransfer() {
    announced_ = false;
    receiving_.clear();
    receiving_.shrink_to_fit();
    committed_ = 0;
    pendingLength_ = 0;
}

void SimulatedDevice::Leave(Ms at, std::optional<Ms> awayFor, Mode returnMode, const char* why) {
    if (!present_) return;
    present_ = false;
    ++counters_.departures;
    for (const auto& link : links_) {
        link->detached = true;
        link->detachAt = at;
        link->cv.notify_all();
    }
    links_.clear();
    ResetTransfer();  // a partly received image is lost; stored ones stay
    requests_.Reset();
    comesBack_ = awayFor.has_value();
    returnAt_ = at + awayFor.value_or(Ms(0));
    returnMode_ = returnMode;
    mode_ = returnMode;
    Note(std::string("left the bus: ") + why);
}

// ---------------------------------------------------------------------------
// Bus side

bool SimulatedDevice::Matches(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                              std::int32_t outputLength) const {
    std::lock_guard lock(mutex_);
    Advance(clock_.Now());
    if (!present_) return false;
    if (vendorId == 0 && productId == 0) return true;
    return vendorId == options_.vendorId && productId == CurrentProductId() &&
           inputLength == options_.inputLength && outputLength == options_.outputLength;
}

std::unique_ptr<ReportTransport> SimulatedDevice::Connect() {
    std::lock_guard lock(mutex_);
    Advance(clock_.Now());
    if (!present_) return nullptr;
    auto link = std::make_shared<Link>();
    links_.push_back(link);
    return std::make_unique<Transport>(shared_from_this(), std::move(link));
}

void SimulatedDevice::RemoveLink(const Link* link) {
    std::lock_guard lock(mutex_);
    std::erase_if(links_, [link](const std::shared_ptr<Link>& l) { return l.get() == link; });
}

void SimulatedDevice::CancelLink(Link& link) {
    std::lock_guard lock(mutex_);
    link.cancelled = true;
    link.cv.notify_all();
}

bool SimulatedDevice::HostRead(Link& link, Frame& frame) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (link.cancelled) return false;
        const Ms now = clock_.Now();
        if (link.count > 0 && !(link.detached && link.Front().due > link.detachAt)) {
            const Ms due = link.Front().due;
            if (due <= now) {
                frame = link.Front().frame;
                link.Pop();
                return true;
            }
            link.cv.wait_for(lock, clock_.RealDuration(due - now));
            continue;
        }
        if (link.detached) {
            if (now >= link.detachAt) return false;
            link.cv.wait_for(lock, clock_.RealDuration(link.detachAt - now));
            continue;
        }
        link.cv.wait(lock);
    }
}

bool SimulatedDevice::HostWrite(Link& link, const Frame& frame) {
    std::lock_guard lock(mutex_);
    const Ms now = clock_.Now();
    Advance(now);
    if (link.cancelled || link.detached || !present_) return false;
    if (unplugArmed_ && unplugDirection_ == FrameDirection::ToDevice) {
        if (unplugRemaining_ == 0) {
            unplugArmed_ = false;
            Leave(now, unplugComeBack_, mode_, "unplugged before a host frame");
            return false;
        }
        --unplugRemaining_;
    }
    ++counters_.framesToDevice;
    ProcessFrame(frame, now);
    return true;
}

// ---------------------------------------------------------------------------
// Sending

bool SimulatedDevice::QueueFrame(const Frame& frame, Ms due) {
    if (!present_) return false;
    if (unplugArmed_ && unplugDirection_ == FrameDirection::FromDevice) {
        if (unplugRemaining_ == 0) {
            unplugArmed_ = false;
            Leave(due, unplugComeBack_, mode_, "unplugged before a device frame");
            return false;
        }
        --unplugRemaining_;
    }
    ++counters_.framesToHost;
    for (const auto& link : links_) {
        link->Push(frame, due);
        link->cv.notify_one();
    }
    return true;
}

// Cuts a reply message into 0x83 / 0x84 / 0x85 frames.
void SimulatedDevice::SendMessage(const std::uint8_t* message, std::size_t length, Ms due) {
    const std::span<const std::uint8_t> bytes(message, length);
    Frame frame{};
    for (std::size_t index = 0; index < FrameCount(length); ++index) {
        CutFrame(bytes, index, kReplyFrames, frame);
        if (!QueueFrame(frame, due)) return;
    }
}

// A stream message: length L (kind + text), kind, text; cut into 0xA0 / 0xA1 / 0xA2.
void SimulatedDevice::SendStreamLocked(std::uint8_t kind, std::string_view text, Ms due) {
    text = text.substr(0, 60000);
    const std::size_t streamLength = 1 + text.size();
    std::vector<std::uint8_t> message(2 + streamLength);
    WriteLe16(message.data(), static_cast<std::uint16_t>(streamLength));
    message[2] = kind;
    std::memcpy(message.data() + 3, text.data(), text.size());
    Frame frame{};
    for (std::size_t index = 0; index < FrameCount(message.size()); ++index) {
        CutFrame(message, index, kStreamFrames, frame);
        if (!QueueFrame(frame, due)) return;
    }
    ++counters_.streamsSent;
}

void SimulatedDevice::SendChatter(Ms due) {
    static constexpr std::uint8_t kEventKinds[] = {1, 2, 3, 5, 7, 8};
    static constexpr std::uint8_t kGarbageKinds[] = {0x00, 0x42, 0x7F, 0x80, 0x81, 0x82, 0x84, 0x85, 0x86,
                                                     0x8F, 0xA1, 0xA2, 0xA3, 0xAF, 0xB0, 0xC3, 0xFF};
    static constexpr char kLongText[] =
        "simulated stream message long enough to take three frames: 0123456789abcdefghijklmnopqrstuvwxyz"
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ!";
    for (int i = 0; i < chatter_.events; ++i) {
        const std::uint32_t n = chatterCounter_++;
        const std::uint8_t kind = kEventKinds[n % 6];
        Frame frame{};
        frame[0] = static_cast<std::uint8_t>(FRAME_SHORT | (n & 0x0F));
        frame[1] = kind;
        if (kind == 3) {
            frame[2] = 0x01;  // big-endian 0x01xx
            frame[3] = static_cast<std::uint8_t>(n);
        } else {
            frame[2] = static_cast<std::uint8_t>(n);
        }
        if (!QueueFrame(frame, due)) return;
        ++counters_.eventsSent;
    }
    for (int i = 0; i < chatter_.streams; ++i) {
        const std::uint32_t n = chatterCounter_++;
        if (n % 2 == 0) {
            SendStreamLocked(static_cast<std::uint8_t>(n), "simulated stream message", due);
        } else {
            SendStreamLocked(static_cast<std::uint8_t>(n), kLongText, due);
        }
        if (!present_) return;
    }
    for (int i = 0; i < chatter_.garbage; ++i) {
        const std::uint32_t n = chatterCounter_++;
        Frame frame{};
        frame[0] = kGarbageKinds[n % std::size(kGarbageKinds)];
        for (std::size_t b = 1; b < frame.size(); ++b) frame[b] = static_cast<std::uint8_t>(n * 31 + b * 7);
        if (!QueueFrame(frame, due)) return;
        ++counters_.garbageSent;
    }
}

// ---------------------------------------------------------------------------
// Receiving and answering

void SimulatedDevice::ProcessFrame(const Frame& frame, Ms now) {
    // Frames of any kind but a request's are not for the device: the collector ignores them.
    const std::span<const std::uint8_t> request = requests_.Feed(frame);
    if (request.empty()) return;
    HandleRequest(request.data(), std::min(request.size(), DeclaredMessageLength(request.data())), now);
}

void SimulatedDevice::HandleRequest(const std::uint8_t* request, std::size_t length, Ms now) {
    ++counters_.requests;
    const MessageHeader header = MessageHeader::Decode(request);
    const std::uint8_t kind = header.kind;
    const std::uint16_t code = header.code;

    std::optional<FaultRule> rule;
    for (auto& candidate : faults_) {
        if (candidate.count > 0 && (candidate.code == kAnyCode || candidate.code == code)) {
            --candidate.count;
            rule = candidate;
            break;
        }
    }

    std::optional<Ms> leaveFor;
    Mode returnMode = mode_;
    std::size_t replyLength = 0;
    if (rule && rule->fault == Fault::ErrorStatus) {
        replyLength = StatusReply(request, rule->status);
    } else if (kind == MSG_GET && code == CODE_VERSION && busyCount_ > 0) {
        --busyCount_;
        replyLength = StatusReply(request, STATUS_BUSY);
    } else {
        replyLength = Answer(request, length, leaveFor, returnMode);
    }

    Ms due = now + options_.delays.reply;
    if (code == CODE_FU_WRITEFW) due += options_.delays.storeBlock;
    bool shortReply = false;
    MessageHeader reply = MessageHeader::Decode(reply_.get());
    if (rule) {
        switch (rule->fault) {
        case Fault::DropReply:
            replyLength = 0;
            ++counters_.repliesDropped;
            break;
        case Fault::WrongKind:
            reply.kind = reply.kind == MSG_GET_REPLY ? MSG_SET_REPLY : MSG_GET_REPLY;
            break;
        case Fault::WrongCode:
            reply.code = static_cast<std::uint16_t>(code + 1);
            break;
        case Fault::WrongLength: {
            if (reply.dataLength == 0) {
                reply_[kMessageHeaderLength] = 0;
                reply.dataLength = 1;
                replyLength = kMessageHeaderLength + 1;
            } else {
                reply.dataLength = static_cast<std::uint16_t>(reply.dataLength - 1);
                replyLength -= 1;
            }
            break;
        }
        case Fault::ShortReply:
            shortReply = true;
            break;
        case Fault::SlowReply:
            due += rule->delay;
            break;
        case Fault::ErrorStatus:
            break;
        }
    }
    if (replyLength > 0) reply.Encode(reply_.get());
    due = std::max(due, lastDue_);  // frames leave in order
    lastDue_ = due;

    if (replyLength > 0) {
        SendChatter(due);
        if (shortReply) {
            Frame frame{};
            frame[0] = FRAME_SHORT;
            std::memcpy(&frame[1], reply_.get(), std::min(replyLength, kPayload));
            reply.kind = MSG_SHORT_REPLY;
            reply.target = rule->status;  // status byte 1
            reply.Encode(&frame[1]);
            QueueFrame(frame, due);
        } else {
            SendMessage(reply_.get(), replyLength, due);
        }
        ++counters_.replies;
    }
    if (leaveFor) Leave(due + options_.delays.leave, leaveFor, returnMode, "mode switch or restart");
}

std::size_t SimulatedDevice::StatusReply(const std::uint8_t* request, std::uint8_t status) {
    const MessageHeader asked = MessageHeader::Decode(request);
    MessageHeader reply;
    reply.kind = ReplyKindFor(asked.kind);
    reply.code = asked.code;
    reply.target = status;  // status byte 1
    reply.Encode(reply_.get());
    return kMessageHeaderLength;
}

std::size_t SimulatedDevice::OkReply(const std::uint8_t* request, std::uint8_t value, const std::uint8_t* data,
                                     std::uint16_t dataLength) {
    const MessageHeader asked = MessageHeader::Decode(request);
    MessageHeader reply;
    reply.kind = ReplyKindFor(asked.kind);
    reply.code = asked.code;
    reply.value = value;
    reply.dataLength = dataLength;
    reply.Encode(reply_.get());
    if (dataLength > 0) std::memcpy(reply_.get() + kMessageHeaderLength, data, dataLength);
    return reply.MessageLength();
}

std::size_t SimulatedDevice::Answer(const std::uint8_t* request, std::size_t length, std::optional<Ms>& leaveFor,
                                    Mode& returnMode) {
    const MessageHeader header = MessageHeader::Decode(request);
    const std::uint8_t kind = header.kind;
    const std::uint16_t code = header.code;
    const std::uint8_t value = header.value;
    const std::size_t dataLength = header.dataLength;
    if (header.MessageLength() > length) return StatusReply(request, STATUS_BAD_ARGUMENT);  // cut short

    if (code == CODE_MODE && kind == MSG_SET) {
        if (value == 0 && mode_ == Mode::Normal) {
            leaveFor = options_.delays.modeSwitch;
            returnMode = Mode::Update;
        } else if (value == 1 && mode_ == Mode::Update) {
            leaveFor = options_.delays.modeSwitch;
            returnMode = Mode::Normal;
        }
        return OkReply(request, 0, nullptr, 0);
    }
    if (code == CODE_MODE && kind == MSG_GET) {
        return OkReply(request, mode_ == Mode::Normal ? 1 : 0, nullptr, 0);
    }
    if (code == CODE_VERSION && kind == MSG_GET) {
        if (value > 3) return StatusReply(request, STATUS_BAD_ARGUMENT);
        std::uint8_t text[16] = {};
        const std::string& version = versions_[value];
        std::memcpy(text, version.data(), std::min<std::size_t>(version.size(), sizeof text));
        return OkReply(request, 0, text, sizeof text);
    }
    if (code == CODE_FWUP_STATUS && kind == MSG_SET) {
        return OkReply(request, 0, &fwupResult_, 1);
    }
    if ((code == CODE_FU_SETINFO || code == CODE_FU_FWLOAD || code == CODE_FU_WRITEFW) && kind == MSG_SET) {
        if (code == CODE_FU_SETINFO) ++counters_.setInfo;
        if (code == CODE_FU_FWLOAD) ++counters_.fwLoad;
        if (code == CODE_FU_WRITEFW) ++counters_.writeFw;
        if (mode_ != Mode::Update) return StatusReply(request, STATUS_SEQUENCE);
        if (code == CODE_FU_SETINFO) {
            if (dataLength != 7) return StatusReply(request, STATUS_BAD_ARGUMENT);
            const std::uint8_t type = request[8];
            const std::uint32_t imageLength = ReadLe32(request + 9);
            if (type > 3 || imageLength < kImageHeaderSize || imageLength > kLargestImage) {
                return StatusReply(request, STATUS_BAD_ARGUMENT);
            }
            ResetTransfer();
            receiving_.assign(imageLength, 0);
            announced_ = true;
            announcedType_ = type;
            announcedLength_ = imageLength;
            announcedCrc_ = ReadLe16(request + 13);
            return OkReply(request, 0, nullptr, 0);
        }
        if (code == CODE_FU_FWLOAD) return AnswerLoad(request, length);
        return AnswerWrite(request, leaveFor, returnMode);
    }

    const std::size_t answered = AnswerCatalogueRequest(catalogue_, std::span<const std::uint8_t>(request, length),
                                                        std::span<std::uint8_t>(reply_.get(), kMessageCapacity));
    if (answered == 0 || answered > kMessageCapacity) return StatusReply(request, STATUS_UNKNOWN_REQUEST);
    return answered;
}

std::size_t SimulatedDevice::AnswerLoad(const std::uint8_t* request, std::size_t /*length*/) {
    static constexpr std::uint8_t kLoaded = 0;
    if (!announced_) return StatusReply(request, STATUS_SEQUENCE);
    const std::size_t dataLength = MessageHeader::Decode(request).dataLength;
    if (dataLength <= 6) return StatusReply(request, STATUS_BAD_ARGUMENT);
    const std::uint32_t n = static_cast<std::uint32_t>(dataLength - 6);
    const std::uint32_t offset = ReadLe32(request + 8);
    const std::uint16_t crc = ReadLe16(request + 12);
    if (Crc16(request + 14, n, 0) != crc) return StatusReply(request, STATUS_BLOCK_CRC);
    if (offset != committed_ || static_cast<std::uint64_t>(offset) + n > announcedLength_) {
        return StatusReply(request, STATUS_BLOCK_OFFSET);
    }
    std::memcpy(receiving_.data() + offset, request + 14, n);
    pendingLength_ = n;
    return OkReply(request, 0, &kLoaded, 1);
}

std::size_t SimulatedDevice::AnswerWrite(const std::uint8_t* request, std::optional<Ms>& leaveFor, Mode& returnMode) {
    if (!announced_ || pendingLength_ == 0) return StatusReply(request, STATUS_SEQUENCE);
    committed_ += pendingLength_;
    pendingLength_ = 0;
    if (committed_ < announcedLength_) return OkReply(request, 0, nullptr, 0);

    // The whole image is in: check it as the device would, then keep it.
    CFirmFile check;
    const ImageLoadResult result = check.Load(receiving_.data(), receiving_.size());
    const int type = announcedType_;
    if (result != LOAD_OK || check.GetType() != type || check.GetBodyCrc() != announcedCrc_) {
        Note("rejected a received image of type " + std::to_string(type) + ": " + LoadResultText(result));
        ResetTransfer();
        return StatusReply(request, STATUS_IMAGE_CHECK);
    }
    char version[8] = {};
    check.GetVersionText(version);
    versions_[type] = std::string(version, strnlen(version, sizeof version));
    images_[type] = std::move(receiving_);
    ResetTransfer();
    Note("stored an image of type " + std::to_string(type) + ", version " + versions_[type]);
    if (type == 0) {
        leaveFor = options_.delays.restart;
        returnMode = Mode::Update;
    }
    return OkReply(request, 0, nullptr, 0);
}

// ---------------------------------------------------------------------------
// State, settings, faults

bool SimulatedDevice::Present() const {
    std::lock_guard lock(mutex_);
    Advance(clock_.Now());
    return present_;
}

Mode SimulatedDevice::CurrentMode() const {
    std::lock_guard lock(mutex_);
    Advance(clock_.Now());
    return mode_;
}

std::int32_t SimulatedDevice::ProductId() const {
    std::lock_guard lock(mutex_);
    Advance(clock_.Now());
    return CurrentProductId();
}

std::vector<std::uint8_t> SimulatedDevice::Image(int type) const {
    std::lock_guard lock(mutex_);
    if (type < 0 || type > 3) return {};
    return images_[type];
}

std::array<std::vector<std::uint8_t>, 4> SimulatedDevice::Images() const {
    std::lock_guard lock(mutex_);
    return images_;
}

std::string SimulatedDevice::Version(int type) const {
    std::lock_guard lock(mutex_);
    if (type < 0 || type > 3) return {};
    return versions_[type];
}

Counters SimulatedDevice::GetCounters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

std::vector<std::string> SimulatedDevice::Log() const {
    std::lock_guard lock(mutex_);
    Advance(clock_.Now());
    return log_;
}

void SimulatedDevice::SetVersion(int type, std::string version) {
    std::lock_guard lock(mutex_);
    if (type >= 0 && type <= 3) versions_[type] = std::move(version);
}

void SimulatedDevice::SetDelays(const Delays& delays) {
    std::lock_guard lock(mutex_);
    options_.delays = delays;
}

Delays SimulatedDevice::GetDelays() const {
    std::lock_guard lock(mutex_);
    return options_.delays;
}

void SimulatedDevice::SetFwupResult(std::uint8_t result) {
    std::lock_guard lock(mutex_);
    fwupResult_ = result;
}

void SimulatedDevice::SetChatter(const Chatter& chatter) {
    std::lock_guard lock(mutex_);
    chatter_ = chatter;
}

void SimulatedDevice::AnswerBusy(int count) {
    std::lock_guard lock(mutex_);
    busyCount_ = std::max(0, count);
}

void SimulatedDevice::InjectFault(std::int32_t code, Fault fault, int count, std::uint8_t status, Ms delay) {
    std::lock_guard lock(mutex_);
    faults_.push_back(FaultRule{code, fault, count, status, delay});
}

void SimulatedDevice::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    busyCount_ = 0;
    unplugArmed_ = false;
}

void SimulatedDevice::UnplugAfterFrames(FrameDirection direction, int frames, std::optional<Ms> comeBackAfter) {
    std::lock_guard lock(mutex_);
    unplugArmed_ = true;
    unplugDirection_ = direction;
    unplugRemaining_ = std::max(0, frames);
    unplugComeBack_ = comeBackAfter;
}

void SimulatedDevice::Unplug(std::optional<Ms> comeBackAfter) {
    std::lock_guard lock(mutex_);
    const Ms now = clock_.Now();
    Advance(now);
    Leave(now, comeBackAfter, mode_, "unplugged");
}

void SimulatedDevice::Replug() {
    std::lock_guard lock(mutex_);
    if (present_) return;
    comesBack_ = true;
    returnAt_ = clock_.Now();
    Advance(returnAt_);
}

void SimulatedDevice::SendEvent(std::uint8_t kind, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    const Ms now = clock_.Now();
    Advance(now);
    Frame frame{};
    frame[0] = FRAME_SHORT;
    frame[1] = kind;
    if (kind == 3) {
        frame[2] = static_cast<std::uint8_t>(value >> 8);
        frame[3] = static_cast<std::uint8_t>(value);
    } else {
        frame[2] = static_cast<std::uint8_t>(value);
    }
    if (QueueFrame(frame, std::max(now, lastDue_))) ++counters_.eventsSent;
}

void SimulatedDevice::SendStream(std::uint8_t kind, std::string_view text) {
    std::lock_guard lock(mutex_);
    const Ms now = clock_.Now();
    Advance(now);
    SendStreamLocked(kind, text, std::max(now, lastDue_));
}

void SimulatedDevice::SendFrame(const Frame& frame) {
    std::lock_guard lock(mutex_);
    const Ms now = clock_.Now();
    Advance(now);
    QueueFrame(frame, std::max(now, lastDue_));
}

}  // namespace oskiva::sim
