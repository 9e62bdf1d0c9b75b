#include <gtest/gtest.h>

#include "updater/app/ExitCodes.h"
#include "updater/app/SingleInstance.h"
#include "updater/app/TextIds.h"
#include "updater/ui/tests/AppTestFixture.h"

namespace oskiva {
namespace {

using test::AppTest;
using test::Shown;
using test::WaitUntil;
using test::WhenModal;

using UpdaterAppTest = AppTest;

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
    SingleInstanceLock running(InstanceName());
    ASSERT_EQ(running.Acquire(Environment()), SingleInstanceLock::Outcome::Acquired);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        environment_["LANG"] = c.locale;
        CUpdaterApp second(AppSetup());
        const WhenModal acknowledge(test::IsMessageBox, [&](const test::ModalWindow& modal) {
            const UiLanguage language = second.Language();
            const test::MessageBoxView& box = *modal.messageBox;
            EXPECT_EQ(box.text, Shown(language, TEXT_ALREADY_RUNNING));
            EXPECT_EQ(box.caption, BuildAppCaption(language));
            EXPECT_FALSE(box.error);
            EXPECT_FALSE(box.cancelText);  // OK alone
            EXPECT_EQ(box.okText, Shown(language, TEXT_OK));
            test::AnswerMessageBox(IDOK);
        });
        EXPECT_EQ(second.Run(), kExitNotStarted);
        EXPECT_TRUE(acknowledge.Ran());
#ifndef _WIN32  // Windows takes the language from the user's locale, not from LANG
        EXPECT_EQ(second.Language(), c.language);
#endif
        EXPECT_EQ(second.MainWindow(), nullptr);
    }
    SingleInstanceLock third(InstanceName());
    EXPECT_EQ(third.Acquire(Environment()), SingleInstanceLock::Outcome::HeldElsewhere);
}

TEST_F(UpdaterAppTest, RunningInstanceHoldsTheLockUntilItEnds) {
    CMainDlg& window = StartAccepted();
    SingleInstanceLock other(InstanceName());
    EXPECT_EQ(other.Acquire(Environment()), SingleInstanceLock::Outcome::HeldElsewhere);
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), kExitUserEnded);
    app_.reset();
    EXPECT_EQ(other.Acquire(Environment()), SingleInstanceLock::Outcome::Acquired);
}

}  // namespace
}  // namespace oskiva
