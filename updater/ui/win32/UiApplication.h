// The backend's application object: one per process, made before any window
// and destroyed after the last. It prepares what the windows need (the
// toolkit itself, or the platform's control libraries).
#pragma once

#include <memory>

namespace oskiva {

class UiApplication {
public:
    UiApplication(int& argc, char** argv);
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace oskiva
