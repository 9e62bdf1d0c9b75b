#include "programs/screenshots/StageWalk.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "devicesim/SimulatedBus.h"
#include "programs/demo/DemoDevice.h"
#include "updater/app/TextIds.h"
#include "updater/app/UpdaterApp.h"
#include "updater/res/Resources.h"
#include "updater/ui/AboutDlg.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/MainDlg.h"
#include "updater/ui/MessageLoop.h"
#include "updater/ui/UiApplication.h"
#include "updater/ui/UiTimer.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/snapshot/DesktopView.h"
#include "updater/ui/snapshot/DialogSnapshot.h"

namespace oskiva {

namespace {

// Fast enough for a short run, slow enough to catch the progress window
// half-way.
constexpr double kClockSpeed = 20;
constexpr int kLookIntervalMs = 5;
constexpr int kProgressShotPercent = 40;
constexpr int kDeadlineMs = 120000;  // for one language's whole run

struct Language {
    const char* tag;     // file-name prefix
    const char* locale;  // LANG of the run
};
constexpr Language kLanguages[] = {
    {"en", "en_US.UTF-8"},
    {"ja", "ja_JP.UTF-8"},
    {"zh-CN", "zh_CN.UTF-8"},
};

bool WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

// Walks one run of the application through its stages, one look at a time.
class StageWalk {
public:
    StageWalk(CUpdaterApp& app, sim::SimulatedDevice& device, const std::filesystem::path& directory,
              const char* tag, const CaptureStage& capture)
        : app_(app),
          device_(device),
          directory_(directory),
          tag_(tag),
          capture_(capture),
          look_(kLookIntervalMs, [this] { Look(); }),
          // A stage that never comes would leave the run hanging.
          deadline_(kDeadlineMs, [this] { GiveUp(); }) {}

    int Written() const { return written_; }

private:
    enum class Stage { Licence, Waiting, Ready, Question, Progress, Result, About, Close, Done };

    void GiveUp() {
        std::fprintf(stderr, "error: stage %d not reached in time\n", static_cast<int>(stage_));
        look_.Stop();
        deadline_.Stop();
        PostQuitMessage(1);
    }

    void Shoot(const char* name) {
        const std::string stem = std::string(tag_) + '-' + std::to_string(written_ + 1) + '-' + name;
        const std::filesystem::path picture = (directory_ / (stem + ".png")).lexically_normal();
        const std::filesystem::path snapshot = (directory_ / (stem + ".txt")).lexically_normal();
        const CMainDlg* main = app_.MainWindow();
        const DialogWindow* progress = main != nullptr ? &main->ProgressDialog() : nullptr;
        if (!capture_(main, picture)) {
            std::fprintf(stderr, "error: cannot write %s\n", picture.string().c_str());
        } else if (!WriteFile(snapshot, DialogSnapshot(main, progress))) {
            std::fprintf(stderr, "error: cannot write %s\n", snapshot.string().c_str());
        } else {
            std::printf("%s\n", picture.string().c_str());
            ++written_;
        }
    }

