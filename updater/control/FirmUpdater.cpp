#include "updater/control/FirmUpdater.h"

#include "devicelib/FirmwareTransfer.h"

#include <algorithm>

namespace oskiva {

namespace {

// Byte 0 of REQ_SET_MODE.
constexpr std::uint8_t kModeUpdate = 0;
constexpr std::uint8_t kModeNormal = 1;

// REQ_FWUP_STATUS: byte 0 asks, byte 1 answers (0 success).
constexpr std::uint8_t kFwupStatusQuery = 1;
constexpr std::size_t kFwupStatusResultByte = 1;

std::int32_t Request(CDeviceCommApp* connection, std::int32_t id, CommandParams& params) {
    return connection != nullptr ? connection->Execute(id, params) : RES_NO_CHANNEL;
}

std::int32_t SetMode(CDeviceCommApp* connection, std::uint8_t mode) {
    CommandParams params{};
    params.block[kValueByte] = mode;
    return Request(connection, REQ_SET_MODE, params);
}

}  // namespace

UpdatePlan BuildUpdatePlan(const ImageSlots& slots, ProgressCallback progress, std::intptr_t context,
                           WindowHandle notifyWindow) {
    UpdatePlan plan;
    for (const ImageSlot& slot : slots) {
        if (slot.Empty()) continue;
        plan.entries[plan.imageCount++] = UpdatePlanEntry{slot.image.data(), slot.totalLength, progress, context};
    }
    plan.notifyWindow = notifyWindow;
    plan.notifyMessage = WM_UPDATE_DONE;
    return plan;
}

CFirmUpdater::CFirmUpdater(const LastDeviceState& deviceState, MessagePoster& poster, const Clock& clock)
    : Thread(clock), deviceState_(deviceState), poster_(poster) {}

CFirmUpdater::~CFirmUpdater() {
    StopAndRelease();
    StopAndWaitForEnd();
}

void CFirmUpdater::SetConnection(CDeviceCommApp* connection) {
    std::lock_guard lock(setupLock_);
    connection_ = connection;
}

void CFirmUpdater::SetUpdatePlan(const UpdatePlan& plan) {
    std::lock_guard lock(setupLock_);
    plan_ = plan;
    plan_.imageCount = std::min<std::uint32_t>(plan.imageCount, UpdatePlan::kMaxImages);
}

void CFirmUpdater::StopAndRelease() {
    Stop(kStopTimeoutMs);
    std::lock_guard lock(setupLock_);
    if (connection_ != nullptr) {
        connection_->Close();
        connection_ = nullptr;
    }
    plan_ = UpdatePlan{};
}

CFirmUpdater::RunSetup CFirmUpdater::TakeSetup() {
    std::lock_guard lock(setupLock_);
    return RunSetup{connection_, plan_};
}

std::uint32_t CFirmUpdater::Run() {
    const RunSetup setup = TakeSetup();
    CFirmFile file;
    currentImageIndex_.store(0);
    workingImageCount_.store(setup.plan.imageCount);
    Finish(setup, RunSteps(setup, file));
    return 0;
}

std::int32_t CFirmUpdater::RunSteps(const RunSetup& setup, CFirmFile& file) {
    CDeviceCommApp* connection = setup.connection;
    if (const std::int32_t status = SwitchToUpdateMode(connection); status != RES_OK) return status;
    Settle(setup.plan);
    if (!PollUntil(DETECT_UPDATE, kReadyPolls, connection)) return RES_MODE_TIMEOUT;

    const std::uint32_t count = workingImageCount_.load();
    for (std::uint32_t index = 0; index < count; ++index) {
        currentImageIndex_.store(index);
        const std::int32_t status = SendImage(connection, setup.plan.entries[index], setup.plan.diagnostics, file);
        if (status != RES_OK) return status;
    }
    currentImageIndex_.store(count);
    return RES_OK;
}

std::int32_t CFirmUpdater::SwitchToUpdateMode(CDeviceCommApp* connection) {
    // Only a device in normal mode that can be used is asked; one already in
    // update mode (say after an update that was cut off) goes straight on.
    if (deviceState_.Get() != DETECT_NORMAL || connection == nullptr || !connection->IsReady()) return RES_OK;

    std::int32_t status = RES_FAILED;
    for (int attempt = 0; attempt < kModeRequestAttempts; ++attempt) {
        status = SetMode(connection, kModeUpdate);
        if (status == RES_OK) break;
    }
    if (status != RES_OK) return status;
    return PollUntil(DETECT_UPDATE, kModeSwitchPolls, connection) ? RES_OK : RES_MODE_TIMEOUT;
}

void CFirmUpdater::Settle(const UpdatePlan& plan) {
    // The ticks fill the first fifth of the first image's share of the bar
    // while the device settles in its update mode.
    const UpdatePlanEntry& first = plan.entries[0];
    for (int tick = 1; tick <= kSettlingTicks; ++tick) {
        if (first.progress != nullptr) first.progress(tick, first.context);
        clock_.SleepFor(kSettlingTick);
    }
}

std::int32_t CFirmUpdater::SendImage(CDeviceCommApp* connection, const UpdatePlanEntry& entry,
                                     DiagnosticSink* diagnostics, CFirmFile& file) {
    // An image that fails its check never reaches the device.
    const ImageLoadResult loaded = file.Load(entry.image, entry.length);
    if (loaded != LOAD_OK) return LoadResultToStatus(loaded);
    const ImageType type = file.GetType();

    CommandParams params{};
    params.image = entry.image;
    params.imageLength = entry.length;
    params.progress = entry.progress;
    params.userValue = entry.context;
    params.diagnostics = diagnostics;
    if (const std::int32_t status = Request(connection, REQ_FIRMWARE_TRANSFER, params); status != RES_OK) {
        return status;
    }
    if (type != IMAGE_TYPE_FWUP) return RES_OK;

    if (const std::int32_t status = WaitForRestart(connection); status != RES_OK) return status;
    params = CommandParams{};
    params.block[kValueByte] = kFwupStatusQuery;
    if (const std::int32_t status = Request(connection, REQ_FWUP_STATUS, params); status != RES_OK) return status;
    return params.block[kFwupStatusResultByte] == 0 ? RES_OK : RES_WRITE_FAILED;
}

void CFirmUpdater::Finish(const RunSetup& setup, std::int32_t status) {
    // Every run, failed or not, asks the device back to normal operation
    // before it reports; the answer does not change the result.
    if (setup.connection != nullptr) SetMode(setup.connection, kModeNormal);
    lastStatus_.store(status);
    poster_.PostMessage(setup.plan.notifyWindow, setup.plan.notifyMessage, status == RES_OK ? 1 : 0, 0);
}

DetectResult CFirmUpdater::UsableDeviceState(const CDeviceCommApp* connection) const {
    const DetectResult state = deviceState_.Get();
    if (state == DETECT_NONE || connection == nullptr || !connection->IsReady()) return DETECT_NONE;
    return state;
}

bool CFirmUpdater::PollUntil(DetectResult wanted, int polls, const CDeviceCommApp* connection) const {
    for (int poll = 0; poll < polls; ++poll) {
        if (poll > 0) clock_.SleepFor(kPollInterval);
        if (UsableDeviceState(connection) == wanted) return true;
    }
    return false;
}

std::int32_t CFirmUpdater::WaitForRestart(const CDeviceCommApp* connection) {
    if (!PollUntil(DETECT_NONE, kRestartPolls, connection)) return RES_MODE_TIMEOUT;
    if (!PollUntil(DETECT_UPDATE, kRestartPolls, connection)) return RES_MODE_TIMEOUT;
    clock_.SleepFor(kRestartRest);
    return RES_OK;
}

}  // namespace oskiva
