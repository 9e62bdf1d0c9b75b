// The main window and the whole flow the user sees: the licence, the firmware
// package, the device coming and going with its versions, the update with
// its progress window and result, and the ways out with their exit codes.
//
// The window's workers report through posted messages: the device watcher
// posts WM_DEVICE_STATE, the firmware updater WM_UPDATE_DONE (and
// WM_UPDATE_PROGRESS to the progress window), the device's receiver thread
// WM_DEVICE_NOTIFY. Every handler runs on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "updater/app/VersionInfo.h"
#include "updater/app/Versions.h"
#include "updater/control/DeviceCommApp.h"
#include "updater/control/DeviceWatcher.h"
#include "updater/control/FirmUpdater.h"
#include "updater/control/WindowCallbacks.h"
#include "devicelib/Clock.h"
#include "devicelib/Transport.h"
#include "updater/firmware/Package.h"
#include "updater/ui/DialogWindow.h"
#include "updater/ui/FirmUpProgressDlg.h"
#include "updater/ui/WindowMessages.h"

namespace oskiva {

enum DialogState : std::int32_t {
    DLG_CREATED = 0,   // object constructed, window not initialised yet
    DLG_STARTING = 1,  // OnInitDialog runs: licence, package, controls
    DLG_READY = 2,     // the watcher runs; waiting for the device and for Start
    DLG_UPDATING = 3,  // the firmware updater runs
    DLG_FINISHED = 4,  // the update has ended and its result is shown
    DLG_CLOSING = 5,   // quit posted, a fatal box shown, or the window going
};

// What the application hands the main window: where the device is looked
// for, the clock of every wait, the firmware package, and the name and
// version for the About box.
struct MainDlgServices {
    DeviceDiscovery* discovery = nullptr;
    const Clock* clock = nullptr;
    // The firmware package's bytes; nothing when the program carries none.
    std::optional<std::span<const std::uint8_t>> package;
    VersionInfo versionInfo;
};

class CMainDlg : public DialogWindow {
public:
    static constexpr int IDD = 200;
    static constexpr int IDC_HEADING = 1000;
    static constexpr int IDC_STATUS = 1004;
    static constexpr int IDC_START = 1005;
    static constexpr int IDC_CANCEL = 1006;
    static constexpr int IDC_CURRENT_PATTERN = 1009;
    static constexpr int IDC_UPDATED_PATTERN = 1010;
    static constexpr int IDC_CURRENT_LABEL = 1019;
    static constexpr int IDC_UPDATED_LABEL = 1020;
    static constexpr int IDC_TYPE_PATTERN = 1021;
    // The per-type controls of columns 0 to 3.
    static constexpr std::array<int, 4> kTypeLabelIds{1022, 1023, 1024, 1025};
    static constexpr std::array<int, 4> kCurrentFieldIds{1011, 1012, 1015, 1017};
    static constexpr std::array<int, 4> kUpdatedFieldIds{1013, 1014, 1016, 1018};
    // The window-menu entry that opens the About box.
    static constexpr std::uint32_t IDM_ABOUTBOX = 0x0010;
    // Asks the device for its versions again while it answers "busy".
    static constexpr int kVersionRetryTimer = 1;
    static constexpr int kVersionRetryMs = 1000;

    // `services.discovery` and `services.clock` must outlive the dialog.
    CMainDlg(UiLanguage language, MainDlgServices services);
    // Destroys the window first, so that OnDestroy stops the watcher and
    // closes the connection; the members then go in reverse order.
    ~CMainDlg() override;

    // --- What the window shows and holds, for the application and its tests ---
    DialogState State() const { return state_; }
    int StatusId() const { return statusId_; }
    const VersionTexts& CurrentVersion() const { return currentVersion_; }
    const ImageSlots& Slots() const { return slots_; }
    // The text id of the message box shown now or last, and the open box.
    int OpenBoxId() const { return openBoxId_; }
    WindowHandle OpenBoxWindow() const { return openBoxWindow_; }
    const CFirmUpProgressDlg& ProgressDialog() const { return progress_; }
    // The device state the watcher reported last.
    DetectResult LastReportedDeviceState() const { return watcher_.LastState().Get(); }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}  // an IDOK command never ends the window
    void OnCancel() override;
    void OnSysCommand(std::uint32_t commandId, std::intptr_t param) override;
    void OnTimer(int timerId) override;
    void OnDestroy() override;
    std::optional<Rgb> OnCtlColor(int controlId) override;

private:
    // Set-up of the window.
    void InitControls();
    bool LoadFirmwarePackage();
    void BuildVersionColumns();
    bool StartDeviceWatcher();

    // The device.
    std::intptr_t OnDeviceState(std::uintptr_t state);
    void CloseDeviceSession();
    void OnDeviceGone();
    void ReadDeviceVersions();

    // The update.
    void OnStartClicked();
    int AskUpdateAnyway();
    bool OpenProgressDialog();
    std::intptr_t OnUpdateDone(std::uintptr_t success);
    void ShowUpdateResult(bool success);
    void CloseProgressDialog();

    // Ways out.
    void OnCancelClicked();
    void Quit(int exitCode);
    void FailAndQuit(int textId);

    // Display.
    void ShowCurrentVersion(bool clear);
    void SetStatusText(int textId);
    bool IsUpdateNeeded() const;
    int ColumnCount() const;

    MainDlgServices services_;
    WindowMessagePoster poster_;

    VersionTexts currentVersion_;
    VersionTexts savedVersion_;  // the versions when the update started

    DialogState state_ = DLG_CREATED;
    int openBoxId_ = 0;
    WindowHandle openBoxWindow_ = 0;
    int statusId_ = 0;

    // Everything the workers borrow is declared before them, so it outlives
    // even a run that a stop gave up on: the workers' destructors wait for
    // their threads, and only then are the slot images freed.
    DeviceStateTarget stateTarget_;
    UpdateProgressTarget progressTarget_;
    ImageSlots slots_;
    // Made once the window exists: device events are posted to it.
    std::optional<CDeviceCommApp> connection_;
    CDeviceWatcher watcher_;
    CFirmUpdater updater_;
    CFirmUpProgressDlg progress_;
};

// The class the application creates; the same window.
class CUpdaterDlg final : public CMainDlg {
public:
    using CMainDlg::CMainDlg;
};

}  // namespace oskiva