    void Look() {
        CMainDlg* main = app_.MainWindow();
        const ModalWindow modal = ActiveModal();
        switch (stage_) {
            case Stage::Licence:
                if (dynamic_cast<CLicenseDlg*>(modal.dialog) != nullptr) {
                    Shoot("licence");
                    modal.dialog->ClickItem(CLicenseDlg::IDC_ACCEPT);
                    modal.dialog->ClickItem(IDOK);
                    stage_ = Stage::Waiting;
                }
                break;
            case Stage::Waiting:
                if (main != nullptr && main->StatusId() == TEXT_CONNECT_DEVICE) {
                    Shoot("waiting");
                    device_.Replug();
                    stage_ = Stage::Ready;
                }
                break;
            case Stage::Ready:
                if (main != nullptr && main->StatusId() == TEXT_READY_TO_START) {
                    Shoot("ready");
                    stage_ = Stage::Question;
                    // Start opens the question's own loop: posted, so that it
                    // runs after this look, from the main loop.
                    PostWindowMessage(main->Handle(), WM_COMMAND, CMainDlg::IDC_START, 0);
                }
                break;
            case Stage::Question:
                if (modal.messageBox) {
                    Shoot("question");
                    AnswerMessageBox(IDOK);
                    stage_ = Stage::Progress;
                }
                break;
            case Stage::Progress:
                if (main != nullptr && main->ProgressDialog().WindowExists() &&
                    main->ProgressDialog().GetProgressPos(CFirmUpProgressDlg::IDC_PROGRESS) >= kProgressShotPercent) {
                    Shoot("progress");
                    stage_ = Stage::Result;
                } else if (main != nullptr && main->State() == DLG_FINISHED) {
                    std::fprintf(stderr, "error: the update ended before its progress could be seen\n");
                    stage_ = Stage::Result;
                }
                break;
            case Stage::Result:
                // Once the device is back in normal mode and shows its new version.
                if (main != nullptr && main->State() == DLG_FINISHED &&
                    !main->GetDlgItemText(CMainDlg::kCurrentFieldIds[0]).empty()) {
                    Shoot("result");
                    stage_ = Stage::About;
                    PostWindowMessage(main->Handle(), WM_SYSCOMMAND, CMainDlg::IDM_ABOUTBOX, 0);
                }
                break;
            case Stage::About:
                if (dynamic_cast<CAboutDlg*>(modal.dialog) != nullptr) {
                    Shoot("about");
                    modal.dialog->ClickItem(IDOK);
                    stage_ = Stage::Close;
                }
                break;
            case Stage::Close:
                if (!modal.Exists() && main != nullptr) {
                    main->ClickItem(CMainDlg::IDC_CANCEL);
                    stage_ = Stage::Done;
                    look_.Stop();
                }
                break;
            case Stage::Done:
                break;
        }
    }

    CUpdaterApp& app_;
    sim::SimulatedDevice& device_;
    const std::filesystem::path& directory_;
    const char* tag_;
    const CaptureStage& capture_;
    UiTimer look_;
    UiTimer deadline_;
    Stage stage_ = Stage::Licence;
    int written_ = 0;
};

// One run of the application in a language; the number of stages written.
int WalkLanguage(const Language& language, const std::filesystem::path& directory, const CaptureStage& capture) {
    const ScaledClock clock(kClockSpeed);
    sim::SimulatedBus bus(clock);
    sim::DeviceOptions options = DemoDeviceOptions();
    // Up to date already, so that Start asks first.
    options.versions = {"1.09", "1.09", "1.03", "1.09"};
    sim::SimulatedDevice& device = bus.Attach(options);
    device.Unplug();

    std::map<std::string, std::string> environment{{"LANG", language.locale}};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        environment["XDG_RUNTIME_DIR"] = runtime;
    }
    UpdaterAppSetup setup;
    setup.discovery = &bus;
    setup.clock = &clock;
    setup.package = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
    setup.environment = [&environment](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
    // A lock of its own: the pictures can be taken while the program runs.
    setup.instanceName = "oskiva-fw-updater-screenshots";
    CUpdaterApp app(std::move(setup));
    const StageWalk walk(app, device, directory, language.tag, capture);
    app.Run();
    return walk.Written();
}

}  // namespace

int WalkAllLanguages(const std::filesystem::path& directory, const CaptureStage& capture,
                     std::string_view onlyLanguage) {
    std::vector<const Language*> languages;
    for (const Language& language : kLanguages) {
        if (onlyLanguage.empty() || onlyLanguage == language.tag) languages.push_back(&language);
    }
    if (languages.empty()) {
        return -1;
    }
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "error: cannot make %s\n", directory.string().c_str());
        return kStagesPerLanguage * static_cast<int>(languages.size());
    }
    int missing = 0;
    for (const Language* language : languages) {
        missing += kStagesPerLanguage - WalkLanguage(*language, directory, capture);
    }
    return missing;
}

int ScreenshotProgramMain(int argc, char** argv, const CaptureStage& capture) {
    constexpr int kUsageError = 64;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: oskiva-fw-updater-screenshots <directory> [en|ja|zh-CN]\n");
        return kUsageError;
    }
    UiApplication application(argc, argv);
    const int missing = WalkAllLanguages(argv[1], capture, argc == 3 ? argv[2] : "");
    if (missing < 0) {
        std::fprintf(stderr, "error: unknown language %s\n", argv[2]);
        return kUsageError;
    }
    if (missing != 0) {
        std::fprintf(stderr, "error: %d pictures missing\n", missing);
        return 1;
    }
    return 0;
}

}  // namespace oskiva
