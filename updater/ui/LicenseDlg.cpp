#include "updater/ui/LicenseDlg.h"

#include "updater/app/TextIds.h"
#include "updater/res/Resources.h"

namespace oskiva {

CLicenseDlg::CLicenseDlg(UiLanguage language) : DialogWindow(IDD, language) {
    MapCommand(IDC_ACCEPT, [this] { OnAccept(); });
    MapCommand(IDC_DECLINE, [this] { OnDecline(); });
}

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string CLicenseDlg::DecodeUtf16Document(std::span<const std::uint8_t> document) {
    if (document.size() >= 2 && document[0] == 0xFF && document[1] == 0xFE) {
        document = document.subspan(2);
    }
    const std::size_t units = document.size() / 2;
    const auto unitAt = [&](std::size_t i) -> char32_t { return document[2 * i] | (document[2 * i + 1] << 8); };
    std::string text;
    text.reserve(document.size());
    for (std::size_t i = 0; i < units; ++i) {
        char32_t code = unitAt(i);
        if (IsHighSurrogate(code) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
            code = kReplacementCharacter;
        }
        if (code == U'\r' && i + 1 < units && unitAt(i + 1) == U'\n') {
            continue;  // the "\n" that follows stands for the pair
        }
        AppendUtf8(text, code);
    }
    return text;
}

std::string CLicenseDlg::LoadLicenceText(UiLanguage language) {
    const auto document = res::FindResource(res::kTypeHtml, kLicenceResourceId + LanguageOffset(language));
    return document ? DecodeUtf16Document(*document) : std::string();
}

bool CLicenseDlg::OnInitDialog() {
    SetWindowText(LoadUiString(TEXT_LICENCE_CAPTION));
    CheckItem(IDC_DECLINE, true);
    EnableItem(IDOK, false);
    MakeDefaultButton(IDCANCEL);
    FillLicenceText();
    SetDlgItemText(IDC_ACCEPT, LoadUiString(TEXT_LICENCE_ACCEPT));
    SetDlgItemText(IDC_DECLINE, LoadUiString(TEXT_LICENCE_DECLINE));
    SetDlgItemText(IDOK, LoadUiString(TEXT_OK));
    SetDlgItemText(IDCANCEL, LoadUiString(TEXT_CANCEL));
    return true;
}

void CLicenseDlg::FillLicenceText() {
    // Shown from its start.
    SetDlgItemText(IDC_LICENSE_TEXT, LoadLicenceText(Language()));
    SetItemPointSize(IDC_LICENSE_TEXT, kLicenceFontPoints);
}

void CLicenseDlg::OnAccept() {
    EnableItem(IDOK, true);
    MakeDefaultButton(IDOK);
}

void CLicenseDlg::OnDecline() {
    EnableItem(IDOK, false);
    MakeDefaultButton(IDCANCEL);
}

void CLicenseDlg::MakeDefaultButton(int buttonId) {
    const int focused = FocusedItemId();
    SetDefID(buttonId);
    GotoDlgCtrl(buttonId);
    if (focused != 0) {
        GotoDlgCtrl(focused);
    }
}

}  // namespace oskiva
