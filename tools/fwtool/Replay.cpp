/*
 * Replays a recorded conversation in place of the device. Build turns the recording into frames,
 * opens, lists and connections. ReplayDiscovery answers Open, OpenAt and List from what was
 * recorded at the same point and hands out ReplayTransports. A transport is bound to a recorded
 * connection by its first write; it then checks each write against the recorded frame and serves
 * each recorded read only when that read is the first undone frame and its recorded time has come.
 * All share one ReplayState under one mutex, where MarkDone advances the timeline and wakes
 * waiters; the first mismatch stops everything.
 */
#include "tools/fwtool/Replay.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/fwtool/Hex.h"
#include "tools/fwtool/Conversation.h"

namespace oskiva::fwtool {

namespace {

using Ms = Clock::Ms;

// Marks no frame or no connection; as PendingLine's result once every frame is done it lies past
// every line number, so checks like PendingLine() > line then pass.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// One Write or Read line, kept in file order in ReplayState::frames, so a frame's index orders it
// against every other connection's frames.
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

struct RecordedList {
    Ms t{0};
    OpenKey key;
    std::vector<FoundInterface> found;
    std::size_t line = 0;
};

// One opened connection of the recording, indexed by its recorded number; nextWrite and nextRead
// are cursors into writes and reads that advance as the replay consumes them.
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

// The device a connection was opened to, for a divergence.
std::string Target(const OpenKey& key) {
    std::string text = "product id " + std::to_string(key.productId);
    if (key.address) text += " at " + Printable(*key.address);
    return text;
}

}  // namespace

class ReplayState {
public:
    // --- Loaded once, then read-only ---
    std::string path;
    double speed = 1.0;
    std::vector<RecordedFrame> frames;
    std::vector<RecordedOpen> opens;
    std::vector<RecordedList> lists;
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
        // For example, anchors of 100 ms recorded and replay time 500, with Now() at 530, give 130
        // ms; if the first pending frame was recorded at 120 ms, 120 ms is returned, so the
        // timeline waits for the tool instead of running past it.
        Ms mapped = anchorRecorded + (clock->Now() - anchorReplayed);
        if (firstPending < frames.size()) mapped = std::min(mapped, frames[firstPending].t);
        return mapped;
    }
    std::size_t PendingLine() const { return firstPending < frames.size() ? frames[firstPending].line : kNone; }
    // Every frame recorded before the user's interrupt has been consumed.
    bool InterruptNext() const { return interruptAt && PendingLine() > interruptLine; }

    void MarkDone(std::size_t index, bool consumed) {
        RecordedFrame& frame = frames[index];
        frame.done = true;
        // Only a consumed frame at or after the anchor moves it, so the anchor never goes backward
        // and a skipped read does not resync time; the timeline is then tied to when the tool
        // actually reached this frame.
        if (consumed && frame.t >= anchorRecorded) {
            anchorRecorded = frame.t;
            anchorReplayed = clock->Now();
        }
        while (firstPending < frames.size() && frames[firstPending].done) ++firstPending;
        changed.notify_all();
    }

    void Diverge(std::string message) {
        // Only the first divergence is kept; notify_all wakes every blocked reader so it sees
        // diverged and returns false.
        if (diverged) return;
        diverged = true;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        divergence = "replay of " + Printable(path) + " diverges " + std::move(message);
        changed.notify_all();
    }

    // The last of `recorded` (opens or lists) asked with `key` before the
    // point the replay stands at; before the first one, the bus is taken to
    // be as that first one found it. Nothing when none was asked so.
    template <typename Recorded>
    const Recorded* AnswerTo(const std::vector<Recorded>& recorded, const OpenKey& key) const {
        const Ms now = Timeline();
        const std::size_t pendingLine = PendingLine();
        const Recorded* answer = nullptr;
        for (const Recorded& entry : recorded) {
            // Entries are in recorded order; one recorded after the first pending frame has not
            // been reached yet, whatever its time.
            if (entry.line > pendingLine || !(entry.key == key)) continue;
            // The first matching entry is taken even if its time lies ahead; a later one replaces
            // it only once the timeline has reached it. For example, with opens of this key at 10
            // ms (failed) and 50 ms (opened), at 30 ms the failed one answers and at 60 ms the
            // opened one does.
            if (answer != nullptr && entry.t > now) break;
            answer = &entry;
        }
        return answer;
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
        // A t already reached returns at once; otherwise the recorded gap becomes real time,
        // padded by 50 microseconds so the wake does not come just short of t. Callers loop and
        // check again, which also covers spurious wakeups.
        if (*t > now) changed.wait_for(lock, clock->RealDuration(*t - now) + std::chrono::microseconds(50));
    }
};

