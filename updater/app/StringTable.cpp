#include "updater/app/StringTable.h"

#include <climits>

#include "updater/app/LineTokens.h"
#include "updater/res/Resources.h"

namespace oskiva {

std::optional<StringTable> StringTable::Parse(std::string_view text, int* errorLine) {
    StringTable table;
    int lineNumber = 0;
    for (std::string_view line : SplitLines(text)) {
        ++lineNumber;
        const auto tokens = SplitLineTokens(line);
        if (tokens && tokens->empty()) {
            continue;
        }
        const std::optional<int> id =
            (tokens && tokens->size() == 2 && !(*tokens)[0].quoted && (*tokens)[1].quoted)
                ? ParseDecimal((*tokens)[0].text, 0, INT_MAX)
                : std::nullopt;
        if (!id || !table.entries_.emplace(*id, (*tokens)[1].text).second) {
            if (errorLine != nullptr) {
                *errorLine = lineNumber;
            }
            return std::nullopt;
        }
    }
    return table;
}

const std::string* StringTable::Find(int id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

const StringTable& ProgramStringTable() {
    static const StringTable table = [] {
        const auto bytes = res::FindResource(res::kTypeStrings, kStringTableResourceId);
        if (!bytes) {
            return StringTable{};
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return StringTable::Parse(text).value_or(StringTable{});
    }();
    return table;
}

}  // namespace oskiva
