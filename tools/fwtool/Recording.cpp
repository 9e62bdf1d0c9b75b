#include "tools/fwtool/Recording.h"

#include <atomic>

#include "tools/fwtool/Hex.h"

namespace oskiva::fwtool {

namespace {

// Passes everything to the wrapped transport and records it. A write is
// recorded before it goes out, so that it precedes the reply it causes; a
// read after it came in. A read that fails without CancelRead means the
// device has gone.
class RecordingTransport final : public ReportTransport {
public:
    RecordingTransport(std::unique_ptr<ReportTransport> inner, ConversationRecorder& recorder, int connection)
        : inner_(std::move(inner)), recorder_(recorder), connection_(connection) {}

    bool WriteReport(const Frame& frame, int timeoutMs) override {
        recorder_.Write(connection_, frame);
        const bool written = inner_->WriteReport(frame, timeoutMs);
        if (!written) recorder_.WriteFailed(connection_);
        return written;
    }

    bool ReadReport(Frame& frame) override {
        if (inner_->ReadReport(frame)) {
            recorder_.Read(connection_, frame);
            return true;
        }
        if (!cancelled_.load()) recorder_.Gone(connection_);
        return false;
    }

    void CancelRead() override {
        cancelled_.store(true);
        inner_->CancelRead();
    }

private:
    std::unique_ptr<ReportTransport> inner_;
    ConversationRecorder& recorder_;
    const int connection_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

std::unique_ptr<ConversationRecorder> ConversationRecorder::Create(const std::string& path, const Clock& clock,
                                                                   double speed, std::span<const std::string> args,
                                                                   std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot create the recording " + path;
        return nullptr;
    }
    std::unique_ptr<ConversationRecorder> recorder(new ConversationRecorder(clock, std::move(file)));
    recorder->Line({{"op", "start"},
                    {"format", kConversationFormat},
                    {"version", kConversationVersion},
                    {"speed", speed},
                    {"args", std::vector<std::string>(args.begin(), args.end())}});
    return recorder;
}

ConversationRecorder::ConversationRecorder(const Clock& clock, std::ofstream file)
    : clock_(clock), start_(clock.Now()), file_(std::move(file)) {}

int ConversationRecorder::Open(const OpenKey& key, bool opened) {
    nlohmann::ordered_json entry{{"op", "open"},
                         {"vid", key.vendorId},
                         {"pid", key.productId},
                         {"in", key.inputLength},
                         {"out", key.outputLength},
                         {"index", key.index}};
    std::lock_guard lock(mutex_);
    int connection = -1;
    if (opened) {
        connection = connections_++;
        entry["conn"] = connection;
    }
    Line(std::move(entry));
    return connection;
}

void ConversationRecorder::Write(int connection, const Frame& frame) {
    std::lock_guard lock(mutex_);
    Line({{"op", "write"}, {"conn", connection}, {"frame", FormatHex(frame, '\0')}});
}

void ConversationRecorder::WriteFailed(int connection) {
    std::lock_guard lock(mutex_);
    Line({{"op", "write-failed"}, {"conn", connection}});
}

void ConversationRecorder::Read(int connection, const Frame& frame) {
    std::lock_guard lock(mutex_);
    Line({{"op", "read"}, {"conn", connection}, {"frame", FormatHex(frame, '\0')}});
}

void ConversationRecorder::Gone(int connection) {
    std::lock_guard lock(mutex_);
    Line({{"op", "gone"}, {"conn", connection}});
}

void ConversationRecorder::Interrupt() {
    std::lock_guard lock(mutex_);
    Line({{"op", "interrupt"}});
}

bool ConversationRecorder::End(int exitCode) {
    std::lock_guard lock(mutex_);
    Line({{"op", "end"}, {"exit", exitCode}});
    file_.flush();
    return static_cast<bool>(file_);
}

// Called with mutex_ held (or before the recorder is shared). The time is
// taken here, under the lock, so the offsets never fall from line to line.
void ConversationRecorder::Line(nlohmann::ordered_json entry) {
    if (entry["op"] != "start") entry["t"] = (clock_.Now() - start_).count();
    file_ << entry.dump() << '\n';
}

std::unique_ptr<ReportTransport> RecordingDiscovery::Open(std::int32_t vendorId, std::int32_t productId,
                                                          std::int32_t inputLength, std::int32_t outputLength,
                                                          std::int32_t index) {
    auto transport = inner_.Open(vendorId, productId, inputLength, outputLength, index);
    const int connection =
        recorder_.Open(OpenKey{vendorId, productId, inputLength, outputLength, index}, transport != nullptr);
    if (!transport) return nullptr;
    return std::make_unique<RecordingTransport>(std::move(transport), recorder_, connection);
}

}  // namespace oskiva::fwtool
