#include "tools/fwtool/Replay.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/fwtool/Hex.h"
#include "tools/fwtool/Recording.h"

namespace oskiva::fwtool {

namespace {

using Ms = Clock::Ms;
using nlohmann::json;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr double kSlowestSpeed = 1.0;
constexpr double kFastestSpeed = 10000.0;
constexpr std::int64_t kLatestTime = std::int64_t{1} << 48;  // ms: far beyond any recording

struct RecordedFrame {
    Ms t{0};
    std::size_t connection = 0;
    bool toDevice = false;
    Frame frame{};
    bool writeFails = false;  // the tool's write of it failed
    std::size_t line = 0;
    bool done = false;        // consumed, or skipped because nobody will read it
};

struct RecordedOpen {
    Ms t{0};
    OpenKey key;
    bool opened = false;
    std::size_t line = 0;
};

struct RecordedConnection {
    OpenKey key;
    std::vector<std::size_t> writes;  // frame indices, in order
    std::vector<std::size_t> reads;
    std::optional<Ms> goneAt;         // the device left after the last read
    std::size_t goneLine = 0;
    bool bound = false;               // a transport of the replay speaks for it
    std::size_t nextWrite = 0;
    std::size_t nextRead = 0;
};

std::string FrameText(char direction, const Frame& frame) {
    return std::string("  ") + direction + " " + FormatHex(frame) + "\n";
}

}  // namespace

class ReplayState {
public:
    // --- Loaded once, then read-only ---
    std::string path;
    double speed = 1.0;
    std::vector<RecordedFrame> frames;
    std::vector<RecordedOpen> opens;
    std::optional<Ms> interruptAt;  // when the recorded run was interrupted, if it was
    std::size_t interruptLine = 0;

    // --- Under mutex ---
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<RecordedConnection> connections;
    const Clock* clock = nullptr;
    Ms anchorRecorded{0};  // recorded time of the latest frame consumed...
    Ms anchorReplayed{0};  // ...and the replay's time when it was
    std::size_t firstPending = 0;  // the first frame not done
    bool diverged = false;
    std::string divergence;

    // The recorded time the replay stands at: the time since the last
    // anchor, but never past a frame recorded earlier that is still pending.
    Ms Timeline() const {
        Ms mapped = anchorRecorded + (clock->Now() - anchorReplayed);
        if (firstPending < frames.size()) mapped = std::min(mapped, frames[firstPending].t);
        return mapped;
    }
    std::size_t PendingLine() const { return firstPending < frames.size() ? frames[firstPending].line : kNone; }

    void MarkDone(std::size_t index, bool consumed) {
        RecordedFrame& frame = frames[index];
        frame.done = true;
        if (consumed && frame.t >= anchorRecorded) {
            anchorRecorded = frame.t;
            anchorReplayed = clock->Now();
        }
        while (firstPending < frames.size() && frames[firstPending].done) ++firstPending;
        changed.notify_all();
    }

    void Diverge(std::string message) {
        if (diverged) return;
        diverged = true;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        divergence = "replay of " + path + " diverges " + std::move(message);
        changed.notify_all();
    }

    std::string FrameName(std::size_t index) const {
        return "at frame " + std::to_string(index + 1) + " (line " + std::to_string(frames[index].line) + ")";
    }

    // Waits for a change, or until `t` on the recorded timeline (kNone: no time limit).
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::optional<Ms> t) {
        if (!t) {
            changed.wait(lock);
            return;
        }
        const Ms now = Timeline();
        if (*t > now) changed.wait_for(lock, clock->RealDuration(*t - now) + std::chrono::microseconds(50));
    }
};

namespace {

// --- Loading ---

class Loader {
public:
    explicit Loader(ReplayState& state) : state_(state) {}

    bool Run(std::istream& in, std::string& error) {
        std::string text;
        while (std::getline(in, text)) {
            ++line_;
            if (text.empty()) continue;
            if (!Entry(text)) {
                error = state_.path + " line " + std::to_string(line_) + ": " + error_;
                return false;
            }
        }
        if (!started_) {
            error = state_.path + ": not a recorded conversation (no start line)";
            return false;
        }
        SkipUnreadable();
        return true;
    }

private:
    bool Entry(const std::string& text) {
        const json entry = json::parse(text, nullptr, false);
        if (entry.is_discarded() || !entry.is_object()) return Fail("not a JSON object");
        const auto op = entry.find("op");
        if (op == entry.end() || !op->is_string()) return Fail("no \"op\"");
        const std::string name = op->get<std::string>();
        if (!started_) return name == "start" ? Start(entry) : Fail("the first entry must be \"start\"");
        if (name == "end") return true;

        const auto t = Integer(entry, "t", 0, kLatestTime);
        if (!t) return false;
        if (Ms(*t) < lastTime_) return Fail("time offsets must not fall");
        lastTime_ = Ms(*t);

        if (name == "open") return Open(entry);
        if (name == "interrupt") {
            if (!state_.interruptAt) {
                state_.interruptAt = lastTime_;
                state_.interruptLine = line_;
            }
            return true;
        }
        const auto connection = Connection(entry);
        if (!connection) return false;
        if (name == "write" || name == "read") return AddFrame(entry, *connection, name == "write");
        if (name == "write-failed") return WriteFailed(*connection);
        if (name == "gone") return Gone(*connection);
        return Fail("unknown op \"" + name + "\"");
    }

