#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "updater/ui/FirmUpProgressDlg.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/MessageBox.h"
#include "updater/ui/snapshot/DialogSnapshot.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each line's first `words` words: the line's kind and ids.
std::vector<std::string> Heads(const std::string& text, int words) {
    std::vector<std::string> heads;
    for (const std::string& line : Lines(text)) {
        std::istringstream in(line);
        std::string head;
        std::string word;
        for (int i = 0; i < words && in >> word; ++i) {
            head += (i == 0 ? "" : " ") + word;
        }
        heads.push_back(head);
    }
    return heads;
}

TEST(DialogSnapshotTest, LicenceDialogWithItsControlsInTemplateOrder) {
    CLicenseDlg dialog(UiLanguage::English);
    std::string snapshot;
    test::RunModal(dialog, [&] {
        snapshot = DialogSnapshot(nullptr, nullptr);
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(Heads(snapshot, 3), (std::vector<std::string>{"window 201 caption", "control 201 1001",
                                                             "control 201 1002", "control 201 1003",
                                                             "control 201 1", "control 201 2"}));
    const std::vector<std::string> lines = Lines(snapshot);
    ASSERT_EQ(lines.size(), 6U);
    // OK waits for the licence to be accepted.
    EXPECT_EQ(lines[4], R"(control 201 1 text "OK" visible 1 enabled 0 bold 0 color none)");
    EXPECT_EQ(lines[5], R"(control 201 2 text "Cancel" visible 1 enabled 1 bold 0 color none)");
}

TEST(DialogSnapshotTest, ProgressWindowLevelWithTheMainWindowOrNot) {
    DialogWindow mainWindow(200, UiLanguage::English);
    ASSERT_TRUE(mainWindow.Create());
    mainWindow.MoveWindowTo({300, 200});
    CFirmUpProgressDlg progress(UiLanguage::English);
    ASSERT_TRUE(progress.Create(&mainWindow));
    // Hidden: neither its lines nor the comparison of the two windows.
    EXPECT_EQ(Heads(DialogSnapshot(&mainWindow, &progress), 2).back(), "control 200");

    progress.ShowAtTopEdgeOf(mainWindow);
    std::vector<std::string> lines = Lines(DialogSnapshot(&mainWindow, &progress));
    EXPECT_EQ(lines.back(), "progress-top level 1 offset-px 0");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"(control 202 1004 text "!!! DON'T DISCONNECT THE Oskiva FROM THE USB PORT !!!" )"
                        R"(visible 1 enabled 1 bold 1 color ff0000)"),
              lines.end());

    progress.MoveWindowTo({progress.GetWindowRect().left, mainWindow.GetWindowRect().top + 30});
    lines = Lines(DialogSnapshot(&mainWindow, &progress));
    EXPECT_EQ(lines.back(), "progress-top level 0 offset-px 30");
}

TEST(DialogSnapshotTest, OpenMessageBoxWithButtonsIconAndDefault) {
    MessageBoxOptions options;
    options.icon = MessageBoxIcon::Error;
    options.buttons = MessageBoxButtons::OkCancel;
    options.defaultButton = IDCANCEL;
    std::string snapshot;
    test::RunSoon([&] {
        snapshot = DialogSnapshot(nullptr, nullptr);
        test::AnswerMessageBox(IDCANCEL);
    });
    ShowMessageBox(nullptr, UiLanguage::English, "Say \"yes\".\r\n\r\nOr not?", options);
    EXPECT_EQ(snapshot, "messagebox caption \"Oskiva FW-Updater\" text \"Say \\\"yes\\\".\\n\\nOr not?\" "
                        "icon error buttons \"OK\" \"Cancel\" default cancel\n");
}

}  // namespace
}  // namespace oskiva
