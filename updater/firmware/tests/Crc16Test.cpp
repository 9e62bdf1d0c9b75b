#include "updater/firmware/Crc16.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/fwbuild/FwBuild.h"

namespace oskiva {
namespace {

std::span<const std::uint8_t> Ascii(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The CRC's definition, bit by bit: the reference for the sliced tables.
std::uint16_t ReferenceCrc16(std::span<const std::uint8_t> data, std::uint16_t seed) {
    unsigned r = static_cast<std::uint16_t>(~seed);
    for (std::uint8_t b : data) {
        r ^= unsigned{b} << 8;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000u) ? ((r << 1) ^ 0x1021u) & 0xFFFFu : (r << 1) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(~r);
}

TEST(Crc16, EmptyRangeReturnsTheSeed) {
    for (std::uint16_t seed : {0x0000, 0x1234, 0xFFFF}) {
        EXPECT_EQ(Crc16(nullptr, 0, seed), seed);
    }
}

TEST(Crc16, CheckValueOfGenibus) { EXPECT_EQ(Crc16(Ascii("123456789")), 0xD64E); }

TEST(Crc16, MatchesTheBitwiseDefinitionAtEveryLength) {
    const auto data = fwbuild::PseudoRandomBytes(300, 7);
    for (std::size_t length = 0; length <= data.size(); ++length) {
        const std::uint16_t seed = static_cast<std::uint16_t>(length * 0x9E37u);
        ASSERT_EQ(Crc16(data.data(), length, seed), ReferenceCrc16({data.data(), length}, seed)) << length;
    }
}

TEST(Crc16, PiecesSeededWithTheEarlierResultEqualTheWhole) {
    const auto data = fwbuild::PseudoRandomBytes(1000, 3);
    const std::uint16_t whole = Crc16(data);
    for (std::size_t split : {0u, 1u, 7u, 8u, 9u, 500u, 999u, 1000u}) {
        const std::uint16_t first = Crc16(data.data(), split, 0);
        EXPECT_EQ(Crc16(data.data() + split, data.size() - split, first), whole) << split;
    }
}

TEST(DescrambleWords, TwiceRestoresTheBuffer) {
    const auto original = fwbuild::PseudoRandomBytes(1001, 5);
    auto buffer = original;
    DescrambleWords(buffer.data(), buffer.size(), 0xDEADBEEF, 0x01234567);
    EXPECT_NE(buffer, original);
    DescrambleWords(buffer.data(), buffer.size(), 0xDEADBEEF, 0x01234567);
    EXPECT_EQ(buffer, original);
}

TEST(DescrambleWords, EvenWordsTakeKey0AndOddWordsKey1LittleEndian) {
    std::array<std::uint8_t, 16> buffer{};
    DescrambleWords(buffer.data(), buffer.size(), 0x44332211, 0x88776655);
    const std::array<std::uint8_t, 16> expected{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                                0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(buffer, expected);
}

TEST(DescrambleWords, LengthSixTouchesExactlySixBytes) {
    std::array<std::uint8_t, 12> buffer{};
    DescrambleWords(buffer.data(), 6, 0x44332211, 0x88776655);
    const std::array<std::uint8_t, 12> expected{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(buffer, expected);
}

TEST(DescrambleWords, UnalignedBufferMatchesAligned) {
    const auto data = fwbuild::PseudoRandomBytes(77, 9);
    std::vector<std::uint8_t> aligned = data;
    std::vector<std::uint8_t> shifted(data.size() + 1);
    std::memcpy(shifted.data() + 1, data.data(), data.size());
    DescrambleWords(aligned.data(), aligned.size(), 0xCAFEF00D, 0x8BADF00D);
    DescrambleWords(shifted.data() + 1, data.size(), 0xCAFEF00D, 0x8BADF00D);
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), shifted.begin() + 1));
}

}  // namespace
}  // namespace oskiva
