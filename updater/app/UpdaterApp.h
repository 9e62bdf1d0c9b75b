// The application object: chooses the language from the user's locale, reads
// the program's name and version, keeps other instances out, creates the main
// window, and turns the quit message's code into the process exit code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "updater/app/SingleInstance.h"
#include "updater/app/UiLanguage.h"
#include "updater/app/VersionInfo.h"
#include "devicelib/Clock.h"
#include "devicelib/Transport.h"

namespace oskiva {

class CMainDlg;
class CUpdaterDlg;

// What the program hands the application: the bus the device is looked for
// on, the clock of every wait, the firmware package, and the environment.
struct UpdaterAppSetup {
    DeviceDiscovery* discovery = nullptr;  // must outlive the application object
    const Clock* clock = &RealClock();     // likewise
    // The firmware package's bytes; nothing when the program carries none.
    std::optional<std::span<const std::uint8_t>> package;
    // The locale variables and the runtime directory; when not given, the
    // process environment, and the language from the system's locale setting.
    EnvironmentLookup environment;
    // The name of the single-instance lock; tests and the screenshot driver
    // use their own, so that they neither meet a running program nor each other.
    std::string instanceName = kSingleInstanceLockName;
};

class CUpdaterApp {
public:
    explicit CUpdaterApp(UpdaterAppSetup setup);
    // Destroys the main window if ExitInstance has not, then lets go of the
    // single-instance lock.
    ~CUpdaterApp();
    CUpdaterApp(const CUpdaterApp&) = delete;
    CUpdaterApp& operator=(const CUpdaterApp&) = delete;

    // InitInstance, the message loop while it succeeded, then ExitInstance;
    // returns the process exit code. Needs the UiApplication.
    int Run();

    // True with the main window shown; false to end at once (another instance
    // runs, or the main window cannot be made).
    bool InitInstance();
    // Destroys the main window and returns the process exit code: the quit
    // message's code, or 0 when InitInstance failed.
    int ExitInstance();
    // After a successful InitInstance: the message loop until the quit
    // message, then ExitInstance.
    int RunToExit();

    UiLanguage Language() const { return language_; }
    const VersionInfo& Version() const { return versionInfo_; }
    // The main window from InitInstance to ExitInstance; nullptr otherwise.
    CMainDlg* MainWindow() const;

private:
    // True when this process may go on: it holds the lock, or no lock can be
    // had at all (said on standard error). False when another instance of
    // the user runs, after telling the user.
    bool CheckSingleInstance();
    const char* Environment(const char* name) const;

    UpdaterAppSetup setup_;
    std::unique_ptr<SingleInstanceLock> mutex_;
    UiLanguage language_ = UiLanguage::NotChosen;
    VersionInfo versionInfo_;
    std::unique_ptr<CUpdaterDlg> mainWindow_;
    int exitCode_ = 0;
};

}  // namespace oskiva
