// Helpers of the tests that drive the whole application: finding the windows
// that it opens by itself (licence, message boxes, About box) and acting on
// them from inside their own event loops.
#pragma once

#include <functional>

#include "updater/ui/AboutDlg.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/UiTimer.h"
#include "updater/ui/WinDefs.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva::test {

inline bool IsLicence(const ModalWindow& modal) { return dynamic_cast<CLicenseDlg*>(modal.dialog) != nullptr; }
inline bool IsAboutBox(const ModalWindow& modal) { return dynamic_cast<CAboutDlg*>(modal.dialog) != nullptr; }
inline bool IsMessageBox(const ModalWindow& modal) { return modal.messageBox.has_value(); }

// The licence's accept choice, then OK.
inline void AcceptLicence(const ModalWindow& licence) {
    licence.dialog->ClickItem(CLicenseDlg::IDC_ACCEPT);
    licence.dialog->ClickItem(IDOK);
}

// Runs `action` once on the first modal window for which `matches` holds, as
// soon as it shows. The look happens from the event loop, so it also runs
// inside the nested loop of the window itself. Nothing runs after the object
// is gone.
class WhenModal {
public:
    using Matcher = std::function<bool(const ModalWindow&)>;
    using Action = std::function<void(const ModalWindow&)>;

    WhenModal(Matcher matches, Action action)
        : matches_(std::move(matches)), action_(std::move(action)), timer_(1, [this] { Look(); }) {}
    WhenModal(const WhenModal&) = delete;
    WhenModal& operator=(const WhenModal&) = delete;

    bool Ran() const { return ran_; }

private:
    void Look() {
        const ModalWindow modal = ActiveModal();
        if (ran_ || !modal.Exists() || !matches_(modal)) {
            return;
        }
        timer_.Stop();
        ran_ = true;
        action_(modal);
    }

    Matcher matches_;
    Action action_;
    bool ran_ = false;
    UiTimer timer_;
};

}  // namespace oskiva::test
