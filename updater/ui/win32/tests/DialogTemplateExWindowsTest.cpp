/*
 * Checks that the dialog templates become real Win32 dialogs with the expected controls.
 * RealDialog builds a template's bytes with English texts and creates a modeless dialog from them.
 * The dialog's procedure only answers WM_INITDIALOG. The tests then read each control's class,
 * visibility, enabled state, text, font and progress range back from the platform. The last test
 * checks the dialog and manifest resources linked into the program itself. Each test skips itself
 * when no display is available.
 */
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "updater/ui/DialogTemplate.h"
#include "updater/ui/win32/tests/Win32TestSupport.h"

namespace oskiva {
namespace {

// The bool becomes 1 for WM_INITDIALOG, so the dialog manager sets the first focus itself; every
// other message gets 0, so the default dialog handling applies.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class RealDialog {
public:
    // When the template does not load or builds no bytes, window_ stays nullptr, and each test's
    // ASSERT_NE on Window() stops it before any control is looked up.
    explicit RealDialog(int templateId) {
        const auto dialog = DialogTemplate::Load(templateId);
        const auto bytes = test::EnglishTemplateBytes(templateId);
        if (!dialog || bytes.empty()) return;
        template_ = *dialog;
        // No owner, so the dialog is top-level. The call is modeless: it returns once the window
        // and its controls exist, with no message loop running.
        window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), test::AsDialogTemplate(bytes), nullptr,
                                             PlainDialog, 0);
    }
    ~RealDialog() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    RealDialog(const RealDialog&) = delete;
    RealDialog& operator=(const RealDialog&) = delete;

    HWND Window() const { return window_; }
    HWND Item(int id) const { return GetDlgItem(window_, id); }
    const DialogTemplate& Template() const { return template_; }

private:
    DialogTemplate template_;
    HWND window_ = nullptr;
};

// Icon controls are Static windows and radio buttons are Button windows. An unknown value gives an
// empty name, which never matches, so the check fails.
const wchar_t* ExpectedClassName(ControlClass controlClass) {
    switch (controlClass) {
        case ControlClass::Static:
        case ControlClass::Icon:
            return L"Static";
        case ControlClass::Button:
        case ControlClass::Radio:
            return L"Button";
        case ControlClass::RichEdit:
            return L"RichEdit20W";
        case ControlClass::Progress:
            return L"msctls_progress32";
    }
    return L"";
}

// lfWeight of the font the control draws with; if the call returns no font handle, GetObjectW
// fills nothing and the zeroed LOGFONT gives 0.
LONG FontWeight(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfWeight;
}

// Win32 class names ignore case, hence _wcsicmp. A control counts as visible only when it lacks
// STYLE_HIDDEN and the dialog itself carries DIALOG_VISIBLE, because IsWindowVisible also needs
// the parent shown.
TEST(DialogTemplateExWindowsTest, EveryControlExistsWithItsIdClassAndText) {
    OSKIVA_REQUIRE_DISPLAY();
    for (const int templateId : {100, 200, 201, 202}) {
        const RealDialog dialog(templateId);
        ASSERT_NE(dialog.Window(), nullptr) << templateId;
        for (const ControlTemplate& control : dialog.Template().controls) {
            const HWND item = dialog.Item(control.id);
            ASSERT_NE(item, nullptr) << templateId << "/" << control.id;
            wchar_t className[64] = {};
            GetClassNameW(item, className, 64);
            EXPECT_EQ(_wcsicmp(className, ExpectedClassName(control.controlClass)), 0)
                << templateId << "/" << control.id;
            EXPECT_EQ(IsWindowVisible(item) != FALSE,
                      !control.Has(STYLE_HIDDEN) && dialog.Template().Has(DIALOG_VISIBLE))
                << control.id;
            EXPECT_EQ(IsWindowEnabled(item) != FALSE, !control.Has(STYLE_DISABLED)) << control.id;
        }
    }
}

TEST(DialogTemplateExWindowsTest, TextsDefaultButtonBoldFontAndProgressRange) {
    OSKIVA_REQUIRE_DISPLAY();
    const RealDialog main(200);
    ASSERT_NE(main.Window(), nullptr);
    wchar_t text[64] = {};
    GetDlgItemTextW(main.Window(), 1005, text, 64);
    EXPECT_STREQ(text, L"&Start");
    GetDlgItemTextW(main.Window(), 1021, text, 64);
    EXPECT_STREQ(text, L"(type)");
    // The low word of DM_GETDEFID's result is the id of the default push button.
    EXPECT_EQ(LOWORD(SendMessageW(main.Window(), DM_GETDEFID, 0, 0)), 1006);

    // Bold is the control's own font with its weight raised by 300.
    const HWND label = main.Item(1019);
    ASSERT_EQ(FontWeight(label), 400);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), sizeof font, &font);
    // The weight goes from 400, the normal weight, to 400 + 300 = 700, the bold weight.
    font.lfWeight += 300;
    const HFONT bold = CreateFontIndirectW(&font);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
    EXPECT_EQ(FontWeight(label), 700);

    const RealDialog progress(202);
    const HWND bar = progress.Item(1007);
    ASSERT_NE(bar, nullptr);
    // PBM_SETRANGE32 takes the low end in wParam and the high end in lParam; PBM_GETRANGE reads
    // both back into the PBRANGE.
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    PBRANGE range{};
    SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    SendMessageW(bar, PBM_SETPOS, 40, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 40);
    DeleteObject(bold);
}

// The raw bytes of a resource in the program's own module; an empty string when it is not found or
// cannot be locked.
std::string ResourceText(int id, const wchar_t* type) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    return bytes != nullptr ? std::string(bytes, SizeofResource(nullptr, found)) : std::string();
}

TEST(DialogTemplateExWindowsTest, TheProgramCarriesTheDialogsAndTheManifestAsResources) {
    OSKIVA_REQUIRE_DISPLAY();
    for (const int templateId : {100, 200, 201, 202}) {
        // Resource type 5 is the standard dialog type (RT_DIALOG).
        EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5)), nullptr) << templateId;
    }
    // This dialog comes from the linked resource, not from built bytes, so the expected "Cancel"
    // shows that the resource carries the English texts.
    const HWND main = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(200), nullptr, PlainDialog, 0);
    ASSERT_NE(main, nullptr);
    wchar_t text[64] = {};
    GetDlgItemTextW(main, 1006, text, 64);
    EXPECT_STREQ(text, L"Cancel");
    DestroyWindow(main);

    // Resource type 24 is the standard manifest type (RT_MANIFEST); each setting is found as a
    // plain substring of its text.
    const std::string manifest = ResourceText(1, MAKEINTRESOURCEW(24));
    for (const char* setting : {"Microsoft.Windows.Common-Controls", "asInvoker", "PerMonitorV2", "true/pm"}) {
        EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
    }
}

}  // namespace
}  // namespace oskiva
