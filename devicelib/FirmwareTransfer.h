// Request 133: writes one firmware image into a device in update mode.
#pragma once

#include <cstdint>

#include "devicelib/Protocol.h"

namespace oskiva {

class RequestContext;

// The status code (RES_*) of an image check's result, as the firmware
// transfer and the firmware updater report it: -7, -8 -> RES_IMAGE_CRC;
// -5, -6 -> RES_BAD_IMAGE; -1 -> RES_NO_MEMORY; 0 -> RES_OK; else RES_FAILED.
std::int32_t LoadResultToStatus(std::int32_t imageLoadResult);

// The request operation behind REQ_FIRMWARE_TRANSFER (reads params->image,
// imageLength, progress, userValue and diagnostics).
std::int32_t FirmwareTransferRequest(RequestContext& channel, CommandParams* params);

}  // namespace oskiva
