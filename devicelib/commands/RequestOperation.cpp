#include "devicelib/commands/RequestOperation.h"

#include <algorithm>
#include <cstring>

#include "devicelib/DeviceChannel.h"
#include "devicelib/Message.h"
#include "updater/firmware/LittleEndian.h"

namespace oskiva::commands {
namespace {

constexpr std::size_t kHeaderLength = kMessageHeaderLength;
constexpr std::int32_t kRawTimeoutMs = 60000;

static_assert(kLargestMessage <= DeviceChannel::kRequestBufferSize);
static_assert(kLargestMessage <= DeviceChannel::kReplyBufferSize,
              "every reply byte a row or the raw request reads lies inside the reply buffer");

std::uint8_t RequestKind(const RequestRow& row) { return row.kind == Kind::Set ? MSG_SET : MSG_GET; }

std::uint8_t HeaderByte(Source source, const CommandParams& params) {
    return source == Source::Zero ? 0 : params.block[SourceByte(source)];
}

// The variable part of one exchange, resolved before anything is sent.
struct Tail {
    std::span<const std::uint8_t> outgoing;  // sent behind the fixed request data
    std::span<std::uint8_t> incoming;        // receives the reply bytes behind the fixed reply data
};

// Resolves count and buffer of a variable-length row. A count beyond what the
// row can carry, or a caller buffer smaller than the count, is refused here:
// the operation would otherwise read or write past the caller's memory.
std::int32_t ResolveTail(const RequestRow& row, CommandParams& params, Tail& tail) {
    const std::size_t count = TailCount(row, params.block);
    switch (row.special) {
    case Special::BlockOut:
        if (count > row.count.largest) return RES_BAD_ARGUMENT;
        tail.outgoing = std::span<const std::uint8_t>(params.block).subspan(row.count.blockTailFirst, count);
        return RES_OK;
    case Special::BufferOut:
        if (count > row.count.largest || params.buffer.size() < count) return RES_BAD_ARGUMENT;
        tail.outgoing = params.buffer.first(count);
        return RES_OK;
    case Special::BufferIn:
    case Special::BulkRead:
        if ((row.special == Special::BufferIn && count > row.count.largest) || params.buffer.size() < count) {
            return RES_BAD_ARGUMENT;
        }
        tail.incoming = params.buffer.first(count);
        return RES_OK;
    default:
        return RES_OK;
    }
}

// Writes header and data into `message`; returns the message length.
std::size_t BuildRequest(const RequestRow& row, const CommandParams& params, const Tail& tail,
                         std::uint8_t* message) {
    std::memset(message, 0, kFrameLength);  // bytes no step names stay 0
    const std::size_t dataLength = FixedDataLength(row) + tail.outgoing.size();
    MessageHeader header;
    header.kind = RequestKind(row);
    header.code = row.code;
    header.value = HeaderByte(row.value, params);
    header.target = HeaderByte(row.target, params);
    header.dataLength = static_cast<std::uint16_t>(dataLength);
    header.Encode(message);
    std::uint8_t* out = message + kHeaderLength;
    for (const ByteRange& range : row.data) {
        out = std::copy_n(params.block.begin() + range.first, range.count, out);
    }
    std::copy(tail.outgoing.begin(), tail.outgoing.end(), out);
    return kHeaderLength + dataLength;
}

bool ReplyMatches(const RequestRow& row, const MessageHeader& reply, std::size_t expectedDataLength) {
    return reply.dataLength == expectedDataLength && reply.Is(ReplyKindFor(RequestKind(row)), row.code);
}

void PlaceResults(const RequestRow& row, const std::uint8_t* reply, CommandParams& params, const Tail& tail) {
    for (const Placement& placement : row.results) {
        if (placement.count == 0) continue;
        if (placement.replyFirst == kTerminator) {
            params.block[placement.blockFirst] = 0;
        } else {
            std::copy_n(reply + placement.replyFirst, placement.count, params.block.begin() + placement.blockFirst);
        }
    }
    std::copy_n(reply + kHeaderLength + row.replyLength, tail.incoming.size(), tail.incoming.begin());
}

}  // namespace

std::size_t TailCount(const RequestRow& row, std::span<const std::uint8_t, kCommandBlockSize> block) {
    if (row.special == Special::BulkRead) return kBulkReadLength;
    if (row.count.width == 0) return 0;
    const std::uint8_t* field = block.data() + row.count.blockByte;
    return row.count.width == 2 ? ReadLe16(field) : field[0];
}

std::int32_t RunRequestRow(const RequestRow& row, RequestContext& channel, CommandParams* params) {
    if (params == nullptr) return RES_BAD_ARGUMENT;
    Tail tail;
    if (const std::int32_t status = ResolveTail(row, *params, tail); status != RES_OK) return status;
    if (row.special == Special::StreamCallback) {
        // The slot keeps this setting whatever the exchange's outcome.
        channel.SetStreamCallback(params->block[kValueByte] != 0 ? params->streamCallback : nullptr);
    }
    const std::size_t length = BuildRequest(row, *params, tail, channel.RequestBuffer());
    const std::int32_t status =
        channel.Transact(channel.RequestBuffer(), static_cast<std::uint32_t>(length), row.timeoutMs);
    if (status != RES_OK) return status;
    if (!channel.ReplyHoldsDeclaredData() ||
        !ReplyMatches(row, channel.ReplyHeader(), row.replyLength + tail.incoming.size())) {
        return RES_BAD_REPLY;
    }
    PlaceResults(row, channel.ReplyBuffer(), *params, tail);
    return RES_OK;
}

std::int32_t RawRequest(RequestContext& channel, CommandParams* params) {
    if (params == nullptr) return RES_BAD_ARGUMENT;
    const std::span<std::uint8_t> message = params->buffer;
    // The buffer must hold the whole request its own header states, and no
    // more than the largest message there is.
    if (message.size() < kHeaderLength || message.size() > kLargestMessage) return RES_BAD_ARGUMENT;
    const std::size_t length = DeclaredMessageLength(message.data());
    if (length > message.size()) return RES_BAD_ARGUMENT;

    std::copy_n(message.begin(), length, channel.RequestBuffer());
    const std::int32_t status =
        channel.Transact(channel.RequestBuffer(), static_cast<std::uint32_t>(length), kRawTimeoutMs);
    if (status != RES_OK) return status;
    // Only the bytes that arrived, and no more than the caller's buffer holds.
    const std::size_t replyLength =
        std::min({channel.ReplyHeader().MessageLength(), channel.ReplyLength(), message.size()});
    std::copy_n(channel.ReplyBuffer(), replyLength, message.begin());
    return RES_OK;
}

}  // namespace oskiva::commands
