#include "updater/ui/FirmUpProgressDlg.h"

#include <algorithm>
#include <climits>

#include "updater/app/TextIds.h"

namespace oskiva {

CFirmUpProgressDlg::CFirmUpProgressDlg(UiLanguage language) : DialogWindow(IDD, language) {
    MapMessage(WM_UPDATE_PROGRESS, [this](std::uintptr_t percentage, std::intptr_t) -> std::intptr_t {
        SetProgressPos(IDC_PROGRESS, static_cast<int>(std::min<std::uintptr_t>(percentage, INT_MAX)));
        return 0;
    });
}

bool CFirmUpProgressDlg::OnInitDialog() {
    SetWindowText(LoadUiString(TEXT_PROGRESS_CAPTION));
    SetDlgItemText(IDC_WARNING, LoadUiString(TEXT_DO_NOT_DISCONNECT));
    SetProgressRange(IDC_PROGRESS, 0, 100);
    SetItemBold(IDC_WARNING, true);
    return true;
}

std::optional<Rgb> CFirmUpProgressDlg::OnCtlColor(int controlId) {
    if (controlId == IDC_WARNING) {
        return Rgb{255, 0, 0};
    }
    return std::nullopt;
}

void CFirmUpProgressDlg::ShowAtTopEdgeOf(const DialogWindow& mainWindow) {
    ShowWindow(true);
    const Rect main = mainWindow.GetWindowRect();
    PlaceWindow([main](const Size& frameSize) { return Point{CenteredTopLeft(main, frameSize).x, main.top}; });
}

}  // namespace oskiva
