// mkdialogres: writes a dialog template in the binary form that the Windows
// dialog manager takes, with the English texts, for the resource compiler to
// carry as the program's own dialog resource.
// Usage: mkdialogres TEMPLATE.dlg STRINGS.txt OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "updater/app/UiStrings.h"
#include "updater/ui/DialogTemplateEx.h"

namespace {

std::optional<std::string> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Fail(const char* what, const char* path, int line = 0) {
    std::fprintf(stderr, "mkdialogres: %s: %s", path, what);
    if (line > 0) std::fprintf(stderr, " (line %d)", line);
    std::fprintf(stderr, "\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkdialogres TEMPLATE.dlg STRINGS.txt OUT\n");
        return 64;
    }
    const auto templateText = ReadFile(argv[1]);
    const auto stringsText = ReadFile(argv[2]);
    if (!templateText) return Fail("cannot read", argv[1]);
    if (!stringsText) return Fail("cannot read", argv[2]);
    int errorLine = 0;
    const auto dialog = oskiva::DialogTemplate::Parse(*templateText, &errorLine);
    if (!dialog) return Fail("malformed template", argv[1], errorLine);
    const auto strings = oskiva::StringTable::Parse(*stringsText, &errorLine);
    if (!strings) return Fail("malformed string table", argv[2], errorLine);
    const auto bytes = oskiva::BuildDialogTemplateEx(*dialog, [&](int textId) {
        return oskiva::LoadUiString(*strings, oskiva::UiLanguage::English, textId);
    });
    if (!bytes) return Fail("does not fit the binary form", argv[1]);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) return Fail("cannot write", argv[3]);
    return 0;
}
