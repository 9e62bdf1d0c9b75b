// Splitting the lines of the program's small text resources (string table,
// dialog templates) into tokens. Input is untrusted in the sense that a
// malformed line is reported, never read past its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskiva {

struct LineToken {
    std::string text;     // escapes resolved for a quoted token
    bool quoted = false;  // written as "..."
};

// The tokens of one line: runs of non-blank characters, or texts in double
// quotes in which \r, \n, \t, \" and \\ are escapes. Nothing when a quote is
// not closed or an escape is unknown. A line whose first non-blank character
// is # is a comment and has no tokens.
std::optional<std::vector<LineToken>> SplitLineTokens(std::string_view line);

// The lines of a text; "\r\n" and "\n" both end a line.
std::vector<std::string_view> SplitLines(std::string_view text);

// A decimal integer token without sign or other characters, within [min, max].
std::optional<int> ParseDecimal(std::string_view token, int min, int max);

}  // namespace oskiva
