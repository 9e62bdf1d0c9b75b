#include "devicelib/Message.h"

#include "updater/firmware/LittleEndian.h"

namespace oskiva {

MessageHeader MessageHeader::Decode(const std::uint8_t* message) {
    MessageHeader header;
    header.kind = message[0];
    header.code = ReadLe16(message + 1);
    header.value = message[3];
    header.target = message[4];
    header.reserved = message[5];
    header.dataLength = ReadLe16(message + 6);
    return header;
}

void MessageHeader::Encode(std::uint8_t* message) const {
    message[0] = kind;
    WriteLe16(message + 1, code);
    message[3] = value;
    message[4] = target;
    message[5] = reserved;
    WriteLe16(message + 6, dataLength);
}

}  // namespace oskiva
