// The device side of the main window's reaction to the watcher's reports,
// shared by the dialog, the command-line tool and the console host: open the
// connection under the identity the device shows, close it when it goes.
#pragma once

#include "updater/control/DeviceCommApp.h"
#include "devicelib/Protocol.h"

namespace oskiva {

enum class SessionChange {
    Unchanged,  // a device was reported but no channel was opened (one is open, or opening failed)
    Opened,     // a channel of the reported type was opened
    Closed,     // no device: the session was closed
};

// Clears the ready flag first, so the updater stops using the connection
// before it goes, then closes it.
void CloseDeviceSession(CDeviceCommApp& connection);

// State 0 closes the session; 1 or 2 opens the connection with that type.
SessionChange FollowDeviceState(CDeviceCommApp& connection, DetectResult state);

}  // namespace oskiva
