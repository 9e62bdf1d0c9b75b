// oskiva-fwtool as a library: the whole tool behind one entry point, so the
// tests run its commands in-process with their own sinks, clock speed and
// simulated device, and the program (main.cpp) only supplies the real ones.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tools/fwtool/Output.h"
#include "updater/app/UiLanguage.h"
#include "devicelib/Clock.h"
#include "devicelib/Transport.h"

namespace oskiva::sim {
class SimulatedBus;
class SimulatedDevice;
}

namespace oskiva::fwtool {

// Exit codes, as administrators know them from other firmware tools.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // the device or the package failed
inline constexpr int kExitNothingToDo = 2;  // no update needed and no --yes
inline constexpr int kExitNoDevice = 3;
inline constexpr int kExitUsage = 64;

// --simulate runs the simulated device and the tool on a clock this many
// times faster than real time: a whole update of the embedded package takes
// a few seconds instead of about fifteen, slow enough to watch the bar.
inline constexpr double kSimulateSpeed = 5.0;

// The signals a command handles itself.
enum class SignalHandling {
    // SIGINT and SIGTERM: monitor ends cleanly on them.
    Interrupts,
    // Also SIGHUP and SIGQUIT, and SIGPIPE is ignored, so that a write to a
    // closed pipe fails instead: once an update has begun it runs to its end,
    // whatever becomes of the terminal or of the reader of the output.
    HoldForUpdate,
};

struct ToolEnvironment {
    TextSink* out = nullptr;  // standard output
    TextSink* err = nullptr;  // standard error
    bool outIsTerminal = false;
    bool errIsTerminal = false;

    // The language of the result texts; the user's locale when not set.
    std::optional<UiLanguage> language;

    // The clock speed-up of --simulate; tests run much faster.
    double simulateSpeed = kSimulateSpeed;
    // Called with the simulated device once it is on the bus, before the
    // command runs (tests inject faults or chatter here).
    // With --simulate=N, called for each device, then once with the whole bus.
    std::function<void(sim::SimulatedDevice&)> prepareSimulatedDevice;
    std::function<void(sim::SimulatedBus&)> prepareSimulatedBus;
    // The real bus; the Linux hidraw discovery when not set.
    std::function<std::unique_ptr<DeviceDiscovery>()> openBus;
    // The clock that bus runs on; the real clock when not set (tests hand a
    // simulated bus of their own on a fast clock).
    const Clock* busClock = nullptr;

    // Set (by a signal handler or a test) when the user interrupts; polled.
    const std::atomic<bool>* interrupted = nullptr;
    // Called by the commands that handle signals themselves, before they
    // start: the program then catches them into `interrupted` instead of dying.
    std::function<void(SignalHandling)> catchSignals;
};

// Runs the tool with `args` (without the program name); returns its exit code.
int RunFwTool(std::span<const std::string> args, ToolEnvironment& environment);

}  // namespace oskiva::fwtool
