// The Win32 backend of DialogWindow: the platform's dialog manager builds the
// window and its controls from the binary template (CreateDialogIndirectParamW),
// and the dialog procedure hands commands, system commands, timers, closing
// and posted messages to the shared routing. A modal dialog runs a loop of
// its own with the other windows disabled, as the platform's modal loop does,
// so that the shared code decides its focus and the quit message ends it.
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <algorithm>
#include <map>
#include <string>

#include "updater/app/UiStrings.h"
#include "updater/ui/DialogTemplateEx.h"
#include "updater/ui/win32/ModelessDialogs.h"
#include "updater/ui/win32/NativeDialog.h"

#include <richedit.h>

namespace oskiva {

namespace {

// Added to the dialog font's weight by SetItemBold, and IsItemBold only tests for a weight above
// the dialog font's; a normal weight of 400 becomes 700.
constexpr int kBoldWeightStep = 300;
// The notification code of WM_COMMAND sent by an accelerator.
constexpr WORD kFromAccelerator = 1;

// The DialogWindow windows that exist, by their window.
std::map<HWND, NativeDialog*>& LiveDialogs() {
    // A function-local static, so it is built on first use. CreateNativeWindow fills it once the
    // window exists and DestroyNativeWindow removes the entry before destroying the window;
    // PreTranslateDialogMessage and DialogWindowOf look handles up here.
    static std::map<HWND, NativeDialog*> dialogs;
    return dialogs;
}

// Gives nullptr for a window that is not in the map, such as one already destroyed or one that no
// DialogWindow made.
NativeDialog* DialogOf(HWND window) {
    const auto it = LiveDialogs().find(window);
    return it == LiveDialogs().end() ? nullptr : it->second;
}

// Turns edge coordinates into origin plus extent: {10, 20, 110, 70} becomes left 10, top 20, width
// 100, height 50.
Rect FromRect(const RECT& rect) { return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}; }

// An image control (the icon) keeps its template's resource ordinal, 0xFFFF
// and the id, as its window text: that is no text to show.
std::wstring WindowTextOf(HWND window) {
    constexpr wchar_t kOrdinalMark = 0xFFFF;
    const int length = GetWindowTextLengthW(window);
    // One wide char more than the reported length, for the terminating null that GetWindowTextW
    // writes; a negative length is taken as 0.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // Cut to the count actually copied, which drops the terminator, and also a shortfall if the
    // text shrank between the two calls.
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return !text.empty() && text.front() == kOrdinalMark ? std::wstring() : text;
}

std::wstring ClassOf(HWND window) {
    // Names longer than the buffer are truncated. The callers compare these names without regard
    // to case.
    wchar_t name[64] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

// A null control gives false. Icons are left out because class Static also draws images, and those
// hold no text to measure.
bool IsStaticText(HWND control) {
    return control != nullptr && _wcsicmp(ClassOf(control).c_str(), L"Static") == 0 &&
           (StyleOf(control) & SS_TYPEMASK) != SS_ICON;
}

// Covers both plain and rich edit controls. SetDlgItemText uses this to choose CRLF line breaks
// and to reset the caret.
bool IsEditLike(HWND control) {
    const std::wstring name = ClassOf(control);
    return _wcsicmp(name.c_str(), L"Edit") == 0 || _wcsicmp(name.c_str(), WideText(kRichEditClassName).c_str()) == 0;
}

LOGFONTW FontInfo(HFONT font) {
    LOGFONTW info{};
    // With a null font (the window uses the system font) the stock GUI font is read instead, so
    // callers always get a filled LOGFONTW.
    GetObjectW(font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), sizeof(info), &info);
    return info;
}

// WM_GETFONT answers null when the window draws with the system font.
HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)); }

// Keyboard, client-area mouse and non-client mouse ranges. PreTranslate swallows these while the
// dialog is disabled.
bool IsUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// The template without its visible style: the shared code shows the window
// once it is initialised.
std::optional<std::vector<std::uint8_t>> HiddenTemplateBytes(const DialogTemplate& dialog, UiLanguage language) {
    // Works on a copy, so the caller's template keeps its visible style.
    DialogTemplate hidden = dialog;
    hidden.styles &= ~static_cast<std::uint32_t>(DIALOG_VISIBLE);
    // String ids are resolved in the dialog's language while the bytes are built. An empty result
    // means CreateNativeWindow makes no window.
    return BuildDialogTemplateEx(hidden, [language](int id) { return LoadUiString(language, id); });
}

