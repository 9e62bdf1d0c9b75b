// The files the tool reads (packages, recordings) as untrusted input: a
// regular file or a pipe, never a directory or a device node, and never more
// than the caller's limit, which a regular file's size is checked against
// before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oskiva::fwtool {

// The whole file, or nothing with `reason` saying why: the system's error
// text ("No such file or directory", "Permission denied"), "Is a directory",
// "a device, not a file", or "larger than 64 MiB".
std::optional<std::vector<std::uint8_t>> ReadInputFile(const std::string& path, std::size_t largest,
                                                       std::string& reason);

// "64 MiB", "64 KiB" or "1000 bytes".
std::string SizeText(std::size_t bytes);

}  // namespace oskiva::fwtool
