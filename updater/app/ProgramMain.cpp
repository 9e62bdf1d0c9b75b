#include "updater/app/ProgramMain.h"

#include "updater/res/Resources.h"
#include "updater/ui/UiApplication.h"

namespace oskiva {

int RunUpdaterProgram(const char* desktopName, DeviceDiscovery& discovery,
                      const std::function<void(CUpdaterApp&)>& beforeStart) {
    // The program reads no command line: the toolkit gets only a name.
    char programName[] = "oskiva-fw-updater";
    int argc = 1;
    char* argv[] = {programName, nullptr};
    UiApplication application(argc, argv);
    application.SetDesktopName(desktopName);

    UpdaterAppSetup setup;
    setup.discovery = &discovery;
    setup.clock = &RealClock();
    setup.package = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
    CUpdaterApp app(std::move(setup));
    if (beforeStart) {
        beforeStart(app);
    }
    return app.Run();
}

}  // namespace oskiva
