#include "updater/ui/LicenseDlg.h"

#include <QTextCursor>
#include <QTextEdit>

#include "updater/app/TextIds.h"
#include "updater/res/Resources.h"

namespace oskiva {

CLicenseDlg::CLicenseDlg(UiLanguage language) : DialogWindow(IDD, language) {
    MapCommand(IDC_ACCEPT, [this] { OnAccept(); });
    MapCommand(IDC_DECLINE, [this] { OnDecline(); });
}

QString CLicenseDlg::DecodeUtf16Document(std::span<const std::uint8_t> document) {
    if (document.size() >= 2 && document[0] == 0xFF && document[1] == 0xFE) {
        document = document.subspan(2);
    }
    std::u16string text(document.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(document[2 * i] | (document[2 * i + 1] << 8));
    }
    QString result = QString::fromStdU16String(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QString CLicenseDlg::LoadLicenceText(UiLanguage language) {
    const auto document = res::FindResource(res::kTypeHtml, kLicenceResourceId + LanguageOffset(language));
    return document ? DecodeUtf16Document(*document) : QString();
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
    auto* edit = DlgItem<QTextEdit>(IDC_LICENSE_TEXT);
    if (edit == nullptr) {
        return;
    }
    edit->moveCursor(QTextCursor::Start);
    edit->setPlainText(LoadLicenceText(Language()));
    edit->setFont(DialogFont(QStringLiteral("MS Shell Dlg"), kLicenceFontPoints));
    edit->moveCursor(QTextCursor::Start);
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
