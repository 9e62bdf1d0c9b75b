// The widgets of dialog templates, built for Qt.
#include "updater/ui/qt/ControlFactory.h"

#include <QLabel>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>

#include "updater/ui/qt/Icons.h"

namespace oskiva {

namespace {

// A static icon shows its icon at the size of the window icons that Linux
// desktops draw large, which the About box was designed with.
constexpr int kTemplateIconSize = 48;
// Where a widget carries its control id, so that tests and the screenshot
// driver find a dialog's controls the way the dialog does.
constexpr char kControlIdProperty[] = "oskivaControlId";

// A static text control whose text colour its dialog decides (OnCtlColor),
// asked whenever its text changes and before each paint.
class StaticControl final : public QLabel {
public:
    using ColorSource = std::function<std::optional<QColor>()>;

    StaticControl(QWidget* parent, ColorSource colorSource)
        : QLabel(parent), colorSource_(std::move(colorSource)) {}

    // The dialog's colour applies while the control is enabled; a disabled
    // control is drawn grey like any other, whatever colour it has otherwise.
    void ApplyColor() {
        const QPalette& dialogPalette = parentWidget()->palette();
        const std::optional<QColor> chosen = colorSource_();
        QPalette changed = palette();
        bool differs = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor wanted = chosen && group != QPalette::Disabled
                                      ? *chosen
                                      : dialogPalette.color(group, QPalette::WindowText);
            if (changed.color(group, QPalette::WindowText) != wanted) {
                changed.setColor(group, QPalette::WindowText, wanted);
                differs = true;
            }
        }
        if (differs) {
            setPalette(changed);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        ApplyColor();
        QLabel::paintEvent(event);
    }

private:
    ColorSource colorSource_;
};

Qt::Alignment StaticAlignment(const ControlTemplate& control) {
    return (control.Has(STYLE_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
}

}  // namespace

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialog) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialog.Has(DIALOG_SYSMENU)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

QFont BoldFontOf(const QFont& font) {
    constexpr int kBoldIncrease = 300;
    constexpr int kHeaviest = 1000;
    QFont bold = font;
    bold.setWeight(static_cast<QFont::Weight>(std::min(font.weight() + kBoldIncrease, kHeaviest)));
    return bold;
}

QWidget* CreateControlWidget(QWidget* parent, const ControlTemplate& control, const QRect& rect,
                             const ControlCallbacks& callbacks) {
    QWidget* widget = nullptr;
    const int id = control.id;
    switch (control.controlClass) {
        case ControlClass::Static: {
            auto* label = new StaticControl(parent, [textColor = callbacks.textColor, id] { return textColor(id); });
            label->setAlignment(StaticAlignment(control));
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            widget = label;
            break;
        }
        case ControlClass::Icon: {
            auto* label = new QLabel(parent);
            if (control.text.kind == TemplateText::Kind::IconId) {
                label->setPixmap(LoadIconResource(control.text.id, kTemplateIconSize));
            }
            widget = label;
            break;
        }
        case ControlClass::Button: {
            auto* button = new QPushButton(parent);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, [command = callbacks.command, id] { command(id); });
            widget = button;
            break;
        }
        case ControlClass::Radio: {
            auto* radio = new QRadioButton(parent);
            QObject::connect(radio, &QRadioButton::clicked, [command = callbacks.command, id] { command(id); });
            widget = radio;
            break;
        }
        case ControlClass::RichEdit: {
            auto* edit = new QTextEdit(parent);
            edit->setReadOnly(control.Has(STYLE_READONLY));
            edit->setAcceptRichText(false);
            edit->setVerticalScrollBarPolicy(control.Has(STYLE_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                       : Qt::ScrollBarAlwaysOff);
            edit->setFrameShape(control.Has(STYLE_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
            widget = edit;
            break;
        }
        case ControlClass::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
    }
    widget->setProperty(kControlIdProperty, id);
    widget->setGeometry(rect);
    const bool focusable = control.controlClass == ControlClass::Button ||
                           control.controlClass == ControlClass::Radio ||
                           control.controlClass == ControlClass::RichEdit;
    widget->setFocusPolicy(!focusable                         ? Qt::NoFocus
                           : control.Has(STYLE_TABSTOP)       ? Qt::StrongFocus
                                                              : Qt::ClickFocus);
    widget->setEnabled(!control.Has(STYLE_DISABLED));
    widget->setVisible(!control.Has(STYLE_HIDDEN));
    return widget;
}

void ApplyTextColor(QWidget* widget) {
    if (auto* label = dynamic_cast<StaticControl*>(widget)) {
        label->ApplyColor();
    }
}

}  // namespace oskiva
