// A clock for tests that expect time-outs: real time, except that while `fast`
// is set every wait lasts a thousandth of its length. A test sets it just
// before a wait that must run out, so the waits that must not run out keep
// their full length even on a loaded machine.
#pragma once

#include <atomic>

#include "devicelib/Clock.h"

namespace oskiva::test {

class SwitchClock final : public Clock {
public:
    Ms Now() const override { return RealClock().Now(); }
    std::chrono::nanoseconds RealDuration(Ms d) const override {
        return fast.load() ? std::chrono::nanoseconds(d) / 1000 : std::chrono::nanoseconds(d);
    }
    std::atomic<bool> fast{false};
};

}  // namespace oskiva::test
