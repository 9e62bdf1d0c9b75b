// The device command set as data: one row per request of the request table,
// saying which bytes a request sends, from where in the caller's block, what
// reply it expects and where the reply's bytes go. One interpreter runs every
// row (RequestOperation.cpp); the simulated device answers from the same rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelib/Protocol.h"

namespace oskiva::commands {

enum class Kind : std::uint8_t { Set, Get };

// Where a header byte comes from: the block byte the convention names, or 0.
enum class Source : std::uint8_t { Zero, B0, B184 };

// Block bytes first..first+count-1, sent in order. count 0: unused slot.
struct ByteRange {
    std::uint8_t first = 0;
    std::uint8_t count = 0;
};

// Reply bytes replyFirst.. copied to block bytes blockFirst.. (count bytes);
// replyFirst kTerminator writes one 0 byte into blockFirst instead.
// count 0: unused slot.
struct Placement {
    std::uint16_t replyFirst = 0;
    std::uint8_t blockFirst = 0;
    std::uint8_t count = 0;
};
inline constexpr std::uint16_t kTerminator = 0xFFFF;

// What a row does beyond the fixed shape.
enum class Special : std::uint8_t {
    None,
    StreamCallback,    // installs or empties the channel's stream callback first
    BulkRead,          // the reply's kBulkReadLength data bytes go into the caller buffer
    BufferOut,         // the request carries n bytes of the caller buffer after its data
    BufferIn,          // the reply carries n bytes after its fixed part, into the caller buffer
    BlockOut,          // the request carries n block bytes from b2 on as its data
    FirmwareTransfer,  // an operation of its own (FirmwareTransferRequest)
    Raw,               // an operation of its own (RawRequest)
};

inline constexpr std::size_t kBulkReadLength = 1024;

// Where the count n of a variable-length row lies in the block, and its limit.
struct CountField {
    std::uint8_t blockByte = 0;
    std::uint8_t width = 0;  // 1 or 2 bytes, little-endian
    std::uint16_t largest = 0;
    std::uint8_t blockTailFirst = 0;  // BlockOut: the block byte where the n bytes start
};

struct RequestRow {
    std::int32_t id = 0;
    std::uint16_t code = 0;
    Kind kind = Kind::Set;
    Source value = Source::Zero;
    Source target = Source::Zero;
    std::array<ByteRange, 2> data{};  // the fixed request data, in wire order
    std::int32_t timeoutMs = 5000;
    std::uint16_t replyLength = 0;    // the fixed part of the reply data length
    std::array<Placement, 8> results{};
    Special special = Special::None;
    CountField count{};

    constexpr RequestRow With(Special s, CountField c = {}) const {
        RequestRow row = *this;
        row.special = s;
        row.count = c;
        return row;
    }
};

// Length of the fixed request data of a row.
constexpr std::size_t FixedDataLength(const RequestRow& row) {
    std::size_t length = 0;
    for (const ByteRange& range : row.data) length += range.count;
    return length;
}

// The block byte that a header byte source names.
constexpr std::size_t SourceByte(Source source) { return source == Source::B184 ? kTargetByte : kValueByte; }

// Whether n is carried by the request, the reply, or neither.
constexpr bool SendsTail(Special s) { return s == Special::BufferOut || s == Special::BlockOut; }
constexpr bool ReceivesTail(Special s) { return s == Special::BufferIn || s == Special::BulkRead; }

// The count n of a variable-length row, read from the block; kBulkReadLength
// for bulk reads, 0 for fixed rows.
std::size_t TailCount(const RequestRow& row, std::span<const std::uint8_t, kCommandBlockSize> block);

// Every row, in table order (164 rows).
std::span<const RequestRow> CatalogueRows();
// The row of a request id, or nullptr.
const RequestRow* FindRow(std::int32_t id);

}  // namespace oskiva::commands
