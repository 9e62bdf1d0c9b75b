#include "devicesim/CatalogueAnswers.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "devicelib/Message.h"
#include "devicelib/commands/Catalogue.h"
#include "devicesim/ReplyStatus.h"

namespace oskiva::sim {
namespace {

using commands::Kind;
using commands::Placement;
using commands::RequestRow;
using commands::Source;
using commands::Special;

constexpr std::size_t kHeaderLength = kMessageHeaderLength;
// The row a request message of this kind and code belongs to.
const RequestRow* RowFor(std::uint8_t kind, std::uint16_t code) {
    const Kind wanted = kind == MSG_SET ? Kind::Set : Kind::Get;
    if (kind != MSG_SET && kind != MSG_GET) return nullptr;
    for (const RequestRow& row : commands::CatalogueRows()) {
        const bool ownOperation = row.special == Special::FirmwareTransfer || row.special == Special::Raw;
        if (!ownOperation && row.code == code && row.kind == wanted) return &row;
    }
    return nullptr;
}

// A request laid back into the block positions its row took its bytes from:
// the device's view of what the caller's block held.
struct BlockImage {
    std::array<std::uint8_t, kCommandBlockSize> bytes{};
    std::bitset<kCommandBlockSize> known;
    std::uint8_t valueByte = 0;
    bool carriesValue = false;
    std::span<const std::uint8_t> tail;  // data bytes behind the fixed part
};

// `message` holds at least the row's fixed data.
BlockImage ReadIntoBlock(const RequestRow& row, std::span<const std::uint8_t> message) {
    BlockImage image;
    image.carriesValue = row.value == Source::B0;
    image.valueByte = message[3];
    if (image.carriesValue) {
        image.bytes[kValueByte] = message[3];
        image.known.set(kValueByte);
    }
    std::size_t offset = kHeaderLength;
    for (const commands::ByteRange& range : row.data) {
        for (std::size_t i = 0; i < range.count; ++i) {
            image.bytes[range.first + i] = message[offset + i];
            image.known.set(range.first + i);
        }
        offset += range.count;
    }
    image.tail = message.subspan(offset);
    return image;
}

// Whether the request's data length is what its row and its own count say
// (the fixed part is known to be there).
bool LengthFits(const RequestRow& row, const BlockImage& image, std::size_t dataLength) {
    const std::size_t fixed = commands::FixedDataLength(row);
    switch (row.special) {
    case Special::BufferOut:
        return dataLength == fixed + commands::TailCount(row, image.bytes);
    case Special::BlockOut:
        return dataLength <= row.count.largest;
    default:
        return dataLength == fixed;
    }
}

// Bytes a get answers with when no set supplied them: fixed per code and position.
std::uint8_t Filler(std::uint16_t code, std::size_t position) {
    return static_cast<std::uint8_t>((code * 29 + position * 7 + 0x41) & 0xFF);
}

// Fills the reply data of a get: deterministic bytes, then the get's own
// parameters echoed, then whatever the last set of the code stored, put where
// the get's placements take the bytes from.
void FillGetReply(const RequestRow& row, std::span<const std::uint8_t> request, const CatalogueState& state,
                  std::uint8_t* reply, std::size_t dataLength) {
    reply[3] = Filler(row.code, 3);
    for (std::size_t i = 0; i < dataLength; ++i) reply[kHeaderLength + i] = Filler(row.code, kHeaderLength + i);
    const std::size_t echoed = std::min(request.size() - kHeaderLength, dataLength);
    std::copy_n(request.begin() + kHeaderLength, echoed, reply + kHeaderLength);

    const auto stored = state.stored.find(row.code);
    const RequestRow* setRow = RowFor(MSG_SET, row.code);
    if (stored == state.stored.end() || setRow == nullptr) return;
    const BlockImage set = ReadIntoBlock(*setRow, stored->second);
    for (const Placement& placement : row.results) {
        if (placement.count == 0 || placement.replyFirst == commands::kTerminator) continue;
        if (placement.replyFirst == 3) {
            if (set.carriesValue) reply[3] = set.valueByte;
            continue;
        }
        for (std::size_t i = 0; i < placement.count; ++i) {
            const std::size_t block = placement.blockFirst + i;
            if (set.known.test(block)) reply[placement.replyFirst + i] = set.bytes[block];
        }
    }
    const std::size_t tailStart = kHeaderLength + row.replyLength;
    const std::size_t tailLength = kHeaderLength + dataLength - tailStart;
    std::copy_n(set.tail.begin(), std::min(tailLength, set.tail.size()), reply + tailStart);
}

std::size_t WriteHeader(std::uint8_t* reply, std::uint8_t kind, std::uint16_t code, std::uint8_t status,
                        std::size_t dataLength) {
    MessageHeader header;
    header.kind = kind;
    header.code = code;
    header.target = status;  // status byte 1
    header.dataLength = static_cast<std::uint16_t>(dataLength);
    header.Encode(reply);
    return header.MessageLength();
}

}  // namespace

std::size_t AnswerCatalogueRequest(CatalogueState& state, std::span<const std::uint8_t> request,
                                   std::span<std::uint8_t> reply) {
    if (request.size() < kHeaderLength || reply.size() < kHeaderLength) return 0;
    const MessageHeader header = MessageHeader::Decode(request.data());
    const std::size_t dataLength = header.dataLength;
    if (request.size() < header.MessageLength()) return 0;
    const std::uint16_t code = header.code;
    const RequestRow* row = RowFor(header.kind, code);
    if (row == nullptr) return 0;

    const std::span<const std::uint8_t> message = request.first(kHeaderLength + dataLength);
    const std::uint8_t replyKind = row->kind == Kind::Set ? MSG_SET_REPLY : MSG_GET_REPLY;
    if (dataLength < commands::FixedDataLength(*row)) {
        return WriteHeader(reply.data(), replyKind, code, STATUS_BAD_ARGUMENT, 0);
    }
    const BlockImage asked = ReadIntoBlock(*row, message);
    if (!LengthFits(*row, asked, dataLength)) return WriteHeader(reply.data(), replyKind, code, STATUS_BAD_ARGUMENT, 0);

    const std::size_t tailCount = commands::ReceivesTail(row->special) ? commands::TailCount(*row, asked.bytes) : 0;
    const std::size_t replyLength = row->replyLength + tailCount;
    if (reply.size() < kHeaderLength + replyLength) return 0;
    WriteHeader(reply.data(), replyKind, code, 0, replyLength);
    if (row->kind == Kind::Set) {
        state.stored[code].assign(message.begin(), message.end());
        // The acknowledgements that carry a byte report success with 0.
        std::fill_n(reply.begin() + kHeaderLength, replyLength, 0);
    } else {
        FillGetReply(*row, message, state, reply.data(), replyLength);
    }
    return kHeaderLength + replyLength;
}

}  // namespace oskiva::sim
