// update against the simulated device, and --record / --replay of it.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools/fwtool/tests/ToolHarness.h"
#include "devicelib/DeviceIds.h"
#include "devicelib/TracingTransport.h"
#include "devicesim/SimulatedBus.h"
#include "tools/fwbuild/FwBuild.h"

namespace oskiva::fwtool::test {
namespace {

using nlohmann::json;

std::vector<std::uint32_t> ProgressValues(const std::string& out) {
    std::vector<std::uint32_t> values;
    for (const std::string& line : ToolRun::Lines(out, "progress ")) {
        values.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(9))));
    }
    return values;
}

// `text` and blanks after it, `length` bytes in all.
std::string Padded(std::string text, std::size_t length) {
    text.resize(length, ' ');
    return text;
}

using UpdateTest = ToolTest;

TEST_F(UpdateTest, UpdatesTheEmbeddedPackageWithOneLinePerPercent) {
    const ToolRun run = Run({"--simulate", "update"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    const std::vector<std::uint32_t> progress = ProgressValues(run.out);
    ASSERT_GT(progress.size(), 20u);
    EXPECT_EQ(progress.front(), 0u);
    EXPECT_EQ(progress.back(), 100u);
    EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<>()) == progress.end())
        << "each line is a new, higher percentage";
    EXPECT_NE(run.out.find("\nFirmware has been updated.\n"), std::string::npos) << run.out;
    // The device left for update mode and came back in normal mode with the new versions.
    const auto states = ToolRun::Lines(run.out, "device: ");
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 3),
              (std::vector<std::string>{"device: normal", "device: none", "device: update"}));
    EXPECT_EQ(ToolRun::Lines(run.out, "device versions:").back(),
              "device versions:  Fwup " + sim::DeviceOptions{}.versions[0] + "  Normal 1.09  DspBoot 1.03  DspMain 1.09");
}

TEST_F(UpdateTest, JsonDocumentOfAnUpdateInTheUsersLanguage) {
    environment_.language = UiLanguage::Japanese;
    const ToolRun run = Run({"--simulate", "--json", "update", SmallPackage("small.fwpkg")});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    const json result = run.Json();  // standard output is the one document
    EXPECT_EQ(result["command"], "update");
    EXPECT_EQ(result["result"], "succeeded");
    EXPECT_EQ(result["statusName"], "RES_OK");
    EXPECT_EQ(result["message"], "ファームウェアの書き込みが正常に終了しました。");
    EXPECT_EQ(result["progress"], 100);
    EXPECT_TRUE(result["updateNeeded"]);
    EXPECT_EQ(result["before"]["Normal"], sim::DeviceOptions{}.versions[1]);
    EXPECT_EQ(result["after"]["Normal"], "1.09");
    EXPECT_EQ(result["package"]["images"].size(), 3u);
    EXPECT_FALSE(ProgressValues(run.err).empty()) << "progress goes to standard error";
}

TEST_F(UpdateTest, NoUpdateNeededEndsWithTwoUnlessYes) {
    environment_.prepareSimulatedDevice = [](sim::SimulatedDevice& device) {
        const char* versions[] = {"1.08", "1.09", "1.03", "1.09"};  // as new as the package
        for (int type = 0; type < 4; ++type) device.SetVersion(type, versions[type]);
    };
    const ToolRun refused = Run({"--simulate", "--trace", "update", SmallPackage("small.fwpkg")});
    EXPECT_EQ(refused.exitCode, kExitNothingToDo);
    EXPECT_NE(refused.err.find("no update needed"), std::string::npos);
    EXPECT_EQ(ToolRun::Lines(refused.err, "> 80 00 01 00").size(), 0u) << "no mode switch was sent";

    const ToolRun forced = Run({"--simulate", "--yes", "update", SmallPackage("small.fwpkg")});
    EXPECT_EQ(forced.exitCode, kExitOk) << forced.err;
}

