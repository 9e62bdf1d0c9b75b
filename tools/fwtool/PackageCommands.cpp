// package and update: the firmware package, checked image by image, and the
// whole update through the same watcher, connection and updater as the dialog.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/fwtool/Commands.h"
#include "tools/fwtool/Hex.h"
#include "tools/fwtool/InputFile.h"
#include "updater/app/TextIds.h"
#include "updater/app/UiStrings.h"
#include "updater/control/UpdateHost.h"
#include "devicelib/AddressedDiscovery.h"
#include "devicelib/FirmwareTransfer.h"
#include "updater/firmware/Package.h"
#include "updater/res/Resources.h"

namespace oskiva::fwtool {

namespace {

// Far beyond four images of any device; a larger file is refused unread.
constexpr std::size_t kLargestPackage = 64u << 20;

constexpr Clock::Ms kDeviceWait{10000};       // for the device to show up before an update
constexpr Clock::Ms kDeviceBackWait{30000};   // for it to come back in normal mode after one
constexpr Clock::Ms kWaitSlice{200};

struct PackageSource {
    std::vector<std::uint8_t> owned;  // a file's bytes
    std::span<const std::uint8_t> bytes;
    std::string name;
};

// The package file is data: opened for reading only, its bytes checked before use.
std::optional<PackageSource> LoadPackage(CommandContext& context) {
    PackageSource source;
    const std::optional<std::string>& file = context.Options().packageFile;
    if (!file) {
        const auto embedded = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
        if (!embedded) {
            context.Fail(kExitFailed, "the program carries no firmware package");
            return std::nullopt;
        }
        source.bytes = *embedded;
        source.name = "embedded";
        return source;
    }
    std::string reason;
    auto bytes = ReadInputFile(*file, kLargestPackage, reason);
    if (!bytes) {
        context.Fail(kExitFailed, "cannot read the package " + Printable(*file) + ": " + reason);
        return std::nullopt;
    }
    source.owned = std::move(*bytes);
    source.bytes = source.owned;
    source.name = *file;
    return source;
}

std::string TypeLabel(ImageType type) {
    const std::string_view label = ImageTypeLabel(type);
    return label.empty() ? "?" : std::string(label);
}

// The first thing wrong with the package, naming the image, or nothing.
std::optional<std::string> FirstProblem(const PackageWalk& walk) {
    for (std::size_t i = 0; i < walk.images.size(); ++i) {
        const PackageImage& image = walk.images[i];
        if (image.check == LOAD_OK) continue;
        return "image " + std::to_string(i + 1) + " (" + TypeLabel(image.type) + " " + Printable(image.headerVersion) +
               " at offset " + std::to_string(image.offset) + ") fails its check: " + LoadResultText(image.check) +
               " (" + StatusName(LoadResultToStatus(image.check)) + ")";
    }
    if (walk.end != WalkEnd::EndOfPackage) {
        return "image " + std::to_string(walk.images.size() + 1) + " at offset " + std::to_string(walk.endOffset) +
               " is not an image: " + WalkEndText(walk.end) + " (" + StatusName(RES_BAD_IMAGE) + ")";
    }
    if (walk.images.empty()) return std::string("the package holds no image (") + StatusName(RES_BAD_IMAGE) + ")";
    return std::nullopt;
}

nlohmann::ordered_json PackageJson(const PackageSource& source, const PackageWalk& walk) {
    nlohmann::ordered_json images = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < walk.images.size(); ++i) {
        const PackageImage& image = walk.images[i];
        images.push_back({{"index", i + 1},
                          {"offset", image.offset},
                          {"type", TypeLabel(image.type)},
                          {"version", image.headerVersion},
                          {"length", image.totalLength},
                          {"bodyCrc", image.bodyCrc},
                          {"check", LoadResultText(image.check)},
                          {"ok", image.check == LOAD_OK}});
    }
    return {{"source", source.name}, {"size", source.bytes.size()}, {"images", images}, {"ok", walk.AllOk()}};
}

std::string PackageTable(const PackageSource& source, const PackageWalk& walk) {
    std::string text = "package: " + Printable(source.name) + ", " + std::to_string(source.bytes.size()) + " bytes\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-2s %-8s %-8s %-8s %8s %-9s %s\n", "#", "offset", "type", "version", "length",
                  "body CRC", "check");
    text += line;
    for (std::size_t i = 0; i < walk.images.size(); ++i) {
        const PackageImage& image = walk.images[i];
        std::snprintf(line, sizeof line, "%-2zu %-8zu %-8s %-8s %8u 0x%04x    %s\n", i + 1, image.offset,
                      TypeLabel(image.type).c_str(), Printable(image.headerVersion).c_str(),
                      static_cast<unsigned>(image.totalLength), static_cast<unsigned>(image.bodyCrc),
                      LoadResultText(image.check));
        text += line;
    }
    return text;
}

