#include "updater/ui/DialogTemplate.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>

#include "updater/app/LineTokens.h"
#include "updater/res/Resources.h"

namespace oskiva {

namespace {

constexpr int kMaxDialogUnits = 0x7FFF;
constexpr int kMaxId = 0xFFFF;
constexpr int kMaxTextId = 0x7FFFFFFF;
constexpr int kMaxFontPoints = 72;

template <class Value>
struct Named {
    std::string_view name;
    Value value;
};

constexpr std::array kControlClasses{
    Named<ControlClass>{"static", ControlClass::Static},
    Named<ControlClass>{"button", ControlClass::Button},
    Named<ControlClass>{"radio", ControlClass::Radio},
    Named<ControlClass>{"richedit", ControlClass::RichEdit},
    Named<ControlClass>{"progress", ControlClass::Progress},
    Named<ControlClass>{"icon", ControlClass::Icon},
};

constexpr std::array kControlStyles{
    Named<std::uint32_t>{"left", STYLE_LEFT},
    Named<std::uint32_t>{"center", STYLE_CENTER},
    Named<std::uint32_t>{"noprefix", STYLE_NOPREFIX},
    Named<std::uint32_t>{"group", STYLE_GROUP},
    Named<std::uint32_t>{"tabstop", STYLE_TABSTOP},
    Named<std::uint32_t>{"hidden", STYLE_HIDDEN},
    Named<std::uint32_t>{"disabled", STYLE_DISABLED},
    Named<std::uint32_t>{"default", STYLE_DEFAULT},
    Named<std::uint32_t>{"border", STYLE_BORDER},
    Named<std::uint32_t>{"vscroll", STYLE_VSCROLL},
    Named<std::uint32_t>{"multiline", STYLE_MULTILINE},
    Named<std::uint32_t>{"readonly", STYLE_READONLY},
    Named<std::uint32_t>{"autovscroll", STYLE_AUTOVSCROLL},
    Named<std::uint32_t>{"smooth", STYLE_SMOOTH},
};

constexpr std::array kDialogStyles{
    Named<std::uint32_t>{"popup", DIALOG_POPUP},
    Named<std::uint32_t>{"caption", DIALOG_CAPTION},
    Named<std::uint32_t>{"sysmenu", DIALOG_SYSMENU},
    Named<std::uint32_t>{"modalframe", DIALOG_MODALFRAME},
    Named<std::uint32_t>{"visible", DIALOG_VISIBLE},
};

template <class Value, std::size_t N>
std::optional<Value> Lookup(const std::array<Named<Value>, N>& table, const LineToken& token) {
    if (token.quoted) {
        return std::nullopt;
    }
    for (const auto& entry : table) {
        if (entry.name == token.text) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::uint32_t> StyleBits(const std::array<Named<std::uint32_t>, N>& table,
                                       std::span<const LineToken> tokens) {
    std::uint32_t bits = 0;
    for (const LineToken& token : tokens) {
        const auto bit = Lookup(table, token);
        if (!bit) {
            return std::nullopt;
        }
        bits |= *bit;
    }
    return bits;
}

std::optional<int> Number(const LineToken& token, int max) {
    return token.quoted ? std::nullopt : ParseDecimal(token.text, 0, max);
}

std::optional<int> PrefixedId(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    return ParseDecimal(text.substr(prefix.size()), 0, kMaxTextId);
}

std::optional<TemplateText> ParseText(const LineToken& token) {
    TemplateText text;
    if (token.quoted) {
        text.kind = TemplateText::Kind::Literal;
        text.literal = token.text;
        return text;
    }
    if (token.text == "-") {
        return text;
    }
    if (const auto id = PrefixedId(token.text, "text:")) {
        text.kind = TemplateText::Kind::StringId;
        text.id = *id;
        return text;
    }
    if (const auto id = PrefixedId(token.text, "icon:")) {
        text.kind = TemplateText::Kind::IconId;
        text.id = *id;
        return text;
    }
    return std::nullopt;
}

// CONTROL <id> <class> <x> <y> <width> <height> <text> [<style> ...]
std::optional<ControlTemplate> ParseControl(std::span<const LineToken> args) {
    if (args.size() < 7) {
        return std::nullopt;
    }
    ControlTemplate control;
    const auto id = Number(args[0], kMaxId);
    const auto controlClass = Lookup(kControlClasses, args[1]);
    const auto x = Number(args[2], kMaxDialogUnits);
    const auto y = Number(args[3], kMaxDialogUnits);
    const auto width = Number(args[4], kMaxDialogUnits);
    const auto height = Number(args[5], kMaxDialogUnits);
    const auto text = ParseText(args[6]);
    const auto styles = StyleBits(kControlStyles, args.subspan(7));
    if (!id || !controlClass || !x || !y || !width || !height || !text || !styles) {
        return std::nullopt;
    }
    return ControlTemplate{*id, *controlClass, *x, *y, *width, *height, *text, *styles};
}

// Applies one line to the template; false when the line is malformed.
bool ParseLine(std::span<const LineToken> tokens, DialogTemplate& dialog, std::set<int>& controlIds,
               std::set<std::string>& keywordsSeen) {
    const LineToken& keyword = tokens[0];
    const auto args = tokens.subspan(1);
    if (keyword.quoted) {
        return false;
    }
    if (keyword.text != "CONTROL" && !keywordsSeen.insert(keyword.text).second) {
        return false;  // each dialog-level keyword once
    }
    if (keyword.text == "DIALOG" && args.size() == 1) {
        const auto id = Number(args[0], kMaxId);
        dialog.id = id.value_or(0);
        return id.has_value();
    }
    if (keyword.text == "SIZE" && args.size() == 2) {
        const auto width = Number(args[0], kMaxDialogUnits);
        const auto height = Number(args[1], kMaxDialogUnits);
        dialog.width = width.value_or(0);
        dialog.height = height.value_or(0);
        return width && height;
    }
    if (keyword.text == "FONT" && args.size() == 2 && args[1].quoted) {
        const auto points = Number(args[0], kMaxFontPoints);
        dialog.fontPoints = points.value_or(0);
        dialog.fontFace = args[1].text;
        return points && *points > 0;
    }
    if (keyword.text == "STYLE") {
        const auto styles = StyleBits(kDialogStyles, args);
        dialog.styles = styles.value_or(0);
        return styles.has_value();
    }
    if (keyword.text == "CAPTION" && args.size() == 1) {
        const auto caption = ParseText(args[0]);
        dialog.caption = caption.value_or(TemplateText{});
        return caption.has_value();
    }
    if (keyword.text == "CONTROL") {
        auto control = ParseControl(args);
        if (!control || !controlIds.insert(control->id).second) {
            return false;
        }
        dialog.controls.push_back(std::move(*control));
        return true;
    }
    return false;
}

}  // namespace

const ControlTemplate* DialogTemplate::FindControl(int controlId) const {
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [controlId](const ControlTemplate& c) { return c.id == controlId; });
    return it == controls.end() ? nullptr : &*it;
}

std::optional<DialogTemplate> DialogTemplate::Parse(std::string_view text, int* errorLine) {
    DialogTemplate dialog;
    std::set<int> controlIds;
    std::set<std::string> keywordsSeen;
    int lineNumber = 0;
    const auto fail = [&](int line) -> std::optional<DialogTemplate> {
        if (errorLine != nullptr) {
            *errorLine = line;
        }
        return std::nullopt;
    };
    for (std::string_view line : SplitLines(text)) {
        ++lineNumber;
        const auto tokens = SplitLineTokens(line);
        if (!tokens) {
            return fail(lineNumber);
        }
        if (!tokens->empty() && !ParseLine(*tokens, dialog, controlIds, keywordsSeen)) {
            return fail(lineNumber);
        }
    }
    for (const char* required : {"DIALOG", "SIZE", "FONT"}) {
        if (keywordsSeen.count(required) == 0) {
            return fail(lineNumber);
        }
    }
    return dialog;
}

std::optional<DialogTemplate> DialogTemplate::Load(int templateId) {
    const auto bytes = res::FindResource(res::kTypeDialog, templateId);
    if (!bytes) {
        return std::nullopt;
    }
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace oskiva
