// Request 133: writes one firmware image into a device in update mode.
#pragma once

#include <cstdint>

#include "devicelib/Protocol.h"

namespace oskiva {

class DeviceChannel;

// The request operation behind REQ_FIRMWARE_TRANSFER (reads params->image,
// imageLength, progress and userValue).
std::int32_t FirmwareTransferRequest(DeviceChannel& channel, CommandParams* params);

}  // namespace oskiva
