#include <gtest/gtest.h>

#include <vector>

#include "updater/ui/DialogWindow.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

TEST(DialogUnitsTest, ConvertsWithRounding) {
    const DialogBaseUnits units{7, 15};
    const struct {
        Rect dialogUnits;
        Rect pixels;
    } cases[] = {
        {{0, 0, 4, 8}, {0, 0, 7, 15}},
        {{11, 7, 152, 8}, {19, 13, 266, 15}},   // 19.25, 13.125, 266, 15
        {{2, 4, 1, 1}, {4, 8, 2, 2}},           // 3.5 -> 4, 7.5 -> 8, 1.75, 1.875
        {{171, 131, 1, 3}, {299, 246, 2, 6}},   // 299.25, 245.625
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MapDialogRect(c.dialogUnits, units), c.pixels) << c.dialogUnits.left << "," << c.dialogUnits.top;
    }
}

// A dialog that records what the framework calls.
class RecordingDialog : public DialogWindow {
public:
    using DialogWindow::DialogWindow;

    std::vector<std::string> calls;
    std::optional<Rgb> color;

protected:
    bool OnInitDialog() override {
        calls.push_back("init");
        return true;
    }
    void OnOK() override { calls.push_back("ok"); }
    void OnCancel() override { calls.push_back("cancel"); }
    void OnTimer(int id) override { calls.push_back("timer " + std::to_string(id)); }
    void OnSysCommand(std::uint32_t id, std::intptr_t param) override {
        if (id != SC_CLOSE) {
            calls.push_back("syscommand " + std::to_string(id));
        }
        DialogWindow::OnSysCommand(id, param);
    }
    void OnDestroy() override { calls.push_back(HasItem(1004) ? "destroy with controls" : "destroy"); }
    std::optional<Rgb> OnCtlColor(int id) override { return id == 1004 ? color : std::nullopt; }
};

TEST(DialogWindowTest, BuildsTheTemplateInPixels) {
    RecordingDialog dialog(200, UiLanguage::Japanese);
    ASSERT_TRUE(dialog.Create());
    const DialogBaseUnits& units = dialog.BaseUnits();
    EXPECT_EQ(test::ClientSize(dialog), MapDialogRect({0, 0, 171, 131}, units).Extent());
    EXPECT_EQ(dialog.ItemRect(1004), MapDialogRect({9, 66, 153, 29}, units));
    EXPECT_EQ(dialog.ItemRect(1006), MapDialogRect({112, 110, 50, 14}, units));
    EXPECT_EQ(dialog.GetWindowText(), "***");
    EXPECT_EQ(dialog.GetDlgItemText(1005), "開始(&S)");  // template text id, dialog's language
    EXPECT_EQ(dialog.GetDlgItemText(1021), "(type)");
    EXPECT_FALSE(dialog.IsItemEnabled(1005));
    EXPECT_FALSE(dialog.IsItemVisible(1021));
    EXPECT_EQ(dialog.GetDefID(), 1006);
    EXPECT_EQ(dialog.FramedDefaultId(), 1006);
    EXPECT_FALSE(dialog.HasItem(4711));
    EXPECT_TRUE(dialog.IsWindowVisible());  // the template says visible
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"init"});
    EXPECT_EQ(dialog.FocusedItemId(), 1006);  // first enabled tab stop
}

TEST(DialogWindowTest, CreateFailsForAMissingTemplate) {
    RecordingDialog dialog(999, UiLanguage::English);
    EXPECT_FALSE(dialog.Create());
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_TRUE(dialog.calls.empty());
}

TEST(DialogWindowTest, KeyboardAndCloseFollowTheDialogRules) {
    RecordingDialog dialog(201, UiLanguage::English);  // OK (default), Cancel
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(true);
    constexpr int kRadio = 1002;
    const auto press = [&](int target, test::Key key) {  // a key on the focused control
        dialog.calls.clear();
        test::PressKeyOn(dialog, target, key);
        return dialog.calls;
    };
    using Calls = std::vector<std::string>;
    EXPECT_EQ(press(kRadio, test::Key::Enter), Calls{"ok"});          // default button
    dialog.SetDefID(IDCANCEL);
    EXPECT_EQ(press(kRadio, test::Key::Enter), Calls{"cancel"});
    EXPECT_EQ(press(IDOK, test::Key::Enter), Calls{"ok"});  // the focused push button
    dialog.SetDefID(IDOK);
    dialog.EnableItem(IDOK, false);
    EXPECT_EQ(press(kRadio, test::Key::Enter), Calls{});              // disabled default: nothing
    EXPECT_EQ(press(kRadio, test::Key::Escape), Calls{"cancel"});

    const auto closeBox = [&] {
        dialog.calls.clear();
        test::PressCloseBox(dialog);
        return dialog.calls;
    };
    EXPECT_EQ(closeBox(), Calls{"cancel"});
    dialog.EnableItem(IDCANCEL, false);
    EXPECT_EQ(closeBox(), Calls{});   // a disabled Cancel button keeps the dialog open
    dialog.EnableItem(IDCANCEL, true);
    dialog.EnableWindow(false);
    EXPECT_EQ(closeBox(), Calls{});   // a disabled window cannot be closed
    EXPECT_TRUE(dialog.IsWindowVisible());
}

