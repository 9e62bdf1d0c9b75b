// oskiva-fw-updater: the firmware updater on the device's HID interfaces
// (hidraw on Linux, the system's HID driver on Windows).
#include "programs/ProgramEntry.h"
#include "updater/app/ProgramMain.h"
#include "devicelib/transport/SystemDiscovery.h"

int ProgramMain() {
    const auto discovery = oskiva::OpenSystemDiscovery(&oskiva::StandardErrorDiagnostics());
    return oskiva::RunUpdaterProgram("oskiva-fw-updater", *discovery);
}
