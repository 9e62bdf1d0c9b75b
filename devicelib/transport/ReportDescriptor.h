// Reading a HID report descriptor far enough to know the sizes of the reports
// an interface moves: the largest input, output and feature report in data
// bytes (without the report ID byte) and whether the reports are numbered.
// The descriptor comes from the device, so the parser treats it as untrusted:
// it never reads past its end, saturates every size, and answers nothing for a
// descriptor the kernel would not have accepted either.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace oskiva {

struct ReportLayout {
    // Largest report of each kind in data bytes; 0 when the interface has none.
    std::uint32_t largestInput = 0;
    std::uint32_t largestOutput = 0;
    std::uint32_t largestFeature = 0;
    // True when the descriptor declares report IDs: every report then starts
    // with its ID byte on the wire.
    bool usesReportIds = false;
    // The ID under which the descriptor declares its first output data; 0 when
    // the reports are not numbered or there are no output reports.
    std::uint8_t outputReportId = 0;
};

// A report's size never counts past this many bytes, whatever the descriptor
// claims; larger figures are saturated here.
inline constexpr std::uint32_t kMaxReportBytes = 65536;

// Parses `descriptor`. Nothing when it is malformed: an item cut short by the
// end, report ID 0, a Pop without Push, or Push nested too deeply.
std::optional<ReportLayout> ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace oskiva
