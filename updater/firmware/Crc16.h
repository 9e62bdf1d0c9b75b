// CRC-16/GENIBUS with a continuation seed, and the body descrambling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace oskiva {

// Polynomial 0x1021, MSB first, register inverted on entry and on exit. Seed 0
// starts a CRC (then it is CRC-16/GENIBUS, check value 0xD64E over "123456789");
// an earlier result as the seed continues that CRC over further bytes. With
// length 0 the seed itself is returned.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t seed);

inline std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t seed = 0) {
    return Crc16(data.data(), data.size(), seed);
}

// XORs the buffer, taken as little-endian 32-bit words, with key0 (even words)
// and key1 (odd words), in place. In a final partial word only the bytes inside
// the buffer change, each with the matching little-endian byte of its key
// word. The same call scrambles and descrambles.
void DescrambleWords(std::uint8_t* buffer, std::size_t length, std::uint32_t key0, std::uint32_t key1);

}  // namespace oskiva
