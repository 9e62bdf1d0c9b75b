// Hex and decimal text of the command line, and hex for the output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oskiva::fwtool {

// Bytes written as pairs of hex digits ("0f08", "0F 08"); blanks may stand
// between pairs, never inside one. Nothing for empty or malformed text.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

// A decimal number without sign, at most `largest`; nothing otherwise.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t largest);

// Two lower-case hex digits per byte, the bytes separated by `separator`
// (none when it is '\0').
std::string FormatHex(std::span<const std::uint8_t> bytes, char separator = ' ');

// Text from the device or a file as it can be shown on a terminal: printable
// ASCII as it is, every other byte as \xNN.
std::string Printable(std::string_view text);

}  // namespace oskiva::fwtool
