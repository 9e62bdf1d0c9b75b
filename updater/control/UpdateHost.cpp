#include "updater/control/UpdateHost.h"

#include "updater/control/DeviceSession.h"

namespace oskiva {

UpdateHost::UpdateHost(DeviceDiscovery& discovery, const Clock& clock)
    : clock_(clock),
      stateTarget_{&messages_, kMainWindow},
      connection_(discovery, messages_, kMainWindow, clock),
      watcher_(discovery, clock),
      updater_(watcher_.LastState(), messages_, clock) {
    progressTarget_.poster = &messages_;
    progressTarget_.progressWindow.store(kProgressWindow);
    progressTarget_.updater = &updater_;
}

UpdateHost::~UpdateHost() {
    updater_.StopAndRelease();
    watcher_.StopAndReset();
    CloseDeviceSession(connection_);
}

bool UpdateHost::StartWatching() {
    if (watcher_.IsRunning()) return false;
    watcher_.LastState().Set(LastDeviceState::kNothingYet);
    watcher_.SetStateCallback(PostDeviceState, reinterpret_cast<std::intptr_t>(&stateTarget_));
    if (watcher_.Start("CDeviceWatcher", 0)) return true;
    watcher_.StopAndReset();
    return false;
}

bool UpdateHost::WaitForDevice(Clock::Ms timeout) {
    const Clock::Ms begin = clock_.Now();
    for (;;) {
        if (connection_.IsOpen() && connection_.IsReady()) return true;
        const Clock::Ms left = timeout - (clock_.Now() - begin);
        if (left <= Clock::Ms::zero()) return false;
        HandleNextMessage(left);
    }
}

bool UpdateHost::RunUpdate(const ImageSlots& slots) {
    updateResult_.reset();
    updater_.SetConnection(&connection_);
    UpdatePlan plan =
        BuildUpdatePlan(slots, ReportUpdateProgress, reinterpret_cast<std::intptr_t>(&progressTarget_), kMainWindow);
    plan.diagnostics = diagnostics_;
    updater_.SetUpdatePlan(plan);
    if (!updater_.Start("CFirmUpdater", 0)) {
        updater_.StopAndRelease();
        return false;
    }
    while (!updateResult_) HandleNextMessage(kWaitSlice);
    return *updateResult_;
}

void UpdateHost::HandleNextMessage(Clock::Ms timeout) {
    if (const auto message = messages_.Take(clock_, timeout)) Handle(*message);
}

void UpdateHost::Handle(const PostedMessage& message) {
    if (observer_.onMessage) observer_.onMessage(message);
    switch (message.message) {
    case WM_DEVICE_STATE: {
        const auto state = static_cast<DetectResult>(message.wParam);
        FollowDeviceState(connection_, state);
        if (observer_.onDeviceState) observer_.onDeviceState(state);
        break;
    }
    case WM_UPDATE_PROGRESS:
        if (observer_.onProgress) observer_.onProgress(static_cast<std::uint32_t>(message.wParam));
        break;
    case WM_UPDATE_DONE:
        OnUpdateDone(message.wParam == 1);
        break;
    default:  // WM_DEVICE_NOTIFY: device events are not shown
        break;
    }
}

void UpdateHost::OnUpdateDone(bool success) {
    // As the dialog does: the updater closes the connection it used, the
    // session is cleared, and the watcher's next reports reopen it once the
    // device is back in normal mode.
    updater_.StopAndRelease();
    CloseDeviceSession(connection_);
    StartWatching();
    updateResult_ = success;
}

}  // namespace oskiva