    bool Start(const json& entry) {
        const auto format = entry.find("format");
        const auto version = entry.find("version");
        if (format == entry.end() || *format != kConversationFormat || version == entry.end() ||
            *version != kConversationVersion) {
            return Fail("not a recorded conversation of this tool (format or version)");
        }
        const auto speed = entry.find("speed");
        if (speed == entry.end() || !speed->is_number()) return Fail("no \"speed\"");
        const double value = speed->get<double>();
        if (!std::isfinite(value) || value < kSlowestSpeed || value > kFastestSpeed) return Fail("speed out of range");
        state_.speed = value;
        started_ = true;
        return true;
    }

    bool Open(const json& entry) {
        OpenKey key;
        const auto vendor = Integer(entry, "vid", INT32_MIN, INT32_MAX);
        const auto product = Integer(entry, "pid", INT32_MIN, INT32_MAX);
        const auto input = Integer(entry, "in", INT32_MIN, INT32_MAX);
        const auto output = Integer(entry, "out", INT32_MIN, INT32_MAX);
        const auto index = Integer(entry, "index", INT32_MIN, INT32_MAX);
        if (!vendor || !product || !input || !output || !index) return false;
        key = OpenKey{static_cast<std::int32_t>(*vendor), static_cast<std::int32_t>(*product),
                      static_cast<std::int32_t>(*input), static_cast<std::int32_t>(*output),
                      static_cast<std::int32_t>(*index)};
        const bool opened = entry.contains("conn");
        if (opened) {
            const auto number = Integer(entry, "conn", 0, kLatestTime);
            if (!number) return false;
            if (static_cast<std::size_t>(*number) != state_.connections.size()) {
                return Fail("connections must be numbered 0, 1, 2, ... in the order they were opened");
            }
            state_.connections.push_back(RecordedConnection{key, {}, {}, {}, 0, false, 0, 0});
        }
        state_.opens.push_back(RecordedOpen{lastTime_, key, opened, line_});
        return true;
    }

    bool AddFrame(const json& entry, std::size_t connection, bool toDevice) {
        const auto text = entry.find("frame");
        if (text == entry.end() || !text->is_string()) return Fail("no \"frame\"");
        const auto bytes = ParseHex(text->get<std::string>());
        if (!bytes || bytes->size() != kFrameLength) return Fail("a frame is 64 bytes as 128 hex digits");
        RecordedConnection& owner = state_.connections[connection];
        if (!toDevice && owner.goneAt) return Fail("a frame read after the device had gone");

        RecordedFrame frame;
        frame.t = lastTime_;
        frame.connection = connection;
        frame.toDevice = toDevice;
        std::copy(bytes->begin(), bytes->end(), frame.frame.begin());
        frame.line = line_;
        (toDevice ? owner.writes : owner.reads).push_back(state_.frames.size());
        state_.frames.push_back(frame);
        return true;
    }

    bool WriteFailed(std::size_t connection) {
        const auto& writes = state_.connections[connection].writes;
        if (writes.empty()) return Fail("write-failed without a write before it");
        state_.frames[writes.back()].writeFails = true;
        return true;
    }

    bool Gone(std::size_t connection) {
        RecordedConnection& owner = state_.connections[connection];
        if (owner.goneAt) return Fail("the device went twice on one connection");
        owner.goneAt = lastTime_;
        owner.goneLine = line_;
        return true;
    }

    std::optional<std::size_t> Connection(const json& entry) {
        const auto number = Integer(entry, "conn", 0, kLatestTime);
        if (!number) return std::nullopt;
        if (static_cast<std::size_t>(*number) >= state_.connections.size()) {
            Fail("connection " + std::to_string(*number) + " was never opened");
            return std::nullopt;
        }
        return static_cast<std::size_t>(*number);
    }