// Disables the thread's other enabled top-level windows while a modal dialog
// runs, and enables them again.
class OtherWindowsDisabled {
public:
    explicit OtherWindowsDisabled(HWND modal) : modal_(modal) {
        // EnumThreadWindows visits only top-level windows of the calling thread, so child controls
        // and other threads' windows are left alone.
        EnumThreadWindows(GetCurrentThreadId(), &OtherWindowsDisabled::Disable, reinterpret_cast<LPARAM>(this));
    }
    // Re-enables only the windows this object disabled, skipping any destroyed meanwhile, so a
    // window that was disabled beforehand stays disabled.
    ~OtherWindowsDisabled() {
        for (HWND window : disabled_) {
            if (::IsWindow(window) != FALSE) ::EnableWindow(window, TRUE);
        }
    }
    // The object passes `this` to the enumeration and its destructor enables windows, so a copy
    // would hand them back twice.
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

private:
    // Returning TRUE keeps the enumeration going. The modal window and hidden or already disabled
    // windows are skipped.
    static BOOL CALLBACK Disable(HWND window, LPARAM self) {
        auto* state = reinterpret_cast<OtherWindowsDisabled*>(self);
        if (window != state->modal_ && ::IsWindowVisible(window) != FALSE && ::IsWindowEnabled(window) != FALSE) {
            ::EnableWindow(window, FALSE);
            state->disabled_.push_back(window);
        }
        return TRUE;
    }

    // The modal dialog itself, which must stay enabled.
    HWND modal_;
    // The windows this object disabled, in enumeration order.
    std::vector<HWND> disabled_;
};

}  // namespace

// --- NativeDialog ------------------------------------------------------------------

NativeDialog::~NativeDialog() {
    // Frees what this object owns: the accelerator table, the icons from SetIcon and every font
    // FontLike made. The window itself is destroyed by DestroyNativeWindow.
    if (shortcutTable_ != nullptr) DestroyAcceleratorTable(shortcutTable_);
    if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
    for (const auto& [key, font] : fonts_) DeleteObject(font);
}

HWND NativeDialog::Control(int controlId) const {
    // Null before the window exists; GetDlgItem also gives null for an id with no control.
    return window_ != nullptr ? GetDlgItem(window_, controlId) : nullptr;
}

INT_PTR CALLBACK NativeDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // lParam is the NativeDialog passed to CreateDialogIndirectParamW. Setting window_ here lets
    // CreateNativeWindow read the handle once creation returns. Messages that come before this one
    // find no DWLP_USER value and fall through to the default below.
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<NativeDialog*>(lParam);
        self->window_ = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Returning FALSE stops the dialog manager from setting the initial focus.
        return FALSE;  // the shared code sets the focus
    }
    auto* self = reinterpret_cast<NativeDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    // After DestroyNativeWindow clears owner_ and DWLP_USER, messages sent while the window is
    // torn down get default handling.
    if (self == nullptr || self->owner_ == nullptr) {
        return FALSE;
    }
    // The handler may destroy the window and this object: nothing of either
    // is touched after it.
    return self->Handle(message, wParam, lParam);
}

