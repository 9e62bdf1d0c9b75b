// The widgets that a dialog template asks for: one Qt widget per template
// control, with the look and behaviour its class and styles give it, and the
// window flags of the dialog itself. The dialog window wires the widgets to
// its commands and colours through the callbacks.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "updater/ui/DialogTemplate.h"

namespace oskiva {

// The font with its weight raised by 300 (normal 400 becomes bold 700), as
// the status and warning texts use.
QFont BoldFontOf(const QFont& font);

// What the dialog gives its controls: the command a button or radio button
// sends, and the text colour the dialog wants for a static text (none: the
// dialog's own).
struct ControlCallbacks {
    std::function<void(int controlId)> command;
    std::function<std::optional<QColor>(int controlId)> textColor;
};

// Title bar and system menu of a dialog's window.
Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialog);

// Builds the widget of `control` inside `parent` at `rect` (pixels): enabled,
// visible and focusable as the control's styles say, without its text.
QWidget* CreateControlWidget(QWidget* parent, const ControlTemplate& control, const QRect& rect,
                             const ControlCallbacks& callbacks);

// Lets a static text control take the colour its dialog wants now; other
// widgets are left alone.
void ApplyTextColor(QWidget* widget);

}  // namespace oskiva
