/*
 * Turns a dialog template's font face and point size into a Qt font, and measures the dialog base
 * units that font yields from its letter widths and line height.
 */
#include "updater/ui/qt/QtDialogFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace oskiva {

namespace {

constexpr int kLetterCount = 26;

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // For a 52-letter run 370 px wide: 370 / 26 = 14, then (14 + 1) / 2 = 7 px, the same as 370 /
    // 52 = 7.1 rounded.
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Width of the 52 letters / 52, rounded: (width / 26 + 1) / 2.
    return {(alphabetWidth / kLetterCount + 1) / 2, metrics.ascent() + metrics.descent()};
}

QFont DialogFont(const QString& face, int points) {
    static const QStringList kShellDialogFaces{QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2")};
    // The face match ignores case, so "ms shell dlg" also maps to the general system font; either
    // way the template's point size is set afterwards.
    QFont font = kShellDialogFaces.contains(face, Qt::CaseInsensitive)
                     ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                     : QFont(face);
    font.setPointSize(points);
    return font;
}

}  // namespace oskiva