// The push button that shows the default frame, as a list: none or one.
std::vector<int> FramedButtons(const DialogWindow& dialog) {
    const int framed = dialog.FramedDefaultId();
    return framed != 0 ? std::vector<int>{framed} : std::vector<int>{};
}

void Activate(DialogWindow& dialog) { test::Activate(dialog); }

TEST(DialogWindowTest, DefaultFrameFollowsTheFocus) {
    RecordingDialog dialog(201, UiLanguage::English);  // text, two radio buttons, OK (default), Cancel
    ASSERT_TRUE(dialog.Create());
    Activate(dialog);
    using Ids = std::vector<int>;
    EXPECT_EQ(dialog.FocusedItemId(), 1001);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDOK});       // not a button: the template's default
    dialog.GotoDlgCtrl(IDCANCEL);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDCANCEL});   // the focused push button
    dialog.GotoDlgCtrl(1002);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDOK});       // back to the default id
    dialog.SetDefID(IDCANCEL);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDCANCEL});
    dialog.GotoDlgCtrl(IDOK);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDOK});

    // Focus moved by the user: Tab from OK to Cancel, then round to the text.
    test::PressKeyOn(dialog, IDOK, test::Key::Tab);
    EXPECT_EQ(dialog.FocusedItemId(), IDCANCEL);
    dialog.SetDefID(IDOK);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDCANCEL});   // the focused button keeps it
    test::PressKeyOn(dialog, IDCANCEL, test::Key::Tab);
    EXPECT_EQ(dialog.FocusedItemId(), 1001);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDOK});
    // The focused button disabled: the focus moves on, the frame with it.
    dialog.GotoDlgCtrl(IDCANCEL);
    dialog.EnableItem(IDCANCEL, false);
    EXPECT_NE(dialog.FocusedItemId(), IDCANCEL);
    EXPECT_EQ(FramedButtons(dialog), Ids{IDOK});
}

// A disabled window ignores the user but draws its controls as they are;
// only a control disabled on its own is grey.
TEST(DialogWindowTest, DisabledWindowTakesNoInputAndKeepsItsLook) {
    RecordingDialog dialog(200, UiLanguage::English);
    std::vector<std::string> clicks;
    dialog.MapCommand(1005, [&] { clicks.push_back("start"); });
    ASSERT_TRUE(dialog.Create());
    dialog.AppendSystemMenuEntry(0x0010, "About", ShortcutKey::F1);
    Activate(dialog);
    dialog.EnableItem(1005, true);
    dialog.EnableItem(1010, false);
    dialog.GotoDlgCtrl(1005);

    dialog.EnableWindow(false);
    EXPECT_FALSE(dialog.IsWindowEnabled());
    dialog.calls.clear();
    test::MouseClick(dialog, 1005);
    test::PressKey(dialog, test::Key::Space);
    test::PressKey(dialog, test::Key::Enter);
    test::PressKey(dialog, test::Key::Escape);
    test::PressKey(dialog, test::Key::F1);
    test::PressCloseBox(dialog);
    dialog.ClickItem(1005);
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(dialog.calls.empty());
    for (const int id : {1000, 1004, 1005, 1006}) {
        EXPECT_TRUE(dialog.IsItemEnabled(id)) << id;  // drawn as it is
        EXPECT_FALSE(test::IsDrawnGrey(dialog, id)) << id;
    }
    EXPECT_FALSE(dialog.IsItemEnabled(1010));
    EXPECT_TRUE(test::IsDrawnGrey(dialog, 1010));

    dialog.EnableWindow(true);
    test::MouseClick(dialog, 1005);
    test::PressKey(dialog, test::Key::F1);
    EXPECT_EQ(clicks, std::vector<std::string>{"start"});
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"syscommand 16"});
}