    std::optional<std::int64_t> Integer(const json& entry, const char* name, std::int64_t lowest,
                                        std::int64_t highest) {
        const auto field = entry.find(name);
        if (field == entry.end() || !field->is_number_integer()) {
            Fail(std::string("no integer \"") + name + "\"");
            return std::nullopt;
        }
        // Unsigned values above the signed range are out of range too.
        if (field->is_number_unsigned() && field->get<std::uint64_t>() > static_cast<std::uint64_t>(highest)) {
            Fail(std::string("\"") + name + "\" out of range");
            return std::nullopt;
        }
        const auto value = field->get<std::int64_t>();
        if (value < lowest || value > highest) {
            Fail(std::string("\"") + name + "\" out of range");
            return std::nullopt;
        }
        return value;
    }

    // Frames of connections the tool never wrote on are read by nobody in a
    // replay (such connections are never bound); they hold up nothing.
    void SkipUnreadable() {
        for (RecordedFrame& frame : state_.frames) {
            if (state_.connections[frame.connection].writes.empty()) frame.done = true;
        }
        while (state_.firstPending < state_.frames.size() && state_.frames[state_.firstPending].done) {
            ++state_.firstPending;
        }
    }

    bool Fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }

    ReplayState& state_;
    std::size_t line_ = 0;
    bool started_ = false;
    Ms lastTime_{0};
    std::string error_;
};

// --- The transports ---

class ReplayTransport final : public ReportTransport {
public:
    ReplayTransport(std::shared_ptr<ReplayState> state, OpenKey key) : state_(std::move(state)), key_(key) {}
    ~ReplayTransport() override {
        std::lock_guard lock(state_->mutex);
        Close();
    }

    bool WriteReport(const Frame& frame, int /*timeoutMs*/) override {
        std::lock_guard lock(state_->mutex);
        ReplayState& s = *state_;
        if (s.diverged || closed_) return false;
        if (connection_ == kNone && !Bind(frame)) return false;

        RecordedConnection& owner = s.connections[connection_];
        if (owner.nextWrite == owner.writes.size()) {
            const std::size_t last = owner.writes.back();
            s.Diverge("after frame " + std::to_string(last + 1) + " (line " + std::to_string(s.frames[last].line) +
                      "), the connection's last write: the tool wrote\n" + FrameText('>', frame) +
                      "where the recording has it write nothing more");
            return false;
        }
        const std::size_t index = owner.writes[owner.nextWrite];
        const RecordedFrame& expected = s.frames[index];
        if (expected.frame != frame) {
            s.Diverge(s.FrameName(index) + ": the tool wrote\n" + FrameText('>', frame) + "where the recording has\n" +
                      FrameText('>', expected.frame));
            return false;
        }
        ++owner.nextWrite;
        s.MarkDone(index, true);
        return !expected.writeFails;
    }

    bool ReadReport(Frame& frame) override {
        std::unique_lock lock(state_->mutex);
        ReplayState& s = *state_;
        for (;;) {
            if (s.diverged || closed_) return false;
            if (connection_ == kNone) {  // nothing written yet: not bound to a recorded connection
                s.WaitUntil(lock, std::nullopt);
                continue;
            }
            RecordedConnection& owner = s.connections[connection_];
            if (owner.nextRead < owner.reads.size()) {
                const std::size_t index = owner.reads[owner.nextRead];
                if (s.firstPending == index && s.Timeline() >= s.frames[index].t) {
                    frame = s.frames[index].frame;
                    ++owner.nextRead;
                    s.MarkDone(index, true);
                    return true;
                }
                s.WaitUntil(lock, s.firstPending == index ? std::optional(s.frames[index].t) : std::nullopt);
                continue;
            }
            if (owner.goneAt && s.PendingLine() > owner.goneLine) {
                if (s.Timeline() >= *owner.goneAt) return false;
                s.WaitUntil(lock, *owner.goneAt);
                continue;
            }
            s.WaitUntil(lock, std::nullopt);  // nothing more arrives on this connection
        }
    }

    void CancelRead() override {
        std::lock_guard lock(state_->mutex);
        Close();
    }

private:
    // The first write binds the transport to the recorded connection whose
    // first write comes earliest among those not bound yet.
    bool Bind(const Frame& frame) {
        ReplayState& s = *state_;
        std::size_t best = kNone;
        for (std::size_t c = 0; c < s.connections.size(); ++c) {
            const RecordedConnection& candidate = s.connections[c];
            if (candidate.bound || candidate.writes.empty()) continue;
            if (best == kNone || candidate.writes.front() < s.connections[best].writes.front()) best = c;
        }
        if (best == kNone) {
            s.Diverge("after its last frame (" + std::to_string(s.frames.size()) + "): the tool wrote\n" +
                      FrameText('>', frame) + "where the recording has nothing more");
            return false;
        }
        RecordedConnection& chosen = s.connections[best];
        if (!(chosen.key == key_)) {
            s.Diverge(s.FrameName(chosen.writes.front()) + ": the tool wrote to product id " +
                      std::to_string(key_.productId) + " where the recording writes to product id " +
                      std::to_string(chosen.key.productId));
            return false;
        }
        chosen.bound = true;
        connection_ = best;
        return true;
    }

