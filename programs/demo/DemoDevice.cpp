#include "programs/demo/DemoDevice.h"

namespace oskiva {

namespace {

using Ms = Clock::Ms;

constexpr Ms kReplyDelay{4};
constexpr Ms kStoreBlockDelay{60};
constexpr Ms kLeaveDelay{300};
constexpr Ms kModeSwitchDelay{2500};
constexpr Ms kRestartDelay{4000};

}  // namespace

sim::DeviceOptions DemoDeviceOptions() {
    sim::DeviceOptions options;
    options.mode = sim::Mode::Normal;
    options.delays.reply = kReplyDelay;
    options.delays.storeBlock = kStoreBlockDelay;
    options.delays.leave = kLeaveDelay;
    options.delays.modeSwitch = kModeSwitchDelay;
    options.delays.restart = kRestartDelay;
    return options;
}

}  // namespace oskiva
