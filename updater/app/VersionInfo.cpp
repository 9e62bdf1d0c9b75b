#include "updater/app/VersionInfo.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>

#include "updater/app/LineTokens.h"
#include "updater/res/Resources.h"

namespace oskiva {

namespace {

constexpr std::string_view kTranslationPath = "\\VarFileInfo\\Translation";
constexpr std::string_view kFixedProductVersionPath = "\\ProductVersion";

// The resource's values by query path; lines "<path>=<value>", # comments.
std::map<std::string, std::string, std::less<>> ParseValues(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    for (std::string_view line : SplitLines(text)) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        values.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    return values;
}

std::optional<unsigned> ParseHex4(std::string_view token) {
    unsigned value = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, error] = std::from_chars(token.data(), end, value, 16);
    if (token.size() != 4 || error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// "\StringFileInfo\llllcccc\ProductName" for the first translation pair.
std::optional<std::string> ProductNamePath(std::string_view translation) {
    const std::size_t blank = translation.find(' ');
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    const auto language = ParseHex4(translation.substr(0, blank));
    const auto codePage = ParseHex4(translation.substr(blank + 1, 4));
    if (!language || !codePage) {
        return std::nullopt;
    }
    std::array<char, 64> path{};
    std::snprintf(path.data(), path.size(), "\\StringFileInfo\\%04x%04x\\ProductName", *language,
                  *codePage);
    return std::string(path.data());
}

// The first `maxChars` characters of a UTF-8 text, never splitting one.
std::string CutToChars(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsChar = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsChar && chars++ == maxChars) {
            return std::string(text.substr(0, i));
        }
    }
    return std::string(text);
}

// Four 16-bit numbers "a.b.c.d".
std::optional<std::array<std::uint32_t, 4>> ParseFixedVersion(std::string_view text) {
    std::array<std::uint32_t, 4> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i + 1 == parts.size();
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto part = ParseDecimal(text.substr(0, dot), 0, 0xFFFF);
        if (!part) {
            return std::nullopt;
        }
        parts[i] = static_cast<std::uint32_t>(*part);
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return parts;
}

}  // namespace

void ReadVersionInfo(std::string_view resourceText, VersionInfo& info) {
    const auto values = ParseValues(resourceText);
    if (const auto translation = values.find(kTranslationPath); translation != values.end()) {
        if (const auto path = ProductNamePath(translation->second)) {
            if (const auto name = values.find(*path); name != values.end()) {
                info.productName = CutToChars(name->second, kProductNameMaxChars);
            }
        }
    }
    if (const auto fixed = values.find(kFixedProductVersionPath); fixed != values.end()) {
        if (const auto parts = ParseFixedVersion(fixed->second)) {
            info.major = (*parts)[0];
            info.minor = (*parts)[1];
            info.build = (*parts)[2];
        }
    }
}

void ReadVersionInfo(VersionInfo& info) {
    const auto bytes = res::FindResource(res::kTypeVersion, res::kVersionId);
    if (!bytes) {
        return;
    }
    ReadVersionInfo(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                    info);
}

std::string FormatAboutLine(const VersionInfo& info) {
    return info.productName + "  Version " + std::to_string(info.major) + "." +
           std::to_string(info.minor) + std::to_string(info.build);
}

}  // namespace oskiva
