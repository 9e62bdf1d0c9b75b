// The X11 session of the window tests that need a real X server and window
// manager: a private Xvfb on a display number it picks itself, openbox on it,
// and the application on Qt's xcb platform. When Xvfb or openbox is not
// installed the tests skip with the reason; nothing is started then.
#pragma once

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace oskiva::test {

// Empty when the session runs; else why the X11 tests cannot run here.
const std::string& X11Unavailable();

// The frame the window manager put around a top-level window, in root
// coordinates, as the X server has it; the window's own rectangle while it
// has no frame.
QRect X11FrameRect(const QWidget& window);

// The 32-bit values of a property of the window; empty when it has none.
std::vector<std::uint32_t> X11Property(const QWidget& window, const char* name);

}  // namespace oskiva::test

// Skips the current test, with the reason, when there is no X11 session.
#define OSKIVA_SKIP_WITHOUT_X11()                                              \
    do {                                                                       \
        if (!::oskiva::test::X11Unavailable().empty()) {                       \
            GTEST_SKIP() << ::oskiva::test::X11Unavailable();                  \
        }                                                                      \
    } while (false)