INT_PTR NativeDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Returning FALSE from any case hands the message to the dialog manager's default
            // processing.
            return HandleCommand(wParam, lParam);
        case WM_SYSCOMMAND:
            return HandleSysCommand(wParam, lParam);
        case WM_TIMER:
        case WM_CLOSE:
            // Timers and closing go straight to the shared code. Returning TRUE keeps the dialog
            // manager's own WM_CLOSE handling from running.
            owner_->Dispatch(message, wParam, lParam);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            return HandleCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_ACTIVATE:
            // WA_INACTIVE means the window is losing activation. The id saved here is what
            // FocusedItemId reports while the window is inactive.
            if (LOWORD(wParam) == WA_INACTIVE) {
                focusedId_ = owner_->FocusedItemId();  // before the focus leaves the window
            }
            return FALSE;  // the dialog manager saves and restores the focus itself
        default:
            break;
    }
    // Messages at WM_APP and above, or any registered in the owner's message map, go to the shared
    // code. Because a dialog procedure's return value only says "handled", the handler's result
    // travels in DWLP_MSGRESULT.
    if (message >= WM_APP || owner_->messageMap_.count(message) != 0) {
        const HWND window = window_;  // this object may be gone after the handler
        const std::intptr_t result = owner_->Dispatch(message, wParam, lParam);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

INT_PTR NativeDialog::HandleCommand(WPARAM wParam, LPARAM lParam) {
    // Three sources are told apart by the notification code and lParam: accelerators, messages
    // with no control window, and control notifications.
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // The accelerator ids are the system menu entries from AppendSystemMenuEntry, so an F1 entry
    // with command id X arrives as WM_SYSCOMMAND X. It is dropped while the dialog is disabled but
    // still reported as handled.
    if (code == kFromAccelerator) {
        if (owner_->IsWindowEnabled()) owner_->Dispatch(WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
        return TRUE;
    }
    // lParam is the sending control's window; 0 means no control sent it.
    if (lParam == 0) {  // posted or sent to the window, or the dialog manager's IDOK / IDCANCEL
        owner_->Dispatch(WM_COMMAND, static_cast<WPARAM>(id), 0);
        return TRUE;
    }
    // Only clicks reach the shared code. Other notifications (focus, double click, ...) are
    // dropped, and clicks are dropped while the dialog is disabled.
    if (code == BN_CLICKED && owner_->IsWindowEnabled()) {
        owner_->DispatchCommand(id);
    }
    return TRUE;
}

// The platform keeps the low four bits of a system command for itself, so
// the command is masked as DefWindowProc masks it. Commands other than
// closing and the window's own entries keep their default handling (move,
// the menu on Alt+Space, ...).
INT_PTR NativeDialog::HandleSysCommand(WPARAM wParam, LPARAM lParam) {
    // SC_CLOSE with low bits 3 becomes plain SC_CLOSE. Own entries match only if their ids already
    // have those four bits clear.
    const auto command = static_cast<std::uint32_t>(wParam & 0xFFF0);
    const bool ownEntry = std::any_of(owner_->systemMenu_.begin(), owner_->systemMenu_.end(),
                                      [command](const auto& entry) { return entry.commandId == command; });
    if (command != SC_CLOSE && !ownEntry) {
        return FALSE;
    }
    // While the dialog is disabled the command is swallowed: TRUE still keeps the default close
    // from running.
    if (owner_->IsWindowEnabled()) {
        owner_->Dispatch(WM_SYSCOMMAND, command, lParam);
    }
    return TRUE;
}

INT_PTR NativeDialog::HandleCtlColorStatic(HDC dc, HWND control) {
    // Only controls with a colour of their own get one; for the others FALSE leaves the default
    // drawing.
    const std::optional<Rgb> color = owner_->TextColorFor(GetDlgCtrlID(control));
    if (!color) {
        return FALSE;
    }
    SetTextColor(dc, RGB(color->red, color->green, color->blue));
    // The background matches the dialog face. The brush from GetSysColorBrush belongs to the
    // system, so nothing here deletes it.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

HFONT NativeDialog::FontLike(LONG weight, LONG height) {
    // Cached per (weight, height), so each font is created once per dialog and repeated bolding
    // makes no new objects; the destructor frees them all.
    const auto key = std::make_pair(weight, height);
    if (const auto it = fonts_.find(key); it != fonts_.end()) {
        return it->second;
    }
    // Built from the dialog font's LOGFONTW, so the face and other attributes match the dialog.
    LOGFONTW info = FontInfo(FontOf(window_));
    info.lfWeight = weight;
    info.lfHeight = height;
    // A width of 0 lets the font mapper pick a width that fits the new height.
    info.lfWidth = 0;
    const HFONT font = CreateFontIndirectW(&info);
    // A failed creation is not cached: nullptr is returned and the next call tries again.
    if (font != nullptr) fonts_[key] = font;
    return font;
}

void NativeDialog::RebuildShortcuts() {
    // An accelerator table cannot be changed, so the whole table is rebuilt from shortcuts_ after
    // each addition; an empty list leaves no table.
    if (shortcutTable_ != nullptr) DestroyAcceleratorTable(shortcutTable_);
    shortcutTable_ = shortcuts_.empty()
                         ? nullptr
                         : CreateAcceleratorTableW(shortcuts_.data(), static_cast<int>(shortcuts_.size()));
}

// Null for a window that is not a live dialog.
DialogWindow* DialogWindowOf(HWND window) {
    const NativeDialog* native = DialogOf(window);
    return native != nullptr ? native->Owner() : nullptr;
}

bool PreTranslateDialogMessage(HWND dialog, MSG& message) {
    NativeDialog* native = DialogOf(dialog);
    // Only messages for the dialog or one of its descendants are taken, so other windows' keys
    // pass through untouched.
    if (native == nullptr || native->Owner() == nullptr ||
        (message.hwnd != dialog && IsChild(dialog, message.hwnd) == FALSE)) {
        return false;
    }
    return native->PreTranslate(message);
}

// --- Creating and destroying ---------------------------------------------------

void DialogWindow::NativeDeleter::operator()(NativeDialog* native) const { delete native; }

void DialogWindow::CreateNativeWindow(bool modal) {
    // window_ is set inside WM_INITDIALOG during CreateDialogIndirectParamW. If building the
    // template or creating the window fails, it stays null, and the other methods check for that.
    native_.reset(new NativeDialog(this));
    native_->modal_ = modal;
    const auto bytes = HiddenTemplateBytes(*template_, language_);
    if (bytes) {
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes->data()),
                                   nullptr, &NativeDialog::Procedure, reinterpret_cast<LPARAM>(native_.get()));
    }
    const HWND window = native_->window_;
    if (window == nullptr) {
        return;
    }
    // Registered only after creation returns, so messages during creation are not found through
    // DialogOf.
    LiveDialogs()[window] = native_.get();
    // MapDialogRect turns 4 horizontal and 8 vertical dialog units into pixels, which gives
    // exactly the font's base units: with base units of 6 and 13 the rectangle becomes {0, 0, 6,
    // 13}.
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(window, &units);
    baseUnits_ = {units.right, units.bottom};
}

// The dialog manager has made every control of the template; a control made
// later (CreateControlLike) gets the class and style the template would give it.
void DialogWindow::CreateNativeControl(const ControlTemplate& control, const Rect& rect) {
    const HWND window = native_->window_;
    if (window == nullptr) {
        return;
    }
    // While creatingControls_ is set, the template's controls already exist and are only found by
    // id and moved. Otherwise a new window is made.
    HWND item = creatingControls_ ? GetDlgItem(window, control.id) : nullptr;
    if (item == nullptr) {
        item = CreateWindowExW(0, WideText(ControlWindowClass(control.controlClass)).c_str(), L"",
                               ControlWindowStyle(control), rect.left, rect.top, rect.width, rect.height, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), GetModuleHandleW(nullptr),
                               nullptr);
        // A new child window draws with the system font, so it is given the dialog's font; FALSE
        // skips the redraw.
        SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(window)), FALSE);
    } else if (control.controlClass != ControlClass::Icon) {  // an icon keeps the icon's own size
        SetItemRect(control.id, rect);
    }
    if (control.controlClass == ControlClass::RichEdit) {
        SendMessageW(item, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);  // the licence is longer than the default limit
    }
}

