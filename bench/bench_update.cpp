// Updating several devices side by side, as `oskiva-fwtool update --all` does,
// against simulated devices with the embedded package, on the clock of
// `--simulate`:
//   parallel_update_ratio_8  the wall time to update 8 devices at once over
//                            the time to update one (1 when the devices never
//                            hold each other up).
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Figures.h"
#include "tools/fwtool/FwTool.h"

namespace {

class DiscardingSink final : public oskiva::fwtool::TextSink {
public:
    void Write(std::string_view /*text*/) override {}
};

// Seconds of wall time for `update --all` of `devices` simulated devices;
// nothing when the update does not end well.
std::optional<double> UpdateAllSeconds(int devices) {
    using namespace oskiva::fwtool;
    DiscardingSink out;
    DiscardingSink err;
    ToolEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    environment.language = oskiva::UiLanguage::English;
    const std::vector<std::string> args = {"--simulate=" + std::to_string(devices), "update", "--all"};
    const auto start = std::chrono::steady_clock::now();
    const int exitCode = RunFwTool(args, environment);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (exitCode != kExitOk) {
        std::fprintf(stderr, "update --all of %d simulated devices ended with exit code %d\n", devices, exitCode);
        return std::nullopt;
    }
    return elapsed.count();
}

const bool kFigures = [] {
    oskiva::bench::AddFigureProducer([] {
        const auto one = UpdateAllSeconds(1);
        const auto eight = UpdateAllSeconds(8);
        if (one && eight) oskiva::bench::ReportFigure("parallel_update_ratio_8", *eight / *one);
    });
    return true;
}();

}  // namespace
