// The device library against the simulated device over the in-process
// transport, with no added delay:
//   transfer_us_per_frame  library + simulated device CPU time (all threads) per
//                          64-byte frame, over the transfer of the whole
//                          embedded package with REQ_FIRMWARE_TRANSFER;
//   usb_hs_budget_ratio    that over 125 us, one high-speed HID report interval;
//   roundtrip_us_median    REQ_GET_VERSION, request to result;
//   roundtrip_vs_handoff   that over the median of two bare thread hand-offs
//                          (what one round trip needs: requester to receiver,
//                          receiver back to requester), measured in the same run;
//   allocs_per_request     heap allocations per Execute once the channel exists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/Figures.h"
#include "devicelib/DeviceChannel.h"
#include "devicesim/SimulatedBus.h"
#include "updater/firmware/Package.h"
#include "updater/res/Resources.h"

namespace {

using namespace oskiva;

double ProcessCpuMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

sim::DeviceOptions NoDelays(sim::Mode mode) {
    sim::DeviceOptions options;
    options.mode = mode;
    options.delays = sim::Delays{sim::Ms(0), sim::Ms(0), sim::Ms(0), sim::Ms(0), sim::Ms(0)};
    return options;
}

void BM_TransferPackage(benchmark::State& state) {
    const auto package = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
    if (!package) {
        state.SkipWithError("no embedded firmware package");
        return;
    }
    const PackageWalk walk = WalkFirmwarePackage(*package);
    sim::SimulatedBus bus;
    sim::SimulatedDevice& device = bus.Attach(NoDelays(sim::Mode::Update));
    auto channel = DeviceChannel::Create(bus, CHANNEL_UPDATE, nullptr);
    if (!channel) {
        state.SkipWithError("no channel");
        return;
    }
    double cpu = 0;
    double frames = 0;
    for (auto _ : state) {
        const sim::Counters before = device.GetCounters();
        const double start = ProcessCpuMicroseconds();
        for (const PackageImage& image : walk.images) {
            CommandParams params;
            params.image = package->data() + image.offset;
            params.imageLength = image.totalLength;
            if (channel->Execute(REQ_FIRMWARE_TRANSFER, &params) != RES_OK) {
                state.SkipWithError("transfer failed");
                return;
            }
        }
        cpu += ProcessCpuMicroseconds() - start;
        const sim::Counters after = device.GetCounters();
        frames += static_cast<double>((after.framesToDevice - before.framesToDevice) +
                                      (after.framesToHost - before.framesToHost));
    }
    channel->Close();
    if (frames > 0) {
        const double perFrame = cpu / frames;
        state.counters["us_per_frame"] = perFrame;
        bench::ReportFigure("transfer_us_per_frame", perFrame);
        bench::ReportFigure("usb_hs_budget_ratio", perFrame / 125.0);
    }
}
BENCHMARK(BM_TransferPackage)->Unit(benchmark::kMillisecond);

// The medians that roundtrip_vs_handoff compares, 0 until their benchmark ran.
double g_roundTripMedianUs = 0;
double g_handoffMedianUs = 0;

double Median(std::vector<double>& samples) {
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

std::int32_t GetVersion(DeviceChannel& channel, CommandParams& params) {
    params = CommandParams{};
    params.block[0] = 1;
    return channel.Execute(REQ_GET_VERSION, &params);
}

// A channel to a normal-mode simulated device without delays, warmed up with
// a hundred version requests.
struct WarmChannel {
    sim::SimulatedBus bus;  // outlives the channel
    std::unique_ptr<DeviceChannel> channel;
    CommandParams params;

    WarmChannel() {
        bus.Attach(NoDelays(sim::Mode::Normal));
        channel = DeviceChannel::Create(bus, CHANNEL_NORMAL, nullptr);
        if (channel) {
            for (int i = 0; i < 100; ++i) GetVersion(*channel, params);
        }
    }
};

void BM_GetVersionRoundTrip(benchmark::State& state) {
    WarmChannel warm;
    if (!warm.channel) {
        state.SkipWithError("no channel");
        return;
    }
    DeviceChannel* channel = warm.channel.get();
    CommandParams& params = warm.params;
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t result = GetVersion(*channel, params);
        const auto end = std::chrono::steady_clock::now();
        if (result != RES_OK) {
            state.SkipWithError("request failed");
            return;
        }
        if (samples.size() < samples.capacity()) {
            samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    channel->Close();
    if (!samples.empty()) {
        g_roundTripMedianUs = Median(samples);
        bench::ReportFigure("roundtrip_us_median", g_roundTripMedianUs);
    }
}
BENCHMARK(BM_GetVersionRoundTrip)->Unit(benchmark::kMicrosecond);

// Two threads that pass the turn to each other through a mutex, a condition
// variable and a flag each way, as the channel's requester and receiver do.
// One Pass is two hand-offs: as many as one version round trip makes (the
// request wakes the receiver, the receiver wakes the requester with the
// reply; the simulated device answers on the requester's thread).
class HandoffPair {
public:
    HandoffPair() : partner_([this] { Serve(); }) {}
    ~HandoffPair() {
        {
            std::lock_guard lock(toPartnerMutex_);
            stop_ = true;
            toPartner_ = true;
        }
        toPartnerCondition_.notify_all();
        partner_.join();
    }
    HandoffPair(const HandoffPair&) = delete;
    HandoffPair& operator=(const HandoffPair&) = delete;

    void Pass() {
        {
            std::lock_guard lock(toPartnerMutex_);
            toPartner_ = true;
        }
        toPartnerCondition_.notify_all();
        std::unique_lock lock(backMutex_);
        backCondition_.wait(lock, [this] { return back_; });
        back_ = false;
    }

private:
    void Serve() {
        for (;;) {
            {
                std::unique_lock lock(toPartnerMutex_);
                toPartnerCondition_.wait(lock, [this] { return toPartner_; });
                toPartner_ = false;
                if (stop_) return;
            }
            {
                std::lock_guard lock(backMutex_);
                back_ = true;
            }
            backCondition_.notify_all();
        }
    }

    std::mutex toPartnerMutex_;
    std::condition_variable toPartnerCondition_;
    bool toPartner_ = false;
    bool stop_ = false;
    std::mutex backMutex_;
    std::condition_variable backCondition_;
    bool back_ = false;
    std::thread partner_;  // last: starts once everything it uses exists
};

void BM_ThreadHandoffPair(benchmark::State& state) {
    HandoffPair pair;
    for (int i = 0; i < 100; ++i) pair.Pass();
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pair.Pass();
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity()) {
            samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    if (!samples.empty()) g_handoffMedianUs = Median(samples);
}
BENCHMARK(BM_ThreadHandoffPair)->Unit(benchmark::kMicrosecond);

// Printed when both benchmarks ran (a --benchmark_filter may leave one out).
const bool kRoundTripFigure = [] {
    bench::AddFigureProducer([] {
        if (g_roundTripMedianUs > 0 && g_handoffMedianUs > 0) {
            bench::ReportFigure("roundtrip_vs_handoff", g_roundTripMedianUs / g_handoffMedianUs);
        }
    });
    return true;
}();

// Not timed: counts the allocations of many requests on a warm channel.
void BM_AllocationsPerRequest(benchmark::State& state) {
    WarmChannel warm;
    if (!warm.channel) {
        state.SkipWithError("no channel");
        return;
    }
    DeviceChannel* channel = warm.channel.get();
    CommandParams& params = warm.params;
    constexpr int kRequests = 2000;
    std::size_t allocations = 0;
    std::size_t requests = 0;
    for (auto _ : state) {
        const std::size_t before = bench::AllocationCount();
        for (int i = 0; i < kRequests; ++i) GetVersion(*channel, params);
        allocations += bench::AllocationCount() - before;
        requests += kRequests;
    }
    channel->Close();
    bench::ReportFigure("allocs_per_request", static_cast<double>(allocations) / static_cast<double>(requests));
}
BENCHMARK(BM_AllocationsPerRequest)->Iterations(3);

}  // namespace
