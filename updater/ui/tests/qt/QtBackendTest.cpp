// The Qt backend's own details: how fonts, colours, icons and window flags
// come out as Qt widgets.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextEdit>

#include "updater/app/VersionInfo.h"
#include "updater/ui/AboutDlg.h"
#include "updater/ui/FirmUpProgressDlg.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/qt/ControlFactory.h"
#include "updater/ui/qt/NativeDialog.h"
#include "updater/ui/qt/QtDialogFont.h"
#include "updater/ui/qt/WindowManagerHints.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

// Looks up a control by id and casts it to the expected widget class; qobject_cast gives null when
// the control is of another class.
template <class Control>
Control* ControlOf(const DialogWindow& dialog, int controlId) {
    return qobject_cast<Control*>(dialog.Native()->Control(controlId));
}

// Measures the same font directly and checks that the dialog's base units agree with that
// measurement.
TEST(QtBackendTest, BaseUnitsComeFromTheAlphabetAndTheFontHeight) {
    const QFont font = DialogFont(QStringLiteral("MS Shell Dlg"), 9);
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const DialogBaseUnits units = BaseUnitsOf(font);
    // The result is half the average letter width, rounded up: an alphabet 312 pixels wide gives
    // 312 / 26 = 12, then (12 + 1) / 2 = 6.
    EXPECT_EQ(units.averageCharWidth, (alphabet / 26 + 1) / 2);
    EXPECT_EQ(units.charHeight, metrics.ascent() + metrics.descent());
    EXPECT_GT(units.averageCharWidth, 0);
}

TEST(QtBackendTest, BoldFontAddsThreeHundredToTheWeight) {
    QFont font;
    font.setWeight(QFont::Normal);
    // Normal is 400, so the bold weight is 700; Black is 900, and 900 + 300 is held at 1000, the
    // top of Qt's weight scale.
    EXPECT_EQ(BoldFontOf(font).weight(), 700);
    font.setWeight(QFont::Black);
    EXPECT_EQ(BoldFontOf(font).weight(), 1000);
}

TEST(QtBackendTest, WindowManagerHintsOfferOnlyTheTemplatesBoxes) {
    const struct {
        int templateId;
        MotifWmHints hints;
    } cases[] = {
        {200, {0x3, 0x24, 0x1A}},  // move, close; border, title, menu
        {100, {0x3, 0x24, 0x1A}},
        {201, {0x3, 0x24, 0x1A}},
        {202, {0x3, 0x04, 0x0A}},  // move; border, title
    };
    // Templates 100, 200 and 201 give the same hints; only 202 drops the close function and the
    // menu decoration.
    for (const auto& c : cases) {
        EXPECT_EQ(MotifWmHintsFor(*DialogTemplate::Load(c.templateId)), c.hints) << c.templateId;
    }
}

// The colour OnCtlColor gives is the one the label draws with.
TEST(QtBackendTest, CtlColorBecomesTheLabelsPalette) {
    class ColourDialog : public DialogWindow {
    public:
        ColourDialog() : DialogWindow(200, UiLanguage::English) {}
        std::optional<Rgb> color;

    protected:
        // Only control 1004 gets a colour; every other id returns nullopt and keeps the palette's
        // own text colour.
        std::optional<Rgb> OnCtlColor(int id) override { return id == 1004 ? color : std::nullopt; }
    } dialog;
    ASSERT_TRUE(dialog.Create());
    const QColor normal = WidgetOf(dialog)->palette().color(QPalette::WindowText);
    const auto colour = [&] { return dialog.Native()->Control(1004)->palette().color(QPalette::WindowText); };
    // The colour is checked on three paths: when the text is set, when the item is invalidated
    // after the colour is dropped, and when the control is painted with neither.
    dialog.color = Rgb{255, 0, 0};
    dialog.SetDlgItemText(1004, "status");
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    dialog.color.reset();
    dialog.InvalidateItem(1004);
    EXPECT_EQ(colour(), normal);
    dialog.color = Rgb{255, 0, 0};
    // grab renders the widget offscreen, so this checks that painting alone picks up the changed
    // colour.
    dialog.Native()->Control(1004)->grab();
    EXPECT_EQ(colour(), QColor(255, 0, 0));
}

TEST(QtBackendTest, BoldControlWeighsThreeHundredMoreThanTheDialogFont) {
    CFirmUpProgressDlg dialog(UiLanguage::English);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.Native()->Control(CFirmUpProgressDlg::IDC_WARNING)->font().weight(),
              WidgetOf(dialog)->font().weight() + 300);
    EXPECT_FALSE(WidgetOf(dialog)->windowFlags() & Qt::WindowCloseButtonHint);  // no close box
    const auto* bar = ControlOf<QProgressBar>(dialog, CFirmUpProgressDlg::IDC_PROGRESS);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
}

TEST(QtBackendTest, AboutBoxShowsTheIconAtFortyEightPixels) {
    CAboutDlg dialog(UiLanguage::English, VersionInfo{});
    // The checks run from a zero-delay action inside the modal loop; EndDialog ends that loop so
    // DoModal returns.
    test::RunModal(dialog, [&] {
        const auto* icon = ControlOf<QLabel>(dialog, CAboutDlg::IDC_ICON);
        EXPECT_EQ(icon->pixmap().size(), QSize(48, 48));
        EXPECT_EQ(dialog.ItemRect(CAboutDlg::IDC_ICON).Extent(), (Size{48, 48}));
        dialog.EndDialog(IDOK);
    });
}

TEST(QtBackendTest, LicenceTextReadOnlyFromItsStartInElevenPoints) {
    CLicenseDlg dialog(UiLanguage::English);
    test::RunModal(dialog, [&] {
        const auto* edit = ControlOf<QTextEdit>(dialog, CLicenseDlg::IDC_LICENSE_TEXT);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->toPlainText().toStdString(), CLicenseDlg::LoadLicenceText(UiLanguage::English));
        // The cursor sits at the start of the text rather than at its end after loading.
        EXPECT_EQ(edit->textCursor().position(), 0);
        EXPECT_EQ(edit->font().pointSize(), 11);
        dialog.EndDialog(IDCANCEL);
    });
}

}  // namespace
}  // namespace oskiva
