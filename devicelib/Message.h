// The message header: the 8 bytes that open every request and every reply,
// and the only place that knows where each field sits.
//
//   0  kind         1  code (u16 LE)   3  value byte
//   4  target byte of a request, status byte 1 of a reply
//   5  reserved (0) in a request, status byte 2 of a reply
//   6  data length (u16 LE), the bytes that follow the header
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/Protocol.h"

namespace oskiva {

inline constexpr std::size_t kMessageHeaderLength = 8;
// The largest message the 16-bit data length can state.
inline constexpr std::size_t kLargestMessage = kMessageHeaderLength + 0xFFFF;

struct MessageHeader {
    std::uint8_t kind = 0;
    std::uint16_t code = 0;
    std::uint8_t value = 0;
    std::uint8_t target = 0;    // a reply's status byte 1
    std::uint8_t reserved = 0;  // a reply's status byte 2
    std::uint16_t dataLength = 0;

    // Reads the header from the first 8 bytes of `message`.
    static MessageHeader Decode(const std::uint8_t* message);
    // Writes the header into the first 8 bytes of `message`.
    void Encode(std::uint8_t* message) const;

    std::uint8_t Status1() const { return target; }
    std::uint8_t Status2() const { return reserved; }
    // Header plus the data it declares.
    std::size_t MessageLength() const { return kMessageHeaderLength + dataLength; }
    // True when this header has the given kind and code.
    bool Is(std::uint8_t expectedKind, std::uint16_t expectedCode) const {
        return kind == expectedKind && code == expectedCode;
    }
};

// The reply kind that answers a request kind (MSG_SET -> MSG_SET_REPLY,
// MSG_GET -> MSG_GET_REPLY).
constexpr std::uint8_t ReplyKindFor(std::uint8_t requestKind) { return static_cast<std::uint8_t>(requestKind + 1); }

// Header plus declared data of the message that starts at `message`.
inline std::size_t DeclaredMessageLength(const std::uint8_t* message) {
    return MessageHeader::Decode(message).MessageLength();
}

}  // namespace oskiva
