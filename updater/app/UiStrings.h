// Looking up the program's texts in a language. Free of Qt.
#pragma once

#include <string>

#include "updater/app/StringTable.h"
#include "updater/app/UiLanguage.h"

namespace oskiva {

// The text of `baseId` in the language: the entry base id + LanguageOffset of
// the language, UTF-8; empty when the table has no such entry.
std::string LoadUiString(const StringTable& table, UiLanguage language, int baseId);

// The same from the program's own string table.
std::string LoadUiString(UiLanguage language, int baseId);

// The caption of the main window and of every message box: texts 502, 503
// and 504 joined ("Oskiva FW-Updater" in every language).
std::string BuildAppCaption(UiLanguage language);

}  // namespace oskiva
