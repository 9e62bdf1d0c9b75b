#include "updater/control/PostedMessageQueue.h"

namespace oskiva {

bool PostedMessageQueue::PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(PostedMessage{window, message, wParam, lParam});
    }
    posted_.notify_all();
    return true;
}

std::optional<PostedMessage> PostedMessageQueue::Take(const Clock& clock, Clock::Ms timeout) {
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, clock.RealDuration(timeout), [&] { return !messages_.empty(); })) {
        return std::nullopt;
    }
    const PostedMessage message = messages_.front();
    messages_.pop_front();
    return message;
}

}  // namespace oskiva
