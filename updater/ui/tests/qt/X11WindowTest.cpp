// The windows on a real X server with a window manager, which frames them
// only after they are mapped and reads their hints.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <vector>

#include "updater/ui/FirmUpProgressDlg.h"
#include "updater/ui/qt/NativeDialog.h"
#include "updater/ui/tests/qt/X11Session.h"

namespace oskiva {
namespace {

using test::X11FrameRect;
using test::X11Property;

// Guards against hangs; the window manager answers within milliseconds.
constexpr int kFramedBoundMs = 10000;
// How long a placement must hold once reached: the window manager's late
// answers to earlier requests would move the window within this time.
constexpr int kSettleMs = 300;

bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, kFramedBoundMs); }

bool Framed(const DialogWindow& window) { return X11FrameRect(*WidgetOf(window)) != WidgetOf(window)->geometry(); }

TEST(X11WindowTest, ProgressWindowFrameIsLevelWithTheMainWindowFrame) {
    OSKIVA_SKIP_WITHOUT_X11();
    DialogWindow mainWindow(200, UiLanguage::English);
    ASSERT_TRUE(mainWindow.Create());
    mainWindow.CenterWindow();
    // Centred once framed: the placement holds for the frame, title bar included.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto centred = [&] {
        const QRect frame = X11FrameRect(*WidgetOf(mainWindow));
        return Framed(mainWindow) && (frame.center() - screen.center()).manhattanLength() <= 2;
    };
    ASSERT_TRUE(WaitUntil(centred)) << "main frame at " << X11FrameRect(*WidgetOf(mainWindow)).top();

    CFirmUpProgressDlg progress(UiLanguage::English);
    ASSERT_TRUE(progress.Create(&mainWindow));
    progress.ShowAtTopEdgeOf(mainWindow);
    const auto level = [&] {
        return Framed(progress) && X11FrameRect(*WidgetOf(progress)).top() == X11FrameRect(*WidgetOf(mainWindow)).top();
    };
    EXPECT_TRUE(WaitUntil(level));
    QTest::qWait(kSettleMs);
    const QRect main = X11FrameRect(*WidgetOf(mainWindow));
    const QRect placed = X11FrameRect(*WidgetOf(progress));
    EXPECT_EQ(placed.top(), main.top()) << "main frame " << main.top() << ", progress frame " << placed.top();
    EXPECT_LE(std::abs(placed.center().x() - main.center().x()), 1);
    // Qt's idea of the frames agrees with the server's.
    EXPECT_EQ(progress.GetWindowRect(), FromQRect(placed));
    EXPECT_EQ(mainWindow.GetWindowRect(), FromQRect(main));
}

// flags (functions, decorations), functions, decorations, input mode, status
TEST(X11WindowTest, WindowManagerHintsOfferOnlyTheTemplatesBoxes) {
    OSKIVA_SKIP_WITHOUT_X11();
    DialogWindow mainWindow(200, UiLanguage::English);  // caption and window menu with its close box
    ASSERT_TRUE(mainWindow.Create());
    CFirmUpProgressDlg progress(UiLanguage::English);  // caption only
    ASSERT_TRUE(progress.Create(&mainWindow));
    progress.ShowAtTopEdgeOf(mainWindow);
    ASSERT_TRUE(WaitUntil([&] { return Framed(mainWindow) && Framed(progress); }));

    // Main window: move and close; border, title and menu.
    EXPECT_EQ(X11Property(*WidgetOf(mainWindow), "_MOTIF_WM_HINTS"),
              (std::vector<std::uint32_t>{0x3, 0x24, 0x1A, 0, 0}));
    // Progress window: move only; border and title.
    EXPECT_EQ(X11Property(*WidgetOf(progress), "_MOTIF_WM_HINTS"), (std::vector<std::uint32_t>{0x3, 0x4, 0xA, 0, 0}));
}

}  // namespace
}  // namespace oskiva
