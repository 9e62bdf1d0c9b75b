// --replay: a recorded conversation (Conversation.h) in place of the bus. The
// recording answers every Open and every read; every frame the tool writes
// must be the one the recording has it write next on that connection. The
// first frame that differs stops the replay: from then on every Open finds
// nothing and every read and write fails, and Divergence() names the frame.
//
// Time follows the recording. Each frame the tool consumes pins the recorded
// time to the replay's clock; a read is delivered once its recorded time has
// come and every frame recorded before it has been consumed, and an Open is
// answered by the last recorded Open of the same arguments at that point. So
// the device leaves and comes back, and answers late, as it did. A List, and
// an OpenAt by address, are answered the same way; a recording without them
// (format version 1) lists nothing and opens nothing by address.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fwtool/Conversation.h"
#include "devicelib/Clock.h"
#include "devicelib/Transport.h"

namespace oskiva::fwtool {

class ReplayState;

class ReplayDiscovery final : public DeviceDiscovery {
public:
    // Reads the recording; nothing, and `error` naming the line, when the file
    // cannot be read or is not a recording. Its content is untrusted.
    static std::unique_ptr<ReplayDiscovery> Load(const std::string& path, std::string& error);
    // The same for a recording already in memory; `name` stands for the file.
    static std::unique_ptr<ReplayDiscovery> FromText(std::string_view text, const std::string& name,
                                                     std::string& error);
    ~ReplayDiscovery() override;

    // How much faster than real time the recording's clock ran.
    double Speed() const;
    // Starts the recorded timeline on `clock`, which must outlive the object.
    // Call once, before the first Open.
    void Start(const Clock& clock);

    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override;
    std::vector<FoundInterface> List(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                     std::int32_t outputLength) override;
    std::unique_ptr<ReportTransport> OpenAt(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                            std::int32_t outputLength, const std::string& address) override;

    // True once the replay has reached the point where the recorded run was
    // interrupted by its user: every frame recorded before the interrupt has
    // been consumed and its time has come.
    bool Interrupted() const;
    // For a command that looks for an interrupt at one point only: when every
    // frame recorded before the interrupt has been consumed, waits for its
    // time and returns true; false at once otherwise.
    bool AwaitInterrupt();

    bool Diverged() const;
    std::string Divergence() const;
    // Once the command has closed its connections: a frame that the
    // recording has the tool write, but that it never wrote, is a divergence.
    void CheckComplete();

private:
    explicit ReplayDiscovery(std::shared_ptr<ReplayState> state);
    static std::unique_ptr<ReplayDiscovery> Loaded(const std::optional<Conversation>& conversation,
                                                   const std::string& path);
    // A transport for an Open or OpenAt asked with `key`, when the recording
    // has it find one at this point.
    std::unique_ptr<ReportTransport> Answer(const OpenKey& key);

    std::shared_ptr<ReplayState> state_;
};

}  // namespace oskiva::fwtool
