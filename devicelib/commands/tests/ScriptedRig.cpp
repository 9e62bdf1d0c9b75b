#include "devicelib/commands/tests/ScriptedRig.h"

#include <algorithm>
#include <charconv>

namespace oskiva::test {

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

ScriptedRig::ScriptedRig(Responder responder, const Clock& clock) : responder_(std::move(responder)) {
    link_->SetResponder([this](const Frame& frame) { OnFrameWritten(frame); });
    channel_ = DeviceChannel::CreateOver(std::make_unique<ScriptedTransport>(link_), nullptr, clock);
}

void ScriptedRig::OnFrameWritten(const Frame& frame) {
    const std::span<const std::uint8_t> collected = collector_.Feed(frame);
    if (collected.empty()) return;
    const Bytes request(collected.begin(),
                        collected.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(collected.size(), DeclaredMessageLength(collected.data()))));
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    if (responder_) link_->Push(responder_(request));
}

std::vector<Bytes> ScriptedRig::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedRig::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace oskiva::test
