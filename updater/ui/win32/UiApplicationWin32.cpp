// On Win32 the windows need the common controls' classes (the progress bar)
// registered and the rich edit control's library loaded (the licence text);
// the command line is not read.
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include "updater/ui/UiApplication.h"

namespace oskiva {

struct UiApplication::State {
    HMODULE richEdit = nullptr;
};

UiApplication::UiApplication(int& /*argc*/, char** /*argv*/) : state_(std::make_unique<State>()) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The library that registers the templates' rich edit class, RichEdit20W.
    state_->richEdit = LoadLibraryW(L"riched20.dll");
}

UiApplication::~UiApplication() {
    if (state_->richEdit != nullptr) FreeLibrary(state_->richEdit);
}

// Explorer finds a program's icon in the program itself.
void UiApplication::SetDesktopName(const char* /*desktopName*/) {}

}  // namespace oskiva
