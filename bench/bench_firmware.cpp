// Firmware package: Crc16 and DescrambleWords throughput beside memcpy of the
// same bytes, and the check of the whole embedded package.
// Figures: crc16_vs_memcpy (time of Crc16 over time of memcpy, 1 MiB) and
// check_package_us (LoadFirmwarePackage over the embedded package, µs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench/Figures.h"
#include "updater/firmware/Crc16.h"
#include "updater/firmware/Package.h"
#include "updater/res/Resources.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;

const std::vector<std::uint8_t>& Source() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kMiB);
        std::uint32_t x = 2463534242u;
        for (auto& byte : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            byte = static_cast<std::uint8_t>(x);
        }
        return b;
    }();
    return bytes;
}

std::span<const std::uint8_t> EmbeddedPackage() {
    const auto package = oskiva::res::FindResource(oskiva::res::kTypeBinary, oskiva::res::kFirmwarePackageId);
    return package ? *package : std::span<const std::uint8_t>{};
}

void BM_Crc16(benchmark::State& state) {
    const auto& data = Source();
    for (auto _ : state) benchmark::DoNotOptimize(oskiva::Crc16(data.data(), data.size(), 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc16);

void BM_Memcpy(benchmark::State& state) {
    const auto& data = Source();
    std::vector<std::uint8_t> target(data.size());
    for (auto _ : state) {
        std::memcpy(target.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Memcpy);

void BM_DescrambleWords(benchmark::State& state) {
    std::vector<std::uint8_t> buffer = Source();
    for (auto _ : state) {
        oskiva::DescrambleWords(buffer.data(), buffer.size(), 0x6B1D4E20, 0xB3C59F16);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_DescrambleWords);

void BM_CheckEmbeddedPackage(benchmark::State& state) {
    const auto package = EmbeddedPackage();
    oskiva::ImageSlots slots;
    for (auto _ : state) benchmark::DoNotOptimize(oskiva::LoadFirmwarePackage(package, slots));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
}
BENCHMARK(BM_CheckEmbeddedPackage)->Unit(benchmark::kMicrosecond);

// Best time of one call, in seconds, over several rounds of several calls.
template <typename F>
double BestSeconds(F&& call, int rounds = 15, int callsPerRound = 10) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < callsPerRound; ++c) call();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / callsPerRound);
    }
    return best;
}

const bool kFigures = [] {
    oskiva::bench::AddFigureProducer([] {
        const auto& data = Source();
        std::vector<std::uint8_t> target(data.size());
        // Interleaved, so that both see the same machine state.
        double crc = 1e30, copy = 1e30;
        for (int i = 0; i < 5; ++i) {
            crc = std::min(crc, BestSeconds([&] { benchmark::DoNotOptimize(oskiva::Crc16(data.data(), data.size(), 0)); }));
            copy = std::min(copy, BestSeconds([&] {
                std::memcpy(target.data(), data.data(), data.size());
                benchmark::ClobberMemory();
            }));
        }
        const auto package = EmbeddedPackage();
        oskiva::ImageSlots slots;
        const double check = BestSeconds([&] { benchmark::DoNotOptimize(oskiva::LoadFirmwarePackage(package, slots)); });
        oskiva::bench::ReportFigure("check_package_us", check * 1e6);
        oskiva::bench::ReportFigure("crc16_vs_memcpy", crc / copy);
    });
    return true;
}();

}  // namespace
