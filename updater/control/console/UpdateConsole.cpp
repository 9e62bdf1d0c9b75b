// A whole firmware update of a simulated device on the console, through the
// same watcher, connection and updater that the application uses: the device
// reports, the overall progress, the result, and the versions before and after.
//
//   oskiva-update-console [--speed N]
//
// --speed N runs the clock N times faster than real time (default 1), for a
// quick demonstration. Exit code 0 when the update succeeded, 1 otherwise.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "control/UpdateHost.h"
#include "devicesim/SimulatedBus.h"
#include "firmware/Package.h"
#include "res/Resources.h"

namespace {

using namespace oskiva;

constexpr Clock::Ms kDeviceWait{30000};
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;

const char* StateName(DetectResult state) {
    switch (state) {
    case DETECT_NONE: return "no device";
    case DETECT_NORMAL: return "normal mode";
    case DETECT_UPDATE: return "update mode";
    default: return "unknown";
    }
}

std::optional<double> ParseSpeed(int argc, char** argv) {
    double speed = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--speed" || i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), speed);
        if (error != std::errc{} || end != value.data() + value.size() || speed <= 0) return std::nullopt;
    }
    return speed;
}

void PrintVersions(CDeviceCommApp& connection) {
    std::printf("device versions:");
    for (const ImageTypeInfo& info : kImageTypes) {
        std::array<char, 5> version{};
        const bool ok = connection.GetVersion(info.type, version) == VERSION_OK;
        std::printf(" %.*s %s", static_cast<int>(info.label.size()), info.label.data(), ok ? version.data() : "---");
    }
    std::printf("\n");
}

void PrintPackage(const ImageSlots& slots) {
    std::printf("package:");
    for (const ImageTypeInfo& info : kImageTypes) {
        const ImageSlot& slot = slots[static_cast<std::size_t>(info.type)];
        if (slot.Empty()) continue;
        std::printf(" %.*s %s (%u bytes)", static_cast<int>(info.label.size()), info.label.data(),
                    slot.versionText.empty() ? "(fails its check)" : slot.versionText.c_str(), slot.totalLength);
    }
    std::printf("\n");
}

// On a terminal the bar is redrawn in place; otherwise one line per change.
class ProgressPrinter {
public:
    ProgressPrinter() : terminal_(isatty(STDOUT_FILENO) != 0) {}
    void Show(std::uint32_t percent) {
        if (percent == last_) return;
        last_ = percent;
        if (!terminal_) {
            std::printf("progress %u%%\n", percent);
            return;
        }
        constexpr std::uint32_t kWidth = 40;
        const std::uint32_t filled = std::min<std::uint32_t>(percent, 100) * kWidth / 100;
        std::printf("\r[%s%s] %3u%%", std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(),
                    percent);
        std::fflush(stdout);
    }
    void End() {
        if (terminal_ && last_ != kNone) std::printf("\n");
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    bool terminal_;
    std::uint32_t last_ = kNone;
};

int RunUpdate(const Clock& clock, const ImageSlots& slots) {
    sim::SimulatedBus bus(clock);
    sim::DeviceOptions device;
    // Like a real device, it finishes answering before it resets and leaves the bus.
    device.delays.leave = Clock::Ms(300);
    bus.Attach(device);
    std::printf("simulated device attached\n");

    UpdateHost host(bus, clock);
    ProgressPrinter progress;
    UpdateHost::Observer observer;
    observer.onDeviceState = [&progress](DetectResult state) {
        progress.End();
        std::printf("device: %s\n", StateName(state));
    };
    observer.onProgress = [&progress](std::uint32_t percent) { progress.Show(percent); };
    host.SetObserver(observer);

    if (!host.StartWatching()) {
        std::fprintf(stderr, "error: the device watcher cannot be started\n");
        return kExitFailed;
    }
    if (!host.WaitForDevice(kDeviceWait)) {
        std::fprintf(stderr, "error: no device found\n");
        return kExitFailed;
    }
    PrintVersions(host.Connection());

    const bool success = host.RunUpdate(slots);
    progress.End();
    const std::int32_t status = host.Updater().LastStatus();
    if (success) {
        std::printf("result: the firmware has been updated\n");
    } else {
        std::printf("result: the update failed (%s, %d)\n", StatusName(status), status);
    }
    if (host.WaitForDevice(kDeviceWait)) PrintVersions(host.Connection());
    return success ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<double> speed = ParseSpeed(argc, argv);
    if (!speed) {
        std::fprintf(stderr, "usage: oskiva-update-console [--speed N]\n");
        return kExitUsage;
    }

    const auto package = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
    ImageSlots slots;
    if (!package || !LoadFirmwarePackage(*package, slots)) {
        std::fprintf(stderr, "error: the program carries no usable firmware package\n");
        return kExitFailed;
    }
    PrintPackage(slots);

    std::unique_ptr<Clock> scaled;
    if (*speed != 1.0) scaled = std::make_unique<ScaledClock>(*speed);
    return RunUpdate(scaled ? *scaled : RealClock(), slots);
}
