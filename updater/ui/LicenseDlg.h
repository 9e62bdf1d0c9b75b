// The licence agreement, shown before anything else happens. It starts with
// the agreement declined (OK disabled, Cancel the default button); choosing
// accept enables OK and makes it the default. DoModal gives IDOK only when
// the user accepted and pressed OK.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "updater/ui/DialogWindow.h"

namespace oskiva {

class CLicenseDlg : public DialogWindow {
public:
    static constexpr int IDD = 201;
    static constexpr int IDC_LICENSE_TEXT = 1001;
    static constexpr int IDC_ACCEPT = 1002;
    static constexpr int IDC_DECLINE = 1003;
    static constexpr int kLicenceResourceId = 130;  // + LanguageOffset of the language
    static constexpr int kLicenceFontPoints = 11;

    explicit CLicenseDlg(UiLanguage language);

    // The licence document of the language (resource 130 + LanguageOffset),
    // or an empty text when the program carries none.
    static std::string LoadLicenceText(UiLanguage language);

    // The text of a UTF-16LE document as UTF-8: without its byte-order mark
    // when it has one, "\r\n" line breaks as "\n", a trailing odd byte
    // ignored, and a lone surrogate, which no character can be made of, as
    // U+FFFD.
    static std::string DecodeUtf16Document(std::span<const std::uint8_t> document);

protected:
    bool OnInitDialog() override;

private:
    void OnAccept();
    void OnDecline();
    // Makes `buttonId` the default button and refreshes the look of the
    // focused control, which keeps the focus.
    void MakeDefaultButton(int buttonId);
    void FillLicenceText();
};

}  // namespace oskiva
