// The simulated device's firmware: the four images it holds with their
// versions, and the image a host is sending it. FU_SETINFO announces an image
// (type, length, body CRC), each FU_FWLOAD loads the next block and each
// FU_WRITEFW keeps the loaded block; once the whole image is in it is checked
// as the device would check it and stored. The device model checks the mode,
// builds the replies and keeps the log; this class only decides each answer,
// so the transfer's rules stand apart from the message handling.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace oskiva::sim {

// The answer to one firmware request, and what the device must do after it.
struct FirmwareAnswer {
    std::uint8_t status = 0;             // reply status byte 1; 0: accepted
    std::span<const std::uint8_t> data;  // the data of an accepted reply
    std::string note;                    // a notable event for the device's log, or empty
    bool restart = false;                // a type 0 image was stored: the device leaves and comes back in update mode
};

// Not thread-safe: the device calls it under its own lock.
class FirmwareReceiver {
public:
    explicit FirmwareReceiver(const std::array<std::string, 4>& versions);

    // Each takes the data of the request (the bytes after its message header).
    FirmwareAnswer SetInfo(std::span<const std::uint8_t> data);
    FirmwareAnswer Load(std::span<const std::uint8_t> data);
    FirmwareAnswer Write();
    // Forgets the image being received; the stored ones stay.
    void Abandon();

    const std::array<std::vector<std::uint8_t>, 4>& Images() const { return images_; }
    const std::array<std::string, 4>& Versions() const { return versions_; }
    void SetVersion(int type, std::string version) { versions_[type] = std::move(version); }

private:
    FirmwareAnswer CheckAndStore();

    std::array<std::vector<std::uint8_t>, 4> images_;
    std::array<std::string, 4> versions_;

    // The image being received: what FU_SETINFO announced, the bytes so far,
    // how many of them FU_WRITEFW kept, and the block loaded after those.
    bool announced_ = false;
    int announcedType_ = 0;
    std::uint32_t announcedLength_ = 0;
    std::uint16_t announcedCrc_ = 0;
    std::vector<std::uint8_t> receiving_;
    std::uint32_t committed_ = 0;
    std::uint32_t pendingLength_ = 0;
};

}  // namespace oskiva::sim
