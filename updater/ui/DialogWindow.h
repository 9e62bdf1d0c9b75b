// The dialog base of the application's windows. A DialogWindow object lives
// longer than its window: Create (modeless) or DoModal (modal) builds the
// window from its dialog template, with its controls found by id, and
// DestroyWindow (or the end of DoModal) takes it down again. While the window
// exists it has a WindowHandle to which any thread can post messages.
//
// A derived dialog overrides the virtual handlers (OnInitDialog, OnOK,
// OnCancel, OnSysCommand, OnTimer, OnDestroy, OnCtlColor) and maps its own
// messages and button commands with MapMessage and MapCommand, typically in
// its constructor. All members are for the UI thread, except that the handle
// may be handed to other threads for posting.
//
// Keyboard, as in the platform's dialog manager: Enter clicks the focused push
// button, else sends the default button's command (nothing when that button
// is disabled; IDOK when there is no default button); Esc sends IDCANCEL. The
// title-bar close button and Alt+F4 send the system command SC_CLOSE, whose
// default handling is the WM_CLOSE of a dialog: the IDCANCEL command unless an
// IDCANCEL button exists and is disabled. A disabled window takes no input and
// cannot be closed by the user, but shows its controls as they are: only a
// control disabled on its own is drawn grey.
//
// The default frame follows the focus, so that the look and Enter agree: the
// focused push button is the default one; while the focus is on any other
// control, the button of the default id (the template's, or SetDefID's) is.
//
// Positions of the window are those of its frame, title bar included. A
// window manager adds the frame only once the window is mapped, so a placement
// made before that is made again as soon as the frame is known.
//
// Static texts show their whole text: when a text or font leaves a static
// control too small, the control grows into the free space to its right (a
// one-line control) and below it, never over another control nor into the
// dialog's margin.
//
// The window and its controls belong to the toolkit's backend (NativeDialog,
// defined by each backend); this class holds what the backends share: the
// routing of messages and commands, the rules of the keyboard and of the
// default frame, the timers' bookkeeping and the fitting of texts. The
// members that reach the window itself are defined by the backend. Texts are
// UTF-8 (see UiTypes.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "updater/app/UiLanguage.h"
#include "updater/control/Messages.h"
#include "updater/ui/DialogTemplate.h"
#include "updater/ui/DialogUnits.h"
#include "updater/ui/UiTypes.h"
#include "updater/ui/WinDefs.h"

namespace oskiva {

class NativeDialog;  // the backend's window and controls

class DialogWindow {
public:
    using MessageHandler = std::function<std::intptr_t(std::uintptr_t wParam, std::intptr_t lParam)>;

    DialogWindow(int templateId, UiLanguage language);
    // Destroys the window if it still exists; by then a derived class's
    // OnDestroy no longer runs, so a derived class that needs it calls
    // DestroyWindow in its own destructor.
    virtual ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // --- The window -------------------------------------------------------

    // Creates the window modeless, runs OnInitDialog and shows the window when
    // its template says visible. `owner` keeps the window in front of it
    // without sharing its enabled state. False when the template is missing
    // or the window exists already.
    bool Create(const DialogWindow* owner = nullptr);

    // Creates the window modal (centred on `owner`, else on the screen), runs
    // OnInitDialog and the dialog's event loop, destroys the window and
    // returns the code given to EndDialog: -1 when the template is missing,
    // the window exists already or the quit message ended the loop.
    int DoModal(const DialogWindow* owner = nullptr);

    // Ends a modal dialog with `result`; hides a modeless one.
    void EndDialog(int result);

    // Runs OnDestroy and takes the window and its controls down; later posts
    // to its handle are dropped. Nothing when there is no window.
    void DestroyWindow();

    bool WindowExists() const { return native_ != nullptr; }
    // 0 while there is no window. Safe to read from any thread (a worker may
    // read it to post); a post to a handle that has just gone is dropped.
    WindowHandle Handle() const { return handle_.load(); }
    // The backend's window; nullptr while there is none. For the backend and
    // its own tests only.
    NativeDialog* Native() const { return native_.get(); }
    UiLanguage Language() const { return language_; }
    const DialogBaseUnits& BaseUnits() const { return baseUnits_; }
    // The template the window was last made from; nothing before that.
    const std::optional<DialogTemplate>& Template() const { return template_; }

    // The text `baseId` in the dialog's language.
    std::string LoadUiString(int baseId) const;

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    // Paints the window now, before the next pass of the event loop.
    void UpdateWindow();
    // The window's big and small icons from icon resource `iconId`.
    void SetIcon(int iconId);

