// Conversions of the clocks at the ends of the range: a duration that does not
// fit saturates, so a very long wait stays a very long wait.
#include "devicelib/Clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace oskiva {
namespace {

using std::chrono::nanoseconds;
using Ms = Clock::Ms;

constexpr nanoseconds kLongest{0x1FFF'FFFF'FFFF'FFFF};  // about 73 years

TEST(ClockTest, TheLargestDurationsSaturate) {
    const SystemClock system;
    const ScaledClock slow(0.001);
    const ScaledClock fast(1000.0);
    struct Case {
        const char* name;
        const Clock& clock;
        Ms duration;
        nanoseconds expected;
    };
    const Case cases[] = {
        {"system, largest", system, Ms::max(), kLongest},
        {"system, most negative", system, Ms::min(), -kLongest},
        {"system, just too long", system, Ms(2'305'843'009'214), kLongest},
        {"system, the longest that fits", system, Ms(2'305'843'009'213), nanoseconds(2'305'843'009'213'000'000)},
        {"system, an hour", system, Ms(3'600'000), nanoseconds(3'600'000'000'000)},
        {"slowed, largest", slow, Ms::max(), kLongest},
        {"slowed, an overflowing product", slow, Ms(10'000'000'000'000), kLongest},
        {"slowed, most negative", slow, Ms::min(), -kLongest},
        {"sped up, largest", fast, Ms::max(), kLongest},
        {"sped up, a second", fast, Ms(1000), nanoseconds(1'000'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clock.RealDuration(c.duration), c.expected);
    }
}

TEST(ClockTest, NowOfAClockFasterThanAnyRangeSaturates) {
    EXPECT_EQ(ScaledClock(1e300).Now(), Ms::max());
    EXPECT_GE(ScaledClock(1.0).Now(), Ms(0));
}

// The longest wait a clock yields still waits: a timed wait whose end
// overflowed would come back at once with a time-out instead.
TEST(ClockTest, AWaitOfTheLongestDurationWaitsForItsCondition) {
    const SystemClock clock;
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
    std::unique_lock lock(mutex);
    std::thread setter([&] {
        std::lock_guard setterLock(mutex);  // only once the waiter waits
        set = true;
        changed.notify_all();
    });
    EXPECT_TRUE(changed.wait_for(lock, clock.RealDuration(Ms::max()), [&] { return set; }));
    lock.unlock();
    setter.join();
}

}  // namespace
}  // namespace oskiva
