#include "updater/control/DeviceCommApp.h"

#include <algorithm>

namespace oskiva {

namespace {

constexpr std::int32_t kVersionTypeCount = 4;
constexpr std::size_t kVersionTextOffset = 4;  // block bytes 4 to 7: the first four characters
constexpr std::size_t kVersionCharacters = 4;

void PutU32(std::array<std::uint8_t, kCommandBlockSize>& block, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

CDeviceCommApp::CDeviceCommApp(DeviceDiscovery& discovery, MessagePoster& poster, WindowHandle mainWindow,
                               const Clock& clock)
    : discovery_(discovery), poster_(poster), mainWindow_(mainWindow), clock_(clock) {}

CDeviceCommApp::~CDeviceCommApp() {
    {
        std::lock_guard lock(lock_);
        CloseChannel();
    }
    ready_.store(0);
}

int CDeviceCommApp::Open(ChannelType type) {
    {
        std::lock_guard lock(lock_);
        if (channel_) return 0;
        channel_ = DeviceChannel::Create(
            discovery_, type, [this](std::int32_t kind, std::int32_t value) { OnDeviceEvent(kind, value); },
            clock_);
        if (!channel_) return 0;
        openState_ = 1;
    }
    ready_.store(1);
    return 1;
}

int CDeviceCommApp::Close() {
    std::lock_guard lock(lock_);
    if (openState_ == 1) CloseChannel();
    return openState_;
}

void CDeviceCommApp::CloseChannel() {
    if (channel_) {
        channel_->Close();
        channel_.reset();
    }
    openState_ = 0;
    // The status words describe the last reply on the channel just closed; kept,
    // a 19 from it would make a closed connection answer "ask again".
    statusWords_ = {};
}

bool CDeviceCommApp::IsOpen() const {
    std::lock_guard lock(lock_);
    return openState_ == 1;
}

std::array<std::int32_t, 2> CDeviceCommApp::StatusWords() const {
    std::lock_guard lock(lock_);
    return statusWords_;
}

std::int32_t CDeviceCommApp::Execute(std::int32_t commandId) { return Execute(commandId, params_); }

std::int32_t CDeviceCommApp::Execute(std::int32_t commandId, CommandParams& params) {
    std::lock_guard lock(lock_);
    if (!channel_) return RES_NO_CHANNEL;
    return channel_->Execute(commandId, &params, statusWords_.data());
}

int CDeviceCommApp::GetVersion(std::int32_t type, std::span<char, 5> output) {
    std::lock_guard lock(lock_);
    if (type < 0 || type >= kVersionTypeCount) return VERSION_FAILED;

    params_ = CommandParams{};
    PutU32(params_.block, 0, static_cast<std::uint32_t>(type));
    const std::int32_t status = Execute(REQ_GET_VERSION);
    if (status != RES_OK) return statusWords_[0] == kDeviceBusyStatus ? VERSION_RETRY : VERSION_FAILED;

    std::copy_n(params_.block.begin() + kVersionTextOffset, kVersionCharacters, output.begin());
    output[kVersionCharacters] = '\0';
    return VERSION_OK;
}

void CDeviceCommApp::OnDeviceEvent(std::int32_t kind, std::int32_t value) const {
    poster_.PostMessage(mainWindow_, WM_DEVICE_NOTIFY, static_cast<std::uintptr_t>(kind), value);
}

}  // namespace oskiva
