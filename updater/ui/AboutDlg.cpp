#include "updater/ui/AboutDlg.h"

#include <QLabel>

#include "updater/app/TextIds.h"
#include "updater/ui/Icons.h"
#include "updater/ui/QtText.h"

namespace oskiva {

CAboutDlg::CAboutDlg(UiLanguage language, VersionInfo versionInfo)
    : DialogWindow(IDD, language), versionInfo_(std::move(versionInfo)) {}

bool CAboutDlg::OnInitDialog() {
    icon_ = LoadIconResource(kIconId, kIconSize);
    if (auto* iconControl = DlgItem<QLabel>(IDC_ICON); iconControl != nullptr && !icon_.isNull()) {
        iconControl->setPixmap(icon_);
        iconControl->resize(icon_.size());
    }
    SetWindowText(LoadUiString(TEXT_ABOUT_CAPTION));
    SetDlgItemText(IDOK, LoadUiString(TEXT_OK));
    SetDlgItemText(IDC_NAME_AND_VERSION, ToQString(FormatAboutLine(versionInfo_)));
    return true;
}

}  // namespace oskiva
