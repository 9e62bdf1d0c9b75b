#include "updater/ui/DialogUnits.h"

namespace oskiva {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

int DialogUnitsToPixelsX(int x, const DialogBaseUnits& units) {
    return MulDivRounded(x, units.averageCharWidth, 4);
}

int DialogUnitsToPixelsY(int y, const DialogBaseUnits& units) {
    return MulDivRounded(y, units.charHeight, 8);
}

Rect MapDialogRect(const Rect& dialogUnits, const DialogBaseUnits& units) {
    return {DialogUnitsToPixelsX(dialogUnits.left, units), DialogUnitsToPixelsY(dialogUnits.top, units),
            DialogUnitsToPixelsX(dialogUnits.width, units), DialogUnitsToPixelsY(dialogUnits.height, units)};
}

}  // namespace oskiva
