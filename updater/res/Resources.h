// Resources embedded into the program at build time, found by (type, id).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace oskiva::res {

// Resource types.
inline constexpr std::string_view kTypeBinary = "BIN";        // firmware package
inline constexpr std::string_view kTypeHtml = "HTML";         // licence documents
inline constexpr std::string_view kTypeStrings = "STRINGS";   // string table
inline constexpr std::string_view kTypeDialog = "DIALOG";     // dialog templates
inline constexpr std::string_view kTypeIcon = "ICON";         // icons
inline constexpr std::string_view kTypeVersion = "VERSION";   // version information

// Well-known ids.
inline constexpr int kFirmwarePackageId = 131;
inline constexpr int kIconId = 128;
inline constexpr int kVersionId = 1;

// The bytes of the resource, or nothing when the program carries no such resource.
std::optional<std::span<const std::uint8_t>> FindResource(std::string_view type, int id);

}  // namespace oskiva::res
