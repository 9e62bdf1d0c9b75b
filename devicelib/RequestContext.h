// What a request operation needs of the channel it runs on, and no more: a
// buffer to build its message in, the exchange of that message for a reply,
// the reply, the stream-callback slot and the transfer flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/Message.h"
#include "devicelib/Protocol.h"

namespace oskiva {

class RequestContext {
public:
    // Where the operation builds its request message.
    virtual std::uint8_t* RequestBuffer() = 0;
    // Cuts `request` into frames, writes them and waits for the reply
    // (`timeoutMs` on the channel's clock; negative: without limit).
    virtual std::int32_t Transact(const std::uint8_t* request, std::uint32_t length, std::int32_t timeoutMs) = 0;
    // The reply that completed the last Transact (valid after RES_OK or
    // RES_DEVICE_ERROR, until the next Transact).
    virtual const std::uint8_t* ReplyBuffer() const = 0;
    // How many bytes of that reply really arrived. A device may declare more
    // data than it sends; the bytes past this count are left over from
    // earlier replies and must not be taken as this reply's.
    virtual std::size_t ReplyLength() const = 0;
    // Status bytes 1 and 2 of the last reply that completed a request.
    virtual std::int32_t StatusWord1() const = 0;
    virtual std::int32_t StatusWord2() const = 0;
    virtual void SetStreamCallback(StreamCallback callback) = 0;
    // Raised while a firmware transfer runs: a device that leaves then is expected.
    virtual void SetTransferFlag(bool on) = 0;

    // The header of the last reply.
    MessageHeader ReplyHeader() const { return MessageHeader::Decode(ReplyBuffer()); }
    // True when the last reply carries all the data its header declares.
    bool ReplyHoldsDeclaredData() const { return ReplyHeader().MessageLength() <= ReplyLength(); }

protected:
    ~RequestContext() = default;
};

}  // namespace oskiva
