/*
 * Sets up, once for the whole test run, a private Xvfb server with openbox on it and the
 * application on Qt's xcb platform, and offers helpers that query that server about the
 * application's windows. A global test environment starts the server, learns its display number
 * through a pipe, waits until the window manager announces itself on the root window, then creates
 * the application; teardown goes in reverse. The shared reason starts non-empty and is cleared
 * only after every step succeeds.
 */
#include "updater/ui/tests/qt/X11Session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "updater/ui/UiApplication.h"

namespace oskiva::test {

namespace {

// Bounds for the server and the window manager to come up: guards against
// hangs, far above what either takes.
constexpr int kStartBoundMs = 15000;
constexpr auto kWmPollInterval = std::chrono::milliseconds(20);

// xcb allocates each reply with malloc and leaves freeing it to the caller; ReplyPtr frees it
// however the function returns.
struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

std::string& UnavailableReason() {
    // The reason holds until SetUp clears it, so a run where the environment did not start counts
    // as unavailable.
    static std::string reason = "the X11 session was not started";
    return reason;
}

bool OnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((dir + "/" + std::string(program)).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Starts `argv` with standard output and error discarded; it ends with this
// process at the latest. `keepFd` is handed down as descriptor 3.
pid_t Spawn(std::vector<std::string> argv, int keepFd = -1) {
    // fork gives the parent the child's pid, or -1 on failure, and the parent returns at once;
    // only the child runs the rest.
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    // The child gets SIGTERM when this process dies, so no server or window manager outlives a
    // crashed run.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // dup2 leaves the copy without close-on-exec, so descriptor 3 survives exec even though the
    // pipe was opened with O_CLOEXEC.
    if (keepFd >= 0) {
        dup2(keepFd, 3);
    }
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void Stop(pid_t& child) {
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        child = -1;
    }
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
    // only_if_exists 0 creates the atom when the server lacks it; a failed request gives
    // XCB_ATOM_NONE.
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> PropertyValues(xcb_connection_t* connection, xcb_window_t window, std::string_view name) {
    // Asks for up to 64 four-byte units of any type; the value length comes back in bytes, hence
    // the division by 4.
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, Atom(connection, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// A window manager that follows the desktop conventions names itself on the
// root window once it manages windows.
bool WaitForWindowManager(const std::string& display) {
    // xcb_connect returns a connection object even on failure, and that object must still be
    // disconnected; hence the error check and the unconditional disconnect.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool ready = false;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            // At most about 750 polls: 15000 ms over 20 ms intervals, plus the time each request
            // takes.
            ready = !PropertyValues(connection, root, "_NET_SUPPORTING_WM_CHECK").empty();
            if (!ready) {
                std::this_thread::sleep_for(kWmPollInterval);
            }
        }
    }
    xcb_disconnect(connection);
    return ready;
}

// The display number Xvfb writes once it accepts connections.
std::optional<int> ReadDisplayNumber(int fd) {
    std::string text;
    pollfd wait{fd, POLLIN, 0};
    char buffer[16];
    // Each poll waits up to 15 s for more output; reading stops at the first newline, at end of
    // file or on error.
    while (text.find('\n') == std::string::npos && poll(&wait, 1, kStartBoundMs) == 1) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (text.find('\n') == std::string::npos) {
        return std::nullopt;
    }
    return std::atoi(text.c_str());
}

class X11SessionEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox"}) {
            // A missing program only records the reason and returns: no server, window manager or
            // application is started.
            if (!OnPath(program)) {
                UnavailableReason() = std::string(program) +
                                      " is not installed: the tests on a real X server are skipped "
                                      "(install xvfb and openbox to run them)";
                return;
            }
        }
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        // -displayfd: Xvfb takes the first free display number itself.
        server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, pipeFds[1]);
        // The parent closes its write end so that the read sees end of file, not a wait, if Xvfb
        // exits without writing.
        close(pipeFds[1]);
        const std::optional<int> number = ReadDisplayNumber(pipeFds[0]);
        close(pipeFds[0]);
        ASSERT_TRUE(number.has_value()) << "Xvfb did not start";
        const std::string display = ":" + std::to_string(*number);
        setenv("DISPLAY", display.c_str(), 1);
        // Overrides the offscreen default that the Qt test driver sets, because that setenv keeps
        // an existing value while this one replaces it; both must come before the application is
        // created.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        windowManager_ = Spawn({"openbox", "--sm-disable"});
        ASSERT_TRUE(WaitForWindowManager(display)) << "openbox did not start on " << display;
        application_ = std::make_unique<UiApplication>(argc_, argv_);
        UnavailableReason().clear();
    }

    void TearDown() override {
        application_.reset();  // before the server goes
        Stop(windowManager_);
        Stop(server_);
    }

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    int argc_ = 1;
    char name_[20] = "oskiva_x11_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<UiApplication> application_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new X11SessionEnvironment);

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

const std::string& X11Unavailable() { return UnavailableReason(); }

QRect X11FrameRect(const QWidget& window) {
    xcb_connection_t* connection = Connection();
    auto outer = static_cast<xcb_window_t>(window.winId());
    // Climbs parents until the next one is the root; that window is the window manager's frame, or
    // the window itself when it is unframed.
    for (;;) {
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, outer), nullptr));
        if (tree == nullptr || tree->parent == tree->root) {
            break;
        }
        outer = tree->parent;
    }
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, outer), nullptr));
    if (geometry == nullptr) {
        return {};
    }
    // border_width lies on both sides: a 400 by 300 window with border 1 gives 402 by 302.
    const int border = 2 * geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
}

std::vector<std::uint32_t> X11Property(const QWidget& window, const char* name) {
    return PropertyValues(Connection(), static_cast<xcb_window_t>(window.winId()), name);
}

}  // namespace oskiva::test
