// Icons from the program's resources (type "ICON"): an icon file holding the
// same picture at several sizes as PNG images.
#pragma once

#include <QPixmap>
#include <cstdint>
#include <span>

namespace oskiva {

// The picture of `iconData` at `size` x `size` pixels: the entry of exactly
// that size, else the largest one scaled smoothly. A null pixmap when the
// data is not a well-formed icon file (every entry must lie inside it).
QPixmap IconFromData(std::span<const std::uint8_t> iconData, int size);

// The same for the icon resource `iconId`; null when there is none.
QPixmap LoadIconResource(int iconId, int size);

}  // namespace oskiva
