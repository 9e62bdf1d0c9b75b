// Where the tool writes: standard output and standard error as sinks (files in
// the program, strings in the tests), shared by the threads that report.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace oskiva::fwtool {

class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Write(std::string_view text) = 0;
};

// The two streams of the tool. Trace lines come from the receiver and the
// requesting thread, everything else from the main thread; one lock keeps
// every piece whole.
class Console {
public:
    Console(TextSink& out, TextSink& err, bool outIsTerminal, bool errIsTerminal)
        : out_(out), err_(err), outIsTerminal_(outIsTerminal), errIsTerminal_(errIsTerminal) {}

    void Out(std::string_view text) { Write(out_, text); }
    void Err(std::string_view text) { Write(err_, text); }
    bool OutIsTerminal() const { return outIsTerminal_; }
    bool ErrIsTerminal() const { return errIsTerminal_; }

private:
    void Write(TextSink& sink, std::string_view text) {
        std::lock_guard lock(mutex_);
        sink.Write(text);
    }

    std::mutex mutex_;
    TextSink& out_;
    TextSink& err_;
    const bool outIsTerminal_;
    const bool errIsTerminal_;
};

// The overall percentage of an update: on a terminal a bar redrawn in place,
// otherwise one line "progress N%" per change.
class ProgressDisplay {
public:
    ProgressDisplay(Console& console, bool toErr);

    void Show(std::uint32_t percent);
    // Ends the bar's line, so that other text can follow.
    void Break();
    // The last percentage shown, or -1.
    std::int64_t Last() const { return last_; }

private:
    void Write(std::string_view text);

    Console& console_;
    const bool toErr_;
    const bool terminal_;
    std::int64_t last_ = -1;
    bool barOpen_ = false;
};

}  // namespace oskiva::fwtool
