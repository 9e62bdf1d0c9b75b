#include "devicelib/Diagnostics.h"

namespace oskiva {

void FileDiagnosticSink::Line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

// Never destroyed: a worker thread may still write a line while the process exits.
DiagnosticSink& StandardOutputDiagnostics() {
    static FileDiagnosticSink* const sink = new FileDiagnosticSink(stdout);
    return *sink;
}

DiagnosticSink& StandardErrorDiagnostics() {
    static FileDiagnosticSink* const sink = new FileDiagnosticSink(stderr);
    return *sink;
}

}  // namespace oskiva
