// The application's connection to the device: at most one open channel, the
// request block, and the lock that keeps the requests of the window thread and
// of the updater thread apart.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "updater/control/Messages.h"
#include "devicelib/Clock.h"
#include "devicelib/DeviceChannel.h"
#include "devicelib/Protocol.h"
#include "devicelib/Transport.h"

namespace oskiva {

// GetVersion's results.
inline constexpr int VERSION_OK = 0;
inline constexpr int VERSION_RETRY = 19;  // the device asks to be asked again later
inline constexpr int VERSION_FAILED = 255;

// The device's status byte that means "not ready yet, ask again".
inline constexpr std::int32_t kDeviceBusyStatus = 19;

class CDeviceCommApp {
public:
    // Channels are opened through `discovery` (the bus or the simulated one).
    // Device events are posted as WM_DEVICE_NOTIFY to `mainWindow` through
    // `poster`. All three and `clock` must outlive the object.
    CDeviceCommApp(DeviceDiscovery& discovery, MessagePoster& poster, WindowHandle mainWindow,
                   const Clock& clock = RealClock());
    virtual ~CDeviceCommApp();
    CDeviceCommApp(const CDeviceCommApp&) = delete;
    CDeviceCommApp& operator=(const CDeviceCommApp&) = delete;

    // Opens a channel of `type` (the reported DetectResult 1 or 2) and sets the
    // ready flag. 0 when a channel is already open or none could be opened.
    int Open(ChannelType type);
    // Closes the channel, if any. Leaves the ready flag alone. Always 0.
    int Close();

    // The first four characters of the version of image `type` (0 to 3), NUL
    // at byte 4. VERSION_OK, VERSION_RETRY when the device answered status
    // 19, else VERSION_FAILED (also for a type outside 0 to 3 and when closed).
    int GetVersion(std::int32_t type, std::span<char, 5> output);

    // Runs request `commandId` with the object's own block (zeroed and filled
    // by the caller through Params()). RES_NO_CHANNEL when closed.
    std::int32_t Execute(std::int32_t commandId);
    // Runs request `commandId` with a block of the caller's. The updater uses
    // this one, so its requests never share a block with the window thread's.
    std::int32_t Execute(std::int32_t commandId, CommandParams& params);

    CommandParams& Params() { return params_; }
    // Status bytes 1 and 2 of the device's last reply, as the last request left them.
    std::array<std::int32_t, 2> StatusWords() const;

    bool IsOpen() const;
    // The updater reads the ready flag without the lock, to decide whether the
    // device can be used; the window clears it before it closes the connection.
    bool IsReady() const { return ready_.load() != 0; }
    void SetReady(bool ready) { ready_.store(ready ? 1 : 0); }

    // The event callback of every channel: posts WM_DEVICE_NOTIFY (kind, value)
    // to the main window. Runs on a receiver thread; touches nothing else.
    void OnDeviceEvent(std::int32_t kind, std::int32_t value) const;

private:
    void CloseChannel();

    DeviceDiscovery& discovery_;
    MessagePoster& poster_;
    const WindowHandle mainWindow_;
    const Clock& clock_;

    // Re-entrant: GetVersion holds it around Execute.
    mutable std::recursive_mutex lock_;
    int openState_ = 0;
    std::atomic<int> ready_{0};
    std::unique_ptr<DeviceChannel> channel_;
    CommandParams params_{};
    std::array<std::int32_t, 2> statusWords_{};
};

}  // namespace oskiva
