// A message sink that queues what the workers post, for a host without
// windows (the console program, the command-line tool, tests): the owning
// thread takes the messages off in posting order and handles them itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "updater/control/Messages.h"
#include "devicelib/Clock.h"

namespace oskiva {

struct PostedMessage {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class PostedMessageQueue final : public MessagePoster {
public:
    // Any thread. Always true: the queue outlives every poster.
    bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) override;

    // Takes the oldest message, waiting up to `timeout` of `clock` for one.
    std::optional<PostedMessage> Take(const Clock& clock, Clock::Ms timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<PostedMessage> messages_;
};

}  // namespace oskiva
