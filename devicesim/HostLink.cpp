// The simulated device as its hosts see it: one queue of frames per open
// connection (each frame readable from the clock time it is due), the
// Transport a host reads and writes through, and what a connection sees when
// the device leaves the bus. Kept apart from SimulatedDevice.cpp so the model
// there deals in requests and replies, not in waiting readers.
#include "devicesim/SimulatedDevice.h"

#include <algorithm>
#include <condition_variable>

namespace oskiva::sim {

namespace {

constexpr std::size_t kQueueLimit = 1u << 16;  // frames waiting per connection

}  // namespace

// One host connection: the frames waiting for it, each with the clock time
// from which it may be read. Guarded by the device's mutex.
struct SimulatedDevice::Link {
    struct Entry {
        Frame frame;
        Ms due;
    };
    std::condition_variable cv;
    std::vector<Entry> slots;  // ring buffer; grows, never shrinks
    std::size_t head = 0;
    std::size_t count = 0;
    bool cancelled = false;
    bool detached = false;  // the device left: frames due up to detachAt still arrive
    Ms detachAt{0};

    void Push(const Frame& frame, Ms due) {
        if (count == slots.size()) {
            if (slots.size() >= kQueueLimit) return;  // nobody reads this connection: drop
            std::vector<Entry> grown(std::max<std::size_t>(64, slots.size() * 2));
            for (std::size_t i = 0; i < count; ++i) grown[i] = slots[(head + i) % slots.size()];
            slots.swap(grown);
            head = 0;
        }
        slots[(head + count) % slots.size()] = Entry{frame, due};
        ++count;
    }
    Entry& Front() { return slots[head]; }
    void Pop() {
        head = (head + 1) % slots.size();
        --count;
    }
};

class SimulatedDevice::Transport final : public ReportTransport {
public:
    Transport(std::shared_ptr<SimulatedDevice> device, std::shared_ptr<Link> link)
        : device_(std::move(device)), link_(std::move(link)) {}
    ~Transport() override { device_->RemoveLink(link_.get()); }
    bool WriteReport(const Frame& frame, int /*timeoutMs: the model never stalls a write*/) override {
        return device_->HostWrite(*link_, frame);
    }
    bool ReadReport(Frame& frame) override { return device_->HostRead(*link_, frame); }
    void CancelRead() override { device_->CancelLink(*link_); }

private:
    std::shared_ptr<SimulatedDevice> device_;
    std::shared_ptr<Link> link_;
};

std::unique_ptr<ReportTransport> SimulatedDevice::OpenLink() {
    auto link = std::make_shared<Link>();
    links_.push_back(link);
    return std::make_unique<Transport>(shared_from_this(), std::move(link));
}

void SimulatedDevice::RemoveLink(const Link* link) {
    std::lock_guard lock(mutex_);
    std::erase_if(links_, [link](const std::shared_ptr<Link>& l) { return l.get() == link; });
}

void SimulatedDevice::CancelLink(Link& link) {
    std::lock_guard lock(mutex_);
    link.cancelled = true;
    link.cv.notify_all();
}

bool SimulatedDevice::HostRead(Link& link, Frame& frame) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (link.cancelled) return false;
        const Ms now = clock_.Now();
        if (link.count > 0 && !(link.detached && link.Front().due > link.detachAt)) {
            const Ms due = link.Front().due;
            if (due <= now) {
                frame = link.Front().frame;
                link.Pop();
                return true;
            }
            link.cv.wait_for(lock, clock_.RealDuration(due - now));
            continue;
        }
        if (link.detached) {
            if (now >= link.detachAt) return false;
            link.cv.wait_for(lock, clock_.RealDuration(link.detachAt - now));
            continue;
        }
        link.cv.wait(lock);
    }
}

bool SimulatedDevice::HostWrite(Link& link, const Frame& frame) {
    std::lock_guard lock(mutex_);
    const Ms now = clock_.Now();
    Advance(now);
    if (link.cancelled || link.detached || !present_) return false;
    if (UnplugBeforeFrame(FrameDirection::ToDevice, now)) return false;
    ++counters_.framesToDevice;
    ProcessFrame(frame, now);
    return true;
}

bool SimulatedDevice::QueueFrame(const Frame& frame, Ms due) {
    if (!present_) return false;
    if (UnplugBeforeFrame(FrameDirection::FromDevice, due)) return false;
    ++counters_.framesToHost;
    for (const auto& link : links_) {
        link->Push(frame, due);
        link->cv.notify_one();
    }
    return true;
}

void SimulatedDevice::DetachLinks(Ms at) {
    for (const auto& link : links_) {
        link->detached = true;
        link->detachAt = at;
        link->cv.notify_all();
    }
    links_.clear();
}

}  // namespace oskiva::sim
