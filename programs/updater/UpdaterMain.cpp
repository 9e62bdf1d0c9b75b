// oskiva-fw-updater: the firmware updater on the device's hidraw interfaces.
#include "updater/app/ProgramMain.h"
#include "devicelib/transport/HidrawDiscovery.h"

int main() {
    oskiva::HidrawDiscovery discovery;
    return oskiva::RunUpdaterProgram("oskiva-fw-updater", discovery);
}
