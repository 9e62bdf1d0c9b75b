// The commands of oskiva-fwtool and what they share: the parsed options, the
// two streams, the JSON result, and the device access, opened on first use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/fwtool/DeviceAccess.h"
#include "tools/fwtool/FwTool.h"
#include "tools/fwtool/Options.h"
#include "tools/fwtool/Output.h"
#include "updater/app/UiLanguage.h"
#include "updater/app/Versions.h"
#include "updater/control/DeviceCommApp.h"
#include "updater/control/PostedMessageQueue.h"

namespace oskiva::fwtool {

class CommandContext {
public:
    CommandContext(const ToolOptions& options, ToolEnvironment& environment, Console& console, UiLanguage language)
        : options_(options), environment_(environment), console_(console), language_(language) {}

    const ToolOptions& Options() const { return options_; }
    Console& GetConsole() { return console_; }
    UiLanguage Language() const { return language_; }
    bool Json() const { return options_.json; }
    bool Interrupted() const { return environment_.interrupted != nullptr && environment_.interrupted->load(); }
    // From now on an interrupt sets Interrupted() instead of ending the process.
    void CatchInterrupts() { CatchSignals(SignalHandling::Interrupts); }
    // From now on no signal that a terminal, a pipe or a user sends ends the
    // process: an interrupt sets Interrupted(), output to a closed pipe fails.
    void HoldEndingSignals() { CatchSignals(SignalHandling::HoldForUpdate); }

    // The result document of --json.
    nlohmann::ordered_json& Result() { return result_; }

    // The command's report (tables, versions): standard output, but not with --json.
    void Report(std::string_view text) {
        if (!Json()) console_.Out(text);
    }
    // What happens meanwhile (device states, progress): standard output, or
    // standard error with --json, so standard output stays one document.
    void Narrate(std::string_view text) {
        if (Json()) {
            console_.Err(text);
        } else {
            console_.Out(text);
        }
    }

    // Reports a failure on standard error and in the result; returns `exitCode`.
    int Fail(int exitCode, const std::string& message);

    // The bus, simulated device or replay; opened on first use. Nothing when
    // it cannot be opened (the failure is reported; the command ends with 1).
    DeviceAccess* Device();
    // Ends the device access after the command: the recording is closed and
    // the replay checked; a divergence turns the exit code into 1.
    int FinishDevice(int exitCode);

private:
    void CatchSignals(SignalHandling handling) {
        if (environment_.catchSignals) environment_.catchSignals(handling);
    }

    const ToolOptions& options_;
    ToolEnvironment& environment_;
    Console& console_;
    const UiLanguage language_;
    nlohmann::ordered_json result_ = nlohmann::ordered_json::object();
    std::unique_ptr<DeviceAccess> device_;
    bool deviceFailed_ = false;
};

// One connection to the device that a command opens itself: the probe, then
// the connection under the identity it found. Device events are posted to
// the queue (nobody reads them here).
class DirectConnection {
public:
    // Both must outlive the connection.
    DirectConnection(DeviceDiscovery& discovery, const Clock& clock);
    ~DirectConnection();
    DirectConnection(const DirectConnection&) = delete;
    DirectConnection& operator=(const DirectConnection&) = delete;

    // Probes and opens; DETECT_NONE when no device is there or it cannot be opened.
    DetectResult Open();
    CDeviceCommApp& Connection() { return connection_; }

private:
    DeviceDiscovery& discovery_;
    PostedMessageQueue messages_;
    CDeviceCommApp connection_;
};

// The device's four version texts through the connection, as the main
// window reads them: a device that asks to be asked again ("busy") is asked
// again a second later, a few times; a type it does not answer is "---".
VersionTexts ReadDeviceVersions(CDeviceCommApp& connection, const Clock& clock);
nlohmann::ordered_json VersionsJson(const VersionTexts& versions);
std::string VersionsLine(const VersionTexts& versions);

// "none", "normal", "update".
const char* DetectName(DetectResult state);

int RunDetect(CommandContext& context);
int RunList(CommandContext& context);
int RunVersions(CommandContext& context);
int RunPackage(CommandContext& context);
int RunUpdate(CommandContext& context);
int RunRequest(CommandContext& context);
int RunRaw(CommandContext& context);
int RunMonitor(CommandContext& context);

}  // namespace oskiva::fwtool
