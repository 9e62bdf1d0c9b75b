// The part of the dialog framework that every backend shares: creating a
// window from its template, the routing of messages and commands, the
// keyboard's and the default frame's rules, timers and the fitting of texts.
// The backend's part lives in the backend's folder.
#include "updater/ui/DialogWindow.h"

#include <algorithm>
#include <cstdint>

#include "updater/app/UiStrings.h"

namespace oskiva {

namespace {

// The usual distance of a dialog's controls from its edges, in dialog units.
constexpr int kEdgeMarginUnits = 7;
constexpr int kUnboundedExtent = 1 << 20;

bool RowsOverlap(const Rect& a, const Rect& b) { return a.top < b.Bottom() && b.top < a.Bottom(); }
bool ColumnsOverlap(const Rect& a, const Rect& b) { return a.left < b.Right() && b.left < a.Right(); }

}  // namespace

DialogWindow::DialogWindow(int templateId, UiLanguage language)
    : templateId_(templateId), language_(language) {}

DialogWindow::~DialogWindow() { DestroyWindow(); }

std::string DialogWindow::LoadUiString(int baseId) const { return oskiva::LoadUiString(language_, baseId); }

// --- Creating and destroying ---------------------------------------------------

bool DialogWindow::CreateWindowFromTemplate(const DialogWindow* owner, bool modal) {
    if (WindowExists()) {
        return false;
    }
    template_ = DialogTemplate::Load(templateId_);
    if (!template_) {
        return false;
    }
    CreateNativeWindow(modal);
    if (template_->caption.kind == TemplateText::Kind::Literal) {
        SetWindowText(template_->caption.literal);
    } else if (template_->caption.kind == TemplateText::Kind::StringId) {
        SetWindowText(LoadUiString(template_->caption.id));
    }
    creatingControls_ = true;
    for (const ControlTemplate& control : template_->controls) {
        AddControl(control, MapDialogRect({control.x, control.y, control.width, control.height}, baseUnits_));
    }
    creatingControls_ = false;
    for (const ControlTemplate& control : template_->controls) {
        FitItemText(control.id);
    }
    AttachNativeWindow(owner);
    modalResult_ = -1;
    return true;
}

void DialogWindow::AddControl(const ControlTemplate& control, const Rect& rect) {
    CreateNativeControl(control, rect);
    itemIds_.push_back(control.id);
    baseSizes_[control.id] = ItemRect(control.id).Extent();
    if (control.text.kind == TemplateText::Kind::Literal) {
        SetDlgItemText(control.id, control.text.literal);
    } else if (control.text.kind == TemplateText::Kind::StringId) {
        SetDlgItemText(control.id, LoadUiString(control.text.id));
    }
    if (control.controlClass == ControlClass::Button && control.Has(STYLE_DEFAULT)) {
        SetDefID(control.id);
    }
}

bool DialogWindow::Create(const DialogWindow* owner) {
    if (!CreateWindowFromTemplate(owner, false)) {
        return false;
    }
    if (OnInitDialog()) {
        FocusFirstTabStop();
    }
    if (WindowExists() && template_->Has(DIALOG_VISIBLE)) {
        ShowWindow(true);
    }
    return WindowExists();
}

int DialogWindow::DoModal(const DialogWindow* owner) {
    if (!CreateWindowFromTemplate(owner, true)) {
        return -1;
    }
    CenterWindow(owner);
    const bool focusFirst = OnInitDialog();
    if (WindowExists() && modalResult_ == -1) {  // not ended by its own initialisation
        ShowWindow(true);
        if (focusFirst) {
            FocusFirstTabStop();
        }
        RunNativeModalLoop();
    }
    const int result = modalResult_;
    DestroyWindow();
    return result;
}

void DialogWindow::EndDialog(int result) {
    modalResult_ = result;
    if (WindowExists()) {
        EndNativeDialog(result);
    }
}

void DialogWindow::DestroyWindow() {
    if (!WindowExists()) {
        return;
    }
    OnDestroy();
    for (const auto& [id, interval] : timers_) {
        StopNativeTimer(id);
    }
    DestroyNativeWindow();
    ForgetWindowState();
}

void DialogWindow::ForgetWindowState() {
    timers_.clear();
    itemIds_.clear();
    baseSizes_.clear();
    textColors_.clear();
    systemMenu_.clear();
    defaultId_ = 0;
    inputEnabled_ = true;
}

// --- The window -------------------------------------------------------------------

// Blocks the user's input without disabling the controls, which would draw
// every control grey.
void DialogWindow::EnableWindow(bool enable) {
    if (WindowExists()) {
        inputEnabled_ = enable;
    }
}

bool DialogWindow::IsWindowEnabled() const { return WindowExists() && inputEnabled_; }

void DialogWindow::MoveWindowTo(const Point& topLeft) {
    PlaceWindow([topLeft](const Size&) { return topLeft; });
}

// --- Controls -----------------------------------------------------------------------

bool DialogWindow::HasItem(int controlId) const {
    return std::find(itemIds_.begin(), itemIds_.end(), controlId) != itemIds_.end();
}

std::vector<int> DialogWindow::ItemIds() const { return itemIds_; }

std::optional<Rgb> DialogWindow::TextColorFor(int controlId) {
    std::optional<Rgb> color = OnCtlColor(controlId);
    textColors_[controlId] = color;
    return color;
}

std::optional<Rgb> DialogWindow::ItemTextColor(int controlId) const {
    const auto it = textColors_.find(controlId);
    return it == textColors_.end() ? std::nullopt : it->second;
}

void DialogWindow::MoveItem(int controlId, const Point& offset) {
    if (HasItem(controlId)) {
        SetItemRect(controlId, ItemRect(controlId).Translated(offset));
    }
}

int DialogWindow::MarginRightEdge() const {
    return ClientSize().width - DialogUnitsToPixelsX(kEdgeMarginUnits, baseUnits_);
}

int DialogWindow::FreeRightEdge(int controlId, const Rect& rect) const {
    int edge = std::max(rect.Right(), MarginRightEdge());
    for (const int id : itemIds_) {
        const Rect next = ItemRect(id);
        if (id != controlId && RowsOverlap(next, rect) && next.left >= rect.Right()) {
            edge = std::min(edge, next.left);
        }
    }
    return edge;
}

int DialogWindow::FreeBottomEdge(int controlId, const Rect& rect) const {
    int edge = std::max(rect.Bottom(), ClientSize().height - DialogUnitsToPixelsY(kEdgeMarginUnits, baseUnits_));
    for (const int id : itemIds_) {
        const Rect next = ItemRect(id);
        if (id != controlId && ColumnsOverlap(next, rect) && next.top >= rect.Bottom()) {
            edge = std::min(edge, next.top);
        }
    }
    return edge;
}

int DialogWindow::FitItemText(int controlId) {
    if (creatingControls_ || !HasItem(controlId) || !StaticTextExtent(controlId, kUnboundedExtent)) {
        return 0;
    }
    // From the size the control was made with, so that a shorter text or a
    // lighter font gives back the space a longer one took.
    Rect rect = ItemRect(controlId);
    rect.width = baseSizes_[controlId].width;
    rect.height = baseSizes_[controlId].height;
    int lacking = 0;
    // A one-line control widens; a taller one keeps its width and wraps.
    if (rect.height < 2 * baseUnits_.charHeight) {
        const int oneLine = StaticTextExtent(controlId, kUnboundedExtent)->width;
        if (oneLine > rect.width) {
            rect.width = std::min(rect.left + oneLine, FreeRightEdge(controlId, rect)) - rect.left;
            lacking = std::max(0, oneLine - rect.width);
        }
    }
    const int height = StaticTextExtent(controlId, rect.width)->height;
    if (height > rect.height) {
        rect.height = std::min(rect.top + height, FreeBottomEdge(controlId, rect)) - rect.top;
    }
    if (rect != ItemRect(controlId)) {
        SetItemRect(controlId, rect);
    }
    return lacking;
}

void DialogWindow::FitTextsMovingFollowers(std::span<const int> labels, std::span<const int> followers) {
    int lacking = 0;
    for (const int id : labels) {
        lacking = std::max(lacking, FitItemText(id));
    }
    if (lacking == 0 || !WindowExists()) {
        return;
    }
    int room = lacking;
    const int edge = MarginRightEdge();
    for (const int id : followers) {
        if (HasItem(id)) {
            room = std::min(room, edge - ItemRect(id).Right());
        }
    }
    if (room <= 0) {
        return;
    }
    for (const int id : followers) {
        MoveItem(id, {room, 0});
    }
    for (const int id : labels) {
        FitItemText(id);
    }
}

bool DialogWindow::CreateControlLike(int patternId, int newId, const Rect& rect) {
    const ControlTemplate* pattern = template_ ? template_->FindControl(patternId) : nullptr;
    if (pattern == nullptr || !HasItem(patternId) || HasItem(newId)) {
        return false;
    }
    ControlTemplate control = *pattern;
    control.id = newId;
    control.text = TemplateText{};
    AddControl(control, rect);
    CopyNativeFont(patternId, newId);
    return true;
}

void DialogWindow::ClickItem(int controlId) {
    if (!IsWindowEnabled() || !IsItemEnabled(controlId) || !IsItemVisible(controlId)) {
        return;
    }
    const ControlTemplate* control = template_ ? template_->FindControl(controlId) : nullptr;
    if (control != nullptr && control->controlClass == ControlClass::Radio) {
        CheckItem(controlId, true);
    }
    DispatchCommand(controlId);
}

// --- Default button and focus -----------------------------------------------------------

void DialogWindow::SetDefID(int controlId) {
    defaultId_ = controlId;
    UpdateDefaultFrame();
}

int DialogWindow::DefaultFrameFor(int focusedId) const {
    if (focusedId != 0 && IsPushButton(focusedId)) {
        return focusedId;
    }
    return IsPushButton(defaultId_) ? defaultId_ : 0;
}

void DialogWindow::FocusFirstTabStop() {
    if (!WindowExists()) {
        return;
    }
    for (const ControlTemplate& control : template_->controls) {
        if (control.Has(STYLE_TABSTOP) && IsItemEnabled(control.id) && IsItemVisible(control.id)) {
            GotoDlgCtrl(control.id);
            return;
        }
    }
}

void DialogWindow::HandleEnter() {
    const int focused = FocusedItemId();
    if (focused != 0 && IsPushButton(focused)) {
        DispatchCommand(focused);
        return;
    }
    const int id = defaultId_ != 0 ? defaultId_ : IDOK;
    if (!HasItem(id) || IsItemEnabled(id)) {
        DispatchCommand(id);
    }
}

// --- Messages and timers ------------------------------------------------------------------

void DialogWindow::MapMessage(std::uint32_t message, MessageHandler handler) {
    messageMap_[message] = std::move(handler);
}

void DialogWindow::MapCommand(int controlId, std::function<void()> handler) {
    commandMap_[controlId] = std::move(handler);
}

std::intptr_t DialogWindow::SendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    return Dispatch(message, wParam, lParam);
}

