// Texts of the program's resources as Qt strings.
#pragma once

#include <QString>
#include <string>

#include "updater/app/UiLanguage.h"

namespace oskiva {

// A UTF-8 text for display: line breaks written "\r\n" become "\n".
QString ToQString(const std::string& text);

// LoadUiString of the program's table, ready for display.
QString LoadUiText(UiLanguage language, int baseId);

// BuildAppCaption, ready for display.
QString AppCaption(UiLanguage language);

}  // namespace oskiva