// Template 200 in pixels: the label 1019 and, on its row, the field 1009.
TEST(DialogWindowTest, StaticTextGrowsIntoFreeSpaceThenMovesTheControlsAfterIt) {
    RecordingDialog dialog(200, UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    const DialogBaseUnits& units = dialog.BaseUnits();
    const Rect label = MapDialogRect({11, 34, 57, 8}, units);
    const Rect field = MapDialogRect({75, 33, 32, 10}, units);
    const int margin = MapDialogRect({164, 0, 0, 0}, units).left;  // 7 units from the right edge
    const std::string longer = "Version now running";
    const int needed = test::TextWidth(dialog, 1019, longer);
    ASSERT_GT(needed, field.left - label.left);   // more than the free space
    ASSERT_LE(needed, margin - field.width - label.left);  // less than moving the field allows

    // Into the free space up to the field (wrapped, it takes a second line
    // if there is room below); the rest is what the field must make room for.
    dialog.SetDlgItemText(1019, longer);
    EXPECT_EQ(dialog.ItemRect(1019).TopLeft(), label.TopLeft());
    EXPECT_EQ(dialog.ItemRect(1019).Right(), field.left);
    EXPECT_EQ(dialog.FitItemText(1019), needed - (field.left - label.left));

    constexpr int kLabels[] = {1019, 1020};
    constexpr int kFollowers[] = {1009, 1010, 1021};
    dialog.FitTextsMovingFollowers(kLabels, kFollowers);
    const int moved = needed - (field.left - label.left);
    EXPECT_EQ(dialog.ItemRect(1009), field.Translated({moved, 0}));
    EXPECT_EQ(dialog.ItemRect(1010), MapDialogRect({75, 49, 32, 10}, units).Translated({moved, 0}));
    EXPECT_EQ(dialog.ItemRect(1019), (Rect{label.left, label.top, needed, label.height}));
    EXPECT_EQ(dialog.FitItemText(1019), 0);
    EXPECT_EQ(test::ClientSize(dialog), MapDialogRect({0, 0, 171, 131}, units).Extent());

    // Far too long: the followers stop at the margin, the label at them.
    dialog.SetDlgItemText(1019, longer + longer + longer);
    dialog.FitTextsMovingFollowers(kLabels, kFollowers);
    EXPECT_EQ(dialog.ItemRect(1009).Right(), margin);
    EXPECT_EQ(dialog.ItemRect(1019).Right(), dialog.ItemRect(1009).left);
    EXPECT_GT(dialog.FitItemText(1019), 0);

    // A short text gives the space back.
    dialog.SetDlgItemText(1019, "Now");
    EXPECT_EQ(dialog.ItemRect(1019).Extent(), label.Extent());
}

TEST(DialogWindowTest, TallerTextGrowsDownToTheNextControlOnly) {
    RecordingDialog dialog(200, UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    const DialogBaseUnits& units = dialog.BaseUnits();
    const Rect status = MapDialogRect({9, 66, 153, 29}, units);  // three lines; the buttons below at 110
    dialog.SetDlgItemText(1004, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    const int buttonsTop = MapDialogRect({0, 110, 0, 0}, units).top;
    EXPECT_EQ(dialog.ItemRect(1004), (Rect{status.left, status.top, status.width, buttonsTop - status.top}));
    dialog.SetDlgItemText(1004, "1\r\n2");
    EXPECT_EQ(dialog.ItemRect(1004), status);
}

TEST(DialogWindowTest, MappedHandlersTakePrecedence) {
    RecordingDialog dialog(201, UiLanguage::English);
    std::vector<std::string> mapped;
    dialog.MapCommand(IDOK, [&] { mapped.push_back("mapped ok"); });
    dialog.MapCommand(1002, [&] { mapped.push_back("accept"); });
    dialog.MapMessage(WM_APP + 9, [&](std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
        return static_cast<std::intptr_t>(w) + l;
    });
    ASSERT_TRUE(dialog.Create());
    dialog.ClickItem(1002);
    dialog.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(mapped, (std::vector<std::string>{"accept", "mapped ok"}));
    EXPECT_EQ(dialog.SendMessage(WM_APP + 9, 40, 2), 42);
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"init"});
    EXPECT_TRUE(dialog.IsItemChecked(1002));  // a click checks a radio button
    EXPECT_FALSE(dialog.IsItemChecked(1003));
}

TEST(DialogWindowTest, TimerIsSetRestartedAndKilled) {
    RecordingDialog dialog(202, UiLanguage::English);
    EXPECT_FALSE(dialog.SetTimer(1, 1000));  // no window yet
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(dialog.SetTimer(1, 1000));
    EXPECT_TRUE(dialog.SetTimer(1, 500));
    EXPECT_EQ(dialog.TimerInterval(1), 500);
    dialog.SendMessage(WM_TIMER, 1);
    EXPECT_EQ(dialog.calls.back(), "timer 1");
    EXPECT_TRUE(dialog.KillTimer(1));
    EXPECT_FALSE(dialog.KillTimer(1));
    EXPECT_FALSE(dialog.TimerInterval(1));
}

TEST(DialogWindowTest, ZeroTimerFiresThroughTheEventLoop) {
    RecordingDialog dialog(202, UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    dialog.SetTimer(1, 0);  // the platform may round it up to its shortest interval
    EXPECT_TRUE(test::WaitUntil([&] { return dialog.calls.back() == "timer 1"; }));
    dialog.KillTimer(1);
}

TEST(DialogWindowTest, CtlColorDecidesTheStaticTextColour) {
    RecordingDialog dialog(200, UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    constexpr Rgb kRed{255, 0, 0};
    dialog.color = kRed;
    dialog.SetDlgItemText(1004, "status");  // a new text asks again
    EXPECT_EQ(dialog.ItemTextColor(1004), kRed);
    dialog.color.reset();
    dialog.InvalidateItem(1004);
    EXPECT_EQ(dialog.ItemTextColor(1004), std::nullopt);
    dialog.color = kRed;
    test::Paint(dialog);  // and so does every paint
    EXPECT_EQ(dialog.ItemTextColor(1004), kRed);
}

TEST(DialogWindowTest, BoldIsTheControlsOwnFontMadeBolder) {
    RecordingDialog dialog(200, UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    const int normalWidth = test::TextWidth(dialog, 1004, "Connect the device");
    EXPECT_FALSE(dialog.IsItemBold(1004));
    dialog.SetItemBold(1004, true);
    EXPECT_TRUE(dialog.IsItemBold(1004));
    EXPECT_FALSE(dialog.IsItemBold(1000));  // the others keep theirs
    dialog.SetItemBold(1004, false);
    EXPECT_FALSE(dialog.IsItemBold(1004));
    EXPECT_EQ(test::TextWidth(dialog, 1004, "Connect the device"), normalWidth);
}

TEST(DialogWindowTest, ControlsCreatedLikeAPattern) {
    RecordingDialog dialog(200, UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    dialog.SetItemBold(1021, true);
    const Rect rect = dialog.ItemRect(1021).Translated({60, 0});
    ASSERT_TRUE(dialog.CreateControlLike(1021, 1022, rect));
    EXPECT_TRUE(dialog.HasItem(1022));
    EXPECT_EQ(dialog.ItemIds().back(), 1022);
    EXPECT_EQ(dialog.ItemRect(1022), rect);
    EXPECT_TRUE(dialog.IsItemBold(1022));      // the pattern's font
    EXPECT_FALSE(dialog.IsItemVisible(1022));  // the pattern is hidden
    EXPECT_EQ(dialog.GetDlgItemText(1022), "");
    EXPECT_FALSE(dialog.CreateControlLike(1021, 1022, rect));  // id taken
    EXPECT_FALSE(dialog.CreateControlLike(4711, 1023, rect));  // no pattern
    dialog.DestroyItem(1022);
    EXPECT_FALSE(dialog.HasItem(1022));
}

TEST(DialogWindowTest, DestroyRunsOnDestroyFirstAndAllowsANewWindow) {
    RecordingDialog dialog(200, UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    EXPECT_FALSE(dialog.Create());  // exists already
    const WindowHandle first = dialog.Handle();
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.calls.back(), "destroy with controls");
    EXPECT_FALSE(dialog.WindowExists());
    EXPECT_EQ(dialog.Handle(), 0u);
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(dialog.Create());
    EXPECT_NE(dialog.Handle(), first);  // handles are never reused
}

TEST(DialogWindowTest, SystemMenuEntryOnItsKeySendsTheCommand) {
    class MenuDialog : public DialogWindow {
    public:
        MenuDialog() : DialogWindow(200, UiLanguage::English) {}
        std::vector<std::uint32_t> commands;

    protected:
        bool OnInitDialog() override {
            AppendSystemMenuEntry(0x0010, LoadUiString(501), ShortcutKey::F1);
            return true;
        }
        void OnSysCommand(std::uint32_t id, std::intptr_t param) override {
            commands.push_back(id);
            DialogWindow::OnSysCommand(id, param);
        }
    } dialog;
    ASSERT_TRUE(dialog.Create());
    test::Activate(dialog);
    test::PressKey(dialog, test::Key::F1);
    EXPECT_EQ(dialog.commands, std::vector<std::uint32_t>{0x0010});
}

TEST(DialogWindowTest, ModalDialogReturnsTheEndCode) {
    RecordingDialog dialog(100, UiLanguage::English);
    const int result = test::RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.IsWindowVisible());
        EXPECT_TRUE(test::IsShownModal(dialog));
        dialog.EndDialog(7);
    });
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(dialog.WindowExists());
}

}  // namespace
}  // namespace oskiva
