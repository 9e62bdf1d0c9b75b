// The Qt window of a DialogWindow: a QDialog that hands its events to the
// DialogWindow and holds the widgets of its controls. For the Qt backend, its
// tests and the screenshot driver; the dialogs never see it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <map>

#include "updater/ui/DialogWindow.h"

namespace oskiva {

class NativeDialog final : public QDialog {
public:
    explicit NativeDialog(DialogWindow* owner) : owner_(owner) {}

    // The widget of control `controlId`; nullptr when there is none.
    QWidget* Control(int controlId) const;
    // The control id of a widget; 0 for a widget that is no control.
    int ControlId(const QWidget* widget) const;
    // The DialogWindow of this window; nullptr once it has let go of it.
    DialogWindow* Owner() const { return owner_; }

private:
    friend class DialogWindow;

    void Detach() { owner_ = nullptr; }
    bool InEvent() const { return eventDepth_ > 0; }
    bool SwallowWhileDisabled(QEvent* event) const;
    // A move or activation of the window: the frame may be known now.
    void FollowFrame(bool activated);
    void ShowSystemMenu(const QPoint& globalPos);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    DialogWindow* owner_;
    int eventDepth_ = 0;
    std::map<int, QWidget*> controls_;  // children of this widget
    std::map<int, int> qtTimers_;       // timer id -> Qt timer id
    DialogWindow::Placement pendingPlacement_;  // to be made again once the frame is known
    bool placementGraceStarted_ = false;
};

// The Qt window of `dialog`; nullptr while there is none.
inline QDialog* WidgetOf(const DialogWindow& dialog) { return dialog.Native(); }

// Conversions between the framework's types and Qt's.
inline QPoint ToQPoint(const Point& point) { return {point.x, point.y}; }
inline QRect ToQRect(const Rect& rect) { return {rect.left, rect.top, rect.width, rect.height}; }
inline Rect FromQRect(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
inline Size FromQSize(const QSize& size) { return {size.width(), size.height()}; }

}  // namespace oskiva
