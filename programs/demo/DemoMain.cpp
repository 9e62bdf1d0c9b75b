// oskiva-fw-updater-demo: the firmware updater on a simulated device, which
// is plugged in a moment after the window starts waiting for it and then
// takes the update as the real device would.
#include <QCoreApplication>
#include <QTimer>

#include "programs/demo/DemoDevice.h"
#include "updater/app/TextIds.h"
#include "updater/app/ProgramMain.h"
#include "devicesim/SimulatedBus.h"
#include "updater/ui/MainDlg.h"

namespace {

using namespace oskiva;

constexpr int kLookIntervalMs = 100;
constexpr int kPlugInDelayMs = 2000;

// Plugs the device in once the window has asked the user to connect it.
void PlugInWhenAskedFor(CUpdaterApp& app, sim::SimulatedDevice& device) {
    auto* look = new QTimer(QCoreApplication::instance());
    QObject::connect(look, &QTimer::timeout, look, [&app, &device, look] {
        const CMainDlg* window = app.MainWindow();
        if (window == nullptr || window->StatusId() != TEXT_CONNECT_DEVICE) {
            return;
        }
        look->stop();
        QTimer::singleShot(kPlugInDelayMs, look, [&device] { device.Replug(); });
    });
    look->start(kLookIntervalMs);
}

}  // namespace

int main() {
    sim::SimulatedBus bus(RealClock());
    sim::SimulatedDevice& device = bus.Attach(DemoDeviceOptions());
    device.Unplug();  // not connected at first
    return RunUpdaterProgram("oskiva-fw-updater-demo", bus,
                             [&device](CUpdaterApp& app) { PlugInWhenAskedFor(app, device); });
}
