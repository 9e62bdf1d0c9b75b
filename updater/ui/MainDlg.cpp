#include "updater/ui/MainDlg.h"

#include <algorithm>

#include "updater/app/ExitCodes.h"
#include "updater/app/TextIds.h"
#include "updater/app/UiStrings.h"
#include "updater/app/VersionDisplay.h"
#include "updater/control/DeviceSession.h"
#include "updater/ui/AboutDlg.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/MessageBox.h"
#include "updater/ui/MessageLoop.h"

namespace oskiva {

namespace {

constexpr int kIconId = 128;
constexpr int kColumnGap = 10;  // pixels between two version columns
constexpr const char* kWatcherThreadName = "CDeviceWatcher";
constexpr const char* kUpdaterThreadName = "CFirmUpdater";
constexpr int kWorkerPriority = 0;
constexpr std::uint32_t kSysCommandMask = 0xFFF0;  // the low four bits are the system's own
constexpr Rgb kAlertColor{255, 0, 0};

// The status texts that call for attention: bold and red.
bool IsAlertStatus(int textId) {
    return textId == TEXT_READY_TO_START || textId == TEXT_CONNECT_DEVICE || textId == TEXT_UPDATE_FAILED;
}

// Version texts are bytes as the device or the package carries them.
std::string VersionForDisplay(const std::string& version) { return Latin1ToUtf8(version); }

}  // namespace

CMainDlg::CMainDlg(UiLanguage language, MainDlgServices services)
    : DialogWindow(IDD, language),
      services_(std::move(services)),
      watcher_(*services_.discovery, *services_.clock),
      updater_(watcher_.LastState(), poster_, *services_.clock),
      progress_(language) {
    stateTarget_.poster = &poster_;
    progressTarget_.poster = &poster_;
    progressTarget_.updater = &updater_;
    MapMessage(WM_DEVICE_STATE, [this](std::uintptr_t state, std::intptr_t) { return OnDeviceState(state); });
    MapMessage(WM_UPDATE_DONE, [this](std::uintptr_t success, std::intptr_t) { return OnUpdateDone(success); });
    // The device's own events are not shown.
    MapMessage(WM_DEVICE_NOTIFY, [](std::uintptr_t, std::intptr_t) -> std::intptr_t { return 0; });
    MapCommand(IDC_START, [this] { OnStartClicked(); });
    MapCommand(IDC_CANCEL, [this] { OnCancelClicked(); });
}

CMainDlg::~CMainDlg() { DestroyWindow(); }

// --- Set-up -----------------------------------------------------------------------

bool CMainDlg::OnInitDialog() {
    state_ = DLG_STARTING;
    statusId_ = 0;
    connection_.emplace(*services_.discovery, poster_, Handle(), *services_.clock);
    InitControls();

    // The user sees the main window, disabled, behind the licence.
    EnableWindow(false);
    ShowWindow(true);
    CenterWindow();
    UpdateWindow();

    CLicenseDlg licence(Language());
    if (licence.DoModal() != IDOK) {
        Quit(kExitUserEnded);
        return false;
    }
    if (!LoadFirmwarePackage()) {
        FailAndQuit(TEXT_PACKAGE_UNUSABLE);
        return false;
    }
    BuildVersionColumns();
    if (!StartDeviceWatcher()) {
        FailAndQuit(TEXT_DEVICE_NOT_FOUND);
        return false;
    }
    state_ = DLG_READY;
    EnableWindow(true);
    return true;
}

void CMainDlg::InitControls() {
    // Linux desktops give a window no system menu of its own: the entry is
    // offered in the window's context menu and on F1.
    const std::string aboutEntry = LoadUiString(TEXT_ABOUT_MENU);
    if (!aboutEntry.empty()) {
        AppendSystemMenuEntry(IDM_ABOUTBOX, aboutEntry, ShortcutKey::F1);
    }
    SetIcon(kIconId);
    SetWindowText(BuildAppCaption(Language()));

    const std::pair<int, int> texts[] = {
        {IDC_HEADING, TEXT_HEADING},   {IDC_CURRENT_LABEL, TEXT_CURRENT_VERSION},
        {IDC_UPDATED_LABEL, TEXT_UPDATED_VERSION}, {IDC_START, TEXT_START},
        {IDC_CANCEL, TEXT_CANCEL},
    };
    for (const auto& [controlId, textId] : texts) {
        SetDlgItemText(controlId, LoadUiString(textId));
    }
    // A label too long for the space beside it moves the version column to
    // the right, patterns included, so that the fields made from them follow.
    constexpr int kLabels[] = {IDC_CURRENT_LABEL, IDC_UPDATED_LABEL};
    constexpr int kVersionColumn[] = {IDC_CURRENT_PATTERN, IDC_UPDATED_PATTERN, IDC_TYPE_PATTERN};
    FitTextsMovingFollowers(kLabels, kVersionColumn);
}

bool CMainDlg::LoadFirmwarePackage() {
    if (!services_.package || services_.package->empty()) {
        return false;
    }
    return oskiva::LoadFirmwarePackage(*services_.package, slots_);
}

int CMainDlg::ColumnCount() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const ImageSlot& slot) { return !slot.Empty(); }));
}

