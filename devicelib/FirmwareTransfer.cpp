// REQ_FIRMWARE_TRANSFER, one image into a device in update mode.
#include "devicelib/FirmwareTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicelib/Diagnostics.h"
#include "devicelib/Message.h"
#include "devicelib/RequestContext.h"
#include "updater/firmware/Crc16.h"
#include "updater/firmware/FirmFile.h"
#include "updater/firmware/LittleEndian.h"

namespace oskiva {

namespace {

constexpr std::uint16_t FU_SETINFO = 0x0900;
constexpr std::uint16_t FU_FWLOAD = 0x0901;
constexpr std::uint16_t FU_WRITEFW = 0x0903;
constexpr std::uint32_t kBlockSize = 10240;
constexpr std::int32_t kSetInfoTimeoutMs = 5000;
constexpr std::int32_t kLoadTimeoutMs = 5000;
constexpr std::int32_t kWriteTimeoutMs = 120000;

// The request header of the three messages: MSG_SET, code, value, target and
// reserved bytes 0, data length.
void PutHeader(std::uint8_t* request, std::uint16_t code, std::uint16_t dataLength) {
    std::memset(request, 0, kFrameLength);
    MessageHeader header;
    header.kind = MSG_SET;
    header.code = code;
    header.dataLength = dataLength;
    header.Encode(request);
}

bool ReplyIs(const RequestContext& channel, std::uint16_t code, std::uint16_t dataLength) {
    const MessageHeader reply = channel.ReplyHeader();
    return reply.Is(MSG_SET_REPLY, code) && reply.dataLength == dataLength;
}

// Diagnostic lines go to the caller's sink whole, one line per call.
void Diagnose(DiagnosticSink& sink, const char* format, int value) {
    char line[128];
    const int length = std::snprintf(line, sizeof line, format, value);
    if (length > 0) sink.Line(std::string_view(line, std::min(static_cast<std::size_t>(length), sizeof line - 1)));
}

void Diagnose(DiagnosticSink& sink, const char* text) { sink.Line(text); }

std::int32_t TransferProcedure(RequestContext& channel, const std::uint8_t* image, std::uint32_t length,
                               ImageType type, ProgressCallback progress, std::intptr_t userValue,
                               DiagnosticSink& diagnostics) {
    if (type < 0 || type > 3) return RES_BAD_ARGUMENT;
    std::uint8_t* const request = channel.RequestBuffer();

    // FU_SETINFO: type, whole-image length, body CRC of the header.
    PutHeader(request, FU_SETINFO, 7);
    request[8] = static_cast<std::uint8_t>(type);
    WriteLe32(request + 9, length);
    request[13] = image[40];
    request[14] = image[41];
    std::int32_t status = channel.Transact(request, 15, kSetInfoTimeoutMs);
    if (status == RES_DEVICE_ERROR) {
        Diagnose(diagnostics, "error : receive error response. (FU_SETINFO) [0x%02X]\n", channel.StatusWord1());
        return RES_LOAD_FAILED;
    }
    if (status != RES_OK) {
        Diagnose(diagnostics, "error : send or receive error. (FU_SETINFO) [%d]\n", status);
        return RES_LOAD_FAILED;
    }
    if (!ReplyIs(channel, FU_SETINFO, 0)) {
        Diagnose(diagnostics, "error : invalid response header receive. (FU_SETINFO)\n");
        return RES_BAD_REPLY;
    }

    std::int32_t lastReported = 21;
    if (progress != nullptr) progress(21, userValue);

    std::uint32_t offset = 0;
    std::uint32_t remaining = length;
    while (remaining > 0) {
        const std::uint32_t n = std::min(remaining, kBlockSize);
        const std::uint16_t crc = Crc16(image + offset, n, 0);

        PutHeader(request, FU_FWLOAD, static_cast<std::uint16_t>(n + 6));
        WriteLe32(request + 8, offset);
        WriteLe16(request + 12, crc);
        std::memcpy(request + 14, image + offset, n);
        status = channel.Transact(request, 14 + n, kLoadTimeoutMs);
        if (status == RES_DEVICE_ERROR) {
            Diagnose(diagnostics, "\nerror : receive error response. (FU_FWLOAD) [0x%02X]\n", channel.StatusWord1());
            return RES_LOAD_FAILED;
        }
        if (status != RES_OK) {
            Diagnose(diagnostics, "\nerror : send or receive error. (FU_FWLOAD) [%d]\n", status);
            return RES_LOAD_FAILED;
        }
        if (!ReplyIs(channel, FU_FWLOAD, 1)) {
            Diagnose(diagnostics, "\nerror : invalid response header receive. (FU_FWLOAD)\n");
            return RES_BAD_REPLY;
        }

        const std::int32_t percent = static_cast<std::int32_t>(
            std::min<std::uint64_t>(21 + static_cast<std::uint64_t>(offset) * 77 / length, 98));
        if (progress != nullptr && percent > lastReported) {
            progress(percent, userValue);
            lastReported = percent;
        }
        offset += n;
        remaining -= n;

        PutHeader(request, FU_WRITEFW, 0);
        status = channel.Transact(request, 8, kWriteTimeoutMs);
        if (status == RES_DEVICE_ERROR) {
            Diagnose(diagnostics, "\nerror : receive error response. (FU_WRITEFW) [0x%02X]\n", channel.StatusWord1());
            return RES_WRITE_FAILED;
        }
        if (status != RES_OK) {
            Diagnose(diagnostics, "\nerror : send or receive error. (FU_WRITEFW) [%d]\n", status);
            return RES_WRITE_FAILED;
        }
        if (!ReplyIs(channel, FU_WRITEFW, 0)) {
            Diagnose(diagnostics, "\nerror : invalid response header receive. (FU_WRITEFW)\n");
            return RES_BAD_REPLY;
        }
    }
    return RES_OK;
}

}  // namespace

std::int32_t LoadResultToStatus(ImageLoadResult result) {
    switch (result) {
    case LOAD_OK: return RES_OK;
    case LOAD_HEADER_CRC:
    case LOAD_BODY_CRC: return RES_IMAGE_CRC;
    case LOAD_MALFORMED:
    case -6: return RES_BAD_IMAGE;  // a malformed-image code Load itself never returns
    case LOAD_NO_MEMORY: return RES_NO_MEMORY;
    default: return RES_FAILED;
    }
}

std::int32_t FirmwareTransferRequest(RequestContext& channel, CommandParams* params) {
    if (params == nullptr) return RES_BAD_ARGUMENT;
    if (params->image == nullptr) return RES_BAD_IMAGE;  // nothing to check: as an image too short
    ImageType type = IMAGE_TYPE_NONE;
    {
        CFirmFile check;
        const ImageLoadResult loaded = check.Load(params->image, params->imageLength);
        if (loaded != LOAD_OK) return LoadResultToStatus(loaded);
        type = check.GetType();
    }
    channel.SetTransferFlag(true);
    const std::int32_t status =
        TransferProcedure(channel, params->image, params->imageLength, type, params->progress, params->userValue,
                          SinkOrStandardOutput(params->diagnostics));
    if (status == RES_OK && params->progress != nullptr) params->progress(100, params->userValue);
    channel.SetTransferFlag(false);
    return status;
}

}  // namespace oskiva
