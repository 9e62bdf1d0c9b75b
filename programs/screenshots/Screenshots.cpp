// Pictures of the application at every stage of its flow, in English,
// Japanese and Simplified Chinese, on the simulated device:
//
//   oskiva-fw-updater-screenshots <directory> [en|ja|zh-CN]
//
// Each stage (licence, waiting for the device, ready, question, progress,
// result, About) is written as <directory>/<language>-<n>-<stage>.png, with
// its dialog-state snapshot as .txt beside it, and the picture's path
// printed. The walk through the stages is the toolkit-free StageWalk; this
// file takes the pictures on Qt. Meant for Qt's offscreen platform, which
// draws no window frames: each window is drawn with a plain title bar of its
// caption and icon, at its place on the screen.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

#include "programs/screenshots/StageWalk.h"
#include "updater/ui/MainDlg.h"
#include "updater/ui/qt/NativeDialog.h"

namespace {

using namespace oskiva;

constexpr int kTitleBarHeight = 26;
constexpr int kMargin = 24;
constexpr int kIconSize = 16;

const QColor kDesktop(0x3a, 0x6e, 0xa5);
const QColor kActiveTitle(0x1f, 0x4e, 0x8c);
const QColor kInactiveTitle(0x8a, 0x9a, 0xb0);
const QColor kFrame(0x20, 0x20, 0x20);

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

bool CapturePicture(const CMainDlg* mainWindow, const std::filesystem::path& file) {
    return Compose(WindowsInOrder(mainWindow)).save(QFile::decodeName(file.c_str()));
}

}  // namespace

int main(int argc, char** argv) { return ScreenshotProgramMain(argc, argv, CapturePicture); }