    // Under the mutex. Reads nobody will take are skipped; writes the tool
    // did not make before closing are a divergence.
    void Close() {
        if (closed_) return;
        closed_ = true;
        ReplayState& s = *state_;
        if (connection_ != kNone) {
            RecordedConnection& owner = s.connections[connection_];
            if (owner.nextWrite < owner.writes.size() && !s.diverged) {
                const std::size_t index = owner.writes[owner.nextWrite];
                s.Diverge(s.FrameName(index) + ": the tool closed the connection where the recording has it write\n" +
                          FrameText('>', s.frames[index].frame));
            }
            for (; owner.nextRead < owner.reads.size(); ++owner.nextRead) s.MarkDone(owner.reads[owner.nextRead], false);
        }
        s.changed.notify_all();
    }

    std::shared_ptr<ReplayState> state_;
    const OpenKey key_;
    std::size_t connection_ = kNone;  // under the mutex
    bool closed_ = false;             // under the mutex
};

}  // namespace

std::unique_ptr<ReplayDiscovery> ReplayDiscovery::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the recording " + path;
        return nullptr;
    }
    auto state = std::make_shared<ReplayState>();
    state->path = path;
    if (!Loader(*state).Run(in, error)) return nullptr;
    return std::unique_ptr<ReplayDiscovery>(new ReplayDiscovery(std::move(state)));
}

ReplayDiscovery::ReplayDiscovery(std::shared_ptr<ReplayState> state) : state_(std::move(state)) {}
ReplayDiscovery::~ReplayDiscovery() = default;

double ReplayDiscovery::Speed() const { return state_->speed; }

void ReplayDiscovery::Start(const Clock& clock) {
    std::lock_guard lock(state_->mutex);
    state_->clock = &clock;
    state_->anchorRecorded = Ms(0);
    state_->anchorReplayed = clock.Now();
}

std::unique_ptr<ReportTransport> ReplayDiscovery::Open(std::int32_t vendorId, std::int32_t productId,
                                                       std::int32_t inputLength, std::int32_t outputLength,
                                                       std::int32_t index) {
    const OpenKey key{vendorId, productId, inputLength, outputLength, index};
    std::lock_guard lock(state_->mutex);
    ReplayState& s = *state_;
    if (s.diverged || s.clock == nullptr) return nullptr;
    // The last Open of these arguments recorded before the point the replay
    // stands at; before the first one, the device is taken to be as that
    // first one found it.
    const Ms now = s.Timeline();
    const std::size_t pendingLine = s.PendingLine();
    const RecordedOpen* answer = nullptr;
    for (const RecordedOpen& open : s.opens) {
        if (open.line > pendingLine || !(open.key == key)) continue;
        if (answer != nullptr && open.t > now) break;
        answer = &open;
    }
    if (answer == nullptr || !answer->opened) return nullptr;
    return std::make_unique<ReplayTransport>(state_, key);
}

bool ReplayDiscovery::Interrupted() const {
    std::lock_guard lock(state_->mutex);
    const ReplayState& s = *state_;
    return s.interruptAt && s.clock != nullptr && s.PendingLine() > s.interruptLine && s.Timeline() >= *s.interruptAt;
}

bool ReplayDiscovery::Diverged() const {
    std::lock_guard lock(state_->mutex);
    return state_->diverged;
}

std::string ReplayDiscovery::Divergence() const {
    std::lock_guard lock(state_->mutex);
    return state_->divergence;
}

void ReplayDiscovery::CheckComplete() {
    std::lock_guard lock(state_->mutex);
    ReplayState& s = *state_;
    std::size_t first = kNone;
    for (const RecordedConnection& connection : s.connections) {
        if (connection.nextWrite < connection.writes.size()) first = std::min(first, connection.writes[connection.nextWrite]);
    }
    if (first != kNone) {
        s.Diverge(s.FrameName(first) + ": the tool ended where the recording has it write\n" +
                  FrameText('>', s.frames[first].frame));
    }
}

}  // namespace oskiva::fwtool
