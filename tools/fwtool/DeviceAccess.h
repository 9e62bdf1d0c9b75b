// What the commands talk to: the USB bus, the simulated device or a replayed
// recording, optionally recorded (--record) and traced (--trace), with the
// clock that goes with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/fwtool/FwTool.h"
#include "tools/fwtool/Options.h"
#include "tools/fwtool/Recording.h"
#include "tools/fwtool/Replay.h"
#include "devicelib/AddressedDiscovery.h"
#include "devicelib/Clock.h"
#include "devicelib/Diagnostics.h"
#include "devicelib/TracingTransport.h"
#include "devicesim/SimulatedBus.h"

namespace oskiva::fwtool {

class DeviceAccess {
public:
    // Nothing, with `error` set, when the recording cannot be created or the
    // replay cannot be read.
    static std::unique_ptr<DeviceAccess> Open(const ToolOptions& options, ToolEnvironment& environment,
                                              Console& console, std::string& error);
    ~DeviceAccess();
    DeviceAccess(const DeviceAccess&) = delete;
    DeviceAccess& operator=(const DeviceAccess&) = delete;

    DeviceDiscovery& Discovery() { return *top_; }
    // Where the device library writes its diagnostic lines (a failed
    // transfer, a node the user may not open): standard error, so that
    // standard output carries the tool's results alone.
    DiagnosticSink& Diagnostics() { return diagnostics_; }
    const Clock& GetClock() const { return *clock_; }

    // True once a replay has met a frame that differs; the commands stop early.
    bool Diverged() const { return replay_ && replay_->Diverged(); }

    // The user interrupted the command: recorded, so a replay ends there too.
    void NoteInterrupt() {
        if (recorder_) recorder_->Interrupt();
    }
    // A replay has reached the point where the recorded run was interrupted.
    bool ReplayInterrupted() const { return replay_ && replay_->Interrupted(); }
    // The same at the one point where a command looks for an interrupt: a
    // recorded interrupt that is due next is waited for.
    bool AwaitReplayInterrupt() { return replay_ && replay_->AwaitInterrupt(); }

    // After the command, with everything it opened closed: ends the recording
    // and checks the replay. Returns the error to report (empty when none).
    std::string Finish(int exitCode);

private:
    DeviceAccess() = default;
    // The device the command talks to: the one at `address`, or, when none is
    // named and several are attached, the first of them (said on standard
    // error). Pinned to its address, the command follows that device through
    // its mode switches, where the first device found could become another.
    DeviceDiscovery& ChooseDevice(DeviceDiscovery& bus, const std::optional<std::string>& address);
    void TraceFrame(FrameDirection direction, const Frame& frame);

    // The library's lines go through the console, so they never cut into the
    // tool's own lines on standard error.
    class ErrDiagnostics final : public DiagnosticSink {
    public:
        void Line(std::string_view text) override {
            if (console != nullptr) console->Err(text);
        }
        Console* console = nullptr;
    };

    Console* console_ = nullptr;
    ErrDiagnostics diagnostics_;  // before the bus, which writes to it
    std::unique_ptr<Clock> ownClock_;
    const Clock* clock_ = nullptr;
    std::unique_ptr<sim::SimulatedBus> simulatedBus_;
    std::unique_ptr<DeviceDiscovery> bus_;
    std::unique_ptr<AddressedDiscovery> chosen_;
    std::unique_ptr<ReplayDiscovery> replay_;
    std::unique_ptr<ConversationRecorder> recorder_;
    std::unique_ptr<RecordingDiscovery> recording_;
    std::unique_ptr<TracingDiscovery> tracing_;
    DeviceDiscovery* top_ = nullptr;
};

}  // namespace oskiva::fwtool
