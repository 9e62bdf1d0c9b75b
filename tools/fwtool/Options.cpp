#include "tools/fwtool/Options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "tools/fwtool/Hex.h"
#include "devicelib/Message.h"
#include "devicelib/Protocol.h"
#include "devicelib/commands/RequestTable.h"

namespace oskiva::fwtool {

const char kUsageText[] =
    "usage: oskiva-fwtool [--simulate[=N] [--speed N]] [--device ADDRESS] [--trace] [--json] [--yes]\n"
    "                     [--record FILE | --replay FILE] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  detect             which identity the device shows: none, normal or update\n"
    "  list               every attached device: address, mode, serial number, versions\n"
    "  versions           the device's firmware version of each image type\n"
    "  package [FILE]     the images of a firmware package (default: the embedded one)\n"
    "  update [FILE]      update the device's firmware with a package (default: the embedded one)\n"
    "  update --all [FILE]\n"
    "                     update every attached device at the same time; a summary at the end\n"
    "  request ID [OFFSET=HEXBYTES ...] [--buffer N | --buffer-hex HEX]\n"
    "                     run request ID of the request table with a zeroed block whose\n"
    "                     bytes at the offsets are set (0=05 184=01 4=78563412)\n"
    "  raw HEX            send a whole request message (header and data) as the raw\n"
    "                     request 168 and print the reply\n"
    "  monitor            print device events and stream messages until interrupted\n"
    "\n"
    "Options (before or after the command):\n"
    "  --simulate[=N]     talk to N simulated devices (default 1) instead of the USB bus\n"
    "  --speed N          run the simulated device and the tool N times faster than\n"
    "                     real time (default 5)\n"
    "  --device ADDRESS   use the device at ADDRESS (as list shows it); without it the\n"
    "                     first device found\n"
    "  --trace            print every frame written (>) and read (<) on standard error\n"
    "  --json             print the result as one JSON document on standard output\n"
    "  --yes              update even when the device needs no update\n"
    "  --record FILE      write the whole conversation with the device to FILE (JSON lines)\n"
    "  --replay FILE      run against a recorded conversation instead of the bus\n"
    "  --help             show this text\n"
    "\n"
    "Exit codes: 0 success, 1 the device or the package failed, 2 nothing to do,\n"
    "3 no device found, 64 usage error.\n";

namespace {

struct CommandName {
    std::string_view name;
    Command command;
};

constexpr CommandName kCommands[] = {
    {"detect", Command::Detect},   {"list", Command::List},         {"versions", Command::Versions},
    {"package", Command::Package},
    {"update", Command::Update},   {"request", Command::Request},   {"raw", Command::Raw},
    {"monitor", Command::Monitor},
};

bool HasTableEntry(std::int64_t id) {
    const auto table = RequestTable();
    return std::any_of(table.begin(), table.end(), [id](const RequestEntry& entry) { return entry.id == id; });
}

class Parser {
public:
    explicit Parser(std::span<const std::string> args) : args_(args) {}

    ParsedCommandLine Run() {
        options_.commandLine.assign(args_.begin(), args_.end());
        std::vector<std::string> positional;
        for (index_ = 0; index_ < args_.size(); ++index_) {
            const std::string& arg = args_[index_];
            if (IsOption(arg)) {
                if (!Option(arg)) return Fail();
            } else {
                positional.push_back(arg);
            }
        }
        if (options_.help) return Done();
        if (!Positional(positional) || !Consistent()) return Fail();
        return Done();
    }

private:
    // "-1" is a (negative) number given where a number belongs, not an option.
    static bool IsOption(const std::string& arg) {
        return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
    }

    // An option, with its value taken from "--name=value" or the next argument.
    bool Option(const std::string& arg) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> inlineValue;
        if (equals != std::string::npos) inlineValue = arg.substr(equals + 1);

