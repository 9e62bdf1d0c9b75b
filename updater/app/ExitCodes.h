// The process exit codes of the desktop application.
#pragma once

namespace oskiva {

// Start-up ended without a main window: another instance runs, or the
// single-instance lock or the main window could not be made.
inline constexpr int kExitNotStarted = 0;
// The user ended the program: licence declined, Cancel or Close, Esc, or the
// window's close command.
inline constexpr int kExitUserEnded = 2;
// The main window showed one of its fatal error boxes.
inline constexpr int kExitFatalError = 3;

}  // namespace oskiva
