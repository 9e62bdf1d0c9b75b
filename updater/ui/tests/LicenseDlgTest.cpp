/*
 * Tests the licence dialog run as a modal loop. It opens declined, with OK disabled and Cancel as
 * the default, so Enter cancels until Accept is chosen. Esc and the close box cancel even after
 * Accept. The captions, button texts and licence document follow the language, with Other getting
 * the English document. The UTF-16 licence resources and their decoder are checked for byte-order
 * marks, line ends, odd lengths and broken surrogates.
 */
#include <gtest/gtest.h>

#include "updater/res/Resources.h"
#include "updater/ui/LicenseDlg.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

// A click of the user, which also moves the focus to the control.
void Click(CLicenseDlg& dialog, int controlId) {
    // The focus moves first, as a real click gives it, so that checks on the focused item after a
    // click see the clicked control.
    dialog.GotoDlgCtrl(controlId);
    dialog.ClickItem(controlId);
}

void PressEnter(CLicenseDlg& dialog) { test::PressKey(dialog, test::Key::Enter); }

TEST(LicenseDlgTest, StartsDeclinedSoEnterCancels) {
    CLicenseDlg dialog(UiLanguage::English);
    // RunModal runs the lambda while the dialog's own loop is going and returns the code the
    // dialog ended with.
    const int result = test::RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.IsItemChecked(CLicenseDlg::IDC_DECLINE));
        EXPECT_FALSE(dialog.IsItemChecked(CLicenseDlg::IDC_ACCEPT));
        EXPECT_FALSE(dialog.IsItemEnabled(IDOK));
        EXPECT_EQ(dialog.GetDefID(), IDCANCEL);
        // The focus starts on the licence text rather than on a button, so Enter goes to the
        // default id, Cancel, and the result is IDCANCEL.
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
        // Accepting moves the default id to OK while the focus stays on the radio button, so Enter
        // now ends the dialog with IDOK.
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
        // Both the default id and the drawn default frame must return to Cancel; checking only one
        // could miss a frame left on the disabled OK.
        EXPECT_EQ(dialog.FramedDefaultId(), IDCANCEL);
        PressEnter(dialog);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(LicenseDlgTest, EscAndCloseCancelEvenWhenAccepted) {
    // Both ways of closing run against a freshly accepted dialog, and each must give IDCANCEL even
    // though OK is enabled.
    for (const bool useEsc : {true, false}) {
        CLicenseDlg dialog(UiLanguage::English);
        const int result = test::RunModal(dialog, [&] {
            Click(dialog, CLicenseDlg::IDC_ACCEPT);
            if (useEsc) {
                test::PressKey(dialog, test::Key::Escape);
            } else {
                test::PressCloseBox(dialog);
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
    // The Other row expects resource 130 and the English texts, the same as the English row.
    for (const auto& c : cases) {
        const auto document = res::FindResource(res::kTypeHtml, c.resource);
        ASSERT_TRUE(document);
        // The expected text comes from the same resource through DecodeUtf16Document. This
        // compares the shown text with the whole document; the decoder itself is checked by the
        // last test.
        const std::string expectedText = CLicenseDlg::DecodeUtf16Document(*document);
        CLicenseDlg dialog(c.language);
        test::RunModal(dialog, [&] {
            EXPECT_EQ(dialog.GetWindowText(), c.caption);
            EXPECT_EQ(dialog.GetDlgItemText(CLicenseDlg::IDC_ACCEPT), c.accept);
            EXPECT_EQ(dialog.GetDlgItemText(IDCANCEL), c.cancel);
            // Up to the resource's last character.
            EXPECT_EQ(dialog.GetDlgItemText(CLicenseDlg::IDC_LICENSE_TEXT), test::AsShown(expectedText));
            // The lambda ends the dialog itself, since this test checks only texts and needs no
            // user choice.
            dialog.EndDialog(IDCANCEL);
        });
    }
}

TEST(LicenseDlgTest, LicenceDocumentsAreUtf16WithByteOrderMark) {
    for (const int id : {130, 10130, 20130}) {
        const auto document = res::FindResource(res::kTypeHtml, id);
        ASSERT_TRUE(document) << id;
        // A size above two bytes means the document holds something beyond the byte-order mark.
        ASSERT_GT(document->size(), 2u);
        EXPECT_EQ((*document)[0], 0xFF);
        EXPECT_EQ((*document)[1], 0xFE);
        // An even size means the document is made only of whole 16-bit units, with no stray byte.
        EXPECT_EQ(document->size() % 2, 0u);
        // The bitwise OR of the last two bytes is zero only when both are zero, that is, when the
        // last unit is a NUL. For example, 0x00 0x00 fails and 0x0A 0x00 passes.
        EXPECT_NE((*document)[document->size() - 2] | (*document)[document->size() - 1], 0) << "no NUL at the end";
        EXPECT_TRUE(CLicenseDlg::LoadLicenceText(UiLanguage::NotChosen).starts_with("Oskiva FW-Updater"));
    }
}

TEST(LicenseDlgTest, DecodesDocumentsSafely) {
    using Bytes = std::vector<std::uint8_t>;
    const struct {
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {{0xFF, 0xFE, 'A', 0, 0x2C, 0x67}, "A本"},
        {{'A', 0, 'B', 0}, "AB"},                                 // no byte-order mark
        {{0xFF, 0xFE, '\r', 0, '\n', 0, 'x', 0}, "\nx"},          // CR LF becomes a line feed
        {{0xFF, 0xFE, 'A', 0, 'B'}, "A"},                         // odd trailing byte ignored
        {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},          // a surrogate pair: U+1F600
        {{0x3D, 0xD8, 'A', 0}, "\xEF\xBF\xBD" "A"},              // a lone high surrogate
        {{'A', 0, 0x00, 0xDE}, "A\xEF\xBF\xBD"},                 // a lone low surrogate
        {{0x3D, 0xD8}, "\xEF\xBF\xBD"},                          // a high surrogate at the end
        {{0xFF}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        // Each case is decoded on its own. The cases cover input with and without a byte-order
        // mark, CR LF, an odd trailing byte, paired and unpaired surrogates, and input too short
        // for one unit, which yields an empty string.
        EXPECT_EQ(CLicenseDlg::DecodeUtf16Document(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace oskiva