    // Frame rectangle in screen coordinates.
    Rect GetWindowRect() const;
    // Computes where the frame's top-left corner goes from the frame's size.
    using Placement = std::function<Point(const Size& frameSize)>;
    // Places the window's frame now and, when the window manager has not
    // framed the window yet, once more when it has.
    void PlaceWindow(Placement placement);
    void MoveWindowTo(const Point& topLeft);
    // Centres the window on `over`'s window, or on the screen.
    void CenterWindow(const DialogWindow* over = nullptr);
    // Raises the window and gives it the input focus of the desktop.
    void ForceForeground();

    // Adds an entry to the window menu, which the window offers as its
    // context menu and, with `shortcut`, on a key; choosing it sends
    // WM_SYSCOMMAND with `commandId`. For the window that exists now (call it
    // from OnInitDialog); DestroyWindow removes the entries.
    void AppendSystemMenuEntry(std::uint32_t commandId, const std::string& text,
                               ShortcutKey shortcut = ShortcutKey::None);

    // --- Controls ---------------------------------------------------------

    bool HasItem(int controlId) const;
    // The ids of the controls that exist now, in creation order.
    std::vector<int> ItemIds() const;
    void SetDlgItemText(int controlId, const std::string& text);
    std::string GetDlgItemText(int controlId) const;
    void EnableItem(int controlId, bool enable);
    bool IsItemEnabled(int controlId) const;
    void ShowItem(int controlId, bool show);
    bool IsItemVisible(int controlId) const;
    void CheckItem(int controlId, bool checked);  // radio buttons
    bool IsItemChecked(int controlId) const;
    // Bold is the control's own font with its weight raised by 300 (normal
    // 400 becomes bold 700); not bold gives the font back.
    void SetItemBold(int controlId, bool bold);
    bool IsItemBold(int controlId) const;
    // The dialog's font face at `points` for this control (the licence text).
    void SetItemPointSize(int controlId, int points);
    // Asks OnCtlColor again for a static control's text colour and repaints it.
    void InvalidateItem(int controlId);
    // The colour OnCtlColor gave the control's text last; nothing for the
    // default.
    std::optional<Rgb> ItemTextColor(int controlId) const;
    // Progress bars: range and position (clamped to the range).
    void SetProgressRange(int controlId, int low, int high);
    void SetProgressPos(int controlId, int position);
    int GetProgressPos(int controlId) const;

    // Rectangle of a control in client coordinates, pixels.
    Rect ItemRect(int controlId) const;
    void MoveItem(int controlId, const Point& offset);
    // Grows a static control to show its whole text (SetDlgItemText and
    // SetItemBold do this by themselves) and returns the width in pixels that
    // the text still lacks: what the controls to its right would have to make
    // room for. 0 for a text that fits and for other controls.
    int FitItemText(int controlId);
    // Fits the texts of `labels`; when one still lacks width, moves every
    // control of `followers` to the right by what the widest one lacks, as
    // far as the dialog's margin allows, and fits the labels again. The
    // window keeps its size.
    void FitTextsMovingFollowers(std::span<const int> labels, std::span<const int> followers);
    // Creates a control of the class, styles and font of `patternId` with no
    // text, at `rect` (client pixels), with id `newId`; hidden when the
    // pattern is. False when the pattern is missing or `newId` is taken.
    bool CreateControlLike(int patternId, int newId, const Rect& rect);
    void DestroyItem(int controlId);

    // Clicks a button or radio button as the user would: nothing when it is
    // disabled or hidden, or the window takes no input.
    void ClickItem(int controlId);

    // --- Default button and focus ------------------------------------------

    void SetDefID(int controlId);
    int GetDefID() const { return defaultId_; }
    // Moves the input focus to a control.
    void GotoDlgCtrl(int controlId);
    // The control that has (or will have, once the window is active) the
    // input focus; 0 for none.
    int FocusedItemId() const;
    // The push button drawn with the default frame now; 0 for none.
    int FramedDefaultId() const;

    // --- Messages and timers ------------------------------------------------

    // Handlers for posted or sent messages; a mapped handler takes precedence
    // over the built-in handling of WM_CLOSE, WM_COMMAND, WM_SYSCOMMAND and
    // WM_TIMER.
    void MapMessage(std::uint32_t message, MessageHandler handler);
    // Handler for a button's click (its WM_COMMAND); IDOK and IDCANCEL go to
    // OnOK and OnCancel unless mapped.
    void MapCommand(int controlId, std::function<void()> handler);

