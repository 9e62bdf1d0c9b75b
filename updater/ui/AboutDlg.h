// The About box: the program's icon, one line with its name and version, and
// an OK button.
#pragma once

#include "updater/app/VersionInfo.h"
#include "updater/ui/DialogWindow.h"

namespace oskiva {

class CAboutDlg : public DialogWindow {
public:
    static constexpr int IDD = 100;
    static constexpr int IDC_ICON = 1008;
    static constexpr int IDC_NAME_AND_VERSION = 1015;

    // `versionInfo`: the name and version read at start-up.
    CAboutDlg(UiLanguage language, VersionInfo versionInfo);

protected:
    bool OnInitDialog() override;

private:
    VersionInfo versionInfo_;
};

}  // namespace oskiva
