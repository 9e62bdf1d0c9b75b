#include "updater/firmware/Crc16.h"

#include <array>
#include <cstring>

namespace oskiva {
namespace {

using CrcTable = std::array<std::uint16_t, 256>;
constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::size_t kSlices = 8;

// Slicing tables. kTables[0] is the classic byte-at-a-time table: entry i is
// i shifted left by 8 and run through eight shift-and-XOR steps of the
// polynomial. kTables[k][i] is the register after byte i followed by k zero
// bytes (from a zero register), so eight bytes fold into the register with
// eight independent look-ups: byte j of a group of eight contributes
// kTables[7 - j], and the register itself is XORed into the group's first
// two bytes.
constexpr std::array<CrcTable, kSlices> MakeTables() {
    std::array<CrcTable, kSlices> tables{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i << 8;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000u) ? (r << 1) ^ kPolynomial : r << 1;
        tables[0][i] = static_cast<std::uint16_t>(r);
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned previous = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
        }
    }
    return tables;
}

constexpr std::array<CrcTable, kSlices> kTables = MakeTables();
static_assert(kTables[0][1] == kPolynomial && kTables[0][0x80] == 0x9188);

}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t seed) {
    const auto& t = kTables;
    unsigned r = static_cast<std::uint16_t>(~seed);
    for (; length >= kSlices; length -= kSlices, data += kSlices) {
        r = t[7][data[0] ^ (r >> 8)] ^ t[6][data[1] ^ (r & 0xFFu)] ^ t[5][data[2]] ^ t[4][data[3]] ^
            t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; length > 0; --length, ++data) {
        r = ((r << 8) ^ t[0][((r >> 8) ^ *data) & 0xFFu]) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(~r);
}

void DescrambleWords(std::uint8_t* buffer, std::size_t length, std::uint32_t key0, std::uint32_t key1) {
    // The key repeats every 8 bytes: key word 0 then key word 1, each in
    // little-endian byte order. XORing byte by byte with this pattern is the
    // word-wise XOR, and also covers a final partial word exactly.
    std::array<std::uint8_t, 8> pattern{};
    for (int i = 0; i < 4; ++i) {
        pattern[i] = static_cast<std::uint8_t>(key0 >> (8 * i));
        pattern[4 + i] = static_cast<std::uint8_t>(key1 >> (8 * i));
    }
    // Eight bytes at a time: pattern and data are loaded the same way, so the
    // host's byte order does not matter.
    std::uint64_t pattern64 = 0;
    std::memcpy(&pattern64, pattern.data(), sizeof pattern64);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, buffer + i, sizeof word);
        word ^= pattern64;
        std::memcpy(buffer + i, &word, sizeof word);
    }
    for (; i < length; ++i) buffer[i] ^= pattern[i % 8];
}

}  // namespace oskiva
