// The main window's part of an update, for hosts without windows (the console
// program, the command-line tool, tests): it owns the connection, the watcher
// and the updater as the dialog does, and handles their posted messages on the
// thread that calls it, with the same reactions as the dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "updater/control/DeviceCommApp.h"
#include "updater/control/DeviceWatcher.h"
#include "updater/control/FirmUpdater.h"
#include "updater/control/PostedMessageQueue.h"
#include "updater/control/WindowCallbacks.h"
#include "updater/firmware/Package.h"

namespace oskiva {

class UpdateHost {
public:
    // The host's stand-ins for the main window and the progress window.
    static constexpr WindowHandle kMainWindow = 1;
    static constexpr WindowHandle kProgressWindow = 2;

    // Called on the host's thread while it handles messages.
    struct Observer {
        std::function<void(const PostedMessage&)> onMessage;  // every message, before it is handled
        std::function<void(DetectResult)> onDeviceState;     // after the connection followed it
        std::function<void(std::uint32_t percent)> onProgress;
    };

    // `discovery` and `clock` must outlive the host.
    explicit UpdateHost(DeviceDiscovery& discovery, const Clock& clock = RealClock());
    // Stops the workers and closes the connection.
    ~UpdateHost();
    UpdateHost(const UpdateHost&) = delete;
    UpdateHost& operator=(const UpdateHost&) = delete;

    void SetObserver(Observer observer) { observer_ = std::move(observer); }
    // Where the firmware transfers of the next updates write their diagnostic
    // lines (standard output when null, as in the desktop program). The sink
    // must outlive the host.
    void SetDiagnostics(DiagnosticSink* diagnostics) { diagnostics_ = diagnostics; }

    // Starts the watcher with its state reset, unless it runs already. False
    // when it runs already or cannot be started.
    bool StartWatching();
    // Handles messages until a connection is open and ready (true) or until
    // `timeout` of the host's clock has passed without one (false).
    bool WaitForDevice(Clock::Ms timeout);
    // Runs one update of the slots' images and handles messages until its
    // result has arrived and been handled. True when the update succeeded.
    bool RunUpdate(const ImageSlots& slots);

    CDeviceCommApp& Connection() { return connection_; }
    CDeviceWatcher& Watcher() { return watcher_; }
    CFirmUpdater& Updater() { return updater_; }

private:
    static constexpr Clock::Ms kWaitSlice{1000};

    void HandleNextMessage(Clock::Ms timeout);
    void Handle(const PostedMessage& message);
    void OnUpdateDone(bool success);

    const Clock& clock_;
    Observer observer_;
    DiagnosticSink* diagnostics_ = nullptr;
    // Everything the workers use is declared before them, so it outlives even
    // a worker run that a stop gave up on (the workers' destructors wait for it).
    PostedMessageQueue messages_;
    DeviceStateTarget stateTarget_;
    UpdateProgressTarget progressTarget_;
    CDeviceCommApp connection_;
    CDeviceWatcher watcher_;
    CFirmUpdater updater_;
    std::optional<bool> updateResult_;
};

}  // namespace oskiva
