#include "updater/app/LineTokens.h"

#include <charconv>

namespace oskiva {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::optional<char> Unescape(char c) {
    switch (c) {
        case 'r': return '\r';
        case 'n': return '\n';
        case 't': return '\t';
        case '"': return '"';
        case '\\': return '\\';
        default: return std::nullopt;
    }
}

// Reads a quoted text starting after its opening quote; `pos` ends after the
// closing quote.
std::optional<std::string> ReadQuoted(std::string_view line, std::size_t& pos) {
    std::string text;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') {
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (pos >= line.size()) {
            return std::nullopt;
        }
        const std::optional<char> escaped = Unescape(line[pos++]);
        if (!escaped) {
            return std::nullopt;
        }
        text += *escaped;
    }
    return std::nullopt;  // no closing quote
}

}  // namespace

std::optional<std::vector<LineToken>> SplitLineTokens(std::string_view line) {
    std::vector<LineToken> tokens;
    std::size_t pos = 0;
    while (true) {
        while (pos < line.size() && IsBlank(line[pos])) {
            ++pos;
        }
        if (pos >= line.size() || (tokens.empty() && line[pos] == '#')) {
            return tokens;
        }
        if (line[pos] == '"') {
            ++pos;
            std::optional<std::string> text = ReadQuoted(line, pos);
            if (!text) {
                return std::nullopt;
            }
            tokens.push_back({std::move(*text), true});
            continue;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos])) {
            ++pos;
        }
        tokens.push_back({std::string(line.substr(start, pos - start)), false});
    }
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<int> ParseDecimal(std::string_view token, int min, int max) {
    int value = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, error] = std::from_chars(token.data(), end, value);
    if (token.empty() || token.front() == '-' || error != std::errc() || ptr != end ||
        value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace oskiva
