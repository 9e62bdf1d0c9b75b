// The simulated device's error codes: the status byte 1 of its replies. Apart
// from SimulatedDevice.h so that the firmware receiver, which decides the
// status of the firmware requests, needs nothing of the device model.
#pragma once

#include <cstdint>

namespace oskiva::sim {

inline constexpr std::uint8_t STATUS_UNKNOWN_REQUEST = 0x01;  // a code neither the model nor the catalogue knows
inline constexpr std::uint8_t STATUS_BAD_ARGUMENT = 0x02;     // bad type, length or message
inline constexpr std::uint8_t STATUS_BLOCK_CRC = 0x03;        // FU_FWLOAD: CRC does not match the block
inline constexpr std::uint8_t STATUS_BLOCK_OFFSET = 0x04;     // FU_FWLOAD: not the next offset, or past the end
inline constexpr std::uint8_t STATUS_SEQUENCE = 0x05;         // FU_* out of order or outside update mode
inline constexpr std::uint8_t STATUS_IMAGE_CHECK = 0x06;      // last FU_WRITEFW: the image fails CFirmFile
inline constexpr std::uint8_t STATUS_BUSY = 19;               // version request while the device starts up

}  // namespace oskiva::sim
