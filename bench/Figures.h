// Figures that the benchmark prints at the end of its output, one `name=value`
// line each, so that a script can read them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace oskiva::bench {

// Records a figure; a later value under the same name replaces the earlier one.
void ReportFigure(const std::string& name, double value);

// A figure computed after all benchmarks ran (from their recorded results).
void AddFigureProducer(std::function<void()> producer);

// Heap allocations made by this process so far (counted by the benchmark's
// replaced global operator new).
std::size_t AllocationCount();

}  // namespace oskiva::bench
