#include "updater/app/UiStrings.h"

#include "updater/app/TextIds.h"

namespace oskiva {

std::string LoadUiString(const StringTable& table, UiLanguage language, int baseId) {
    const std::string* text = table.Find(baseId + LanguageOffset(language));
    return text != nullptr ? *text : std::string();
}

std::string LoadUiString(UiLanguage language, int baseId) {
    return LoadUiString(ProgramStringTable(), language, baseId);
}

std::string BuildAppCaption(UiLanguage language) {
    return LoadUiString(language, TEXT_CAPTION_PART1) + LoadUiString(language, TEXT_CAPTION_PART2) +
           LoadUiString(language, TEXT_CAPTION_PART3);
}

}  // namespace oskiva
