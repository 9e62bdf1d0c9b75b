// A thread timer of the UI thread (SetTimer without a window): its WM_TIMER
// comes through the message loop with the timer procedure, which finds the
// UiTimer by the id that SetTimer chose.
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <map>

#include "updater/ui/UiTimer.h"

namespace oskiva {

struct UiTimer::State {
    UINT_PTR id = 0;
    std::function<void()> tick;
};

namespace {

// Each running timer's tick, by its id.
std::map<UINT_PTR, const std::function<void()>*>& RunningTimers() {
    static std::map<UINT_PTR, const std::function<void()>*> timers;
    return timers;
}

void CALLBACK TimerTicked(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    const auto it = RunningTimers().find(id);
    if (it != RunningTimers().end()) {
        // A copy: the tick may stop or destroy its own timer.
        const std::function<void()> tick = *it->second;
        tick();
    }
}

}  // namespace

UiTimer::UiTimer(int milliseconds, std::function<void()> tick) : state_(std::make_unique<State>()) {
    state_->tick = std::move(tick);
    state_->id = ::SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), TimerTicked);
    if (state_->id != 0) {
        RunningTimers()[state_->id] = &state_->tick;
    }
}

UiTimer::~UiTimer() { Stop(); }

void UiTimer::Stop() {
    if (state_->id != 0) {
        ::KillTimer(nullptr, state_->id);
        RunningTimers().erase(state_->id);
        state_->id = 0;
    }
}

}  // namespace oskiva