        if (name == "--simulate" && inlineValue) return SimulatedDevices(*inlineValue);
        bool* flag = FlagOf(name);
        if (flag != nullptr) {
            if (inlineValue) return Error(name + " takes no value");
            *flag = true;
            return true;
        }
        if (name != "--record" && name != "--replay" && name != "--buffer" && name != "--buffer-hex" &&
            name != "--speed" && name != "--device") {
            return Error("unknown option " + Printable(name));
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (index_ + 1 < args_.size()) {
            value = args_[++index_];
        } else {
            return Error(name + " needs a value");
        }
        if (value.empty()) return Error(name + " needs a value");
        return Valued(name, value);
    }

    bool* FlagOf(const std::string& name) {
        if (name == "--help" || name == "-h") return &options_.help;
        if (name == "--simulate") return &options_.simulate;
        if (name == "--trace") return &options_.trace;
        if (name == "--json") return &options_.json;
        if (name == "--yes") return &options_.yes;
        if (name == "--all") return &options_.all;
        return nullptr;
    }

    bool Valued(const std::string& name, const std::string& value) {
        if (name == "--speed") return Speed(value);
        if (name == "--device") {
            if (options_.device) return Error("--device given twice");
            options_.device = value;
            return true;
        }
        if (name == "--record" || name == "--replay") {
            auto& target = name == "--record" ? options_.recordFile : options_.replayFile;
            if (target) return Error(name + " given twice");
            target = value;
            return true;
        }
        if (bufferGiven_) return Error("--buffer and --buffer-hex: give one of them, once");
        bufferGiven_ = true;
        std::string problem;
        if (name == "--buffer") {
            const auto size = ParseNumber(value, kLargestMessage, problem);
            if (!size) return Error("--buffer " + Printable(value) + ": the byte count is " + problem);
            options_.buffer.assign(*size, 0);
            return true;
        }
        const auto bytes = ParseHex(value, &problem);
        if (!bytes) return Error("--buffer-hex: the bytes have " + problem);
        if (bytes->size() > kLargestMessage) {
            return Error("--buffer-hex: more than " + std::to_string(kLargestMessage) + " bytes");
        }
        options_.buffer = *bytes;
        return true;
    }

    bool Positional(const std::vector<std::string>& positional) {
        if (positional.empty()) return Error("no command given");
        const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [&](const CommandName& c) { return c.name == positional[0]; });
        if (found == std::end(kCommands)) return Error("unknown command " + Printable(positional[0]));
        options_.command = found->command;
        const std::span<const std::string> rest = std::span(positional).subspan(1);

        switch (options_.command) {
        case Command::Detect:
        case Command::List:
        case Command::Versions:
        case Command::Monitor:
            return rest.empty() || Error(positional[0] + " takes no arguments");
        case Command::Package:
        case Command::Update:
            if (rest.size() > 1) return Error(positional[0] + " takes at most one FILE");
            if (!rest.empty()) options_.packageFile = rest[0];
            return true;
        case Command::Request:
            return RequestArguments(rest);
        case Command::Raw:
            return RawArguments(rest);
        }
        return false;
    }

    bool RequestArguments(std::span<const std::string> rest) {
        if (rest.empty()) return Error("request needs an ID");
        std::string problem;
        const auto id = ParseNumber(rest[0], 0x7FFFFFFF, problem);
        if (!id) return Error("request " + Printable(rest[0]) + ": the request id is " + problem);
        if (!HasTableEntry(static_cast<std::int64_t>(*id))) {
            return Error("request " + Printable(rest[0]) + ": no such request id in the request table");
        }
        options_.requestId = static_cast<std::int32_t>(*id);
        for (const std::string& patch : rest.subspan(1)) {
            if (!Patch(patch)) return false;
        }
        return true;
    }

