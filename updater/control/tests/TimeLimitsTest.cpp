// Every time limit of the device code and the update control, tried to the
// millisecond on a virtual timeline: a device that answers at the limit
// succeeds, one that answers just past it fails with the status the system
// gives. One row per limit; the numbers are the test's own, written out here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelib/DeviceChannel.h"
#include "devicelib/Diagnostics.h"
#include "tools/fwbuild/FwBuild.h"
#include "updater/control/DeviceCommApp.h"
#include "updater/control/DeviceWatcher.h"
#include "updater/control/FirmUpdater.h"
#include "updater/control/tests/TestSupport.h"
#include "updater/control/tests/TimelineDevice.h"
#include "updater/firmware/Package.h"

namespace oskiva {
namespace {

using Ms = Clock::Ms;
using test::DeviceBehaviour;
using test::Eventually;
using test::ReplyClock;
using test::SleepClock;
using test::TimelineDevice;

// Status codes as the system gives them.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kModeTimeout = -2;
constexpr std::int32_t kTimeout = -7;
constexpr std::int32_t kDeviceError = -13;
constexpr std::int32_t kLoadFailed = -15;
constexpr std::int32_t kWriteFailed = -16;

class Quiet final : public DiagnosticSink {
public:
    void Line(std::string_view) override {}
};

// The slots of a package holding one sample image of `type`.
ImageSlots SlotsWith(ImageType type) {
    ImageSlots slots;
    const std::vector<fwbuild::Bytes> images{fwbuild::BuildSampleImage(type, 512)};
    EXPECT_TRUE(LoadFirmwarePackage(fwbuild::BuildPackage(images), slots));
    return slots;
}

// --- The channel and the firmware transfer --------------------------------

// Request `id` over a channel to `device`, its reply waits on the device's timeline.
std::int32_t Request(TimelineDevice& device, std::int32_t id, CommandParams& params) {
    ReplyClock clock(device);
    auto channel = DeviceChannel::CreateOver(device.Open(0, 0, 64, 64, 0), nullptr, clock);
    if (!channel) {
        ADD_FAILURE() << "no channel";
        return 1;
    }
    return channel->Execute(id, &params);
}

// Request `id` (block byte 0 = 1, byte 8 = 1, a buffer of 1024 bytes: enough
// for every row below) to a device that answers `code` after `after`.
std::int32_t AnsweredAfter(std::uint16_t code, std::int32_t id, Ms after) {
    DeviceBehaviour behaviour;
    behaviour.openWhatever = true;
    behaviour.answerAfter[code] = after;
    TimelineDevice device(behaviour, DETECT_UPDATE);
    std::vector<std::uint8_t> buffer(1024);
    CommandParams params;
    params.block[0] = 1;
    params.block[8] = 1;
    params.buffer = buffer;
    return Request(device, id, params);
}

// Request 8 to a device that takes `accept` to take each frame.
std::int32_t FramesAcceptedAfter(Ms accept) {
    DeviceBehaviour behaviour;
    behaviour.openWhatever = true;
    behaviour.frameAccept = accept;
    TimelineDevice device(behaviour, DETECT_UPDATE);
    CommandParams params;
    params.block[0] = 1;
    return Request(device, 8, params);
}

// REQ_FIRMWARE_TRANSFER of one image to a device that answers `code` after `after`.
std::int32_t TransferAnsweredAfter(std::uint16_t code, Ms after) {
    DeviceBehaviour behaviour;
    behaviour.openWhatever = true;
    behaviour.answerAfter[code] = after;
    TimelineDevice device(behaviour, DETECT_UPDATE);
    const ImageSlots slots = SlotsWith(IMAGE_TYPE_NORMAL);
    const ImageSlot& slot = slots[IMAGE_TYPE_NORMAL];
    Quiet quiet;
    CommandParams params;
    params.image = slot.image.data();
    params.imageLength = slot.totalLength;
    params.diagnostics = &quiet;
    return Request(device, 133, params);
}

// --- The firmware updater --------------------------------------------------

class ResultPoster final : public MessagePoster {
public:
    bool PostMessage(WindowHandle, std::uint32_t message, std::uintptr_t, std::intptr_t) override {
        if (message != WM_UPDATE_DONE) return true;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        return true;
    }
    bool WaitForResult() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
};

// One update run against `device` behaving as given, from `startState`, with
// a plan of one sample image of `image` (or none); the run's status. Every
// sleep and poll of the updater and every reply wait of its connection go on
// the device's timeline, which starts at 0 when the run does.
std::int32_t RunUpdate(DeviceBehaviour behaviour, DetectResult startState, std::optional<ImageType> image,
                       std::optional<Ms> updateModeAt = std::nullopt) {
    behaviour.openWhatever = true;
    LastDeviceState reported;
    TimelineDevice device(behaviour, startState, &reported);
    if (updateModeAt) device.ShowAt(*updateModeAt, DETECT_UPDATE);
    ReplyClock replies(device);
    SleepClock sleeps(device);
    ResultPoster poster;
    Quiet quiet;
    const ImageSlots slots = image ? SlotsWith(*image) : ImageSlots{};

    CDeviceCommApp connection(device, poster, 1, replies);
    EXPECT_EQ(connection.Open(CHANNEL_UPDATE), 1);
    CFirmUpdater updater(reported, poster, sleeps);
    UpdatePlan plan = BuildUpdatePlan(slots, nullptr, 0, 1);
    plan.diagnostics = &quiet;
    updater.SetConnection(&connection);
    updater.SetUpdatePlan(plan);
    EXPECT_TRUE(updater.Start("CFirmUpdater", 0));
    EXPECT_TRUE(poster.WaitForResult());
    updater.StopAndRelease();
    return updater.LastStatus();
}

// After the mode request the device is away, back in update mode `after` later.
std::int32_t BackInUpdateModeAfter(Ms after) {
    DeviceBehaviour behaviour;
    behaviour.backAfterModeSwitch = after;
    return RunUpdate(behaviour, DETECT_NORMAL, std::nullopt);
}

// Already in update mode, but busy with anything asked before `settled`.
std::int32_t SettledAt(Ms settled) {
    DeviceBehaviour behaviour;
    behaviour.busyUntil = settled;
    return RunUpdate(behaviour, DETECT_UPDATE, IMAGE_TYPE_NORMAL);
}

// Absent when the update starts, in update mode from `at` on.
std::int32_t InUpdateModeFrom(Ms at) { return RunUpdate({}, DETECT_NONE, std::nullopt, at); }

// After storing a Fwup image the device restarts as `restart` says.
std::int32_t RestartingAs(DeviceBehaviour::Restart restart) {
    DeviceBehaviour behaviour;
    behaviour.restartAfterStore = restart;
    return RunUpdate(behaviour, DETECT_UPDATE, IMAGE_TYPE_FWUP);
}

// --- The device watcher and the worker's Stop --------------------------------

class Reports {
public:
    static void Record(DetectResult state, std::intptr_t context) {
        auto* self = reinterpret_cast<Reports*>(context);
        std::lock_guard lock(self->mutex_);
        self->states_.push_back(state);
    }
    std::vector<DetectResult> States() {
        std::lock_guard lock(mutex_);
        return states_;
    }

private:
    std::mutex mutex_;
    std::vector<DetectResult> states_;
};

// The first state the watcher reports of a device in normal mode from 1 ms
// to 1 ms + `shown` (just after the start; its first poll is 200 ms in).
std::int32_t FirstReportOfADeviceShownFor(Ms shown) {
    TimelineDevice device({}, DETECT_NONE);
    device.ShowAt(Ms(1), DETECT_NORMAL);
    device.ShowAt(Ms(1) + shown, DETECT_NONE);
    SleepClock clock(device);
    Reports reports;
    CDeviceWatcher watcher(device, clock);
    watcher.SetStateCallback(&Reports::Record, reinterpret_cast<std::intptr_t>(&reports));
    EXPECT_TRUE(watcher.Start("CDeviceWatcher", 0));
    EXPECT_TRUE(Eventually([&] { return device.Now() >= Ms(1000); }));
    watcher.StopAndReset();
    const std::vector<DetectResult> states = reports.States();
    return states.empty() ? -1 : states.front();
}

// A discovery whose first probe does not return until released.
class HeldProbe final : public DeviceDiscovery {
public:
    explicit HeldProbe(DeviceDiscovery& inner) : inner_(inner) {}
    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override {
        {
            std::unique_lock lock(mutex_);
            if (!held_) {
                held_ = true;
                cv_.notify_all();
                cv_.wait(lock, [this] { return released_; });
            }
        }
        return inner_.Open(vendorId, productId, inputLength, outputLength, index);
    }
    bool Held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }

private:
    DeviceDiscovery& inner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
    bool released_ = false;
};

// A watcher that says when its thread has done its last work.
class EndingWatcher final : public CDeviceWatcher {
public:
    using CDeviceWatcher::CDeviceWatcher;
    std::atomic<bool> ended{false};

protected:
    void OnThreadExit() override { ended.store(true); }
};

// 1 when the watcher's StopAndReset waited for a thread stuck in a probe
// until `stuck` after the stop request, 0 when it gave up on it.
std::int32_t StopWaitsForAThreadStuckFor(Ms stuck) {
    TimelineDevice device({}, DETECT_NORMAL);
    SleepClock clock(device);
    HeldProbe probe(device);
    EndingWatcher watcher(probe, clock);
    std::atomic<Ms::rep> releaseAt{Ms::max().count()};
    // Stop's own sleeps move time; the one that reaches `releaseAt` lets the
    // probe return and waits until the thread has done its last work, so Stop
    // finds it ended when it next looks.
    device.OnPass([&](Ms now) {
        if (now.count() < releaseAt.load()) return;
        releaseAt.store(Ms::max().count());
        probe.Release();
        EXPECT_TRUE(Eventually([&] { return watcher.ended.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    EXPECT_TRUE(watcher.Start("CDeviceWatcher", 0));
    EXPECT_TRUE(Eventually([&] { return probe.Held(); }));
    releaseAt.store((device.Now() + stuck).count());  // the stop is requested now

    watcher.StopAndReset();
    const bool waited = watcher.ended.load();

    probe.Release();  // a thread that Stop gave up on ends by itself
    EXPECT_TRUE(Eventually([&] { return watcher.ended.load(); }));
    device.OnPass(nullptr);
    return waited ? 1 : 0;
}

// --- The table ---------------------------------------------------------------

struct Limit {
    const char* name;
    const char* pins;  // the number this row pins
    std::int64_t goodMs;
    std::int32_t goodResult;
    std::int64_t badMs;
    std::int32_t badResult;
    std::int32_t (*run)(Ms);
};

// Request and reply rows: the device answers (or takes each frame) that many
// ms after the request. Update rows: times from the start of the run, or from
// the event named. Watcher and Stop rows: see their functions.
const Limit kLimits[] = {
    {"FrameWrite", "each frame is written within 500 ms", 500, kOk, 501, kTimeout,
     [](Ms ms) { return FramesAcceptedAfter(ms); }},
    {"Reply5000", "reply time-out of request 8 (0x0006, version): 5,000 ms", 5000, kOk, 5001, kTimeout,
     [](Ms ms) { return AnsweredAfter(0x0006, 8, ms); }},
    {"Reply20000", "reply time-out of request 153 (0x0B05, update status): 20,000 ms", 20000, kOk, 20001, kTimeout,
     [](Ms ms) { return AnsweredAfter(0x0B05, 153, ms); }},
    {"Reply30000", "reply time-out of request 98 (0x0304, bulk read): 30,000 ms", 30000, kOk, 30001, kTimeout,
     [](Ms ms) { return AnsweredAfter(0x0304, 98, ms); }},
    {"Reply60000", "reply time-out of request 6 (0x0004): 60,000 ms", 60000, kOk, 60001, kTimeout,
     [](Ms ms) { return AnsweredAfter(0x0004, 6, ms); }},
    {"Reply120000", "reply time-out of request 104 (0x0800, buffer out): 120,000 ms", 120000, kOk, 120001, kTimeout,
     [](Ms ms) { return AnsweredAfter(0x0800, 104, ms); }},
    {"FuSetInfo", "FU_SETINFO reply time-out 5,000 ms", 5000, kOk, 5001, kLoadFailed,
     [](Ms ms) { return TransferAnsweredAfter(0x0900, ms); }},
    {"FuFwLoad", "FU_FWLOAD reply time-out 5,000 ms", 5000, kOk, 5001, kLoadFailed,
     [](Ms ms) { return TransferAnsweredAfter(0x0901, ms); }},
    {"FuWriteFw", "FU_WRITEFW reply time-out 120,000 ms", 120000, kOk, 120001, kWriteFailed,
     [](Ms ms) { return TransferAnsweredAfter(0x0903, ms); }},
    {"ModeSwitchPolls", "back in update mode within 600 polls 200 ms apart after the mode request: 119,800 ms",
     119800, kOk, 119801, kModeTimeout, [](Ms ms) { return BackInUpdateModeAfter(ms); }},
    {"SettlingTicks", "20 settling ticks of 500 ms before the first image is announced: 10,000 ms", 10000, kOk,
     10001, kLoadFailed, [](Ms ms) { return SettledAt(ms); }},
    {"ReadyPolls", "after the settling, in update mode within 25 polls 200 ms apart: 10,000 + 4,800 ms", 14800, kOk,
     14801, kModeTimeout, [](Ms ms) { return InUpdateModeFrom(ms); }},
    {"RestartLeavePolls", "after a Fwup image is stored, gone within 600 polls 200 ms apart: 119,800 ms", 119800, kOk,
     119801, kModeTimeout, [](Ms ms) { return RestartingAs({ms, Ms(1000), Ms(0)}); }},
    {"RestartBackPolls", "after leaving, back in update mode within 600 polls 200 ms apart: 119,800 ms", 119800, kOk,
     119801, kModeTimeout, [](Ms ms) { return RestartingAs({Ms(0), ms, Ms(0)}); }},
    {"RestartRest", "5,000 ms rest after the restart before the status question", 5000, kOk, 5001, kDeviceError,
     [](Ms ms) { return RestartingAs({Ms(0), Ms(1000), ms}); }},
    {"WatcherPoll", "the watcher polls every 200 ms: a device shown for 200 ms is reported (1), for 199 ms missed (0)",
     200, 1, 199, 0, [](Ms ms) { return FirstReportOfADeviceShownFor(ms); }},
    {"StopTimeout", "Stop time-out 20,000 ms, looked at every 100 ms: a thread ending by 20,100 ms is waited for (1)",
     20100, 1, 20101, 0, [](Ms ms) { return StopWaitsForAThreadStuckFor(ms); }},
};

class TimeLimitTest : public ::testing::TestWithParam<Limit> {};

TEST_P(TimeLimitTest, AtTheLimitSucceedsAndJustPastItFails) {
    const Limit& limit = GetParam();
    SCOPED_TRACE(limit.pins);
    EXPECT_EQ(limit.run(Ms(limit.goodMs)), limit.goodResult) << "at " << limit.goodMs << " ms";
    EXPECT_EQ(limit.run(Ms(limit.badMs)), limit.badResult) << "at " << limit.badMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Limits, TimeLimitTest, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<Limit>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace oskiva
