/*
 * Drives the whole application through the fixture's simulated bus and device, and checks the main
 * window as the user sees it. This covers the licence step, the status line, which buttons are
 * enabled, focused and framed, the version columns, the retry after a busy answer, the question
 * shown when no update is needed, a full update with its progress window, and the exit codes.
 * Checks that depend on the device poll with WaitUntil. Modal windows are answered by WhenModal
 * objects, which must exist before the call that opens the modal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "updater/app/TextIds.h"
#include "updater/ui/WinDefs.h"
#include "updater/ui/tests/AppTestFixture.h"

namespace oskiva {
namespace {

using test::AppTest;
using test::WaitUntil;
using test::WhenModal;

constexpr Rgb kRed{255, 0, 0};

class MainDlgFlowTest : public AppTest {
protected:
    static std::string FieldText(const CMainDlg& window, int controlId) { return window.GetDlgItemText(controlId); }
    static std::string ShownCurrentVersion(const CMainDlg& window) {
        // Column 0 is the only version column ever shown visible in these tests, so its text is
        // what the user reads as the current version.
        return FieldText(window, CMainDlg::kCurrentFieldIds[0]);
    }
    static bool StatusIsBold(const CMainDlg& window) { return window.IsItemBold(CMainDlg::IDC_STATUS); }
    static std::optional<Rgb> StatusColor(const CMainDlg& window) { return window.ItemTextColor(CMainDlg::IDC_STATUS); }
    // The status line as the user sees it: text, weight and whether it is red.
    void ExpectStatus(const CMainDlg& window, int textId, bool alert) {
        EXPECT_EQ(window.StatusId(), textId);
        // The shown text is compared with Text of the same id as well as with the stored id, so an
        // id set without updating the field fails.
        EXPECT_EQ(FieldText(window, CMainDlg::IDC_STATUS), Text(textId));
        EXPECT_EQ(StatusIsBold(window), alert);
        // An absent colour compares unequal to kRed, so a status with no colour of its own counts
        // as not alerted.
        EXPECT_EQ(StatusColor(window) == kRed, alert);
    }
    static std::uint64_t Requests(const sim::SimulatedDevice& device) { return device.GetCounters().requests; }
    // The buttons that show the default frame.
    static std::vector<int> Framed(const DialogWindow& window) {
        const int framed = window.FramedDefaultId();
        // FramedDefaultId gives 0 when no button is framed, which becomes an empty list, so a
        // comparison with a one-element list also fails when nothing is framed.
        return framed != 0 ? std::vector<int>{framed} : std::vector<int>{};
    }
    // The focus on a button, and the default frame on it alone.
    static void ExpectFocusAndFrame(const CMainDlg& window, int buttonId) {
        EXPECT_EQ(window.FocusedItemId(), buttonId);
        EXPECT_EQ(Framed(window), std::vector<int>{buttonId});
    }
};

TEST_F(MainDlgFlowTest, LicenceDeclinedSendsNothingLoadsNothingAndEndsWithTwo) {
    const sim::SimulatedDevice& device = Plug();
    // The WhenModal is made before InitInstance because the licence opens inside that call; its
    // timer looks from inside the licence's own loop.
    const WhenModal decline(test::IsLicence, [](const test::ModalWindow& licence) {
        // Behind the licence the main window shows the template's default, Cancel.
        int mainWindows = 0;
        // Exactly one visible main window is expected behind the licence, with the frame on
        // Cancel.
        for (const DialogWindow* window : test::VisibleDialogs(licence.dialog)) {
            if (dynamic_cast<const CMainDlg*>(window) != nullptr) {
                ++mainWindows;
                EXPECT_EQ(Framed(*window), std::vector<int>{CMainDlg::IDC_CANCEL});
            }
        }
        EXPECT_EQ(mainWindows, 1);
        licence.dialog->ClickItem(IDCANCEL);
    });
    app_ = std::make_unique<CUpdaterApp>(AppSetup());
    // InitInstance returns true even though the licence was declined; the decline shows only in
    // the state and the exit code.
    ASSERT_TRUE(app_->InitInstance());
    EXPECT_TRUE(decline.Ran());

    const CMainDlg& window = *app_->MainWindow();
    EXPECT_EQ(window.State(), DLG_CLOSING);
    // Every slot is empty, so no image was loaded after the decline.
    for (const ImageSlot& slot : window.Slots()) {
        EXPECT_TRUE(slot.Empty());
    }
    EXPECT_EQ(window.LastReportedDeviceState(), LastDeviceState::kNothingYet);  // no watcher ran
    EXPECT_EQ(app_->RunToExit(), 2);
    // No frame reached the plugged device during the whole run.
    EXPECT_EQ(device.GetCounters().framesToDevice, 0u);
}

TEST_F(MainDlgFlowTest, NoDeviceAsksForItWithStartDisabled) {
    CMainDlg& window = StartAccepted();
    EXPECT_EQ(window.State(), DLG_READY);
    EXPECT_TRUE(window.IsWindowEnabled());
    // The status is set from the event loop, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return window.StatusId() == TEXT_CONNECT_DEVICE; }));
    ExpectStatus(window, TEXT_CONNECT_DEVICE, true);
    EXPECT_FALSE(window.IsItemEnabled(CMainDlg::IDC_START));
    ExpectFocusAndFrame(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(ShownCurrentVersion(window), "");

    window.SendMessage(WM_COMMAND, IDOK);  // an IDOK command changes nothing
    // With Start disabled, the IDOK command posts no quit, unlike the Cancel click that follows.
    EXPECT_FALSE(IsQuitPosted());
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), 2);
}

TEST_F(MainDlgFlowTest, ArrivingDeviceShowsItsVersionAndOffersStart) {
    const struct {
        const char* what;
        std::array<std::string, 4> device;
        const char* shown;
    } cases[] = {
        {"versions agree", {"1.08", "1.08", "1.08", "1.08"}, "1.08"},
        {"DspMain differs from Normal", {"1.08", "1.09", "1.03", "1.08"}, "---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMainDlg& window = StartAccepted();
        ASSERT_TRUE(WaitUntil([&] { return window.StatusId() == TEXT_CONNECT_DEVICE; }));
        sim::SimulatedDevice& device = Plug(c.device);
        // The device is plugged only after the window already asks for one, so this covers the
        // arrival path rather than a device present at start.
        ASSERT_TRUE(WaitUntil([&] { return window.StatusId() == kReadyStatus; }));

        ExpectStatus(window, kReadyStatus, true);
        EXPECT_TRUE(window.IsItemEnabled(CMainDlg::IDC_START));
        ExpectFocusAndFrame(window, CMainDlg::IDC_START);  // Enter starts: so says the look
        // CurrentVersion keeps all four reported texts even when column 0 shows ---.
        EXPECT_EQ(window.CurrentVersion(), (VersionTexts{c.device[0], c.device[1], c.device[2], c.device[3]}));
        EXPECT_EQ(ShownCurrentVersion(window), c.shown);
        // The updated column shows the package's version, 1.09, whatever the device reports.
        EXPECT_EQ(FieldText(window, CMainDlg::kUpdatedFieldIds[0]), "1.09");

        // Unplugged again: asked for, version field empty.
        device.Unplug();
        ASSERT_TRUE(WaitUntil([&] { return window.StatusId() == TEXT_CONNECT_DEVICE; }));
        EXPECT_FALSE(window.IsItemEnabled(CMainDlg::IDC_START));
        ExpectFocusAndFrame(window, CMainDlg::IDC_CANCEL);
        EXPECT_EQ(ShownCurrentVersion(window), "");

        test::PressKey(window, test::Key::Escape);  // Esc with Cancel enabled ends the program
        EXPECT_EQ(app_->RunToExit(), 2);
        // Detaching before the next case keeps this case's device off the bus for the next one.
        bus_.Detach(device);
    }
}

// A device that an interrupted update left in update mode, its Normal image
// half written: the window offers the update, and Start completes it without
// asking the device to switch modes first.
TEST_F(MainDlgFlowTest, DeviceLeftInUpdateModeIsOfferedTheUpdateAndStartCompletesIt) {
    sim::DeviceOptions options;
    options.mode = sim::Mode::Update;
    options.versions = {"1.08", "---", "1.02", "1.08"};
    options.delays.leave = Clock::Ms(300);
    // The device is attached before the application starts, so the window first meets it already
    // in update mode.
    sim::SimulatedDevice& device = bus_.Attach(options);

    CMainDlg& window = StartReady();
    EXPECT_EQ(ShownCurrentVersion(window), "---");
    EXPECT_TRUE(window.IsItemEnabled(CMainDlg::IDC_START));
    ExpectFocusAndFrame(window, CMainDlg::IDC_START);

    Click(window, CMainDlg::IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return window.State() == DLG_FINISHED; }));
    ExpectStatus(window, TEXT_UPDATE_SUCCEEDED, false);
    ASSERT_TRUE(WaitUntil([&] { return ShownCurrentVersion(window) == "1.09"; }));
    EXPECT_EQ(device.CurrentMode(), sim::Mode::Normal);
    // Type 0 is skipped. Each type from 1 up must hold the same bytes on the device as in the
    // window's slot.
    for (std::size_t type = 1; type < kImageTypeCount; ++type) {
        EXPECT_TRUE(device.Image(static_cast<int>(type)) == window.Slots()[type].image) << type;
    }
    const std::vector<std::string> log = device.Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("left the bus") != std::string::npos; }),
              1)
        << "one departure: the return to normal mode, no switch into update mode";

    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), 2);
}

TEST_F(MainDlgFlowTest, VersionColumnsOneForEachImageOnlyTheFirstShown) {
    const auto image = [](ImageType type, std::uint32_t body) { return fwbuild::BuildSampleImage(type, body); };
    const struct {
        const char* what;
        std::vector<fwbuild::Bytes> images;
        int columns;
        const char* updatedVersion;
    } cases[] = {
        {"types 1, 2 and 3", {image(1, 1024), image(2, 256), image(3, 4096)}, 3, "1.09"},
        {"no Normal image", {image(2, 256), image(3, 4096)}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        packageBytes_ = fwbuild::BuildPackage(c.images);
        package_ = std::span<const std::uint8_t>(packageBytes_);
        CMainDlg& window = StartAccepted();

        for (std::size_t column = 0; column < 4; ++column) {
            // A column exists only for each image in the package: 3 columns for three images, 2
            // without the Normal image. Beyond that, items are absent, not merely hidden.
            const bool exists = static_cast<int>(column) < c.columns;
            SCOPED_TRACE(column);
            EXPECT_EQ(window.HasItem(CMainDlg::kTypeLabelIds[column]), exists);
            EXPECT_EQ(window.HasItem(CMainDlg::kCurrentFieldIds[column]), exists);
            EXPECT_EQ(window.HasItem(CMainDlg::kUpdatedFieldIds[column]), exists);
            if (!exists) {
                continue;
            }
            EXPECT_FALSE(window.IsItemVisible(CMainDlg::kTypeLabelIds[column]));
            // Only column 0 is visible; every type label and every other column exists but stays
            // hidden.
            EXPECT_EQ(window.IsItemVisible(CMainDlg::kCurrentFieldIds[column]), column == 0);
            EXPECT_EQ(window.IsItemVisible(CMainDlg::kUpdatedFieldIds[column]), column == 0);
            // Every existing updated field holds the same text: 1.09 when the package has a Normal
            // image, empty without one.
            EXPECT_EQ(FieldText(window, CMainDlg::kUpdatedFieldIds[column]), c.updatedVersion);
        }
        // Column 0 takes the place of the hidden patterns.
        EXPECT_FALSE(window.IsItemVisible(CMainDlg::IDC_CURRENT_PATTERN));
        EXPECT_FALSE(window.IsItemVisible(CMainDlg::IDC_UPDATED_PATTERN));
        EXPECT_EQ(window.ItemRect(CMainDlg::kCurrentFieldIds[0]), window.ItemRect(CMainDlg::IDC_CURRENT_PATTERN));
        EXPECT_EQ(window.ItemRect(CMainDlg::kUpdatedFieldIds[0]), window.ItemRect(CMainDlg::IDC_UPDATED_PATTERN));
        // Columns are spaced by the pattern's width plus 10. For example, a 60-wide pattern puts
        // column 1's left edge 70 to the right of column 0's.
        const int pitch = window.ItemRect(CMainDlg::IDC_CURRENT_PATTERN).width + 10;
        EXPECT_EQ(window.ItemRect(CMainDlg::kCurrentFieldIds[1]).left,
                  window.ItemRect(CMainDlg::kCurrentFieldIds[0]).left + pitch);

        Click(window, CMainDlg::IDC_CANCEL);
        EXPECT_EQ(app_->RunToExit(), 2);
    }
}

// The device answers "busy" to the first version request: nothing changes
// until timer 1 fires, then the whole pass runs again.
TEST_F(MainDlgFlowTest, BusyDeviceIsAskedAgainWhenTheTimerFires) {
    sim::SimulatedDevice& device = Plug();
    // Only the first version request is answered busy.
    device.AnswerBusy(1);
    CMainDlg& window = StartAccepted();
    ASSERT_TRUE(WaitUntil([&] { return window.TimerInterval(CMainDlg::kVersionRetryTimer).has_value(); }));
    // The retry timer is set to 1000, and until it fires there is no status, no version and no
    // enabled Start.
    EXPECT_EQ(window.TimerInterval(CMainDlg::kVersionRetryTimer), 1000);
    EXPECT_EQ(window.StatusId(), 0);
    EXPECT_FALSE(window.IsItemEnabled(CMainDlg::IDC_START));
    EXPECT_EQ(window.CurrentVersion(), VersionTexts{});

    // Sending WM_TIMER runs the retry at once instead of waiting out the interval. The whole pass
    // completes within this call, and afterwards the timer is gone.
    window.SendMessage(WM_TIMER, CMainDlg::kVersionRetryTimer);
    EXPECT_EQ(window.StatusId(), kReadyStatus);
    EXPECT_EQ(window.CurrentVersion(), (VersionTexts{"1.08", "1.08", "1.08", "1.08"}));
    EXPECT_TRUE(window.IsItemEnabled(CMainDlg::IDC_START));
    EXPECT_FALSE(window.TimerInterval(CMainDlg::kVersionRetryTimer).has_value());
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), 2);
}

// The device already runs the package's versions.
const std::array<std::string, 4> kUpToDate{"1.08", "1.09", "1.03", "1.09"};

TEST_F(MainDlgFlowTest, StartWhenNotNeededAsksWithCancelPreselected) {
    const sim::SimulatedDevice& device = Plug(kUpToDate);
    CMainDlg& window = StartReady();
    // The request count is taken before Start so that the later check shows asking the question
    // sent nothing to the device.
    const std::uint64_t requestsBefore = Requests(device);

    const WhenModal cancel(test::IsMessageBox, [&](const test::ModalWindow& modal) {
        const test::MessageBoxView& box = *modal.messageBox;
        EXPECT_EQ(box.text, Text(TEXT_NO_UPDATE_NEEDED));
        EXPECT_EQ(box.caption, BuildAppCaption(app_->Language()));
        EXPECT_EQ(box.defaultButton, IDCANCEL);
        EXPECT_EQ(window.OpenBoxId(), TEXT_NO_UPDATE_NEEDED);
        // While the box is open, the window records the box's text id and a nonzero window; once
        // answered, the window value returns to 0.
        EXPECT_NE(window.OpenBoxWindow(), 0u);
        test::AnswerMessageBox(IDCANCEL);
    });
    test::PressKeyOn(window, CMainDlg::IDC_START, test::Key::Enter);  // Enter on the framed Start
    ASSERT_TRUE(cancel.Ran());
    EXPECT_EQ(window.OpenBoxWindow(), 0u);
    EXPECT_EQ(window.State(), DLG_READY);
    EXPECT_FALSE(window.ProgressDialog().WindowExists());
    EXPECT_TRUE(window.IsItemEnabled(CMainDlg::IDC_START));
    ExpectFocusAndFrame(window, CMainDlg::IDC_START);
    EXPECT_EQ(Requests(device), requestsBefore);

    // This time the question is answered OK, which runs the update even though the device already
    // has the package's versions.
    const WhenModal confirm(test::IsMessageBox, [](const test::ModalWindow&) { test::AnswerMessageBox(IDOK); });
    Click(window, CMainDlg::IDC_START);
    ASSERT_TRUE(confirm.Ran());
    // The state is already updating when Click returns, since the box was answered inside that
    // call.
    EXPECT_EQ(window.State(), DLG_UPDATING);
    ASSERT_TRUE(WaitUntil([&] { return window.State() == DLG_FINISHED; }));
    EXPECT_EQ(window.StatusId(), TEXT_UPDATE_SUCCEEDED);
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), 2);
}

TEST_F(MainDlgFlowTest, UnplugWhileTheQuestionIsOpenClosesItAndDisablesStart) {
    sim::SimulatedDevice& device = Plug(kUpToDate);
    CMainDlg& window = StartReady();
    const WhenModal unplug(test::IsMessageBox, [&](const test::ModalWindow&) {
        device.Unplug();
        // The program closes the question itself; if it does not, the test
        // closes it, so that a fault fails the test instead of hanging it.
        const bool closedByTheProgram = WaitUntil([] { return !test::ActiveModal().messageBox; });
        EXPECT_TRUE(closedByTheProgram);
        if (!closedByTheProgram) {
            test::AnswerMessageBox(IDCANCEL);
        }
    });
    Click(window, CMainDlg::IDC_START);  // returns once the box has closed itself
    ASSERT_TRUE(unplug.Ran());

    // No modal remains, and the window is back to ready with the device asked for, as if Start had
    // never been pressed.
    EXPECT_FALSE(test::ActiveModal().Exists());
    EXPECT_EQ(window.State(), DLG_READY);
    EXPECT_FALSE(window.ProgressDialog().WindowExists());
    ExpectStatus(window, TEXT_CONNECT_DEVICE, true);
    EXPECT_FALSE(window.IsItemEnabled(CMainDlg::IDC_START));
    ExpectFocusAndFrame(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(ShownCurrentVersion(window), "");
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), 2);
}

// A whole update as the user sees it, ending in success or in failure.
TEST_F(MainDlgFlowTest, UpdateShowsProgressThenTheResultAndCloseEndsWithTwo) {
    const struct {
        const char* what;
        bool fail;
        int result;
        bool alert;
    } cases[] = {
        {"success", false, TEXT_UPDATE_SUCCEEDED, false},
        {"failure", true, TEXT_UPDATE_FAILED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatedDevice& device = Plug();
        if (c.fail) {
            // A fault on the write command makes this case end with TEXT_UPDATE_FAILED, shown in
            // red.
            device.InjectFault(sim::CODE_FU_WRITEFW, sim::Fault::ErrorStatus);
        }
        CMainDlg& window = StartReady();
        Click(window, CMainDlg::IDC_START);

        // Running: the progress window at the main window's top edge, in front
        // of the disabled main window.
        EXPECT_EQ(window.State(), DLG_UPDATING);
        ExpectStatus(window, TEXT_UPDATING, false);
        // The main window is disabled as a whole, and its two buttons are also disabled one by
        // one.
        EXPECT_FALSE(window.IsWindowEnabled());
        EXPECT_FALSE(window.IsItemEnabled(CMainDlg::IDC_START));
        EXPECT_FALSE(window.IsItemEnabled(CMainDlg::IDC_CANCEL));
        // Neither button has the focus: the default id's button, Cancel, the frame.
        EXPECT_EQ(window.FocusedItemId(), 0);
        EXPECT_EQ(Framed(window), std::vector<int>{CMainDlg::IDC_CANCEL});
        // Blocked, not greyed: the status line and the fields are drawn as usual.
        EXPECT_TRUE(window.IsItemEnabled(CMainDlg::IDC_STATUS));
        EXPECT_TRUE(window.IsItemEnabled(CMainDlg::kCurrentFieldIds[0]));
        EXPECT_FALSE(test::IsDrawnGrey(window, CMainDlg::IDC_STATUS));
        EXPECT_FALSE(test::IsDrawnGrey(window, CMainDlg::kCurrentFieldIds[0]));
        const CFirmUpProgressDlg& progress = window.ProgressDialog();
        ASSERT_TRUE(progress.WindowExists());
        EXPECT_TRUE(progress.IsWindowVisible());
        const Rect progressFrame = progress.GetWindowRect();
        const Rect mainFrame = window.GetWindowRect();
        EXPECT_EQ(progressFrame.top, mainFrame.top);
        // Twice the centres, so that halves of a pixel count.
        EXPECT_LE(std::abs((2 * progressFrame.left + progressFrame.width) - (2 * mainFrame.left + mainFrame.width)), 2);

        // Neither Esc nor the close command interrupts it.
        window.SendMessage(WM_COMMAND, IDCANCEL);
        window.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        test::PressCloseBox(window);
        // None of the three close attempts posts a quit or leaves the updating state.
        EXPECT_FALSE(IsQuitPosted());
        EXPECT_EQ(window.State(), DLG_UPDATING);

        ASSERT_TRUE(WaitUntil([&] { return window.State() == DLG_FINISHED; }));
        // When the update ends, the progress window is destroyed and the main window is enabled
        // again.
        EXPECT_FALSE(progress.WindowExists());
        EXPECT_TRUE(window.IsWindowEnabled());
        ExpectStatus(window, c.result, c.alert);
        // Cancel now reads Close and holds both the focus and the frame.
        EXPECT_EQ(window.GetDlgItemText(CMainDlg::IDC_CANCEL), Text(TEXT_CLOSE));
        ExpectFocusAndFrame(window, CMainDlg::IDC_CANCEL);
        // The updated version is drawn grey.
        EXPECT_FALSE(window.IsItemEnabled(CMainDlg::kUpdatedFieldIds[0]));
        EXPECT_TRUE(test::IsDrawnGrey(window, CMainDlg::kUpdatedFieldIds[0]));

        // The device comes back in normal mode: its version is shown again,
        // the result stays, and Start stays disabled.
        ASSERT_TRUE(WaitUntil([&] { return !ShownCurrentVersion(window).empty(); }));
        EXPECT_EQ(window.StatusId(), c.result);
        EXPECT_FALSE(window.IsItemEnabled(CMainDlg::IDC_START));
        // Only the success case checks the new version and the images; after a failure, the
        // device's contents are not compared.
        if (!c.fail) {
            EXPECT_EQ(ShownCurrentVersion(window), "1.09");
            for (std::size_t type = 1; type < kImageTypeCount; ++type) {
                EXPECT_TRUE(device.Image(static_cast<int>(type)) == window.Slots()[type].image) << type;
            }
        }

        Click(window, CMainDlg::IDC_CANCEL);
        EXPECT_EQ(app_->RunToExit(), 2);
        bus_.Detach(device);
    }
}

TEST_F(MainDlgFlowTest, ClosingTheWindowWhileNoUpdateRunsEndsWithTwo) {
    CMainDlg& window = StartAccepted();
    test::PressCloseBox(window);  // the title-bar button and Alt+F4
    // Closing sets the closing state at once; the exit code comes only from RunToExit.
    EXPECT_EQ(window.State(), DLG_CLOSING);
    EXPECT_EQ(app_->RunToExit(), 2);
}

TEST_F(MainDlgFlowTest, MissingOrUnusablePackageIsFatalWithThree) {
    // A buffer of one repeated byte serves as input in which no image is recognised.
    const fwbuild::Bytes notAnImage(256, 0x5A);
    const struct {
        const char* what;
        std::optional<std::span<const std::uint8_t>> package;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", std::span<const std::uint8_t>()},
        {"no image recognised", std::span<const std::uint8_t>(notAnImage)},
    };
    const sim::SimulatedDevice& device = Plug();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its package and makes new WhenModal objects before creating the
        // application, since both the licence and the error box open inside InitInstance.
        package_ = c.package;
        const WhenModal accept(test::IsLicence, test::AcceptLicence);
        const WhenModal acknowledge(test::IsMessageBox, [&](const test::ModalWindow& modal) {
            EXPECT_EQ(modal.messageBox->text, Text(TEXT_PACKAGE_UNUSABLE));
            // The box must be an error box and carry the application caption.
            EXPECT_TRUE(modal.messageBox->error);
            EXPECT_EQ(modal.messageBox->caption, BuildAppCaption(app_->Language()));
            test::AnswerMessageBox(IDOK);
        });
        app_ = std::make_unique<CUpdaterApp>(AppSetup());
        ASSERT_TRUE(app_->InitInstance());
        EXPECT_TRUE(acknowledge.Ran());
        EXPECT_EQ(app_->MainWindow()->State(), DLG_CLOSING);
        // An unusable package ends with 3, unlike the 2 of every other ending in these tests.
        EXPECT_EQ(app_->RunToExit(), 3);
    }
    // No frame reached the device in any of the three cases.
    EXPECT_EQ(device.GetCounters().framesToDevice, 0u);
}

TEST_F(MainDlgFlowTest, AboutBoxFromTheWindowMenuShowsNameAndVersion) {
    CMainDlg& window = StartAccepted();
    const WhenModal about(test::IsAboutBox, [&](const test::ModalWindow& box) {
        EXPECT_EQ(box.dialog->GetWindowText(), Text(TEXT_ABOUT_CAPTION));
        EXPECT_EQ(box.dialog->GetDlgItemText(1015), "Oskiva FW-Updater  Version 1.01");
        box.dialog->ClickItem(IDOK);
    });
    // The window menu's command reaches the window as WM_SYSCOMMAND and opens the About box.
    window.SendMessage(WM_SYSCOMMAND, CMainDlg::IDM_ABOUTBOX);
    EXPECT_TRUE(about.Ran());

    // F1 stands in for the window menu's entry.
    const WhenModal aboutOnF1(test::IsAboutBox, [](const test::ModalWindow& box) { box.dialog->ClickItem(IDOK); });
    test::Activate(window);
    // The window is activated, and the test waits until it is active so that the F1 key reaches
    // it.
    ASSERT_TRUE(WaitUntil([&] { return test::IsActiveWindow(window); }));
    test::PressKey(window, test::Key::F1);
    EXPECT_TRUE(aboutOnF1.Ran());
    EXPECT_FALSE(IsQuitPosted());
    Click(window, CMainDlg::IDC_CANCEL);
    EXPECT_EQ(app_->RunToExit(), 2);
}

}  // namespace
}  // namespace oskiva
