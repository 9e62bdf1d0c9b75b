// A repeating timer on the UI thread that belongs to no window: the demo
// program watches the application with it.
#pragma once

#include <functional>
#include <memory>

namespace oskiva {

class UiTimer {
public:
    // Calls `tick` every `milliseconds` from the message loop until Stop,
    // the object's end or the UiApplication's end, whichever comes first.
    UiTimer(int milliseconds, std::function<void()> tick);
    ~UiTimer();
    UiTimer(const UiTimer&) = delete;
    UiTimer& operator=(const UiTimer&) = delete;

    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace oskiva
