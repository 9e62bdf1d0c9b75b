// Several devices on one bus: list, --device, and update --all.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/fwtool/tests/ToolHarness.h"
#include "devicelib/TracingTransport.h"
#include "devicesim/SimulatedBus.h"

namespace oskiva::fwtool::test {
namespace {

using nlohmann::json;

// Each test's devices sit on a bus of its own, which outlives the tool's runs,
// so the test can look at them afterwards.
class SeveralDevicesTest : public ToolTest {
protected:
    SeveralDevicesTest() {
        environment_.busClock = &clock_;
        environment_.openBus = [this]() -> std::unique_ptr<DeviceDiscovery> {
            return std::make_unique<TracingDiscovery>(bus_, [](FrameDirection, const Frame&) {});
        };
    }

    sim::SimulatedDevice& Attach(sim::Mode mode = sim::Mode::Normal, std::array<std::string, 4> versions = {}) {
        sim::DeviceOptions options;
        options.mode = mode;
        options.delays.leave = Clock::Ms(300);  // answers before it resets and leaves the bus
        if (!versions[0].empty()) options.versions = versions;
        return bus_.Attach(options);
    }

    ScaledClock clock_{kTestSpeed};
    sim::SimulatedBus bus_{clock_};
};

TEST_F(SeveralDevicesTest, SimulatedBusListsEachDeviceAtItsOwnAddress) {
    const ToolRun run = Run({"--simulate=3", "--json", "list"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    const json devices = run.Json()["devices"];
    ASSERT_EQ(devices.size(), 3u);
    std::set<std::string> addresses;
    for (const json& device : devices) {
        addresses.insert(device["address"].get<std::string>());
        EXPECT_EQ(device["mode"], "normal");
        EXPECT_EQ(device["versions"]["Normal"], "1.08");
    }
    EXPECT_EQ(addresses.size(), 3u);
    EXPECT_EQ(devices[2]["serialNumber"], "SIM003");
    for (const std::string& address : addresses) {
        const ToolRun one = Run({"--simulate=3", "--device", address, "--json", "detect"});
        EXPECT_EQ(one.exitCode, kExitOk) << address << ": " << one.err;
        EXPECT_EQ(one.err, "") << "a device chosen by its address is no guess";
    }
}

TEST_F(SeveralDevicesTest, ListShowsModeAndVersionsAndSaysWhenThereIsNone) {
    Attach();
    Attach(sim::Mode::Update);
    const ToolRun run = Run({"list"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    const auto lines = ToolRun::Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "1-1  normal  serial -  Fwup 1.08  Normal 1.08  DspBoot 1.02  DspMain 1.08");
    EXPECT_EQ(lines[1].rfind("1-2  update  serial -  ", 0), 0u) << lines[1];

    bus_.Detach(*bus_.Devices()[0]);
    bus_.Detach(*bus_.Devices()[0]);
    EXPECT_EQ(Run({"list"}).exitCode, kExitNoDevice);
}

TEST_F(SeveralDevicesTest, DeviceOptionChoosesTheDeviceWithoutItTheFirstIsTakenAndNamed) {
    Attach();
    Attach(sim::Mode::Normal, {"1.08", "1.05", "1.02", "1.08"});

    const ToolRun chosen = Run({"--device", "1-2", "--json", "versions"});
    ASSERT_EQ(chosen.exitCode, kExitOk) << chosen.err;
    EXPECT_EQ(chosen.Json()["versions"]["Normal"], "1.05");
    EXPECT_EQ(chosen.err, "");

    const ToolRun first = Run({"--json", "versions"});
    ASSERT_EQ(first.exitCode, kExitOk) << first.err;
    EXPECT_EQ(first.Json()["versions"]["Normal"], "1.08");
    EXPECT_EQ(first.err, "oskiva-fwtool: 2 devices attached; using the first, 1-1 (choose one with --device)\n");

    for (const char* command : {"detect", "versions", "update"}) {
        const ToolRun nowhere = Run({"--device", "2-1", command});
        EXPECT_EQ(nowhere.exitCode, kExitNoDevice) << command << ": " << nowhere.err;
    }
}

TEST_F(SeveralDevicesTest, UsageErrorsOfTheNewOptions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--simulate=0", "list"},
             {"--simulate=65", "list"},
             {"--simulate=x", "list"},
             {"--all", "detect"},
             {"--all", "--device", "1-1", "update"},
             {"--all", "--record", "f", "update"},
             {"--device", "1-1", "list"},
             {"--device", "1-1", "--device", "1-2", "versions"},
         }) {
        EXPECT_EQ(Run(args).exitCode, kExitUsage) << args[0] << " " << args[1];
    }
}

// A recording holds what the bus listed and where each connection sits, so a
// replay chooses the device the recorded run chose.
TEST_F(SeveralDevicesTest, RecordingsCarryEveryAddressAndReplayTheChoiceOfDevice) {
    const auto recordAndReplay = [this](const std::vector<std::string>& choice, const std::string& name,
                                        const std::vector<std::string>& command) {
        const std::string recording = TempPath(name);
        std::vector<std::string> record = {"--simulate=3", "--record", recording};
        std::vector<std::string> replay = {"--replay", recording};
        for (auto* args : {&record, &replay}) {
            args->insert(args->end(), choice.begin(), choice.end());
            args->insert(args->end(), command.begin(), command.end());
        }
        const ToolRun recorded = Run(record);
        const ToolRun replayed = Run(replay);
        EXPECT_EQ(recorded.exitCode, kExitOk) << recorded.err;
        EXPECT_EQ(replayed.exitCode, recorded.exitCode) << replayed.err;
        EXPECT_EQ(replayed.out, recorded.out);
        EXPECT_EQ(replayed.err, recorded.err);
        return std::pair(recorded, recording);
    };

    const auto [listed, listRecording] = recordAndReplay({}, "list.jsonl", {"--json", "list"});
    EXPECT_EQ(listed.Json()["devices"].size(), 3u);

    const auto [first, firstRecording] = recordAndReplay({}, "first.jsonl", {"--json", "versions"});
    EXPECT_EQ(first.err, "oskiva-fwtool: 3 devices attached; using the first, 1-1 (choose one with --device)\n");

    const auto [chosen, chosenRecording] = recordAndReplay({"--device", "1-2"}, "chosen.jsonl", {"versions"});
    std::ifstream in(chosenRecording);
    int opened = 0;
    for (std::string line; std::getline(in, line);) {
        const json entry = json::parse(line);
        if (entry["op"] == "start") {
            EXPECT_EQ(entry["version"], 2);
        }
        if (entry["op"] != "open" || !entry.contains("conn")) continue;
        ++opened;
        EXPECT_EQ(entry["at"], "1-2") << line;
        EXPECT_EQ(entry["address"], "1-2") << line;
    }
    EXPECT_GT(opened, 0);

    // The recording holds no conversation with the device at 1-3.
    const ToolRun other = Run({"--replay", chosenRecording, "--device", "1-3", "versions"});
    EXPECT_EQ(other.exitCode, kExitFailed);
    EXPECT_NE(other.err.find("diverges"), std::string::npos) << other.err;
}

// Four devices at once: one is unplugged in the middle of its transfer, one
// is in update mode from the start; the others are not held up by either. The
// summary says so as a table on a terminal and as one document with --json.
class UpdateAllFourDevices : public SeveralDevicesTest, public testing::WithParamInterface<bool> {};

TEST_P(UpdateAllFourDevices, UpdatesEveryDeviceSideBySideAndReportsEachOutcome) {
    const bool asJson = GetParam();
    const std::string package = SmallPackage("small.fwpkg");
    sim::SimulatedDevice& a = Attach();
    sim::SimulatedDevice& pulled = Attach();
    sim::SimulatedDevice& inUpdateMode = Attach(sim::Mode::Update);
    sim::SimulatedDevice& d = Attach();
    // Past the version questions and the mode switch, well inside the first image.
    pulled.UnplugAfterFrames(FrameDirection::ToDevice, 20);

    std::vector<std::string> args = {"update", "--all", package};
    if (asJson) args.insert(args.begin(), "--json");
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, kExitFailed) << run.err;
    EXPECT_NE(run.err.find("oskiva-fwtool: 1-2: "), std::string::npos) << run.err;
    // Standard output carries it in a table run, standard error beside --json.
    EXPECT_NE((asJson ? run.err : run.out).find("1-3: progress 100%"), std::string::npos) << "per-device progress";

    if (asJson) {
        const json result = run.Json();
        ASSERT_EQ(result["devices"].size(), 4u) << run.out;
        std::map<std::string, json> byAddress;
        for (const json& device : result["devices"]) byAddress[device["address"].get<std::string>()] = device;
        const std::map<std::string, std::string> outcomes = {
            {"1-1", "updated"}, {"1-2", "failed"}, {"1-3", "updated"}, {"1-4", "updated"}};
        for (const auto& [address, outcome] : outcomes) EXPECT_EQ(byAddress[address]["outcome"], outcome) << address;
        EXPECT_EQ(byAddress["1-3"]["before"]["Normal"], "1.08");
        EXPECT_EQ(byAddress["1-3"]["after"]["Normal"], "1.09");
        EXPECT_FALSE(byAddress["1-2"].contains("after"));
    } else {
        // Listed as the bus shows them: the devices in normal mode first.
        const std::vector<std::string> summary = {
            "address     before               after                result",
            "1-1         1.08 1.08 1.02 1.08  1.08 1.09 1.03 1.09  updated",
            "1-2         1.08 1.08 1.02 1.08  -                    failed",
            "1-4         1.08 1.08 1.02 1.08  1.08 1.09 1.03 1.09  updated",
            "1-3         1.08 1.08 1.02 1.08  1.08 1.09 1.03 1.09  updated",
        };
        const auto lines = ToolRun::Lines(run.out);
        ASSERT_GE(lines.size(), summary.size()) << run.out;
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(summary.size()), lines.end()),
                  summary);
    }

