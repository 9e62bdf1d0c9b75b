// What the window tests do beyond DialogWindow's own calls: handle messages
// until something holds, act as the user on a window (keys, mouse, the close
// box), and find and answer the modal windows the program opens by itself.
// One implementation per backend, so the same tests run on each.
#pragma once

#include <functional>
#include <string>

#include "updater/ui/DialogWindow.h"
#include "updater/ui/snapshot/DesktopView.h"

namespace oskiva::test {

// --- Messages ---------------------------------------------------------------------

// Handles everything queued so far, posted messages included.
void DeliverPosted();

// Handles messages until `done` holds; false only after a bound that a hung
// test alone reaches. A guard against hangs, not a timing assertion.
bool WaitUntil(const std::function<bool()>& done);

// Runs `action` once from the message loop, at its next pass: also from
// inside a nested loop (a modal dialog or message box) that is running then.
void RunSoon(std::function<void()> action);

// Runs `whileOpen` from inside the dialog's own event loop, once it is shown,
// and returns DoModal's result.
int RunModal(DialogWindow& dialog, const std::function<void()>& whileOpen);

// A text as the backend's controls give it back (GetDlgItemText, a message
// box's text): line breaks in the form they show them.
std::string AsShown(const std::string& text);

// --- The user ---------------------------------------------------------------------

enum class Key { Enter, Escape, Space, Tab, F1 };

// A key on the window's focused control, or on the window when no control
// has the focus.
void PressKey(DialogWindow& window, Key key);
// A key on the control `controlId`, which takes the focus first.
void PressKeyOn(DialogWindow& window, int controlId, Key key);
// A left click of the mouse on the control.
void MouseClick(DialogWindow& window, int controlId);
// The title bar's close box (or Alt+F4): the desktop asks the window to close.
void PressCloseBox(DialogWindow& window);
// Makes the window the active one, as a click on it would.
void Activate(DialogWindow& window);
bool IsActiveWindow(const DialogWindow& window);
// True while the window is shown modal (it blocks the others).
bool IsShownModal(const DialogWindow& window);
// Paints the window now, as the desktop asks it to.
void Paint(DialogWindow& window);
// True when the control's text is drawn in the desktop's grey of disabled
// controls.
bool IsDrawnGrey(DialogWindow& window, int controlId);
// The size of the window's client area, pixels.
Size ClientSize(const DialogWindow& window);
// The width in pixels of `text` on one line in the control's font.
int TextWidth(const DialogWindow& window, int controlId, const std::string& text);

// --- Modal windows ------------------------------------------------------------------

// The modal window in front, the open message box and the visible dialogs
// (updater/ui/snapshot/DesktopView.h), as the tests name them.
using oskiva::ActiveModal;
using oskiva::AnswerMessageBox;
using oskiva::MessageBoxView;
using oskiva::ModalWindow;
using oskiva::VisibleDialogs;

// A key on the open message box.
void PressKeyOnMessageBox(Key key);

}  // namespace oskiva::test
