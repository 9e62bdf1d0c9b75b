#include "devicelib/commands/tests/ScriptedTransport.h"

#include "devicelib/tests/ScriptedTransport.h"

#include <algorithm>
#include <charconv>

namespace oskiva::testing {

Bytes Hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::uint8_t value = 0;
        std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        bytes.push_back(value);
        i += 2;
    }
    return bytes;
}

Bytes Seq(std::uint8_t first, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes Reply(std::uint8_t kind, std::uint16_t code, std::uint8_t value, const Bytes& data) {
    return test::ReplyMessage(kind, code, 0, data, value);
}

std::vector<Frame> ShortReplyFrames(std::uint16_t code, std::uint8_t status) {
    Frame frame{};
    frame[0] = FRAME_SHORT;
    frame[1] = MSG_SHORT_REPLY;
    frame[2] = static_cast<std::uint8_t>(code & 0xFF);
    frame[3] = static_cast<std::uint8_t>(code >> 8);
    frame[5] = status;
    return {frame};
}

bool ScriptedTransport::WriteReport(const Frame& frame, int) {
    std::lock_guard lock(script_->mutex);
    if (script_->cancelled) return false;
    Bytes& message = script_->collecting;
    if (frame[0] == FRAME_REQUEST_FIRST) message.clear();
    message.insert(message.end(), frame.begin() + 1, frame.end());
    if (message.size() < 8) return true;
    const std::size_t length = 8 + static_cast<std::size_t>(message[6] | message[7] << 8);
    if (message.size() < length) return true;
    message.resize(length);
    script_->requests.push_back(message);
    if (script_->responder) {
        for (const Frame& reply : script_->responder(message)) script_->toHost.push_back(reply);
    }
    message.clear();
    script_->ready.notify_all();
    return true;
}

bool ScriptedTransport::ReadReport(Frame& frame) {
    std::unique_lock lock(script_->mutex);
    script_->readerWaiting = true;
    script_->ready.notify_all();
    script_->ready.wait(lock, [this] { return script_->cancelled || !script_->toHost.empty(); });
    script_->readerWaiting = false;
    if (script_->cancelled) return false;
    frame = script_->toHost.front();
    script_->toHost.pop_front();
    return true;
}

void ScriptedTransport::CancelRead() {
    std::lock_guard lock(script_->mutex);
    script_->cancelled = true;
    script_->ready.notify_all();
}

ScriptedRig::ScriptedRig(Responder responder, const Clock& clock) {
    script_->responder = std::move(responder);
    channel_ = DeviceChannel::CreateOver(std::make_unique<ScriptedTransport>(script_), nullptr, clock);
}

std::vector<Bytes> ScriptedRig::Requests() {
    std::lock_guard lock(script_->mutex);
    return script_->requests;
}

void ScriptedRig::ClearRequests() {
    std::lock_guard lock(script_->mutex);
    script_->requests.clear();
}

void ScriptedRig::Push(const Frame& frame) {
    std::lock_guard lock(script_->mutex);
    script_->toHost.push_back(frame);
    script_->ready.notify_all();
}

void ScriptedRig::WaitUntilHandled() {
    std::unique_lock lock(script_->mutex);
    script_->ready.wait(lock, [this] {
        return script_->cancelled || (script_->toHost.empty() && script_->readerWaiting);
    });
}

}  // namespace oskiva::testing
