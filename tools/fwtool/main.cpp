// oskiva-fwtool: the program around the tool's library (FwTool.h): the real
// streams, the USB bus, the locale's language, and SIGINT for the commands
// that handle it.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "FwTool.h"

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

class FileSink final : public oskiva::fwtool::TextSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void Write(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_;
};

// Standard output carries the tool's results alone (one JSON document with
// --json). The device library writes its diagnostic lines of a firmware
// transfer to the process's standard output; those go to standard error.
std::FILE* TakeStandardOutput() {
    const int results = dup(STDOUT_FILENO);
    if (results < 0) return stdout;
    std::FILE* file = fdopen(results, "w");
    if (file == nullptr) {
        close(results);
        return stdout;
    }
    std::fflush(stdout);
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fclose(file);
        return stdout;
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    oskiva::fwtool::ToolEnvironment environment;
    environment.outIsTerminal = isatty(STDOUT_FILENO) != 0;
    environment.errIsTerminal = isatty(STDERR_FILENO) != 0;
    std::FILE* results = TakeStandardOutput();
    FileSink out(results);
    FileSink err(stderr);
    environment.out = &out;
    environment.err = &err;
    environment.interrupted = &g_interrupted;
    environment.catchInterrupts = CatchInterrupts;
    const int exitCode = oskiva::fwtool::RunFwTool(args, environment);
    std::fflush(results);
    return exitCode;
}