void CMainDlg::BuildVersionColumns() {
    const Rect current = ItemRect(IDC_CURRENT_PATTERN);
    const Rect typeLabel = ItemRect(IDC_TYPE_PATTERN);
    const Rect updated = ItemRect(IDC_UPDATED_PATTERN);
    const int pitch = current.width + kColumnGap;
    const auto inColumn = [&](const Rect& rect, int column) {
        return rect.MovedTo({current.left + column * pitch, rect.top});
    };
    const std::string updatedVersion = VersionForDisplay(slots_[IMAGE_TYPE_NORMAL].versionText);
    const int columns = ColumnCount();

    // Column k belongs to the k-th image type that the package holds.
    int column = 0;
    for (const ImageTypeInfo& type : kImageTypes) {
        if (slots_[static_cast<std::size_t>(type.type)].Empty()) {
            continue;
        }
        const int id = kTypeLabelIds[static_cast<std::size_t>(column)];
        CreateControlLike(IDC_TYPE_PATTERN, id, inColumn(typeLabel, column));
        SetDlgItemText(id, Latin1ToUtf8(type.label));
        ShowItem(id, false);
        ++column;
    }
    for (column = 0; column < columns; ++column) {
        const int id = kCurrentFieldIds[static_cast<std::size_t>(column)];
        CreateControlLike(IDC_CURRENT_PATTERN, id, inColumn(current, column));
        ShowItem(id, column == 0);
    }
    // Every column offers the "Normal" image's version: the one the user knows.
    for (column = 0; column < columns; ++column) {
        const int id = kUpdatedFieldIds[static_cast<std::size_t>(column)];
        CreateControlLike(IDC_UPDATED_PATTERN, id, inColumn(updated, column));
        SetDlgItemText(id, updatedVersion);
        ShowItem(id, column == 0);
    }
    ShowItem(IDC_CURRENT_PATTERN, false);
    ShowItem(IDC_UPDATED_PATTERN, false);
}

bool CMainDlg::StartDeviceWatcher() {
    if (watcher_.IsRunning()) {
        return false;
    }
    watcher_.LastState().Set(LastDeviceState::kNothingYet);
    stateTarget_.window = Handle();
    watcher_.SetStateCallback(PostDeviceState, reinterpret_cast<std::intptr_t>(&stateTarget_));
    if (watcher_.Start(kWatcherThreadName, kWorkerPriority)) {
        return true;
    }
    watcher_.StopAndReset();
    return false;
}

// --- The device -----------------------------------------------------------------------

std::intptr_t CMainDlg::OnDeviceState(std::uintptr_t reported) {
    const auto state = static_cast<DetectResult>(reported);
    if (state == DETECT_NONE) {
        KillTimer(kVersionRetryTimer);
        CloseDeviceSession();
        OnDeviceGone();
        return 0;
    }
    SessionChange change = SessionChange::Unchanged;
    {
        const WaitCursor busy;
        change = FollowDeviceState(*connection_, state);
    }
    if (change != SessionChange::Opened) {
        return 0;  // a channel is open already, or the device could not be opened
    }
    if (state_ == DLG_UPDATING) {
        // The updater owns the device now: show what it had when the update began.
        currentVersion_ = savedVersion_;
        ShowCurrentVersion(false);
    } else {
        ReadDeviceVersions();
    }
    return 0;
}

