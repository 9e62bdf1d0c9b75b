// The window in front of the main window while the firmware is written: a
// bold red warning not to unplug the device and a progress bar that
// WM_UPDATE_PROGRESS (wParam = percentage 0 to 100) moves. The user cannot
// close it: Enter and Esc do nothing and it has no close box.
#pragma once

#include <optional>

#include "updater/ui/DialogWindow.h"

namespace oskiva {

class CFirmUpProgressDlg : public DialogWindow {
public:
    static constexpr int IDD = 202;
    static constexpr int IDC_WARNING = 1004;
    static constexpr int IDC_PROGRESS = 1007;

    explicit CFirmUpProgressDlg(UiLanguage language);

    // Shows the window centred on `mainWindow`, then moves it up or down so
    // that the top edge of its frame is level with that of `mainWindow`'s,
    // keeping its horizontal place and its size.
    void ShowAtTopEdgeOf(const DialogWindow& mainWindow);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    std::optional<Rgb> OnCtlColor(int controlId) override;
};

}  // namespace oskiva
