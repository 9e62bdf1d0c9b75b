/*
 * Tests the firmware-update progress window on its own: its caption and red, bold warning in each
 * language, how posted progress messages move the bar (values above 100 are held at 100), that
 * Enter, Esc, the close box and WM_CLOSE all leave it open, and its placement, centred on the main
 * window's top edge.
 */
#include <gtest/gtest.h>

#include "updater/ui/FirmUpProgressDlg.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/tests/UiDriver.h"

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
        // Each case creates a fresh dialog, so no caption or warning text carries over from the
        // previous language.
        CFirmUpProgressDlg dialog(c.language);
        ASSERT_TRUE(dialog.Create());
        EXPECT_FALSE(dialog.IsWindowVisible());  // shown by the main window
        EXPECT_EQ(dialog.GetWindowText(), c.caption);
        EXPECT_EQ(dialog.GetDlgItemText(CFirmUpProgressDlg::IDC_WARNING), c.warning);
        EXPECT_TRUE(dialog.IsItemBold(CFirmUpProgressDlg::IDC_WARNING));
        EXPECT_EQ(dialog.ItemTextColor(CFirmUpProgressDlg::IDC_WARNING), (Rgb{255, 0, 0}));
    }
}

TEST(FirmUpProgressDlgTest, ProgressMessagesMoveTheBar) {
    CFirmUpProgressDlg dialog(UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetProgressPos(CFirmUpProgressDlg::IDC_PROGRESS), 0);
    const struct {
        std::uintptr_t percentage;
        int expected;
    } cases[] = {{37, 37}, {100, 100}, {5, 5}, {250, 100}, {UINTPTR_MAX, 100}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PostWindowMessage(dialog.Handle(), WM_UPDATE_PROGRESS, c.percentage, 0));
        // The message is posted, not sent, so the bar changes only once DeliverPosted runs the
        // queue; a check before it would see the previous position.
        test::DeliverPosted();
        EXPECT_EQ(dialog.GetProgressPos(CFirmUpProgressDlg::IDC_PROGRESS), c.expected) << c.percentage;
    }
}

TEST(FirmUpProgressDlgTest, EnterEscAndCloseLeaveItOpen) {
    CFirmUpProgressDlg dialog(UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(true);
    test::PressKey(dialog, test::Key::Enter);
    test::PressKey(dialog, test::Key::Escape);
    test::PressCloseBox(dialog);
    // WM_CLOSE is posted after the three user actions, so DeliverPosted must run before the
    // visibility check for that message to have been handled at all.
    PostWindowMessage(dialog.Handle(), WM_CLOSE, 0, 0);
    test::DeliverPosted();
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(dialog.WindowExists());
}

TEST(FirmUpProgressDlgTest, PlacedAtTheTopEdgeOfTheMainWindow) {
    DialogWindow mainWindow(200, UiLanguage::English);
    ASSERT_TRUE(mainWindow.Create());
    mainWindow.MoveWindowTo({300, 200});
    mainWindow.EnableWindow(false);  // as during an update
    CFirmUpProgressDlg dialog(UiLanguage::English);
    ASSERT_TRUE(dialog.Create(&mainWindow));
    // The size is taken before the dialog is moved, so the later check shows that the placement
    // moves it without resizing it.
    const Size size = dialog.GetWindowRect().Extent();
    dialog.ShowAtTopEdgeOf(mainWindow);
    const Rect main = mainWindow.GetWindowRect();
    const Rect placed = dialog.GetWindowRect();
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(placed.Extent(), size);
    EXPECT_EQ(placed.top, main.top);
    // Twice the centres, so that halves of a pixel count.
    EXPECT_LE(std::abs((2 * placed.left + placed.width) - (2 * main.left + main.width)), 2);
    EXPECT_TRUE(dialog.IsWindowEnabled());  // not disabled with its owner
}

}  // namespace
}  // namespace oskiva
