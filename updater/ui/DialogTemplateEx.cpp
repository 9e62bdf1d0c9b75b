#include "updater/ui/DialogTemplateEx.h"

#include <span>
#include <string_view>

#include "updater/ui/Utf16.h"

namespace oskiva {

namespace {

// Window styles.
constexpr std::uint32_t kWsPopup = 0x80000000;
constexpr std::uint32_t kWsChild = 0x40000000;
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsDisabled = 0x08000000;
constexpr std::uint32_t kWsCaption = 0x00C00000;
constexpr std::uint32_t kWsBorder = 0x00800000;
constexpr std::uint32_t kWsVScroll = 0x00200000;
constexpr std::uint32_t kWsSysMenu = 0x00080000;
constexpr std::uint32_t kWsGroup = 0x00020000;
constexpr std::uint32_t kWsTabStop = 0x00010000;
// Dialog styles.
constexpr std::uint32_t kDsModalFrame = 0x80;
constexpr std::uint32_t kDsSetFont = 0x40;
constexpr std::uint32_t kDsFixedSys = 0x08;  // with kDsSetFont: the shell's dialog font
// Control styles of each class.
constexpr std::uint32_t kBsDefPushButton = 0x1;
constexpr std::uint32_t kBsAutoRadioButton = 0x9;
constexpr std::uint32_t kSsCenter = 0x1;
constexpr std::uint32_t kSsIcon = 0x3;
constexpr std::uint32_t kSsNoPrefix = 0x80;
constexpr std::uint32_t kEsMultiline = 0x4;
constexpr std::uint32_t kEsAutoVScroll = 0x40;
constexpr std::uint32_t kEsReadOnly = 0x800;
constexpr std::uint32_t kPbsSmooth = 0x1;
// Predefined window classes, named by atom.
constexpr std::uint16_t kAtomButton = 0x0080;
constexpr std::uint16_t kAtomStatic = 0x0082;
constexpr char kProgressClassName[] = "msctls_progress32";

constexpr std::uint16_t kFontWeightNormal = 400;
constexpr std::uint8_t kDefaultCharset = 1;

class TemplateWriter {
public:
    void Byte(std::uint8_t value) { bytes_.push_back(value); }
    void Word(std::uint16_t value) {
        Byte(static_cast<std::uint8_t>(value & 0xFF));
        Byte(static_cast<std::uint8_t>(value >> 8));
    }
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    void Dword(std::uint32_t value) {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    // A zero-terminated UTF-16 string; an embedded NUL would end it early.
    void String(std::string_view utf8) {
        for (const char16_t unit : Utf8ToUtf16(utf8)) {
            if (unit == 0) break;
            Word(unit);
        }
        Word(0);
    }
    // A resource named by number: 0xFFFF and the number.
    void Ordinal(std::uint16_t value) {
        Word(0xFFFF);
        Word(value);
    }
    void AlignToDword() {
        while (bytes_.size() % 4 != 0) Byte(0);
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

bool IsShellFont(const std::string& face) { return face == "MS Shell Dlg" || face == "MS Shell Dlg 2"; }

// Our style bit and the window style bits it stands for.
struct StyleBit {
    std::uint32_t ours;
    std::uint32_t window;
};

constexpr StyleBit kDialogStyleBits[] = {
    {DIALOG_POPUP, kWsPopup},           {DIALOG_CAPTION, kWsCaption}, {DIALOG_SYSMENU, kWsSysMenu},
    {DIALOG_MODALFRAME, kDsModalFrame}, {DIALOG_VISIBLE, kWsVisible},
};

// Visibility is the other way round: a control is visible unless hidden.
constexpr StyleBit kControlStyleBits[] = {
    {STYLE_DISABLED, kWsDisabled}, {STYLE_TABSTOP, kWsTabStop}, {STYLE_GROUP, kWsGroup},
    {STYLE_BORDER, kWsBorder},     {STYLE_VSCROLL, kWsVScroll},
};

std::uint32_t WindowStyleBits(std::uint32_t ours, std::span<const StyleBit> table) {
    std::uint32_t style = 0;
    for (const StyleBit& bit : table) {
        if ((ours & bit.ours) != 0) style |= bit.window;
    }
    return style;
}

std::uint32_t DialogWindowStyle(const DialogTemplate& dialog) {
    const std::uint32_t font = IsShellFont(dialog.fontFace) ? kDsSetFont | kDsFixedSys : kDsSetFont;
    return font | WindowStyleBits(dialog.styles, kDialogStyleBits);
}

std::uint32_t ClassStyle(const ControlTemplate& control) {
    switch (control.controlClass) {
        case ControlClass::Static:
            return (control.Has(STYLE_CENTER) ? kSsCenter : 0) | (control.Has(STYLE_NOPREFIX) ? kSsNoPrefix : 0);
        case ControlClass::Icon:
            return kSsIcon;
        case ControlClass::Button:
            return control.Has(STYLE_DEFAULT) ? kBsDefPushButton : 0;
        case ControlClass::Radio:
            return kBsAutoRadioButton;
        case ControlClass::RichEdit:
            return (control.Has(STYLE_MULTILINE) ? kEsMultiline : 0) |
                   (control.Has(STYLE_READONLY) ? kEsReadOnly : 0) |
                   (control.Has(STYLE_AUTOVSCROLL) ? kEsAutoVScroll : 0);
        case ControlClass::Progress:
            return control.Has(STYLE_SMOOTH) ? kPbsSmooth : 0;
    }
    return 0;
}

void WriteClass(TemplateWriter& out, ControlClass controlClass) {
    switch (controlClass) {
        case ControlClass::Static:
        case ControlClass::Icon:
            return out.Ordinal(kAtomStatic);
        case ControlClass::Button:
        case ControlClass::Radio:
            return out.Ordinal(kAtomButton);
        case ControlClass::RichEdit:
            return out.String(kRichEditClassName);
        case ControlClass::Progress:
            return out.String(kProgressClassName);
    }
}

void WriteText(TemplateWriter& out, const TemplateText& text, const TemplateTextLookup& lookupText) {
    switch (text.kind) {
        case TemplateText::Kind::None:
            return out.String("");
        case TemplateText::Kind::Literal:
            return out.String(text.literal);
        case TemplateText::Kind::StringId:
            return out.String(lookupText(text.id));
        case TemplateText::Kind::IconId:
            return out.Ordinal(static_cast<std::uint16_t>(text.id));
    }
}

void WriteHeader(TemplateWriter& out, const DialogTemplate& dialog, const TemplateTextLookup& lookupText) {
    out.Word(1);       // dlgVer
    out.Word(0xFFFF);  // signature: the extended form
    out.Dword(0);      // helpID
    out.Dword(0);      // exStyle
    out.Dword(DialogWindowStyle(dialog));
    out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
    out.Short(0);  // x, y: placed by the program
    out.Short(0);
    out.Short(dialog.width);
    out.Short(dialog.height);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    WriteText(out, dialog.caption, lookupText);
    out.Word(static_cast<std::uint16_t>(dialog.fontPoints));
    out.Word(kFontWeightNormal);
    out.Byte(0);  // not italic
    out.Byte(kDefaultCharset);
    out.String(dialog.fontFace);
}

void WriteControl(TemplateWriter& out, const ControlTemplate& control, const TemplateTextLookup& lookupText) {
    out.AlignToDword();
    out.Dword(0);  // helpID
    out.Dword(0);  // exStyle
    out.Dword(ControlWindowStyle(control));
    out.Short(control.x);
    out.Short(control.y);
    out.Short(control.width);
    out.Short(control.height);
    out.Dword(static_cast<std::uint32_t>(control.id));
    WriteClass(out, control.controlClass);
    WriteText(out, control.text, lookupText);
    out.Word(0);  // no creation data
}

// The binary form counts controls and names icons in 16 bits.
bool FitsBinaryForm(const DialogTemplate& dialog) {
    if (dialog.controls.size() > 0xFFFF) return false;
    for (const ControlTemplate& control : dialog.controls) {
        if (control.text.kind == TemplateText::Kind::IconId && control.text.id > 0xFFFF) return false;
    }
    return dialog.caption.kind != TemplateText::Kind::IconId;
}

}  // namespace

std::uint32_t ControlWindowStyle(const ControlTemplate& control) {
    const std::uint32_t visible = control.Has(STYLE_HIDDEN) ? 0 : kWsVisible;
    return kWsChild | visible | ClassStyle(control) | WindowStyleBits(control.styles, kControlStyleBits);
}

std::string ControlWindowClass(ControlClass controlClass) {
    switch (controlClass) {
        case ControlClass::Static:
        case ControlClass::Icon:
            return "Static";
        case ControlClass::Button:
        case ControlClass::Radio:
            return "Button";
        case ControlClass::RichEdit:
            return kRichEditClassName;
        case ControlClass::Progress:
            return kProgressClassName;
    }
    return {};
}

std::optional<std::vector<std::uint8_t>> BuildDialogTemplateEx(const DialogTemplate& dialog,
                                                               const TemplateTextLookup& lookupText) {
    if (!FitsBinaryForm(dialog)) return std::nullopt;
    TemplateWriter out;
    WriteHeader(out, dialog, lookupText);
    for (const ControlTemplate& control : dialog.controls) {
        WriteControl(out, control, lookupText);
    }
    return out.Take();
}

}  // namespace oskiva
