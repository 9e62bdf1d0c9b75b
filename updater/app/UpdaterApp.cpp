#include "updater/app/UpdaterApp.h"

#include <cstdio>
#include <cstdlib>

#include "updater/app/ExitCodes.h"
#include "updater/app/TextIds.h"
#include "updater/app/UiStrings.h"
#include "updater/ui/MainDlg.h"
#include "updater/ui/MessageBox.h"
#include "updater/ui/MessageLoop.h"

namespace oskiva {

CUpdaterApp::CUpdaterApp(UpdaterAppSetup setup) : setup_(std::move(setup)) {}

CUpdaterApp::~CUpdaterApp() { mainWindow_.reset(); }

CMainDlg* CUpdaterApp::MainWindow() const { return mainWindow_.get(); }

const char* CUpdaterApp::Environment(const char* name) const {
    return setup_.environment ? setup_.environment(name) : std::getenv(name);
}

int CUpdaterApp::Run() {
    if (InitInstance()) {
        return RunToExit();
    }
    exitCode_ = kExitNotStarted;
    if (IsQuitPosted()) {
        RunMessageLoop();  // take the quit off the queue; it ends nothing now
    }
    return ExitInstance();
}

int CUpdaterApp::RunToExit() {
    exitCode_ = RunMessageLoop();
    return ExitInstance();
}

bool CUpdaterApp::InitInstance() {
    const EnvironmentLookup environment = [this](const char* name) { return Environment(name); };
    // Chosen before anything is shown, so that even the second instance's
    // message is in the user's language. A given environment (the tests, the
    // screenshot walk) names the locale; otherwise the system's own setting
    // does (GetUserDefaultLCID on Windows).
    language_ = LanguageFromLocaleId(setup_.environment ? UserDefaultLocaleId(environment) : UserDefaultLocaleId());
    ReadVersionInfo(versionInfo_);

    if (!CheckSingleInstance()) {
        return false;
    }

    MainDlgServices services;
    services.discovery = setup_.discovery;
    services.clock = setup_.clock;
    services.package = setup_.package;
    services.versionInfo = versionInfo_;
    auto dialog = std::make_unique<CUpdaterDlg>(language_, std::move(services));
    if (!dialog->Create()) {
        return false;
    }
    mainWindow_ = std::move(dialog);
    mainWindow_->ShowWindow(true);
    return true;
}

bool CUpdaterApp::CheckSingleInstance() {
    mutex_.reset();
    const EnvironmentLookup environment = [this](const char* name) { return Environment(name); };
    auto lock = std::make_unique<SingleInstanceLock>(setup_.instanceName);
    switch (lock->Acquire(environment)) {
        case SingleInstanceLock::Outcome::Acquired:
            mutex_ = std::move(lock);
            return true;
        case SingleInstanceLock::Outcome::HeldElsewhere: {
            // The running instance is left alone; this one only says so.
            MessageBoxOptions options;
            options.icon = MessageBoxIcon::Information;
            options.buttons = MessageBoxButtons::Ok;
            ShowMessageBox(nullptr, language_, LoadUiString(language_, TEXT_ALREADY_RUNNING), options);
            return false;
        }
        case SingleInstanceLock::Outcome::Unavailable:
            break;
    }
    // A lock that cannot be had must not keep the user from the program.
    std::fprintf(stderr, "warning: cannot make sure that only one instance runs (%s); starting anyway\n",
                 lock->Problem().c_str());
    return true;
}

int CUpdaterApp::ExitInstance() {
    if (mainWindow_ != nullptr) {
        mainWindow_->DestroyWindow();
        mainWindow_.reset();
    }
    return exitCode_;
}

}  // namespace oskiva
