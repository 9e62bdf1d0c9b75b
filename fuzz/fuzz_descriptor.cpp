// Feeds arbitrary bytes to the report descriptor parser as a device could:
// it must answer or refuse, never read outside the descriptor, and never
// claim a report larger than its cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "devicelib/transport/ReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto layout = oskiva::ParseReportDescriptor(std::span(data, size));
    if (!layout) return 0;
    if (layout->largestInput > oskiva::kMaxReportBytes || layout->largestOutput > oskiva::kMaxReportBytes ||
        layout->largestFeature > oskiva::kMaxReportBytes)
        std::abort();
    if (!layout->usesReportIds && layout->outputReportId != 0) std::abort();
    return 0;
}
