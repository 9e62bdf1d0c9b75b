// oskiva-fw-updater-demo: the firmware updater on a simulated device, which
// is plugged in a moment after the window starts waiting for it and then
// takes the update as the real device would.
#include <memory>

#include "programs/ProgramEntry.h"
#include "programs/demo/DemoDevice.h"
#include "updater/app/TextIds.h"
#include "updater/app/ProgramMain.h"
#include "devicesim/SimulatedBus.h"
#include "updater/ui/MainDlg.h"
#include "updater/ui/UiTimer.h"

namespace {

using namespace oskiva;

constexpr int kLookIntervalMs = 100;
constexpr int kPlugInDelayMs = 2000;

// Plugs the device in a moment after the window has asked the user to
// connect it. The timers live as long as the program's message loop.
void PlugInWhenAskedFor(CUpdaterApp& app, sim::SimulatedDevice& device, std::unique_ptr<UiTimer>& look,
                        std::unique_ptr<UiTimer>& plugIn) {
    look = std::make_unique<UiTimer>(kLookIntervalMs, [&app, &device, &look, &plugIn] {
        const CMainDlg* window = app.MainWindow();
        if (window == nullptr || window->StatusId() != TEXT_CONNECT_DEVICE || plugIn != nullptr) {
            return;
        }
        look->Stop();
        plugIn = std::make_unique<UiTimer>(kPlugInDelayMs, [&device, &plugIn] {
            plugIn->Stop();
            device.Replug();
        });
    });
}

}  // namespace

int ProgramMain() {
    sim::SimulatedBus bus(RealClock());
    sim::SimulatedDevice& device = bus.Attach(DemoDeviceOptions());
    device.Unplug();  // not connected at first
    std::unique_ptr<UiTimer> look;
    std::unique_ptr<UiTimer> plugIn;
    const int exitCode = RunUpdaterProgram("oskiva-fw-updater-demo", bus, [&](CUpdaterApp& app) {
        PlugInWhenAskedFor(app, device, look, plugIn);
    });
    return exitCode;
}
