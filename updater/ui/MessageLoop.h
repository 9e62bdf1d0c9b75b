// The quit message and the application's message loop. Posting the quit
// message ends every running event loop once the events queued before it
// have been handled, including nested loops such as an open message box or
// modal dialog; RunMessageLoop then returns the posted exit code.
#pragma once

namespace oskiva {

// Asks the message loop to end with `exitCode`; UI thread. The last code
// posted before the loop ends is the one returned.
void PostQuitMessage(int exitCode);

// Runs the application's event loop until the quit message arrives and
// returns its exit code. A quit that a nested loop already received before
// this call ends the loop at once. Afterwards no quit is pending, so the loop
// can be run again (tests do).
int RunMessageLoop();

// True from PostQuitMessage until RunMessageLoop has returned.
bool IsQuitPosted();

}  // namespace oskiva