void CMainDlg::CloseDeviceSession() {
    if (connection_) {
        oskiva::CloseDeviceSession(*connection_);
    }
    currentVersion_.fill({});
}

void CMainDlg::OnDeviceGone() {
    if (state_ == DLG_STARTING || state_ == DLG_READY) {
        SetStatusText(TEXT_CONNECT_DEVICE);
        if (openBoxWindow_ != 0 && openBoxId_ == TEXT_NO_UPDATE_NEEDED) {
            // The question ends as Cancel; OnStartClicked completes the reaction.
            PostWindowMessage(openBoxWindow_, WM_CLOSE, 0, 0);
        } else {
            EnableItem(IDC_START, false);
            GotoDlgCtrl(IDC_CANCEL);
        }
    }
    ShowCurrentVersion(true);
}

void CMainDlg::ReadDeviceVersions() {
    KillTimer(kVersionRetryTimer);
    for (const ImageTypeInfo& type : kImageTypes) {
        std::array<char, 5> reply{};
        const int result = connection_->GetVersion(type.type, reply);
        std::string& version = currentVersion_[static_cast<std::size_t>(type.type)];
        if (result == VERSION_OK) {
            version = VersionTextFromDevice(reply);
        } else if (result == VERSION_RETRY) {
            // The device is still starting: the whole pass again in a second.
            SetTimer(kVersionRetryTimer, kVersionRetryMs);
            return;
        } else {
            version = std::string(kNoVersionText);
        }
    }
    if (!WindowExists()) {
        return;
    }
    if (state_ == DLG_STARTING || state_ == DLG_READY) {
        SetStatusText(TEXT_READY_TO_START);
        EnableItem(IDC_START, true);
        GotoDlgCtrl(IDC_START);
    }
    ShowCurrentVersion(false);
}

void CMainDlg::OnTimer(int /*timerId*/) { ReadDeviceVersions(); }

// --- The update ---------------------------------------------------------------------------

void CMainDlg::OnStartClicked() {
    if (!IsUpdateNeeded() && AskUpdateAnyway() != IDOK) {
        if (watcher_.LastState().Get() == DETECT_NONE) {  // the device went while the question was open
            EnableItem(IDC_START, false);
            GotoDlgCtrl(IDC_CANCEL);
        }
        return;
    }
    if (state_ == DLG_CLOSING) {
        return;
    }
    savedVersion_ = currentVersion_;
    if (!OpenProgressDialog()) {
        FailAndQuit(TEXT_UPDATE_FAILED);
        return;
    }
    const UpdatePlan plan =
        BuildUpdatePlan(slots_, ReportUpdateProgress, reinterpret_cast<std::intptr_t>(&progressTarget_), Handle());
    if (!updater_.IsRunning() && WindowExists()) {
        updater_.SetConnection(&*connection_);
        updater_.SetUpdatePlan(plan);
        if (updater_.Start(kUpdaterThreadName, kWorkerPriority)) {
            state_ = DLG_UPDATING;
            SetStatusText(TEXT_UPDATING);
            return;
        }
        updater_.StopAndRelease();
    }
    CloseProgressDialog();
    EnableWindow(true);
    EnableItem(IDC_CANCEL, true);
    FailAndQuit(TEXT_UPDATE_FAILED);
}

int CMainDlg::AskUpdateAnyway() {
    openBoxId_ = TEXT_NO_UPDATE_NEEDED;
    MessageBoxOptions options;
    options.icon = MessageBoxIcon::Information;
    options.buttons = MessageBoxButtons::OkCancel;
    options.defaultButton = IDCANCEL;
    options.openBoxWindow = &openBoxWindow_;
    return ShowMessageBox(this, Language(), LoadUiString(TEXT_NO_UPDATE_NEEDED), options);
}

bool CMainDlg::OpenProgressDialog() {
    EnableItem(IDC_START, false);
    EnableItem(IDC_CANCEL, false);
    if (!progress_.Create(this)) {
        return false;
    }
    progressTarget_.progressWindow.store(progress_.Handle());
    progress_.ShowAtTopEdgeOf(*this);
    EnableWindow(false);
    return true;
}