// The control takes the pattern control's font handle; TRUE redraws it at once.
void DialogWindow::CopyNativeFont(int patternId, int controlId) {
    SendMessageW(native_->Control(controlId), WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(native_->Control(patternId))),
                 TRUE);
}

void DialogWindow::AttachNativeWindow(const DialogWindow* owner) {
    const HWND window = native_->window_;
    if (window == nullptr) {
        return;
    }
    if (owner != nullptr && owner->native_ != nullptr && owner->native_->window_ != nullptr) {
        // For a top-level window GWLP_HWNDPARENT sets the owner, which keeps this window above its
        // owner and minimises it along with it.
        SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner->native_->window_));
    }
    handle_ = ToWindowHandle(window);
    // Only modeless dialogs are registered. A modal one routes its keys through its own loop.
    if (!native_->modal_) {
        AddModelessDialog(handle_);
    }
}

void DialogWindow::RunNativeModalLoop() {
    const HWND window = native_->window_;
    if (window == nullptr) {
        return;
    }
    // Kept so the loop can tell when DestroyNativeWindow has released the object or a new one has
    // replaced it.
    NativeDialog* const native = native_.get();
    // Lives as long as the loop, so every way out, break included, re-enables the other windows.
    const OtherWindowsDisabled others(window);
    MSG message{};
    // A handler may destroy the window (and its NativeDialog) while it runs.
    while (native_.get() == native && !native->modalEnded_) {
        // Takes messages for every window of the thread, so the disabled windows still paint and
        // get timers.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW removes WM_QUIT when it returns 0. Posting it again lets each enclosing loop
        // see it in turn, and modalResult_ -1 marks the dialog as ended by quitting.
        if (got == 0) {  // the quit message: it ends the outer loops too
            ::PostQuitMessage(static_cast<int>(message.wParam));
            modalResult_ = -1;
            break;
        }
        // -1 is GetMessageW's error result.
        if (got < 0) {
            break;
        }
        // The dialog's own keys come first, then IsDialogMessageW handles Tab, arrows and
        // mnemonics; whatever is left is dispatched as usual.
        if (PreTranslateDialogMessage(window, message) || IsDialogMessageW(window, &message) != FALSE) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void DialogWindow::EndNativeDialog(int /*result*/) {
    // A modal dialog only sets the flag, and the loop checks it after its next message, which the
    // WM_NULL post makes sure arrives. A modeless dialog is merely hidden; its window lives until
    // DestroyNativeWindow.
    if (native_->modal_) {
        native_->modalEnded_ = true;
        PostMessageW(native_->window_, WM_NULL, 0, 0);  // wakes the modal loop
    } else if (native_->window_ != nullptr) {
        ::ShowWindow(native_->window_, SW_HIDE);
    }
}

void DialogWindow::DestroyNativeWindow() {
    // The handle is cleared first, so it no longer reads as a live window while teardown runs.
    const WindowHandle handle = handle_.exchange(0);
    // Ownership moves to a local, so the NativeDialog is freed at the end of this function, after
    // its window, and native_ is null from here on, which ends a running modal loop.
    std::unique_ptr<NativeDialog> native(native_.release());
    // With owner_ null, Procedure ignores the messages DestroyWindow sends during teardown.
    native->owner_ = nullptr;
    const HWND window = native->window_;
    if (window == nullptr) {
        return;
    }
    RemoveModelessDialog(handle);
    LiveDialogs().erase(window);
    SetWindowLongPtrW(window, DWLP_USER, 0);
    ::DestroyWindow(window);  // its pending messages go with it
}

// --- Keys ------------------------------------------------------------------------

bool NativeDialog::PreTranslate(MSG& message) {
    // While the dialog is disabled, user input is swallowed before accelerators or controls see
    // it.
    if (!owner_->IsWindowEnabled() && IsUserInput(message.message)) {
        return true;
    }
    // A translated accelerator comes back as WM_COMMAND with code 1, which HandleCommand turns
    // into a system command.
    if (shortcutTable_ != nullptr && TranslateAcceleratorW(window_, shortcutTable_, &message) != 0) {
        return true;
    }
    if (message.message != WM_KEYDOWN) {
        return false;
    }
    // GetKeyState is negative while a key is down, so "plain" means no Ctrl, Alt or Shift;
    // Shift+Enter, for example, goes on to IsDialogMessageW.
    const bool plain = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0;
    if (plain && message.wParam == VK_RETURN) {
        // Enter goes to the shared code rather than to the dialog manager's default button.
        owner_->HandleEnter();
        return true;
    }
    if (plain && message.wParam == VK_ESCAPE) {
        // Escape acts as a click on IDCANCEL would.
        owner_->DispatchCommand(IDCANCEL);
        return true;
    }
    return false;
}

// --- The window -------------------------------------------------------------------

void DialogWindow::SetWindowText(const std::string& text) {
    if (native_ != nullptr && native_->window_ != nullptr) {
        SetWindowTextW(native_->window_, WideText(text).c_str());
    }
}

std::string DialogWindow::GetWindowText() const {
    // UTF-8 text, empty when there is no window.
    return native_ != nullptr && native_->window_ != nullptr ? Utf8Text(WindowTextOf(native_->window_)) : std::string();
}

void DialogWindow::ShowWindow(bool show) {
    if (native_ != nullptr && native_->window_ != nullptr) {
        ::ShowWindow(native_->window_, show ? SW_SHOW : SW_HIDE);
    }
}

bool DialogWindow::IsWindowVisible() const {
    return native_ != nullptr && native_->window_ != nullptr && ::IsWindowVisible(native_->window_) != FALSE;
}

void DialogWindow::UpdateWindow() {
    if (native_ != nullptr && native_->window_ != nullptr) {
        ::UpdateWindow(native_->window_);
    }
}

void DialogWindow::SetIcon(int iconId) {
    if (native_ == nullptr || native_->window_ == nullptr) {
        return;
    }
    // Each size is loaded at the system metric for it. Icons loaded this way without LR_SHARED
    // must be destroyed by their owner, which this object does.
    const auto load = [iconId](int sizeMetric) {
        const int size = GetSystemMetrics(sizeMetric);
        return static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size, 0));
    };
    const HICON big = load(SM_CXICON);
    const HICON small = load(SM_CXSMICON);
    SendMessageW(native_->window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(native_->window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // The old icons are destroyed only after the new ones are set, so the window never holds a
    // destroyed icon.
    if (native_->bigIcon_ != nullptr) DestroyIcon(native_->bigIcon_);
    if (native_->smallIcon_ != nullptr) DestroyIcon(native_->smallIcon_);
    native_->bigIcon_ = big;
    native_->smallIcon_ = small;
}

Rect DialogWindow::GetWindowRect() const {
    RECT rect{};
    // Screen coordinates, frame included; an empty Rect when there is no window.
    if (native_ == nullptr || native_->window_ == nullptr || ::GetWindowRect(native_->window_, &rect) == FALSE) {
        return {};
    }
    return FromRect(rect);
}

// The frame is the platform's own and known from the start: one placement holds.
void DialogWindow::PlaceWindow(Placement placement) {
    if (native_ == nullptr || native_->window_ == nullptr) {
        return;
    }
    // The placement gets the frame's size and returns the top-left corner; only the position
    // changes, never size, z-order or activation.
    const Point topLeft = placement(GetWindowRect().Extent());
    SetWindowPos(native_->window_, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogWindow::CenterWindow(const DialogWindow* over) {
    Rect area;
    // Centred over another dialog when it has a window, else over the primary monitor's work area,
    // which leaves out the taskbar.
    if (over != nullptr && over->WindowExists()) {
        area = over->GetWindowRect();
    } else {
        RECT workArea{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
        area = FromRect(workArea);
    }
    PlaceWindow([area](const Size& frameSize) { return CenteredTopLeft(area, frameSize); });
}

void DialogWindow::ForceForeground() {
    if (native_ != nullptr && native_->window_ != nullptr) {
        // Raises the window, asks for it to be the foreground and activates it within its thread.
        BringWindowToTop(native_->window_);
        SetForegroundWindow(native_->window_);
        SetActiveWindow(native_->window_);
    }
}

void DialogWindow::AppendSystemMenuEntry(std::uint32_t commandId, const std::string& text, ShortcutKey shortcut) {
    // Recorded before the window check, so HandleSysCommand knows the entry even when there is no
    // window yet.
    systemMenu_.push_back({commandId, text});
    if (native_ == nullptr || native_->window_ == nullptr) {
        return;
    }
    if (const HMENU menu = GetSystemMenu(native_->window_, FALSE)) {
        // A separator goes in only before the first entry.
        if (systemMenu_.size() == 1) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, commandId, WideText(text).c_str());
    }
    if (shortcut == ShortcutKey::F1) {
        // FVIRTKEY makes VK_F1 a virtual-key code. The command id is narrowed to WORD for the
        // table.
        native_->shortcuts_.push_back({FVIRTKEY, VK_F1, static_cast<WORD>(commandId)});
        native_->RebuildShortcuts();
    }
}

// --- Controls -----------------------------------------------------------------------

namespace {

HWND ControlOf(const NativeDialog* native, int controlId) {
    return native != nullptr ? native->Control(controlId) : nullptr;
}

// Counts both automatic and plain radio buttons.
bool IsRadioButton(HWND control) {
    const LONG type = StyleOf(control) & BS_TYPEMASK;
    return _wcsicmp(ClassOf(control).c_str(), L"Button") == 0 && (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON);
}

// The radio buttons of the group `control` is in: from the control that
// starts the group (WS_GROUP) to the one before the next group.
std::vector<HWND> RadioGroupOf(HWND control) {
    // Walks back in z-order, which is tab order, to the control with WS_GROUP or to the first
    // child. With A (WS_GROUP), B, C and D (WS_GROUP), starting at C gives A, and the forward pass
    // then collects A, B and C, stopping at D.
    HWND first = control;
    while ((StyleOf(first) & WS_GROUP) == 0) {
        const HWND previous = GetWindow(first, GW_HWNDPREV);
        if (previous == nullptr) break;
        first = previous;
    }
    std::vector<HWND> group;
    for (HWND item = first; item != nullptr; item = GetWindow(item, GW_HWNDNEXT)) {
        if (item != first && (StyleOf(item) & WS_GROUP) != 0) break;
        if (IsRadioButton(item)) group.push_back(item);
    }
    return group;
}

}  // namespace

void DialogWindow::SetDlgItemText(int controlId, const std::string& text) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    // Edit controls need CRLF line breaks. The caret goes to the start and is scrolled into view,
    // so the text shows from its top.
    if (IsEditLike(control)) {
        SetWindowTextW(control, WideText(WithCrLf(text)).c_str());
        SendMessageW(control, EM_SETSEL, 0, 0);
        SendMessageW(control, EM_SCROLLCARET, 0, 0);
        return;
    }
    // Other controls get plain line feeds. Static text is then refitted to its new text.
    SetWindowTextW(control, WideText(WithLineFeeds(text)).c_str());
    if (IsStaticText(control)) {
        TextColorFor(controlId);
        FitItemText(controlId);
    }
}

std::string DialogWindow::GetDlgItemText(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    // Line breaks come back as line feeds whatever the control holds.
    return control != nullptr ? WithLineFeeds(Utf8Text(WindowTextOf(control))) : std::string();
}

// A control that loses its focus by being disabled or hidden passes it to the
// next one, as the user would by Tab.
void DialogWindow::EnableItem(int controlId, bool enable) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    // Checked before disabling, since a disabled control no longer holds the focus as before.
    const bool hadFocus = GetFocus() == control;
    ::EnableWindow(control, enable ? TRUE : FALSE);
    // WM_NEXTDLGCTL with wParam 0 and lParam FALSE moves the focus to the next tab stop.
    if (hadFocus && !enable) SendMessageW(native_->window_, WM_NEXTDLGCTL, 0, FALSE);
    // The focus may have moved, so the default frame is worked out again.
    UpdateDefaultFrame();
}

bool DialogWindow::IsItemEnabled(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    return control != nullptr && ::IsWindowEnabled(control) != FALSE;
}

void DialogWindow::ShowItem(int controlId, bool show) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    const bool hadFocus = GetFocus() == control;
    ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
    if (hadFocus && !show) SendMessageW(native_->window_, WM_NEXTDLGCTL, 0, FALSE);
    UpdateDefaultFrame();
}

// The control's own visibility, whether its window is shown or not.
bool DialogWindow::IsItemVisible(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    // Tests WS_VISIBLE rather than IsWindowVisible, so a control counts as shown even while its
    // dialog is hidden.
    return control != nullptr && (StyleOf(control) & WS_VISIBLE) != 0;
}

// Checking a radio button unchecks the others of its group, as the user's
// click on it does.
void DialogWindow::CheckItem(int controlId, bool checked) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    // Plain radio buttons do not clear their group themselves, so the others are cleared here
    // first.
    if (checked && IsRadioButton(control)) {
        for (HWND other : RadioGroupOf(control)) {
            if (other != control) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool DialogWindow::IsItemChecked(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    // BST_INDETERMINATE counts as unchecked.
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DialogWindow::SetItemBold(int controlId, bool bold) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    const LOGFONTW own = FontInfo(FontOf(native_->window_));
    // Both branches use the dialog font's height, so a point size set earlier by SetItemPointSize
    // is replaced; unbolding gives back the dialog's own font.
    const HFONT font = bold ? native_->FontLike(own.lfWeight + kBoldWeightStep, own.lfHeight) : FontOf(native_->window_);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The new font changes the text's extent, so the control is refitted.
    FitItemText(controlId);
}

bool DialogWindow::IsItemBold(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    // Only weight counts: a control of another size but the same weight is not bold.
    return control != nullptr &&
           FontInfo(FontOf(control)).lfWeight > FontInfo(FontOf(native_->window_)).lfWeight;
}

void DialogWindow::SetItemPointSize(int controlId, int points) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    const HDC screen = GetDC(nullptr);
    // Points become pixels, and a negative height asks for the character height: 10 points at 96
    // dpi gives MulDiv(10, 96, 72) = 13, so -13.
    const LONG height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    // Keeps the dialog font's weight, so a bold set earlier by SetItemBold is replaced.
    const HFONT font = native_->FontLike(FontInfo(FontOf(native_->window_)).lfWeight, height);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    FitItemText(controlId);
}

void DialogWindow::InvalidateItem(int controlId) {
    if (const HWND control = ControlOf(native_.get(), controlId)) {
        TextColorFor(controlId);
        // TRUE erases the background, so the whole control repaints.
        InvalidateRect(control, nullptr, TRUE);
    }
}

void DialogWindow::SetProgressRange(int controlId, int low, int high) {
    if (const HWND control = ControlOf(native_.get(), controlId)) {
        // PBM_SETRANGE32 takes a full 32-bit range, low in wParam and high in lParam.
        SendMessageW(control, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
    }
}

void DialogWindow::SetProgressPos(int controlId, int position) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    PBRANGE range{};
    SendMessageW(control, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    // Positions outside the current range are clamped: with a range of 0 to 100, 150 becomes 100.
    SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, range.iLow, range.iHigh)), 0);
}