    // OFFSET=HEXBYTES: bytes to put into the block at an offset.
    bool Patch(const std::string& patch) {
        const std::size_t equals = patch.find('=');
        if (equals == std::string::npos) return Error("block bytes are given as OFFSET=HEXBYTES: " + Printable(patch));
        std::string problem;
        const auto offset = ParseNumber(std::string_view(patch).substr(0, equals), kCommandBlockSize - 1, problem);
        if (!offset) {
            return Error(Printable(patch) + ": the offset is " + problem + " (the block's bytes are 0 to " +
                         std::to_string(kCommandBlockSize - 1) + ")");
        }
        const auto bytes = ParseHex(std::string_view(patch).substr(equals + 1), &problem);
        if (!bytes) return Error(Printable(patch) + ": the bytes have " + problem);
        if (*offset + bytes->size() > kCommandBlockSize) return Error("bytes run past the block's end: " + Printable(patch));
        options_.patches.push_back(BlockPatch{static_cast<std::size_t>(*offset), *bytes});
        return true;
    }

    bool RawArguments(std::span<const std::string> rest) {
        if (rest.empty()) return Error("raw needs the message as HEX");
        std::string joined;
        for (const std::string& part : rest) joined += part + " ";
        std::string problem;
        const auto bytes = ParseHex(joined, &problem);
        if (!bytes) return Error("raw: the bytes have " + problem);
        if (bytes->size() < 8 || bytes->size() > kLargestMessage) {
            return Error("raw: a message is an 8-byte header and its data (at most " +
                         std::to_string(kLargestMessage) + " bytes)");
        }
        const MessageHeader header = MessageHeader::Decode(bytes->data());
        if (header.MessageLength() != bytes->size()) {
            return Error("raw: the header states " + std::to_string(header.dataLength) +
                         " data bytes, the message has " + std::to_string(bytes->size() - kMessageHeaderLength));
        }
        options_.rawMessage = *bytes;
        return true;
    }

    // The simulated clock's factor: a number above 0 and at most 1000.
    bool Speed(const std::string& value) {
        constexpr double kFastest = 1000.0;
        double speed = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), speed);
        if (error != std::errc{} || end != value.data() + value.size() || !(speed > 0) || speed > kFastest) {
            return Error("--speed N: N is a factor above 0 and at most 1000, not " + Printable(value));
        }
        options_.speed = speed;
        return true;
    }

    // --simulate=N: how many devices the simulated bus holds.
    bool SimulatedDevices(const std::string& value) {
        constexpr std::uint64_t kMostDevices = 64;
        std::string problem;
        const auto count = ParseNumber(value, kMostDevices, problem);
        if (!count || *count == 0) {
            return Error("--simulate=N: N is a number of devices from 1 to " + std::to_string(kMostDevices) +
                         ", not " + Printable(value));
        }
        options_.simulate = true;
        options_.simulatedDevices = static_cast<int>(*count);
        return true;
    }

    bool Consistent() {
        if (options_.recordFile && options_.replayFile) return Error("--record and --replay exclude each other");
        if (options_.simulate && options_.replayFile) return Error("--simulate and --replay exclude each other");
        if (options_.speed && !options_.simulate) return Error("--speed belongs to --simulate");
        if (options_.all && options_.command != Command::Update) return Error("--all belongs to the update command");
        if (options_.all && (options_.device || options_.recordFile || options_.replayFile)) {
            return Error("update --all excludes --device, --record and --replay");
        }
        if (options_.device && (options_.command == Command::Package || options_.command == Command::List)) {
            return Error("--device belongs to the commands that talk to a device");
        }
        if (bufferGiven_ && options_.command != Command::Request) {
            return Error("--buffer and --buffer-hex belong to the request command");
        }
        return true;
    }

    bool Error(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    ParsedCommandLine Fail() { return ParsedCommandLine{std::nullopt, error_}; }
    ParsedCommandLine Done() { return ParsedCommandLine{options_, {}}; }

    std::span<const std::string> args_;
    std::size_t index_ = 0;
    ToolOptions options_;
    bool bufferGiven_ = false;
    std::string error_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> args) { return Parser(args).Run(); }

}  // namespace oskiva::fwtool