std::intptr_t DialogWindow::Dispatch(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (const auto it = messageMap_.find(message); it != messageMap_.end()) {
        return it->second(wParam, lParam);
    }
    switch (message) {
        case WM_CLOSE:
            CloseAsDialog();
            break;
        case WM_COMMAND:
            DispatchCommand(static_cast<int>(wParam));
            break;
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<std::uint32_t>(wParam), lParam);
            break;
        case WM_TIMER:
            OnTimer(static_cast<int>(wParam));
            break;
        default:
            break;
    }
    return 0;
}

void DialogWindow::DispatchCommand(int controlId) {
    if (const auto it = commandMap_.find(controlId); it != commandMap_.end()) {
        it->second();
    } else if (controlId == IDOK) {
        OnOK();
    } else if (controlId == IDCANCEL) {
        OnCancel();
    }
}

void DialogWindow::OnSysCommand(std::uint32_t commandId, std::intptr_t /*param*/) {
    if ((commandId & 0xFFF0) == SC_CLOSE) {
        Dispatch(WM_CLOSE, 0, 0);
    }
}

void DialogWindow::CloseAsDialog() {
    if (!HasItem(IDCANCEL) || IsItemEnabled(IDCANCEL)) {
        DispatchCommand(IDCANCEL);
    }
}

bool DialogWindow::SetTimer(int timerId, int milliseconds) {
    if (!WindowExists()) {
        return false;
    }
    KillTimer(timerId);
    if (!StartNativeTimer(timerId, milliseconds)) {
        return false;
    }
    timers_[timerId] = milliseconds;
    return true;
}

bool DialogWindow::KillTimer(int timerId) {
    const auto it = timers_.find(timerId);
    if (it == timers_.end() || !WindowExists()) {
        return false;
    }
    StopNativeTimer(timerId);
    timers_.erase(it);
    return true;
}

std::optional<int> DialogWindow::TimerInterval(int timerId) const {
    const auto it = timers_.find(timerId);
    return it == timers_.end() ? std::nullopt : std::optional<int>(it->second);
}

Point CenteredTopLeft(const Rect& area, const Size& frameSize) {
    // The centre pixel of the area, rounded towards its top-left.
    const auto middle = [](int start, int extent) {
        return static_cast<int>((static_cast<std::int64_t>(start) * 2 + extent - 1) / 2);
    };
    return {middle(area.left, area.width) - frameSize.width / 2 + 1,
            middle(area.top, area.height) - frameSize.height / 2 + 1};
}

}  // namespace oskiva
