#include "updater/control/DeviceSession.h"

namespace oskiva {

void CloseDeviceSession(CDeviceCommApp& connection) {
    connection.SetReady(false);
    connection.Close();
}

SessionChange FollowDeviceState(CDeviceCommApp& connection, DetectResult state) {
    if (state == DETECT_NONE) {
        CloseDeviceSession(connection);
        return SessionChange::Closed;
    }
    return connection.Open(state) == 1 ? SessionChange::Opened : SessionChange::Unchanged;
}

}  // namespace oskiva
