#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>

#include "updater/ui/FirmUpProgressDlg.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/tests/UiTestSupport.h"

namespace oskiva {
namespace {

TEST(FirmUpProgressDlgTest, WarningAndCaptionInEachLanguage) {
    const struct {
        UiLanguage language;
        const char* caption;
        const char* warning;
    } cases[] = {
        {UiLanguage::English, "Oskiva Firmware updating...", "!!! DON'T DISCONNECT THE Oskiva FROM THE USB PORT !!!"},
        {UiLanguage::Japanese, "Oskiva ファームウェア アップデート中...", "!!! USBポートからOskivaを抜かないでください !!!"},
        {UiLanguage::SimplifiedChinese, "Oskiva 固件正在更新...", "!!! 不要断开 Oskiva 与 USB 端口的连接 !!!"},
    };
    for (const auto& c : cases) {
        CFirmUpProgressDlg dialog(c.language);
        ASSERT_TRUE(dialog.Create());
        EXPECT_FALSE(dialog.IsWindowVisible());  // shown by the main window
        EXPECT_EQ(dialog.GetWindowText(), QString::fromUtf8(c.caption));
        EXPECT_EQ(dialog.GetDlgItemText(CFirmUpProgressDlg::IDC_WARNING), QString::fromUtf8(c.warning));
        EXPECT_EQ(dialog.ItemFont(CFirmUpProgressDlg::IDC_WARNING).weight(),
                  dialog.Widget()->font().weight() + 300);
        EXPECT_EQ(dialog.GetDlgItem(CFirmUpProgressDlg::IDC_WARNING)->palette().color(QPalette::WindowText),
                  QColor(255, 0, 0));
        EXPECT_FALSE(dialog.Widget()->windowFlags() & Qt::WindowCloseButtonHint);
    }
}

TEST(FirmUpProgressDlgTest, ProgressMessagesMoveTheBar) {
    CFirmUpProgressDlg dialog(UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    const auto* bar = dialog.DlgItem<QProgressBar>(CFirmUpProgressDlg::IDC_PROGRESS);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    const struct {
        std::uintptr_t percentage;
        int expected;
    } cases[] = {{37, 37}, {100, 100}, {5, 5}, {250, 100}, {UINTPTR_MAX, 100}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PostWindowMessage(dialog.Handle(), WM_UPDATE_PROGRESS, c.percentage, 0));
        test::DeliverPosted();
        EXPECT_EQ(bar->value(), c.expected) << c.percentage;
    }
}

TEST(FirmUpProgressDlgTest, EnterEscAndCloseLeaveItOpen) {
    CFirmUpProgressDlg dialog(UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(true);
    QTest::keyClick(dialog.Widget(), Qt::Key_Return);
    QTest::keyClick(dialog.Widget(), Qt::Key_Escape);
    dialog.Widget()->close();
    PostWindowMessage(dialog.Handle(), WM_CLOSE, 0, 0);
    test::DeliverPosted();
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(dialog.WindowExists());
}

TEST(FirmUpProgressDlgTest, PlacedAtTheTopEdgeOfTheMainWindow) {
    DialogWindow mainWindow(200, UiLanguage::English);
    ASSERT_TRUE(mainWindow.Create());
    mainWindow.MoveWindowTo(QPoint(300, 200));
    mainWindow.EnableWindow(false);  // as during an update
    CFirmUpProgressDlg dialog(UiLanguage::English);
    ASSERT_TRUE(dialog.Create(&mainWindow));
    const QSize size = dialog.GetWindowRect().size();
    dialog.ShowAtTopEdgeOf(mainWindow);
    const QRect main = mainWindow.GetWindowRect();
    const QRect placed = dialog.GetWindowRect();
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(placed.size(), size);
    EXPECT_EQ(placed.top(), main.top());
    EXPECT_LE(std::abs(placed.center().x() - main.center().x()), 1);
    EXPECT_TRUE(dialog.IsWindowEnabled());  // not disabled with its owner
}

}  // namespace
}  // namespace oskiva
