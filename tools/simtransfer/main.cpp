// oskiva-simtransfer: a firmware transfer of the embedded sample package into
// a simulated Oskiva on a simulated bus, shown step by step: the device's
// versions, the switch to update mode, every image with its progress, the
// return to normal mode and the versions it then reports. Exits 0 when the
// device ends up holding every image byte for byte, 1 otherwise.
//
//   oskiva-simtransfer [--speed N]   N > 0: the simulated delays run N times faster
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "devicelib/DeviceChannel.h"
#include "devicelib/DeviceIds.h"
#include "devicesim/SimulatedBus.h"
#include "firmware/Image.h"
#include "firmware/Package.h"
#include "res/Resources.h"

namespace {

using namespace oskiva;

int g_lastShown = 0;

void ShowProgress(std::int32_t percent, std::intptr_t) {
    // One number per tenth, so that the line reads well in a log as on a terminal.
    if (percent == 21 || percent == 100 || percent / 10 > g_lastShown / 10) {
        std::printf(" %d%%", percent);
        std::fflush(stdout);
        g_lastShown = percent;
    }
}

bool WaitFor(DeviceDiscovery& bus, const Clock& clock, DetectResult wanted) {
    for (int i = 0; i < 600; ++i) {  // as the updater: every 200 ms, at most 120 s
        if (DetectDevice(bus) == wanted) return true;
        clock.SleepFor(Clock::Ms(200));
    }
    return false;
}

std::string Version(DeviceChannel& channel, int type) {
    CommandParams params;
    params.block[0] = static_cast<std::uint8_t>(type);
    const std::int32_t status = channel.Execute(REQ_GET_VERSION, &params);
    if (status != RES_OK) return std::string("(") + StatusName(status) + ")";
    return reinterpret_cast<const char*>(&params.block[4]);
}

void ShowVersions(DeviceChannel& channel) {
    for (int type = 0; type < 4; ++type) {
        std::printf("  %-8s %s\n", std::string(ImageTypeLabel(type)).c_str(), Version(channel, type).c_str());
    }
}

int Fail(const char* what) {
    std::printf("FAILED: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    double speed = 1.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--speed") == 0 && i + 1 < argc) {
            speed = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--speed N]\n", argv[0]);
            return 2;
        }
    }
    if (!(speed > 0)) speed = 1.0;

    const auto package = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
    if (!package) return Fail("the program carries no firmware package");
    const PackageWalk walk = WalkFirmwarePackage(*package);
    if (!walk.AllOk()) return Fail("the firmware package does not pass its check");

    ScaledClock clock(speed);
    sim::SimulatedBus bus(clock);
    sim::DeviceOptions options;
    options.delays.reply = sim::Ms(1);
    options.delays.storeBlock = sim::Ms(20);  // writing 10,240 bytes of flash
    options.delays.leave = sim::Ms(100);
    sim::SimulatedDevice& device = bus.Attach(options);

    std::printf("Simulated Oskiva attached (vendor 0x%04x, product 0x%04x); delays x%g\n", VENDOR_ID, PID_NORMAL,
                1.0 / speed);
    if (DetectDevice(bus) != DETECT_NORMAL) return Fail("device not detected in normal mode");
    auto channel = DeviceChannel::Create(bus, CHANNEL_NORMAL, nullptr, clock);
    if (!channel) return Fail("no connection to the device");
    std::printf("Device versions before the update:\n");
    ShowVersions(*channel);

    std::printf("Switching the device to update mode...\n");
    CommandParams params;
    params.block[0] = 0;
    if (channel->Execute(REQ_SET_MODE, &params) != RES_OK) return Fail("REQ_SET_MODE 0");
    channel->Close();
    if (!WaitFor(bus, clock, DETECT_UPDATE)) return Fail("the device did not come back in update mode");
    std::printf("Device is in update mode (product 0x%04x)\n", PID_UPDATE);

    channel = DeviceChannel::Create(bus, CHANNEL_UPDATE, nullptr, clock);
    if (!channel) return Fail("no connection to the device in update mode");
    const auto started = std::chrono::steady_clock::now();
    for (const PackageImage& image : walk.images) {
        std::printf("  %-8s %s  %u bytes:", std::string(ImageTypeLabel(image.type)).c_str(),
                    image.headerVersion.c_str(), image.totalLength);
        std::fflush(stdout);
        g_lastShown = 0;
        params = CommandParams{};
        params.image = package->data() + image.offset;
        params.imageLength = image.totalLength;
        params.progress = ShowProgress;
        const std::int32_t status = channel->Execute(REQ_FIRMWARE_TRANSFER, &params);
        std::printf("  %s\n", status == RES_OK ? "OK" : StatusName(status));
        if (status != RES_OK) return Fail("firmware transfer");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("Returning the device to normal mode...\n");
    params = CommandParams{};
    params.block[0] = 1;
    channel->Execute(REQ_SET_MODE, &params);
    channel->Close();
    if (!WaitFor(bus, clock, DETECT_NORMAL)) return Fail("the device did not come back in normal mode");
    channel = DeviceChannel::Create(bus, CHANNEL_NORMAL, nullptr, clock);
    if (!channel) return Fail("no connection to the device after the update");
    std::printf("Device versions after the update:\n");
    ShowVersions(*channel);
    channel->Close();

    bool identical = true;
    for (const PackageImage& image : walk.images) {
        const auto held = device.Image(image.type);
        identical = identical && held.size() == image.totalLength &&
                    std::memcmp(held.data(), package->data() + image.offset, held.size()) == 0;
    }
    const auto counters = device.GetCounters();
    std::printf("Frames: %llu to the device, %llu from it; transfer %.2f s\n",
                static_cast<unsigned long long>(counters.framesToDevice),
                static_cast<unsigned long long>(counters.framesToHost), seconds);
    std::printf("Images in the device are byte-identical to the package: %s\n", identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
