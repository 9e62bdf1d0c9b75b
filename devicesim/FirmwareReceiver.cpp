#include "devicesim/FirmwareReceiver.h"

#include <cstring>

#include "devicesim/ReplyStatus.h"
#include "updater/firmware/Crc16.h"
#include "updater/firmware/FirmFile.h"
#include "updater/firmware/Image.h"
#include "updater/firmware/LittleEndian.h"

namespace oskiva::sim {

namespace {

constexpr std::uint32_t kLargestImage = 64u * 1024 * 1024;  // FU_SETINFO refuses more
// FU_SETINFO data: image type (1 byte), image length (u32 LE), body CRC (u16 LE).
constexpr std::size_t kSetInfoLength = 7;
// FU_FWLOAD data: offset (u32 LE), block CRC (u16 LE), then the block.
constexpr std::size_t kLoadHeaderLength = 6;
// The data of an accepted FU_FWLOAD reply: the block is loaded.
constexpr std::uint8_t kLoaded[] = {0};

FirmwareAnswer Accepted(std::span<const std::uint8_t> data = {}) {
    FirmwareAnswer answer;
    answer.data = data;
    return answer;
}

FirmwareAnswer Refused(std::uint8_t status) {
    FirmwareAnswer answer;
    answer.status = status;
    return answer;
}

}  // namespace

FirmwareReceiver::FirmwareReceiver(const std::array<std::string, 4>& versions) : versions_(versions) {}

void FirmwareReceiver::Abandon() {
    announced_ = false;
    receiving_.clear();
    receiving_.shrink_to_fit();
    committed_ = 0;
    pendingLength_ = 0;
}

FirmwareAnswer FirmwareReceiver::SetInfo(std::span<const std::uint8_t> data) {
    if (data.size() != kSetInfoLength) return Refused(STATUS_BAD_ARGUMENT);
    const std::uint8_t type = data[0];
    const std::uint32_t imageLength = ReadLe32(&data[1]);
    if (type > 3 || imageLength < kImageHeaderSize || imageLength > kLargestImage) {
        return Refused(STATUS_BAD_ARGUMENT);
    }
    Abandon();
    receiving_.assign(imageLength, 0);
    announced_ = true;
    announcedType_ = type;
    announcedLength_ = imageLength;
    announcedCrc_ = ReadLe16(&data[5]);
    return Accepted();
}

FirmwareAnswer FirmwareReceiver::Load(std::span<const std::uint8_t> data) {
    if (!announced_) return Refused(STATUS_SEQUENCE);
    if (data.size() <= kLoadHeaderLength) return Refused(STATUS_BAD_ARGUMENT);
    const std::uint32_t offset = ReadLe32(&data[0]);
    const std::uint16_t crc = ReadLe16(&data[4]);
    const std::span<const std::uint8_t> block = data.subspan(kLoadHeaderLength);
    if (Crc16(block) != crc) return Refused(STATUS_BLOCK_CRC);
    if (offset != committed_ || static_cast<std::uint64_t>(offset) + block.size() > announcedLength_) {
        return Refused(STATUS_BLOCK_OFFSET);
    }
    std::memcpy(receiving_.data() + offset, block.data(), block.size());
    pendingLength_ = static_cast<std::uint32_t>(block.size());
    return Accepted(kLoaded);
}

FirmwareAnswer FirmwareReceiver::Write() {
    if (!announced_ || pendingLength_ == 0) return Refused(STATUS_SEQUENCE);
    committed_ += pendingLength_;
    pendingLength_ = 0;
    if (committed_ < announcedLength_) return Accepted();
    return CheckAndStore();
}

// The whole image is in: check it as the device would, then keep it.
FirmwareAnswer FirmwareReceiver::CheckAndStore() {
    CFirmFile check;
    const ImageLoadResult result = check.Load(receiving_.data(), receiving_.size());
    const int type = announcedType_;
    if (result != LOAD_OK || check.GetType() != type || check.GetBodyCrc() != announcedCrc_) {
        Abandon();
        FirmwareAnswer refused = Refused(STATUS_IMAGE_CHECK);
        refused.note = "rejected a received image of type " + std::to_string(type) + ": " + LoadResultText(result);
        return refused;
    }
    char version[8] = {};
    check.GetVersionText(version);
    versions_[type] = std::string(version, strnlen(version, sizeof version));
    images_[type] = std::move(receiving_);
    Abandon();
    FirmwareAnswer stored = Accepted();
    stored.note = "stored an image of type " + std::to_string(type) + ", version " + versions_[type];
    stored.restart = type == 0;  // the device restarts on a new type 0 image
    return stored;
}

}  // namespace oskiva::sim
