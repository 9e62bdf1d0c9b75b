// What a dialog's window asks of the window manager: the functions and
// decorations its template has, and no others. A dialog template knows a
// caption, a window menu with its close box, and a fixed size; it has no
// minimise or maximise box and cannot be resized. On X11 the request is the
// window's _MOTIF_WM_HINTS property, which Qt alone would leave partly unset.
#pragma once

#include <QWidget>
#include <cstdint>

#include "updater/ui/DialogTemplate.h"

namespace oskiva {

// The five 32-bit values of _MOTIF_WM_HINTS that matter, as the X11 window
// managers read them.
struct MotifWmHints {
    enum Flags : std::uint32_t { FLAG_FUNCTIONS = 1u << 0, FLAG_DECORATIONS = 1u << 1 };
    enum Functions : std::uint32_t {
        FUNC_RESIZE = 1u << 1,
        FUNC_MOVE = 1u << 2,
        FUNC_MINIMIZE = 1u << 3,
        FUNC_MAXIMIZE = 1u << 4,
        FUNC_CLOSE = 1u << 5,
    };
    enum Decorations : std::uint32_t {
        DECOR_BORDER = 1u << 1,
        DECOR_RESIZEH = 1u << 2,
        DECOR_TITLE = 1u << 3,
        DECOR_MENU = 1u << 4,
        DECOR_MINIMIZE = 1u << 5,
        DECOR_MAXIMIZE = 1u << 6,
    };

    std::uint32_t flags = 0;
    std::uint32_t functions = 0;
    std::uint32_t decorations = 0;

    bool operator==(const MotifWmHints&) const = default;
};

// Move always; close with a window menu. A border always, a title with a
// caption, the menu with a window menu.
MotifWmHints MotifWmHintsFor(const DialogTemplate& dialog);

// Sets the hints on the native window of `window` (made now if it does not
// exist yet) before it is shown, on X11; nothing on other platforms.
void ApplyWindowManagerHints(QWidget* window, const DialogTemplate& dialog);

}  // namespace oskiva
