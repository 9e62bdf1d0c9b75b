#include "updater/app/VersionDisplay.h"

#include <algorithm>

namespace oskiva {

std::string ShownCurrentVersion(const VersionTexts& current) {
    const std::string& normal = current[IMAGE_TYPE_NORMAL];
    if (normal != current[IMAGE_TYPE_DSPMAIN]) {
        return std::string(kNoVersionText);
    }
    const bool anyMissing = std::any_of(current.begin(), current.end(),
                                        [](const std::string& text) { return text == kNoVersionText; });
    return anyMissing ? std::string(kNoVersionText) : normal;
}

std::string VersionTextFromDevice(std::span<const char, 5> reply) {
    constexpr std::size_t kVersionChars = 4;
    std::size_t length = 0;
    while (length < kVersionChars && reply[length] != '\0') {
        ++length;
    }
    return std::string(reply.data(), length);
}

std::string Latin1ToUtf8(std::string_view bytes) {
    constexpr unsigned kFirstTwoByte = 0x80;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < kFirstTwoByte) {
            text += static_cast<char>(code);
        } else {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

}  // namespace oskiva
