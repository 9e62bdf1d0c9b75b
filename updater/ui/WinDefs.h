// Ids and window messages that the dialogs share with the worker threads'
// messages (control/Messages.h): button results, the window's own messages
// and the commands of its system menu.
#pragma once

#include <cstdint>

#include "updater/control/Messages.h"

namespace oskiva {

// Results of a dialog or message box, and the ids of its OK and Cancel buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Messages that a window handles itself. Posting WM_CLOSE to a dialog acts as
// its Cancel command; to a message box, as its Cancel (or only) button.
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;    // control id, 0
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;  // command id, 0
inline constexpr std::uint32_t WM_TIMER = 0x0113;      // timer id, 0

// System-menu commands.
inline constexpr std::uint32_t SC_CLOSE = 0xF060;

}  // namespace oskiva
