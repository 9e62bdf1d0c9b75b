#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "updater/res/Resources.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/tests/UiTestSupport.h"

namespace oskiva {
namespace {

// A click of the user, which also moves the focus to the control.
void Click(CLicenseDlg& dialog, int controlId) {
    dialog.GotoDlgCtrl(controlId);
    dialog.DlgItem<QAbstractButton>(controlId)->click();
}

void PressEnter(CLicenseDlg& dialog) {
    QWidget* focused = dialog.Widget()->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : dialog.Widget(), Qt::Key_Return);
}

TEST(LicenseDlgTest, StartsDeclinedSoEnterCancels) {
    CLicenseDlg dialog(UiLanguage::English);
    const int result = test::RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.IsItemChecked(CLicenseDlg::IDC_DECLINE));
        EXPECT_FALSE(dialog.IsItemChecked(CLicenseDlg::IDC_ACCEPT));
        EXPECT_FALSE(dialog.IsItemEnabled(IDOK));
        EXPECT_EQ(dialog.GetDefID(), IDCANCEL);
        EXPECT_EQ(dialog.FocusedItemId(), CLicenseDlg::IDC_LICENSE_TEXT);
        PressEnter(dialog);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(LicenseDlgTest, AcceptThenOk) {
    CLicenseDlg dialog(UiLanguage::English);
    const int result = test::RunModal(dialog, [&] {
        Click(dialog, CLicenseDlg::IDC_ACCEPT);
        EXPECT_TRUE(dialog.IsItemEnabled(IDOK));
        EXPECT_EQ(dialog.GetDefID(), IDOK);
        EXPECT_FALSE(dialog.IsItemChecked(CLicenseDlg::IDC_DECLINE));
        EXPECT_EQ(dialog.FocusedItemId(), CLicenseDlg::IDC_ACCEPT);  // the focus stays where it was
        PressEnter(dialog);
    });
    EXPECT_EQ(result, IDOK);
}

TEST(LicenseDlgTest, AcceptThenDeclineRestoresCancel) {
    CLicenseDlg dialog(UiLanguage::English);
    const int result = test::RunModal(dialog, [&] {
        Click(dialog, CLicenseDlg::IDC_ACCEPT);
        Click(dialog, CLicenseDlg::IDC_DECLINE);
        EXPECT_FALSE(dialog.IsItemEnabled(IDOK));
        EXPECT_EQ(dialog.GetDefID(), IDCANCEL);
        EXPECT_TRUE(dialog.DlgItem<QPushButton>(IDCANCEL)->isDefault());
        EXPECT_FALSE(dialog.DlgItem<QPushButton>(IDOK)->isDefault());
        PressEnter(dialog);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(LicenseDlgTest, EscAndCloseCancelEvenWhenAccepted) {
    for (const bool useEsc : {true, false}) {
        CLicenseDlg dialog(UiLanguage::English);
        const int result = test::RunModal(dialog, [&] {
            Click(dialog, CLicenseDlg::IDC_ACCEPT);
            if (useEsc) {
                QTest::keyClick(dialog.Widget(), Qt::Key_Escape);
            } else {
                dialog.Widget()->close();
            }
        });
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST(LicenseDlgTest, TextsAndDocumentFollowTheLanguage) {
    const struct {
        UiLanguage language;
        int resource;
        const char* caption;
        const char* accept;
        const char* cancel;
    } cases[] = {
        {UiLanguage::English, 130, "Oskiva Licensing Agreement", "Accept all terms of the license agreement", "Cancel"},
        {UiLanguage::Japanese, 10130, "Oskiva 使用許諾契約", "使用許諾契約の全条項に同意します", "キャンセル"},
        {UiLanguage::SimplifiedChinese, 20130, "Oskiva 许可协议", "接受许可协议的所有条款", "取消"},
        {UiLanguage::Other, 130, "Oskiva Licensing Agreement", "Accept all terms of the license agreement", "Cancel"},
    };
    for (const auto& c : cases) {
        const auto document = res::FindResource(res::kTypeHtml, c.resource);
        ASSERT_TRUE(document);
        const QString expectedText = CLicenseDlg::DecodeUtf16Document(*document);
        CLicenseDlg dialog(c.language);
        test::RunModal(dialog, [&] {
            EXPECT_EQ(dialog.GetWindowText(), QString::fromUtf8(c.caption));
            EXPECT_EQ(dialog.GetDlgItemText(CLicenseDlg::IDC_ACCEPT), QString::fromUtf8(c.accept));
            EXPECT_EQ(dialog.GetDlgItemText(IDCANCEL), QString::fromUtf8(c.cancel));
            const auto* edit = dialog.DlgItem<QTextEdit>(CLicenseDlg::IDC_LICENSE_TEXT);
            EXPECT_TRUE(edit->isReadOnly());
            EXPECT_EQ(edit->toPlainText(), expectedText);  // up to the resource's last character
            EXPECT_EQ(edit->textCursor().position(), 0);
            EXPECT_EQ(edit->font().pointSize(), 11);
            dialog.EndDialog(IDCANCEL);
        });
    }
}

TEST(LicenseDlgTest, LicenceDocumentsAreUtf16WithByteOrderMark) {
    for (const int id : {130, 10130, 20130}) {
        const auto document = res::FindResource(res::kTypeHtml, id);
        ASSERT_TRUE(document) << id;
        ASSERT_GT(document->size(), 2u);
        EXPECT_EQ((*document)[0], 0xFF);
        EXPECT_EQ((*document)[1], 0xFE);
        EXPECT_EQ(document->size() % 2, 0u);
        EXPECT_NE((*document)[document->size() - 2] | (*document)[document->size() - 1], 0) << "no NUL at the end";
        EXPECT_TRUE(CLicenseDlg::LoadLicenceText(UiLanguage::NotChosen).startsWith("Oskiva FW-Updater"));
    }
}

TEST(LicenseDlgTest, DecodesDocumentsSafely) {
    using Bytes = std::vector<std::uint8_t>;
    const struct {
        Bytes bytes;
        QString expected;
    } cases[] = {
        {{0xFF, 0xFE, 'A', 0, 0x2C, 0x67}, QString::fromUtf8("A本")},
        {{'A', 0, 'B', 0}, "AB"},                                 // no byte-order mark
        {{0xFF, 0xFE, '\r', 0, '\n', 0, 'x', 0}, "\nx"},          // CR LF becomes a line feed
        {{0xFF, 0xFE, 'A', 0, 'B'}, "A"},                         // odd trailing byte ignored
        {{0xFF}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLicenseDlg::DecodeUtf16Document(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace oskiva
