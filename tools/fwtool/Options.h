// The command line of oskiva-fwtool: options may come before or after the
// command and its arguments; anything malformed is a usage error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devicelib/Message.h"  // kLargestMessage: the largest caller buffer and raw message

namespace oskiva::fwtool {

enum class Command { Detect, List, Versions, Package, Update, Request, Raw, Monitor };

// Bytes to put into the request block at an offset ("4=78563412").
struct BlockPatch {
    std::size_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

struct ToolOptions {
    bool help = false;
    bool simulate = false;
    int simulatedDevices = 1;     // --simulate=N: devices on the simulated bus
    std::optional<std::string> device;  // --device: the address of the device to use
    std::optional<double> speed;  // --speed: the simulated clock's factor
    bool trace = false;
    bool json = false;
    bool yes = false;
    bool all = false;  // update --all: every attached device
    std::optional<std::string> recordFile;
    std::optional<std::string> replayFile;

    Command command = Command::Detect;
    std::vector<std::string> commandLine;  // every argument as given, for the recording

    std::optional<std::string> packageFile;  // package, update
    std::int32_t requestId = 0;              // request
    std::vector<BlockPatch> patches;         // request
    std::vector<std::uint8_t> buffer;        // request: the caller buffer (--buffer N zeroed, or --buffer-hex)
    std::vector<std::uint8_t> rawMessage;    // raw: header and data
};

struct ParsedCommandLine {
    std::optional<ToolOptions> options;  // nothing on a usage error
    std::string error;                   // what is wrong, for the usage error
};

ParsedCommandLine ParseCommandLine(std::span<const std::string> args);

// The text of --help and of every usage error.
extern const char kUsageText[];

}  // namespace oskiva::fwtool
