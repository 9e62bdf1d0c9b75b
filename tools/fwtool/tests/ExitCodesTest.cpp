// The tool's exit codes as the numbers scripts test for, one outcome each,
// and the block's last byte as the edge of `request`'s OFFSET=HEX.
#include <functional>

#include "tools/fwtool/tests/ToolHarness.h"
#include "devicesim/SimulatedBus.h"

namespace oskiva::fwtool::test {
namespace {

class ExitCodesTest : public ToolTest {};

TEST_F(ExitCodesTest, EachOutcomeEndsWithItsNumber) {
    using Arrange = std::function<void(ToolEnvironment&)>;
    const Arrange nothing = [](ToolEnvironment&) {};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Arrange arrange;
        int exitCode;
    };
    const Case cases[] = {
        {"success", {"--simulate", "detect"}, nothing, 0},
        {"failure", {"package", TempPath("missing.fwpkg")}, nothing, 1},
        {"no update needed",
         {"--simulate", "update"},
         [](ToolEnvironment& environment) {
             // As new as the embedded package.
             environment.prepareSimulatedDevice = [](sim::SimulatedDevice& device) {
                 const char* versions[] = {"1.08", "1.09", "1.03", "1.09"};
                 for (int type = 0; type < 4; ++type) device.SetVersion(type, versions[type]);
             };
         },
         2},
        {"no device",
         {"detect"},
         [](ToolEnvironment& environment) {
             environment.openBus = [] { return std::make_unique<sim::SimulatedBus>(); };  // an empty bus
         },
         3},
        {"usage", {"frobnicate"}, nothing, 64},
        // The block has bytes 0 to 187: one byte at 187 is its last, two run past it.
        {"one byte at the block's last offset", {"--simulate", "request", "8", "187=00"}, nothing, 0},
        {"two bytes from the block's last offset", {"--simulate", "request", "8", "187=0000"}, nothing, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment_.prepareSimulatedDevice = nullptr;
        environment_.openBus = nullptr;
        c.arrange(environment_);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    }
}

}  // namespace
}  // namespace oskiva::fwtool::test
