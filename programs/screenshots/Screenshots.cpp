// Pictures of the application at every stage of its flow, in English,
// Japanese and Simplified Chinese, on the simulated device:
//
//   oskiva-fw-updater-screenshots <directory>
//
// Each stage (licence, waiting for the device, ready, question, progress,
// result, About) is written as <directory>/<language>-<n>-<stage>.png and its
// path printed. Meant for Qt's offscreen platform, which draws no window
// frames: each window is drawn with a plain title bar of its caption and
// icon, at its place on the screen.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "programs/demo/DemoDevice.h"
#include "updater/app/TextIds.h"
#include "updater/app/UpdaterApp.h"
#include "devicesim/SimulatedBus.h"
#include "updater/res/Resources.h"
#include "updater/ui/MainDlg.h"
#include "updater/ui/MessageLoop.h"
#include "updater/ui/UiApplication.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/qt/NativeDialog.h"

namespace {

using namespace oskiva;

// Fast enough for a short run, slow enough to catch the progress window
// half-way.
constexpr double kClockSpeed = 20;
constexpr int kLookIntervalMs = 5;
constexpr int kTitleBarHeight = 26;
constexpr int kMargin = 24;
constexpr int kIconSize = 16;
constexpr int kProgressShotPercent = 40;
constexpr int kIdAccept = 1002;
constexpr int kDeadlineMs = 120000;  // for one language's whole run

const QColor kDesktop(0x3a, 0x6e, 0xa5);
const QColor kActiveTitle(0x1f, 0x4e, 0x8c);
const QColor kInactiveTitle(0x8a, 0x9a, 0xb0);
const QColor kFrame(0x20, 0x20, 0x20);

struct Language {
    const char* tag;     // file-name prefix
    const char* locale;  // LANG of the run
};
constexpr Language kLanguages[] = {
    {"en", "en_US.UTF-8"},
    {"ja", "ja_JP.UTF-8"},
    {"zh-CN", "zh_CN.UTF-8"},
};

QAbstractButton* ButtonOf(QWidget* window, int controlId) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->property("oskivaControlId").toInt() == controlId) {
            return button;
        }
    }
    return nullptr;
}

// One window with a title bar, at its place on the screen.
void DrawWindow(QPainter& painter, QWidget* window, const QPoint& origin, bool active) {
    const QRect client = window->geometry().translated(-origin);
    const QRect title(client.left(), client.top() - kTitleBarHeight, client.width(), kTitleBarHeight);
    painter.fillRect(title, active ? kActiveTitle : kInactiveTitle);
    int textLeft = title.left() + 8;
    const QIcon icon = window->windowIcon();
    if (!icon.isNull()) {
        painter.drawPixmap(textLeft, title.top() + (kTitleBarHeight - kIconSize) / 2, icon.pixmap(kIconSize));
        textLeft += kIconSize + 6;
    }
    QFont font = QApplication::font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(textLeft, title.top(), title.right() - textLeft, title.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    painter.drawPixmap(client.topLeft(), window->grab());
    painter.setPen(kFrame);
    painter.drawRect(title.united(client).adjusted(0, 0, -1, -1));
}

// The visible windows, back to front: the main window, the progress window,
// then the modal window in front of them.
std::vector<QWidget*> WindowsInOrder(const CMainDlg* main) {
    std::vector<QWidget*> windows;
    if (main != nullptr && main->IsWindowVisible()) {
        windows.push_back(WidgetOf(*main));
    }
    if (main != nullptr && main->ProgressDialog().IsWindowVisible()) {
        windows.push_back(WidgetOf(main->ProgressDialog()));
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
        windows.push_back(modal);
    }
    return windows;
}

QImage Compose(const std::vector<QWidget*>& windows) {
    QRect area;
    for (QWidget* window : windows) {
        area = area.united(window->geometry().adjusted(0, -kTitleBarHeight, 0, 0));
    }
    area.adjust(-kMargin, -kMargin, kMargin, kMargin);
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(kDesktop);
    QPainter painter(&image);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        DrawWindow(painter, windows[i], area.topLeft(), i + 1 == windows.size());
    }
    return image;
}

