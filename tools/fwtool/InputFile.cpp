#include "tools/fwtool/InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devicelib/transport/UniqueFd.h"
#include "tools/fwtool/SystemFile.h"

namespace oskiva::fwtool {

namespace {

constexpr std::size_t kChunk = 1 << 16;

// Why a file of this kind is not read; empty for the kinds that are.
std::string RefusedKind(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    if (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)) return {};
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device, not a file";
    return "not a regular file";
}

}  // namespace

std::string SizeText(std::size_t bytes) {
    if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes != 0 && bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::optional<std::vector<std::uint8_t>> ReadInputFile(const std::string& path, std::size_t largest,
                                                       std::string& reason) {
    // The kind is checked before opening, so that no device node is opened
    // at all, and again on what was opened, in case the name changed meanwhile.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (reason = RefusedKind(status); !reason.empty()) return std::nullopt;
    const UniqueFd file(OpenForReading(path));
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (reason = RefusedKind(status); !reason.empty()) return std::nullopt;
    if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > largest) {
        reason = "larger than " + SizeText(largest);
        return std::nullopt;
    }

    // A pipe has no size to check, and a regular file may grow while it is
    // read: the limit is kept on the bytes themselves too.
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t start = bytes.size();
        bytes.resize(start + kChunk);
        const ssize_t count = ::read(file.Get(), bytes.data() + start, kChunk);
        if (count < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        if (count < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        bytes.resize(start + static_cast<std::size_t>(count));
        if (bytes.size() > largest) {
            reason = "larger than " + SizeText(largest);
            return std::nullopt;
        }
        if (count == 0) return bytes;
    }
}

}  // namespace oskiva::fwtool
