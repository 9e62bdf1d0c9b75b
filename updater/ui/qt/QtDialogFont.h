// The dialog font on Qt: the Qt font a template's font face stands for and
// the base units it gives.
#pragma once

#include <QFont>
#include <QString>

#include "updater/ui/DialogUnits.h"

namespace oskiva {

// The base units of a font: the average width of the 52 Latin letters,
// rounded, and the font's height (ascent + descent).
DialogBaseUnits BaseUnitsOf(const QFont& font);

// The Qt font for a template's font: the face names of the Windows dialog
// font ("MS Shell Dlg", "MS Shell Dlg 2") stand for the desktop's general
// font; other faces are asked for by name.
QFont DialogFont(const QString& face, int points);

}  // namespace oskiva