// Walks one run of the application through its stages, one look at a time.
class StageDriver {
public:
    StageDriver(CUpdaterApp& app, sim::SimulatedDevice& device, QString directory, QString tag)
        : app_(app), device_(device), directory_(std::move(directory)), tag_(std::move(tag)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(kLookIntervalMs);
        // A stage that never comes would leave the run hanging.
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, [this] {
            std::fprintf(stderr, "error: stage %d not reached in time\n", static_cast<int>(stage_));
            timer_.stop();
            PostQuitMessage(1);
        });
        deadline_.start(kDeadlineMs);
    }

    int Written() const { return written_; }

private:
    enum class Stage { Licence, Waiting, Ready, Question, Progress, Result, About, Close, Done };

    void Shoot(const char* name) {
        const QString path =
            QDir(directory_).filePath(QStringLiteral("%1-%2-%3.png").arg(tag_).arg(written_ + 1).arg(name));
        if (Compose(WindowsInOrder(app_.MainWindow())).save(path)) {
            std::printf("%s\n", QDir::cleanPath(path).toLocal8Bit().constData());
            ++written_;
        } else {
            std::fprintf(stderr, "error: cannot write %s\n", path.toLocal8Bit().constData());
        }
    }

    static QWidget* Modal() {
        QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr && modal->isVisible() ? modal : nullptr;
    }

    void Look() {
        const CMainDlg* main = app_.MainWindow();
        QWidget* modal = Modal();
        switch (stage_) {
            case Stage::Licence:
                if (modal != nullptr && modal->findChild<QTextEdit*>() != nullptr) {
                    Shoot("licence");
                    ButtonOf(modal, kIdAccept)->click();
                    ButtonOf(modal, IDOK)->click();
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
                    // Start opens the question's own loop; press it from the next pass.
                    QTimer::singleShot(0, [this] { Press(CMainDlg::IDC_START); });
                }
                break;
            case Stage::Question:
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    Shoot("question");
                    box->button(QMessageBox::Ok)->click();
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
                if (modal != nullptr && modal->findChild<QTextEdit*>() == nullptr &&
                    qobject_cast<QMessageBox*>(modal) == nullptr) {
                    Shoot("about");
                    ButtonOf(modal, IDOK)->click();
                    stage_ = Stage::Close;
                }
                break;
            case Stage::Close:
                if (modal == nullptr) {
                    Press(CMainDlg::IDC_CANCEL);
                    stage_ = Stage::Done;
                    timer_.stop();
                }
                break;
            case Stage::Done:
                break;
        }
    }

    void Press(int controlId) {
        if (const CMainDlg* main = app_.MainWindow()) {
            ButtonOf(WidgetOf(*main), controlId)->click();
        }
    }

    CUpdaterApp& app_;
    sim::SimulatedDevice& device_;
    QString directory_;
    QString tag_;
    QTimer timer_;
    QTimer deadline_;
    Stage stage_ = Stage::Licence;
    int written_ = 0;
};

// One run of the application in a language; the number of pictures written.
int ShootLanguage(const Language& language, const QString& directory) {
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
    const StageDriver driver(app, device, directory, QString::fromLatin1(language.tag));
    app.Run();
    return driver.Written();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: oskiva-fw-updater-screenshots <directory>\n");
        return 64;
    }
    UiApplication application(argc, argv);
    const QString directory = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "error: cannot make %s\n", argv[1]);
        return 1;
    }
    constexpr int kStages = 7;
    int missing = 0;
    for (const Language& language : kLanguages) {
        missing += kStages - ShootLanguage(language, directory);
    }
    if (missing != 0) {
        std::fprintf(stderr, "error: %d pictures missing\n", missing);
        return 1;
    }
    return 0;
}
