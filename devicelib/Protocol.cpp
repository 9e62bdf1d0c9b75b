#include "devicelib/Protocol.h"

namespace oskiva {

const char* StatusName(std::int32_t status) {
    switch (status) {
    case RES_OK: return "RES_OK";
    case RES_FAILED: return "RES_FAILED";
    case RES_MODE_TIMEOUT: return "RES_MODE_TIMEOUT";
    case RES_NO_MEMORY: return "RES_NO_MEMORY";
    case RES_NO_CHANNEL: return "RES_NO_CHANNEL";
    case RES_UNKNOWN_REQUEST: return "RES_UNKNOWN_REQUEST";
    case RES_TIMEOUT: return "RES_TIMEOUT";
    case RES_BAD_IMAGE: return "RES_BAD_IMAGE";
    case RES_BAD_ARGUMENT: return "RES_BAD_ARGUMENT";
    case RES_STOPPED: return "RES_STOPPED";
    case RES_BAD_REPLY: return "RES_BAD_REPLY";
    case RES_DEVICE_ERROR: return "RES_DEVICE_ERROR";
    case RES_IMAGE_CRC: return "RES_IMAGE_CRC";
    case RES_LOAD_FAILED: return "RES_LOAD_FAILED";
    case RES_WRITE_FAILED: return "RES_WRITE_FAILED";
    default: return "RES_UNKNOWN";
    }
}

}  // namespace oskiva
