// Shared helpers of the control tests.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "devicelib/Clock.h"

namespace oskiva::test {

// A clock whose time moves only by the waits made on it: each wait advances
// it by the whole wait at once and lasts a few microseconds of real time. So
// a test can count exactly how long a loop waited, whatever the machine's load.
class StepClock final : public Clock {
public:
    explicit StepClock(std::chrono::nanoseconds realWait = std::chrono::microseconds(20)) : realWait_(realWait) {}

    Ms Now() const override { return Ms(now_.load()); }
    std::chrono::nanoseconds RealDuration(Ms d) const override {
        now_.fetch_add(d.count());
        return realWait_;
    }

private:
    const std::chrono::nanoseconds realWait_;
    mutable std::atomic<Ms::rep> now_{0};
};

// Waits in real time until `done` holds; false after a generous bound that
// only a hung test reaches. A guard against hangs, not a timing assertion.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace oskiva::test
