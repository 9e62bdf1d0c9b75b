// The dialog-state snapshot as text: what the user sees at one stage of the
// program, one line per window, control, message box and window relation, so
// that two runs (two toolkits, or two versions) can be compared with a diff.
//
//   window 200 caption "Oskiva FW-Updater"
//   control 200 1004 text "Ready" visible 1 enabled 1 bold 1 color ff0000
//   messagebox caption "..." text "..." icon information buttons "OK" "Cancel" default ok
//   progress-top level 1 offset-px 0
//
// A field is a name and its value; quoted values escape backslash, quote and
// line breaks. Fields whose name ends in "-px" are measured in pixels.
//
// Comparison: everything a user reads or acts on must be equal across
// toolkits (captions, texts, which controls are shown, enabled, bold or
// coloured, the message box's icon and buttons, whether the progress window
// sits level with the main window). Pixel measurements are not compared: the
// toolkits' fonts and window frames differ, so positions and sizes differ
// with them.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace oskiva::snapshot {

// `text` as a quoted field value. "\r\n" and "\n" both become \n, since the
// toolkits return line breaks in different forms.
std::string Quoted(std::string_view text);

// The line without its pixel fields: what a comparison looks at.
std::string ComparablePart(std::string_view line);

// Compares the snapshots (*.txt, one per stage, named by the stage) of two
// folders and writes to `report`, for each stage, the lines found on one side
// only ("- " for A, "+ " for B) or the side that lacks the stage. True when
// both folders hold the same stages with equal comparable lines; false also
// when a folder cannot be read or holds no snapshot at all.
bool CompareSnapshotFolders(const std::filesystem::path& folderA, const std::filesystem::path& folderB,
                            std::ostream& report);

}  // namespace oskiva::snapshot
