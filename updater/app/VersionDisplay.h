// The device's version as the main window shows it. Free of Qt.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "updater/app/Versions.h"

namespace oskiva {

// Stands in for a version that the device did not report, and for a device
// whose versions do not agree.
inline constexpr std::string_view kNoVersionText = "---";

// The one current version the window shows: the "Normal" firmware's, but only
// when the device reported the same text for "Normal" and "DspMain" and
// answered for every type; otherwise kNoVersionText. Empty while nothing has
// been read (every text empty).
std::string ShownCurrentVersion(const VersionTexts& current);

// A version text from the device's reply (four characters and a NUL): the
// bytes before the first NUL, at most four, as the device sent them. Like the
// package's version texts, they are shown as Latin-1 characters.
std::string VersionTextFromDevice(std::span<const char, 5> reply);

// Version bytes as the window shows them: each byte a Latin-1 character,
// written as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace oskiva