namespace {

// --- Loading ---

// The replay's timeline from a recording the reader has checked.
void Build(const Conversation& conversation, ReplayState& state) {
    state.speed = conversation.speed;
    for (const ConversationLine& line : conversation.lines) {
        const ConversationEntry& entry = line.entry;
        switch (entry.op) {
        case ConversationOp::Open:
            // Only an Open that succeeded has a connection; connections are appended in file
            // order, so index n is recorded connection n, which later lines index directly.
            if (entry.connection) {
                state.connections.emplace_back();
                state.connections.back().key = entry.key;
            }
            state.opens.push_back(RecordedOpen{entry.t, entry.key, entry.connection.has_value(), line.number});
            break;
        case ConversationOp::List:
            state.lists.push_back(RecordedList{entry.t, entry.key, entry.found, line.number});
            break;
        case ConversationOp::Write:
        case ConversationOp::Read: {
            const bool toDevice = entry.op == ConversationOp::Write;
            RecordedConnection& owner = state.connections[*entry.connection];
            (toDevice ? owner.writes : owner.reads).push_back(state.frames.size());
            RecordedFrame& frame = state.frames.emplace_back();
            frame.t = entry.t;
            frame.connection = *entry.connection;
            frame.toDevice = toDevice;
            frame.frame = entry.frame;
            frame.line = line.number;
            break;
        }
        case ConversationOp::WriteFailed:
            // A WriteFailed follows the write it belongs to, so it marks that connection's latest
            // write.
            state.frames[state.connections[*entry.connection].writes.back()].writeFails = true;
            break;
        case ConversationOp::Gone:
            state.connections[*entry.connection].goneAt = entry.t;
            state.connections[*entry.connection].goneLine = line.number;
            break;
        case ConversationOp::Interrupt:
            if (!state.interruptAt) {
                state.interruptAt = entry.t;
                state.interruptLine = line.number;
            }
            break;
        case ConversationOp::Start:
        case ConversationOp::End:
            break;
        }
    }
    // Frames of connections the tool never wrote on are read by nobody in a
    // replay (such connections are never bound); they hold up nothing.
    for (RecordedFrame& frame : state.frames) {
        if (state.connections[frame.connection].writes.empty()) frame.done = true;
    }
    while (state.firstPending < state.frames.size() && state.frames[state.firstPending].done) ++state.firstPending;
}

// --- The transports ---

class ReplayTransport final : public ReportTransport {
public:
    ReplayTransport(std::shared_ptr<ReplayState> state, OpenKey key) : state_(std::move(state)), key_(key) {}
    // Closing on destruction marks unread frames done and reports unmade writes, so a dropped
    // transport does not hold up the others.
    ~ReplayTransport() override {
        std::lock_guard lock(state_->mutex);
        Close();
    }

