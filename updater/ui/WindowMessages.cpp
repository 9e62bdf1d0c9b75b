#include "updater/ui/WindowMessages.h"

namespace oskiva {

bool WindowMessagePoster::PostMessage(WindowHandle window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam) {
    return PostWindowMessage(window, message, wParam, lParam);
}

}  // namespace oskiva
