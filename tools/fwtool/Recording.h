// --record: the whole conversation with the device, in the format of
// Conversation.h, written as it happens.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/Transport.h"
#include "tools/fwtool/Conversation.h"

namespace oskiva::fwtool {

class ConversationRecorder {
public:
    // Creates (truncates) `path` and writes the start line; nothing and
    // `error` set when it cannot. `speed` is how much faster than real time
    // `clock` runs.
    static std::unique_ptr<ConversationRecorder> Create(const std::string& path, const Clock& clock, double speed,
                                                        std::span<const std::string> args, std::string& error);

    // Records an Open or OpenAt and its outcome, with the address of what it
    // opened when known; returns the new connection's number (or -1 when
    // nothing was opened).
    int Open(const OpenKey& key, bool opened, std::optional<std::string> address);
    // Records a List and what it found.
    void List(const OpenKey& key, const std::vector<FoundInterface>& found);
    void Write(int connection, const Frame& frame);
    void WriteFailed(int connection);
    void Read(int connection, const Frame& frame);
    void Gone(int connection);
    // The user interrupted the tool: part of what a replay must reproduce.
    void Interrupt();
    // The last line. Returns why the recording could not be written, or
    // nothing when every line was.
    std::string End(int exitCode);

private:
    ConversationRecorder(const Clock& clock, std::unique_ptr<ConversationWriter> writer);
    void Line(ConversationEntry entry);

    const Clock& clock_;
    const Clock::Ms start_;
    std::mutex mutex_;
    std::unique_ptr<ConversationWriter> writer_;
    int connections_ = 0;
};

// Records every List, Open and OpenAt of the wrapped discovery and every
// frame of the transports it opens.
class RecordingDiscovery final : public DeviceDiscovery {
public:
    RecordingDiscovery(DeviceDiscovery& inner, ConversationRecorder& recorder) : inner_(inner), recorder_(recorder) {}

    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override;
    std::vector<FoundInterface> List(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                     std::int32_t outputLength) override;
    std::unique_ptr<ReportTransport> OpenAt(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                            std::int32_t outputLength, const std::string& address) override;

private:
    std::unique_ptr<ReportTransport> Recorded(std::unique_ptr<ReportTransport> transport, const OpenKey& key,
                                              std::optional<std::string> address);

    DeviceDiscovery& inner_;
    ConversationRecorder& recorder_;
};

}  // namespace oskiva::fwtool
