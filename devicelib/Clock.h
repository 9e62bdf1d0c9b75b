// A time source for every wait and sleep that the device code, the simulated
// device and the update control do. Production uses the real clock; tests use a
// clock that runs faster, so a whole update (settling ticks, rests, polls) takes
// a fraction of a second with the same counts and order of steps.
//
// Durations come from untrusted places too (a replayed recording's time
// stamps), so every conversion saturates instead of overflowing: a wait of
// any length is long, never negative and never over at once.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

namespace oskiva {

class Clock {
public:
    using Ms = std::chrono::milliseconds;

    // The longest real duration a conversion yields: about 73 years, so that
    // a steady-clock reading plus it (what a timed wait computes) cannot
    // overflow either.
    static constexpr std::chrono::nanoseconds kLongestRealDuration{std::numeric_limits<std::int64_t>::max() / 4};

    virtual ~Clock() = default;

    // Monotonic time in this clock's milliseconds.
    virtual Ms Now() const = 0;
    // How long `d` of this clock lasts in real time, within
    // +-kLongestRealDuration: for timed waits on condition variables and the like.
    virtual std::chrono::nanoseconds RealDuration(Ms d) const = 0;

    void SleepFor(Ms d) const { std::this_thread::sleep_for(RealDuration(d)); }

    // `d` in nanoseconds, within +-kLongestRealDuration.
    static constexpr std::chrono::nanoseconds SaturatedNanoseconds(Ms d) {
        constexpr Ms::rep kLongestMs = kLongestRealDuration.count() / 1'000'000;
        if (d.count() > kLongestMs) return kLongestRealDuration;
        if (d.count() < -kLongestMs) return -kLongestRealDuration;
        return d;
    }

    // `count` units of `D`, within +-`limit`; NaN counts as zero.
    template <class D>
    static D Saturated(double count, D limit) {
        if (std::isnan(count)) return D::zero();
        const auto longest = static_cast<double>(limit.count());
        if (count >= longest) return limit;
        if (count <= -longest) return -limit;
        return D(static_cast<typename D::rep>(count));
    }
};

// The real monotonic clock.
class SystemClock final : public Clock {
public:
    Ms Now() const override {
        return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch());
    }
    std::chrono::nanoseconds RealDuration(Ms d) const override { return SaturatedNanoseconds(d); }
};

// A clock that runs `speedup` times faster than real time.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double speedup) : speedup_(speedup), start_(std::chrono::steady_clock::now()) {}

    Ms Now() const override {
        const auto real = std::chrono::steady_clock::now() - start_;
        return Saturated(std::chrono::duration<double, std::milli>(real).count() * speedup_, Ms::max());
    }
    std::chrono::nanoseconds RealDuration(Ms d) const override {
        return Saturated(std::chrono::duration<double, std::nano>(d).count() / speedup_, kLongestRealDuration);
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
