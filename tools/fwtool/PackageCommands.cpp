// package and update: the firmware package, checked image by image, and the
// whole update through the same watcher, connection and updater as the dialog.
#include <cstdio>
#include <optional>
#include <vector>

#include "tools/fwtool/Commands.h"
#include "tools/fwtool/Hex.h"
#include "tools/fwtool/InputFile.h"
#include "updater/app/TextIds.h"
#include "updater/app/UiStrings.h"
#include "updater/control/UpdateHost.h"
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

// One update, played as the main window plays it, with the window's part
// taken by UpdateHost: the connection follows the watcher's reports, the
// updater runs the plan, progress and result come as posted messages.
class UpdateRun {
public:
    UpdateRun(CommandContext& context, DeviceAccess& device, const ImageSlots& slots)
        : context_(context),
          device_(device),
          slots_(slots),
          host_(device.Discovery(), device.GetClock()),
          progress_(context.GetConsole(), context.Json()) {
        UpdateHost::Observer observer;
        observer.onDeviceState = [this](DetectResult state) { OnDeviceState(state); };
        observer.onProgress = [this](std::uint32_t percent) { OnProgress(percent); };
        host_.SetObserver(observer);
        host_.SetDiagnostics(&device.Diagnostics());
    }

    int Execute() {
        nlohmann::ordered_json& result = context_.Result();
        if (!host_.StartWatching()) return context_.Fail(kExitFailed, "the device watcher cannot be started");
        if (!WaitForDevice()) return context_.Fail(kExitNoDevice, "no device found");

        const VersionTexts before = ReadDeviceVersions(host_.Connection(), device_.GetClock());
        const bool needed = IsUpdateNeeded(before, VersionsOf(slots_));
        result["before"] = VersionsJson(before);
        result["updateNeeded"] = needed;
        context_.Report("device versions:  " + VersionsLine(before) + "\npackage versions: " +
                        PackageVersionsLine(slots_) + "\n");
        if (device_.Diverged()) return kExitFailed;  // the replay's error says why
        if (context_.Interrupted() || device_.AwaitReplayInterrupt()) {
            device_.NoteInterrupt();
            return context_.Fail(kExitFailed, "interrupted before the update began; nothing was changed");
        }
        if (!needed && !context_.Options().yes) {
            result["result"] = "nothing to do";
            return context_.Fail(kExitNothingToDo,
                                 "no update needed: the device's firmware is not older than the package's "
                                 "(--yes updates anyway)");
        }

        const bool success = host_.RunUpdate(slots_);
        progress_.Break();
        const std::int32_t status = host_.Updater().LastStatus();
        const std::string message =
            LoadUiString(context_.Language(), success ? TEXT_UPDATE_SUCCEEDED : TEXT_UPDATE_FAILED);
        result["result"] = success ? "succeeded" : "failed";
        result["status"] = status;
        result["statusName"] = StatusName(status);
        result["message"] = message;
        result["progress"] = progress_.Last();
        context_.Report(message + "\n");
        if (!success) {
            return context_.Fail(kExitFailed, "update failed: " + std::string(StatusName(status)) + " (" +
                                                  std::to_string(status) + ")");
        }
        if (WaitForReturn()) {
            const VersionTexts after = ReadDeviceVersions(host_.Connection(), device_.GetClock());
            result["after"] = VersionsJson(after);
            context_.Report("device versions:  " + VersionsLine(after) + "\n");
        }
        return kExitOk;
    }

private:
    void OnDeviceState(DetectResult state) {
        if (!firstState_) firstState_ = state;
        progress_.Break();
        context_.Narrate(std::string("device: ") + DetectName(state) + "\n");
    }

    void OnProgress(std::uint32_t percent) {
        progress_.Show(percent);
        if (context_.Interrupted() && !interruptNoted_) {
            interruptNoted_ = true;
            device_.NoteInterrupt();
            progress_.Break();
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
    DeviceAccess& device_;
    const ImageSlots& slots_;
    UpdateHost host_;
    ProgressDisplay progress_;
    std::optional<DetectResult> firstState_;
    bool interruptNoted_ = false;
};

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
    UpdateRun run(context, *device, slots);
    return run.Execute();
}

}  // namespace oskiva::fwtool
