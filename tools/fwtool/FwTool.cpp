#include "tools/fwtool/FwTool.h"

#include <thread>

#include "tools/fwtool/Commands.h"
#include "tools/fwtool/Hex.h"
#include "updater/firmware/Image.h"

namespace oskiva::fwtool {

namespace {

constexpr WindowHandle kNoWindow = 1;  // where device events go when nobody shows them
constexpr int kBusyRetries = 10;
constexpr Clock::Ms kBusyRetryDelay{1000};

const char* CommandName(Command command) {
    switch (command) {
    case Command::Detect: return "detect";
    case Command::List: return "list";
    case Command::Versions: return "versions";
    case Command::Package: return "package";
    case Command::Update: return "update";
    case Command::Request: return "request";
    case Command::Raw: return "raw";
    case Command::Monitor: return "monitor";
    }
    return "?";
}

int RunCommand(CommandContext& context) {
    switch (context.Options().command) {
    case Command::Detect: return RunDetect(context);
    case Command::List: return RunList(context);
    case Command::Versions: return RunVersions(context);
    case Command::Package: return RunPackage(context);
    case Command::Update: return RunUpdate(context);
    case Command::Request: return RunRequest(context);
    case Command::Raw: return RunRaw(context);
    case Command::Monitor: return RunMonitor(context);
    }
    return kExitUsage;
}

// Device texts are untrusted bytes: invalid UTF-8 is replaced, never thrown over.
std::string Dump(const nlohmann::ordered_json& document) {
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

int CommandContext::Fail(int exitCode, const std::string& message) {
    console_.Err("oskiva-fwtool: " + message + "\n");
    if (!result_.contains("error")) result_["error"] = message;
    return exitCode;
}

DeviceAccess* CommandContext::Device() {
    if (device_ || deviceFailed_) return device_.get();
    std::string error;
    device_ = DeviceAccess::Open(options_, environment_, console_, error);
    if (!device_) {
        deviceFailed_ = true;
        Fail(kExitFailed, error);
    }
    return device_.get();
}

int CommandContext::FinishDevice(int exitCode) {
    if (!device_) return deviceFailed_ ? kExitFailed : exitCode;
    const std::string error = device_->Finish(exitCode);
    device_.reset();
    if (error.empty()) return exitCode;
    result_["error"] = error;  // the divergence is the cause of whatever failed
    console_.Err("oskiva-fwtool: " + error + "\n");
    return kExitFailed;
}

DirectConnection::DirectConnection(DeviceDiscovery& discovery, const Clock& clock)
    : discovery_(discovery), connection_(discovery, messages_, kNoWindow, clock) {}

DirectConnection::~DirectConnection() {
    connection_.SetReady(false);
    connection_.Close();
}

DetectResult DirectConnection::Open() {
    const DetectResult state = DetectDevice(discovery_);
    if (state == DETECT_NONE) return DETECT_NONE;
    return connection_.Open(state) == 1 ? state : DETECT_NONE;
}

VersionTexts ReadDeviceVersions(CDeviceCommApp& connection, const Clock& clock) {
    VersionTexts versions;
    for (const ImageTypeInfo& info : kImageTypes) {
        std::array<char, 5> text{};
        int result = connection.GetVersion(info.type, text);
        for (int retry = 0; result == VERSION_RETRY && retry < kBusyRetries; ++retry) {
            clock.SleepFor(kBusyRetryDelay);
            result = connection.GetVersion(info.type, text);
        }
        versions[static_cast<std::size_t>(info.type)] = result == VERSION_OK ? std::string(text.data()) : "---";
    }
    return versions;
}

nlohmann::ordered_json VersionsJson(const VersionTexts& versions) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const ImageTypeInfo& info : kImageTypes) {
        object[std::string(info.label)] = versions[static_cast<std::size_t>(info.type)];
    }
    return object;
}

std::string VersionsLine(const VersionTexts& versions) {
    std::string line;
    for (const ImageTypeInfo& info : kImageTypes) {
        if (!line.empty()) line += "  ";
        line += std::string(info.label) + " " + Printable(versions[static_cast<std::size_t>(info.type)]);
    }
    return line;
}

const char* DetectName(DetectResult state) {
    switch (state) {
    case DETECT_NORMAL: return "normal";
    case DETECT_UPDATE: return "update";
    default: return "none";
    }
}

int RunFwTool(std::span<const std::string> args, ToolEnvironment& environment) {
    Console console(*environment.out, *environment.err, environment.outIsTerminal, environment.errIsTerminal);
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.options) {
        console.Err("oskiva-fwtool: " + parsed.error + "\n" + kUsageText);
        return kExitUsage;
    }
    const ToolOptions& options = *parsed.options;
    if (options.help) {
        console.Out(kUsageText);
        return kExitOk;
    }

    const UiLanguage language =
        environment.language ? *environment.language : LanguageFromLocaleId(UserDefaultLocaleId());
    CommandContext context(options, environment, console, language);
    context.Result()["command"] = CommandName(options.command);
    const int exitCode = context.FinishDevice(RunCommand(context));
    if (options.json) {
        context.Result()["exitCode"] = exitCode;
        console.Out(Dump(context.Result()) + "\n");
    }
    return exitCode;
}

}  // namespace oskiva::fwtool
