// Constants and shared types of the device protocol: status codes, message and
// frame kinds, device events, probe results and the request argument block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace oskiva {

class DiagnosticSink;

// Status codes of the library and of the update control: 0 success, failures negative.
inline constexpr std::int32_t RES_OK = 0;
inline constexpr std::int32_t RES_FAILED = -1;
inline constexpr std::int32_t RES_MODE_TIMEOUT = -2;
inline constexpr std::int32_t RES_NO_MEMORY = -3;
inline constexpr std::int32_t RES_NO_CHANNEL = -4;
inline constexpr std::int32_t RES_UNKNOWN_REQUEST = -5;
inline constexpr std::int32_t RES_TIMEOUT = -7;
inline constexpr std::int32_t RES_BAD_IMAGE = -9;
inline constexpr std::int32_t RES_BAD_ARGUMENT = -10;
inline constexpr std::int32_t RES_STOPPED = -11;
inline constexpr std::int32_t RES_BAD_REPLY = -12;
inline constexpr std::int32_t RES_DEVICE_ERROR = -13;
inline constexpr std::int32_t RES_IMAGE_CRC = -14;
inline constexpr std::int32_t RES_LOAD_FAILED = -15;
inline constexpr std::int32_t RES_WRITE_FAILED = -16;

// The name of a status code ("RES_TIMEOUT"), or "RES_UNKNOWN" for a value with no name.
const char* StatusName(std::int32_t status);

// Message kinds (byte 0 of a message header).
inline constexpr std::uint8_t MSG_SET = 0;
inline constexpr std::uint8_t MSG_SET_REPLY = 1;
inline constexpr std::uint8_t MSG_GET = 2;
inline constexpr std::uint8_t MSG_GET_REPLY = 3;
inline constexpr std::uint8_t MSG_SHORT_REPLY = 4;

// Frame kinds (byte 0 of a 64-byte frame).
inline constexpr std::uint8_t FRAME_REQUEST_FIRST = 0x80;
inline constexpr std::uint8_t FRAME_REQUEST_MIDDLE = 0x81;
inline constexpr std::uint8_t FRAME_REQUEST_LAST = 0x82;
inline constexpr std::uint8_t FRAME_REPLY_FIRST = 0x83;
inline constexpr std::uint8_t FRAME_REPLY_MIDDLE = 0x84;
inline constexpr std::uint8_t FRAME_REPLY_LAST = 0x85;
inline constexpr std::uint8_t FRAME_SHORT = 0x90;  // 0x90 to 0x9F
inline constexpr std::uint8_t FRAME_STREAM_FIRST = 0xA0;
inline constexpr std::uint8_t FRAME_STREAM_MIDDLE = 0xA1;
inline constexpr std::uint8_t FRAME_STREAM_LAST = 0xA2;

inline constexpr std::size_t kFrameLength = 64;
inline constexpr std::size_t kFramePayload = kFrameLength - 1;
using Frame = std::array<std::uint8_t, kFrameLength>;

// Device events; the library itself adds EVENT_DEVICE_LOST.
inline constexpr std::int32_t EVENT_DEVICE_LOST = 255;

// Result of the one-shot probe.
using DetectResult = std::int32_t;
inline constexpr DetectResult DETECT_NONE = 0;
inline constexpr DetectResult DETECT_NORMAL = 1;
inline constexpr DetectResult DETECT_UPDATE = 2;

// Type of a channel; shares its values with DetectResult.
using ChannelType = std::int32_t;
inline constexpr ChannelType CHANNEL_NORMAL = 1;
inline constexpr ChannelType CHANNEL_UPDATE = 2;

// Callbacks. The event callback is the application's (it carries its own context);
// the stream callback lives in an atomic slot, so it is a plain function.
using StreamCallback = void (*)(std::int32_t kind, const char* text, std::int32_t length);
// The user value is pointer-wide so that a caller can pass its own context.
using ProgressCallback = void (*)(std::int32_t percent, std::intptr_t userValue);

// Request ids that the update uses.
inline constexpr std::int32_t REQ_SET_MODE = 1;
inline constexpr std::int32_t REQ_GET_VERSION = 8;
inline constexpr std::int32_t REQ_FIRMWARE_TRANSFER = 133;
inline constexpr std::int32_t REQ_FWUP_STATUS = 153;
inline constexpr std::int32_t REQ_RAW = 168;

inline constexpr std::size_t kCommandBlockSize = 188;
inline constexpr std::size_t kValueByte = 0;     // block byte that becomes a request's value byte
inline constexpr std::size_t kTargetByte = 184;  // block byte that becomes a request's target byte

// The caller-owned arguments and results of one request: the 188-byte block,
// plus typed fields for what four block bytes cannot hold on a 64-bit build
// (caller buffers, the stream callback, the firmware image, its progress
// callback and its diagnostics). Clear it with `params = CommandParams{}`
// before every request.
struct CommandParams {
    std::array<std::uint8_t, kCommandBlockSize> block{};

    // Caller buffer of the bulk reads, the variable-length transfers and the raw request.
    std::span<std::uint8_t> buffer{};
    // Request 26: the stream callback to install (block byte 0 non-zero) or none.
    StreamCallback streamCallback = nullptr;

    // Request 133: the image as stored in the package, and its progress reports.
    const std::uint8_t* image = nullptr;
    std::uint32_t imageLength = 0;
    ProgressCallback progress = nullptr;
    std::intptr_t userValue = 0;
    // Request 133: where its diagnostic lines go; standard output when null.
    DiagnosticSink* diagnostics = nullptr;
};

}  // namespace oskiva
