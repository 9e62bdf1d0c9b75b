// Diagnostic lines of the library: why a firmware transfer failed, why a
// device node could not be opened. The application decides where they go by
// handing the library a sink; the library itself never picks a stream unless
// the application leaves it to the defaults below.
#pragma once

#include <cstdio>
#include <string_view>

namespace oskiva {

class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    // One line, ending in '\n'. A line may also begin with '\n': it ends a
    // progress line that the program may have left open on the same stream.
    // Called on the library's threads (the requesting thread of a transfer,
    // whichever thread opens a device), one whole line per call.
    virtual void Line(std::string_view text) = 0;
};

// Writes every line to a stdio stream and flushes it at once, so that the
// lines interleave correctly with whatever else the process writes there.
class FileDiagnosticSink final : public DiagnosticSink {
public:
    explicit FileDiagnosticSink(std::FILE* file) : file_(file) {}
    void Line(std::string_view text) override;

private:
    std::FILE* const file_;
};

// The process's standard output and standard error as sinks, for as long as
// the process runs.
DiagnosticSink& StandardOutputDiagnostics();
DiagnosticSink& StandardErrorDiagnostics();

// `sink`, or standard output when the caller handed none.
inline DiagnosticSink& SinkOrStandardOutput(DiagnosticSink* sink) {
    return sink != nullptr ? *sink : StandardOutputDiagnostics();
}

}  // namespace oskiva
