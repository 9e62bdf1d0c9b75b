// Hex and numbers of the command line, and hex and escaped text for the output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oskiva::fwtool {

// Bytes written as pairs of hex digits ("0f08", "0F 08"); blanks may stand
// between pairs, never inside one. Nothing for empty or malformed text, with
// `problem` (when given) saying what is wrong, to follow "the bytes have".
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text, std::string* problem = nullptr);

// A number without sign, decimal or hex after "0x" ("16", "0x10"), at most
// `largest`. Nothing otherwise, with `problem` saying what is wrong, to follow
// "is": "negative", "larger than 187", ...
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t largest, std::string& problem);

// Two lower-case hex digits per byte, the bytes separated by `separator`
// (none when it is '\0').
std::string FormatHex(std::span<const std::uint8_t> bytes, char separator = ' ');

// Text from the device or a file as it can be shown on a terminal: printable
// ASCII as it is, every other byte as \xNN.
std::string Printable(std::string_view text);

}  // namespace oskiva::fwtool