PackageVersions VersionsOf(const ImageSlots& slots) {
    PackageVersions versions;
    for (std::size_t type = 0; type < slots.size(); ++type) {
        versions[type] = PackageVersion{!slots[type].Empty(), slots[type].versionText};
    }
    return versions;
}

std::string PackageVersionsLine(const ImageSlots& slots) {
    std::string line;
    for (const ImageTypeInfo& info : kImageTypes) {
        const ImageSlot& slot = slots[static_cast<std::size_t>(info.type)];
        if (slot.Empty()) continue;
        if (!line.empty()) line += "  ";
        line += std::string(info.label) + " " + Printable(slot.versionText);
    }
    return line;
}

// Where one update run reports: the command's own result and streams, or in
// update --all the part of one device.
class RunOutput {
public:
    virtual ~RunOutput() = default;
    virtual nlohmann::ordered_json& Result() = 0;
    // The run's report (versions, the outcome) and what happens meanwhile.
    virtual void Report(std::string_view text) = 0;
    virtual void Narrate(std::string_view text) = 0;
    virtual int Fail(int exitCode, const std::string& message) = 0;
    virtual void Progress(std::uint32_t percent) = 0;
    // Ends a progress bar's line, so that other text can follow.
    virtual void BreakProgress() = 0;
    // The last percentage shown, or -1.
    virtual std::int64_t LastProgress() const = 0;
};

// The update of the one device of a command: its result is the command's.
class CommandOutput final : public RunOutput {
public:
    explicit CommandOutput(CommandContext& context)
        : context_(context), progress_(context.GetConsole(), context.Json()) {}

    nlohmann::ordered_json& Result() override { return context_.Result(); }
    void Report(std::string_view text) override { context_.Report(text); }
    void Narrate(std::string_view text) override { context_.Narrate(text); }
    int Fail(int exitCode, const std::string& message) override { return context_.Fail(exitCode, message); }
    void Progress(std::uint32_t percent) override { progress_.Show(percent); }
    void BreakProgress() override { progress_.Break(); }
    std::int64_t LastProgress() const override { return progress_.Last(); }

private:
    CommandContext& context_;
    ProgressDisplay progress_;
};

// The update of one device of several, on a thread of its own: every line
// it writes starts with the device's address, progress is a line every
// tenth, and the result is the device's own document.
class DeviceOutput final : public RunOutput {
public:
    DeviceOutput(CommandContext& context, const std::string& address)
        : context_(context), prefix_(Printable(address) + ": ") {}

    nlohmann::ordered_json& Result() override { return result_; }
    void Report(std::string_view text) override { Narrate(text); }
    void Narrate(std::string_view text) override { context_.Narrate(PrefixLines(text)); }
    int Fail(int exitCode, const std::string& message) override {
        context_.GetConsole().Err("oskiva-fwtool: " + prefix_ + message + "\n");
        if (!result_.contains("error")) result_["error"] = message;
        return exitCode;
    }
    void Progress(std::uint32_t percent) override {
        if (last_ >= 0 && percent / 10 == static_cast<std::uint32_t>(last_) / 10 && percent != 100) return;
        last_ = percent;
        Narrate("progress " + std::to_string(percent) + "%\n");
    }
    void BreakProgress() override {}
    std::int64_t LastProgress() const override { return last_; }

private:
    std::string PrefixLines(std::string_view text) const {
        std::string prefixed;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
            prefixed += prefix_;
            prefixed += text.substr(start, end - start);
            start = end;
        }
        return prefixed;
    }

    CommandContext& context_;
    const std::string prefix_;
    nlohmann::ordered_json result_ = nlohmann::ordered_json::object();
    std::int64_t last_ = -1;
};

