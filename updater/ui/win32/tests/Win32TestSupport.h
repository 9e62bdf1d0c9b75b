// What the Win32 window tests share: the application object for the whole
// run, a check for a display, the dialogs' binary templates, and a plain window that hands the messages of
// the application's range (WM_APP and above) to a function.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "updater/ui/win32/WindowsApi.h"

namespace oskiva::test {

// Skips the calling test when no window can be made (Wine without a display).
#define OSKIVA_REQUIRE_DISPLAY()                                                \
    do {                                                                        \
        if (!::oskiva::test::DisplayAvailable()) GTEST_SKIP() << "no display";  \
    } while (false)

bool DisplayAvailable();

// The binary template of embedded dialog `templateId` with the English texts;
// empty when it cannot be made.
std::vector<std::uint8_t> EnglishTemplateBytes(int templateId);
inline LPCDLGTEMPLATEW AsDialogTemplate(const std::vector<std::uint8_t>& bytes) {
    return reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data());
}

class MessageWindow {
public:
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Window() const { return window_; }
    WindowHandle Handle() const { return ToWindowHandle(window_); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Handler handler_;
    HWND window_ = nullptr;
};

// Messages of the tests' own, above the application's.
inline constexpr UINT kTestMessage = WM_APP + 100;

}  // namespace oskiva::test
