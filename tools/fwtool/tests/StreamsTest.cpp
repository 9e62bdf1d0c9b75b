// Standard output carries the tool's results alone; the device library's
// diagnostic lines go to standard error with the tool's own messages. Checked
// in-process and on the built program, whose standard streams the tests set
// up themselves (closed, or files).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/fwtool/tests/ToolHarness.h"
#include "tools/fwbuild/FwBuild.h"

extern char** environ;

namespace oskiva::fwtool::test {
namespace {

using nlohmann::json;

// The line of a transfer whose block store the device refuses with status 7.
constexpr const char* kRefusedStoreLine = "\nerror : receive error response. (FU_WRITEFW) [0x07]\n";

void RefuseFirstStore(sim::SimulatedDevice& device) {
    device.InjectFault(sim::CODE_FU_WRITEFW, sim::Fault::ErrorStatus, 1, 0x07);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class StreamsTest : public ToolTest {
protected:
    std::string SmallPackage() {
        std::vector<fwbuild::Bytes> images;
        for (const ImageType type : {IMAGE_TYPE_NORMAL, IMAGE_TYPE_DSPBOOT}) {
            images.push_back(fwbuild::BuildSampleImage(type, 2048));
        }
        return WriteFile("small.fwpkg", fwbuild::BuildPackage(images));
    }

    // Runs the built program with standard input on /dev/null, standard
    // output into a file, and standard error into a file or closed.
    ProgramRun RunProgram(const std::vector<std::string>& args, bool closeErr) {
        const std::string outPath = TempPath("stdout.txt");
        const std::string errPath = TempPath("stderr.txt");
        std::remove(errPath.c_str());
        std::vector<std::string> words{OSKIVA_FWTOOL_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (closeErr) {
            posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        pid_t child = -1;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ProgramRun run;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": error " << spawned;
            return run;
        }

        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "the program did not end within 60 s";
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadWhole(outPath);
        run.err = ReadWhole(errPath);
        return run;
    }
};

// In-process, plain and --json: the refused store's line is on the tool's
// standard error, and nothing of it reaches the tool's standard output or
// the process's own.
TEST_F(StreamsTest, TransferDiagnosticsGoToStandardErrorOnly) {
    environment_.prepareSimulatedDevice = RefuseFirstStore;
    const std::string package = SmallPackage();
    for (const bool asJson : {false, true}) {
        SCOPED_TRACE(asJson ? "--json" : "plain");
        std::vector<std::string> args{"--simulate", "update", package};
        if (asJson) args.insert(args.begin(), "--json");
        testing::internal::CaptureStdout();
        const ToolRun run = Run(args);
        const std::string processOut = testing::internal::GetCapturedStdout();

        EXPECT_EQ(run.exitCode, kExitFailed);
        EXPECT_NE(run.err.find(kRefusedStoreLine), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("error :"), std::string::npos) << run.out;
        EXPECT_EQ(processOut, "");
        if (asJson) {
            EXPECT_EQ(run.Json()["statusName"], "RES_WRITE_FAILED");
        }
    }
}

// The program itself, standard error closed (`2>&-`) or kept: its standard
// output is exactly one JSON document, and the transfer's line of a failing
// update (replayed from a recording) lands on standard error when there is one.
TEST_F(StreamsTest, TheProgramsStandardOutputIsOneJsonDocumentWhateverStandardErrorIs) {
    const std::string package = SmallPackage();
    const std::string failing = TempPath("failing.jsonl");
    environment_.prepareSimulatedDevice = RefuseFirstStore;
    ASSERT_EQ(Run({"--simulate", "--record", failing, "update", package}).exitCode, kExitFailed);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool closeErr;
        int exitCode;
        const char* result;
    };
    const Case cases[] = {
        {"simulated update, standard error closed", {"--simulate", "--json", "update", package}, true, 0, "succeeded"},
        {"failing update, standard error closed", {"--replay", failing, "--json", "update", package}, true, 1, "failed"},
        {"failing update, standard error kept", {"--replay", failing, "--json", "update", package}, false, 1, "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = RunProgram(c.args, c.closeErr);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // One line, and that line one document: parse would also take a
        // document followed by whitespace, so the line count is checked apart.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        json document;
        ASSERT_NO_THROW(document = json::parse(run.out)) << run.out;
        EXPECT_EQ(document["command"], "update");
        EXPECT_EQ(document["result"], c.result);
        EXPECT_EQ(document["exitCode"], c.exitCode);
        if (!c.closeErr) {
            EXPECT_NE(run.err.find(kRefusedStoreLine), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("update failed: RES_WRITE_FAILED (-16)"), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace oskiva::fwtool::test
