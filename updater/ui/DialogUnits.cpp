#include "updater/ui/DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace oskiva {

namespace {

constexpr int kLetterCount = 26;

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Width of the 52 letters / 52, rounded: (width / 26 + 1) / 2.
    return {(alphabetWidth / kLetterCount + 1) / 2, metrics.ascent() + metrics.descent()};
}

int DialogUnitsToPixelsX(int x, const DialogBaseUnits& units) {
    return MulDivRounded(x, units.averageCharWidth, 4);
}

int DialogUnitsToPixelsY(int y, const DialogBaseUnits& units) {
    return MulDivRounded(y, units.charHeight, 8);
}

QRect MapDialogRect(const QRect& dialogUnits, const DialogBaseUnits& units) {
    return QRect(DialogUnitsToPixelsX(dialogUnits.x(), units), DialogUnitsToPixelsY(dialogUnits.y(), units),
                 DialogUnitsToPixelsX(dialogUnits.width(), units),
                 DialogUnitsToPixelsY(dialogUnits.height(), units));
}

QFont DialogFont(const QString& face, int points) {
    static const QStringList kShellDialogFaces{QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2")};
    QFont font = kShellDialogFaces.contains(face, Qt::CaseInsensitive)
                     ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                     : QFont(face);
    font.setPointSize(points);
    return font;
}

}  // namespace oskiva
