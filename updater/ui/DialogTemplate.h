// Dialog templates: the layout of a dialog as data (embedded resources of
// type "DIALOG"), in dialog units. The text form is described in
// updater/res/dialogs/README.txt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskiva {

enum class ControlClass { Static, Button, Radio, RichEdit, Progress, Icon };

// Style bits of a control.
enum ControlStyle : std::uint32_t {
    STYLE_LEFT = 1u << 0,
    STYLE_CENTER = 1u << 1,
    STYLE_NOPREFIX = 1u << 2,
    STYLE_GROUP = 1u << 3,
    STYLE_TABSTOP = 1u << 4,
    STYLE_HIDDEN = 1u << 5,
    STYLE_DISABLED = 1u << 6,
    STYLE_DEFAULT = 1u << 7,  // the default push button
    STYLE_BORDER = 1u << 8,
    STYLE_VSCROLL = 1u << 9,
    STYLE_MULTILINE = 1u << 10,
    STYLE_READONLY = 1u << 11,
    STYLE_AUTOVSCROLL = 1u << 12,
    STYLE_SMOOTH = 1u << 13,
};

// Style bits of the dialog window.
enum DialogStyle : std::uint32_t {
    DIALOG_POPUP = 1u << 0,
    DIALOG_CAPTION = 1u << 1,
    DIALOG_SYSMENU = 1u << 2,  // a window menu and close box
    DIALOG_MODALFRAME = 1u << 3,
    DIALOG_VISIBLE = 1u << 4,  // shown as soon as it is created
};

// The initial text of a control or caption.
struct TemplateText {
    enum class Kind { None, Literal, StringId, IconId };
    Kind kind = Kind::None;
    std::string literal;  // Kind::Literal: a placeholder, UTF-8
    int id = 0;           // Kind::StringId: a text's base id; Kind::IconId: an icon resource
};

struct ControlTemplate {
    int id = 0;
    ControlClass controlClass = ControlClass::Static;
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    TemplateText text;
    std::uint32_t styles = 0;

    bool Has(ControlStyle style) const { return (styles & style) != 0; }
};

struct DialogTemplate {
    int id = 0;
    int width = 0, height = 0;  // client area, dialog units
    int fontPoints = 0;
    std::string fontFace;
    std::uint32_t styles = 0;
    TemplateText caption;
    std::vector<ControlTemplate> controls;  // in template (and tab) order

    bool Has(DialogStyle style) const { return (styles & style) != 0; }
    const ControlTemplate* FindControl(int controlId) const;

    // Nothing, with the 1-based line number in `errorLine`, when a line is
    // malformed, a keyword or style is unknown, a number is out of range, a
    // control id repeats, or DIALOG, SIZE or FONT is missing.
    static std::optional<DialogTemplate> Parse(std::string_view text, int* errorLine = nullptr);

    // The template embedded as resource DIALOG `templateId`; nothing when it
    // is missing or malformed.
    static std::optional<DialogTemplate> Load(int templateId);
};

}  // namespace oskiva