void CMainDlg::CloseProgressDialog() {
    progressTarget_.progressWindow.store(0);
    progress_.DestroyWindow();
}

std::intptr_t CMainDlg::OnUpdateDone(std::uintptr_t success) {
    state_ = DLG_FINISHED;
    updater_.StopAndRelease();
    ShowCurrentVersion(true);
    CloseDeviceSession();
    // Normally still running; the device's return in normal mode reopens the
    // connection and shows its new version.
    StartDeviceWatcher();
    CloseProgressDialog();
    EnableWindow(true);
    EnableItem(IDC_CANCEL, true);
    ForceForeground();
    ShowUpdateResult(success == 1);
    return 0;
}

void CMainDlg::ShowUpdateResult(bool success) {
    SetStatusText(success ? TEXT_UPDATE_SUCCEEDED : TEXT_UPDATE_FAILED);
    for (int column = 0; column < ColumnCount(); ++column) {
        EnableItem(kUpdatedFieldIds[static_cast<std::size_t>(column)], false);
    }
    // One run updates at most once: Start stays disabled, Cancel becomes Close.
    SetDlgItemText(IDC_CANCEL, LoadUiString(TEXT_CLOSE));
    GotoDlgCtrl(IDC_CANCEL);
}

// --- Ways out ----------------------------------------------------------------------------

void CMainDlg::Quit(int exitCode) {
    state_ = DLG_CLOSING;
    PostQuitMessage(exitCode);
}

void CMainDlg::FailAndQuit(int textId) {
    state_ = DLG_CLOSING;
    openBoxId_ = textId;
    MessageBoxOptions options;
    options.icon = MessageBoxIcon::Error;
    options.buttons = MessageBoxButtons::Ok;
    options.openBoxWindow = &openBoxWindow_;
    ShowMessageBox(this, Language(), LoadUiString(textId), options);
    PostQuitMessage(kExitFatalError);
}

void CMainDlg::OnCancelClicked() { Quit(kExitUserEnded); }

void CMainDlg::OnCancel() {
    if (IsItemEnabled(IDC_CANCEL)) {
        Quit(kExitUserEnded);
    }
}

void CMainDlg::OnSysCommand(std::uint32_t commandId, std::intptr_t param) {
    if ((commandId & kSysCommandMask) == IDM_ABOUTBOX) {
        CAboutDlg about(Language(), services_.versionInfo);
        about.DoModal(this);
    } else if (commandId != SC_CLOSE) {
        DialogWindow::OnSysCommand(commandId, param);
    } else if (state_ != DLG_UPDATING) {  // an update cannot be interrupted
        Quit(kExitUserEnded);
    }
}

void CMainDlg::OnDestroy() {
    state_ = DLG_CLOSING;
    CloseProgressDialog();
    EnableWindow(true);
    EnableItem(IDC_CANCEL, true);
    watcher_.StopAndReset();
    CloseDeviceSession();
}

// --- Display ------------------------------------------------------------------------------

void CMainDlg::ShowCurrentVersion(bool clear) {
    if (clear) {
        currentVersion_.fill({});
    }
    SetDlgItemText(kCurrentFieldIds[0], VersionForDisplay(ShownCurrentVersion(currentVersion_)));
}

bool CMainDlg::IsUpdateNeeded() const {
    PackageVersions package;
    for (std::size_t type = 0; type < kImageTypeCount; ++type) {
        package[type] = {!slots_[type].Empty(), slots_[type].versionText};
    }
    return oskiva::IsUpdateNeeded(currentVersion_, package);
}

void CMainDlg::SetStatusText(int textId) {
    statusId_ = textId;
    SetItemBold(IDC_STATUS, IsAlertStatus(textId));
    SetDlgItemText(IDC_STATUS, LoadUiString(textId));
}

std::optional<Rgb> CMainDlg::OnCtlColor(int controlId) {
    if (controlId == IDC_STATUS && IsAlertStatus(statusId_)) {
        return kAlertColor;
    }
    return std::nullopt;
}

}  // namespace oskiva
