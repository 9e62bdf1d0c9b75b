// The worker that carries out one firmware update: switch the device to its
// update mode, wait for it, send every image of the plan, wait for a restart
// after a Fwup image, return the device to normal operation, and post the
// result.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "updater/control/DeviceCommApp.h"
#include "updater/control/DeviceWatcher.h"
#include "updater/control/Messages.h"
#include "updater/control/Thread.h"
#include "devicelib/Diagnostics.h"
#include "devicelib/Protocol.h"
#include "updater/firmware/FirmFile.h"
#include "updater/firmware/Package.h"

namespace oskiva {

struct UpdatePlanEntry {
    const std::uint8_t* image = nullptr;  // header and stored body, borrowed for the run
    std::uint32_t length = 0;             // whole image, header included
    ProgressCallback progress = nullptr;  // called with (value for this image, context)
    std::intptr_t context = 0;
};

struct UpdatePlan {
    static constexpr std::size_t kMaxImages = kImageTypeCount;

    std::array<UpdatePlanEntry, kMaxImages> entries{};
    std::uint32_t imageCount = 0;  // the first imageCount entries are used
    WindowHandle notifyWindow = 0;
    std::uint32_t notifyMessage = 0;  // posted with wParam 1 on success, 0 on failure
    // Where the transfers write their diagnostic lines, borrowed for the run;
    // standard output when null.
    DiagnosticSink* diagnostics = nullptr;
};

// The plan the main window hands the updater: one entry for every slot that
// holds an image, in type order, each reporting to `progress` with `context`;
// the result goes to `notifyWindow` as WM_UPDATE_DONE.
UpdatePlan BuildUpdatePlan(const ImageSlots& slots, ProgressCallback progress, std::intptr_t context,
                           WindowHandle notifyWindow);

class CFirmUpdater : public Thread {
public:
    static constexpr Clock::Ms kPollInterval{200};
    static constexpr Clock::Ms kSettlingTick{500};
    static constexpr Clock::Ms kRestartRest{5000};
    static constexpr int kModeRequestAttempts = 3;
    static constexpr int kModeSwitchPolls = 600;  // 120 s for the update-mode identity
    static constexpr int kSettlingTicks = 20;     // 10 s
    static constexpr int kReadyPolls = 25;        // 5 s
    static constexpr int kRestartPolls = 600;     // 120 s to go, 120 s to come back

    // `deviceState` is the watcher's; it, `poster` and `clock` must outlive the updater.
    CFirmUpdater(const LastDeviceState& deviceState, MessagePoster& poster, const Clock& clock = RealClock());
    ~CFirmUpdater() override;

    // Set before Start. The connection is borrowed, not owned.
    void SetConnection(CDeviceCommApp* connection);
    // Copies the plan; its images stay borrowed until the run has ended.
    void SetUpdatePlan(const UpdatePlan& plan);

    // Stops the thread (20 s), closes the connection if one is set and
    // forgets it, and clears the plan. A run that Stop gave up on keeps the
    // plan and connection it started with.
    void StopAndRelease();

    // Where the run stands, for the progress callback (on the updater thread).
    std::uint32_t CurrentImageIndex() const { return currentImageIndex_.load(); }
    std::uint32_t WorkingImageCount() const { return workingImageCount_.load(); }
    // The status code behind the last result posted (RES_OK or a failure), for
    // hosts that report the cause; the posted result carries only success or failure.
    std::int32_t LastStatus() const { return lastStatus_.load(); }

protected:
    // Runs the update to its end whatever the running flag says; posts
    // exactly one result.
    std::uint32_t Run() override;

private:
    struct RunSetup {
        CDeviceCommApp* connection = nullptr;
        UpdatePlan plan;
    };

    RunSetup TakeSetup();
    std::int32_t RunSteps(const RunSetup& setup, CFirmFile& file);
    std::int32_t SwitchToUpdateMode(CDeviceCommApp* connection);
    void Settle(const UpdatePlan& plan);
    std::int32_t SendImage(CDeviceCommApp* connection, const UpdatePlanEntry& entry, DiagnosticSink* diagnostics,
                           CFirmFile& file);
    void Finish(const RunSetup& setup, std::int32_t status);

    // LastDeviceState while the device can be used: a connection is set and
    // ready; otherwise 0.
    DetectResult UsableDeviceState(const CDeviceCommApp* connection) const;
    // Polls UsableDeviceState up to `polls` times, 200 ms apart, until it reads `wanted`.
    bool PollUntil(DetectResult wanted, int polls, const CDeviceCommApp* connection) const;
    // After a Fwup image: the device goes away, comes back in update mode, and rests.
    std::int32_t WaitForRestart(const CDeviceCommApp* connection);

    const LastDeviceState& deviceState_;
    MessagePoster& poster_;

    // Guards the setup against a run that is reading it at its start.
    std::mutex setupLock_;
    CDeviceCommApp* connection_ = nullptr;
    UpdatePlan plan_;

    std::atomic<std::uint32_t> currentImageIndex_{0};
    std::atomic<std::uint32_t> workingImageCount_{0};
    std::atomic<std::int32_t> lastStatus_{RES_OK};
};

}  // namespace oskiva
