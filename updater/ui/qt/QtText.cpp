/*
 * Turns UTF-8 resource strings into display-ready QStrings: both loaders fetch their text and pass
 * it through ToQString, which collapses each "\r\n" into "\n".
 */
#include "updater/ui/qt/QtText.h"

#include "updater/app/UiStrings.h"

namespace oskiva {

QString ToQString(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QString LoadUiText(UiLanguage language, int baseId) { return ToQString(LoadUiString(language, baseId)); }

QString AppCaption(UiLanguage language) { return ToQString(BuildAppCaption(language)); }

}  // namespace oskiva
