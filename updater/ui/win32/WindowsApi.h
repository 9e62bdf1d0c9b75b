// What the Win32 backend's .cpp files add to <windows.h>: the macros taken
// back that share a name with the framework's own constants and functions
// (updater/control/Messages.h, updater/ui/WinDefs.h, updater/ui/DialogWindow.h),
// and the conversions between the framework's texts and handles and the
// platform's. Each such .cpp includes <windows.h> and <commctrl.h> itself and
// this header right after them, before any other header of ours, so that no
// macro renames a declaration of ours; the framework's constants carry the
// same values as the platform's.
#pragma once

#if !defined(_WINDOWS_) && !defined(_INC_WINDOWS)
#error "include <windows.h> and <commctrl.h> before updater/ui/win32/WindowsApi.h"
#endif

#undef PostMessage
#undef SendMessage
#undef WM_APP
#undef WM_QUIT
#undef WM_CLOSE
#undef WM_COMMAND
#undef WM_SYSCOMMAND
#undef WM_TIMER
#undef SC_CLOSE
#undef IDOK
#undef IDCANCEL
// Names of DialogWindow's members (the wide-character calls are used by name).
#undef SetWindowText
#undef GetWindowText
#undef SetDlgItemText
#undef GetDlgItemText

#include <string>
#include <string_view>

#include "updater/control/Messages.h"
#include "updater/ui/Utf16.h"
#include "updater/ui/WinDefs.h"

namespace oskiva {

// The platform's wide-character text of a UTF-8 text, and back.
inline std::wstring WideText(std::string_view utf8) {
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    return {utf16.begin(), utf16.end()};
}
inline std::string Utf8Text(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// Line breaks: the framework's texts may break lines with "\n" or "\r\n";
// an edit control breaks only at "\r\n", every other control at either.
inline std::string WithLineFeeds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
    }
    return result;
}
inline std::string WithCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : WithLineFeeds(text)) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

inline HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
inline WindowHandle ToWindowHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

}  // namespace oskiva
