// A time source for every wait and sleep that the device code, the simulated
// device and the update control do. Production uses the real clock; tests use a
// clock that runs faster, so a whole update (settling ticks, rests, polls) takes
// a fraction of a second with the same counts and order of steps.
#pragma once

#include <chrono>
#include <thread>

namespace oskiva {

class Clock {
public:
    using Ms = std::chrono::milliseconds;

    virtual ~Clock() = default;

    // Monotonic time in this clock's milliseconds.
    virtual Ms Now() const = 0;
    // How long `d` of this clock lasts in real time: for timed waits on
    // condition variables and the like.
    virtual std::chrono::nanoseconds RealDuration(Ms d) const = 0;

    void SleepFor(Ms d) const { std::this_thread::sleep_for(RealDuration(d)); }
};

// The real monotonic clock.
class SystemClock final : public Clock {
public:
    Ms Now() const override {
        return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch());
    }
    std::chrono::nanoseconds RealDuration(Ms d) const override { return d; }
};

// A clock that runs `speedup` times faster than real time.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double speedup) : speedup_(speedup), start_(std::chrono::steady_clock::now()) {}

    Ms Now() const override {
        const auto real = std::chrono::steady_clock::now() - start_;
        return Ms(static_cast<Ms::rep>(std::chrono::duration<double, std::milli>(real).count() * speedup_));
    }
    std::chrono::nanoseconds RealDuration(Ms d) const override {
        return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(
            std::chrono::duration<double, std::nano>(d).count() / speedup_));
    }

private:
    double speedup_;
    std::chrono::steady_clock::time_point start_;
};

// The process's real clock, for callers that are not given one.
inline const Clock& RealClock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace oskiva
