// The backend's application object: one per process, made before any window
// and kept until the last one has gone. It starts the toolkit; windows,
// message boxes and the message loop need it.
#pragma once

#include <memory>

namespace oskiva {

class UiApplication {
public:
    // `argc` and `argv` must outlive the object (a toolkit may keep them).
    UiApplication(int& argc, char** argv);
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

    // Lets the desktop find the windows' icon through the program's desktop
    // entry `desktopName`; nothing where the desktop has no such entries.
    void SetDesktopName(const char* desktopName);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace oskiva