TEST_F(UpdateTest, AFailingDeviceEndsWithOneAndTheStatusName) {
    environment_.prepareSimulatedDevice = [](sim::SimulatedDevice& device) {
        device.InjectFault(sim::CODE_FU_WRITEFW, sim::Fault::ErrorStatus, 1, 0x07);
    };
    const ToolRun run = Run({"--simulate", "update", SmallPackage("small.fwpkg")});
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_NE(run.out.find("\nFailed to update firmware.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("update failed: RES_WRITE_FAILED (-16)"), std::string::npos) << run.err;
}

TEST_F(UpdateTest, ABadPackageIsRefusedBeforeTheDeviceIsTouched) {
    std::vector<fwbuild::Bytes> images{fwbuild::BuildSampleImage(IMAGE_TYPE_NORMAL, 1024),
                                       fwbuild::BuildSampleImage(IMAGE_TYPE_DSPBOOT, 256),
                                       fwbuild::BuildSampleImage(IMAGE_TYPE_DSPMAIN, 4096)};
    images[2][fwbuild::Bytes::size_type{100}] ^= 0x01;  // one body bit of the third image
    bool touched = false;
    environment_.prepareSimulatedDevice = [&touched](sim::SimulatedDevice&) { touched = true; };

    const ToolRun run = Run({"--simulate", "--trace", "update", WriteFile("bad.fwpkg", fwbuild::BuildPackage(images))});
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_NE(run.err.find("nothing was sent: image 3 (DspMain"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("RES_IMAGE_CRC"), std::string::npos) << run.err;
    EXPECT_FALSE(touched) << "the bus was opened";
    EXPECT_TRUE(ToolRun::Lines(run.err, "> ").empty());
}

TEST_F(UpdateTest, ARecordedUpdateReplaysByteForByte) {
    const std::string package = SmallPackage("small.fwpkg");
    const std::string recording = TempPath("update.jsonl");
    const ToolRun recorded = Run({"--simulate", "--trace", "--record", recording, "update", package});
    ASSERT_EQ(recorded.exitCode, kExitOk) << recorded.err;

    const ToolRun replayed = Run({"--replay", recording, "--trace", "update", package});
    ASSERT_EQ(replayed.exitCode, kExitOk) << replayed.err;
    // The same frames went out in the same order, and the same came back.
    EXPECT_EQ(ToolRun::Lines(replayed.err, "> "), ToolRun::Lines(recorded.err, "> "));
    EXPECT_EQ(ToolRun::Lines(replayed.err, "< "), ToolRun::Lines(recorded.err, "< "));
    EXPECT_EQ(ProgressValues(replayed.out), ProgressValues(recorded.out));
    EXPECT_EQ(ToolRun::Lines(replayed.out, "device versions:"), ToolRun::Lines(recorded.out, "device versions:"));
    EXPECT_NE(replayed.out.find("Firmware has been updated."), std::string::npos);

    // A failing update recorded by a user replays to the same failure.
    environment_.prepareSimulatedDevice = [](sim::SimulatedDevice& device) {
        device.InjectFault(sim::CODE_FU_FWLOAD, sim::Fault::ErrorStatus, 1, 0x03);
    };
    const std::string failing = TempPath("failing.jsonl");
    ASSERT_EQ(Run({"--simulate", "--record", failing, "update", package}).exitCode, kExitFailed);
    const ToolRun replayedFailure = Run({"--replay", failing, "update", package});
    EXPECT_EQ(replayedFailure.exitCode, kExitFailed);
    EXPECT_NE(replayedFailure.err.find("RES_LOAD_FAILED"), std::string::npos) << replayedFailure.err;
    EXPECT_EQ(replayedFailure.err.find("diverges"), std::string::npos) << replayedFailure.err;
}

TEST_F(UpdateTest, AReplayThatDivergesNamesTheFirstFrameThatDiffers) {
    const std::string recording = TempPath("update.jsonl");
    ASSERT_EQ(Run({"--simulate", "--record", recording, "update", SmallPackage("a.fwpkg")}).exitCode, kExitOk);

    // Another package: the same until the first image is announced (FU_SETINFO,
    // code 0x0900, carries its body CRC).
    const ToolRun run = Run({"--replay", recording, "--json", "update", SmallPackage("b.fwpkg", 7)});
    EXPECT_EQ(run.exitCode, kExitFailed);
    const std::string error = run.Json()["error"];
    EXPECT_NE(error.find("diverges at frame "), std::string::npos) << error;
    EXPECT_NE(error.find("the tool wrote\n  > 80 00 00 09 00"), std::string::npos) << error;
    EXPECT_NE(error.find("where the recording has\n  > 80 00 00 09 00"), std::string::npos) << error;

    // The frame named is the one on that line of the recording.
    const std::size_t at = error.find("(line ") + 6;
    const std::size_t line = std::stoul(error.substr(at));
    std::ifstream in(recording);
    std::string text;
    for (std::size_t i = 0; i < line; ++i) std::getline(in, text);
    EXPECT_EQ(json::parse(text)["frame"].get<std::string>().substr(0, 10), "8000000900");

    // A command that stops short of the recording diverges where it stopped.
    const ToolRun versions = Run({"--replay", recording, "versions"});
    EXPECT_EQ(versions.exitCode, kExitFailed);
    EXPECT_NE(versions.err.find("the tool closed the connection where the recording has it write\n  > 80 00 01 00"),
              std::string::npos)
        << versions.err;
}

TEST_F(UpdateTest, MalformedRecordingsAreClearErrors) {
    const std::string start =
        R"({"op":"start","format":"oskiva-fwtool conversation","version":1,"speed":1.0,"args":[]})";
    const std::string open = R"({"op":"open","t":1,"vid":1,"pid":2,"in":64,"out":64,"index":0,"conn":0})";
    const std::string frame(128, '0');
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "bad.jsonl: not a recorded conversation (no start line)"},
        {"not json", "bad.jsonl: line 1 is not JSON: syntax error"},
        {start + "\n" + open + "\n{\"op\":\"gone\",", "bad.jsonl: line 3 is not JSON: syntax error"},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "line 1 is not JSON"},
        {"[1]", "line 1: not a JSON object"},
        {std::string(65537, ' '), "bad.jsonl: line 1 is longer than 64 KiB"},
        {start + "\n" + Padded(R"({"op":"interrupt","t":1})", 65536) + "\n" + std::string(65537, ' '),
         "line 3 is longer than 64 KiB"},
        {open, "line 1: the first entry must be \"start\""},
        {R"({"op":"start","format":"oskiva-fwtool conversation","version":3,"speed":1})",
         "line 1: not a format version this tool reads (1 to 2)"},
        {R"({"op":"start","format":"oskiva-fwtool conversation","version":1,"speed":1e300})",
         "line 1: \"speed\" out of range"},
        {R"({"op":"start","format":"oskiva-fwtool conversation","version":1,"speed":1e999})",
         "bad.jsonl: line 1 is not JSON: number overflow parsing '1e999'"},
        {start + "\n" + R"({"op":"read","t":1,"conn":0,"frame":"00"})", "line 2: connection 0 was never opened"},
        {start + "\n" + open + "\n" + R"({"op":"read","t":2,"conn":0,"frame":"0011"})", "line 3: a frame is 64 bytes"},
        {start + "\n" + open + "\n" + R"({"op":"gone","t":0,"conn":0})", "line 3: time offsets must not fall"},
        {start + "\n" + open + "\n" + R"({"op":"gone","t":2,"conn":0})" + "\n" + R"({"op":"gone","t":3,"conn":0})",
         "line 4: the device went twice on one connection"},
        {start + "\n" + open + "\n" + R"({"op":"gone","t":2,"conn":0})" + "\n" + R"({"op":"read","t":3,"conn":0,"frame":")" +
             frame + "\"}",
         "line 4: a frame read after the device had gone"},
        {start + "\n" + open + "\n" + R"({"op":"write-failed","t":2,"conn":0})", "line 3: write-failed without a write"},
        {start + "\n" + R"({"op":"open","t":1,"vid":1,"pid":99999999999,"in":64,"out":64,"index":0})",
         "line 2: \"pid\" out of range"},
        {start + "\n" + R"({"op":"teleport","t":1,"conn":0})", "line 2: unknown op \"teleport\""},
        {start + "\n" + R"({"op":"list","t":1,"vid":1,"pid":2,"in":64,"out":64})", "line 2: no array \"found\""},
        {start + "\n" + R"({"op":"list","t":1,"vid":1,"pid":2,"in":64,"out":64,"found":[{"address":"1-1"}]})",
         "line 2: each of \"found\" is {\"address\": text, \"serial\": text}"},
        {start + "\n" + R"({"op":"list","t":1,"vid":1,"pid":2,"in":64,"out":64,"found":["1-1"]})",
         "line 2: each of \"found\""},
        {start + "\n" + R"({"op":"open","t":1,"vid":1,"pid":2,"in":64,"out":64,"index":0,"at":"1-1"})",
         "line 2: an open has an integer \"index\" or a text \"at\""},
        {start + "\n" + R"({"op":"open","t":1,"vid":1,"pid":2,"in":64,"out":64,"at":7})",
         "line 2: an open has an integer \"index\" or a text \"at\""},
        {start + "\n" + R"({"op":"open","t":1,"vid":1,"pid":2,"in":64,"out":64,"index":0,"conn":0,"address":[]})",
         "line 2: \"address\" is not text"},
        {start + "\n" + start, "line 2: a second \"start\""},
        // A time stamp beyond 2^31 ms: a wait for it would outlast any run.
        {start + "\n" + R"({"op":"interrupt","t":2147483649})", "line 2: \"t\" out of range (0 to 2147483648)"},
        {start + "\n" + open + "\n" + R"({"op":"read","t":10000000000000,"conn":0,"frame":")" + frame + "\"}",
         "line 3: \"t\" out of range"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(content.substr(0, 200));
        const std::string file = TempPath("bad.jsonl");
        std::ofstream(file, std::ios::trunc) << content << "\n";
        const ToolRun run = Run({"--replay", file, "detect"});
        EXPECT_EQ(run.exitCode, kExitFailed);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// What is not a recording file at all is refused before a byte of it is
// taken for one, with the system's reason.
TEST_F(UpdateTest, RecordingsThatAreNoFilesOrTooLargeAreRefusedWithTheReason) {
    const std::string large = TempPath("large.jsonl");
    std::filesystem::resize_file(WriteFile("large.jsonl", {}), (std::uintmax_t{64} << 20) + 1);
    std::vector<std::pair<std::string, std::string>> cases{
        {TempPath("missing.jsonl"), "missing.jsonl: No such file or directory"},
        {std::filesystem::path(large).parent_path().string(), ": Is a directory"},
        {large, "large.jsonl: larger than 64 MiB"},
    };
#ifndef _WIN32  // device nodes are Linux's
    cases.emplace_back("/dev/zero", "cannot read the recording /dev/zero: a device, not a file");
#endif
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        const ToolRun run = Run({"--replay", path, "versions"});
        EXPECT_EQ(run.exitCode, kExitFailed);
        EXPECT_NE(run.err.find("oskiva-fwtool: cannot read the recording "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// The format as version 1 wrote it, spelled out by hand: recordings made
// before keep replaying, with CRLF line ends and blank lines too.
TEST_F(UpdateTest, AVersionOneRecordingWithCrlfLineEndsReplays) {
    const std::string recording = TempPath("v1.jsonl");
    std::ofstream(recording, std::ios::binary)
        << "{\"op\":\"start\",\"format\":\"oskiva-fwtool conversation\",\"version\":1,\"speed\":1.0,\"args\":[\"detect\"]}\r\n"
        << "\r\n"
        << "{\"op\":\"open\",\"t\":0,\"vid\":" << VENDOR_ID << ",\"pid\":" << PID_NORMAL  // the build's ids
        << ",\"in\":64,\"out\":64,\"index\":0,\"conn\":0}\r\n"
        << "{\"op\":\"end\",\"t\":1,\"exit\":0}\r\n";
    const ToolRun run = Run({"--replay", recording, "--json", "detect"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(run.Json()["state"], "normal");
}

// A recording is one format on every platform: one made by the Linux tool and
// one made by the Windows tool (`--simulate --record F --json versions`, on a
// build with the placeholder ids) both replay here.
TEST_F(UpdateTest, RecordingsMadeOnLinuxAndOnWindowsReplay) {
    if (VENDOR_ID != 0x1209 || PID_NORMAL != 0x0001) GTEST_SKIP() << "the recordings hold the placeholder ids";
    for (const char* name : {"versions-linux.jsonl", "versions-windows.jsonl"}) {
        SCOPED_TRACE(name);
        const std::string recording = (std::filesystem::path(OSKIVA_FWTOOL_RECORDINGS) / name).string();
        const ToolRun run = Run({"--replay", recording, "--json", "versions"});
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        EXPECT_EQ(run.Json()["versions"]["Normal"], "1.08");
        EXPECT_EQ(run.Json()["versions"]["DspMain"], "1.08");
    }
}

TEST_F(UpdateTest, AnInterruptBeforeTheUpdateIsRecordedAndReplayed) {
    const std::string package = SmallPackage("small.fwpkg");
    const std::string recording = TempPath("interrupted.jsonl");
    interrupted_.store(true);  // the user pressed Ctrl-C while the versions were read
    const ToolRun recorded = Run({"--simulate", "--trace", "--record", recording, "update", package});
    EXPECT_EQ(recorded.exitCode, kExitFailed);
    EXPECT_NE(recorded.err.find("interrupted before the update began; nothing was changed"), std::string::npos)
        << recorded.err;
    EXPECT_EQ(ToolRun::Lines(recorded.err, "> 80 00 01 00").size(), 0u) << "no mode switch was sent";

    interrupted_.store(false);
    const ToolRun replayed = Run({"--replay", recording, "--trace", "update", package});
    EXPECT_EQ(replayed.exitCode, kExitFailed);
    EXPECT_NE(replayed.err.find("interrupted before the update began"), std::string::npos) << replayed.err;
    EXPECT_EQ(replayed.err.find("diverges"), std::string::npos) << replayed.err;
    EXPECT_EQ(ToolRun::Lines(replayed.err, "> "), ToolRun::Lines(recorded.err, "> "));
}


// An update cut off anywhere is finished by the next `update`: sampled
// interruption points of a whole update, every 50th frame in each direction.
// Both runs are the tool's own, against one device on a bus of the test, which
// outlives them; the device alternately loses power (and starts again by
// itself) and has its cable pulled (and plugged back in after the first run).
class InterruptedUpdateTest : public UpdateTest {
protected:
    InterruptedUpdateTest() {
        environment_.busClock = &clock_;
        environment_.openBus = [this]() -> std::unique_ptr<DeviceDiscovery> {
            return std::make_unique<TracingDiscovery>(*bus_, [](FrameDirection, const Frame&) {});
        };
    }

    sim::SimulatedDevice& FreshDevice() {
        bus_ = std::make_unique<sim::SimulatedBus>(clock_);
        sim::DeviceOptions options;
        options.delays.leave = Clock::Ms(300);  // answers before it resets and leaves the bus
        return bus_->Attach(options);
    }

    // Whether the device is back on the bus (in normal mode, if asked),
    // within the time a restart takes.
    bool WaitForPresent(const sim::SimulatedDevice& device, bool normalMode = false) const {
        for (int poll = 0; poll < 150; ++poll) {
            if (device.Present() && (!normalMode || device.CurrentMode() == sim::Mode::Normal)) return true;
            clock_.SleepFor(Clock::Ms(200));
        }
        return false;
    }

    static int ResultLines(const std::string& out) {
        int results = 0;
        for (const std::string& line : ToolRun::Lines(out)) {
            results += line == "Firmware has been updated." || line == "Failed to update firmware.";
        }
        return results;
    }

    ScaledClock clock_{kTestSpeed};
    std::unique_ptr<sim::SimulatedBus> bus_;
};

TEST_F(InterruptedUpdateTest, SweepsSampledInterruptionPointsAndTheNextRunFinishesTheUpdate) {
    const std::string package = SmallPackage("small.fwpkg");
    const std::string images[] = {"", "1.09", "1.03", "1.09"};  // the package's versions, by type

    sim::Counters whole;
    {
        sim::SimulatedDevice& device = FreshDevice();
        ASSERT_EQ(Run({"update", package}).exitCode, 0);
        whole = device.GetCounters();
    }
    // The mode request, three images of 2,096 bytes (35 frames each), the
    // return-to-normal request, and the version questions around them.
    ASSERT_GT(whole.framesToDevice, 100u);

    int point = 0;
    for (const auto& [direction, frames] : {std::pair{FrameDirection::ToDevice, whole.framesToDevice},
                                            std::pair{FrameDirection::FromDevice, whole.framesToHost}}) {
        for (std::uint64_t frame = 0; frame < frames; frame += 50, ++point) {
            const bool powerLoss = point % 2 == 0;
            SCOPED_TRACE("cut before frame " + std::to_string(frame) +
                         (direction == FrameDirection::ToDevice ? " to" : " from") + " the device (" +
                         (powerLoss ? "power lost" : "cable pulled") + ")");
            sim::SimulatedDevice& device = FreshDevice();
            device.UnplugAfterFrames(direction, static_cast<int>(frame),
                                     powerLoss ? std::optional<Clock::Ms>(Clock::Ms(2000)) : std::nullopt);
            const ToolRun first = Run({"update", package});
            EXPECT_EQ(ResultLines(first.out), 1) << first.out;
            if (!powerLoss) device.Replug();
            device.ClearFaults();
            ASSERT_TRUE(WaitForPresent(device));  // the user runs the tool again once the device is back

            const ToolRun second = Run({"update", package});
            if (second.exitCode == 2) {
                EXPECT_NE(second.err.find("no update needed"), std::string::npos) << second.err;
            } else {
                EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
                EXPECT_NE(second.out.find("\nFirmware has been updated.\n"), std::string::npos) << second.out;
            }
            EXPECT_TRUE(WaitForPresent(device, true));
            for (int type = 1; type < 4; ++type) EXPECT_EQ(device.Version(type), images[type]) << type;
        }
    }
}

}  // namespace
}  // namespace oskiva::fwtool::test