    for (const sim::SimulatedDevice* device : {&a, &inUpdateMode, &d}) {
        EXPECT_EQ(device->CurrentMode(), sim::Mode::Normal);
        EXPECT_EQ(device->Version(1), "1.09");
        EXPECT_EQ(device->Version(2), "1.03");
        EXPECT_EQ(device->Version(3), "1.09");
    }
    EXPECT_FALSE(pulled.Present());
}

INSTANTIATE_TEST_SUITE_P(SeveralDevicesTest, UpdateAllFourDevices, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Json" : "Table"; });

TEST_F(SeveralDevicesTest, UpdateAllSummaryAndExitCodes) {
    const std::string package = SmallPackage("small.fwpkg");
    const std::array<std::string, 4> current = {"1.08", "1.09", "1.03", "1.09"};
    Attach(sim::Mode::Normal, current);
    Attach(sim::Mode::Normal, current);

    const ToolRun upToDate = Run({"update", "--all", package});
    EXPECT_EQ(upToDate.exitCode, kExitNothingToDo) << upToDate.err;
    EXPECT_EQ(ToolRun::Lines(upToDate.out, "1-1         "),
              std::vector<std::string>{"1-1         1.08 1.09 1.03 1.09  -                    up to date"})
        << upToDate.out;

    sim::SimulatedDevice& old = Attach();
    const ToolRun mixed = Run({"update", "--all", package});
    EXPECT_EQ(mixed.exitCode, kExitOk) << mixed.err;
    EXPECT_EQ(ToolRun::Lines(mixed.out, "1-3         ").at(0),
              "1-3         1.08 1.08 1.02 1.08  1.08 1.09 1.03 1.09  updated");
    EXPECT_EQ(old.Version(1), "1.09");

    bus_.Detach(old);
    const ToolRun forced = Run({"--yes", "update", "--all", package});
    EXPECT_EQ(forced.exitCode, kExitOk) << forced.err;

    bus_.Detach(*bus_.Devices()[0]);
    bus_.Detach(*bus_.Devices()[0]);
    EXPECT_EQ(Run({"update", "--all", package}).exitCode, kExitNoDevice);
}

}  // namespace
}  // namespace oskiva::fwtool::test