    bool WriteReport(const Frame& frame, int /*timeoutMs*/) override {
        std::lock_guard lock(state_->mutex);
        ReplayState& s = *state_;
        if (s.diverged || closed_) return false;
        // The first write picks the recorded connection; a failed Bind has already diverged.
        if (connection_ == kNone && !Bind(frame)) return false;

        RecordedConnection& owner = s.connections[connection_];
        if (owner.nextWrite == owner.writes.size()) {
            // writes is never empty here, since Bind only takes a connection that has writes.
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
        // A write recorded as failed still consumes its frame but returns false, as the real one
        // did.
        return !expected.writeFails;
    }

    bool ReadReport(Frame& frame) override {
        std::unique_lock lock(state_->mutex);
        ReplayState& s = *state_;
        for (;;) {
            if (s.diverged || closed_) return false;
            if (connection_ == kNone) {  // nothing written yet: not bound to a recorded connection
                // An unbound transport has nothing to read; it waits for a change such as its own
                // write binding it, a divergence or a close.
                s.WaitUntil(lock, std::nullopt);
                continue;
            }
            RecordedConnection& owner = s.connections[connection_];
            if (owner.nextRead < owner.reads.size()) {
                const std::size_t index = owner.reads[owner.nextRead];
                // A read is handed over only when it is the first undone frame of the whole
                // recording and its recorded time has come, which keeps every connection's frames
                // in recorded order against the tool's writes.
                if (s.firstPending == index && s.Timeline() >= s.frames[index].t) {
                    frame = s.frames[index].frame;
                    ++owner.nextRead;
                    s.MarkDone(index, true);
                    return true;
                }
                // A read not yet first in line waits for any change; one that is first waits until
                // its time.
                s.WaitUntil(lock, s.firstPending == index ? std::optional(s.frames[index].t) : std::nullopt);
                continue;
            }
            // All reads delivered: a recorded Gone is reported as a failed read at its time, once
            // every frame recorded before it is done.
            if (owner.goneAt && s.PendingLine() > owner.goneLine) {
                if (s.Timeline() >= *owner.goneAt) return false;
                s.WaitUntil(lock, *owner.goneAt);
                continue;
            }
            // With no Gone, the read blocks until CancelRead, close or divergence, like a device
            // that stays silent.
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
            // For example, with unbound connections whose first writes are frames 3 and 1, the one
            // starting at frame 1 is taken, so transports are matched to connections in the order
            // their first writes were recorded.
            if (best == kNone || candidate.writes.front() < s.connections[best].writes.front()) best = c;
        }
        if (best == kNone) {
            s.Diverge("after its last frame (" + std::to_string(s.frames.size()) + "): the tool wrote\n" +
                      FrameText('>', frame) + "where the recording has nothing more");
            return false;
        }
        RecordedConnection& chosen = s.connections[best];
        // The transport's open key must equal the chosen connection's recorded key, else the
        // replay diverges without binding.
        if (!(chosen.key == key_)) {
            s.Diverge(s.FrameName(chosen.writes.front()) + ": the tool wrote to " + Target(key_) +
                      " where the recording writes to " + Target(chosen.key));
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
            // Skipped reads are marked done without being consumed, so they stop holding
            // firstPending and the timeline but leave the anchor unchanged.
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
    return Loaded(ReadConversation(path, error), path);
}

std::unique_ptr<ReplayDiscovery> ReplayDiscovery::FromText(std::string_view text, const std::string& name,
                                                           std::string& error) {
    return Loaded(ParseConversation(text, name, error), name);
}

std::unique_ptr<ReplayDiscovery> ReplayDiscovery::Loaded(const std::optional<Conversation>& conversation,
                                                         const std::string& path) {
    if (!conversation) return nullptr;
    auto state = std::make_shared<ReplayState>();
    state->path = path;
    Build(*conversation, *state);
    return std::unique_ptr<ReplayDiscovery>(new ReplayDiscovery(std::move(state)));
}

ReplayDiscovery::ReplayDiscovery(std::shared_ptr<ReplayState> state) : state_(std::move(state)) {}
ReplayDiscovery::~ReplayDiscovery() = default;

double ReplayDiscovery::Speed() const { return state_->speed; }

// Must come before Open, OpenAt, List, Interrupted or AwaitInterrupt give anything; it ties
// recorded time 0 to the clock's now.
void ReplayDiscovery::Start(const Clock& clock) {
    std::lock_guard lock(state_->mutex);
    state_->clock = &clock;
    state_->anchorRecorded = Ms(0);
    state_->anchorReplayed = clock.Now();
}

std::unique_ptr<ReportTransport> ReplayDiscovery::Open(std::int32_t vendorId, std::int32_t productId,
                                                       std::int32_t inputLength, std::int32_t outputLength,
                                                       std::int32_t index) {
    return Answer(OpenKey{vendorId, productId, inputLength, outputLength, index, {}});
}

std::unique_ptr<ReportTransport> ReplayDiscovery::OpenAt(std::int32_t vendorId, std::int32_t productId,
                                                         std::int32_t inputLength, std::int32_t outputLength,
                                                         const std::string& address) {
    return Answer(OpenKey{vendorId, productId, inputLength, outputLength, 0, address});
}

// The returned transport is not yet bound to any recorded connection; its first write binds it. An
// open recorded as failed, or never recorded with this key, yields nullptr.
std::unique_ptr<ReportTransport> ReplayDiscovery::Answer(const OpenKey& key) {
    std::lock_guard lock(state_->mutex);
    const ReplayState& s = *state_;
    if (s.diverged || s.clock == nullptr) return nullptr;
    const RecordedOpen* answer = s.AnswerTo(s.opens, key);
    if (answer == nullptr || !answer->opened) return nullptr;
    return std::make_unique<ReplayTransport>(state_, key);
}

std::vector<FoundInterface> ReplayDiscovery::List(std::int32_t vendorId, std::int32_t productId,
                                                  std::int32_t inputLength, std::int32_t outputLength) {
    std::lock_guard lock(state_->mutex);
    const ReplayState& s = *state_;
    if (s.diverged || s.clock == nullptr) return {};
    // Keyed with index 0 and no address, the key the recorder writes for a List; an unknown key
    // yields an empty list.
    const RecordedList* answer = s.AnswerTo(s.lists, OpenKey{vendorId, productId, inputLength, outputLength, 0, {}});
    if (answer == nullptr) return {};
    return answer->found;
}

bool ReplayDiscovery::Interrupted() const {
    std::lock_guard lock(state_->mutex);
    const ReplayState& s = *state_;
    // Non-blocking: true once every frame recorded before the interrupt is done and the timeline
    // has reached its time.
    return s.clock != nullptr && s.InterruptNext() && s.Timeline() >= *s.interruptAt;
}

bool ReplayDiscovery::AwaitInterrupt() {
    std::unique_lock lock(state_->mutex);
    ReplayState& s = *state_;
    if (s.clock == nullptr) return false;
    // Returns false at once when no interrupt was recorded or frames before it are still pending;
    // otherwise it waits, re-checking after each wake, until its time (true) or a divergence
    // (false).
    while (!s.diverged && s.InterruptNext()) {
        if (s.Timeline() >= *s.interruptAt) return true;
        s.WaitUntil(lock, *s.interruptAt);
    }
    return false;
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
        // The earliest unmade write by frame index over all connections, bound or not; reads left
        // unread do not count here.
        if (connection.nextWrite < connection.writes.size()) first = std::min(first, connection.writes[connection.nextWrite]);
    }
    if (first != kNone) {
        s.Diverge(s.FrameName(first) + ": the tool ended where the recording has it write\n" +
                  FrameText('>', s.frames[first].frame));
    }
}

}  // namespace oskiva::fwtool
