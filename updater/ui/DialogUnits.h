// Dialog units: template positions and sizes are measured in quarters of the
// dialog font's average character width and eighths of its character height,
// so a dialog keeps its proportions with any font.
#pragma once

#include "updater/ui/UiTypes.h"

namespace oskiva {

struct DialogBaseUnits {
    int averageCharWidth = 0;  // pixels
    int charHeight = 0;        // pixels
};

// Dialog units to pixels: x * averageCharWidth / 4 and y * charHeight / 8,
// each rounded to the nearest pixel.
int DialogUnitsToPixelsX(int x, const DialogBaseUnits& units);
int DialogUnitsToPixelsY(int y, const DialogBaseUnits& units);
Rect MapDialogRect(const Rect& dialogUnits, const DialogBaseUnits& units);

}  // namespace oskiva
