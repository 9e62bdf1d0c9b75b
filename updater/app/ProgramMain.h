// What the two desktop programs share: the toolkit started without a command
// line, the application object on the given bus, and its exit code.
#pragma once

#include <functional>

#include "updater/app/UpdaterApp.h"

namespace oskiva {

// Runs the program whose desktop entry is `desktopName` on `discovery` with
// the real clock and the embedded firmware package. `beforeStart` runs once
// the toolkit exists, just before the application object starts.
int RunUpdaterProgram(const char* desktopName, DeviceDiscovery& discovery,
                      const std::function<void(CUpdaterApp&)>& beforeStart = {});

}  // namespace oskiva