int DialogWindow::GetProgressPos(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    return control != nullptr ? static_cast<int>(SendMessageW(control, PBM_GETPOS, 0, 0)) : 0;
}

Rect DialogWindow::ItemRect(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    RECT rect{};
    if (control == nullptr || ::GetWindowRect(control, &rect) == FALSE) {
        return {};
    }
    // GetWindowRect gives screen coordinates; mapping both corners makes them relative to the
    // dialog's client area.
    MapWindowPoints(nullptr, native_->window_, reinterpret_cast<POINT*>(&rect), 2);
    return FromRect(rect);
}

void DialogWindow::SetItemRect(int controlId, const Rect& rect) {
    if (const HWND control = ControlOf(native_.get(), controlId)) {
        SetWindowPos(control, nullptr, rect.left, rect.top, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
        // The whole dialog is invalidated so the area the control left is repainted too.
        InvalidateRect(native_->window_, nullptr, TRUE);
    }
}

Size DialogWindow::ClientSize() const {
    RECT rect{};
    // The client area, frame excluded.
    if (native_ == nullptr || native_->window_ == nullptr || GetClientRect(native_->window_, &rect) == FALSE) {
        return {};
    }
    return FromRect(rect).Extent();
}

// As the static control draws its text: its font, its alignment, words
// wrapped, '&' shown as itself where the control says so.
std::optional<Size> DialogWindow::StaticTextExtent(int controlId, int width) const {
    const HWND control = ControlOf(native_.get(), controlId);
    // nullopt for a missing control, a non-static control or an icon.
    if (!IsStaticText(control)) {
        return std::nullopt;
    }
    const std::wstring text = WindowTextOf(control);
    if (text.empty()) {
        return std::nullopt;
    }
    const LONG style = StyleOf(control);
    // DT_CALCRECT only measures: with bottom starting at 0, DrawTextW sets bottom to the height of
    // all the wrapped lines within `width`.
    UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
    if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
    if ((style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
    const HDC dc = GetDC(control);
    // The control's font is selected so the measurement matches its drawing; the previous font is
    // put back before the DC is released.
    const HGDIOBJ previous = SelectObject(dc, FontOf(control));
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return FromRect(rect).Extent();
}

void DialogWindow::DestroyItem(int controlId) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    ::DestroyWindow(control);
    // The id leaves the tracking lists too, so UpdateDefaultFrame and the layout no longer visit
    // it.
    itemIds_.erase(std::find(itemIds_.begin(), itemIds_.end(), controlId));
    baseSizes_.erase(controlId);
    textColors_.erase(controlId);
    UpdateDefaultFrame();
}

// --- Default button and focus -----------------------------------------------------------

void DialogWindow::GotoDlgCtrl(int controlId) {
    const HWND control = ControlOf(native_.get(), controlId);
    if (control == nullptr) {
        return;
    }
    // Recorded so FocusedItemId reports it even while the window is inactive.
    native_->focusedId_ = controlId;
    // With lParam TRUE, wParam is the control to focus; going through the dialog manager keeps its
    // default-button handling in step.
    SendMessageW(native_->window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    UpdateDefaultFrame();
}

bool DialogWindow::IsPushButton(int controlId) const {
    const HWND control = ControlOf(native_.get(), controlId);
    // Only class Button with a push style counts; check boxes and radio buttons share the class.
    if (control == nullptr || _wcsicmp(ClassOf(control).c_str(), L"Button") != 0) {
        return false;
    }
    const LONG type = StyleOf(control) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void DialogWindow::UpdateDefaultFrame() {
    if (native_ == nullptr || native_->window_ == nullptr) {
        return;
    }
    // The dialog manager frames this id itself when Tab leaves a push button.
    SendMessageW(native_->window_, DM_SETDEFID, static_cast<WPARAM>(defaultId_), 0);
    // DefaultFrameFor picks the button from the focused control.
    const int framed = DefaultFrameFor(FocusedItemId());
    for (const int id : itemIds_) {
        if (IsPushButton(id)) {
            const HWND button = native_->Control(id);
            // Only the button type bits change, so only the framed button gets BS_DEFPUSHBUTTON
            // and each button keeps its other style bits.
            const LONG style = (StyleOf(button) & ~BS_TYPEMASK) | (id == framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            SendMessageW(button, BM_SETSTYLE, static_cast<WPARAM>(style), TRUE);
        }
    }
}

int DialogWindow::FramedDefaultId() const {
    if (native_ == nullptr) {
        return 0;
    }
    // The first push button in itemIds_ order with the default style; 0 if none has it.
    for (const int id : itemIds_) {
        if (IsPushButton(id) && (StyleOf(native_->Control(id)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return id;
        }
    }
    return 0;
}

// The focus as the platform has it while it is in the window; else the
// control that will take it when the window is activated, which a disabled
// or hidden control cannot.
int DialogWindow::FocusedItemId() const {
    if (native_ == nullptr || native_->window_ == nullptr) {
        return 0;
    }
    const HWND window = native_->window_;
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window, focus) != FALSE) {
        // A focus inside a compound control, such as the edit box of a combo box, is walked up to
        // the dialog's direct child, whose id is returned.
        while (GetAncestor(focus, GA_PARENT) != window) {
            focus = GetAncestor(focus, GA_PARENT);
        }
        return GetDlgCtrlID(focus);
    }
    // The window is active but the focus is on none of its controls.
    if (GetActiveWindow() == window) {
        return 0;
    }
    const int remembered = native_->focusedId_;
    // The remembered control counts only while it still exists, is enabled and is visible.
    return HasItem(remembered) && IsItemEnabled(remembered) && IsItemVisible(remembered) ? remembered : 0;
}

// --- Timers ------------------------------------------------------------------

bool DialogWindow::StartNativeTimer(int timerId, int milliseconds) {
    // A second SetTimer with the same id replaces the first. WM_TIMER then reaches Handle, which
    // passes it to the shared code. False when there is no window or the timer fails.
    return native_->window_ != nullptr &&
           ::SetTimer(native_->window_, static_cast<UINT_PTR>(timerId), static_cast<UINT>(milliseconds), nullptr) != 0;
}

void DialogWindow::StopNativeTimer(int timerId) {
    if (native_->window_ != nullptr) {
        ::KillTimer(native_->window_, static_cast<UINT_PTR>(timerId));
    }
}

namespace {

HCURSOR& CursorBeforeWait() {
    // One slot shared by every WaitCursor.
    static HCURSOR cursor = nullptr;
    return cursor;
}

}  // namespace

// SetCursor returns the cursor it replaces; that one is saved here for the destructor to put back.
WaitCursor::WaitCursor() { CursorBeforeWait() = SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }

WaitCursor::~WaitCursor() { SetCursor(CursorBeforeWait()); }

}  // namespace oskiva
