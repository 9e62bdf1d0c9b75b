#include "updater/control/WindowCallbacks.h"

#include "updater/control/FirmUpdater.h"

namespace oskiva {

void PostDeviceState(DetectResult state, std::intptr_t context) {
    const auto* target = reinterpret_cast<const DeviceStateTarget*>(context);
    if (target == nullptr || target->poster == nullptr) return;
    target->poster->PostMessage(target->window, WM_DEVICE_STATE, static_cast<std::uintptr_t>(state), 0);
}

std::uint32_t OverallUpdatePercent(std::uint32_t value, std::uint32_t imageIndex, std::uint32_t imageCount) {
    if (imageCount == 0) return 0;
    return (value + imageIndex * 100) / imageCount;
}

void ReportUpdateProgress(std::int32_t value, std::intptr_t context) {
    const auto* target = reinterpret_cast<const UpdateProgressTarget*>(context);
    if (target == nullptr || target->poster == nullptr || target->updater == nullptr) return;
    const std::uint32_t percent = OverallUpdatePercent(static_cast<std::uint32_t>(value),
                                                       target->updater->CurrentImageIndex(),
                                                       target->updater->WorkingImageCount());
    target->poster->PostMessage(target->progressWindow.load(), WM_UPDATE_PROGRESS, percent, 0);
}

}  // namespace oskiva
