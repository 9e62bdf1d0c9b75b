// The device watcher's probe on a system with many HID interfaces, none of
// them the device: DetectDevice over the hidraw discovery on a fake sysfs tree
// of 20 interfaces (keyboards, mice, headsets, hubs...).
// Figures: detect_us (one probe with the discovery the watcher keeps, µs; the
// watcher pays it every 200 ms), detect_cold_us (the first probe of a fresh
// discovery, which reads every interface's uevent) and detect_allocs (heap
// allocations per probe).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/Figures.h"
#include "devicelib/DeviceChannel.h"
#include "devicelib/DeviceIds.h"
#include "devicelib/transport/HidrawDiscovery.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInterfaces = 20;

// A boot keyboard descriptor: what most of the interfaces on a desk look like.
constexpr unsigned char kKeyboardDescriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75,
    0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08,
    0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15,
    0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

// The tree lives for the whole run and is removed at exit.
class FakeTree {
public:
    FakeTree() {
        std::string pattern = (fs::temp_directory_path() / "oskiva-bench-hidraw-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        for (int node = 0; node < kInterfaces; ++node) Add(node);
    }
    ~FakeTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    oskiva::HidrawRoots Roots() const { return {(root_ / "sys").string(), (root_ / "dev").string()}; }

private:
    void Add(int node) {
        const std::string name = "hidraw" + std::to_string(node);
        const auto device = root_ / "sys" / name / "device";
        fs::create_directories(device);
        fs::create_directories(root_ / "dev");
        // Vendors and products that are not the device's.
        const unsigned vendor = 0x0400 + static_cast<unsigned>(node) * 0x11;
        const unsigned product = 0xC000 + static_cast<unsigned>(node);
        char uevent[512];
        std::snprintf(uevent, sizeof uevent,
                      "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Desk Device %d\n"
                      "HID_PHYS=usb-0000:00:14.0-%d/input0\nHID_UNIQ=\nMODALIAS=hid:b0003g0001v%08Xp%08X\n",
                      vendor, product, node, node, vendor, product);
        std::ofstream(device / "uevent") << uevent;
        std::ofstream(device / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(kKeyboardDescriptor), sizeof kKeyboardDescriptor);
        std::ofstream(root_ / "dev" / name);
    }

    fs::path root_;
};

const FakeTree& Tree() {
    static const FakeTree tree;
    return tree;
}

void BM_DetectDeviceAmongTwentyInterfaces(benchmark::State& state) {
    oskiva::HidrawDiscovery discovery(Tree().Roots());
    for (auto _ : state) benchmark::DoNotOptimize(oskiva::DetectDevice(discovery));
}
BENCHMARK(BM_DetectDeviceAmongTwentyInterfaces)->Unit(benchmark::kMicrosecond);

// Best mean time of one probe over several rounds, in µs.
template <typename Probe>
double BestMicroseconds(Probe&& probe) {
    constexpr int kRounds = 15;
    constexpr int kProbesPerRound = 50;
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kProbesPerRound; ++i) benchmark::DoNotOptimize(probe());
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / kProbesPerRound);
    }
    return best;
}

const bool kFigures = [] {
    oskiva::bench::AddFigureProducer([] {
        oskiva::HidrawDiscovery discovery(Tree().Roots());
        if (oskiva::DetectDevice(discovery) != oskiva::DETECT_NONE) std::abort();  // the tree holds no device

        oskiva::bench::ReportFigure("detect_us", BestMicroseconds([&] { return oskiva::DetectDevice(discovery); }));
        oskiva::bench::ReportFigure("detect_cold_us", BestMicroseconds([] {
            oskiva::HidrawDiscovery fresh(Tree().Roots());
            return oskiva::DetectDevice(fresh);
        }));

        const std::size_t before = oskiva::bench::AllocationCount();
        benchmark::DoNotOptimize(oskiva::DetectDevice(discovery));
        oskiva::bench::ReportFigure("detect_allocs", static_cast<double>(oskiva::bench::AllocationCount() - before));
    });
    return true;
}();

}  // namespace
