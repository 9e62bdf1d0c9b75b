/*
 * Turns conversation entries into JSON lines and back again. ConversationWriter::Write encodes
 * each entry with Encode and appends it to its file using plain writes. ReadConversation loads a
 * file and ParseConversation hands the text to a Reader, which splits it into lines, parses each
 * one as JSON, decodes it into a ConversationEntry and checks it against what came before: the
 * start line, the last time offset, and for each connection whether it wrote or went. The op-name
 * table and the key namespace serve both directions, so renaming an entry there changes what is
 * written and what is accepted. Only the first problem is reported; it ends the reading.
 */
#include "tools/fwtool/Conversation.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/fwtool/Hex.h"
#include "tools/fwtool/InputFile.h"
#include "tools/fwtool/SystemFile.h"

namespace oskiva::fwtool {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Ms = Clock::Ms;

// The start line must carry exactly this text; Start refuses any other format.
constexpr const char* kFormatName = "oskiva-fwtool conversation";
// Bounds on the start line's speed, inclusive; Start also refuses NaN and infinity, so a replay
// never divides time by zero or by a non-finite value.
constexpr double kSlowestSpeed = 1.0;
constexpr double kFastestSpeed = 10000.0;

// The keys of the format, spelled once for the writer and the reader.
namespace key {
constexpr const char* kOp = "op";
constexpr const char* kTime = "t";
constexpr const char* kFormat = "format";
constexpr const char* kVersion = "version";
constexpr const char* kSpeed = "speed";
constexpr const char* kArgs = "args";
constexpr const char* kVendorId = "vid";
constexpr const char* kProductId = "pid";
constexpr const char* kInputLength = "in";
constexpr const char* kOutputLength = "out";
constexpr const char* kIndex = "index";
constexpr const char* kAt = "at";
constexpr const char* kAddress = "address";
constexpr const char* kFound = "found";
constexpr const char* kSerial = "serial";
constexpr const char* kConnection = "conn";
constexpr const char* kFrame = "frame";
constexpr const char* kExit = "exit";
}  // namespace key

struct OpName {
    ConversationOp op;
    std::string_view name;
};

// Every ConversationOp value has exactly one entry here, so NameOf always finds a match and never
// dereferences the end iterator. A new op needs an entry here, or Encode will read past the table.
constexpr OpName kOpNames[] = {
    {ConversationOp::Start, "start"},         {ConversationOp::List, "list"},   {ConversationOp::Open, "open"},
    {ConversationOp::Write, "write"},
    {ConversationOp::WriteFailed, "write-failed"}, {ConversationOp::Read, "read"}, {ConversationOp::Gone, "gone"},
    {ConversationOp::Interrupt, "interrupt"}, {ConversationOp::End, "end"},
};

std::string NameOf(ConversationOp op) {
    const auto found =
        std::find_if(std::begin(kOpNames), std::end(kOpNames), [op](const OpName& n) { return n.op == op; });
    return std::string(found->name);
}

// The reverse lookup; nullopt for any name not in the table, which Decode reports as an unknown
// op.
std::optional<ConversationOp> OpNamed(std::string_view name) {
    const auto found =
        std::find_if(std::begin(kOpNames), std::end(kOpNames), [name](const OpName& n) { return n.name == name; });
    if (found == std::end(kOpNames)) return std::nullopt;
    return found->op;
}

bool HasFrame(ConversationOp op) { return op == ConversationOp::Write || op == ConversationOp::Read; }

// Ops that must name an already opened connection with "conn"; Interrupt is the only other op that
// carries a time.
bool OnConnection(ConversationOp op) {
    return HasFrame(op) || op == ConversationOp::WriteFailed || op == ConversationOp::Gone;
}

// Writes only the keys that belong to the entry's op, so an unused field (for example the frame of
// a "gone") never reaches the file.
std::string Encode(const ConversationEntry& entry) {
    ordered_json line{{key::kOp, NameOf(entry.op)}};
    if (entry.op == ConversationOp::Start) {
        line[key::kFormat] = kFormatName;
        line[key::kVersion] = kConversationVersion;
        line[key::kSpeed] = entry.speed;
        line[key::kArgs] = entry.args;
        // Arguments are the user's bytes: invalid UTF-8 is replaced, never thrown over.
        return line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    }
    // Every op but Start carries a time, End included.
    line[key::kTime] = entry.t.count();
    if (entry.op == ConversationOp::Open || entry.op == ConversationOp::List) {
        line[key::kVendorId] = entry.key.vendorId;
        line[key::kProductId] = entry.key.productId;
        line[key::kInputLength] = entry.key.inputLength;
        line[key::kOutputLength] = entry.key.outputLength;
    }
    if (entry.op == ConversationOp::Open) {
        // An "open" by address writes "at" instead of "index", matching Reader::Open, which
        // refuses a line that has both.
        if (entry.key.address) {
            line[key::kAt] = *entry.key.address;
        } else {
            line[key::kIndex] = entry.key.index;
        }
    }
    if (entry.op == ConversationOp::List) {
        line[key::kFound] = ordered_json::array();
        for (const FoundInterface& found : entry.found)
            line[key::kFound].push_back({{key::kAddress, found.address}, {key::kSerial, found.serialNumber}});
    }
    // Absent for an "open" that found nothing; Reader::Open then opens no connection.
    if (entry.connection) line[key::kConnection] = *entry.connection;
    if (entry.address) line[key::kAddress] = *entry.address;
    if (HasFrame(entry.op)) line[key::kFrame] = FormatHex(entry.frame, '\0');
    if (entry.op == ConversationOp::End) line[key::kExit] = entry.exitCode;
    // Addresses and serial numbers come from the bus: invalid UTF-8 is replaced.
    return line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// What the reader knows of a connection, to refuse a conversation that does
// not hold together.
struct ConnectionSeen {
    bool wrote = false;
    bool gone = false;
};

// Reads the lines of one recording; the first problem ends the reading.
class Reader {
public:
    explicit Reader(const std::string& path) : name_(Printable(path)) {}

    std::optional<Conversation> Run(std::string_view text, std::string& error) {
        // Stops at the first error, even when text remains. For "a\nb": end is 1, the line is "a"
        // and two bytes are dropped; next, find gives npos, clamped to 1, the line is "b" and
        // min(2, 1) drops the last byte.
        while (!text.empty() && error_.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            ++number_;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // The length is checked after the CR is stripped, so a CRLF line of exactly the limit
            // plus its CR is accepted.
            if (line.size() > kLongestConversationLine) {
                error_ = "line " + std::to_string(number_) + " is longer than " + SizeText(kLongestConversationLine);
            } else if (!line.empty()) {
                Line(line);
            }
        }
        // An empty or all-blank text fails here too, since no start line was ever seen.
        if (error_.empty() && !started_) error_ = "not a recorded conversation (no start line)";
        if (!error_.empty()) {
            error = name_ + ": " + error_;
            return std::nullopt;
        }
        return std::move(conversation_);
    }

private:
    void Line(std::string_view text) {
        json document;
        try {
            document = json::parse(text);
        } catch (const json::exception& e) {  // a syntax error, or a number too large for any type
            error_ = "line " + std::to_string(number_) + " is not JSON: " + ParseProblem(e.what());
            return;
        }
        if (!document.is_object()) {
            Fail("not a JSON object");
            return;
        }
        ConversationEntry entry;
        if (!Decode(document, entry)) return;
        // An "end" is checked but not stored, so the stored lines hold only the entries before it.
        if (entry.op != ConversationOp::End) conversation_.lines.push_back(ConversationLine{number_, std::move(entry)});
    }

    // The parser's words after its own tag ("[json.exception...] ") and
    // position ("at line 1, column 3: "), which mean nothing here: each line
    // is parsed alone.
    static std::string ParseProblem(std::string_view what) {
        if (const std::size_t tag = what.find("] "); what.starts_with('[') && tag != std::string_view::npos) {
            what.remove_prefix(tag + 2);
        }
        const std::size_t column = what.find("column ");
        const std::size_t colon = what.find(": ", column == std::string_view::npos ? 0 : column);
        if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
        return Printable(what);
    }

    bool Decode(const json& document, ConversationEntry& entry) {
        const auto op = document.find(key::kOp);
        if (op == document.end() || !op->is_string()) return Fail(std::string("no \"") + key::kOp + "\"");
        const auto known = OpNamed(op->get<std::string>());
        if (!known) return Fail("unknown op \"" + Printable(op->get<std::string>()) + "\"");
        entry.op = *known;
        // Until a start is accepted, only "start" is allowed, so the speed is known before any
        // timed entry.
        if (!started_) {
            return entry.op == ConversationOp::Start ? Start(document) : Fail("the first entry must be \"start\"");
        }
        if (entry.op == ConversationOp::Start) return Fail("a second \"start\"");
        // An "end" is accepted without its time or exit code being checked.
        if (entry.op == ConversationOp::End) return true;

        const auto t = Integer(document, key::kTime, 0, kLatestConversationTime);
        if (!t) return false;
        // Equal times are allowed: several entries may share one millisecond, as in 201, 201.
        if (Ms(*t) < lastTime_) return Fail("time offsets must not fall");
        entry.t = lastTime_ = Ms(*t);

        if (entry.op == ConversationOp::Open) return Open(document, entry);
        if (entry.op == ConversationOp::List) return List(document, entry);
        if (!OnConnection(entry.op)) return true;  // interrupt
        // On failure Connection has already recorded the error, so only false is passed up.
        if (!Connection(document, entry)) return false;
        ConnectionSeen& seen = connections_[*entry.connection];
        switch (entry.op) {
        case ConversationOp::Write:
            seen.wrote = true;
            return ReadFrame(document, entry);
        case ConversationOp::Read:
            if (seen.gone) return Fail("a frame read after the device had gone");
            return ReadFrame(document, entry);
        case ConversationOp::WriteFailed:
            // Needs only some earlier write on the same connection, not one directly before.
            return seen.wrote || Fail("write-failed without a write before it");
        default:  // gone
            if (seen.gone) return Fail("the device went twice on one connection");
            seen.gone = true;
            return true;
        }
    }

    bool Start(const json& document) {
        const auto format = document.find(key::kFormat);
        if (format == document.end() || *format != kFormatName) {
            return Fail("not a recorded conversation of this tool (format)");
        }
        const auto version = document.find(key::kVersion);
        // The version must be an integer from 1 up to kConversationVersion, so older recordings
        // are still read and newer ones are refused.
        if (version == document.end() || !version->is_number_integer() || *version < 1 ||
            *version > kConversationVersion) {
            return Fail("not a format version this tool reads (1 to " + std::to_string(kConversationVersion) + ")");
        }
        const auto speed = document.find(key::kSpeed);
        if (speed == document.end() || !speed->is_number()) return Fail(std::string("no \"") + key::kSpeed + "\"");
        const double value = speed->get<double>();
        if (!std::isfinite(value) || value < kSlowestSpeed || value > kFastestSpeed) {
            return Fail(std::string("\"") + key::kSpeed + "\" out of range (1 to 10000)");
        }
        conversation_.speed = value;
        started_ = true;
        return true;
    }

    // The ids and lengths of an "open" or a "list".
    bool Ids(const json& document, OpenKey& ids) {
        const auto vendor = Integer(document, key::kVendorId, INT32_MIN, INT32_MAX);
        const auto product = Integer(document, key::kProductId, INT32_MIN, INT32_MAX);
        const auto input = Integer(document, key::kInputLength, INT32_MIN, INT32_MAX);
        const auto output = Integer(document, key::kOutputLength, INT32_MIN, INT32_MAX);
        if (!vendor || !product || !input || !output) return false;
        ids.vendorId = static_cast<std::int32_t>(*vendor);
        ids.productId = static_cast<std::int32_t>(*product);
        ids.inputLength = static_cast<std::int32_t>(*input);
        ids.outputLength = static_cast<std::int32_t>(*output);
        return true;
    }

    bool List(const json& document, ConversationEntry& entry) {
        if (!Ids(document, entry.key)) return false;
        const auto found = document.find(key::kFound);
        if (found == document.end() || !found->is_array()) return Fail(std::string("no array \"") + key::kFound + "\"");
        for (const json& item : *found) {
            // The place is added before it is checked, but a failure throws the whole conversation
            // away, so a half-filled item is never handed on.
            FoundInterface& place = entry.found.emplace_back();
            if (!item.is_object() || !Text(item, key::kAddress, place.address) ||
                !Text(item, key::kSerial, place.serialNumber)) {
                return Fail(std::string("each of \"") + key::kFound + "\" is {\"address\": text, \"serial\": text}");
            }
        }
        return true;
    }

    bool Open(const json& document, ConversationEntry& entry) {
        if (!Ids(document, entry.key)) return false;
        // "at" and "index" exclude each other: with "at", a text address and no "index"; without
        // it, an integer "index".
        if (document.contains(key::kAt)) {
            std::string at;
            if (document.contains(key::kIndex) || !Text(document, key::kAt, at)) {
                return Fail(std::string("an open has an integer \"") + key::kIndex + "\" or a text \"" + key::kAt +
                            "\"");
            }
            entry.key.address = std::move(at);
        } else {
            const auto index = Integer(document, key::kIndex, INT32_MIN, INT32_MAX);
            if (!index) return false;
            entry.key.index = static_cast<std::int32_t>(*index);
        }
        if (document.contains(key::kAddress)) {
            std::string address;
            if (!Text(document, key::kAddress, address)) {
                return Fail(std::string("\"") + key::kAddress + "\" is not text");
            }
            entry.address = std::move(address);
        }
        if (!document.contains(key::kConnection)) return true;  // nothing was found
        const auto number = Integer(document, key::kConnection, 0, INT32_MAX);
        if (!number) return false;
        // Numbers must follow the order of opening: after connections 0 and 1, the next open that
        // found something must say 2.
        if (static_cast<std::size_t>(*number) != connections_.size()) {
            return Fail("connections must be numbered 0, 1, 2, ... in the order they were opened");
        }
        entry.connection = connections_.size();
        connections_.emplace_back();
        return true;
    }

    bool Connection(const json& document, ConversationEntry& entry) {
        const auto number = Integer(document, key::kConnection, 0, INT32_MAX);
        if (!number) return false;
        if (static_cast<std::size_t>(*number) >= connections_.size()) {
            return Fail("connection " + std::to_string(*number) + " was never opened");
        }
        entry.connection = static_cast<std::size_t>(*number);
        return true;
    }

    bool ReadFrame(const json& document, ConversationEntry& entry) {
        const auto text = document.find(key::kFrame);
        if (text == document.end() || !text->is_string()) return Fail(std::string("no \"") + key::kFrame + "\"");
        const auto bytes = ParseHex(text->get<std::string>());
        // ParseHex must yield exactly kFrameLength bytes, so the copy below fills the frame
        // completely.
        if (!bytes || bytes->size() != kFrameLength) return Fail("a frame is 64 bytes as 128 hex digits");
        std::copy(bytes->begin(), bytes->end(), entry.frame.begin());
        return true;
    }

    // A string field; false, with nothing set, when it is missing or not a string.
    static bool Text(const json& object, const char* name, std::string& text) {
        const auto field = object.find(name);
        if (field == object.end() || !field->is_string()) return false;
        text = field->get<std::string>();
        return true;
    }

    // Records the error itself and returns nullopt, so callers only pass failure up.
    std::optional<std::int64_t> Integer(const json& document, const char* name, std::int64_t lowest,
                                        std::int64_t highest) {
        const auto field = document.find(name);
        if (field == document.end() || !field->is_number_integer()) {
            Fail(std::string("no integer \"") + name + "\"");
            return std::nullopt;
        }
        // Unsigned values above the signed range are out of range too.
        const bool tooLarge =
            field->is_number_unsigned() && field->get<std::uint64_t>() > static_cast<std::uint64_t>(highest);
        const auto value = field->get<std::int64_t>();
        if (tooLarge || value < lowest || value > highest) {
            Fail(std::string("\"") + name + "\" out of range (" + std::to_string(lowest) + " to " +
                 std::to_string(highest) + ")");
            return std::nullopt;
        }
        return value;
    }

    // Always returns false, so callers can write return Fail(...), or seen.wrote || Fail(...) as a
    // condition.
    bool Fail(const std::string& text) {
        // Only the first error is kept; later failures in the same run leave it unchanged.
        if (error_.empty()) error_ = "line " + std::to_string(number_) + ": " + text;
        return false;
    }

    const std::string name_;
    std::size_t number_ = 0;
    bool started_ = false;
    Ms lastTime_{0};
    std::vector<ConnectionSeen> connections_;
    Conversation conversation_;
    std::string error_;
};

}  // namespace

// The writer is built only with a valid descriptor, so fd_ is always open during its life.
std::unique_ptr<ConversationWriter> ConversationWriter::Create(const std::string& path, std::string& error) {
    const int fd = CreateForWriting(path);
    if (fd < 0) {
        error = "cannot create the recording " + Printable(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ConversationWriter>(new ConversationWriter(fd));
}

// Any write error has already been recorded in error_; the close result is not checked.
ConversationWriter::~ConversationWriter() { ::close(fd_); }

void ConversationWriter::Write(const ConversationEntry& entry) {
    // After one failure the recording stops for good, so a later line never follows a missing one.
    if (!error_.empty()) return;
    const std::string line = Encode(entry) + '\n';
    // One write for the whole line where the system allows, so a run that
    // dies leaves whole lines.
    std::string_view rest = line;
    while (!rest.empty()) {
        // A partial write loops to send the rest. EINTR retries; a return of zero counts as EIO,
        // so the loop cannot spin forever.
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error_ = std::string("the recording could not be written: ") + std::strerror(written < 0 ? errno : EIO);
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<Conversation> ReadConversation(const std::string& path, std::string& error) {
    std::string reason;
    // The size bound stops oversized files before any line is parsed.
    const auto bytes = ReadInputFile(path, kLargestConversation, reason);
    if (!bytes) {
        error = "cannot read the recording " + Printable(path) + ": " + reason;
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return ParseConversation(text, path, error);
}

std::optional<Conversation> ParseConversation(std::string_view text, const std::string& name, std::string& error) {
    // A fresh Reader per call, so no state carries over from one recording to the next.
    return Reader(name).Run(text, error);
}

}  // namespace oskiva::fwtool