// One update, played as the main window plays it, with the window's part
// taken by UpdateHost: the connection follows the watcher's reports, the
// updater runs the plan, progress and result come as posted messages.
class UpdateRun {
public:
    UpdateRun(CommandContext& context, RunOutput& output, DeviceDiscovery& discovery, DeviceAccess& device,
              const ImageSlots& slots)
        : context_(context), out_(output), device_(device), slots_(slots), host_(discovery, device.GetClock()) {
        UpdateHost::Observer observer;
        observer.onDeviceState = [this](DetectResult state) { OnDeviceState(state); };
        observer.onProgress = [this](std::uint32_t percent) { OnProgress(percent); };
        host_.SetObserver(observer);
        host_.SetDiagnostics(&device.Diagnostics());
    }

    int Execute() {
        nlohmann::ordered_json& result = out_.Result();
        if (!host_.StartWatching()) return out_.Fail(kExitFailed, "the device watcher cannot be started");
        if (!WaitForDevice()) return out_.Fail(kExitNoDevice, "no device found");

        const VersionTexts before = ReadDeviceVersions(host_.Connection(), device_.GetClock());
        const bool needed = IsUpdateNeeded(before, VersionsOf(slots_));
        result["before"] = VersionsJson(before);
        result["updateNeeded"] = needed;
        out_.Report("device versions:  " + VersionsLine(before) + "\npackage versions: " +
                    PackageVersionsLine(slots_) + "\n");
        if (device_.Diverged()) return kExitFailed;  // the replay's error says why
        if (context_.Interrupted() || device_.AwaitReplayInterrupt()) {
            device_.NoteInterrupt();
            return out_.Fail(kExitFailed, "interrupted before the update began; nothing was changed");
        }
        if (!needed && !context_.Options().yes) {
            result["result"] = "nothing to do";
            return out_.Fail(kExitNothingToDo,
                             "no update needed: the device's firmware is not older than the package's "
                             "(--yes updates anyway)");
        }

        const bool success = host_.RunUpdate(slots_);
        out_.BreakProgress();
        const std::int32_t status = host_.Updater().LastStatus();
        const std::string message =
            LoadUiString(context_.Language(), success ? TEXT_UPDATE_SUCCEEDED : TEXT_UPDATE_FAILED);
        result["result"] = success ? "succeeded" : "failed";
        result["status"] = status;
        result["statusName"] = StatusName(status);
        result["message"] = message;
        result["progress"] = out_.LastProgress();
        out_.Report(message + "\n");
        if (!success) {
            return out_.Fail(kExitFailed, "update failed: " + std::string(StatusName(status)) + " (" +
                                              std::to_string(status) + ")");
        }
        if (WaitForReturn()) {
            const VersionTexts after = ReadDeviceVersions(host_.Connection(), device_.GetClock());
            result["after"] = VersionsJson(after);
            out_.Report("device versions:  " + VersionsLine(after) + "\n");
        }
        return kExitOk;
    }

private:
    void OnDeviceState(DetectResult state) {
        if (!firstState_) firstState_ = state;
        out_.BreakProgress();
        out_.Narrate(std::string("device: ") + DetectName(state) + "\n");
    }

    void OnProgress(std::uint32_t percent) {
        out_.Progress(percent);
        if (context_.Interrupted() && !interruptNoted_) {
            interruptNoted_ = true;
            device_.NoteInterrupt();
            out_.BreakProgress();
            context_.GetConsole().Err("oskiva-fwtool: an update is not interrupted; it ends by itself\n");
        }
    }

    // Until the connection is open: false when the watcher's first report
    // said there is no device, or none came in time.
    bool WaitForDevice() {
        const Clock& clock = device_.GetClock();
        const Clock::Ms begin = clock.Now();
        while (!host_.WaitForDevice(kWaitSlice)) {
            if (firstState_ == DETECT_NONE || device_.Diverged() || clock.Now() - begin > kDeviceWait) return false;
        }
        return true;
    }

    bool WaitForReturn() {
        const Clock& clock = device_.GetClock();
        const Clock::Ms begin = clock.Now();
        while (!host_.WaitForDevice(kWaitSlice)) {
            if (device_.Diverged() || clock.Now() - begin > kDeviceBackWait) return false;
        }
        return true;
    }

    CommandContext& context_;
    RunOutput& out_;
    DeviceAccess& device_;
    const ImageSlots& slots_;
    UpdateHost host_;
    std::optional<DetectResult> firstState_;
    bool interruptNoted_ = false;
};

// One device's part of update --all.
struct DeviceUpdate {
    AttachedDevice device;
    std::unique_ptr<AddressedDiscovery> discovery;
    std::unique_ptr<DeviceOutput> output;
    int exitCode = kExitFailed;
};

