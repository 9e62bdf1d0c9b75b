#include "updater/ui/AboutDlg.h"

#include "updater/app/TextIds.h"

namespace oskiva {

CAboutDlg::CAboutDlg(UiLanguage language, VersionInfo versionInfo)
    : DialogWindow(IDD, language), versionInfo_(std::move(versionInfo)) {}

bool CAboutDlg::OnInitDialog() {
    SetWindowText(LoadUiString(TEXT_ABOUT_CAPTION));
    SetDlgItemText(IDOK, LoadUiString(TEXT_OK));
    SetDlgItemText(IDC_NAME_AND_VERSION, FormatAboutLine(versionInfo_));
    return true;
}

}  // namespace oskiva
