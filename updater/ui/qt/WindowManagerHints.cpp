/*
 * Builds the Motif window-manager hints a dialog template calls for and writes them onto the
 * dialog's X11 window as the _MOTIF_WM_HINTS property. MotifWmHintsFor only maps template style
 * flags to function and decoration bits. ApplyWindowManagerHints takes the X11 connection from Qt,
 * interns the atom, and replaces the property. It returns without effect when Qt is not on X11 or
 * the atom request yields no reply.
 */
#include "updater/ui/qt/WindowManagerHints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace oskiva {

namespace {

// Frees xcb replies, which libxcb allocates with malloc.
struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};

}  // namespace

MotifWmHints MotifWmHintsFor(const DialogTemplate& dialog) {
    MotifWmHints hints;
    hints.flags = MotifWmHints::FLAG_FUNCTIONS | MotifWmHints::FLAG_DECORATIONS;
    // Resize, minimise and maximise bits are never set; e.g. a template with a caption but no
    // window menu gives functions MOVE and decorations BORDER | TITLE.
    hints.functions = MotifWmHints::FUNC_MOVE;
    hints.decorations = MotifWmHints::DECOR_BORDER;
    if (dialog.Has(DIALOG_CAPTION)) {
        hints.decorations |= MotifWmHints::DECOR_TITLE;
    }
    if (dialog.Has(DIALOG_SYSMENU)) {
        hints.functions |= MotifWmHints::FUNC_CLOSE;
        hints.decorations |= MotifWmHints::DECOR_MENU;
    }
    return hints;
}

void ApplyWindowManagerHints(QWidget* window, const DialogTemplate& dialog) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    constexpr std::string_view kAtomName = "_MOTIF_WM_HINTS";
    // only_if_exists is 0, so the server creates the atom if it lacks it; the reply is waited for
    // before going on.
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, kAtomName.size(), kAtomName.data()), nullptr));
    if (atom == nullptr) {
        return;
    }
    const MotifWmHints hints = MotifWmHintsFor(dialog);
    // flags, functions, decorations, input mode, status
    const std::uint32_t values[] = {hints.flags, hints.functions, hints.decorations, 0, 0};
    // Qt writes its own hints when it makes the native window; these replace them.
    const auto nativeWindow = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, nativeWindow, atom->atom, atom->atom, 32,
                        std::size(values), values);
    // Flushes so the request is sent to the server now rather than whenever the connection next
    // flushes.
    xcb_flush(connection);
}

}  // namespace oskiva
