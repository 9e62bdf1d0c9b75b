// --record: the whole conversation with the device as JSON lines. Every
// discovery result, every frame each way and every loss of the device, each
// with its time offset on the tool's clock, in the order they happened:
//
//   {"op":"start","format":"oskiva-fwtool conversation","version":1,"speed":1,"args":[...]}
//   {"op":"open","t":201,"vid":7531,"pid":3841,"in":64,"out":64,"index":0,"conn":0}
//   {"op":"open","t":201,"vid":7531,"pid":3842,"in":64,"out":64,"index":0}   (nothing found)
//   {"op":"write","t":230,"conn":1,"frame":"8002..."}   (logged before it goes out)
//   {"op":"write-failed","t":230,"conn":1}               (the write before it failed)
//   {"op":"read","t":231,"conn":1,"frame":"8303..."}
//   {"op":"gone","t":640,"conn":1}                       (a read failed: the device left)
//   {"op":"interrupt","t":8990}                          (the user interrupted the tool)
//   {"op":"end","t":9000,"exit":0}
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "devicelib/Clock.h"
#include "devicelib/Transport.h"

namespace oskiva::fwtool {

inline constexpr const char* kConversationFormat = "oskiva-fwtool conversation";
inline constexpr int kConversationVersion = 1;

// How a transport was asked for: the arguments of DeviceDiscovery::Open.
struct OpenKey {
    std::int32_t vendorId = 0;
    std::int32_t productId = 0;
    std::int32_t inputLength = 0;
    std::int32_t outputLength = 0;
    std::int32_t index = 0;

    bool operator==(const OpenKey&) const = default;
};

class ConversationRecorder {
public:
    // Creates (truncates) `path`; nothing and `error` set when it cannot.
    // `speed` is how much faster than real time `clock` runs.
    static std::unique_ptr<ConversationRecorder> Create(const std::string& path, const Clock& clock, double speed,
                                                        std::span<const std::string> args, std::string& error);

    // Records an Open and its outcome; returns the new connection's number
    // (or -1 when nothing was opened).
    int Open(const OpenKey& key, bool opened);
    void Write(int connection, const Frame& frame);
    void WriteFailed(int connection);
    void Read(int connection, const Frame& frame);
    void Gone(int connection);
    // The user interrupted the tool (monitor ends on it): part of what a
    // replay must reproduce.
    void Interrupt();
    // The last line; flushes. False when the file could not be written.
    bool End(int exitCode);

private:
    ConversationRecorder(const Clock& clock, std::ofstream file);
    void Line(nlohmann::ordered_json entry);

    const Clock& clock_;
    const Clock::Ms start_;
    std::mutex mutex_;
    std::ofstream file_;
    int connections_ = 0;
};

// Records every Open of the wrapped discovery and every frame of the
// transports it opens.
class RecordingDiscovery final : public DeviceDiscovery {
public:
    RecordingDiscovery(DeviceDiscovery& inner, ConversationRecorder& recorder) : inner_(inner), recorder_(recorder) {}

    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override;

private:
    DeviceDiscovery& inner_;
    ConversationRecorder& recorder_;
};

}  // namespace oskiva::fwtool
