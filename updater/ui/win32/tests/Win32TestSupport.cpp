/*
 * Prepares what the program prepares at start, for the Win32 tests. A googletest global
 * environment creates the UiApplication and registers a plain window class before any test, and
 * destroys the application after all tests. DisplayAvailable probes once whether a window can be
 * created. EnglishTemplateBytes builds a template with English texts. MessageWindow is a hidden
 * popup that hands messages from WM_APP upward to a handler.
 */
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include "updater/ui/win32/tests/Win32TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "updater/app/UiStrings.h"
#include "updater/ui/DialogTemplateEx.h"
#include "updater/ui/UiApplication.h"

namespace oskiva::test {

namespace {

constexpr wchar_t kWindowClass[] = L"OskivaTestMessageWindow";

class Win32ApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // UiApplication gets argc 0 and a one-element argv holding only nullptr.
        application_ = std::make_unique<UiApplication>(argc_, argv_);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 0;
    char* argv_[1] = {nullptr};
    std::unique_ptr<UiApplication> application_;
};

// Registered during static initialisation, so it is in place before the tests run; googletest owns
// and deletes the environment.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Win32ApplicationEnvironment);

}  // namespace

bool DisplayAvailable() {
    // Computed once per process: a 1x1 popup that can be created means there is a desktop for the
    // tests' windows.
    static const bool available = [] {
        const HWND probe = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
        if (probe != nullptr) DestroyWindow(probe);
        return probe != nullptr;
    }();
    return available;
}

std::vector<std::uint8_t> EnglishTemplateBytes(int templateId) {
    const auto dialog = DialogTemplate::Load(templateId);
    if (!dialog) return {};
    // The texts are always English, whatever the system's language, so tests can compare with
    // fixed strings.
    const auto bytes = BuildDialogTemplateEx(*dialog, [](int id) { return LoadUiString(UiLanguage::English, id); });
    // Empty when loading or building fails, which RealDialog reads as no dialog.
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

MessageWindow::MessageWindow(Handler handler) : handler_(std::move(handler)) {
    window_ = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    // The object pointer is stored before the procedure is swapped in, so Procedure finds self on
    // every message it receives. Messages sent during creation went to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageWindow::Procedure));
}

MessageWindow::~MessageWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK MessageWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages below WM_APP, and any that arrive with no object pointer, get the default handling.
    if (self != nullptr && message >= WM_APP) {
        self->handler_(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace oskiva::test
