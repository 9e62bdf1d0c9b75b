#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "updater/ui/DialogTemplateEx.h"

namespace oskiva {
namespace {

std::string LookupForTest(int textId) { return textId == 506 ? "A" : "?"; }

std::uint32_t DwordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

TEST(DialogTemplateExTest, HeaderAndItemsAreWrittenByteByByteWithAlignment) {
    DialogTemplate dialog;
    dialog.id = 7;
    dialog.width = 100;
    dialog.height = 50;
    dialog.fontPoints = 9;
    dialog.fontFace = "MS Shell Dlg";
    dialog.styles = DIALOG_POPUP | DIALOG_CAPTION;
    dialog.caption = {TemplateText::Kind::StringId, "", 506};
    dialog.controls = {
        {1, ControlClass::Button, 2, 3, 40, 14, {TemplateText::Kind::Literal, "O", 0}, STYLE_DEFAULT | STYLE_TABSTOP},
        {1008, ControlClass::Icon, 14, 15, 20, 20, {TemplateText::Kind::IconId, "", 128}, STYLE_GROUP},
    };
    const std::vector<std::uint8_t> expected = {
        // DLGTEMPLATEEX: version 1, signature, help id, extended style
        0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // WS_POPUP | WS_CAPTION | DS_SETFONT | DS_FIXEDSYS, 2 items, x 0, y 0, 100 x 50
        0x48, 0x00, 0xC0, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x32, 0x00,
        // no menu, dialog class, caption "A"
        0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00,
        // 9 points, weight 400, not italic, DEFAULT_CHARSET, "MS Shell Dlg"
        0x09, 0x00, 0x90, 0x01, 0x00, 0x01,
        'M', 0, 'S', 0, ' ', 0, 'S', 0, 'h', 0, 'e', 0, 'l', 0, 'l', 0, ' ', 0, 'D', 0, 'l', 0, 'g', 0, 0, 0,
        0x00, 0x00,  // padding to a DWORD
        // item 1: help id, extended style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x50,
        // 2, 3, 40 x 14, id 1, class button (atom 0x80), "O", no creation data
        0x02, 0x00, 0x03, 0x00, 0x28, 0x00, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00,
        0xFF, 0xFF, 0x80, 0x00, 0x4F, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00,  // padding
        // item 2: WS_CHILD | WS_VISIBLE | WS_GROUP | SS_ICON
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x50,
        // 14, 15, 20 x 20, id 1008, class static (atom 0x82), icon 128 by ordinal
        0x0E, 0x00, 0x0F, 0x00, 0x14, 0x00, 0x14, 0x00, 0xF0, 0x03, 0x00, 0x00,
        0xFF, 0xFF, 0x82, 0x00, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(BuildDialogTemplateEx(dialog, LookupForTest), std::optional(expected));
}

// The style word of a single control of each kind.
TEST(DialogTemplateExTest, ControlStylesOfEachClass) {
    const struct {
        ControlClass controlClass;
        std::uint32_t styles;
        std::uint32_t expected;
    } cases[] = {
        {ControlClass::Static, STYLE_LEFT | STYLE_GROUP, 0x50020000},
        {ControlClass::Static, STYLE_CENTER | STYLE_NOPREFIX | STYLE_HIDDEN, 0x40000081},
        {ControlClass::Button, STYLE_DISABLED | STYLE_TABSTOP, 0x58010000},
        {ControlClass::Radio, STYLE_TABSTOP, 0x50010009},
        {ControlClass::RichEdit,
         STYLE_BORDER | STYLE_VSCROLL | STYLE_TABSTOP | STYLE_MULTILINE | STYLE_READONLY | STYLE_AUTOVSCROLL,
         0x50A10844},
        {ControlClass::Progress, STYLE_BORDER | STYLE_SMOOTH, 0x50800001},
    };
    for (const auto& c : cases) {
        DialogTemplate dialog;
        dialog.fontPoints = 8;
        dialog.fontFace = "X";
        dialog.controls = {{5, c.controlClass, 0, 0, 1, 1, {}, c.styles}};
        const auto bytes = BuildDialogTemplateEx(dialog, LookupForTest);
        ASSERT_TRUE(bytes);
        // header 30, empty caption 2, font 6, face "X" 4, padding 2: the item at 44.
        EXPECT_EQ(DwordAt(*bytes, 44 + 8), c.expected) << static_cast<int>(c.controlClass);
        EXPECT_EQ(DwordAt(*bytes, 12), 0x00000040u) << "DS_SETFONT alone for another face";
    }
}

TEST(DialogTemplateExTest, TemplatesBeyondTheBinaryFormAreRefused) {
    DialogTemplate dialog;
    dialog.fontFace = "X";
    dialog.controls = {{5, ControlClass::Icon, 0, 0, 1, 1, {TemplateText::Kind::IconId, "", 70000}, 0}};
    EXPECT_FALSE(BuildDialogTemplateEx(dialog, LookupForTest));
}

TEST(DialogTemplateExTest, EmbeddedTemplatesKeepEveryControl) {
    const struct {
        int templateId;
        std::uint16_t items;
    } cases[] = {{100, 3}, {200, 9}, {201, 5}, {202, 2}};
    for (const auto& c : cases) {
        const auto dialog = DialogTemplate::Load(c.templateId);
        ASSERT_TRUE(dialog) << c.templateId;
        const auto bytes = BuildDialogTemplateEx(*dialog, LookupForTest);
        ASSERT_TRUE(bytes) << c.templateId;
        ASSERT_GE(bytes->size(), 18u);
        EXPECT_EQ((*bytes)[16] | ((*bytes)[17] << 8), c.items) << c.templateId;
    }
}

}  // namespace
}  // namespace oskiva
