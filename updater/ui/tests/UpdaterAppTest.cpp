#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

#include "updater/app/ExitCodes.h"
#include "updater/app/SingleInstance.h"
#include "updater/app/TextIds.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/tests/AppTestFixture.h"

namespace oskiva {
namespace {

using test::AppTest;
using test::WaitUntil;
using test::WhenModal;

class UpdaterAppTest : public AppTest {
protected:
    std::string LockPath() const { return (runtimeDir_ / kSingleInstanceLockName).string(); }
};

// The locale decides the language of every window, the licence included.
TEST_F(UpdaterAppTest, LocaleChoosesTextsAndLicence) {
    const struct {
        const char* locale;
        UiLanguage language;
    } cases[] = {
        {"ja_JP.UTF-8", UiLanguage::Japanese},
        {"zh_CN.UTF-8", UiLanguage::SimplifiedChinese},
        {"zh_TW.UTF-8", UiLanguage::Other},
        {"de_DE.UTF-8", UiLanguage::Other},
        {"en_GB.UTF-8", UiLanguage::English},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        environment_["LANG"] = c.locale;
        const QString licenceText = CLicenseDlg::LoadLicenceText(c.language);
        ASSERT_FALSE(licenceText.isEmpty());
        const WhenModal licence(test::IsLicence, [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), LoadUiText(c.language, TEXT_LICENCE_CAPTION));
            EXPECT_EQ(dialog->findChild<QTextEdit*>()->toPlainText(), licenceText);
            test::AcceptLicence(dialog);
        });
        app_ = std::make_unique<CUpdaterApp>(AppSetup());
        ASSERT_TRUE(app_->InitInstance());
        ASSERT_TRUE(licence.Ran());
        EXPECT_EQ(app_->Language(), c.language);

        CMainDlg& window = *app_->MainWindow();
        EXPECT_EQ(window.GetWindowText(), AppCaption(c.language));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_HEADING), LoadUiText(c.language, TEXT_HEADING));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_CURRENT_LABEL), LoadUiText(c.language, TEXT_CURRENT_VERSION));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_START), LoadUiText(c.language, TEXT_START));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_CANCEL), LoadUiText(c.language, TEXT_CANCEL));
        ASSERT_TRUE(WaitUntil([&] { return window.StatusId() == TEXT_CONNECT_DEVICE; }));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_STATUS), LoadUiText(c.language, TEXT_CONNECT_DEVICE));
        Click(window, CMainDlg::IDC_CANCEL);
        EXPECT_EQ(app_->RunToExit(), kExitUserEnded);
    }
    // The Japanese and Chinese forms are their own, not the English ones.
    EXPECT_NE(CLicenseDlg::LoadLicenceText(UiLanguage::Japanese), CLicenseDlg::LoadLicenceText(UiLanguage::English));
    EXPECT_NE(LoadUiText(UiLanguage::SimplifiedChinese, TEXT_HEADING), LoadUiText(UiLanguage::English, TEXT_HEADING));
}

// A second start says so in its own language and ends with 0; the first
// instance keeps its lock.
TEST_F(UpdaterAppTest, SecondInstanceSaysSoAndEndsWithZero) {
    const struct {
        const char* locale;
        UiLanguage language;
    } cases[] = {
        {"en_US.UTF-8", UiLanguage::English},
        {"zh_CN.UTF-8", UiLanguage::SimplifiedChinese},
    };
    SingleInstanceLock running;
    ASSERT_EQ(running.Acquire(LockPath()), SingleInstanceLock::Outcome::Acquired);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        environment_["LANG"] = c.locale;
        const WhenModal acknowledge(test::IsMessageBox, [&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            EXPECT_EQ(box->text(), LoadUiText(c.language, TEXT_ALREADY_RUNNING));
            EXPECT_EQ(box->windowTitle(), AppCaption(c.language));
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->button(QMessageBox::Ok)->text(), LoadUiText(c.language, TEXT_OK));
            box->button(QMessageBox::Ok)->click();
        });
        CUpdaterApp second(AppSetup());
        EXPECT_EQ(second.Run(), kExitNotStarted);
        EXPECT_TRUE(acknowledge.Ran());
        EXPECT_EQ(second.MainWindow(), nullptr);
    }
    SingleInstanceLock third;
    EXPECT_EQ(third.Acquire(LockPath()), SingleInstanceLock::Outcome::HeldElsewhere);
}

TEST_F(UpdaterAppTest, RunningInstanceHoldsTheLockUntilItEnds) {
    CMainDlg& window = StartAccepted();
    SingleInstanceLock other;
    EXPECT_EQ(other.Acquire(LockPath()), SingleInstanceLock::Outcome::HeldElsewhere);
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), kExitUserEnded);
    app_.reset();
    EXPECT_EQ(other.Acquire(LockPath()), SingleInstanceLock::Outcome::Acquired);
}

TEST_F(UpdaterAppTest, UnusableLockEndsWithZeroWithoutAWindow) {
    std::filesystem::create_symlink(runtimeDir_ / "elsewhere", LockPath());
    CUpdaterApp app(AppSetup());
    EXPECT_EQ(app.Run(), kExitNotStarted);
    EXPECT_EQ(app.MainWindow(), nullptr);
}

}  // namespace
}  // namespace oskiva
