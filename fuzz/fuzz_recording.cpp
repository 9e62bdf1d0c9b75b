// Feeds arbitrary bytes to the recording reader as a file given to --replay
// could: it must accept or refuse with a message, and what it accepts must
// build a replay timeline whose every connection, frame and open the
// recording's lines refer to exists. The accepted replay then answers a list,
// an open by index and an open by address, as a command's first steps do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "devicelib/Clock.h"
#include "devicelib/DeviceIds.h"
#include "tools/fwtool/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto replay = oskiva::fwtool::ReplayDiscovery::FromText(text, "fuzz.jsonl", error);
    if (!replay) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    static const oskiva::ScaledClock clock(1000.0);
    replay->Start(clock);
    // The keys the tool asks with, as the seeds recorded them.
    constexpr std::int32_t kReportLength = 64;
    const auto found = replay->List(oskiva::VENDOR_ID, oskiva::PID_NORMAL, kReportLength, kReportLength);
    replay->Open(oskiva::VENDOR_ID, oskiva::PID_NORMAL, kReportLength, kReportLength, 0);
    if (!found.empty()) {
        replay->OpenAt(oskiva::VENDOR_ID, oskiva::PID_NORMAL, kReportLength, kReportLength, found.front().address);
    }
    return 0;
}
