// Every text the windows show fits its control, in every language, with the
// fonts installed on the machine: nothing is wrapped into lines the control
// cannot show or cut at its edge, and no control covers another.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <vector>

#include "updater/app/TextIds.h"
#include "updater/ui/AboutDlg.h"
#include "updater/ui/FirmUpProgressDlg.h"
#include "updater/ui/qt/NativeDialog.h"
#include "updater/ui/tests/AppTestFixture.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

struct LanguageCase {
    const char* locale;
    UiLanguage language;
};
constexpr LanguageCase kLanguages[] = {
    {"en_US.UTF-8", UiLanguage::English},
    {"ja_JP.UTF-8", UiLanguage::Japanese},
    {"zh_CN.UTF-8", UiLanguage::SimplifiedChinese},
};

// What a label draws: its text wrapped at its width, aligned in its rectangle.
// The text fits when that lies wholly inside the rectangle.
::testing::AssertionResult TextFits(const QLabel& label, const QString& text, const QFont& font) {
    const QRect area = label.contentsRect();
    const QRect drawn = QFontMetrics(font).boundingRect(area, int(label.alignment()) | Qt::TextWordWrap, text);
    if (area.contains(drawn)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "control " << label.property("oskivaControlId").toInt() << " \""
                                         << text.toStdString() << "\" needs " << drawn.width() << "x"
                                         << drawn.height() << ", has " << area.width() << "x" << area.height();
}

std::vector<const QLabel*> VisibleTexts(const QWidget& window) {
    std::vector<const QLabel*> labels;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isHidden() && label->pixmap().isNull()) {
            labels.push_back(label);
        }
    }
    return labels;
}

// Each visible text fits; no two visible controls overlap; all lie inside the
// window.
void ExpectLaidOut(const QWidget& window) {
    for (const QLabel* label : VisibleTexts(window)) {
        EXPECT_TRUE(TextFits(*label, label->text(), label->font()));
    }
    std::vector<const QWidget*> controls;
    for (const QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden()) {
            controls.push_back(child);
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(window.rect().contains(controls[i]->geometry()))
            << controls[i]->property("oskivaControlId").toInt();
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->property("oskivaControlId").toInt() << " and "
                << controls[j]->property("oskivaControlId").toInt();
        }
    }
}

class TextFitTest : public test::AppTest {};

TEST_F(TextFitTest, MainWindowTextsFitInEveryLanguage) {
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.locale);
        environment_["LANG"] = c.locale;
        CMainDlg& window = StartAccepted();
        ASSERT_TRUE(test::WaitUntil([&] { return window.StatusId() == TEXT_CONNECT_DEVICE; }));
        ExpectLaidOut(*WidgetOf(window));

        // Every status text, shown in its font: bold for the alerts.
        const struct {
            int textId;
            bool bold;
        } statuses[] = {
            {TEXT_READY_TO_START, true},    {TEXT_CONNECT_DEVICE, true}, {TEXT_UPDATING, false},
            {TEXT_UPDATE_SUCCEEDED, false}, {TEXT_UPDATE_FAILED, true},
        };
        for (const auto& s : statuses) {
            SCOPED_TRACE(s.textId);
            window.SetItemBold(CMainDlg::IDC_STATUS, s.bold);
            window.SetDlgItemText(CMainDlg::IDC_STATUS, Text(s.textId));
            ExpectLaidOut(*WidgetOf(window));
        }
        // The version fields, for the longest text they show.
        const auto* current = qobject_cast<const QLabel*>(window.Native()->Control(CMainDlg::kCurrentFieldIds[0]));
        EXPECT_TRUE(TextFits(*current, QStringLiteral("88.88"), current->font()));

        // The fields keep their column: one left edge, inside the window.
        EXPECT_EQ(window.ItemRect(CMainDlg::kCurrentFieldIds[0]).left,
                  window.ItemRect(CMainDlg::kUpdatedFieldIds[0]).left);
        Click(window, CMainDlg::IDC_CANCEL);
        EXPECT_EQ(app_->RunToExit(), 2);
    }
}

TEST(DialogTextFitTest, ProgressAndAboutTextsFitInEveryLanguage) {
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.locale);
        CFirmUpProgressDlg progress(c.language);
        ASSERT_TRUE(progress.Create());
        ExpectLaidOut(*WidgetOf(progress));

        CAboutDlg about(c.language, VersionInfo{"Oskiva FW-Updater", 1, 0, 1});
        test::RunModal(about, [&] {
            ExpectLaidOut(*WidgetOf(about));
            about.EndDialog(IDOK);
        });
    }
}

}  // namespace
}  // namespace oskiva
