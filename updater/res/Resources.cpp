#include "updater/res/Resources.h"

#include "updater/res/ResourceTable.h"

namespace oskiva::res {

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view type, int id) {
    for (std::size_t i = 0; i < kResourceEntryCount; ++i) {
        const ResourceEntry& entry = kResourceEntries[i];
        if (entry.id == id && type == entry.type) {
            return std::span<const std::uint8_t>(entry.begin, static_cast<std::size_t>(entry.end - entry.begin));
        }
    }
    return std::nullopt;
}

}  // namespace oskiva::res
