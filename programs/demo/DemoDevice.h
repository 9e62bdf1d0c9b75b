// The simulated device of the demonstration program and of the screenshots:
// it answers like the real device and takes an update with delays of the
// size a real one shows (replies, storing blocks, leaving and returning on
// the bus). Free of Qt.
#pragma once

#include "devicesim/SimulatedDevice.h"

namespace oskiva {

// A device in normal mode running versions older than the embedded package.
sim::DeviceOptions DemoDeviceOptions();

}  // namespace oskiva