// 1 when any device failed, else 2 when none needed an update, else 0: a
// device that needed none ended well.
int UpdateAllExitCode(const std::vector<DeviceUpdate>& updates) {
    const auto ended = [](int code) { return code == kExitOk || code == kExitNothingToDo; };
    const auto nothing = [](const DeviceUpdate& u) { return u.exitCode == kExitNothingToDo; };
    if (!std::all_of(updates.begin(), updates.end(), [&](const DeviceUpdate& u) { return ended(u.exitCode); }))
        return kExitFailed;
    return std::all_of(updates.begin(), updates.end(), nothing) ? kExitNothingToDo : kExitOk;
}

const char* UpdateResultName(int exitCode) {
    switch (exitCode) {
    case kExitOk: return "updated";
    case kExitNothingToDo: return "up to date";
    default: return "failed";
    }
}

std::string SummaryVersions(const nlohmann::ordered_json& versions) {
    if (!versions.is_object()) return "-";
    std::string text;
    for (const auto& [label, version] : versions.items()) text += (text.empty() ? "" : " ") + version.get<std::string>();
    return Printable(text);
}

// Every device attached, updated side by side, each followed by its address.
int UpdateAll(CommandContext& context, DeviceAccess& device, const ImageSlots& slots) {
    std::vector<DeviceUpdate> updates;
    for (auto& found : ListDevices(device.Discovery())) {
        DeviceUpdate update;
        update.discovery = std::make_unique<AddressedDiscovery>(device.Discovery(), found.address);
        update.output = std::make_unique<DeviceOutput>(context, found.address);
        update.device = std::move(found);
        updates.push_back(std::move(update));
    }
    if (updates.empty()) return context.Fail(kExitNoDevice, "no device found");

    std::vector<std::thread> threads;
    for (auto& update : updates) {
        threads.emplace_back([&context, &device, &slots, &update] {
            UpdateRun run(context, *update.output, *update.discovery, device, slots);
            update.exitCode = run.Execute();
        });
    }
    for (auto& thread : threads) thread.join();

    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::string table = "address     before               after                result\n";
    for (const auto& update : updates) {
        nlohmann::ordered_json entry = {{"address", update.device.address},
                                        {"serialNumber", update.device.serialNumber},
                                        {"outcome", UpdateResultName(update.exitCode)}};
        entry.update(update.output->Result());
        list.push_back(entry);
        char line[200];
        std::snprintf(line, sizeof line, "%-11s %-20s %-20s %s\n", Printable(update.device.address).c_str(),
                      SummaryVersions(entry.value("before", nlohmann::ordered_json())).c_str(),
                      SummaryVersions(entry.value("after", nlohmann::ordered_json())).c_str(),
                      UpdateResultName(update.exitCode));
        table += line;
    }
    context.Result()["devices"] = list;
    context.Report(table);
    return UpdateAllExitCode(updates);
}

}  // namespace

int RunPackage(CommandContext& context) {
    const std::optional<PackageSource> source = LoadPackage(context);
    if (!source) return kExitFailed;
    const PackageWalk walk = WalkFirmwarePackage(source->bytes);
    context.Result()["package"] = PackageJson(*source, walk);
    context.Report(PackageTable(*source, walk));
    if (const auto problem = FirstProblem(walk)) return context.Fail(kExitFailed, "not a valid package: " + *problem);
    context.Report(std::to_string(walk.images.size()) + " images, all OK\n");
    return kExitOk;
}

int RunUpdate(CommandContext& context) {
    const std::optional<PackageSource> source = LoadPackage(context);
    if (!source) return kExitFailed;
    // Every image is checked before the device is touched at all.
    const PackageWalk walk = WalkFirmwarePackage(source->bytes);
    context.Result()["package"] = PackageJson(*source, walk);
    if (const auto problem = FirstProblem(walk)) {
        return context.Fail(kExitFailed, "package refused, nothing was sent: " + *problem);
    }
    ImageSlots slots;
    if (!LoadFirmwarePackage(source->bytes, slots)) return context.Fail(kExitFailed, "the package cannot be loaded");

    DeviceAccess* device = context.Device();
    if (device == nullptr) return kExitFailed;
    context.HoldEndingSignals();
    if (context.Options().all) return UpdateAll(context, *device, slots);
    CommandOutput output(context);
    UpdateRun run(context, output, device->Discovery(), *device, slots);
    return run.Execute();
}

}  // namespace oskiva::fwtool
