// The screenshot program's walk through the application, free of any
// toolkit: one run per language on a simulated device, through seven stages
// (licence, waiting for the device, ready, question, progress, result,
// About), with the user's clicks and the device's replug between them. At
// each stage the backend's capture writes <language>-<n>-<stage>.png and the
// walk writes the dialog-state snapshot <language>-<n>-<stage>.txt beside it.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace oskiva {

class CMainDlg;

// Writes a picture of the windows shown now to `file`; false when it cannot.
// `mainWindow` is null while the application has no main window yet.
using CaptureStage = std::function<bool(const CMainDlg* mainWindow, const std::filesystem::path& file)>;

constexpr int kStagesPerLanguage = 7;

// Walks the three languages (or only the one whose file-name prefix is
// `onlyLanguage`: en, ja, zh-CN) into `directory` (made when missing) and
// prints each picture's path. Returns the number of stages not written,
// pictures and snapshots both; -1 for an unknown language. Needs the
// UiApplication to exist.
int WalkAllLanguages(const std::filesystem::path& directory, const CaptureStage& capture,
                     std::string_view onlyLanguage = {});

// The screenshot program's main, `oskiva-fw-updater-screenshots <directory>
// [language]`: makes the UiApplication and walks the languages. 0 when every
// stage was written, 64 on a wrong command line, else 1.
int ScreenshotProgramMain(int argc, char** argv, const CaptureStage& capture);

}  // namespace oskiva
