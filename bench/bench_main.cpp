#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include "bench/Figures.h"

namespace {

std::atomic<std::size_t> g_allocations{0};

std::map<std::string, double>& Figures() {
    static std::map<std::string, double> figures;
    return figures;
}

std::vector<std::function<void()>>& Producers() {
    static std::vector<std::function<void()>> producers;
    return producers;
}

}  // namespace

// Counting allocator: lets a benchmark prove that a path allocates nothing.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace oskiva::bench {

void ReportFigure(const std::string& name, double value) { Figures()[name] = value; }
void AddFigureProducer(std::function<void()> producer) { Producers().push_back(std::move(producer)); }
std::size_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace oskiva::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& producer : Producers()) producer();
    for (const auto& [name, value] : Figures()) std::printf("%s=%.6g\n", name.c_str(), value);
    return 0;
}
