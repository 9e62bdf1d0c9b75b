#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "updater/ui/DialogWindow.h"
#include "updater/ui/MessageBox.h"
#include "updater/ui/WinDefs.h"
#include "updater/ui/WindowMessages.h"

namespace oskiva {
namespace {

QMessageBox* OpenBox() {
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// Shows a box and runs `whileOpen` with it from inside the box's own loop.
int ShowAndThen(const MessageBoxOptions& options, UiLanguage language,
                const std::function<void(QMessageBox*)>& whileOpen) {
    QTimer::singleShot(0, [&] {
        QMessageBox* box = OpenBox();
        ASSERT_NE(box, nullptr);
        whileOpen(box);
    });
    return ShowMessageBox(nullptr, language, QStringLiteral("No update needed.\n\nStart update?"), options);
}

TEST(MessageBoxTest, CaptionAndButtonsInTheLanguage) {
    const struct {
        UiLanguage language;
        const char* ok;
        const char* cancel;
    } cases[] = {
        {UiLanguage::English, "OK", "Cancel"},
        {UiLanguage::Japanese, "OK", "キャンセル"},
        {UiLanguage::SimplifiedChinese, "确定", "取消"},
        {UiLanguage::Other, "OK", "Cancel"},
    };
    for (const auto& c : cases) {
        MessageBoxOptions options;
        options.buttons = MessageBoxButtons::OkCancel;
        const int result = ShowAndThen(options, c.language, [&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Oskiva FW-Updater");
            EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromUtf8(c.ok));
            EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel));
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(result, IDOK);
    }
}

TEST(MessageBoxTest, CancelAsDefaultAndEnter) {
    MessageBoxOptions options;
    options.buttons = MessageBoxButtons::OkCancel;
    options.defaultButton = IDCANCEL;
    const int result = ShowAndThen(options, UiLanguage::English, [](QMessageBox* box) {
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(MessageBoxTest, PostedCloseEndsTheBoxAsCancelAndClearsTheOpenBox) {
    const struct {
        MessageBoxButtons buttons;
        int expected;
    } cases[] = {
        {MessageBoxButtons::OkCancel, IDCANCEL},
        {MessageBoxButtons::Ok, IDOK},  // a box with OK alone closes as OK
    };
    for (const auto& c : cases) {
        WindowHandle openBox = 0;
        MessageBoxOptions options;
        options.buttons = c.buttons;
        options.icon = MessageBoxIcon::Error;
        options.openBoxWindow = &openBox;
        const int result = ShowAndThen(options, UiLanguage::English, [&](QMessageBox* box) {
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            ASSERT_NE(openBox, 0u);
            EXPECT_TRUE(IsWindow(openBox));
            EXPECT_TRUE(PostWindowMessage(openBox, WM_CLOSE, 0, 0));
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(openBox, 0u);
    }
}

TEST(MessageBoxTest, BoxInFrontOfADisabledWindowTakesInput) {
    DialogWindow mainWindow(200, UiLanguage::English);
    ASSERT_TRUE(mainWindow.Create());
    mainWindow.EnableWindow(false);
    QTimer::singleShot(0, [] {
        QMessageBox* box = OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isEnabled());
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessageBox(&mainWindow, UiLanguage::English, QStringLiteral("fatal"),
                             {MessageBoxIcon::Error, MessageBoxButtons::Ok, IDOK, nullptr}),
              IDOK);
}

}  // namespace
}  // namespace oskiva
