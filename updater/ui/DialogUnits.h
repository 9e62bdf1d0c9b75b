// Dialog units: template positions and sizes are measured in quarters of the
// dialog font's average character width and eighths of its character height,
// so a dialog keeps its proportions with any font.
#pragma once

#include <QFont>
#include <QRect>

namespace oskiva {

struct DialogBaseUnits {
    int averageCharWidth = 0;  // pixels
    int charHeight = 0;        // pixels
};

// The base units of a font: the average width of the 52 Latin letters,
// rounded, and the font's height (ascent + descent).
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels: x * averageCharWidth / 4 and y * charHeight / 8,
// each rounded to the nearest pixel.
int DialogUnitsToPixelsX(int x, const DialogBaseUnits& units);
int DialogUnitsToPixelsY(int y, const DialogBaseUnits& units);
QRect MapDialogRect(const QRect& dialogUnits, const DialogBaseUnits& units);

// The Qt font for a template's font: the face names of the Windows dialog
// font ("MS Shell Dlg", "MS Shell Dlg 2") stand for the desktop's general
// font; other faces are asked for by name.
QFont DialogFont(const QString& face, int points);

}  // namespace oskiva
