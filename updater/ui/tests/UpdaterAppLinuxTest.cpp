// The parts of the application that only Linux has: the language from the
// locale variables, and the lock in the runtime directory with its fallback.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>

#include "updater/app/ExitCodes.h"
#include "updater/app/TextIds.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/tests/AppTestFixture.h"

namespace oskiva {
namespace {

using test::AppTest;
using test::Shown;
using test::WaitUntil;
using test::WhenModal;

class UpdaterAppLinuxTest : public AppTest {
protected:
    std::string LockPath() const { return (runtimeDir_ / InstanceName()).string(); }
};

// The locale decides the language of every window, the licence included.
TEST_F(UpdaterAppLinuxTest, LocaleChoosesTextsAndLicence) {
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
        const std::string licenceText = CLicenseDlg::LoadLicenceText(c.language);
        ASSERT_FALSE(licenceText.empty());
        const WhenModal licence(test::IsLicence, [&](const test::ModalWindow& dialog) {
            EXPECT_EQ(dialog.dialog->GetWindowText(), Shown(c.language, TEXT_LICENCE_CAPTION));
            EXPECT_EQ(dialog.dialog->GetDlgItemText(CLicenseDlg::IDC_LICENSE_TEXT), test::AsShown(licenceText));
            test::AcceptLicence(dialog);
        });
        app_ = std::make_unique<CUpdaterApp>(AppSetup());
        ASSERT_TRUE(app_->InitInstance());
        ASSERT_TRUE(licence.Ran());
        EXPECT_EQ(app_->Language(), c.language);

        CMainDlg& window = *app_->MainWindow();
        EXPECT_EQ(window.GetWindowText(), BuildAppCaption(c.language));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_HEADING), Shown(c.language, TEXT_HEADING));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_CURRENT_LABEL), Shown(c.language, TEXT_CURRENT_VERSION));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_START), Shown(c.language, TEXT_START));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_CANCEL), Shown(c.language, TEXT_CANCEL));
        ASSERT_TRUE(WaitUntil([&] { return window.StatusId() == TEXT_CONNECT_DEVICE; }));
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_STATUS), Shown(c.language, TEXT_CONNECT_DEVICE));
        Click(window, CMainDlg::IDC_CANCEL);
        EXPECT_EQ(app_->RunToExit(), kExitUserEnded);
    }
    // The Japanese and Chinese forms are their own, not the English ones.
    EXPECT_NE(CLicenseDlg::LoadLicenceText(UiLanguage::Japanese), CLicenseDlg::LoadLicenceText(UiLanguage::English));
    EXPECT_NE(Shown(UiLanguage::SimplifiedChinese, TEXT_HEADING), Shown(UiLanguage::English, TEXT_HEADING));
}

// A runtime directory or lock file the program cannot use does not keep it
// from starting, now or on a later start.
TEST_F(UpdaterAppLinuxTest, UnusableRuntimeDirectoryOrForeignLockFileStillShowsTheWindow) {
    const std::string below = (runtimeDir_ / "file" / "run").string();
    const struct {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"runtime directory that cannot exist",
         [&] {
             std::ofstream(runtimeDir_ / "file") << "x";
             environment_["XDG_RUNTIME_DIR"] = below;
         }},
        {"lock file of another user",
         [&] {
             std::ofstream(LockPath()) << "";
             if (chown(LockPath().c_str(), 65534, 65534) != 0) {  // only root can give it away
                 chmod(LockPath().c_str(), 0);
             }
         }},
        {"lock file a link", [&] { std::filesystem::create_symlink(runtimeDir_ / "elsewhere", LockPath()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        for (int start = 0; start < 2; ++start) {
            CMainDlg& window = StartAccepted();
            EXPECT_TRUE(window.IsWindowVisible());
            Click(window, CMainDlg::IDC_CANCEL);
            EXPECT_EQ(app_->RunToExit(), kExitUserEnded);
            app_.reset();
        }
        std::filesystem::remove_all(runtimeDir_);
        std::filesystem::create_directory(runtimeDir_);
        std::filesystem::permissions(runtimeDir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        environment_["XDG_RUNTIME_DIR"] = runtimeDir_.string();
    }
}

// Neither lock can be had: the runtime directory is unusable and a process of
// another user holds the socket's name. The program starts and says so.
TEST_F(UpdaterAppLinuxTest, NoLockAtAllStartsAndSaysSoOnStandardError) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    // The socket's name: the lock's name and the user id, abstract.
    const std::string name = InstanceName() + "-" + std::to_string(getuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t squatter = fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {  // only system calls from here: the parent has threads
        close(ready[0]);
        close(done[1]);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = setuid(65534) == 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                           listen(fd, 1) == 0;
        const char answer = bound ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        char ignored;
        (void)!read(done[0], &ignored, 1);
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    environment_["XDG_RUNTIME_DIR"] = "relative";

    testing::internal::CaptureStderr();
    CMainDlg& window = StartAccepted();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_NE(said.find("cannot make sure that only one instance runs"), std::string::npos) << said;
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), kExitUserEnded);

    close(done[1]);
    close(ready[0]);
    ASSERT_EQ(waitpid(squatter, nullptr, 0), squatter);
}

}  // namespace
}  // namespace oskiva
