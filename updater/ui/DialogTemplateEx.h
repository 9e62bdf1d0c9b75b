// A dialog template in the binary form that the platform's dialog manager
// takes (DLGTEMPLATEEX followed by one DLGITEMTEMPLATEEX per control), made
// from our text templates. The extended form carries the font's weight, so a
// control's font comes back with weight 400 and "weight + 300" is bold.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updater/ui/DialogTemplate.h"

namespace oskiva {

// The window class of a rich edit control in the binary template.
inline constexpr char kRichEditClassName[] = "RichEdit20W";

// The text, UTF-8, that a template's text:<id> shows in the dialog's language.
using TemplateTextLookup = std::function<std::string(int textId)>;

// The window class and the window style that the binary form gives a
// control: for a control made on its own, beside those of the template.
std::string ControlWindowClass(ControlClass controlClass);
std::uint32_t ControlWindowStyle(const ControlTemplate& control);

// The bytes of `dialog` as an in-memory template, all numbers little-endian,
// each control's record aligned to four bytes from the start. Captions and
// control texts given as text:<id> are looked up through `lookupText`;
// placeholders are kept as they are; an icon is named by its resource id.
// Nothing when the template does not fit the binary form (more than 65535
// controls, an icon id above 65535, an icon as the caption).
std::optional<std::vector<std::uint8_t>> BuildDialogTemplateEx(const DialogTemplate& dialog,
                                                               const TemplateTextLookup& lookupText);

}  // namespace oskiva
