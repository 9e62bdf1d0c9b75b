// The Qt backend of DialogWindow: the window, its widgets, their events and
// the window manager's frame.
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>

#include "updater/ui/qt/ControlFactory.h"
#include "updater/ui/qt/Icons.h"
#include "updater/ui/qt/NativeDialog.h"
#include "updater/ui/qt/QtDialogFont.h"
#include "updater/ui/qt/QtText.h"
#include "updater/ui/qt/QtWindowMessages.h"
#include "updater/ui/qt/WindowManagerHints.h"

namespace oskiva {

namespace {

// Both sizes go into the one QIcon built by SetIcon, and Qt picks between them where it draws the
// icon.
constexpr int kBigIconSize = 48;
constexpr int kSmallIconSize = 16;

// The events by which the user acts on a window, which a disabled window
// does not take.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:  // accepted, it keeps the window's shortcuts from firing
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

// How long after the frame is first known the window keeps to its placement:
// a window manager may still answer requests made before it framed the
// window, and those answers would move it.
constexpr int kPlacementGraceMs = 1000;

// The frame as the window system last reported it; Qt's widget keeps an
// older copy until its next move.
QRect FrameGeometry(const QWidget& widget) {
    // Before the widget has a native window there is no report from the window system, so Qt's own
    // copy is used.
    const QWindow* window = widget.windowHandle();
    return window != nullptr ? window->frameGeometry() : widget.frameGeometry();
}

// The margins stay null until the window manager reports its frame. A manager that draws no frame
// therefore never makes this true, which FollowFrame handles on activation.
bool FrameKnown(const QWidget& widget) {
    const QWindow* window = widget.windowHandle();
    return window != nullptr && !window->frameMargins().isNull();
}

// Puts the frame's top-left corner at `topLeft` by placing the client area
// inside it, which does not depend on Qt's copy of the frame.
void MoveFrameTo(QWidget& widget, const QPoint& topLeft) {
    // Example: margins left 4 and top 30 with topLeft (100, 50) put the client area at (104, 80).
    // Without a native window the margins are zero and the client area goes to topLeft itself.
    const QWindow* window = widget.windowHandle();
    const QMargins margins = window != nullptr ? window->frameMargins() : QMargins();
    widget.setGeometry(QRect(topLeft + QPoint(margins.left(), margins.top()), widget.size()));
}

// Makes the owner's window the transient parent of this one. winId() creates each native window
// first, since windowHandle() is null until then. With no owner, or an owner without a window,
// nothing is set.
void SetOwner(QWidget* window, const DialogWindow* owner) {
    QWidget* ownerWidget = owner != nullptr ? WidgetOf(*owner) : nullptr;
    if (ownerWidget == nullptr) {
        return;
    }
    ownerWidget->winId();
    window->winId();
    window->windowHandle()->setTransientParent(ownerWidget->windowHandle());
}

// Only F1 has a key; any other value gives an empty sequence.
QKeySequence KeyOf(ShortcutKey shortcut) {
    return shortcut == ShortcutKey::F1 ? QKeySequence(Qt::Key_F1) : QKeySequence();
}

}  // namespace

// --- NativeDialog ------------------------------------------------------------------

QWidget* NativeDialog::Control(int controlId) const {
    const auto it = controls_.find(controlId);
    return it == controls_.end() ? nullptr : it->second;
}

// Linear search; a widget that is not a control, including a child part of one, or a null widget
// gives 0.
int NativeDialog::ControlId(const QWidget* widget) const {
    for (const auto& [id, control] : controls_) {
        if (control == widget) {
            return id;
        }
    }
    return 0;
}

// Once detached (owner_ null), events pass to QDialog except for the disabled-window check, which
// is skipped too.
bool NativeDialog::event(QEvent* event) {
    // Handled before the depth count, so the deletion itself never counts as being inside an
    // event.
    if (event->type() == QEvent::DeferredDelete) {
        return QDialog::event(event);  // deletes this widget
    }
    if (owner_ != nullptr && SwallowWhileDisabled(event)) {
        return true;
    }
    // The depth tells DestroyNativeWindow whether it runs inside one of this window's own events,
    // and so whether the delete must wait.
    ++eventDepth_;
    // A move or an activation is when the window manager's frame may have become known.
    if (owner_ != nullptr && (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)) {
        FollowFrame(event->type() == QEvent::WindowActivate);
    }
    const bool handled = QDialog::event(event);
    --eventDepth_;
    return handled;
}

// Watches the controls and their parts: input while the window is disabled,
// and the focus that decides the default frame.
bool NativeDialog::eventFilter(QObject* watched, QEvent* event) {
    // Detached: nothing is swallowed and the default frame is left alone.
    if (owner_ == nullptr) {
        return QDialog::eventFilter(watched, event);
    }
    if (SwallowWhileDisabled(event)) {
        return true;
    }
    // Focus entering any control or part of one decides which push button is framed. Returning
    // false still lets the control receive the event.
    if (event->type() == QEvent::FocusIn) {
        owner_->UpdateDefaultFrame();
    }
    return false;
}

void NativeDialog::customEvent(QEvent* event) {
    // A message posted to this window's handle is delivered to the owner's Dispatch with its
    // message, wParam and lParam.
    if (owner_ != nullptr && event->type() == WindowMessageEvent::EventType()) {
        const auto* message = static_cast<WindowMessageEvent*>(event);
        owner_->Dispatch(message->message, message->wParam, message->lParam);
    }
}

// Only keys without modifiers are handled; the keypad modifier alone is allowed, so keypad Enter
// counts. Other keys go to QWidget, not QDialog, so QDialog's own Enter and Escape handling never
// runs.
void NativeDialog::keyPressEvent(QKeyEvent* event) {
    if (owner_ == nullptr || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            owner_->HandleEnter();
            break;
        case Qt::Key_Escape:
            owner_->DispatchCommand(IDCANCEL);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void NativeDialog::closeEvent(QCloseEvent* event) {
    // The close is always refused. Closing happens only through the dialog's handling of SC_CLOSE,
    // and a disabled window ignores the request entirely.
    event->ignore();
    if (owner_ != nullptr && owner_->IsWindowEnabled()) {
        owner_->Dispatch(WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

void NativeDialog::timerEvent(QTimerEvent* event) {
    if (owner_ == nullptr) {
        return;
    }
    // Translates the Qt timer id back to the dialog's own timer id for WM_TIMER; a timer not in
    // the map is dropped.
    for (const auto& [id, qtTimerId] : qtTimers_) {
        if (qtTimerId == event->timerId()) {
            owner_->Dispatch(WM_TIMER, static_cast<std::uintptr_t>(id), 0);
            return;
        }
    }
}

void NativeDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (owner_ != nullptr) {
        ShowSystemMenu(event->globalPos());
    }
}

// Precondition: owner_ is set. Accepting the event and returning true stops it here, so neither
// the window nor the control handles it.
bool NativeDialog::SwallowWhileDisabled(QEvent* event) const {
    if (owner_->IsWindowEnabled() || !IsUserInput(event->type())) {
        return false;
    }
    event->accept();
    return true;
}

// A frame that was not known when the window was placed shifts the window by
// its title bar and borders. Once the window manager has reported the frame,
// the window is placed again whenever it is found elsewhere during a short
// grace; a window manager that draws no frame has activated the window
// without reporting one, and the placement stands.
void NativeDialog::FollowFrame(bool activated) {
    // Nothing is pending when the frame was already known at placement, after the grace has ended,
    // or after a frameless activation.
    if (!pendingPlacement_) {
        return;
    }
    if (!FrameKnown(*this)) {
        // Activated without a reported frame means the manager draws none, so the placement
        // already made stands.
        if (activated) {
            pendingPlacement_ = nullptr;
        }
        return;
    }
    // The grace starts once per placement; PlaceWindow clears the flag again. When the timer
    // fires, the pending placement is dropped, so later moves such as the user's are left alone.
    if (!placementGraceStarted_) {
        placementGraceStarted_ = true;
        QTimer::singleShot(kPlacementGraceMs, this, [this] { pendingPlacement_ = nullptr; });
    }
    const QRect frame = FrameGeometry(*this);
    // The placement is recomputed from the real frame size, which now includes the title bar and
    // borders.
    const QPoint topLeft = ToQPoint(pendingPlacement_(FromQSize(frame.size())));
    // Moving only on a difference means the Move event caused by MoveFrameTo finds the frame in
    // place and ends the chain.
    if (frame.topLeft() != topLeft) {
        MoveFrameTo(*this, topLeft);
    }
}

void NativeDialog::ShowSystemMenu(const QPoint& globalPos) {
    // No menu appears without entries or while the window is disabled.
    if (owner_->systemMenu_.empty() || !owner_->IsWindowEnabled()) {
        return;
    }
    QMenu menu(this);
    for (const DialogWindow::SystemMenuEntry& entry : owner_->systemMenu_) {
        QAction* action = menu.addAction(ToQString(entry.text));
        QObject::connect(action, &QAction::triggered, [this, id = entry.commandId] {
            // Posted to the window's handle instead of dispatched inside menu.exec, and handled
            // later by customEvent.
            PostWindowMessage(owner_->Handle(), WM_SYSCOMMAND, id, 0);
        });
    }
    menu.exec(globalPos);
}

// --- Creating and destroying ---------------------------------------------------

void DialogWindow::NativeDeleter::operator()(NativeDialog* native) const { delete native; }

void DialogWindow::CreateNativeWindow(bool modal) {
    // The owner pointer lets the native window forward its events to this DialogWindow.
    native_.reset(new NativeDialog(this));
    native_->setWindowFlags(WindowFlagsFor(*template_));
    if (modal) {
        // Application-modal: while it is shown, input to every other window of the program is
        // blocked.
        native_->setWindowModality(Qt::ApplicationModal);
    }
    // The font comes first, because the base units measured from it convert the template's dialog
    // units into the fixed pixel size.
    native_->setFont(DialogFont(QString::fromStdString(template_->fontFace), template_->fontPoints));
    baseUnits_ = BaseUnitsOf(native_->font());
    // A fixed size: the window cannot be resized.
    native_->setFixedSize(DialogUnitsToPixelsX(template_->width, baseUnits_),
                          DialogUnitsToPixelsY(template_->height, baseUnits_));
}

void DialogWindow::CreateNativeControl(const ControlTemplate& control, const Rect& rect) {
    // The colour callback turns the dialog's Rgb into a QColor; nullopt keeps the dialog's own
    // colour.
    const ControlCallbacks callbacks{[this](int id) { DispatchCommand(id); },
                                     [this](int id) -> std::optional<QColor> {
                                         const std::optional<Rgb> color = TextColorFor(id);
                                         if (!color) {
                                             return std::nullopt;
                                         }
                                         return QColor(color->red, color->green, color->blue);
                                     }};
    QWidget* widget = CreateControlWidget(native_.get(), control, ToQRect(rect), callbacks);
    native_->controls_[control.id] = widget;
    // Filters go on the control and on every child it has now, so input to a disabled window and
    // focus changes are caught even on inner parts.
    widget->installEventFilter(native_.get());
    for (QWidget* part : widget->findChildren<QWidget*>()) {
        part->installEventFilter(native_.get());
    }
    // A label showing a picture takes the picture's size instead of the template rectangle.
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->pixmap().isNull()) {
        widget->resize(label->pixmap().size());
    }
}

void DialogWindow::CopyNativeFont(int patternId, int controlId) {
    // Precondition: both controls exist. The control takes the pattern control's current font.
    native_->Control(controlId)->setFont(native_->Control(patternId)->font());
}

void DialogWindow::AttachNativeWindow(const DialogWindow* owner) {
    SetOwner(native_.get(), owner);
    ApplyWindowManagerHints(native_.get(), *template_);
    // The handle is how posted messages and UnregisterWindow find this window.
    handle_ = RegisterWindow(native_.get());
}

void DialogWindow::RunNativeModalLoop() {
    // Blocks in the dialog's own event loop until EndNativeDialog calls done().
    native_->exec();
}

void DialogWindow::EndNativeDialog(int result) {
    // A dialog that is modal or running under exec ends with done(result), which ends that loop; a
    // modeless one is only hidden.
    if (native_->isModal() || native_->windowModality() != Qt::NonModal) {
        native_->done(result);
    } else {
        native_->hide();
    }
}

void DialogWindow::DestroyNativeWindow() {
    // The handle is cleared and unregistered first, so no message can reach the window from here
    // on.
    UnregisterWindow(handle_.exchange(0));
    // native_ is released before anything else, so the owner no longer reaches the widget; Detach
    // then turns its remaining events into plain QDialog ones.
    std::unique_ptr<NativeDialog> widget(native_.release());
    widget->Detach();
    widget->hide();
    // Outside its own events the widget is deleted when the unique_ptr leaves scope.
    if (widget->InEvent()) {
        widget.release()->deleteLater();  // still handling one of its own events
    }
}

// --- The window -------------------------------------------------------------------

void DialogWindow::SetWindowText(const std::string& text) {
    // Like the other window methods here, this does nothing while there is no native window.
    if (native_ != nullptr) {
        native_->setWindowTitle(ToQString(text));
    }
}

std::string DialogWindow::GetWindowText() const {
    return native_ != nullptr ? native_->windowTitle().toStdString() : std::string();
}

void DialogWindow::ShowWindow(bool show) {
    if (native_ != nullptr) {
        native_->setVisible(show);
    }
}

bool DialogWindow::IsWindowVisible() const { return native_ != nullptr && native_->isVisible(); }

void DialogWindow::UpdateWindow() {
    if (native_ != nullptr) {
        // repaint() paints at once, unlike update(), which only schedules a paint.
        native_->repaint();
    }
}

void DialogWindow::SetIcon(int iconId) {
    if (native_ == nullptr) {
        return;
    }
    QIcon icon;
    icon.addPixmap(LoadIconResource(iconId, kBigIconSize));
    icon.addPixmap(LoadIconResource(iconId, kSmallIconSize));
    native_->setWindowIcon(icon);
}

// The outer frame, title bar included, as last reported by the window system.
Rect DialogWindow::GetWindowRect() const { return native_ != nullptr ? FromQRect(FrameGeometry(*native_)) : Rect(); }

// A placement maps a frame size to a top-left corner. It is applied now with the current frame and
// kept for FollowFrame only when the real frame is still unknown. The grace flag is reset, so the
// new placement gets its own grace.
void DialogWindow::PlaceWindow(Placement placement) {
    if (native_ == nullptr) {
        return;
    }
    MoveFrameTo(*native_, ToQPoint(placement(FromQSize(FrameGeometry(*native_).size()))));
    native_->pendingPlacement_ = FrameKnown(*native_) ? nullptr : std::move(placement);
    native_->placementGraceStarted_ = false;
}

void DialogWindow::CenterWindow(const DialogWindow* over) {
    Rect area;
    // Over the other dialog's frame when it has a window; otherwise over the primary screen's
    // available area; otherwise over an empty default Rect.
    if (over != nullptr && over->WindowExists()) {
        area = over->GetWindowRect();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = FromQRect(screen->availableGeometry());
    }
    PlaceWindow([area](const Size& frameSize) { return CenteredTopLeft(area, frameSize); });
}

void DialogWindow::ForceForeground() {
    if (native_ != nullptr) {
        native_->raise();
        native_->activateWindow();
    }
}

void DialogWindow::AppendSystemMenuEntry(std::uint32_t commandId, const std::string& text, ShortcutKey shortcut) {
    // The entry is kept even without a window. The shortcut needs one, and as a child of native_
    // it goes away with the window.
    systemMenu_.push_back({commandId, text});
    if (native_ != nullptr && shortcut != ShortcutKey::None) {
        auto* key = new QShortcut(KeyOf(shortcut), native_.get());
        QObject::connect(key, &QShortcut::activated, [this, commandId] {
            // Checked at the moment of the key press, because the window may have been disabled
            // since the shortcut was made.
            if (IsWindowEnabled()) {
                Dispatch(WM_SYSCOMMAND, commandId, 0);
            }
        });
    }
}

// --- Controls -----------------------------------------------------------------------

namespace {

template <class Control>
Control* ControlAs(const NativeDialog* native, int controlId) {
    // Null when there is no window, no such control, or a control of another widget class.
    return native != nullptr ? qobject_cast<Control*>(native->Control(controlId)) : nullptr;
}

QWidget* ControlOf(const NativeDialog* native, int controlId) {
    return native != nullptr ? native->Control(controlId) : nullptr;
}

}  // namespace

void DialogWindow::SetDlgItemText(int controlId, const std::string& text) {
    QWidget* control = ControlOf(native_.get(), controlId);
    const QString shown = ToQString(text);
    // Labels are recoloured and refitted to the new text. Text edits scroll back to the start.
    // Other widgets, such as progress bars, ignore the text.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(shown);
        ApplyTextColor(label);
        FitItemText(controlId);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(shown);
    } else if (auto* edit = qobject_cast<QTextEdit*>(control)) {
        edit->setPlainText(shown);
        edit->moveCursor(QTextCursor::Start);
    }
}

std::string DialogWindow::GetDlgItemText(int controlId) const {
    QWidget* control = ControlOf(native_.get(), controlId);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    if (auto* edit = qobject_cast<QTextEdit*>(control)) {
        return edit->toPlainText().toStdString();
    }
    // An empty string for a missing control or one without text.
    return {};
}

void DialogWindow::EnableItem(int controlId, bool enable) {
    if (QWidget* control = ControlOf(native_.get(), controlId)) {
        control->setEnabled(enable);
        // The frame is recomputed because the change can move the focus away from the control.
        UpdateDefaultFrame();  // a disabled control passes the focus on
    }
}

bool DialogWindow::IsItemEnabled(int controlId) const {
    const QWidget* control = ControlOf(native_.get(), controlId);
    return control != nullptr && control->isEnabled();
}

void DialogWindow::ShowItem(int controlId, bool show) {
    if (QWidget* control = ControlOf(native_.get(), controlId)) {
        control->setVisible(show);
        UpdateDefaultFrame();  // a hidden control passes the focus on
    }
}

bool DialogWindow::IsItemVisible(int controlId) const {
    const QWidget* control = ControlOf(native_.get(), controlId);
    // isHidden, not isVisible: a control not hidden on its own counts as visible even while the
    // window is hidden.
    return control != nullptr && !control->isHidden();
}

void DialogWindow::CheckItem(int controlId, bool checked) {
    if (auto* button = ControlAs<QAbstractButton>(native_.get(), controlId)) {
        button->setChecked(checked);
    }
}

bool DialogWindow::IsItemChecked(int controlId) const {
    const auto* button = ControlAs<QAbstractButton>(native_.get(), controlId);
    return button != nullptr && button->isChecked();
}

void DialogWindow::SetItemBold(int controlId, bool bold) {
    if (QWidget* control = ControlOf(native_.get(), controlId)) {
        // Based on the window's font, not the control's, so bolding twice does not stack: a weight
        // of 400 becomes 700 both times.
        const QFont ownFont = native_->font();
        control->setFont(bold ? BoldFontOf(ownFont) : ownFont);
        control->update();
        FitItemText(controlId);
    }
}

bool DialogWindow::IsItemBold(int controlId) const {
    const QWidget* control = ControlOf(native_.get(), controlId);
    // Bold means heavier than the window's font.
    return control != nullptr && control->font().weight() > native_->font().weight();
}

void DialogWindow::SetItemPointSize(int controlId, int points) {
    if (QWidget* control = ControlOf(native_.get(), controlId)) {
        // A font of the template's face at the new size, built independently of the control's
        // current font.
        control->setFont(DialogFont(QString::fromStdString(template_->fontFace), points));
        control->update();
        FitItemText(controlId);
    }
}

void DialogWindow::InvalidateItem(int controlId) {
    if (QWidget* control = ControlOf(native_.get(), controlId)) {
        // The wanted colour may have changed, so it is applied again before the repaint.
        ApplyTextColor(control);
        control->update();
    }
}

void DialogWindow::SetProgressRange(int controlId, int low, int high) {
    if (auto* bar = ControlAs<QProgressBar>(native_.get(), controlId)) {
        bar->setRange(low, high);
    }
}

void DialogWindow::SetProgressPos(int controlId, int position) {
    if (auto* bar = ControlAs<QProgressBar>(native_.get(), controlId)) {
        // Out-of-range positions are clamped: with a range of 0..100, 150 shows as 100.
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    }
}

int DialogWindow::GetProgressPos(int controlId) const {
    const auto* bar = ControlAs<QProgressBar>(native_.get(), controlId);
    return bar != nullptr ? bar->value() : 0;
}

Rect DialogWindow::ItemRect(int controlId) const {
    const QWidget* control = ControlOf(native_.get(), controlId);
    return control != nullptr ? FromQRect(control->geometry()) : Rect();
}

void DialogWindow::SetItemRect(int controlId, const Rect& rect) {
    if (QWidget* control = ControlOf(native_.get(), controlId)) {
        control->setGeometry(ToQRect(rect));
    }
}

Size DialogWindow::ClientSize() const { return native_ != nullptr ? FromQSize(native_->size()) : Size(); }

// No extent for a non-label, empty text or a picture. Otherwise the width is fixed, the height is
// unlimited, and the label's alignment and word wrap apply, so the result's height grows with each
// wrapped line.
std::optional<Size> DialogWindow::StaticTextExtent(int controlId, int width) const {
    const auto* label = ControlAs<QLabel>(native_.get(), controlId);
    if (label == nullptr || label->text().isEmpty() || !label->pixmap().isNull()) {
        return std::nullopt;
    }
    const QRect room(0, 0, width, QWIDGETSIZE_MAX);
    return FromQSize(
        QFontMetrics(label->font()).boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, label->text()).size());
}

void DialogWindow::DestroyItem(int controlId) {
    QWidget* control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    // The widget is deleted before the bookkeeping is cleared, and then the frame is recomputed,
    // since the deleted control may have had the focus.
    delete control;
    native_->controls_.erase(controlId);
    itemIds_.erase(std::find(itemIds_.begin(), itemIds_.end(), controlId));
    baseSizes_.erase(controlId);
    textColors_.erase(controlId);
    UpdateDefaultFrame();
}

// --- Default button and focus -----------------------------------------------------------

void DialogWindow::GotoDlgCtrl(int controlId) {
    if (QWidget* control = ControlOf(native_.get(), controlId)) {
        // Focus is given as if reached by Tab.
        control->setFocus(Qt::TabFocusReason);
        UpdateDefaultFrame();
    }
}

bool DialogWindow::IsPushButton(int controlId) const { return ControlAs<QPushButton>(native_.get(), controlId) != nullptr; }

void DialogWindow::UpdateDefaultFrame() {
    if (native_ == nullptr) {
        return;
    }
    // DefaultFrameFor picks one id from the focused control, and each push button is framed only
    // if its id matches, so at most one button shows the frame.
    const int framed = DefaultFrameFor(FocusedItemId());
    for (const auto& [id, control] : native_->controls_) {
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            button->setDefault(id == framed);
        }
    }
}

// The first framed push button in id order; 0 when none is framed or there is no window.
int DialogWindow::FramedDefaultId() const {
    if (native_ == nullptr) {
        return 0;
    }
    for (const auto& [id, control] : native_->controls_) {
        if (const auto* button = qobject_cast<QPushButton*>(control); button != nullptr && button->isDefault()) {
            return id;
        }
    }
    return 0;
}

// Focus on a child part of a control, or on no widget, gives 0.
int DialogWindow::FocusedItemId() const { return native_ != nullptr ? native_->ControlId(native_->focusWidget()) : 0; }

// --- Timers ------------------------------------------------------------------

bool DialogWindow::StartNativeTimer(int timerId, int milliseconds) {
    // Precondition: the window exists. startTimer returns 0 on failure, and then nothing is
    // recorded.
    const int qtTimerId = native_->startTimer(milliseconds);
    if (qtTimerId == 0) {
        return false;
    }
    native_->qtTimers_[timerId] = qtTimerId;
    return true;
}

void DialogWindow::StopNativeTimer(int timerId) {
    // An unknown timer id is ignored.
    const auto it = native_->qtTimers_.find(timerId);
    if (it != native_->qtTimers_.end()) {
        native_->killTimer(it->second);
        native_->qtTimers_.erase(it);
    }
}

// Qt keeps override cursors on a stack, so nested WaitCursors restore the cursors in order.
WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace oskiva
