// The program's string table: every user-visible text by id, in the three
// languages (a text's Japanese form has its base id + 10000, its Simplified
// Chinese form base id + 20000).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace oskiva {

// Id of the string-table resource (type "STRINGS").
inline constexpr int kStringTableResourceId = 1;

class StringTable {
public:
    // Parses the table's text form: one text a line, <id> "<text>" (UTF-8),
    // blank and # lines ignored. Nothing, with the 1-based line number in
    // `errorLine`, when a line is malformed or an id appears twice.
    static std::optional<StringTable> Parse(std::string_view text, int* errorLine = nullptr);

    // The text of an id, or nullptr when the table has none.
    const std::string* Find(int id) const;

    const std::map<int, std::string>& Entries() const { return entries_; }

private:
    std::map<int, std::string> entries_;
};

// The table embedded in the program, parsed on first use (thread-safe). An
// empty table when the resource is missing or malformed, so that every text
// then reads as empty.
const StringTable& ProgramStringTable();

}  // namespace oskiva
