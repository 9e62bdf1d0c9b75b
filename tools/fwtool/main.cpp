// oskiva-fwtool: the program around the tool's library (FwTool.h): the real
// streams, the USB bus, the locale's language, and the signals of the commands
// that handle them.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fwtool/FwTool.h"

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void CatchSignals(oskiva::fwtool::SignalHandling handling) {
    Handle(SIGINT, OnInterrupt);
    Handle(SIGTERM, OnInterrupt);
    if (handling != oskiva::fwtool::SignalHandling::HoldForUpdate) return;
    // A closed terminal or a user's quit key is one more interrupt; a reader
    // that went away makes output fail with EPIPE, which the sinks ignore.
    Handle(SIGHUP, OnInterrupt);
    Handle(SIGQUIT, OnInterrupt);
    Handle(SIGPIPE, SIG_IGN);
}

// A stream that can no longer be written (its pipe or terminal closed) loses
// the text quietly: the command goes on and its exit code stays its own.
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

// A standard stream that the caller closed (`2>&-`) is opened on /dev/null:
// otherwise the next file the tool opens, a device node say, would take its
// number and receive whatever the tool writes to that stream.
void KeepStandardStreamsOpen() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is `fd`, so /dev/null takes its place.
        if (open("/dev/null", O_RDWR) < 0) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    const std::vector<std::string> args(argv + 1, argv + argc);
    oskiva::fwtool::ToolEnvironment environment;
    environment.outIsTerminal = isatty(STDOUT_FILENO) != 0;
    environment.errIsTerminal = isatty(STDERR_FILENO) != 0;
    // Standard output carries the tool's results alone (one JSON document with
    // --json); everything else, the device library's diagnostic lines too,
    // goes to standard error.
    FileSink out(stdout);
    FileSink err(stderr);
    environment.out = &out;
    environment.err = &err;
    environment.interrupted = &g_interrupted;
    environment.catchSignals = CatchSignals;
    return oskiva::fwtool::RunFwTool(args, environment);
}
