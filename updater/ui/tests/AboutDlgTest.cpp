#include <gtest/gtest.h>

#include "updater/app/VersionInfo.h"
#include "updater/ui/AboutDlg.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

TEST(AboutDlgTest, NameAndVersionLineWithCaptionAndOkInTheLanguage) {
    VersionInfo versionInfo;
    ReadVersionInfo(versionInfo);
    const struct {
        UiLanguage language;
        const char* caption;
        const char* ok;
    } cases[] = {
        {UiLanguage::English, "About Oskiva FW-Updater", "OK"},
        {UiLanguage::Japanese, "Oskiva FW-Updaterについて", "OK"},
        {UiLanguage::SimplifiedChinese, "关于 Oskiva FW-Updater", "确定"},
    };
    for (const auto& c : cases) {
        CAboutDlg dialog(c.language, versionInfo);
        const int result = test::RunModal(dialog, [&] {
            EXPECT_EQ(dialog.GetWindowText(), c.caption);
            EXPECT_EQ(dialog.GetDlgItemText(IDOK), c.ok);
            EXPECT_EQ(dialog.GetDlgItemText(CAboutDlg::IDC_NAME_AND_VERSION), "Oskiva FW-Updater  Version 1.01");
            EXPECT_TRUE(dialog.IsItemVisible(CAboutDlg::IDC_ICON));  // its picture: QtBackendTest
            EXPECT_EQ(dialog.GetDlgItemText(CAboutDlg::IDC_ICON), "");  // a picture, no text
            dialog.SendMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(result, IDOK);
    }
}

TEST(AboutDlgTest, WithoutVersionInformation) {
    CAboutDlg dialog(UiLanguage::English, VersionInfo{});
    test::RunModal(dialog, [&] {
        EXPECT_EQ(dialog.GetDlgItemText(CAboutDlg::IDC_NAME_AND_VERSION), "  Version 0.00");
        dialog.EndDialog(IDOK);
    });
}

}  // namespace
}  // namespace oskiva
