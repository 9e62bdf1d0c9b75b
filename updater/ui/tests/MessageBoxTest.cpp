#include <gtest/gtest.h>

#include "updater/ui/DialogWindow.h"
#include "updater/ui/MessageBox.h"
#include "updater/ui/WinDefs.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

constexpr char kQuestion[] = "No update needed.\r\n\r\nStart update?";

// Shows a box and runs `whileOpen` with it from inside the box's own loop.
int ShowAndThen(const MessageBoxOptions& options, UiLanguage language,
                const std::function<void(const test::MessageBoxView&)>& whileOpen) {
    test::RunSoon([&] {
        const test::ModalWindow modal = test::ActiveModal();
        ASSERT_TRUE(modal.messageBox);
        whileOpen(*modal.messageBox);
    });
    return ShowMessageBox(nullptr, language, kQuestion, options);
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
        const int result = ShowAndThen(options, c.language, [&](const test::MessageBoxView& box) {
            EXPECT_EQ(box.caption, "Oskiva FW-Updater");
            EXPECT_EQ(box.text, test::AsShown(kQuestion));
            EXPECT_FALSE(box.error);
            EXPECT_EQ(box.okText, c.ok);
            EXPECT_EQ(box.cancelText, c.cancel);
            EXPECT_EQ(box.defaultButton, IDOK);
            test::AnswerMessageBox(IDOK);
        });
        EXPECT_EQ(result, IDOK);
    }
}

TEST(MessageBoxTest, CancelAsDefaultAndEnter) {
    MessageBoxOptions options;
    options.buttons = MessageBoxButtons::OkCancel;
    options.defaultButton = IDCANCEL;
    const int result = ShowAndThen(options, UiLanguage::English, [](const test::MessageBoxView& box) {
        EXPECT_EQ(box.defaultButton, IDCANCEL);
        test::PressKeyOnMessageBox(test::Key::Enter);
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
        const int result = ShowAndThen(options, UiLanguage::English, [&](const test::MessageBoxView& box) {
            EXPECT_TRUE(box.error);
            EXPECT_EQ(box.cancelText.has_value(), c.buttons == MessageBoxButtons::OkCancel);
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
    test::RunSoon([] {
        ASSERT_TRUE(test::ActiveModal().messageBox);
        test::PressKeyOnMessageBox(test::Key::Enter);
    });
    EXPECT_EQ(ShowMessageBox(&mainWindow, UiLanguage::English, "fatal",
                             {MessageBoxIcon::Error, MessageBoxButtons::Ok, IDOK, nullptr}),
              IDOK);
}

}  // namespace
}  // namespace oskiva
