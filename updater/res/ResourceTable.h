// The table of embedded resources that the build generates for a program.
#pragma once

#include <cstddef>

namespace oskiva::res {

struct ResourceEntry {
    const char* type;
    int id;
    const unsigned char* begin;
    const unsigned char* end;
};

extern const ResourceEntry kResourceEntries[];
extern const std::size_t kResourceEntryCount;

}  // namespace oskiva::res
