// The screenshot program's walk through the application, free of any
// toolkit: one run per language on a simulated device, through seven stages
// (licence, waiting for the device, ready, question, progress, result,
// About), with the user's clicks and the device's replug between them. At
// each stage the backend's capture writes <language>-<n>-<stage>.png and the
// walk writes the dialog-state snapshot <language>-<n>-<stage>.txt beside it.
#pragma once

#include <filesystem>
#include <functional>

namespace oskiva {

class CMainDlg;

// Writes a picture of the windows shown now to `file`; false when it cannot.
// `mainWindow` is null while the application has no main window yet.
using CaptureStage = std::function<bool(const CMainDlg* mainWindow, const std::filesystem::path& file)>;

constexpr int kStagesPerLanguage = 7;

// Walks the three languages into `directory` (made when missing) and prints
// each picture's path. Returns the number of stages not written, pictures
// and snapshots both. Needs the UiApplication to exist.
int WalkAllLanguages(const std::filesystem::path& directory, const CaptureStage& capture);

}  // namespace oskiva
