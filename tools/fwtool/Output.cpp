#include "tools/fwtool/Output.h"

#include <algorithm>

namespace oskiva::fwtool {

namespace {
constexpr std::uint32_t kBarWidth = 40;
}

ProgressDisplay::ProgressDisplay(Console& console, bool toErr)
    : console_(console), toErr_(toErr), terminal_(toErr ? console.ErrIsTerminal() : console.OutIsTerminal()) {}

void ProgressDisplay::Show(std::uint32_t percent) {
    if (static_cast<std::int64_t>(percent) == last_) return;
    last_ = percent;
    if (!terminal_) {
        Write("progress " + std::to_string(percent) + "%\n");
        return;
    }
    const std::uint32_t filled = std::min<std::uint32_t>(percent, 100) * kBarWidth / 100;
    std::string bar = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] ";
    const std::string number = std::to_string(percent);
    bar += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "%";
    Write(bar);
    barOpen_ = true;
}

void ProgressDisplay::Break() {
    if (!barOpen_) return;
    Write("\n");
    barOpen_ = false;
}

void ProgressDisplay::Write(std::string_view text) {
    if (toErr_) {
        console_.Err(text);
    } else {
        console_.Out(text);
    }
}

}  // namespace oskiva::fwtool