    // Handles a message at once, on the calling (UI) thread.
    std::intptr_t SendMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    // Timer `timerId` sends WM_TIMER every `milliseconds`; setting it again
    // restarts it. False when there is no window.
    bool SetTimer(int timerId, int milliseconds);
    bool KillTimer(int timerId);
    std::optional<int> TimerInterval(int timerId) const;  // nothing when not set

protected:
    // After the controls exist, before the window is shown. Returning true
    // puts the focus on the first enabled, visible tab-stop control.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Default: SC_CLOSE closes the dialog as WM_CLOSE does; others nothing.
    virtual void OnSysCommand(std::uint32_t commandId, std::intptr_t param);
    virtual void OnTimer(int /*timerId*/) {}
    // While the window and its controls still exist.
    virtual void OnDestroy() {}
    // Text colour of a static control; nothing for the default.
    virtual std::optional<Rgb> OnCtlColor(int /*controlId*/) { return std::nullopt; }

private:
    friend class NativeDialog;
    struct SystemMenuEntry {
        std::uint32_t commandId;
        std::string text;
    };

    // --- Shared by the backends (DialogWindow.cpp) ---
    bool CreateWindowFromTemplate(const DialogWindow* owner, bool modal);
    void AddControl(const ControlTemplate& control, const Rect& rect);
    void FocusFirstTabStop();
    // The push button that should carry the default frame while the control
    // `focusedId` has the focus: the focused push button, else the default id's.
    int DefaultFrameFor(int focusedId) const;
    // Enter on the window: the focused push button, else the default button
    // (IDOK without one), unless that button is disabled.
    void HandleEnter();
    // The space a control at `rect` may grow into: up to the nearest control
    // to its right on its rows and below it in its columns, and the dialog's
    // margin.
    int FreeRightEdge(int controlId, const Rect& rect) const;
    int FreeBottomEdge(int controlId, const Rect& rect) const;
    // The first column of the dialog's right margin, client pixels.
    int MarginRightEdge() const;
    void DispatchCommand(int controlId);
    std::intptr_t Dispatch(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void CloseAsDialog();
    // OnCtlColor's answer for a control, remembered for ItemTextColor.
    std::optional<Rgb> TextColorFor(int controlId);
    // Forgets the window's state once the backend has taken the window down.
    void ForgetWindowState();

    // --- The backend's part (DialogWindowQt.cpp, DialogWindowWin32.cpp) ---
    // Makes the empty window of template_ (its font, base units, size, flags),
    // application-modal when `modal`.
    void CreateNativeWindow(bool modal);
    void CreateNativeControl(const ControlTemplate& control, const Rect& rect);
    // The control takes the font of `patternId`.
    void CopyNativeFont(int patternId, int controlId);
    // Ties the window to its owner and registers its handle.
    void AttachNativeWindow(const DialogWindow* owner);
    // The modal window's own loop, until EndDialog or the quit message.
    void RunNativeModalLoop();
    void EndNativeDialog(int result);
    void DestroyNativeWindow();
    bool IsPushButton(int controlId) const;
    // Gives the default frame to the button the focus calls for.
    void UpdateDefaultFrame();
    // What the static text `controlId` needs at `width`: its lines wrapped as
    // the control wraps them; nothing when it is no static text with a text.
    std::optional<Size> StaticTextExtent(int controlId, int width) const;
    Size ClientSize() const;
    void SetItemRect(int controlId, const Rect& rect);
    bool StartNativeTimer(int timerId, int milliseconds);
    void StopNativeTimer(int timerId);

    // The backend deletes its window, whose type only it knows.
    struct NativeDeleter {
        void operator()(NativeDialog* native) const;
    };
    std::unique_ptr<NativeDialog, NativeDeleter> native_;
    std::atomic<WindowHandle> handle_{0};
    int templateId_;
    UiLanguage language_;
    std::optional<DialogTemplate> template_;
    DialogBaseUnits baseUnits_;
    std::vector<int> itemIds_;         // in creation order
    std::map<int, Size> baseSizes_;    // each control's size as made, before its text grew it
    std::map<int, std::optional<Rgb>> textColors_;  // OnCtlColor's last answer per control
    std::map<std::uint32_t, MessageHandler> messageMap_;
    std::map<int, std::function<void()>> commandMap_;
    std::map<int, int> timers_;  // id -> interval
    std::vector<SystemMenuEntry> systemMenu_;
    int defaultId_ = 0;
    int modalResult_ = -1;
    bool inputEnabled_ = true;
    bool creatingControls_ = false;  // texts are fitted once every control exists
};

// Where a frame of `frameSize` goes to be centred on `area`.
Point CenteredTopLeft(const Rect& area, const Size& frameSize);

// Shows the busy cursor over the application while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace oskiva
