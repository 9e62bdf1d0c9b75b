// The recorded conversation with the device (--record, --replay): one JSON
// document a line, in the order things happened. Every discovery result,
// every frame each way and every loss of the device, each with its time
// offset on the tool's clock ("t", milliseconds):
//
//   {"op":"start","format":"oskiva-fwtool conversation","version":2,"speed":1.0,"args":[...]}
//   {"op":"list","t":0,"vid":7531,"pid":3841,"in":64,"out":64,"found":[{"address":"1-1","serial":"S1"},...]}
//   {"op":"open","t":201,"vid":7531,"pid":3841,"in":64,"out":64,"index":0,"conn":0,"address":"1-1"}
//   {"op":"open","t":201,"vid":7531,"pid":3841,"in":64,"out":64,"at":"1-2","conn":1,"address":"1-2"}
//   {"op":"open","t":201,"vid":7531,"pid":3842,"in":64,"out":64,"index":0}   (nothing found)
//   {"op":"write","t":230,"conn":1,"frame":"8002..."}   (logged before it goes out)
//   {"op":"write-failed","t":230,"conn":1}               (the write before it failed)
//   {"op":"read","t":231,"conn":1,"frame":"8303..."}
//   {"op":"gone","t":640,"conn":1}                       (a read failed: the device left)
//   {"op":"interrupt","t":8990}                          (the user interrupted the tool)
//   {"op":"end","t":9000,"exit":0}
//
// An "open" asks for the index-th matching interface, or with "at" for the
// one at an address; "address" is where the connection it opened sits, when
// the bus can tell. Version 1 had neither addresses nor "list"; such
// recordings still replay.
//
// Both sides of the format live here: the writer, which puts every entry
// into the file the moment it happens (a run that dies leaves every line
// before), and the reader, which takes the file as untrusted input and hands
// on only a conversation that holds together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/Transport.h"

namespace oskiva::fwtool {

inline constexpr int kConversationVersion = 2;
// Limits of what the reader accepts.
inline constexpr std::size_t kLargestConversation = std::size_t{64} << 20;
inline constexpr std::size_t kLongestConversationLine = std::size_t{64} << 10;
inline constexpr std::int64_t kLatestConversationTime = std::int64_t{1} << 31;  // ms on the recording's clock

// How a transport was asked for: the arguments of DeviceDiscovery::Open, or
// of OpenAt (with the address; the index is then 0), or of List (index 0).
struct OpenKey {
    std::int32_t vendorId = 0;
    std::int32_t productId = 0;
    std::int32_t inputLength = 0;
    std::int32_t outputLength = 0;
    std::int32_t index = 0;
    std::optional<std::string> address;

    bool operator==(const OpenKey&) const = default;
};

enum class ConversationOp { Start, List, Open, Write, WriteFailed, Read, Gone, Interrupt, End };

struct ConversationEntry {
    ConversationOp op = ConversationOp::Start;
    Clock::Ms t{0};  // every op but Start

    double speed = 1.0;             // Start: how much faster than real time the clock ran
    std::vector<std::string> args;  // Start: the command line
    OpenKey key;                    // List, Open
    std::vector<FoundInterface> found;  // List: what the bus listed
    // Open: the new connection's number, none when nothing was found;
    // Write, WriteFailed, Read, Gone: the connection.
    std::optional<std::size_t> connection;
    std::optional<std::string> address;  // Open: where the new connection sits, when known
    Frame frame{};      // Write, Read
    int exitCode = 0;   // End
};

// Writes a recording line by line, each line straight to the file.
class ConversationWriter {
public:
    // Creates (truncates) `path`; nothing, with `error` saying why, when it cannot.
    static std::unique_ptr<ConversationWriter> Create(const std::string& path, std::string& error);
    ~ConversationWriter();
    ConversationWriter(const ConversationWriter&) = delete;
    ConversationWriter& operator=(const ConversationWriter&) = delete;

    // Writes `entry` as one line. Once a write has failed, nothing more is
    // written and Error() says why.
    void Write(const ConversationEntry& entry);
    const std::string& Error() const { return error_; }

private:
    explicit ConversationWriter(int fd) : fd_(fd) {}

    int fd_;
    std::string error_;
};

struct ConversationLine {
    std::size_t number = 0;  // from 1
    ConversationEntry entry;
};

struct Conversation {
    double speed = 1.0;
    std::vector<ConversationLine> lines;  // every entry after the start line, "end" included
};

// Reads and checks a whole recording; nothing, with `error` naming the file,
// the line and what is wrong with it, when it is not one this tool can
// replay. Blank lines are skipped; lines may end in CRLF; the last line may
// lack its line end, and a run that died may have left no "end".
std::optional<Conversation> ReadConversation(const std::string& path, std::string& error);

// The same for a recording already in memory; `name` stands for the file in
// the error.
std::optional<Conversation> ParseConversation(std::string_view text, const std::string& name, std::string& error);

}  // namespace oskiva::fwtool
