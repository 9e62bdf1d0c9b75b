// The program's name and version from its embedded version resource, and the
// line that the About box shows. Free of Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oskiva {

inline constexpr std::size_t kProductNameMaxChars = 64;

struct VersionInfo {
    std::string productName;  // UTF-8, at most kProductNameMaxChars characters
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

// Reads the version resource's text form into `info`. The product name is
// looked up under the string block of the first translation; a longer name
// is cut to kProductNameMaxChars characters. The numbers come from the fixed
// product version a.b.c.d (a major, b minor, c build). A part that is missing
// or malformed leaves its fields as they were; nothing is reported.
void ReadVersionInfo(std::string_view resourceText, VersionInfo& info);

// The same from the program's own version resource; without one, `info`
// keeps its values.
void ReadVersionInfo(VersionInfo& info);

// The About box's line: the product name, two blanks, "Version", then major
// "." minor and build in decimal without a separator (1.0.1 reads
// "Version 1.01"). The same in every language.
std::string FormatAboutLine(const VersionInfo& info);

}  // namespace oskiva
