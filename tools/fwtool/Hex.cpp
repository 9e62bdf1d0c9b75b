#include "tools/fwtool/Hex.h"

#include <charconv>

namespace oskiva::fwtool {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text, std::string* problem) {
    const auto fail = [problem](std::string what) -> std::optional<std::vector<std::uint8_t>> {
        if (problem != nullptr) *problem = std::move(what);
        return std::nullopt;
    };
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        for (const std::size_t at : {i, i + 1}) {
            if (at < text.size() && !IsBlank(text[at]) && HexDigit(text[at]) < 0) {
                return fail("a character that is no hex digit: '" + Printable(text.substr(at, 1)) + "'");
            }
        }
        if (i + 1 >= text.size() || IsBlank(text[i + 1])) return fail("a byte of one hex digit; a byte is two");
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(text[i]) << 4 | HexDigit(text[i + 1])));
        i += 2;
    }
    if (bytes.empty()) return fail("no bytes at all");
    return bytes;
}

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t largest, std::string& problem) {
    if (text.empty()) {
        problem = "empty";
        return std::nullopt;
    }
    if (text.front() == '-') {
        problem = "negative";
        return std::nullopt;
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    const bool outOfRange = error == std::errc::result_out_of_range;
    if (end != text.data() + text.size() || (error != std::errc{} && !outOfRange)) {
        problem = "not a number (decimal, or hex after 0x)";
        return std::nullopt;
    }
    if (outOfRange || value > largest) {
        problem = "larger than " + std::to_string(largest);
        return std::nullopt;
    }
    return value;
}

std::string FormatHex(std::span<const std::uint8_t> bytes, char separator) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && separator != '\0') text += separator;
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string Printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0x0F];
        }
    }
    return shown;
}

}  // namespace oskiva::fwtool
