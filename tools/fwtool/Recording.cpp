/*
 * Records the tool's conversation with the device. RecordingDiscovery wraps a real DeviceDiscovery
 * and logs each List, and each Open or OpenAt with its outcome. Every transport it opens is
 * wrapped in a RecordingTransport, which logs writes, failed writes, reads and the device's
 * disappearance. All lines go through ConversationRecorder, which stamps each with the time since
 * the recorder was built and writes it under one mutex, so lines from several transports stay in
 * time order. Create writes the start line first, and End writes the last line and returns the
 * writer's error.
 */
#include "tools/fwtool/Recording.h"

#include <atomic>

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

    // The Write line goes out even when the inner write then fails; the WriteFailed line that
    // follows is how a replay knows to mark that connection's latest write as failed.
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
        // cancelled_ is set before the inner CancelRead, so a read that returns because of the
        // cancel sees it and records no Gone; any other failed read does.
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
    // Set by CancelRead and read by ReadReport, possibly on different threads, hence atomic.
    std::atomic<bool> cancelled_{false};
};

ConversationEntry Entry(ConversationOp op, int connection = -1) {
    ConversationEntry entry;
    entry.op = op;
    if (connection >= 0) entry.connection = static_cast<std::size_t>(connection);
    return entry;
}

}  // namespace

std::unique_ptr<ConversationRecorder> ConversationRecorder::Create(const std::string& path, const Clock& clock,
                                                                   double speed, std::span<const std::string> args,
                                                                   std::string& error) {
    auto writer = ConversationWriter::Create(path, error);
    if (!writer) return nullptr;
    std::unique_ptr<ConversationRecorder> recorder(new ConversationRecorder(clock, std::move(writer)));
    ConversationEntry start = Entry(ConversationOp::Start);
    start.speed = speed;
    start.args.assign(args.begin(), args.end());
    // The start line goes straight to the writer rather than through Line, so it gets no time
    // offset stamped and takes no lock; nothing else can reach the recorder yet.
    recorder->writer_->Write(start);
    return recorder;
}

ConversationRecorder::ConversationRecorder(const Clock& clock, std::unique_ptr<ConversationWriter> writer)
    : clock_(clock), start_(clock.Now()), writer_(std::move(writer)) {}

int ConversationRecorder::Open(const OpenKey& key, bool opened, std::optional<std::string> address) {
    ConversationEntry entry = Entry(ConversationOp::Open);
    entry.key = key;
    std::lock_guard lock(mutex_);
    int connection = -1;
    if (opened) {
        // Numbers are handed out under the same lock that writes the line, so opened connections
        // appear in the file numbered 0, 1, 2 in order, the order a replay rebuilds its
        // connections in. A failed open gets -1 and its address is dropped.
        connection = connections_++;
        entry.connection = static_cast<std::size_t>(connection);
        entry.address = std::move(address);
    }
    Line(std::move(entry));
    return connection;
}

void ConversationRecorder::List(const OpenKey& key, const std::vector<FoundInterface>& found) {
    ConversationEntry entry = Entry(ConversationOp::List);
    entry.key = key;
    entry.found = found;
    std::lock_guard lock(mutex_);
    Line(std::move(entry));
}

void ConversationRecorder::Write(int connection, const Frame& frame) {
    ConversationEntry entry = Entry(ConversationOp::Write, connection);
    entry.frame = frame;
    std::lock_guard lock(mutex_);
    Line(std::move(entry));
}

void ConversationRecorder::WriteFailed(int connection) {
    std::lock_guard lock(mutex_);
    Line(Entry(ConversationOp::WriteFailed, connection));
}

void ConversationRecorder::Read(int connection, const Frame& frame) {
    ConversationEntry entry = Entry(ConversationOp::Read, connection);
    entry.frame = frame;
    std::lock_guard lock(mutex_);
    Line(std::move(entry));
}

void ConversationRecorder::Gone(int connection) {
    std::lock_guard lock(mutex_);
    Line(Entry(ConversationOp::Gone, connection));
}

void ConversationRecorder::Interrupt() {
    std::lock_guard lock(mutex_);
    Line(Entry(ConversationOp::Interrupt));
}

std::string ConversationRecorder::End(int exitCode) {
    std::lock_guard lock(mutex_);
    ConversationEntry entry = Entry(ConversationOp::End);
    entry.exitCode = exitCode;
    Line(std::move(entry));
    return writer_->Error();
}

// Called with mutex_ held. The time is taken here, under the lock, so the
// offsets never fall from line to line.
void ConversationRecorder::Line(ConversationEntry entry) {
    entry.t = clock_.Now() - start_;
    writer_->Write(entry);
}

std::unique_ptr<ReportTransport> RecordingDiscovery::Open(std::int32_t vendorId, std::int32_t productId,
                                                          std::int32_t inputLength, std::int32_t outputLength,
                                                          std::int32_t index) {
    auto transport = inner_.Open(vendorId, productId, inputLength, outputLength, index);
    // Open does not say where the interface sits; the bus's list in the same
    // order does, unless the device changed in between.
    std::optional<std::string> address;
    if (transport) {
        // This List goes to inner_ directly and leaves no List line in the recording; an index
        // that is negative or past the list's end leaves the address unknown.
        const auto found = inner_.List(vendorId, productId, inputLength, outputLength);
        if (index >= 0 && static_cast<std::size_t>(index) < found.size())
            address = found[static_cast<std::size_t>(index)].address;
    }
    return Recorded(std::move(transport), OpenKey{vendorId, productId, inputLength, outputLength, index, {}},
                    std::move(address));
}

std::vector<FoundInterface> RecordingDiscovery::List(std::int32_t vendorId, std::int32_t productId,
                                                     std::int32_t inputLength, std::int32_t outputLength) {
    auto found = inner_.List(vendorId, productId, inputLength, outputLength);
    // A List's key always has index 0 and no address, the same key a replay builds for the same
    // List.
    recorder_.List(OpenKey{vendorId, productId, inputLength, outputLength, 0, {}}, found);
    return found;
}

std::unique_ptr<ReportTransport> RecordingDiscovery::OpenAt(std::int32_t vendorId, std::int32_t productId,
                                                            std::int32_t inputLength, std::int32_t outputLength,
                                                            const std::string& address) {
    auto transport = inner_.OpenAt(vendorId, productId, inputLength, outputLength, address);
    // The requested address is recorded both in the key, with index 0, and as the opened address.
    return Recorded(std::move(transport), OpenKey{vendorId, productId, inputLength, outputLength, 0, address}, address);
}

std::unique_ptr<ReportTransport> RecordingDiscovery::Recorded(std::unique_ptr<ReportTransport> transport,
                                                              const OpenKey& key, std::optional<std::string> address) {
    // The Open line is written whether or not the inner open succeeded; only a success is wrapped,
    // so its frames carry the number Open returned.
    const int connection = recorder_.Open(key, transport != nullptr, std::move(address));
    if (!transport) return nullptr;
    return std::make_unique<RecordingTransport>(std::move(transport), recorder_, connection);
}

}  // namespace oskiva::fwtool
