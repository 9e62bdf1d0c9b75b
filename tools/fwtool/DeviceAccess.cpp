#include "tools/fwtool/DeviceAccess.h"

#include "tools/fwtool/Hex.h"
#include "devicelib/DeviceChannel.h"
#include "devicelib/transport/SystemDiscovery.h"

namespace oskiva::fwtool {

namespace {

// The n-th simulated device (from 1), with a serial number of its own.
sim::DeviceOptions SimulatedDeviceOptions(int n) {
    sim::DeviceOptions options;  // normal mode, versions older than the sample package
    options.serialNumber = "SIM" + std::to_string(1000 + n).substr(1);
    // Like a real device, it finishes answering before it resets and leaves the bus.
    options.delays.leave = Clock::Ms(300);
    return options;
}

}  // namespace

std::unique_ptr<DeviceAccess> DeviceAccess::Open(const ToolOptions& options, ToolEnvironment& environment,
                                                 Console& console, std::string& error) {
    std::unique_ptr<DeviceAccess> access(new DeviceAccess());
    access->console_ = &console;
    access->diagnostics_.console = &console;

    double speed = 1.0;
    if (options.replayFile) {
        access->replay_ = ReplayDiscovery::Load(*options.replayFile, error);
        if (!access->replay_) return nullptr;
        speed = access->replay_->Speed();
    } else if (options.simulate) {
        speed = options.speed.value_or(environment.simulateSpeed);
    }
    if (speed != 1.0) access->ownClock_ = std::make_unique<ScaledClock>(speed);
    access->clock_ = access->ownClock_ ? access->ownClock_.get() : &RealClock();
    const bool realBus = !options.replayFile && !options.simulate;
    if (realBus && environment.busClock != nullptr) access->clock_ = environment.busClock;

    DeviceDiscovery* base = nullptr;
    if (access->replay_) {
        access->replay_->Start(*access->clock_);
        base = access->replay_.get();
    } else if (options.simulate) {
        access->simulatedBus_ = std::make_unique<sim::SimulatedBus>(*access->clock_);
        for (int n = 1; n <= options.simulatedDevices; ++n) {
            sim::SimulatedDevice& device = access->simulatedBus_->Attach(SimulatedDeviceOptions(n));
            if (environment.prepareSimulatedDevice) environment.prepareSimulatedDevice(device);
        }
        if (environment.prepareSimulatedBus) environment.prepareSimulatedBus(*access->simulatedBus_);
        base = access->simulatedBus_.get();
    } else {
        access->bus_ = environment.openBus ? environment.openBus()
                                           : OpenSystemDiscovery(&access->diagnostics_);
        base = access->bus_.get();
    }

    // The recording holds the whole bus as the tool saw it (what it listed,
    // every device it opened and where), so a replay chooses the same device.
    if (options.recordFile) {
        access->recorder_ =
            ConversationRecorder::Create(*options.recordFile, *access->clock_, speed, options.commandLine, error);
        if (!access->recorder_) return nullptr;
        access->recording_ = std::make_unique<RecordingDiscovery>(*base, *access->recorder_);
        base = access->recording_.get();
    }
    if (options.command != Command::List && !options.all) base = &access->ChooseDevice(*base, options.device);
    if (options.trace) {
        DeviceAccess* self = access.get();
        access->tracing_ = std::make_unique<TracingDiscovery>(
            *base, [self](FrameDirection direction, const Frame& frame) { self->TraceFrame(direction, frame); });
        base = access->tracing_.get();
    }
    access->top_ = base;
    return access;
}

DeviceAccess::~DeviceAccess() = default;

DeviceDiscovery& DeviceAccess::ChooseDevice(DeviceDiscovery& bus, const std::optional<std::string>& address) {
    std::string chosen;
    if (address) {
        chosen = *address;
    } else {
        const auto attached = ListDevices(bus);
        if (attached.size() < 2) return bus;
        chosen = attached.front().address;
        console_->Err("oskiva-fwtool: " + std::to_string(attached.size()) + " devices attached; using the first, " +
                      Printable(chosen) + " (choose one with --device)\n");
    }
    chosen_ = std::make_unique<AddressedDiscovery>(bus, chosen);
    return *chosen_;
}

void DeviceAccess::TraceFrame(FrameDirection direction, const Frame& frame) {
    console_->Err(std::string(direction == FrameDirection::ToDevice ? "> " : "< ") + FormatHex(frame) + "\n");
}

std::string DeviceAccess::Finish(int exitCode) {
    std::string error;
    if (replay_) {
        replay_->CheckComplete();
        if (replay_->Diverged()) error = replay_->Divergence();
    }
    if (recorder_) {
        const std::string recordingError = recorder_->End(exitCode);
        if (error.empty()) error = recordingError;
    }
    return error;
}

}  // namespace oskiva::fwtool
